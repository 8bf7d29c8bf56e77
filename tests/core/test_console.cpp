/*
 * Drives the text console through its functions and globals and checks wrapping, notify lines,
 * layouts, colours, dumps, logging and the chat modes. The fixture ConsoleTest gives each test a
 * new heap and a temporary directory, resets the console's globals and then runs Con_Setup. Text
 * goes in through the print functions and is read back by Line and Lines from a ring of
 * fixed-width rows, or by ReadFile from log and dump files. Globals that SetUp leaves alone, such
 * as sys_dedicated_mode and gl_state_ready, must be put back by the test that changes them.
 */
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "support/tempdir.h"

namespace {

// A missing file gives "", because nothing can be copied from a stream that failed to open. Tests
// that must tell it from an empty file use FileExists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A console on a fresh heap, with the working directory and the game directory in a
// temporary directory.
class ConsoleTest : public testing::Test {
protected:
    static constexpr int kHeapSize = 8 * 1024 * 1024;

    void SetUp() override
    {
        // The old directory has to be read before chdir, since TearDown returns to it. The working
        // directory and com_game_dir both lead to the temporary directory, so logs and dumps both
        // land there.
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        snprintf(com_game_dir, sizeof com_game_dir, "%s", dir_.path().c_str());
        // Start from a console that was never set up, also when every test runs in one process.
        static const char* no_args[] = {""};
        COM_InitArgs(1, no_args);
        // Con_Setup registers its variable and commands again at the end of SetUp, so both lists
        // have to start empty.
        cvar_list = nullptr;
        command_list = nullptr;
        con_notifytime = CVAR("con_notifytime", "3", 0, 0);
        host_ready = 0;
        heap_ = malloc(kHeapSize);
        Memory_Init(heap_, kHeapSize);
        con_ready = 0;
        con_buffer = nullptr;
        con_log_enabled = 0;
        con_column = 0;
        con_pending_return = 0;
        con_scroll_back = 0;
        Con_ResetNotifyTimes();
        key_dest = 0;
        // In these tests state 1 means not connected and 2 connected. A width of 0 means that
        // there is no screen yet.
        client_session.state = 1;
        vid_state.width = 0;
        host_real_clock = 1;
        Con_Setup();
    }

    void TearDown() override
    {
        // The process must leave the temporary directory before dir_ is destroyed, which happens
        // after TearDown.
        if (chdir(old_cwd_) != 0)
            ADD_FAILURE() << "chdir back failed";
        free(heap_);
    }

    // Line n of the text, trailing blanks cut.
    static std::string Line(int n)
    {
        // Line numbers keep rising while rows are used again, so n is reduced to a row. The second
        // remainder brings negative numbers into range: with 840 lines, -1 gives (-1 + 840) % 840
        // = 839.
        int row = ((n % con_line_count) + con_line_count) % con_line_count;
        std::string s(con_buffer + row * con_line_width, con_line_width);
        // For a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole string is
        // erased.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    // Every line from the first one that is not blank up to the current line.
    static std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        // The ring holds con_line_count lines, so this is the oldest one left. Blank lines are
        // skipped only at the front. After a "\n" the finished line is still the current one,
        // since the console moves down when the next character comes, and so no empty item ends
        // the list.
        int n = con_last_line - con_line_count + 1;
        while (n <= con_last_line && Line(n).empty())
            n++;
        for (; n <= con_last_line; n++)
            lines.push_back(Line(n));
        return lines;
    }

    void* heap_ = nullptr;
    TempDir dir_;
    char old_cwd_[4096];
};

using Lines_t = std::vector<std::string>;

TEST_F(ConsoleTest, StartsWithFixedWidthAndBlankTextUntilThereIsAScreen)
{
    EXPECT_EQ(con_ready, 1);
    // This is also the width for a 640-pixel screen, 640 / 8 - 2 = 78, and 65535 / 78 leaves 840
    // whole lines. Text starts from the last of them, number 839.
    EXPECT_EQ(con_line_width, 78);
    EXPECT_EQ(con_line_count, 840);
    EXPECT_EQ(con_last_line, 839);
    EXPECT_TRUE(Lines().empty());  // "Console initialized." came before the text was ready
    EXPECT_EQ(Cvar_Find("con_notifytime"), &con_notifytime);
    EXPECT_EQ(con_notifytime.value, 3.0f);
    for (const char* name : {"toggleconsole", "messagemode", "messagemode2", "messagemode3",
                             "clear", "condump", "condebug"})
        EXPECT_TRUE(Cmd_IsCommand(name)) << name;

    Con_Message("kept\n");
    // Every screen update resizes; without a screen the text must survive them.
    Con_Resize();
    Con_Resize();
    EXPECT_EQ(Lines(), Lines_t({"kept"}));

    // A 640-pixel screen gives the same width: nothing changes.
    vid_state.width = 640;
    Con_Resize();
    EXPECT_EQ(Lines(), Lines_t({"kept"}));
}

TEST_F(ConsoleTest, NarrowingKeepsNewestLinesCutAndForgetsNotifyLines)
{
    vid_state.width = 640;
    Con_Resize();
    Con_Message("first line\n");
    Con_Message("%s\n", std::string(60, 'x').c_str());
    Con_Message("%s", std::string(70, 'y').c_str());  // the current line, column 70
    // Column 70 lies outside the coming 38-character rows, which is the situation that the last
    // step of this test needs.
    ASSERT_EQ(con_column, 70);

    vid_state.width = 320;  // 38 characters
    Con_Resize();
    EXPECT_EQ(con_line_width, 38);
    EXPECT_EQ(con_line_count, 65535 / 38);
    EXPECT_EQ(con_last_line, con_line_count - 1);
    // Rows are cut and not wrapped again: the 60 x's and the 70 y's each leave 38.
    EXPECT_EQ(Lines(), Lines_t({"first line", std::string(38, 'x'), std::string(38, 'y')}));
    int shown[CON_NOTIFY_LINES];
    // The clock stands at 1 throughout, so these lines are not too old; it is the resize that
    // drops them.
    EXPECT_EQ(Con_NotifyLines(shown), 0);

    // The cut line goes on at the start of the next line, inside the narrower rows.
    Con_Message("z");
    EXPECT_EQ(Line(con_last_line), "z");
    EXPECT_EQ(con_last_line, con_line_count);
}

TEST_F(ConsoleTest, WordWrap)
{
    struct Case {
        const char* name;
        std::string text;
        Lines_t lines;
    };
    const std::string w100(100, 'w');
    // With 78 columns, 75 characters and a blank leave room for two, so "bcdef" moves down. Of the
    // 100 w's, 23 are printed while at least 78 remain; then 77 remain, 23 + 77 is more than 78,
    // and they start a new line. The text "ab " in front does not change the 23, because that
    // number depends on what remains of the word.
    const Case cases[] = {
        {"fits", "hello world", {"hello world"}},
        {"word moves to next line", std::string(75, 'a') + " bcdef", {std::string(75, 'a'), "bcdef"}},
        // A word as long as the line is not moved; once the rest of it is shorter than the
        // line, the rest no longer fits and starts the next line.
        {"100-character word is split", w100, {std::string(23, 'w'), std::string(77, 'w')}},
        {"long word after text", "ab " + w100, {"ab " + std::string(23, 'w'), std::string(77, 'w')}},
        {"newline", "one\ntwo", {"one", "two"}},
    };
    for (const Case& c : cases) {
        Con_ClearText_f();
        // Cases may end without a newline, so the column is set to 0 to make the next one start on
        // a line of its own.
        con_column = 0;
        Con_PrintText(c.text.c_str());
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
}

TEST_F(ConsoleTest, CarriageReturn)
{
    struct Case {
        const char* name;
        std::vector<const char*> prints;
        Lines_t lines;
    };
    // A return is kept in con_pending_return until the next character comes. If that is a newline,
    // the line stays. Otherwise the line is blanked and written again, so "abc\rde" leaves "de"
    // and not "dec". The flag has to last from one print to the next for the split pair.
    const Case cases[] = {
        {"restarts the line", {"abc\rde"}, {"de"}},
        {"CR LF keeps the line", {"abc\r\nnext"}, {"abc", "next"}},
        {"CR LF split over two prints", {"abc\r", "\nnext"}, {"abc", "next"}},
        {"CR at the end, text after", {"abc\r", "xy\n"}, {"xy"}},
    };
    for (const Case& c : cases) {
        Con_ClearText_f();
        con_column = 0;
        con_pending_return = 0;
        for (const char* p : c.prints)
            Con_PrintText(p);
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
}

TEST_F(ConsoleTest, TalkPrefixSelectsAlternateCharacters)
{
    Con_Message("\x01hi\n");
    Con_Message("\x02ok\n");
    Con_Message("plain\n");
    // Each message took one line, so the first is two above the last. The prefix byte itself is
    // not stored: 'h' stands in column 0 with its high bit set, 104 | 128 = 232. The casts are
    // needed because that is negative in a signed char.
    const char* talk = con_buffer + (con_last_line - 2) % con_line_count * con_line_width;
    const char* quiet = con_buffer + (con_last_line - 1) % con_line_count * con_line_width;
    EXPECT_EQ((unsigned char)talk[0], 'h' | 128);
    EXPECT_EQ((unsigned char)talk[1], 'i' | 128);
    EXPECT_EQ(talk[2], ' ');
    EXPECT_EQ((unsigned char)quiet[0], 'o' | 128);
    // The prefix affects its own message only; the next one is plain again.
    EXPECT_EQ(Line(con_last_line), "plain");
}

TEST_F(ConsoleTest, NotifyLinesAreRecentAndAtMostEight)
{
    host_real_clock = 10;
    Con_Message("old\n");
    host_real_clock = 12;
    Con_Message("recent\n");
    host_real_clock = 14;  // "old" is 4 seconds old, beyond con_notifytime 3
    int shown[CON_NOTIFY_LINES];
    // At clock 14 "recent" is 14 - 12 = 2 seconds old, within the limit of 3.
    ASSERT_EQ(Con_NotifyLines(shown), 1);
    EXPECT_EQ(Line(shown[0]), "recent");

    key_dest = 0;
    con_notify_height = 0;
    Con_DrawNotifyLines();
    // The height is in pixels, 8 for each row.
    EXPECT_EQ(con_notify_height, 8);
    key_dest = 2;  // the chat prompt takes one more row
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 16);

    for (int i = 0; i < 12; i++)
        Con_Message("line %d\n", i);
    int count = Con_NotifyLines(shown);
    ASSERT_EQ(count, 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Line(shown[i]), "line " + std::to_string(4 + i));

    Con_ResetNotifyTimes();
    EXPECT_EQ(Con_NotifyLines(shown), 0);
}

TEST_F(ConsoleTest, ColourEscapes)
{
    struct Glyph {
        char c;
        float r, g, b;
        bool operator==(const Glyph& o) const
        {
            return c == o.c && r == o.r && g == o.g && b == o.b;
        }
    };
    struct Case {
        const char* text;
        std::vector<Glyph> glyphs;
    };
    // &f takes three digits, 9 for full and 0 for none, and passes over the two characters behind
    // them, seven in all before X. &r returns to white and passes over one character. "&f900a" has
    // only six characters, so the text ends before anything is drawn. A colour stays in the cursor
    // for the glyphs that follow.
    const Case cases[] = {
        {"&f900abX", {{'X', 1, 0, 0}}},
        {"&raX", {{'X', 1, 1, 1}}},
        {"&f090  XY", {{'X', 0, 1, 0}, {'Y', 0, 1, 0}}},
        // The character drawn with the colour is never an escape itself.
        {"&f009ab&raZ", {{'&', 0, 0, 1}, {'r', 0, 0, 1}, {'a', 0, 0, 1}, {'Z', 0, 0, 1}}},
        {"a&b", {{'a', 1, 1, 1}, {'&', 1, 1, 1}, {'b', 1, 1, 1}}},
        {"&f900a", {}},  // runs past the end of the line: the line ends
        {"ab&r", {{'a', 1, 1, 1}, {'b', 1, 1, 1}}},
        {"&", {{'&', 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        ConTextCursor cursor;
        // The length is passed along because console rows are stored side by side without
        // terminators.
        Con_StartText(&cursor, c.text, (int)strlen(c.text));
        std::vector<Glyph> got;
        // The colour is read straight after each glyph, since the next call may change it. A
        // negative value marks the end.
        for (int ch; (ch = Con_NextGlyph(&cursor)) >= 0;)
            got.push_back({(char)ch, cursor.colour[0], cursor.colour[1], cursor.colour[2]});
        EXPECT_TRUE(got == c.glyphs) << c.text;
    }
}

TEST_F(ConsoleTest, ConsoleLayout)
{
    for (int i = 0; i < 40; i++)
        Con_Message("row %d\n", i);
    ConsoleLayout layout;
    Con_LayoutConsole(200, &layout);  // (200 - 16) / 8 = 23 rows
    EXPECT_EQ(layout.last_line, con_last_line);
    EXPECT_EQ(layout.first_line, con_last_line - 22);
    EXPECT_EQ(layout.top_y, 0);
    EXPECT_EQ(layout.arrows_y, -1);

    con_scroll_back = 5;  // two rows make room for the arrows below the text
    Con_LayoutConsole(204, &layout);
    // (204 - 16) / 8 gives 23 rows with 4 pixels over, and these go above the text. The arrows
    // take the last row, 4 + 22 * 8 = 180, and the row above them stays free, so last_line falls
    // by two while first_line keeps its place. The 5 of con_scroll_back is not part of either line
    // number.
    EXPECT_EQ(layout.top_y, 4);
    EXPECT_EQ(layout.first_line, con_last_line - 22);
    EXPECT_EQ(layout.last_line, con_last_line - 2);
    EXPECT_EQ(layout.arrows_y, 204 - 24);

    Con_DrawConsoleText(204, 1);
    EXPECT_EQ(con_visible_height, 204);
    Con_DrawConsoleText(0, 1);
    // A height of 0 leaves the recorded value alone, so con_visible_height tells the last height
    // drawn and not whether the console is open.
    EXPECT_EQ(con_visible_height, 204);
}

TEST_F(ConsoleTest, EditLineLayout)
{
    // One byte longer than the edit line, because the layout puts a terminator at index
    // CON_EDIT_LINE_SIZE.
    char out[CON_EDIT_LINE_SIZE + 1];
    int count = 0;

    snprintf(key_lines[0], sizeof key_lines[0], "]map start");
    key_edit_line = 0;
    key_edit_pos = 10;
    key_insert_mode = 0;
    host_real_clock = 0.25;  // cursor shown
    // The return value is the first character of the edit line that is shown, and count is how
    // many are drawn. The text is 10 characters long, so the cursor glyph lands at index 10: 11
    // with key_insert_mode 0 and 141 with 1.
    EXPECT_EQ(Con_LayoutEditLine(out, &count), 0);
    EXPECT_EQ(count, 78);
    EXPECT_EQ(std::string(out, 11), std::string("]map start") + '\x0b');
    EXPECT_EQ(out[CON_EDIT_LINE_SIZE - 1], ' ');
    EXPECT_EQ(out[CON_EDIT_LINE_SIZE], 0);

    key_insert_mode = 1;
    host_real_clock = 0.5;  // cursor hidden
    Con_LayoutEditLine(out, &count);
    EXPECT_EQ(out[10], ' ');
    host_real_clock = 0.75;
    Con_LayoutEditLine(out, &count);
    EXPECT_EQ((unsigned char)out[10], 141);

    // A cursor beyond the line width scrolls the text.
    memset(key_lines[0], 'a', 200);
    key_lines[0][200] = 0;
    key_edit_pos = 200;
    // Skipping 123 characters puts the cursor at column 200 - 123 = 77, the last of the 78.
    EXPECT_EQ(Con_LayoutEditLine(out, &count), 200 + 1 - 78);
    EXPECT_EQ(count, 78);

    // On a wide screen the line is wider than the edit line: only the copy is drawn.
    vid_state.width = 2560;
    Con_Resize();
    ASSERT_EQ(con_line_width, 318);
    key_edit_pos = 255;
    EXPECT_EQ(Con_LayoutEditLine(out, &count), 0);
    EXPECT_EQ(count, CON_EDIT_LINE_SIZE);
    // Nothing is compared after this; the drawing just has to get through with the console holding
    // the keys and a line wider than the copy.
    key_dest = 1;
    Con_DrawConsoleText(300, 1);
}

TEST_F(ConsoleTest, Dump)
{
    Con_Message("alpha\n");
    Con_Message("beta   \n");
    Con_Message("\x02gamma\n");
    Con_Dump_f();
    const std::string first = dir_ / "condump00000.txt";
    // The dump is written before its own report is printed. Trailing blanks are cut, and the high
    // bit that the \x02 prefix set is taken off again, so "gamma" is plain text.
    EXPECT_EQ(ReadFile(first), "alpha\r\nbeta\r\ngamma\r\n");
    Lines_t lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    // rfind from position 0 tests for a prefix. The path behind it differs from run to run, so
    // only the start is compared.
    EXPECT_EQ(lines[3].rfind("Dumped console text to", 0), 0u) << lines[3];

    // The next dump takes the next free number and holds the report of the first.
    Con_Dump_f();
    const std::string second = ReadFile(dir_ / "condump00001.txt");
    EXPECT_EQ(second.rfind("alpha\r\nbeta\r\ngamma\r\nDumped console text to ", 0), 0u) << second;
    EXPECT_EQ(ReadFile(first), "alpha\r\nbeta\r\ngamma\r\n");
}

TEST_F(ConsoleTest, DumpThatCannotBeOpened)
{
    // The temporary stream closes at the end of this statement. No file can be opened below a
    // plain file, whatever number the dump tries.
    std::ofstream(dir_ / "plainfile") << "x";
    snprintf(com_game_dir, sizeof com_game_dir, "%s", (dir_ / "plainfile").c_str());
    Con_Dump_f();
    EXPECT_EQ(Lines(), Lines_t({"ERROR: couldn't open file."}));
}

TEST_F(ConsoleTest, DebugLogToggleTwice)
{
    Cmd_ExecuteLine("condebug", 1);
    EXPECT_EQ(con_log_enabled, 1);
    Cmd_ExecuteLine("condebug", 1);
    EXPECT_EQ(con_log_enabled, 0);
    EXPECT_EQ(Lines(), Lines_t({"Debug log on.", "Debug log off."}));
    // The flag changes before the message is printed, both times: "Debug log on." already reaches
    // the file and "Debug log off." no longer does, while the console shows both.
    EXPECT_EQ(ReadFile("corvalen_client.log"), "Debug log on.\r\n");
}

TEST_F(ConsoleTest, LogFileTextHasCarriageReturns)
{
    Con_Message("not logged\n");
    EXPECT_FALSE(FileExists("corvalen_client.log"));

    con_log_enabled = 1;
    Con_Message("one\ntwo\n");
    Con_Message("three %d", 3);
    EXPECT_EQ(ReadFile("corvalen_client.log"), "one\r\ntwo\r\nthree 3");

    // A long text is cut to the message buffer.
    std::string big(70000, 'b');
    Con_Message("%s", big.c_str());
    // The 17 are the text already there, 5 + 5 + 7. The b's contain no newline, so no carriage
    // returns are added to the 65535.
    EXPECT_EQ(ReadFile("corvalen_client.log").size(), 17u + 65535u);

    // Fatal errors append whether or not logging is on.
    con_log_enabled = 0;
    Con_AppendLog("fatal\n");
    std::string log = ReadFile("corvalen_client.log");
    EXPECT_EQ(log.substr(log.size() - 7), "fatal\r\n");
    EXPECT_FALSE(FileExists("corvalen_server.log"));
}

TEST_F(ConsoleTest, CondebugArgumentLogsFromStartUp)
{
    const char* args[] = {"", "-condebug"};
    COM_InitArgs(2, args);
    // Con_Setup runs a second time in this test, so the lists and con_ready are put back as SetUp
    // does it.
    cvar_list = nullptr;
    command_list = nullptr;
    con_ready = 0;
    Con_Setup();
    // A count of 1 drops -condebug from the table again, so that it does not stay behind for later
    // code.
    COM_InitArgs(1, args);
    EXPECT_EQ(con_log_enabled, 1);
    // Logging is already on when the start-up message is printed, but the text is not ready yet,
    // so the message is in the file and not in the console.
    EXPECT_EQ(ReadFile("corvalen_client.log"), "Console initialized.\r\n");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ConsoleTest, DedicatedServerLogsToServerLogAndKeepsNoText)
{
    sys_dedicated_mode = 1;
    con_log_enabled = 1;
    Con_Message("hello\n");
    EXPECT_EQ(ReadFile("corvalen_server.log"), "hello\r\n");
    EXPECT_FALSE(FileExists("corvalen_client.log"));
    EXPECT_TRUE(Lines().empty());
    // SetUp does not reset this flag. The checks above use EXPECT, which goes on after a failure,
    // so this line is still reached.
    sys_dedicated_mode = 0;
}

TEST_F(ConsoleTest, MessagesPassTheirTextOnAsData)
{
    con_log_enabled = 1;
    developer.value = 0;
    Con_DevMessage("hidden\n");
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(FileExists("corvalen_client.log"));

    developer.value = 1;
    // The percent signs arrive inside an argument. If the finished text were used as a format once
    // more, %s and %d would read arguments that were not passed.
    Con_DevMessage("%s\n", "dev 100%s %d");
    screen_updates_disabled = 0;
    Con_MessageNoRedraw("%s\n", "noredraw %n %s");
    EXPECT_EQ(screen_updates_disabled, 0);
    EXPECT_EQ(Lines(), Lines_t({"dev 100%s %d", "noredraw %n %s"}));
    EXPECT_EQ(ReadFile("corvalen_client.log"), "dev 100%s %d\r\nnoredraw %n %s\r\n");

    // The no-redraw buffer holds 1023 characters.
    Con_ClearText_f();
    std::string big(2000, 'n');
    Con_MessageNoRedraw("%s", big.c_str());
    std::string log = ReadFile("corvalen_client.log");
    // The 30 are the two lines logged above, 12 + 2 and 14 + 2 characters with their line ends.
    EXPECT_EQ(log.size(), 30u + 1023u);
    developer.value = 0;
}

TEST_F(ConsoleTest, ToggleAndChatModes)
{
    gl_state_ready = 0;
    key_dest = 0;
    Con_ToggleConsole_f();
    EXPECT_EQ(key_dest, 0);  // before the OpenGL state exists nothing happens

    gl_state_ready = 1;
    Con_Message("shown\n");
    Con_ToggleConsole_f();
    EXPECT_EQ(key_dest, 1);
    int shown[CON_NOTIFY_LINES];
    // "shown" was printed at the present clock, so it is the opening of the console that drops it
    // and not its age.
    EXPECT_EQ(Con_NotifyLines(shown), 0);

    Con_ToggleConsole_f();  // not connected: the main menu opens, keys stay with the console
    EXPECT_EQ(key_dest, 1);

    key_dest = 0;
    chat_to_team = 0;
    Con_ChatMode_f();
    Con_TeamChatMode_f();
    EXPECT_EQ(key_dest, 0);  // only while connected
    // This mode works without a connection and selects the team, whereas the two commands before
    // it changed nothing.
    Con_ChatConsoleMode_f();
    EXPECT_EQ(key_dest, 4);
    EXPECT_EQ(chat_to_team, 1);

    client_session.state = 2;
    Con_ChatMode_f();
    EXPECT_EQ(key_dest, 2);
    EXPECT_EQ(chat_to_team, 0);
    Con_TeamChatMode_f();
    EXPECT_EQ(chat_to_team, 1);

    // Connected, the console goes back to the game with an empty edit line.
    key_dest = 1;
    key_edit_line = 3;
    snprintf(key_lines[3], sizeof key_lines[3], "]half typed");
    key_edit_pos = 11;
    Con_ToggleConsole_f();
    EXPECT_EQ(key_dest, 0);
    EXPECT_STREQ(key_lines[3], "]");
    EXPECT_EQ(key_edit_pos, 1);

    client_session.state = 1;
    // SetUp resets neither gl_state_ready nor key_edit_line, so later tests depend on these being
    // put back here.
    gl_state_ready = 0;
    key_dest = 0;
    key_edit_line = 0;
}

TEST_F(ConsoleTest, ClearBlanksTextAndKeepsCounters)
{
    Con_Message("some text\n");
    int last = con_last_line;
    Con_ClearText_f();
    EXPECT_TRUE(Lines().empty());
    // Only the characters are blanked. Later text goes on from the same line number, which is why
    // Lines has to skip the blank rows in front.
    EXPECT_EQ(con_last_line, last);
}

}  // namespace
