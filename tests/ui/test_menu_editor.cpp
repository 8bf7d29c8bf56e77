// The quick-menu editor: its rows, what ENTER, typing and BACKSPACE do to the quick menu's
// cvars, what it draws, and savemenucfg's file run again with exec.
#include <sys/stat.h>

#include "server/server.h"
#include "ui_fixture.h"

namespace {

class Editor : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Cmd_AddCommand("savemenucfg", Menu_SaveMenuCfg_f);
        kit::WriteFile(std::string(com_game_dir) + "/.keep", std::string());
    }
    void TearDown() override
    {
        server_state.active = 0;
        UiTest::TearDown();
    }
    static void OnRow(int row)
    {
        Run("emenus");
        while (menu_editor.row != row)
            Press(K_DOWNARROW);
    }
    static void Type(const std::string& text)
    {
        for (char c : text)
            Press((unsigned char)c);
    }
};

TEST_F(Editor, EnterRaisesTheItemCountToTheRowsItem)
{
    Run("qmenu single");  // 3 items, the cursor on the first
    Run("menu_items 2; menu_select 0");
    OnRow(10);  // Menu5
    Press(K_ENTER);
    EXPECT_EQ(Text("menu_items"), "5");
    EXPECT_EQ(Text("menu_select"), "5");
    EXPECT_EQ(menu_editor.editing, 1);
    Press(K_ENTER);
    EXPECT_EQ(menu_editor.editing, 0);

    // A count already above the row's item stays; the cursor is not moved once set.
    Run("menu_items 7; menu_select 2");
    OnRow(4);
    Press(K_ENTER);
    EXPECT_EQ(Text("menu_items"), "7");
    EXPECT_EQ(Text("menu_select"), "2");
    Press(K_ENTER);

    // "Continue Game" counts as item 10, and closes the editor.
    OnRow(20);
    Press(K_ENTER);
    EXPECT_EQ(Text("menu_items"), "10");
    EXPECT_EQ(Text("menu_select"), "2");
    EXPECT_EQ(menu_state, MENU_NONE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(menu_editor.editing, 0);
    EXPECT_EQ(std::string(menu_editor.text), "");
}

TEST_F(Editor, EditingCopiesTheTextInAndOut)
{
    Run("qmenu main");
    OnRow(3);  // x1
    // Typing with editing off still fills the edit text; ENTER then takes the cvar's text.
    Type("zz");
    EXPECT_EQ(std::string(menu_editor.text), "zz");
    Press(K_ENTER);
    EXPECT_EQ(std::string(menu_editor.text), "menu_mode 0;menu_singleplayer");
    // BACKSPACE sets the cvar at once: the live menu shows it.
    Press(K_BACKSPACE);
    EXPECT_EQ(Text("xmenu_1"), "menu_mode 0;menu_singleplaye");
    Type("r2");
    EXPECT_EQ(Text("xmenu_1"), "menu_mode 0;menu_singleplaye");  // typing waits for ENTER
    Press(K_ENTER);
    EXPECT_EQ(Text("xmenu_1"), "menu_mode 0;menu_singleplayer2");

    // At most 40 characters are typed: a longer text can only be shortened. The font's
    // arrows 130 and 131 are typed as characters, UPARROW and DOWNARROW move.
    OnRow(2);
    Run("menu_1 \"" + std::string(45, 'a') + "\"");
    Press(K_ENTER);
    Type("b");
    EXPECT_EQ(std::string(menu_editor.text), std::string(45, 'a'));
    for (int i = 0; i < 6; i++)
        Press(K_BACKSPACE);
    Press(K_RIGHTARROW);
    Press(K_LEFTARROW);
    EXPECT_EQ(std::string(menu_editor.text), std::string(39, 'a') + "\x83");
    Press(K_ENTER);
    EXPECT_EQ(Text("menu_1"), std::string(39, 'a') + "\x83");

    // Moving forgets the row's cvar: BACKSPACE then changes nothing but the text.
    Press(K_DOWNARROW);
    Press(K_BACKSPACE);
    EXPECT_EQ(Text("menu_1"), std::string(39, 'a') + "\x83");
    EXPECT_EQ(Text("xmenu_1"), "menu_mode 0;menu_singleplayer2");

    // ESCAPE goes to the main menu and keeps the row and text.
    Press(K_ESCAPE);
    EXPECT_EQ(Queued(), "qmenumode main\n");
    EXPECT_EQ(menu_editor.row, 3);
}

TEST_F(Editor, TheRowsWrapAndDrawTheirCvars)
{
    Run("qmenu main");
    Run("emenus");
    sounds.clear();
    Press(K_UPARROW);
    EXPECT_EQ(menu_editor.row, 21);
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu1.wav"});
    Press(K_DOWNARROW);
    EXPECT_EQ(menu_editor.row, 0);

    AddPicture("gfx/box_tl.lmp", 8, 8);
    calls.clear();
    Menu_Draw();
    auto text_at = [&](const std::string& kind, int x, int y) {
        for (const DrawCall& c : calls)
            if (c.kind == kind && c.x == 160 + x && c.y == y)
                return c.text;
        return std::string("-");
    };
    EXPECT_EQ(text_at("string", 0, 32), "Title");
    EXPECT_EQ(text_at("string", 0, 48), "img");
    EXPECT_EQ(text_at("string", 0, 64), "Menu1");
    EXPECT_EQ(text_at("string", 0, 80), " x1");
    EXPECT_EQ(text_at("string", 0, 32 + 16 * 19), " x9");
    EXPECT_EQ(text_at("alt", 64, 32), "Corvalen Main Menu");
    EXPECT_EQ(text_at("alt", 64, 80), "menu_mode 0;menu_singleplayer");
    EXPECT_EQ(text_at("alt", 0, 352), "Continue Game");
    EXPECT_EQ(text_at("alt", 0, 368), "Save as 'new.menu.txt' and continue.");
    // The boxes: light grey behind texts, dark behind the picture name and commands.
    std::vector<float> greys;
    for (size_t i = 0; i + 1 < calls.size(); i++)
        if (calls[i].kind == "colour" && calls[i + 1].kind == "pic")
            greys.push_back(calls[i].colour[0]);
    ASSERT_EQ(greys.size(), 20u);
    EXPECT_FLOAT_EQ(greys[0], 0.6f);
    EXPECT_FLOAT_EQ(greys[1], 0.2f);
    EXPECT_FLOAT_EQ(greys[19], 0.2f);
}

TEST_F(Editor, SavedMenusRunBackAsTheyWereAndNoItemAddsACommand)
{
    Run("qmenu main");
    Run("menu_1 \"it's mine\"");
    Run("xmenu_2 \"echo a;echo b\"");
    // A text with double quotes is written in a form that runs as its own assignment, or
    // left out when there is none; it never ends its quotes to add a command.
    Cvar_Set("xmenu_3", "say \"hi\"");
    Cvar_Set("xmenu_4", "x\";quit;\"");
    Run("set menu_30 \"beyond the editor\"");
    Run("menu_select 3; menu_image gfx/mine.lmp");

    std::string printed = CaptureConsole([] { Run("savemenucfg"); });
    const std::string path = std::string(com_game_dir) + "/.txt";
    EXPECT_EQ(printed.rfind(path + "--\n\nSaved menu settings.\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("xmenu_3 not saved"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("xmenu_4 not saved"), std::string::npos) << printed;
    const std::string file = kit::ReadTextFile(path);
    EXPECT_EQ(file.rfind("// Autogenerated\n\n menu_mode 1\n menu_clear\nmenu_0 \"Corvalen Main Menu\"\nxmenu_0 \".\"\n", 0),
              0u)
        << file;
    EXPECT_NE(file.find("menu_30 \"beyond the editor\"\n"), std::string::npos);
    EXPECT_NE(file.find("menu_items \"8\"\nmenu_select \"3\"\nmenu_image \"gfx/mine.lmp\"\n"), std::string::npos);
    EXPECT_NE(file.find("xmenu_4 x\";quit;\"\n"), std::string::npos) << file;

    // Another menu, then the file run again: the menu comes back.
    std::map<std::string, std::string> saved;
    for (int n = 0; n < 50; n++)
        for (const std::string prefix : {"menu_", "xmenu_"})
            saved[prefix + std::to_string(n)] = Text((prefix + std::to_string(n)).c_str());
    Run("qmenu lux; menu_mode 0; menu_30 other");
    bool quit_ran = false;
    static bool* quit_flag = nullptr;
    quit_flag = &quit_ran;
    Cmd_AddCommand("quit", [] { *quit_flag = true; });
    Run("exec .txt");
    EXPECT_FALSE(quit_ran);
    for (const auto& [name, text] : saved) {
        if (name == "xmenu_3")
            EXPECT_EQ(Text(name.c_str()), "") << name;  // cleared by the file's menu_clear
        else
            EXPECT_EQ(Text(name.c_str()), text) << name;
    }
    EXPECT_EQ(Text("menu_1"), "it's mine");
    EXPECT_EQ(Text("xmenu_2"), "echo a;echo b");
    EXPECT_EQ(Text("xmenu_4"), "x\";quit;\"");
    EXPECT_EQ(Text("menu_30"), "beyond the editor");
    EXPECT_EQ(Text("menu_mode"), "1");
    EXPECT_EQ(Text("menu_select"), "3");
    EXPECT_EQ(Text("menu_image"), "gfx/mine.lmp");
}

TEST_F(Editor, TheFileIsNamedAfterTheRunningMapAndAFailureSaysSo)
{
    server_state.active = 1;
    snprintf(server_state.map_name, sizeof server_state.map_name, "start");
    OnRow(21);
    const std::string printed = CaptureConsole([] { Press(K_ENTER); });
    EXPECT_NE(printed.find("Saved menu settings."), std::string::npos) << printed;
    struct stat st;
    EXPECT_EQ(stat((std::string(com_game_dir) + "/start.txt").c_str(), &st), 0);
    EXPECT_EQ(menu_state, MENU_NONE);

    // A directory in the file's place: it cannot be written.
    ASSERT_EQ(mkdir((std::string(com_game_dir) + "/other.txt").c_str(), 0755), 0);
    snprintf(server_state.map_name, sizeof server_state.map_name, "other");
    EXPECT_EQ(CaptureConsole([] { Run("savemenucfg"); }),
              std::string(com_game_dir) + "/other.txt--\n\nCouldn't save menu settings.\n");
}

}  // namespace
