// The sample game's maps.
// - maps/start.bsp, the first level: two rooms joined by a corridor with a door (submodel 1),
//   a step up to a ledge, a lift (submodel 2) and a spark fountain by the corridor in the
//   first room, a shallow pool under an opening to the sky and a monster in the second
//   (its leaves carry a water ambient level), and an exit to the hall in the second
//   room's east wall (a level-changing trigger, submodel 3). Four player starts in the first
//   room, at 0 0, 0 128, 0 -128 and -96 0 (each 24 above the floor, facing east); a single
//   player begins at the first.
// - maps/hall.bsp, the second level: one hall with four pillars, four player starts at its
//   west end (-320 0, -320 64, -320 -64, -256 0) and an exit back to the first level in its
//   east wall (submodel 1).
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleMap();
Bytes SampleHallMap();

}  // namespace kit
