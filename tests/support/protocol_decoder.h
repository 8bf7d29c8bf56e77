// A decoder of server-to-client messages for tests: reads a message buffer as the client
// would, into records a test compares with what it expects.
//
//     auto got = proto::Decode(slot.message);
//     EXPECT_EQ(got[0], (proto::Message{svc_cdtrack, {3, 3}}));
//
// Every message is a number and its fields in wire order: integers (byte, char, short, long),
// numbers (float, coord read as x 0.125, angle read as a signed byte x 1.40625), texts, and
// text lists (a run of texts ended by an empty one, as the server information carries).
// The layouts are the protocol header's (client/protocol.h); the messages whose fields depend
// on their bits read as follows:
//   entity update  number kEntityUpdate: bits (chaining bits included), entity number, then
//                  the fields whose bits are set, in wire order
//   svc_clientdata bits, then the fields whose bits are set and the ones always present
//   svc_sound      mask, [volume], [attenuation byte], entity x 8 + channel, sound, x, y, z
//   svc_temp_entity type, then the payload of the type
// A number without a layout (a temporary-entity type included), or a field that runs past the
// end, is a DecodeError.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/protocol.h"
#include "core/msg.h"

namespace proto {

struct Value {
    enum class Kind { Int, Number, Text, TextList };
    Kind kind = Kind::Int;
    long integer = 0;
    double number = 0;
    std::string text;
    std::vector<std::string> list;

    Value(int v) : kind(Kind::Int), integer(v) {}
    Value(long v) : kind(Kind::Int), integer(v) {}
    Value(double v) : kind(Kind::Number), number(v) {}
    Value(const char* v) : kind(Kind::Text), text(v) {}
    Value(std::string v) : kind(Kind::Text), text(std::move(v)) {}
    Value(std::vector<std::string> v) : kind(Kind::TextList), list(std::move(v)) {}

    bool operator==(const Value& other) const;
    // The value as a number, whichever kind of number it is.
    double AsNumber() const { return kind == Kind::Int ? (double)integer : number; }
};

struct Message {
    int number;
    std::vector<Value> values;
    int offset = 0;  // where it began in the decoded bytes, and its length (not compared)
    int size = 0;
    bool operator==(const Message& other) const
    {
        return number == other.number && values == other.values;
    }
};

// The number an entity update decodes under.
constexpr int kEntityUpdate = 128;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<Message> Decode(const uint8_t* data, int size);
inline std::vector<Message> Decode(const sizebuf& buffer)
{
    return Decode(buffer.data, buffer.cursize);
}

// The messages of one number, in order.
std::vector<Message> Only(const std::vector<Message>& messages, int number);

// The name of a message number as the tests print it ("svc_print", "entity update").
const char* Name(int number);

// An entity update with its fields by their place in the wire order (entity_update_fields).
struct EntityUpdate {
    uint32_t bits = 0;
    int number = 0;
    bool has[EUF_COUNT] = {};
    double value[EUF_COUNT] = {};
};
EntityUpdate ReadEntityUpdate(const Message& message);
// The updates of a decoded message stream, in order.
std::vector<EntityUpdate> EntityUpdates(const std::vector<Message>& messages);

// The client data with its fields by their place (client_data_fields); absent fields are 0.
struct ClientData {
    uint32_t bits = 0;
    bool has[CDF_COUNT] = {};
    long value[CDF_COUNT] = {};
};
ClientData ReadClientData(const Message& message);

std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Message& message);

}  // namespace proto
