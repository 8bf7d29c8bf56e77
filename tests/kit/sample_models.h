// The sample game's models: the player (progs/player.mdl: a first-generation model, a
// standing frame and four running frames, one skin), a monster (progs/monster.mdl: a
// standing frame group of two poses and a walking frame, one skin) and a light sprite
// (progs/s_light.spr: one round glow with see-through corners).
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SamplePlayerModel();
Bytes SampleMonsterModel();
Bytes SampleLightSprite();

}  // namespace kit
