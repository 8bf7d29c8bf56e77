// The sample game played in a window of the virtual display by the test process itself: the
// whole program started on the generated sample, key and mouse events pushed into the
// window's event queue (the path input takes from the devices), frames run at a fixed
// interval, and screenshots read back as ImageMagick decodes them.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "support/sample_server.h"
#include "support/screenshots.h"
#include "support/windowed_host.h"

inline constexpr int kWidth = 640, kHeight = 480;

class SampleWindow : public testing::Test {
protected:
    SampleGame game;
    std::vector<std::string> args;
    std::vector<const char*> argv;
    void* heap = nullptr;
    int shots = 0;

    void TearDown() override { free(heap); }

    // The program starts once per process (CTest runs each test in a process of its own).
    static bool StartedBefore()
    {
        static bool started = false;
        const bool before = started;
        started = true;
        return before;
    }
    // The program on the sample, with the options (the sample's map unless others are given).
    void Start(std::vector<std::string> options = {"+map", "start"}, bool write_sample = true)
    {
        if (write_sample) {
            ASSERT_NO_FATAL_FAILURE(game.WriteSample());
        }
        args = {"", "-window", "-width", std::to_string(kWidth), "-height", std::to_string(kHeight),
                "+con_notifytime", "0"};
        args.insert(args.end(), options.begin(), options.end());
        heap = StartWindowedHost(game.base, args, &argv);
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Host_RunFrame(0.02f);
    }
    // A key pressed and released on the keyboard, as the window reports it.
    static void Key(SDL_Scancode code)
    {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event = {};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = code;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        Frames(2);  // the event, then what the binding queued
    }
    // A screenshot of the frame now on screen, as RGB rows from the top.
    std::string Shot()
    {
        Cbuf_AddText("screenshot_png\n");
        Frames(2);
        char name[32];
        snprintf(name, sizeof name, "corvalen_%03d.png", shots++);
        const std::string path = game.base + "/corvalen/shots/" + name;
        int w = 0, h = 0;
        std::string rgb;
        EXPECT_TRUE(Decode(path, &w, &h, &rgb)) << path;
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(rgb.size(), (size_t)kWidth * kHeight * 3);
        rgb.resize((size_t)kWidth * kHeight * 3);
        return rgb;
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) of a shot that pass the test.
    template <class Test>
    static int Count(const std::string& rgb, int x0, int y0, int x1, int y1, Test&& test)
    {
        return ::Count(rgb, kWidth, x0, y0, x1, y1, test);
    }
    static bool White(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
    static bool Gold(int r, int g, int b) { return r > 150 && g > 100 && r - b > 60; }
    static void SignOn()
    {
        for (int i = 0; i < 400 && client_session.signon != 4; i++)
            Frames(1);
        ASSERT_EQ(client_session.signon, 4);
        Frames(10);
    }
    static bool Green(int r, int g, int b) { return g > 150 && r < g - 60 && b < g - 60; }
    static bool Blue(int r, int g, int b) { return b > 100 && b > r + 40 && b > g + 40; }
};
