// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/vm/vm.h"

// Used by the host (core/host.cpp).
GameGlobals* pr_engine_globals = nullptr;
int server_edict_size = 0;
void PR_RegisterCommands() {}
void PR_ExecuteProgram(int32_t) {}
int NUM_FOR_EDICT(Edict*) { return 0; }
