// Networking: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in net_hooks.cpp).
#pragma once

#include <cstdint>

#include "core/msg.h"

// Every received message is placed here before the client parser or the server reads it.
extern sizebuf NetReceiveBuffer;

// Used by the host's start-up, server shutdown, client drop and shutdown (core/host.cpp).
struct ksocket;  // one network connection
extern int net_live_connections;
void NET_Init();
void NET_Shutdown();
void NET_RunPollQueue();
int NET_CanSend(ksocket* sock);
int NET_SendMessage(ksocket* sock, sizebuf* message);
int NET_GetMessage(ksocket* sock);
int NET_SendToAll(sizebuf* message, double seconds);  // clients not reached
void NET_CloseKSocket(ksocket* sock);
