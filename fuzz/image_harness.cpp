#include "fuzz/image_harness.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "models/image.h"
#include "models/texture.h"

namespace fuzz {

void RunImageDecoder(ImageDecoder decode, const char* reader, const uint8_t* data, size_t size, const char* filename)
{
    StartEngine();
    ResetLevel();
    if (size > 0x7FFFFFFF)
        return;

    // A stream over a copy of the input: fmemopen wants a buffer of at least one byte.
    std::vector<uint8_t> copy(data, data + size);
    copy.push_back(0);
    FILE* stream = fmemopen(copy.data(), size ? size : 1, "rb");
    if (!stream)
        return;

    uint8_t* pixels = nullptr;
    Guarded([&] { pixels = decode(stream, static_cast<int>(size), filename); });
    if (!pixels)
        return;
    Reached(reader);

    // Every pixel the decoder reports is read: the sanitizer checks the block holds them.
    const size_t count = static_cast<size_t>(loaded_image_width) * static_cast<size_t>(loaded_image_height);
    int alpha = 0;
    for (size_t i = 0; i < count; i++)
        alpha |= pixels[4 * i + 3] != 255;
    char identifier[64] = "fuzz";
    Guarded([&] { GL_LoadTexture(identifier, loaded_image_width, loaded_image_height, pixels, 1, alpha, 4); });
    free(pixels);
}

}  // namespace fuzz
