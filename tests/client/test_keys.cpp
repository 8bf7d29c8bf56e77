// Keys and bindings: where each key event goes, the text the bindings queue, the console's
// edit line with its history, completion, paste and scroll-back keys, the chat line, the
// binding commands and the bindings written to config.cfg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/command_env.h"
#include "core/console.h"
#include "core/cvar.h"
#include "render/render.h"
#include "support/fatal.h"
#include "ui/ui.h"

namespace {

// Sends key events through Key_HandleEvent and checks where they end up: as text in
// command_buffer, in the console's edit line or the chat line, or in the tables of held keys.
// key_dest chooses the route: 0 is the game, 1 the console, 2 the chat, 3 the menu, 4 chat and
// console together, 5 the quick menu. Queued text stays unexecuted until Cbuf_Run, so a test takes
// it out with Queued() and compares it. All this state is global, and KeysTest resets it before
// each test; a test that changes other globals puts them back itself.
std::string clipboard;
// Takes the place of the window's clipboard function. It copies at most size - 1 characters,
// always ends the text with a zero and returns the count without it; an empty clipboard gives 0.
int FakeClipboard(char* out, int size)
{
    int n = 0;
    for (; n < size - 1 && n < (int)clipboard.size(); n++)
        out[n] = clipboard[n];
    out[n] = 0;
    return n;
}

class KeysTest : public testing::Test {
protected:
    // The hook is a global pointer that outlives the test, so TearDown has to put the old one
    // back.
    int (*saved_clipboard)(char*, int) = nullptr;

    void SetUp() override
    {
        StartCommandSystem();
        // The old pointers are dropped without being freed or read, and before the calls below can
        // come across them.
        memset(key_bindings, 0, sizeof key_bindings);  // the zone they were on is gone
        Key_ReleaseAll();
        key_shift_held = 0;
        key_capture_count = 0;
        key_dest = 0;
        key_edit_line = key_history_line = 0;
        key_insert_mode = 0;
        chat_line[0] = 0;
        chat_to_team = 0;
        con_forced_up = 0;
        con_scroll_back = 0;
        client_session.playing_back = 0;
        client_session.state = 2;
        Key_Init();
        saved_clipboard = vid_clipboard_text;
        vid_clipboard_text = FakeClipboard;
        clipboard.clear();
    }
    void TearDown() override
    {
        vid_clipboard_text = saved_clipboard;
        key_dest = 0;
        client_session = {};
    }

    static void Bind(const char* key, const char* command) { Key_StoreBinding(Key_NumberForName(key), command); }
    // The command text queued so far, taken out of the buffer.
    static std::string Queued()
    {
        // Built from pointer and length, since the length of the text is kept in cursize and not
        // marked by a zero.
        std::string text(reinterpret_cast<const char*>(command_buffer.data), command_buffer.cursize);
        // Emptying the buffer makes each check see only what was queued since the one before. Some
        // tests call Queued() for this effect alone.
        SZ_Empty(&command_buffer);
        return text;
    }
    // A second press without a release in between counts as a repeat of a held key.
    static void Press(int key) { Key_HandleEvent(key, 1); }
    static void Release(int key) { Key_HandleEvent(key, 0); }
    static void Tap(int key)
    {
        Press(key);
        Release(key);
    }
    static void Type(const std::string& text)
    {
        // Each letter is released again, so a doubled letter is not taken for a held key. The cast
        // keeps characters above 127 from becoming negative key numbers.
        for (char c : text)
            Tap((unsigned char)c);
    }
    // The text begins with the prompt ']' at index 0, so the first typed character is at index 1
    // and an empty line reads "]".
    static std::string EditLine() { return key_lines[key_edit_line]; }
};

// One key event with the state before it and the expected results after it. An empty queued text
// means that the event must queue nothing.
struct DispatchCase {
    const char* name;
    int key;
    int down;
    int dest;
    int playing_back;
    int forced_up;
    const char* queued;
    int dest_after;
    const char* edit_line;
};

class KeyDispatchTest : public KeysTest, public testing::WithParamInterface<DispatchCase> {};

}  // namespace

TEST_P(KeyDispatchTest, GoesWhereTheDestinationSays)
{
    const DispatchCase& c = GetParam();
    Bind("a", "+forward");
    Bind("k", "kill");
    Bind("MOUSE1", "+attack");
    Bind("F1", "help");
    key_dest = c.dest;
    client_session.playing_back = c.playing_back;
    con_forced_up = c.forced_up;
    // Marked by hand, because a real press would queue its own text and could change the
    // destination before the release is tested.
    if (!c.down)
        key_repeats[c.key] = 1;  // it was down

    Key_HandleEvent(c.key, c.down);
    EXPECT_EQ(Queued(), c.queued);
    EXPECT_EQ(key_dest, c.dest_after);
    EXPECT_EQ(EditLine(), c.edit_line);
    // The last key is noted even for events that lead to nothing, such as the release of Escape.
    EXPECT_EQ(key_last_key, c.key);
}

// A '+' binding gets the key's number, 97 for 'a' and 200 for MOUSE1, so the command can tell
// which key holds it; a plain command gets none. Releases queue their '-' text in the console and
// the menu too, or a button pressed in the game would stay down. With the console forced up,
// letters are typed although the destination is still the game, while mouse buttons run their
// bindings. GoogleTest builds the test names from the first field, which must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDispatchTest,
    testing::Values(
        DispatchCase{"GameButton", 'a', 1, 0, 0, 0, "+forward 97\n", 0, "]"},
        DispatchCase{"GameCommand", 'k', 1, 0, 0, 0, "kill\n", 0, "]"},
        DispatchCase{"GameMouse", K_MOUSE1, 1, 0, 0, 0, "+attack 200\n", 0, "]"},
        DispatchCase{"GameUnbound", 'x', 1, 0, 0, 0, "", 0, "]"},
        DispatchCase{"SignOnConsoleTypes", 'a', 1, 0, 0, 1, "", 0, "]a"},
        DispatchCase{"SignOnMouseRuns", K_MOUSE1, 1, 0, 0, 1, "+attack 200\n", 0, "]"},
        DispatchCase{"ConsoleLetterTypes", 'a', 1, 1, 0, 0, "", 1, "]a"},
        DispatchCase{"ConsoleFKeyRuns", K_F1, 1, 1, 0, 0, "help\n", 1, "]"},
        DispatchCase{"ConsoleMouseRuns", K_MOUSE1, 1, 1, 0, 0, "+attack 200\n", 1, "]"},
        DispatchCase{"MenuFKeyRuns", K_F1, 1, 3, 0, 0, "help\n", 3, "]"},
        DispatchCase{"MenuLetterToMenu", 'a', 1, 3, 0, 0, "", 3, "]"},
        DispatchCase{"ChatLetter", 'k', 1, 2, 0, 0, "", 2, "]"},
        DispatchCase{"ChatFKeyIgnored", K_F1, 1, 2, 0, 0, "", 2, "]"},
        DispatchCase{"DemoLetterOpensMenu", 'a', 1, 0, 1, 0, "qmenumode main\n", 0, "]"},
        DispatchCase{"DemoMouseRuns", K_MOUSE1, 1, 0, 1, 0, "+attack 200\n", 0, "]"},
        DispatchCase{"QuickMenuWithoutMenuMode", 'a', 1, 5, 0, 0, "", 0, "]"},
        DispatchCase{"EscapeInGame", K_ESCAPE, 1, 0, 0, 0, "qmenumode main\n", 0, "]"},
        DispatchCase{"EscapeCancelsChat", K_ESCAPE, 1, 2, 0, 0, "", 0, "]"},
        DispatchCase{"EscapeCancelsChatAndConsole", K_ESCAPE, 1, 4, 0, 0, "", 0, "]"},
        DispatchCase{"EscapeInMenu", K_ESCAPE, 1, 3, 0, 0, "", 3, "]"},
        DispatchCase{"EscapeLeavesQuickMenu", K_ESCAPE, 1, 5, 0, 0, "", 0, "]"},
        DispatchCase{"EscapeUpIgnored", K_ESCAPE, 0, 0, 0, 0, "", 0, "]"},
        DispatchCase{"ReleaseInConsole", 'a', 0, 1, 0, 0, "-forward 97\n", 1, "]"},
        DispatchCase{"ReleaseInMenu", K_MOUSE1, 0, 3, 0, 0, "-attack 200\n", 3, "]"},
        DispatchCase{"ReleaseOfCommand", 'k', 0, 0, 0, 0, "", 0, "]"}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST_F(KeysTest, HeldKeysRunOnceExceptBackspaceAndPause)
{
    Bind("a", "+forward");
    Bind("PAUSE", "pause");
    // Three presses without a release: the count goes to 3 but only the first one queues text. The
    // release sets it back to 0, so the next press runs the binding again.
    Press('a');
    Press('a');
    Press('a');
    EXPECT_EQ(Queued(), "+forward 97\n");
    EXPECT_EQ(key_repeats['a'], 3);
    Release('a');
    EXPECT_EQ(key_repeats['a'], 0);
    EXPECT_EQ(Queued(), "-forward 97\n");
    Press('a');
    EXPECT_EQ(Queued(), "+forward 97\n");

    Press(K_PAUSE);
    Press(K_PAUSE);
    EXPECT_EQ(Queued(), "pause\npause\n");

    // 'a' is still down from the last press, so typing "abc" would begin with a repeat. The call
    // after it drops the release's text.
    Release('a');
    Queued();
    key_dest = 1;
    Type("abc");
    // Two presses with no release between them delete two characters, "abc" to "a".
    Press(K_BACKSPACE);
    Press(K_BACKSPACE);
    EXPECT_EQ(EditLine(), "]a");
}

TEST_F(KeysTest, EveryPrintScreenPressCounts)
{
    // The window sends print-screen presses only, never a release.
    Bind("PRINTSCR", "screenshot");
    // If these counted as a held key, the second and third press would be swallowed.
    Press(K_PRINTSCR);
    Press(K_PRINTSCR);
    Press(K_PRINTSCR);
    EXPECT_EQ(Queued(), "screenshot\nscreenshot\nscreenshot\n");
}

TEST_F(KeysTest, TheKeyNumberFollowsTheFirstCommandOnly)
{
    // The number goes before the ';', as it belongs to the '+' command and not to "say hi". The
    // release queues only the '-' form of that first command, and the rest is not run again.
    Bind("SPACE", "+jump;say hi");
    Press(K_SPACE);
    EXPECT_EQ(Queued(), "+jump 32;say hi\n");
    Release(K_SPACE);
    EXPECT_EQ(Queued(), "-jump 32\n");

    // A ';' inside quotes does not end the first command.
    Bind("j", "+jump \"a;b\";echo c");
    Tap('j');
    EXPECT_EQ(Queued(), "+jump \"a;b\" 106;echo c\n-jump \"a;b\" 106\n");
}

TEST_F(KeysTest, ShiftTypesTheShiftedCharacterAndReleasesItsBinding)
{
    key_dest = 1;
    Press(K_SHIFT);
    // With shift held, '2', 'a' and the single quote give '@', 'A' and the double quote. The final
    // '2' comes after shift is released and stays as it is.
    Tap('2');
    Tap('a');
    Tap('\'');
    Release(K_SHIFT);
    Tap('2');
    EXPECT_EQ(EditLine(), "]@A\"2");

    // Released: both the key's own '+' binding and its shifted character's.
    key_dest = 0;
    Bind("a", "+forward");
    Bind("A", "+jump");
    Queued();
    // Shift may change between press and release, so both bindings are released; otherwise a +jump
    // begun with shift could stay on. Both carry 97, the number of the key itself, not that of
    // 'A'.
    Release('a');
    EXPECT_EQ(Queued(), "-forward 97\n-jump 97\n");
}

TEST_F(KeysTest, CapturedKeysAreCountedAndSwallowed)
{
    Bind("y", "echo yes");
    // -1 asks for the next press. That press raises the count to 0, is noted in key_last_key and
    // does not reach its binding.
    key_capture_count = -1;
    Press('y');
    EXPECT_EQ(key_last_key, 'y');
    EXPECT_EQ(key_capture_count, 0);
    EXPECT_EQ(Queued(), "");
    // Without this release the second press would be a repeat and not run, whatever the capture
    // did.
    Release('y');
    Press('y');
    EXPECT_EQ(Queued(), "echo yes\n");
    // The counter does not run on past one.
    for (int i = 0; i < 10; i++)
        Tap('z');
    EXPECT_EQ(key_capture_count, 1);
}

TEST_F(KeysTest, KeysOutsideTheTableAreIgnored)
{
    key_last_key = 0;
    // The table has 256 entries, 0 to 255, so these are the nearest numbers on either side.
    // key_last_key staying 0 shows that they are dropped before anything is noted.
    Key_HandleEvent(256, 1);
    Key_HandleEvent(-1, 1);
    EXPECT_EQ(key_last_key, 0);
    EXPECT_EQ(Queued(), "");
}

TEST_F(KeysTest, AnUnknownDestinationIsFatal)
{
    // 6 is the first value past the known destinations.
    key_dest = 6;
    EXPECT_FATAL(Press('a'), "Bad key_dest");
    // The fatal error came in place of a release, so the count of 'a' is cleared by hand.
    key_repeats['a'] = 0;
    // What Escape does depends on the destination as well, so it has to refuse an unknown one like
    // an ordinary key.
    EXPECT_FATAL(Press(K_ESCAPE), "Bad key_dest");
    key_dest = 0;
}

TEST_F(KeysTest, ReleaseAllForgetsDownKeys)
{
    Press('a');
    Press(K_F1);
    Key_ReleaseAll();
    EXPECT_EQ(key_down['a'], 0);
    // A count left behind would make the next real press of the key look like a repeat.
    EXPECT_EQ(key_repeats[K_F1], 0);
    EXPECT_EQ(Queued(), "");
}

// ---------------------------------------------------------------------------------------
// The console's edit line

TEST_F(KeysTest, EnterQueuesTheLineAndPrintsItWithThePrompt)
{
    key_dest = 1;
    Type("echo hi");
    // The prompt is part of the printed line but not of the queued command.
    std::string printed = ConsoleOutput([] { Press(K_ENTER); });
    EXPECT_EQ(printed, "]echo hi\n");
    EXPECT_EQ(Queued(), "echo hi\n");
    // The entered line stays in key_lines as history, and editing moves on to the next one with
    // the cursor just after the prompt.
    EXPECT_EQ(key_edit_line, 1);
    EXPECT_EQ(key_history_line, 1);
    EXPECT_EQ(EditLine(), "]");
    EXPECT_EQ(key_edit_pos, 1);
}

TEST_F(KeysTest, EditingKeys)
{
    key_dest = 1;
    Type("abcd");
    // The cursor goes from 5 to 3, onto the 'c', which 'x' replaces. It then stands at 4, where
    // 'y' is inserted before the 'd', and Del at 5 removes that 'd'.
    Tap(K_LEFTARROW);
    Tap(K_LEFTARROW);
    Tap('x');  // overwrite
    EXPECT_EQ(EditLine(), "]abxd");
    Tap(K_INS);
    Tap('y');  // insert
    EXPECT_EQ(EditLine(), "]abxyd");
    EXPECT_EQ(key_edit_pos, 5);
    Tap(K_DEL);
    EXPECT_EQ(EditLine(), "]abxy");
    Tap(K_DEL);  // at the end: nothing
    Tap(K_BACKSPACE);
    EXPECT_EQ(EditLine(), "]abx");
    // Far more steps than there are characters: the cursor stops at 1 and never gets onto the
    // prompt.
    for (int i = 0; i < 10; i++)
        Tap(K_LEFTARROW);
    EXPECT_EQ(key_edit_pos, 1);
    Tap(K_BACKSPACE);  // before the first character: nothing
    EXPECT_EQ(EditLine(), "]abx");
    Tap(K_RIGHTARROW);
    EXPECT_EQ(key_edit_pos, 2);
    Tap(K_TAB);  // text that no name begins with
    EXPECT_EQ(EditLine(), "]abx");
}

TEST_F(KeysTest, RightArrowAtTheEndRetypesThePreviousLine)
{
    key_dest = 1;
    Type("echo one");
    Tap(K_ENTER);
    Type("ec");
    // At the end of the text the arrow copies the previous line's character at the same index: 3
    // gives 'h' and 4 gives 'o'. Once that line is used up, further presses add nothing.
    Tap(K_RIGHTARROW);
    Tap(K_RIGHTARROW);
    EXPECT_EQ(EditLine(), "]echo");
    for (int i = 0; i < 10; i++)
        Tap(K_RIGHTARROW);
    EXPECT_EQ(EditLine(), "]echo one");
}

TEST_F(KeysTest, TheLineHoldsAtMost255Characters)
{
    key_dest = 1;
    Type(std::string(300, 'a'));
    // The limit includes the prompt: ']' and 254 typed characters, with the ending zero as byte
    // 256. The other typed letters are dropped.
    EXPECT_EQ(EditLine().size(), 255u);
    EXPECT_EQ(key_edit_pos, 255);
    // Inserting into a full line drops its last character.
    Tap(K_INS);
    for (int i = 0; i < 300; i++)
        Tap(K_LEFTARROW);
    // 'b' goes in at index 1 and pushes the rest along. The length stays 255 because the last 'a'
    // falls off.
    Tap('b');
    EXPECT_EQ(EditLine().size(), 255u);
    EXPECT_EQ(EditLine().substr(0, 3), "]ba");
    EXPECT_EQ(EditLine().back(), 'a');
}

TEST_F(KeysTest, HistoryUpAndDown)
{
    key_dest = 1;
    for (const char* line : {"echo 1", "echo 2"}) {
        Type(line);
        Tap(K_ENTER);
    }
    Queued();
    Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]echo 2");
    // The cursor goes to the end of the recalled text, which is 7 characters long with its prompt.
    EXPECT_EQ(key_edit_pos, 7);
    Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]echo 1");
    Tap(K_UPARROW);  // nothing older: the line after the edit line, which is empty
    EXPECT_EQ(EditLine(), "]");
    Tap(K_DOWNARROW);
    EXPECT_EQ(EditLine(), "]echo 1");
    Tap(K_DOWNARROW);
    EXPECT_EQ(EditLine(), "]echo 2");
    Tap(K_DOWNARROW);  // back at the edit line: the cursor goes to the prompt
    EXPECT_EQ(key_edit_pos, 1);
    Tap(K_DOWNARROW);
    EXPECT_EQ(key_edit_pos, 1);
}

TEST_F(KeysTest, ScrollBackKeys)
{
    key_dest = 1;
    // SetUp does not touch these three, so the test saves them and puts them back at its end.
    const int saved_lines = con_line_count, saved_height = vid_state.height;
    const float saved_console = scr_con_current;
    con_line_count = 100;
    vid_state.height = 200;
    scr_con_current = 165.5f;  // 165 pixels: steps of 10 lines
    Tap(K_PGUP);
    EXPECT_EQ(con_scroll_back, 10);
    Tap(K_MWHEELUP);
    EXPECT_EQ(con_scroll_back, 20);
    // 20 + 10 * 10 would be 120, past the oldest text, so it is held at 74. Page down then counts
    // from 74 and not from 120.
    for (int i = 0; i < 10; i++)
        Tap(K_PGUP);
    EXPECT_EQ(con_scroll_back, 74);  // 100 - 200 / 8 - 1
    Tap(K_PGDN);
    EXPECT_EQ(con_scroll_back, 64);
    Tap(K_END);
    EXPECT_EQ(con_scroll_back, 0);
    Tap(K_MWHEELDOWN);
    EXPECT_EQ(con_scroll_back, 0);
    Tap(K_HOME);
    EXPECT_EQ(con_scroll_back, 74);

    // Less text than one screen shows: nothing to scroll back to, and never below 0.
    con_line_count = 10;
    // 10 - 200 / 8 - 1 is -16, which has to become 0.
    Tap(K_HOME);
    EXPECT_EQ(con_scroll_back, 0);
    Tap(K_PGUP);
    EXPECT_EQ(con_scroll_back, 0);

    con_line_count = saved_lines;
    vid_state.height = saved_height;
    scr_con_current = saved_console;
    con_scroll_back = 0;
}

TEST_F(KeysTest, CtrlVPastesTheClipboardCutToTheLine)
{
    key_dest = 1;
    clipboard = "say hello";
    Type("x");
    // The cursor now stands on the 'x' at index 1. The pasted text still goes to the end of the
    // line, and the cursor moves on by its nine characters, to 10.
    Tap(K_LEFTARROW);
    Press(K_CTRL);
    Tap('v');
    EXPECT_EQ(EditLine(), "]xsay hello");
    EXPECT_EQ(key_edit_pos, 10);
    clipboard = std::string(400, 'p');
    // The capital letter pastes as well, so Ctrl+V works with shift or caps lock. Of the 400
    // characters only those that still fit are taken.
    Tap('V');
    EXPECT_EQ(EditLine().size(), 255u);
    Release(K_CTRL);
    clipboard.clear();
    Press(K_CTRL);
    Tap('v');  // nothing on the clipboard
    Release(K_CTRL);
    EXPECT_EQ(EditLine().size(), 255u);
    // Empties the line by hand: the text ends right after the prompt and the cursor follows it.
    key_lines[key_edit_line][1] = 0;
    key_edit_pos = 1;
    Tap('v');  // without Ctrl: typed
    EXPECT_EQ(EditLine(), "]v");
}

// ---------------------------------------------------------------------------------------
// Completion

namespace {
// Completion looks at names only, so the commands made here need a function but never call it.
void Nothing_f() {}
}  // namespace

TEST_F(KeysTest, TabCompletesOneNameOrListsThem)
{
    key_dest = 1;
    Cmd_AddCommand("zzalpha", Nothing_f);
    Cmd_AddCommand("zzbeta", Nothing_f);
    Cmd_ExecuteLine("alias zzgamma echo", 1);

    // "zz" matches two commands and one alias, so each heading's count and its singular or plural
    // form can be checked.
    Type("zz");
    std::string listed = ConsoleOutput([] { Tap(K_TAB); });
    const std::string rule = std::string("\n\x1d") + std::string(35, '\x1e') + "\x1f\n";
    EXPECT_EQ(listed.substr(0, rule.size()), rule);
    EXPECT_NE(listed.find("2 possible commands:\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("zzalpha"), std::string::npos);
    EXPECT_NE(listed.find("zzbeta"), std::string::npos);
    EXPECT_NE(listed.find("1 possible alias:\n"), std::string::npos);
    // A kind without a match gets no heading. The text looked for is part of both the singular and
    // the plural form.
    EXPECT_EQ(listed.find("possible variable"), std::string::npos);
    // With several commands to choose from the typed text stays as it was.
    EXPECT_EQ(EditLine(), "]zz");

    // One command and an alias: the alias wins.
    Cmd_ExecuteLine("alias zzalias2 echo", 1);
    Tap(K_BACKSPACE);
    Tap(K_BACKSPACE);
    // "zza" fits the command zzalpha and the alias zzalias2, one of each kind, which is few enough
    // to complete instead of listing.
    Type("zza");
    Tap(K_TAB);
    EXPECT_EQ(EditLine(), "]zzalias2 ");
    // One for the prompt, eight for the name and one for the space added after it, so that
    // arguments can be typed at once.
    EXPECT_EQ(key_edit_pos, 10);

    key_lines[key_edit_line][1] = 0;
    key_edit_pos = 1;
    Type("bindl");
    Tap(K_TAB);
    EXPECT_EQ(EditLine(), "]bindlist ");
    EXPECT_EQ(key_edit_pos, 10);
}

TEST_F(KeysTest, ACompletionLongerThanTheLineIsCut)
{
    key_dest = 1;
    const std::string name(300, 'q');
    Cvar_SetUser(name.c_str(), "1");
    Type("qqq");
    Tap(K_TAB);
    // The prompt and 254 characters of the name fill the line, which leaves no room for the space
    // that usually follows a completed name.
    EXPECT_EQ(EditLine(), "]" + name.substr(0, 254));
    EXPECT_EQ(key_edit_pos, 255);
    Tap('x');  // a full line takes no more
    EXPECT_EQ(EditLine().size(), 255u);
}

// ---------------------------------------------------------------------------------------
// The chat line

TEST_F(KeysTest, ChatLineSendsSayOrSayTeam)
{
    key_dest = 2;
    Type("hi there");
    Tap(K_BACKSPACE);
    Tap(K_ENTER);
    // The message is queued in quotes, so it reaches the command as one argument and a ';' in it
    // does not start another command.
    EXPECT_EQ(Queued(), "say \"hi ther\"\n");
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(chat_line, "");

    key_dest = 2;
    chat_to_team = 1;
    Type("go");
    Tap(K_ENTER);
    EXPECT_EQ(Queued(), "say_team \"go\"\n");

    key_dest = 2;
    Type(std::string(300, 'c'));
    // The chat line holds the same 255 characters as the edit line, but all of them are text since
    // it has no prompt. Escape then throws them away unsent.
    EXPECT_EQ(strlen(chat_line), 255u);
    Tap(K_ESCAPE);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(Queued(), "");
}

TEST_F(KeysTest, ChatAndConsoleTogetherSendOnlyTheChat)
{
    key_dest = 4;
    chat_to_team = 1;
    // With destination 4 each letter goes into both lines. Enter sends the chat and leaves the
    // edit line and its index alone.
    Type("rush");
    EXPECT_STREQ(chat_line, "rush");
    EXPECT_EQ(EditLine(), "]rush");
    Tap(K_ENTER);
    EXPECT_EQ(Queued(), "say_team \"rush\"\n");
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(EditLine(), "]rush");  // not run as a command
    EXPECT_EQ(key_edit_line, 0);
}

// ---------------------------------------------------------------------------------------
// Names and the binding commands

TEST_F(KeysTest, KeyNamesAndNumbers)
{
    EXPECT_EQ(Key_NumberForName(nullptr), -1);
    EXPECT_EQ(Key_NumberForName(""), -1);
    EXPECT_EQ(Key_NumberForName("a"), 'a');
    // Where char is signed, this byte is -23 and must be made unsigned to give 233.
    EXPECT_EQ(Key_NumberForName("\xe9"), 0xe9);  // a character above 127 is still its code
    // Names match in any case, and one key may have two names: both of these give 157. The way
    // back from the number gives KP_HOME.
    EXPECT_EQ(Key_NumberForName("kp_home"), 157);
    EXPECT_EQ(Key_NumberForName("KP_7"), 157);
    EXPECT_EQ(Key_NumberForName("SEMICOLON"), 59);
    EXPECT_EQ(Key_NumberForName("AUX32"), 238);
    EXPECT_EQ(Key_NumberForName("MOUSE10"), 250);
    EXPECT_EQ(Key_NumberForName("NOSUCHKEY"), -1);

    EXPECT_STREQ(Key_NameForNumber(-1), "<KEY NOT FOUND>");
    EXPECT_STREQ(Key_NameForNumber('A'), "A");
    // A visible character is its own name, so 59 gives ";" and not SEMICOLON, while the space,
    // which cannot be seen, gives its word.
    EXPECT_STREQ(Key_NameForNumber(';'), ";");
    EXPECT_STREQ(Key_NameForNumber(32), "SPACE");
    EXPECT_STREQ(Key_NameForNumber(157), "KP_HOME");
    EXPECT_STREQ(Key_NameForNumber(153), "NUMLOCK");
    // Numbers inside the table that have no name get another text than -1, the result of a failed
    // lookup.
    EXPECT_STREQ(Key_NameForNumber(251), "<UNKNOWN KEYNUM>");
    EXPECT_STREQ(Key_NameForNumber(0), "<UNKNOWN KEYNUM>");
}

TEST_F(KeysTest, BindUnbindAndBindlist)
{
    auto run = [](const char* line) { return ConsoleOutput([line] { Cmd_ExecuteLine(line, 1); }); };
    EXPECT_EQ(run("bind"), "bind <key> [command] : attach a command to a key\n");
    // Words past the command bring up the usage text, so a command of several words has to be
    // quoted, as in the MOUSE1 line below.
    EXPECT_EQ(run("bind a b c"), "bind <key> [command] : attach a command to a key\n");
    EXPECT_EQ(run("bind nokey +jump"), "\"nokey\" isn't a valid key\n");
    EXPECT_EQ(run("bind space"), "\"space\" is not bound\n");
    EXPECT_EQ(run("bind space +jump"), "");
    EXPECT_EQ(run("bind space"), "\"space\" = \"+jump\"\n");
    EXPECT_EQ(run("bind MOUSE1 \"say hi; +attack\""), "");
    // The list goes by key number, 32 before 200, and uses the table's own names, where the
    // replies of bind repeat the name as it was typed.
    EXPECT_EQ(run("bindlist"), "SPACE \"+jump\"\nMOUSE1 \"say hi; +attack\"\n");

    EXPECT_EQ(run("unbind"), "unbind <key> : remove commands from a key\n");
    EXPECT_EQ(run("unbind nokey"), "\"nokey\" isn't a valid key\n");
    EXPECT_EQ(run("unbind space"), "");
    // Unbinding leaves an empty text and not a null pointer. Null means never bound, and bind and
    // bindlist treat the two alike.
    ASSERT_NE(key_bindings[32], nullptr);
    EXPECT_STREQ(key_bindings[32], "");
    EXPECT_EQ(run("bind space"), "\"space\" is not bound\n");
    EXPECT_EQ(run("bindlist"), "MOUSE1 \"say hi; +attack\"\n");

    EXPECT_EQ(run("unbindall"), "");
    EXPECT_EQ(run("bindlist"), "");
    EXPECT_STREQ(key_bindings[200], "");

    // An unbound mouse button says so on developer output; a never bound one too.
    const float saved_developer = developer.value;
    // The hint is developer output and would not be printed at 0.
    developer.value = 1;
    EXPECT_EQ(ConsoleOutput([] { Tap(201); }), "MOUSE2 is unbound, hit F4 to set.\n");
    EXPECT_EQ(ConsoleOutput([] { Tap(200); }), "");  // unbound, but bound once: empty text
    developer.value = saved_developer;
}

TEST_F(KeysTest, SavedBindingsReadBack)
{
    Bind("a", "+forward");
    Bind("SEMICOLON", "say semi");
    // A key bound to an empty text is left out of the file, with no message.
    Bind("b", "");
    Bind("c", "say \"hi\"");  // no form of the line reads back as these words
    Bind("MWHEELUP", "impulse 10");
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    std::string printed = ConsoleOutput([file] { Key_SaveBindings(file); });
    EXPECT_EQ(printed, "Key_SaveBindings: c not saved: its binding cannot be read back\n");
    rewind(file);
    // The zeroed array and the one byte held back keep the text ended, however much is read.
    char text[1024] = {};
    fread(text, 1, sizeof text - 1, file);
    fclose(file);
    // The lines follow the key numbers, not the order of binding: 59, then 97, then the wheel. The
    // ';' is written in quotes, or it would end the command when the file is read.
    EXPECT_STREQ(text, "bind \";\" \"say semi\"\nbind a \"+forward\"\nbind MWHEELUP \"impulse 10\"\n");

    // Run as a script, the file gives the same bindings back.
    for (int k = 0; k < 256; k++)
        key_bindings[k] = nullptr;
    Cbuf_AddText(text);
    // Adding the text only queues it; this call runs the bind lines.
    Cbuf_Run();
    EXPECT_STREQ(key_bindings[59], "say semi");
    EXPECT_STREQ(key_bindings['a'], "+forward");
    EXPECT_STREQ(key_bindings[K_MWHEELUP], "impulse 10");
}
