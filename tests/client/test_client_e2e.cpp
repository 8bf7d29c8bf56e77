// A single-player game as a player starts it: kovra in a window on the generated sample game
// with "+map start", then a script of the player's own that walks forward and quits (from the
// console, where quit ends the program without asking). The
// client joins the local server, signs on through every stage and sends moves, which only a
// client in the game (stage 4) does: the player stands elsewhere in the game saved after the
// walk than in the one saved before it. Skipped without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "kit/kit.h"
#include "support/sample_server.h"
#include "support/screenshots.h"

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
    // a save, frames of walking, another save, and quit from the console. Each frame is 1/500
    // second of the game (host_framerate), so the walk ends well short of the level's exit
    // however slowly this machine draws it.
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
                             "-condebug", "+developer", "1", "+host_framerate", "0.002", "+map", "start", "+exec",
                             "walk.cfg"},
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

// Two players as they start it: a dedicated server on the sample game, and two windows of
// kovra joining it over UDP on this machine, each with a script of its own. Both spawn at the
// start point facing east. Alpha backs off south-west along the diagonal and turns left to
// face the start point; beta, starting there once alpha stands, turns right to face alpha.
// Each says so (the server's console shows it), then waits for a line the test writes into a
// script it runs every frame. In beta's shot and in alpha's the other player's model stands
// in the middle of the player's view (the lower half of the window), where nothing else of
// steel stands (the door and the lift stay to the side): pixels of the model's grey-blue.
TEST(WindowedProgram, TwoPlayersOnOneServerSeeEachOther)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    SampleGame game;
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    Program server;
    ASSERT_TRUE(game.Started(server, {"+map", "start"})) << server.output;
    const std::string dir = game.base + "/corvalen/";

    // Frames of 1/100 second, at most 100 of them a second: the turns are exact, the walk
    // as long as the machine takes for its frames (any length keeps alpha on the diagonal).
    // The status bar's pictures are left out (alpha 0): they would hide the lower view.
    auto script = [&](const std::string& name, const std::string& place) {
        const std::string setup = "name " + name + "\nmax_fps 100\nhost_framerate 0.01\ncl_backspeed 200\n" +
                                  "sbar_alpha 0\n" +
                                  "cl_sidespeed 200\ncl_yawspeed 1000\nalias OnConnect \"exec " + name +
                                  "_place.cfg\"\nalias poll \"wait; exec " + name + "_go.cfg; poll\"\n" +
                                  "connect \"127.0.0.1:" + std::to_string(game.port) + "\"\n";
        EXPECT_TRUE(kit::WriteFile(dir + name + ".cfg", setup));
        EXPECT_TRUE(kit::WriteFile(dir + name + "_place.cfg", place + "say placed\npoll\n"));
        EXPECT_TRUE(kit::WriteFile(dir + name + "_go.cfg", ""));
    };
    auto waits = [](int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += "wait\n";
        return text;
    };
    // A turn held for n frames: half a step in its first frame, whole ones after (10 degrees
    // a frame).
    script("alpha", "+back\n+moveright\n" + waits(40) + "-back\n-moveright\n+left\n" + waits(5) + "-left\n" +
                        waits(10));
    script("beta", waits(20) + "+right\n" + waits(14) + "-right\n" + waits(10) + "screenshot_png\nwait\n");
    ASSERT_FALSE(::testing::Test::HasFailure());

    auto window = [&](Program& client, const std::string& name) {
        return client.Start({game.kovra, "-window", "-width", "320", "-height", "240", "+con_notifytime", "0",
                             "+exec", name + ".cfg"},
                            game.base);
    };
    Program alpha, beta;
    ASSERT_TRUE(window(alpha, "alpha"));
    ASSERT_TRUE(server.ReadUntil("alpha: placed\n", 120)) << server.output;
    ASSERT_TRUE(window(beta, "beta"));
    ASSERT_TRUE(server.ReadUntil("beta: placed\n", 120)) << server.output;
    // The lines the waiting scripts take, each written whole.
    for (const auto& [name, go] : {std::pair<std::string, std::string>{"alpha", std::string("screenshot_png\nwait\n") + kQuitFromTheGame},
                                   {"beta", kQuitFromTheGame}}) {
        ASSERT_TRUE(kit::WriteFile(dir + name + "_go.tmp", go));
        ASSERT_EQ(rename((dir + name + "_go.tmp").c_str(), (dir + name + "_go.cfg").c_str()), 0);
    }
    EXPECT_EQ(alpha.Wait(120), 0) << alpha.output;
    EXPECT_EQ(beta.Wait(120), 0) << beta.output;
    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0) << server.output;

    // Beta shot first.
    struct Shot {
        const char* who;
        const char* file;
    };
    for (const Shot& shot : {Shot{"beta", "corvalen_000.png"}, Shot{"alpha", "corvalen_001.png"}}) {
        SCOPED_TRACE(shot.who);
        int w = 0, h = 0;
        std::string rgb;
        ASSERT_TRUE(Decode(dir + "shots/" + shot.file, &w, &h, &rgb)) << server.output;
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 240);
        // Below the view's middle row, where the model's body stands at any distance on the
        // diagonal, and nothing of the room's steel.
        auto steel = [](int r, int, int b) { return b > r + 10; };
        EXPECT_GT(Count(rgb, w, 130, h / 2 + 40, 190, h, steel), 100);
    }
}

// A player who joins a server from the command line, the way it is typed: a name and a
// script file with a dash in them, and the server's address with its port. The script says
// hello once the player is in; the server's console shows the whole name and the words.
TEST(WindowedProgram, TheCommandLineJoinsAServerAtItsAddressAsTyped)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    SampleGame game;
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    Program server;
    ASSERT_TRUE(game.Started(server, {"+map", "start"})) << server.output;
    std::string waits;
    for (int i = 0; i < 20; i++)
        waits += "wait;";
    ASSERT_TRUE(kit::WriteFile(game.base + "/corvalen/my-game.cfg",
                               "alias OnConnect \"" + waits + "say hello from the command line;" + waits + "toggleconsole;quit\"\n"));
    Program kovra;
    ASSERT_TRUE(kovra.Start({game.kovra, "-window", "-width", "320", "-height", "240", "+name", "Jean-Luc", "+exec",
                             "my-game.cfg", "+connect", "127.0.0.1:" + std::to_string(game.port)},
                            game.base));
    EXPECT_TRUE(server.ReadUntil("Jean-Luc: hello from the command line\n", 60)) << server.output;
    EXPECT_EQ(kovra.Wait(60), 0) << kovra.output;
    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0) << server.output;
}

// The seconds of processor time a running program has used so far, all its threads
// together (the renderer's included); -1 when it cannot be read.
double ProcessorSeconds(pid_t pid)
{
    const std::string stat = kit::ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    // After the name: the state (field 3) and on to utime and stime (fields 14 and 15).
    std::istringstream in(stat.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; field++)
        in >> skipped;
    long user = 0, system = 0;
    if (!(in >> user >> system))
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether the file comes to hold the text within the seconds, looked at every 10 ms. (The
// one test that waits on real time: what it measures is the program's use of real time.)
bool FileComesToHold(const std::string& path, const std::string& text, double seconds)
{
    const double end = Now() + seconds;
    while (kit::ReadTextFile(path).find(text) == std::string::npos) {
        if (Now() > end)
            return false;
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// A client held to 10 frames a second on the sample game gives up the processor between its
// frames: over 30 frames (3 seconds at least) it uses a small part of a core, where one that
// spun through the skipped frames would use all of one.
TEST(WindowedProgram, AtTenFramesASecondTheClientSleepsBetweenFrames)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    SampleGame game;
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    const std::string& base = game.base;
    std::string script;
    for (int i = 0; i < 10; i++)  // the level settles
        script += "wait\n";
    script += "echo pacing starts\n";
    for (int i = 0; i < 30; i++)
        script += "wait\n";
    script += std::string("echo pacing ends\n") + kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/pace.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({game.kovra, "-window", "-width", "320", "-height", "240", "-condebug", "+max_fps",
                             "10", "+map", "start", "+exec", "pace.cfg"},
                            base));
    const std::string log = base + "/corvalen_server.log";
    ASSERT_TRUE(FileComesToHold(log, "pacing starts", 120)) << kit::ReadTextFile(log);
    const double wall0 = Now(), cpu0 = ProcessorSeconds(kovra.pid);
    ASSERT_TRUE(FileComesToHold(log, "pacing ends", 120)) << kit::ReadTextFile(log);
    const double wall1 = Now(), cpu1 = ProcessorSeconds(kovra.pid);
    ASSERT_EQ(kovra.Wait(60), 0) << kovra.output;
    ASSERT_GE(cpu0, 0);

    const double wall = wall1 - wall0, share = (cpu1 - cpu0) / wall;
    RecordProperty("cpu_over_wall", std::to_string(share));
    printf("30 frames at max_fps 10: %.2f s, %.3f s of processor time (%.1f%% of a core)\n", wall, cpu1 - cpu0,
           100 * share);
    EXPECT_GE(wall, 2.9) << "the throttle lets 10 frames a second through";
    EXPECT_LT(share, 0.5) << "a core kept busy between frames";
}

}  // namespace
