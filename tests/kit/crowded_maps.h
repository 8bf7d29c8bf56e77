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

// A map of count things of the kind; the names of a Sounds map take sound_list_bytes of the
// welcome's sound list (LongSoundNames; a name holds at least 23 characters).
Bytes CrowdedMap(Crowd kind, int count, int sound_list_bytes = 0);

// The sound names of a Sounds map of that count, of lengths that differ by one at most,
// together (with their terminators) total_bytes long.
std::vector<std::string> LongSoundNames(int count, int total_bytes);

// A server information message of this length and more than its welcome's other messages
// (the print before it and the three after it) is too long for one reliable message with
// them, and short enough alone. The names of a Sounds map take these bytes less what the
// server information of the same map without them takes (its other model and sound names).
constexpr int kCrowdedServerInfoLength = 8188 - 20;

}  // namespace kit
