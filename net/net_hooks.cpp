// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "net/net.h"

sizebuf NetReceiveBuffer = {};
NetDriver net_drivers[NET_DRIVER_COUNT] = {};
int net_current_driver = 0;
int net_current_landriver = 0;
HostCacheEntry host_cache[HOST_CACHE_SIZE] = {};
int host_cache_used = 0;
double net_clock = 0;
int net_listening = 0;
int net_port = 26000;
int net_default_port = 26000;
int net_active_count = 0;
char net_tcpip_address[NET_ADDRESS_TEXT] = "";
int net_tcpip_available = 0;
char net_ipx_address[NET_ADDRESS_TEXT] = "";
int net_ipx_available = 0;
CvarRecord net_messagetimeout = CVAR("net_messagetimeout", "300", 0, 0);
CvarRecord hostname = CVAR("hostname", "UNNAMED", 0, 0);

void NET_Init() {}
void NET_Shutdown() {}
double NET_UpdateTime() { return net_clock; }
void NET_RunPollQueue() {}
void NET_SchedulePoll(NetPollEntry*, double) {}
void NET_Slist_f() {}
ksocket* NET_ConnectToHost(const char*) { return nullptr; }
ksocket* NET_AcceptConnection() { return nullptr; }
int NET_CanSend(ksocket*) { return 0; }
int NET_SendMessage(ksocket*, sizebuf*) { return -1; }
int NET_SendUnreliable(ksocket*, sizebuf*) { return -1; }
int NET_GetMessage(ksocket*) { return -1; }
int NET_SendToAll(sizebuf*, double) { return 0; }
void NET_CloseKSocket(ksocket*) {}
ksocket* NET_AllocKSocket() { return nullptr; }
void NET_FreeKSocket(ksocket*) {}
