// WAD2 and WAD3 writers: a 12-byte header, the lumps (each padded to 4 bytes), then the
// table of 32-byte entries (position, size in file, size, type, compression, padding, name).
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// Lump types.
constexpr uint8_t kWadPalette = 0x40;
constexpr uint8_t kWadPicture = 0x42;  // 'B': width, height, pixels (gfx.wad)
constexpr uint8_t kWadMiptex3 = 0x43;  // a WAD3 texture
constexpr uint8_t kWadMiptex = 0x44;   // 'D': raw or miptex data

struct WadLump {
    std::string name;  // at most 16 characters (16 leaves no terminator)
    uint8_t type;
    Bytes data;
};

// magic is "WAD2" or "WAD3".
Bytes BuildWad(const char* magic, const std::vector<WadLump>& lumps);

// A picture lump: width, height, then width x height palette indexes.
Bytes PictureLump(int32_t width, int32_t height, const Bytes& pixels);

// A texture lump: name, width, height, four mip offsets, the four levels (level 0 from
// `pixels`, the smaller ones point-sampled from it), then, when a palette (768 bytes) is
// given, a colour count of 256 and the palette. Width and height are multiples of 8.
Bytes MiptexLump(const std::string& name, int32_t width, int32_t height, const Bytes& pixels,
                 const Bytes* palette);

// Offset inside a built WAD of table entry i, for writing deliberately broken files.
constexpr size_t kWadCountAt = 4;
constexpr size_t kWadTableOffsetAt = 8;
size_t WadEntryAt(const Bytes& wad, int index);

}  // namespace kit
