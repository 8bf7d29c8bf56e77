// The virtual file system: the search path of game directories and pack archives, file
// lookup, whole-file loading and writing under the game directory.
#include "core/filesys.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "core/common.h"
#include "core/console.h"
#include "core/dedicated.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"

SearchPath* com_search_list = nullptr;
char com_game_dir[512];
char com_cache_root[512];
char com_mod_name[512];
int com_prog_hack = 0;
int com_last_file_length = -1;
int com_loaded_length = 0;
const unsigned char* com_mem_file_data = nullptr;

// The caller's buffer for LOAD_BUFFER (COM_LoadFileToBuffer).
static unsigned char* com_load_buffer = nullptr;
static int com_load_buffer_size = 0;
// Set by every lookup: the handle it gave out belongs to a pack and must stay open.
static int com_found_in_pack = 0;

static void COM_ForgetLookups();

// ---------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------

int COM_CheckGamePath(const char* name)
{
    if (!name || !name[0] || name[0] == '/')
        return 0;
    int length = 0;
    const char* component = name;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == 0) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return 0;
            if (*p == 0)
                break;
            component = p + 1;
        } else if (*p == '\\') {
            return 0;
        }
        if (++length > MAX_GAME_PATH)
            return 0;
    }
    return 1;
}

// "<a>/<b>" into out; 0 (and an empty out) when it does not fit.
static int COM_JoinPath(char* out, size_t outsize, const char* a, const char* b)
{
    int n = snprintf(out, outsize, "%s/%s", a, b);
    if (n < 0 || static_cast<size_t>(n) >= outsize) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// Copies a whole text into a fixed buffer; 0 (and an empty out) when it does not fit.
static int COM_CopyPath(char* out, size_t outsize, const char* text)
{
    size_t n = strlen(text);
    if (n >= outsize) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, text, n + 1);
    return 1;
}

// A pack archive by name: the extension of its last path component is "pak" or "cpak".
static int COM_IsPackName(const char* path)
{
    const char* tail = strrchr(path, '/');
    tail = tail ? tail + 1 : path;
    const char* dot = strrchr(tail, '.');
    if (!dot || dot == tail)
        return 0;
    return strcasecmp(dot + 1, "pak") == 0 || strcasecmp(dot + 1, "cpak") == 0;
}

// ---------------------------------------------------------------------------------------
// Pack archives
// ---------------------------------------------------------------------------------------

static int32_t COM_ReadLE32(const unsigned char* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return LE_Long(v);
}

// The index of the first entry that does not lie inside a container of size bytes, -1
// when all do.
static int COM_FindBadPackEntry(const PackEntry* files, int numfiles, int size)
{
    for (int i = 0; i < numfiles; i++) {
        const PackEntry& e = files[i];
        if (e.filepos < 0 || e.filelen < 0 || e.filepos > size - e.filelen)
            return i;
    }
    return -1;
}

static unsigned COM_HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (; *name; name++)
        h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return h;
}

// Builds the pack's name index on the hunk.
static void COM_IndexPack(PackRecord* pack)
{
    unsigned buckets = 16;
    while (buckets < 2u * static_cast<unsigned>(pack->numfiles))
        buckets *= 2;
    pack->hash_mask = buckets - 1;
    pack->hash_heads = static_cast<int*>(Hunk_AllocName(static_cast<int>(buckets * sizeof(int)), "packhash"));
    pack->hash_next = static_cast<int*>(Hunk_AllocName((pack->numfiles + 1) * static_cast<int>(sizeof(int)), "packhash"));
    for (unsigned b = 0; b < buckets; b++)
        pack->hash_heads[b] = -1;
    // From the last entry back, so that a chain meets the lowest of equal names first.
    for (int i = pack->numfiles - 1; i >= 0; i--) {
        unsigned b = COM_HashName(pack->files[i].name) & pack->hash_mask;
        pack->hash_next[i] = pack->hash_heads[b];
        pack->hash_heads[b] = i;
    }
}

// The first entry of the pack with exactly this name, or null.
static const PackEntry* COM_FindInPack(const PackRecord* pack, const char* name)
{
    for (int i = pack->hash_heads[COM_HashName(name) & pack->hash_mask]; i >= 0; i = pack->hash_next[i])
        if (strcmp(pack->files[i].name, name) == 0)
            return &pack->files[i];
    return nullptr;
}

static PackRecord* COM_NewPack(const char* name, int handle, PackEntry* files, int numfiles,
                               const unsigned char* membase)
{
    PackRecord* pack = static_cast<PackRecord*>(Hunk_AllocUnnamed(sizeof(PackRecord)));
    memset(pack, 0, sizeof *pack);
    COM_CopyPath(pack->filename, sizeof pack->filename, name);
    pack->handle = handle;
    pack->numfiles = numfiles;
    pack->files = files;
    pack->membase = membase;
    COM_IndexPack(pack);
    return pack;
}

PackRecord* COM_OpenPack(const char* path)
{
    int handle;
    int size = Sys_OpenForRead(path, &handle);
    if (handle == -1)
        return nullptr;

    unsigned char header[PACK_HEADER_SIZE];
    if (Sys_ReadBytes(handle, header, PACK_HEADER_SIZE) != PACK_HEADER_SIZE ||
        memcmp(header, "PACK", 4) != 0)
        Sys_FatalError("%s is not a packfile", path);

    int dirofs = COM_ReadLE32(header + 4);
    uint32_t dirlen = static_cast<uint32_t>(COM_ReadLE32(header + 8));
    int numfiles = static_cast<int>(dirlen / PACK_ENTRY_SIZE);
    if (numfiles > PACK_MAX_FILES)
        Sys_FatalError("%s has %i files", path, numfiles);
    if (dirofs < 0 || dirofs > size - numfiles * PACK_ENTRY_SIZE)
        Sys_FatalError("COM_OpenPack: %s has a bad directory", path);

    PackEntry* files = nullptr;
    if (numfiles > 0)
        files = static_cast<PackEntry*>(Hunk_AllocName(numfiles * static_cast<int>(sizeof(PackEntry)), "packfile"));
    Sys_SeekFile(handle, dirofs);
    for (int i = 0; i < numfiles; i++) {
        unsigned char raw[PACK_ENTRY_SIZE];
        if (Sys_ReadBytes(handle, raw, PACK_ENTRY_SIZE) != PACK_ENTRY_SIZE)
            Sys_FatalError("COM_OpenPack: %s has a bad directory", path);
        PackEntry& e = files[i];
        memset(e.name, 0, sizeof e.name);
        memcpy(e.name, raw, strnlen(reinterpret_cast<const char*>(raw), PACK_NAME_SIZE));
        e.filepos = COM_ReadLE32(raw + 56);
        e.filelen = COM_ReadLE32(raw + 60);
    }
    int bad = COM_FindBadPackEntry(files, numfiles, size);
    if (bad >= 0)
        Sys_FatalError("COM_OpenPack: %s has a bad entry: %s", path, files[bad].name);

    PackRecord* pack = COM_NewPack(path, handle, files, numfiles, nullptr);
    Con_Message("Added packfile %s (%i files)\n", path, numfiles);
    return pack;
}

static SearchPath* COM_NewSearchPath(const char* dir, PackRecord* pack)
{
    SearchPath* search = static_cast<SearchPath*>(Hunk_AllocUnnamed(sizeof(SearchPath)));
    memset(search, 0, sizeof *search);
    if (dir)
        COM_CopyPath(search->filename, sizeof search->filename, dir);
    search->pack = pack;
    search->next = com_search_list;
    com_search_list = search;
    COM_ForgetLookups();
    return search;
}

SearchPath* COM_AddMemoryPack(const char* name, PackEntry* files, int numfiles,
                              const unsigned char* base, int size)
{
    if (numfiles < 0)
        numfiles = 0;
    if (!base)
        Host_Error("COM_AddMemoryPack: %s has no data", name);
    int bad = COM_FindBadPackEntry(files, numfiles, size);
    if (bad >= 0)
        Host_Error("COM_AddMemoryPack: %s has a bad entry: %s", name, files[bad].name);
    return COM_NewSearchPath(nullptr, COM_NewPack(name, 0, files, numfiles, base));
}

void COM_RemoveMemoryPacks()
{
    COM_ForgetLookups();
    SearchPath** link = &com_search_list;
    while (*link) {
        SearchPath* search = *link;
        if (search->pack && search->pack->membase)
            *link = search->next;
        else
            link = &search->next;
    }
}

void COM_RemoveSearchPath(SearchPath* entry)
{
    for (SearchPath** link = &com_search_list; *link; link = &(*link)->next)
        if (*link == entry) {
            *link = entry->next;
            COM_ForgetLookups();
            return;
        }
}

// ---------------------------------------------------------------------------------------
// Mounting
// ---------------------------------------------------------------------------------------

static const char* com_listing_extension;

static int COM_ListingFilter(const struct dirent* entry)
{
    const char* name = entry->d_name;
    if (name[0] == '.')
        return 0;
    const char* dot = strrchr(name, '.');
    return dot && strcasecmp(dot + 1, com_listing_extension) == 0;
}

static int COM_ListingOrder(const struct dirent** a, const struct dirent** b)
{
    return strcmp((*a)->d_name, (*b)->d_name);
}

// Every "<dir>/*.<extension>" archive, ascending by name, each put at the head; an archive
// that cannot be opened ends the listing. Directory names never match.
static void COM_AddPacksOf(const char* dir, const char* extension)
{
    struct dirent** names = nullptr;
    com_listing_extension = extension;
    int count = scandir(dir, &names, COM_ListingFilter, COM_ListingOrder);
    if (count < 0)
        return;
    int stopped = 0;
    for (int i = 0; i < count; i++) {
        char path[512];
        if (!stopped) {
            PackRecord* pack = nullptr;
            if (COM_JoinPath(path, sizeof path, dir, names[i]->d_name))
                pack = COM_OpenPack(path);
            if (pack)
                COM_NewSearchPath(nullptr, pack);
            else
                stopped = 1;
        }
        free(names[i]);
    }
    free(names);
}

// The directory, then its "<dir>/*.pak" archives, then its "<dir>/*.cpak" archives, each at
// the head: lookups meet the *.cpak archives first, then the *.pak ones, then loose files.
void COM_MountGameDir(const char* dir)
{
    COM_CopyPath(com_game_dir, sizeof com_game_dir, dir);
    COM_NewSearchPath(dir, nullptr);
    COM_AddPacksOf(dir, "pak");
    COM_AddPacksOf(dir, "cpak");
}

// The value after an option, or null when the option is absent or last.
static const char* COM_OptionValue(const char* option)
{
    int i = COM_FindArg(option);
    if (i && i < com_arg_count - 1)
        return com_arg_list[i + 1];
    return nullptr;
}

static void COM_MountUnderBase(const char* base, const char* name)
{
    char dir[512];
    if (!COM_JoinPath(dir, sizeof dir, base, name))
        Sys_FatalError("COM_MountFileSystem: path too long: %s/%s", base, name);
    COM_MountGameDir(dir);
}

void COM_MountFileSystem()
{
    // Base directory, without one trailing separator.
    const char* given = COM_OptionValue("-basedir");
    if (!given)
        given = host_start_params.base_dir ? host_start_params.base_dir : ".";
    char base[512];
    if (!COM_CopyPath(base, sizeof base, given))
        Sys_FatalError("COM_MountFileSystem: path too long: %s", given);
    size_t n = strlen(base);
    if (n > 0 && (base[n - 1] == '/' || base[n - 1] == '\\'))
        base[n - 1] = 0;

    // Cache directory: "-cachedir -" (any value beginning with a minus) turns it off.
    com_cache_root[0] = 0;
    if (COM_FindArg("-cachedir")) {
        const char* cache = COM_OptionValue("-cachedir");
        if (cache && cache[0] != '-')
            COM_CopyPath(com_cache_root, sizeof com_cache_root, cache);
    } else if (host_start_params.cache_dir) {
        COM_CopyPath(com_cache_root, sizeof com_cache_root, host_start_params.cache_dir);
    }

    // "<base>/vy1", "<base>/corvalen", "<base>/talvo", "<base>/merrasin", then
    // "<base>/<value>" for every -data and for -game.
    COM_MountUnderBase(base, "vy1");
    COM_MountUnderBase(base, "corvalen");
    if (COM_FindArg("-talvo"))
        COM_MountUnderBase(base, "talvo");
    if (COM_FindArg("-merrasin"))
        COM_MountUnderBase(base, "merrasin");
    for (int i = COM_FindArgFrom("-data", 1); i; i = COM_FindArgFrom("-data", i + 1))
        if (i < com_arg_count - 1)
            COM_MountUnderBase(base, com_arg_list[i + 1]);
    com_mod_name[0] = 0;
    if (const char* game = COM_OptionValue("-game")) {
        COM_CopyPath(com_mod_name, sizeof com_mod_name, game);
        COM_MountUnderBase(base, game);
    }

    // -path replaces the whole search path; the last one listed is searched first.
    int i = COM_FindArg("-path");
    if (i) {
        for (SearchPath* s = com_search_list; s; s = s->next)
            if (s->pack && s->pack->handle > 0)
                Sys_CloseFile(s->pack->handle);
        com_search_list = nullptr;
        COM_ForgetLookups();
        for (i++; i < com_arg_count; i++) {
            const char* arg = com_arg_list[i];
            if (!arg[0] || arg[0] == '+' || arg[0] == '-')
                break;
            if (COM_IsPackName(arg)) {
                PackRecord* pack = COM_OpenPack(arg);
                if (!pack)
                    Sys_FatalError("Couldn't load packfile: %s", arg);
                COM_NewSearchPath(nullptr, pack);
            } else {
                COM_NewSearchPath(arg, nullptr);
            }
        }
    }

    if (COM_FindArg("-proghack"))
        com_prog_hack = 1;
}

int COM_FindArgFrom(const char* text, int start)
{
    if (start < 1)
        start = 1;
    for (int i = start; i < com_arg_count; i++)
        if (com_arg_list[i] && strcmp(com_arg_list[i], text) == 0)
            return i;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Finding files
// ---------------------------------------------------------------------------------------

static int COM_NotFound(int* handle, FILE** stream)
{
    if (handle)
        *handle = -1;
    if (stream)
        *stream = nullptr;
    com_last_file_length = -1;
    return -1;
}

// The cached copy of a loose file: the cache directory followed by the path (a drive
// letter and colon at its start dropped), with one separator between them.
static int COM_CachePathOf(char* out, size_t outsize, const char* path)
{
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        path += 2;
    size_t n = strlen(com_cache_root);
    int needs_separator = n > 0 && com_cache_root[n - 1] != '/' && path[0] != '/';
    int written = snprintf(out, outsize, "%s%s%s", com_cache_root, needs_separator ? "/" : "", path);
    return written >= 0 && static_cast<size_t>(written) < outsize;
}

// ---------------------------------------------------------------------------------------
// The lookup memo
// ---------------------------------------------------------------------------------------

// What the disk said about a directory (Sys_DirectoryState) or a file (Sys_FileExists), by
// its whole path. The table and the path text are fixed in size: once either is full, what
// does not fit is asked of the disk every time. A slot of an older generation is empty.
struct LookupMemoSlot {
    uint32_t generation;
    uint32_t hash;
    int text_at;  // into com_memo_text
    uint16_t length;
    uint8_t is_file;
    int8_t state;
};
enum { LOOKUP_MEMO_SLOTS = 1024, LOOKUP_MEMO_MOST = LOOKUP_MEMO_SLOTS / 2, LOOKUP_MEMO_TEXT = 64 * 1024 };
static LookupMemoSlot com_memo_slots[LOOKUP_MEMO_SLOTS];
static char com_memo_text[LOOKUP_MEMO_TEXT];
static int com_memo_text_used = 0;
static int com_memo_count = 0;
static uint32_t com_memo_generation = 1;
static int com_memo_depth = 0;
// The search path the memo's answers were given under.
static const SearchPath* com_memo_search = nullptr;

// Whatever may have changed on disk or in the search path: the memo starts over.
static void COM_ForgetLookups()
{
    if (com_memo_count == 0 && com_memo_text_used == 0)
        return;
    com_memo_generation++;
    if (com_memo_generation == 0) {  // wrapped: no slot may look current
        memset(com_memo_slots, 0, sizeof com_memo_slots);
        com_memo_generation = 1;
    }
    com_memo_count = 0;
    com_memo_text_used = 0;
}

void COM_OpenLookupMemo()
{
    if (com_memo_depth++ == 0) {
        COM_ForgetLookups();
        com_memo_search = com_search_list;
    }
}

void COM_CloseLookupMemo()
{
    if (com_memo_depth > 0 && --com_memo_depth == 0)
        COM_ForgetLookups();
}

// The FNV-1a hash of more text, continued from h.
static inline uint32_t COM_HashMore(uint32_t h, const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

// The state of the first `length` characters of path as a directory (is_file 0, through
// Sys_DirectoryState) or as a file (is_file 1, through Sys_FileExists), asked of the disk
// once while the memo holds it. hash is COM_HashMore of those characters.
static int COM_MemoState(const char* path, size_t length, uint32_t hash, int is_file)
{
    const uint32_t key = is_file ? hash ^ 0x9e3779b9u : hash;
    unsigned at = key & (LOOKUP_MEMO_SLOTS - 1);
    for (;; at = (at + 1) & (LOOKUP_MEMO_SLOTS - 1)) {
        const LookupMemoSlot& slot = com_memo_slots[at];
        if (slot.generation != com_memo_generation)
            break;
        if (slot.hash == key && slot.is_file == is_file && slot.length == length &&
            memcmp(com_memo_text + slot.text_at, path, length) == 0)
            return slot.state;
    }

    char text[512];
    if (length >= sizeof text)
        return is_file ? Sys_FileExists(path) : -1;
    memcpy(text, path, length);
    text[length] = 0;
    const int state = is_file ? Sys_FileExists(text) : Sys_DirectoryState(text);
    if (com_memo_count < LOOKUP_MEMO_MOST && com_memo_text_used + static_cast<int>(length) <= LOOKUP_MEMO_TEXT) {
        memcpy(com_memo_text + com_memo_text_used, path, length);
        com_memo_slots[at] = {com_memo_generation, key, com_memo_text_used, static_cast<uint16_t>(length),
                              static_cast<uint8_t>(is_file), static_cast<int8_t>(state)};
        com_memo_text_used += static_cast<int>(length);
        com_memo_count++;
    }
    return state;
}

// Sys_FileExists of "<dir>/<name>" (the joined path, dir its first dir_length characters),
// through the memo when one is open. A file cannot lie below a directory that is missing or
// is not one: the directories from the search-path entry down to the file's are asked
// first, and the first one missing settles the lookup without asking for the file.
static int COM_FileExistsIn(const char* path, size_t dir_length)
{
    if (!com_memo_depth)
        return Sys_FileExists(path);
    if (com_search_list != com_memo_search) {  // changed behind the file system's back
        COM_ForgetLookups();
        com_memo_search = com_search_list;
    }
    const size_t length = strlen(path);
    uint32_t hash = 2166136261u;
    size_t hashed = 0;
    if (dir_length > 0) {
        // The directory of the first `at` characters: the entry itself, then each one below.
        for (size_t at = dir_length; at < length;) {
            hash = COM_HashMore(hash, path + hashed, at - hashed);
            hashed = at;
            const int state = COM_MemoState(path, at, hash, 0);
            if (state == 0)
                return -1;
            if (state < 0)
                break;  // not to be told: the file is asked for as it is
            const char* next = static_cast<const char*>(memchr(path + at + 1, '/', length - at - 1));
            if (!next)
                break;
            at = static_cast<size_t>(next - path);
        }
    }
    hash = COM_HashMore(hash, path + hashed, length - hashed);
    return COM_MemoState(path, length, hash, 1);
}

int COM_FindFile(const char* name, int* handle, FILE** stream)
{
    if (handle && stream)
        Sys_FatalError("COM_FindFile: both handle and file set");
    if (!handle && !stream)
        Sys_FatalError("COM_FindFile: neither handle or file set");
    com_found_in_pack = 0;
    if (!COM_CheckGamePath(name))
        return COM_NotFound(handle, stream);

    SearchPath* search = com_search_list;
    if (com_prog_hack && search && strcmp(name, "progs.dat") == 0)
        search = search->next;

    char path[512];
    for (; search; search = search->next) {
        PackRecord* pack = search->pack;
        if (pack) {
            const PackEntry* found = COM_FindInPack(pack, name);
            if (!found)
                continue;
            if (pack->membase && stream)
                continue;  // streams never read packs held in memory
            Sys_DedicatedPrint("PackFile: %s : %s\n", pack->filename, name);
            if (pack->membase) {
                *handle = 0;
                com_mem_file_data = pack->membase + found->filepos;
            } else if (handle) {
                *handle = pack->handle;
                Sys_SeekFile(pack->handle, found->filepos);
            } else {
                *stream = fopen(pack->filename, "rbe");
                if (!*stream || fseek(*stream, found->filepos, SEEK_SET) != 0) {
                    if (*stream)
                        fclose(*stream);
                    return COM_NotFound(handle, stream);
                }
            }
            com_found_in_pack = 1;
            com_last_file_length = found->filelen;
            return found->filelen;
        }

        // A directory: "<dir>/<name>".
        if (!COM_JoinPath(path, sizeof path, search->filename, name) ||
            COM_FileExistsIn(path, strlen(search->filename)) != 1)
            continue;

        const char* used = path;
        char cached[512];
        if (com_cache_root[0] && COM_CachePathOf(cached, sizeof cached, path)) {
            if (Sys_FileExists(cached) != 1)
                COM_CopyToCache(path, cached);
            used = cached;
        }
        Sys_DedicatedPrint("FindFile: %s\n", used);
        int h;
        int length = Sys_OpenForRead(used, &h);
        if (h == -1)
            return COM_NotFound(handle, stream);
        if (handle) {
            *handle = h;
        } else {
            Sys_CloseFile(h);
            *stream = fopen(used, "rbe");
            if (!*stream)
                return COM_NotFound(handle, stream);
        }
        com_last_file_length = length;
        return length;
    }
    return COM_NotFound(handle, stream);
}

int COM_FindFileHandle(const char* name, int* handle)
{
    return COM_FindFile(name, handle, nullptr);
}

int COM_FindFileStream(const char* name, FILE** stream)
{
    return COM_FindFile(name, nullptr, stream);
}

void COM_CopyToCache(const char* source, const char* dest)
{
    COM_ForgetLookups();
    int in;
    int remaining = Sys_OpenForRead(source, &in);
    if (in == -1)
        return;
    COM_CreateDirs(dest);
    int out = Sys_OpenForWrite(dest);
    unsigned char piece[4096];
    while (remaining > 0) {
        int count = remaining < 4096 ? remaining : 4096;
        int got = Sys_ReadBytes(in, piece, count);
        if (got <= 0)
            break;
        Sys_WriteBytes(out, piece, got);
        remaining -= got;
    }
    Sys_CloseFile(in);
    Sys_CloseFile(out);
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

unsigned char* COM_LoadFile(const char* name, int kind)
{
    com_loaded_length = 0;
    int handle;
    int length = COM_FindFile(name, &handle, nullptr);
    if (handle == -1)
        return nullptr;
    int in_pack = com_found_in_pack;
    com_loaded_length = length;

    char block_name[32];
    COM_BaseName(name, block_name, sizeof block_name);

    if (kind != LOAD_ZONE && kind != LOAD_HUNK && kind != LOAD_SCRATCH && kind != LOAD_BUFFER)
        Sys_FatalError("COM_LoadFile: bad usehunk");
    unsigned char* data = nullptr;
    int hunk_mark = Hunk_LowMark();
    if (length < INT_MAX) {
        int size = length + 1;
        if (kind == LOAD_ZONE)
            data = static_cast<unsigned char*>(Z_Malloc(size));
        // The read below fills the block and the terminator follows it: the hunk forms need
        // not clear it first.
        else if (kind == LOAD_HUNK)
            data = static_cast<unsigned char*>(Hunk_AllocNameNoZero(size, block_name));
        else if (kind == LOAD_BUFFER && com_load_buffer && size <= com_load_buffer_size)
            data = com_load_buffer;
        else
            data = static_cast<unsigned char*>(Hunk_ScratchAllocNoZero(size));
    }
    if (!data)
        Sys_FatalError("COM_LoadFile: not enough space for %s", name);

    data[length] = 0;
    if (handle == 0) {
        memcpy(data, com_mem_file_data, static_cast<size_t>(length));
        return data;
    }

    Draw_DiscIcon();
    int got = Sys_ReadBytes(handle, data, length);
    if (!in_pack)
        Sys_CloseFile(handle);
    if (got == length)
        return data;

    // The file ended early (changed under us, or a read error): nothing is returned.
    Con_Message("COM_LoadFile: short read of %s\n", name);
    if (kind == LOAD_ZONE)
        Z_Free(data);
    else if (kind == LOAD_HUNK)
        Hunk_FreeToLowMark(hunk_mark);
    com_loaded_length = 0;
    return nullptr;
}

unsigned char* COM_LoadFileToHunk(const char* name)
{
    return COM_LoadFile(name, LOAD_HUNK);
}

unsigned char* COM_LoadFileToTemp(const char* name)
{
    return COM_LoadFile(name, LOAD_SCRATCH);
}

unsigned char* COM_LoadFileToBuffer(const char* name, unsigned char* buffer, int size)
{
    com_load_buffer = buffer;
    com_load_buffer_size = size;
    unsigned char* data = COM_LoadFile(name, LOAD_BUFFER);
    com_load_buffer = nullptr;
    com_load_buffer_size = 0;
    return data;
}

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

void COM_WriteFilePath(const char* path, const void* data, int length)
{
    COM_ForgetLookups();
    COM_CreateDirs(path);
    int handle = Sys_OpenForWrite(path);
    Sys_DedicatedPrint("COM_WriteFile: %s\n", path);
    int written = Sys_WriteBytes(handle, data, length);
    Sys_CloseFile(handle);
    if (length > 0 && written != length)
        Con_Message("COM_WriteFile: short write of %s\n", path);
}

// Writes "<com_game_dir>/<name>" (the "<game dir>/<name>" of the last game directory).
void COM_WriteFile(const char* name, const void* data, int length)
{
    char path[512];
    if (!COM_CheckGamePath(name) || !COM_JoinPath(path, sizeof path, com_game_dir, name)) {
        Con_Message("COM_WriteFile: refused path %s\n", name ? name : "");
        return;
    }
    COM_WriteFilePath(path, data, length);
}

void COM_CreateDirs(const char* path)
{
    COM_ForgetLookups();
    char dir[1024];
    if (!COM_CopyPath(dir, sizeof dir, path))
        return;
    for (char* p = dir + 1; *p; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        Sys_MakeDir(dir);
        *p = '/';
    }
}

void COM_Path_f()
{
    Con_Message("Current search path:\n");
    for (SearchPath* s = com_search_list; s; s = s->next) {
        if (s->pack)
            Con_Message("%s (%i files)\n", s->pack->filename, s->pack->numfiles);
        else
            Con_Message("%s\n", s->filename);
    }
}
