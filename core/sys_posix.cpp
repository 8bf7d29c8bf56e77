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

// ---------------------------------------------------------------------------------------
// The file table: stdio streams by small integer handle. Handle 0 is never given out.
// ---------------------------------------------------------------------------------------
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static FILE* sys_file_table[256];

static int Sys_FindFreeHandle()
{
    for (int i = 1; i < 256; i++)
        if (!sys_file_table[i])
            return i;
    Sys_FatalError("out of handles");
}

static FILE* Sys_FileOf(int handle)
{
    if (handle < 1 || handle > 255)
        return nullptr;
    return sys_file_table[handle];
}

// fopen succeeds on a directory on Linux; only regular files count as files here.
static int Sys_IsRegularFile(FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

int Sys_OpenForRead(const char* path, int* handle)
{
    int i = Sys_FindFreeHandle();
    FILE* f = fopen(path, "rbe");
    if (f && !Sys_IsRegularFile(f)) {
        fclose(f);
        f = nullptr;
    }
    long length = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) {
        length = ftell(f);
        fseek(f, 0, SEEK_SET);
    }
    // A file whose length an int cannot hold is refused like a missing one.
    if (!f || length < 0 || length > INT_MAX) {
        if (f)
            fclose(f);
        *handle = -1;
        return -1;
    }
    sys_file_table[i] = f;
    *handle = i;
    return static_cast<int>(length);
}

int Sys_OpenForWrite(const char* path)
{
    int i = Sys_FindFreeHandle();
    FILE* f = fopen(path, "wbe");
    if (!f)
        Sys_FatalError("Error opening %s: %s", path, strerror(errno));
    sys_file_table[i] = f;
    return i;
}

void Sys_CloseFile(int handle)
{
    FILE* f = Sys_FileOf(handle);
    if (!f)
        return;
    fclose(f);
    sys_file_table[handle] = nullptr;
}

void Sys_SeekFile(int handle, int position)
{
    if (FILE* f = Sys_FileOf(handle))
        fseek(f, position, SEEK_SET);
}

int Sys_ReadBytes(int handle, void* dest, int count)
{
    FILE* f = Sys_FileOf(handle);
    if (!f || count <= 0)
        return 0;
    return static_cast<int>(fread(dest, 1, static_cast<size_t>(count), f));
}

int Sys_WriteBytes(int handle, const void* source, int count)
{
    FILE* f = Sys_FileOf(handle);
    if (!f || count <= 0)
        return 0;
    return static_cast<int>(fwrite(source, 1, static_cast<size_t>(count), f));
}

// Asked once per directory of the search path on every lookup: no stream is opened.
int Sys_FileExists(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return access(path, R_OK) == 0 ? 1 : -1;
}

int Sys_MakeDir(const char* path)
{
    return mkdir(path, 0777);
}
// --------------------------- end of the file table ------------------------------------
