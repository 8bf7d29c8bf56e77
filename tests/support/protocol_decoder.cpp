/*
 * Walks a byte buffer message by message and turns each into a number with a list of typed values.
 * Decode picks the layout from the first byte, the field readers consume exactly the bytes that
 * layout calls for, and the next message begins where they stop. A wrong layout therefore upsets
 * everything after it. ReadEntityUpdate and ReadClientData later sort the flat values into slots,
 * using the same field tables that guided the decoding.
 */
#include "support/protocol_decoder.h"

#include <cstring>

namespace proto {

namespace {

// A cursor over bytes it does not own, so the buffer must outlive it. Each read goes through Take,
// which checks the bounds before it moves.
class Reader {
public:
    Reader(const uint8_t* data, int size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    int Position() const { return at_; }

    const uint8_t* Take(int n)
    {
        if (at_ + n > size_)
            throw DecodeError("read past the end at byte " + std::to_string(at_));
        const uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    int Byte() { return *Take(1); }
    int Char() { return (int8_t)*Take(1); }
    int Short()
    {
        const uint8_t* p = Take(2);
        // Low byte first, then sign extension: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
        return (int16_t)(p[0] | p[1] << 8);
    }
    long Long()
    {
        const uint8_t* p = Take(4);
        // The bytes are widened to unsigned first, because shifting a set top bit into a signed
        // int would overflow.
        return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    }
    float Float()
    {
        const long bits = Long();
        const uint32_t u = (uint32_t)bits;
        float f;
        // Copying the bits keeps the exact float pattern, where a cast would convert the integer's
        // value.
        memcpy(&f, &u, 4);
        return f;
    }
    std::string Text()
    {
        std::string text;
        for (int c; (c = Byte()) != 0;)
            text += (char)c;
        return text;
    }

private:
    const uint8_t* data_;
    int size_;
    int at_ = 0;
};

Value ReadField(Reader& in, char code)
{
    switch (code) {
    case 'b': return in.Byte();
    case 'c': return in.Char();
    case 's': return in.Short();
    case 'l': return in.Long();
    case 'f': return (double)in.Float();
    // Coordinates are in eighths: a short of 100 reads as 12.5.
    case 'C': return in.Short() * 0.125;
    // A signed byte covers the circle in 256 steps: 64 reads as 90 degrees and -64 as -90.
    case 'A': return in.Char() * 1.40625;
    case 'S': return in.Text();
    case 'L': {
        std::vector<std::string> list;
        // The empty text that ends the list is consumed but not stored, so an empty list still
        // takes one byte.
        for (std::string text; !(text = in.Text()).empty();)
            list.push_back(text);
        return list;
    }
    }
    throw DecodeError(std::string("unknown field code ") + code);
}

void ReadLayout(Reader& in, const char* layout, Message& message)
{
    for (const char* f = layout; *f; f++)
        message.values.push_back(ReadField(in, *f));
}

void ReadEntityUpdateFields(Reader& in, int first, Message& message)
{
    // The mark that tells an update from other messages is masked off. Each further byte is read
    // only if a bit gathered so far asks for it, so these tests must keep their order.
    uint32_t bits = (uint32_t)first & 0x7F;
    if (bits & ENT_MORE_BITS)
        bits |= (uint32_t)in.Byte() << 8;
    if (bits & ENT_EXTEND1)
        bits |= (uint32_t)in.Byte() << 16;
    if (bits & ENT_EXTEND2)
        bits |= (uint32_t)in.Byte() << 24;
    message.values.push_back((long)bits);
    message.values.push_back(bits & ENT_LONG_NUMBER ? in.Short() : in.Byte());
    // Fields follow in table order, which ReadEntityUpdate relies on to find them again.
    for (const ProtoField& f : entity_update_fields)
        if (bits & f.bit)
            message.values.push_back(ReadField(in, f.code));
}

void ReadVariable(Reader& in, int number, Message& message)
{
    switch (number) {
    case svc_sound: {
        const int mask = in.Byte();
        message.values.push_back(mask);
        if (mask & SOUND_HAS_VOLUME)
            message.values.push_back(in.Byte());
        if (mask & SOUND_HAS_ATTENUATION)
            message.values.push_back(in.Byte());
        ReadLayout(in, "sbCCC", message);
        return;
    }
    case svc_clientdata: {
        // Short sign-extends, so the mask brings the bits back to 0 to 65535: bytes 0x00 0x80 give
        // 0x8000, not -32768.
        const int bits = in.Short() & 0xFFFF;
        message.values.push_back(bits);
        for (const ProtoField& f : client_data_fields)
            if (!f.bit || (bits & f.bit))
                message.values.push_back(ReadField(in, f.code));
        return;
    }
    case svc_temp_entity: {
        const int type = in.Byte();
        const char* layout = TempEntityLayout(type);
        if (!layout)
            throw DecodeError("no payload for temporary entity " + std::to_string(type));
        message.values.push_back(type);
        ReadLayout(in, layout, message);
        return;
    }
    }
    throw DecodeError("no reader for message " + std::to_string(number));
}

}  // namespace

// The kinds must match first, so the integer 3 and the number 3.0 are not equal.
bool Value::operator==(const Value& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Int: return integer == other.integer;
    case Kind::Number: return number == other.number;
    case Kind::Text: return text == other.text;
    case Kind::TextList: return list == other.list;
    }
    return false;
}

// An empty buffer gives an empty list. An error throws away the messages decoded before it, since
// the list is returned only at the end.
std::vector<Message> Decode(const uint8_t* data, int size)
{
    std::vector<Message> messages;
    Reader in(data, size);
    while (!in.AtEnd()) {
        const int at = in.Position();
        const int number = in.Byte();
        // The mark is tested before the layout table, because a marked byte holds update bits, not
        // a message number.
        if (number & ENT_UPDATE_MARK) {
            Message message{kEntityUpdate, {}, at};
            ReadEntityUpdateFields(in, number, message);
            message.size = in.Position() - at;
            messages.push_back(std::move(message));
            continue;
        }
        const char* layout = number < SVC_MESSAGE_COUNT ? svc_layouts[number] : nullptr;
        if (!layout)
            throw DecodeError("no layout for message " + std::to_string(number) + " at byte " + std::to_string(at));
        Message message{number, {}, at};
        if (!strcmp(layout, PROTO_VARIABLE_LAYOUT))
            ReadVariable(in, number, message);
        else
            ReadLayout(in, layout, message);
        // The size counts the leading byte too, so offset plus size is the offset of the next
        // message.
        message.size = in.Position() - at;
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<Message> Only(const std::vector<Message>& messages, int number)
{
    std::vector<Message> out;
    for (const Message& m : messages)
        if (m.number == number)
            out.push_back(m);
    return out;
}

const char* Name(int number)
{
    if (number == kEntityUpdate)
        return "entity update";
    return number >= 0 && number < SVC_MESSAGE_COUNT ? svc_names[number] : "?";
}

EntityUpdate ReadEntityUpdate(const Message& message)
{
    if (message.number != kEntityUpdate || message.values.size() < 2)
        throw DecodeError("not an entity update");
    EntityUpdate u;
    u.bits = (uint32_t)message.values[0].integer;
    u.number = (int)message.values[1].integer;
    // Values 0 and 1 are the bits and the entity number; fields start at 2. The index moves on
    // only for a field that is present, so with two bits set their slots take values 2 and 3.
    size_t next = 2;
    for (int slot = 0; slot < EUF_COUNT; slot++) {
        if (!(u.bits & entity_update_fields[slot].bit))
            continue;
        u.has[slot] = true;
        // A message built by hand with fewer values than its bits promise makes at() throw
        // std::out_of_range.
        u.value[slot] = message.values.at(next++).AsNumber();
    }
    return u;
}

std::vector<EntityUpdate> EntityUpdates(const std::vector<Message>& messages)
{
    std::vector<EntityUpdate> out;
    for (const Message& m : messages)
        if (m.number == kEntityUpdate)
            out.push_back(ReadEntityUpdate(m));
    return out;
}

ClientData ReadClientData(const Message& message)
{
    if (message.number != svc_clientdata || message.values.empty())
        throw DecodeError("not a client data message");
    ClientData d;
    d.bits = (uint32_t)message.values[0].integer;
    size_t next = 1;
    for (int slot = 0; slot < CDF_COUNT; slot++) {
        const ProtoField& f = client_data_fields[slot];
        // This is the same test the decoder uses; the two must agree, or values land in the wrong
        // slots.
        if (f.bit && !(d.bits & f.bit))
            continue;
        d.has[slot] = true;
        // Only the integer member is read, so a field decoded as a fractional number would give 0
        // here.
        d.value[slot] = message.values.at(next++).integer;
    }
    return d;
}

std::ostream& operator<<(std::ostream& out, const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Int: return out << value.integer;
    case Value::Kind::Number: return out << value.number;
    case Value::Kind::Text: return out << '"' << value.text << '"';
    case Value::Kind::TextList:
        out << '[';
        for (size_t i = 0; i < value.list.size(); i++)
            out << (i ? ", " : "") << '"' << value.list[i] << '"';
        return out << ']';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Message& message)
{
    out << Name(message.number) << '(' << message.number << ") {";
    for (size_t i = 0; i < message.values.size(); i++)
        out << (i ? ", " : "") << message.values[i];
    return out << '}';
}

}  // namespace proto
