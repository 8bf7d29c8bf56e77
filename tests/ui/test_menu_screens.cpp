// The classic screens of the settings and of single-player use: the key events of each
// settings screen against the cvars they change, what the rows draw, the keys screen's
// bindings, the class choice, and the load and save screens over save files of the test's
// own.
#include <cmath>

#include "server/server.h"
#include "ui_fixture.h"

namespace {

class Screens : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The cvars the screens change, as their owners register them.
        for (const char* name :
             {"sensitivity", "cl_forwardspeed", "cl_backspeed", "m_pitch", "lookspring", "lookstrafe",
              "bgmvolume", "volume", "viewsize", "brightness", "r_shadows", "gl_fogstart", "gl_fogend",
              "gl_fogred", "crosshair", "sv_skyvalue", "r_wave", "chase_active", "mapshots"})
            Cvar_Create(name, "0", 0);
    }
    static std::vector<DrawCall> Frame()
    {
        calls.clear();
        Menu_Draw();
        return calls;
    }
    // The screen opened and its cursor put on the row.
    static void OnRow(const char* command, int row)
    {
        Run(command);
        for (int i = 0; i < row; i++)
            Press(K_DOWNARROW);
    }
};

struct KeyCase {
    const char* screen;
    int row;
    std::vector<std::pair<const char*, const char*>> before;  // cvars set first
    int key;
    std::vector<std::pair<const char*, float>> after;
};

TEST_F(Screens, SettingsKeysChangeTheirCvars)
{
    const KeyCase cases[] = {
        // Controls: steps held in their range, the specials, the toggles.
        {"menu_controls", 1, {{"sensitivity", "3"}}, K_RIGHTARROW, {{"sensitivity", 3.5f}}},
        {"menu_controls", 1, {{"sensitivity", "3"}}, K_LEFTARROW, {{"sensitivity", 2.5f}}},
        {"menu_controls", 1, {{"sensitivity", "11"}}, K_RIGHTARROW, {{"sensitivity", 11}}},
        {"menu_controls", 1, {{"sensitivity", "1.2"}}, K_LEFTARROW, {{"sensitivity", 1}}},
        {"menu_controls", 1, {{"sensitivity", "nan"}}, K_LEFTARROW, {{"sensitivity", 1}}},
        {"menu_controls", 2, {{"cl_forwardspeed", "200"}, {"cl_backspeed", "200"}}, K_RIGHTARROW,
         {{"cl_forwardspeed", 400}, {"cl_backspeed", 400}}},
        {"menu_controls", 2, {{"cl_forwardspeed", "400"}, {"cl_backspeed", "400"}}, K_LEFTARROW,
         {{"cl_forwardspeed", 200}, {"cl_backspeed", 200}}},
        {"menu_controls", 3, {{"m_pitch", "0.022"}}, K_ENTER, {{"m_pitch", -0.022f}}},
        {"menu_controls", 4, {{"lookspring", "0"}}, K_LEFTARROW, {{"lookspring", 1}}},
        {"menu_controls", 4, {{"lookspring", "7"}}, K_RIGHTARROW, {{"lookspring", 0}}},
        // Sound.
        {"menu_sound", 0, {{"bgmvolume", "1"}}, K_RIGHTARROW, {{"bgmvolume", 1}}},
        {"menu_sound", 1, {{"volume", "0.7"}}, K_RIGHTARROW, {{"volume", 0.75f}}},
        {"menu_sound", 1, {{"volume", "0.02"}}, K_LEFTARROW, {{"volume", 0}}},
        // Video: the brightness steps the other way; the fog keeps 500 between its ends,
        // each end within its own range.
        {"menu_video", 0, {{"viewsize", "100"}}, K_ENTER, {{"viewsize", 110}}},
        {"menu_video", 0, {{"viewsize", "120"}}, K_RIGHTARROW, {{"viewsize", 120}}},
        {"menu_video", 1, {{"brightness", "1"}}, K_RIGHTARROW, {{"brightness", 0.95f}}},
        {"menu_video", 1, {{"brightness", "0.5"}}, K_RIGHTARROW, {{"brightness", 0.5f}}},
        {"menu_video", 1, {{"brightness", "0.7"}}, K_LEFTARROW, {{"brightness", 0.75f}}},
        {"menu_video", 2, {{"r_shadows", "0"}}, K_RIGHTARROW, {{"r_shadows", 1}}},
        {"menu_video", 12, {{"gl_fogstart", "400"}, {"gl_fogend", "1000"}}, K_RIGHTARROW,
         {{"gl_fogstart", 450}, {"gl_fogend", 1000}}},
        {"menu_video", 12, {{"gl_fogstart", "480"}, {"gl_fogend", "1000"}}, K_RIGHTARROW,
         {{"gl_fogstart", 500}, {"gl_fogend", 1000}}},
        {"menu_video", 13, {{"gl_fogstart", "520"}, {"gl_fogend", "1000"}}, K_LEFTARROW,
         {{"gl_fogstart", 520}, {"gl_fogend", 1020}}},
        {"menu_video", 13, {{"gl_fogstart", "0"}, {"gl_fogend", "4090"}}, K_RIGHTARROW,
         {{"gl_fogstart", 0}, {"gl_fogend", 4096}}},
        // A fog end set below 500 elsewhere: the start is held at 0, the end at its floor.
        {"menu_video", 12, {{"gl_fogstart", "0"}, {"gl_fogend", "300"}}, K_RIGHTARROW,
         {{"gl_fogstart", 0}, {"gl_fogend", 500}}},
        // A start above 3596: the end is held at 4096 and the start 500 before it.
        {"menu_video", 13, {{"gl_fogstart", "3700"}, {"gl_fogend", "4096"}}, K_RIGHTARROW,
         {{"gl_fogstart", 3596}, {"gl_fogend", 4096}}},
        {"menu_video", 12, {{"gl_fogstart", "4090"}, {"gl_fogend", "4096"}}, K_RIGHTARROW,
         {{"gl_fogstart", 3596}, {"gl_fogend", 4096}}},
        {"menu_video", 14, {{"gl_fogred", "0.5"}}, K_LEFTARROW, {{"gl_fogred", 0.45f}}},
        {"menu_video", 17, {{"crosshair", "10"}}, K_RIGHTARROW, {{"crosshair", 10}}},
        {"menu_video", 28, {{"sv_skyvalue", "63.8"}}, K_RIGHTARROW, {{"sv_skyvalue", 64}}},
        // Misc.
        {"menu_misc", 1, {{"chase_active", "0"}}, K_ENTER, {{"chase_active", 1}}},
        {"menu_misc", 7, {{"r_wave", "3"}}, K_LEFTARROW, {{"r_wave", 2}}},
        {"menu_misc", 8, {{"mapshots", "1"}}, K_LEFTARROW, {{"mapshots", 0}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " row " + std::to_string(c.row) + " key " + std::to_string(c.key));
        for (const auto& [name, text] : c.before)
            Cvar_Set(name, text);
        OnRow(c.screen, c.row);
        sounds.clear();
        Press(c.key);
        for (const auto& [name, value] : c.after)
            EXPECT_FLOAT_EQ(Cvar_GetValue(name), value) << name;
        EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu3.wav"});
        EXPECT_EQ(key_dest, 3);
        // Back to the first row for the next case: the cursor is kept between openings.
        menu_controls_cursor = menu_sound_cursor = menu_video_cursor = menu_misc_cursor = 0;
    }
}

TEST_F(Screens, TheCursorsWrapAndEscapeGoesToTheMainMenu)
{
    struct Case {
        const char* screen;
        int* cursor;
        int rows;
    } cases[] = {
        {"menu_options", &menu_options_cursor, 4}, {"menu_controls", &menu_controls_cursor, 6},
        {"menu_sound", &menu_sound_cursor, 2},     {"menu_video", &menu_video_cursor, 29},
        {"menu_misc", &menu_misc_cursor, 9},       {"menu_keys", &menu_keys_cursor, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Run(c.screen);
        sounds.clear();
        Press(K_UPARROW);
        EXPECT_EQ(*c.cursor, c.rows - 1);
        Press(K_DOWNARROW);
        EXPECT_EQ(*c.cursor, 0);
        EXPECT_EQ(sounds, (std::vector<std::string>{"misc/menu1.wav", "misc/menu1.wav"}));
        Press(K_DOWNARROW);
        Run(c.screen);
        EXPECT_EQ(*c.cursor, 1);  // kept between openings
        *c.cursor = 0;
        Press(K_ESCAPE);
        EXPECT_EQ(Queued(), "qmenumode main\n");
    }
}

TEST_F(Screens, OptionsOpensTheSettingsScreensAndBindKeysTheKeys)
{
    const int screens[] = {MENU_CONTROLS, MENU_SOUND, MENU_VIDEO, MENU_MISC};
    for (int row = 0; row < 4; row++) {
        OnRow("menu_options", row);
        menu_entry_sound = 0;
        Press(K_ENTER);
        EXPECT_EQ(menu_state, screens[row]);
        EXPECT_EQ(menu_entry_sound, 1);
        menu_options_cursor = 0;
    }
    Run("menu_controls");
    Press(K_ENTER);
    EXPECT_EQ(menu_state, MENU_KEYS);
}

TEST_F(Screens, RowsDrawTheirLabelsValuesAndCursor)
{
    Cvar_Set("brightness", "0.95");
    Cvar_Set("r_shadows", "3.5");
    Cvar_Set("gl_fogred", "0.5");
    OnRow("menu_video", 2);
    std::vector<DrawCall> drawn = Frame();

    auto find = [&](const std::string& kind, int y, int x = -1) {
        for (const DrawCall& c : drawn)
            if (c.kind == kind && c.y == y && (x < 0 || c.x == x))
                return c;
        return DrawCall{};
    };
    // Labels in the alternate font at 16, right-aligned in 22 columns (the page starts at 160).
    EXPECT_EQ(find("alt", 32).text, "           Screen size");
    EXPECT_EQ(find("alt", 32).x, 176);
    // The brightness slider one tenth along: its knob 7 pixels into the bar at 220.
    int knob = -1;
    for (const DrawCall& c : drawn)
        if (c.kind == "char" && c.y == 40 && c.size == 131)
            knob = c.x - 160 - 220;
    EXPECT_EQ(knob, 7);
    // On/off in green or red, then white again.
    std::vector<std::string> shadows;
    for (size_t i = 0; i < drawn.size(); i++)
        if (drawn[i].kind == "alt" && drawn[i].y == 48 && drawn[i].x == 380) {
            ASSERT_GE(i, 1u);
            ASSERT_LT(i + 1, drawn.size());
            EXPECT_EQ(drawn[i - 1].kind, "colour");
            EXPECT_EQ(drawn[i - 1].colour[0], 0);
            EXPECT_EQ(drawn[i - 1].colour[1], 1);
            EXPECT_EQ(drawn[i + 1].kind, "colour");
            EXPECT_EQ(drawn[i + 1].colour[0], 1);
            shadows.push_back(drawn[i].text);
        }
    EXPECT_EQ(shadows, std::vector<std::string>{"on"});
    // The red fog slider is drawn modulated by pure red.
    bool tinted = false;
    for (size_t i = 0; i + 2 < drawn.size(); i++)
        if (drawn[i].kind == "modulate" && drawn[i].size == 1 && drawn[i + 1].kind == "colour" &&
            drawn[i + 1].colour[0] == 1 && drawn[i + 1].colour[1] == 0 && drawn[i + 2].y == 32 + 8 * 14)
            tinted = true;
    EXPECT_TRUE(tinted);
    // The cursor at 200 on the row.
    const DrawCall cursor = find("char", 48, 360);
    EXPECT_TRUE(cursor.size == 12 || cursor.size == 13) << cursor.size;
}

// ---------------------------------------------------------------------------------------
// Keys

TEST_F(Screens, AKeyIsBoundAsItStandsWhateverItsName)
{
    for (int key : {(int)'k', (int)'"', (int)';', (int)K_MOUSE1}) {
        SCOPED_TRACE(key);
        Run("unbindall");
        Run("menu_keys");
        Press(K_ENTER);
        ASSERT_EQ(menu_keys_waiting, 1);
        Queued();
        Key_HandleEvent(key, 1);
        // Stored at once: no bind line is made of the key's name.
        EXPECT_EQ(Queued(), "");
        EXPECT_EQ(menu_keys_waiting, 0);
        ASSERT_NE(key_bindings[key], nullptr);
        EXPECT_STREQ(key_bindings[key], "+attack");
        Key_HandleEvent(key, 0);
        EXPECT_EQ(Queued(), "-attack " + std::to_string(key) + "\n");  // the release reaches it
    }
    // bindlist shows the binding of the quote key.
    Run("menu_keys");
    Press(K_ENTER);
    Press('"');
    EXPECT_NE(CaptureConsole([] { Run("bindlist"); }).find("\" \"+attack\""), std::string::npos);
}

TEST_F(Screens, WaitingEndsAtTheNextKeyAndTwoKeysAreClearedFirst)
{
    Run("menu_keys");
    Press(K_DOWNARROW);  // impulse 10
    // Escape and the console key bind nothing.
    for (int key : {(int)K_ESCAPE, (int)'`'}) {
        Press(K_ENTER);
        sounds.clear();
        Press(key);
        EXPECT_EQ(menu_keys_waiting, 0);
        EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu1.wav"});
        for (int k = 0; k < 256; k++)
            EXPECT_TRUE(!key_bindings[k] || strcmp(key_bindings[k], "impulse 10")) << k;
    }
    EXPECT_EQ(menu_state, MENU_KEYS);  // Escape while waiting stays on the screen

    Run("bind q \"impulse 10\"; bind w \"impulse 10;wait\"; bind e +attack");
    int keys[2];
    Menu_FindKeys("impulse 10", keys);
    EXPECT_EQ(keys[0], 'q');
    EXPECT_EQ(keys[1], 'w');
    Press(K_ENTER);  // two keys: both cleared before waiting
    EXPECT_STREQ(key_bindings['q'], "");
    EXPECT_STREQ(key_bindings['w'], "");
    EXPECT_STREQ(key_bindings['e'], "+attack");
    Press('r');
    EXPECT_STREQ(key_bindings['r'], "impulse 10");

    // BACKSPACE clears every binding that begins with the command.
    Run("bind t \"impulse 100\"");
    Press(K_BACKSPACE);
    EXPECT_STREQ(key_bindings['r'], "");
    EXPECT_STREQ(key_bindings['t'], "");
}

TEST_F(Screens, TheKeysScreenShowsTheKeysOfEachRow)
{
    Run("bind z +attack; bind MOUSE1 +attack; bind SPACE +jump");
    Run("menu_keys");
    std::vector<DrawCall> drawn = Frame();
    auto at = [&](int x, int y) {
        for (const DrawCall& c : drawn)
            if (c.kind == "alt" && c.x == 160 + x && c.y == y)
                return c.text;
        return std::string("-");
    };
    EXPECT_EQ(at(18, 32), "Enter to change, backspace to clear");
    EXPECT_EQ(at(16, 48), "attack");
    EXPECT_EQ(at(156, 48), "z");
    EXPECT_EQ(at(164 + 8, 48), "or");
    EXPECT_EQ(at(188 + 8, 48), "MOUSE1");
    EXPECT_EQ(at(156, 56), "???");
    EXPECT_EQ(at(156, 64), "SPACE");
    EXPECT_EQ(at(16, 48 + 8 * 27), " screenshot");
    Press(K_ENTER);
    drawn = Frame();
    EXPECT_EQ(at(12, 32), "Press a key or button for this action");
    bool waiting_cursor = false;
    for (const DrawCall& c : drawn)
        waiting_cursor |= c.kind == "char" && c.x == 160 + 146 && c.y == 48 && c.size == '=';
    EXPECT_TRUE(waiting_cursor);
}

// ---------------------------------------------------------------------------------------
// Class, load and save

TEST_F(Screens, TheClassScreenQueuesTheChosenClass)
{
    AddPicture("gfx/mech/heav3.lmp", 64, 96);
    Run("menu_misc2");
    Press(K_UPARROW);
    EXPECT_EQ(menu_class_cursor, 7);
    std::vector<DrawCall> drawn = Frame();
    bool picture = false, title = false;
    for (const DrawCall& c : drawn) {
        picture |= c.kind == "pic" && c.text == "gfx/mech/heav3.lmp" && c.x == 160 + 128 && c.y == 60;
        title |= c.kind == "string" && c.text == ".:: Select your Class ::." && c.y == 22;
    }
    EXPECT_TRUE(picture);
    EXPECT_TRUE(title);
    sounds.clear();
    Press(K_LEFTARROW);
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu3.wav"});
    EXPECT_EQ(menu_class_cursor, 7);
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "impulse 40\n");
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(menu_state, MENU_NONE);
    Run("menu_misc2");
    Press(K_DOWNARROW);
    Press(K_ESCAPE);
    EXPECT_EQ(menu_state, MENU_NONE);
    EXPECT_EQ(Queued(), "");
}

TEST_F(Screens, TheLoadScreenLoadsOnlyAReadableSlot)
{
    const std::string dir = com_game_dir;
    ASSERT_TRUE(kit::WriteFile(dir + "/s0.sav", std::string("5\nThe_Start_kills:__0/__3\n")));
    ASSERT_TRUE(kit::WriteFile(dir + "/s19.sav", std::string("5\nLast\n")));
    Run("menu_load");
    std::vector<DrawCall> drawn = Frame();
    std::vector<std::string> comments;
    for (const DrawCall& c : drawn)
        if (c.kind == "string" && c.x == 176)
            comments.push_back(c.text);
    ASSERT_EQ(comments.size(), 20u);
    EXPECT_EQ(comments[0], "The Start kills:  0/  3");
    EXPECT_EQ(comments[1], "--- UNUSED SLOT ---");
    EXPECT_EQ(comments[19], "Last");

    // An unused slot: only the sound.
    Press(K_DOWNARROW);
    sounds.clear();
    Press(K_ENTER);
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu2.wav"});
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(menu_state, MENU_LOAD);

    // Up from the first slot is the last.
    Press(K_LEFTARROW);
    Press(K_UPARROW);
    EXPECT_EQ(menu_slot_cursor, 19);
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "load s19\n");
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(menu_state, MENU_NONE);

    Run("menu_load");
    Press(K_ESCAPE);
    EXPECT_EQ(Queued(), "qmenumode single\n");
}

TEST_F(Screens, TheSaveScreenSavesAnySlotItShares)
{
    server_state.active = 1;
    server_session.maxclients = 1;
    Run("menu_save");
    ASSERT_EQ(menu_state, MENU_SAVE);
    Press(K_RIGHTARROW);
    Press(K_RIGHTARROW);
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "save s2\n");
    EXPECT_EQ(menu_state, MENU_NONE);
    // The load screen opens on the same slot.
    Run("menu_load");
    EXPECT_EQ(menu_slot_cursor, 2);
    server_state.active = 0;
    server_session.maxclients = 0;
}

}  // namespace
