// The builtins that look into the world and act in it, on maps built by the kit: traces and
// sight, the search for a visible player, automatic aim, settling and turning, contents,
// sounds, the level change, spawn parameters and blast damage.
#include "test_world_fixture.h"

#include <cmath>
#include <limits>

#include "client/client.h"
#include "core/cmd.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/host_error.h"

namespace {

// A room 512 wide around the origin, floor at z 0, with a water pool and a wall across it at
// x 96 .. 112 that leaves no gap.
kit::Bytes WalledRoom()
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    map.Box({-200, -200, 0}, {-100, -100, 32}, kit::Contents::Water);
    map.Box({96, -256, 0}, {112, 256, 256});
    return map.Build();
}

class WorldBuiltinsTest : public BuiltinCalls<WorldTest> {
protected:
    std::vector<ClientSlot> slots;

    void SetUp() override
    {
        WorldTest::SetUp();
        command_buffer = {};
        Cbuf_Setup();
        slots.assign(4, ClientSlot{});
        server_session.clients = slots.data();
        server_session.level_change_queued = 0;
        client_session.state = 1;
    }
    void TearDown() override
    {
        server_session.clients = nullptr;
        server_session.maxclients = 1;
        teamplay.value = 0;
        sv_aim.value = 0;
        client_session = ClientSession{};
        WorldTest::TearDown();
    }

    // More client slots: their edicts come first in the array.
    void Clients(int count)
    {
        server_session.maxclients = count;
        if (server_state.edict_count < count + 1)
            server_state.edict_count = count + 1;
    }
    Edict* Client(int n, std::array<float, 3> at, float health = 100)
    {
        Edict* ed = EDICT_NUM(n);
        ed->is_free = 0;
        EntityFields* v = V(ed);
        for (int i = 0; i < 3; i++)
            v->position[i] = at[i];
        v->eye_offset[2] = 22;
        v->health_value = health;
        return ed;
    }
    void Self(Edict* ed) { pr_engine_globals->this_entity = ED_Ref(ed); }
    static std::string Queued()
    {
        return std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Traces and sight

TEST_F(WorldBuiltinsTest, TraceSegmentCopiesTheTraceIntoTheGlobals)
{
    UseWorld(WalledRoom());
    Edict* box = Box(SOLID_BOX, {0, 0, 64}, {-16, -16, -16}, {16, 16, 16});
    // Ignoring the world would pass over every entity the world owns.
    Edict* nobody = Box(SOLID_NONE, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false);
    V(box)->owner_entity = ED_Ref(box);
    const GameGlobals* g = pr_engine_globals;

    struct Case {
        std::array<float, 3> start, end;
        int kind;
        Edict* ignored;
        Edict* hit;  // null: the world
        float end_z;
    } cases[] = {
        {{0, 0, 200}, {0, 0, -100}, TRACE_NORMAL, nobody, box, 80},
        {{0, 0, 200}, {0, 0, -100}, TRACE_NORMAL, box, nullptr, 0},
        {{0, 0, 200}, {0, 0, -100}, TRACE_BSPONLY, nobody, nullptr, 0},
        {{0, 0, -50}, {0, 0, 100}, TRACE_NORMAL, box, nullptr, 100},
        {{-150, -150, 100}, {-150, -150, 10}, TRACE_NORMAL, nobody, nullptr, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start[2] << " kind " << c.kind);
        Call(16, {AV(c.start[0], c.start[1], c.start[2]), AV(c.end[0], c.end[1], c.end[2]), AF((float)c.kind),
                  AE(c.ignored)});
        const trace tr = Line(c.start, c.end, c.kind, c.ignored);
        EXPECT_EQ(g->tr_all_solid, (float)tr.all_solid);
        EXPECT_EQ(g->tr_start_solid, (float)tr.start_solid);
        EXPECT_EQ(g->tr_fraction, tr.fraction);
        EXPECT_EQ(Vec(g->tr_end), Vec(tr.end));
        EXPECT_EQ(Vec(g->tr_normal), Vec(tr.normal));
        EXPECT_EQ(g->tr_plane_distance, tr.plane_distance);
        EXPECT_EQ(g->tr_in_open, (float)tr.in_open);
        EXPECT_EQ(g->tr_in_water, (float)tr.in_water);
        EXPECT_EQ(g->tr_entity, ED_Ref(c.hit ? c.hit : World()));
        EXPECT_NEAR(g->tr_end[2], c.end_z, 0.05f);
    }
    // Through the water pool: in water and in the open.
    Call(16, {AV(-150, -150, 100), AV(-150, -150, 10), AF(0), AE(nobody)});
    EXPECT_EQ(g->tr_in_water, 1);
    EXPECT_EQ(g->tr_in_open, 1);
    // From inside the floor: started in solid.
    Call(16, {AV(0, 0, -50), AV(0, 0, 100), AF(0), AE(box)});
    EXPECT_EQ(g->tr_start_solid, 1);
}

// A line game logic traces towards infinity (or from a point that is not a number) goes
// nowhere: stuck where it starts, in the world.
TEST_F(WorldBuiltinsTest, TraceSegmentOfNonFinitePointsGoesNowhere)
{
    UseWorld(WalledRoom());
    Box(SOLID_BOX, {0, 0, 64}, {-16, -16, -16}, {16, 16, 16});
    const GameGlobals* g = pr_engine_globals;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::array<float, 3> start, end;
    } cases[] = {
        {{0, 0, 200}, {0, 0, -inf}},
        {{0, 0, 200}, {nan, 0, 0}},
        {{inf, 0, 200}, {0, 0, -100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start[0] << " " << c.end[0] << " " << c.end[2]);
        Call(16, {AV(c.start[0], c.start[1], c.start[2]), AV(c.end[0], c.end[1], c.end[2]), AF(0), AE(World())});
        EXPECT_EQ(g->tr_all_solid, 1);
        EXPECT_EQ(g->tr_start_solid, 1);
        EXPECT_EQ(g->tr_fraction, 0);
        EXPECT_EQ(memcmp(g->tr_end, c.start.data(), sizeof g->tr_end), 0);
        EXPECT_EQ(g->tr_entity, ED_Ref(World()));
    }
}

TEST_F(WorldBuiltinsTest, EntitiesSeeAlongClearBspLines)
{
    UseWorld(WalledRoom());
    Edict* viewer = Box(SOLID_SLIDE, {-50, 50, 50}, {-16, -16, -24}, {16, 16, 32});
    Edict* near = Box(SOLID_SLIDE, {50, 50, 50}, {-16, -16, -24}, {16, 16, 32});
    Edict* behind_wall = Box(SOLID_SLIDE, {200, 50, 50}, {-16, -16, -24}, {16, 16, 32});
    Edict* in_pool = Box(SOLID_SLIDE, {-150, -150, 16}, {-4, -4, -4}, {4, 4, 4});
    Edict* blocker = Box(SOLID_BOX, {0, 50, 50}, {-8, -8, -8}, {8, 8, 8});  // boxes do not block sight
    (void)blocker;

    struct Case {
        Edict* target;
        float seen;
    } cases[] = {{near, 1}, {behind_wall, 0}, {in_pool, 0}};  // the pool: both open and water crossed
    for (const Case& c : cases) {
        Call(100, {AE(c.target), AE(viewer)});
        EXPECT_EQ(Float(), c.seen) << NUM_FOR_EDICT(c.target);
        Self(viewer);
        Call(101, {AE(c.target)});
        EXPECT_EQ(Float(), c.seen) << NUM_FOR_EDICT(c.target);
    }
}

// Two sealed rooms: no leaf of one sees a leaf of the other.
TEST_F(WorldBuiltinsTest, VisibleClientFollowsTheCheckClientsRow)
{
    kit::MapBuilder map(29);
    map.Room({-512, -256, 0}, {-16, 256, 256});
    map.Room({16, -256, 0}, {512, 256, 256});
    UseWorld(map.Build());
    Edict* player = Client(1, {-200, 0, 24});
    Edict* monster_a = Box(SOLID_SLIDE, {-300, 100, 24}, {-16, -16, -24}, {16, 16, 32});
    Edict* monster_b = Box(SOLID_SLIDE, {300, 100, 24}, {-16, -16, -24}, {16, 16, 32});
    V(monster_a)->eye_offset[2] = 22;
    V(monster_b)->eye_offset[2] = 22;

    // The first call of a map chooses the check client.
    Self(monster_a);
    Call(17);
    EXPECT_EQ(Entity(), player);
    EXPECT_EQ(server_state.check_client, 1);
    EXPECT_EQ(server_state.check_client_time, server_state.time);
    Self(monster_b);
    Call(17);
    EXPECT_EQ(Entity(), World());

    // The row is the one of where the client stood when it was chosen, for 0.1 s.
    V(player)->position[0] = 200;
    server_state.time += 0.0625;
    Call(17);
    EXPECT_EQ(Entity(), World());
    server_state.time += 0.0625;
    Call(17);
    EXPECT_EQ(Entity(), player);
    Self(monster_a);
    Call(17);
    EXPECT_EQ(Entity(), World());

    // A dead or freed check client is never seen.
    Self(monster_b);
    V(player)->health_value = 0;
    Call(17);
    EXPECT_EQ(Entity(), World());
    V(player)->health_value = 1;
    player->is_free = 1;
    Call(17);
    EXPECT_EQ(Entity(), World());
}

TEST_F(WorldBuiltinsTest, NextCheckClientWalksToALiveTargetOrBackToTheLast)
{
    UseWorld(WalledRoom());
    Clients(4);
    Client(1, {0, 0, 24});
    V(Client(2, {0, 0, 24}))->flag_bits = (float)(FLAG_NOTARGET | FLAG_ON_GROUND);
    Client(3, {0, 0, 24}, 0);
    Client(4, {0, 0, 24})->is_free = 1;

    struct Case {
        int last, chosen;
    } cases[] = {
        {1, 1},   // 2 not a target, 3 dead, 4 free: back to the last
        {4, 1},   // after the last slot the walk starts at 1
        {0, 1},   // clamped to 1
        {99, 1},  // clamped to 4
        {2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PF_NextCheckClient(c.last), c.chosen) << c.last;
    V(EDICT_NUM(3))->health_value = 10;
    EXPECT_EQ(PF_NextCheckClient(1), 3);
    EXPECT_EQ(PF_NextCheckClient(3), 1);
    // With nobody to find, the walk still stops at the last.
    V(EDICT_NUM(1))->health_value = 0;
    V(EDICT_NUM(3))->health_value = 0;
    EXPECT_EQ(PF_NextCheckClient(2), 2);
}

TEST_F(WorldBuiltinsTest, AutoAimTakesTheStraightHitOrTheBestTargetAboveSvAim)
{
    UseWorld(WalledRoom());
    Edict* shooter = Box(SOLID_SLIDE, {-200, 0, 24}, {-16, -16, -24}, {16, 16, 32});
    float* forward = pr_engine_globals->dir_forward;
    forward[0] = 1;
    forward[1] = forward[2] = 0;
    const std::array<float, 3> straight = {1, 0, 0};

    // Off the line of fire: the search alone could choose it.
    Edict* aside = Box(SOLID_SLIDE, {0, 60, 44}, {-16, -16, -16}, {16, 16, 16});
    V(aside)->damage_mode = 2;
    sv_aim.value = 1000;  // the default: no dot product of unit vectors reaches it
    Call(44, {AE(shooter), AF(600)});
    EXPECT_EQ(Vector(), straight);

    sv_aim.value = 0.9f;
    Call(44, {AE(shooter), AF(600)});
    std::array<float, 3> aim = Vector();
    // Along forward by the target's distance, with its height difference.
    const float length = std::sqrt(200.0f * 200.0f + 20.0f * 20.0f);
    EXPECT_NEAR(aim[0], 200 / length, 1e-6);
    EXPECT_EQ(aim[1], 0);
    EXPECT_NEAR(aim[2], 20 / length, 1e-6);

    // Teamplay: the shooter's own team is not aimed at.
    teamplay.value = 1;
    V(shooter)->team_number = 3;
    V(aside)->team_number = 3;
    Call(44, {AE(shooter), AF(600)});
    EXPECT_EQ(Vector(), straight);
    V(aside)->team_number = 4;
    Call(44, {AE(shooter), AF(600)});
    EXPECT_NEAR(Vector()[2], 20 / length, 1e-6);

    // An aimable entity straight ahead: forward, whatever sv_aim says.
    teamplay.value = 0;
    Edict* ahead = Box(SOLID_SLIDE, {0, 0, 44}, {-16, -16, -16}, {16, 16, 16});
    V(ahead)->damage_mode = 2;
    Call(44, {AE(shooter), AF(600)});
    EXPECT_EQ(Vector(), straight);
}

// ---------------------------------------------------------------------------------------
// Movement and contents

TEST_F(WorldBuiltinsTest, SettleOnFloorDropsAtMost256Units)
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 1024});
    UseWorld(map.Build());
    Edict* ed = Box(SOLID_SLIDE, {0, 0, 100}, {-16, -16, -24}, {16, 16, 32});
    V(ed)->flag_bits = (float)FLAG_FLYING;
    V(ed)->standing_on = -1;
    Self(ed);
    Call(34);
    EXPECT_EQ(Float(), 1);
    EXPECT_NEAR(V(ed)->position[2], 24, 0.05f);
    EXPECT_EQ(V(ed)->flag_bits, (float)(FLAG_FLYING | FLAG_ON_GROUND));
    EXPECT_EQ(V(ed)->standing_on, 0);
    EXPECT_NEAR(V(ed)->abs_box_min[2], V(ed)->position[2] - 24 - 1, 0.05f);  // linked again

    // Nothing within reach, or stuck in solid: nothing moves.
    for (float z : {600.0f, -500.0f}) {
        V(ed)->position[2] = z;
        V(ed)->flag_bits = 0;
        Call(34);
        EXPECT_EQ(Float(), 0) << z;
        EXPECT_EQ(V(ed)->position[2], z);
        EXPECT_EQ(V(ed)->flag_bits, 0);
    }
}

TEST_F(WorldBuiltinsTest, TurnTowardIdealYaw)
{
    Edict* ed = Box(SOLID_NONE, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false);
    Self(ed);
    struct Case {
        float yaw, ideal, speed, expected;
    } cases[] = {
        // Angles on the 65536-step grid, so that wrapping keeps them exact.
        {45, 90, 11.25f, 56.25f},      {45, 22.5f, 5.625f, 39.375f},
        {348.75f, 11.25f, 45, 11.25f},  // across 0 the short way
        {11.25f, 348.75f, 5.625f, 5.625f},
        {0, 180, 360, 180},            {720, 90, 11.25f, 11.25f},
        {-270, 90, 5, -270},  // already facing the ideal yaw once wrapped: left alone
        {101.25f, 90, 22.5f, 90},
    };
    for (const Case& c : cases) {
        V(ed)->angles[1] = c.yaw;
        V(ed)->yaw_target = c.ideal;
        V(ed)->yaw_rate = c.speed;
        Call(49);
        EXPECT_EQ(V(ed)->angles[1], c.expected) << c.yaw << " to " << c.ideal;
    }
}

TEST_F(WorldBuiltinsTest, ContentsAtAPoint)
{
    UseWorld(WalledRoom());
    struct Case {
        std::array<float, 3> point;
        float contents;
    } cases[] = {{{0, 0, 100}, -1}, {{-150, -150, 16}, -3}, {{100, 0, 100}, -2}, {{0, 0, -5}, -2}};
    for (const Case& c : cases) {
        Call(41, {AV(c.point[0], c.point[1], c.point[2])});
        EXPECT_EQ(Float(), c.contents) << c.point[0];
    }
}

// ---------------------------------------------------------------------------------------
// Sound

TEST_F(WorldBuiltinsTest, SoundChannelsAndVolumes)
{
    struct Case {
        float channel, volume;
        int channel_used, volume_used;
    } cases[] = {
        {0, 1, 0, 255},   {9, 0.5f, 1, 127},  {8, 0, 0, 0},     {7.9f, 2, 7, 254},  // 510 modulo 256
        {-1, -1, -1, -255},  // the sign of the dividend stays
        {1e30f, 1e30f, 7, 255},  // clamped before the conversion
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PF_SoundChannel(c.channel), c.channel_used) << c.channel;
        EXPECT_EQ(PF_SoundVolume(c.volume), c.volume_used) << c.volume;
    }
}

TEST_F(WorldBuiltinsTest, SoundAttenuationOutsideItsRangeIsFatal)
{
    UseWorld(WalledRoom());
    Edict* ed = Box(SOLID_BOX, {0, 0, 24}, {-8, -8, -8}, {8, 8, 8});
    Clients(2);  // networked
    EXPECT_FATAL(Call(8, {AE(ed), AF(0), AS("misc/bell.wav"), AF(1), AF(4.5f)}), "SV_StartSound: attenuation = 4.500000");
    Clients(1);  // the direct path
    EXPECT_FATAL(Call(8, {AE(ed), AF(0), AS("misc/bell.wav"), AF(1), AF(-1)}), "S_StartSound: attenuation = -1.000000");
}

TEST_F(WorldBuiltinsTest, TheDirectPathPlaysOnlyPrecachedSounds)
{
    UseWorld(WalledRoom());
    Edict* ed = Box(SOLID_BOX, {0, 0, 24}, {-8, -8, -8}, {8, 8, 8});
    static char empty[] = "";
    const int32_t bell = Text("misc/bell.wav");
    server_state.sound_names[0] = empty;
    server_state.sound_names[1] = PR_GetString(bell);
    const std::string out = CaptureConsole([&] {
        Call(8, {AE(ed), AF(1), AS("misc/bell.wav"), AF(1), AF(1)});
        Call(8, {AE(ed), AF(1), AS("misc/gong.wav"), AF(1), AF(1)});
        Call(8, {AE(ed), AF(1), AS(""), AF(1), AF(1)});  // entry 0 is never a sound
    });
    EXPECT_EQ(out, "S_StartSound: misc/gong.wav not precacheed\nS_StartSound:  not precacheed\n");
    server_state.sound_names[0] = server_state.sound_names[1] = nullptr;
}

// ---------------------------------------------------------------------------------------
// Levels, clients and combat

TEST_F(WorldBuiltinsTest, LevelChangeIsQueuedOncePerLevel)
{
    Call(70, {AS("e1m2")});
    Call(70, {AS("e1m3")});
    EXPECT_EQ(Queued(), "changelevel e1m2\n");
    EXPECT_EQ(server_session.level_change_queued, 1);
}

TEST_F(WorldBuiltinsTest, LevelChangeRefusesNamesThatWouldChangeTheCommand)
{
    for (const char* name : {"e1m2;quit", "e1m2\nquit", "two words", "'e1m2", "e1m2\"", "", "e1\x01m2"}) {
        const std::string out = CaptureConsole([&] { Call(70, {AS(name)}); });
        EXPECT_EQ(out, std::string("PF_QueueLevelChange: refused the map name \"") + name + "\"\n");
        EXPECT_EQ(Queued(), "");
        EXPECT_EQ(server_session.level_change_queued, 0);
    }
    Call(70, {AS("start")});
    EXPECT_EQ(Queued(), "changelevel start\n");
}

TEST_F(WorldBuiltinsTest, SpawnParmsComeFromTheClientsSlot)
{
    Clients(2);
    for (int i = 0; i < SV_NUM_LEVEL_PARMS; i++)
        slots[1].level_parms[i] = (float)(i + 1) * 1.5f;
    Call(78, {AE(EDICT_NUM(2))});
    for (int i = 0; i < SV_NUM_LEVEL_PARMS; i++)
        EXPECT_EQ(pr_engine_globals->level_parm[i], (float)(i + 1) * 1.5f) << i;

    server_state.edict_count = 4;
    for (int n : {0, 3}) {
        const std::string out = CaptureConsole([&] {
            EXPECT_EQ(HostErrorOf([&] { Call(78, {AE(EDICT_NUM(n))}); }), "Program error");
        });
        EXPECT_NE(out.find("Entity is not a client\n"), std::string::npos) << out;
    }
}

TEST_F(WorldBuiltinsTest, RadiusDamageCallsTheFunctionForEveryEntityItReaches)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    map.Box({-100, -256, 0}, {-90, 256, 256});  // a wall on the west side
    UseWorld(map.Build());
    Edict* inflictor = Box(SOLID_NONE, {0, 0, 32}, {0, 0, 0}, {0, 0, 0});
    Edict* attacker = Box(SOLID_SLIDE, {50, 0, 32}, {-8, -8, -8}, {8, 8, 8});
    Edict* near = Box(SOLID_SLIDE, {100, 0, 32}, {-8, -8, -8}, {8, 8, 8});
    Edict* shambler = Box(SOLID_SLIDE, {0, 80, 32}, {-8, -8, -8}, {8, 8, 8});
    V(shambler)->classname = Text("monster_shambler");
    // Clear of the wall by more than the 16 units hull 1 grows it by.
    Edict* walled = Box(SOLID_SLIDE, {-140, 0, 32}, {-8, -8, -8}, {8, 8, 8});
    Edict* far = Box(SOLID_SLIDE, {141, 0, 32}, {-8, -8, -8}, {8, 8, 8});  // beyond damage + 40
    Self(inflictor);

    struct Hit {
        int target, inflictor, attacker;
        float points;
    };
    static std::vector<Hit> hits;
    hits.clear();
    hook = [] {
        hits.push_back({NUM_FOR_EDICT(PR_ParamEdict(0)), NUM_FOR_EDICT(PR_ParamEdict(1)),
                        NUM_FOR_EDICT(PR_ParamEdict(2)), PR_ParamFloat(3)});
    };
    for (Edict* ed : {attacker, near, shambler, walled, far})
        V(ed)->chain_link = -1;

    const std::string out = CaptureConsole(
        [&] { Call(103, {AE(inflictor), AE(attacker), AF(100), AE(World()), AF((float)touch_function)}); });
    const int a = NUM_FOR_EDICT(attacker), i = NUM_FOR_EDICT(inflictor);
    const std::vector<std::array<float, 4>> expected = {
        {(float)a, (float)i, (float)a, 37},                   // 100 - 50 / 2, halved for the attacker
        {(float)NUM_FOR_EDICT(near), (float)i, (float)a, 50},
        {(float)NUM_FOR_EDICT(shambler), (float)i, (float)a, 30},  // 60, halved for the shambler
    };
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t k = 0; k < hits.size(); k++) {
        EXPECT_EQ(hits[k].target, expected[k][0]) << k;
        EXPECT_EQ(hits[k].inflictor, expected[k][1]) << k;
        EXPECT_EQ(hits[k].attacker, expected[k][2]) << k;
        EXPECT_EQ(hits[k].points, expected[k][3]) << k;
    }
    const std::string line = "T_Damage " + std::to_string((float)touch_function) + "\n";
    EXPECT_EQ(out, line + line + line);

    // Everything within reach is chained, damaged or not; the rest is left alone.
    EXPECT_EQ(V(attacker)->chain_link, 0);
    EXPECT_EQ(V(near)->chain_link, ED_Ref(attacker));
    EXPECT_EQ(V(shambler)->chain_link, ED_Ref(near));
    EXPECT_EQ(V(walled)->chain_link, ED_Ref(shambler));
    EXPECT_EQ(V(far)->chain_link, -1);
    EXPECT_EQ(V(inflictor)->chain_link, 0);
    hook = nullptr;
}
