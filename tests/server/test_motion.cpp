// The motions the physics frame hands on: bounces and landings of ballistic things with the
// slope limit, gravity by kind, missiles on walls, the falling monster's landing thud, the
// liquid transition and its splashes, free movement, following with a turn, and holding a
// place beside another entity.
#include "physics_fixture.h"

#include <cmath>

#include "core/mathlib.h"

namespace {

// A room with a water pool and a slime pool side by side along y, and a slab (submodel 1)
// centred on the origin to be turned into a slope.
kit::Bytes PoolsAndSlab()
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Box({-256, -256, 0}, {0, 0, 64}, kit::Contents::Water);
    map.Box({-256, 0, 0}, {0, 256, 64}, kit::Contents::Slime);
    map.BrushEntity({{"classname", "func_wall"}}, {{{-64, -64, -8}, {64, 64, 8}, kit::Contents::Solid, ""}});
    return map.Build();
}

}  // namespace

class MotionTest : public PhysicsTest {
protected:
    void TearDown() override
    {
        sv_gravity.value = 800;
        PhysicsTest::TearDown();
    }
};

// Falling onto flat ground without gravity, so that the speed at the floor is the one given:
// a bouncing thing rebounds with half its speed (1.5 times the normal part taken off) until
// that is below 60; everything else lands at once.
TEST_F(MotionTest, BouncesAndLandings)
{
    StartPhysics();
    sv_gravity.value = 0;
    struct Case {
        float kind;
        float fall;
        bool lands;
        float rebound;
    };
    const Case cases[] = {
        {MOTION_BOUNCE, -400, false, 200}, {MOTION_BOUNCE, -130, false, 65}, {MOTION_BOUNCE, -110, true, 0},
        {MOTION_TOSS, -400, true, 0},      {MOTION_FLYMISSILE, -400, true, 0}, {MOTION_BOUNCEMISSILE, -400, true, 0},
    };
    for (const Case& c : cases) {
        Edict* ed = Thing(0, 100, 5, c.kind, SOLID_BOX, 0);
        Edict* floor_owner = server_state.edicts;
        EntityFields* v = ED_Vars(ed);
        v->linear_velocity[0] = 10;
        v->linear_velocity[2] = c.fall;
        v->spin_velocity[1] = 90;
        SV_Physics_ballistic(ed);
        EXPECT_NEAR(v->position[2], 0, 0.05) << c.kind << " " << c.fall << ": on the floor";
        EXPECT_FLOAT_EQ(v->angles[1], 9) << "spun for the frame";
        EXPECT_EQ((Flags(ed) & FLAG_ON_GROUND) != 0, c.lands) << c.kind << " " << c.fall;
        if (c.lands) {
            EXPECT_EQ(v->standing_on, ED_Ref(floor_owner));
            EXPECT_EQ(v->linear_velocity[0], 0);
            EXPECT_EQ(v->linear_velocity[2], 0);
            EXPECT_EQ(v->spin_velocity[1], 0);
        } else {
            EXPECT_FLOAT_EQ(v->linear_velocity[2], c.rebound) << c.fall;
            EXPECT_FLOAT_EQ(v->linear_velocity[0], 10) << "the speed along the floor stays";
        }
        ED_Release(ed);
    }
}

// With gravity a bouncing thing dropped from a height comes to rest on the floor and then
// stays there: a landed thing does not move until something clears its flag.
TEST_F(MotionTest, ABouncingThingSettlesAndStays)
{
    StartPhysics();
    Edict* ed = Thing(0, 100, 100, MOTION_BOUNCE, SOLID_BOX, 0);
    int frames = 0;
    while (!(Flags(ed) & FLAG_ON_GROUND) && frames < 200) {
        SV_Physics_ballistic(ed);
        frames++;
    }
    ASSERT_TRUE(Flags(ed) & FLAG_ON_GROUND);
    EXPECT_GT(frames, 10) << "it bounced a while";
    EntityFields* v = ED_Vars(ed);
    EXPECT_NEAR(v->position[2], 0, 0.05);
    v->linear_velocity[0] = 500;
    SV_Physics_ballistic(ed);
    EXPECT_NEAR(v->position[0], 0, 0.001);
    EXPECT_FLOAT_EQ(v->linear_velocity[0], 500);
}

// A tossed thing falling onto the slab turned into a slope: at 45 degrees (normal z about
// 0.707) it lands, at 50 degrees (about 0.643) it slides on.
TEST_F(MotionTest, LandingsAtTheSlopeLimit)
{
    StartPhysics(PoolsAndSlab());
    Edict* slab = BrushThing(1, MOTION_NONE);
    EntityFields* s = ED_Vars(slab);
    s->position[0] = 128;
    s->position[1] = 128;
    s->position[2] = 100;
    sv_gravity.value = 0;
    for (float roll : {45.0f, 50.0f}) {
        s->angles[2] = roll;
        SV_AreaLink(slab, 0);
        Edict* ed = Thing(128, 128, 160, MOTION_TOSS, SOLID_BOX, 0);
        EntityFields* v = ED_Vars(ed);
        v->linear_velocity[2] = -600;
        SV_Physics_ballistic(ed);
        const float expected_z = (float)(100 + 8 / std::cos(roll * M_PI / 180));
        EXPECT_NEAR(v->position[2], expected_z, 0.1) << roll << ": stopped on the slope";
        if (roll == 45) {
            EXPECT_TRUE(Flags(ed) & FLAG_ON_GROUND);
            EXPECT_EQ(v->standing_on, ED_Ref(slab));
            EXPECT_EQ(v->linear_velocity[2], 0);
        } else {
            EXPECT_FALSE(Flags(ed) & FLAG_ON_GROUND);
            const float sliding = std::hypot(v->linear_velocity[1], v->linear_velocity[2]);
            EXPECT_GT(sliding, 100) << "it slides down along the slope";
            EXPECT_LT(v->linear_velocity[2], 0);
        }
        ED_Release(ed);
    }
}

// Gravity pulls tossed and bouncing things; flying things and missiles keep their line. A
// missile that meets a wall slides along it.
TEST_F(MotionTest, GravityByKindAndMissilesOnWalls)
{
    StartPhysics();
    const struct {
        float kind;
        float fall;
    } cases[] = {{MOTION_TOSS, -80},        {MOTION_BOUNCE, -80}, {MOTION_FLY, 0},
                 {MOTION_FLYMISSILE, 0},    {MOTION_BOUNCEMISSILE, 0}, {MOTION_HOP, 0}};
    for (const auto& c : cases) {
        Edict* ed = Thing(0, 100, 128, c.kind, SOLID_BOX, 0);
        ED_Vars(ed)->linear_velocity[1] = 100;
        SV_Physics_ballistic(ed);
        EXPECT_FLOAT_EQ(ED_Vars(ed)->linear_velocity[2], c.fall) << c.kind;
        EXPECT_FLOAT_EQ(ED_Vars(ed)->linear_velocity[1], 100) << c.kind;
        ED_Release(ed);
    }

    Edict* missile = Thing(240, 0, 128, MOTION_FLYMISSILE, SOLID_BOX, 0);
    EntityFields* v = ED_Vars(missile);
    v->linear_velocity[0] = 400;
    v->linear_velocity[1] = 300;
    SV_Physics_ballistic(missile);
    EXPECT_NEAR(v->position[0], 256, 0.05) << "at the east wall";
    EXPECT_EQ(v->linear_velocity[0], 0);
    EXPECT_FLOAT_EQ(v->linear_velocity[1], 300) << "along the wall";
    EXPECT_FALSE(Flags(missile) & FLAG_ON_GROUND);
}

// A think that frees the entity stops the motion before it moves; one whose shove reached an
// entity that freed it in its touch bounces no more.
TEST_F(MotionTest, FreedEntitiesStopMoving)
{
    StartPhysics();
    Edict* ed = Thing(0, 100, 128, MOTION_TOSS, SOLID_BOX, 0);
    EntityFields* v = ED_Vars(ed);
    v->think = FunctionNumber("note");
    v->think_time = (float)server_state.time;
    hook = [&] { ED_Release(ed); };
    SV_Physics_ballistic(ed);
    EXPECT_TRUE(ed->is_free);
    EXPECT_EQ(v->linear_velocity[2], 0) << "released before gravity";

    Edict* thrown = Thing(0, 100, 20, MOTION_BOUNCE, SOLID_BOX, 0);
    Edict* pad = Thing(0, 100, 4, MOTION_NONE, SOLID_BOX, 4);
    ED_Vars(pad)->touch = FunctionNumber("touch_b");
    hook = [&] { ED_Release(thrown); };
    ED_Vars(thrown)->linear_velocity[2] = -400;
    SV_Physics_ballistic(thrown);
    EXPECT_TRUE(thrown->is_free);
    hook = nullptr;
}

// A stepping monster that falls faster than a tenth of the gravity thuds when it lands; a
// slower fall is silent. Its think runs falling or not.
TEST_F(MotionTest, TheLandingThudOfAFallingMonster)
{
    StartPhysics();
    PrecacheSound("demon/dland2.wav");
    PrecacheSound("misc/h2ohit1.wav");
    for (float fall : {-90.0f, -70.0f}) {
        Edict* ed = Thing(0, 100, 10, MOTION_STEP, SOLID_SLIDE, 8);
        EntityFields* v = ED_Vars(ed);
        v->linear_velocity[2] = fall;
        v->think = FunctionNumber("note");
        v->think_time = (float)server_state.time;
        int thinks = 0;
        hook = [&] { thinks++; };
        SZ_Empty(&server_state.datagram);
        SV_Physics_monsterstep(ed);
        EXPECT_TRUE(Flags(ed) & FLAG_ON_GROUND) << fall;
        EXPECT_NEAR(v->position[2], 8, 0.05) << fall;
        EXPECT_EQ(thinks, 1) << fall;
        EXPECT_EQ(DatagramSounds(), fall < -80 ? std::vector<std::string>{"demon/dland2.wav"}
                                               : std::vector<std::string>{})
            << fall;

        // On the ground it does not fall; its think still runs.
        v->think_time = (float)server_state.time;
        const float z = v->position[2];
        SV_Physics_monsterstep(ed);
        EXPECT_EQ(thinks, 2);
        EXPECT_EQ(v->position[2], z);
        hook = nullptr;
        ED_Release(ed);
    }
}

// The liquid transition over a walk from air into water, on into slime, and back to air: a
// splash on entering liquid and on leaving it; the first sample only notes where it is.
TEST_F(MotionTest, LiquidTransitionSplashes)
{
    StartPhysics(PoolsAndSlab());
    PrecacheSound("misc/h2ohit1.wav");
    Edict* ed = Thing(100, -100, 32, MOTION_STEP, SOLID_SLIDE, 8);
    EntityFields* v = ED_Vars(ed);
    struct Step {
        float x, y;
        float kind, depth;
        bool splash;
    };
    const Step steps[] = {
        {100, -100, -1, 1, false},  // air, first sample: noted only
        {100, -100, -1, -1, false},  // air again
        {-100, -100, -3, 1, true},  // into water
        {-100, -90, -3, 1, false},  // still in water
        {-100, 100, -4, 1, false},  // water into slime
        {100, 100, -1, -1, true},   // out into air
    };
    SZ_Empty(&server_state.datagram);
    for (const Step& s : steps) {
        v->position[0] = s.x;
        v->position[1] = s.y;
        SV_LiquidTransition(ed);
        EXPECT_EQ(v->water_kind, s.kind) << s.x << " " << s.y;
        EXPECT_EQ(v->water_depth, s.depth) << s.x << " " << s.y;
        EXPECT_EQ(DatagramSounds().size(), s.splash ? 1u : 0u) << s.x << " " << s.y;
    }
}

// A tossed thing samples the liquid only in frames in which it hit something: one that flies
// into the water touching nothing is silent until it meets the pool's floor.
TEST_F(MotionTest, ATossedThingSplashesOnlyOnContact)
{
    StartPhysics(PoolsAndSlab());
    PrecacheSound("misc/h2ohit1.wav");
    sv_gravity.value = 0;
    Edict* ed = Thing(40, -100, 32, MOTION_FLY, SOLID_BOX, 0);
    EntityFields* v = ED_Vars(ed);
    v->water_kind = -1;  // sampled in the air before
    v->linear_velocity[0] = -800;
    SZ_Empty(&server_state.datagram);
    SV_Physics_ballistic(ed);
    EXPECT_NEAR(v->position[0], -40, 0.01) << "in the water";
    EXPECT_TRUE(DatagramSounds().empty());
    EXPECT_EQ(v->water_kind, -1);

    v->linear_velocity[0] = 0;
    v->linear_velocity[2] = -400;
    SV_Physics_ballistic(ed);
    EXPECT_TRUE(Flags(ed) & FLAG_ON_GROUND) << "on the pool's floor";
    EXPECT_EQ(DatagramSounds(), std::vector<std::string>{"misc/h2ohit1.wav"});
    EXPECT_EQ(v->water_kind, -3);
}

// Free movement goes through walls and touches no trigger on its way.
TEST_F(MotionTest, FreeMovementPassesThroughEverything)
{
    StartPhysics();
    Edict* trigger = Thing(0, 0, 128, MOTION_NONE, SOLID_TOUCH, 64);
    ED_Vars(trigger)->touch = FunctionNumber("touch_b");
    int touches = 0;
    hook = [&] { touches++; };
    Edict* ed = Thing(200, 0, 128, MOTION_NOCLIP, SOLID_BOX, 8);
    EntityFields* v = ED_Vars(ed);
    v->linear_velocity[0] = -1000;
    v->spin_velocity[2] = 10;
    for (int frame = 0; frame < 2; frame++)
        SV_Physics_free(ed);
    EXPECT_FLOAT_EQ(v->position[0], 0);
    EXPECT_FLOAT_EQ(v->angles[2], 2);
    EXPECT_FLOAT_EQ(v->abs_box_min[0], -9) << "filed where it went";
    v->linear_velocity[0] = 3000;
    SV_Physics_free(ed);
    EXPECT_FLOAT_EQ(v->position[0], 300) << "through the east wall";
    EXPECT_EQ(touches, 0);
    hook = nullptr;
}

// A follower placed by the followed entity: at the plain offset while that has not turned
// since the attachment, with the offset turned once it has; its angles are the followed
// angles plus its own. A follow_entity that names no edict follows the world.
TEST_F(MotionTest, FollowTurnsTheOffsetWithTheFollowed)
{
    StartPhysics();
    Edict* leader = Thing(100, 50, 64, MOTION_NONE, SOLID_NONE);
    Edict* ed = Thing(0, 0, 0, MOTION_FOLLOW, SOLID_NONE);
    EntityFields* v = ED_Vars(ed);
    EntityFields* l = ED_Vars(leader);
    v->follow_entity = ED_Ref(leader);
    v->eye_offset[0] = 10;
    v->eye_offset[1] = 5;
    v->eye_offset[2] = 2;
    v->view_angles[1] = 30;

    struct Case {
        float yaw;
        float expected[3];
    };
    const Case cases[] = {
        {0, {110, 55, 66}},    // as attached
        {90, {95, 60, 66}},    // a quarter turn: ahead becomes +y, left becomes -x
        {180, {90, 45, 66}},
    };
    for (const Case& c : cases) {
        l->angles[1] = c.yaw;
        SV_Physics_follow(ed);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v->position[i], c.expected[i], 0.001) << c.yaw << " " << i;
        EXPECT_FLOAT_EQ(v->angles[1], c.yaw + 30);
    }

    // Attached while the leader faced 90: facing 90 it is at the plain offset, facing 180 the
    // offset has turned a quarter.
    v->view_kick[1] = 90;
    l->angles[1] = 90;
    SV_Physics_follow(ed);
    EXPECT_NEAR(v->position[0], 110, 0.001);
    EXPECT_NEAR(v->position[1], 55, 0.001);
    l->angles[1] = 180;
    SV_Physics_follow(ed);
    EXPECT_NEAR(v->position[0], 95, 0.001);
    EXPECT_NEAR(v->position[1], 60, 0.001);

    v->view_kick[1] = 0;
    for (int32_t bad : {-4, 1 << 30}) {
        v->follow_entity = bad;
        SV_Physics_follow(ed);
        EXPECT_NEAR(v->position[0], 10, 0.001) << bad << ": by the world's origin";
        EXPECT_NEAR(v->position[1], 5, 0.001) << bad;
    }
}

// Relative static: the other entity's position plus the offset, never turned.
TEST_F(MotionTest, RelativeStaticKeepsThePlainOffset)
{
    StartPhysics();
    Edict* leader = Thing(100, 50, 64, MOTION_NONE, SOLID_NONE);
    ED_Vars(leader)->angles[1] = 90;
    Edict* ed = Thing(0, 0, 0, MOTION_RELATIVESTATIC, SOLID_NONE);
    EntityFields* v = ED_Vars(ed);
    v->follow_entity = ED_Ref(leader);
    v->eye_offset[0] = 10;
    SV_Physics_relativestatic(ed);
    EXPECT_FLOAT_EQ(v->position[0], 110);
    EXPECT_FLOAT_EQ(v->position[1], 50);
    EXPECT_FLOAT_EQ(v->position[2], 64);
    EXPECT_EQ(v->angles[1], 0);
    v->follow_entity = 0;
    SV_Physics_relativestatic(ed);
    EXPECT_FLOAT_EQ(v->position[0], 10);
}

// The frame dispatches every motion kind to its motion.
TEST_F(MotionTest, TheFrameMovesEveryKind)
{
    StartPhysics();
    sv_gravity.value = 0;
    const float kinds[] = {MOTION_FLY,  MOTION_TOSS,   MOTION_FLYMISSILE, MOTION_BOUNCE, MOTION_BOUNCEMISSILE,
                           MOTION_HOP,  MOTION_NOCLIP, MOTION_MAGNETIC,   MOTION_MAGNETICFOLLOW};
    std::vector<Edict*> things;
    for (float kind : kinds) {
        Edict* ed = Thing(0, 0, 128, kind, SOLID_NONE, 0);
        EntityFields* v = ED_Vars(ed);
        v->linear_velocity[0] = 100;
        v->move_direction[0] = 10;  // the magnetic pull's point ahead
        v->pull_factor = 0;
        v->follow_entity = 0;
        things.push_back(ed);
    }
    SV_Physics();
    for (size_t i = 0; i < things.size(); i++)
        EXPECT_NEAR(ED_Vars(things[i])->position[0], 10, 0.01) << kinds[i];
}
