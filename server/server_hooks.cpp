// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/host.h"

// Image search (models/image.cpp)
const char* SV_LocalMapName() { return ""; }

// Used by the host (core/host.cpp).
ServerState server_state = {};
int SV_IsActive() { return server_state.active; }
ServerSession server_session = {};
ClientSlot* host_client = nullptr;
int SV_IsNetworked()
{
    return server_session.maxclients > 1 || client_session.state == 0 ||
           client_session.demo_recording || client_session.playing_back;
}
void SV_RegisterServerCvars() {}
// Only quit so far; the host command table adds the rest.
void Host_RegisterCommands()
{
    Cmd_AddCommand("quit", Host_Quit_f);
}
void Host_CheckForNewClients() {}
void SV_ResetDatagram() {}
void SV_ServeClients() {}
void SV_Physics() {}
void SV_SendAllClients() {}

// The game-logic machine (server/vm).
Edict* sv_edicts = nullptr;
int sv_edict_count = 0;
int sv_load_state = 0;
double sv_time = 0;

// The cvar scripting command trigger (core/cvarscript.cpp).
Edict* host_player_edict = nullptr;

void VectorToAngles(const float*, float* angles)
{
    angles[0] = angles[1] = angles[2] = 0;
}
