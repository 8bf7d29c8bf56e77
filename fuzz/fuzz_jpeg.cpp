// The JPEG decoder on a whole file.
#include "fuzz/fuzz.h"
#include "fuzz/image_harness.h"
#include "models/image.h"

FUZZ_REACHES("LoadJPEGImage", fuzz::images_decoded);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImageDecoder(LoadJPEGImage, data, size, "textures/fuzz.jpg");
    return 0;
}
