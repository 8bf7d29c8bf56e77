/*
 * Splits a fuzz input into packets and plays a remote peer that talks to the server over the fake
 * LAN. Packets undoes PacketRecord for packets of up to 65535 bytes. Join comes first: the accept
 * that Heard receives fills server_port_, the destination of the later sends. Heard also counts
 * data fragments and acknowledges them, while the reliable and unreliable sends keep separate
 * sequence counters.
 */
#include "fuzz/net_harness.h"

#include <algorithm>

#include "kit/datagram.h"
#include "kit/fake_lan.h"
#include "net/net.h"
#include "net/net_dgrm.h"

namespace fuzz {

namespace lan = kit::fake_lan;

std::vector<InputPacket> Packets(const uint8_t* data, size_t size)
{
    std::vector<InputPacket> packets;
    size_t at = 0;
    // A tail of one or two bytes cannot hold a record's header and is dropped.
    while (at + 3 <= size) {
        const int sender = data[at];
        size_t length = (size_t)(data[at + 1] | data[at + 2] << 8);
        at += 3;
        if (length > size - at)
            length = size - at;
        packets.push_back({sender, kit::Bytes(data + at, data + at + length)});
        at += length;
    }
    return packets;
}

kit::Bytes PacketRecord(int sender, const kit::Bytes& packet)
{
    kit::Bytes out = {(uint8_t)sender, (uint8_t)packet.size(), (uint8_t)(packet.size() >> 8)};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

// The reset covers the public fields too, so acknowledges has to be turned off after Join. The
// callback holds this, so the object must stay where it is while the LAN has the peer.
void RemoteClient::Join()
{
    *this = RemoteClient();
    lan::AddPeer(kHost, [this](const lan::Packet& p) { Heard(p.bytes, p.from_port); });
    lan::Send(kHost, kPort, lan::kLocalHost, net_port,
              kit::ControlPacket(ctl_connect).String(NET_GAME_NAME).Byte(NET_CONTROL_VERSION).Build());
}

void RemoteClient::Heard(const kit::Bytes& packet, int from_port)
{
    kit::ControlReader control(packet);
    if (control.valid()) {
        if (control.command() == ctl_accept && from_port == net_port) {
            const int32_t port = control.Long();
            if (!control.bad())
                server_port_ = port;
        }
        return;
    }
    kit::Datagram d;
    if (!kit::ReadDatagram(packet, &d) || !(d.flags & DGRAM_DATA))
        return;
    fragments_received++;
    if (acknowledges)
        lan::Send(kHost, kPort, lan::kLocalHost, from_port, kit::DatagramPacket(DGRAM_ACK, d.sequence));
}

void RemoteClient::SendReliable(const kit::Bytes& message, int offset)
{
    size_t at = 0;
    // The body runs once even for an empty message, which goes out as one empty fragment with
    // DGRAM_EOM.
    do {
        const size_t n = std::min(message.size() - at, (size_t)DGRAM_MAX_PAYLOAD);
        const bool last = at + n == message.size();
        const kit::Bytes fragment(message.begin() + (long)at, message.begin() + (long)(at + n));
        lan::Send(kHost, kPort, lan::kLocalHost, server_port_,
                  kit::DatagramPacket(DGRAM_DATA | (last ? DGRAM_EOM : 0), reliable_sequence_ + (uint32_t)offset, fragment));
        // With another offset the counter stands still, so a message of several fragments repeats
        // one number.
        if (offset == 0)
            reliable_sequence_++;
        at += n;
    } while (at < message.size());
}

void RemoteClient::SendUnreliable(const kit::Bytes& message, int offset)
{
    lan::Send(kHost, kPort, lan::kLocalHost, server_port_,
              kit::DatagramPacket(DGRAM_UNRELIABLE, unreliable_sequence_ + (uint32_t)offset, message));
    if (offset == 0)
        unreliable_sequence_++;
}

void RemoteClient::SendRaw(const kit::Bytes& packet, bool from_elsewhere)
{
    lan::Send(kHost, from_elsewhere ? kPort + 1 : kPort, lan::kLocalHost, server_port_, packet);
}

}  // namespace fuzz
