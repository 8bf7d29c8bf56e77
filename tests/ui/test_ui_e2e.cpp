// The quick menus and a HUD picture as a player of the sample game meets them: the whole
// program started in this process on the generated sample, in a window of the virtual
// display, with key events pushed into the window's event queue (the path a key press takes
// from the keyboard), frames run at a fixed interval, and screenshots read back as
// ImageMagick decodes them. Skipped without a display or without ImageMagick.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <sstream>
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
#include "ui/ui.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string MissingForShots()
{
    if (!getenv("DISPLAY"))
        return "no display";
    if (std::system("command -v convert-im6.q16 >/dev/null && command -v identify-im6.q16 >/dev/null"))
        return "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    return "";
}

class MenusInTheSampleGame : public testing::Test {
protected:
    SampleGame game;
    std::vector<std::string> args;
    std::vector<const char*> argv;
    void* heap = nullptr;
    int shots = 0;

    void TearDown() override { free(heap); }

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(game.WriteSample());
        args = {"", "-window", "-width", std::to_string(kWidth), "-height", std::to_string(kHeight),
                "+con_notifytime", "0", "+map", "start"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        COM_InitArgs((int)argv.size(), argv.data());
        sys_dedicated_mode = 0;
        Sys_SeedRandom(1);
        const int heap_size = 64 << 20;
        heap = malloc((size_t)heap_size);
        HostParams params = {game.base.c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
        Host_Init(&params);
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
        const std::string size = path + ".size", raw = path + ".rgb";
        EXPECT_EQ(std::system(("identify-im6.q16 -format '%w %h' '" + path + "' > '" + size + "'").c_str()), 0)
            << path;
        std::istringstream(kit::ReadTextFile(size)) >> w >> h;
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(std::system(("convert-im6.q16 '" + path + "' -depth 8 'rgb:" + raw + "'").c_str()), 0);
        std::string rgb = kit::ReadTextFile(raw);
        EXPECT_EQ(rgb.size(), (size_t)kWidth * kHeight * 3);
        rgb.resize((size_t)kWidth * kHeight * 3);
        return rgb;
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that pass the test.
    template <class Test>
    static int Count(const std::string& rgb, int x0, int y0, int x1, int y1, Test&& test)
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * kWidth + x) * 3;
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
    static bool White(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
    static bool Green(int r, int g, int b) { return g > 150 && r < g - 60 && b < g - 60; }
    static bool Blue(int r, int g, int b) { return b > 100 && b > r + 40 && b > g + 40; }
};

TEST_F(MenusInTheSampleGame, ABoundKeyOpensTheMainMenuAndTheArrowsMoveItsHighlight)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 400 && client_session.signon != 4; i++)
        Frames(1);
    ASSERT_EQ(client_session.signon, 4);
    Frames(10);

    // The sample's game logic shows its badge, 32 x 16, 40 pixels in from the right edge and
    // 8 down, as the server's placement code 1 puts it.
    std::string rgb = Shot();
    const int badge_x = kWidth - 40, badge_y = 8;
    EXPECT_GT(Count(rgb, badge_x + 2, badge_y + 2, badge_x + 30, badge_y + 14, Blue), 100);
    EXPECT_EQ(Count(rgb, badge_x - 12, badge_y, badge_x - 2, badge_y + 16, Blue), 0);
    EXPECT_EQ(Count(rgb, badge_x, badge_y + 18, badge_x + 32, badge_y + 28, Blue), 0);

    // A key bound to the main menu, as a player binds it.
    Cbuf_AddText("bind m menu_main\n");
    Frames(1);
    Key(SDL_SCANCODE_M);
    Frames(1);
    ASSERT_EQ(key_dest, 5);
    ASSERT_STREQ(Cvar_GetString("menu_0"), "Corvalen Main Menu");

    // At scale 2 the items stand 12 pixels apart from y 44, at x 65; the current one is drawn
    // again in white, the others are green.
    auto row = [](int item) { return 44 + 12 * (item - 1); };
    rgb = Shot();
    EXPECT_GT(Count(rgb, 65, row(1), 300, row(1) + 8, White), 20);
    EXPECT_EQ(Count(rgb, 65, row(3), 300, row(3) + 8, White), 0);
    EXPECT_GT(Count(rgb, 65, row(3), 300, row(3) + 8, Green), 20);
    EXPECT_GT(Count(rgb, 65, 20, 300, 28, Green), 20);  // the title

    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(menu_select.value, 3);
    rgb = Shot();
    EXPECT_EQ(Count(rgb, 65, row(1), 300, row(1) + 8, White), 0);
    EXPECT_GT(Count(rgb, 65, row(1), 300, row(1) + 8, Green), 20);
    EXPECT_GT(Count(rgb, 65, row(3), 300, row(3) + 8, White), 20);

    // Escape gives the keys back to the game and leaves the menu shown; Escape again opens
    // the main menu afresh; Space closes it.
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(Cvar_GetString("menu_mode"), "1");
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(key_dest, 5);
    EXPECT_STREQ(Cvar_GetString("menu_select"), "1");
    Key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(Cvar_GetString("menu_mode"), "0");
    rgb = Shot();
    EXPECT_EQ(Count(rgb, 65, row(1), 300, row(1) + 8, Green), 0);

    // During an intermission the screen's layer draws no HUD slots: one-frame slots added
    // every frame go all the same, and the badge keeps its slot.
    cl.intermission = 1;
    const float at[3] = {10, 10, 0};
    for (int frame = 0; frame < LMP_SLOTS + 10; frame++) {
        SCR_AddFrameText(at, 255, "one frame");
        Frames(1);
    }
    cl.intermission = 0;
    int used = 0;
    for (const LmpSlot& slot : lmp_slots)
        used += slot.in_use;
    EXPECT_EQ(used, 1);
    EXPECT_STREQ(lmp_slots[0].tag, "badge");
}

}  // namespace
