// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

#include "client/client.h"

// Used by the host (core/host.cpp).
int SV_IsNetworked()
{
    return server_session.maxclients > 1 || client_session.state == 0 ||
           client_session.demo_recording || client_session.playing_back;
}
void SV_ResetDatagram() {}
void SV_ServeClients() {}
void SV_Physics() {}
void SV_SendAllClients() {}

// Used by the game-logic builtins (server/vm).
void SV_StartSound(Edict*, int, const char*, int, float) {}
int SV_StandsOnGround(Edict*) { return 0; }
int SV_MonsterStep(Edict*, const float*, int) { return 0; }
void SV_AdvanceToGoal() {}
