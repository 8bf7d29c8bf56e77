// Saved games as the load command reads them: the whole file checked while nothing changes,
// then, when the check passes, read again into a level of the entity program: its light
// styles, globals and edicts, linked into the area tree.
#include <cstdio>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/vm_harness.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::LoadEntityLevel())
        return 0;

    // A copy with room for one byte more: fmemopen refuses an empty buffer.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    FILE* file = fmemopen(bytes.data(), size ? size : 1, "rb");
    if (!file)
        return 0;
    fuzz::Guarded([&] {
        if (!SV_CheckSaveFile(file))
            return;
        rewind(file);
        SaveHeader header;
        if (!SV_ReadSaveHeader(file, &header))
            return;
        SV_ResetWorld();
        SV_ReadSaveBody(file);
    });
    fclose(file);
    return 0;
}
