// Empty hooks standing in for the parts of this subsystem that are not built yet: the
// datagram driver and the LAN drivers under it.
#include "net/net.h"

// The LAN drivers' own addresses, filled when they start.
char net_tcpip_address[NET_ADDRESS_TEXT] = "";
int net_tcpip_available = 0;
char net_ipx_address[NET_ADDRESS_TEXT] = "";
int net_ipx_available = 0;

int Datagram_Init() { return -1; }
void Datagram_Listen(int) {}
void Datagram_SearchHosts(int) {}
ksocket* Datagram_Connect(const char*) { return nullptr; }
ksocket* Datagram_AcceptConnection() { return nullptr; }
int Datagram_GetMessage(ksocket*) { return -1; }
int Datagram_SendReliable(ksocket*, sizebuf*) { return -1; }
int Datagram_SendUnreliable(ksocket*, sizebuf*) { return -1; }
int Datagram_CanSend(ksocket*) { return 0; }
int Datagram_CanSendUnreliable(ksocket*) { return 0; }
void Datagram_Close(ksocket*) {}
void Datagram_Shutdown() {}
