// A game-logic program file: loaded as progs.dat for a new level, then each of the engine's
// entry functions (the hooks the globals on_frame_start .. on_change_parms name) run once,
// each stopped by the interpreter's statement budget at the latest.
#include "fuzz/fuzz.h"
#include "fuzz/vm_harness.h"
#include "server/vm/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartMachine();
    bool loaded = false;
    fuzz::Guarded([&] { loaded = fuzz::LoadLevelProgram(data, size); });
    if (!loaded || !pr_engine_globals)
        return 0;
    fuzz::Reached("PR_LoadProgsetFromMemory");

    const int32_t* hooks = &pr_engine_globals->on_frame_start;
    const int count = static_cast<int>(&pr_engine_globals->on_change_parms - hooks) + 1;
    for (int i = 0; i < count; i++) {
        const int32_t function = hooks[i];
        if (function == 0)
            continue;
        fuzz::Guarded([&] {
            pr_engine_globals->this_entity = 0;
            pr_engine_globals->other_entity = 0;
            PR_ExecuteProgram(function);
        });
    }
    return 0;
}
