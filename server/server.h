// The server: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in server_hooks.cpp).
#pragma once

#include <cstdint>

#include "core/msg.h"

// Used by the host's frame, server shutdown, client drop and prints (core/host.cpp).
struct ksocket;
struct Edict;
struct Model;
constexpr int SV_MAX_MODELS = 256;
// The map now running (the fields the host and world collision read, in their record order).
struct ServerState {
    int active;  // 1 while a map runs
    int paused;
    Model* world_model;             // the map's model (world collision; null before a map)
    Model* models[SV_MAX_MODELS];   // the loaded model of each model number (world collision)
};
extern ServerState server_state;
int SV_IsActive();  // 1 while a local server runs a map

// Image search (models/image.cpp): the name of the map the local server runs (no folder,
// no extension), empty when none runs.
const char* SV_LocalMapName();

// One client slot (the fields the host reads, in their record order).
struct ClientSlot {
    int active;
    int spawned;
    ksocket* connection;
    sizebuf message;  // reliable messages queued for this client
    Edict* edict;
    char name[32];
    int previous_frags;  // the frag count last announced; -999999 forces an announcement
};
// What outlives a map.
struct ServerSession {
    int maxclients;       // usable slots, 1 to 16
    int maxclientslimit;  // allocated slots, at least 8
    ClientSlot* clients;
};
extern ServerSession server_session;
extern ClientSlot* host_client;  // the slot being served or addressed
// Server-to-client message numbers the host writes.
enum {
    svc_disconnect = 2,
    svc_print = 8,
    svc_stufftext = 9,
    svc_updatename = 13,
    svc_updatefrags = 14,
    svc_updatecolors = 17,
};
int SV_IsNetworked();  // more than one slot, dedicated, or a demo recorded or played
void SV_RegisterServerCvars();
void Host_RegisterCommands();  // the host console commands
void Host_CheckForNewClients();
void SV_ResetDatagram();
void SV_ServeClients();
void SV_Physics();
void SV_SendAllClients();

// The game-logic machine (server/vm): the server's records it reads and writes. Stand-ins
// for fields of ServerState and ServerSession until those records exist.
struct Edict;
extern Edict* sv_edicts;      // ServerState edicts: MAX_EDICTS records of server_edict_size bytes
extern int sv_edict_count;    // ServerState edict count (edicts in use from the array start)
extern int sv_load_state;     // ServerState load state: 0 while spawning, 1 once the map runs
extern double sv_time;        // ServerState time
void SV_AreaUnlink(Edict* ed);  // world collision: takes an edict out of the area tree

// The cvar scripting command trigger (core/cvarscript.cpp): stand-in until the server reads
// client messages. The edict of the client whose messages the server read last (null before
// any); the game logic's this_entity while a trigger fires.
extern Edict* host_player_edict;

// The screen update's camera view (render/screen.cpp): pitch and yaw of a vector in whole
// degrees, roll 0.
void VectorToAngles(const float* vector, float* angles);
