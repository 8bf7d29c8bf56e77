// The classic menus' framework: the commands that open the screens, what one frame draws
// and plays, the quit box, the help pages, the slider, the text box and the player
// translation, and the map list the menus fill at start-up.
#include <cmath>

#include "server/server.h"
#include "ui_fixture.h"

namespace {

// Drives the menus from outside, through console commands and key presses, and checks the outcome
// in the menus' global state and in what was drawn and played. A test usually opens a screen with
// Run, sends keys with Press and calls Frame, which draws one frame into the shared call list;
// Texts then filters that copy by kind. Opening a screen only marks its entry sound as due, and
// the next drawn frame plays it, so several tests depend on when they draw. Menu state, key
// destination and server state are globals that outlive a test, so TearDown puts back those the
// tests here change.
class ClassicMenu : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Cmd_AddCommand("quit", Host_Quit_f);
    }
    void TearDown() override
    {
        sys_dedicated_mode = 1;
        server_state.active = 0;
        server_session.maxclients = 0;
        cl.intermission = 0;
        UiTest::TearDown();
    }
    static std::vector<DrawCall> Frame()
    {
        // Emptied first, so the result holds this frame alone. The caller gets a copy, which a
        // later Frame does not alter.
        calls.clear();
        Menu_Draw();
        return calls;
    }
    // The texts of the calls of a kind, in order.
    static std::vector<std::string> Texts(const std::vector<DrawCall>& drawn, const std::string& kind)
    {
        std::vector<std::string> out;
        for (const DrawCall& c : drawn)
            if (c.kind == kind)
                out.push_back(c.text);
        return out;
    }
};

struct Opening {
    const char* command;
    int state;
};

TEST_F(ClassicMenu, EachCommandOpensItsScreenWithTheKeysAndTheEntrySound)
{
    const Opening cases[] = {
        {"menu_load", MENU_LOAD},       {"menu_multiplayer", MENU_MULTIPLAYER},
        {"menu_setup", MENU_SETUP},     {"menu_options", MENU_OPTIONS},
        {"menu_controls", MENU_CONTROLS}, {"menu_keys", MENU_KEYS},
        {"menu_sound", MENU_SOUND},     {"menu_video", MENU_VIDEO},
        {"menu_misc", MENU_MISC},       {"help", MENU_HELP},
        {"menu_quit", MENU_QUIT},       {"menu_misc2", MENU_CLASS},
        {"emenus", MENU_EDITOR},
    };
    for (const Opening& c : cases) {
        SCOPED_TRACE(c.command);
        // Reset before each command: the values left by the previous row would otherwise satisfy
        // the key and sound checks even if this command set nothing.
        menu_state = MENU_NONE;
        key_dest = 0;
        menu_entry_sound = 0;
        Run(c.command);
        EXPECT_EQ(menu_state, c.state);
        EXPECT_EQ(key_dest, 3);
        EXPECT_EQ(menu_entry_sound, 1);
    }
    EXPECT_EQ(Text("menu_mode"), "1");  // emenus shows the quick menu it edits

    // The main and single-player menus are the quick presets.
    Run("menu_main");
    // The quick menus take the keys with destination 5, the classic screens with 3.
    EXPECT_EQ(key_dest, 5);
    EXPECT_EQ(Text("menu_0"), "Corvalen Main Menu");
    Run("menu_singleplayer");
    EXPECT_EQ(Text("menu_0"), "Singleplayer");
    Run("togglemenu");
    EXPECT_EQ(Text("menu_mode"), "0");
}

TEST_F(ClassicMenu, TheSaveScreenOpensOnlyInAGameOfOnesOwn)
{
    // Each refusing row breaks one condition of the last one: no game running, two kinds of
    // intermission, then four player slots instead of one.
    struct Case {
        int active, intermission, slots;
        bool opens;
    } cases[] = {
        {0, 0, 1, false}, {1, 1, 1, false}, {1, 2, 1, false}, {1, 0, 4, false}, {1, 0, 1, true},
    };
    for (const Case& c : cases) {
        menu_state = MENU_NONE;
        key_dest = 0;
        server_state.active = c.active;
        cl.intermission = c.intermission;
        server_session.maxclients = c.slots;
        Run("menu_save");
        EXPECT_EQ(menu_state, c.opens ? MENU_SAVE : MENU_NONE) << c.active << c.intermission << c.slots;
        EXPECT_EQ(key_dest, c.opens ? 3 : 0);
    }
}

TEST_F(ClassicMenu, AFrameFadesTheGameOrDrawsTheConsoleAndPlaysTheEntrySoundOnce)
{
    // Nothing while no screen is open, or while the keys are elsewhere.
    EXPECT_TRUE(Frame().empty());
    Run("menu_options");
    // menu_state still names the options screen here, so the key destination alone must stop the
    // frame. The sound list staying empty shows that the entry sound is kept for the first frame
    // really drawn.
    key_dest = 5;
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(sounds.empty());
    key_dest = 3;

    std::vector<DrawCall> drawn = Frame();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].kind, "fade");
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu2.wav"});
    // One mixer turn for each frame drawn: the blank frames above added none, and the two below
    // bring the count to 3.
    EXPECT_EQ(mixes, 1);
    Frame();
    Frame();
    EXPECT_EQ(sounds.size(), 1u);  // once per opening
    EXPECT_EQ(mixes, 3);

    // With the console down its background stands behind the menu, at full height, and the
    // mixer has one more turn.
    scr_con_current = 120;
    drawn = Frame();
    EXPECT_EQ(drawn[0].kind, "console");
    EXPECT_EQ(drawn[0].size, 480);
    EXPECT_EQ(mixes, 5);

    // Moving plays its own sound; opening another screen plays the entry sound again.
    sounds.clear();
    Press(K_DOWNARROW);
    Press(K_ENTER);
    // The new screen's entry sound is due only at its first frame, so this has to come before the
    // sounds are compared.
    Frame();
    EXPECT_EQ(sounds, (std::vector<std::string>{"misc/menu1.wav", "misc/menu2.wav"}));
    EXPECT_EQ(menu_state, MENU_SOUND);
}

TEST_F(ClassicMenu, TheQuitBoxFromTheGameClosesToTheGame)
{
    sys_dedicated_mode = 0;
    // Makes the run repeatable. The checks below still look up the message through
    // menu_quit_message rather than assume which one was picked.
    Sys_SeedRandom(5);
    // A picture that is not there draws nothing, so the corner has to be supplied before it can be
    // looked for.
    AddPicture("gfx/box_tl.lmp", 8, 8);
    Run("quit");  // the game's key destination: the box asks
    ASSERT_EQ(menu_state, MENU_QUIT);
    EXPECT_EQ(key_dest, 3);
    EXPECT_EQ(menu_quit_over_screen, 0);

    // The box at (56, 76) on the page (160 pixels in on a 640-wide screen) and its message's
    // four lines of 24 characters.
    std::vector<DrawCall> drawn = Frame();
    bool corner = false;
    for (const DrawCall& c : drawn)
        corner |= c.kind == "pic" && c.text == "gfx/box_tl.lmp" && c.x == 160 + 56 && c.y == 76;
    EXPECT_TRUE(corner);
    std::vector<std::string> lines = Texts(drawn, "alt");
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(lines[(size_t)i], menu_quit_messages[menu_quit_message][i]) << i;
    // Goes through the whole table, since a single run shows only one of the messages.
    for (const auto& message : menu_quit_messages)
        for (const char* line : message)
            EXPECT_EQ(strlen(line), 24u) << line;

    // Opening it again while it is open changes nothing.
    const int message = menu_quit_message;
    // A marker: if the second opening saved the current state again, this would become MENU_QUIT
    // and the box would lead back to itself.
    menu_quit_previous = 99;
    Run("menu_quit");
    EXPECT_EQ(menu_quit_previous, 99);
    EXPECT_EQ(menu_quit_message, message);

    // Keys that are no answer leave the box open; ENTER does not count as a yes.
    for (int key : {(int)'x', (int)K_ENTER, (int)'q'})
        Press(key);
    EXPECT_EQ(menu_state, MENU_QUIT);
    Press('n');
    EXPECT_EQ(menu_state, MENU_NONE);
    EXPECT_EQ(key_dest, 0);
}

TEST_F(ClassicMenu, TheQuitBoxOverAScreenDrawsItAndGoesBackToIt)
{
    Run("menu_options");
    Frame();
    Run("menu_quit");
    EXPECT_EQ(menu_quit_over_screen, 1);
    EXPECT_EQ(menu_quit_previous, MENU_OPTIONS);

    // The options screen beneath, faded once, then the box.
    std::vector<DrawCall> drawn = Frame();
    int fades = 0;
    for (const DrawCall& c : drawn)
        fades += c.kind == "fade";
    EXPECT_EQ(fades, 1);
    const std::vector<std::string> texts = Texts(drawn, "alt");
    // Four rows of the options screen and the four lines of the message. The screen is drawn
    // first, so its rows lead the list.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "              Controls");
    // Drawing the screen beneath must leave the state at the box, or the next key would go to the
    // options instead.
    EXPECT_EQ(menu_state, MENU_QUIT);
    EXPECT_EQ(menu_recursive_draw, 0);

    // Escape (and N) go back to the screen with its entry sound.
    for (int key : {(int)K_ESCAPE, (int)'N'}) {
        Run("menu_quit");
        // Opening the box marks a sound as due as well; cleared here, the flag can only come from
        // the key that closes it.
        menu_entry_sound = 0;
        Press(key);
        EXPECT_EQ(menu_state, MENU_OPTIONS) << key;
        EXPECT_EQ(key_dest, 3);
        EXPECT_EQ(menu_entry_sound, 1);
        // Lets the second key start over the options screen even when the check for the first one
        // failed.
        menu_state = MENU_OPTIONS;
    }
}

TEST_F(ClassicMenu, QuitAsksAgainWhenTheKeysLeftTheBox)
{
    // A function key keeps its binding inside the menus: one that hands the keys elsewhere
    // leaves the quit state behind it.
    sys_dedicated_mode = 0;
    Run("bind F1 qclose");
    Run("quit");
    ASSERT_EQ(menu_state, MENU_QUIT);
    Press(K_F1);
    // The key only puts its bound command in the buffer; an empty Run carries it out.
    Run("");
    ASSERT_EQ(key_dest, 0);
    ASSERT_EQ(menu_state, MENU_QUIT);

    // quit and the main menu's Quit must still ask.
    Run("quit");
    // Opening an open box does nothing, but menu_state alone cannot decide that: it still says
    // MENU_QUIT here while the keys are with the game.
    EXPECT_EQ(key_dest, 3);
    EXPECT_EQ(menu_state, MENU_QUIT);
    // The leftover quit state must not pass for a screen beneath, so that Escape below leads to
    // the game.
    EXPECT_EQ(menu_quit_over_screen, 0);
    Press(K_ESCAPE);
    EXPECT_EQ(key_dest, 0);

    Run("qmenumode main");
    // From item 1, seven steps down reach item 8.
    for (int i = 0; i < 7; i++)
        Press(K_DOWNARROW);
    ASSERT_EQ(Text("menu_8"), "Quit");
    Press(K_ENTER);
    Run("");
    EXPECT_EQ(key_dest, 3);
    EXPECT_EQ(menu_state, MENU_QUIT);
}

TEST_F(ClassicMenu, YesQuitsTheProgram)
{
    sys_dedicated_mode = 0;
    Run("quit");
    ASSERT_EQ(menu_state, MENU_QUIT);
    // The exit happens in a child process, so this process still has the box open for the second
    // key.
    EXPECT_EXIT(Press('y'), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(Press('Y'), testing::ExitedWithCode(0), "");
}

TEST_F(ClassicMenu, HelpPagesWrapBothWays)
{
    Run("help");
    // Each step starts from the page the last one left. With pages 0 to 5, left from 0 gives 5 and
    // right from 5 gives 0; an unrelated key keeps the page and marks no sound.
    struct Step {
        int key;
        int page;
    } steps[] = {
        {K_LEFTARROW, 5}, {K_DOWNARROW, 4}, {K_UPARROW, 5}, {K_RIGHTARROW, 0}, {K_RIGHTARROW, 1}, {'x', 1},
    };
    for (const Step& s : steps) {
        menu_entry_sound = 0;
        Press(s.key);
        EXPECT_EQ(menu_help_page, s.page) << s.key;
        EXPECT_EQ(menu_entry_sound, s.key != 'x') << s.key;
    }
    // The steps above ended on page 1, so this is the picture the frame asks for. It follows the
    // fade in the call list.
    AddPicture("gfx/help1.lmp", 320, 200);
    std::vector<DrawCall> drawn = Frame();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].kind, "pic");
    EXPECT_EQ(drawn[1].text, "gfx/help1.lmp");
    EXPECT_EQ(drawn[1].x, 160);
    EXPECT_EQ(drawn[1].y, 0);

    Run("help");
    EXPECT_EQ(menu_help_page, 0);
    Press(K_ESCAPE);
    // Escape leaves the main menu's command in the buffer, and this runs it.
    Run("");
    EXPECT_EQ(key_dest, 5);
    EXPECT_EQ(Text("menu_0"), "Corvalen Main Menu");
}

TEST_F(ClassicMenu, SliderStringsPutTheKnobInItsCell)
{
    // The knob's cell is held to 0 to 9 for all input. A maximum of 1e-30 with value 1 gives a
    // ratio of 1e30, too large for an int, so it must be held before it is converted; NaN, a
    // negative maximum and an infinite one give cell 0.
    struct Case {
        float maximum, value;
        int knob;
    } cases[] = {
        {1, 1, 9},      {1, -3, 0},       {1, 0.5f, 5},      {10, 3, 3},    {10, 9.99f, 9},
        {0, 5, 9},      {0, 0, 0},        {0, -1, 0},        {1, NAN, 0},   {NAN, 1, 0},
        {-10, 3, 0},    {1e-30f, 1, 9},   {INFINITY, 1, 0},
    };
    for (const Case& c : cases) {
        const std::string bar = Menu_SliderString(c.maximum, c.value);
        ASSERT_EQ(bar.size(), 10u);
        // The knob replaces a character instead of being inserted: at 0 or 9 it covers an end
        // piece, and the length stays 10.
        std::string expected = "\x80\x81\x81\x81\x81\x81\x81\x81\x81\x82";
        expected[(size_t)c.knob] = '\x83';
        EXPECT_EQ(bar, expected) << c.maximum << " " << c.value;
    }
}

TEST_F(ClassicMenu, TheDrawnSliderHoldsItsFraction)
{
    // The knob travels nine cells of 8 pixels from 160 + 60 = 220, so 0.5 gives 220 + 36 = 256 and
    // 1 gives 292. Fractions outside 0 to 1 stop at the ends, and NaN counts as 0.
    struct Case {
        float fraction;
        int knob_x;
    } cases[] = {{0, 220}, {0.5f, 256}, {1, 292}, {2, 292}, {-1, 220}, {NAN, 220}, {INFINITY, 292}};
    for (const Case& c : cases) {
        calls.clear();
        Menu_DrawSlider(60, 40, c.fraction);
        // A left end, ten middle cells, a right end and the knob, in that order. For these calls
        // size holds the character's number: 128 to 131 are the same characters as \x80 to \x83 in
        // the slider string.
        ASSERT_EQ(calls.size(), 13u);
        EXPECT_EQ(calls[0].x, 160 + 52);
        EXPECT_EQ(calls[0].size, 128);
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(calls[(size_t)i + 1].x, 160 + 60 + 8 * i);
            EXPECT_EQ(calls[(size_t)i + 1].size, 129);
        }
        EXPECT_EQ(calls[11].x, 160 + 140);
        EXPECT_EQ(calls[11].size, 130);
        EXPECT_EQ(calls[12].size, 131);
        EXPECT_EQ(calls[12].x - 160 + 160, c.knob_x) << c.fraction;
        EXPECT_EQ(calls[12].y, 40);
    }
}

TEST_F(ClassicMenu, TheTextBoxIsBuiltFromItsPieces)
{
    for (const char* piece : {"tl", "ml", "bl", "tm", "mm", "mm2", "bm", "tr", "mr", "br"})
        AddPicture(std::string("gfx/box_") + piece + ".lmp", 8, 8);
    calls.clear();
    Menu_DrawTextBox(10, 20, 4, 2);
    std::vector<std::string> placed;
    // Cuts the 8 characters of "gfx/box_" and the 4 of ".lmp" from the name, so "gfx/box_mm2.lmp"
    // becomes "mm2".
    for (const DrawCall& c : calls)
        placed.push_back(c.text.substr(8, c.text.size() - 12) + "@" + std::to_string(c.x - 160) + "," +
                         std::to_string(c.y));
    // Middle columns are 16 pixels wide, so a width of 4 takes two, at 10 + 8 = 18 and at 34, with
    // the right edge at 50. Two lines put the bottom at 20 + 3 * 8 = 44; the first line uses mm
    // and the second mm2.
    const std::vector<std::string> expected = {
        "tl@10,20",  "ml@10,28",  "ml@10,36",  "bl@10,44",                               // left
        "tm@18,20",  "mm@18,28",  "mm2@18,36", "bm@18,44",                               // middle
        "tm@34,20",  "mm@34,28",  "mm2@34,36", "bm@34,44",                               // middle
        "tr@50,20",  "mr@50,28",  "mr@50,36",  "br@50,44",                               // right
    };
    EXPECT_EQ(placed, expected);
    // A missing piece draws nothing and the rest still stands.
    pictures.erase("gfx/box_mm.lmp");
    calls.clear();
    Menu_DrawTextBox(10, 20, 4, 2);
    // The erased piece stood once in each of the two middle columns: 16 - 2 = 14 calls.
    EXPECT_EQ(calls.size(), expected.size() - 2);
}

TEST_F(ClassicMenu, ThePlayerTranslationCopiesUpwardBelow128AndReversedAbove)
{
    Menu_BuildPlayerTranslation(0x60, 0xC0);
    for (int i = 0; i < 256; i++) {
        int expected = i;
        if (i >= 16 && i < 32)
            expected = 0x60 + (i - 16);
        // The reversed range runs downward: entry 96 gets 0xC0 + 15 = 0xCF and entry 111 gets
        // 0xC0. Entries outside the two ranges map to themselves.
        if (i >= 96 && i < 112)
            expected = 0xC0 + 15 - (i - 96);
        EXPECT_EQ(menu_player_translation[i], expected) << i;
    }
    // With the bases swapped, the direction follows the base and not the range: now 16 to 31 run
    // downward and 96 to 111 upward.
    Menu_BuildPlayerTranslation(0xC0, 0x60);
    EXPECT_EQ(menu_player_translation[16], 0xCF);
    EXPECT_EQ(menu_player_translation[31], 0xC0);
    EXPECT_EQ(menu_player_translation[96], 0x60);
    EXPECT_EQ(menu_player_translation[111], 0x6F);
    // Bases past the palette's last range are held to it: no entry wraps round.
    Menu_BuildPlayerTranslation(0x7FFFFFF0, -16);
    // The huge base is held to 0xF0, which is above 128 and so reversed: 0xFF down to 0xF0. The
    // negative one is held to 0 and copied upward.
    EXPECT_EQ(menu_player_translation[16], 0xFF);
    EXPECT_EQ(menu_player_translation[31], 0xF0);
    EXPECT_EQ(menu_player_translation[96], 0);
}

TEST_F(ClassicMenu, TheMapListHoldsThePlainMapNamesOfTheGame)
{
    // Names with a space, a semicolon or a double quote are left out, as is the empty one; a dot
    // is accepted. The last two mark the length limit: 31 characters are kept, while 32 are
    // dropped whole and not cut short.
    for (const char* name : {"start", "b2", "a_1", "two words", "semi;colon", "quote\"d", "x.y", "",
                             "0123456789012345678901234567890", "01234567890123456789012345678901"})
        ASSERT_TRUE(kit::WriteFile(base.path + "/vy1/maps/" + name + ".bsp", std::string("map")));
    ASSERT_TRUE(kit::WriteFile(base.path + "/vy1/maps/notes.txt", std::string("text")));
    Menu_FillMapList();
    std::vector<std::string> names(menu_map_list, menu_map_list + menu_map_count);
    // The list comes out sorted, whatever order the files were written in.
    EXPECT_EQ(names, (std::vector<std::string>{"0123456789012345678901234567890", "a_1", "b2", "start", "x.y"}));
    // maps prints them.
    const std::string printed = CaptureConsole([] { Host_ListMaps_f(); });
    EXPECT_NE(printed.find("Found 5 extra maps"), std::string::npos) << printed;
}

}  // namespace
