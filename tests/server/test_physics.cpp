// The physics frame: the motion-kind dispatch and its refusals, think times, the velocity
// clamp, gravity with the entity's own scale, impact touches, the fly move's floors, the
// walking move's step-up with its limits and its step-down, the liquid level, unsticking,
// and a walking player's speed and touches over whole frames.
#include "physics_fixture.h"

#include <cmath>

#include "core/mathlib.h"
#include "support/fatal.h"

TEST_F(PhysicsTest, VelocityClamp)
{
    StartPhysics();
    Edict* ed = Thing(0, 0, 64, 0, 0);
    struct Case {
        float velocity[3];
        float position_x;
        float expected[3];
        const char* shown;
    };
    const Case cases[] = {
        {{3000, 0, 0}, 1, {2000, 0, 0}, ""},
        {{2000, 2000, 0}, 1, {1414.2136f, 1414.2136f, 0}, ""},
        {{-1000, 1000, 1000}, 1, {-1000, 1000, 1000}, ""},  // a little below the cap: kept
        {{NAN, 5, 0}, 1, {0, 5, 0}, "Got a NaN velocity on maps/test.bsp\n"},
        {{0, -INFINITY, 0}, 1, {0, 0, 0}, "Got a NaN velocity on maps/test.bsp\n"},
        {{1, 2, 3}, INFINITY, {1, 2, 3}, "Got a NaN origin on maps/test.bsp\n"},
    };
    for (const Case& c : cases) {
        EntityFields* v = ED_Vars(ed);
        for (int i = 0; i < 3; i++)
            v->linear_velocity[i] = c.velocity[i];
        v->position[0] = c.position_x;
        const std::string shown = CaptureConsole([&] { SV_ClampVelocity(ed); });
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v->linear_velocity[i], c.expected[i], 0.001) << c.velocity[0] << " " << i;
        EXPECT_EQ(v->position[0], std::isfinite(c.position_x) ? c.position_x : 0);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(PhysicsTest, GravityScaleOfTheEntity)
{
    StartPhysics({}, {"gravity"});
    Edict* ed = Thing(0, 0, 64, 0, 0);
    const struct {
        float scale;
        float fall;
    } cases[] = {{0.5f, -40}, {0, -80}, {2, -160}};
    for (const auto& c : cases) {
        Optional(ed, pr_optional_fields.gravity)->f = c.scale;
        ED_Vars(ed)->linear_velocity[2] = 0;
        SV_ApplyGravity(ed);
        EXPECT_FLOAT_EQ(ED_Vars(ed)->linear_velocity[2], c.fall) << c.scale;
    }
}

TEST_F(PhysicsTest, GravityWithoutTheField)
{
    StartPhysics();
    ASSERT_EQ(pr_optional_fields.gravity, 0);
    Edict* ed = Thing(0, 0, 64, 0, 0);
    SV_ApplyGravity(ed);
    EXPECT_FLOAT_EQ(ED_Vars(ed)->linear_velocity[2], -80);
}

TEST_F(PhysicsTest, ThinkTimes)
{
    StartPhysics();
    Edict* ed = Thing(0, 0, 64, 0, 0);
    float seen = -1;
    hook = [&] { seen = pr_engine_globals->game_time; };
    server_state.time = 10;
    struct Case {
        float think_time;
        bool runs;
        float game_time;
    };
    const Case cases[] = {
        {10.05f, true, 10.05f},  // within this frame: at its own time
        {10.09375f, true, 10.09375f},  // near the frame's end
        {9.0f, true, 10.0f},     // late: at the server time
        {10.2f, false, 0},
        {0, false, 0},
        {-1, false, 0},
    };
    for (const Case& c : cases) {
        EntityFields* v = ED_Vars(ed);
        v->think = FunctionNumber("note");
        v->think_time = c.think_time;
        seen = -1;
        EXPECT_EQ(SV_ThinkIfDue(ed), 1) << c.think_time;
        EXPECT_EQ(seen != -1, c.runs) << c.think_time;
        if (c.runs) {
            EXPECT_FLOAT_EQ(seen, c.game_time) << c.think_time;
            EXPECT_EQ(v->think_time, 0) << c.think_time;
        } else {
            EXPECT_EQ(v->think_time, c.think_time);
        }
    }

    // A think that frees its entity: 0, and the frame leaves the entity alone.
    hook = [&] { ED_Release(ed); };
    ED_Vars(ed)->think_time = 10;
    EXPECT_EQ(SV_ThinkIfDue(ed), 0);
    hook = nullptr;
}

// Kinds without a motion of their own end the game (on a server with a local client; a
// dedicated server takes any game error as fatal); a player's ends the program.
TEST_F(PhysicsTest, BadMotionKinds)
{
    StartServer({}, kLookFields, HookedFunctions);
    if (IsSkipped())
        return;
    for (float kind : {1.0f, 2.0f, 16.0f, 17.0f, 18.0f, 20.0f, -1.0f}) {
        SpawnServer("test");
        Thing(0, 0, 64, kind, 0);
        EXPECT_EQ(HostErrorOf([] { SV_Physics(); }), "SV_Physics: bad movetype " + std::to_string((int)kind)) << kind;
        EXPECT_EQ(server_state.active, 0);
    }
    SpawnServer("test");
    ClientSlot* slot = Join(0);
    PlayerBox(slot->edict, 0, 0, 24);
    ED_Vars(slot->edict)->motion_kind = 4;
    EXPECT_FATAL(SV_Physics_client(slot->edict, 1), "SV_Physics_client: bad movetype 4");
}

// The kinds this frame drives itself move their entities; the others wait for their own
// motions.
TEST_F(PhysicsTest, FrameAdvancesTheClockAndWalksEntities)
{
    StartPhysics();
    server_state.time = 3;
    Edict* walker = Thing(0, 0, 64, 3, 2);
    ED_Vars(walker)->linear_velocity[0] = 100;
    SV_Physics();
    EXPECT_DOUBLE_EQ(server_state.time, 3.1);
    const EntityFields* v = ED_Vars(walker);
    EXPECT_FLOAT_EQ(v->position[0], 10);
    EXPECT_FLOAT_EQ(v->linear_velocity[2], -80);
    // Filed again where it went, though it met nothing.
    EXPECT_FLOAT_EQ(v->abs_box_min[0], 10 - 8 - 1);
    EXPECT_FLOAT_EQ(v->abs_box_max[0], 10 + 8 + 1);
}

// A walking entity that is not a player has its velocity checked as a player's is: a value
// that is no number is reported and cleared, not walked with.
TEST_F(PhysicsTest, AWalkersBadVelocityIsClearedNotWalked)
{
    StartPhysics();
    const float bad[][3] = {{NAN, 0, 0}, {0, INFINITY, 0}, {0, 0, -INFINITY}};
    for (const auto& velocity : bad) {
        Edict* walker = Thing(0, 0, 64, 3, 2);
        EntityFields* v = ED_Vars(walker);
        for (int i = 0; i < 3; i++)
            v->linear_velocity[i] = velocity[i];
        FatalTrap fatal;
        const std::string shown = CaptureConsole([] { SV_Physics(); });
        EXPECT_EQ(shown, "Got a NaN velocity on maps/test.bsp\n");
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(std::isfinite(v->linear_velocity[i]) && std::isfinite(v->position[i])) << i;
        ED_Release(walker);
    }
}

TEST_F(PhysicsTest, HopTurnsIntoAWalk)
{
    StartPhysics();
    ClientSlot* slot = Join(0);
    struct Case {
        float pitch, jump;
        float expected[3];
    };
    const Case cases[] = {{20, 1, {50, 25, 200}}, {5, 1, {50, 25, 5}}, {-15, 1, {50, 25, -150}}, {20, 0, {100, 50, 0}}};
    for (const Case& c : cases) {
        PlayerBox(slot->edict, 0, 0, 128);
        EntityFields* v = ED_Vars(slot->edict);
        v->motion_kind = 19;
        v->angles[0] = c.pitch;
        v->jump_button = c.jump;
        v->linear_velocity[0] = 100;
        v->linear_velocity[1] = 50;
        SV_Physics_client(slot->edict, 1);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(v->linear_velocity[i], c.expected[i]) << c.pitch << " " << c.jump << " " << i;
        EXPECT_EQ(v->motion_kind, 3);
    }
}

TEST_F(PhysicsTest, ImpactTouchesMoverFirst)
{
    StartPhysics();
    Edict* mover = Thing(0, 0, 64, 5, 2);
    Edict* hit = Thing(40, 0, 64, 0, 2);
    ED_Vars(mover)->touch = FunctionNumber("touch_a");
    ED_Vars(hit)->touch = FunctionNumber("touch_b");
    ED_Vars(mover)->linear_velocity[0] = 400;
    std::vector<std::pair<Edict*, Edict*>> touches;
    hook = [&] {
        touches.push_back({ED_TryRef(pr_engine_globals->this_entity), ED_TryRef(pr_engine_globals->other_entity)});
    };
    pr_engine_globals->this_entity = 123 * server_edict_size;
    pr_engine_globals->other_entity = 45 * server_edict_size;
    const int blocked = SV_FlyMove(mover, kFrame, nullptr);
    hook = nullptr;
    EXPECT_EQ(blocked, 2);
    EXPECT_EQ(touches, (std::vector<std::pair<Edict*, Edict*>>{{mover, hit}, {hit, mover}}));
    EXPECT_EQ(pr_engine_globals->this_entity, 123 * server_edict_size) << "restored";
    EXPECT_EQ(pr_engine_globals->other_entity, 45 * server_edict_size);
    EXPECT_NEAR(ED_Vars(mover)->position[0], 40 - 16, 0.05);

    // A touch of an entity that is not solid does not run.
    ED_Vars(hit)->solid_kind = 0;
    SV_ImpactTouch(hit, mover);
    EXPECT_EQ(touches.size(), 2u);
}

// Landing stands the entity on what it hit and keeps its speed along the floor, also while
// the floor's touch function runs: the player's friction belongs to its move, not to the
// fly move.
TEST_F(PhysicsTest, FlyMoveLandsWithoutChangingTheSpeed)
{
    StartPhysics();
    for (bool on_a_box : {false, true}) {
        Edict* ed = Thing(0, 0, on_a_box ? 40 : 20, 6, 2);
        Edict* box = on_a_box ? Thing(0, 0, 8, 0, 2) : nullptr;
        float seen = -1;
        if (box) {
            ED_Vars(box)->touch = FunctionNumber("touch_b");
            hook = [&] { seen = ED_Vars(ed)->linear_velocity[0]; };
        }
        EntityFields* v = ED_Vars(ed);
        v->linear_velocity[0] = 100;
        v->linear_velocity[2] = -300;
        const int blocked = SV_FlyMove(ed, kFrame, nullptr);
        hook = nullptr;
        EXPECT_EQ(blocked, 1) << on_a_box;
        EXPECT_TRUE(PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND) << on_a_box;
        EXPECT_EQ(v->standing_on, box ? ED_Ref(box) : 0) << on_a_box;
        EXPECT_FLOAT_EQ(v->linear_velocity[0], 100) << on_a_box;
        EXPECT_FLOAT_EQ(v->linear_velocity[2], 0) << on_a_box;
        EXPECT_NEAR(v->position[2], on_a_box ? 24 : 8, 0.05) << on_a_box;
        EXPECT_GT(v->position[0], 0) << on_a_box;
        if (box) {
            EXPECT_FLOAT_EQ(seen, 100) << "what the floor's touch sees";
        }
        ED_Release(ed);
    }
}

TEST_F(PhysicsTest, SlideAlongAPlane)
{
    const float in[3] = {100, 0, -50};
    struct Case {
        float normal[3];
        int blocked;
        float out[3];
    };
    const Case cases[] = {
        {{0, 0, 1}, 1, {100, 0, 0}},
        {{-1, 0, 0}, 2, {0, 0, -50}},
        {{0, 0, -1}, 0, {100, 0, 0}},
        {{-0.6f, 0, 0.8f}, 1, {100 - 0.6f * 100, 0, -50 + 0.8f * 100}},
    };
    for (const Case& c : cases) {
        float out[3];
        EXPECT_EQ(SV_SlideVelocity(in, c.normal, out, 1), c.blocked);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], c.out[i], 0.001) << i;
    }
    // What is left below a tenth of a unit a second is nothing.
    const float slow[3] = {0.05f, 5, 0};
    const float wall[3] = {0, -1, 0};
    float out[3];
    SV_SlideVelocity(slow, wall, out, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

// A walking player 1 unit short of a step, moving toward it at 320 for one frame.
TEST_F(PhysicsTest, StepUpAtTheLimit)
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Box({64, -256, 0}, {256, -32, 18});  // south lane: a step of sv_stepheight
    map.Box({64, 32, 0}, {256, 256, 19});    // north lane: one unit more
    StartPhysics(map.Build());
    ClientSlot* slot = Join(0);

    struct Case {
        const char* what;
        float y;
        bool on_ground;
        float nostep, jumpstep;
        bool climbs;
    };
    const Case cases[] = {
        {"18 units", -144, true, 0, 1, true},
        {"19 units", 144, true, 0, 1, false},
        {"sv_nostep", -144, true, 1, 1, false},
        {"airborne with sv_jumpstep", -144, false, 0, 1, true},
        {"airborne without sv_jumpstep", -144, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        PlayerBox(slot->edict, 47, c.y, 24);
        EntityFields* v = ED_Vars(slot->edict);
        v->flag_bits = (float)(FLAG_CLIENT | (c.on_ground ? FLAG_ON_GROUND : 0));
        v->linear_velocity[0] = 320;  // level: only the step-down finds the ground
        sv_nostep.value = c.nostep;
        sv_jumpstep.value = c.jumpstep;
        SV_WalkStep(slot->edict);
        if (c.climbs) {
            EXPECT_NEAR(v->position[0], 47 + 32, 0.05) << c.what;
            EXPECT_NEAR(v->position[2], 24 + 18, 0.05) << c.what;
            EXPECT_TRUE(PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND) << c.what << ": standing on the step";
            EXPECT_EQ(v->standing_on, 0) << c.what;
        } else {
            EXPECT_NEAR(v->position[0], 48, 0.05) << c.what;
            EXPECT_NEAR(v->position[2], 24, 0.05) << c.what;
        }
    }
    sv_nostep.value = 0;
    sv_jumpstep.value = 1;
}

// Over a low barrier: with floor behind it the step lands there; over a pit the step is
// taken back and the plain move, stopped at the barrier, stands.
TEST_F(PhysicsTest, StepDownNeedsAFloor)
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, -128}, {256, 256, 256});
    map.Box({-256, -256, -128}, {64, 256, 0});   // the floor up to the barrier
    map.Box({64, -256, -128}, {68, 256, 10});    // the barrier
    map.Box({68, 32, -128}, {256, 256, 0});      // north: floor again behind it; south: a pit
    StartPhysics(map.Build());
    ClientSlot* slot = Join(0);
    for (float y : {144.0f, -144.0f}) {
        PlayerBox(slot->edict, 47, y, 24);
        EntityFields* v = ED_Vars(slot->edict);
        v->linear_velocity[0] = 500;
        v->linear_velocity[2] = -80;  // one frame of gravity
        SV_WalkStep(slot->edict);
        if (y > 0) {
            EXPECT_NEAR(v->position[0], 97, 0.05) << "over the floor";
            EXPECT_NEAR(v->position[2], 24, 0.05);
        } else {
            EXPECT_NEAR(v->position[0], 48, 0.05) << "over the pit";
            EXPECT_NEAR(v->position[2], 24, 0.05);
        }
    }
}

// A player walking with the forward key held for many frames: its speed settles at
// sv_maxspeed and stays there.
TEST_F(PhysicsTest, WalkingSpeedSettlesAtTheMaximum)
{
    kit::MapBuilder map(29);
    map.Room({-1024, -128, 0}, {1024, 128, 256});
    StartPhysics(map.Build());
    ClientSlot* slot = Join(0);
    PlayerBox(slot->edict, -900, 0, 24);
    EntityFields* v = ED_Vars(slot->edict);
    float fastest = 0;
    for (int frame = 0; frame < 30; frame++) {
        Wire w;
        Serve(slot, MoveBytes(w, (float)server_state.time, {0, 0, 0}, 400, 0, 0));
        SV_Physics();
        const float speed = sqrtf(v->linear_velocity[0] * v->linear_velocity[0] +
                                  v->linear_velocity[1] * v->linear_velocity[1]);
        fastest = std::max(fastest, speed);
    }
    EXPECT_NEAR(v->linear_velocity[0], 320, 0.01);
    EXPECT_NEAR(fastest, 320, 0.01);
    EXPECT_NEAR(v->position[0], -900 + 30 * 32, 0.5);
    EXPECT_NEAR(v->position[2], 24, 0.05);
    EXPECT_TRUE(PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND);
}

// A walking player inside a trigger: the trigger's touch runs once a frame.
TEST_F(PhysicsTest, WalkingPlayerTouchesTriggersOncePerFrame)
{
    StartPhysics();
    ClientSlot* slot = Join(0);
    PlayerBox(slot->edict, 0, 0, 24);
    ED_Vars(slot->edict)->linear_velocity[0] = 50;
    Edict* trigger = Thing(0, 0, 24, 0, 1, 48);
    ED_Vars(trigger)->touch = FunctionNumber("touch_b");
    int touches = 0;
    hook = [&] { touches++; };
    for (int frame = 1; frame <= 3; frame++) {
        SV_Physics();
        EXPECT_EQ(touches, frame);
    }
    hook = nullptr;
}

TEST_F(PhysicsTest, LiquidLevel)
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Box({-256, -256, 0}, {256, 0, 64}, kit::Contents::Water);
    StartPhysics(map.Build());
    Edict* ed = Join(0)->edict;
    struct Case {
        float y, z;
        int depth, result;
        float kind;
    };
    // Feet at z - 23, the waist at z + 4, the eyes at z + 22.
    const Case cases[] = {{-100, 80, 1, 0, -3}, {-100, 50, 2, 1, -3}, {-100, 30, 3, 1, -3}, {100, 30, 0, 0, -1}};
    for (const Case& c : cases) {
        PlayerBox(ed, 0, c.y, c.z);
        EXPECT_EQ(SV_MeasureLiquid(ed), c.result) << c.z;
        EXPECT_EQ(ED_Vars(ed)->water_depth, c.depth) << c.z;
        EXPECT_EQ(ED_Vars(ed)->water_kind, c.kind) << c.z;
    }
}

TEST_F(PhysicsTest, UnstickReturnsToTheLastFreePlace)
{
    StartPhysics();
    Edict* ed = Join(0)->edict;
    PlayerBox(ed, 0, 0, 24);
    SV_UnstickEntity(ed);
    EXPECT_FLOAT_EQ(ED_Vars(ed)->prior_position[0], 0) << "free: remembered";

    EntityFields* v = ED_Vars(ed);
    v->position[0] = 250;  // into the east wall
    developer.value = 1;
    const std::string shown = CaptureConsole([&] { SV_UnstickEntity(ed); });
    developer.value = 0;
    EXPECT_EQ(shown, "Unstuck - TestEntityPos.\n");
    EXPECT_FLOAT_EQ(v->position[0], 0);

    // Nowhere free: it stays.
    for (int i = 0; i < 3; i++)
        v->prior_position[i] = v->position[i] = 1000;
    Sys_SeedRandom(7);
    SV_UnstickEntity(ed);
    EXPECT_FLOAT_EQ(v->position[0], 1000);
}
