// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// Used by the host (core/host.cpp).
void SV_ServeClients() {}
void SV_Physics() {}

// Used by the client data (server/sv_entities.cpp).
void SV_ComputeIdealPitch(Edict*) {}

// The screen update (render/screen.cpp).
void VectorToAngles(const float*, float* angles)
{
    angles[0] = angles[1] = angles[2] = 0;
}
