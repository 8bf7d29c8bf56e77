// The loopback driver: the client and the server of one process joined by a pair of
// connection records that write straight into each other's receive buffer.
#pragma once

#include "net/net.h"

// A queued record: type byte (1 reliable, 2 unreliable), 16-bit little-endian length, one
// unused byte, then the message. Records start at multiples of 4.
constexpr int LOOP_RECORD_HEADER = 4;

extern ksocket* loop_client;  // address text "localhost"
extern ksocket* loop_server;  // address text "LOCAL"
extern int loop_connect_pending;

inline int Loop_RoundUp4(int n) { return (n + 3) & ~3; }

int Loop_Init();
void Loop_Listen(int on);
void Loop_SearchHosts(int transmit);
ksocket* Loop_Connect(const char* host);
ksocket* Loop_AcceptConnection();
int Loop_GetMessage(ksocket* sock);
int Loop_SendMessage(ksocket* sock, sizebuf* message);
int Loop_SendUnreliable(ksocket* sock, sizebuf* message);
int Loop_CanSend(ksocket* sock);
int Loop_CanSendUnreliable(ksocket* sock);
void Loop_Close(ksocket* sock);
void Loop_Shutdown();
