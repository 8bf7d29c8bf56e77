/*
 * Encodes and decodes two packet forms by hand. A connection packet is a flags-and-length word and
 * a sequence, both big-endian, then the payload; a control packet has one such word, a command
 * byte and little-endian fields. ControlPacket collects fields and puts the header in front in
 * Build, once the size is known, while ControlReader checks the header in its constructor and then
 * moves a cursor through the fields, which must be read in the order they were written.
 */
#include "kit/datagram.h"

#include "net/net_dgrm.h"

namespace kit {

namespace {

void PutBig32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

uint32_t GetBig32(const Bytes& in, size_t at)
{
    return (uint32_t)in[at] << 24 | (uint32_t)in[at + 1] << 16 | (uint32_t)in[at + 2] << 8 | in[at + 3];
}

}  // namespace

Bytes DatagramPacket(uint32_t flags, uint32_t sequence, const Bytes& payload, int length)
{
    Bytes out;
    const uint32_t size = length < 0 ? (uint32_t)(payload.size() + DGRAM_HEADER_SIZE) : (uint32_t)length;
    // The mask keeps a given length from spilling into the flag bits.
    PutBig32(out, flags | (size & DGRAM_LENGTH_MASK));
    PutBig32(out, sequence);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ReadDatagram(const Bytes& packet, Datagram* out)
{
    if (packet.size() < (size_t)DGRAM_HEADER_SIZE)
        return false;
    const uint32_t header = GetBig32(packet, 0);
    out->flags = header & ~DGRAM_LENGTH_MASK;
    out->length = (int)(header & DGRAM_LENGTH_MASK);
    out->sequence = GetBig32(packet, 4);
    // The payload is everything that arrived after the header, even if the header's length
    // disagrees; the caller compares the two.
    out->payload.assign(packet.begin() + DGRAM_HEADER_SIZE, packet.end());
    return true;
}

ControlPacket::ControlPacket(int command)
{
    fields_.push_back((uint8_t)command);
}

ControlPacket& ControlPacket::Byte(int v)
{
    PutU8(fields_, (uint8_t)v);
    return *this;
}

ControlPacket& ControlPacket::Long(int32_t v)
{
    PutI32(fields_, v);
    return *this;
}

ControlPacket& ControlPacket::String(const std::string& v)
{
    fields_.insert(fields_.end(), v.begin(), v.end());
    fields_.push_back(0);
    return *this;
}

Bytes ControlPacket::Build(int length) const
{
    Bytes out;
    const uint32_t size = length < 0 ? (uint32_t)(fields_.size() + 4) : (uint32_t)length;
    PutBig32(out, DGRAM_CONTROL | (size & DGRAM_LENGTH_MASK));
    out.insert(out.end(), fields_.begin(), fields_.end());
    return out;
}

// Five bytes are the header word and the command. A shorter packet leaves the cursor at 0, so
// check valid() before reading fields.
ControlReader::ControlReader(const Bytes& packet) : bytes_(packet)
{
    if (bytes_.size() < 5)
        return;
    const uint32_t header = GetBig32(bytes_, 0);
    valid_ = (header & ~DGRAM_LENGTH_MASK) == DGRAM_CONTROL && (header & DGRAM_LENGTH_MASK) == bytes_.size();
    at_ = 4;
    command_ = bytes_[at_++];
}

// A failed read leaves the cursor where it was and sets bad_, which stays set. Since -1 can also
// be a genuine Long, bad() is what tells them apart.
int ControlReader::Byte()
{
    if (at_ + 1 > bytes_.size()) {
        bad_ = true;
        return -1;
    }
    return bytes_[at_++];
}

int32_t ControlReader::Long()
{
    if (at_ + 4 > bytes_.size()) {
        bad_ = true;
        return -1;
    }
    const uint32_t v = (uint32_t)bytes_[at_] | (uint32_t)bytes_[at_ + 1] << 8 | (uint32_t)bytes_[at_ + 2] << 16 |
                       (uint32_t)bytes_[at_ + 3] << 24;
    at_ += 4;
    return (int32_t)v;
}

// Text that runs out before its zero byte is still returned, but marks the reader bad.
std::string ControlReader::String()
{
    std::string s;
    while (at_ < bytes_.size() && bytes_[at_])
        s.push_back((char)bytes_[at_++]);
    if (at_ >= bytes_.size())
        bad_ = true;
    else
        at_++;
    return s;
}

}  // namespace kit
