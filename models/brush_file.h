// Little-endian reads of map file fields at any alignment (the map loader and its lump
// readers).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/common.h"

static inline int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return LE_Long(v);
}

static inline int16_t ReadI16(const uint8_t* p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return LE_Short(v);
}

static inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(ReadI16(p)); }

static inline float ReadF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return LE_Float(v);
}
