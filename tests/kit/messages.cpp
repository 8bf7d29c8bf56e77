/*
 * Builds game messages by walking a layout string, where each character picks the MSG_Put function
 * for one field. ServerMessage and TempEntityMessage look up the layout and put their leading
 * bytes before the encoded fields. SampleTempEntity makes up fields from the same layout and
 * passes them to TempEntityMessage.
 */
#include "kit/messages.h"

#include <cstring>

#include "client/protocol.h"
#include "core/msg.h"

namespace kit {

namespace {

// A buffer the message writers append to.
struct Writer {
    uint8_t storage[4096];
    // The buffer points into this object's own storage, so a copied Writer would still write to
    // the first one.
    sizebuf buffer = {0, 0, storage, static_cast<int>(sizeof storage), 0};
    Bytes Take() const { return Bytes(storage, storage + buffer.cursize); }
};

void PutField(sizebuf* out, char code, const Field& f)
{
    // Fractions are dropped for the integer codes: 2.9 is sent as 2.
    const int integer = static_cast<int>(f.number);
    switch (code) {
    case 'b': MSG_PutByte(out, integer); break;
    case 'c': MSG_PutChar(out, integer); break;
    case 's': MSG_PutShort(out, integer); break;
    case 'l': MSG_PutLong(out, integer); break;
    case 'f': MSG_PutFloat(out, static_cast<float>(f.number)); break;
    case 'C': MSG_PutCoord(out, static_cast<float>(f.number)); break;
    case 'A': MSG_PutAngle(out, static_cast<float>(f.number)); break;
    case 'S': MSG_PutString(out, f.text.c_str()); break;
    // An unknown code writes nothing, yet LayoutBytes still uses up a field for it.
    default: break;
    }
}

}  // namespace

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes LayoutBytes(const char* layout, const std::vector<Field>& fields)
{
    Writer w;
    size_t n = 0;
    // The layout sets the number of fields written, so surplus fields are ignored.
    for (const char* c = layout; *c; c++, n++)
        PutField(&w.buffer, *c, n < fields.size() ? fields[n] : (*c == 'S' ? Field("") : Field(0)));
    return w.Take();
}

Bytes ServerMessage(int number, const std::vector<Field>& fields)
{
    Bytes out = {static_cast<uint8_t>(number)};
    const char* layout = number >= 0 && number < SVC_MESSAGE_COUNT ? svc_layouts[number] : nullptr;
    // A number outside the table, or a message of variable layout, yields the number byte alone
    // and the fields are dropped.
    if (layout && strcmp(layout, PROTO_VARIABLE_LAYOUT) != 0)
        return Join({out, LayoutBytes(layout, fields)});
    return out;
}

Bytes TempEntityMessage(int type, const std::vector<Field>& fields)
{
    Bytes out = {static_cast<uint8_t>(svc_temp_entity), static_cast<uint8_t>(type)};
    const char* layout = TempEntityLayout(type);
    if (layout)
        return Join({out, LayoutBytes(layout, fields)});
    // Three fields make the layout "CCC".
    const std::string coords(fields.size(), 'C');
    return Join({out, LayoutBytes(coords.c_str(), fields)});
}

Bytes SampleTempEntity(int type)
{
    std::vector<Field> fields;
    const char* layout = TempEntityLayout(type);
    if (!layout)
        return TempEntityMessage(type, {});
    int point = 0;
    for (const char* c = layout; *c; c++) {
        switch (*c) {
        // Coordinates cycle through 8, 24 and 40, so the fourth is 8 again.
        case 'C': fields.push_back(Field(16.0 * (point++ % 3) + 8)); break;
        case 's': fields.push_back(Field(type == 14 || type == 15 ? 20 : 1)); break;  // owner or count
        // Only the first field of type 49 is the version; its later bytes are 2.
        case 'b': fields.push_back(Field(type == 49 && fields.empty() ? TEMP_ENTITY_EMITTER_VERSION : 2)); break;
        case 'S': fields.push_back(Field("progs/bolt.mdl")); break;
        default: fields.push_back(Field(0)); break;
        }
    }
    return TempEntityMessage(type, fields);
}

std::vector<int> TempEntityTypes()
{
    std::vector<int> types;
    for (const TempEntityPayload& p : temp_entity_payloads)
        types.push_back(p.type);
    return types;
}

}  // namespace kit
