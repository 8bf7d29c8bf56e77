// gfx.wad (WAD2): the lump table read whole, then every lump found by name and its bytes
// read; a picture lump's width x height pixels after its header.
#include <cstring>

#include "core/wad.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::WriteGameFile("gfx.wad", data, size);

    fuzz::Guarded([&] {
        W_LoadWadFile("gfx.wad");
        if (wad_lump_count > 0)
            fuzz::Reached("W_LoadWadFile");
        unsigned sum = 0;
        for (int i = 0; i < wad_lump_count; i++) {
            char name[17] = {};
            memcpy(name, wad_lump_table[i].name, 16);
            const WadLumpInfo* info = W_GetLumpinfo(name);
            const unsigned char* lump = static_cast<const unsigned char*>(W_LumpByName(name));
            int64_t bytes = info->size;
            if (info->type == WAD_TYPE_PICTURE) {
                int32_t size_words[2];
                memcpy(size_words, lump, 8);
                lump += 8;
                bytes = int64_t(size_words[0]) * size_words[1];
            }
            for (int64_t k = 0; k < bytes; k++)
                sum += lump[k];
        }
        (void)sum;
    });
    wad_base = nullptr;
    wad_lump_count = 0;
    wad_lump_table = nullptr;
    return 0;
}
