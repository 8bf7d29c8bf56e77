// Packets of the datagram protocol, built and read byte by byte as a peer sees them on the
// wire: the packet protocol (big-endian header word and sequence) and the control messages
// (header word, command byte, fields in the game message encoding).
#pragma once

#include <cstdint>
#include <string>

#include "kit/kit.h"

namespace kit {

// A packet of a connection: header word (flags | whole length), sequence, payload. A length
// of -1 is the true one; any other is written as given (for broken packets).
Bytes DatagramPacket(uint32_t flags, uint32_t sequence, const Bytes& payload = {}, int length = -1);

struct Datagram {
    uint32_t flags = 0;
    int length = 0;  // the header's
    uint32_t sequence = 0;
    Bytes payload;
};
// Reads a packet of a connection; false when it is shorter than its 8-byte header.
bool ReadDatagram(const Bytes& packet, Datagram* out);

// Writes a control packet field by field.
class ControlPacket {
public:
    explicit ControlPacket(int command);
    ControlPacket& Byte(int v);
    ControlPacket& Long(int32_t v);
    ControlPacket& String(const std::string& v);
    // The packet with its header word; a length of -1 is the true one.
    Bytes Build(int length = -1) const;

private:
    Bytes fields_;
};

// Reads a control packet: valid() when its header word is a control packet's whose length
// is the packet's, and the command byte is there.
class ControlReader {
public:
    explicit ControlReader(const Bytes& packet);
    bool valid() const { return valid_; }
    int command() const { return command_; }
    int Byte();
    int32_t Long();
    std::string String();
    bool bad() const { return bad_; }  // a read past the end
    bool AtEnd() const { return at_ >= bytes_.size(); }

private:
    Bytes bytes_;
    size_t at_ = 0;
    bool valid_ = false, bad_ = false;
    int command_ = -1;
};

}  // namespace kit
