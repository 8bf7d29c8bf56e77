// The text builtins (numbers and vectors as text and back, slices, prefixes, columns, kept
// texts, numbered globals), the console variable and command builtins, and the client-side
// services.
#include "builtin_call.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"

using kit::Type;

namespace {

class TextBuiltinsTest : public BuiltinCallTest {
protected:
    // The command buffer, the wait counters, the aliases and the client state are globals that
    // outlive a test. They are emptied here so that a line or alias left by one test cannot run in
    // the next; the base commands, such as the alias command used below, are registered after
    // that.
    void SetUp() override
    {
        BuiltinCallTest::SetUp();
        command_buffer = {};
        cbuf_wait_pending = cbuf_wait_count = 0;
        alias_list = nullptr;
        Cbuf_Setup();
        Cmd_RegisterBaseCommands();
        cl = ClientState{};
        model_name_count = 0;
    }
    // The text still waiting in the command buffer. Its length comes from cursize, not from a
    // closing zero.
    static std::string Queued()
    {
        return std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize);
    }
};

// What the commands of the command tests ran, in order.
std::vector<std::string> ran;
// Records the arguments alone; a null argument text becomes an empty string, since std::string
// must not be built from null.
void Note_f()
{
    ran.push_back(Cmd_ArgsText() ? Cmd_ArgsText() : "");
}
// Takes the place of the level command, so a test can see when it runs without loading a level.
void FakeMap_f()
{
    ran.push_back(std::string("map ") + Cmd_Arg(1));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Numbers and vectors as text

TEST_F(TextBuiltinsTest, NumbersAndVectorsAsText)
{
    // Whole numbers that fit an int are written without a fraction, down to the smallest int,
    // -2147483648. Other values get six decimals.
    struct Case {
        float x;
        const char* text;
    } cases[] = {
        {3, "3"}, {3.5f, "3.500000"}, {-0.5f, "-0.500000"}, {0, "0"}, {-2147483648.0f, "-2147483648"},
        {1e10f, "10000000000.000000"},  // beyond the integers: "%f"
    };
    for (const Case& c : cases) {
        Call(26, {AF(c.x)});
        EXPECT_EQ(String(), c.text) << c.x;
    }
    Call(27, {AV(1, -2.5f, 300)});
    // Each component is five characters wide with one decimal, so 1 becomes two blanks and 1.0,
    // and 300.0 fills its width exactly.
    EXPECT_EQ(String(), "'  1.0  -2.5 300.0'");
}

TEST_F(TextBuiltinsTest, TextsAsNumbersAndVectors)
{
    // Leading blanks and tabs are skipped and reading stops at the first character that does not
    // belong to a decimal number. So 0x10 gives 0, because the x ends it, and a text without a
    // number gives 0 too.
    struct NumberCase {
        const char* text;
        float x;
    } numbers[] = {
        {"  12.5abc", 12.5f}, {"-3", -3}, {"+4", 4}, {"1e2", 100}, {"abc", 0}, {"", 0},
        {"0x10", 0}, {".5", 0.5f}, {"\t7", 7},
    };
    for (const NumberCase& c : numbers) {
        Call(84, {AS(c.text)});
        EXPECT_EQ(Float(), c.x) << c.text;
    }

    // Reading ends at the first component that is not a number, and the rest stay 0: "1 x 3" gives
    // (1, 0, 0) although a 3 follows. One quote before the first number is skipped, but a quote
    // behind a number ends the reading. A fourth number is ignored.
    struct VectorCase {
        std::vector<std::string> args;
        std::array<float, 3> v;
    } vectors[] = {
        {{"1 2 3"}, {1, 2, 3}},     {{"'1 2 3'"}, {1, 2, 3}},  {{"1\t2  3"}, {1, 2, 3}},
        {{"5"}, {5, 0, 0}},         {{"abc"}, {0, 0, 0}},      {{"1 x 3"}, {1, 0, 0}},
        {{"'-1 0 2'"}, {-1, 0, 2}},  // a 0 read from a digit goes on
        {{"1 ", "2 3"}, {1, 2, 3}},  // the arguments are joined first
        {{"1 2 3 4"}, {1, 2, 3}},   {{"1' 2 3"}, {1, 0, 0}},   {{""}, {0, 0, 0}},
    };
    for (const VectorCase& c : vectors) {
        std::vector<BuiltinArg> args;
        for (const std::string& a : c.args)
            args.push_back(AS(a));
        // A stale value in the y word shows up if the builtin returns early without clearing the
        // components it did not read.
        SetF(OFS_RETURN + 1, 99);
        Call(85, args);
        EXPECT_EQ(Vector(), c.v) << c.args[0];
    }
}

// ---------------------------------------------------------------------------------------
// Texts

TEST_F(TextBuiltinsTest, SlicesPrefixesColumnsLengthsJoins)
{
    // Start and length are truncated, so 2.9 and 1.9 mean one character from index 2, "c". A
    // negative start counts as 0 without shortening the length: -3 and 2 give "ab". A start past
    // the end or a negative length gives an empty text.
    struct SliceCase {
        float start, length;
        const char* slice;
    } slices[] = {
        {2, 3, "cde"}, {10, 2, ""}, {2, -1, ""}, {-3, 2, "ab"}, {4, 100, "ef"}, {0, 0, ""}, {2.9f, 1.9f, "c"},
    };
    for (const SliceCase& c : slices) {
        Call(83, {AS("abcdef"), AF(c.start), AF(c.length)});
        EXPECT_EQ(String(), c.slice) << c.start << " " << c.length;
    }
    Call(83, {AS(std::string(5000, 'x')), AF(0), AF(5000)});
    // Results are cut at 4095 characters, which with the closing zero makes 4096 bytes.
    EXPECT_EQ(String(), std::string(4095, 'x'));

    // Blanks are skipped in the text but not in the prefix, so " x" does not begin with " x": the
    // text is compared from its x on. Case matters, and an empty prefix fits any text.
    struct PrefixCase {
        const char* text;
        const char* prefix;
        float result;
    } prefixes[] = {
        {"  hello", "he", 1}, {"he", "hello", 0}, {"\thello", "hello", 1}, {"hello", "", 1},
        {"Hello", "he", 0},   {"", "", 1},        {" x", " x", 0},
    };
    for (const PrefixCase& c : prefixes) {
        Call(92, {AS(c.text), AS(c.prefix)});
        EXPECT_EQ(Float(), c.result) << c.text << " / " << c.prefix;
    }

    Call(94, {AS("ab")});
    EXPECT_EQ(String(), "a\nb\n");
    Call(94, {AS(std::string(3000, 'y'))});
    // Each character takes two places with its newline. 2047 pairs make 4094; one more pair would
    // pass the limit of 4095.
    EXPECT_EQ(String().size(), 4094u);  // 2047 characters used

    Call(81, {AS("four")});
    EXPECT_EQ(Float(), 4);
    Call(82, {AS("ab"), AS(""), AS("cd")});
    EXPECT_EQ(String(), "abcd");
    Call(82, {AS(std::string(3000, 'a')), AS(std::string(3000, 'b'))});
    // The cut falls inside the second text: 4095 - 3000 leaves 1095 characters of it.
    EXPECT_EQ(String(), std::string(3000, 'a') + std::string(1095, 'b'));
}

TEST_F(TextBuiltinsTest, NumberedGlobals)
{
    kit::ProgramBuilder p;
    const int score07 = p.GlobalFloat("score07", 0);
    const int score12 = p.Global("score12", Type::String);
    const int score23 = p.GlobalVector("score23", 0, 0, 0);
    const int negative = p.GlobalFloat("neg0)", 0);  // -7: units digit '0' - 7
    Load(p.Build());

    // The name is completed with two digits, tens and units. 7.9 is truncated and finds score07;
    // 123 keeps its last two digits and finds score23. The value is converted to the type of the
    // global found: a float, a text or a vector. The result is 1 if there was such a global,
    // otherwise 0.
    struct Case {
        const char* name;
        float number;
        const char* value;
        float found;
    } cases[] = {
        {"score", 7.9f, "42", 1}, {"score", 12, "twelve", 1}, {"score", 123, "1 2 3", 1},
        {"score", 5, "1", 0}, {"neg", -7, "3", 1}, {"", 7, "1", 0},
    };
    for (const Case& c : cases) {
        Call(95, {AS(c.name), AF(c.number), AS(c.value)});
        EXPECT_EQ(Float(), c.found) << c.name << c.number;
    }
    EXPECT_EQ(F(score07), 42);
    EXPECT_EQ(S(score12), "twelve");
    // The third word of the vector, so the whole text "1 2 3" was read and not just its first
    // number.
    EXPECT_EQ(F(score23 + 2), 3);
    EXPECT_EQ(F(negative), 3);
    // A name longer than a temporary text is cut so that the digits still fit.
    Call(95, {AS(std::string(5000, 'n')), AF(1), AS("1")});
    EXPECT_EQ(Float(), 0);
}

TEST_F(TextBuiltinsTest, KeptTextsAreReleasedOnlyOnce)
{
    Call(79, {AS("kept")});
    char* kept = const_cast<char*>(PR_GetString(pr_globals[OFS_RETURN].i));
    EXPECT_STREQ(kept, "kept");
    EXPECT_GT(Z_TagOf(kept), 1);  // its own tag

    // The release builtin is given the address of the kept text itself and is called directly
    // through the table.
    pr_globals[OFS_PARM0].i = PR_SetString(kept);
    BuiltinTable[80]();
    EXPECT_EQ(Z_TagOf(kept), 0);  // freed
    // A second release, and texts that were never kept, are refused without harm.
    BuiltinTable[80]();
    char* zone_text = (char*)Z_Malloc(8);
    strcpy(zone_text, "engine");
    // In turn: zone memory with the engine's tag, a temporary text, a text of the program, and the
    // text that has already been freed.
    for (char* text : {zone_text, PR_TempText(), const_cast<char*>(PR_GetString(Text("level"))), kept}) {
        pr_globals[OFS_PARM0].i = PR_SetString(text);
        BuiltinTable[80]();
    }
    EXPECT_EQ(Z_TagOf(zone_text), 1);
    EXPECT_STREQ(zone_text, "engine");

    // A kept text outlives the level.
    Call(79, {AS("across levels")});
    const char* lasting = PR_GetString(pr_globals[OFS_RETURN].i);
    // Loading another program replaces the current one; the pointer taken before it must still
    // lead to the same characters.
    Load(kit::ProgramBuilder().Build());
    EXPECT_STREQ(lasting, "across levels");
}

// ---------------------------------------------------------------------------------------
// Console variables and commands

TEST_F(TextBuiltinsTest, ConsoleVariables)
{
    Cvar_Create("speed", "12.5", 0);
    Call(45, {AS("speed")});
    EXPECT_EQ(Float(), 12.5f);
    Call(45, {AS("nothing")});
    EXPECT_EQ(Float(), 0);
    Call(97, {AS("speed")});
    EXPECT_EQ(String(), "12.5");
    Call(97, {AS("nothing")});
    EXPECT_EQ(String(), "");
    Cvar_Create("long", std::string(5000, 'z').c_str(), 0);
    Call(97, {AS("long")});
    EXPECT_EQ(String(), std::string(4095, 'z'));

    // Both builtin numbers set a variable from a text; the number itself serves as the value, so
    // each call leaves a different one.
    for (int number : {72, 174}) {
        Call(number, {AS("speed"), AS(std::to_string(number))});
        EXPECT_STREQ(Cvar_GetString("speed"), std::to_string(number).c_str());
    }
    Call(176, {AS("speed"), AF(2.5f)});
    // The number is always written with six decimals, even where fewer would do.
    EXPECT_STREQ(Cvar_GetString("speed"), "2.500000");
    ConsoleCapture capture;
    Call(72, {AS("nope"), AS("1")});
    EXPECT_EQ(capture.Text(), "Cvar_Set: variable nope not found\n");
}

TEST_F(TextBuiltinsTest, RegisterCvarQueuesOneSetLine)
{
    Call(93, {AS("foo"), AS("5")});
    EXPECT_EQ(Queued(), "set foo \"5\"\n");
    // The builtin appends to the buffer and runs nothing, so each case has to start from an empty
    // one.
    SZ_Empty(&command_buffer);
    // A ';' or a quote character of the other kind stays inside the quotes.
    Call(93, {AS("foo"), AS("a;b 'c'")});
    EXPECT_EQ(Queued(), "set foo \"a;b 'c'\"\n");
    SZ_Empty(&command_buffer);

    const std::string too_long(1100, 'v');  // the line would not fit
    // A double quote or newline in the value would end the quoted text early, and the rest would
    // be read as further commands. A blank, a semicolon or a quote in the name would split the
    // line in the same way. Such a call queues nothing and prints the name it refused.
    struct Case {
        const char* name;
        const char* value;
    } refused[] = {
        {"foo", "5\"; quit; \""}, {"foo", "5\nquit"}, {"foo;quit", "5"}, {"foo quit", "5"},
        {"", "5"},                {"fo\"o", "5"},     {"'foo", "5"},     {"foo", too_long.c_str()},
    };
    for (const Case& c : refused) {
        ConsoleCapture capture;
        Call(93, {AS(c.name), AS(c.value)});
        EXPECT_EQ(capture.Text(), std::string("PF_RegisterCvar: refused the variable ") + c.name + "\n");
        EXPECT_EQ(Queued(), "") << c.name << " = " << c.value;
    }
}

TEST_F(TextBuiltinsTest, QueueCommandAppends)
{
    Call(46, {AS("echo one\n")});
    Call(46, {AS("echo two")});
    // The text is added as it stands, without a line end. Whatever is queued next would join "echo
    // two", so the caller has to supply the newline.
    EXPECT_EQ(Queued(), "echo one\necho two");
}

TEST_F(TextBuiltinsTest, RunCommandNowRunsTheBufferAndTheTextAtOnce)
{
    ran.clear();
    Cmd_AddCommand("note", Note_f);
    Cbuf_AddText("note queued\n");
    Call(175, {AS("note now")});
    // Lines already waiting run before the new text, which keeps the order in which they were
    // given.
    EXPECT_EQ(ran, (std::vector<std::string>{"queued", "now"}));
    EXPECT_EQ(Queued(), "");
}

// A level command run from inside the interpreter would release the running program: it stops
// the run as a wait does and runs with the frame's own run of the buffer, in its place.
TEST_F(TextBuiltinsTest, RunCommandNowLeavesLevelCommandsToTheFrame)
{
    ran.clear();
    Cmd_AddCommand("note", Note_f);
    Cmd_AddCommand("map", FakeMap_f);
    Cmd_ExecuteLine("alias go \"map e2m1\"", 1);

    // The command is recognised whatever its case. "note first" runs at once; MAP stops the run,
    // and both the rest of the buffer and the new text wait behind it.
    Cbuf_AddText("note first\nMAP e1m1\nnote after\n");
    Call(175, {AS("note now\n")});
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    Cbuf_Run();  // the frame
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "map e1m1", "after", "now"}));

    ran.clear();
    // The alias hides the level command, so the check has to apply to what the alias expands to
    // and not just to the typed line. Nothing ran before it, hence the empty list.
    Call(175, {AS("go; note later")});
    EXPECT_TRUE(ran.empty());
    // If the hold stayed set, the frame's own run below would be stopped by the level command as
    // well.
    EXPECT_EQ(cbuf_hold_line, nullptr);  // only while the builtin runs
    Cbuf_Run();
    EXPECT_EQ(ran, (std::vector<std::string>{"map e2m1", "later"}));
}

TEST_F(TextBuiltinsTest, ConsolePrintPrintsTheTextAsItIs)
{
    ConsoleCapture capture;
    Call(178, {AS("100% %s done\n")});
    // Percent signs come out unchanged, so the text is not used as a format string.
    EXPECT_EQ(capture.Text(), "100% %s done\n");
}

// ---------------------------------------------------------------------------------------
// Client-side services

TEST_F(TextBuiltinsTest, ClientStatsWithinTheTable)
{
    // The table holds the stats the protocol carries, 0 .. 254; 255 lies past it.
    cl.stats[5] = 42;
    // The last valid index. The index is a float from the program: 5.9 reads entry 5, and anything
    // outside the table, even 1e30, reads as 0.
    cl.stats[CL_MAX_STATS - 1] = -7;
    struct Case {
        float index, value;
    } cases[] = {{5, 42}, {5.9f, 42}, {CL_MAX_STATS - 1, -7}, {CL_MAX_STATS, 0}, {256, 0}, {-1, 0}, {1e30f, 0}, {0, 0}};
    for (const Case& c : cases) {
        Call(182, {AF(c.index)});
        EXPECT_EQ(Float(), c.value) << c.index;
    }
}

TEST_F(TextBuiltinsTest, ModelSlotPrint)
{
    strcpy(model_names[3], "progs/x.mdl");
    // Three names count as taken, entries 0 to 2, and the builtin prints the entry after them,
    // number 3. Its argument plays no part.
    model_name_count = 3;
    {
        ConsoleCapture capture;
        Call(181, {AS("ignored")});
        EXPECT_EQ(capture.Text(), "Actual precache is: progs/x.mdl \n");
    }
    // Here the entry after the last would lie outside the array, so an empty name is printed
    // instead.
    model_name_count = CL_MAX_MODEL_NAMES;  // every entry taken: none after the last
    ConsoleCapture capture;
    Call(181, {AS("ignored")});
    EXPECT_EQ(capture.Text(), "Actual precache is:  \n");
}

TEST_F(TextBuiltinsTest, MenuItemsSetBothVariablesOrNone)
{
    Cvar_Create("menu_3", "", 0);
    Cvar_Create("xmenu_3", "", 0);
    // The number picks the pair: 3 stands for menu_3, which gets the label, and xmenu_3, which
    // gets the command.
    Call(118, {AS("Start"), AS("map start"), AF(3)});
    EXPECT_STREQ(Cvar_GetString("menu_3"), "Start");
    EXPECT_STREQ(Cvar_GetString("xmenu_3"), "map start");

    Cvar_Create("menu_4", "old", 0);  // its command variable is missing
    ConsoleCapture capture;
    Call(118, {AS("New"), AS("quit"), AF(4)});
    // Both variables are looked up before either is written, so a label never appears without its
    // command. The missing one is not reported.
    EXPECT_STREQ(Cvar_GetString("menu_4"), "old");
    EXPECT_EQ(capture.Text(), "");
}
