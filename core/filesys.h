// The virtual file system: game paths found along the search path of game directories
// and pack archives.
#pragma once

#include <cstdio>

struct PackEntry {
    char name[256];
    int filepos;
    int filelen;
};

struct PackRecord {
    char filename[512];
    int handle;          // file-table handle kept open; 0 for a pack held in memory
    int numfiles;
    PackEntry* files;
    const unsigned char* membase;  // memory copy of the whole container, or null
};

struct SearchPath {
    char filename[512];  // directory; empty for a pack entry
    PackRecord* pack;
    SearchPath* next;
};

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
int COM_FindFile(const char* name, int* handle, FILE** stream);
int COM_FindFileHandle(const char* name, int* handle);
int COM_FindFileStream(const char* name, FILE** stream);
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
