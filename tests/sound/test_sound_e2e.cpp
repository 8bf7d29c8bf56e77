// The sample game heard as a player hears it: kovra in a window on the generated sample with
// SDL's disk audio driver, whose file is the device stream (16-bit stereo frames at the
// output rate, 11025 Hz). Frames run at a fixed game time each; the device plays at the wall
// clock's pace, so the checks look for the sounds anywhere in the stream rather than at a
// given time. Skipped without a display or without xvfb-run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/sample_sounds.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace {

constexpr int kRate = 11025;

// The program's path in a folder of PATH; empty when none has it.
std::string OnPath(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t from = 0; from <= dirs.size();) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        const std::string candidate = dirs.substr(from, to - from) + "/" + name;
        if (to > from && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return "";
}

struct Stream {
    std::vector<double> left, right;
};

// The sample generated under the directory, played with the script (run from the command
// line after the map starts) at 0.02 s of game time a frame and at most the frame rate; the
// device stream it left.
Stream Play(const TempDir& dir, const std::string& script, int max_fps)
{
    const std::string base = dir / "base";
    Program sample;
    EXPECT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
    EXPECT_EQ(sample.Wait(), 0) << sample.output;
    EXPECT_TRUE(kit::WriteFile(base + "/corvalen/listen.cfg", script));

    const std::string stream_file = dir / "stream.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", stream_file.c_str(), 1);
    // A display of its own: on the tests' shared display other programs' windows take the
    // focus, and a window without it pauses its sound.
    Program kovra;
    EXPECT_TRUE(kovra.Start({OnPath("xvfb-run"), "-a", "-s", "-screen 0 640x480x24", BuildDir() + "/kovra", "-window", "-width", "320", "-height", "240", "-condebug",
                             "+host_framerate", "0.02", "+max_fps", std::to_string(max_fps), "+_snd_mixahead",
                             "0.18", "+cl_forwardspeed", "320", "+map", "start", "+exec", "listen.cfg"},
                            base));
    EXPECT_EQ(kovra.Wait(120), 0) << kovra.output;
    const std::string log = kit::ReadTextFile(base + "/corvalen_client.log");
    EXPECT_NE(log.find("Wave sound initialized"), std::string::npos) << log;
    EXPECT_NE(log.find("Sound sampling rate: 11025"), std::string::npos) << log;

    Stream s;
    const std::string raw = kit::ReadTextFile(stream_file);
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        s.left.push_back((int16_t)((uint8_t)raw[i] | (uint8_t)raw[i + 1] << 8));
        s.right.push_back((int16_t)((uint8_t)raw[i + 2] | (uint8_t)raw[i + 3] << 8));
    }
    return s;
}

bool CanPlay()
{
    return getenv("DISPLAY") && !OnPath("xvfb-run").empty();
}

std::string Waits(int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += "wait\n";
    return text;
}

// The sound as the engine stores it for the output rate: the nearest earlier sample.
std::vector<double> Resampled(const kit::Wav& wav, int rate)
{
    std::vector<double> out;
    const double step = (double)wav.rate / rate;
    for (size_t i = 0; (size_t)(i * step) < wav.samples.size(); i++)
        out.push_back(wav.samples[(size_t)(i * step)]);
    return out;
}

// The best normalised cross-correlation of the template with any stretch of the signal (1
// for a scaled copy), and where it is.
double BestCorrelation(const std::vector<double>& signal, const std::vector<double>& pattern, size_t* at)
{
    const size_t m = pattern.size();
    double pattern_energy = 0;
    for (double v : pattern)
        pattern_energy += v * v;
    std::vector<double> prefix(signal.size() + 1, 0);
    for (size_t i = 0; i < signal.size(); i++)
        prefix[i + 1] = prefix[i] + signal[i] * signal[i];
    double best = 0;
    *at = 0;
    for (size_t lag = 0; lag + m <= signal.size(); lag++) {
        const double energy = prefix[lag + m] - prefix[lag];
        if (energy <= 0)
            continue;
        double dot = 0;
        for (size_t i = 0; i < m; i++)
            dot += signal[lag + i] * pattern[i];
        const double r = dot / std::sqrt(energy * pattern_energy);
        if (r > best) {
            best = r;
            *at = lag;
        }
    }
    return best;
}

// The amplitude of one frequency in a stretch of the signal (Goertzel).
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

// The player walks from the start into the door (360 units at 320 a second): the door opens
// with its sound, which the device stream holds whole (the WAV at 22050 Hz, as the engine
// resamples it to 11025). The device plays at the wall clock's pace, slower on a busy
// machine: at 40 frames a second the 220 frames after the door leave it 5 s to play its 0.6.
TEST(SampleSound, TheDoorIsHeardWhenItOpens)
{
    if (!CanPlay())
        GTEST_SKIP() << "no display or no xvfb-run";
    TempDir dir;
    const Stream s = Play(dir, Waits(20) + "+forward\n" + Waits(280) + kQuitFromTheGame, 40);
    ASSERT_FALSE(HasFailure());
    const std::vector<double> door = Resampled(kit::SampleSound(kit::kSampleDoorSound), kRate);
    ASSERT_GT(s.left.size(), door.size() * 2);
    std::vector<double> both(s.left.size());
    for (size_t i = 0; i < both.size(); i++)
        both[i] = s.left[i] + s.right[i];
    size_t at = 0;
    const double r = BestCorrelation(both, door, &at);
    std::string profile;
    for (size_t from = 0; from + kRate / 10 <= both.size(); from += kRate / 10) {
        double e = 0;
        for (size_t i = from; i < from + kRate / 10; i++)
            e += both[i] * both[i];
        char tenth[16];
        snprintf(tenth, sizeof tenth, " %d", (int)std::sqrt(e / (kRate / 10)));
        profile += tenth;
    }
    EXPECT_GT(r, 0.85) << "best match at frame " << at << " of " << both.size() << "; loudness by tenths:" << profile;
}

// The looping hum stands ahead of the player's start and to its right: it is heard louder on
// the right. (The listener is the last view drawn, the camera view turned 70 degrees left of
// the player's: the hum is to its right as well.)
TEST(SampleSound, TheHumToTheRightIsLouderOnTheRight)
{
    if (!CanPlay())
        GTEST_SKIP() << "no display or no xvfb-run";
    TempDir dir;
    const Stream s = Play(dir, Waits(200) + kQuitFromTheGame, 80);
    ASSERT_FALSE(HasFailure());
    const size_t window = kRate / 10;
    int heard = 0, to_the_right = 0;
    for (size_t from = 0; from + window <= s.left.size(); from += window) {
        const double left = Amplitude(s.left, from, window, kit::kSampleHumFrequency);
        const double right = Amplitude(s.right, from, window, kit::kSampleHumFrequency);
        if (left + right < 1000)
            continue;
        heard++;
        to_the_right += right > 3 * left;
    }
    EXPECT_GE(heard, 5);
    EXPECT_GE(to_the_right * 10, heard * 8) << to_the_right << " of " << heard;
}
