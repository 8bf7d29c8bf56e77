// The quick menus and settings bundles built into the program, and the save-slot scan of the
// save and load menus over save files of the test's own.
#include <sstream>

#include "ui_fixture.h"

namespace {

using Presets = UiTest;

// One line of a quick menu. The text is expected in the cvar menu_N and the command in xmenu_N,
// where N counts from 1.
struct Item {
    const char* text;
    const char* command;
};

// What one qmenu argument must produce. The title is compared with menu_0, which is why the items
// start at menu_1.
struct MenuCase {
    const char* name;
    const char* title;
    // Compared from the first item on, so a short list still pins the start of the menu. For
    // "hard" two of the eight are listed here.
    std::vector<Item> items;  // the first ones (all of them where the list is whole)
    // Full length of the menu, which may exceed items.size(). It has to be right for partly listed
    // menus too, since the end of the list is checked through it.
    int count;
};

// Opens each menu over leftovers of another one and reads the result back through the cvars.
TEST_F(Presets, MenusAsTheirTablesGiveThem)
{
    const MenuCase cases[] = {
        {"main", "Corvalen Main Menu",
         {{"Singleplayer", "menu_mode 0;menu_singleplayer"},
          {"Multiplayer", "menu_mode 0;menu_multiplayer"},
          {"Options", "menu_mode 0;menu_options"},
          {"Keys", "menu_mode 0;menu_keys"},
          {"Sound", "menu_mode 0;menu_sound"},
          {"Video", "menu_mode 0;menu_video"},
          {"Toggle", "menu_mode 0;qmodal"},
          {"Quit", "menu_mode 0;quit"}},
         8},
        {"single", "Singleplayer",
         {{"New Game", "maxplayers 1;menu_mode 0;map start"}, {"Load", "qmenu load"}, {"Save", "qmenu save"}},
         3},
        {"eyecandy", "Eyecandy Menu",
         {{"All Off", "qmenu fxOff"},
          {"Ultra Fast", "qmenu fxufast"},
          {"Fast", "qmenu fxfast"},
          {"Normal", "qmenu fxnormal"},
          {"Eyecandy", "qmenu fxeyecandy"},
          {"Ultra Eye", "qmenu fxueye"},
          {"[Exit]", "menu_mode 0"}},
         7},
        {"hard", "Dificult Setup",
         {{"Lame Easy", "skill 0;mod_handicap 0;slowmo 0.95;mod_cityofangels 0;qclose;restart"},
          {"Very Easy", "skill 1;mod_handicap 0;qclose;slowmo 1;mod_cityofangels 0;restart"}},
         8},
        {"lux", "Lux Settup",
         {{"Normal Lux", "r_ambient 32; gl_geocaustics 0;r_baselight 0;brightness 0;"},
          {"Toggle Geo", "toggle gl_geocaustics"},
          {"+Baseligth", "add r_baselight 100"}},
         8},
        {"wendbots", "Wendbots Menu",
         {{"Spawn a bot", "i 100"}, {"Remove a bot", "i 102"}, {"Chase cam", "toggle chase_active"}},
         3},
        {"dmmaps", "Select DM Map", {{"dm1", "menu_mode 0;map dm1"}, {"dm2", "menu_mode 0;map dm2"}}, 4},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Dirties the state that opening a menu must reset: a selection of 5, an image and a
        // twentieth item, which lies past the end of every menu in the table. Without these, the
        // checks for them below could pass on values nobody had touched.
        Run("menu_mode 0; menu_select 5; menu_image gfx/old.tga; menu_20 old; xmenu_20 old");
        Run(std::string("qmenu ") + c.name);
        EXPECT_EQ(Text("menu_0"), c.title);
        EXPECT_EQ(Text("xmenu_0"), ".");
        for (size_t i = 0; i < c.items.size(); i++) {
            EXPECT_EQ(Text(("menu_" + std::to_string(i + 1)).c_str()), c.items[i].text) << i + 1;
            EXPECT_EQ(Text(("xmenu_" + std::to_string(i + 1)).c_str()), c.items[i].command) << i + 1;
        }
        // Both sides of the end are probed. For "eyecandy", with a count of 7, menu_7 must hold
        // text and menu_8 must not.
        EXPECT_NE(Text(("menu_" + std::to_string(c.count)).c_str()), "");
        EXPECT_EQ(Text(("menu_" + std::to_string(c.count + 1)).c_str()), "");
        EXPECT_EQ(Text("menu_20"), "");  // replaced, not stacked
        EXPECT_EQ(Text("menu_mode"), "1");
        EXPECT_EQ(Text("menu_items"), std::to_string(c.count));
        EXPECT_EQ(Text("menu_select"), "1");
        EXPECT_EQ(Text("menu_image"), "");
    }
    // The last item of "hard" is outside the two listed in its case, so it is checked on its own.
    Run("qmenu hard");
    EXPECT_EQ(Text("xmenu_8"),
              "skill 3;mod_turbo 0.4;slowmo 1.5;mod_handicap 0.5;mod_cityofangels 666;qclose;restart");
}

// The settings bundles as their table gives them, one column a preset; "-" leaves the
// variable alone.
const char* const kFxCvars[] = {
    "r_autofluor", "mod_extendedparticle", "gl_geocaustics", "extra_fx", "gl_detail", "gl_xrayblast",
    "gl_sun", "r_staticfx", "gl_caustics", "r_drawflares", "r_dynamic", "r_autobubbles", "r_autofoot",
    "r_autograss", "r_autofogwater", "r_autotele", "r_autolava", "r_autobubbleglobal", "gl_rocketStyle",
    "gl_particles", "r_autolightday", "r_autohell", "r_autosnow", "r_efflies", "gl_bounceparticles",
    "r_shadows", "r_dosky", "gl_fogenable", "sv_triggers", "cl_triggers", "cl_fxprog", "cl_parsesay",
    "cl_loadlocs", "env_engine", "crosshair", "cl_stepsound", "cl_bobk2", "mod_smartroute", "r_wave",
    "gl_far",
};
// One row for each preset. The n-th value belongs to the n-th name of kFxCvars, so inserting or
// removing a name means changing the same column in all six rows.
const struct {
    const char* name;
    const char* values;  // blank-separated, in the order of kFxCvars
} kFxPresets[] = {
    {"fxOff", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2000"},
    {"fxufast", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 - - - - - - - - 0 0 0 2500"},
    {"fxfast", "0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 0 0 0 1 0 0 - 0 0 0 1 0 - - - - - - - - 2 1 8 4000"},
    {"fxnormal", "2 0 0 1 0 1 0 0 1 1 1 1 2 0 1 1 1 1 1 1 0 - - 2 1 1 1 - - - - - - - - - 2 1 8 7000"},
    {"fxeyecandy", "3 0 1 1 1 1 0 0 1 1 1 1 2 0 1 1 1 1 1 1 - - - - - 1 1 - - - - - - - - - - - 8 8000"},
    {"fxueye", "3 0 1 1 1 2 1 0 1 1 1 1 2 0 1 2 1 1 1 1 - - - - - 1 1 1 - - - - - - - - - - 8 9000"},
};

TEST_F(Presets, SettingsBundlesSetTheirVariablesAndLeaveTheMenu)
{
    // The variables as user variables of this test, but for two no part registers yet: those
    // give Cvar_Set's message.
    for (const char* name : kFxCvars)
        if (strcmp(name, "r_autobubbles") && strcmp(name, "cl_bobk2"))
            Cvar_SetUser(name, "x");
    // Opened once, before the loop. Each preset must then still show this menu's title after it
    // has run.
    Run("qmenu eyecandy");
    for (const auto& preset : kFxPresets) {
        SCOPED_TRACE(preset.name);
        // Puts the marker "x" back before each preset, so a value set by the previous one can't
        // pass for this one's. After fxfast, for example, r_autosnow has "-" in its column and
        // must still read "x".
        for (const char* name : kFxCvars)
            if (Cvar_Find(name))
                Cvar_Set(name, "x");
        const std::string printed = CaptureConsole([&] { Run(std::string("qmenu ") + preset.name); });
        std::istringstream values(preset.values);
        std::string expected_messages;
        for (const char* name : kFxCvars) {
            std::string value;
            // Read before the check for an absent variable, so that a skipped name still uses up
            // its column and the later values stay aligned.
            values >> value;
            const bool absent = !Cvar_Find(name);
            if (absent) {
                // A missing variable gives a message only if the preset sets it. fxOff sets both
                // r_autobubbles and cl_bobk2 and so expects two messages, while fxeyecandy has "-"
                // for cl_bobk2 and expects one.
                if (value != "-")
                    expected_messages += std::string("Cvar_Set: variable ") + name + " not found\n";
                continue;
            }
            EXPECT_EQ(Text(name), value == "-" ? "x" : value) << name;
        }
        // Compares the whole output, so the messages must come in the order of kFxCvars and
        // nothing else may be printed.
        EXPECT_EQ(printed, expected_messages);
        EXPECT_EQ(Text("menu_0"), "Eyecandy Menu");
    }
}

TEST_F(Presets, ChoosingFastLeavesTheEffectsMenuOnItsItem)
{
    Run("qmenumode eyecandy");
    // Two steps down from item 1 reach item 3, "Fast", whose command is "qmenu fxfast". The
    // selection is expected to be 3 still once that has run.
    Press(K_DOWNARROW);
    Press(K_DOWNARROW);
    Press(K_ENTER);
    Run("");
    EXPECT_EQ(Text("menu_0"), "Eyecandy Menu");
    EXPECT_EQ(menu_select.value, 3);
    EXPECT_EQ(Text("menu_mode"), "1");
    EXPECT_EQ(key_dest, 5);

    // The main menu again puts the cursor back on its first item.
    Run("qmenu main; menu_down; menu_down; qmenu main");
    // The two menu_down commands moved the selection away from 1, so this shows that reopening the
    // same menu resets it.
    EXPECT_EQ(Text("menu_select"), "1");
}

// Turns the underscores of a comment as stored in a save file into the blanks the menu shows. The
// argument is taken by value, so the caller's string keeps its underscores.
std::string Spaced(std::string text)
{
    for (char& c : text)
        if (c == '_')
            c = ' ';
    return text;
}

TEST_F(Presets, TheSlotScanReadsTheHeadersOfTheSaveFiles)
{
    const std::string dir = com_game_dir;
    const std::string comment = "The_Start____________kills:__0/__3";
    ASSERT_TRUE(kit::WriteFile(dir + "/s0.sav", "5\n" + comment + "\n{\n}\n"));
    // Longer than a slot's text may be: 60 letters go in and 39 are expected back, with the slot
    // still loadable.
    ASSERT_TRUE(kit::WriteFile(dir + "/s1.sav", "5\n" + std::string(60, 'w') + "\n"));
    ASSERT_TRUE(kit::WriteFile(dir + "/s2.sav", std::string()));          // empty
    ASSERT_TRUE(kit::WriteFile(dir + "/s3.sav", std::string("5\n")));     // cut after the version
    ASSERT_TRUE(kit::WriteFile(dir + "/s4.sav", std::string("five\nword\n")));  // no number
    // Leading blanks, a run of blanks between the fields and no newline at the end must all be
    // accepted.
    ASSERT_TRUE(kit::WriteFile(dir + "/s19.sav", std::string("  7   last_slot")));

    Run("qmenu load");
    EXPECT_EQ(Text("menu_0"), "Load Menu");
    EXPECT_EQ(Text("menu_items"), "20");
    EXPECT_EQ(Text("menu_select"), "1");
    const std::string unused = "--- UNUSED SLOT ---";
    const std::string expected[20] = {
        Spaced(comment), std::string(39, 'w'), unused, unused, unused, unused,
        unused, unused, unused, unused, unused, unused, unused, unused, unused, unused, unused, unused,
        unused, "last slot",
    };
    // Slots count from 0 and menu items from 1, so slot i is shown by item i + 1: item 20 loads
    // s19.
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(Text(("menu_" + std::to_string(i + 1)).c_str()), expected[i]) << i;
        EXPECT_EQ(menu_save_comments[i], expected[i]) << i;
        EXPECT_EQ(menu_save_loadable[i], i == 0 || i == 1 || i == 19) << i;
        EXPECT_EQ(Text(("xmenu_" + std::to_string(i + 1)).c_str()), "qclose;load s" + std::to_string(i) + ".sav");
    }

    Run("qmenu save");
    EXPECT_EQ(Text("menu_0"), "Save Menu");
    EXPECT_EQ(Text("xmenu_3"), "qclose;save s2.sav");
    EXPECT_EQ(Text("menu_3"), unused);

    // A slot without a file is offered all the same: choosing it queues its load.
    Run("qmenumode load");
    // Four steps down from item 1 select item 5, whose command names s4, one of the slots marked
    // as not loadable above.
    for (int i = 0; i < 4; i++)
        Press(K_DOWNARROW);
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "qclose;load s4.sav\n");
}

}  // namespace
