// Networking: the connection interface that client and server use, and its drivers.
#pragma once

#include <cstdint>

#include "core/cvar.h"
#include "core/msg.h"

constexpr int NET_MAX_MESSAGE = 8192;  // send and receive buffers of a connection
// The longest reliable message every driver takes: the loopback queues a message with a
// 4-byte record header in its peer's receive buffer.
constexpr int NET_MAX_RELIABLE = NET_MAX_MESSAGE - 4;
constexpr int NET_ADDRESS_TEXT = 64;

// One connection.
struct ksocket {
    ksocket* next;               // active list or free pool
    double connect_time;         // net_clock when taken from the pool
    double last_message_time;    // net_clock of the last message received (datagram only)
    double last_send_time;       // net_clock of the last reliable fragment sent or resent
    int disconnected;            // 1 while in the free pool
    int can_send;                // 1 when no reliable message is unacknowledged
    int send_next;               // 1 when the next fragment of the reliable message is due
    int driver;                  // NetDriver index (0 loopback, 1 datagram)
    int lan_driver;              // NetLanDriver index (datagram only)
    int lan_socket;              // the LAN driver's socket, -1 for none (datagram only)
    ksocket* peer;               // the partner of a loopback connection
    uint32_t ack_sequence;
    uint32_t send_sequence;
    uint32_t unreliable_send_sequence;
    int send_length;
    uint8_t send_buffer[NET_MAX_MESSAGE];
    uint32_t receive_sequence;
    uint32_t unreliable_receive_sequence;
    int receive_length;
    uint8_t receive_buffer[NET_MAX_MESSAGE];
    uint8_t address[16];         // the peer's LAN address record
    char address_text[NET_ADDRESS_TEXT];
    // 1 on a connection the server accepted until the first packet from its peer arrives.
    int awaiting_peer;
};

// One net driver: a table of operations.
struct NetDriver {
    const char* name;
    int initialized;
    int (*Init)();
    void (*Listen)(int on);
    void (*SearchHosts)(int transmit);
    ksocket* (*Connect)(const char* host);
    ksocket* (*AcceptConnection)();
    int (*GetMessage)(ksocket* sock);
    int (*SendMessage)(ksocket* sock, sizebuf* message);
    int (*SendUnreliable)(ksocket* sock, sizebuf* message);
    int (*CanSend)(ksocket* sock);
    int (*CanSendUnreliable)(ksocket* sock);
    void (*Close)(ksocket* sock);
    void (*Shutdown)();
    int control_socket;
};

// One LAN driver under the datagram driver. A LAN address is a 16-byte record whose first
// 16-bit word is the address family.
struct NetLanDriver {
    const char* name;
    int initialized;
    int control_socket;
    int (*Init)();
    void (*Shutdown)();
    void (*Listen)(int on);
    int (*OpenSocket)(int port);
    int (*CloseSocket)(int socket);
    int (*Connect)(int socket, uint8_t* address);
    int (*PollAccept)();
    int (*Read)(int socket, uint8_t* buffer, int capacity, uint8_t* address);
    int (*Write)(int socket, const uint8_t* buffer, int length, const uint8_t* address);
    int (*Broadcast)(int socket, const uint8_t* buffer, int length);
    const char* (*AddrToText)(const uint8_t* address);
    int (*TextToAddr)(const char* text, uint8_t* address);
    int (*SocketAddr)(int socket, uint8_t* address);
    int (*AddrToName)(const uint8_t* address, char* name);
    int (*NameToAddr)(const char* name, uint8_t* address);
    int (*CompareAddr)(const uint8_t* a, const uint8_t* b);
    int (*GetPort)(const uint8_t* address);
    int (*SetPort)(uint8_t* address, int port);
};

// The net drivers in table order: 0 the loopback, 1 the datagram driver. Every loop over
// the table sets net_current_driver before it calls an operation.
constexpr int NET_DRIVER_COUNT = 2;
constexpr int NET_LOOPBACK_DRIVER = 0;
extern NetDriver net_drivers[NET_DRIVER_COUNT];
extern int net_current_driver;
extern int net_current_landriver;

// One server found by a search.
struct HostCacheEntry {
    char name[16];
    char map[16];
    char connect_text[32];
    int users;
    int max_users;
    int driver;
    int lan_driver;
    uint8_t address[16];
};
constexpr int HOST_CACHE_SIZE = 8;
extern HostCacheEntry host_cache[HOST_CACHE_SIZE];
extern int host_cache_used;
// Puts a name into entry `index`, cut to the field, then changed until no other filled
// entry has the same name (ignoring case): a last character above the digit 8 gets a "0"
// appended while the name is shorter than the field allows, else it is raised by one.
void NET_SetHostCacheName(int index, const char* name);
// Copies a text into a field of `size` bytes, cut to fit, always terminated.
void NET_CopyHostText(char* field, int size, const char* text);

// A timed callback of the poll queue.
struct NetPollEntry {
    NetPollEntry* next;
    double due_time;
    void (*procedure)(void* argument);
    void* argument;
};

// Every received message is placed here before the client parser or the server reads it.
extern sizebuf NetReceiveBuffer;

// The connection records: every record is in one of the two lists, linked through next.
extern ksocket* net_active_sockets;  // newest first
extern ksocket* net_free_sockets;
extern int net_socket_count;         // records in the pool

// The poll queue, sorted by due time.
extern NetPollEntry* net_poll_queue;

// The server search.
extern int search_running;
extern int search_silent;
extern int search_local;   // the loopback takes part (initially 1)
extern double search_start_time;
extern int search_printed;  // entries of host_cache printed so far

// Messages counted on datagram connections.
extern int net_messages_sent;             // reliable
extern int net_messages_received;         // reliable
extern int net_unreliable_messages_sent;
extern int net_unreliable_messages_received;

extern double net_clock;
extern int net_listening;
extern int net_port;
extern int net_default_port;
// The server's connected clients: raised when a connection takes a slot, lowered by a drop.
extern int net_active_count;
inline int& net_live_connections = net_active_count;  // the host's name for the same count

// The LAN drivers' own address texts (empty while a driver is not running), and whether each
// driver started; the network menus and the status command read them.
extern char net_tcpip_address[NET_ADDRESS_TEXT];
extern int tcpip_available;
extern char net_ipx_address[NET_ADDRESS_TEXT];
extern int ipx_available;

extern CvarRecord net_messagetimeout, hostname;
// Kept in config.cfg only.
extern CvarRecord config_com_port, config_com_irq, config_com_baud, config_com_modem,
    config_modem_dialtype, config_modem_clear, config_modem_init, config_modem_hangup;

void NET_Init();
void NET_Shutdown();
double NET_UpdateTime();
void NET_RunPollQueue();
void NET_SchedulePoll(NetPollEntry* entry, double seconds);
void NET_Slist_f();
ksocket* NET_ConnectToHost(const char* host);
ksocket* NET_AcceptConnection();
int NET_GetMessage(ksocket* sock);
int NET_SendMessage(ksocket* sock, sizebuf* message);
int NET_SendUnreliable(ksocket* sock, sizebuf* message);
int NET_CanSend(ksocket* sock);
int NET_SendToAll(sizebuf* message, double seconds);  // clients not reached
void NET_CloseKSocket(ksocket* sock);
ksocket* NET_AllocKSocket();
void NET_FreeKSocket(ksocket* sock);

// Console commands registered by NET_Init.
void NET_Listen_f();
void NET_MaxPlayers_f();
void NET_Port_f();
