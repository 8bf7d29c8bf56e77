// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "net/net.h"

sizebuf NetReceiveBuffer = {};

// Used by the host (core/host.cpp).
int net_live_connections = 0;
void NET_Init() {}
void NET_Shutdown() {}
void NET_RunPollQueue() {}
int NET_CanSend(ksocket*) { return 0; }
int NET_SendMessage(ksocket*, sizebuf*) { return -1; }
int NET_GetMessage(ksocket*) { return -1; }
int NET_SendToAll(sizebuf*, double) { return 0; }
void NET_CloseKSocket(ksocket*) {}
