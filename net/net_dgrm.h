// The datagram driver (net driver 1): the messages of a connection carried as datagrams over
// a LAN driver, and the control exchange that comes before a connection (server search,
// connect, server, player and rule information).
#pragma once

#include <cstdint>

#include "net/net.h"

// Every datagram begins with a big-endian header word: flags in the high 16 bits, the whole
// packet's length (header included) in the low 16. Data, acknowledgement and unreliable
// packets follow it with a big-endian sequence number; a control packet has none.
constexpr uint32_t DGRAM_LENGTH_MASK = 0x0000FFFF;
constexpr uint32_t DGRAM_DATA = 0x00010000;        // a fragment of a reliable message
constexpr uint32_t DGRAM_ACK = 0x00020000;         // acknowledges the fragment of its sequence
constexpr uint32_t DGRAM_EOM = 0x00080000;         // with DGRAM_DATA: the message's last fragment
constexpr uint32_t DGRAM_UNRELIABLE = 0x00100000;  // a whole unreliable message
constexpr uint32_t DGRAM_CONTROL = 0x80000000;     // a control packet
constexpr int DGRAM_HEADER_SIZE = 8;
constexpr int DGRAM_CONTROL_HEADER_SIZE = 4;
constexpr int DGRAM_MAX_PAYLOAD = 8000;
constexpr int DGRAM_MAX_PACKET = DGRAM_HEADER_SIZE + DGRAM_MAX_PAYLOAD;

// A fragment unacknowledged this long is sent again.
constexpr double DGRAM_RESEND_SECONDS = 1.0;
// Unreliable sequences: a datagram this far behind the expected sequence cannot be a late
// one of the peer's (real networks reorder over a handful of datagrams), so the peer's count
// has moved on without us: the sequence is taken up from it again.
constexpr uint32_t DGRAM_UNRELIABLE_WINDOW = 256;
// A connection the server accepted whose peer has sent nothing for this long reads as lost.
constexpr double DGRAM_SILENT_PEER_SECONDS = 15.0;
// At most this many such silent connections from one host address at a time.
constexpr int DGRAM_MAX_SILENT_PER_HOST = 3;
// Control requests served per LAN driver and server frame.
constexpr int DGRAM_CONTROL_BATCH = 32;

// Control messages: a command byte after the header word, then its fields in the game
// message encoding.
constexpr int NET_CONTROL_VERSION = 3;
constexpr const char* NET_GAME_NAME = "KOVRA";
constexpr int ctl_connect = 1;            // game name, version
constexpr int ctl_serverinfo = 2;         // game name, version
constexpr int ctl_playerinfo = 3;         // player number
constexpr int ctl_ruleinfo = 4;           // name of the previous rule, "" for the first
constexpr int ctl_accept = 129;           // port of the connection's socket (long)
constexpr int ctl_reject = 130;           // reason
constexpr int ctl_serverinfo_reply = 131; // address, hostname, map, users, max users, version
constexpr int ctl_playerinfo_reply = 132; // number, name, colours, frags, seconds, address
constexpr int ctl_ruleinfo_reply = 133;   // name and value of the next rule; nothing at the end

// The LAN drivers under the datagram driver: 0 UDP, 1 IPX.
constexpr int NET_LANDRIVER_COUNT = 2;
extern NetLanDriver net_landrivers[NET_LANDRIVER_COUNT];
extern int dgram_driver_index;  // the datagram driver's place in the net driver table

// Counters over every connection, printed by net_stats.
extern int dgram_packets_sent;
extern int dgram_packets_resent;
extern int dgram_packets_received;
extern int dgram_duplicates_received;
extern int dgram_short_packets;
extern int dgram_dropped_datagrams;
extern int read_error_count;  // read errors in a row

// The twelve net driver operations.
int Datagram_Init();
void Datagram_Listen(int on);
void Datagram_SearchHosts(int transmit);
ksocket* Datagram_Connect(const char* host);
ksocket* Datagram_AcceptConnection();
int Datagram_GetMessage(ksocket* sock);
int Datagram_SendReliable(ksocket* sock, sizebuf* message);
int Datagram_SendUnreliable(ksocket* sock, sizebuf* message);
int Datagram_CanSend(ksocket* sock);
int Datagram_CanSendUnreliable(ksocket* sock);
void Datagram_Close(ksocket* sock);
void Datagram_Shutdown();

int Datagram_SendNextFragment(ksocket* sock);
int Datagram_ResendFragment(ksocket* sock);

// One waiting control request on the current LAN driver's accept socket: answered, and a
// new connection returned when it was an accepted connect. `served` tells whether a packet
// was there at all.
ksocket* Datagram_ServeControlRequest(int* served);
// Broadcasts a server-information request (when transmit is set) and lists the replies.
void Datagram_SearchLanDriver(int transmit);
ksocket* Datagram_ConnectLanDriver(const char* host);

// A received control packet of `length` bytes whose header word is `header` is accepted
// only with its flags exactly DGRAM_CONTROL and its length the bytes read.
int Datagram_IsControlPacket(uint32_t header, int length);

// Commands.
void Datagram_NetStats_f();
void Datagram_Test_f();
void Datagram_Test2_f();
void Datagram_PlayerInfoPoll(void*);
void Datagram_RuleInfoPoll(void*);
// The two tests' state: 1 while each runs.
extern int dgram_test_running;
extern int dgram_test2_running;
