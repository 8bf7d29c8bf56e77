// The mixer on the test's ring: the numbers a channel paints, loops and one-shot ends inside a
// block, the block and run boundaries, and volumes far outside the usual range.
#include "sound/sound_fixture.h"

#include <climits>
#include <limits>

#include "client/client.h"

namespace {

std::vector<int> Constant(int n, int value)
{
    return std::vector<int>((size_t)n, value);
}

std::vector<int> Ramp(int n, int step = 1)
{
    std::vector<int> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = i * step;
    return v;
}

}  // namespace

using MixerTest = SoundTest;

// An unplaced channel at volume 1 has the volume 255 on both sides; the output volume 1 is
// the master 256.
TEST_F(MixerTest, WhatOneOrTwoChannelsPaint)
{
    struct Case {
        const char* what;
        int width, sample, copies, expected;
    } cases[] = {
        {"a 16-bit 1000", 2, 1000, 1, 996},      // 1000 x 255 >> 8
        {"an 8-bit +64", 1, 64, 1, 15872},       // row 31 of the table: 31 x 64 x 8
        {"an 8-bit -128", 1, -128, 1, -31744},
        {"two 16-bit 30000", 2, 30000, 2, 32767},  // 2 x 29882, clipped
        {"two 16-bit -30000", 2, -30000, 2, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S_SilenceAll(0);
        Cache_Flush_f();
        snd_num_sfx = 0;
        snd_paint_time = 0;
        sfx_t* sfx = MakeSound("steady.wav", c.width, Constant(4000, c.sample));
        for (int i = 0; i < c.copies; i++)
            ASSERT_NE(PlayUnplaced(sfx), nullptr);
        S_MixChannels(100);
        for (int f : {0, 50, 99}) {
            EXPECT_EQ(Left(f), c.expected) << f;
            EXPECT_EQ(Right(f), c.expected) << f;
        }
        EXPECT_EQ(Left(100), 0);  // not painted yet
    }
}

TEST_F(MixerTest, ALoopingSoundStartsOverInsideTheBlock)
{
    // 100 samples, looping from 40: within one 300-frame block the loop runs 0..99, 40..99, ...
    sfx_t* sfx = MakeSound("loop.wav", 2, Ramp(100, 10), 40);
    SoundChannel* ch = PlayUnplaced(sfx);
    ASSERT_NE(ch, nullptr);
    S_MixChannels(300);
    for (int f = 0; f < 300; f++) {
        const int index = f < 100 ? f : 40 + (f - 100) % 60;
        ASSERT_EQ(Left(f), index * 10 * 255 >> 8) << f;
    }
    EXPECT_EQ(ch->sfx, sfx);
    EXPECT_EQ(ch->position, 40 + 200 % 60);
    EXPECT_EQ(ch->end_time, 300 + 60 - 200 % 60);
}

TEST_F(MixerTest, AOneShotSoundEndsInsideTheBlockAndFreesItsChannel)
{
    sfx_t* sfx = MakeSound("once.wav", 1, Constant(100, 100));
    SoundChannel* ch = PlayUnplaced(sfx);
    ASSERT_NE(ch, nullptr);
    S_MixChannels(300);
    EXPECT_EQ(Left(99), 31 * 100 * 8);
    for (int f = 100; f < 300; f++)
        ASSERT_EQ(Left(f), 0) << f;
    EXPECT_EQ(ch->sfx, nullptr);
}

// The paint buffer is cleared only for the frames of each block, so after a mix of 5000
// frames its first 904 frames hold the last block and the rest the second one.
TEST_F(MixerTest, AMixOf5000FramesIsPaintedInBlocksOf2048_2048And904)
{
    sfx_t* sfx = MakeSound("ramp.wav", 2, Ramp(6000, 4));
    ASSERT_NE(PlayUnplaced(sfx), nullptr);
    S_MixChannels(5000);
    EXPECT_EQ(snd_paint_time, 5000);
    auto painted = [](int frame) { return frame * 4 * 255 >> 8; };
    EXPECT_EQ(paint_buffer[0].left, painted(4096));
    EXPECT_EQ(paint_buffer[903].left, painted(4999));
    EXPECT_EQ(paint_buffer[904].left, painted(2048 + 904));
    EXPECT_EQ(paint_buffer[2047].left, painted(4095));
    EXPECT_EQ(Left(4999), painted(4999));
}

TEST_F(MixerTest, TheOutputIsWrittenInRunsThatStopAtTheRingsEnd)
{
    for (int16_t& v : ring)
        v = 0x777;
    snd_paint_time = 16000;
    sfx_t* sfx = MakeSound("steady.wav", 2, Constant(4000, 1000));
    ASSERT_NE(PlayUnplaced(sfx), nullptr);
    S_MixChannels(17000);
    EXPECT_EQ(Left(15999), 0x777);
    for (int f : {16000, 16383, 0, 615})
        EXPECT_EQ(Left(f), 996) << f;
    EXPECT_EQ(Left(616), 0x777);
}

// A channel whose pass ended before the time the mixer paints from (or a loop with no
// samples) must not stop the time from advancing.
TEST_F(MixerTest, AnEndAtOrBeforeThePaintTimeAndAnEmptyLoopNeverHang)
{
    sfx_t* late = MakeSound("late.wav", 2, Ramp(100, 10), 40);
    SoundChannel* ch = PlayUnplaced(late);
    ASSERT_NE(ch, nullptr);
    snd_paint_time = 500;
    ch->end_time = 450;  // already past
    S_MixChannels(600);
    EXPECT_EQ(snd_paint_time, 600);
    EXPECT_EQ(Left(500), 400 * 255 >> 8);  // started over at its loop start
    EXPECT_EQ(ch->sfx, late);

    sfx_t* empty_loop = MakeSound("empty.wav", 2, Constant(50, 1000), 50);
    SoundChannel* stuck = PlayUnplaced(empty_loop);
    ASSERT_NE(stuck, nullptr);
    S_MixChannels(800);
    EXPECT_EQ(snd_paint_time, 800);
    EXPECT_EQ(stuck->sfx, nullptr);
}

// Merged static channels carry volumes far above 255; a 16-bit sample times such a volume,
// and a sum times a large output volume, need more than 32 bits.
TEST_F(MixerTest, LargeVolumesAndSumsClipInsteadOfOverflowing)
{
    sfx_t* sfx = MakeSound("loud.wav", 2, Constant(4000, 30000), 0);
    SoundChannel* ch = PlayUnplaced(sfx);
    ASSERT_NE(ch, nullptr);
    snd_paint_time = 0;
    ch->left_volume = 100000;
    ch->right_volume = 50000;
    cvars.Set(volume, 4);
    S_MixChannels(10);
    EXPECT_EQ(Left(5), 32767);
    EXPECT_EQ(Right(5), 32767);

    // An 8-bit channel is clamped to 255 in the channel itself, and below at 0.
    sfx_t* bytes = MakeSound("bytes.wav", 1, Constant(4000, 100), 0);
    SoundChannel* b = PlayUnplaced(bytes);
    ASSERT_NE(b, nullptr);
    ch->sfx = nullptr;
    b->left_volume = 5000;
    b->right_volume = -40;
    cvars.Set(volume, 1);
    S_MixChannels(20);
    EXPECT_EQ(b->left_volume, 255);
    EXPECT_EQ(b->right_volume, 0);
    EXPECT_EQ(Left(15), 31 * 100 * 8);
    EXPECT_EQ(Right(15), 0);
}

// Volumes from game logic, a command or a short message may be negative: no channel ever
// gets one, so the 8-bit table is never indexed outside its rows.
TEST_F(MixerTest, NegativeVolumesGiveSilentChannels)
{
    sfx_t* sfx = MakeSound("bytes.wav", 1, Constant(4000, 100), 0);
    const float origin[3] = {0, 0, 0};
    S_PlaySoundAt(cl.view_entity, 0, sfx, origin, -1.0f, 1);
    S_PlaySoundAt(cl.view_entity, 0, sfx, origin, std::numeric_limits<float>::quiet_NaN(), 1);
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++)
        EXPECT_EQ(snd_channels[i].sfx, nullptr) << i;

    // A static sound of the view entity (entity 0 before the server names the view) copies its
    // volume unplaced: a byte read past the message's end (-1) plays as 0.
    cl.view_entity = 0;
    S_AddStaticSound(sfx, origin, -1, 64);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL].master_volume, 0);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL].left_volume, 0);
    S_MixChannels(100);
    EXPECT_EQ(Left(50), 0);
}

TEST_F(MixerTest, AMonoEightBitOutputTakesTheLeftSumsOffsetTo128)
{
    std::vector<uint8_t> bytes(16384, 0);
    descriptor.channels = 1;
    descriptor.sample_bits = 8;
    descriptor.samples = 16384;
    descriptor.buffer = bytes.data();
    sfx_t* sfx = MakeSound("steady.wav", 2, Constant(4000, 10000));
    const float origin[3] = {0, -100, 0};  // to the right: on a one-channel output both sides are alike
    S_PlaySoundAt(7, 0, sfx, origin, 1, 0);
    S_MixChannels(100);
    EXPECT_EQ(bytes[10], (10000 * 255 >> 8 >> 8) + 128);
    EXPECT_EQ(bytes[99], bytes[10]);
    EXPECT_EQ(bytes[100], 0);
}
