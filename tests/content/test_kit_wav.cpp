// The WAV writer: the chunk layout a PCM reader walks, with the cue point and the marked
// loop where such readers look for them.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/wav.h"

namespace {

int32_t I32(const kit::Bytes& b, size_t at)
{
    return static_cast<int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// The offset of the first chunk with the tag, walking from the RIFF list's start; -1 if none.
long FindChunk(const kit::Bytes& b, const char* tag)
{
    size_t at = 12;
    while (at + 8 <= b.size()) {
        if (std::memcmp(&b[at], tag, 4) == 0)
            return static_cast<long>(at);
        at += 8 + ((static_cast<size_t>(I32(b, at + 4)) + 1) & ~size_t{1});
    }
    return -1;
}

TEST(KitWav, ChunksFieldsAndLoopMarks)
{
    kit::Wav wav;
    wav.rate = 22050;
    wav.bits = 8;
    wav.samples = {-32768, 0, 32767, 256};
    wav.loop_start = 1;
    wav.loop_length = 2;
    kit::Bytes b = kit::BuildWav(wav);

    ASSERT_EQ(0, std::memcmp(b.data(), "RIFF", 4));
    EXPECT_EQ(static_cast<int32_t>(b.size()) - 8, I32(b, 4));
    ASSERT_EQ(0, std::memcmp(&b[8], "WAVE", 4));
    EXPECT_EQ(1, b[kit::kWavFormatAt]);
    EXPECT_EQ(1, b[kit::kWavChannelsAt]);
    EXPECT_EQ(22050, I32(b, kit::kWavRateAt));
    EXPECT_EQ(8, b[kit::kWavBitsAt]);

    long cue = FindChunk(b, "cue ");
    ASSERT_GE(cue, 0);
    EXPECT_EQ(1, I32(b, static_cast<size_t>(cue) + 32));  // the first point's sample offset
    long list = FindChunk(b, "LIST");
    ASSERT_GT(list, cue);
    EXPECT_EQ(2, I32(b, static_cast<size_t>(list) + 24));
    EXPECT_EQ(0, std::memcmp(&b[static_cast<size_t>(list) + 28], "mark", 4));

    long data = FindChunk(b, "data");
    ASSERT_GT(data, list);
    ASSERT_EQ(4, I32(b, static_cast<size_t>(data) + 4));
    const uint8_t* s = &b[static_cast<size_t>(data) + 8];
    EXPECT_EQ(0x00, s[0]);
    EXPECT_EQ(0x80, s[1]);
    EXPECT_EQ(0xFF, s[2]);
    EXPECT_EQ(0x81, s[3]);
}

TEST(KitWav, SixteenBitWithoutLoopHasNoCue)
{
    kit::Wav wav;
    wav.samples = kit::ToneSamples(11025, 0.01f, 1000.0f, 1000);
    kit::Bytes b = kit::BuildWav(wav);
    EXPECT_EQ(-1, FindChunk(b, "cue "));
    long data = FindChunk(b, "data");
    ASSERT_GE(data, 0);
    EXPECT_EQ(static_cast<int32_t>(wav.samples.size() * 2), I32(b, static_cast<size_t>(data) + 4));
    EXPECT_EQ(110u, wav.samples.size());
}

}  // namespace
