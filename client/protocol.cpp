// The length of one server-to-client message, read the way the client's parser reads it.
#include "client/protocol.h"

namespace {

// Walks the fields of a message over the bytes at hand; at() is 0 once a field runs past
// them.
class FieldWalk {
public:
    FieldWalk(const uint8_t* data, int size) : data_(data), size_(size) {}
    int at() const { return at_; }

    int Take(int n)
    {
        if (!at_ || at_ + n > size_) {
            at_ = 0;
            return 0;
        }
        const int first = data_[at_];
        at_ += n;
        return first;
    }
    int Short()
    {
        if (!at_ || at_ + 2 > size_) {
            at_ = 0;
            return 0;
        }
        const int v = data_[at_] | data_[at_ + 1] << 8;
        at_ += 2;
        return v;
    }
    // A text ends at a zero byte or a byte 255 (both taken with it) or after the characters
    // a reader keeps; its end must lie within the bytes.
    // Returns whether the text was empty.
    bool Text()
    {
        for (int length = 0; at_; length++) {
            if (length == PROTO_STRING_LIMIT)
                return false;
            const int c = Take(1);
            if (!at_)
                return false;
            if (c == 0 || c == 255)
                return length == 0;
        }
        return false;
    }
    void Field(char code)
    {
        switch (code) {
        case 'b': case 'c': case 'A': Take(1); break;
        case 's': case 'C': Take(2); break;
        case 'l': case 'f': Take(4); break;
        case 'S': Text(); break;
        case 'L':
            while (at_ && !Text()) {
            }
            break;
        default: at_ = 0; break;
        }
    }
    void Layout(const char* layout)
    {
        for (const char* c = layout; *c && at_; c++)
            Field(*c);
    }

private:
    const uint8_t* data_;
    int size_;
    int at_ = 1;  // past the message's first byte
};

}  // namespace

int ProtoMessageLength(const uint8_t* data, int size)
{
    if (size < 1)
        return 0;
    const int first = data[0];
    FieldWalk walk(data, size);

    if (first & ENT_UPDATE_MARK) {
        uint32_t bits = (uint32_t)first & 0x7F;
        if (bits & ENT_MORE_BITS)
            bits |= (uint32_t)walk.Take(1) << 8;
        if (bits & ENT_EXTEND1) {
            bits |= (uint32_t)walk.Take(1) << 16;
            if (bits & ENT_EXTEND2)
                bits |= (uint32_t)walk.Take(1) << 24;
        }
        walk.Take(bits & ENT_LONG_NUMBER ? 2 : 1);
        for (const ProtoField& field : entity_update_fields)
            if (bits & field.bit)
                walk.Field(field.code);
        return walk.at();
    }

    // A number without a layout is illegible to the client, which reads on from the next
    // byte.
    if (first >= SVC_MESSAGE_COUNT || !svc_layouts[first])
        return 1;
    switch (first) {
    case svc_sound: {
        const int mask = walk.Take(1);
        if (mask & SOUND_HAS_VOLUME)
            walk.Take(1);
        if (mask & SOUND_HAS_ATTENUATION)
            walk.Take(1);
        walk.Layout("sbCCC");
        break;
    }
    case svc_clientdata: {
        const int bits = walk.Short();
        for (const ProtoField& field : client_data_fields)
            if (!field.bit || (bits & (int)field.bit))
                walk.Field(field.code);
        break;
    }
    case svc_temp_entity: {
        const char* layout = TempEntityLayout(walk.Take(1));
        if (!layout)
            return 0;  // read by the client's effects program: no length known here
        walk.Layout(layout);
        break;
    }
    default:
        walk.Layout(svc_layouts[first]);
        break;
    }
    return walk.at();
}
