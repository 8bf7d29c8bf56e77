// What the server-message harness and its seeds share: the level the client loads (a room
// with one brush entity, and the player's model), and server messages of every number.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"

namespace fuzz {

// The level's files: game path and contents.
std::vector<std::pair<std::string, kit::Bytes>> ServerMessageLevel();

// Seed streams: a whole sign-on and game of the level, and single messages after its server
// information.
std::vector<std::pair<std::string, kit::Bytes>> ServerMessageSeeds();

}  // namespace fuzz
