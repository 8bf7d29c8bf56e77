// The spawn pass over a map's entity text: spawn flags, spawn functions, the classes the
// engine handles, the static entities and sounds it writes, and the mod cvars.
#include "spawn_fixture.h"

#include <map>

namespace {

// Each test writes a map whose entity text it chose and a game program built in memory, starts the
// host, sets cvars and spawns the map. It then reads the outcome from the edicts, the signon
// buffer, the console text and counters in the program's globals. Map and program have to be
// written before the spawn that reads them, and a cvar counts from the next spawn on. A test that
// changes a shared cvar such as temp1 or developer sets it back itself.
class EntitySpawnTest : public SpawnTest {
protected:
    void TearDown() override
    {
        // Their texts lived on this test's heap.
        mod_showlight = CVAR("mod_showlight", "0", 0, 0);
        // The mod cvars are globals that outlive the test, so each gets a fresh record with a
        // literal text before the base class tears the host down.
        mod_tenebrae = CVAR("mod_tenebrae", "0", 0, 0);
        mod_cityofangels = CVAR("mod_cityofangels", "0", 0, 0);
        mod_handicap = CVAR("mod_handicap", "0", 0, 0);
        SpawnTest::TearDown();
    }
    // Starts the host with the client's mod cvars, which a dedicated server lacks.
    bool StartWithModCvars(std::vector<std::string> options = {})
    {
        if (!Start(std::move(options)))
            return false;
        // Registration has to follow a successful Start. The tests then set these cvars by name
        // through Cvar_Set, which finds registered variables only.
        for (CvarRecord* var : {&mod_showlight, &mod_tenebrae, &mod_cityofangels, &mod_handicap})
            Cvar_RegisterVariable(var);
        return true;
    }
    // Spawns the map and returns what the console showed.
    static std::string Spawn(const char* name = "test")
    {
        // The lambda runs the whole spawn inside the capture, so the text returned covers that one
        // spawn and nothing printed before it.
        return CaptureConsole([&] { SpawnServer(name); });
    }
    static std::vector<proto::Message> Signon(int number)
    {
        // Decodes the signon buffer from its start and keeps the messages of one type in the order
        // they were written, so tests can index the result by the order of the map's entities.
        return proto::Only(proto::Decode(server_state.signon), number);
    }
    // Searches the server's model list up to its first empty slot. The result is -1 for a name
    // that was never registered, which is why tests check for an index of at least 0 before or
    // instead of comparing it.
    static int ModelIndexOf(const char* name)
    {
        for (int i = 0; i < SV_MAX_MODELS && server_state.model_names[i]; i++)
            if (!strcmp(server_state.model_names[i], name))
                return i;
        return -1;
    }
    // The name must already be in global_words, filled by Counting or by the test itself. For an
    // unknown name, operator[] would add an entry with word 0 and the wrong global would be read.
    float Global(const char* name) { return pr_globals[global_words[name]].f; }

    // Spawn functions that count their calls in a global of their own name.
    MoreLogic Counting(std::vector<std::string> classes, const MoreLogic& more = {})
    {
        // Classes and the extra logic are captured by value because the arguments may be gone when
        // the program gets built. global_words is filled at that moment, not when Counting is
        // called.
        return [this, classes, more](kit::ProgramBuilder& p) {
            for (const std::string& c : classes) {
                // The prefix keeps the counter's name apart from the function's, which is the bare
                // class name.
                const int counter = p.GlobalFloat("calls_" + c, 0);
                global_words[c] = counter;
                auto f = p.Function(c);
                // The counter is both the first operand and the result, so each call adds 1 in
                // place.
                f.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
                f.Done();
            }
            if (more)
                more(p);
        };
    }
    // Maps a class name to the word index of its counter within pr_globals.
    std::map<std::string, int> global_words;
};

std::vector<kit::KeyValues> Tagged(const std::vector<std::pair<std::string, int>>& tags_and_bits)
{
    std::vector<kit::KeyValues> entities;
    // The tag goes into message_text, where a test can read it back to tell which entities
    // survived. The bits are written as decimal text, so 0x100 becomes "256".
    for (const auto& [tag, bits] : tags_and_bits)
        entities.push_back({{"classname", "item"}, {"message_text", tag}, {"spawn_bits", std::to_string(bits)}});
    return entities;
}

// A spawn function that makes its entity a monster of that solid kind with 80 health,
// counting its calls in the global (0: none).
void SolidMonster(kit::ProgramBuilder& p, const std::string& name, float solid, int counter = 0)
{
    auto f = p.Function(name, {}, {{"ptr", kit::Type::Pointer}});
    if (counter)
        f.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
    // Writing an entity field takes two steps: OP_ADDRESS puts a pointer to the field into the
    // local, then OP_STOREP_F stores through it. The same local can serve the next field because
    // the first store is done by then.
    f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, p.FieldOf("solid_kind"), f.Local(0));
    f.Op(kit::OP_STOREP_F, p.Float(solid), f.Local(0));
    f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, p.FieldOf("health_value"), f.Local(0));
    f.Op(kit::OP_STOREP_F, p.Float(80), f.Local(0));
    f.Done();
}

}  // namespace

TEST_F(EntitySpawnTest, SpawnFlagsDropEntitiesBySkillAndDeathmatch)
{
    WriteMap("maps/test.bsp",
             RoomMap(Tagged({{"all", 0}, {"not0", 0x100}, {"not1", 0x200}, {"not2", 0x400}, {"notdm", 0x800}})));
    WriteProgs(GameProgram({}, Counting({"item"})));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Every case drops exactly one of the five entities. In deathmatch the skill bits are ignored,
    // so "not0" stays at skill 0 and "notdm" goes. Otherwise the skill picks the bit: 0x100 for 0,
    // 0x200 for 1 and 0x400 for 2, with skill 3 treated like 2.
    struct Case {
        int deathmatch;
        const char* skill;
        std::vector<std::string> kept;
    } cases[] = {
        {1, "0", {"all", "not0", "not1", "not2"}},
        {0, "0", {"all", "not1", "not2", "notdm"}},
        {0, "1", {"all", "not0", "not2", "notdm"}},
        {0, "2", {"all", "not0", "not1", "notdm"}},
        {0, "3", {"all", "not0", "not1", "notdm"}},
    };
    // The line with the inhibited count is a developer message, so developer has to be on for the
    // check below to find it.
    developer.value = 1;
    for (const Case& c : cases) {
        Cvar_SetFloat("deathmatch", (float)c.deathmatch);
        Cvar_Set("skill", c.skill);
        const std::string out = Spawn();
        std::vector<std::string> kept;
        // Edict 0 is the world and 1 the single client slot, so the map's entities start at 2. A
        // dropped entity leaves a free edict inside the range, which is skipped.
        for (int e = 2; e < server_state.edict_count; e++)
            if (!EDICT_NUM(e)->is_free)
                kept.push_back(Text(V(e)->message_text));
        EXPECT_EQ(kept, c.kept) << c.deathmatch << " " << c.skill;
        EXPECT_NE(out.find("1 entities inhibited\n"), std::string::npos) << out;
        // Four of the five entities reach their function. The count is 4 in every round, not 8 or
        // 12, because each spawn starts with the program's globals at their initial values.
        EXPECT_EQ(Global("item"), 4);
    }
    developer.value = 0;
    Cvar_Set("deathmatch", "0");
}

TEST_F(EntitySpawnTest, SpawnFunctionsRunForTheirEntity)
{
    // The function notes the entity it runs for and the time it sees.
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "marker"}}, {{"classname", "marker"}}}));
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        auto f = p.Function("marker", {}, {{"ptr", kit::Type::Pointer}});
        // A field the physics of the spawn's two frames leaves alone.
        f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, p.FieldOf("ammo_count1"), f.Local(0));
        // Stores the game time the function sees into the entity, so the test can read it after
        // the spawn has finished.
        f.Op(kit::OP_STOREP_F, kit::G_GAME_TIME, f.Local(0));
        f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, p.FieldOf("health_value"), f.Local(0));
        f.Op(kit::OP_STOREP_F, p.Float(30), f.Local(0));
        f.Done();
    }));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Spawn();
    int markers = 0;
    for (int e = 2; e < server_state.edict_count; e++) {
        if (EDICT_NUM(e)->is_free)
            continue;
        markers++;
        EXPECT_EQ(Text(V(e)->classname), "marker") << e;
        EXPECT_EQ(V(e)->health_value, 30) << e;
        // The spawn pass runs at server time 1.0. The frames that follow move the time on but
        // don't call the function again, so the noted value stays.
        EXPECT_EQ(V(e)->ammo_count1, 1.0f) << e;
    }
    // Without this count the loop would also pass if both entities had been freed.
    EXPECT_EQ(markers, 2);
}

TEST_F(EntitySpawnTest, EntitiesWithoutAClassOrAFunction)
{
    WriteMap("maps/test.bsp", RoomMap({{{"message_text", "nameless"}}, {{"classname", "nothing_at_all"}}}));
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Silent unless developer is set or temp1 is 666.
    const std::string quiet = Spawn();
    EXPECT_EQ(quiet.find("No classname for:"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("No spawn function for:"), std::string::npos) << quiet;
    // The silence concerns the console alone: both entities are still freed.
    for (int e = 2; e < server_state.edict_count; e++)
        EXPECT_TRUE(EDICT_NUM(e)->is_free) << e;

    developer.value = 1;
    const std::string loud = Spawn();
    developer.value = 0;
    EXPECT_NE(loud.find("No classname for:\n"), std::string::npos) << loud;
    EXPECT_NE(loud.find("nameless"), std::string::npos) << loud;
    EXPECT_NE(loud.find("No spawn function for:\n"), std::string::npos) << loud;

    // The value 666 reports a missing spawn function even with developer off, but not a missing
    // class name. That is why the first check below expects no match and the second one does.
    Cvar_Set("temp1", "666");
    const std::string told = Spawn();
    Cvar_Set("temp1", "0");
    EXPECT_EQ(told.find("No classname for:"), std::string::npos) << told;
    EXPECT_NE(told.find("No spawn function for:\n"), std::string::npos) << told;
    EXPECT_NE(told.find("nothing_at_all"), std::string::npos) << told;
}

// A class the game lacks runs the spawn function of clogic.dat, for its entity and at the
// server time, and the game's program is current again afterwards.
TEST_F(EntitySpawnTest, CompanionProgramSpawnsWhatTheGameLacks)
{
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "func_extra"}}}));
    WriteProgs(GameProgram());
    kit::ProgramBuilder c;
    auto f = c.Function("func_extra", {}, {{"ptr", kit::Type::Pointer}});
    // The field offset comes from the companion's own builder, yet it has to land on the same
    // entity field the engine reads, which the health check below confirms.
    f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, c.FieldOf("health_value"), f.Local(0));
    f.Op(kit::OP_STOREP_F, c.Float(5), f.Local(0));
    f.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, c.FieldOf("ammo_count1"), f.Local(0));
    f.Op(kit::OP_STOREP_F, kit::G_GAME_TIME, f.Local(0));
    f.Done();
    WriteProgs(c.Build(), "clogic.dat");
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Spawn();
    Edict* extra = Find("func_extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ED_Vars(extra)->health_value, 5);
    EXPECT_EQ(ED_Vars(extra)->ammo_count1, 1.0f);
    // The engine switches programs to run the companion's function. If it did not switch back,
    // later calls would run in the wrong program.
    EXPECT_EQ(pr_current, &progset_progs);
}

TEST_F(EntitySpawnTest, HandicapScalesTheHealthOfSolidMonsters)
{
    // A monster of solid kind 3 and one of kind 1, both with 80 health.
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "monster_a"}}, {{"classname", "monster_b"}}}));
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) {
        SolidMonster(p, "monster_a", 3);
        SolidMonster(p, "monster_b", 1);
    }));
    if (!StartWithModCvars())
        GTEST_SKIP() << "a client needs a display";
    // Set after the start, when the cvar is registered, and before the spawn, since the scaling
    // happens during the spawn pass.
    Cvar_Set("mod_handicap", "0.5");
    Spawn();
    // 80 * 0.5 = 40 for solid kind 3, while the monster of kind 1 keeps its 80.
    EXPECT_EQ(ED_Vars(Find("monster_a"))->health_value, 40);
    EXPECT_EQ(ED_Vars(Find("monster_b"))->health_value, 80);
}

TEST_F(EntitySpawnTest, MarkerModelsOfLights)
{
    WriteMap("maps/test.bsp",
             RoomMap({{{"classname", "light"}, {"position", "8 0 64"}},
                      {{"classname", "path_corner"}, {"position", "16 0 8"}},
                      {{"classname", "light_fluoro"}}, {{"classname", "info_intermission"}}}));
    WriteProgs(GameProgram({}, Counting({"light", "path_corner", "light_fluoro", "info_intermission"})));
    if (!StartWithModCvars())
        GTEST_SKIP() << "a client needs a display";

    Spawn();
    EXPECT_EQ(Signon(svc_spawnstatic).size(), 2u);  // fx_lux of light_fluoro, fx_infocam
    EXPECT_GE(ModelIndexOf("progs/fx_lux.mdl"), 0);
    EXPECT_GE(ModelIndexOf("progs/fx_infocam.mdl"), 0);

    // At 2 the light and the path corner get markers as well, which makes four static entities
    // instead of two.
    Cvar_Set("mod_showlight", "2");
    Spawn();
    const auto statics = Signon(svc_spawnstatic);
    ASSERT_EQ(statics.size(), 4u);
    // The light's marker at the light, the path's spark shower at the path.
    EXPECT_EQ(statics[0], (proto::Message{svc_spawnstatic, {ModelIndexOf("progs/fx_lux.mdl"), 0, 0, 0,
                                                            8.0, 0.0, 0.0, 0.0, 64.0, 0.0}}));
    // Static entities follow the map's entity order, so the path corner, second in the text, is at
    // index 1.
    EXPECT_EQ(statics[1].values[0], proto::Value(ModelIndexOf("progs/fx_sparkshower.mdl")));
    // The values are model, frame, colour map and skin, then origin and angle in turn for each
    // axis. Index 4 is therefore the x of the origin.
    EXPECT_EQ(statics[1].values[4], proto::Value(16.0));
    // The entities go on to their own functions.
    for (const char* c : {"light", "path_corner", "light_fluoro", "info_intermission"})
        EXPECT_EQ(Global(c), 1) << c;
}

TEST_F(EntitySpawnTest, CityOfAngelsTurnsLightsIntoMonsters)
{
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "light"}}, {{"classname", "light"}}}));
    const std::vector<std::string> monsters = {"monster_wizard",   "monster_demon1",   "monster_army",
                                               "monster_hell_knight", "monster_enforcer", "monster_shambler",
                                               "monster_dog"};
    std::vector<std::string> classes = monsters;
    // The lights' own function is counted too, so the test can show that it does not run when a
    // monster's function takes its place.
    classes.push_back("light");
    WriteProgs(GameProgram({}, Counting(classes)));
    if (!StartWithModCvars())
        GTEST_SKIP() << "a client needs a display";

    // 3 selects the third name of the list above, monster_army, for both lights.
    Cvar_Set("mod_cityofangels", "3");
    Spawn();
    EXPECT_EQ(Global("monster_army"), 2);
    EXPECT_EQ(Global("light"), 0);
    EXPECT_NE(Find("light"), nullptr);  // the entity keeps its class

    // 8 names the class in temp1; naming no function, the lights go.
    Cvar_Set("mod_cityofangels", "8");
    Cvar_Set("temp1", "monster_none");
    Spawn();
    EXPECT_EQ(Find("light"), nullptr);
    Cvar_Set("temp1", "monster_dog");
    Spawn();
    EXPECT_EQ(Global("monster_dog"), 2);

    // Any other number is the wizard; 666 picks one of the seven for each light.
    Cvar_Set("mod_cityofangels", "9");
    Spawn();
    EXPECT_EQ(Global("monster_wizard"), 2);
    Cvar_Set("mod_cityofangels", "666");
    Spawn();
    // The pick for each light can't be foreseen, so the calls are summed over the seven classes:
    // two lights give 2 whatever was picked.
    float total = 0;
    for (const std::string& m : monsters)
        total += Global(m.c_str());
    EXPECT_EQ(total, 2);
    EXPECT_EQ(Global("light"), 0);
    Cvar_Set("temp1", "0");
}

TEST_F(EntitySpawnTest, BorrowedSpawnFunctions)
{
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "hostage_entity"}, {"skin_number", "3"}},
                                       {{"classname", "env_sound"}, {"skin_number", "2"}},
                                       {{"classname", "light_drama"}}}));
    // The borrowed functions make a solid 80-health monster (no handicap applies to them).
    const std::vector<std::string> borrowed = {"monster_army", "monster_enforcer", "light_fluoro", "misc_teleporttrain"};
    WriteProgs(GameProgram({}, [&](kit::ProgramBuilder& p) {
        for (const std::string& name : borrowed) {
            // The counter's word has to exist before SolidMonster is called, because the function
            // built there has the word's number in its instructions.
            global_words[name] = p.GlobalFloat("calls_" + name, 0);
            SolidMonster(p, name, 3, global_words[name]);
        }
    }));
    if (!StartWithModCvars())
        GTEST_SKIP() << "a client needs a display";
    // Solid kind 3 is the kind the handicap scales, so a borrowed monster that did go through it
    // would end with 40 health instead of the 80 expected below.
    Cvar_Set("mod_handicap", "0.5");
    Spawn();

    // The hostage may become either of the two, so the test accepts one call in total.
    EXPECT_EQ(Global("monster_army") + Global("monster_enforcer"), 1);
    EXPECT_EQ(Global("light_fluoro"), 1);
    EXPECT_EQ(Global("misc_teleporttrain"), 1);
    for (const char* c : {"hostage_entity", "env_sound"}) {
        Edict* ed = Find(c);
        ASSERT_NE(ed, nullptr) << c;
        // The map gave these entities skins 3 and 2; the spawn pass clears them.
        EXPECT_EQ(ED_Vars(ed)->skin_number, 0) << c;
        EXPECT_EQ(ED_Vars(ed)->health_value, 80) << c;
    }
    // The drama light keeps its entity and shows the glare.
    Edict* drama = Find("light_drama");
    ASSERT_NE(drama, nullptr);
    EXPECT_EQ(ED_Vars(drama)->model_number, ModelIndexOf("progs/fx_glare.mdl"));
}

TEST_F(EntitySpawnTest, StaticEntitiesAndSoundsGoIntoTheSignon)
{
    WriteMap("maps/test.bsp",
             RoomMap({{{"classname", "misc_model"}, {"model_path", "progs/fx_tree.mdl"}, {"position", "8 -16 32"},
                       {"angles", "0 90 0"}, {"anim_frame", "2"}, {"colour_map", "3"}, {"skin_number", "1"}},
                      {{"classname", "play_ambient"}, {"noise_path", "amb/wind.wav"}, {"position", "0 8 -4.5"}},
                      {{"classname", "item_mdl"}, {"message_text", "progs/fx_item.mdl"}},
                      {{"classname", "light_drama"}}},
                     {}, {{"classname", "func_wall"}}));
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Spawn();

    const auto statics = Signon(svc_spawnstatic);
    // The model, the item and the drama light. The wall is not among them, as brush entities go
    // out in the message with alpha.
    ASSERT_EQ(statics.size(), 3u);
    EXPECT_EQ(statics[0], (proto::Message{svc_spawnstatic, {ModelIndexOf("progs/fx_tree.mdl"), 2, 3, 1, 8.0, 0.0,
                                                            -16.0, 90.0, 32.0, 0.0}}));
    // For item_mdl the model's path comes from message_text, not from model_path.
    EXPECT_EQ(statics[1].values[0], proto::Value(ModelIndexOf("progs/fx_item.mdl")));
    EXPECT_EQ(statics[2].values[0], proto::Value(ModelIndexOf("progs/fx_glare.mdl")));
    // The wall: its own brush model with the default alpha, the game having no alpha field.
    EXPECT_EQ(Signon(svc_spawnstatic_alpha),
              (std::vector<proto::Message>{{svc_spawnstatic_alpha, {2, 0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1}}}));
    // Coordinates in eighths, volume 1 and attenuation 3 as bytes.
    EXPECT_EQ(Signon(svc_spawnstaticsound),
              (std::vector<proto::Message>{{svc_spawnstaticsound, {0.0, 8.0, -4.5, 1, 255, 192}}}));
    // This list index is the 1 in the message above. The last two bytes there are volume 1 * 255 =
    // 255 and attenuation 3 * 64 = 192.
    EXPECT_STREQ(server_state.sound_names[1], "amb/wind.wav");
    // All of them are gone as entities.
    for (int e = 2; e < server_state.edict_count; e++)
        EXPECT_TRUE(EDICT_NUM(e)->is_free) << e;

    // A sound that is not registered writes nothing.
    const int before = server_state.signon.cursize;
    const float at[3] = {0, 0, 0};
    EXPECT_EQ(CaptureConsole([&] { ED_SpawnAmbientSound(at, "amb/none.wav", 1, 1); }), "no precache: amb/none.wav\n");
    // The signon size is unchanged, so not even the start of a message was written before the
    // sound's name was looked up.
    EXPECT_EQ(server_state.signon.cursize, before);
}

TEST_F(EntitySpawnTest, StaticAlphaFromTheAlphaField)
{
    WriteMap("maps/test.bsp", RoomMap({}, {}, {{"classname", "func_illusionary"}, {"alpha", "0.5"}}));
    WriteProgs(GameProgram({}, [](kit::ProgramBuilder& p) { p.OptionalField("alpha"); }));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Spawn();
    const auto walls = Signon(svc_spawnstatic_alpha);
    ASSERT_EQ(walls.size(), 1u);
    // 0.5 * 255 = 127.5, cut to 127 for the byte. The alpha is the last value of the message.
    EXPECT_EQ(walls[0].values.back(), proto::Value(127));
}

// The classes the engine drives itself: each brush entity is made a pusher or a trigger of
// its submodel's box, with the self-call in its function fields.
TEST_F(EntitySpawnTest, EngineDrivenClasses)
{
    // Expected state after the spawn. The kind is the number left in weapon_code, and hidden means
    // the entity ends with model number 0 in place of its brush model.
    struct Case {
        const char* classname;
        float motion, solid;
        bool hidden;
        bool think, touch;
        float kind;
        float think_time;
        int effect_code;
    } cases[] = {
        {"func_ladder", 7, 1, true, false, true, 0, 0, 0},
        {"func_healer", 7, 1, true, false, true, 1, 0, 0},
        {"func_ammo", 7, 1, true, false, true, 2, 0, 0},
        {"func_rotate", 7, 4, true, true, true, 3, 4, 0},
        {"func_forcefield", 7, 1, true, false, true, 4, 0, 0},
        {"func_pushable", 10, 3, false, false, true, 5, 0, 0},
        {"func_weakwall", 7, 4, false, false, true, 6, 0, 0},
        {"func_floormirror", 0, 1, true, false, true, 7, 0, 0},
        {"func_floor", 0, 1, true, false, true, 8, 0, 0},
        {"func_conveyor", 0, 1, true, false, true, 14, 0, 0},
        {"func_vehicle1", 7, 4, false, false, true, 15, 0, 55},
        {"func_floathing", 7, 4, false, false, false, 0, 0, 55},
        {"func_glass", 7, 4, false, false, false, 0, 0, 56},
        {"func_ice", 7, 4, false, false, false, 0, 0, 57},
        {"func_waterwall", 7, 4, false, false, false, 0, 0, 58},
    };
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classname);
        // The map is rewritten for each class, so every spawn has one brush entity of the class
        // under test.
        WriteMap("maps/test.bsp", RoomMap({}, {}, {{"classname", c.classname}, {"position", "0 0 8"}}));
        Spawn();
        Edict* ed = Find(c.classname);
        ASSERT_NE(ed, nullptr);
        const EntityFields* v = ED_Vars(ed);
        EXPECT_EQ(v->motion_kind, c.motion);
        EXPECT_EQ(v->solid_kind, c.solid);
        // Model 2 is the room's submodel "*1", the same number the wall has in the static entity
        // test.
        EXPECT_EQ(v->model_number, c.hidden ? 0 : 2);
        EXPECT_EQ(v->think, c.think ? PR_SELFCALL : 0);
        EXPECT_EQ(v->touch, c.touch ? PR_SELFCALL : 0);
        EXPECT_EQ(v->weapon_code, c.kind);
        EXPECT_EQ(v->think_time, c.think_time);
        EXPECT_EQ(ed->effect_code, c.effect_code);
        // The box of submodel 1, linked where the entity stands.
        const Model* m = Mod_FindSlot("*1");
        // box_min and box_max are relative to the entity, so they equal the submodel's bounds even
        // though the entity stands at z 8.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(v->box_min[i], m->mins[i]);
            EXPECT_EQ(v->box_max[i], m->maxs[i]);
        }
        // A non-null link shows that the entity was put into an area list, which it needs to be
        // found by touch and trace tests.
        EXPECT_NE(ed->area_link.prev, nullptr);
        if (!strcmp(c.classname, "func_vehicle1")) {
            EXPECT_EQ(v->move_direction[2], 8);
        }
        if (!strcmp(c.classname, "func_weakwall")) {
            // Spawning a weak wall also registers the glare model, although the wall itself does
            // not show it.
            EXPECT_GE(ModelIndexOf("progs/fx_glare.mdl"), 0);
        }
    }
}

TEST_F(EntitySpawnTest, EngineDrivenPointClasses)
{
    WriteMap("maps/test.bsp", RoomMap({{{"classname", "misc_fan"}, {"model_path", "progs/fx_fan.mdl"}},
                                       {{"classname", "decor_lasertoplayer"}},
                                       {{"classname", "misc_spark"}, {"position", "0 0 40"}},
                                       {{"classname", "traffic_gen1"}, {"model_path", "progs/fx_car.mdl"}}}));
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Spawn();
    const EntityFields* fan = ED_Vars(Find("misc_fan"));
    EXPECT_EQ(fan->model_number, ModelIndexOf("progs/fx_fan.mdl"));
    EXPECT_EQ(fan->solid_kind, SOLID_BOX);
    EXPECT_EQ(fan->think, PR_SELFCALL);
    EXPECT_EQ(fan->weapon_code, 11);
    EXPECT_EQ(fan->think_time, 4);

    const EntityFields* laser = ED_Vars(Find("decor_lasertoplayer"));
    EXPECT_EQ(laser->model_number, ModelIndexOf("progs/fx_laserbeam.mdl"));
    EXPECT_EQ(laser->solid_kind, 0);
    EXPECT_EQ(laser->weapon_code, 9);

    const EntityFields* spark = ED_Vars(Find("misc_spark"));
    EXPECT_EQ(spark->weapon_code, 12);
    EXPECT_EQ(spark->think, PR_SELFCALL);
    const auto statics = Signon(svc_spawnstatic);
    // The single static entity is the spark's glare; the other three classes write none.
    ASSERT_EQ(statics.size(), 1u);
    EXPECT_EQ(statics[0].values[0], proto::Value(ModelIndexOf("progs/fx_glare.mdl")));
    // Index 8 is the z of the origin: four leading values, then two per axis, so 4 + 2 * 2.
    EXPECT_EQ(statics[0].values[8], proto::Value(40.0));

    const EntityFields* car = ED_Vars(Find("traffic_gen1"));
    EXPECT_EQ(car->motion_kind, MOTION_FLY);
    EXPECT_EQ(car->weapon_code, 18);
}

// Entity text that does not hold blocks ends the program, on a dedicated server too.
TEST_F(EntitySpawnTest, MalformedEntityTextIsFatal)
{
    // In order: a word outside any block, a closing brace after a complete block, text that ends
    // inside a block, and a key with no value before the closing brace.
    struct Case {
        const char* text;
        const char* fatal;
    } cases[] = {
        {"junk", "ED_LoadFromFile: found junk when expecting {"},
        {"{ \"classname\" \"worldspawn\" } }", "ED_LoadFromFile: found } when expecting {"},
        {"{ \"classname\" \"worldspawn\"", "ED_ParseEntity: EOF without closing brace"},
        {"{ \"classname\" }", "ED_ParseEntity: closing brace without data"},
    };
    WriteProgs(GameProgram());
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    for (const Case& c : cases) {
        kit::Bytes map = RoomMap();
        // The extra byte takes in the terminating zero, since the entity lump is read as a C
        // string.
        kit::Bytes text(c.text, c.text + strlen(c.text) + 1);
        // The rest of the map stays valid, so the spawn gets as far as the entity text and fails
        // there with the message expected.
        kit::ReplaceLump(map, kit::kLumpEntities, text);
        WriteMap("maps/bad.bsp", map);
        EXPECT_FATAL(SpawnServer("bad"), c.fatal);
    }
}
