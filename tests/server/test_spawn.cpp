// Map spawning, the client slots and their greeting, the baselines and the map command.
#include "spawn_fixture.h"

#include "kit/engine_start.h"
#include "net/net_loop.h"
#include "render/render.h"

namespace {

// Builds small maps and game programs in memory, writes them out as files and runs the real
// SpawnServer on them. The order within a test is fixed: files first, then Start, then cvars and
// the spawn, then client connections. Results are read from server_state, which describes the
// running map, from server_session, which carries slots and flags from map to map, and from the
// bytes waiting in a slot's message buffer or in the signon buffer. Refusals and failures are
// checked through captured console text or the text of the host error.
std::string WelcomeText()
{
    char text[128];
    // The checksum is read when the function is called, so a test may only build this text once
    // the game program is loaded. Built earlier, it would hold whatever value stood there before
    // and the byte comparison would fail.
    snprintf(text, sizeof text, "\x02\n Corvalen Server  - Standar 1.09( Progs %i CRC)\n", (int)progs_file_crc);
    return text;
}

// Written by the hook that the program calls while worldspawn runs, because the edict count at
// that moment can no longer be seen once the spawn has finished.
int edicts_seen_by_worldspawn = 0;
// Outlives the single test, so a test that reads it sets it to 0 right before the spawn it wants
// to measure.
int reconnects = 0;

}  // namespace

TEST_F(SpawnTest, SpawnMakesTheWorldAndTheSlotEdicts)
{
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "info_null"}}}, {{"message_text", "The Test"}},
                                      {{"classname", "func_door"}}));
    // The first function adds code to worldspawn, here a call that leads back to the test's hook;
    // the second adds further program functions, here an empty spawn function for each classname
    // the map uses.
    WriteProgs(GameProgram([](kit::ProgramBuilder& p, kit::ProgramBuilder::Func& f) { f.Call(p.GlobalOf("hook")); },
                           [](kit::ProgramBuilder& p) {
                               p.Function("func_door").Done();
                               p.Function("info_null").Done();
                           }));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Has to be set before SpawnServer, since worldspawn runs inside that call.
    hook = [] { edicts_seen_by_worldspawn = server_state.edict_count; };
    SpawnServer("test");

    // One slot: the world and the player's edict before the entity text, then one edict
    // for each further block.
    EXPECT_EQ(edicts_seen_by_worldspawn, 2);
    EXPECT_EQ(server_state.edict_count, 4);
    EXPECT_EQ(server_state.active, 1);
    EXPECT_EQ(server_state.load_state, 1);
    // Kept as a sum on purpose: in doubles 1.0 + 0.1 + 0.1 gives slightly more than the literal
    // 1.2, and EXPECT_EQ compares exactly.
    EXPECT_EQ(server_state.time, 1.0 + 0.1 + 0.1) << "1 and the spawn's two physics frames";
    EXPECT_STREQ(server_state.map_name, "test");
    EXPECT_STREQ(server_state.map_path, "maps/test.bsp");
    EXPECT_EQ(server_state.edict_limit, MAX_EDICTS);
    EXPECT_EQ(server_session.clients[0].edict, EDICT_NUM(1));
    EXPECT_STREQ(SV_LocalMapName(), "test");

    // The model list: nothing, the map, its submodel, then what the game registered.
    EXPECT_STREQ(server_state.model_names[0], "");
    EXPECT_STREQ(server_state.model_names[1], "maps/test.bsp");
    EXPECT_STREQ(server_state.model_names[2], "*1");
    EXPECT_STREQ(server_state.model_names[3], "progs/player.mdl");
    // A null pointer ends the list, while the empty string at position 0 is a real entry that
    // stands for no model. The sound list below follows the same rule.
    EXPECT_EQ(server_state.model_names[4], nullptr);
    EXPECT_EQ(server_state.models[1], server_state.world_model);
    EXPECT_EQ(server_state.models[2], Mod_FindSlot("*1"));
    EXPECT_STREQ(server_state.sound_names[0], "");
    EXPECT_EQ(server_state.sound_names[1], nullptr);

    const EntityFields* world = V(0);
    EXPECT_EQ(Text(world->model_path), "maps/test.bsp");
    EXPECT_EQ(world->model_number, 1);
    EXPECT_EQ(world->solid_kind, SOLID_BSP);
    EXPECT_EQ(world->motion_kind, MOTION_PUSH);
    EXPECT_EQ(Text(world->classname), "worldspawn");
    EXPECT_EQ(Text(world->message_text), "The Test");
    EXPECT_EQ(Text(pr_engine_globals->map_name), "test");
    // The brush entity comes before the point entity in the entity text, though RoomMap takes it
    // last. With the world at 0 and the one slot at 1, func_door gets 2 and info_null 3, which
    // makes the four edicts counted above.
    EXPECT_EQ(Text(V(2)->classname), "func_door");
    EXPECT_EQ(Text(V(3)->classname), "info_null");
}

TEST_F(SpawnTest, MapsAreLookedForInFourFolders)
{
    WriteMap("maps/hl/deep.bsp", RoomMap());
    WriteMap("maps/cs/mid.bsp", RoomMap());
    WriteMap("maps/tfc/mid.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    SpawnServer("deep");
    EXPECT_EQ(server_state.active, 1);
    // The folder where the map was found becomes part of its name everywhere: map path, model
    // list, world model and the world's own model_path must agree, or a lookup by name would miss.
    EXPECT_STREQ(server_state.map_path, "maps/hl/deep.bsp");
    EXPECT_STREQ(server_state.model_names[1], "maps/hl/deep.bsp");
    EXPECT_STREQ(server_state.world_model->name, "maps/hl/deep.bsp");
    EXPECT_EQ(Text(V(0)->model_path), "maps/hl/deep.bsp");

    // This name exists in both maps/cs and maps/tfc, so the result shows which of the two is
    // searched first.
    SpawnServer("mid");
    EXPECT_STREQ(server_state.map_path, "maps/cs/mid.bsp");

    // Found nowhere: the map path names the bare file and no map runs.
    const std::string out = CaptureConsole([] { SpawnServer("nowhere"); });
    EXPECT_NE(out.find("Couldn't spawn server nowhere.bsp\n"), std::string::npos) << out;
    // The map "mid" was running until now. A name that is well formed but not found still ends the
    // running map, unlike a refused name, which leaves it alone.
    EXPECT_EQ(server_state.active, 0);
    EXPECT_STREQ(server_state.map_path, "nowhere.bsp");
}

TEST_F(SpawnTest, MapOfUnknownVersionDoesNotRun)
{
    kit::Bytes map = RoomMap();
    // The map file opens with its version number, low byte first, so changing byte 0 turns 29 into
    // 28 and leaves the rest of the map valid. The file is found, which is why the message below
    // gives the full path and not the bare file name.
    map[0] = 28;
    WriteMap("maps/old.bsp", map);
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    const std::string out = CaptureConsole([] { SpawnServer("old"); });
    EXPECT_NE(out.find("Couldn't spawn server maps/old.bsp\n"), std::string::npos) << out;
    EXPECT_EQ(server_state.active, 0);
}

// The model list holds the map and every submodel the map loader takes, with room left
// for what the game registers; a map with more submodels than that is refused by the
// loader's own rule.
TEST_F(SpawnTest, SubmodelsFillTheModelList)
{
    // Each brush is 8 units wide and they start 16 units apart, so no two touch and each stays a
    // submodel of its own. Even the last of 255 ends at x = 2032, inside the room's 2048.
    auto map_with = [](int brush_entities) {
        kit::MapBuilder map(29);
        map.Room({-2048, -64, 0}, {2048, 64, 64});
        for (int i = 0; i < brush_entities; i++)
            map.BrushEntity({{"classname", "func_door"}}, {{{-2040 + 16 * i, -8, 0}, {-2032 + 16 * i, 8, 8}}});
        return map.Build();
    };
    WriteMap("maps/full.bsp", map_with(MAP_MAX_SUBMODELS - 2));
    // The world counts as a submodel too: 255 brush entities make 256, one more than the loader
    // takes.
    WriteMap("maps/over.bsp", map_with(MAP_MAX_SUBMODELS));
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    SpawnServer("full");
    ASSERT_EQ(server_state.active, 1);
    // Submodel *n stands at position n + 1, because position 0 is empty and 1 is the map. With 253
    // brush entities the last one, *253, lands at 254, and the player model takes 255, the final
    // position.
    EXPECT_STREQ(server_state.model_names[SV_MAX_MODELS - 2], "*253");
    EXPECT_EQ(server_state.models[SV_MAX_MODELS - 2], Mod_FindSlot("*253"));
    EXPECT_STREQ(server_state.model_names[SV_MAX_MODELS - 1], "progs/player.mdl");

    EXPECT_EQ(HostErrorOf([] { SpawnServer("over"); }),
              "Mod_ReadSubmodelLump: maps/over.bsp has 256 submodels (at most 255)");
    EXPECT_EQ(server_state.active, 0);
}

// A map name is a game path like any other, and it must fit the map path field in the
// longest folder; a refused name leaves the running map alone.
TEST_F(SpawnTest, MapNamesThatCannotBeSpawned)
{
    const std::string longest(SV_MAX_MAP_NAME, 'n');
    WriteMap("maps/start.bsp", RoomMap());
    WriteMap("maps/tfc/" + longest + ".bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // The limit follows from the longest path: "maps/tfc/" is 9 characters, the name 50 and ".bsp"
    // 4, which makes 63, or 64 bytes with the closing zero. A longer folder name would have to
    // lower it.
    ASSERT_EQ(SV_MAX_MAP_NAME, 50);

    const std::string too_long = longest + "n";
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"../start", "SpawnServer: refused map name ../start\n"},
        {"/tmp/start", "SpawnServer: refused map name /tmp/start\n"},
        {"sub\\start", "SpawnServer: refused map name sub\\start\n"},
        {"", "SpawnServer: refused map name \n"},
        {too_long, "SpawnServer: map name too long: " + too_long + "\n"},
    };
    SpawnServer("start");
    for (const Case& c : cases) {
        // Compares the whole console output, so a refused name may print its one message and
        // nothing else, not even the "Couldn't spawn server" line.
        EXPECT_EQ(CaptureConsole([&] { SpawnServer(c.name.c_str()); }), c.message) << c.name;
        EXPECT_EQ(server_state.active, 1) << c.name;
        EXPECT_STREQ(server_state.map_name, "start") << c.name;
    }

    // The longest name that fits spawns from the longest folder.
    SpawnServer(longest.c_str());
    EXPECT_EQ(server_state.active, 1);
    EXPECT_EQ(std::string(server_state.map_path), "maps/tfc/" + longest + ".bsp");
}

TEST_F(SpawnTest, SkillOfTheLevel)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // The level is rounded to the nearest whole number and then held between 0 and 3; a turbo
    // value other than 0 lifts the upper bound. So 3.6 rounds to 4 and is cut to 3, but stays 4
    // with turbo 1, and 7 stays 7 even with turbo 0.4. In these cases levels 0 and 1 are written
    // back as plain digits, the higher ones with six decimals.
    struct Case {
        const char* skill;
        float turbo;
        int current;
        const char* text;
    } cases[] = {
        {"3.6", 0, 3, "3.000000"}, {"3.6", 1, 4, "4.000000"}, {"-1", 0, 0, "0"}, {"1.4", 0, 1, "1"},
        {"1.5", 0, 2, "2.000000"}, {"7", 0.4f, 7, "7.000000"}, {"99999999999999999999", 0, 3, "3.000000"},
    };
    for (const Case& c : cases) {
        // Must be set anew for each case, since the spawn writes the adjusted level back into this
        // cvar.
        Cvar_Set("skill", c.skill);
        mod_turbo.value = c.turbo;
        SpawnServer("test");
        EXPECT_EQ(sv_current_skill, c.current) << c.skill;
        EXPECT_STREQ(skill.string, c.text) << c.skill;
    }
    mod_turbo.value = 0;
}

TEST_F(SpawnTest, GameModeGlobals)
{
    WriteMap("maps/test.bsp", RoomMap());
    // The program file sets both globals; the spawn overwrites only one of them.
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        // Three different values that the cvars and the session never take here, so a global the
        // spawn leaves alone can be told from one it writes.
        p.SetFloat(kit::G_DEATHMATCH_MODE, 5);
        p.SetFloat(kit::G_COOP_MODE, 6);
        p.SetFloat(kit::G_SERVER_FLAG_BITS, 9);
    }));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    Cvar_Set("deathmatch", "2");
    SpawnServer("test");
    EXPECT_EQ(pr_engine_globals->deathmatch_mode, 2);
    EXPECT_EQ(pr_engine_globals->coop_mode, 6);
    EXPECT_EQ(pr_engine_globals->server_flag_bits, 0);  // the session's flags

    // Deathmatch is still 2 from the first spawn. Coop wins: the spawn sets the deathmatch cvar to
    // 0 and writes only the coop global. The deathmatch global reads 5 again, not 2, because the
    // program's own values are back in place for each spawn.
    Cvar_Set("coop", "1");
    server_session.server_flags = 12;
    SpawnServer("test");
    EXPECT_EQ(deathmatch.value, 0);
    EXPECT_EQ(pr_engine_globals->coop_mode, 1);
    EXPECT_EQ(pr_engine_globals->deathmatch_mode, 5);
    EXPECT_EQ(pr_engine_globals->server_flag_bits, 12);
}

// ---------------------------------------------------------------------------------------
// Slots and the greeting

TEST_F(SpawnTest, NewConnectionTakesTheSlotAndIsGreeted)
{
    WriteMap("maps/test.bsp", RoomMap({}, {{"message_text", "Hall"}, {"sound_number", "3.7"}}));
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        auto f = p.Entry(kit::G_ON_NEW_PARMS);
        // The program counts level parameters from 1 and the slot's array from 0, so parameters 1
        // and 16 arrive at indexes 0 and 15, the two ends of the array.
        f.Op(kit::OP_STORE_F, p.Float(7), kit::G_LEVEL_PARM(1));
        f.Op(kit::OP_STORE_F, p.Float(-2), kit::G_LEVEL_PARM(16));
        f.Done();
    }));
    if (!Start({"-dedicated", "2"}))
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("deathmatch", "1");
    SpawnServer("test");
    developer.value = 1;
    ClientSlot* slot = nullptr;
    const std::string out = CaptureConsole([&] { slot = Connect(1, "peer:26000"); });
    developer.value = 0;
    EXPECT_NE(out.find("Client peer:26000 connected\n"), std::string::npos) << out;

    EXPECT_EQ(slot->active, 1);
    EXPECT_EQ(slot->spawned, 0);
    EXPECT_EQ(slot->signon_pending, 1);
    EXPECT_STREQ(slot->name, "unconnected");
    // Edict 0 is the world, so slot n owns edict n + 1. The same number goes out in svc_setview
    // below.
    EXPECT_EQ(slot->edict, EDICT_NUM(2));
    EXPECT_EQ(slot->protocol_level, 0);
    EXPECT_EQ(slot->level_parms[0], 7);
    EXPECT_EQ(slot->level_parms[15], -2);
    EXPECT_EQ(slot->message.maxsize, SV_CLIENT_MESSAGE_SIZE);
    EXPECT_EQ(slot->message.allowoverflow, 1);
    // With no connection pending nothing else changes.
    Host_CheckForNewClients();
    EXPECT_EQ(server_session.clients[0].active, 0);

    // In order: the welcome text, protocol 15, two slots, deathmatch on and the level's title. The
    // model names leave out the empty entry 0 and end with an empty string; no sound is
    // registered, so the second empty string is the whole sound list. The map's 3.7 goes out as
    // the byte 3, twice.
    const kit::Bytes expected = Wire()
                                    .B(svc_print).T(WelcomeText())
                                    .B(svc_serverinfo).L(15).B(2).B(1).T("Hall")
                                    .T("maps/test.bsp").T("*1").T("progs/player.mdl").T("").T("")
                                    .B(svc_cdtrack).B(3).B(3)
                                    .B(svc_setview).S(2)
                                    .B(svc_signonnum).B(1)
                                    .bytes;
    EXPECT_EQ(Bytes(slot->message), expected);
    // Index 1, because the welcome text is message 0. The decoder drops the empty strings that end
    // the two lists.
    EXPECT_EQ(proto::Decode(slot->message)[1],
              (proto::Message{svc_serverinfo, {15, 2, 1, "Hall",
                                               std::vector<std::string>{"maps/test.bsp", "*1", "progs/player.mdl"},
                                               std::vector<std::string>{}}}));
    Cvar_Set("deathmatch", "0");
}

TEST_F(SpawnTest, SavedGameKeepsTheLevelParametersOfAReconnectingClient)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        auto f = p.Entry(kit::G_ON_NEW_PARMS);
        f.Op(kit::OP_STORE_F, p.Float(7), kit::G_LEVEL_PARM(1));
        f.Done();
    }));
    if (!Start({"-dedicated", "2"}))
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("test");
    server_session.clients[0].level_parms[0] = 41;
    server_session.clients[0].level_parms[15] = 42;
    // With this flag up, connecting must not take parameters from the program, whose function
    // would put 7 in the first one. The 41 and 42 set above stand in for values restored from a
    // save.
    server_state.loading_saved_game = 1;
    ClientSlot* slot = Connect(0);
    EXPECT_EQ(slot->level_parms[0], 41);
    EXPECT_EQ(slot->level_parms[15], 42);
    server_state.loading_saved_game = 0;
}

TEST_F(SpawnTest, SpawnWhileConnectedReconnectsAndGreetsAgain)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    ReplaceHandler("reconnect", [] { reconnects++; });
    SpawnServer("test");
    ClientSlot* slot = Connect(0);
    strcpy(slot->name, "Ranger");
    slot->colours = 0x4c;
    // Drops the first greeting, so that the comparison at the end sees only what the second spawn
    // wrote.
    SZ_Empty(&slot->message);
    reconnects = 0;

    SpawnServer("test");
    // The clients are told through the network layer; a local client runs the line itself.
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(slot->active, 1);
    EXPECT_STREQ(slot->name, "Ranger");
    EXPECT_EQ(slot->colours, 0x4c);
    const kit::Bytes expected = Wire()
                                    .B(svc_print).T(WelcomeText())
                                    .B(svc_serverinfo).L(15).B(1).B(0).T("")
                                    .T("maps/test.bsp").T("*1").T("progs/player.mdl").T("").T("")
                                    .B(svc_cdtrack).B(0).B(0)
                                    .B(svc_setview).S(1)
                                    .B(svc_signonnum).B(1)
                                    .bytes;
    EXPECT_EQ(Bytes(slot->message), expected);
}

TEST_F(SpawnTest, DedicatedServerRunsNoReconnectOfItsOwn)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start({"-dedicated", "2"}))
        GTEST_SKIP() << "a client needs a display";
    ReplaceHandler("reconnect", [] { reconnects++; });
    SpawnServer("test");
    reconnects = 0;
    // Only this second spawn replaces a running map, the case in which a local client would run
    // the reconnect line.
    SpawnServer("test");
    EXPECT_EQ(reconnects, 0);
}

TEST_F(SpawnTest, KeepingLevelParameters)
{
    WriteMap("maps/test.bsp", RoomMap());
    // Each client's first parameter becomes its edict reference, its second 5.
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        auto f = p.Entry(kit::G_ON_CHANGE_PARMS);
        // Copies the edict reference bit for bit into a float parameter. This shows that the
        // function runs for each connected client with that client's own edict as the current
        // entity.
        f.Op(kit::OP_STORE_F, kit::G_THIS_ENTITY, kit::G_LEVEL_PARM(1));
        f.Op(kit::OP_STORE_F, p.Float(5), kit::G_LEVEL_PARM(2));
        f.Done();
    }));
    if (!Start({"-dedicated", "3"}))
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("test");
    Connect(0);
    Connect(2);
    // The flags are kept as a whole number with the fraction dropped: 6.9 becomes 6.
    pr_engine_globals->server_flag_bits = 6.9f;
    SV_KeepSpawnParms();
    EXPECT_EQ(server_session.server_flags, 6);
    for (int i : {0, 2}) {
        PrWord ref;
        // Reads the float's bits back as an integer through the union; a numeric conversion would
        // give a different number.
        ref.f = server_session.clients[i].level_parms[0];
        EXPECT_EQ(ref.i, ED_Ref(EDICT_NUM(i + 1))) << i;
        EXPECT_EQ(server_session.clients[i].level_parms[1], 5) << i;
    }
    // Slot 1 has no client, so the program function did not run for it and its parameters stay 0.
    EXPECT_EQ(server_session.clients[1].level_parms[1], 0);
}

// ---------------------------------------------------------------------------------------
// Baselines and the precache lists

TEST_F(SpawnTest, BaselinesOfTheSlotsAndOfEntitiesWithModels)
{
    // The door keeps its submodel; an entity without a model has no baseline.
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "info_null"}, {"position", "8 16 24"}}}, {},
                                      {{"classname", "func_door"}, {"anim_frame", "300"}, {"skin_number", "2"},
                                       {"angles", "0 90 0"}, {"position", "64 0 8"}}));
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        const int setmodel = p.Builtin("setmodel", 3, {kit::Type::Entity, kit::Type::String});
        auto door = p.Function("func_door", {}, {{"m", kit::Type::String}});
        // Reads the door's submodel name from its model_path and hands it to setmodel, which gives
        // the door its position in the model list: "*1" is at 2, the base_model checked below.
        door.Op(kit::OP_INDIRECT_S, kit::G_THIS_ENTITY, p.FieldOf("model_path"), door.Local(0));
        door.Call(setmodel, {kit::G_THIS_ENTITY, door.Local(0)});
        door.Done();
        p.Function("info_null").Done();
    }));
    if (!Start({"-dedicated", "2"}))
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("test");

    const auto baselines = proto::Only(proto::Decode(server_state.signon), svc_spawnbaseline);
    // The world, both slots and the door. The slots have baselines although nobody is connected;
    // info_null is edict 4 and has none.
    ASSERT_EQ(baselines.size(), 4u) << proto::Decode(server_state.signon).size();
    // The fields are entity, model, frame, colour map and skin, then origin and angle in turn for
    // each axis. The door at 64 0 8 with angles 0 90 0 therefore reads 64, 0, 0, 90, 8, 0. A
    // slot's colour map is its own entity number.
    EXPECT_EQ(baselines[0], (proto::Message{svc_spawnbaseline, {0, 1, 0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}));
    EXPECT_EQ(baselines[1], (proto::Message{svc_spawnbaseline, {1, 3, 0, 1, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}));
    EXPECT_EQ(baselines[2], (proto::Message{svc_spawnbaseline, {2, 3, 0, 2, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}));
    // Frame 300 goes out as its low byte, and the baseline keeps what the client holds.
    EXPECT_EQ(baselines[3], (proto::Message{svc_spawnbaseline, {3, 2, 44, 0, 2, 64.0, 0.0, 0.0, 90.0, 8.0, 0.0}}));
    Edict* door = EDICT_NUM(3);
    EXPECT_EQ(door->base_frame, 44);
    EXPECT_EQ(door->base_model, 2);
    EXPECT_EQ(door->base_skin, 2);
    EXPECT_EQ(door->base_origin[0], 64);
    EXPECT_EQ(door->base_angles[1], 90);
    EXPECT_EQ(EDICT_NUM(2)->base_colour_map, 2);
}

TEST_F(SpawnTest, GameWithoutThePlayerModelFailsAtSpawn)
{
    WriteMap("maps/test.bsp", RoomMap());
    // Built by hand because GameProgram registers the player model. The slots' baselines ask for
    // that model's position, so the spawn itself fails here and not a later connection.
    kit::ProgramBuilder p;
    p.Function("worldspawn").Done();
    p.CompleteEntryPoints();
    WriteProgs(p.Build());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(HostErrorOf([] { SpawnServer("test"); }), "SV_ModelIndex: model progs/player.mdl not precached\n");
    EXPECT_EQ(server_state.active, 0);
}

TEST_F(SpawnTest, ModelAndSoundPositions)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram([](kit::ProgramBuilder& p, kit::ProgramBuilder::Func& f) {
        const int precache_sound = p.Builtin("precache_sound", 19, {kit::Type::String});
        f.Call(precache_sound, {p.String("a.wav")});
        f.Call(precache_sound, {p.String("b.wav")});
    }));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("test");
    EXPECT_EQ(SV_ModelIndex(nullptr), 0);
    EXPECT_EQ(SV_ModelIndex(""), 0);
    EXPECT_EQ(SV_ModelIndex("maps/test.bsp"), 1);
    EXPECT_EQ(SV_ModelIndex("*1"), 2);
    EXPECT_EQ(SV_ModelIndex("progs/player.mdl"), 3);
    // Sounds are numbered from 1 in the order the program registers them.
    EXPECT_EQ(SV_SoundIndex("a.wav"), 1);
    EXPECT_EQ(SV_SoundIndex("b.wav"), 2);
    EXPECT_EQ(SV_SoundIndex(""), 0);
    // An unknown sound quietly gives 0, while an unknown model ends the map. Names are compared
    // with case, so progs/PLAYER.mdl below does not match the registered progs/player.mdl.
    EXPECT_EQ(SV_SoundIndex("c.wav"), 0);
    // A model that is not in the list is a game error, which ends the map.
    EXPECT_EQ(HostErrorOf([] { SV_ModelIndex("progs/PLAYER.mdl"); }),
              "SV_ModelIndex: model progs/PLAYER.mdl not precached\n");
    EXPECT_EQ(server_state.active, 0);
}

// ---------------------------------------------------------------------------------------
// Start-up and the map command

TEST_F(SpawnTest, ServerCvarsAndSubmodelNames)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    EXPECT_STREQ(gamedir.string, com_game_dir);
    EXPECT_STREQ(sv_gravity.string, "800");
    EXPECT_EQ(sv_gravity.archive, 1);
    EXPECT_EQ(sv_gravity.server, 1);
    EXPECT_EQ(sv_aim.value, 1000);
    EXPECT_NE(Cvar_Find("r_texfix"), nullptr);
    EXPECT_STREQ(sv_submodel_names[0], "*0");
    EXPECT_STREQ(sv_submodel_names[255], "*255");
    // Game logic reads the names by offset: they lie in the heap block.
    EXPECT_TRUE(PR_TextInHeap(sv_submodel_names[17]));

    // Registration order: the list holds the newest first.
    std::vector<std::string> order;
    // Putting each match at the front turns the newest-first list back into registration order.
    // r_texfix is matched by name, the others by the address of their variable.
    for (CvarRecord* var = cvar_list; var; var = var->next)
        if (var == &sv_maxvelocity || var == &r_hearthbeat || var == &gamedir || !strcmp(var->name, "r_texfix"))
            order.insert(order.begin(), var->name);
    EXPECT_EQ(order, (std::vector<std::string>{"sv_maxvelocity", "r_hearthbeat", "r_texfix", "gamedir"}));
}

TEST_F(SpawnTest, MapCommandStartsTheMap)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Set away from 0 so that the check below proves the command put it back.
    key_dest = 1;
    Cmd_ExecuteLine("map test two three", 1);
    EXPECT_EQ(server_state.active, 1);
    // The words are joined again with a space after each, the last one included, and then a
    // newline. spawn_parms holds only the words after the map's name.
    EXPECT_STREQ(client_session.map_command, "map test two three \n");
    EXPECT_STREQ(client_session.spawn_parms, "two three ");
    EXPECT_EQ(client_session.start_demo_index, -1);
    EXPECT_EQ(key_dest, 0);
    // The local client joins through the loopback.
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(client_session.connection, loop_client);
    EXPECT_NE(loop_client, nullptr);

    // A client cannot start maps.
    Cmd_ExecuteLine("map nosuch", 0);
    // Had the command run, the missing map would have ended the game and left active at 0, so a
    // running map proves that it was ignored.
    EXPECT_EQ(server_state.active, 1);
}

TEST_F(SpawnTest, MapCommandOnADedicatedServerJoinsNobody)
{
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram());
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    Cmd_ExecuteLine("map test", 1);
    EXPECT_EQ(server_state.active, 1);
    EXPECT_EQ(client_session.state, 0);
    EXPECT_EQ(client_session.connection, nullptr);
    EXPECT_STREQ(client_session.spawn_parms, "");
}

TEST_F(SpawnTest, MapCommandTextIsCutToItsField)
{
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Comes to 275 characters: 5, then ten words of 6 and thirty of 7. No map x exists, so the
    // spawn fails, but the stored text remains.
    std::string line = "map x";
    for (int i = 0; i < 40; i++)
        line += " word" + std::to_string(i);
    CaptureConsole([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    const std::string text = client_session.map_command;
    // The cut falls on the words and never on the newline: 253 characters of the line are kept and
    // the newline is the 254th.
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 12), "map x word0 ");
}
