// The IPX LAN driver on a fake socket layer (this kernel has no IPX): start-up, the slot
// table, the counter in front of every datagram, address texts and comparisons, and the
// datagram driver on top; and the failure the real start-up takes here.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dgram_fixture.h"
#include "net/net_ipx.h"
#include "support/console_capture.h"
#include "support/fatal.h"

using kit::Bytes;

namespace {

// IPX sockets in memory, all on one machine (network 00000001, node 00a0c9123456): a
// datagram sent to a socket number reaches the socket bound to it.
namespace fake_ipx {

struct Socket {
    bool open = false;
    int port = 0;
    std::deque<std::pair<Bytes, Bytes>> queue;  // datagram, sender's address record
};
// Closed sockets keep their place, so a handle is never given out twice before Reset. Opening one
// may move the vector's contents, so a pointer from At holds only until the next Open.
std::vector<Socket> sockets;
bool fail_open, fail_nonblocking, fail_bind, fail_waiting;
int closes;
struct Sent {
    Bytes bytes;
    Bytes to;
};
std::vector<Sent> sent;
const uint8_t network[4] = {0, 0, 0, 1};
const uint8_t node[6] = {0x00, 0xa0, 0xc9, 0x12, 0x34, 0x56};

// The 16 byte record: family in byte 0, network in 2 to 5, node in 6 to 11, and the port in 12 and
// 13 with the high byte first. Port 0x5000 gives 0x50, 0x00.
Bytes Address(int port)
{
    Bytes a(16, 0);
    a[0] = IPX_FAMILY;
    memcpy(&a[2], network, 4);
    memcpy(&a[6], node, 6);
    a[12] = (uint8_t)(port >> 8);
    a[13] = (uint8_t)port;
    return a;
}

Socket* At(int socket)
{
    // A handle is 100 plus the index. Slot numbers start at 0 and stay far below that, so a slot
    // passed where a handle belongs finds no socket.
    return socket >= 100 && socket - 100 < (int)sockets.size() && sockets[(size_t)socket - 100].open
               ? &sockets[(size_t)socket - 100]
               : nullptr;
}

int Open()
{
    if (fail_open)
        return -1;
    sockets.emplace_back();
    sockets.back().open = true;
    return 100 + (int)sockets.size() - 1;
}
void Close(int socket)
{
    // Counted even when the handle is not open, so a double close shows up in the tests that
    // compare the count.
    closes++;
    if (Socket* s = At(socket))
        s->open = false;
}
int SetNonBlocking(int)
{
    return fail_nonblocking ? -1 : 0;
}
int EnableBroadcast(int)
{
    return 0;
}
int Bind(int socket, const uint8_t* address)
{
    if (fail_bind)
        return -1;
    // Port 0 asks for a free port. The static counter isn't touched by Reset, so the numbers run
    // on from test to test; a test must read the port from the socket and not assume one.
    static int next_port = 0x4000;
    const int port = address[12] << 8 | address[13];
    At(socket)->port = port ? port : next_port++;
    return 0;
}
int ReceiveFrom(int socket, uint8_t* buffer, int capacity, uint8_t* address)
{
    Socket* s = At(socket);
    if (!s || s->queue.empty())
        return -1;  // would block
    // Copied and not bound by reference, because pop_front destroys the element before its bytes
    // are used.
    auto [bytes, from] = s->queue.front();
    s->queue.pop_front();
    // What doesn't fit is lost, as the whole datagram has already left the queue.
    const int n = (int)bytes.size() < capacity ? (int)bytes.size() : capacity;
    memcpy(buffer, bytes.data(), (size_t)n);
    memcpy(address, from.data(), 16);
    return n;
}
int SendTo(int socket, const uint8_t* buffer, int length, const uint8_t* address)
{
    // Recorded before delivery, so a datagram that no socket takes can still be examined.
    sent.push_back({Bytes(buffer, buffer + length), Bytes(address, address + 16)});
    const int port = address[12] << 8 | address[13];
    // Port and node must match, while the network isn't looked at. A broadcast to node
    // ffffffffffff therefore reaches no socket here and is seen only in sent.
    for (Socket& s : sockets)
        if (s.open && s.port == port && !memcmp(address + 6, node, 6))
            s.queue.push_back({Bytes(buffer, buffer + length), Address(At(socket)->port)});
    return length;
}
int LocalAddress(int socket, uint8_t* address)
{
    memcpy(address, Address(At(socket)->port).data(), 16);
    return 0;
}
int BytesWaiting(int socket)
{
    if (fail_waiting)
        return -1;
    // The size of the first datagram alone, not of everything queued.
    Socket* s = At(socket);
    return s && !s->queue.empty() ? (int)s->queue.front().first.size() : 0;
}
int MachineName(char* name, int size)
{
    // The name has a domain so that start-up can be seen to cut it: the host name ends up as
    // "ipxhost".
    snprintf(name, (size_t)size, "ipxhost.lan");
    return 0;
}

// Filled by position, so the order must follow the members of IpxSocketLayer.
const IpxSocketLayer layer = {Open,         Close,      SetNonBlocking, EnableBroadcast, Bind,
                              ReceiveFrom, SendTo,     LocalAddress,   BytesWaiting,    MachineName};

void Reset()
{
    sockets.clear();
    fail_open = fail_nonblocking = fail_bind = fail_waiting = false;
    closes = 0;
    sent.clear();
}

}  // namespace fake_ipx

Bytes Framed(uint32_t counter, const Bytes& payload)
{
    // Low byte first, unlike the big-endian header of the packet behind it: counter 5 becomes 05
    // 00 00 00.
    Bytes out = {(uint8_t)counter, (uint8_t)(counter >> 8), (uint8_t)(counter >> 16), (uint8_t)(counter >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

class Ipx : public Dgram {
protected:
    void SetUp() override
    {
        Dgram::SetUp();
        fake_ipx::Reset();
        // The layer is a global that the driver calls through, so it must be in place before
        // StartIpx. TearDown puts the system's own back for tests outside this fixture.
        ipx_socket_layer = fake_ipx::layer;
    }
    void TearDown() override
    {
        ipx_socket_layer = ipx_system_sockets;
        Dgram::TearDown();
    }
    std::string StartIpx(std::vector<std::string> arguments = {"-ipx"})
    {
        lan_.InstallSystem(1);
        return CaptureConsole([&] { Start(arguments); });
    }
    // Puts a datagram, framed, in front of the socket of a slot.
    static void Arrive(int port, const Bytes& bytes, int from_port = 0x5000)
    {
        // The bytes are queued as given. Callers add the counter with Framed, or leave it out to
        // test a datagram that is too short.
        for (fake_ipx::Socket& s : fake_ipx::sockets)
            if (s.open && s.port == port)
                s.queue.push_back({bytes, fake_ipx::Address(from_port)});
    }
};

}  // namespace

TEST_F(Ipx, StartsOnlyWithTheOption)
{
    // Without the option the driver stays silent and opens no socket at all; the same test then
    // starts again with it.
    EXPECT_EQ(StartIpx({}), "");
    EXPECT_EQ(net_landrivers[1].initialized, 0);
    EXPECT_TRUE(fake_ipx::sockets.empty());

    EXPECT_EQ(StartIpx(), "Winsock IPX Initialized\n");
    EXPECT_EQ(net_landrivers[1].initialized, 1);
    EXPECT_EQ(net_landrivers[1].control_socket, 0);  // slot 0
    EXPECT_EQ(ipx_available, 1);
    EXPECT_STREQ(net_ipx_address, "00000001:00a0c9123456");
    EXPECT_STREQ(hostname.string, "ipxhost");
    NET_Shutdown();
    // One close, for the control socket: start-up without -listen leaves no other open.
    EXPECT_EQ(fake_ipx::closes, 1);
}

TEST_F(Ipx, StartUpFailsOnThisKernel)
{
    // Replaces the fake that SetUp installed, so the real socket call runs. The expected failure
    // depends on the host having no IPX.
    ipx_socket_layer = ipx_system_sockets;
    EXPECT_EQ(StartIpx(), "WIPX_Init: Unable to open control socket\n");
    EXPECT_EQ(net_landrivers[1].initialized, 0);
    EXPECT_EQ(ipx_available, 0);
    EXPECT_STREQ(net_ipx_address, "");
    EXPECT_EQ(net_drivers[1].initialized, 1);  // the datagram driver carries on without it
}

TEST_F(Ipx, EveryDatagramCarriesTheSlotsCounter)
{
    StartIpx();
    // Slot 0 belongs to the control socket, so the first two opened here are 1 and 2.
    const int a = WIPX_OpenSocket(0), b = WIPX_OpenSocket(0);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    const Bytes to = fake_ipx::Address(0x6000);
    const uint8_t payload[3] = {7, 8, 9};
    // The result is 7 for 3 bytes of payload, because the 4 byte counter in front is included.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(WIPX_Write(a, payload, 3, to.data()), 7);
    EXPECT_EQ(WIPX_Write(b, payload, 3, to.data()), 7);
    ASSERT_EQ(fake_ipx::sent.size(), 4u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(fake_ipx::sent[i].bytes, Framed(i, {7, 8, 9}));
    EXPECT_EQ(fake_ipx::sent[3].bytes, Framed(0, {7, 8, 9}));  // a slot counts its own
    EXPECT_EQ(fake_ipx::sent[3].to, to);
    // The freed slot is handed out again and its counter starts over at 0; otherwise the next
    // datagram would carry 3.
    WIPX_CloseSocket(a);
    EXPECT_EQ(WIPX_OpenSocket(0), a);
    EXPECT_EQ(WIPX_Write(a, payload, 3, to.data()), 7);
    EXPECT_EQ(fake_ipx::sent.back().bytes, Framed(0, {7, 8, 9}));

    // The broadcast goes to every node of the network, on the port of start-up.
    WIPX_Broadcast(a, payload, 3);
    // Network 0, a node of all ones, and port 26000, which is 0x6590 and so goes as 0x65, 0x90.
    Bytes broadcast(16, 0);
    broadcast[0] = IPX_FAMILY;
    memset(&broadcast[6], 0xFF, 6);
    broadcast[12] = 26000 >> 8;
    broadcast[13] = 26000 & 0xFF;
    EXPECT_EQ(fake_ipx::sent.back().to, broadcast);
}

TEST_F(Ipx, ReadsStripTheCounterAndNeverTakeMoreThanTheyHold)
{
    StartIpx();
    const int slot = WIPX_OpenSocket(0);
    // Taken from the fake, since its port numbers depend on the tests that ran before.
    const int port = fake_ipx::sockets.back().port;
    // 9000 bytes arrive as 9004 with the counter. The read is cut at 8012, and taking off 4 leaves
    // 8008, below the capacity of 8192. In the last row the caller's 100 is the smaller limit.
    struct Case {
        Bytes datagram;
        int capacity;
        int result;
    } cases[] = {
        {Framed(5, {1, 2, 3}), 100, 3},
        {{1, 2, 3}, 100, 0},   // under 4 bytes: nothing
        {Framed(9, {}), 100, 0},
        {Framed(1, Bytes(9000, 4)), 8192, 8008},  // the work area holds a packet's worth
        {Framed(1, Bytes(500, 4)), 100, 100},
    };
    for (const Case& c : cases) {
        Arrive(port, c.datagram);
        // One byte more than the driver is told of; if its 0xEE changes, the read wrote past the
        // capacity.
        std::vector<uint8_t> buffer((size_t)c.capacity + 1, 0xEE);
        uint8_t from[16];
        EXPECT_EQ(WIPX_Read(slot, buffer.data(), c.capacity, from), c.result) << c.datagram.size();
        EXPECT_EQ(buffer[(size_t)c.capacity], 0xEE);
        if (c.result > 0) {
            // Byte 4 of the datagram is the first of the payload, so finding it in front shows
            // that the counter was removed.
            EXPECT_EQ(buffer[0], c.datagram[4]);
            EXPECT_EQ(Bytes(from, from + 16), fake_ipx::Address(0x5000));
        }
    }
    uint8_t buffer[8], from[16];
    EXPECT_EQ(WIPX_Read(slot, buffer, 8, from), 0);  // nothing waiting reads as nothing
}

TEST_F(Ipx, EighteenSlotsAndTheFailuresOfOpeningOne)
{
    StartIpx();
    // Starts at 1 for the control slot, so the loop adds 17 before the table is full. Listening
    // then has no slot left, which is fatal, while a plain open just returns -1.
    int opened = 1;  // the control slot
    while (WIPX_OpenSocket(0) != -1)
        opened++;
    EXPECT_EQ(opened, IPX_SLOTS);
    EXPECT_FATAL(WIPX_Listen(1), "WIPX_Listen: Unable to open accept socket\n");
    for (int slot = 1; slot < IPX_SLOTS; slot++)
        WIPX_CloseSocket(slot);

    fake_ipx::fail_open = true;
    EXPECT_EQ(WIPX_OpenSocket(0), -1);
    fake_ipx::fail_open = false;
    // The socket was already open when the non-blocking call failed, so it must be closed again or
    // each failed try would leak a handle.
    const int closes = fake_ipx::closes;
    fake_ipx::fail_nonblocking = true;
    EXPECT_EQ(WIPX_OpenSocket(0), -1);
    EXPECT_EQ(fake_ipx::closes, closes + 1);
    fake_ipx::fail_nonblocking = false;
    fake_ipx::fail_bind = true;
    EXPECT_FATAL(WIPX_OpenSocket(0), "Winsock IPX bind failed\n");
    fake_ipx::fail_bind = false;
}

TEST_F(Ipx, TheAcceptSlotTellsWhenSomethingWaits)
{
    StartIpx({"-ipx", "-listen", "4"});
    ASSERT_NE(wipx_accept_slot, -1);
    EXPECT_EQ(WIPX_PollAccept(), -1);
    // Polling only looks: the datagram stays queued for whoever reads the slot. It is still there
    // after WIPX_Listen(0), yet polling then returns -1 because there is no accept slot.
    Arrive(26000, Framed(0, {1}));
    EXPECT_EQ(WIPX_PollAccept(), wipx_accept_slot);
    fake_ipx::fail_waiting = true;
    EXPECT_FATAL(WIPX_PollAccept(), "WIPX: ioctlsocket (FIONREAD) failed\n");
    fake_ipx::fail_waiting = false;
    WIPX_Listen(0);
    EXPECT_EQ(wipx_accept_slot, -1);
    EXPECT_EQ(WIPX_PollAccept(), -1);
}

TEST(IpxAddress, TextsAndNames)
{
    // A name without a port takes net_port, so the expected 26000 needs it fixed. This test has no
    // fixture to restore the global, hence the saved value.
    const int saved_port = net_port;
    net_port = 26000;
    struct Case {
        std::string text;
        const char* address;  // the text of the address read, null: refused
    } to_addr[] = {
        {"00000000:00a0c9123456:1", "00000000:00a0c9123456:1"},
        {"0000ABcd:00A0C9123456:65535", "0000abcd:00a0c9123456:65535"},
        {"00000000:00a0c9123456:", "00000000:00a0c9123456:0"},
        {"00000000-00a0c9123456:1", nullptr},  // separators out of place
        {"00000000:00a0c9123456-1", nullptr},
        {"0000000:000a0c9123456:1", nullptr},
        {"000000000:00a0c912345:1", nullptr},
        {"0000000g:00a0c9123456:1", nullptr},
        {"00000000:00a0c912345 :1", nullptr},
        {"00000000:00a0c9123456:1x", nullptr},
        {"00000000:00a0c9123456:70000", nullptr},
        {"00000000:00a0c9", nullptr},
        {"", nullptr},
    };
    // Hex digits are taken in either case and written back in lower case. A missing number after
    // the last colon reads as port 0, 65535 is the highest tried and 70000 is refused.
    for (const Case& c : to_addr) {
        uint8_t a[16];
        const int result = WIPX_TextToAddr(c.text.c_str(), a);
        EXPECT_EQ(result, c.address ? 0 : -1) << c.text;
        if (c.address) {
            EXPECT_STREQ(WIPX_AddrToText(a), c.address) << c.text;
            EXPECT_EQ(a[0], IPX_FAMILY);
        }
    }
    // The length tells the forms apart: 12 characters are a node alone, 21 a network and node, and
    // 23 to 27 an address with a port of one to five digits. A missing network becomes 0.
    const Case names[] = {
        {"00a0c9123456", "00000000:00a0c9123456:26000"},
        {"00000002:00a0c9123456", "00000002:00a0c9123456:26000"},
        {"00000000:00a0c9123456:1", "00000000:00a0c9123456:1"},
        {"00000000:00a0c9123456:12345", "00000000:00a0c9123456:12345"},
        {"0000000:00a0c9123456", nullptr},            // 20 characters
        {"00000000:00a0c9123456:123456", nullptr},    // 28
        {"00a0c912345", nullptr},
    };
    for (const Case& c : names) {
        uint8_t a[16];
        EXPECT_EQ(WIPX_NameToAddr(c.text.c_str(), a), c.address ? 0 : -1) << c.text;
        if (c.address) {
            EXPECT_STREQ(WIPX_AddrToText(a), c.address) << c.text;
            char name[NET_ADDRESS_TEXT];
            WIPX_AddrToName(a, name);
            EXPECT_STREQ(name, c.address);
        }
    }
    net_port = saved_port;
}

TEST(IpxAddress, NetworkZeroMatchesAnyNetwork)
{
    auto address = [](const char* text) {
        Bytes a(16);
        EXPECT_EQ(WIPX_TextToAddr(text, a.data()), 0) << text;
        return a;
    };
    // 0 is the same address, 1 the same machine on another port, and -1 a different one. The
    // fourth row sets only the network's first byte. Each pair is compared both ways, as the
    // answer must not depend on the order.
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"00000001:00a0c9123456:1", "00000001:00a0c9123456:1", 0},
        {"00000001:00a0c9123456:1", "00000002:00a0c9123456:1", -1},
        {"00000000:00a0c9123456:1", "00000002:00a0c9123456:1", 0},
        {"01000000:00a0c9123456:1", "00000000:00a0c9123456:1", 0},
        {"00000001:00a0c9123456:1", "00000001:00a0c9123457:1", -1},
        {"00000001:00a0c9123456:1", "00000001:00a0c9123456:2", 1},
    };
    for (const Case& c : cases) {
        const Bytes a = address(c.a), b = address(c.b);
        EXPECT_EQ(WIPX_CompareAddr(a.data(), b.data()), c.result) << c.a << " " << c.b;
        EXPECT_EQ(WIPX_CompareAddr(b.data(), a.data()), c.result) << c.b << " " << c.a;
    }
    Bytes other = address("00000001:00a0c9123456:1");
    // Everything but the family is equal, so the family must be checked as well.
    other[0] = 2;  // another family
    EXPECT_EQ(WIPX_CompareAddr(other.data(), address("00000001:00a0c9123456:1").data()), -1);
    // 4660 is 0x1234; its two bytes differ, so reading them in the wrong order would give 13330.
    EXPECT_EQ(WIPX_GetPort(address("00000001:00a0c9123456:4660").data()), 4660);
}

TEST_F(Ipx, TheDatagramDriverRunsOverIpx)
{
    StartIpx();
    ksocket* ends[2] = {Record(1), Record(1)};
    // Each end is given the other's address directly, which stands in for the connection
    // handshake.
    WIPX_SocketAddr(ends[1]->lan_socket, ends[0]->address);
    WIPX_SocketAddr(ends[0]->lan_socket, ends[1]->address);
    // 8001 bytes need two fragments, so the first must be acknowledged over IPX before the second
    // goes out. The reads on ends[0] in the loop take care of that.
    TestMessage m(8001, 1);
    ASSERT_EQ(NET_SendMessage(ends[0], &m.buf), 1);
    int got = 0;
    for (int i = 0; i < 10 && !got; i++) {
        got = NET_GetMessage(ends[1]) == 1;
        NET_GetMessage(ends[0]);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(Received(), BytesOf(m));
    // Counter, then the first fragment's header word: DATA, 8008 bytes.
    EXPECT_EQ(Bytes(fake_ipx::sent[0].bytes.begin(), fake_ipx::sent[0].bytes.begin() + 8),
              (Bytes{0, 0, 0, 0, 0x00, 0x01, 0x1F, 0x48}));
    // 8012 bytes in all, exactly the most that WIPX_Read takes in, so a full fragment passes
    // uncut.
    EXPECT_EQ(fake_ipx::sent[0].bytes.size(), 4u + 8008u);
}
