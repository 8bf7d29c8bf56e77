// The datagram driver on the in-memory LAN (kit/fake_lan.h) as LAN driver 0: connection
// records made by hand, scripted peers on other hosts, and the clock the test moves.
#pragma once

#include <string>
#include <vector>

#include "kit/datagram.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"
#include "net_fixture.h"

class Dgram : public Net {
protected:
    // The fake LAN as LAN driver 0, NET_Init with the arguments, developer messages on.
    void StartLan(std::vector<std::string> arguments = {});

    // A datagram connection record on a new socket of the LAN driver, its address not set.
    static ksocket* Record(int lan_driver);
    // A datagram connection on a socket of its own to the host and port.
    ksocket* Connection(uint32_t peer_host, int peer_port);
    // Two connections of this process joined to each other.
    void Pair(ksocket** a, ksocket** b);

    // A packet from the connection's peer to its socket.
    static void FromPeer(ksocket* sock, const kit::Bytes& packet);
    // The packets the connection's socket has put on the wire so far.
    static std::vector<kit::Bytes> SentBy(ksocket* sock);

    static void Advance(double seconds);

    // Runs NET_GetMessage once; the result and, for a message, its bytes.
    struct Got {
        int result;
        kit::Bytes bytes;
    };
    static Got Read(ksocket* sock);
};

// The bytes of a test message.
kit::Bytes BytesOf(const TestMessage& message);
