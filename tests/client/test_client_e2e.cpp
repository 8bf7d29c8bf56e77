// A single-player game as a player starts it: kovra in a window on the generated sample game
// with "+map start", then a script of the player's own that walks forward and quits. The
// client joins the local server, signs on through every stage and sends moves, which only a
// client in the game (stage 4) does: the player stands elsewhere in the game saved after the
// walk than in the one saved before it. Skipped without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>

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
    // save, and quit.
    std::string script;
    for (int i = 0; i < 100; i++)
        script += "wait\n";
    script += "save before\n+forward\n";
    for (int i = 0; i < 300; i++)
        script += "wait\n";
    script += "-forward\nsave after\nquit\n";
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
    script += "echo pacing ends\nquit\n";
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
