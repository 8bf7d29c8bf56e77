// Builtins of text files: files in the game directory that game logic opens, reads a line of,
// writes and closes, and two read-only services for whole files of the search path (a section
// and key lookup, a load and search pair over one text buffer).
#include "server/vm/builtins.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"

char* TextBuffer = nullptr;

// The handles of the system file table that game logic opened. Only these are read, written
// and closed for it: the engine's own open files are not the program's to touch.
static uint8_t pf_file_handles[256];

// The game-logic file of a handle value, or 0 when the value names none.
static int PF_GameFile(float value)
{
    const int handle = PR_FloatToInt(value);
    return handle > 0 && handle < 256 && pf_file_handles[handle] ? handle : 0;
}

static float PF_KeepHandle(int handle)
{
    pf_file_handles[handle] = 1;
    return (float)handle;
}

// "<game directory>/<name>", or false when the name may not be opened: a name that is not a
// game path inside the game tree, or one too long for the path.
static bool PF_GamePath(const char* name, char* path, size_t size)
{
    if (!COM_CheckGamePath(name)) {
        Con_Message("PF_FileOpen: refused the file name %s\n", name);
        return false;
    }
    return snprintf(path, size, "%s/%s", com_game_dir, name) < (int)size;
}

// Opens the file for appending: its old content is read, the file made anew, and the content
// written back, so that the handle stands at its end. -1 when the content does not fit the
// zone; the file is then left as it was.
static int PF_OpenForAppend(const char* path)
{
    int handle;
    const int length = Sys_OpenForRead(path, &handle);
    if (handle < 0)
        return Sys_OpenForWrite(path);
    void* content = Z_TagMalloc(length, 1);
    if (!content) {
        Sys_CloseFile(handle);
        Con_Message("PF_FileOpen: %s is too large to append to\n", path);
        return -1;
    }
    const int read = Sys_ReadBytes(handle, content, length);
    Sys_CloseFile(handle);
    handle = Sys_OpenForWrite(path);
    Sys_WriteBytes(handle, content, read);
    Z_Free(content);
    return handle;
}

void PF_FileOpen()
{
    const char* name = PR_ParamString(0);
    const int mode = PR_FloatToInt(PR_ParamFloat(1));
    char path[sizeof com_game_dir + MAX_GAME_PATH + 2];
    PR_ReturnFloat(-1);
    if (!PF_GamePath(name, path, sizeof path))
        return;
    int handle;
    if (mode == 0)
        Sys_OpenForRead(path, &handle);
    else if (mode == 1)
        handle = PF_OpenForAppend(path);
    else
        handle = Sys_OpenForWrite(path);
    if (handle > 0)
        PR_ReturnFloat(PF_KeepHandle(handle));
}

void PF_FileClose()
{
    if (const int handle = PF_GameFile(PR_ParamFloat(0))) {
        Sys_CloseFile(handle);
        pf_file_handles[handle] = 0;
    }
}

void PF_FileReadLine()
{
    char* line = PR_TempText();
    line[0] = 0;
    PR_ReturnString(line);
    const int handle = PF_GameFile(PR_ParamFloat(0));
    if (!handle)
        return;

    // The first byte of a line is kept as it is; a carriage return later in the line is read
    // over by the byte after it. A line longer than the text holds is cut: the rest of it is
    // read and dropped.
    int n = 0;
    char c;
    if (Sys_ReadBytes(handle, &c, 1) != 1)
        return;
    while (c != '\n') {
        if (n < PR_TEMP_TEXT_SIZE - 1)
            line[n++] = c;
        if (Sys_ReadBytes(handle, &c, 1) != 1)
            break;
        if (c == '\r' && Sys_ReadBytes(handle, &c, 1) != 1)
            break;
    }
    line[n] = 0;
}

void PF_FileWrite()
{
    const int handle = PF_GameFile(PR_ParamFloat(0));
    if (!handle)
        return;
    const char* text = PR_JoinArgs(1);
    Sys_WriteBytes(handle, text, (int)strlen(text));
}

// ---------------------------------------------------------------------------------------
// Whole files of the search path

// The next whitespace-separated word of the file's remaining bytes (at most size - 1
// characters kept); false at the end of the file.
static bool PF_ReadWord(FILE* stream, int* remaining, char* word, int size)
{
    int c = EOF;
    while (*remaining > 0 && (c = fgetc(stream)) != EOF) {
        --*remaining;
        if (!isspace(c))
            break;
        c = EOF;
    }
    if (c == EOF)
        return false;
    int n = 0;
    do {
        if (n < size - 1)
            word[n++] = (char)c;
        if (*remaining <= 0 || (c = fgetc(stream)) == EOF)
            break;
        --*remaining;
    } while (!isspace(c));
    word[n] = 0;
    return true;
}

void PF_ReadSectionValue()
{
    const char* file = PR_ParamString(0);
    const char* section = PR_ParamString(1);
    const char* key = PR_ParamString(2);
    char* word = PR_TempText();
    strcpy(word, "error");
    PR_ReturnString(word);

    FILE* stream;
    // A file inside a pack ends at its length, not at the end of the pack.
    int remaining = COM_FindFileStream(file, &stream);
    if (!stream)
        return;
    char found[PR_TEMP_TEXT_SIZE] = "error";
    bool inside = false;
    while (PF_ReadWord(stream, &remaining, word, PR_TEMP_TEXT_SIZE)) {
        if (!inside) {
            inside = !COM_Strcasecmp(word, section);
            continue;
        }
        if (!COM_Strcasecmp(word, "[EndSection]"))
            break;
        if (!COM_Strcasecmp(word, key)) {
            if (PF_ReadWord(stream, &remaining, word, PR_TEMP_TEXT_SIZE))
                snprintf(found, sizeof found, "%s", word);
            break;
        }
    }
    fclose(stream);
    strcpy(word, found);
}

void PF_LoadTextBuffer()
{
    FILE* stream;
    const int length = COM_FindFileStream(PR_ParamString(0), &stream);
    if (!stream || length <= 0) {
        if (stream)
            fclose(stream);
        PR_ReturnFloat(0);
        return;
    }
    const size_t wanted = length < PR_TEXT_BUFFER_SIZE ? (size_t)length : (size_t)PR_TEXT_BUFFER_SIZE;
    const size_t read = fread(TextBuffer, 1, wanted, stream);
    Con_Message("%d : %s\n", (int)read, TextBuffer);
    fclose(stream);
}

void PF_FindInTextBuffer()
{
    const char* text = PR_ParamString(0);
    const int length = (int)strlen(text);
    Con_Message("%s, %d \n", text, length);
    char* none = PR_TempText();
    none[0] = 0;
    PR_ReturnString(none);
    for (int p = 0; p + length <= PR_TEXT_BUFFER_SIZE; p++) {
        if (!COM_Strncmp(TextBuffer + p, text, length)) {
            Con_Message("Lo he encontrado?.. %d - %d\n", p, PR_SetString(TextBuffer));
            PR_ReturnString(TextBuffer + p);
            return;
        }
    }
}
