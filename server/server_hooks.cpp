// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// Used by the host (core/host.cpp).
void SV_ServeClients() {}
void SV_Physics() {}

// Used by the client data (server/sv_entities.cpp).
void SV_ComputeIdealPitch(Edict*) {}

// Used by the game-logic builtins (server/vm): monster movement.
int SV_StandsOnGround(Edict*) { return 0; }
int SV_MonsterStep(Edict*, const float*, int) { return 0; }
void SV_AdvanceToGoal() {}

// The noclip command's mode (client/cl_parse.cpp).
int noclip_angle_mode = 0;
