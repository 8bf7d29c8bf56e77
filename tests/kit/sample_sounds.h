// The sample game's sounds, made with the WAV writer (vy1/sound/...):
//
// - doors/slide.wav: the door's sound when it starts to open or to shut, a rising chirp of
//   0.6 s (300 to 1500 Hz), 16-bit at 22050 Hz, played once;
// - monster/idle.wav: the monster's sound every 3 s, a fading noise burst of 0.3 s, 8-bit at
//   11025 Hz, played once;
// - ambience/hum1.wav: the looping static sound of the first room (right of and ahead of the
//   player's start), a 220 Hz tone of 1 s, 8-bit at 11025 Hz, looped from its cue point at 0;
// - ambience/water1.wav and ambience/wind2.wav: the ambient sounds of the leaves by water and
//   sky (the second room's leaves carry a water level), soft noise, 16-bit with a cue loop and
//   8-bit with a cue and a marked loop;
// - misc/talk.wav and the effect sounds the client loads at start-up (impacts, explosions,
//   lightning, landing, footsteps, heartbeat, sparks): short tones and noise bursts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/wav.h"

namespace kit {

constexpr const char* kSampleDoorSound = "doors/slide.wav";
constexpr const char* kSampleMonsterSound = "monster/idle.wav";
constexpr const char* kSampleHumSound = "ambience/hum1.wav";
constexpr float kSampleHumFrequency = 220.0f;

// Every sound of the sample, by its name under "sound/".
std::vector<std::pair<std::string, Wav>> SampleSounds();
Wav SampleSound(const std::string& name);

// Writes them under <game_dir>/sound/.
bool WriteSampleSounds(const std::string& game_dir);

}  // namespace kit
