/*
 * Serializes demo blocks into one byte string, each block going through the overload that takes an
 * explicit length.
 */
#include "kit/demo.h"

namespace kit {

// The length changes just the number written; the message follows whole, so a wrong length puts a
// reader out of step.
Bytes DemoBlockBytes(const DemoBlock& block, int32_t length)
{
    Bytes out;
    PutI32(out, length);
    for (float a : block.angles)
        PutF32(out, a);
    PutBytes(out, block.message.data(), block.message.size());
    return out;
}

Bytes DemoBlockBytes(const DemoBlock& block)
{
    return DemoBlockBytes(block, (int32_t)block.message.size());
}

Bytes BuildDemo(const std::vector<DemoBlock>& blocks, const std::string& track)
{
    Bytes out(track.begin(), track.end());
    out.push_back('\n');
    for (const DemoBlock& block : blocks) {
        Bytes b = DemoBlockBytes(block);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace kit
