// The TGA decoder on a whole file.
#include "fuzz/image_harness.h"
#include "models/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImageDecoder(LoadTGA, "LoadTGA", data, size, "textures/fuzz.tga");
    return 0;
}
