// The sample game's map (maps/start.bsp): two rooms joined by a corridor with a door (submodel
// 1), a step up to a ledge, a lift (submodel 2) and a spark fountain by the corridor in the
// first room, a shallow pool under an opening to the sky and a monster in the second, and the
// player's start.
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleMap();

}  // namespace kit
