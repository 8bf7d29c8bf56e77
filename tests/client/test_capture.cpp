// Video capture in a client host: frames drawn into the window and captured with the sound the
// mixer paints (a 44100 Hz output), read back by our reader, ffprobe and ffmpeg; the capture's
// names, its frame rate, the console and the sound clock around it. Each frame is drawn by
// the test itself (a clear and a scissored rectangle), so the window's pixels are known.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/avi_reader.h"
#include "client/avi_writer.h"
#include "client/capture_tools.h"
#include "client/client.h"
#include "client/client_fixture.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "kit/wav.h"
#include "render/render.h"
#include "sound/snd_local.h"
#include "support/console_capture.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class CaptureTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!StartClient({"-sndspeed", "44100"}))
            GTEST_SKIP() << "no display";
        ASSERT_EQ(sound_started, 1);
        ASSERT_EQ(shm->rate, 44100);
        // The console up against the top, the sound unpaused whatever has the display's focus.
        scr_con_current = 0;
        snd_block_count = 0;
    }
    void TearDown() override
    {
        Capture_Shutdown();
        avi_size_limit = 0x7FFFFFFF;
        ClientTest::TearDown();
    }

    static std::string Run(const std::string& line)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    }
    static std::string CapturePath(const std::string& name) { return std::string(com_game_dir) + "/capture/" + name; }

    // Draws frame n (the window's pixels, rows from the bottom, as RGB), hands it to the
    // capture and runs the sound update; returns what the window held.
    static std::vector<uint8_t> Frame(int n)
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.1f * (float)(n % 10), 0.5f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(13 + 7 * n, 21, 101, 57);
        glClearColor(1, 0.75f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        Capture_VideoFrame();
        S_UpdateMix();
        return pixels;
    }

    // The window's pixels as ffmpeg gives them: rows from the top.
    static std::vector<uint8_t> TopDown(const std::vector<uint8_t>& bottom_up)
    {
        std::vector<uint8_t> out;
        const size_t row = (size_t)kWidth * 3;
        for (int y = kHeight - 1; y >= 0; y--)
            out.insert(out.end(), bottom_up.begin() + (long)(row * (size_t)y), bottom_up.begin() + (long)(row * (size_t)(y + 1)));
        return out;
    }

    static avi::File ReadCapture(const std::string& name) { return avi::Read(kit::ReadFile(CapturePath(name))); }

    static size_t AudioFrames(const avi::File& f)
    {
        size_t frames = 0;
        for (const avi::Chunk* c : f.Of("01wb"))
            frames += c->data.size() / 4;
        return frames;
    }
};

}  // namespace

// 3 frames at 30 a second with a 44100 Hz output: a video stream of 3000/100 and, for each
// frame, one chunk of 1470 sound frames (5880 bytes) holding what the mixer played (a tone
// started at the first frame). ffprobe reports both streams and ffmpeg gives back the window's
// pixels exactly.
TEST_F(CaptureTest, ThreeFramesHold1470SoundFramesEachAndDecodeToTheWindowsPixels)
{
    kit::Wav tone;
    tone.rate = 44100;
    tone.samples = kit::ToneSamples(44100, 0.5f, 441, 12000);
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/sound/capture/tone.wav", kit::BuildWav(tone)));

    EXPECT_EQ(Run("capture_start three"), "Output to: " + CapturePath("three.avi") + "\n");
    EXPECT_NEAR(host_framerate.value, 1.0 / 30, 1e-6);
    S_LocalSound("capture/tone.wav");
    std::vector<uint8_t> shown;
    for (int n = 0; n < 3; n++) {
        const std::vector<uint8_t> frame = TopDown(Frame(n));
        shown.insert(shown.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(Run("capture_stop"), "Stopped capturing\n");
    EXPECT_EQ(host_framerate.value, 0);

    const avi::File f = ReadCapture("three.avi");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.streams, 2u);
    EXPECT_EQ(f.width, (uint32_t)kWidth);
    EXPECT_EQ(f.height, (uint32_t)kHeight);
    EXPECT_EQ(f.total_frames, 3u);
    ASSERT_EQ(f.stream.size(), 2u);
    EXPECT_EQ(f.stream[0].type, "vids");
    EXPECT_EQ(f.stream[0].rate, 3000u);
    EXPECT_EQ(f.stream[0].scale, 100u);
    EXPECT_EQ(f.stream[1].type, "auds");
    EXPECT_EQ(f.stream[1].rate, 4u * 44100);
    const auto sound = f.Of("01wb");
    ASSERT_EQ(sound.size(), 3u);
    double energy = 0;
    for (const avi::Chunk* c : sound) {
        EXPECT_EQ(c->data.size(), 5880u);
        for (size_t i = 0; i + 1 < c->data.size(); i += 2) {
            const int16_t v = (int16_t)(c->data[i] | c->data[i + 1] << 8);
            energy += (double)v * v;
        }
    }
    EXPECT_GT(std::sqrt(energy / (3 * 1470 * 2)), 1000) << "the tone is in the sound stream";
    EXPECT_EQ(f.stream[1].length, 3u * 1470);

    if (!capture_tools::HaveFfmpeg())
        GTEST_SKIP() << "no ffprobe or ffmpeg";
    auto probe = capture_tools::Probe(CapturePath("three.avi"));
    EXPECT_EQ(probe["format.nb_streams"], "2");
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.0.width"], std::to_string(kWidth));
    EXPECT_EQ(probe["streams.stream.0.height"], std::to_string(kHeight));
    EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "30/1");
    EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "3");
    EXPECT_EQ(probe["streams.stream.1.codec_type"], "audio");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
    EXPECT_EQ(probe["streams.stream.1.channels"], "2");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "pcm_s16le");
    EXPECT_EQ(probe["streams.stream.1.nb_frames"], "4410");  // sample frames: 3 x 1470
    const kit::Bytes decoded = capture_tools::DecodeRgb(CapturePath("three.avi"), dir / "three.rgb");
    ASSERT_EQ(decoded.size(), shown.size());
    EXPECT_TRUE(decoded == shown) << "the decoded frames differ from the window's pixels";
}

// A capture's name is a game path under the capture folder: ".." and absolute names are
// refused (config.cfg stays as it was), folders in the name are made, an extension is kept.
TEST_F(CaptureTest, NamesStayInTheCaptureFolder)
{
    const std::string config = std::string(com_game_dir) + "/config.cfg";
    ASSERT_TRUE(kit::WriteFile(config, "volume \"0.5\"\n"));
    struct Case {
        std::string name, said, file;
    };
    const Case cases[] = {
        {"../config.cfg", "capture_start: refused ../config.cfg\n", ""},
        {"/tmp/elsewhere", "capture_start: refused /tmp/elsewhere\n", ""},
        {"a/../../config.cfg", "capture_start: refused a/../../config.cfg\n", ""},
        {"sub/clip", "Output to: " + CapturePath("sub/clip.avi") + "\n", CapturePath("sub/clip.avi")},
        {"clip.bin", "Output to: " + CapturePath("clip.bin") + "\n", CapturePath("clip.bin")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run("capture_start " + c.name), c.said) << c.name;
        EXPECT_EQ(avi_writer != nullptr, !c.file.empty()) << c.name;
        if (c.file.empty()) {
            EXPECT_EQ(host_framerate.value, 0) << c.name;
            continue;
        }
        Frame(0);
        Run("capture_stop");
        const avi::File f = avi::Read(kit::ReadFile(c.file));
        EXPECT_EQ(f.error, "") << c.name;
        EXPECT_EQ(f.total_frames, 1u) << c.name;
    }
    EXPECT_EQ(kit::ReadTextFile(config), "volume \"0.5\"\n");
}

// A stuffed name that cannot be created (here the capture folder is a file) is refused with
// a line; the program goes on, with no capture and the frame time as it was.
TEST_F(CaptureTest, ANameThatCannotBeCreatedIsRefusedWithALine)
{
    ASSERT_TRUE(kit::WriteFile(std::string(com_game_dir) + "/capture", "not a folder"));
    const std::string said = Run("capture_start blocked");
    EXPECT_EQ(said, "Output to: " + CapturePath("blocked.avi") + "\nError opening " + CapturePath("blocked.avi") +
                        ": Not a directory\n");
    EXPECT_EQ(avi_writer, nullptr);
    EXPECT_EQ(host_framerate.value, 0);
    EXPECT_EQ(Run("capture_stop"), "Not capturing\n");
}

// A frame rate that is not a positive number (or whose video rate does not fit) is refused:
// 1 / capture_fps would be the frame time.
TEST_F(CaptureTest, AFrameRateOutOfRangeIsRefused)
{
    for (const char* fps : {"0", "-5", "nan", "99999999999", "0.001"}) {
        Cvar_Set("capture_fps", fps);
        EXPECT_EQ(Run("capture_start rate"), std::string("capture_start: capture_fps ") + fps + " is out of range\n")
            << fps;
        EXPECT_EQ(avi_writer, nullptr) << fps;
        EXPECT_EQ(host_framerate.value, 0) << fps;
    }
    Cvar_Set("capture_fps", "30.0");
}

// capture_start while a capture runs finishes the first file before the second begins.
TEST_F(CaptureTest, ASecondStartFinishesTheFirstFile)
{
    Run("capture_start first");
    Frame(0);
    Frame(1);
    Run("capture_start second");
    Frame(2);
    Run("capture_stop");
    const avi::File first = ReadCapture("first.avi"), second = ReadCapture("second.avi");
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(first.total_frames, 2u);
    EXPECT_EQ(second.total_frames, 1u);
}

// Quitting during a capture (the host's shutdown) leaves a finished file.
TEST_F(CaptureTest, TheShutdownFinishesTheFile)
{
    Run("capture_start quitting");
    for (int n = 0; n < 4; n++)
        Frame(n);
    Capture_Shutdown();
    EXPECT_EQ(avi_writer, nullptr);
    EXPECT_EQ(host_framerate.value, 0);
    const avi::File f = ReadCapture("quitting.avi");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.total_frames, 4u);
    EXPECT_EQ(AudioFrames(f), 4u * 1470);
}

// While the console is down nothing is captured and capture_stop typed there says "Not
// capturing"; with the console up again the capture goes on in step: the sound of the frames
// captured, 1470 sample frames for each, and no more.
TEST_F(CaptureTest, WithTheConsoleDownNothingIsCapturedAndTheSoundStaysInStep)
{
    Run("capture_start console");
    Frame(0);
    Frame(1);
    scr_con_current = 120;
    EXPECT_FALSE(Capture_Active());
    EXPECT_EQ(Run("capture_stop"), "Not capturing\n");
    ASSERT_NE(avi_writer, nullptr);
    for (int n = 2; n < 7; n++)
        Frame(n);
    scr_con_current = 0;
    Frame(7);
    EXPECT_EQ(Run("capture_stop"), "Stopped capturing\n");
    const avi::File f = ReadCapture("console.avi");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.total_frames, 3u);
    EXPECT_EQ(AudioFrames(f), 3u * 1470);
}

// The sound clock passes back to the device at the paint: the first update after the
// capture paints the mix-ahead at once, where the device's own count (far behind a capture
// that ran faster than the device) would leave a gap as long as the capture.
TEST_F(CaptureTest, AfterTheCaptureTheMixerPaintsOnAtOnce)
{
    Run("capture_start clock");
    for (int n = 0; n < 60; n++)
        Frame(n);
    Run("capture_stop");
    const int painted = snd_paint_time;
    S_UpdateMix();
    EXPECT_EQ(snd_play_time, painted);
    EXPECT_EQ(snd_paint_time, painted + S_MixAheadFrames());
}

// A frame's sound of more than the 11025 frames the buffer holds (capture_fps 2 at 44100 Hz:
// 22050 a frame) is written whole, in pieces the buffer holds; and at 29.97 frames a second
// the fraction of a sample frame is carried from frame to frame, so that the sound lasts what
// the frames last.
TEST_F(CaptureTest, TheSoundOfAFrameIsWrittenWholeAndTheFractionIsCarried)
{
    struct Case {
        const char* fps;
        int frames;
    };
    for (const Case c : {Case{"2", 3}, Case{"29.97", 100}}) {
        Cvar_Set("capture_fps", c.fps);
        Run("capture_start rate");
        for (int n = 0; n < c.frames; n++)
            Frame(n);
        Run("capture_stop");
        const avi::File f = ReadCapture("rate.avi");
        ASSERT_EQ(f.error, "") << c.fps;
        const double per_frame = 44100.0 / (double)(float)atof(c.fps);
        EXPECT_EQ(AudioFrames(f), (size_t)std::floor(per_frame * c.frames)) << c.fps;
        for (const avi::Chunk* chunk : f.Of("01wb"))
            EXPECT_LE(chunk->data.size(), 11025u * 4) << c.fps;
    }
    Cvar_Set("capture_fps", "30.0");
}

// A file that reaches its size limit (2 GB; here a few frames) ends the capture with a line
// and stays readable.
TEST_F(CaptureTest, AFileAtItsSizeLimitEndsTheCapture)
{
    avi_size_limit = 4 * (int64_t)kWidth * kHeight * 3;
    Run("capture_start limit");
    std::string said;
    for (int n = 0; n < 6; n++)
        said += CaptureConsole([&] { Frame(n); });
    EXPECT_EQ(said, "Capture stopped: the file reached the 2 GB limit of an AVI file\n");
    EXPECT_EQ(avi_writer, nullptr);
    EXPECT_EQ(host_framerate.value, 0);
    const avi::File f = ReadCapture("limit.avi");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.total_frames, 3u);
}

// capturedemo of a demo that does not exist prints the demo's error and starts no capture.
TEST_F(CaptureTest, CapturedemoOfAMissingDemoStartsNoCapture)
{
    const std::string said = Run("capturedemo nosuch");
    EXPECT_EQ(said.find("Capturing nosuch.dem\n"), 0u) << said;
    EXPECT_NE(said.find("ERROR: couldn't open.\n"), std::string::npos) << said;
    EXPECT_EQ(avi_writer, nullptr);
    EXPECT_EQ(capture_demo_active, 0);
    EXPECT_EQ(Run("capturedemo"), "capturedemo <demoname> : capture <demoname>.dem then exit\n");
    EXPECT_EQ(Run("capture_start"), "capture_start <filename>: Start capturing to named file.\n");
}
