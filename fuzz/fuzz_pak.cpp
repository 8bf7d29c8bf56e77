// A pack archive file: its directory read by COM_OpenPack, then every entry found and loaded
// through the search path, by handle, by stream and whole.
#include <cstdio>
#include <cstring>

#include "core/filesys.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::WriteGameFile("fuzz.pak", data, size);
    const std::string path = fuzz::BaseDir() + "/vy1/fuzz.pak";

    PackRecord* pack = nullptr;
    fuzz::Guarded([&] { pack = COM_OpenPack(path.c_str()); });
    if (!pack)
        return 0;
    if (pack->numfiles > 0)
        fuzz::Reached("COM_OpenPack");

    SearchPath entry{};
    entry.pack = pack;
    entry.next = com_search_list;
    com_search_list = &entry;
    fuzz::Guarded([&] {
        for (int i = 0; i < pack->numfiles; i++) {
            const char* name = pack->files[i].name;
            int handle = -1;
            if (COM_FindFileHandle(name, &handle) >= 0 && handle > 0 && handle != pack->handle)
                Sys_CloseFile(handle);  // a loose file of the same name
            FILE* stream = nullptr;
            if (COM_FindFileStream(name, &stream) >= 0 && stream)
                fclose(stream);
            COM_LoadFileToHunk(name);
        }
    });
    com_search_list = entry.next;
    return 0;
}
