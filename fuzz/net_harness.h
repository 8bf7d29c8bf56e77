// What the network harnesses share: a listening server's network on the in-memory LAN of
// the test kit (kit/fake_lan.h) as LAN driver 0, and inputs read as a run of packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace fuzz {

// NET_Init once per process on the fuzz heap, listening with four client slots, a map
// running and one player in slot 0; the clock moves 10 ms at every reading, so that waits
// for time end.
void StartNetwork();
// Back to no connection, no listed server, no test running and nothing queued on the LAN.
void ResetNetwork();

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

}  // namespace fuzz
