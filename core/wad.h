// WAD files: gfx.wad (WAD2), the 2D pictures loaded whole at start-up, and the texture WAD
// files (WAD3) that version-30 maps name, indexed by texture name and read on request.
#pragma once

#include <cstdint>
#include <cstdio>

// A lump table entry as laid out in the file (32 bytes); in memory its integers are in
// host order and its name is normalised.
struct WadLumpInfo {
    int32_t filepos;   // from the start of the file
    int32_t disksize;  // bytes in the file (WAD3: the bytes read)
    int32_t size;      // size of the lump (WAD2)
    char type;         // in gfx.wad, WAD_TYPE_PICTURE marks a picture
    char compression;
    char pad1, pad2;
    char name[16];  // normalised; no terminator when 16 characters long
};
static_assert(sizeof(WadLumpInfo) == 32);

enum { WAD_TYPE_PICTURE = 'B', WAD_HEADER_SIZE = 12, WAD_LUMP_INFO_SIZE = 32 };
enum { TEXTURE_LUMP_SLOTS = 16384, MIPTEX_HEADER_SIZE = 40 };

// gfx.wad, whole, in a hunk block; its lump table in host order.
extern unsigned char* wad_base;
extern int wad_lump_count;
extern WadLumpInfo* wad_lump_table;

// One indexed texture of a WAD3 file.
struct TextureLumpSlot {
    char name[16];  // normalised; empty marks the first free slot
    FILE* stream;   // the open WAD3 file
    int32_t filepos;  // position of the lump in the stream
    int32_t size;
};
extern TextureLumpSlot TextureLumpIndex[TEXTURE_LUMP_SLOTS];

// Size of the image just produced; the image loaders set them too.
extern int loaded_image_width;
extern int loaded_image_height;

// 16 characters, A-Z lowered, cut at the terminator and padded with 0 (no terminator).
void W_NormalizeName(const char* name, char* out);

void W_LoadWadFile(const char* path);
// The lump of that name: W_GetLumpinfo ends the program when there is none, W_FindLumpinfo
// gives null.
WadLumpInfo* W_GetLumpinfo(const char* name);
WadLumpInfo* W_FindLumpinfo(const char* name);
void* W_LumpByName(const char* name);
// Width and height of a picture (two 32-bit words at its start) to host order, in place.
void W_SwapPicHeader(void* picture);

void W_LoadTextureWadFile(const char* path, int report);
// Forgets every indexed texture and closes the texture WAD files. The engine never clears
// the index; tests and fuzz harnesses that index many files in one process start over here.
void W_ResetTextureIndex();
// RGBA pixels (rows from the top) of an indexed texture, on the general heap (free()), or null.
unsigned char* W_GetTexture(const char* name);
// Converts mip level 0 of a texture lump of size bytes whose header (name, width, height,
// four offsets) is already in host order, with the palette stored after its mip levels.
// "{" names make index 255 transparent. General heap, or null for a lump that does not
// hold what its header says.
unsigned char* W_MiptexToRGBA(const unsigned char* lump, int size);
