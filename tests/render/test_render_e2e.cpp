// The program as a player starts it: kovra in a window on the generated sample game, with
// screenshots taken from the command line or a script, checked as ImageMagick decodes them.
// Skipped without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "support/program.h"
#include "support/screenshots.h"
#include "support/tempdir.h"

namespace {

// The sample game generated under the directory; its base directory.
std::string MakeSample(const TempDir& dir)
{
    const std::string base = dir / "base";
    Program sample;
    EXPECT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
    EXPECT_EQ(sample.Wait(), 0) << sample.output;
    return base;
}

TEST(WindowedProgram, ScreenshotsOfTheConsoleFromTheCommandLine)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::string base = MakeSample(dir);
    ASSERT_FALSE(HasFailure());

    // The start-up script runs the command buffer four times, each up to a wait: the waits
    // let frames be drawn before the screenshots. The console takes the keys, so quit ends
    // the program.
    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480",
                             "-condebug", "+toggleconsole", "+wait", "+wait", "+wait", "+wait",
                             "+wait", "+wait", "+screenshot_png", "+screenshot", "+screenshot_jpg",
                             "+wait", "+quit"},
                            base));
    ASSERT_EQ(kovra.Wait(60), 0) << kovra.output;

    const std::string log = kit::ReadTextFile(base + "/corvalen_client.log");  // lines end in CR LF
    EXPECT_NE(log.find("Video mode 640x480 initialized."), std::string::npos) << log;
    EXPECT_NE(log.find("Wrote corvalen_000.png"), std::string::npos) << log;
    EXPECT_NE(log.find("Wrote corvalen_000.tga"), std::string::npos) << log;
    EXPECT_NE(log.find("Wrote corvalen_000.jpg"), std::string::npos) << log;

    const std::string shots = base + "/corvalen/shots/";
    int w = 0, h = 0;
    std::string png, tga, jpg;
    ASSERT_TRUE(Decode(shots + "corvalen_000.png", &w, &h, &png));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(Decode(shots + "corvalen_000.tga", &w, &h, &tga));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(png == tga) << "the TGA and PNG pictures differ";
    ASSERT_TRUE(Decode(shots + "corvalen_000.jpg", &w, &h, &jpg));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // The console fills the screen: its text starts at the top left in white; the gold
    // banner (the font's alternate half) stands at the bottom right.
    auto count = [&](const std::string& rgb, int x0, int y0, int x1, int y1, auto&& test) {
        return Count(rgb, 640, x0, y0, x1, y1, test);
    };
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    auto gold = [](int r, int g, int b) { return r > 200 && g > 150 && r - b > 80; };
    EXPECT_GT(count(png, 0, 0, 320, 24, white), 50);
    EXPECT_EQ(count(png, 0, 0, 320, 24, gold), 0);
    EXPECT_GT(count(png, 320, 472, 640, 480, gold), 50);
    EXPECT_EQ(count(png, 0, 0, 640, 480, gold), count(png, 320, 472, 640, 480, gold));
    // The JPEG shows the banner too, within its losses.
    auto bright = [](int r, int, int) { return r > 128; };
    EXPECT_GT(count(jpg, 320, 472, 640, 480, bright), 50);
    EXPECT_LT(count(jpg, 0, 472, 320, 480, bright), 5);
}

}  // namespace

// A player who starts a map and takes a screenshot from the command line: the start-up
// script's four runs of the command buffer use up the waits before any frame is drawn, and
// the map's loading plaque holds the screen. The shot still has the window's size. The map
// gives the keys to the game, where quit asks in its box: the console takes them before quit.
TEST(WindowedProgram, ScreenshotBeforeTheFirstFrameHasTheWindowsSize)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::string base = MakeSample(dir);
    ASSERT_FALSE(HasFailure());

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480",
                             "-condebug", "+map", "start", "+wait", "+screenshot_png", "+wait", "+toggleconsole",
                             "+quit"},  // as kQuitFromTheGame
                            base));
    ASSERT_EQ(kovra.Wait(60), 0) << kovra.output;
    // Once a server runs, the console's log is the server's.
    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");
    EXPECT_NE(log.find("Wrote corvalen_000.png"), std::string::npos) << log;
    int w = 0, h = 0;
    std::string png;
    ASSERT_TRUE(Decode(base + "/corvalen/shots/corvalen_000.png", &w, &h, &png));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// A single-player game as a player sees it: kovra in a window on the sample game with
// "+map start" and a script of the player's own. After sign-on the player's view (the lower
// half of the window) shows the first room from the spawn point, lit brick walls and floor
// with the steel door closing the corridor ahead; the camera view above it looks along
// another yaw. Then the player teleports into the second room, where the walking monster
// stands ahead of the view: its alias model is drawn in the view, green against the bricks.
TEST(WindowedProgram, AfterSignOnTheViewsShowTheSampleRoomsWithTheDoorAndTheMonster)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::string base = MakeSample(dir);
    ASSERT_FALSE(HasFailure());

    // Each frame is 1/500 second of game time however busy the machine is, so the monster has
    // walked as far at each shot. Frames to sign on, the first shot, the teleport (the stored target of telecheat), frames
    // for the server to move the player, one frame of polygon counts, the second shot.
    std::string script;
    for (int i = 0; i < 100; i++)
        script += "wait\n";
    script += "screenshot_png\ntelecheat_x 700\ntelecheat_y -192\ntelecheat_z 24\ntelecheat\n";
    for (int i = 0; i < 20; i++)
        script += "wait\n";
    script += "r_speeds 1\nwait\nr_speeds 0\nscreenshot_png\nwait\n";
    script += kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/look.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "320", "-height", "240",
                             "-condebug", "+con_notifytime", "0", "+host_framerate", "0.002", "+map",
                             "start", "+exec", "look.cfg"},
                            base));
    ASSERT_EQ(kovra.Wait(120), 0) << kovra.output;
    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");  // lines end in CR LF
    EXPECT_EQ(log.find("Host_Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Wrote corvalen_001.png"), std::string::npos) << log;

    // The first frame of polygon counts after the teleport: the player's view, with the
    // monster's triangles among its entity polygons.
    const size_t teleported = log.find("Teleported!");
    ASSERT_NE(teleported, std::string::npos) << log;
    const size_t counts = log.find(" wpoly ", teleported);
    ASSERT_NE(counts, std::string::npos) << log;
    int ms = 0, world_polys = 0, entity_polys = 0;
    const std::string line = log.substr(log.rfind('\n', counts) + 1);
    EXPECT_EQ(sscanf(line.c_str(), "%d ms %d wpoly %d epoly", &ms, &world_polys, &entity_polys), 3) << line;
    EXPECT_GT(world_polys, 0) << log.substr(teleported, 200);
    EXPECT_GT(entity_polys, 0) << log.substr(teleported, 200);

    const std::string shots = base + "/corvalen/shots/";
    int w = 0, h = 0;
    std::string start, second_room;
    ASSERT_TRUE(Decode(shots + "corvalen_000.png", &w, &h, &start));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    ASSERT_TRUE(Decode(shots + "corvalen_001.png", &w, &h, &second_room));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);

    auto brick = [](int r, int g, int b) { return r > g + 30 && r > b + 30; };
    auto steel = [](int r, int, int b) { return b > r + 10; };
    auto monster = [](int r, int g, int b) { return g > r + 20 && g > b + 10; };
    // The middle of the player's view (rows from the top: the lower half of the window).
    const int x0 = 80, y0 = 130, x1 = 240, y1 = 230, middle = (x1 - x0) * (y1 - y0);

    for (const std::string* shot : {&start, &second_room}) {
        SCOPED_TRACE(shot == &start ? "at the spawn point" : "in the second room");
        // Many colours, no one of them covering the middle: lit and textured walls, not the
        // console or a flat colour; the bricks in most of both views.
        std::set<int> colours;
        std::map<int, int> uses;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = (const unsigned char*)shot->data() + ((size_t)y * w + x) * 3;
                const int colour = p[0] << 16 | p[1] << 8 | p[2];
                colours.insert(colour);
                uses[colour]++;
            }
        int most = 0;
        for (const auto& [colour, n] : uses)
            most = std::max(most, n);
        EXPECT_GT(colours.size(), 50u);
        EXPECT_LT(most, middle / 10);
        EXPECT_GT(Count(*shot, w, x0, y0, x1, y1, brick), middle / 2);
        EXPECT_GT(Count(*shot, w, 0, 8, w, h / 2, brick), w * (h / 2 - 8) / 2);
    }
    // At the spawn point the door stands at the end of the corridor ahead, and the monster is
    // behind it; in the second room the monster stands ahead.
    EXPECT_GT(Count(start, w, x0, y0, x1, y1, steel), 200);
    EXPECT_EQ(Count(start, w, 0, 0, w, h, monster), 0);
    EXPECT_GT(Count(second_room, w, x0, y0, x1, y1, monster), 50);
}

// The sample game's particles as a player meets them: the spark fountain by the corridor
// showers orange glow sparks in the player's view, and none are drawn with gl_particles 0;
// the pointfile command shows the map's point file, a ring of points ahead of the start.
TEST(WindowedProgram, TheSparkFountainAndThePointFileShowInTheView)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::string base = MakeSample(dir);
    ASSERT_FALSE(HasFailure());

    // Each frame is 1/50 s of game time: frames to sign on and for the sparks to fly, a shot;
    // the switch off, a shot; the switch on and the point file, a shot.
    std::string script;
    for (int i = 0; i < 60; i++)
        script += "wait\n";
    script += "screenshot_png\ngl_particles 0\nwait\nwait\nscreenshot_png\ngl_particles 1\npointfile\nwait\nwait\n"
              "screenshot_png\nwait\n";
    script += kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/sparks.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480", "-condebug",
                             "+con_notifytime", "0", "+host_framerate", "0.02", "+map", "start", "+exec",
                             "sparks.cfg"},
                            base));
    ASSERT_EQ(kovra.Wait(120), 0) << kovra.output;
    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");
    EXPECT_EQ(log.find("Host_Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Reading maps/start.pts..."), std::string::npos) << log;
    EXPECT_NE(log.find("64 points read"), std::string::npos) << log;

    const std::string shots = base + "/corvalen/shots/";
    std::string on, off, points;
    int w = 0, h = 0;
    ASSERT_TRUE(Decode(shots + "corvalen_000.png", &w, &h, &on));
    ASSERT_TRUE(Decode(shots + "corvalen_001.png", &w, &h, &off));
    ASSERT_TRUE(Decode(shots + "corvalen_002.png", &w, &h, &points));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);

    // The fountain stands left of the door in the player's view (the lower half): orange
    // sparks added over the red bricks, bright in red and green, not in blue.
    auto spark = [](int r, int g, int b) { return r > 200 && g > 110 && b < g - 60; };
    const int x0 = 20, y0 = 260, x1 = 260, y1 = 420;
    EXPECT_GT(Count(on, w, x0, y0, x1, y1, spark), 100);
    EXPECT_EQ(Count(off, w, x0, y0, x1, y1, spark), 0);

    // The ring of points around the middle of the view: pixels brightened in green and blue
    // by the grey points, between the shot before the point file and the one after it.
    int brightened = 0;
    for (int y = 300; y < 420; y++)
        for (int x = 200; x < 440; x++) {
            const size_t i = ((size_t)y * w + x) * 3;
            brightened += (unsigned char)points[i + 1] > (unsigned char)off[i + 1] + 30 &&
                          (unsigned char)points[i + 2] > (unsigned char)off[i + 2] + 30;
        }
    EXPECT_GT(brightened, 40);
}
