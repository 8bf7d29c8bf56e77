// Entity text as a map's entity lump and a saved game hold it: blocks in braces, the first
// read as the program's globals (a saved game's first block), the next as the world, the
// rest as fresh entities.
#include <cstring>
#include <vector>

#include "core/common.h"
#include "fuzz/fuzz.h"
#include "fuzz/vm_harness.h"
#include "server/server.h"
#include "server/vm/vm.h"

namespace {

constexpr int kEntitySlots = 32;  // entities parsed per input reuse these edicts
constexpr int kMostBlocks = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::LoadEntityLevel())
        return 0;

    std::vector<char> text = fuzz::Text(data, size);
    fuzz::Guarded([&] {
        const char* p = text.data();
        for (int block = 0; block < kMostBlocks; block++) {
            p = COM_ParseToken(p);
            if (!p || com_parsed_token[0] != '{')
                return;
            if (block == 0) {
                p = ED_ParseGlobals(p);
            } else {
                Edict* ed = block == 1 ? server_state.edicts : EDICT_NUM(1 + (block - 2) % (kEntitySlots - 1) + 1);
                p = ED_ParseEdictFresh(p, ed);
                if (block == 1)
                    fuzz::Reached("ED_ParseEdictFresh");
            }
        }
    });
    return 0;
}
