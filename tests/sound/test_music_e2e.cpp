// The sample game's music heard as a player hears it: kovra in a window on the generated
// sample, whose game logic has the entering player's client play its module. The sound
// effects run on the simulated output, so the one device of SDL's disk audio driver is the
// music's: its file is the music stream (16-bit stereo frames at 44100 Hz). The player's
// script runs once the client is in the game (the alias OnConnect the server has the client
// run after its own commands). Skipped without a display or without xvfb-run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/module.h"
#include "kit/sample_music.h"
#include "support/program.h"
#include "support/sample_server.h"

namespace {

constexpr int kRate = 44100;

double Amplitude(const std::vector<double>& x, size_t from, size_t n, double frequency)
{
    const double k = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; i++) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / (double)n;
}

}  // namespace

// About four seconds of frames in the game: the stream holds the module's notes, each of the
// arpeggio's first three heard above the others in stretches of its own, and the log shows
// the module that was loaded.
TEST(SampleMusic, TheSamplesModuleIsHeardInTheGame)
{
    if (!getenv("DISPLAY") || OnPath("xvfb-run").empty())
        GTEST_SKIP() << "no display or no xvfb-run";
    SampleGame game;
    ASSERT_NO_FATAL_FAILURE(game.WriteSample());
    std::string script;
    for (int i = 0; i < 240; i++)
        script += "wait\n";
    script += kQuitFromTheGame;
    ASSERT_TRUE(kit::WriteFile(game.base + "/corvalen/heard.cfg", script));
    ASSERT_TRUE(kit::WriteFile(game.base + "/corvalen/listen.cfg", "alias OnConnect \"exec heard.cfg\"\n"));

    const std::string stream_file = game.dir / "music.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", stream_file.c_str(), 1);
    unsetenv("KOVRA_MUSIC_DRIVER");
    Program kovra;
    ASSERT_TRUE(kovra.Start({OnPath("xvfb-run"), "-a", "-s", "-screen 0 640x480x24", game.kovra, "-window", "-width",
                             "320", "-height", "240", "-condebug", "-simsound", "+max_fps", "60", "+map", "start",
                             "+exec", "listen.cfg"},
                            game.base));
    EXPECT_EQ(kovra.Wait(120), 0) << kovra.output;
    // While the local server runs, the console's lines go to the server's log.
    const std::string log =
        kit::ReadTextFile(game.base + "/corvalen_client.log") + kit::ReadTextFile(game.base + "/corvalen_server.log");
    EXPECT_NE(log.find("name is " + game.base + "/corvalen/soundtrack/theme.mod"), std::string::npos) << log;
    EXPECT_NE(log.find("Kovra sample theme"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not initialize mikmod"), std::string::npos) << log;

    const kit::Bytes raw = kit::ReadFile(stream_file);
    std::vector<double> heard;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4)
        heard.push_back((int16_t)(raw[i] | raw[i + 1] << 8) + (int16_t)(raw[i + 2] | raw[i + 3] << 8));
    ASSERT_GT(heard.size(), (size_t)kRate) << "less than a second of music";
    // Each note lasts two rows (0.24 s); in windows of 0.1 s, each of C, E and G is the
    // loudest of the three somewhere.
    const std::vector<int> periods = {kit::kModPeriodC2, kit::kModPeriodE2, kit::kModPeriodG2};
    std::vector<int> loudest(3, 0);
    const size_t window = kRate / 10;
    for (size_t from = 0; from + window <= heard.size(); from += window / 2) {
        double a[3];
        for (int n = 0; n < 3; n++)
            a[n] = Amplitude(heard, from, window, kit::ModPeriodRate(periods[(size_t)n]) / 32);
        for (int n = 0; n < 3; n++)
            if (a[n] > 500 && a[n] > 3 * a[(n + 1) % 3] && a[n] > 3 * a[(n + 2) % 3])
                loudest[(size_t)n]++;
    }
    for (int n = 0; n < 3; n++)
        EXPECT_GE(loudest[(size_t)n], 1) << "note " << n << " of the arpeggio";
}
