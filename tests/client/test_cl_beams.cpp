// Beams and static effect emitters: slots, expiry, the entity walk and its limit, the model
// beam, the emitter message and its lifetime modes, the impact direction, and the tables
// emptied between levels.
#include "client/tent_fixture.h"

#include <cmath>

namespace {

kit::Bytes BoltMessage(int owner, std::array<float, 3> start, std::array<float, 3> end, int type = 5)
{
    return kit::TempEntityMessage(type, {owner, start[0], start[1], start[2], end[0], end[1], end[2]});
}

kit::Bytes EmitterMessage(int version, int kind, int mode, int duration, int parameter)
{
    return kit::TempEntityMessage(49, {version, 1, 2, 3, 4, 5, 6, kind, mode, duration, parameter, 0});
}

}  // namespace

TEST_F(TempEntityTest, ABeamIsDrawnUntilPointTwoSecondsAfterItsLastMessage)
{
    Parse(BoltMessage(7, {0, 0, 64}, {200, 0, 64}));
    ASSERT_EQ(cl_beams[0].model, cl_bolt_models[0]);
    EXPECT_EQ(cl_beams[0].entity, 7);
    EXPECT_FLOAT_EQ(cl_beams[0].end_time, 1.2f);

    // While it lives its start creeps toward the end by 1 .. 8 units a frame.
    float start = cl_beams[0].start[0];
    int drawn = 0;
    for (int frame = 0; frame < 19; frame++) {
        Frame();
        EXPECT_GE(cl_beams[0].start[0] - start, 1) << frame;
        EXPECT_LE(cl_beams[0].start[0] - start, 8) << frame;
        start = cl_beams[0].start[0];
        drawn += cl_temp_entity_count > 0;
    }
    EXPECT_GT(drawn, 0);
    // Past its end time it is neither drawn nor moved.
    Frame(0.02);
    EXPECT_EQ(cl_beams[0].start[0], start);
    EXPECT_EQ(cl_temp_entity_count, 0);
}

TEST_F(TempEntityTest, BeamSlotsByOwner)
{
    Parse(BoltMessage(7, {0, 0, 0}, {100, 0, 0}));
    Parse(BoltMessage(8, {0, 0, 0}, {0, 100, 0}, 6));
    Parse(BoltMessage(7, {0, 0, 0}, {0, 0, 100}, 9));
    EXPECT_EQ(cl_beams[0].model, cl_bolt_models[2]) << "the owner's beam is replaced in its slot";
    EXPECT_EQ(cl_beams[0].end[2], 100);
    EXPECT_EQ(cl_beams[1].entity, 8);
    EXPECT_EQ(cl_beams[1].model, cl_bolt_models[1]);
    EXPECT_EQ(cl_beams[2].model, nullptr);

    // A dead beam's slot goes to a new owner; with all slots live the beam is dropped.
    cl.time = 2;
    Parse(BoltMessage(9, {0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(cl_beams[0].entity, 9);
    for (int i = 0; i < CL_MAX_BEAMS; i++)
        Parse(BoltMessage(100 + i, {0, 0, 0}, {1, 0, 0}));
    const std::string printed = CaptureConsole([&] { Parse(BoltMessage(999, {0, 0, 0}, {1, 0, 0})); });
    EXPECT_NE(printed.find("beam list overflow!\n"), std::string::npos) << printed;
    for (const Beam& b : cl_beams)
        EXPECT_NE(b.entity, 999);
}

TEST_F(TempEntityTest, TheBeamWalkSpacingAndAngles)
{
    struct Case {
        int flags;
        int entities;  // of a 300-unit beam
        bool roll_zero;
    } cases[] = {{0, 10, false}, {0x2, 15, false}, {0x4, 10, true}, {0x1 | 0x4, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        memset(cl_beams, 0, sizeof cl_beams);
        // Straight up along z.
        Parse(kit::TempEntityMessage(48, {3, 0, 0, 0, 0, 0, 300, c.flags, "progs/bolt.mdl"}));
        ASSERT_NE(cl_beams[0].model, nullptr);
        EXPECT_EQ(cl_beams[0].flags, c.flags);
        cl_temp_entity_count = 0;
        for (int tries = 0; tries < 50 && cl_temp_entity_count == 0; tries++) {
            cl_visible_entities.count = 0;
            cl_beams[0].start[2] = 0;  // undo the last try's creep
            cl.old_time = cl.time;
            CL_BuildBeamEntities();  // drawn on about half the frames
        }
        ASSERT_EQ(cl_temp_entity_count, c.entities);
        for (int i = 0; i < cl_temp_entity_count; i++) {
            const ClientEntity& e = cl_temp_entities[i];
            EXPECT_EQ(e.model, cl_bolt_models[0]);
            EXPECT_EQ(e.angles[0], 90) << "pitch of a beam going up";
            EXPECT_EQ(e.angles[1], 0);
            if (c.roll_zero) {
                EXPECT_EQ(e.angles[2], 0);
            }
            if (i > 0 && !(c.flags & 0x1)) {
                EXPECT_NEAR(e.origin[2] - cl_temp_entities[i - 1].origin[2], 30, 1e-3f);
            }
        }
    }
}

TEST_F(TempEntityTest, RunningOutOfTemporaryEntitiesEndsTheFramesStep)
{
    // Long beams take every temporary entity; the emitters do not run that frame.
    for (int i = 0; i < 40; i++)
        Parse(BoltMessage(i + 1, {-2000, (float)i, 0}, {2000, (float)i, 0}));
    const float at[3] = {0, 0, 0};
    CL_AddStaticFX(at, at, 1, 5, 1, 1, 0);
    cl_visible_entities.count = 0;
    CL_BuildBeamEntities();
    EXPECT_EQ(cl_temp_entity_count, CL_MAX_TEMP_ENTITIES);
    EXPECT_EQ(cl_static_fx[0].active, 1) << "a mode-5 emitter that did not run yet";
}

TEST_F(TempEntityTest, TheBeamOfTheViewEntityStartsAtIt)
{
    cl.view_entity = 1;
    cl_entities[1].origin[0] = 50;
    cl_entities[1].origin[2] = 40;
    for (float adjust : {2.0f, 1.0f}) {
        cvars.Set(r_beamadjust, adjust);
        memset(cl_beams, 0, sizeof cl_beams);
        Parse(BoltMessage(1, {0, 0, 0}, {100, 0, 0}));
        Sys_SeedRandom(3);
        Frame();
        const Beam& b = cl_beams[0];
        // Moved to the entity (keeping its height with 1), then crept up to 8 units along x.
        EXPECT_GE(b.start[0], 51);
        EXPECT_LE(b.start[0], 58);
        EXPECT_EQ(b.start[2], adjust == 1 ? 0 : 40);
        EXPECT_EQ(b.end[0], 150) << "the end moved by the same amount";
    }
}

TEST_F(TempEntityTest, XrayBlastLightsTheBeamEnd)
{
    cvars.Set(gl_xrayblast, 2);
    client_session.state = 1;  // not connected: an emitter every frame
    Parse(BoltMessage(4, {0, 0, 0}, {100, 0, 0}));
    Frame();
    const DynamicLight* light = nullptr;
    for (const DynamicLight& l : cl_dlights)
        if (l.key == 9000)
            light = &l;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin[0], 100);
    EXPECT_EQ(light->radius, 300);
    EXPECT_FLOAT_EQ(light->colour[0], 0.1f);
    EXPECT_EQ(cl_static_fx[0].kind, 9);
    EXPECT_EQ(cl_static_fx[0].origin[0], 100);

    // Neither while the keys are elsewhere.
    memset(cl_dlights, 0, sizeof cl_dlights);
    key_dest = 1;
    Frame();
    EXPECT_EQ(LiveLights(), 0);
    key_dest = 0;
}

TEST_F(TempEntityTest, AModelBeamWithAMissingModelIsDropped)
{
    Feed(kit::TempEntityMessage(48, {3, 0, 0, 0, 10, 0, 0, 0, "progs/nothere.mdl"}));
    EXPECT_EQ(HostErrorOf([&] { ParseOne(); }), "<none>");
    EXPECT_FALSE(msg_bad_read);
    for (const Beam& b : cl_beams)
        EXPECT_EQ(b.model, nullptr);
    // Paths out of the game tree are not models either.
    Parse(kit::TempEntityMessage(48, {3, 0, 0, 0, 10, 0, 0, 0, "../vy1/progs/bolt.mdl"}));
    EXPECT_EQ(cl_beams[0].model, nullptr);
    Parse(kit::TempEntityMessage(48, {3, 0, 0, 0, 10, 0, 0, 5, "progs/star2.mdl"}));
    EXPECT_NE(cl_beams[0].model, nullptr);
    EXPECT_EQ(cl_beams[0].flags, 5);
}

// ---------------------------------------------------------------------------------------
// Emitters

TEST_F(TempEntityTest, TheEmitterMessage)
{
    cl.time = 3;
    Parse(EmitterMessage(1, 7, 1, 20, 150));
    const StaticFX& fx = cl_static_fx[0];
    EXPECT_EQ(fx.active, 1);
    EXPECT_EQ(fx.kind, 7);
    EXPECT_EQ(fx.lifetime_mode, 1);
    EXPECT_FLOAT_EQ(fx.parameter, 1.5f);
    EXPECT_FLOAT_EQ(fx.end_time, 23);
    EXPECT_EQ(fx.origin[0], 1);
    EXPECT_EQ(fx.origin[2], 3) << "the start point; the end point is not kept";

    for (int version : {0, 2, 255}) {
        Feed(EmitterMessage(version, 7, 1, 20, 150));
        EXPECT_EQ(HostErrorOf([&] { ParseOne(); }),
                  "StaticFX proto unsuported version " + std::to_string(version) + " \n");
    }
    EXPECT_EQ(ActiveEmitters(), 1);
}

TEST_F(TempEntityTest, EmitterLifetimeModes)
{
    const float at[3] = {0, 0, 0};
    struct Case {
        int mode;
        int duration, parameter;
        int frames_alive;  // frames it runs before it ends; -1 never within the test
    } cases[] = {
        {5, 10, 1, 1},  // exactly once
        {4, 10, 1, 9},  // 1.0 less 0.1 a frame (in floats): below 0.1 after the ninth
        {2, 1, 1, 5},   // until the client time passes its end (1 s at 0.25 s a frame)
        {1, 1, 1, -1},  // never
        {7, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CL_ClearStaticFX();
        cl.time = cl.old_time = 1;
        CL_AddStaticFX(at, at, 1, c.mode, c.duration, c.parameter, 2);
        int frames = 0;
        while (cl_static_fx[0].active && frames < 200) {
            Frame(0.25);
            frames++;
        }
        EXPECT_EQ(cl_static_fx[0].active ? -1 : frames, c.frames_alive);
    }

    // A mode-4 emitter loses 0.1 a frame.
    CL_ClearStaticFX();
    CL_AddStaticFX(at, at, 1, 4, 10, 2, 2);
    Frame();
    EXPECT_NEAR(cl_static_fx[0].parameter, 1.9f, 1e-5f);
    // Mode 3 decays by parameter / (time left + 0.001).
    CL_ClearStaticFX();
    cl.time = cl.old_time = 1;
    CL_AddStaticFX(at, at, 1, 3, 2, 1, 2);
    Frame();
    EXPECT_NEAR(cl_static_fx[0].parameter, 1 - 1 / (2 - 0.01 + 0.001), 1e-4);
}

TEST_F(TempEntityTest, EmittersRestWithoutStaticEffectsPausedOrKeysElsewhere)
{
    const float at[3] = {0, 0, 0};
    CL_AddStaticFX(at, at, 1, 4, 10, 1, 2);
    struct Case {
        float staticfx;
        int paused, keys;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        cvars.Set(r_staticfx, c.staticfx);
        cl.paused = c.paused;
        key_dest = c.keys;
        Frame();
        EXPECT_EQ(cl_static_fx[0].parameter, 1) << "neither emits nor ages";
    }
    cvars.Set(r_staticfx, 1);
    cl.paused = 0;
    key_dest = 0;
    Frame();
    EXPECT_NEAR(cl_static_fx[0].parameter, 0.9f, 1e-5f);
}

TEST_F(TempEntityTest, ArcEmittersOfEveryStrength)
{
    // Kind 11 reaches 10 .. 100 x parameter; below 0.1 that range is empty and 10 is used.
    for (int parameter : {0, 5, 9, 10, 100, 255}) {
        CL_ClearStaticFX();
        Parse(EmitterMessage(1, 11, 1, 10, parameter));
        for (int i = 0; i < 20; i++)
            Frame(0.1);
        EXPECT_EQ(cl_static_fx[0].active, 1) << parameter;
    }
    // A client time that jumps a long way runs one frame's worth, not thousands of arcs.
    cl.old_time = cl.time;
    cl.time += 1e6;
    CL_RunStaticFX();
    EXPECT_EQ(CL_FrameSeconds(), 0.1f);
}

TEST_F(TempEntityTest, TheEmitterTableOverflows)
{
    const float at[3] = {0, 0, 0};
    for (int i = 0; i < CL_MAX_STATIC_FX; i++)
        CL_AddStaticFX(at, at, 1, 1, 10, 1, 2);
    const std::string printed = CaptureConsole([&] { CL_AddStaticFX(at, at, 2, 1, 10, 1, 2); });
    EXPECT_EQ(printed, "OVERFLOW: PRJ flood\n");
    EXPECT_EQ(ActiveEmitters(), CL_MAX_STATIC_FX);
    for (const StaticFX& fx : cl_static_fx)
        EXPECT_EQ(fx.kind, 1);
}

TEST_F(TempEntityTest, TheImpactDirectionPushesAwayFromSolidNeighbours)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    cl.world_model = LoadMap(map.Build(), "impact");

    // On the floor only the probe below is solid: the direction is vertical.
    const float on_floor[3] = {0, 0, 2};
    bool moved = false;
    for (int i = 0; i < 20; i++) {
        float dir[3];
        CL_ImpactDirection(on_floor, dir);
        EXPECT_EQ(dir[0], 0);
        EXPECT_EQ(dir[1], 0);
        EXPECT_LE(std::fabs(dir[2]), 20);
        moved |= dir[2] != 0;
    }
    EXPECT_TRUE(moved);

    // In open space, and during demo playback, it stays zero.
    const float open[3] = {0, 0, 128};
    float dir[3];
    CL_ImpactDirection(open, dir);
    EXPECT_EQ(dir[0] || dir[1] || dir[2], false);
    client_session.playing_back = 1;
    CL_ImpactDirection(on_floor, dir);
    EXPECT_EQ(dir[2], 0);
}
