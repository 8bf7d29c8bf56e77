/*
 * Puts connection records on the in-memory LAN by hand, with no handshake, and carries packets to
 * and from their sockets. StartLan has to run first, because the other helpers use the driver
 * table entries that it brings up. A record takes its peer from the address written into it, and
 * FromPeer sends from that same address.
 */
#include "dgram_fixture.h"

#include <cstring>

#include "core/cvar.h"

using kit::fake_lan::kLocalHost;

// The LAN driver must be installed before Start, whose NET_Init brings it up. The cvar is set
// afterwards because Start puts developer back to its starting value.
void Dgram::StartLan(std::vector<std::string> arguments)
{
    UseFakeLan();
    Start(std::move(arguments));
    Cvar_Set("developer", "1");
    ASSERT_EQ(net_landrivers[0].initialized, 1);
}

ksocket* Dgram::Record(int lan_driver)
{
    net_current_driver = dgram_driver_index;
    ksocket* sock = NET_AllocKSocket();
    EXPECT_NE(sock, nullptr);
    if (!sock)
        return nullptr;
    sock->lan_driver = lan_driver;
    sock->lan_socket = net_landrivers[lan_driver].OpenSocket(0);
    return sock;
}

ksocket* Dgram::Connection(uint32_t peer_host, int peer_port)
{
    ksocket* sock = Record(0);
    if (!sock)
        return nullptr;
    kit::fake_lan::MakeAddress(sock->address, peer_host, peer_port);
    NET_CopyHostText(sock->address_text, NET_ADDRESS_TEXT, net_landrivers[0].AddrToText(sock->address));
    return sock;
}

void Dgram::Pair(ksocket** a, ksocket** b)
{
    *a = Connection(kLocalHost, 0);
    *b = Connection(kLocalHost, 0);
    // The ports are known only once both sockets are open, so each record gets the other's port
    // here and its text is rebuilt to match.
    for (auto [from, to] : {std::pair{*a, *b}, std::pair{*b, *a}}) {
        kit::fake_lan::MakeAddress(from->address, kLocalHost, kit::fake_lan::PortOfSocket(to->lan_socket));
        NET_CopyHostText(from->address_text, NET_ADDRESS_TEXT, net_landrivers[0].AddrToText(from->address));
    }
}

void Dgram::FromPeer(ksocket* sock, const kit::Bytes& packet)
{
    kit::fake_lan::Send(kit::fake_lan::HostOf(sock->address), kit::fake_lan::PortOf(sock->address), kLocalHost,
                        kit::fake_lan::PortOfSocket(sock->lan_socket), packet);
}

std::vector<kit::Bytes> Dgram::SentBy(ksocket* sock)
{
    std::vector<kit::Bytes> out;
    const int port = kit::fake_lan::PortOfSocket(sock->lan_socket);
    for (const kit::fake_lan::Packet& p : kit::fake_lan::wire)
        if (p.from_host == kLocalHost && p.from_port == port)
            out.push_back(p.bytes);
    return out;
}

void Dgram::Advance(double seconds)
{
    fake_clock::micros += (uint64_t)(seconds * 1e6);
}

Dgram::Got Dgram::Read(ksocket* sock)
{
    Got got{NET_GetMessage(sock), {}};
    // Other results carry no message, so old contents of NetReceiveBuffer are not mistaken for
    // one.
    if (got.result == 1 || got.result == 2)
        got.bytes = Received();
    return got;
}

kit::Bytes BytesOf(const TestMessage& message)
{
    return kit::Bytes(message.data, message.data + message.buf.cursize);
}
