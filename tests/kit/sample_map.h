// The sample game's map (maps/start.bsp): two rooms joined by a corridor with a door, a step
// up to a ledge, a shallow pool and the player's start.
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleMap();

}  // namespace kit
