// A texture WAD (WAD3) indexed as a version-30 map's world entity names it, then every
// indexed texture read and converted to RGBA.
#include <cstdlib>
#include <cstring>

#include "core/wad.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::WriteGameFile("textures/fuzz.wad", data, size);

    fuzz::Guarded([&] {
        W_LoadTextureWadFile("textures/fuzz.wad", 1);
        for (int i = 0; i < TEXTURE_LUMP_SLOTS && TextureLumpIndex[i].name[0]; i++) {
            char name[17] = {};
            memcpy(name, TextureLumpIndex[i].name, 16);
            unsigned char* pixels = W_GetTexture(name);
            if (!pixels)
                continue;
            fuzz::Reached("W_GetTexture");
            unsigned sum = 0;
            const size_t count = size_t(loaded_image_width) * size_t(loaded_image_height) * 4;
            for (size_t k = 0; k < count; k++)
                sum += pixels[k];
            (void)sum;
            free(pixels);
        }
    });
    return 0;
}
