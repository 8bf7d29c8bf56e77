// WAD files: gfx.wad lumps by name, and the index of WAD3 texture lumps.
#include "core/wad.h"

#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"

// Null until W_LoadWadFile has run; W_LumpByName adds a lump's filepos to it, so its pointers lead
// straight into this block.
unsigned char* wad_base = nullptr;
int wad_lump_count = 0;
WadLumpInfo* wad_lump_table = nullptr;

TextureLumpSlot TextureLumpIndex[TEXTURE_LUMP_SLOTS];
int loaded_image_width = 0;
int loaded_image_height = 0;

// Goes through memcpy because p may have any alignment: table entries and headers are read from
// raw file bytes.
static int32_t W_ReadLE32(const unsigned char* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return LE_Long(v);
}

// The zero padding matters as much as the lowering: names are compared with memcmp and hashed over
// all 16 bytes, so leftovers after a short name would make equal names differ. "LOGO" becomes
// "logo" and twelve zeros. Reading stops at the terminator or after 16 characters, so raw table
// names without a terminator can be passed.
void W_NormalizeName(const char* name, char* out)
{
    int i = 0;
    for (; i < 16 && name[i]; i++) {
        char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    for (; i < 16; i++)
        out[i] = 0;
}

// ---------------------------------------------------------------------------------------
// gfx.wad
// ---------------------------------------------------------------------------------------

void W_SwapPicHeader(void* picture)
{
    // Must run once per picture: on a big-endian host a second pass would swap the words back.
    // memcpy is used because a lump can start at any byte offset.
    unsigned char* p = static_cast<unsigned char*>(picture);
    int32_t size[2];
    memcpy(size, p, 8);
    size[0] = LE_Long(size[0]);
    size[1] = LE_Long(size[1]);
    memcpy(p, size, 8);
}

// Loads the whole file, then checks and converts the table so that later lookups need no checks of
// their own. Each failure ends in Sys_FatalError, and the code after it relies on that call not
// returning.
void W_LoadWadFile(const char* path)
{
    wad_base = COM_LoadFileToHunk(path);
    if (!wad_base)
        Sys_FatalError("W_LoadWadFile: couldn't load %s. Its the workdir set?", path);
    const int64_t length = com_loaded_length;
    if (length < 4 || memcmp(wad_base, "WAD2", 4) != 0)
        Sys_FatalError("Wad file %s doesn't have WAD2 id\n", path);
    if (length < WAD_HEADER_SIZE)
        Sys_FatalError("W_LoadWadFile: bad lump table in %s", path);

    int32_t count = W_ReadLE32(wad_base + 4);
    int32_t table = W_ReadLE32(wad_base + 8);
    // The sum is done in 64 bits because a 32-bit product can wrap: a count of 134217728 times 32
    // bytes is 2^32, which would come out as 0 and pass.
    if (count < 0 || table < 0 || table + int64_t(count) * WAD_LUMP_INFO_SIZE > length)
        Sys_FatalError("W_LoadWadFile: bad lump table in %s", path);

    // The table is read into a block of its own: inside the file it may sit at any offset.
    wad_lump_count = count;
    // An empty table still gets room for one entry, so the hunk is not asked for a block of zero
    // bytes.
    wad_lump_table = static_cast<WadLumpInfo*>(
        Hunk_AllocName((count ? count : 1) * WAD_LUMP_INFO_SIZE, "wadtable"));
    for (int i = 0; i < count; i++) {
        const unsigned char* raw = wad_base + table + i * WAD_LUMP_INFO_SIZE;
        WadLumpInfo& lump = wad_lump_table[i];
        lump.filepos = W_ReadLE32(raw);
        lump.disksize = W_ReadLE32(raw + 4);
        lump.size = W_ReadLE32(raw + 8);
        lump.type = static_cast<char>(raw[12]);
        lump.compression = static_cast<char>(raw[13]);
        lump.pad1 = lump.pad2 = 0;
        // Names are normalised here once, which lets W_FindLumpinfo compare bytes without looking
        // at case.
        W_NormalizeName(reinterpret_cast<const char*>(raw + 16), lump.name);

        // The end of the lump is computed in 64 bits, since filepos and size may each be close to
        // the 32-bit limit. A lump ending exactly at the end of the file is accepted.
        int ok = lump.filepos >= 0 && lump.size >= 0 && lump.filepos + int64_t(lump.size) <= length;
        if (ok && lump.type == WAD_TYPE_PICTURE) {
            // The picture's header and pixels must lie inside the file.
            ok = lump.filepos + int64_t(8) <= length;
            if (ok) {
                unsigned char* pic = wad_base + lump.filepos;
                W_SwapPicHeader(pic);
                int32_t w, h;
                memcpy(&w, pic, 4);
                memcpy(&h, pic + 4, 4);
                // One byte per pixel follows the 8-byte header, so a 320 by 200 picture needs
                // 64008 bytes between filepos and the end of the file. The bound is the file's
                // end, not lump.size.
                ok = w >= 0 && h >= 0 && int64_t(w) * h <= length - lump.filepos - 8;
            }
        }
        if (!ok)
            Sys_FatalError("W_LoadWadFile: bad lump %.16s in %s", lump.name, path);
    }
}

// A linear search in table order: when two lumps share a name, the first one wins.
WadLumpInfo* W_FindLumpinfo(const char* name)
{
    char clean[16];
    W_NormalizeName(name, clean);
    for (int i = 0; i < wad_lump_count; i++)
        if (memcmp(wad_lump_table[i].name, clean, 16) == 0)
            return &wad_lump_table[i];
    return nullptr;
}

WadLumpInfo* W_GetLumpinfo(const char* name)
{
    WadLumpInfo* info = W_FindLumpinfo(name);
    if (!info)
        Sys_FatalError("W_GetLumpinfo: %s not found", name);
    return info;
}

// Returns a pointer into the loaded file, not a copy, so the caller must not free it and writing
// through it changes the lump for later callers.
void* W_LumpByName(const char* name)
{
    return wad_base + W_GetLumpinfo(name)->filepos;
}

// ---------------------------------------------------------------------------------------
// The texture lump index
// ---------------------------------------------------------------------------------------

// Slots are found by name through a hash of slot numbers (slot + 1; 0 is empty). Slots are
// never freed, so every name is in the index at most once.
enum { WAD_HASH_SIZE = 2 * TEXTURE_LUMP_SLOTS };
// Has twice as many entries as there are slots, so at least half stay 0 and each probe in
// W_FindSlot reaches an end. The largest stored value, 16384, fits in 16 bits.
static uint16_t wad_slot_hash[WAD_HASH_SIZE];
static int wad_slots_used = 0;

// The open WAD3 streams and how many slots refer to each; a stream no slot refers to any
// more is closed (a file named again by a later map replaces its earlier copy).
struct WadStream {
    FILE* stream;
    int refs;
};
enum { WAD_MAX_STREAMS = 512 };
static WadStream wad_streams[WAD_MAX_STREAMS];

// Passing null finds an unused record, because a closed stream's record has its pointer set back
// to null.
static WadStream* W_StreamRecord(FILE* stream)
{
    for (WadStream& s : wad_streams)
        if (s.stream == stream)
            return &s;
    return nullptr;
}

// Drops one slot's reference, so it must be called once for each slot that moves to another file;
// the last call closes the stream.
static void W_ReleaseStream(FILE* stream)
{
    WadStream* s = W_StreamRecord(stream);
    if (s && --s->refs <= 0) {
        fclose(s->stream);
        s->stream = nullptr;
        s->refs = 0;
    }
}

// Covers the zero padding too, so the name must be normalised first. The mask replaces a modulo
// and works because the table size, 32768, is a power of two.
static unsigned W_HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; i++)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h & (WAD_HASH_SIZE - 1);
}

// The slot holding the name; with add set, else a new slot for it. Null when the name is
// not indexed (or, adding, when every slot holds another name).
static TextureLumpSlot* W_FindSlot(const char* name, int add)
{
    // Linear probing that wraps at the end of the table. Stopping at the first 0 is correct only
    // because entries are never removed one by one; clearing a single entry would hide names
    // stored beyond it.
    for (unsigned h = W_HashName(name);; h = (h + 1) & (WAD_HASH_SIZE - 1)) {
        int slot = wad_slot_hash[h];
        if (slot == 0) {
            if (!add || wad_slots_used >= TEXTURE_LUMP_SLOTS)
                return nullptr;
            wad_slot_hash[h] = static_cast<uint16_t>(++wad_slots_used);
            TextureLumpSlot* s = &TextureLumpIndex[wad_slots_used - 1];
            memcpy(s->name, name, 16);
            // A null stream tells the loader that the slot is new, so there is no earlier file to
            // release.
            s->stream = nullptr;
            return s;
        }
        if (memcmp(TextureLumpIndex[slot - 1].name, name, 16) == 0)
            return &TextureLumpIndex[slot - 1];
    }
}

// Streams, slots and hash are cleared together: a slot left behind would point at a closed stream,
// and a hash entry left behind would lead to an emptied slot.
void W_ResetTextureIndex()
{
    for (WadStream& s : wad_streams) {
        if (s.stream)
            fclose(s.stream);
        s = {};
    }
    memset(static_cast<void*>(TextureLumpIndex), 0, sizeof TextureLumpIndex);
    memset(wad_slot_hash, 0, sizeof wad_slot_hash);
    wad_slots_used = 0;
}

// Adds one file's lumps to the index without reading their contents; W_GetTexture does that later
// through the stream, which therefore stays open. A name already indexed is redirected to this
// file. Problems are reported on the console and the file is given up, but a missing file is
// mentioned only when report is set.
void W_LoadTextureWadFile(const char* path, int report)
{
    FILE* stream;
    int length = COM_FindFileStream(path, &stream);
    if (!stream) {
        if (report)
            Con_Message("W_LoadTextureWadFile: couldn't find %s\n", path);
        return;
    }
    // Inside a pack the file starts where the lookup left the stream.
    long origin = ftell(stream);

    unsigned char header[WAD_HEADER_SIZE];
    if (length < WAD_HEADER_SIZE || fread(header, 1, WAD_HEADER_SIZE, stream) != WAD_HEADER_SIZE) {
        Con_Message("W_LoadTextureWadFile: unable to read wad header");
        fclose(stream);
        return;
    }
    if (memcmp(header, "WAD3", 4) != 0) {
        Con_Message("W_LoadTextureWadFile: Wad file %s doesn't have WAD3 id\n", path);
        fclose(stream);
        return;
    }
    int32_t count = W_ReadLE32(header + 4);
    int32_t table = W_ReadLE32(header + 8);
    if (count <= 0 || count > TEXTURE_LUMP_SLOTS) {
        Con_Message("W_LoadTextureWadFile: invalid number of lumps (%i)\n", count);
        fclose(stream);
        return;
    }
    if (table < 0 || fseek(stream, origin + table, SEEK_SET) != 0) {
        Con_Message("W_LoadTextureWadFile: unable to seek to lump table");
        fclose(stream);
        return;
    }
    // Only finds a free record here and fills it after the table has been read, so the early exits
    // below have just the stream and the table to release.
    WadStream* record = W_StreamRecord(nullptr);
    if (!record) {
        Con_Message("W_LoadTextureWadFile: too many wad files open for %s\n", path);
        fclose(stream);
        return;
    }
    unsigned char* lumps = static_cast<unsigned char*>(malloc(size_t(count) * WAD_LUMP_INFO_SIZE));
    if (!lumps) {
        Con_Message("W_LoadTextureWadFile: unable to allocate temporary memory for lump table");
        free(lumps);
        fclose(stream);
        return;
    }
    if (table + int64_t(count) * WAD_LUMP_INFO_SIZE > length ||
        fread(lumps, WAD_LUMP_INFO_SIZE, size_t(count), stream) != size_t(count)) {
        Con_Message("W_LoadTextureWadFile: unable to read lump table");
        free(lumps);
        fclose(stream);
        return;
    }

    // From here the record owns the stream. Its count starts at 0 and grows with each slot that
    // switches to this file.
    record->stream = stream;
    record->refs = 0;
    int bad = 0;
    for (int i = 0; i < count; i++) {
        const unsigned char* raw = lumps + i * WAD_LUMP_INFO_SIZE;
        int32_t filepos = W_ReadLE32(raw);
        int32_t size = W_ReadLE32(raw + 4);
        // Positions are checked relative to the WAD file itself; origin is added only when the
        // slot is filled.
        if (filepos < 0 || size < 0 || filepos + int64_t(size) > length) {
            bad++;
            continue;
        }
        char name[16];
        W_NormalizeName(reinterpret_cast<const char*>(raw + 16), name);
        if (!name[0])
            continue;  // an empty name would read as a free slot
        TextureLumpSlot* slot = W_FindSlot(name, 1);
        if (!slot)
            break;
        // A name repeated within this file already points at this stream, so it is not counted
        // twice and the later lump replaces the earlier one. A slot taken from another file gives
        // up its reference there, which may close that file.
        if (slot->stream != stream) {
            if (slot->stream)
                W_ReleaseStream(slot->stream);
            record->refs++;
        }
        slot->stream = stream;
        slot->filepos = static_cast<int32_t>(origin + filepos);
        slot->size = size;
    }
    free(lumps);
    if (bad)
        Con_Message("W_LoadTextureWadFile: %i lumps of %s lie outside the file, skipped\n", bad, path);
    // No slot took anything from this file, so no later release would ever close it.
    if (record->refs == 0) {
        fclose(stream);
        record->stream = nullptr;
    }
}

// Reads the lump from its open stream into a temporary block, puts the header in host order and
// leaves the checking and conversion to W_MiptexToRGBA. The seek is needed each time because the
// textures of one file share a stream.
unsigned char* W_GetTexture(const char* name)
{
    char clean[16];
    W_NormalizeName(name, clean);
    TextureLumpSlot* slot = W_FindSlot(clean, 0);
    if (!slot) {
        loaded_image_width = 0;
        loaded_image_height = 0;
        return nullptr;
    }
    if (fseek(slot->stream, slot->filepos, SEEK_SET) != 0) {
        Con_Message("W_GetTexture: corrupt WAD3 file");
        return nullptr;
    }
    // malloc(0) may return null, which would look like running out of memory, so an empty lump
    // asks for one byte.
    unsigned char* lump = static_cast<unsigned char*>(malloc(slot->size ? size_t(slot->size) : 1));
    if (!lump)
        return nullptr;
    if (fread(lump, 1, size_t(slot->size), slot->stream) != size_t(slot->size)) {
        free(lump);
        Con_Message("W_GetTexture: corrupt WAD3 file");
        return nullptr;
    }
    // Converts the six words after the 16-byte name: width, height and four offsets. A shorter
    // lump is left alone, and W_MiptexToRGBA refuses it by its size.
    if (slot->size >= MIPTEX_HEADER_SIZE)
        for (int at = 16; at < MIPTEX_HEADER_SIZE; at += 4) {
            int32_t v = W_ReadLE32(lump + at);
            memcpy(lump + at, &v, 4);
        }
    unsigned char* pixels = W_MiptexToRGBA(lump, slot->size);
    free(lump);
    return pixels;
}

unsigned char* W_MiptexToRGBA(const unsigned char* lump, int size)
{
    uint32_t width = 0, height = 0, offset = 0;
    int ok = size >= MIPTEX_HEADER_SIZE;
    if (ok) {
        memcpy(&width, lump + 16, 4);
        memcpy(&height, lump + 20, 4);
        memcpy(&offset, lump + 24, 4);
        // Level 0, the three smaller levels, the colour count and 256 colours.
        uint64_t pixels = uint64_t(width) * height;
        // The four levels take 1 + 1/4 + 1/16 + 1/64 = 85/64 of level 0. A 64 by 64 texture has
        // 4096 + 1024 + 256 + 64 = 5440 bytes of indexes, so with offset 40 the lump must hold at
        // least 40 + 5440 + 2 + 768 = 6250 bytes. The pixel limit also keeps count * 4 at 2^30 or
        // less.
        ok = width > 0 && height > 0 && pixels <= 0x10000000 &&
             offset + pixels * 85 / 64 + 2 + 768 <= uint64_t(size);
    }
    if (!ok) {
        Con_Message("W_MiptexToRGBA: bad texture %.16s\n", size >= 16 ? reinterpret_cast<const char*>(lump) : "");
        return nullptr;
    }
    size_t count = size_t(width) * height;
    unsigned char* out = static_cast<unsigned char*>(malloc(count * 4));
    if (!out)
        return nullptr;
    // Set only after the checks and the allocation, so a refused lump leaves the earlier values;
    // test the returned pointer, not these.
    loaded_image_width = static_cast<int>(width);
    loaded_image_height = static_cast<int>(height);

    const unsigned char* indexes = lump + offset;
    const unsigned char* palette = lump + offset + count * 85 / 64 + 2;
    int transparent = lump[0] == '{';
    // An index is one byte, so index * 3 + 2 is at most 767 and stays inside the 768-byte palette.
    // Transparent pixels get zero colour as well as zero alpha.
    for (size_t i = 0; i < count; i++) {
        unsigned index = indexes[i];
        unsigned char* p = out + i * 4;
        if (transparent && index == 255) {
            p[0] = p[1] = p[2] = p[3] = 0;
        } else {
            p[0] = palette[index * 3];
            p[1] = palette[index * 3 + 1];
            p[2] = palette[index * 3 + 2];
            p[3] = 255;
        }
    }
    return out;
}
