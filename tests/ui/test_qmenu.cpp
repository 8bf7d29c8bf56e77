// The quick menu: its variables, its commands, the key events that reach it at its key
// destination, and where it draws its title, items and cursor.
#include <cmath>

#include "ui_fixture.h"

namespace {

using QuickMenu = UiTest;

TEST_F(QuickMenu, StartUpMakesEveryItemAnOrdinaryEmptyVariable)
{
    for (int n = 0; n <= 49; n++) {
        for (const char* format : {"menu_%d", "xmenu_%d"}) {
            char name[16];
            snprintf(name, sizeof name, format, n);
            const CvarRecord* var = Cvar_Find(name);
            ASSERT_NE(var, nullptr) << name;
            EXPECT_STREQ(var->string, "") << name;
            EXPECT_EQ(var->user, 0) << name;
            EXPECT_EQ(var->archive, 0) << name;
        }
    }
    EXPECT_EQ(Cvar_Find("menu_50"), nullptr);
    EXPECT_EQ(Text("menu_select"), "0");
    EXPECT_EQ(Text("menu_mode"), "0");
    EXPECT_EQ(Text("menu_items"), "0");
    EXPECT_EQ(Text("menu_scale"), "2");
    EXPECT_EQ(Text("menu_image"), "gfx/menu.tga");
    for (const char* command : {"menu_up", "menu_down", "menu_big", "menu_small", "menu_exec", "menu_clear",
                                "additem", "qmodal", "qmenumode", "qclose", "loadhud", "unloadhud",
                                "listhud", "qmenu"})
        EXPECT_TRUE(Cmd_IsCommand(command)) << command;
}

struct WrapCase {
    float items, select;
    const char* command;
    float expected;
};

TEST_F(QuickMenu, UpAndDownWrapAtTheItemCount)
{
    const WrapCase cases[] = {
        {4, 1, "menu_up", 4},   {4, 4, "menu_down", 1}, {4, 2, "menu_up", 1},
        {4, 2, "menu_down", 3}, {0, 1, "menu_up", 0},   {0, 1, "menu_down", 1},
        {4, 3.5f, "menu_down", 1}, {4, 2.5f, "menu_up", 1.5f}, {4, 0, "menu_up", 4},
    };
    for (const WrapCase& c : cases) {
        Cvar_SetFloat("menu_items", c.items);
        Cvar_SetFloat("menu_select", c.select);
        Run(c.command);
        EXPECT_EQ(menu_select.value, c.expected) << c.command << " from " << c.select << " of " << c.items;
    }
}

TEST_F(QuickMenu, BigGrowsWithoutBoundAndSmallStopsAtOne)
{
    Run("menu_scale 1");
    Run("menu_small");
    EXPECT_EQ(Text("menu_scale"), "1");
    for (int i = 0; i < 40; i++)
        Run("menu_big");
    EXPECT_EQ(menu_scale.value, 41);
    Run("menu_small");
    EXPECT_EQ(menu_scale.value, 40);
}

TEST_F(QuickMenu, ExecQueuesTheCommandOfTheTruncatedCurrentItem)
{
    Run("qmenu main");
    struct Case {
        float select;
        const char* queued;
        const char* printed;
    } cases[] = {
        {0, ".\n", ""},
        {3.7f, "menu_mode 0;menu_options\n", ""},
        {-0.5f, ".\n", ""},
        {60, "", "No xmenu_60\n"},
        // Stuffed text can set the value to anything: it is clamped before it is an integer.
        {1e30f, "", "No xmenu_2147483647\n"},
        {-1e30f, "", "No xmenu_-2147483648\n"},
        {NAN, ".\n", ""},
    };
    for (const Case& c : cases) {
        menu_select.value = c.select;
        const std::string printed = CaptureConsole([] { QuickMenu_Exec_f(); });
        EXPECT_EQ(Queued(), c.queued) << c.select;
        EXPECT_EQ(printed, c.printed) << c.select;
    }
    Run("menu_mode 0");
    menu_select.value = 1;
    QuickMenu_Exec_f();
    EXPECT_EQ(Queued(), "");
}

TEST_F(QuickMenu, ClearEmptiesTheItemsAndKeepsTheRest)
{
    Run("qmenu main");
    Run("menu_select 3;menu_scale 3;menu_image gfx/x.tga");
    Run("menu_clear");
    for (int n = 0; n <= 49; n++) {
        EXPECT_EQ(Text(("menu_" + std::to_string(n)).c_str()), "");
        EXPECT_EQ(Text(("xmenu_" + std::to_string(n)).c_str()), "");
    }
    EXPECT_EQ(Text("menu_mode"), "1");
    EXPECT_EQ(menu_select.value, 3);
    EXPECT_EQ(Text("menu_items"), "8");
    EXPECT_EQ(Text("menu_scale"), "3");
    EXPECT_EQ(Text("menu_image"), "gfx/x.tga");
}

TEST_F(QuickMenu, AddItemAppendsAtTheCountAndRefusesPastTheLastItem)
{
    Run("additem \"First one\" \"echo first\"");
    EXPECT_EQ(Text("menu_items"), "1");
    EXPECT_EQ(Text("menu_1"), "First one");
    EXPECT_EQ(Text("xmenu_1"), "echo first");
    Run("additem Second");
    EXPECT_EQ(Text("menu_2"), "Second");
    EXPECT_EQ(Text("xmenu_2"), "");

    Run("menu_items 5.7");
    Run("additem six six");
    EXPECT_EQ(Text("menu_items"), "6");
    EXPECT_EQ(Text("menu_6"), "six");

    Run("menu_items 49");
    std::string printed = CaptureConsole([] { Run("additem more more"); });
    EXPECT_EQ(Text("menu_items"), "50");
    EXPECT_EQ(printed, "QuickMenu_AddItem_f: no item 50\n");
    EXPECT_EQ(Cvar_Find("menu_50"), nullptr);

    // A count no script should reach is clamped before it becomes an integer.
    menu_items.value = 1e30f;
    printed = CaptureConsole([] { Run("additem far far"); });
    EXPECT_EQ(Text("menu_items"), "2147483647");
    EXPECT_EQ(printed, "QuickMenu_AddItem_f: no item 2147483647\n");
}

TEST_F(QuickMenu, ModalModeAndCloseHandTheKeysOver)
{
    const int from[] = {0, 1, 3, 5};
    const int to[] = {5, 5, 5, 0};
    for (int i = 0; i < 4; i++) {
        key_dest = from[i];
        Run("qmodal");
        EXPECT_EQ(key_dest, to[i]) << from[i];
    }

    key_dest = 0;
    Run("qmenumode main");
    EXPECT_EQ(key_dest, 5);
    EXPECT_EQ(Text("menu_0"), "Corvalen Main Menu");
    Run("qclose");
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(Text("menu_mode"), "0");
    EXPECT_EQ(Text("menu_0"), "Corvalen Main Menu");

    // No such menu: the list, and the keys go to the quick menu all the same.
    const std::string printed = CaptureConsole([] { Run("qmenumode nothing"); });
    EXPECT_EQ(printed, "Available QuickMenus:\n dmmaps\n wendbots\n eyecandy\n hard\n lux\n");
    EXPECT_EQ(key_dest, 5);
}

TEST_F(QuickMenu, QmenuListsFiveMenusAndIgnoresOverLongNames)
{
    const std::string list = "Available QuickMenus:\n dmmaps\n wendbots\n eyecandy\n hard\n lux\n";
    EXPECT_EQ(CaptureConsole([] { Run("qmenu"); }), list);
    EXPECT_EQ(CaptureConsole([] { Run("qmenu Main"); }), list);  // compared exactly
    EXPECT_EQ(CaptureConsole([] { Run("qmenu " + std::string(255, 'm')); }), "");
    EXPECT_EQ(CaptureConsole([] { Run("qmenu " + std::string(254, 'm')); }), list);
}

// Key events as the window hands them to the key layer.
TEST_F(QuickMenu, KeyEventsAtTheQuickMenusDestination)
{
    // Escape in the game opens the main menu and hands it the keys.
    Press(K_ESCAPE);
    EXPECT_EQ(Queued(), "qmenumode main\n");
    Run("qmenumode main");
    EXPECT_EQ(key_dest, 5);
    EXPECT_EQ(Text("menu_mode"), "1");
    EXPECT_EQ(Text("menu_select"), "1");

    Press(K_DOWNARROW);
    Press(K_DOWNARROW);
    EXPECT_EQ(menu_select.value, 3);
    Press(K_UPARROW);
    EXPECT_EQ(menu_select.value, 2);
    Press(K_LEFTARROW);
    EXPECT_EQ(menu_select.value, 3);
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_select.value, 2);
    Press('x');
    EXPECT_EQ(Queued(), "");
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "menu_mode 0;menu_multiplayer\n");

    // Escape only hands the keys back: the menu stays on screen.
    Press(K_ESCAPE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(Text("menu_mode"), "1");
    EXPECT_EQ(Queued(), "");

    // Space closes it.
    key_dest = 5;
    Press(K_SPACE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(Text("menu_mode"), "0");

    // With no menu shown the next key only gives the keys back to the game.
    key_dest = 5;
    Press(K_ENTER);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(Queued(), "");
}

TEST_F(QuickMenu, EscapeFromTheConsoleWithoutAGameOpensTheMainMenu)
{
    gl_state_ready = 1;  // the console toggles only once there is a screen
    key_dest = 1;
    client_session.state = 1;  // disconnected
    Press(K_ESCAPE);
    EXPECT_EQ(Queued(), "qmenumode main\n");
    Run("qmenumode main");
    EXPECT_EQ(key_dest, 5);
    EXPECT_EQ(Text("menu_0"), "Corvalen Main Menu");

    // The menu command of the classic framework opens the same menu.
    key_dest = 0;
    Run("menu_main");
    EXPECT_EQ(key_dest, 5);
    Run("menu_singleplayer");
    EXPECT_EQ(Text("menu_0"), "Singleplayer");
    gl_state_ready = 0;
}

// The calls of one QuickMenu_Draw.
std::vector<DrawCall> Drawn()
{
    UiTest::calls.clear();
    QuickMenu_Draw();
    return UiTest::calls;
}

TEST_F(QuickMenu, DrawsTheTitleItemsAndCursorWhereTheScalePutsThem)
{
    Run("qmenumode main");
    std::vector<DrawCall> d = Drawn();
    // Fade, title, 49 item rows, the current item again and the cursor.
    ASSERT_EQ(d.size(), 1u + 1 + 49 + 2);
    EXPECT_EQ(d[0].kind, "fade");
    EXPECT_EQ(d[1].text, "Corvalen Main Menu");
    EXPECT_EQ(d[1].x, 65);
    EXPECT_EQ(d[1].y, 20);
    EXPECT_EQ(d[1].size, 8);
    EXPECT_FLOAT_EQ(d[1].colour[0], 0.5f);
    EXPECT_FLOAT_EQ(d[1].colour[1], 1.0f);
    const char* items[] = {"Singleplayer", "Multiplayer", "Options", "Keys", "Sound", "Video", "Toggle", "Quit"};
    for (int n = 1; n <= 49; n++) {
        const DrawCall& c = d[(size_t)n + 1];
        EXPECT_EQ(c.x, 65) << n;
        EXPECT_EQ(c.y, 44 + 12 * (n - 1)) << n;
        EXPECT_EQ(c.text, n <= 8 ? items[n - 1] : "") << n;
        EXPECT_FLOAT_EQ(c.colour[0], 0.4f);
    }
    const DrawCall& current = d[51];
    EXPECT_EQ(current.text, "Singleplayer");
    EXPECT_EQ(current.y, 44);
    EXPECT_FLOAT_EQ(current.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(current.colour[2], 1.0f);
    const DrawCall& cursor = d[52];
    EXPECT_EQ(cursor.text, "\x8d");
    EXPECT_EQ(cursor.x, 57);
    EXPECT_EQ(cursor.y, 44);

    Press(K_DOWNARROW);
    Press(K_DOWNARROW);
    d = Drawn();
    EXPECT_EQ(d[51].text, "Options");
    EXPECT_EQ(d[51].y, 68);
    EXPECT_EQ(d[52].y, 68);

    // Shown but not modal: no fade; during a demo the screen is not faded either.
    key_dest = 0;
    EXPECT_EQ(Drawn()[0].kind, "text");
    key_dest = 5;
    client_session.playing_back = 1;
    EXPECT_EQ(Drawn()[0].kind, "text");
}

TEST_F(QuickMenu, EmptyAndMissingItemsKeepTheirRowsAndLongTextsAreCut)
{
    Run("additem six; menu_items 5; additem 6; additem 7; additem 8");
    Run("menu_6 six; menu_7 \"\"; menu_8 eight; menu_mode 1");
    Run("menu_0 " + std::string(120, 't'));
    std::vector<DrawCall> d = Drawn();
    ASSERT_EQ(d.size(), 1u + 49);  // no fade (keys with the game), no cursor (menu_select 0)
    EXPECT_EQ(d[0].text, std::string(100, 't'));
    EXPECT_EQ(d[6].text, "six");
    EXPECT_EQ(d[8].text, "eight");
    EXPECT_EQ(d[8].y - d[6].y, 24);

    // An odd scale: the left edge truncated, one line step of 18.
    Run("menu_scale 3; menu_select 2");
    d = Drawn();
    EXPECT_EQ(d[0].x, 97);
    EXPECT_EQ(d[1].y, 56);
    EXPECT_EQ(d[2].y, 74);
    EXPECT_EQ(d[50].y, 74);
    EXPECT_EQ(d[51].x, 85);

    // A menu with no items: menu_up from 1 leaves no current item and no cursor.
    Run("menu_clear; menu_items 0; menu_select 1; menu_up");
    EXPECT_EQ(Drawn().size(), 1u + 49);
}

TEST_F(QuickMenu, ScalesAScriptCanSetAreClampedBeforeTheyArePositions)
{
    Run("qmenu main");
    for (float scale : {1e30f, -1e30f, NAN, INFINITY, 1e6f}) {
        menu_scale.value = scale;
        for (float select : {1.0f, 1e30f, NAN}) {
            menu_select.value = select;
            for (const DrawCall& c : Drawn()) {
                EXPECT_LE(std::abs(c.x), 1000000) << scale;
                EXPECT_LE(std::abs(c.y), 1000000) << scale;
                EXPECT_LE(std::abs(c.size), 1000000) << scale;
            }
        }
    }
}

}  // namespace
