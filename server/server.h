// The server: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in server_hooks.cpp).
#pragma once

// The log file choice (core/console.cpp).
int SV_IsActive();  // 1 while a local server runs a map

// The game-logic machine (server/vm): the server's records it reads and writes. Stand-ins
// for fields of ServerState and ServerSession until those records exist.
struct Edict;
extern Edict* sv_edicts;      // ServerState edicts: MAX_EDICTS records of server_edict_size bytes
extern int sv_edict_count;    // ServerState edict count (edicts in use from the array start)
extern int sv_load_state;     // ServerState load state: 0 while spawning, 1 once the map runs
extern double sv_time;        // ServerState time
extern int svs_max_clients;   // ServerSession maximum clients
void SV_AreaUnlink(Edict* ed);  // world collision: takes an edict out of the area tree
