// The IPX LAN driver (LAN driver 1). Its sockets are slot numbers 0..17 of a table of its
// own, and every datagram it sends carries a 4-byte counter before the packet, which the
// receiver strips.
//
// An IPX address is the 16-byte LAN address record: family (6), network number (4 bytes),
// node number (6 bytes), socket number (network order), 2 bytes unused.
#pragma once

#include <cstdint>

constexpr int IPX_FAMILY = 6;
constexpr int IPX_SLOTS = 18;

// The system calls under the driver, on the driver's address records; a test replaces them.
// Each returns -1 on failure.
struct IpxSocketLayer {
    int (*Open)();                        // a datagram socket of the IPX family
    void (*Close)(int socket);
    int (*SetNonBlocking)(int socket);
    int (*EnableBroadcast)(int socket);
    int (*Bind)(int socket, const uint8_t* address);
    // Bytes of one datagram and the sender's address; -1 for an error or nothing waiting.
    int (*ReceiveFrom)(int socket, uint8_t* buffer, int capacity, uint8_t* address);
    // Bytes sent, 0 when it would block.
    int (*SendTo)(int socket, const uint8_t* buffer, int length, const uint8_t* address);
    int (*LocalAddress)(int socket, uint8_t* address);
    int (*BytesWaiting)(int socket);
    int (*MachineName)(char* name, int size);
};
extern IpxSocketLayer ipx_socket_layer;         // in use
extern const IpxSocketLayer ipx_system_sockets;  // the kernel's

int WIPX_Init();
void WIPX_Shutdown();
void WIPX_Listen(int on);
int WIPX_OpenSocket(int port);
int WIPX_CloseSocket(int slot);
int WIPX_Connect(int slot, uint8_t* address);
int WIPX_PollAccept();
int WIPX_Read(int slot, uint8_t* buffer, int capacity, uint8_t* address);
int WIPX_Write(int slot, const uint8_t* buffer, int length, const uint8_t* address);
int WIPX_Broadcast(int slot, const uint8_t* buffer, int length);
const char* WIPX_AddrToText(const uint8_t* address);
int WIPX_TextToAddr(const char* text, uint8_t* address);
int WIPX_SocketAddr(int slot, uint8_t* address);
int WIPX_AddrToName(const uint8_t* address, char* name);
int WIPX_NameToAddr(const char* name, uint8_t* address);
int WIPX_CompareAddr(const uint8_t* a, const uint8_t* b);
int WIPX_GetPort(const uint8_t* address);
int WIPX_SetPort(uint8_t* address, int port);

extern int wipx_accept_slot;  // -1 while not listening
