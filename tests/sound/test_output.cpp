// The sound clock and the output: the simulated output driven by the host's clock, how far
// the mixer paints ahead, the clock's restart, and the SDL device (its dummy driver) fed
// whole painted blocks, paused and resumed with the window.
#include "sound/sound_fixture.h"

#include <cstdlib>
#include <limits>

#include "client/client.h"
#include "core/common.h"
#include "core/host.h"
#include "render/render.h"
#include "support/console_capture.h"

namespace {

void SetArgs(std::vector<const char*> args)
{
    static std::vector<const char*> kept;
    kept = std::move(args);
    kept.insert(kept.begin(), "");
    COM_InitArgs((int)kept.size(), kept.data());
}

}  // namespace

using OutputTest = SoundTest;

TEST_F(OutputTest, TheSimulatedOutputFollowsTheHostsClock)
{
    const double saved = host_real_clock;
    host_real_clock = snd_simulated_start = 100;
    sfx_t* sfx = MakeSound("steady.wav", 2, std::vector<int>(400, 1000), 0);
    ASSERT_NE(PlayUnplaced(sfx), nullptr);

    // A tenth of a second at 11025 Hz, painted a tenth ahead.
    host_real_clock = 100.1;
    S_UpdateMix();
    EXPECT_EQ(snd_play_time, 1102);
    EXPECT_EQ(snd_paint_time, 1102 + 1102);
    EXPECT_EQ(Left(2203), 996);
    EXPECT_EQ(Left(2204), 0);

    // Three seconds in frames of 50 ms: the ring (16384 frames) wraps twice.
    for (int i = 1; i <= 58; i++) {
        host_real_clock = 100.1 + 0.05 * i;
        S_UpdateMix();
    }
    EXPECT_EQ(snd_buffer_wraps, 2);
    EXPECT_EQ(snd_play_time, (int)(3.0 * 11025 + 1e-6));
    EXPECT_EQ(snd_paint_time, snd_play_time + 1102);

    // _snd_mixahead from a config file may be anything: never behind the play position, never
    // more than one buffer ahead.
    for (float ahead : {std::numeric_limits<float>::quiet_NaN(), -5.0f, 1e30f}) {
        SCOPED_TRACE(ahead);
        cvars.Set(_snd_mixahead, ahead);
        host_real_clock += 0.05;
        S_UpdateMix();
        EXPECT_GE(snd_paint_time, snd_play_time);
        EXPECT_LE(snd_paint_time, snd_play_time + 16384);
    }
    host_real_clock = saved;
}

// When the ring wraps with the paint time past 2^30 frames, the clock starts over with every
// sound stopped, before the frame counts can overflow.
TEST_F(OutputTest, TheClockRestartsBeforeItOverflows)
{
    const double saved = host_real_clock;
    host_real_clock = snd_simulated_start = 10;
    sfx_t* sfx = MakeSound("steady.wav", 2, std::vector<int>(400, 1000), 0);
    ASSERT_NE(PlayUnplaced(sfx), nullptr);
    snd_paint_time = 0x40000001;
    snd_old_position = 30000;
    snd_buffer_wraps = 65536;
    host_real_clock = 10.01;
    S_UpdateMix();
    EXPECT_EQ(snd_buffer_wraps, 0);
    EXPECT_EQ(snd_paint_time, 16384);
    EXPECT_EQ(snd_play_time, 110);
    for (int i = NUM_AMBIENTS; i < MAX_CHANNELS; i++)
        ASSERT_EQ(snd_channels[i].sfx, nullptr) << i;
    host_real_clock = saved;
}

// The device: opened at the -sndspeed rate, bounded; fed only blocks the mixer has painted,
// at most 8 waiting; its play position counts what it consumed. Its dummy driver plays at
// the wall clock's pace, so the device is held paused while the queue is looked at.
TEST_F(OutputTest, TheDeviceIsFedWholePaintedBlocks)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    snd_simulated = 0;
    struct Rate {
        const char* arg;
        int rate;
        const char* printed;
    } rates[] = {
        {"22050", 22050, ""},
        {"44100", 44100, ""},
        {"5", 8000, "-sndspeed 5 is out of range: 8000 is used\n"},
        {"1000000", 96000, "-sndspeed 1000000 is out of range: 96000 is used\n"},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.arg);
        SetArgs({"-sndspeed", r.arg});
        int opened = 0;
        const std::string printed = CaptureConsole([&] { opened = SNDDMA_OpenDevice(); });
        ASSERT_EQ(opened, 1) << printed;
        EXPECT_NE(printed.find(r.printed), std::string::npos) << printed;
        EXPECT_EQ(shm->rate, r.rate);
        EXPECT_EQ(shm->channels, 2);
        EXPECT_EQ(shm->sample_bits, 16);
        EXPECT_EQ(shm->samples, 32768);
        SNDDMA_CloseDevice();
    }

    SetArgs({});
    ASSERT_EQ(SNDDMA_OpenDevice(), 1);
    EXPECT_EQ(shm->rate, 11025);
    SNDDMA_BlockSound();  // paused, its queue dropped
    EXPECT_EQ(snd_block_count, 1);
    snd_block_count = 0;  // the mixer runs; the device stays paused

    snd_paint_time = 0;
    S_ClearBuffer();
    sfx_t* sfx = MakeSound("steady.wav", 2, std::vector<int>(400, 1000), 0);
    ASSERT_NE(PlayUnplaced(sfx), nullptr);
    S_MixChannels(1000);
    SNDDMA_QueueBlocks();
    EXPECT_EQ(snd_sent_frames, 768);  // three whole blocks; the rest waits for its paint
    EXPECT_EQ(SNDDMA_PlayPosition(), 0);
    S_MixChannels(6000);
    SNDDMA_QueueBlocks();
    EXPECT_EQ(snd_sent_frames, 2048);  // eight blocks wait
    EXPECT_EQ(SNDDMA_PlayPosition(), 0);

    // Blocking drops the queue: all that was handed counts as played.
    SNDDMA_BlockSound();
    EXPECT_EQ(SNDDMA_PlayPosition(), 2048 * 2);
    // The count never goes below 0: two unblocks after one block leave it ready to pause again.
    SNDDMA_UnblockSound();
    SNDDMA_UnblockSound();
    EXPECT_EQ(snd_block_count, 0);

    // A clear starts the handing over at the paint time.
    S_ClearBuffer();
    EXPECT_EQ(snd_sent_frames, 6000);
    SNDDMA_CloseDevice();
    shm = &descriptor;
    snd_simulated = 1;
}

// The window's first activation unblocks a device that was never blocked; the first loss of
// focus must still pause it, and nothing mixes until the focus comes back.
TEST_F(OutputTest, TheSoundPausesOnTheFirstFocusLoss)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    snd_simulated = 0;
    SetArgs({});
    ASSERT_EQ(SNDDMA_OpenDevice(), 1);
    VID_OnActivate(1, 0);
    EXPECT_EQ(snd_block_count, 0);
    VID_OnActivate(0, 0);
    EXPECT_EQ(snd_block_count, 1);
    const int painted = snd_paint_time;
    const float zero[3] = {0, 0, 0};
    S_FrameUpdate(zero, zero, zero, zero);
    S_MixDuringLoad();
    EXPECT_EQ(snd_paint_time, painted);
    VID_OnActivate(1, 0);
    EXPECT_EQ(snd_block_count, 0);
    S_FrameUpdate(zero, zero, zero, zero);
    EXPECT_GT(snd_paint_time, painted);
    SNDDMA_CloseDevice();
    shm = &descriptor;
    snd_simulated = 1;
}
