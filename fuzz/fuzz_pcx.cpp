// The PCX decoder on a whole file.
#include "fuzz/fuzz.h"
#include "fuzz/image_harness.h"
#include "models/image.h"

FUZZ_REACHES("LoadPCXImage", fuzz::images_decoded);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImageDecoder(LoadPCXImage, data, size, "textures/fuzz.pcx");
    return 0;
}
