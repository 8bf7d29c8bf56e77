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

void VectorToAngles(const float*, float* angles)
{
    angles[0] = angles[1] = angles[2] = 0;
}
