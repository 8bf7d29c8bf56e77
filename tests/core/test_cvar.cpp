// Console variables: registration, the setters, numeric readings and config.cfg lines.
#include "core/cvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "command_env.h"

namespace {

// Runs the console variable layer against a live command system and checks record fields, list
// order and captured console text. Each test begins with StartEngine, which rebuilds the command
// system, installs three commands and registers six records held at file scope. Tests then call
// the setters directly or feed lines to the command code. The config tests go full circle: they
// save the lines, start the engine again, queue the text and run it, with run_log showing whether
// part of a value ran as a command.
std::vector<std::string> run_log;

// A stand-in for the cvar scripting command `set name value`, for reading config.cfg back.
void Set_f()
{
    // Exactly three words are accepted, so a line with a flag such as `set both "7" a` does
    // nothing here.
    if (Cmd_ArgCount() == 3)
        Cvar_SetUser(Cmd_Arg(1), Cmd_Arg(2));
}

void Ran_f()
{
    // Logs the command's own name, so an empty log proves that neither unbindall nor quit ran.
    run_log.push_back(Cmd_Arg(0));
}

// deathmatch and coop are the host's own records (core/host.h).
CvarRecord gravity, name, crosshair, colour;

// Also called in the middle of a test to stand for the next program start. The config tests rely
// on it dropping cvars made at run time and putting the declared ones back to their default texts.
void StartEngine()
{
    StartCommandSystem();
    Cmd_AddCommand("set", Set_f);
    Cmd_AddCommand("unbindall", Ran_f);
    Cmd_AddCommand("quit", Ran_f);
    run_log.clear();

    // Declared records, as a subsystem would have them.
    gravity = CVAR("sv_gravity", "800", 0, 1);
    deathmatch = CVAR("deathmatch", "0", 0, 0);
    coop = CVAR("coop", "0", 0, 0);
    // The third argument marks a record as archived: these three client records get lines in
    // config.cfg, while sv_gravity, deathmatch and coop do not.
    name = CVAR("_cl_name", "player", 1, 0);
    crosshair = CVAR("crosshair", "1", 1, 0);
    colour = CVAR("_cl_color", "0", 1, 0);
    // The order matters. New records go to the head of cvar_list, so colour ends up first, and the
    // completion and config tests expect that newest-first order.
    for (CvarRecord* record : {&gravity, &deathmatch, &coop, &name, &crosshair, &colour})
        Cvar_RegisterVariable(record);
}

class CvarTest : public testing::Test {
protected:
    void SetUp() override { StartEngine(); }
};

}  // namespace

TEST_F(CvarTest, RegistrationKeepsTheFirstRecord)
{
    EXPECT_EQ(cvar_list, &colour);
    EXPECT_EQ(Cvar_Find("sv_gravity"), &gravity);
    EXPECT_EQ(Cvar_Find("SV_GRAVITY"), nullptr);
    EXPECT_STREQ(gravity.string, "800");
    EXPECT_EQ(gravity.value, 800.0f);
    EXPECT_EQ(Cvar_GetValue("missing"), 0.0f);
    EXPECT_STREQ(Cvar_GetString("missing"), "");

    // Both records are refused, one for a name already taken and one for the name of a command. A
    // null record is ignored without a message. The unchanged list head afterwards shows that
    // nothing was linked in.
    CvarRecord again = CVAR("sv_gravity", "100", 0, 0);
    CvarRecord command = CVAR("quit", "0", 0, 0);
    EXPECT_EQ(ConsoleOutput([&] {
                  Cvar_RegisterVariable(&again);
                  Cvar_RegisterVariable(&command);
                  Cvar_RegisterVariable(nullptr);
              }),
              "Can't register variable sv_gravity, allready defined\n"
              "Cvar_RegisterVariable: quit is a command\n");
    EXPECT_EQ(Cvar_Find("sv_gravity"), &gravity);
    EXPECT_EQ(Cvar_Find("quit"), nullptr);
    EXPECT_EQ(cvar_list, &colour);
}

TEST_F(CvarTest, SetReplacesOnlyChangedText)
{
    // Comparing this pointer later tells a rewrite of the same block from a new allocation, which
    // equal text alone could not show.
    char* block = gravity.string;
    Cvar_Set("sv_gravity", "800");
    EXPECT_EQ(gravity.string, block);
    Cvar_Set("sv_gravity", "900");  // same length: overwritten in place
    EXPECT_EQ(gravity.string, block);
    EXPECT_STREQ(gravity.string, "900");
    EXPECT_EQ(gravity.value, 900.0f);
    // Cvar_Set reads hexadecimal, so 0x10 gives 16. Cvar_ReadDecimal gives 0 for the same text.
    Cvar_Set("sv_gravity", "0x10");
    EXPECT_STREQ(gravity.string, "0x10");
    EXPECT_EQ(gravity.value, 16.0f);
    Cvar_Set("sv_gravity", "12.5");
    EXPECT_STREQ(gravity.string, "12.5");
    EXPECT_EQ(gravity.value, 12.5f);
    EXPECT_EQ(ConsoleOutput([] { Cvar_Set("nothing", "1"); }), "Cvar_Set: variable nothing not found\n");
}

TEST_F(CvarTest, DeathmatchAndCoopExcludeEachOther)
{
    // Setting either cvar to a nonzero value resets the other to "0". Setting one to "0" leaves
    // the other alone, which is why coop is still "1" after deathmatch is set to "0".
    Cvar_Set("coop", "1");
    EXPECT_STREQ(coop.string, "1");
    Cvar_Set("deathmatch", "2");
    EXPECT_STREQ(deathmatch.string, "2");
    EXPECT_STREQ(coop.string, "0");
    Cvar_Set("coop", "1");
    EXPECT_STREQ(deathmatch.string, "0");
    Cvar_Set("deathmatch", "0");
    EXPECT_STREQ(coop.string, "1");
    Cvar_Set("deathmatch", "1");
    EXPECT_STREQ(coop.string, "0");
    Cvar_Assign("coop", "1", 0);  // no rule for assignments
    EXPECT_STREQ(deathmatch.string, "1");
    // Both cvars hold "1" at this point because of the assignment above. Unchanged text returns
    // before the exclusion rule, so coop keeps its "1".
    Cvar_Set("deathmatch", "1");  // the same text: nothing happens, the rule neither
    EXPECT_STREQ(coop.string, "1");
}

TEST_F(CvarTest, SetFloatTexts)
{
    // Only 0 and 1 get the short form; the other values are written with six decimals. The lowest
    // float needs 47 characters, so it also tests the room for the formatted text.
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.500000"}, {1, "1"},       {0, "0"}, {2, "2.000000"}, {-1, "-1.000000"},
        {1e30f, "1000000015047466219876688855040.000000"},
        {-3.4028235e38f, "-340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Cvar_SetFloat("sv_gravity", c.value);
        EXPECT_STREQ(gravity.string, c.text);
    }
}

TEST_F(CvarTest, PlainDecimalReading)
{
    // The longest decimal prefix counts and the rest is ignored: "2E-1x" gives 0.2, "1e" drops its
    // unfinished exponent and gives 1, and "0x10" stops at the x and gives 0. The words inf and
    // nan are not numbers here, while an overflowing exponent gives infinity.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"12", 12},     {"  -3.5", -3.5f}, {"+2", 2},     {".25", 0.25f}, {"1.5e2", 150},
        {"2E-1x", 0.2f}, {"7abc", 7},      {"1e", 1},     {"0x10", 0},    {"-0x10", 0},
        {"'a", 0},      {"abc", 0},        {"", 0},       {".", 0},       {"inf", 0},
        {"nan", 0},     {"1e999", HUGE_VALF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Cvar_ReadDecimal(c.text), c.value);
    }

    // A created cvar reads 0x10 as 0; Cvar_GetValue reads the text again as 16.
    CvarRecord* user = Cvar_SetUser("hexed", "0x10");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->value, 0.0f);
    EXPECT_EQ(Cvar_GetValue("hexed"), 16.0f);
    // Cvar_Set stores its own hexadecimal reading, so the value field now agrees with
    // Cvar_GetValue, unlike just after creation.
    Cvar_Set("hexed", "0x20");
    EXPECT_EQ(user->value, 32.0f);
}

TEST_F(CvarTest, CreateAssignAndSetUser)
{
    CvarRecord other = CVAR("other", "1", 0, 0);
    Cvar_RegisterVariable(&other);
    // Set by hand so that the clearing done by Cvar_Create can be seen.
    crosshair.link = &other;

    // An existing cvar gains flags (never the user flag), loses its link, keeps its text.
    EXPECT_EQ(Cvar_Create("crosshair", "9", CVAR_FLAG_SERVER | CVAR_FLAG_USER), &crosshair);
    EXPECT_STREQ(crosshair.string, "1");
    EXPECT_EQ(crosshair.server, 1);
    EXPECT_EQ(crosshair.user, 0);
    EXPECT_EQ(crosshair.link, nullptr);

    // A new cvar needs a text: null creates nothing.
    EXPECT_EQ(Cvar_Create("fresh", nullptr, 0), nullptr);
    // The info flag and the server flag each bring in the info-string check, and a refused text
    // leaves no cvar behind.
    EXPECT_EQ(ConsoleOutput([] { EXPECT_EQ(Cvar_Create("info", "a;b", CVAR_FLAG_INFO), nullptr); }),
              "invalid info cvar value\n");
    EXPECT_EQ(ConsoleOutput([] { EXPECT_EQ(Cvar_Create("srv", "a\\b", CVAR_FLAG_SERVER), nullptr); }),
              "invalid info cvar value\n");

    CvarRecord* fresh = Cvar_Create("fresh", "3.5", CVAR_FLAG_ARCHIVE | CVAR_FLAG_USER);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(cvar_list, fresh);
    EXPECT_EQ(fresh->archive, 1);
    EXPECT_EQ(fresh->user, 1);
    EXPECT_EQ(fresh->value, 3.5f);

    Cvar_Assign("crosshair", "2", CVAR_FLAG_ARCHIVE);
    EXPECT_STREQ(crosshair.string, "2");
    EXPECT_EQ(crosshair.value, 2.0f);

    // The plain assignment creates user cvars and refuses info-unsafe text for archived ones.
    CvarRecord* made = Cvar_SetUser("made", "x;y");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->user, 1);
    EXPECT_STREQ(made->string, "x;y");
    EXPECT_EQ(ConsoleOutput([] { Cvar_SetUser("_cl_name", "a\"b"); }), "invalid info cvar value\n");
    EXPECT_STREQ(name.string, "player");
    Cvar_SetUser("_cl_name", "ranger");
    EXPECT_STREQ(name.string, "ranger");
    // Cvar_SetUser marks only the cvars it creates. A declared one stays unmarked, so it is still
    // saved as a plain line and not as a set line.
    EXPECT_EQ(name.user, 0);

    EXPECT_EQ(Cvar_IsInfoSafe("plain text"), 1);
    EXPECT_EQ(Cvar_IsInfoSafe("semi;colon"), 0);
}

TEST_F(CvarTest, SettersAcceptTheirOwnText)
{
    Cvar_Set("_cl_name", "longer name");
    // The argument points into the record's own text ("longer " is 7 characters), so a setter must
    // not free or overwrite the old block before it has finished reading from it.
    Cvar_Set("_cl_name", name.string + 7);  // a shorter tail of the old text
    EXPECT_STREQ(name.string, "name");
    Cvar_Assign("_cl_name", name.string, 0);
    EXPECT_STREQ(name.string, "name");
    Cvar_Assign("_cl_name", name.string + 1, 0);
    EXPECT_STREQ(name.string, "ame");
    Cvar_SetUser("_cl_name", name.string + 1);
    EXPECT_STREQ(name.string, "me");
}

TEST_F(CvarTest, ConsoleLinesQueryAndSet)
{
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("crosshair", 1); }), "\"crosshair\" is \"1\"\n");
    // Words after the value are ignored.
    Cmd_ExecuteLine("crosshair 3 extra", 1);
    EXPECT_STREQ(crosshair.string, "3");
    EXPECT_EQ(crosshair.value, 3.0f);
    // Names are exact here: another letter case is an unknown command.
    EXPECT_EQ(ConsoleOutput([] { Cmd_ExecuteLine("CrossHair 4", 1); }), "Unknown command \"CrossHair\"\n");
    EXPECT_STREQ(crosshair.string, "3");
}

TEST_F(CvarTest, Completions)
{
    EXPECT_STREQ(Cvar_FirstCompletion("_cl_"), "_cl_color");
    EXPECT_EQ(Cvar_CountCompletions("_cl_"), 2);
    // An empty prefix matches nothing, rather than the whole list.
    EXPECT_EQ(Cvar_CountCompletions(""), 0);
    EXPECT_EQ(Cvar_FirstCompletion(""), nullptr);
    // This width gives a row of 50 characters: "_cl_color" plus 11 blanks fills 20, and "_cl_name"
    // plus 22 blanks fills the other 30.
    vid_state.width = (50 + 3) * 8;
    EXPECT_EQ(ConsoleOutput([] { Cvar_ListCompletions("_cl"); }),
              "_cl_color" + std::string(11, ' ') + "_cl_name" + std::string(22, ' ') + "\n\n");
}

TEST_F(CvarTest, ConfigLinesForArchivedAndUserCvars)
{
    // Lines come out newest first. A cvar that is both archived and user-made gets two set lines,
    // one with the flag and one without, and a name containing a blank is quoted.
    Cvar_SetUser("myvar", "some text");
    Cvar_Create("both", "7", CVAR_FLAG_ARCHIVE | CVAR_FLAG_USER);
    Cvar_SetUser("my var", "spaced name");
    Cvar_Set("_cl_name", "it's;me");
    EXPECT_EQ(SavedConfig(),
              "set \"my var\" \"spaced name\"\n"
              "set both \"7\" a\n"
              "set both \"7\"\n"
              "set myvar \"some text\"\n"
              "_cl_color \"0\"\n"
              "crosshair \"1\"\n"
              "_cl_name \"it's;me\"\n");
}

// What config.cfg holds must come back as the same values and run nothing else.
TEST_F(CvarTest, ConfigReadsBackExactly)
{
    Cvar_SetUser("foo", "x\";unbindall;\"");
    Cvar_Set("_cl_name", "a\"b;quit");
    // A line break ends a command line even inside quotes, so this value has to be left out.
    Cvar_Set("_cl_color", "bad\nline");
    Cvar_SetUser("semi", "a;b 'c' {d}");
    Cvar_SetUser("odd'name;", "v");
    // Cvar_Create accepts a name that Cvar_RegisterVariable would refuse. Saved as a plain line,
    // it would run the command at the next start.
    Cvar_Create("quit", "1", CVAR_FLAG_ARCHIVE);
    Cvar_Set("crosshair", "");

    std::string out;
    std::string config;
    out = ConsoleOutput([&] { config = SavedConfig(); });
    EXPECT_EQ(out,
              "Cvar_SaveArchived: quit not saved: a command has that name\n"
              "Cvar_SaveArchived: _cl_color not saved: its text cannot be read back\n"
              "Cvar_SaveArchived: _cl_name not saved: its text cannot be read back\n");
    // Balanced quotes protect the semicolons, so that text is written without quotes of its own.
    EXPECT_NE(config.find("set foo x\";unbindall;\"\n"), std::string::npos);

    // The next start: declared cvars at their defaults, then config.cfg runs.
    StartEngine();
    Cbuf_AddText(config.c_str());
    ConsoleOutput([] { Cbuf_Run(); });
    EXPECT_EQ(run_log, std::vector<std::string>{});
    EXPECT_STREQ(Cvar_GetString("semi"), "a;b 'c' {d}");
    EXPECT_STREQ(Cvar_GetString("odd'name;"), "v");
    EXPECT_STREQ(crosshair.string, "");
    // The lines for _cl_name and _cl_color were left out, so both are back at their defaults.
    EXPECT_STREQ(name.string, "player");
    EXPECT_STREQ(colour.string, "0");
    EXPECT_STREQ(Cvar_GetString("foo"), "x\";unbindall;\"");
}

// Whatever a value holds, config.cfg gives it back exactly or leaves it out, and runs nothing.
TEST_F(CvarTest, ConfigLinesNeverChangeAValueOrRunCommands)
{
    // Mixes quotes, separators, comment marks, braces, tabs and outer blanks, the characters that
    // can change how a line is split into commands and words.
    const char* values[] = {"it's", "//x", " lead", "a\"b c\"d", "\"", "x;y", "{", "a'b\"c",
                            "\";quit;\"", "'\";quit", "p\"q\"r", "tab\there", "\"\"", "trail "};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        StartEngine();
        Cvar_SetUser("v", value);
        std::string config;
        std::string out = ConsoleOutput([&] { config = SavedConfig(); });
        StartEngine();
        Cbuf_AddText(config.c_str());
        ConsoleOutput([] { Cbuf_Run(); });
        EXPECT_EQ(run_log, std::vector<std::string>{});
        // Silence while saving promises an exact round trip. A message means that the line was
        // left out, so the cvar must not exist after the restart.
        if (out.empty())
            EXPECT_STREQ(Cvar_GetString("v"), value);
        else
            EXPECT_EQ(Cvar_Find("v"), nullptr);
    }
}
