// An in-memory LAN for tests and benchmarks: a LAN driver whose sockets are queues on a
// network of numbered hosts. The engine's sockets are on host 1; other hosts are peers,
// callbacks that see every packet sent to them (and every broadcast) and answer with Send.
// The network can lose, duplicate and reorder packets, with a seeded generator; a clock is
// not its business: what is queued waits until it is read.
//
// Addresses are 16-byte LAN address records: family 0x4C, port (big-endian), host number
// (big-endian). Their text is "fake<host>:<port>".
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "net/net.h"

namespace kit::fake_lan {

constexpr uint32_t kLocalHost = 1;
constexpr int kFamily = 0x4C;

struct Packet {
    Bytes bytes;
    uint32_t from_host = 0, to_host = 0;
    int from_port = 0, to_port = 0;
    bool broadcast = false;
};

using Peer = std::function<void(const Packet&)>;

struct Faults {
    double loss = 0, duplicate = 0, reorder = 0;  // chance per packet
    uint32_t seed = 1;
    // Decides a packet's loss before the chances do (true: lost).
    std::function<bool(const Packet&)> drop;
};

// Everything back to an empty network: no sockets, no peers, no faults, no records.
void Reset();
// Every queue emptied, the peers, faults and records gone; the sockets stay open.
void ClearTraffic();
// The LAN driver of this network.
NetLanDriver Driver();

extern Faults faults;
// Every packet that went onto the network, lost ones included, in order, while
// record_wire is set (it is after Reset).
extern std::vector<Packet> wire;
extern bool record_wire;
// The next this many reads fail (-1); writes fail while write_fails is set.
extern int read_errors;
extern bool write_fails;

void MakeAddress(uint8_t* record, uint32_t host, int port);
uint32_t HostOf(const uint8_t* record);
int PortOf(const uint8_t* record);

// A peer on a host other than 1.
void AddPeer(uint32_t host, Peer peer);
// A packet from a peer's host and port to an address of the network.
void Send(uint32_t from_host, int from_port, uint32_t to_host, int to_port, const Bytes& bytes);

// The engine's open sockets, and the packets waiting on one.
int OpenSocketCount();
size_t Waiting(int socket);
int PortOfSocket(int socket);
// The socket bound to a port of host 1, or -1.
int SocketAt(int port);

}  // namespace kit::fake_lan
