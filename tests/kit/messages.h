// Server-to-client game messages built from the protocol header's layouts (client/protocol.h),
// for tests that feed the client's readers and for fuzz seeds.
//
//     kit::Bytes m = kit::Join({kit::TempEntityMessage(3, {64, 0, 16}),  // an explosion
//                               kit::SampleTempEntity(5)});               // a bolt
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// One field of a layout: a number for the number codes, a text for S.
struct Field {
    double number = 0;
    std::string text;
    Field(double n) : number(n) {}
    Field(int n) : number(n) {}
    Field(const char* t) : text(t) {}
    Field(std::string t) : text(std::move(t)) {}
};

// The fields written one per code of the layout, in the game message encodings; fields
// missing at the end are written as 0 (or an empty text).
Bytes LayoutBytes(const char* layout, const std::vector<Field>& fields);
// A message: its number, then its layout's fields.
Bytes ServerMessage(int number, const std::vector<Field>& fields);
// svc_temp_entity, the type byte and the payload of that type's layout (the type's own
// layout; a type without one gets the fields as coords, for the effects program's types).
Bytes TempEntityMessage(int type, const std::vector<Field>& fields);
// A temporary entity of the type with plausible values: points inside a room around the
// origin, small counts, the emitter's version, the beam model "progs/bolt.mdl".
Bytes SampleTempEntity(int type);
// Every type that has a payload layout, in the header's order.
std::vector<int> TempEntityTypes();

// The messages one after another.
Bytes Join(const std::vector<Bytes>& parts);

}  // namespace kit
