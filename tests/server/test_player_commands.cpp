// The player's commands as the server runs them for a client (and, where it matters, as
// typed at the console): names, colours, chat and private messages, suicide, pause, kick
// and give, and the sign-on commands with the burst of messages that spawn queues.
#include "client_fixture.h"

#include <cstring>

#include "models/models.h"

namespace {

// An angle byte as the server writes it.
int AngleByte(float degrees)
{
    return (int)(degrees * 256 / 360 + 0.5f) & 255;
}

// The game logic of these tests: client_kill and client_enter call the test's hook, and
// client_enter turns the player to 30 90 5.
void PlayerLogic(kit::ProgramBuilder& p)
{
    auto kill = p.Entry(kit::G_ON_CLIENT_KILL);
    kill.Call(p.GlobalOf("hook"));
    kill.Done();
    auto enter = p.Function("enter_turn", {}, {{"ptr", kit::Type::Pointer}});
    enter.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, p.FieldOf("angles"), enter.Local(0));
    enter.Op(kit::OP_STOREP_V, p.Vector(30, 90, 5), enter.Local(0));
    enter.Call(p.GlobalOf("hook"));
    enter.Done();
    auto entry = p.Entry(kit::G_ON_CLIENT_ENTER);
    entry.Call(enter.Global());
    entry.Done();
}

}  // namespace

class PlayerCommandTest : public ClientTest {
protected:
    // A server of that many slots outside deathmatch, its slots empty.
    void StartPlayers(int slots = 4)
    {
        StartServer({"-dedicated", std::to_string(slots)}, kLookFields, PlayerLogic);
        pr_engine_globals->deathmatch_mode = 0;
    }
    // A spawned client with that name.
    ClientSlot* Player(int index, const char* name)
    {
        ClientSlot* slot = Join(index);
        strcpy(slot->name, name);
        ED_Vars(slot->edict)->health_value = 100;
        return slot;
    }
};

TEST_F(PlayerCommandTest, NameIsCutAndCleanedAndAnnounced)
{
    StartPlayers();
    ClientSlot* slot = Join(0);
    struct Case {
        std::string line;
        const char* name;
        const char* console;
        bool announced;
    };
    const Case cases[] = {
        {"name abcdefghijklmnopqrst", "abcdefghijklmno", "", true},  // from "unconnected": no rename line
        {"name two words here", "two words here", "abcdefghijklmno renamed to two words here\n", true},
        {std::string("name \"\001\037fake\"") + "\n", "fake", "two words here renamed to fake\n", true},
        // The same name again: the others know it already.
        {"name fake", "fake", "", false},
    };
    for (const Case& c : cases) {
        const std::string shown = CaptureConsole([&] { Run(slot, c.line); });
        EXPECT_STREQ(slot->name, c.name) << c.line;
        EXPECT_EQ(shown, c.console) << c.line;
        EXPECT_EQ(Text(ED_Vars(slot->edict)->player_name), c.name) << c.line;
        const std::vector<proto::Message> told = {{svc_updatename, {0, c.name}}};
        EXPECT_EQ(Broadcast(), c.announced ? told : std::vector<proto::Message>{}) << c.line;
    }
}

TEST_F(PlayerCommandTest, ColoursArePackedAndAnnounced)
{
    StartPlayers();
    ClientSlot* slot = Join(1);
    struct Case {
        const char* line;
        int colours;
    };
    const Case cases[] = {
        {"color 14 15", 13 * 16 + 13},  // held to 13
        {"color 16", 0},                 // 16 AND 15
        {"color 3", 3 * 16 + 3},         // one value for both
        {"color 1 2 9", 1 * 16 + 2},
        {"color -1 18", 13 * 16 + 2},
    };
    for (const Case& c : cases) {
        Run(slot, c.line);
        EXPECT_EQ(slot->colours, c.colours) << c.line;
        EXPECT_EQ(ED_Vars(slot->edict)->team_number, (c.colours & 15) + 1) << c.line;
        EXPECT_EQ(Broadcast(), (std::vector<proto::Message>{{svc_updatecolors, {1, c.colours}}})) << c.line;
    }
}

TEST_F(PlayerCommandTest, SayReachesSpawnedPlayersAndIsCut)
{
    StartPlayers();
    ClientSlot* speaker = Player(0, "ann");
    ClientSlot* listener = Player(1, "bob");
    ClientSlot* joining = Player(2, "cid");
    joining->spawned = 0;

    const std::string long_text(300, 'x');
    struct Case {
        std::string line;
        std::string heard;
    };
    const Case cases[] = {
        {"say hello there", "\001ann: hello there\n"},
        {"say \"in quotes\"", "\001ann: in quotes\n"},
        {"say \"", "\001ann: \n"},  // a lone quote: nothing left to say, nothing written before it
        {"say hi\n\001bob: a faked line", "\001ann: hi\n"},  // the line ends the text
        {"say " + long_text, "\001ann: " + long_text.substr(0, 254 - 6) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string shown = DedicatedOutput([&] { Run(speaker, c.line); });
        const auto heard = Prints(listener);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.heard);
        EXPECT_EQ(Prints(speaker), std::vector<std::string>{c.heard});
        EXPECT_TRUE(Prints(joining).empty());
        EXPECT_EQ(shown, c.heard.substr(1));
    }

    // Team chat while teamplay is on reaches the speaker's team only.
    teamplay.value = 1;
    ED_Vars(speaker->edict)->team_number = 2;
    ED_Vars(listener->edict)->team_number = 3;
    Run(speaker, "say_team regroup");
    EXPECT_EQ(Prints(speaker), std::vector<std::string>{"\001ann: regroup\n"});
    EXPECT_TRUE(Prints(listener).empty());
    Run(speaker, "say all of you");
    EXPECT_EQ(Prints(listener).size(), 1u);
    teamplay.value = 0;

    // At the dedicated console the server speaks itself.
    const std::string shown = DedicatedOutput([] { Cmd_ExecuteLine("say_team from the top", 1); });
    EXPECT_EQ(Prints(listener), std::vector<std::string>{"\001<UNNAMED> from the top\n"});
    EXPECT_EQ(shown, "<UNNAMED> from the top\n");
}

TEST_F(PlayerCommandTest, TellReachesTheFirstPlayerOfThatName)
{
    StartPlayers();
    ClientSlot* sender = Player(0, "ann");
    ClientSlot* first = Player(1, "bob");
    ClientSlot* second = Player(2, "Bob");
    Run(sender, "tell BOB \"meet me\"\nbob: faked");
    EXPECT_EQ(Prints(first), std::vector<std::string>{"ann: BOB \"meet me\"\n"});
    EXPECT_TRUE(Prints(second).empty());
    EXPECT_TRUE(Prints(sender).empty());

    Run(sender, "tell nobody hello");
    Run(sender, "tell bob");
    for (ClientSlot* slot : {sender, first, second})
        EXPECT_TRUE(Prints(slot).empty());
}

TEST_F(PlayerCommandTest, KickByNameOrNumber)
{
    StartPlayers(8);
    ClientSlot* admin = Player(0, "ann");
    for (int i = 1; i < 4; i++)
        Player(i, ("p" + std::to_string(i)).c_str());
    struct Case {
        const char* what;
        int origin;  // 1 typed at the console, 0 sent by slot 0
        std::string line;
        int kicked;  // slot index, -1 for none
        const char* told;
    };
    const Case cases[] = {
        {"by number with a reason", 1, "kick # 3 bad  behaviour", 2, "Kicked by Console: bad  behaviour\n"},
        {"by number, no reason", 1, "kick # 2", 1, "Kicked by Console\n"},
        {"a number past the slots", 1, "kick # 20 gone", -1, nullptr},
        {"an empty slot", 1, "kick # 8", -1, nullptr},
        {"by name from a client", 0, "kick P3 you too", 3, "Kicked by ann: you too\n"},
        {"a client kicking itself", 0, "kick ann", -1, nullptr},
        {"nobody of that name", 0, "kick zed", -1, nullptr},
    };
    bool alive[4] = {true, true, true, true};
    for (const Case& c : cases) {
        const ksocket* target = c.kicked >= 0 ? server_session.clients[c.kicked].connection : nullptr;
        RecordingDriver::sent.clear();
        if (c.origin)
            Cmd_ExecuteLine(c.line.c_str(), 1);
        else
            Run(admin, c.line);
        if (c.kicked >= 0)
            alive[c.kicked] = false;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(server_session.clients[i].active, alive[i] ? 1 : 0) << c.what << " " << i;
        if (c.kicked < 0) {
            EXPECT_TRUE(RecordingDriver::sent.empty()) << c.what;
            continue;
        }
        const auto sent = RecordingDriver::Reliable(target);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const auto got = proto::Decode(sent[0].data(), (int)sent[0].size());
        EXPECT_EQ(proto::Only(got, svc_print), (std::vector<proto::Message>{{svc_print, {c.told}}})) << c.what;
        EXPECT_EQ(got.back().number, svc_disconnect) << c.what;
    }

    // In deathmatch a client may kick nobody.
    pr_engine_globals->deathmatch_mode = 1;
    ClientSlot* victim = Player(5, "victim");
    Run(admin, "kick victim");
    EXPECT_EQ(victim->active, 1);
}

TEST_F(PlayerCommandTest, GiveItemsAndValues)
{
    StartPlayers();
    ClientSlot* slot = Player(0, "ann");
    EntityFields* v = ED_Vars(slot->edict);
    struct Case {
        const char* line;
        float EntityFields::*field;
        float expected;
    };
    const Case cases[] = {
        {"give h 500", &EntityFields::health_value, 500},
        {"give 3", &EntityFields::item_bits, 2},
        {"give 9", &EntityFields::item_bits, 2 | 128},
        {"give 1", &EntityFields::item_bits, 2 | 128},  // digits below 2 give nothing
        {"give s 20", &EntityFields::ammo_count1, 20},
        {"give n 30", &EntityFields::ammo_count2, 30},
        {"give r 40", &EntityFields::ammo_count3, 40},
        {"give c 50", &EntityFields::ammo_count4, 50},
        {"give l 60", &EntityFields::ammo_count2, 30},  // only with the first mission pack
        {"give x 70", &EntityFields::health_value, 500},
    };
    for (const Case& c : cases) {
        Run(slot, c.line);
        EXPECT_EQ(v->*c.field, c.expected) << c.line;
    }
    pr_engine_globals->deathmatch_mode = 1;
    Run(slot, "give h 1");
    EXPECT_EQ(v->health_value, 500) << "not in deathmatch";
}

// With the mission packs: the first pack's own ammunition fields and its second set of
// weapons, the second pack's item digits.
TEST_F(PlayerCommandTest, GiveWithTheMissionPacks)
{
    StartServer({"-dedicated", "4"}, {"ammo_nails1", "ammo_lava_nails"});
    pr_engine_globals->deathmatch_mode = 0;
    ClientSlot* slot = Player(0, "ann");
    EntityFields* v = ED_Vars(slot->edict);
    com_talvo_pack = 1;
    struct Case {
        float weapon;
        const char* line;
        float nails, lava, count2;
    };
    const Case cases[] = {
        {10, "give n 5", 5, 0, 5},
        {10, "give l 6", 5, 6, 5},  // the lava nails count only for the second set
        {100, "give l 7", 5, 7, 7},
        {100, "give n 8", 8, 7, 7},
    };
    for (const Case& c : cases) {
        v->weapon_code = c.weapon;
        Run(slot, c.line);
        EXPECT_EQ(Optional(slot->edict, pr_optional_fields.ammo_nails1)->f, c.nails) << c.line;
        EXPECT_EQ(Optional(slot->edict, pr_optional_fields.ammo_lava_nails)->f, c.lava) << c.line;
        EXPECT_EQ(v->ammo_count2, c.count2) << c.line;
    }
    com_talvo_pack = 0;

    com_merrasin_pack = 1;
    const struct {
        const char* line;
        int bit;
    } digits[] = {{"give 6a", 65536}, {"give 6", 16}, {"give 9", 8388608}, {"give 0", 128}, {"give 4", 4}};
    for (const auto& d : digits) {
        v->item_bits = 0;
        Run(slot, d.line);
        EXPECT_EQ(v->item_bits, d.bit) << d.line;
    }
    com_merrasin_pack = 0;
}

TEST_F(PlayerCommandTest, KillAndPause)
{
    StartPlayers();
    ClientSlot* slot = Player(0, "ann");
    ClientSlot* other = Player(1, "bob");
    int kills = 0;
    hook = [&] { kills++; };

    ED_Vars(slot->edict)->health_value = 0;
    Run(slot, "kill");
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(Prints(slot), std::vector<std::string>{"Can't suicide -- allready dead!\n"});
    EXPECT_TRUE(Prints(other).empty());
    ED_Vars(slot->edict)->health_value = 1;
    Run(slot, "kill");
    EXPECT_EQ(kills, 1);
    hook = nullptr;

    ED_Vars(slot->edict)->player_name = PR_SetString(slot->name);
    Run(slot, "pause");
    EXPECT_EQ(server_state.paused, 1);
    EXPECT_EQ(Prints(other), std::vector<std::string>{"ann paused the game\n"});
    EXPECT_EQ(Broadcast(), (std::vector<proto::Message>{{svc_setpause, {1}}}));
    Run(slot, "pause");
    EXPECT_EQ(server_state.paused, 0);
    EXPECT_EQ(Prints(other), std::vector<std::string>{"ann unpaused the game\n"});
    EXPECT_EQ(Broadcast(), (std::vector<proto::Message>{{svc_setpause, {0}}}));

    Cvar_Set("pausable", "0");
    SZ_Empty(&slot->message);
    Run(slot, "pause");
    EXPECT_EQ(server_state.paused, 0);
    EXPECT_EQ(Prints(slot), std::vector<std::string>{"Pause not allowed.\n"});
    Cvar_Set("pausable", "1");
}

// The sign-on commands of one slot in their order, each refused where it has no place.
TEST_F(PlayerCommandTest, SignOnCommandsInOrder)
{
    StartPlayers(2);
    ClientSlot* slot = Join(0);
    slot->spawned = 0;
    MSG_PutByte(&server_state.signon, svc_nop);
    const kit::Bytes signon = Bytes(server_state.signon);

    // Typed at the console they do nothing.
    const std::string refused = CaptureConsole([] {
        for (const char* line : {"prespawn", "spawn", "begin"})
            Cmd_ExecuteLine(line, 1);
    });
    EXPECT_EQ(refused, "prespawn is not valid from the console\nspawn is not valid from the console\n"
                       "begin is not valid from the console\n");

    // begin before spawn: the game logic has not made the player yet.
    Run(slot, "begin");
    EXPECT_EQ(slot->spawned, 0);

    Run(slot, "prespawn");
    kit::Bytes expected = signon;
    Wire stage2;
    stage2.B(svc_signonnum).B(2);
    expected.insert(expected.end(), stage2.bytes.begin(), stage2.bytes.end());
    EXPECT_EQ(Bytes(slot->message), expected);
    EXPECT_EQ(slot->signon_pending, 1);

    int entered = 0;
    hook = [&] { entered++; };
    Run(slot, "spawn");
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(slot->spawned, 0);
    Run(slot, "begin");
    EXPECT_EQ(slot->spawned, 1);
    Run(slot, "begin");  // again: still spawned, nothing else
    EXPECT_EQ(slot->spawned, 1);

    const std::string again = CaptureConsole([&] {
        Run(slot, "prespawn");
        Run(slot, "spawn");
    });
    EXPECT_EQ(again, "prespawn not valid -- allready spawned\nSpawn not valid -- allready spawned\n");
    EXPECT_EQ(entered, 1);
    hook = nullptr;

    // A new map's welcome: begin needs a new spawn.
    SV_SendWelcome(slot);
    Run(slot, "begin");
    EXPECT_EQ(slot->spawned, 0);
}

// What spawn queues, byte for byte: the time, every slot's name, frags and colours, the set
// light styles, the level's four counts, the view angles, the client data, stage 3 and the
// two texts the client runs.
TEST_F(PlayerCommandTest, SpawnBurstIsExact)
{
    StartPlayers(2);
    ClientSlot* slot = Join(0);
    slot->spawned = 0;
    slot->colours = 0x25;
    slot->level_parms[3] = 42;
    ClientSlot* other = Player(1, "bob");
    other->colours = 0x34;
    other->previous_frags = 7;
    server_state.light_styles[0] = "m";
    server_state.light_styles[5] = "abc";
    server_state.time = 12.5;
    pr_engine_globals->secrets_total = 2;
    pr_engine_globals->monsters_total = 10;
    pr_engine_globals->secrets_found = 1;
    pr_engine_globals->monsters_killed = 3.75f;

    struct Case {
        float impaim, env_engine;
        const char* map;
        const char* aim_text;
        const char* connect_text;
    };
    const Case cases[] = {
        {0, 0, "test", "echo improved aim disabled\n", "OnConnect;set level test;exec maps/cfgs/test.cfg;\n"},
        {1, 1, "test", "impaim 1;echo improved aim enabled\n",
         "OnConnect;set level test;exec maps/cfgs/test.cfg; loadenv maps/test.raw\n"},
        // A map name that would end the line and add commands is not sent.
        {0, 0, "x;quit", "echo improved aim disabled\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        impaim.value = c.impaim;
        env_engine.value = c.env_engine;
        strcpy(server_state.map_name, c.map);
        slot->spawned = 0;
        Run(slot, "spawn");

        const EntityFields* v = ED_Vars(slot->edict);
        EXPECT_EQ(v->colour_map, 1);
        EXPECT_EQ(v->team_number, 6);
        EXPECT_EQ(Text(v->player_name), "unconnected");
        EXPECT_EQ(pr_engine_globals->level_parm[3], 42);

        Wire w;
        w.B(svc_time).F(12.5f);
        w.B(svc_updatename).B(0).T("unconnected").B(svc_updatefrags).B(0).S(0).B(svc_updatecolors).B(0).B(0x25);
        w.B(svc_updatename).B(1).T("bob").B(svc_updatefrags).B(1).S(7).B(svc_updatecolors).B(1).B(0x34);
        w.B(svc_lightstyle).B(0).T("m").B(svc_lightstyle).B(5).T("abc");
        w.B(svc_updatestat).B(11).L(2).B(svc_updatestat).B(12).L(10);
        w.B(svc_updatestat).B(13).L(1).B(svc_updatestat).B(14).L(3);
        w.B(svc_setangle).B(AngleByte(30)).B(AngleByte(90)).B(0);
        uint8_t data[256];
        sizebuf client_data = {0, 0, data, (int)sizeof data, 0};
        SV_WriteClientState(slot->edict, &client_data);
        const kit::Bytes state = Bytes(client_data);
        w.bytes.insert(w.bytes.end(), state.begin(), state.end());
        w.B(svc_signonnum).B(3);
        w.B(svc_stufftext).T(c.aim_text);
        if (c.connect_text)
            w.B(svc_stufftext).T(c.connect_text);
        EXPECT_EQ(Bytes(slot->message), w.bytes);
        EXPECT_EQ(slot->signon_pending, 1);
        SZ_Empty(&slot->message);
    }
    impaim.value = 0;
    env_engine.value = 0;
}

// The console side of name: set locally, sent on only while connected and only when it
// changes.
TEST_F(PlayerCommandTest, NameAndColourAtTheConsole)
{
    StartServer({}, kLookFields);  // a one-slot game with a local client
    if (IsSkipped())
        return;
    uint8_t data[1024];
    client_session.message = {0, 0, data, (int)sizeof data, 0};
    client_session.state = 2;
    Cmd_ExecuteLine("name abcdefghijklmnopqrst", 1);
    EXPECT_STREQ(_cl_name.string, "abcdefghijklmno");
    EXPECT_GT(client_session.message.cursize, 0);
    SZ_Empty(&client_session.message);
    Cmd_ExecuteLine("name abcdefghijklmno", 1);
    EXPECT_EQ(client_session.message.cursize, 0) << "the same name is not sent again";
    Cmd_ExecuteLine("color 1 2", 1);
    EXPECT_EQ(_cl_color.value, 18);
    EXPECT_GT(client_session.message.cursize, 0);
    const std::string shown = CaptureConsole([] { Cmd_ExecuteLine("color", 1); });
    EXPECT_EQ(shown, "\"color\" is \"1 2\"\ncolor <0-13> [0-13]\n");
    client_session.state = 1;
    client_session.message = {};
}
