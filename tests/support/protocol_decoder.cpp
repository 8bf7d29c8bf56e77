#include "support/protocol_decoder.h"

#include <cstring>

namespace proto {

namespace {

// Field codes of a layout: b byte, c char, s short, l long, f float, C coord, A angle,
// S text, L text list ended by an empty text.
struct Layout {
    int number;
    const char* name;
    const char* fields;
};

// The static entity layout: model, frame, colour map, skin, then coord and angle per axis.
#define STATIC_ENTITY "bbbbCACACA"

const Layout kLayouts[] = {
    {svc_nop, "svc_nop", ""},
    {svc_disconnect, "svc_disconnect", ""},
    {svc_print, "svc_print", "S"},
    {svc_stufftext, "svc_stufftext", "S"},
    {svc_serverinfo, "svc_serverinfo", "lbbSLL"},
    {svc_setview, "svc_setview", "s"},
    {svc_updatename, "svc_updatename", "bS"},
    {svc_updatefrags, "svc_updatefrags", "bs"},
    {svc_updatecolors, "svc_updatecolors", "bb"},
    {svc_spawnstatic, "svc_spawnstatic", STATIC_ENTITY},
    {svc_spawnbaseline, "svc_spawnbaseline", "s" STATIC_ENTITY},
    {svc_signonnum, "svc_signonnum", "b"},
    {svc_spawnstaticsound, "svc_spawnstaticsound", "CCCbbb"},
    {svc_cdtrack, "svc_cdtrack", "bb"},
    {svc_spawnstatic_alpha, "svc_spawnstatic_alpha", STATIC_ENTITY "b"},
};

const Layout* LayoutOf(int number)
{
    for (const Layout& layout : kLayouts)
        if (layout.number == number)
            return &layout;
    return nullptr;
}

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
        return (int16_t)(p[0] | p[1] << 8);
    }
    long Long()
    {
        const uint8_t* p = Take(4);
        return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    }
    float Float()
    {
        const long bits = Long();
        const uint32_t u = (uint32_t)bits;
        float f;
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
    case 'C': return in.Short() * 0.125;
    case 'A': return in.Char() * 1.40625;
    case 'S': return in.Text();
    case 'L': {
        std::vector<std::string> list;
        for (std::string text; !(text = in.Text()).empty();)
            list.push_back(text);
        return list;
    }
    }
    throw DecodeError(std::string("unknown field code ") + code);
}

}  // namespace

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

std::vector<Message> Decode(const uint8_t* data, int size)
{
    std::vector<Message> messages;
    Reader in(data, size);
    while (!in.AtEnd()) {
        const int at = in.Position();
        const int number = in.Byte();
        const Layout* layout = LayoutOf(number);
        if (!layout)
            throw DecodeError("no layout for message " + std::to_string(number) + " at byte " + std::to_string(at));
        Message message{number, {}};
        for (const char* f = layout->fields; *f; f++)
            message.values.push_back(ReadField(in, *f));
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
    const Layout* layout = LayoutOf(number);
    return layout ? layout->name : "?";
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
