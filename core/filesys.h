// The virtual file system: game paths found along the search path of game directories
// and pack archives.
#pragma once

#include <cstdio>

struct PackEntry {
    char name[256];
    int filepos;  // from the start of the container
    int filelen;
};

struct PackRecord {
    char filename[512];  // the pack's path; the model name for a pack held in memory
    int handle;          // file-table handle kept open; 0 for a pack held in memory
    int numfiles;
    PackEntry* files;
    const unsigned char* membase;  // memory copy of the whole container, or null
    // Name index: chains of entry numbers by name hash, lowest entry first.
    int* hash_heads;  // hash_mask + 1 chain heads, -1 for none
    int* hash_next;   // per entry: the next entry of its chain, -1 at the end
    unsigned hash_mask;
};

struct SearchPath {
    char filename[512];  // directory; empty for a pack entry
    PackRecord* pack;
    SearchPath* next;
};

// Load kinds of COM_LoadFile.
enum {
    LOAD_ZONE = 0,     // Z_Malloc
    LOAD_HUNK = 1,     // Hunk_AllocName under the file's base name
    LOAD_SCRATCH = 2,  // Hunk_ScratchAlloc, replaced by the next scratch request
    LOAD_BUFFER = 4,   // the caller's buffer when the file and its 0 byte fit, else scratch
};

// Pack archive limits.
enum { PACK_MAX_FILES = 2048, PACK_HEADER_SIZE = 12, PACK_ENTRY_SIZE = 64, PACK_NAME_SIZE = 56 };

// The longest game path accepted (characters, without the terminator).
enum { MAX_GAME_PATH = 255 };

extern SearchPath* com_search_list;
extern char com_game_dir[512];
extern char com_cache_root[512];
extern char com_mod_name[512];
extern int com_prog_hack;
extern int com_last_file_length;
extern int com_loaded_length;
extern const unsigned char* com_mem_file_data;

void COM_MountFileSystem();
void COM_MountGameDir(const char* dir);
PackRecord* COM_OpenPack(const char* path);

// 1 when a game path stays inside the game tree: relative, forward slashes only, no ".."
// component, at most MAX_GAME_PATH characters. Every lookup and writer of a game path asks
// it first; a refused path is not found (lookups) or not written (writers).
int COM_CheckGamePath(const char* name);

// Finds a file; exactly one of handle and stream is given. Returns the file's length, or -1
// with *handle = -1 / *stream = null. A stream is positioned at the file's data, which for a
// file inside a pack is not the start of the stream: ftell gives the file's origin.
int COM_FindFile(const char* name, int* handle, FILE** stream);
int COM_FindFileHandle(const char* name, int* handle);
int COM_FindFileStream(const char* name, FILE** stream);

// A memo of what the lookups of one piece of work (loading a model and what it names) found
// on disk: which directories are missing, and which paths are readable files. A lookup made
// while it is open gives what it would give without it as long as nothing on disk changes
// meanwhile behind the file system's back: every write through the file system and every
// change of the search path makes it start over. Opened and closed in pairs; a pair inside
// another shares the outer one's memo, which goes when the outer one closes.
void COM_OpenLookupMemo();
void COM_CloseLookupMemo();
struct COM_LookupMemoScope {
    COM_LookupMemoScope() { COM_OpenLookupMemo(); }
    ~COM_LookupMemoScope() { COM_CloseLookupMemo(); }
    COM_LookupMemoScope(const COM_LookupMemoScope&) = delete;
    COM_LookupMemoScope& operator=(const COM_LookupMemoScope&) = delete;
};

// Loads a whole file followed by a 0 byte; null when it is missing or cannot be read whole.
unsigned char* COM_LoadFile(const char* name, int kind);
unsigned char* COM_LoadFileToHunk(const char* name);
unsigned char* COM_LoadFileToTemp(const char* name);
unsigned char* COM_LoadFileToBuffer(const char* name, unsigned char* buffer, int size);

void COM_WriteFile(const char* name, const void* data, int length);
void COM_WriteFilePath(const char* path, const void* data, int length);
void COM_CreateDirs(const char* path);
void COM_CopyToCache(const char* source, const char* dest);
int COM_FindArgFrom(const char* text, int start);
void COM_Path_f();

// Packs held in memory (the packs inside map files). COM_AddMemoryPack puts a pack whose
// directory the caller has read at the head of the search path; its records are allocated
// on the hunk (level memory). Every entry must lie inside the size bytes at base; a pack
// with an entry outside them is refused (Host_Error). COM_RemoveMemoryPacks takes every
// such pack out of the search path, wherever it stands; call it before level memory goes.
SearchPath* COM_AddMemoryPack(const char* name, PackEntry* files, int numfiles,
                              const unsigned char* base, int size);
void COM_RemoveMemoryPacks();
// Takes one entry out of the search path, wherever it stands (nothing when it is not there).
void COM_RemoveSearchPath(SearchPath* entry);
