// The network screens over the in-memory LAN (kit/fake_lan.h) as the TCP/IP driver: the
// transport choice, the player setup, the LAN configuration's port and address, the options
// of a new game, the search for servers that answer on the LAN, and the list they fill.
#include <cmath>

#include "kit/datagram.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"
#include "server/server.h"
#include "support/lan.h"
#include "ui_fixture.h"

namespace lan = kit::fake_lan;
using kit::ControlPacket;
using kit::ControlReader;

namespace {

uint64_t clock_micros = 0;
uint64_t ReadClock()
{
    return clock_micros += 1000;  // every reading a millisecond on
}
uint64_t ClockFrequency()
{
    return 1000000;
}
uint64_t (*const system_counter)() = sys_read_counter;
uint64_t (*const system_frequency)() = sys_counter_frequency;

// The records the network registers, as the program starts with them: each test registers
// them again on its own heap.
CvarRecord* const net_records[] = {&net_messagetimeout, &hostname,         &config_com_port,
                                   &config_com_irq,     &config_com_baud,  &config_com_modem,
                                   &config_modem_dialtype, &config_modem_clear, &config_modem_init,
                                   &config_modem_hangup, &deathmatch,      &coop};
std::vector<CvarRecord> StartRecords()
{
    std::vector<CvarRecord> out;
    for (CvarRecord* r : net_records)
        out.push_back(*r);
    return out;
}
const std::vector<CvarRecord> start_records = StartRecords();

struct Server {
    uint32_t host;
    std::string name, map;
    int users, max_users;
};

class NetScreens : public UiTest {
protected:
    LanDrivers lan_drivers;

    void SetUp() override
    {
        UiTest::SetUp();
        sys_read_counter = ReadClock;
        sys_counter_frequency = ClockFrequency;
        clock_micros = 5000000;
        Sys_PlatformInit();
        for (size_t i = 0; i < std::size(net_records); i++)
            *net_records[i] = start_records[i];
        Cvar_RegisterVariable(&deathmatch);
        Cvar_RegisterVariable(&coop);
        for (const char* name : {"teamplay", "skill", "fraglimit", "timelimit", "_cl_name", "_cl_color"})
            Cvar_Create(name, "0", 0);
        Host_InitClientSlots();
        net_poll_queue = nullptr;
        search_running = search_silent = 0;
        search_local = 1;
        host_cache_used = 0;
        memset(host_cache, 0, sizeof host_cache);
        net_active_count = 0;
        lan::Reset();
        lan_drivers.Install(0, lan::Driver());
        sys_dedicated_mode = 0;  // a client: not listening
        NET_Init();
        sys_dedicated_mode = 1;
        tcpip_available = 1;
        ipx_available = 0;
        snprintf(net_tcpip_address, sizeof net_tcpip_address, "fake1");
        client_session.state = 1;
    }
    void TearDown() override
    {
        NET_Shutdown();
        sys_read_counter = system_counter;
        sys_counter_frequency = system_frequency;
        tcpip_available = ipx_available = 0;
        server_state.active = 0;
        com_talvo_pack = 0;
        menu_map_count = 0;
        UiTest::TearDown();
    }

    // Servers on the LAN that answer the search's broadcast.
    static void Serve(const std::vector<Server>& servers)
    {
        for (const Server& s : servers)
            lan::AddPeer(s.host, [s](const lan::Packet& p) {
                ControlReader r(p.bytes);
                if (!r.valid() || r.command() != ctl_serverinfo)
                    return;
                ControlPacket reply(ctl_serverinfo_reply);
                reply.String("").String(s.name).String(s.map).Byte(s.users).Byte(s.max_users).Byte(3);
                lan::Send(s.host, p.to_port, p.from_host, p.from_port, reply.Build());
            });
    }
    static std::vector<DrawCall> Frame()
    {
        calls.clear();
        Menu_Draw();
        return calls;
    }
    // Frames until the search screen's search has ended (it takes 1.5 seconds) and the
    // screen has seen it.
    static void Search()
    {
        for (int i = 0; i < 100000 && menu_state == MENU_SEARCH && !menu_search_complete; i++)
            Frame();
    }
    static int Broadcasts()
    {
        int n = 0;
        for (const lan::Packet& p : lan::wire)
            n += p.broadcast;
        return n;
    }
    static std::string TextAt(const std::vector<DrawCall>& drawn, const std::string& kind, int x, int y)
    {
        for (const DrawCall& c : drawn)
            if (c.kind == kind && c.x == 160 + x && c.y == y)
                return c.text;
        return "-";
    }
    // From multiplayer's row (0 join, 1 new game) to the LAN configuration over TCP/IP.
    static void ToLanConfig(int row)
    {
        Run("menu_multiplayer");
        while (menu_multiplayer_cursor != row)
            Press(K_DOWNARROW);
        Press(K_ENTER);
        ASSERT_EQ(menu_state, MENU_NET);
        Press(K_ENTER);
        ASSERT_EQ(menu_state, MENU_LAN_CONFIG);
    }
};

TEST_F(NetScreens, TheTransportChoiceStaysOnWhatIsAvailable)
{
    // Without a transport: the notice, and join and new game do nothing.
    tcpip_available = 0;
    Run("menu_multiplayer");
    EXPECT_EQ(TextAt(Frame(), "string", 52, 148), "No Communications Available");
    Press(K_ENTER);
    EXPECT_EQ(menu_state, MENU_MULTIPLAYER);
    Press(K_UPARROW);  // setup
    Press(K_ENTER);
    EXPECT_EQ(menu_state, MENU_SETUP);

    // Only IPX: the cursor lands on it and the arrows stay there.
    ipx_available = 1;
    menu_multiplayer_cursor = 0;
    Run("menu_multiplayer");
    EXPECT_EQ(TextAt(Frame(), "string", 52, 148), "-");
    Press(K_ENTER);
    ASSERT_EQ(menu_state, MENU_NET);
    EXPECT_EQ(menu_net_cursor, 2);
    for (int key : {(int)K_UPARROW, (int)K_DOWNARROW, (int)K_DOWNARROW}) {
        Press(key);
        EXPECT_EQ(menu_net_cursor, 2);
    }
    AddPicture("gfx/netmen3.lmp", 160, 19);
    AddPicture("gfx/dim_tcp.lmp", 160, 19);
    std::vector<DrawCall> drawn = Frame();
    EXPECT_EQ(TextAt(drawn, "string", 64, 142), " Novell network LANs    ");
    bool ipx = false, dim = false;
    for (const DrawCall& c : drawn) {
        ipx |= c.kind == "pic" && c.text == "gfx/netmen3.lmp" && c.y == 70;
        dim |= c.kind == "pic" && c.text == "gfx/dim_tcp.lmp" && c.y == 89;
    }
    EXPECT_TRUE(ipx && dim);

    // Both: the arrows move between them; Escape goes back.
    tcpip_available = 1;
    Press(K_DOWNARROW);
    EXPECT_EQ(menu_net_cursor, 3);
    EXPECT_EQ(TextAt(Frame(), "string", 64, 142), " Commonly used to play  ");
    Press(K_DOWNARROW);
    EXPECT_EQ(menu_net_cursor, 2);
    Press(K_ESCAPE);
    EXPECT_EQ(menu_state, MENU_MULTIPLAYER);
    // Reopened, the cursor starts from where it was.
    Press(K_ENTER);
    EXPECT_EQ(menu_net_cursor, 2);
}

TEST_F(NetScreens, SetupTypesNamesWrapsColoursAndAppliesOnAccept)
{
    Cvar_Set("hostname", "a very long server name");
    Cvar_Set("_cl_name", "player");
    Cvar_Set("_cl_color", "52");  // shirt 3, pants 4
    Run("menu_setup");
    EXPECT_STREQ(menu_setup.hostname, "a very long ser");
    EXPECT_STREQ(menu_setup.name, "player");
    EXPECT_EQ(menu_setup.top, 3);
    EXPECT_EQ(menu_setup.bottom, 4);

    // Row 1: typed up to 15 characters; a double quote is not taken.
    Press(K_DOWNARROW);
    for (char c : std::string("\"one;two'three four"))
        Press((unsigned char)c);
    EXPECT_STREQ(menu_setup.name, "playerone;two't");
    Press(K_BACKSPACE);
    EXPECT_STREQ(menu_setup.name, "playerone;two'");
    Press(K_ENTER);  // nothing on a text row
    EXPECT_EQ(menu_state, MENU_SETUP);

    // The colours wrap 13 -> 0 and 0 -> 13; ENTER acts as RIGHTARROW on them.
    Press(K_DOWNARROW);
    for (int i = 0; i < 4; i++)
        Press(K_LEFTARROW);
    EXPECT_EQ(menu_setup.top, 13);
    Press(K_ENTER);
    EXPECT_EQ(menu_setup.top, 0);
    Press(K_DOWNARROW);
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_setup.bottom, 5);

    // The player picture in those colours.
    AddPicture("gfx/menuplyr.lmp", 48, 56);
    bool player = false;
    for (const DrawCall& c : Frame())
        if (c.kind == "player" && c.text == "gfx/menuplyr.lmp" && c.x == 160 + 172 && c.y == 72) {
            player = true;
            EXPECT_EQ(c.translation[16], 0);
            EXPECT_EQ(c.translation[96], 5 * 16);
        }
    EXPECT_TRUE(player);

    // Escape applies nothing; Accept applies what changed.
    Press(K_ESCAPE);
    EXPECT_EQ(menu_state, MENU_MULTIPLAYER);
    EXPECT_EQ(Queued(), "");
    Run("menu_setup");
    EXPECT_EQ(menu_setup.cursor, 3);  // kept between openings
    Press(K_UPARROW);
    Press(K_UPARROW);
    Press((unsigned char)'2');
    Press(K_DOWNARROW);
    Press(K_DOWNARROW);
    Press(K_RIGHTARROW);
    Press(K_DOWNARROW);
    menu_entry_sound = 0;
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "name \"player2\"\ncolor 3 5\n");
    EXPECT_EQ(Text("hostname"), "a very long ser");
    EXPECT_EQ(menu_state, MENU_MULTIPLAYER);
    EXPECT_EQ(menu_entry_sound, 1);
}

TEST_F(NetScreens, SetupHoldsAnyColourNumberInsideThePalette)
{
    for (const char* value : {"1e30", "-1e30", "nan", "-1", "255", "-17"}) {
        Cvar_Set("_cl_color", value);
        Run("menu_setup");
        EXPECT_GE(menu_setup.top, 0) << value;
        EXPECT_LE(menu_setup.top, 13) << value;
        EXPECT_GE(menu_setup.bottom, 0) << value;
        EXPECT_LE(menu_setup.bottom, 13) << value;
        Frame();
    }
    // A name that cannot be carried in quotes is not queued.
    Cvar_Set("_cl_name", "x");
    Run("menu_setup");
    snprintf(menu_setup.name, sizeof menu_setup.name, "a\"b;quit");
    menu_setup.cursor = 4;
    const std::string printed = CaptureConsole([] { Press(K_ENTER); });
    EXPECT_EQ(Queued(), "");
    EXPECT_NE(printed.find("name not queued"), std::string::npos) << printed;
}

TEST_F(NetScreens, ThePortTextTakesFiveDigitsAndKeepsThePortWhileEmpty)
{
    ToLanConfig(0);
    EXPECT_EQ(menu_lan.cursor, 2);  // joining over TCP/IP starts on the address
    Press(K_UPARROW);
    Press(K_UPARROW);
    ASSERT_EQ(menu_lan.cursor, 0);
    EXPECT_STREQ(menu_lan.port_text, "26000");
    Press('7');
    EXPECT_STREQ(menu_lan.port_text, "26000");
    Press(K_BACKSPACE);
    Press('7');
    EXPECT_STREQ(menu_lan.port_text, "26007");
    EXPECT_EQ(menu_lan.port, 26007);
    Press('x');  // digits only
    EXPECT_STREQ(menu_lan.port_text, "26007");

    // Each key reads the text: emptied, the text stays empty and the port is the last one
    // read (never 0); a new port can then be typed.
    for (int i = 0; i < 5; i++)
        Press(K_BACKSPACE);
    EXPECT_STREQ(menu_lan.port_text, "");
    EXPECT_EQ(menu_lan.port, 2);
    Press('0');
    EXPECT_STREQ(menu_lan.port_text, "0");
    EXPECT_EQ(menu_lan.port, 2);
    for (char c : std::string("6553"))
        Press(c);
    EXPECT_STREQ(menu_lan.port_text, "6553");
    EXPECT_EQ(menu_lan.port, 6553);
    // Above 65535: refused, the port shown again.
    Press('6');
    EXPECT_STREQ(menu_lan.port_text, "6553");
    EXPECT_EQ(menu_lan.port, 6553);
    Press('5');
    EXPECT_STREQ(menu_lan.port_text, "65535");

    // Joining by address: the typed text, without double quotes, connected to with the way
    // back set.
    Press(K_DOWNARROW);
    Press(K_DOWNARROW);
    for (char c : std::string("fake2\":26000"))
        Press((unsigned char)c);
    EXPECT_STREQ(menu_lan.address, "fake2:26000");
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "stopdemo\nconnect \"fake2:26000\"\n");
    EXPECT_EQ(net_port, 65535);
    EXPECT_EQ(menu_return.state, MENU_LAN_CONFIG);
    EXPECT_EQ(menu_return.on_error, 1);
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(menu_state, MENU_NONE);
}

TEST_F(NetScreens, ANewGameSkipsTheAddressRow)
{
    ToLanConfig(1);
    EXPECT_EQ(menu_lan.cursor, 1);
    Press(K_DOWNARROW);  // onto row 2: back to row 0
    EXPECT_EQ(menu_lan.cursor, 0);
    Press(K_UPARROW);  // onto row 2 from above: row 1
    EXPECT_EQ(menu_lan.cursor, 1);
    std::vector<DrawCall> drawn = Frame();
    const int a = (320 - 0) / 2;  // no title picture
    EXPECT_EQ(TextAt(drawn, "string", a, 32), "New Game - TCP/IP");
    EXPECT_EQ(TextAt(drawn, "string", a + 16, 92), "OK");
    EXPECT_EQ(TextAt(drawn, "string", a + 80, 52), "fake1");
    Press(K_ENTER);
    EXPECT_EQ(menu_state, MENU_GAME_OPTIONS);
    EXPECT_EQ(Queued(), "stopdemo\n");
}

TEST_F(NetScreens, GameOptionsRowsWrapOrHoldAsTheirRulesSay)
{
    server_session.maxclients = 1;
    server_session.maxclientslimit = 8;
    Run("menu_multiplayer");
    menu_multiplayer_cursor = 1;
    Menu_OpenGameOptions();
    EXPECT_EQ(menu_game.max_players, 8);
    auto row = [](int r) {
        menu_game.cursor = r;
    };
    struct Case {
        int row;
        const char* cvar;
        const char* before;
        int key;
        float after;
    } cases[] = {
        {3, "teamplay", "2", K_RIGHTARROW, 0}, {3, "teamplay", "0", K_LEFTARROW, 2},
        {3, "teamplay", "1", K_ENTER, 2},      {4, "skill", "3", K_RIGHTARROW, 3},
        {4, "skill", "0", K_LEFTARROW, 0},     {4, "skill", "3000000000", K_LEFTARROW, 3},
        {5, "fraglimit", "100", K_RIGHTARROW, 0}, {5, "fraglimit", "0", K_LEFTARROW, 100},
        {5, "fraglimit", "3000000000", K_RIGHTARROW, 0}, {5, "fraglimit", "nan", K_RIGHTARROW, 10},
        {6, "timelimit", "60", K_RIGHTARROW, 0}, {6, "timelimit", "0", K_LEFTARROW, 60},
        {2, "coop", "0", K_LEFTARROW, 1},      {2, "coop", "5", K_RIGHTARROW, 0},
    };
    for (const Case& c : cases) {
        Cvar_Set(c.cvar, c.before);
        row(c.row);
        Press(c.key);
        EXPECT_FLOAT_EQ(Cvar_GetValue(c.cvar), c.after) << c.cvar << " " << c.before << " " << c.key;
    }
    com_talvo_pack = 1;
    row(3);
    Cvar_Set("teamplay", "6");
    Press(K_RIGHTARROW);
    EXPECT_EQ(Cvar_GetValue("teamplay"), 0);
    Press(K_LEFTARROW);
    EXPECT_EQ(Cvar_GetValue("teamplay"), 6);
    EXPECT_EQ(TextAt(Frame(), "alt", 160, 72), "Three Team CTF");
    com_talvo_pack = 0;
    EXPECT_EQ(TextAt(Frame(), "alt", 160, 72), "Off");

    // Big limits are drawn held, not overflowed.
    Cvar_Set("fraglimit", "3000000000");
    EXPECT_EQ(TextAt(Frame(), "alt", 160, 88), "2147483647 frags");

    // Above the slot limit: held, and the notice for five seconds.
    row(1);
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_game.max_players, 8);
    EXPECT_EQ(menu_game.warning, 1);
    EXPECT_EQ(TextAt(Frame(), "string", 64, 146), "  More than 4 players   ");
    host_real_clock += 5;
    EXPECT_EQ(TextAt(Frame(), "string", 64, 146), "-");
    EXPECT_EQ(menu_game.warning, 0);
    for (int i = 0; i < 10; i++)
        Press(K_LEFTARROW);
    EXPECT_EQ(menu_game.max_players, 2);
}

TEST_F(NetScreens, EpisodesAndLevelsEndWithTheGamesOwnMaps)
{
    Run("menu_multiplayer");
    menu_multiplayer_cursor = 1;
    Menu_OpenGameOptions();
    ASSERT_EQ(Menu_EpisodeCount(), 8);
    const int levels[8] = {1, 8, 7, 7, 8, 1, 6, 0};
    int total = 0;
    for (int e = 0; e < 7; e++) {
        EXPECT_EQ(Menu_Episode(e).levels, levels[e]) << e;
        EXPECT_EQ(Menu_Episode(e).first_level, total) << e;
        total += levels[e];
    }
    EXPECT_EQ(total, 38);
    EXPECT_STREQ(Menu_Episode(7).title, "Extra Maps");

    // Without maps of its own the last episode shows one nameless level.
    menu_game.cursor = 7;
    Press(K_LEFTARROW);
    EXPECT_EQ(menu_game.episode, 7);
    std::vector<DrawCall> drawn = Frame();
    EXPECT_EQ(TextAt(drawn, "alt", 160, 112), "Extra Maps");
    EXPECT_EQ(TextAt(drawn, "alt", 160, 120), "Extra Map");
    EXPECT_EQ(TextAt(drawn, "alt", 160, 128), "");

    // With the map list it offers those maps.
    snprintf(menu_map_list[0], MENU_MAP_NAME_SIZE, "arena");
    snprintf(menu_map_list[1], MENU_MAP_NAME_SIZE, "start");
    menu_map_count = 2;
    menu_game.cursor = 8;
    Press(K_RIGHTARROW);
    Press(K_RIGHTARROW);
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_game.level, 1);
    EXPECT_EQ(TextAt(Frame(), "alt", 160, 128), "start");

    // The episode wraps and begins again at its first level.
    menu_game.cursor = 7;
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_game.episode, 0);
    EXPECT_EQ(menu_game.level, 0);
    EXPECT_EQ(TextAt(Frame(), "alt", 160, 128), "start");

    // Begin game.
    menu_game.max_players = 4;
    menu_game.cursor = 0;
    Queued();
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "listen 0\nmaxplayers 4\nmap start\n");
    server_state.active = 1;
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "disconnect\nlisten 0\nmaxplayers 4\nmap start\n");
}

TEST_F(NetScreens, TheSearchListsTheServersOfTheLanSorted)
{
    Serve({{2, "zeta", "arena", 1, 8}, {3, "alpha", "start", 0, 0}, {4, "mid", "start", 3, 4}});
    ToLanConfig(0);
    Press(K_UPARROW);  // Search for local games...
    ASSERT_EQ(menu_lan.cursor, 1);
    const std::string printed = CaptureConsole([] {
        Press(K_ENTER);
        ASSERT_EQ(menu_state, MENU_SEARCH);
        EXPECT_EQ(search_local, 0);
        std::vector<DrawCall> drawn = Frame();
        EXPECT_EQ(TextAt(drawn, "string", 116, 40), "Searching...");
        Search();
    });
    EXPECT_EQ(printed, "");  // a silent search
    ASSERT_EQ(menu_state, MENU_SERVER_LIST);
    ASSERT_EQ(host_cache_used, 3);
    EXPECT_EQ(Queued(), "stopdemo\n");

    std::vector<DrawCall> drawn = Frame();
    EXPECT_EQ(TextAt(drawn, "string", 16, 32), "alpha           start          ");
    EXPECT_EQ(TextAt(drawn, "string", 16, 40), "mid             start            3/ 4");
    EXPECT_EQ(TextAt(drawn, "string", 16, 48), "zeta            arena            1/ 8");

    Press(K_UPARROW);
    EXPECT_EQ(menu_list_cursor, 2);
    Press(K_RIGHTARROW);
    EXPECT_EQ(menu_list_cursor, 0);
    Press(K_DOWNARROW);
    sounds.clear();
    Press(K_ENTER);
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/menu2.wav"});
    // Connected to by its name: the connection interface finds it in the list.
    const std::string queued = Queued();
    EXPECT_EQ(queued, "connect \"mid\"\n");
    EXPECT_EQ(menu_return.state, MENU_SERVER_LIST);
    EXPECT_EQ(menu_return.on_error, 1);
    EXPECT_EQ(menu_state, MENU_NONE);

    // That connect asks the listed server at once, without another search.
    const int broadcasts = Broadcasts();
    Cmd_SplitLine(queued.c_str());
    std::vector<uint32_t> asked;
    lan::AddPeer(4, [&asked](const lan::Packet& p) {
        ControlReader r(p.bytes);
        if (r.valid() && r.command() == ctl_connect)
            asked.push_back(p.to_host);
    });
    CaptureConsole([] { NET_ConnectToHost(Cmd_Arg(1)); });
    EXPECT_EQ(Broadcasts(), broadcasts);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(host_cache_used, 3);
}

TEST_F(NetScreens, AServerNameThatCannotBeQuotedIsJoinedByItsAddress)
{
    Serve({{5, "bad\"name", "start", 1, 8}});
    ToLanConfig(0);
    Press(K_UPARROW);
    Press(K_ENTER);
    Search();
    ASSERT_EQ(menu_state, MENU_SERVER_LIST);
    Queued();
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "connect \"fake5:26000\"\n");
}

TEST_F(NetScreens, NoServersFoundGoesBackToTheLanConfiguration)
{
    ToLanConfig(0);
    Press(K_UPARROW);
    Press(K_ENTER);
    const double before = host_real_clock;
    Search();
    ASSERT_EQ(menu_state, MENU_SEARCH);  // still: no server answered
    EXPECT_EQ(TextAt(Frame(), "string", 72, 64), "No Kovra servers found");
    host_real_clock = before + 2.9;
    Frame();
    EXPECT_EQ(menu_state, MENU_SEARCH);
    host_real_clock = before + 3;
    Frame();
    EXPECT_EQ(menu_state, MENU_LAN_CONFIG);
    EXPECT_EQ(search_local, 1);  // the search's end puts the loopback back
}

TEST_F(NetScreens, TheServerListSurvivesAListThatShrank)
{
    Serve({{2, "one", "start", 1, 8}, {3, "two", "start", 1, 8}});
    ToLanConfig(0);
    Press(K_UPARROW);
    Press(K_ENTER);
    Search();
    ASSERT_EQ(menu_state, MENU_SERVER_LIST);
    Press(K_DOWNARROW);
    ASSERT_EQ(menu_list_cursor, 1);

    // A failed connect brings the list back after the list was searched anew and found
    // fewer servers, or none.
    host_cache_used = 1;
    Queued();
    Press(K_ENTER);
    EXPECT_EQ(Queued(), "connect \"one\"\n");
    Run("menu_multiplayer");
    Menu_OpenServerList();
    menu_list_cursor = 1;
    host_cache_used = 0;
    std::vector<DrawCall> drawn = Frame();
    for (int key : {(int)K_DOWNARROW, (int)K_UPARROW, (int)K_ENTER})
        Press(key);
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(menu_state, MENU_SERVER_LIST);
    EXPECT_EQ(menu_list_cursor, 0);

    // SPACE searches again; Escape goes to the LAN configuration.
    lan::ClearTraffic();
    Serve({{2, "one", "start", 1, 8}});
    Press(K_SPACE);
    EXPECT_EQ(menu_state, MENU_SEARCH);
    Search();
    EXPECT_EQ(menu_state, MENU_SERVER_LIST);
    EXPECT_EQ(host_cache_used, 1);
    Press(K_ESCAPE);
    EXPECT_EQ(menu_state, MENU_LAN_CONFIG);
}

TEST_F(NetScreens, AFailedConnectShowsItsReasonWhereItCameFrom)
{
    Run("menu_multiplayer");
    Menu_OpenServerList();
    menu_return = {MENU_SERVER_LIST, 1, ""};
    snprintf(menu_return.reason, sizeof menu_return.reason, "No Response");
    Menu_Close();
    // What the datagram connection does when the connect fails.
    key_dest = 3;
    menu_state = menu_return.state;
    EXPECT_EQ(TextAt(Frame(), "string", 16, 148), "No Response");
    // Reopened, the list forgets the reason.
    Menu_OpenServerList();
    EXPECT_EQ(TextAt(Frame(), "string", 16, 148), "-");
}

}  // namespace
