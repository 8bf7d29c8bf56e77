// What the network harnesses share: inputs read as a run of packets, and a remote client on
// the game host's LAN (fuzz/game_host.h) that joins its server over the datagram protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace fuzz {

// One packet of an input: who sends it (any number, the harness maps it to an address)
// and its bytes.
struct InputPacket {
    int sender;
    kit::Bytes bytes;
};
// The input as records of a sender byte, a 2-byte little-endian length and that many bytes
// (the last one cut at the input's end).
std::vector<InputPacket> Packets(const uint8_t* data, size_t size);
// One record of that form, for the seeds.
kit::Bytes PacketRecord(int sender, const kit::Bytes& packet);

// A client of the game host's server on LAN host 2, port 5000: it asks to connect through the
// control protocol, then speaks the packet protocol on the connection the server gave it,
// with the sequence numbers the connection has reached, and acknowledges every fragment of a
// reliable message the server sends it, as a client does. One at a time: its callbacks are
// the LAN's (kit::fake_lan) until the LAN is cleared.
class RemoteClient {
public:
    static constexpr uint32_t kHost = 2;
    static constexpr int kPort = 5000;

    // Joins the LAN (after the game host's ResetGame cleared it) and sends the request; the
    // server's frames take it. Connected once its accept has come.
    void Join();
    bool Connected() const { return server_port_ != 0; }

    // A reliable message in fragments of the protocol's payload; the next reliable sequence
    // number plus `offset` (0: the one the server waits for).
    void SendReliable(const kit::Bytes& message, int offset = 0);
    void SendUnreliable(const kit::Bytes& message, int offset = 0);
    // A whole packet as it stands, to the connection's port, from the client's address or
    // (from_elsewhere) another port of its host.
    void SendRaw(const kit::Bytes& packet, bool from_elsewhere = false);

    // Fragments of reliable messages the server sent.
    int fragments_received = 0;
    // Off: the client acknowledges nothing, and the server's reliable messages stay in
    // flight (resent, holding the next one back).
    bool acknowledges = true;

private:
    void Heard(const kit::Bytes& packet, int from_port);
    int server_port_ = 0;
    uint32_t reliable_sequence_ = 0;
    uint32_t unreliable_sequence_ = 0;
};

}  // namespace fuzz
