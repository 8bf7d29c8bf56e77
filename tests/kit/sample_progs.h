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
// - fx_sparks: a spark fountain; every 0.1 s it sends every client a shower of sparks
//   (temporary entity 1) at its place.
// - fx_rain: the rain under the sky opening: every 0.1 s it sends every client a shower of
//   six raindrops (temporary entity 15) over the box 320 x 384 x 220 around its place.
// - the entry points the server calls (frame_start, player_pre, player_post, client_kill,
//   client_connect, client_enter, client_leave, new_parms, change_parms).
//   client_enter puts the player at the first info_player_start (or the world's origin):
//   class name "player", health 100, a walking slide-box with the standard player box, the
//   client flag, an eye height of 22, facing the spawn point's angles, and fix_view set so
//   the client takes those angles. client_kill does the same again. player_pre makes a
//   player standing on the ground with the jump button down jump (upward speed 270, off the
//   ground). client_enter also shows the entering player the HUD picture
//   gfx/hud_badge.lmp (tag "badge") 40 pixels in from the right edge and 8 down, in a
//   reliable message of its own.
// - rockets: while the attack button is held, player_post fires one every half second along
//   the view (progs/rocket.mdl, whose model flag trails smoke); it bursts where it hits in an
//   explosion (temporary entity 3); a hit takes 25 of the monster's health, and when none is
//   left the monster dies in a tar explosion (temporary entity 4) and rises again at 50.
//
// Builtins used: 1 (direction vectors), 2 (set origin), 3 (set model), 4 (set box), 14 (new
// entity), 15 (free entity), 18 (find), 20 (precache model), 34 (drop to the floor), 52 and
// 56 (a byte and a coordinate of a message), 67 (step toward the goal), 108 (a HUD picture
// for one player), 116 (a temporary entity of any type), 421 and 422 (explosions).
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleProgs();


}  // namespace kit
