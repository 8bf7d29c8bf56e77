/*
 * Stands in for a network with in-process queues, behind the function table that Driver returns.
 * Write and Send make a Packet and pass it to Deliver, which records it and applies drop, loss and
 * duplication; Arrive then queues it at the local socket on that port or calls the peer of that
 * host. Read takes packets from the front of a queue. Broadcast goes straight to Arrive, so of the
 * faults only reordering touches it. The state is global to the process, so a test starts with
 * Reset and sets its faults and peers after that.
 */
#include "kit/fake_lan.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace kit::fake_lan {

Faults faults;
std::vector<Packet> wire;
bool record_wire = true;
int read_errors = 0;
bool write_fails = false;

namespace {

struct Socket {
    bool open = false;
    int port = 0;
    std::deque<Packet> queue;
};
// A socket number is an index into this table. Closed slots stay in place so that the other
// numbers keep their meaning.
std::vector<Socket> sockets;
std::map<uint32_t, Peer> peers;
int control_socket = -1;
int accept_socket = -1;
uint32_t random_state = 1, random_seed = 0;

// A xorshift generator, started over when faults.seed changes, so one seed repeats one run of
// faults. Its state must not be 0, which would stay 0 forever, so seed 0 becomes 1. The result is
// at least 0 and below 1: a rate of 1 hits every time.
double Chance()
{
    if (random_seed != faults.seed) {
        random_seed = faults.seed;
        random_state = faults.seed ? faults.seed : 1;
    }
    random_state ^= random_state << 13;
    random_state ^= random_state >> 17;
    random_state ^= random_state << 5;
    return (random_state & 0xFFFFFF) / (double)0x1000000;
}

bool Valid(int socket)
{
    return socket >= 0 && socket < (int)sockets.size() && sockets[(size_t)socket].open;
}

// A packet for a port without an open socket vanishes silently, as on a real datagram network.
// Reordering puts the newcomer before the last one waiting: A B and then C gives A C B. An empty
// queue has nothing to swap with and draws no random number.
void Arrive(const Packet& p)
{
    if (p.to_host == kLocalHost) {
        const int s = SocketAt(p.to_port);
        if (s < 0)
            return;
        std::deque<Packet>& queue = sockets[(size_t)s].queue;
        if (!queue.empty() && faults.reorder > 0 && Chance() < faults.reorder)
            queue.insert(queue.end() - 1, p);
        else
            queue.push_back(p);
        return;
    }
    // The peer runs inside the sender's call, so an answer it gives through Send can already be
    // queued when Write returns.
    auto peer = peers.find(p.to_host);
    if (peer != peers.end())
        peer->second(p);
}

// Recording comes before the faults, so the wire also shows packets that are then lost, and a
// duplicated one appears once. Callers test a rate before drawing, so a fault that is off does not
// shift the random sequence of the others.
void Deliver(const Packet& p)
{
    if (record_wire)
        wire.push_back(p);
    if (faults.drop && faults.drop(p))
        return;
    if (faults.loss > 0 && Chance() < faults.loss)
        return;
    const bool twice = faults.duplicate > 0 && Chance() < faults.duplicate;
    Arrive(p);
    if (twice)
        Arrive(p);
}

// Port 0 means the first free one from 40000 up; a fixed port already in use fails. The lowest
// closed slot is taken again, so a number kept after CloseSocket may come to name another socket.
int Open(int port)
{
    if (port == 0) {
        port = 40000;
        while (SocketAt(port) >= 0)
            port++;
    } else if (SocketAt(port) >= 0) {
        return -1;
    }
    size_t i = 0;
    while (i < sockets.size() && sockets[i].open)
        i++;
    if (i == sockets.size())
        sockets.emplace_back();
    sockets[i].open = true;
    sockets[i].port = port;
    sockets[i].queue.clear();
    return (int)i;
}

int CloseSocket(int socket)
{
    if (!Valid(socket))
        return -1;
    sockets[(size_t)socket].open = false;
    sockets[(size_t)socket].queue.clear();
    return 0;
}

// Repeated calls with the same value change nothing, and a failed Open leaves -1, so the next call
// tries again.
void Listen(int on)
{
    if (on && accept_socket < 0)
        accept_socket = Open(net_port);
    if (!on && accept_socket >= 0) {
        CloseSocket(accept_socket);
        accept_socket = -1;
    }
}

int Init()
{
    control_socket = Open(0);
    return control_socket;
}

void Shutdown()
{
    Listen(0);
    CloseSocket(control_socket);
    control_socket = -1;
}

int Connect(int, uint8_t*)
{
    return 0;
}

// The packet stays queued; the caller fetches it with Read on the returned socket.
int PollAccept()
{
    return Valid(accept_socket) && !sockets[(size_t)accept_socket].queue.empty() ? accept_socket : -1;
}

// Returns -1 for an error and 0 for nothing waiting. Each count in read_errors fails one call
// without touching the queue. A packet longer than the capacity is cut and its rest is gone.
int Read(int socket, uint8_t* buffer, int capacity, uint8_t* address)
{
    if (read_errors > 0) {
        read_errors--;
        return -1;
    }
    if (!Valid(socket))
        return -1;
    std::deque<Packet>& queue = sockets[(size_t)socket].queue;
    if (queue.empty())
        return 0;
    Packet p = std::move(queue.front());
    queue.pop_front();
    const int n = (int)p.bytes.size() < capacity ? (int)p.bytes.size() : capacity;
    if (n > 0)
        memcpy(buffer, p.bytes.data(), (size_t)n);
    MakeAddress(address, p.from_host, p.from_port);
    return n;
}

// A packet lost to the faults still reports its full length, because a datagram sender cannot see
// the loss.
int Write(int socket, const uint8_t* buffer, int length, const uint8_t* address)
{
    if (write_fails || !Valid(socket) || address[0] != kFamily)
        return -1;
    Packet p;
    p.bytes.assign(buffer, buffer + length);
    p.from_host = kLocalHost;
    p.from_port = sockets[(size_t)socket].port;
    p.to_host = HostOf(address);
    p.to_port = PortOf(address);
    Deliver(p);
    return length;
}

int Broadcast(int socket, const uint8_t* buffer, int length)
{
    if (write_fails || !Valid(socket))
        return -1;
    Packet p;
    p.bytes.assign(buffer, buffer + length);
    p.from_host = kLocalHost;
    p.from_port = sockets[(size_t)socket].port;
    p.to_port = net_port;
    p.broadcast = true;
    if (record_wire)
        wire.push_back(p);
    // Every peer hears it, and the engine's own socket on the port.
    std::vector<uint32_t> hosts;
    // The hosts are copied first because a peer's callback may change the peers map during the
    // loop; Arrive looks each one up afresh.
    for (const auto& [host, peer] : peers)
        hosts.push_back(host);
    hosts.push_back(kLocalHost);
    for (uint32_t host : hosts) {
        p.to_host = host;
        Arrive(p);
    }
    return length;
}

// The text is in a static buffer that the next call overwrites, so copy it to keep it.
const char* AddrToText(const uint8_t* address)
{
    static char text[32];
    snprintf(text, sizeof text, "fake%u:%d", (unsigned)HostOf(address), PortOf(address));
    return text;
}

// "fake<host>" with ":<port>" or, when `port` is not -1, without one.
int ReadText(const char* text, uint8_t* address, int port)
{
    unsigned host = 0;
    int given = -1, used = 0;
    // %n stores how far the scan got and does not count in sscanf's result. "fake7" stops at 5,
    // the end of the text; "fake7:" also stops at 5, but there the colon is left over and the text
    // is refused.
    if (sscanf(text, "fake%u%n:%d%n", &host, &used, &given, &used) < 1 || text[used])
        return -1;
    if (given < 0)
        given = port;
    if (given < 0 || given > 65535)
        return -1;
    MakeAddress(address, host, given);
    return 0;
}

int TextToAddr(const char* text, uint8_t* address)
{
    return ReadText(text, address, -1);
}

int NameToAddr(const char* text, uint8_t* address)
{
    return ReadText(text, address, net_port);
}

int SocketAddr(int socket, uint8_t* address)
{
    MakeAddress(address, kLocalHost, Valid(socket) ? sockets[(size_t)socket].port : 0);
    return 0;
}

int AddrToName(const uint8_t* address, char* name)
{
    snprintf(name, NET_ADDRESS_TEXT, "%s", AddrToText(address));
    return 0;
}

// 0 is the same address, 1 the same host on another port, -1 a different host or family.
int CompareAddr(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0] || a[1] != b[1] || HostOf(a) != HostOf(b))
        return -1;
    return PortOf(a) == PortOf(b) ? 0 : 1;
}

int GetPort(const uint8_t* address)
{
    return PortOf(address);
}

// The port is stored high byte first, as PortOf reads it: 40000 becomes 0x9C, 0x40.
int SetPort(uint8_t* address, int port)
{
    address[2] = (uint8_t)(port >> 8);
    address[3] = (uint8_t)port;
    return 0;
}

}  // namespace

// Socket numbers from before are void afterwards, so the driver needs a new Init.
void Reset()
{
    sockets.clear();
    peers.clear();
    wire.clear();
    record_wire = true;
    faults = Faults{};
    random_seed = 0;
    read_errors = 0;
    write_fails = false;
    control_socket = -1;
    accept_socket = -1;
}

// Unlike Reset this keeps the sockets open, and with them the control and accept numbers and the
// record_wire setting.
void ClearTraffic()
{
    for (Socket& s : sockets)
        s.queue.clear();
    peers.clear();
    wire.clear();
    faults = Faults{};
    random_seed = 0;
    read_errors = 0;
    write_fails = false;
}

NetLanDriver Driver()
{
    // The functions are matched by position, so their order must follow the fields of
    // NetLanDriver.
    return {"Fake LAN", 0, -1, Init, Shutdown, Listen, Open, CloseSocket, Connect, PollAccept, Read, Write,
            Broadcast, AddrToText, TextToAddr, SocketAddr, AddrToName, NameToAddr, CompareAddr, GetPort, SetPort};
}

// The record needs room for 16 bytes. The host goes in bytes 4 to 7, high byte first: host 258
// gives 0, 0, 1, 2.
void MakeAddress(uint8_t* record, uint32_t host, int port)
{
    memset(record, 0, 16);
    record[0] = kFamily;
    SetPort(record, port);
    for (int i = 0; i < 4; i++)
        record[4 + i] = (uint8_t)(host >> (24 - 8 * i));
}

uint32_t HostOf(const uint8_t* record)
{
    return (uint32_t)record[4] << 24 | (uint32_t)record[5] << 16 | (uint32_t)record[6] << 8 | record[7];
}

int PortOf(const uint8_t* record)
{
    return record[2] << 8 | record[3];
}

void AddPeer(uint32_t host, Peer peer)
{
    peers[host] = std::move(peer);
}

void Send(uint32_t from_host, int from_port, uint32_t to_host, int to_port, const Bytes& bytes)
{
    Packet p;
    p.bytes = bytes;
    p.from_host = from_host;
    p.from_port = from_port;
    p.to_host = to_host;
    p.to_port = to_port;
    Deliver(p);
}

int OpenSocketCount()
{
    int n = 0;
    for (const Socket& s : sockets)
        n += s.open;
    return n;
}

size_t Waiting(int socket)
{
    return Valid(socket) ? sockets[(size_t)socket].queue.size() : 0;
}

int PortOfSocket(int socket)
{
    return Valid(socket) ? sockets[(size_t)socket].port : -1;
}

// The open test matters because a closed slot keeps its old port number.
int SocketAt(int port)
{
    for (size_t i = 0; i < sockets.size(); i++)
        if (sockets[i].open && sockets[i].port == port)
            return (int)i;
    return -1;
}

}  // namespace kit::fake_lan
