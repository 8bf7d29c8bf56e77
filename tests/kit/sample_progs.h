// The sample game's progs.dat: the smallest game logic a server can run a map with.
//
// - worldspawn: the world's spawn function; registers "progs/player.mdl", the model of every
//   client slot's baseline (the sample's file of that name is kit::SamplePlayerModel(), kit/sample_models.h),
//   and the sounds "doors/slide.wav", "monster/idle.wav" and "ambience/hum1.wav"
//   (kit/sample_sounds.h); the last loops at 150 -150 24 as a static sound (attenuation 3).
// - info_player_start: the spawn point; keeps its entity so players can be put there.
// - func_door: a solid pushing brush entity of its own submodel that a player's touch opens:
//   it rises 120 units in 1.2 s, stays open for 2 s and shuts again (the field door_state
//   says which of the four it is doing); it plays "doors/slide.wav" on its channel 1 as it
//   starts to open and to shut.
// - func_lift: a pushing platform of its own submodel that rises at 40 units a second for 2 s,
//   then sinks for 2 s, for ever, carrying what stands on it. Blocked by something it cannot
//   push (a player under it), it goes back the way it came for as long as it had been moving
//   (its blocked function), then turns as usual.
// - trigger_changelevel: an invisible trigger of its own submodel; a player who touches it
//   changes the level to the map its "map" key names (builtin 70).
// - Spawn points: a player is put at the first info_player_start with no other player within
//   64 units of it (builtins 18 and 12), or at the first one when every one is taken.
// - client_leave: the departed player's body goes: not solid, no model, no class name, taken
//   out of the world's solids.
// - monster_wanderer: a stepping monster of progs/monster.mdl (box -16 -16 -24 to 16 16 40,
//   dropped to the floor) that every 0.1 s takes the first player as its enemy and goal and
//   steps 8 units toward it (builtin 67), and plays "monster/idle.wav" on its channel 2 at
//   its first think and every 3 s after (the field idle_time holds when).
// - fx_sparks: a spark fountain; every 0.1 s it sends every client a shower of sparks
//   (temporary entity 1) at its place.
// - fx_rain: the rain under the sky opening: every 0.1 s it sends every client a shower of
//   six raindrops (temporary entity 15) over the box 320 x 384 x 220 around its place.
// - the entry points the server calls (frame_start, player_pre, player_post, client_kill,
//   client_connect, client_enter, client_leave, new_parms, change_parms).
//   client_enter puts the player at the first info_player_start (or the world's origin):
//   class name "player", health 100, a walking slide-box with the standard player box, the
//   client flag, the model progs/player.mdl (so that players see each other), an eye height
//   of 22, facing the spawn point's angles, and fix_view set so the client takes those angles. client_kill does the same again. player_pre makes a
//   player standing on the ground with the jump button down jump (upward speed 270, off the
//   ground). client_enter also shows the entering player the HUD picture
//   gfx/hud_badge.lmp (tag "badge") 40 pixels in from the right edge and 8 down, in a
//   reliable message of its own.
// - rockets: while the attack button is held, player_post fires one every half second along
//   the view (progs/rocket.mdl, whose model flag trails smoke); it bursts where it hits in an
//   explosion (temporary entity 3); a hit takes 25 of the monster's health, and when none is
//   left the monster dies in a tar explosion (temporary entity 4) and rises again at 50.
//
// Builtins used: 1 (direction vectors), 2 (set origin), 3 (set model), 4 (set box), 8 (sound),
// 12 (vector length), 14 (new entity), 15 (free entity), 18 (find), 19 (precache sound), 20
// (precache model), 34 (drop to the floor), 52 and 56 (a byte and a coordinate of a message),
// 67 (step toward the goal), 70 (change level), 74 (static sound), 108 (a HUD picture for one
// player), 116 (a temporary entity of any type), 421 and 422 (explosions).
#pragma once

#include "kit/kit.h"

namespace kit {

Bytes SampleProgs();


}  // namespace kit
