// Maps for the sample game's logic (kit/sample_progs.h) whose sign-on data or welcome is
// more than one reliable message holds: a large room with the spawn point in its south half
// and, in its north half, many entities of the monster model (misc_fan: an engine class that
// takes the model named by its model_path: a modelled entity, sent with a baseline each), many
// static models (misc_model: sent as static entities), or many ambient sounds of long names
// (play_ambient: every name precached and sent in the welcome's sound list).
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

enum class Crowd { Entities, Statics, Sounds };

// A map of count things of the kind.
Bytes CrowdedMap(Crowd kind, int count);

// The sound names of a Sounds map of that count, of lengths that differ by one at most,
// together (with their terminators) total_bytes long.
std::vector<std::string> LongSoundNames(int count, int total_bytes);

// The bytes the sound names of a Sounds map take in the welcome's sound list.
constexpr int kCrowdedSoundListBytes = 8120;

}  // namespace kit
