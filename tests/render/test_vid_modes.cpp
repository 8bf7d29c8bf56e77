// The video mode list and the choice of a mode from the command line and the start-up file,
// the 2D screen size, the gamma correction and palette table, the mode names and commands,
// window centring, key translation and extension matching. No window is opened.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_env.h"
#include "render/render.h"
#include "support/fatal.h"

namespace {

// Fixture for the video mode code, which works on globals. A test sets the command line with
// SetArgs, then VID_PrepareModeList starts the list, VID_EnumerateFullscreenModes adds the
// display's modes and VID_ChooseMode returns an index into video_modes. Nothing puts these globals
// back after a test, so each case sets up the state it depends on.
class VidModes : public testing::Test {
protected:
    // Owns the argument strings. Being a member, it keeps them alive after SetArgs returns, and
    // the next SetArgs call replaces them.
    std::vector<std::string> texts;

    void SetArgs(std::vector<std::string> list)
    {
        texts = std::move(list);
        // The empty entry takes the place of the program name, so "-mode", "2" become arguments 1
        // and 2. It must go in before the c_str() pointers are collected, because inserting at the
        // front moves the strings and can invalidate such pointers.
        texts.insert(texts.begin(), "");
        std::vector<const char*> argv;
        for (const std::string& t : texts)
            argv.push_back(t.c_str());
        StartCommandSystem(argv);
        // These globals outlive a case. Without the reset, a windowed choice in one row of a table
        // would still be set when the next row runs.
        vid_desktop_mode = 0;
        vid_windowed = 0;
        display_state = DISPLAY_UNINITIALISED;
    }

    // Builds the list for a display and chooses; the chosen entry.
    const VideoMode& Choose(const std::vector<DisplayModeInfo>& modes, int found = 0, int width = 0,
                            int bpp = 0, int* chosen = nullptr)
    {
        // Borrows the caller's array, so the display is good only while modes lives. The 1280 x
        // 1024 desktop is the size that the -current row expects, and the final 0 marks an RGB
        // desktop.
        DisplayInfo display = {modes.data(), (int)modes.size(), 1280, 1024, 0};
        VID_PrepareModeList(found, width);
        VID_EnumerateFullscreenModes(&display);
        int mode = VID_ChooseMode(&display, found, width, bpp);
        if (chosen)
            *chosen = mode;
        // A reference into the global list, not a copy: read it before the list is built again.
        return video_modes[mode];
    }
};

// The order matters. Entry 0 of the finished list is the windowed mode, so these become entries 1
// to 6, and "-mode 2" means 800 x 600 x 16.
const std::vector<DisplayModeInfo> kTypical = {
    {640, 480, 32}, {800, 600, 16}, {800, 600, 32}, {1024, 768, 32}, {1024, 768, 16}, {1280, 1024, 32},
};

TEST_F(VidModes, ModeChoiceTable)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<DisplayModeInfo> modes;
        int found, startup_width, startup_bpp;
        int type, width, height, bpp;
    };
    // Windowed rows expect a depth of 0 and, when no height is given, three quarters of the width:
    // 640 gives 480, and 1024 from the start-up file gives 768.
    const Case cases[] = {
        // No options, no file: 800 wide at 15, else 16, else 32, else 24 bits.
        {{}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 800, 600, 16},
        {{}, {{800, 600, 24}, {800, 600, 32}}, 0, 0, 0, MODE_FULLSCREEN, 800, 600, 32},
        {{}, {{800, 600, 24}}, 0, 0, 0, MODE_FULLSCREEN, 800, 600, 24},
        // A start-up file: its width and depth, with no stepping.
        {{}, kTypical, 1, 1024, 32, MODE_FULLSCREEN, 1024, 768, 32},
        {{}, kTypical, 1, 1024, 0, MODE_WINDOWED, 1024, 768, 0},
        // The command line.
        {{"-window", "-width", "640"}, kTypical, 0, 0, 0, MODE_WINDOWED, 640, 480, 0},
        {{"-window", "-width", "640", "-height", "400"}, kTypical, 0, 0, 0, MODE_WINDOWED, 640, 400, 0},
        {{"-width", "1024", "-bpp", "32"}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 1024, 768, 32},
        {{"-width", "1280", "-height", "1024"}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 1280, 1024, 32},
        {{"-mode", "2"}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 800, 600, 16},
        // -force makes the entry that is asked for; without -height it is 3/4 as high.
        {{"-force", "-width", "1000", "-bpp", "32"}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 1000, 750, 32},
        {{"-force", "-width", "1000", "-height", "500", "-bpp", "16"}, kTypical, 0, 0, 0,
         MODE_FULLSCREEN, 1000, 500, 16},
        // -current takes the desktop's size for entry 1.
        {{"-current"}, kTypical, 0, 0, 0, MODE_FULLSCREEN, 1280, 1024, 32},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args)
            what += a + " ";
        SCOPED_TRACE(what + "file " + std::to_string(c.found));
        SetArgs(c.args);
        const VideoMode& m = Choose(c.modes, c.found, c.startup_width, c.startup_bpp);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.bits_per_pixel, c.bpp);
        // The global flag has to agree with the type of the chosen entry.
        EXPECT_EQ(vid_windowed, c.type == MODE_WINDOWED);
    }
}

TEST_F(VidModes, ModeChoiceFailures)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<DisplayModeInfo> modes;
        int found, startup_width, startup_bpp;
        const char* fatal;
    };
    // Only the depth is stepped, never the width, so a display with just 640 x 480 fails the
    // default search for 800. By number, kTypical allows 1 to 6: entry 0, the windowed one, is
    // refused just like 99 and -3.
    const Case cases[] = {
        {{}, {{640, 480, 32}}, 0, 0, 0, "Specified video mode not available"},
        // A start-up file's depth is not stepped.
        {{}, {{1024, 768, 16}}, 1, 1024, 32, "Specified video mode not available"},
        {{"-mode", "0"}, kTypical, 0, 0, 0, "Bad video mode\n"},
        {{"-mode", "99"}, kTypical, 0, 0, 0, "Bad video mode\n"},
        {{"-mode", "-3"}, kTypical, 0, 0, 0, "Bad video mode\n"},
        {{}, {}, 0, 0, 0, "No RGB fullscreen modes available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fatal);
        SetArgs(c.args);
        EXPECT_FATAL(Choose(c.modes, c.found, c.startup_width, c.startup_bpp), c.fatal);
    }
}

TEST_F(VidModes, PaletteDesktopCannotRunWindowed)
{
    SetArgs({"-window"});
    // The last field is 1 here, for a desktop that is not RGB. Choose always passes 0, so this
    // test makes its own display and calls the steps itself.
    DisplayInfo display = {kTypical.data(), (int)kTypical.size(), 800, 600, 1};
    VID_PrepareModeList(0, 0);
    EXPECT_FATAL(VID_ChooseMode(&display, 0, 0, 0), "Can't run in non-RGB mode");
}

TEST_F(VidModes, ListHalvesWideModesAndDropsDuplicates)
{
    SetArgs({});
    std::vector<DisplayModeInfo> modes = {{2048, 768, 32}, {1024, 768, 32}, {640, 480, 8},
                                          {20000, 100, 32}, {640, 480, 32}, {640, 480, 32},
                                          {320, 240, 16}};
    DisplayInfo display = {modes.data(), (int)modes.size(), 2048, 768, 0};
    VID_PrepareModeList(0, 0);
    VID_EnumerateFullscreenModes(&display);
    // 2048 x 768 is listed as 1024 x 768 halved; the real 1024 x 768 is then a duplicate. The
    // 8-bit and the oversized modes are left out; 320 x 240 x 16 comes once.
    ASSERT_EQ(video_mode_count, 4);
    // The count of 4 is the windowed entry 0 plus three modes. Duplicates are judged by the listed
    // size after halving, and the first one stays, which is why entry 1 is the halved one.
    EXPECT_STREQ(video_modes[1].description, "1024x768x32");
    EXPECT_EQ(video_modes[1].halved, 1);
    EXPECT_STREQ(video_modes[2].description, "640x480x32");
    EXPECT_STREQ(video_modes[3].description, "320x240x16");
    EXPECT_EQ(video_modes[3].halved, 0);

    SetArgs({"-noadjustaspect"});
    // Preparing starts the list over, so the first display mode is entry 1 again. Without halving,
    // 2048 x 768 and 1024 x 768 differ and both are kept.
    VID_PrepareModeList(0, 0);
    VID_EnumerateFullscreenModes(&display);
    EXPECT_STREQ(video_modes[1].description, "2048x768x32");
    EXPECT_EQ(video_modes[1].halved, 0);
    EXPECT_STREQ(video_modes[2].description, "1024x768x32");

    // A display with no usable mode says so.
    std::vector<DisplayModeInfo> none = {{640, 480, 8}};
    DisplayInfo poor = {none.data(), 1, 640, 480, 0};
    VID_PrepareModeList(0, 0);
    std::string out = ConsoleOutput([&] { VID_EnumerateFullscreenModes(&poor); });
    EXPECT_EQ(out, "No fullscreen DIB modes found\n");
    // Only the windowed entry 0 is left.
    EXPECT_EQ(video_mode_count, 1);
}

TEST_F(VidModes, ConsoleSizeRule)
{
    struct Case {
        std::vector<std::string> args;
        int mode_width;
        int width, height;
    };
    // Widths are cut to a multiple of 8 and are at least 320: 1023 becomes 127 * 8 = 1016, and 100
    // becomes 320. Without -conheight the height is three quarters of that, 1016 giving 762; a
    // given height is raised to at least 200.
    const Case cases[] = {
        {{}, 800, 800, 600},
        {{"-conwidth", "1023"}, 800, 1016, 762},
        {{"-conwidth", "100"}, 800, 320, 240},
        {{"-conwidth", "640", "-conheight", "100"}, 800, 640, 200},
        {{"-conheight", "500"}, 640, 640, 500},
        {{"-conwidth", "65856"}, 800, 320, 240},  // only the low 16 bits: 320
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SetArgs(c.args);
        // The size is worked out from the width of the entry whose index is passed, so filling in
        // entry 0 is enough and no list is built.
        video_modes[0].width = c.mode_width;
        VID_ComputeConsoleSize(0);
        EXPECT_EQ(vid_state.console_width, c.width);
        EXPECT_EQ(vid_state.console_height, c.height);
    }
}

TEST_F(VidModes, GammaTableAndPaletteWords)
{
    struct Case {
        std::vector<std::string> args;
        int in, out;
    };
    // The values fit ((in + 1) / 256) ^ gamma * 250 + 5 with the fraction cut off, and a gamma of
    // 1 without the option. For 127 at gamma 2 that is 0.25 * 250 + 5 = 67.5, so 67.
    const Case cases[] = {
        {{}, 0, 5}, {{}, 127, 130}, {{}, 255, 255}, {{"-gamma", "2"}, 127, 67},
        {{"-gamma", "2"}, 255, 255}, {{"-gamma", "0.5"}, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + (c.args.empty() ? "" : " gamma " + c.args[1]));
        SetArgs(c.args);
        uint8_t palette[768];
        for (int i = 0; i < 768; i++)
            palette[i] = (uint8_t)c.in;
        VID_ApplyGammaToPalette(palette);
        EXPECT_EQ(palette[0], c.out);
        // The last byte is checked as well as the first, so a pass that stops short of all 768 is
        // noticed.
        EXPECT_EQ(palette[767], c.out);
    }

    uint8_t palette[768];
    // Colour n gets the bytes n, n + 1, n + 2, so a swapped channel shows.
    for (int i = 0; i < 768; i++)
        palette[i] = (uint8_t)(i / 3 + i % 3);
    VID_BuildPaletteTables(palette);
    // Red is the lowest byte and alpha the highest: colour 16 is 0x10, 0x11, 0x12 and gives
    // 0xFF121110. Colour 255 is the see-through one, and its whole word is 0 whatever the palette
    // holds.
    EXPECT_EQ(palette_rgba_table[0], 0xFF020100u);
    EXPECT_EQ(palette_rgba_table[16], 0xFF121110u);
    EXPECT_EQ(palette_rgba_table[255], 0u);
}

TEST_F(VidModes, NamesAndDescribingCommands)
{
    SetArgs({});
    VID_RegisterVariables();
    Choose(kTypical);
    // Set by hand, as no window is opened. The long name of mode 0 depends on it: plain "windowed"
    // here, but the description plus "windowed" once the state is DISPLAY_WINDOWED.
    display_state = DISPLAY_FULLSCREEN;
    vid_current_mode = 2;
    EXPECT_STREQ(VID_ModeName(2), "800x600x16");
    EXPECT_STREQ(VID_ModeLongName(2), "800x600x16 fullscreen");
    EXPECT_STREQ(VID_ModeLongName(0), "windowed");
    EXPECT_EQ(VID_ModeName(video_mode_count), nullptr);
    EXPECT_EQ(VID_ModeLongName(-1), nullptr);

    vid_desktop_mode = 1;
    vid_desktop_width = 1920;
    vid_desktop_height = 1080;
    EXPECT_STREQ(VID_ModeName(1), "Desktop resolution (1920x1080)");
    // The describing commands show the stored descriptions whatever the desktop flag says.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("vid_describemode 1", 1); }),
              std::string(video_modes[1].description) + " fullscreen\n");
    // The command must leave the flag as it found it.
    EXPECT_EQ(vid_desktop_mode, 1);
    vid_desktop_mode = 0;

    // The listing starts at mode 1, so the windowed entry does not appear.
    std::string list = ConsoleOutput([] { Cmd_ExecuteLine("vid_describemodes", 1); });
    EXPECT_EQ(list.find("windowed"), std::string::npos);
    EXPECT_EQ(list.find(" 1: "), 0u);
    EXPECT_NE(list.find(" 2: 800x600x16 fullscreen\n"), std::string::npos);

    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("vid_nummodes", 1); }),
              std::to_string(video_mode_count) + " video modes are available\n");
    // Shortens the list by hand to reach the singular wording.
    video_mode_count = 1;
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("vid_nummodes", 1); }),
              "1 video mode is available\n");
    // A number outside the list has no description: the line says so.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("vid_describemode 40", 1); }),
              "vid_describemode: there is no mode 40\n");

    display_state = DISPLAY_WINDOWED;
    EXPECT_STREQ(VID_ModeLongName(0), (std::string(video_modes[0].description) + " windowed").c_str());
}

TEST_F(VidModes, WindowCentring)
{
    struct Case {
        int sw, sh, w, h, x, y;
    };
    // Each offset is half the space left over, (1024 - 640) / 2 = 192, and never below 0 when the
    // window is larger than the screen. For the double screen the offset itself is halved, not the
    // screen width: (3840 - 640) / 2 = 1600, then 800.
    const Case cases[] = {
        {1024, 768, 640, 480, 192, 144},
        {1024, 768, 640, 400, 192, 184},
        {3840, 1080, 640, 480, 800, 300},  // two screens side by side: x is halved
        {640, 480, 800, 600, 0, 0},
    };
    for (const Case& c : cases) {
        int x, y;
        VID_CentrePosition(c.sw, c.sh, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x) << c.sw;
        EXPECT_EQ(y, c.y) << c.sw;
    }
}

TEST_F(VidModes, KeyTranslation)
{
    SetArgs({});
    struct Case {
        int sdl;
        int key;
    };
    // Several keys share a code: both shifts give 134, and keypad 8 gives the same 128 as the up
    // arrow. A key without a translation gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_A, 'a'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_LSHIFT, 134},
        {SDL_SCANCODE_RSHIFT, 134}, {SDL_SCANCODE_UP, 128}, {SDL_SCANCODE_KP_8, 128},
        {SDL_SCANCODE_KP_5, 53}, {SDL_SCANCODE_KP_MINUS, 45}, {SDL_SCANCODE_KP_PLUS, 43},
        {SDL_SCANCODE_F1, 135}, {SDL_SCANCODE_F12, 146}, {SDL_SCANCODE_PAUSE, 255},
        {SDL_SCANCODE_DELETE, 148}, {SDL_SCANCODE_PAGEDOWN, 149}, {SDL_SCANCODE_SEMICOLON, 59},
        {SDL_SCANCODE_CAPSLOCK, 0}, {SDL_SCANCODE_APPLICATION, 0},
    };
    for (const Case& c : cases) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = (SDL_Scancode)c.sdl;
        KeyEvent keys[2];
        // Even an untranslated key such as Caps Lock yields one event, with key 0. The assertion
        // stops the test before an unfilled entry is read.
        ASSERT_EQ(VID_KeyEventsOf(&event, keys), 1);
        EXPECT_EQ(keys[0].key, c.key) << SDL_GetScancodeName((SDL_Scancode)c.sdl);
        EXPECT_EQ(keys[0].down, 1);
    }
    EXPECT_EQ(VID_TranslateScanCode(128), 0);
    EXPECT_EQ(VID_TranslateScanCode(200), 0);
    // These are PC keyboard scan codes, not SDL's numbering: 0x1C is Enter here, while SDL uses
    // that number for Y.
    EXPECT_EQ(VID_TranslateScanCode(0x1C), 13);
    Cvar_RegisterVariable(&developer);
    // The message about an untranslated key is printed only with developer on, so the variable is
    // registered and set first.
    Cvar_Set("developer", "1");
    EXPECT_EQ(ConsoleOutput([] { VID_TranslateScanCode(0x3A); }), "key 0x3a has no translation\n");
}

TEST_F(VidModes, WheelAndPrintScreenEvents)
{
    SDL_Event event = {};
    KeyEvent keys[2];
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    // A wheel has no release of its own, so one roll gives a press and a release together. This is
    // why callers pass room for two events.
    ASSERT_EQ(VID_KeyEventsOf(&event, keys), 2);
    EXPECT_EQ(keys[0].key, 239);
    EXPECT_EQ(keys[0].down, 1);
    EXPECT_EQ(keys[1].key, 239);
    EXPECT_EQ(keys[1].down, 0);
    event.wheel.y = -2;
    // Only the sign of the roll counts: -2 still gives a single pair.
    ASSERT_EQ(VID_KeyEventsOf(&event, keys), 2);
    EXPECT_EQ(keys[0].key, 240);
    // A flipped wheel reports the opposite sign, so the same -2 now counts as the other direction.
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_EQ(VID_KeyEventsOf(&event, keys), 2);
    EXPECT_EQ(keys[0].key, 239);
    event.wheel.y = 0;  // a sideways roll
    event.wheel.x = 1;
    EXPECT_EQ(VID_KeyEventsOf(&event, keys), 0);

    // The members of SDL_Event share storage, so the wheel's values are cleared before the key
    // fields are filled in.
    event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
    ASSERT_EQ(VID_KeyEventsOf(&event, keys), 1);
    EXPECT_EQ(keys[0].key, 253);
    EXPECT_EQ(keys[0].down, 1);
    event.type = SDL_KEYUP;
    // Print Screen acts on the press alone; its release yields no event.
    EXPECT_EQ(VID_KeyEventsOf(&event, keys), 0);
}

TEST(GLExtensions, WholeWordsOfTheList)
{
    // The longer name comes first on purpose: the search has to go on past a partial match to find
    // the whole word at the end.
    const char* list = "GL_ARB_multitexture_x GL_EXT_bgra GL_ARB_multitexture";
    EXPECT_TRUE(GL_HasExtension(list, "GL_ARB_multitexture"));  // last, no blank after it
    EXPECT_TRUE(GL_HasExtension(list, "GL_EXT_bgra"));
    EXPECT_FALSE(GL_HasExtension(list, "GL_EXT_bgr"));
    EXPECT_FALSE(GL_HasExtension("GL_ARB_multitexture_x", "GL_ARB_multitexture"));
    EXPECT_FALSE(GL_HasExtension("XGL_EXT_bgra", "GL_EXT_bgra"));
    EXPECT_FALSE(GL_HasExtension("", "GL_EXT_bgra"));
    // glGetString can return null, so a null list counts as having no extensions.
    EXPECT_FALSE(GL_HasExtension(nullptr, "GL_EXT_bgra"));
}

}  // namespace
