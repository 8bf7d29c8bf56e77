// The sample game's models: the player (progs/player.mdl: a first-generation model, a
// standing frame and four running frames, one skin), a monster (progs/monster.mdl: a
// standing frame group of two poses and a walking frame, one skin) and a light sprite
// (progs/s_light.spr: one round glow with see-through corners), the player's rocket
// (progs/rocket.mdl: a short dark body, flagged to trail smoke), and the segment of the
// lightning beams (progs/bolt.mdl, bolt2.mdl, bolt3.mdl and the beam models beam.mdl and
// star2.mdl: a thin bar 30 units long along x, the spacing the beams draw it at).
#pragma once

#include <string>

#include "kit/kit.h"

namespace kit {

Bytes SamplePlayerModel();
Bytes SampleMonsterModel();
Bytes SampleLightSprite();
Bytes SampleRocketModel();
Bytes SampleBeamModel();
// The five names SampleBeamModel is written under.
extern const char* const kSampleBeamModelNames[5];
// Writes the beam model under each of those names in a game directory; false when one fails.
bool WriteSampleBeamModels(const std::string& game_dir);

}  // namespace kit
