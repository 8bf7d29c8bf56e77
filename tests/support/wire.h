// The bytes of game messages as a server writes them, for byte-for-byte comparisons and for
// scripted servers:
//
//     Wire w;
//     w.B(svc_setview).S(1).Update(ENT_ORIGIN_X, 1).C(16);
#pragma once

#include <cstdint>
#include <string>

#include "client/protocol.h"
#include "kit/kit.h"

struct Wire {
    kit::Bytes bytes;
    Wire& B(int v)
    {
        kit::PutU8(bytes, (uint8_t)v);
        return *this;
    }
    Wire& S(int v)
    {
        kit::PutI16(bytes, (int16_t)v);
        return *this;
    }
    Wire& L(int v)
    {
        kit::PutI32(bytes, v);
        return *this;
    }
    Wire& F(float v)
    {
        kit::PutF32(bytes, v);
        return *this;
    }
    Wire& C(float v) { return S((int)(v * 8)); }  // a coordinate of whole eighths
    Wire& T(const std::string& text)
    {
        kit::PutBytes(bytes, text.c_str(), text.size() + 1);
        return *this;
    }
    Wire& Add(const Wire& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    // An entity update's first bytes: its bits with the chaining bits they need, then the
    // entity number in the width the bits say (a short above 255).
    Wire& Update(uint32_t bits, int number)
    {
        if (number > 255)
            bits |= ENT_LONG_NUMBER;
        bits = EntityUpdateChainBits(bits);
        B((int)((bits & 0xFF) | ENT_UPDATE_MARK));
        if (bits & ENT_MORE_BITS)
            B((int)(bits >> 8 & 0xFF));
        if (bits & ENT_EXTEND1)
            B((int)(bits >> 16 & 0xFF));
        if (bits & ENT_EXTEND2)
            B((int)(bits >> 24 & 0xFF));
        return bits & ENT_LONG_NUMBER ? S(number) : B(number);
    }
};
