// PLACEHOLDER texture and light readers of the map loader, until the map texture and light
// work replaces this file: each texture gets a record with the name and size from its
// header (no pixels, no images, no animation links); light is laid out as the faces expect
// it, three bytes (red, green, blue) a sample.
#include <cstring>

#include "core/host.h"
#include "core/memory.h"
#include "models/brush.h"
#include "models/brush_file.h"
#include "models/model.h"

static void Mod_ReadTextureRecords(const uint8_t* lump, int length)
{
    loadmodel->textures = nullptr;
    loadmodel->numtextures = 0;
    if (!length)
        return;
    int count = length >= 4 ? ReadI32(lump) : -1;
    if (count < 0 || count > (length - 4) / 4)
        Host_Error("Mod_ReadTextureLump: %s has a bad texture count", loadmodel->name);

    BrushTexture** table = static_cast<BrushTexture**>(
        Hunk_AllocName(count * static_cast<int>(sizeof(BrushTexture*)), mod_block_name));
    loadmodel->textures = table;
    loadmodel->numtextures = count;
    for (int i = 0; i < count; i++) {
        int at = ReadI32(lump + 4 + 4 * i);
        if (at == -1)
            continue;
        if (at < 0 || at > length - MAP_MIPTEX_HEADER_SIZE)
            Host_Error("Mod_ReadTextureLump: texture %i of %s lies outside its lump", i, loadmodel->name);
        const uint8_t* in = lump + at;
        BrushTexture* t = static_cast<BrushTexture*>(Hunk_AllocName(sizeof(BrushTexture), mod_block_name));
        for (int j = 0; j < 15 && in[j]; j++)
            t->name[j] = (in[j] >= 'A' && in[j] <= 'Z') ? static_cast<char>(in[j] + 32) : static_cast<char>(in[j]);
        t->width = ReadI32(in + 16);
        t->height = ReadI32(in + 20);
        t->fullbright_texture = -1;
        table[i] = t;
    }
}

void Mod_ReadTextureLump29(uint8_t* lump, int length) { Mod_ReadTextureRecords(lump, length); }
void Mod_ReadTextureLump30(uint8_t* lump, int length) { Mod_ReadTextureRecords(lump, length); }

// The light data from the lump: as it is, or with each byte written three times.
static void Mod_SetLightData(const uint8_t* lump, int length, bool grey)
{
    loadmodel->lightdata = nullptr;
    loadmodel->lightdata_size = 0;
    if (!length)
        return;
    int copies = grey ? 3 : 1;
    if (length > INT32_MAX / copies)
        Host_Error("Mod_ReadLightLump: %s has too much light data", loadmodel->name);
    uint8_t* out = static_cast<uint8_t*>(Hunk_AllocName(length * copies, mod_block_name));
    if (!grey)
        memcpy(out, lump, static_cast<size_t>(length));
    else
        for (int i = 0; i < length; i++)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = lump[i];
    loadmodel->lightdata = out;
    loadmodel->lightdata_size = length * copies;
}

// Version 29: one byte a sample, repeated for red, green and blue.
void Mod_ReadLightLump29(const uint8_t* lump, int length) { Mod_SetLightData(lump, length, true); }
// Version 30: already three bytes a sample.
void Mod_ReadLightLump30(const uint8_t* lump, int length) { Mod_SetLightData(lump, length, false); }
