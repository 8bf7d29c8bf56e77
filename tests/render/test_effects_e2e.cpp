// The sample game's effects as a player meets them: kovra in a window on the generated
// sample, the player in the second room under the rainy sky opening with the monster ahead.
// The rain falls in white streaks; a rocket fired with the attack button trails grey smoke
// and bursts in an orange explosion on the monster. Found in screenshots as ImageMagick
// decodes them. Skipped without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace {

std::string MissingForShots()
{
    if (!getenv("DISPLAY"))
        return "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        return "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    return "";
}

bool Decode(const std::string& path, int* width, int* height, std::string* rgb)
{
    if (std::system(("identify-im6.q16 -format '%w %h' '" + path + "' > '" + path + ".size'").c_str()))
        return false;
    std::istringstream(kit::ReadTextFile(path + ".size")) >> *width >> *height;
    if (std::system(("convert-im6.q16 '" + path + "' -depth 8 'rgb:" + path + ".rgb'").c_str()))
        return false;
    *rgb = kit::ReadTextFile(path + ".rgb");
    return rgb->size() == (size_t)*width * *height * 3;
}

// The pixels of rows y0 .. y1 - 1 (from the top) that pass the test.
template <class Test>
int InRows(const std::string& rgb, int width, int y0, int y1, Test&& test)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < width; x++) {
            const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * width + x) * 3;
            n += test(p[0], p[1], p[2]);
        }
    return n;
}

// The player's view: the lower half of the window.
template <class Test>
int InPlayersView(const std::string& rgb, int width, int height, Test&& test)
{
    return InRows(rgb, width, height / 2 + 4, height - 4, test);
}

TEST(WindowedProgram, RainARocketsTrailAndItsExplosionShowInTheView)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::string base = dir / "base";
    {
        Program sample;
        ASSERT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
        ASSERT_EQ(sample.Wait(), 0) << sample.output;
    }

    // Each frame is 1/50 s of game time. Frames to sign on, the teleport into the second room
    // (the monster ahead), a shot of the room in the rain; the attack button for three
    // frames, a shot while the rocket flies, a shot once it has burst on the monster; then
    // the particles off and a last shot.
    std::string script;
    auto wait = [&](int frames) {
        for (int i = 0; i < frames; i++)
            script += "wait\n";
    };
    wait(100);
    script += "telecheat_x 700\ntelecheat_y -192\ntelecheat_z 24\ntelecheat\n";
    wait(20);
    script += "screenshot_png\n+attack\n";
    wait(3);
    script += "-attack\n";
    wait(3);
    script += "screenshot_png\n";
    wait(30);
    script += "screenshot_png\ngl_particles 0\n";
    wait(2);
    script += "screenshot_png\nwait\nquit\n";
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/fire.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480", "-condebug",
                             "+con_notifytime", "0", "+host_framerate", "0.02", "+map", "start", "+exec", "fire.cfg"},
                            base));
    ASSERT_EQ(kovra.Wait(180), 0) << kovra.output;
    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");
    EXPECT_EQ(log.find("Host_Error"), std::string::npos) << log;
    ASSERT_NE(log.find("Wrote corvalen_003.png"), std::string::npos) << log;

    const std::string shots = base + "/corvalen/shots/";
    std::string before, flying, burst, off;
    int w = 0, h = 0;
    ASSERT_TRUE(Decode(shots + "corvalen_000.png", &w, &h, &before));
    ASSERT_TRUE(Decode(shots + "corvalen_001.png", &w, &h, &flying));
    ASSERT_TRUE(Decode(shots + "corvalen_002.png", &w, &h, &burst));
    ASSERT_TRUE(Decode(shots + "corvalen_003.png", &w, &h, &off));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    if (const char* keep = getenv("KOVRA_KEEP_SHOT"))
        std::system(("cp " + shots + "corvalen_00*.png " + keep).c_str());

    // The rain: light streaks down the red brick walls of the player's view (above the
    // floor, whose mortar is light), gone with the particles.
    auto streak = [](int, int g, int b) { return g > 150 && b > 150; };
    const int walls_top = h / 2 + 4, walls_bottom = h * 3 / 4;
    EXPECT_GT(InRows(before, w, walls_top, walls_bottom, streak), 100);
    EXPECT_LT(InRows(off, w, walls_top, walls_bottom, streak), 10);

    // The rocket's trail: light grey puffs along its way, none before it flew.
    auto smoke = [](int r, int g, int b) {
        return r > 140 && r < 215 && std::abs(r - g) < 14 && std::abs(g - b) < 14;
    };
    EXPECT_GT(InPlayersView(flying, w, h, smoke), InPlayersView(before, w, h, smoke) + 150);

    // The explosion on the monster: bright orange sparks and glow over the room.
    auto orange = [](int r, int g, int b) { return r > 200 && g > 90 && g < 225 && b < g - 50; };
    EXPECT_EQ(InPlayersView(before, w, h, orange), 0);
    EXPECT_GT(InPlayersView(burst, w, h, orange), 100);
    EXPECT_EQ(InPlayersView(off, w, h, orange), 0);
}

}  // namespace
