// The sample game's effects as a player meets them: kovra in a window on the generated
// sample, the player in the second room under the rainy sky opening with the monster coming.
// The rain falls in light streaks; a rocket fired with the attack button trails grey smoke,
// and one fired at the monster bursts on it in an orange explosion. Found in screenshots as ImageMagick
// decodes them. Skipped without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "support/program.h"
#include "support/screenshots.h"
#include "support/tempdir.h"

namespace {

// The player's view: the lower half of the window, above the status bar's 48 lines (its gold
// numbers would pass for sparks).
template <class Test>
int InPlayersView(const std::string& rgb, int width, int height, Test&& test)
{
    return Count(rgb, width, 0, height / 2 + 4, width, height - 48 - 4, test);
}

// The shots taken after the rocket fired at the monster: the fifth shot on.
constexpr int kFirstBurstShot = 4;
constexpr int kBurstShots = 16;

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

    // Each frame is 1/50 s of game time. Frames to sign on, then the teleport into the second
    // room west of the pool (the water is drawn after the particles and would hide a trail in
    // front of it), the monster ahead to the east. A shot in the rain and one two frames later
    // without particles; a turn to the north wall (9 degrees a frame), a shot, a rocket, a
    // shot while it flies away along the view; a turn back to the monster, a rocket at it and
    // a shot once it has burst on the monster.
    std::string script;
    auto wait = [&](int frames) {
        for (int i = 0; i < frames; i++)
            script += "wait\n";
    };
    auto fire = [&] {
        script += "+attack\n";
        wait(3);
        script += "-attack\n";
    };
    wait(100);
    script += "telecheat_x 600\ntelecheat_y -192\ntelecheat_z 24\ntelecheat\n";
    wait(20);
    script += "screenshot_png\ngl_particles 0\n";
    wait(2);
    script += "screenshot_png\ngl_particles 1\ncl_yawspeed 450\n+left\n";
    wait(10);
    script += "-left\n";
    wait(5);
    script += "screenshot_png\n";
    fire();
    wait(6);
    script += "screenshot_png\n";
    wait(40);
    script += "+right\n";
    wait(10);
    script += "-right\n";
    wait(5);
    fire();
    // Where the monster stands by then depends on its wandering, so the rocket bursts on it
    // sooner or later (or on the wall behind it): shots every three frames for a second.
    for (int i = 0; i < kBurstShots; i++) {
        wait(3);
        script += "screenshot_png\n";
    }
    script += std::string("wait\n") + kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/fire.cfg", script));

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480", "-condebug",
                             "+con_notifytime", "0", "+host_framerate", "0.02", "+map", "start", "+exec", "fire.cfg"},
                            base));
    ASSERT_EQ(kovra.Wait(180), 0) << kovra.output;
    const std::string log = kit::ReadTextFile(base + "/corvalen_server.log");
    EXPECT_EQ(log.find("Host_Error"), std::string::npos) << log;
    char last[48];
    snprintf(last, sizeof last, "Wrote corvalen_%03d.png", kFirstBurstShot + kBurstShots - 1);
    ASSERT_NE(log.find(last), std::string::npos) << log;

    const std::string shots = base + "/corvalen/shots/";
    std::string rain, dry, north, flying;
    int w = 0, h = 0;
    ASSERT_TRUE(Decode(shots + "corvalen_000.png", &w, &h, &rain));
    ASSERT_TRUE(Decode(shots + "corvalen_001.png", &w, &h, &dry));
    ASSERT_TRUE(Decode(shots + "corvalen_002.png", &w, &h, &north));
    ASSERT_TRUE(Decode(shots + "corvalen_003.png", &w, &h, &flying));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    if (const char* keep = getenv("KOVRA_KEEP_SHOT"))
        std::system(("cp " + shots + "corvalen_00*.png " + keep).c_str());

    // The pixels of the player's view (within the box, rows from the top) that one shot shows
    // lighter in green and blue than another of the same view: what white or grey particles
    // add over the red bricks.
    auto lighter = [&](const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const size_t i = ((size_t)y * w + x) * 3;
                n += (unsigned char)a[i + 1] > (unsigned char)b[i + 1] + 40 &&
                     (unsigned char)a[i + 2] > (unsigned char)b[i + 2] + 40;
            }
        return n;
    };
    // The rain: light streaks all over the player's view, gone with the particles.
    EXPECT_GT(lighter(rain, dry, 0, h / 2 + 4, w, h - 4), 200);
    // The rocket's trail: grey smoke and the rocket's glow down the middle of the view.
    EXPECT_GT(lighter(flying, north, w / 2 - 80, h * 3 / 4 - 60, w / 2 + 80, h * 3 / 4 + 60), 300);

    // The explosion on the monster: bright orange sparks and glow over the room.
    auto orange = [](int r, int g, int b) { return r > 200 && g > 90 && g < 225 && b < g - 50; };
    EXPECT_EQ(InPlayersView(rain, w, h, orange), 0);
    EXPECT_EQ(InPlayersView(flying, w, h, orange), 0);
    int most_orange = 0;
    for (int i = 0; i < kBurstShots; i++) {
        std::string burst;
        int bw = 0, bh = 0;
        char name[32];
        snprintf(name, sizeof name, "corvalen_%03d.png", kFirstBurstShot + i);
        ASSERT_TRUE(Decode(shots + name, &bw, &bh, &burst)) << name;
        most_orange = std::max(most_orange, InPlayersView(burst, bw, bh, orange));
    }
    EXPECT_GT(most_orange, 100);
}

}  // namespace
