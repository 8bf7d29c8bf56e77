// The TGA decoder on a whole file.
#include "fuzz/fuzz.h"
#include "fuzz/image_harness.h"
#include "models/image.h"

FUZZ_REACHES("LoadTGA", fuzz::images_decoded);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImageDecoder(LoadTGA, data, size, "textures/fuzz.tga");
    return 0;
}
