// WAV writer (RIFF WAVE, uncompressed PCM): 8- or 16-bit samples, mono or stereo, with an
// optional cue point (a loop start) and an optional marked region (the loop's length), and
// a few sample makers for the sounds tests and the sample game play.
//
//     kit::Wav wav;
//     wav.rate = 11025;
//     wav.samples = kit::ToneSamples(11025, 0.25f, 440.0f, 12000);
//     kit::Bytes file = kit::BuildWav(wav);
#pragma once

#include <vector>

#include "kit/kit.h"

namespace kit {

struct Wav {
    int32_t rate = 11025;
    int bits = 16;         // 8 (unsigned bytes in the file) or 16 (signed little-endian)
    int channels = 1;      // samples hold channels x frames values, interleaved
    int32_t loop_start = -1;   // >= 0: a cue chunk whose first point is this frame
    int32_t loop_length = -1;  // >= 0 (with a cue): a LIST/adtl chunk marking this many frames
    int format = 1;            // 1: PCM; anything else for files that must be refused
    std::vector<int16_t> samples;  // full-scale 16-bit values; 8-bit files keep the high byte
};

// Byte positions of the fields tests break on purpose, in a file BuildWav wrote.
constexpr size_t kWavFormatAt = 20, kWavChannelsAt = 22, kWavRateAt = 24, kWavBitsAt = 34;

Bytes BuildWav(const Wav& wav);

// A sine tone of the given length, frequency and peak.
std::vector<int16_t> ToneSamples(int32_t rate, float seconds, float frequency, int16_t peak);
// A tone that slides from one frequency to another (a chirp: easy to find by correlation).
std::vector<int16_t> ChirpSamples(int32_t rate, float seconds, float from, float to, int16_t peak);
// Seeded white noise, shaped by a linear fade-out when asked.
std::vector<int16_t> NoiseSamples(int32_t rate, float seconds, int16_t peak, uint32_t seed, bool fade_out);

}  // namespace kit
