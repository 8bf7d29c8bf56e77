// The virtual file system (placeholder: replaced by the real search path).
#include "core/filesys.h"

SearchPath* com_search_list = nullptr;
char com_game_dir[512];
char com_cache_root[512];
char com_mod_name[512];
int com_prog_hack = 0;
int com_last_file_length = -1;
int com_loaded_length = 0;
const unsigned char* com_mem_file_data = nullptr;

void COM_MountFileSystem() {}
void COM_MountGameDir(const char*) {}
PackRecord* COM_OpenPack(const char*) { return nullptr; }
int COM_FindFile(const char*, int* handle, FILE** stream)
{
    if (handle) *handle = -1;
    if (stream) *stream = nullptr;
    return -1;
}
int COM_FindFileHandle(const char* name, int* handle) { return COM_FindFile(name, handle, nullptr); }
int COM_FindFileStream(const char* name, FILE** stream) { return COM_FindFile(name, nullptr, stream); }
unsigned char* COM_LoadFile(const char*, int) { return nullptr; }
unsigned char* COM_LoadFileToHunk(const char*) { return nullptr; }
unsigned char* COM_LoadFileToTemp(const char*) { return nullptr; }
unsigned char* COM_LoadFileToBuffer(const char*, unsigned char*, int) { return nullptr; }
void COM_WriteFile(const char*, const void*, int) {}
void COM_WriteFilePath(const char*, const void*, int) {}
void COM_CreateDirs(const char*) {}
void COM_CopyToCache(const char*, const char*) {}
int COM_FindArgFrom(const char*, int) { return 0; }
void COM_Path_f() {}
