// The seeds a game of the engine makes: the game host (fuzz/game_host.h) plays its level
// with the local client while the client records a demo, the server sends messages of every
// number, and `save` writes the game; what the client sent its server is kept too.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/demo.h"
#include "kit/kit.h"

namespace fuzz {

struct PlayedGame {
    kit::Bytes demo;        // the demo file the client recorded, sign-on to disconnect
    kit::Bytes saved_game;  // the file `save` wrote in the middle of the game
    // What the server read from the local client, in order: 1 reliable, 2 unreliable, and
    // the message.
    std::vector<std::pair<int, kit::Bytes>> client_messages;
};

// Plays the game once: the sign-on, three seconds of walking, turning and jumping while the
// server sends the messages of ServerMessageSingles, the save, then the end of the recording.
// A failure ends the program with its text.
PlayedGame PlayRecordedGame();

// One server message of every number (temporary entities of every type among them), fit for
// the level after its sign-on; `in_game` leaves out those that end or stop the game
// (disconnect, pause, intermission and the like).
std::vector<std::pair<std::string, kit::Bytes>> ServerMessageSingles(bool in_game);

// The blocks of a demo file after its track line (a block cut short is left out).
std::vector<kit::DemoBlock> DemoBlocks(const kit::Bytes& file);

}  // namespace fuzz
