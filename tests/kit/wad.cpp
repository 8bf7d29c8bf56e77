/*
 * Assembles WAD files in memory, and the picture and texture lumps to put in them. BuildWad writes
 * the lumps before the table, so it remembers where each one starts and fills in the header's
 * table offset once that is known. WadEntryAt reads that offset back to find an entry in a
 * finished file.
 */
#include "kit/wad.h"

#include <cstring>

namespace kit {

Bytes BuildWad(const char* magic, const std::vector<WadLump>& lumps)
{
    Bytes out;
    PutBytes(out, magic, 4);
    PutI32(out, static_cast<int32_t>(lumps.size()));
    PutI32(out, 0);
    std::vector<int32_t> positions;
    for (const WadLump& l : lumps) {
        positions.push_back(static_cast<int32_t>(out.size()));
        PutBytes(out, l.data.data(), l.data.size());
        // Padding aligns the next lump or the table and is not part of the entry's size: a first
        // lump of 5 bytes at 12 ends at 17, and the next starts at 20.
        while (out.size() % 4)
            out.push_back(0);
    }
    PatchI32(out, kWadTableOffsetAt, static_cast<int32_t>(out.size()));
    for (size_t i = 0; i < lumps.size(); i++) {
        int32_t size = static_cast<int32_t>(lumps[i].data.size());
        PutI32(out, positions[i]);
        PutI32(out, size);
        PutI32(out, size);
        PutU8(out, lumps[i].type);
        PutU8(out, 0);
        PutI16(out, 0);
        PutName(out, lumps[i].name, 16);
    }
    return out;
}

Bytes PictureLump(int32_t width, int32_t height, const Bytes& pixels)
{
    Bytes out;
    PutI32(out, width);
    PutI32(out, height);
    PutBytes(out, pixels.data(), pixels.size());
    return out;
}

Bytes MiptexLump(const std::string& name, int32_t width, int32_t height, const Bytes& pixels,
                 const Bytes* palette)
{
    Bytes out;
    PutName(out, name, 16);
    PutI32(out, width);
    PutI32(out, height);
    size_t offsets_at = out.size();
    for (int i = 0; i < 4; i++)
        PutI32(out, 0);
    for (int level = 0; level < 4; level++) {
        // Offsets count from the lump's start. A 16 x 16 texture has its levels at 40, 296, 360
        // and 376.
        PatchI32(out, offsets_at + 4 * level, static_cast<int32_t>(out.size()));
        int step = 1 << level;
        for (int y = 0; y < height / step; y++)
            for (int x = 0; x < width / step; x++) {
                size_t at = static_cast<size_t>(y * step) * width + static_cast<size_t>(x * step);
                // Missing pixels read as index 0, so a short or empty buffer still gives
                // full-sized levels.
                out.push_back(at < pixels.size() ? pixels[at] : 0);
            }
    }
    if (palette) {
        PutI16(out, 256);
        PutBytes(out, palette->data(), palette->size());
        PutI16(out, 0);
    }
    return out;
}

size_t WadEntryAt(const Bytes& wad, int index)
{
    int32_t table;
    std::memcpy(&table, wad.data() + kWadTableOffsetAt, 4);
    return static_cast<size_t>(table) + static_cast<size_t>(index) * 32;
}

}  // namespace kit
