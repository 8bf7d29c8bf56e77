// The server administration commands: the status listing at the console and for a client,
// the player cheats, pings, the game-function runner, the map listing and the commands that
// change, restart and join maps.
#include "spawn_fixture.h"

#include <sys/stat.h>

#include "ui/ui.h"

namespace {

// Everything the server queued for a slot as print messages, joined.
std::string Printed(ClientSlot* slot)
{
    // Reading leaves the buffer as it was, so a test that wants one command's output has to empty
    // slot->message before running the command.
    std::string text;
    for (const proto::Message& m : proto::Only(proto::Decode(slot->message), svc_print))
        text += m.values[0].text;
    return text;
}

// The client's outgoing message, for the lines the console forwards to the server.
struct ForwardingClient {
    // Backs client_session.message while this object lives, so forwarded lines can be read
    // straight from memory.
    uint8_t data[1024];
    sizebuf saved_message;
    int saved_state;
    ForwardingClient()
    {
        // The session is global, so its old buffer and state are kept before being replaced. The
        // destructor puts them back; otherwise client_session.message would still point into data
        // after this object is gone.
        saved_message = client_session.message;
        saved_state = client_session.state;
        client_session.message = {0, 0, data, (int)sizeof data, 0};
        client_session.state = 2;
    }
    ~ForwardingClient()
    {
        client_session.message = saved_message;
        client_session.state = saved_state;
    }
    // The command texts forwarded so far.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const sizebuf& m = client_session.message;
        // Each forwarded command is one byte of value 4 followed by zero-terminated text. "god"
        // therefore takes 5 bytes, and the step is 2 + 3: the leading byte, the terminator and the
        // three letters.
        for (int i = 0; i < m.cursize;) {
            // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
            // returns a value.
            EXPECT_EQ(m.data[i], 4) << "a clc_command";
            const char* text = (const char*)m.data + i + 1;
            lines.emplace_back(text);
            i += 2 + (int)strlen(text);
        }
        return lines;
    }
};

// The hook lambda captures nothing, so it leaves what it saw in these two variables. They outlive
// a test, which is why hook_calls is zeroed before it is counted.
int hook_calls = 0;
int32_t hook_this_entity = -1;

// StartServer is called by each test that needs a level rather than from a SetUp, because some
// tests run with no level spawned and one passes extra game logic.
class AdminTest : public SpawnTest {
protected:
    ClientSlot* a = nullptr;
    ClientSlot* b = nullptr;

    // A dedicated server of two slots on a room, two players in it.
    void StartServer(const MoreLogic& more = {})
    {
        // The map and the game program have to be on disk before the start and the spawn that load
        // them; "test" in SpawnServer names this map file.
        WriteMap("maps/test.bsp", RoomMap());
        WriteProgs(GameProgram({}, more));
        ASSERT_TRUE(Start({"-dedicated", "2"}));
        SpawnServer("test");
        ASSERT_EQ(server_state.active, 1);
        a = Connect(0, "10.0.0.7:26000");
        b = Connect(1, "10.0.0.8:26000");
        strcpy(a->name, "Ranger");
        // At 25 characters this is longer than the 16 that the status listing shows, so it tests
        // the cut to "AVeryLongPlayerN", while ping is expected to print it whole.
        strcpy(b->name, "AVeryLongPlayerNameIndeed");
        // Drops whatever connecting queued, so that later checks on the buffers see only what the
        // tested command wrote.
        SZ_Empty(&a->message);
        SZ_Empty(&b->message);
        // The listings show the LAN drivers' addresses only when the test asks for them.
        tcpip_available = 0;
        ipx_available = 0;
    }
    // A line as the slot sent it.
    void FromClient(ClientSlot* slot, const char* line)
    {
        // Both globals say on whose behalf the command runs, so they are set before the line is
        // executed. The 0 marks the line as a client's; the tests pass 1 for one typed at the
        // console.
        host_client = slot;
        host_player_edict = slot->edict;
        Cmd_ExecuteLine(line, 0);
    }
};

}  // namespace

TEST_F(AdminTest, StatusAtTheConsoleShowsTimesAndAddresses)
{
    StartServer();
    Cvar_Set("hostname", "Keep");
    // A positive and a negative score check that the column stays right-aligned with a minus sign
    // in it.
    ED_Vars(a->edict)->score_count = 12;
    ED_Vars(b->edict)->score_count = -3;
    net_clock = 10000;
    a->connection->connect_time = 10000 - 3725;  // an hour, two minutes and five seconds
    // One second short of a minute, so the minutes must stay at zero: 0:00:59.
    b->connection->connect_time = 10000 - 59;
    net_live_connections = 2;
    tcpip_available = 1;
    strcpy(net_tcpip_address, "192.168.1.2:26000");

    const std::string out = CaptureConsole([] { Cmd_ExecuteLine("status", 1); });
    EXPECT_EQ(out,
              "host:    Keep\n"
              "version: 1.09\n"
              "tcp/ip:  192.168.1.2:26000\n"
              "map:     test\n"
              "players: 2 active (2 max)\n\n"
              "#1  Ranger             12   1:02:05\n"
              "   10.0.0.7:26000\n"
              "#2  AVeryLongPlayerN   -3   0:00:59\n"
              "   10.0.0.8:26000\n");
    // The setting is global and would otherwise carry over past this test.
    tcpip_available = 0;
}

TEST_F(AdminTest, StatusForAClientLeavesOutTheAddresses)
{
    StartServer();
    net_clock = 100;
    // Connected at this very moment, the lower limit: 0:00:00. The other player's 7200 seconds are
    // exactly two hours, so minutes and seconds both come out as zero.
    a->connection->connect_time = 100;
    b->connection->connect_time = 100 - 7200;
    net_live_connections = 2;

    const std::string console = CaptureConsole([&] { FromClient(b, "status"); });
    // A client's listing goes into that client's message buffer, with nothing echoed at the
    // console and nothing sent to the other player.
    EXPECT_EQ(console, "");
    EXPECT_EQ(Printed(b),
              "host:    UNNAMED\n"
              "version: 1.09\n"
              "map:     test\n"
              "players: 2 active (2 max)\n\n"
              "#1  Ranger              0   0:00:00\n"
              "#2  AVeryLongPlayerN    0   2:00:00\n");
    EXPECT_EQ(a->message.cursize, 0);
}

TEST_F(AdminTest, StatusWithoutALocalServerAsksTheServerConnectedTo)
{
    // Starts the program without spawning a level, so there is no local game to report on and the
    // line is forwarded instead.
    ASSERT_TRUE(Start({"-dedicated", "2"}));
    ForwardingClient client;
    Cmd_ExecuteLine("status", 1);
    EXPECT_EQ(client.Lines(), std::vector<std::string>{"status"});
}

TEST_F(AdminTest, CheatTogglesOutsideDeathmatch)
{
    StartServer();
    pr_engine_globals->deathmatch_mode = 0;  // two slots start a deathmatch
    EntityFields* v = ED_Vars(a->edict);
    // A bit that neither toggle owns. It has to survive every step, which shows that god flips
    // only 64 and notarget only 128.
    v->flag_bits = 8;
    v->motion_kind = 3;
    struct Step {
        const char* line;
        float flags, motion;
        const char* report;
    };
    // The rows run in order on the same entity, so each starts from the state the one before left.
    // The flags go 8, 72, 200, 136 and back to 8, which shows that the two toggles are independent
    // of each other.
    const Step steps[] = {
        {"god", 8 + 64, 3, "godmode ON\n"},
        {"notarget", 8 + 64 + 128, 3, "notarget ON\n"},
        {"god", 8 + 128, 3, "godmode OFF\n"},
        {"notarget", 8, 3, "notarget OFF\n"},
        {"fly", 8, 5, "flymode ON\n"},
        {"fly", 8, 3, "flymode OFF\n"},
        {"fly", 8, 5, "flymode ON\n"},
        // From flying, noclip and noclip again end in walking.
        {"noclip", 8, 8, "noclip ON\n"},
        {"noclip", 8, 3, "noclip OFF\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        SZ_Empty(&a->message);
        FromClient(a, step.line);
        EXPECT_EQ(v->flag_bits, step.flags);
        EXPECT_EQ(v->motion_kind, step.motion);
        EXPECT_EQ(Printed(a), step.report);
    }
    // The table ends with noclip off, so the mode must be back at 0; one more noclip then has to
    // raise it to 1.
    EXPECT_EQ(noclip_angle_mode, 0);
    FromClient(a, "noclip");
    EXPECT_EQ(noclip_angle_mode, 1);
    // The other player is not touched.
    EXPECT_EQ(ED_Vars(b->edict)->motion_kind, 0);
}

TEST_F(AdminTest, CheatTogglesInDeathmatchDoNothing)
{
    StartServer();
    pr_engine_globals->deathmatch_mode = 1;
    EntityFields* v = ED_Vars(a->edict);
    v->flag_bits = 8;
    v->motion_kind = 3;
    for (const char* line : {"god", "notarget", "noclip", "fly"}) {
        SCOPED_TRACE(line);
        // Refusal is silent: the flags and motion stay, and neither the client's buffer nor the
        // console gets a report.
        const std::string console = CaptureConsole([&] { FromClient(a, line); });
        EXPECT_EQ(v->flag_bits, 8);
        EXPECT_EQ(v->motion_kind, 3);
        EXPECT_EQ(a->message.cursize, 0);
        EXPECT_EQ(console, "");
    }
}

TEST_F(AdminTest, CheatsTypedAtTheConsoleGoToTheServer)
{
    StartServer();
    // Starts from zero so that any bit set by running god or notarget locally would show up in the
    // last check.
    ED_Vars(a->edict)->flag_bits = 0;
    ForwardingClient client;
    // The last line carries an argument, to check that the whole line is forwarded and not just
    // the command's name.
    for (const char* line : {"god", "notarget", "noclip", "fly", "ping", "kcexec boost"})
        Cmd_ExecuteLine(line, 1);
    EXPECT_EQ(client.Lines(), (std::vector<std::string>{"god", "notarget", "noclip", "fly", "ping", "kcexec boost"}));
    EXPECT_EQ(ED_Vars(a->edict)->flag_bits, 0);
}

TEST_F(AdminTest, PingTimes)
{
    StartServer();
    // Times are in seconds and reported in milliseconds as a mean. The second player's expected
    // 150 is (8 * 0.1 + 8 * 0.2) / 16 = 0.15 seconds, which neither the newest nor the largest
    // sample would give.
    for (int i = 0; i < SV_NUM_PING_TIMES; i++) {
        a->ping_times[i] = 0.05f;
        b->ping_times[i] = i < 8 ? 0.1f : 0.2f;
    }
    FromClient(a, "ping");
    EXPECT_EQ(Printed(a), "Client ping times:\n  50 Ranger\n 150 AVeryLongPlayerNameIndeed\n");
}

TEST_F(AdminTest, FunctionRunnerRunsOnlyForTheLocalPlayer)
{
    // Adds a game function that does nothing but call the hook, so that a run of boost can be
    // counted from this side.
    StartServer([](kit::ProgramBuilder& p) {
        auto f = p.Function("boost");
        f.Call(p.GlobalOf("hook"));
        f.Done();
    });
    hook = [] {
        hook_calls++;
        hook_this_entity = pr_engine_globals->this_entity;
    };
    hook_calls = 0;
    // The first slot is this program's own client, joined through the loopback; the second
    // came over the network.
    a->connection->driver = NET_LOOPBACK_DRIVER;
    b->connection->driver = 1;

    // The three calls lift one condition at a time: first the local player without developer, then
    // developer with a remote player, and last both conditions met.
    FromClient(a, "kcexec boost");
    EXPECT_EQ(hook_calls, 0) << "not without developer";

    Cvar_Set("developer", "1");
    FromClient(b, "kcexec boost");
    EXPECT_EQ(hook_calls, 0) << "never for a remote client";

    FromClient(a, "kcexec boost");
    EXPECT_EQ(hook_calls, 1);
    // The function must run with the calling player as its current entity.
    EXPECT_EQ(hook_this_entity, ED_Ref(a->edict));

    EXPECT_EQ(CaptureConsole([&] { FromClient(a, "kcexec nosuch"); }), "bad function\n");
    Cvar_Set("developer", "0");
}

TEST_F(AdminTest, MapsListsTheMenusMapsAndTheMapFiles)
{
    StartServer();
    const char* names[] = {"start", "averyveryverylongmapname", "e1m1", "x"};
    // Fills the menu's list by hand, so this part of the listing does not depend on which files
    // the start found.
    for (int i = 0; i < 4; i++)
        snprintf(menu_map_list[i], sizeof menu_map_list[i], "%s", names[i]);
    menu_map_count = 4;
    // The files are looked for in the game directory, the last one mounted.
    ASSERT_TRUE(kit::WriteFile(std::string(com_game_dir) + "/maps/extra.bsp", kit::Bytes(4, 0)));

    // The menu's names come three to a row, so "x" opens a second one. The first two names in a
    // row are padded to 18 characters: "start" gets 13 spaces, and the 24-character name gets
    // none. The file listing below pads to 16, so "extra.bsp" gets 7.
    const std::string out = CaptureConsole([] { Cmd_ExecuteLine("maps", 1); });
    // The padding after a name longer than the column is none at all.
    EXPECT_EQ(out, "\n start " + std::string(13, ' ') + "averyveryverylongmapname" + "e1m1" +
                       "\n x " +
                       "\nFound 4 extra maps\n" +
                       "extra.bsp" + std::string(7, ' ') + "\n" +
                       "\nFound 1 extra maps in " + com_game_dir + "\n");
    menu_map_count = 0;
}

// The menus' list, which maps prints first, holds the base game's maps and the mod
// directory's, in name order, each name once, without the extension; other files are left out.
TEST_F(AdminTest, TheMapListHoldsTheBaseGamesMapsAndTheModsMaps)
{
    // "hall" exists in both directories to test that duplicates merge, and "arena" exists only in
    // the mod yet must sort ahead of the base game's names. The files are written before Start
    // because the list is already complete when it returns.
    for (const char* path : {"vy1/maps/start.bsp", "vy1/maps/hall.bsp", "vy1/maps/notes.txt", "mod/maps/hall.bsp",
                             "mod/maps/arena.bsp"})
        ASSERT_TRUE(kit::WriteFile(dir / path, kit::Bytes(4, 0)));
    ASSERT_TRUE(Start({"-dedicated", "2", "-game", "mod"}));
    std::vector<std::string> names(menu_map_list, menu_map_list + menu_map_count);
    EXPECT_EQ(names, (std::vector<std::string>{"arena", "hall", "start"}));

    const std::string out = CaptureConsole([] { Cmd_ExecuteLine("maps", 1); });
    // Only the beginning of the output is compared, hence position 0; the listing of the game
    // directory follows it. The 14 spaces after "arena" are the 13 of padding plus the one that
    // follows a row's first name, while "hall" gets 18 - 4 = 14.
    EXPECT_EQ(out.find("\n arena" + std::string(14, ' ') + "hall" + std::string(14, ' ') + "start\nFound 3 extra maps\n"),
              0u)
        << out;
}

TEST_F(AdminTest, ChangelevelWithoutAServer)
{
    ASSERT_TRUE(Start({"-dedicated", "2"}));
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("changelevel next", 1); }),
              "Only the server may changelevel\n");
}

TEST_F(AdminTest, ChangelevelNeedsOneNameAndTheServer)
{
    StartServer();
    WriteMap("maps/next.bsp", RoomMap());
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("changelevel", 1); }),
              "changelevel <levelname> : continue game on a new level\n");
    // Demo playback blocks the command even though a server is active here, and the map must stay
    // the same.
    client_session.playing_back = 1;
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("changelevel next", 1); }),
              "Only the server may changelevel\n");
    client_session.playing_back = 0;
    EXPECT_STREQ(server_state.map_name, "test");

    Cmd_ExecuteLine("changelevel next", 1);
    EXPECT_EQ(server_state.active, 1);
    EXPECT_STREQ(server_state.map_name, "next");
    // The player's slot stays in use across the change of level.
    EXPECT_EQ(a->active, 1);
}

TEST_F(AdminTest, RestartSpawnsTheMapAgainOnlyFromHere)
{
    StartServer();
    // A marker no fresh level would have: as long as the time reads 50, the map was not spawned
    // again.
    server_state.time = 50;
    client_session.playing_back = 1;
    Cmd_ExecuteLine("restart", 1);
    EXPECT_EQ(server_state.time, 50) << "nothing during demo playback";
    client_session.playing_back = 0;
    Cmd_ExecuteLine("restart", 0);
    EXPECT_EQ(server_state.time, 50) << "nothing for a client's line";
    Cmd_ExecuteLine("restart", 1);
    // Written as a sum because the comparison is exact: adding 0.1 twice to 1.0 in floating point
    // does not give the same value as the literal 1.2.
    EXPECT_EQ(server_state.time, 1.0 + 0.1 + 0.1) << "a fresh level and its two physics frames";
    EXPECT_STREQ(server_state.map_name, "test");
}

TEST_F(AdminTest, ReconnectAndConnectWaitForANewSignOn)
{
    ASSERT_TRUE(Start({"-dedicated", "2"}));
    // Starts from a nonzero stage so that the reset to 0 can be seen; the same goes for the values
    // set before connect.
    client_session.signon = 3;
    Cmd_ExecuteLine("reconnect", 1);
    EXPECT_EQ(client_session.signon, 0);

    client_session.signon = 4;
    client_session.start_demo_index = 2;
    Cmd_ExecuteLine("connect somewhere", 1);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(client_session.start_demo_index, -1);
}
