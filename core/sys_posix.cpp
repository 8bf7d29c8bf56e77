// The Linux system layer.
#include "core/sys.h"

#include <cstdio>
#include <cstdlib>

void (*sys_fatal_hook)(const char* text) = nullptr;
int sys_dedicated_mode = 0;

void Sys_FatalError(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    if (sys_fatal_hook)
        sys_fatal_hook(text);

    fprintf(stderr, "Kovra Error: %s\n", text);
    fflush(stderr);
    exit(1);
}

// Entry point of the Linux layer. For now it only sets up the program's memory and leaves.
int Sys_Main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}

// The file table (placeholder: replaced by the real table).
int Sys_OpenForRead(const char*, int* handle) { *handle = -1; return -1; }
int Sys_OpenForWrite(const char*) { return -1; }
void Sys_CloseFile(int) {}
void Sys_SeekFile(int, int) {}
int Sys_ReadBytes(int, void*, int) { return 0; }
int Sys_WriteBytes(int, const void*, int) { return 0; }
int Sys_FileExists(const char*) { return -1; }
int Sys_MakeDir(const char*) { return -1; }
