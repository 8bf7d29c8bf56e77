// The sample game's music: a short tracker module (one pattern, one instrument) under the
// program's own game directory, corvalen/soundtrack/theme.mod, which the sample's game logic
// has each entering player's client play ("playmod theme.mod"). A looped square-wave
// instrument plays a C major figure of sixteen notes, one note every two rows at speed 6
// (0.12 s a row), twice: the pattern's 64 rows last about 7.7 s, and the music then starts
// again from its beginning.
#pragma once

#include <string>
#include <vector>

#include "kit/module.h"

namespace kit {

constexpr const char* kSampleMusicName = "theme.mod";
constexpr int kSampleMusicRows = 64;
constexpr int kSampleMusicSpeed = 6;  // ticks a row, 50 ticks a second

Module SampleMusicModule();
Bytes SampleMusic();
// The periods of its figure's notes in the order they play.
std::vector<int> SampleMusicPeriods();
// Writes it under <own_dir>/soundtrack/ (own_dir: the sample's corvalen).
bool WriteSampleMusic(const std::string& own_dir);

}  // namespace kit
