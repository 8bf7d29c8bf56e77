// The four image decoders' shared harness: the input as a whole image file read from a
// stream, then, for a decoded image, its upload through the texture cache (resampling and
// mipmaps; without an OpenGL context the GL calls do nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fuzz {

using ImageDecoder = uint8_t* (*)(FILE* stream, int length, const char* filename);
// `reader` names the decoder for the reach check (fuzz::Reached).
void RunImageDecoder(ImageDecoder decode, const char* reader, const uint8_t* data, size_t size, const char* filename);

}  // namespace fuzz
