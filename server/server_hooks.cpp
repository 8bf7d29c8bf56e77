// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// The log file choice (core/console.cpp).
int SV_IsActive() { return 0; }

// The game-logic machine (server/vm).
Edict* sv_edicts = nullptr;
int sv_edict_count = 0;
int sv_load_state = 0;
double sv_time = 0;
int svs_max_clients = 1;
void SV_AreaUnlink(Edict*) {}
