/*
 * Brings up the game-logic machine and loads programs into it as levels. StartMachine has to run
 * before LoadLevelProgram; LoadEntityLevel sees to that itself on its first call and then reloads
 * one cached program each time. The results live in the shared server_state, server_session and
 * progset_progs.
 */
#include "fuzz/vm_harness.h"

#include <stdexcept>

#include "core/memory.h"
#include "fuzz/entity_program.h"
#include "fuzz/fuzz.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "support/vm_reset.h"

namespace fuzz {

void StartMachine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartEngine();
    ResetGameLogicMachine();
    pr_builtin_table = BuiltinTable;
    server_session.maxclients = 1;
    server_state.load_state = 1;
    server_state.time = 1.0;
}

bool LoadLevelProgram(const uint8_t* data, size_t size)
{
    ResetLevel();
    ResetGameLogicMachine();
    // The old array lay in the level memory just released. Clearing the pointer also leaves it
    // null when the load below is refused.
    server_state.edicts = nullptr;
    if (size > 0x7FFFFFFF)
        return false;
    const int edict_size =
        PR_LoadProgsetFromMemory("progs.dat", data, static_cast<int>(size), &progset_progs, 5927);
    if (edict_size <= 0)
        return false;
    progset_progs.edict_size = edict_size;
    progset_progs.builtins = BuiltinTable;
    server_edict_size = edict_size;
    server_state.edicts = static_cast<Edict*>(Hunk_AllocName(MAX_EDICTS * edict_size, "edicts"));
    // Edict 0 is the world, so one client slot makes two edicts in use.
    server_state.edict_count = server_session.maxclients + 1;
    PR_FindExtensionFields();
    return true;
}

bool LoadEntityLevel()
{
    static const kit::Bytes program = [] {
        StartMachine();
        return EntityProgram();
    }();
    // The harness's own program: a level that cannot be made is a broken set-up.
    SetUp("loading the entity program", [&] {
        if (!LoadLevelProgram(program.data(), program.size()) || !server_state.edicts)
            throw std::runtime_error("the loader refused the entity program");
    });
    return true;
}

}  // namespace fuzz
