// Tracker module writer: a four-channel ProTracker-style module ("M.K.") with one pattern
// and one instrument, the smallest kind of music file the module player reads.
//
//     kit::Module song;
//     song.sample = kit::SquareCycle(32, 100);
//     song.loop_start = 0;
//     song.loop_length = 32;
//     song.notes = {{0, 0, kit::kModPeriodC2}, {4, 0, kit::kModPeriodE2}};
//     kit::Bytes file = kit::BuildModule(song);
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// Amiga periods of the middle octave: C, D, E, F, G, A, B, and the next C.
constexpr int kModPeriodC2 = 428, kModPeriodD2 = 381, kModPeriodE2 = 339, kModPeriodF2 = 320,
              kModPeriodG2 = 285, kModPeriodA2 = 254, kModPeriodB2 = 226, kModPeriodC3 = 214;
// Effects used by the kit: pattern break (D), set speed (F).
constexpr int kModEffectBreak = 0xD, kModEffectSpeed = 0xF;
constexpr int kModRows = 64, kModChannels = 4;
constexpr size_t kModHeaderSize = 1084;  // title, 31 instruments, order table, "M.K."

struct ModNote {
    int row;
    int channel;
    int period;          // 0: no note
    int instrument = 1;  // 0: none, 1: the module's instrument
    int effect = 0;
    int param = 0;
};

struct Module {
    std::string title = "kit module";
    std::string instrument_name = "kit instrument";
    std::vector<int8_t> sample;  // signed 8-bit, an even number of bytes
    int volume = 64;             // 0..64
    int loop_start = 0;          // bytes; even
    int loop_length = 0;         // bytes; 0 for a sample played once
    std::vector<ModNote> notes;  // in the one pattern
};

Bytes BuildModule(const Module& module);

// One cycle of a square wave of the given length and peak, repeated to make a looped tone.
std::vector<int8_t> SquareCycle(int length, int peak);

// The sample rate (Hz) at which the player plays a sample for a period: the NTSC clock
// divided by twice the period.
double ModPeriodRate(int period);

}  // namespace kit
