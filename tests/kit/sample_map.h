// The sample game's map (maps/start.bsp): two rooms joined by a corridor with a door (submodel
// 1), a step up to a ledge and a lift (submodel 2) in the first room, a shallow pool under an
// opening to the sky and a monster in the second, and the player's start; the second room's
// leaves carry a water ambient level.
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleMap();

}  // namespace kit
