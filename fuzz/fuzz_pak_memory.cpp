// A pack archive held in memory: the input follows a map header, where the map loader finds
// a pack behind the lump table (positions count from the start of the map file). The map's
// lumps are all empty; once it is loaded every entry of the pack is found and loaded.
#include <cstring>
#include <vector>

#include "core/filesys.h"
#include "fuzz/fuzz.h"
#include "kit/kit.h"
#include "models/brush.h"
#include "models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();

    kit::Bytes map;
    kit::PutI32(map, MAP_VERSION_29);
    for (int i = 0; i < MAP_LUMP_COUNT; i++) {
        kit::PutI32(map, 0);
        kit::PutI32(map, 0);
    }
    map.insert(map.end(), data, data + size);
    fuzz::WriteGameFile("maps/fuzzpak.bsp", map.data(), map.size());

    fuzz::Guarded([&] {
        Model* m = Mod_FindSlot("maps/fuzzpak.bsp");
        m->needs_load = 1;
        Mod_LoadModel(m, 0);
        for (SearchPath* s = com_search_list; s; s = s->next) {
            PackRecord* pack = s->pack;
            if (!pack || !pack->membase)
                continue;
            if (pack->numfiles > 0)
                fuzz::Reached("COM_AddMemoryPack");
            for (int i = 0; i < pack->numfiles; i++)
                COM_LoadFileToHunk(pack->files[i].name);
        }
    });
    return 0;
}
