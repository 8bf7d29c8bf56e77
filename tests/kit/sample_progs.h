// The sample game's progs.dat: the smallest game logic a server can run a map with.
//
// - worldspawn: the world's spawn function; registers "progs/player.mdl", the model of every
//   client slot's baseline (the sample's file of that name is kit::SamplePlayerModel(), kit/sample_models.h).
// - info_player_start: the spawn point; keeps its entity so players can be put there.
// - func_door: a solid pushing brush entity of its own submodel that a player's touch opens:
//   it rises 120 units in 1.2 s, stays open for 2 s and shuts again (the field door_state
//   says which of the four it is doing).
// - func_lift: a pushing platform of its own submodel that rises at 40 units a second for 2 s,
//   then sinks for 2 s, for ever, carrying what stands on it.
// - monster_wanderer: a stepping monster of progs/monster.mdl (box -16 -16 -24 to 16 16 40,
//   dropped to the floor) that every 0.1 s takes the first player as its enemy and goal and
//   steps 8 units toward it (builtin 67).
// - the entry points the server calls (frame_start, player_pre, player_post, client_kill,
//   client_connect, client_enter, client_leave, new_parms, change_parms).
//   client_enter puts the player at the first info_player_start (or the world's origin):
//   class name "player", health 100, a walking slide-box with the standard player box, the
//   client flag, the model progs/player.mdl (so that players see each other), an eye height
//   of 22, facing the spawn point's angles, and fix_view set so the client takes those angles. client_kill does the same again. player_pre makes a
//   player standing on the ground with the jump button down jump (upward speed 270, off the
//   ground).
//
// Builtins used: 2 (set origin), 3 (set model), 4 (set box), 18 (find), 20 (precache model),
// 34 (drop to the floor), 67 (step toward the goal).
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleProgs();


}  // namespace kit
