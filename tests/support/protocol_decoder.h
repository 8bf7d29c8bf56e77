// A decoder of server-to-client messages for tests: reads a message buffer as the client
// would, into records a test compares with what it expects.
//
//     auto got = proto::Decode(slot.message);
//     EXPECT_EQ(got[0], (proto::Message{svc_cdtrack, {3, 3}}));
//
// Every message is a number and its fields in wire order: integers (byte, char, short, long),
// numbers (float, coord read as x 0.125, angle read as a signed byte x 1.40625), texts, and
// text lists (a run of texts ended by an empty one, as the server information carries).
// The layout of each message number is one line of a table (protocol_decoder.cpp); a number
// without a line, or a field that runs past the end, is a DecodeError.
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
};

struct Message {
    int number;
    std::vector<Value> values;
    bool operator==(const Message& other) const
    {
        return number == other.number && values == other.values;
    }
};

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

// The name of a message number as the tests print it ("svc_print").
const char* Name(int number);

std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Message& message);

}  // namespace proto
