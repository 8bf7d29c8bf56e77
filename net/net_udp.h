// The UDP LAN driver (LAN driver 0) on BSD sockets. A UDP address is the 16-byte LAN address
// record laid out as an IPv4 socket address: family 2, port and address in network order,
// eight zero bytes.
#pragma once

#include <cstdint>

// The machine's own address in network order, 0 until known. It only goes into address
// texts: every socket binds to the any-address.
extern uint32_t my_address;

int WINS_Init();
void WINS_Shutdown();
void WINS_Listen(int on);
int WINS_OpenSocket(int port);
int WINS_CloseSocket(int socket);
int WINS_Connect(int socket, uint8_t* address);
int WINS_PollAccept();
int WINS_Read(int socket, uint8_t* buffer, int capacity, uint8_t* address);
int WINS_Write(int socket, const uint8_t* buffer, int length, const uint8_t* address);
int WINS_Broadcast(int socket, const uint8_t* buffer, int length);
const char* WINS_AddrToText(const uint8_t* address);
int WINS_TextToAddr(const char* text, uint8_t* address);
int WINS_SocketAddr(int socket, uint8_t* address);
int WINS_AddrToName(const uint8_t* address, char* name);
int WINS_NameToAddr(const char* name, uint8_t* address);
int WINS_CompareAddr(const uint8_t* a, const uint8_t* b);
int WINS_GetPort(const uint8_t* address);
int WINS_SetPort(uint8_t* address, int port);

// Finds the machine's own address once (before the first listen and the first broadcast).
void WINS_LookupLocalAddress();
// Lets the socket broadcast and makes it the broadcast socket; -1 when it cannot.
int WINS_EnableBroadcast(int socket);
// The socket accepting connections (-1 while not listening) and the one that broadcasts.
extern int wins_accept_socket;
extern int wins_broadcast_socket;

// Both LAN drivers name the server after the machine while hostname is still "UNNAMED": a
// name of digits and dots whole, any other cut at its first dot or after 15 characters.
void NET_NameServerAfterMachine(const char* machine);
