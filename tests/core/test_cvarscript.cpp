// The cvar scripting commands, run as typed lines: their usage and not-found texts, the
// arithmetic and bit results in the target and temp2, flags, links, toggles, menu texts,
// the cvar listing, the binding profiles and the game-logic triggers.
#include "core/cvarscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_env.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "kit/progs.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "ui/ui.h"
#include "support/vm_reset.h"

namespace {

class CvarScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCommandSystem();
        temp2 = CVAR("temp2", "0", 0, 0);
        developer = CVAR("developer", "0", 0, 0);
        deathmatch = CVAR("deathmatch", "0", 0, 0);
        coop = CVAR("coop", "0", 0, 0);
        for (CvarRecord* record : {&temp2, &developer, &deathmatch, &coop})
            Cvar_RegisterVariable(record);
        Cvar_RegisterScriptCommands();
    }

    // Runs one line as typed at the console; returns what it printed.
    static std::string Run(const std::string& line)
    {
        return ConsoleOutput([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    }
    static std::string Text(const char* name) { return Cvar_GetString(name); }
    static std::string Queued()
    {
        return std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize);
    }
};

}  // namespace

TEST_F(CvarScriptTest, RegistersTheCommandsInOrder)
{
    const std::vector<std::string> expected = {
        "#",      "//",     "decho",   "set",         "dec",    "mov",        "inc",    "add",
        "mul",    "bound",  "concat",  "showvar",     "link",   "accum",      "reset",  "trigger",
        "triggerlist", "toggle", "toggletext", "slider", "combobox", "cvarlist", "bindefault",
        "eval"};
    // command_list is newest first: the last 24 registered, read backwards.
    std::vector<std::string> registered;
    for (CommandRecord* cmd = command_list; cmd && registered.size() < expected.size(); cmd = cmd->next)
        registered.insert(registered.begin(), cmd->name);
    EXPECT_EQ(registered, expected);
}

// Every command checks its argument count first and reports missing cvars by name; neither
// changes a cvar (or temp2).
TEST_F(CvarScriptTest, UsageAndMissingCvarTexts)
{
    Cvar_Assign("x", "5", 0);
    Cvar_Assign("temp2", "untouched", 0);
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"set", "usage: set <variable> <value> [u / s]\n"},
        {"set x", "usage: set <variable> <value> [u / s]\n"},
        {"set x 1 a b", "usage: set <variable> <value> [u / s]\n"},
        {"set x 1 u", "flags can only be 'a' or 's'\n"},
        {"set x 1 A", "flags can only be 'a' or 's'\n"},
        {"inc", "usage: inc <variable>\n"},
        {"inc x x", "usage: inc <variable>\n"},
        {"inc nope", "'nope' not found\n"},
        {"dec", "usage: dec <variable>\n"},
        {"dec nope", "'nope' not found\n"},
        {"mov x", "usage: mov <dst> <src>\n"},
        {"mov nope x", "'nope' or not found\n"},
        {"mov x nope", "'nope' or not found\n"},
        {"add x", "usage: add <dst> <src>\n"},
        {"add nope 1", "'nope' or not found\n"},
        {"mul x 1 2",
         "usage: mul <dst> <src>\n"
         "       mul <dst> <value>\n"
         " will be <dst> = <dst> * <src> \n"},
        {"mul nope 1", "'nope' or not found\n"},
        {"bound",
         "usage: bound <cvar> <min> <max>\n"
         "       bound <cvar> <min>\n"
         "       bound <cvar>\n"
         " Default <max> is 8192, default <min> is 0\n"},
        {"bound nope", "'nope' or not found\n"},
        {"concat x",
         "usage: concat <cvar dst> <cvar value>\n"
         "       concat <cvar dst> <string literal>\n"},
        {"concat nope a", "'nope' or not found\n"},
        {"showvar x", "usage: showvar <cvar dst> <cvar from>\n"},
        {"showvar nope x", "'nope' or not found\n"},
        {"showvar x nope", "'nope' or not found\n"},
        {"accum x", "usage: accum <dst> <bit>\n"},
        {"accum nope 1", "'nope' or not found\n"},
        {"reset x 1 2", "usage: reset <dst> <bit>\n"},
        {"reset nope 1", "'nope' or not found\n"},
        {"toggle", "toggle <cvar> : toggle cvar\n"},
        {"toggle x 1 2", "toggle <cvar> : toggle cvar\n"},
        {"toggle nope", "Cvar_Set: variable nope not found\n"},
        {"toggle nope 3", "Cvar_Set: variable nope not found\n"},
        {"toggletext", "usage: toggletext <cvar>\n"},
        {"toggletext nope", "'nope' or not found\n"},
        {"slider",
         "usage: slider <cvar dst> <cvar value> <max>\n"
         "       slider <cvar dst> <cvar value>\n"
         "       slider <cvar dst>\n"
         " max default is 10, <cvar value> default is <cvar dst>\n"},
        {"slider nope", "'nope' or not found\n"},
        {"slider x nope", "'nope' or not found\n"},
        {"combobox x", "usage: combobox <cvar dst> <cvar string> <cvar index>\n"},
        {"combobox x a 1 2", "usage: combobox <cvar dst> <cvar string> <cvar index>\n"},
        {"combobox nope a", "'nope' or not found\n"},
        {"link nope", "'nope' or not found\n"},
        {"link x nope", "'nope' or not found\n"},
        {"bindefault",
         "usage: bindefault <default builtin profile>\n"
         "\tknow bindprofiles: menu, xem, impulses\n"},
        {"bindefault Menu", "unknow 'Menu' bindefault\n"},
        {"#", ""},
        {"# any words", ""},
        {"eval 1 + 2", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line), c.printed) << c.line;
        EXPECT_EQ(Text("x"), "5") << c.line;
        EXPECT_EQ(Text("temp2"), "untouched") << c.line;
        EXPECT_EQ(Cvar_Find("nope"), nullptr) << c.line;
    }
    EXPECT_EQ(command_buffer.cursize, 0);
    EXPECT_EQ(Run("// a comment"), "");
}

// The arithmetic and bit commands: result text in the target and in temp2.
TEST_F(CvarScriptTest, ArithmeticAndBitResults)
{
    const struct {
        const char* dst_text;  // the text of cvar "d" before the line
        const char* line;
        const char* result;
    } cases[] = {
        {"2.7", "inc d", "3"},
        {"-0.5", "inc d", "0"},
        {"-0.5", "dec d", "-1"},  // -1.5 toward zero
        {"0", "dec d", "0"},      // exactly 0 stays
        {"0.5", "dec d", "0"},
        {"3e9", "inc d", "2147483647"},  // clamped to the integer range
        {"words", "inc d", "1"},
        {"1", "mov d s", "-7"},  // s holds -7.9
        {"1.5", "add d 2", "3.500000"},
        {"1.5", "add d 5", "11.500000"},  // the cvar named 5 (holding 10), not the number
        {"1.5", "add d s", "-6.400000"},
        {"1.5", "add d pear", "1.500000"},  // not a number: 0
        {"1.5", "mul d 4", "6.000000"},
        {"1.5", "mul d 5", "15.000000"},
        {"-3", "bound d", "0.000000"},
        {"9000", "bound d", "8192.000000"},
        {"50", "bound d 10 20", "20.000000"},
        {"5", "bound d 10 20", "10.000000"},
        {"15", "bound d 10 20", "15.000000"},
        {"9000", "bound d 10", "8192.000000"},
        {"5", "accum d 1", "7"},
        {"7", "reset d 1", "5"},
        {"5", "reset d 1", "5"},
        {"5", "accum d 33", "7"},  // modulo 32
        {"5", "accum d -1", "-2147483643"},  // bit 31
        {"-1", "reset d 31", "2147483647"},
        {"5.9", "accum d 4", "21"},
        {"5", "accum d x", "5"},  // not a number: bit 0, already set
    };
    for (const auto& c : cases) {
        Cvar_Assign("d", c.dst_text, 0);
        Cvar_Assign("s", "-7.9", 0);
        Cvar_Assign("5", "10", 0);
        Cvar_Assign("temp2", "0", 0);
        EXPECT_EQ(Run(c.line), "") << c.dst_text << ": " << c.line;
        EXPECT_EQ(Text("d"), c.result) << c.dst_text << ": " << c.line;
        EXPECT_EQ(Text("temp2"), c.result) << c.dst_text << ": " << c.line;
    }
}

TEST_F(CvarScriptTest, SetCreatesWithFlagsAndKeepsTheInfoRule)
{
    Run("set plain 0x10");
    CvarRecord* plain = Cvar_Find("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->user, 1);
    EXPECT_EQ(plain->archive, 0);
    EXPECT_EQ(plain->value, 0.0f);  // the plain decimal reading

    Run("set kept 2.5 a");
    CvarRecord* kept = Cvar_Find("kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->archive, 1);
    EXPECT_EQ(kept->user, 0);
    EXPECT_EQ(kept->value, 2.5f);
    Run("set plain 3 s");  // an existing cvar gains the flag
    EXPECT_EQ(plain->server, 1);
    EXPECT_EQ(Text("plain"), "3");

    // An archived or server cvar refuses a text that could break an info string.
    EXPECT_EQ(Run("set kept \"a;b\""), "invalid info cvar value\n");
    EXPECT_EQ(Text("kept"), "2.5");
    EXPECT_EQ(Run("set fresh \"a;b\" s"), "invalid info cvar value\n");
    EXPECT_EQ(Cvar_Find("fresh"), nullptr);
}

TEST_F(CvarScriptTest, LinkCopiesThroughCvarSetUntilTheCvarIsAssigned)
{
    Cvar_Assign("org", "1", 0);
    EXPECT_EQ(Run("link org coop"), "");
    Cvar_Assign("deathmatch", "1", 0);
    // Copying along the link is a Cvar_Set: coop's rule resets deathmatch.
    EXPECT_EQ(Run("link org"), "");
    EXPECT_EQ(Text("coop"), "1");
    EXPECT_EQ(Text("deathmatch"), "0");

    Run("link org coop");
    Run("inc org");  // any assignment here clears the link
    EXPECT_EQ(Cvar_Find("org")->link, nullptr);
    Cvar_Set("coop", "0");
    Run("link org");
    EXPECT_EQ(Text("coop"), "0");

    // Wrong counts print the usage and go on with what was given.
    Run("link org coop");
    EXPECT_EQ(Run("link"),
              "usage: link <cvar org> <cvar reflex>\n"
              "       link <cvar to actualize>\n"
              "'' or not found\n");
    EXPECT_EQ(Run("link org temp2 x"),
              "usage: link <cvar org> <cvar reflex>\n"
              "       link <cvar to actualize>\n");
    EXPECT_EQ(Cvar_Find("org")->link, &coop);
}

TEST_F(CvarScriptTest, ToggleFlipsAndCycles)
{
    Cvar_Assign("t", "0", 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; i++) {
        Run("toggle t");
        seen.push_back(Text("t"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "1"}));

    Cvar_Assign("t", "0", 0);
    Cvar_Assign("top", "3", 0);
    seen.clear();
    for (int i = 0; i < 5; i++) {
        Run(i % 2 ? "toggle t top" : "toggle t 3");  // the maximum as a number or a cvar
        seen.push_back(Text("t"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1.000000", "2.000000", "3.000000", "0.000000",
                                               "1.000000"}));
    // Toggle sets through Cvar_Set: its deathmatch/coop rule applies.
    Cvar_Assign("deathmatch", "1", 0);
    Run("toggle coop");
    EXPECT_EQ(Text("coop"), "1");
    EXPECT_EQ(Text("deathmatch"), "0");
}

TEST_F(CvarScriptTest, ToggletextColoursTextsThatBeginWithALetter)
{
    auto coloured = [](std::string s) {
        for (char& c : s)
            if ((unsigned char)c >= 33 && (unsigned char)c <= 127)
                c = (char)((unsigned char)c | 0x80);
        return s;
    };
    Cvar_Assign("label", "Hi there!", 0);
    Run("toggletext label");
    EXPECT_EQ(Text("label"), coloured("Hi there!"));  // the blank stays plain
    Run("toggletext label");
    EXPECT_EQ(Text("label"), "Hi there!");

    for (const char* text : {"9 lives", "@home", "!x", " x"}) {
        Cvar_Assign("label", text, 0);
        Run("toggletext label");
        EXPECT_EQ(Text("label"), text);
    }
    Cvar_Assign("label", "Abc\x7f\xa0", 0);
    Run("toggletext label");
    EXPECT_EQ(Text("label"), "\xc1\xe2\xe3\xff\xa0");

    // Longer texts are cut to the 999 characters of the copy.
    Cvar_Assign("label", std::string(1500, 'z').c_str(), 0);
    Run("toggletext label");
    EXPECT_EQ(Text("label"), std::string(999, (char)('z' | 0x80)));
}

TEST_F(CvarScriptTest, SliderBars)
{
    auto bar = [](int knob) {
        std::string s = "\x80\x81\x81\x81\x81\x81\x81\x81\x81\x82";
        s[knob] = '\x83';
        return s;
    };
    const struct {
        float maximum, value;
        int knob;
    } cases[] = {
        {10, 0, 0}, {10, 4.99f, 4}, {10, 5, 5}, {10, 10, 9}, {10, -3, 0}, {1, 0.55f, 5},
        {0, 1, 9},  // above a maximum of 0
        {0, 0, 0},  // 0 / 0
        {10, 1e30f, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Menu_SliderString(c.maximum, c.value), bar(c.knob)) << c.maximum << " " << c.value;

    Cvar_Assign("volume", "7", 0);
    Cvar_Assign("bar", "3", 0);
    Run("slider bar");  // its own value
    EXPECT_EQ(Text("bar"), bar(3));
    Run("slider bar volume");
    EXPECT_EQ(Text("bar"), bar(7));
    Run("slider bar volume 70");
    EXPECT_EQ(Text("bar"), bar(1));
    EXPECT_EQ(Text("volume"), "7");
}

TEST_F(CvarScriptTest, ComboboxPicksAnItem)
{
    Cvar_Assign("colours", "red!green!blue_sky", 0);
    Cvar_Assign("which", "1", 0);
    Cvar_Assign("pick", "old", 0);
    const struct {
        const char* line;
        const char* result;
    } cases[] = {
        {"combobox pick colours 2", "blue sky"},
        {"combobox pick colours 1.5", ""},
        {"combobox pick colours", "red"},
        {"combobox pick colours which", "green"},
        {"combobox pick colours 3", ""},
        {"combobox pick colours -1", ""},
        {"combobox pick colours lots", "red"},
        {"combobox pick a!!c 1", ""},
        {"combobox pick a!!c 2", "c"},
        {"combobox pick one_two", "one two"},  // not a cvar: the list itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line), "") << c.line;
        EXPECT_EQ(Text("pick"), c.result) << c.line;
    }
    EXPECT_EQ(Text("temp2"), "0");

    // The picked item is cut to the 1999 characters of the result text.
    Cvar_Assign("long", ("x!" + std::string(2500, 'y')).c_str(), 0);
    Run("combobox pick long 1");
    EXPECT_EQ(Text("pick"), std::string(1999, 'y'));
}

TEST_F(CvarScriptTest, ConcatAndShowvar)
{
    Cvar_Assign("msg", "hello", 0);
    Cvar_Assign("who", "world", 0);
    Run("concat msg who");
    EXPECT_EQ(Text("msg"), "helloworld");
    Run("concat msg \" and more\"");
    EXPECT_EQ(Text("msg"), "helloworld and more");
    EXPECT_EQ(Text("temp2"), "0");

    Cvar_Assign("big", std::string(1500, 'b').c_str(), 0);
    Run("concat big big");
    EXPECT_EQ(Text("big"), std::string(1999, 'b'));

    Cvar_Assign("speed", "320.5", 0);
    Run("showvar msg speed");
    EXPECT_EQ(Text("msg"), "speed 320.5");
    Cvar_Assign("speed", "1e7", 0);
    Run("showvar msg speed");
    EXPECT_EQ(Text("msg"), "speed 1e+07");
}

TEST_F(CvarScriptTest, AssignmentsClearTheLinkAndSkipCvarSet)
{
    // Every assignment here goes through Cvar_Assign: coop's rule does not run.
    for (const char* line : {"inc coop", "add coop 1", "bound coop 1", "accum coop 0", "mov coop one",
                             "concat coop 1", "toggletext coop", "showvar coop one",
                             "slider coop", "combobox coop 1"}) {
        Cvar_Assign("one", "1", 0);
        Cvar_Assign("coop", "0", 0);
        Cvar_Assign("deathmatch", "1", 0);
        coop.link = &temp2;
        Run(line);
        EXPECT_EQ(coop.link, nullptr) << line;
        EXPECT_EQ(Text("deathmatch"), "1") << line;
    }
}

TEST_F(CvarScriptTest, CvarlistShowsFlagsNewestFirst)
{
    cvar_list = nullptr;
    Cvar_Assign("plain", "1", 0);
    Cvar_Assign("saved", "a b", CVAR_FLAG_ARCHIVE);
    Cvar_Assign("shared", "2", CVAR_FLAG_SERVER);
    Run("set mine \"hi there\"");
    Cvar_Assign("all", "", CVAR_FLAG_ARCHIVE | CVAR_FLAG_SERVER | CVAR_FLAG_USER);
    EXPECT_EQ(Run("cvarlist"),
              "*SU all \"\"\n"
              "  U mine \"hi there\"\n"
              " S  shared \"2\"\n"
              "*   saved \"a b\"\n"
              "    plain \"1\"\n"
              "5 cvars\n");
}

TEST_F(CvarScriptTest, DechoPrintsOnlyForDevelopers)
{
    EXPECT_EQ(Run("decho a b"), "");
    Cvar_Set("developer", "1");
    EXPECT_EQ(Run("decho a \"b c\""), "a b c \n");
    EXPECT_EQ(Run("decho"), "\n");
}

TEST_F(CvarScriptTest, BindefaultQueuesAProfile)
{
    const struct {
        const char* profile;
        const char* text;
    } cases[] = {
        {"menu", "bind [ menu_up;bind ] menu_down;bind enter menu_exec\n"},
        {"xem",
         "bindefault menu;bind s \"impulse 10\";bind a +moveleft;bind f +moveright\n"
         ";sensitivity 44;bind SPACE +jump;bind MOUSE1 +forward;bind MOUSE2 +back;"
         "bind ` toggleconsole;bind d +attack;bind s \"impulse 10\"\n"},
        {"impulses",
         "bind 1 \"impulse 1\";bind 2 \"impulse 2\";bind 3 \"impulse 3\";bind 4 \"impulse 4\";"
         "bind 5 \"impulse 5\";bind 6 \"impulse 6\";bind 7 \"impulse 7\";bind 8 \"impulse 8\";"
         "bind 9 \"impulse 9\";bind 0 \"impulse 10\";"},
    };
    for (const auto& c : cases) {
        command_buffer.cursize = 0;
        EXPECT_EQ(Run(std::string("bindefault ") + c.profile), "");
        EXPECT_EQ(Queued(), c.text);
    }
}

// ---------------------------------------------------------------------------------------
// Triggers: a program with the field targetname, a touch function that counts its calls and
// keeps this_entity, and the server's edict array with one client slot.

namespace {

class TriggerTest : public CvarScriptTest {
protected:
    void SetUp() override
    {
        CvarScriptTest::SetUp();
        ResetGameLogicMachine();
        server_session.maxclients = 1;
        server_state.active = 1;
    }
    void TearDown() override
    {
        server_state.active = 0;
        server_state.edicts = nullptr;
        server_state.edict_count = 0;
        host_player_edict = nullptr;
        pr_current = nullptr;
        pr_header = nullptr;
        pr_globals = nullptr;
        pr_engine_globals = nullptr;
        pr_optional_fields = {};
    }

    // Loads the program as progs.dat and makes the edict array: entities 0 to count - 1 in use.
    void Load(const kit::Bytes& program, int count)
    {
        int size = PR_LoadProgsetFromMemory("progs.dat", program.data(), (int)program.size(),
                                            &progset_progs, kit::kSystemCrcStandard);
        ASSERT_GT(size, 0);
        progset_progs.edict_size = size;
        server_edict_size = size;
        server_state.edicts = (Edict*)Hunk_AllocName(MAX_EDICTS * size, "edicts");
        std::memset(server_state.edicts, 0, (size_t)MAX_EDICTS * size);
        server_state.edict_count = count;
        PR_FindExtensionFields();
    }

    void Name(int n, int text_offset, int touch = 0)
    {
        Edict* ed = EDICT_NUM(n);
        ED_FieldArea(ed)[pr_optional_fields.targetname / 4].i = text_offset;
        ED_Vars(ed)->touch = touch;
    }
};

}  // namespace

TEST_F(TriggerTest, FiresNamedEntitiesAfterTheClientSlots)
{
    kit::ProgramBuilder p;
    p.OptionalField("targetname");
    int calls = p.GlobalFloat("calls", 0);
    int who = p.Global("who", kit::Type::Entity);
    auto touch = p.Function("door_touch");
    touch.Op(kit::OP_ADD_F, calls, p.Float(1), calls);
    touch.Op(kit::OP_STORE_ENT, kit::G_THIS_ENTITY, who);
    touch.Done();
    p.CompleteEntryPoints();
    const int door = p.StringOffset("door");
    const int lift = p.StringOffset("lift");
    const int doorway = p.StringOffset("doorway");
    ASSERT_NO_FATAL_FAILURE(Load(p.Build(), 8));

    Name(1, door, touch.Index());  // the client's own entity: never fired
    Name(2, door, touch.Index());
    Name(3, door);                 // no touch function
    Name(4, lift, touch.Index());
    Name(5, door, touch.Index());
    EDICT_NUM(5)->is_free = 1;     // removed
    Name(6, doorway, touch.Index());
    Name(8, door, touch.Index());  // past the last entity in use
    host_player_edict = EDICT_NUM(1);

    EXPECT_EQ(Run("trigger door"), "2:door Touch!\n3:door\n");
    EXPECT_EQ(pr_globals[calls].f, 1.0f);
    EXPECT_EQ(pr_globals[who].i, ED_Ref(EDICT_NUM(1)));
    EXPECT_EQ(pr_engine_globals->this_entity, ED_Ref(EDICT_NUM(1)));

    EXPECT_EQ(Run("trigger lift"), "4:lift Touch!\n");
    EXPECT_EQ(pr_globals[calls].f, 2.0f);
    EXPECT_EQ(Run("trigger doo"), "");
    EXPECT_EQ(Run("trigger"), "usage: trigger <trig> \n");
    EXPECT_EQ(Run("trigger door lift"), "usage: trigger <trig> \n");

    // Before any client message was read the touch runs with the world as this_entity.
    host_player_edict = nullptr;
    pr_globals[who].i = -1;
    Run("trigger lift");
    EXPECT_EQ(pr_globals[who].i, 0);

    EXPECT_EQ(Run("triggerlist"), "2:door\n3:door\n4:lift\n6:doorway\n");

    // No server running: nothing at all.
    server_state.active = 0;
    EXPECT_EQ(Run("trigger door"), "");
    EXPECT_EQ(Run("trigger"), "");
    EXPECT_EQ(Run("triggerlist"), "");
    EXPECT_EQ(pr_globals[calls].f, 3.0f);
}

TEST_F(TriggerTest, ProgramsWithoutTargetnameHaveNoTriggers)
{
    kit::ProgramBuilder p;
    auto touch = p.Function("door_touch");
    touch.Done();
    p.CompleteEntryPoints();
    ASSERT_NO_FATAL_FAILURE(Load(p.Build(), 4));
    ED_Vars(EDICT_NUM(2))->touch = touch.Index();

    EXPECT_EQ(Run("trigger door"), "");
    EXPECT_EQ(Run("trigger"), "usage: trigger <trig> \n");
    EXPECT_EQ(Run("triggerlist"), "");
}

// A cvar made by set with the archive flag does not exist at the next start until something
// makes it, so config.cfg gives it the set line that makes it again.
TEST_F(CvarScriptTest, ArchivedCvarsMadeBySetComeBackFromConfig)
{
    Run("set x 5 a");
    Run("set both 7");
    Run("set both 8 a");
    const std::string config = SavedConfig();
    EXPECT_EQ(config, "set both \"8\" a\nset both \"8\"\nset x \"5\" a\n");

    SetUp();  // the next start
    EXPECT_EQ(Cvar_Find("x"), nullptr);
    Cbuf_AddText(config.c_str());
    EXPECT_EQ(ConsoleOutput([] { Cbuf_Run(); }), "");
    ASSERT_NE(Cvar_Find("x"), nullptr);
    EXPECT_EQ(Text("x"), "5");
    EXPECT_EQ(Cvar_Find("x")->archive, 1);
    EXPECT_EQ(Cvar_Find("x")->value, 5);
    EXPECT_EQ(Text("both"), "8");
    EXPECT_EQ(Cvar_Find("both")->archive, 1);
    // And it is saved the same way again (newest first).
    EXPECT_EQ(SavedConfig(), "set x \"5\" a\nset both \"8\" a\n");
}

// "//" is a comment to the tokenizer: a line beginning with it splits into no words, so it
// runs nothing (which is what the comment command stands for); the command itself is reached
// only through a quoted word.
TEST_F(CvarScriptTest, CommentLinesRunNothing)
{
    EXPECT_EQ(Run("// set y 1"), "");
    EXPECT_EQ(Cvar_Find("y"), nullptr);
    EXPECT_EQ(Run("# set y 1"), "");
    EXPECT_EQ(Cvar_Find("y"), nullptr);
    EXPECT_EQ(Run("\"//\" set y 1"), "");
    EXPECT_EQ(Cvar_Find("y"), nullptr);
}
