// The command buffer, the executor, aliases and the base commands.
#include "core/cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/cvarscript.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "support/fatal.h"
#include "support/tempdir.h"
#include "command_env.h"
#include "ui/ui.h"

namespace {

// Shared by the whole suite. The commands registered in StartEngine append one line per execution,
// so a test feeds text to Cmd_ExecuteLine or the command buffer and compares this list with what
// should have run, in order. StartEngine empties it, and tests that work in stages clear it
// between them; otherwise the lines of earlier stages remain in the comparison.
std::vector<std::string> run_log;

// Logs its arguments joined with '|'.
void Record_f()
{
    std::string line;
    for (int i = 0; i < Cmd_ArgCount(); i++) {
        // The separator shows where the tokenizer cut: rec "a;b" c logs rec|a;b|c, so a quoted
        // argument can be told from two separate ones.
        if (i)
            line += '|';
        line += Cmd_Arg(i);
    }
    run_log.push_back(line);
}

// Logs the argument count, the last argument and what lies past the count.
void Count_f()
{
    int count = Cmd_ArgCount();
    // Reading at index count is deliberate: an argument past the end must come back as an empty
    // string, so a correct log line ends with '|'.
    run_log.push_back(std::to_string(count) + "|" + Cmd_Arg(count - 1) + "|" + Cmd_Arg(count));
}

void StartEngine(std::vector<const char*> args = {""})
{
    // This has to come first: it resets the heap and the command list, so a command added before
    // it would be lost. It also sets host_ready to 0, without which Cmd_AddCommand is fatal.
    StartCommandSystem(args);
    Cmd_AddCommand("rec", Record_f);
    Cmd_AddCommand("count", Count_f);
    run_log.clear();
}

std::string Queued()
{
    // The length comes from cursize, so the result is exactly the pending bytes, whatever lies
    // behind them in the buffer.
    return std::string(reinterpret_cast<const char*>(command_buffer.data), command_buffer.cursize);
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps each '\n' as one byte on every platform. The temporary stream closes at
    // the end of the statement, so the text is on disk before a test mounts the directory.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a freshly started engine. A test that needs other command line arguments calls
// StartEngine again, which replaces the whole set-up.
class CmdTest : public testing::Test {
protected:
    void SetUp() override { StartEngine(); }
};

}  // namespace

// Command text queued in one piece and run frame by frame: what each frame executed.
TEST_F(CmdTest, BufferCutsLinesAndWaits)
{
    // The command name and 85 arguments make 86 tokens. Only 80 are kept, so the last one readable
    // is index 79, a79, and the log reads 80|a79|.
    std::string many = "count";
    for (int i = 1; i <= 85; i++)
        many += " a" + std::to_string(i);

    struct Case {
        std::string text;
        // One inner list per call of Cbuf_Run; an empty one means that the frame ran nothing that
        // logs.
        std::vector<std::vector<std::string>> frames;
    } cases[] = {
        {"rec a b\n", {{"rec|a|b"}}},
        {"rec a;rec b", {{"rec|a", "rec|b"}}},
        {"rec a\nrec b\n", {{"rec|a", "rec|b"}}},
        {"rec \"a;b\" c", {{"rec|a;b|c"}}},
        // A quoted newline becomes a blank, so a quoted value may span script lines.
        {"rec \"a\nb\"\nrec c", {{"rec|a b", "rec|c"}}},
        // A single quote first: double quotes no longer protect the semicolon.
        {"rec 'x' \"a;b\"", {{"rec|'|x|'|a"}}},
        // A double quote first: the single quote inside it is ignored.
        {"rec \"it's;ok\";rec z", {{"rec|it's;ok", "rec|z"}}},
        {"rec 'a;b';rec c", {{"rec|'|a;b|'", "rec|c"}}},
        {"rec one // a comment\n", {{"rec|one"}}},
        {"REC Mixed", {{"REC|Mixed"}}},
        {"rec {a}(b):c", {{"rec|{|a|}|(|b|)|:|c"}}},
        {";;\n\nrec x;", {{"rec|x"}}},
        {many, {{"80|a79|"}}},
        {"rec 1;wait;rec 2;rec 3", {{"rec|1"}, {"rec|2", "rec|3"}}},
        {"rec 1;wait 3;rec 2;rec 3;rec 4;rec 5", {{"rec|1"}, {"rec|2"}, {"rec|3"}, {"rec|4", "rec|5"}}},
        // A count below 1 or no number at all waits one frame.
        {"wait 0;rec 1;rec 2", {{}, {"rec|1", "rec|2"}}},
        {"wait -4;rec 1;rec 2", {{}, {"rec|1", "rec|2"}}},
        {"wait soon;rec 1;rec 2", {{}, {"rec|1", "rec|2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Cbuf_AddText(c.text.c_str());
        // The text is queued once and each pass is one frame. With "wait 3", frame 0 stops after
        // rec 1, frames 1 and 2 run a single command each, and frame 3 runs all that is left.
        for (size_t frame = 0; frame < c.frames.size(); frame++) {
            run_log.clear();
            ConsoleOutput([] { Cbuf_Run(); });
            EXPECT_EQ(run_log, c.frames[frame]) << "frame " << frame;
        }
        // The cases share one engine, so leftover text or a pending wait would spill into the next
        // case.
        EXPECT_EQ(command_buffer.cursize, 0);
        EXPECT_EQ(cbuf_wait_pending, 0);
    }
}

TEST_F(CmdTest, ExecuteLineRunsOnlyTheFirstLineUnlessInSingleQuotes)
{
    // The newline ends the line, so rec b is discarded, not queued.
    Cmd_ExecuteLine("rec a\nrec b", 1);
    // Inside single quotes the newline only separates tokens, and each quote mark is a token of
    // its own.
    Cmd_ExecuteLine("rec 'x\ny' z", 1);
    Cmd_ExecuteLine("   ", 1);
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|a", "rec|'|x|y|'|z"}));
}

TEST_F(CmdTest, SplitLineKeepsArgsTextAndRawLine)
{
    // Splitting knows nothing of command separators: the semicolon stays inside the third token,
    // because cutting at semicolons is the buffer's work.
    Cmd_SplitLine("say  \"hello there\"  trailing;rest");
    ASSERT_EQ(Cmd_ArgCount(), 3);
    EXPECT_STREQ(Cmd_Arg(1), "hello there");
    EXPECT_STREQ(Cmd_Arg(2), "trailing;rest");
    // The argument text keeps the quotes and the double blank that the separate arguments lose.
    EXPECT_STREQ(Cmd_ArgsText(), "\"hello there\"  trailing;rest");
    EXPECT_STREQ(cmd_raw_line, "say  \"hello there\"  trailing;rest");

    Cmd_SplitLine("alone");
    // Without arguments the text is a null pointer, not an empty string, unlike Cmd_Arg past the
    // end. Callers must check for it.
    EXPECT_EQ(Cmd_ArgsText(), nullptr);
    EXPECT_STREQ(Cmd_Arg(7), "");

    // A line of 2000 characters or more leaves the previous raw copy.
    std::string long_line = "rec " + std::string(2100, 'x');
    // The line has 2104 characters, so cmd_raw_line still holds the text of the call before.
    Cmd_SplitLine(long_line.c_str());
    EXPECT_STREQ(cmd_raw_line, "alone");
}

TEST_F(CmdTest, ExecutorOrderCommandAliasCvar)
{
    // A command beats an alias of the same name; an alias beats a cvar.
    Cmd_ExecuteLine("alias rec \"echo shadowed\"", 1);
    Cvar_Create("shade", "1", 0);
    Cmd_ExecuteLine("alias SHADE \"rec from_alias\"", 1);
    // Run through the buffer, because an alias queues its text there and something has to execute
    // it afterwards.
    ConsoleOutput([] {
        Cbuf_AddText("rec direct;shade");
        Cbuf_Run();
    });
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|direct", "rec|from_alias"}));

    std::string out = ConsoleOutput([] {
        Cmd_ExecuteLine("nosuchthing 1", 1);
        // OnConnect is neither a command, an alias nor a cvar here, yet it must not be reported as
        // unknown.
        Cmd_ExecuteLine("OnConnect", 1);
    });
    EXPECT_NE(out.find("Unknown command \"nosuchthing\"\n"), std::string::npos);
    EXPECT_EQ(out.find("Unknown command \"OnConnect\""), std::string::npos);
}

TEST_F(CmdTest, AliasesDefineListRunAndRemove)
{
    Cmd_ExecuteLine("alias greet \"echo hi\"", 1);
    ASSERT_NE(alias_list, nullptr);
    // Each argument is stored with a blank after it, and a newline closes the value. The quoted
    // text is one argument, hence a single blank at its end.
    EXPECT_STREQ(alias_list->value, "echo hi \n");
    EXPECT_EQ(ConsoleOutput([] {
                  // Running an alias ignores letter case: only greet exists at this point, and
                  // GREET reaches it.
                  Cbuf_AddText("GREET\n");
                  Cbuf_Run();
              }),
              "hi \n");

    // Definitions are case-sensitive: another letter case is a second alias.
    Cmd_ExecuteLine("alias GREET rec upper", 1);
    Cmd_ExecuteLine("alias empty", 1);
    // Redefining keeps the alias at its old place in the list. The newest name, empty, therefore
    // stays at the head, and the listing below runs from newest to oldest.
    Cmd_ExecuteLine("alias greet rec lower", 1);  // redefined in place
    EXPECT_STREQ(alias_list->name, "empty");
    EXPECT_STREQ(alias_list->value, "\n");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("alias", 1); }),
              "Current alias commands:\nempty : \n\nGREET : rec upper \n\ngreet : rec lower \n\n");

    // Removing the newest leaves the others reachable.
    Cmd_ExecuteLine("unalias empty", 1);
    // Removing a name that does not exist must leave the list as it was.
    Cmd_ExecuteLine("unalias nothing", 1);
    // Greet matches both remaining aliases when case is ignored. The search takes the first in the
    // list, the newer GREET; once that is removed the same text falls through to greet.
    Cbuf_AddText("Greet\n");
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|upper"}));
    Cmd_ExecuteLine("unalias GREET", 1);
    run_log.clear();
    Cbuf_AddText("Greet\n");
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|lower"}));

    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("unalias", 1); }), "unalias <name> : delete alias\n");
    Cmd_ExecuteLine("unaliasall", 1);
    EXPECT_EQ(alias_list, nullptr);
}

TEST_F(CmdTest, AliasNameAndValueAreBounded)
{
    // 31 characters is the longest name accepted. The one of 32 must be refused before it is
    // linked, which the null next pointer confirms.
    std::string name31(31, 'n');
    std::string name32(32, 'n');
    Cmd_ExecuteLine(("alias " + name31 + " rec").c_str(), 1);
    EXPECT_EQ(ConsoleOutput([&] { Cmd_ExecuteLine(("alias " + name32 + " rec").c_str(), 1); }),
              "Alias name is too long\n");
    ASSERT_NE(alias_list, nullptr);
    EXPECT_EQ(alias_list->name, name31);
    EXPECT_EQ(alias_list->next, nullptr);

    // 1021 characters of text, its blank and the newline fill the value exactly.
    std::string word(1000, 'w');
    std::string fits = "alias big " + word + " " + std::string(20, 'v');
    // Executed directly, since the line is 1031 characters long and Cbuf_Run would drop it for
    // exceeding 1023.
    Cmd_ExecuteLine(fits.c_str(), 1);
    EXPECT_EQ(strlen(alias_list->value), 1023u);
    // One character more makes 1022 + 2 = 1024. The definition is refused and the earlier value of
    // big survives, so its length is still 1023.
    std::string too_long = "alias big " + word + " " + std::string(21, 'v');
    std::string out = ConsoleOutput([&] { Cmd_ExecuteLine(too_long.c_str(), 1); });
    EXPECT_EQ(out, "Cmd_Alias_f: the text of big is too long\n");
    EXPECT_EQ(strlen(alias_list->value), 1023u);
}

TEST_F(CmdTest, OverflowsDropTextAndKeepTheQueue)
{
    std::string out = ConsoleOutput([] {
        // 32767 bytes are accepted and a single further one is not. The failed call adds nothing,
        // so cursize does not move.
        Cbuf_AddText(std::string(32767, ';').c_str());
        Cbuf_AddText("x");
    });
    EXPECT_EQ(out, "Cbuf_AddText: overflow\n");
    EXPECT_EQ(command_buffer.cursize, 32767);

    SZ_Empty(&command_buffer);
    Cbuf_AddText("rec kept\n");
    // The 9 bytes already queued and 32760 new ones make 32769, over the limit. The queued text
    // must come through the refusal intact.
    out = ConsoleOutput([] { Cbuf_PrependText(std::string(32760, ';').c_str()); });
    EXPECT_EQ(out, "Cbuf_PrependText: overflow\n");
    EXPECT_EQ(Queued(), "rec kept\n");
    // This text is too long even for an empty buffer, so the message comes from Cbuf_AddText
    // instead. The queue again stays as it was, as the next check shows.
    out = ConsoleOutput([] { Cbuf_PrependText(std::string(40000, ';').c_str()); });
    EXPECT_EQ(out, "Cbuf_AddText: overflow\n");
    // Prepending adds no separator of its own. The text must end with a semicolon or newline, or
    // it would run into the first queued command.
    Cbuf_PrependText("rec first;");
    EXPECT_EQ(Queued(), "rec first;rec kept\n");

    // A line longer than 1023 characters is dropped whole; the next one runs.
    run_log.clear();
    SZ_Empty(&command_buffer);
    // The first command is 1104 characters long. Only the text up to its semicolon is lost.
    Cbuf_AddText(("rec " + std::string(1100, 'x') + ";rec after").c_str());
    out = ConsoleOutput([] { Cbuf_Run(); });
    EXPECT_EQ(out, "Cbuf_Run: line of more than 1023 characters dropped\n");
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|after"}));
}

TEST_F(CmdTest, SelfQueueingAliasesEndTheRun)
{
    // One alias grows the buffer until it is full, the other loops in place.
    const char* scripts[] = {"alias grow \"grow;grow\";grow", "alias loop loop;loop"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Cbuf_AddText(script);
        std::string out = ConsoleOutput([] { Cbuf_Run(); });
        // Neither script would ever empty the buffer, so the run gives up after 65536 lines and
        // discards what is queued. A wait inside such a loop would end the frame before that.
        EXPECT_NE(out.find("Cbuf_Run: 65536 lines without a wait"), std::string::npos);
        EXPECT_EQ(command_buffer.cursize, 0);
        // The engine must accept and run new commands after giving up. The log is not cleared
        // between the scripts, hence two lines at the end.
        Cbuf_AddText("rec alive");
        Cbuf_Run();
    }
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|alive", "rec|alive"}));
}

TEST_F(CmdTest, RegistrationRules)
{
    EXPECT_EQ(Cmd_IsCommand("rec"), 1);
    // The lookup is case-sensitive although execution is not: "REC Mixed" runs rec.
    EXPECT_EQ(Cmd_IsCommand("REC"), 0);
    EXPECT_EQ(ConsoleOutput([] { Cmd_AddCommand("rec", Count_f); }), "Cmd_AddCommand: rec already defined\n");
    Cvar_Create("taken", "1", 0);
    // A cvar whose value is empty does not block a command of the same name, while one with a
    // value does.
    Cvar_Create("blank", "", 0);
    EXPECT_EQ(ConsoleOutput([] { Cmd_AddCommand("taken", Count_f); }),
              "Cmd_AddCommand: taken already defined as a var\n");
    Cmd_AddCommand("blank", Count_f);
    EXPECT_EQ(Cmd_IsCommand("taken"), 0);
    EXPECT_EQ(Cmd_IsCommand("blank"), 1);

    // Registration closes once the host is ready. The next StartEngine sets the flag back to 0.
    host_ready = 1;
    EXPECT_FATAL(Cmd_AddCommand("late", Count_f), "Cmd_AddCommand after host_initialized");
}

TEST_F(CmdTest, CmdListAndCompletions)
{
    // A nonzero value that cmdlist must leave unchanged when it returns.
    screen_updates_disabled = 5;
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("cmdlist un", 1); }),
              "   unaliasall\n   unalias\n2 commands beginning with \"un\"\n");
    EXPECT_EQ(screen_updates_disabled, 5);
    std::string all = ConsoleOutput([] { Cmd_ExecuteLine("cmdlist", 1); });
    // Newest first: count was registered after rec, and both after the base commands. The 14 in
    // the total below are these two and 12 base commands.
    EXPECT_EQ(all.substr(0, 23), "   count\n   rec\n   prin");
    EXPECT_NE(all.find("   cmdlist\n   flush\n14 commands\n"), std::string::npos);

    EXPECT_STREQ(Cmd_FirstCompletion("un"), "unaliasall");
    EXPECT_EQ(Cmd_CountCompletions("un"), 2);
    // An empty prefix completes to nothing instead of matching every command.
    EXPECT_EQ(Cmd_FirstCompletion(""), nullptr);
    EXPECT_EQ(Cmd_CountCompletions(""), 0);
    EXPECT_EQ(Cmd_FirstCompletion("Un"), nullptr);

    // Created in reverse, so that the list, which puts the newest first, comes out as alpha, beta,
    // gamma.
    Cmd_ExecuteLine("alias gamma x", 1);
    Cmd_ExecuteLine("alias beta x", 1);
    Cmd_ExecuteLine("alias alpha x", 1);
    EXPECT_STREQ(Cmd_FirstAliasCompletion("b"), "beta");
    EXPECT_EQ(Cmd_CountAliasCompletions("a"), 1);
    EXPECT_EQ(Cmd_CountAliasCompletions(""), 0);

    // 50 columns: cells of 20; near the end of a line the rest of it is blanked.
    vid_state.width = (50 + 3) * 8;
    // alpha and 15 blanks fill the first cell. beta ends at column 24, and the rest of its line,
    // 26 blanks, is blanked up to 50. gamma starts the next line and gets its 15 blanks. An empty
    // prefix lists every alias here, though the count for it is 0.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ListAliasCompletions(""); }),
              "alpha" + std::string(15, ' ') + "beta" + std::string(26, ' ') + "gamma" +
                  std::string(15, ' ') + "\n\n");
    // 10 columns: padding stops at the edge but still counts.
    vid_state.width = (10 + 3) * 8;
    EXPECT_EQ(ConsoleOutput([] { Cmd_ListAliasCompletions("a"); }), "alpha     \n\n");
    // unaliasall is exactly 10 characters wide, so it gets no padding and unalias follows at once,
    // padded with 3 blanks to the edge.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ListCompletions("unalias"); }), "unaliasallunalias   \n\n");
}

TEST_F(CmdTest, StuffCmdsQueuesPlusCommands)
{
    StartEngine({"", "+map", "x", "+set", "a", "b"});
    Cbuf_AddText("rec later\n");
    Cmd_ExecuteLine("stuffcmds", 1);
    // The commands go in front of the text already queued. Every argument is followed by a blank
    // except the last of the whole command line, so "map x " has one and "set a b" has none.
    EXPECT_EQ(Queued(), "map x \nset a b\nrec later\n");

    StartEngine({"", "-game", "mod", "+map", "start", "-skill", "1", "+connect", "host"});
    Cmd_ExecuteLine("stuffcmds", 1);
    // An argument that begins with '-' ends the command before it, and the words after it are
    // skipped up to the next '+': neither mod nor 1 is queued.
    EXPECT_EQ(Queued(), "map start \nconnect host\n");

    // A sign inside an argument is part of it; only an argument that begins with one ends
    // the command.
    StartEngine({"", "+exec", "my-game.cfg", "+name", "Jean-Luc", "+connect", "my-server.lan", "-x", "+sensitivity",
                 "-3", "+echo", "a+b", "c-d"});
    Cmd_ExecuteLine("stuffcmds", 1);
    // The -3 counts as a new switch, so sensitivity is queued without a value, whereas a+b and c-d
    // pass whole.
    EXPECT_EQ(Queued(), "exec my-game.cfg \nname Jean-Luc \nconnect my-server.lan \nsensitivity \necho a+b c-d\n");

    StartEngine({"", "-window"});
    Cmd_ExecuteLine("stuffcmds", 1);
    EXPECT_EQ(command_buffer.cursize, 0);
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("stuffcmds now", 1); }),
              "stuffcmds : execute command line parameters\n");
}

TEST_F(CmdTest, EchoAndForwarding)
{
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("echo \"a;b\"  c", 1); }), "a;b c \n");
    EXPECT_EQ(ConsoleOutput([] {
                  Cbuf_AddText("echo one;echo two\n");
                  Cbuf_Run();
              }),
              "one \ntwo \n");

    // A command registered with a null function has no local action; its line is forwarded to the
    // server.
    Cmd_AddCommand("say", nullptr);
    uint8_t storage[1024];
    // The message writes into local storage, so the test can read the exact bytes that would be
    // sent.
    client_session.message = {0, 0, storage, sizeof storage, 0};
    // State 1 does not count as connected and state 2 does; forwarding depends on it.
    client_session.state = 1;
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("say hi", 1); }), "Can't \"say\", not connected\n");
    EXPECT_EQ(client_session.message.cursize, 0);

    client_session.state = 2;
    Cmd_ExecuteLine("say \"hello there\" you", 1);
    Cmd_ExecuteLine("cmd Name bob", 1);
    Cmd_ExecuteLine("say", 1);
    Cmd_ExecuteLine("cmd", 1);
    std::string sent(reinterpret_cast<char*>(storage), client_session.message.cursize);
    // Each message is a byte of value 4, the text and a terminating zero. The cmd prefix is
    // stripped and the case of Name kept, and cmd alone sends nothing.
    EXPECT_EQ(sent, std::string("\4say \"hello there\" you") + '\0' + "\4Name bob" + '\0' + "\4say" + '\0');

    // A command that does not fit the message is not sent at all.
    client_session.message.cursize = 0;
    // 1024 characters, the leading byte and the terminator make 1026 bytes against a buffer of
    // 1024. Nothing may be written, not even the leading byte.
    std::string big = "say " + std::string(1020, 'b');
    EXPECT_EQ(ConsoleOutput([&] { Cmd_ExecuteLine(big.c_str(), 1); }),
              "Cmd_SendToServer: \"say\" is too long to send\n");
    EXPECT_EQ(client_session.message.cursize, 0);

    // During playback a forwarded command is dropped although the state is still 2.
    client_session.playing_back = 1;
    Cmd_ExecuteLine("say during playback", 1);
    EXPECT_EQ(client_session.message.cursize, 0);
}

TEST_F(CmdTest, ExecRunsScriptsOfTheGameTree)
{
    TempDir dir;
    std::string game = dir / "game";
    WriteFile(game + "/autoexec.cfg", "rec from_cfg;wait\nrec after_wait\n");
    WriteFile(game + "/plain", "rec plain\n");
    WriteFile(game + "/notes.txt", "rec txt\n");
    WriteFile(dir / "outside.cfg", "rec escaped\n");
    COM_MountGameDir(game.c_str());

    // Taken before the script is loaded, to check below that exec gives back the hunk memory it
    // used.
    int mark = Hunk_LowMark();
    // The script text is inserted ahead of "rec queued", so the wait inside the script holds back
    // that command too.
    Cbuf_AddText("exec autoexec;rec queued\n");
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|from_cfg"}));
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|from_cfg", "rec|after_wait", "rec|queued"}));
    EXPECT_EQ(Hunk_LowMark(), mark);

    run_log.clear();
    // There is no plain.cfg, so the name is also tried without an extension. The second exec puts
    // its text in front of the first, which is why txt runs before plain.
    Cmd_ExecuteLine("exec plain", 1);
    Cmd_ExecuteLine("exec notes.txt", 1);
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|txt", "rec|plain"}));

    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("exec nothing", 1); }), "couldn't exec nothing.cfg\n");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("exec none.cfg", 1); }), "couldn't exec none.cfg\n");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("exec", 1); }),
              "exec <filename> : execute a script file\n1 ,exec <>\n");

    // Paths that leave the game tree are refused, from a script as from a server.
    std::string absolute = dir / "outside.cfg";
    const char* refused[] = {"../outside.cfg", "../outside", "sub/../../outside.cfg",
                             "..\\outside.cfg", absolute.c_str()};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // Quoted so that the path stays one argument; a colon, as in a Windows drive path, would
        // otherwise split it.
        std::string line = std::string("exec \"") + name + "\"";
        EXPECT_EQ(ConsoleOutput([&] { Cmd_ExecuteLine(line.c_str(), 1); }),
                  std::string("Cmd_Exec_f: refused game path ") + name + "\n");
    }
    // Running the buffer shows that no refused script left text behind: the log is unchanged.
    Cbuf_Run();
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|txt", "rec|plain"}));
}

// The settings a client saved hold its own cvars beside the server's. A dedicated server
// runs the lines that name what it has and counts the rest in one line; a client, or another
// script on the dedicated server, reports every unknown name as usual.
TEST_F(CmdTest, ADedicatedServerRunsOnlyTheSettingsItKnows)
{
    TempDir dir;
    std::string game = dir / "game";
    static CvarRecord known = CVAR("known_setting", "0", 1, 0);
    Cvar_RegisterVariable(&known);
    Cvar_RegisterScriptCommands();  // set
    // The settings put this alias after an unknown name on one line. It must still run, so unknown
    // names are left out command by command, not line by line.
    Cmd_ExecuteLine("alias mine \"rec alias\"", 1);
    const std::string settings =
        "rec \"bind\" \"+forward\"\n"
        "cl_forwardspeed \"400\"\n"
        "known_setting \"7\"\n"
        "// a comment line\n"
        "\n"
        "gl_detail \"1\";mine\n"
        "set user_made \"two words\"\n"
        "sensitivity \"3\"\n";
    WriteFile(game + "/config.cfg", settings);
    WriteFile(game + "/server.cfg", "cl_forwardspeed 400\nrec server\n");
    COM_MountGameDir(game.c_str());

    struct Case {
        int dedicated;
        const char* line;
        std::string printed;
        std::vector<std::string> ran;
        float known;  // known_setting after the run
    };
    const std::string unknown = "Unknown command \"cl_forwardspeed\"\nUnknown command \"gl_detail\"\n"
                                "Unknown command \"sensitivity\"\n";
    // The three settings left out are cl_forwardspeed, gl_detail and sensitivity. The second case
    // shows that the name without its extension gets the same treatment.
    const Case cases[] = {
        {1, "exec config.cfg", "config.cfg: 3 settings of a client left out\n", {"rec|bind|+forward", "rec|alias"}, 7},
        {1, "exec config", "config.cfg: 3 settings of a client left out\n", {"rec|bind|+forward", "rec|alias"}, 7},
        {1, "exec server.cfg", "Unknown command \"cl_forwardspeed\"\n", {"rec|server"}, 0},
        {0, "exec config.cfg", unknown, {"rec|bind|+forward", "rec|alias"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << (c.dedicated ? " on a dedicated server" : ""));
        sys_dedicated_mode = c.dedicated;
        // Without the reset, the 7 set by an earlier case would remain and the check for 0 after
        // server.cfg would fail.
        Cvar_Set("known_setting", "0");
        run_log.clear();
        const std::string out = ConsoleOutput([&] {
            Cmd_ExecuteLine(c.line, 1);
            Cbuf_Run();
        });
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(run_log, c.ran);
        EXPECT_EQ(known.value, c.known);
    }
    EXPECT_STREQ(Cvar_GetString("user_made"), "two words");  // a set line is a command
    sys_dedicated_mode = 1;
}

TEST_F(CmdTest, MenuLoadsQuickMenuFiles)
{
    TempDir dir;
    std::string game = dir / "game";
    WriteFile(game + "/top.menu.txt", "rec top\n");
    WriteFile(game + "/menu/inner.menu.txt", "rec inner\n");
    COM_MountGameDir(game.c_str());
    // The menu command sets this cvar, and StartEngine does not register it.
    Cvar_RegisterVariable(&menu_mode);

    Cmd_ExecuteLine("menu inner", 1);
    EXPECT_STREQ(menu_mode.string, "1");
    // Back to 0, so that the next check proves the second menu command sets it as well.
    Cvar_Set("menu_mode", "0");
    Cmd_ExecuteLine("menu top", 1);
    EXPECT_STREQ(menu_mode.string, "1");
    Cbuf_Run();
    // As with exec, the later file is queued in front of the earlier one.
    EXPECT_EQ(run_log, (std::vector<std::string>{"rec|top", "rec|inner"}));

    // Nothing found: both lines name the last place tried, the game directory's menu folder.
    Cvar_Set("menu_mode", "0");
    const std::string last = std::string(com_game_dir) + "/menu/none.menu.txt";
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("menu none", 1); }), "no.. " + last + " file\n");
    // With developer on, a second line reports the failed exec of the same path.
    developer.value = 1;
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("menu none", 1); }),
              "no.. " + last + " file\ncouldn't exec " + last + "\n");
    developer.value = 0;
    // The path would lead back to top.menu.txt inside the game directory, but it is refused all
    // the same, and menu_mode stays 0.
    std::string out = ConsoleOutput([] { Cmd_ExecuteLine("menu ../game/top", 1); });
    EXPECT_EQ(out, "Cmd_Menu_f: refused game path ../game/top\n");
    EXPECT_STREQ(menu_mode.string, "0");
}

TEST_F(CmdTest, PrintTxtPrintsGameTextFiles)
{
    TempDir dir;
    std::string game = dir / "game";
    WriteFile(game + "/readme.txt", "a\tb\n12345678\tc\n");
    WriteFile(game + "/tabs.txt", std::string(600, '\t') + "\n");
    WriteFile(dir / "secret.txt", "secret\n");
    COM_MountGameDir(game.c_str());

    // Tabs expand to the next multiple of 8 columns: after a that takes 7 blanks, after 8
    // characters a full 8.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("printtxt readme", 1); }),
              "\na       b\n12345678        c\n\n\n");
    // Pieces of 255 tabs expand to 2040 blanks each (the dedicated console shows 1023).
    std::string out = ConsoleOutput([] { Cmd_ExecuteLine("printtxt tabs.txt", 1); });
    EXPECT_EQ(out.substr(0, 1001), "\n" + std::string(1000, ' '));
    // 600 tabs are read as 255 + 255 + 90. The last piece gives 720 blanks, and the 721st belongs
    // to the piece before, so no line break comes between them.
    EXPECT_EQ(out.substr(out.size() - 724), std::string(721, ' ') + "\n\n\n");

    // With 0 as the second argument the command prints nothing, even for a file that exists.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("printtxt readme", 0); }), "");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("printtxt missing", 1); }),
              "ERROR: couldn't open missing.txt\n");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("printtxt", 1); }), "printtxt <txtfile> : prints a text file\n");
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("printtxt ../secret", 1); }),
              "Cmd_PrintTxt_f: refused game path ../secret\n");
    std::string absolute = "printtxt " + dir / "secret.txt";
    EXPECT_EQ(ConsoleOutput([&] { Cmd_ExecuteLine(absolute.c_str(), 1); }),
              "Cmd_PrintTxt_f: refused game path " + dir / "secret.txt" + "\n");
}
