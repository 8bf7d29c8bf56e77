// A single-player game as a player starts it: kovra in a window on the generated sample game
// with "+map start", then a script of the player's own that walks forward and quits (from the
// console, where quit ends the program without asking). The
// client joins the local server, signs on through every stage and sends moves, which only a
// client in the game (stage 4) does: the player stands elsewhere in the game saved after the
// walk than in the one saved before it. Skipped without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "support/sample_server.h"

namespace {

// The "position" of the player's edict in a saved game; false when there is none.
bool PlayerPosition(const std::string& save, float (&position)[3])
{
    size_t at = save.find("\"classname\" \"player\"");
    if (at == std::string::npos)
        return false;
    const size_t block = save.rfind('{', at);
    const size_t line = save.find("\"position\" \"", block);
    if (block == std::string::npos || line == std::string::npos || line > at)
        return false;
    std::istringstream in(save.substr(line + 12));
    return static_cast<bool>(in >> position[0] >> position[1] >> position[2]);
}

TEST(WindowedProgram, ASinglePlayerGameSignsOnAndTheMovesReachTheServer)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    SampleGame game;
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    const std::string& base = game.base;

    // The command line holds at most 49 words, so the walk is a script: frames to sign on,
    // a save, frames of walking (each at least 1/800 second of real time, max_fps), another
    // save, and quit from the console.
    std::string script;
    for (int i = 0; i < 100; i++)
        script += "wait\n";
    script += "save before\n+forward\n";
    for (int i = 0; i < 300; i++)
        script += "wait\n";
    script += "-forward\nsave after\n";
    script += kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/walk.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({game.kovra, "-window", "-width", "320", "-height", "240",
                             "-condebug", "+developer", "1", "+map", "start", "+exec", "walk.cfg"},
                            base));
    ASSERT_EQ(kovra.Wait(120), 0) << kovra.output;

    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");  // lines end in CR LF
    EXPECT_NE(log.find("--> Server upgrade proto 16"), std::string::npos) << log;
    EXPECT_NE(log.find("Begin a game"), std::string::npos) << log;
    EXPECT_EQ(log.find("Host_Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Sending clc_disconnect"), std::string::npos) << "quit leaves the server\n" << log;

    float before[3], after[3];
    ASSERT_TRUE(PlayerPosition(kit::ReadTextFile(base + "/corvalen/before.sav"), before)) << log;
    ASSERT_TRUE(PlayerPosition(kit::ReadTextFile(base + "/corvalen/after.sav"), after)) << log;
    const float walked = std::hypot(after[0] - before[0], after[1] - before[1]);
    EXPECT_GT(walked, 16.0f) << "from " << before[0] << " " << before[1] << " to " << after[0] << " "
                             << after[1];
}

}  // namespace
