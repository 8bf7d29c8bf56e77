// The sample game's map (maps/start.bsp): two rooms joined by a corridor with a door, a step
// up to a ledge, a shallow pool under an opening to the sky, and the player's start.
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleMap();

}  // namespace kit
