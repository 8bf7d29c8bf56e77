// What the deep harnesses share: one process holding both halves of a game, as a listen
// server has them, on a level of the sample game's content; the client half runs without a
// window, sound or input devices (its drawing calls reach no OpenGL context and do nothing).
//
// The level (maps/hall.bsp) is a room and a hall joined by a door, with a lift, the sample's
// wandering monster, water, a sky box, fog, two static models (the light sprite and the
// monster), a static brush with alpha, an ambient sound, and the player's start, under the
// sample game's program (kit/sample_progs.h). The game directory holds every file it names.
//
//     fuzz::StartGameHost();
//     fuzz::SetUp("signing on", [] { fuzz::StartLocalGame(4); });
//     ...  // the input, inside fuzz::Guarded
//     fuzz::RunFrame();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

struct ksocket;

namespace fuzz {

// The level's name (for "map", "load" and the saved games).
extern const char* const kGameLevel;

// Host_Init on the game directory, as a dedicated server with room for 8 players, LAN driver
// 0 the in-memory LAN of the test kit (kit/fake_lan.h, the engine's host is host 1, listening
// on port 26000) and no other LAN driver; then the client half beside it: the client's
// start-up, the loopback driver, a palette and colour map. Fatal errors throw FatalError,
// Host_Error throws HostAbort (an abort point is always set). Once per process; a failure ends
// the run (SetUp).
void StartGameHost();

// What a harness does before each input: the local client disconnected, the server shut
// down, every slot freed, every connection closed, the LAN empty, the client's demo state and
// the cvars the harnesses set back to their defaults.
void ResetGame();

// ResetGame, then the level started with that many player slots ("maxplayers", then "map")
// and the local client signed on through the loopback until it reaches `stage` (1 to 4);
// frames run until then. Stage 0 starts the level as a dedicated server does, with no local
// client. The client's start-up is a set-up step: a failure ends the run.
void StartLocalGame(int players, int stage = 4);

// One host frame of the given length (the host's own frame body: commands, network, the
// server's frame, the client's send, read and relink), then the view the screen update would
// compute (definition, blend, chase camera) when the client is in the game.
void RunFrame(double seconds = 0.05);

// Runs frames until the local client reaches the sign-on stage or `frames` have run; true
// when it got there.
bool RunFramesUntilStage(int stage, int frames = 32);

// The input's packet records (net_harness.h) sent one by one through the loopback end that
// *end names (loop_client to the server, loop_server to the client): senders with bit 1 set
// unreliably, the others reliably, a frame after each record unless its sender has bit 2.
// The records the loopback took are added to `taken`. It stops at the first record that
// cannot fit or once that end is closed, then runs `frames` more frames.
void SendRecords(ksocket* const* end, const uint8_t* data, size_t size, std::vector<kit::Bytes>* taken,
                 int frames);

}  // namespace fuzz
