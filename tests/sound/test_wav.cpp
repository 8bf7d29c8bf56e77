// WAV files as the loader reads them: conversion to the output rate and width, loop points,
// and malformed files refused or played within their samples.
#include "sound/sound_fixture.h"

#include <functional>

#include "client/client.h"
#include "core/host.h"
#include "kit/sample_sounds.h"
#include "support/console_capture.h"

namespace {

// The offset of a chunk's tag in a file BuildWav wrote (its chunks walked from the list's
// start); npos when it has none.
size_t ChunkAt(const kit::Bytes& file, const char* tag)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t length = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | (uint32_t)file[at + 7] << 24;
        if (!memcmp(&file[at], tag, 4))
            return at;
        at += 8 + ((length + 1) & ~1u);
    }
    return std::string::npos;
}

kit::Wav Tone(int32_t rate, int bits, int frames, int32_t loop_start = -1, int32_t loop_length = -1)
{
    kit::Wav wav;
    wav.rate = rate;
    wav.bits = bits;
    wav.samples.resize((size_t)frames);
    for (int i = 0; i < frames; i++)
        wav.samples[(size_t)i] = (int16_t)((i % 50) * 600 - 15000);
    wav.loop_start = loop_start;
    wav.loop_length = loop_length;
    return wav;
}

int Sample16(const SoundCache* sc, int i)
{
    int16_t v;
    memcpy(&v, sc->data + (size_t)i * 2, 2);
    return v;
}

}  // namespace

using WavTest = SoundTest;

TEST_F(WavTest, SamplesAreConvertedToTheOutputRateAndWidth)
{
    // 8-bit at the output rate, stored 8-bit: the direct path, bytes offset to signed.
    cvars.Set(loadas8bit, 1);
    kit::Wav bytes = Tone(11025, 8, 3);
    bytes.samples = {-32768, 0, 32767};  // the file holds 0x00, 0x80, 0xFF
    SoundCache* sc = LoadFile("direct.wav", kit::BuildWav(bytes));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->width, 1);
    EXPECT_EQ((int8_t)sc->data[0], -128);
    EXPECT_EQ((int8_t)sc->data[1], 0);
    EXPECT_EQ((int8_t)sc->data[2], 127);

    // A 16-bit file stored 8-bit keeps the high byte.
    kit::Wav high = Tone(11025, 16, 2);
    high.samples = {0x1234, -0x1234};
    sc = LoadFile("high.wav", kit::BuildWav(high));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->width, 1);
    EXPECT_EQ((int8_t)sc->data[0], 0x12);
    EXPECT_EQ((int8_t)sc->data[1], (-0x1234) >> 8);
    cvars.Set(loadas8bit, 0);

    // 22050 Hz at 11025 keeps every second sample; the loop start 1001 becomes 500.
    kit::Wav fast = Tone(22050, 16, 3000, 1001);
    sc = LoadFile("fast.wav", kit::BuildWav(fast));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->length, 1500);
    EXPECT_EQ(sc->loop_start, 500);
    EXPECT_EQ(sc->rate, 11025);
    EXPECT_EQ(sc->width, 2);
    for (int i : {0, 1, 777, 1499})
        EXPECT_EQ(Sample16(sc, i), fast.samples[(size_t)i * 2]) << i;

    // 8-bit at 5512 Hz on a 11025 Hz output: each sample twice, widened to 16 bits.
    kit::Wav slow = Tone(5512, 8, 100);
    sc = LoadFile("slow.wav", kit::BuildWav(slow));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->length, 200);
    EXPECT_EQ(sc->width, 1);
    EXPECT_EQ((int8_t)sc->data[41], slow.samples[20] >> 8);

    // A cue without a marked region loops from the cue to the end; a marked region sets the
    // length; without a cue the sound plays once.
    sc = LoadFile("cue.wav", kit::BuildWav(Tone(11025, 16, 400, 100)));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->loop_start, 100);
    EXPECT_EQ(sc->length, 400);
    sc = LoadFile("mark.wav", kit::BuildWav(Tone(11025, 16, 400, 100, 200)));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->loop_start, 100);
    EXPECT_EQ(sc->length, 300);
    sc = LoadFile("once.wav", kit::BuildWav(Tone(11025, 16, 400)));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->loop_start, -1);
}

// Every file of the table is either refused or loaded with samples and a loop inside what
// it holds; each one that loads is then mixed for a while, looping where it loops.
TEST_F(WavTest, MalformedFilesAreRefusedOrPlayWithinTheirSamples)
{
    struct Case {
        const char* what;
        std::function<kit::Bytes()> file;
        int length;  // -1: refused
        int loop_start;
        const char* printed;  // part of what the console shows (developer messages on)
    } cases[] = {
        {"4 bits per sample (width 0)", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 8, 100));
             f[kit::kWavBitsAt] = 4;
             return f;
         }, -1, 0, "has 4 bits per sample"},
        {"24 bits per sample", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             f[kit::kWavBitsAt] = 24;
             return f;
         }, -1, 0, "has 24 bits per sample"},
        {"rate 0", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             kit::PatchI32(f, kit::kWavRateAt, 0);
             return f;
         }, -1, 0, "has a rate of 0"},
        {"a negative rate", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             kit::PatchI32(f, kit::kWavRateAt, -11025);
             return f;
         }, -1, 0, "has a rate of -11025"},
        {"data said to run past the file's end", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             kit::PatchI32(f, ChunkAt(f, "data") + 4, 100000);
             return f;
         }, 100, -1, ""},
        {"a file cut inside its data", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100, 10));
             f.resize(f.size() - 51);  // 74 whole samples and half of one are left
             return f;
         }, 74, 10, ""},
        {"a negative cue", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100, 10));
             kit::PatchI32(f, ChunkAt(f, "cue ") + 32, -5);
             return f;
         }, -1, 0, "has a cue point before its samples"},
        {"a cue past the samples", [] { return kit::BuildWav(Tone(11025, 16, 100, 100)); }, -1, 0,
         "has a cue point past its samples"},
        {"a cue with an empty data chunk", [] { return kit::BuildWav(Tone(11025, 16, 0, 0)); }, -1, 0,
         "has a cue point past its samples"},
        {"a cue on the last sample that rounds to the length", [] {
             return kit::BuildWav(Tone(22050, 16, 1001, 1000));
         }, 500, 499, ""},
        {"a marked loop longer than the data", [] { return kit::BuildWav(Tone(11025, 16, 100, 10, 500)); }, -1,
         0, "Sound bad.wav has a bad loop length\n"},
        {"a marked loop of negative length", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100, 10, 50));
             kit::PatchI32(f, ChunkAt(f, "LIST") + 24, -50);
             return f;
         }, -1, 0, "has a bad loop length"},
        {"a stereo file", [] {
             kit::Wav w = Tone(11025, 16, 100);
             w.channels = 2;
             return kit::BuildWav(w);
         }, -1, 0, "bad.wav is a stereo sample\n"},
        {"not PCM", [] {
             kit::Wav w = Tone(11025, 16, 100);
             w.format = 3;
             return kit::BuildWav(w);
         }, -1, 0, "Microsoft PCM format only\n"},
        {"not a RIFF file", [] { return kit::Bytes(64, 'x'); }, -1, 0, "Missing RIFF/WAVE chunks\n"},
        {"a format chunk cut by the file's end", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             f.resize(30);
             return f;
         }, -1, 0, "Missing fmt chunk\n"},
        {"a chunk whose length reaches past 2 GB", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             kit::PatchI32(f, 16, 0x7FFFFFF0);  // the format chunk's length
             return f;
         }, -1, 0, "Missing data chunk\n"},
        {"a negative chunk length", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100));
             kit::PatchI32(f, 16, -8);
             return f;
         }, -1, 0, "Missing fmt chunk\n"},
        {"a cue chunk cut short", [] {
             kit::Bytes f = kit::BuildWav(Tone(11025, 16, 100, 10));
             f.resize(ChunkAt(f, "cue ") + 20);
             return f;
         }, -1, 0, "Missing data chunk\n"},
    };
    cvars.Set(developer, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S_SilenceAll(0);
        Cache_Flush_f();
        snd_num_sfx = 0;
        SoundCache* sc = nullptr;
        const std::string printed = CaptureConsole([&] { sc = LoadFile("bad.wav", c.file()); });
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        if (c.length < 0) {
            EXPECT_EQ(sc, nullptr);
            continue;
        }
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(sc->length, c.length);
        EXPECT_EQ(sc->loop_start, c.loop_start);
        ASSERT_NE(PlayUnplaced(S_FindName("bad.wav")), nullptr);
        S_MixChannels(snd_paint_time + 20000);
    }
}

// A block that could never fit between the hunk's ends fails the load with a line instead
// of ending the program; the file is sized by its sample count and a rate of 1 Hz.
TEST_F(WavTest, ASoundTooLargeForTheCacheIsRefused)
{
    kit::Wav wav = Tone(1, 8, 20000);
    std::string printed;
    SoundCache* sc = nullptr;
    printed = CaptureConsole([&] { sc = LoadFile("huge.wav", kit::BuildWav(wav)); });
    EXPECT_EQ(sc, nullptr);
    EXPECT_EQ(printed, "S_LoadSoundData: huge.wav is too large to load\n");
}

// The fixed-point walk through the input passes 2^31 after 2^23 output samples at a step of
// 1: 9 million samples of 22050 Hz at 11025 keep every second one to the end.
TEST_F(WavTest, LongSoundsAreConvertedToTheirEnd)
{
    kit::Wav wav;
    wav.rate = 22050;
    wav.bits = 8;
    wav.samples.resize(9000000);
    for (size_t i = 0; i < wav.samples.size(); i++)
        wav.samples[i] = (int16_t)(((int)(i % 251) - 125) * 256);
    SoundCache* sc = LoadFile("long.wav", kit::BuildWav(wav));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->length, 4500000);
    EXPECT_EQ(sc->width, 1);
    for (int i : {0, 4194303, 4194304, 4499999})
        EXPECT_EQ((int8_t)sc->data[i], wav.samples[(size_t)i * 2] >> 8) << i;
}

// A missing file is looked for each time it is needed (the mixer asks every block) and
// reported once.
TEST_F(WavTest, AMissingSoundIsReportedOnce)
{
    sfx_t* sfx = S_FindName("nowhere.wav");
    std::string printed = CaptureConsole([&] {
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(S_LoadSoundData(sfx), nullptr);
        snd_channels[0].sfx = sfx;
        snd_channels[0].left_volume = snd_channels[0].right_volume = 100;
        S_MixChannels(10000);
    });
    EXPECT_EQ(printed, "Couldn't load sound/nowhere.wav\n");
    // Once it is there it loads.
    ASSERT_TRUE(kit::WriteFile(GameDir() + "/sound/nowhere.wav", kit::BuildWav(Tone(11025, 8, 10))));
    EXPECT_NE(S_LoadSoundData(sfx), nullptr);
}

// The sample's sounds (the WAV harness's seeds among them) load as they were written.
TEST_F(WavTest, EverySoundOfTheSampleLoads)
{
    for (const auto& [name, wav] : kit::SampleSounds()) {
        SCOPED_TRACE(name);
        SoundCache* sc = LoadFile(name, kit::BuildWav(wav));
        ASSERT_NE(sc, nullptr);
        const int step = wav.rate / 11025;  // 1 or 2
        EXPECT_EQ(sc->length, (int)wav.samples.size() / step);
        EXPECT_EQ(sc->loop_start, wav.loop_start < 0 ? -1 : wav.loop_start / step);
        EXPECT_EQ(sc->width, wav.bits / 8);
    }
}
