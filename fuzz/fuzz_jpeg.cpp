// The JPEG decoder on a whole file.
#include "fuzz/image_harness.h"
#include "models/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImageDecoder(LoadJPEGImage, "LoadJPEGImage", data, size, "textures/fuzz.jpg");
    return 0;
}
