// Team play: the chat macros and escapes, expansion cut at the buffer's end, location files
// (the reader's units, bad and oversized lines, the nearest place however far), the message
// triggers (queued, the newest wins), the death and respawn aliases, and the settings a
// server stuffs into its clients.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/command_env.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/msg.h"
#include "server/server.h"
#include "support/console_capture.h"

namespace {

// Each test starts from empty macro and trigger lists, no locations and a connected client that is
// entity 1, with chat expansion on. Commands go through the real command buffer: Run adds a line
// and executes it, while Queued shows what the code under test has added and nothing has executed
// yet.
class TeamplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCommandSystem();
        macro_list = nullptr;
        message_triggers = nullptr;
        // These records are global and outlive a test, so each goes back to "0" and out of any
        // list before CL_InitTeamplay sets team play up again.
        for (CvarRecord* var : {&cl_parsesay, &cl_loadlocs, &sv_triggers, &cl_triggers, &cl_autoswitch}) {
            var->string = const_cast<char*>("0");
            var->next = nullptr;
        }
        CL_InitTeamplay();
        cl = ClientState{};
        client_session = {};
        // Only in state 2 are places looked up; in any other state tested here the answer is
        // "somewhere".
        client_session.state = 2;
        cl.view_entity = 1;
        // A zeroed entity puts the player at the origin facing east, which the aimed-place test
        // counts on.
        memset(&cl_entities[1], 0, sizeof cl_entities[1]);
        CL_ClearLocations();
        CL_ResetHealthWatch();
        Cvar_Set("cl_parsesay", "1");
    }
    void TearDown() override
    {
        client_session = {};
        CL_ClearLocations();
    }
    // Executes the line at once, together with anything still waiting in the buffer before it.
    static void Run(const std::string& line)
    {
        Cbuf_AddText((line + "\n").c_str());
        Cbuf_Run();
    }
    static std::string Queued()
    {
        // The length comes from cursize, as the buffer's text is not taken to end in a null.
        return std::string(reinterpret_cast<const char*>(command_buffer.data), (size_t)command_buffer.cursize);
    }
};

TEST_F(TeamplayTest, MacrosCodesAndEscapesExpand)
{
    cl.stats[STAT_HEALTH] = 100;
    cl.stats[STAT_ARMOUR] = 50;
    cl.stats[STAT_ACTIVE_WEAPON] = 2;
    // The first bit makes %A answer "ya"; the other two make %p answer "quad/ring".
    cl.items = 0x4000 | 0x400000 | 0x80000;
    struct Case {
        const char* text;
        std::string expanded;
    };
    // A macro name matches as a prefix, so "$healthy" is $health and a left-over "y". An unknown $
    // name vanishes up to the space, while an unknown % code and a lone % stay as typed.
    const Case cases[] = {
        {"$healthy", "100y"},
        {"$armor", "\x83rmor"},  // the escape comes first
        {"$$", "$"},
        {"$5", "\x17"},
        {"%A", "ya"},
        {"%w", "ssg"},
        {"%p", "quad/ring"},
        {"I have %h, %q", "I have 100, %q"},
        {"$nosuch word", " word"},
        {"%l", "somewhere"},
        {"%x and %d", "something and somewhere"},
        {"end %", "end %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CL_ParseMacroString(c.text), c.expanded);
    }
    Cvar_Set("cl_parsesay", "0");
    const char* text = "%h $health";
    EXPECT_EQ(CL_ParseMacroString(text), text);
}

TEST_F(TeamplayTest, ExpansionPastTheBufferIsCut)
{
    std::string many;
    // Uncut, this would be 600 x 9 = 5400 characters, as no places are loaded and each %l gives
    // "somewhere".
    for (int i = 0; i < 600; i++)
        many += "%l";
    const std::string out = CL_ParseMacroString(many.c_str());
    EXPECT_EQ(out.size(), (size_t)CL_MACRO_TEXT_SIZE - 1);
    EXPECT_EQ(out.substr(0, 18), "somewheresomewhere");
}

TEST_F(TeamplayTest, LocationFilesAreReadInEighthsAndTheNearestPlaceIsNamed)
{
    // Comment and blank lines are skipped without an error but still counted, so the first bad
    // line, "dot", is number 5. A decimal point, a minus after digits and a missing name each
    // reject their line; three of the eight lines give places.
    const std::string text =
        "// the blue side\n"
        "\r\n"
        "  -128 256 64 red base\r\n"
        "\t800\t0\t0\tthe long hall with a name of more than thirty-one characters\n"
        "12 3.5 4 dot\n"
        "12 -3- 4 minus after digits\n"
        "1 2 3\n"
        "99999999999999999999 -99999999999999999999 0 far away\n";
    std::string out = CaptureConsole([&] { EXPECT_EQ(CL_ParseLocations(text.data(), (int)text.size()), 3); });
    EXPECT_EQ(out, "Error in loc file on line #5\nError in loc file on line #6\nError in loc file on line #7\n");
    // Numbers are kept as the file has them, in eighths of a unit: -128 is -16 in the world.
    EXPECT_EQ(cl_locations[0].origin[0] / 8, -16);
    EXPECT_EQ(cl_locations[0].origin[1] / 8, 32);
    EXPECT_EQ(cl_locations[0].origin[2] / 8, 8);
    EXPECT_STREQ(cl_locations[0].name, "red base");
    EXPECT_EQ(strlen(cl_locations[1].name), (size_t)CL_LOCATION_NAME_SIZE - 1);
    // Numbers too large to hold are clamped to the limit with their sign kept, and the line still
    // counts.
    EXPECT_EQ(cl_locations[2].origin[0], (float)CL_LOC_NUMBER_LIMIT);
    EXPECT_EQ(cl_locations[2].origin[1], -(float)CL_LOC_NUMBER_LIMIT);

    const float near_base[3] = {-10, 30, 8};
    EXPECT_STREQ(CL_LocationOf(near_base), "red base");
    const float hall[3] = {90, 0, 0};
    EXPECT_STREQ(CL_LocationOf(hall), "the long hall with a name of mo");
    // However far every place is, one of them is the nearest.
    const std::string far = "900000000 900000000 900000000 the far corner\n";
    // A new parse replaces the old places; were "red base" still there, it would be the nearer
    // one.
    CL_ParseLocations(far.data(), (int)far.size());
    const float origin[3] = {-1e6f, -1e6f, -1e6f};
    EXPECT_STREQ(CL_LocationOf(origin), "the far corner");
    // Not connected: nowhere in particular.
    client_session.state = 1;
    EXPECT_STREQ(CL_LocationOf(origin), "somewhere");
    client_session.state = 2;

    // The table holds 1024 places.
    std::string full;
    // Lines beyond the table's size are dropped, and the count returned is of the places kept.
    for (int i = 0; i < 1100; i++)
        full += std::to_string(i) + " 0 0 p\n";
    EXPECT_EQ(CL_ParseLocations(full.data(), (int)full.size()), CL_MAX_LOCATIONS);
}

TEST_F(TeamplayTest, TheAimedPlaceWithoutAWorldIsTheFarEnd)
{
    // In eighths, 16000 and 176 are 2000 and 22, so "there" lies exactly on the aimed point and
    // "here" 2000 units away.
    const std::string text = "0 0 0 here\n16000 0 176 there\n";
    CL_ParseLocations(text.data(), (int)text.size());
    ASSERT_EQ(cl.world_model, nullptr);
    // Facing east from the origin: 2000 units on, the eye 22 up.
    EXPECT_EQ(std::string(CL_ParseMacroString("%y")), "there");
}

TEST_F(TeamplayTest, TheNewestMatchingTriggerQueuesItsCommand)
{
    Run("alias older \"echo older\"");
    Run("alias newer \"echo newer\"");
    Run("msg_trigger older \"flag\"");
    Run("msg_trigger newer \"the flag\"");
    // The list runs newest first. The printed line contains both "flag" and "the flag", so it is
    // this order that lets "newer" win.
    EXPECT_EQ(CaptureConsole([] { Run("msg_trigger"); }), "newer : \"the flag\"\nolder : \"flag\"\n");
    EXPECT_EQ(CaptureConsole([] { Run("msg_trigger x 12345678901234567890123456789012345678901234567890123456789012345"); }),
              "trigger string too long\n");

    const char* print = "Red took the flag!\n";
    CL_CheckMessageTriggers(print);
    EXPECT_EQ(Queued(), "") << "both trigger switches must be on";
    Cvar_Set("sv_triggers", "1");
    Cvar_Set("cl_triggers", "1");
    CL_CheckMessageTriggers(print);
    // Queued, not run inside the message being parsed.
    EXPECT_EQ(Queued(), "newer\n");
    // Running the queue expands the alias to its echo, which prints a space after each word.
    EXPECT_EQ(CaptureConsole([] { Cbuf_Run(); }), "newer \n");
}

TEST_F(TeamplayTest, DeathAndRespawnRunTheirAliases)
{
    // sv_triggers stays off: the death and respawn aliases need only the client's own switch.
    Cvar_Set("cl_triggers", "1");
    Run("alias f_death \"echo died\"");
    // A level starts with the last health at 0: the first health seen is a respawn, but
    // only an alias of that name runs.
    CL_HealthChanged(100);
    EXPECT_EQ(Queued(), "");
    Run("alias f_respawn \"echo back\"");
    // From 100 to 0 is a death. The later step from 0 to -5 crosses nothing, so it queues nothing.
    CL_HealthChanged(0);
    EXPECT_EQ(Queued(), "f_death\n");
    Cbuf_Run();
    CL_HealthChanged(-5);
    EXPECT_EQ(Queued(), "") << "still dead";
    CL_HealthChanged(100);
    EXPECT_EQ(Queued(), "f_respawn\n");
    Cbuf_Run();
    // The reset puts the last health back to 0, so the same 100 counts as a respawn again.
    CL_ResetHealthWatch();
    CL_HealthChanged(100);
    EXPECT_EQ(Queued(), "f_respawn\n");
    Cbuf_Run();
}

TEST_F(TeamplayTest, ServerSettingsThatWouldNotReadBackAreNotStuffed)
{
    // Static, because registering links the records themselves into the variable list, which
    // outlives this function.
    static CvarRecord plain = CVAR("sv_plain", "30", 0, 0);
    static CvarRecord sneaky = CVAR("sv_sneaky", "0", 0, 1);
    plain.next = sneaky.next = nullptr;
    Cvar_RegisterVariable(&plain);
    Cvar_RegisterVariable(&sneaky);
    // Put between quotes in a stuffed line, this value would end at its own first quote, and quit
    // would become a separate command on the client.
    Cvar_Set("sv_sneaky", "1\";quit;\"");

    static ClientSlot slots[1];
    static uint8_t storage[4096];
    slots[0] = {};
    slots[0].active = slots[0].spawned = 1;
    slots[0].message = {0, 0, storage, (int)sizeof storage, 0};
    server_state.active = 1;
    server_session.maxclients = 1;
    server_session.clients = slots;
    const std::string out = CaptureConsole([] { Run("sv2cl_settings"); });
    // The server globals are put back before the checks, since a failing ASSERT leaves the
    // function early and later tests would find a pointer to these slots.
    server_state.active = 0;
    server_session.clients = nullptr;

    std::string stuffed;
    // Each message is the svc_stufftext byte, the text and its null, so a text of 14 characters
    // moves i on by 16. The ASSERT stops the walk if it ever lands off a message's start.
    for (int i = 0; i < slots[0].message.cursize;) {
        ASSERT_EQ(storage[i], svc_stufftext);
        const char* line = (const char*)storage + i + 1;
        stuffed += line;
        i += 1 + (int)strlen(line) + 1;
    }
    EXPECT_NE(stuffed.find("sv_plain \"30\"\n"), std::string::npos) << stuffed;
    EXPECT_EQ(stuffed.find("quit"), std::string::npos) << stuffed;
    // The variable left out is named on the server's console.
    EXPECT_NE(out.find("sv_sneaky not sent"), std::string::npos) << out;
}

}  // namespace
