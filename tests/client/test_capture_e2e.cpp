// Captures of the sample game as a player makes them: kovra in a window, capture_start and
// capture_stop from a script run once the client is in the game (the alias OnConnect), and
// capturedemo of a recorded demo, which quits by itself when the demo ends. ffprobe reads
// the files. Each run has a display of its own: a window without the focus pauses its
// sound, and the capture's sound with it. Skipped without a display or xvfb-run, or without
// ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/avi_reader.h"
#include "client/capture_tools.h"
#include "kit/kit.h"
#include "support/program.h"
#include "support/sample_server.h"

namespace {

std::string Waits(int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += "wait\n";
    return text;
}

class SampleCapture : public testing::Test, public SampleGame {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY") || OnPath("xvfb-run").empty() || !capture_tools::HaveFfmpeg())
            GTEST_SKIP() << "no display or xvfb-run, or no ffprobe and ffmpeg";
        WriteSample();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The console's lines: the client's log, and the server's while a local server runs.
    std::string Log() const
    {
        return kit::ReadTextFile(base + "/corvalen_client.log") + kit::ReadTextFile(base + "/corvalen_server.log");
    }
    // kovra in a window on the sample with the arguments; its exit code.
    int Play(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {OnPath("xvfb-run"), "-a", "-s", "-screen 0 640x480x24", kovra, "-window", "-width", "320", "-height", "240", "-condebug",
                                            "-sndspeed", "44100"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Program program;
        EXPECT_TRUE(program.Start(command, base));
        const int code = program.Wait(120);
        EXPECT_EQ(code, 0) << program.output << Log();
        return code;
    }
    // The capture's streams as ffprobe and our reader see them: two streams of the window's
    // size and 44100 Hz stereo sound, 1470 sound frames for each of its frames, some of them
    // not of one colour.
    void ExpectCapture(const std::string& name, unsigned at_least_frames)
    {
        const std::string path = base + "/corvalen/capture/" + name;
        const avi::File f = avi::Read(kit::ReadFile(path));
        ASSERT_EQ(f.error, "") << Log();
        EXPECT_GE(f.total_frames, at_least_frames);
        size_t sound = 0;
        for (const avi::Chunk* c : f.Of("01wb"))
            sound += c->data.size() / 4;
        EXPECT_EQ(sound, 1470u * f.total_frames);

        auto probe = capture_tools::Probe(path);
        EXPECT_EQ(probe["format.nb_streams"], "2");
        EXPECT_EQ(probe["streams.stream.0.width"], "320");
        EXPECT_EQ(probe["streams.stream.0.height"], "240");
        EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], std::to_string(f.total_frames));
        EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
        const kit::Bytes rgb = capture_tools::DecodeRgb(path, dir / (name + ".rgb"));
        ASSERT_EQ(rgb.size(), (size_t)f.total_frames * 320 * 240 * 3);
        size_t differing = 0;
        for (size_t i = 3; i < rgb.size(); i += 3)
            differing += rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2];
        EXPECT_GT(differing, rgb.size() / 30) << "the frames show the game, not one colour";
    }
};

}  // namespace

// capture_start and capture_stop around 30 frames of the game.
TEST_F(SampleCapture, ACaptureOfTheGameDecodes)
{
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/capture.cfg",
                               Waits(20) + "capture_start sample\n" + Waits(30) + "capture_stop\n" + Waits(5) + kQuitFromTheGame));
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/listen.cfg", "alias OnConnect \"exec capture.cfg\"\n"));
    Play({"+map", "start", "+exec", "listen.cfg"});
    ExpectCapture("sample.avi", 25);
}

// A demo recorded in one run, captured in another by capturedemo: the program ends by itself
// when the demo ends, and the file it leaves is finished.
TEST_F(SampleCapture, CapturedemoLeavesAFinishedFileAndQuits)
{
    ASSERT_TRUE(kit::WriteFile(base + "/corvalen/record.cfg",
                               "record walk start\n" + Waits(60) + "+forward\n" + Waits(60) + "stop\n" + kQuitFromTheGame));
    // Each recorded frame is 1/50 second of the game, however fast this machine draws it.
    ASSERT_EQ(Play({"+host_framerate", "0.02", "+exec", "record.cfg"}), 0);
    ASSERT_GT(kit::ReadFile(base + "/corvalen/walk.dem").size(), 1000u);
    Play({"+capturedemo", "walk"});
    ExpectCapture("walk.avi", 20);
}
