// The program as a player starts it: kovra in a window on the generated sample game, with
// screenshots taken from the command line, checked as ImageMagick decodes them. Skipped
// without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace {

// RGB rows from the top as ImageMagick decodes the picture, with its size.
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

TEST(WindowedProgram, ScreenshotsOfTheConsoleFromTheCommandLine)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        GTEST_SKIP() << "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    TempDir dir;
    const std::string base = dir / "base";
    Program sample;
    ASSERT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
    ASSERT_EQ(sample.Wait(), 0) << sample.output;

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
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * 640 + x) * 3;
                n += test(p[0], p[1], p[2]);
            }
        return n;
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
// the map's loading plaque holds the screen. The shot still has the window's size, and quit
// without the console (no menu asks yet) ends the program.
TEST(WindowedProgram, ScreenshotBeforeTheFirstFrameHasTheWindowsSize)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        GTEST_SKIP() << "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    TempDir dir;
    const std::string base = dir / "base";
    Program sample;
    ASSERT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
    ASSERT_EQ(sample.Wait(), 0) << sample.output;

    Program kovra;
    ASSERT_TRUE(kovra.Start({BuildDir() + "/kovra", "-window", "-width", "640", "-height", "480",
                             "-condebug", "+map", "start", "+wait", "+screenshot_png", "+wait", "+quit"},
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
