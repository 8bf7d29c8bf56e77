// Demo file writer: the forced CD track as a text line, then blocks of a 32-bit length, the
// three view angles as floats and the message bytes (all little-endian).
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct DemoBlock {
    float angles[3];
    Bytes message;
};

// One block's bytes; `length` replaces the true length when given (for broken demos).
Bytes DemoBlockBytes(const DemoBlock& block);
Bytes DemoBlockBytes(const DemoBlock& block, int32_t length);

// A whole demo: the header line ("-1" for no forced track) and a newline, then the blocks.
Bytes BuildDemo(const std::vector<DemoBlock>& blocks, const std::string& track = "-1");

}  // namespace kit
