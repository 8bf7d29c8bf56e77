// Monster movement: the ground test on ledges of two depths, steps onto stairs at the step
// height and one over, the flying step's height correction, the swimming step that would
// leave the water, the step along a yaw and its facing check, the order of the chase
// directions, the reach test, one step per think of the goal step, and the route memory.
#include "physics_fixture.h"

#include <cmath>

namespace {

kit::Bytes MonsterMap()
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {512, 512, 256});
    map.Box({-400, 200, 0}, {-300, 400, 20});  // a ledge 20 deep
    map.Box({200, 200, 0}, {300, 400, 16});    // a ledge 16 deep
    map.Box({64, -400, 0}, {256, -300, 18});   // a stair of the step height
    map.Box({64, -200, 0}, {256, -100, 19});   // one unit more
    map.Box({242, -60, 0}, {260, 60, 128});    // a wall east of the chase's start
    map.Box({-350, 420, 0}, {-340, 480, 256});  // a wall that hides the player
    map.Box({-200, -100, 0}, {-100, 0, 64}, kit::Contents::Water);
    return map.Build();
}

// A walking monster of the standard box standing at the point (its feet 24 below).
Edict* Monster(float x, float y, float z)
{
    Edict* ed = ED_Alloc();
    EntityFields* v = ED_Vars(ed);
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 40};
    const float at[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        v->position[i] = at[i];
        v->box_min[i] = mins[i];
        v->box_max[i] = maxs[i];
    }
    v->motion_kind = MOTION_STEP;
    v->solid_kind = SOLID_SLIDE;
    v->flag_bits = FLAG_MONSTER | FLAG_ON_GROUND;
    v->eye_offset[2] = 25;
    v->yaw_rate = 360;
    v->classname = PR_SetString(ED_CopyValueString("monster_test"));
    SV_AreaLink(ed, 0);
    return ed;
}

}  // namespace

class MonsterTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        StartPhysics(MonsterMap());
        Sys_SeedRandom(1);
    }
    void TearDown() override
    {
        mod_smartroute.value = 1;
        PhysicsTest::TearDown();
    }

    // The monster acting: this_entity, as the game logic's think would have it.
    static void Acting(Edict* monster) { pr_engine_globals->this_entity = ED_Ref(monster); }

    // A trigger over the whole room whose touch notes the monster's yaw_target in tried:
    // every step tried relinks the monster with its trigger touches.
    void Watch(Edict* monster)
    {
        if (!watcher) {
            watcher = Thing(0, 0, 128, MOTION_NONE, SOLID_TOUCH, 500);
            ED_Vars(watcher)->touch = FunctionNumber("touch_b");
        }
        tried.clear();
        hook = [this, monster] { tried.push_back(ED_Vars(monster)->yaw_target); };
    }
    Edict* watcher = nullptr;
    std::vector<float> tried;
};

// Ground under a box: all four corners over solid; a corner over a ledge 20 deep (more than
// the step height below the middle) fails, 16 deep passes; nothing under it fails.
TEST_F(MonsterTest, TheGroundTestOnTwoLedges)
{
    struct Case {
        const char* what;
        float x, y, z;
        int on_ground;
    };
    const Case cases[] = {
        {"on the floor", 0, 0, 24, 1},
        {"on the deep ledge", -350, 300, 44, 1},
        {"a corner over the deep ledge", -310, 300, 44, 0},
        {"a corner over the shallow ledge", 290, 300, 40, 1},
        {"in the air", 0, 0, 100, 0},
    };
    for (const Case& c : cases) {
        Edict* m = Monster(c.x, c.y, c.z);
        EXPECT_EQ(SV_StandsOnGround(m), c.on_ground) << c.what;
        ED_Release(m);
    }
}

// A step onto a stair of the step height climbs it; one unit higher it fails and the monster
// stays. A relinked step is filed where it went.
TEST_F(MonsterTest, StairsAtTheLimitAndOneOver)
{
    const float move[3] = {40, 0, 0};
    for (float y : {-350.0f, -150.0f}) {
        Edict* m = Monster(47, y, 24);
        const EntityFields* v = ED_Vars(m);
        const int moved = SV_MonsterStep(m, move, 1);
        if (y < -300) {
            EXPECT_EQ(moved, 1);
            EXPECT_NEAR(v->position[0], 87, 0.01);
            EXPECT_NEAR(v->position[2], 24 + 18, 0.05);
            EXPECT_NEAR(v->abs_box_min[0], 87 - 16 - 1, 0.01);
            EXPECT_EQ(v->standing_on, 0);
        } else {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(v->position[0], 47);
            EXPECT_EQ(v->position[2], 24);
        }
        ED_Release(m);
    }

    // Off a ledge: refused, unless the monster is already partly over an edge.
    for (int part : {0, 1}) {
        Edict* m = Monster(-350, 300, 44);
        ED_Vars(m)->flag_bits = (float)(FLAG_ON_GROUND | (part ? FLAG_PART_GROUND : 0));
        const float off[3] = {0, -150, 0};
        EXPECT_EQ(SV_MonsterStep(m, off, 1), part);
        EXPECT_FLOAT_EQ(ED_Vars(m)->position[1], part ? 150 : 300);
        EXPECT_EQ((Flags(m) & FLAG_ON_GROUND) != 0, !part) << part;
        ED_Release(m);
    }
}

// A flying monster keeps to its goal's height: 50 above it descends 8 a step, 20 above it
// rises 8, between 30 and 40 it keeps its height; without an enemy it goes straight.
TEST_F(MonsterTest, AFlyingMonsterKeepsToItsGoalsHeight)
{
    Edict* enemy = Thing(200, 0, 100, MOTION_NONE, SOLID_BOX, 8);
    const struct {
        float above;
        float dz;
        bool has_enemy;
    } cases[] = {{50, -8, true}, {20, 8, true}, {35, 0, true}, {50, 0, false}};
    for (const auto& c : cases) {
        Edict* m = Monster(0, 0, 100 + c.above);
        EntityFields* v = ED_Vars(m);
        v->flag_bits = FLAG_FLYING;
        if (c.has_enemy) {
            v->enemy_entity = ED_Ref(enemy);
            // Where it last saw the enemy: the enemy's place, in plain view of it.
            for (int i = 0; i < 3; i++)
                m->work_point1[i] = ED_Vars(enemy)->position[i];
        }
        const float move[3] = {10, 0, 0};
        EXPECT_EQ(SV_MonsterStep(m, move, 0), 1) << c.above;
        EXPECT_FLOAT_EQ(v->position[0], 10) << c.above;
        EXPECT_FLOAT_EQ(v->position[2], 100 + c.above + c.dz) << c.above;
        ED_Release(m);
    }
}

// A swimming monster's step that would end out of the water fails; one that stays in it goes.
TEST_F(MonsterTest, ASwimmerStaysInTheWater)
{
    Edict* m = Monster(-150, -50, 32);
    EntityFields* v = ED_Vars(m);
    for (int i = 0; i < 3; i++) {
        v->box_min[i] = -8;
        v->box_max[i] = 8;
    }
    v->flag_bits = FLAG_SWIMMING;
    const float up[3] = {0, 0, 40}, along[3] = {20, 0, 0};
    EXPECT_EQ(SV_MonsterStep(m, up, 0), 0);
    EXPECT_EQ(v->position[2], 32);
    EXPECT_EQ(SV_MonsterStep(m, along, 0), 1);
    EXPECT_FLOAT_EQ(v->position[0], -130);
}

// A step along yaw 90 stands when the monster then faces 10 (the difference -80 is not
// between 45 and 315) and is taken back when it faces 180 (90); it counts as taken in both.
TEST_F(MonsterTest, AStepAlongAYawNeedsTheRightFacing)
{
    const struct {
        float facing;
        bool stands;
    } cases[] = {{10, true}, {180, false}, {90, true}};
    for (const auto& c : cases) {
        Edict* m = Monster(0, 0, 24);
        EntityFields* v = ED_Vars(m);
        v->angles[1] = c.facing;
        v->yaw_rate = 0;  // no turning
        Acting(m);
        EXPECT_EQ(SV_StepToward(m, 90, 8), 1) << c.facing;
        EXPECT_EQ(v->yaw_target, 90);
        EXPECT_NEAR(v->position[1], c.stands ? 8 : 0, 0.001) << c.facing;
        EXPECT_NEAR(v->abs_box_min[1], (c.stands ? 8 : 0) - 17, 0.001) << "relinked in every case";
        ED_Release(m);
    }
}

// With the target beyond the monster in x and y, mod_smartroute above 2 first tries 23
// degrees (into the wall here), then 45; otherwise 45 comes first.
TEST_F(MonsterTest, TheChaseTriesNearDiagonalsFirst)
{
    for (float smartroute : {3.0f, 1.0f}) {
        mod_smartroute.value = smartroute;
        Edict* m = Monster(200, 0, 24);
        Edict* goal = Thing(400, 200, 24, MOTION_NONE, SOLID_BOX, 8);
        Acting(m);
        Watch(m);
        EXPECT_EQ(SV_ChooseChaseDir(m, goal, 32), 1);
        const std::vector<float> expected = smartroute > 2 ? std::vector<float>{23, 45} : std::vector<float>{45};
        EXPECT_EQ(tried, expected) << smartroute;
        EXPECT_NEAR(ED_Vars(m)->position[0], 200 + 32 * std::cos(M_PI / 4), 0.01);
        EXPECT_NEAR(ED_Vars(m)->position[1], 32 * std::sin(M_PI / 4), 0.01);
        hook = nullptr;
        ED_Release(m);
    }
}

// The goal step: a monster in the air does nothing and answers 0; one whose enemy is within
// reach does not move and leaves the result alone.
TEST_F(MonsterTest, TheGoalStepWaitsWithinReach)
{
    Edict* m = Monster(0, 0, 24);
    Edict* goal = Thing(40, 0, 24, MOTION_NONE, SOLID_BOX, 8);
    EntityFields* v = ED_Vars(m);
    v->move_goal = ED_Ref(goal);
    v->enemy_entity = ED_Ref(goal);
    Acting(m);
    PR_Param(0)->f = 20;  // the boxes are 14 apart
    pr_engine_globals->return_value[0] = 7;
    SV_AdvanceToGoal();
    EXPECT_EQ(v->position[0], 0);
    EXPECT_EQ(v->position[1], 0);
    EXPECT_EQ(pr_engine_globals->return_value[0], 7);

    PR_Param(0)->f = 5;
    EXPECT_EQ(SV_WithinReach(m, goal, 5), 0);
    v->flag_bits = 0;
    SV_AdvanceToGoal();
    EXPECT_EQ(pr_engine_globals->return_value[0], 0);
    EXPECT_EQ(v->position[0], 0);
}

// The goal step takes one step a think whichever way the random numbers fall, also with the
// route's second choice on: a choice of direction that stepped ends it.
TEST_F(MonsterTest, OneStepPerThinkWithTheSmartRoute)
{
    Edict* goal = Thing(-400, -400, 24, MOTION_NONE, SOLID_BOX, 8);
    for (uint32_t seed = 1; seed <= 24; seed++) {
        Sys_SeedRandom(seed);
        Edict* m = Monster(220, 0, 24);
        EntityFields* v = ED_Vars(m);
        v->move_goal = ED_Ref(goal);
        v->yaw_target = 0;  // into the wall
        Acting(m);
        PR_Param(0)->f = 16;
        SV_AdvanceToGoal();
        const float moved = std::hypot(v->position[0] - 220, v->position[1]);
        EXPECT_NEAR(moved, 16, 0.01) << "seed " << seed;
        EXPECT_EQ(pr_engine_globals->this_entity, ED_Ref(m));
        ED_Release(m);
    }
}

// Route memory: a monster that sees its enemy remembers where both stood; the route goal then
// leads to where it saw the enemy. Sight lines that fail clear both route bits; without an
// enemy the point is left as it was.
TEST_F(MonsterTest, TheRouteMemory)
{
    Edict* m = Monster(-450, 300, 24);
    Edict* enemy = Thing(-450, 100, 24, MOTION_NONE, SOLID_BOX, 8);
    EntityFields* v = ED_Vars(m);
    v->enemy_entity = ED_Ref(enemy);
    EXPECT_EQ(SV_RouteRemember(m), 1);
    EXPECT_EQ(m->work_point1[1], 100);
    EXPECT_EQ(m->work_point2[1], 300);
    EXPECT_EQ(enemy->work_point3[1], 100);
    float point[3] = {0, 0, 0};
    EXPECT_EQ(SV_RouteGoal(m, point), 1);
    EXPECT_EQ(point[1], 100);
    EXPECT_EQ(m->work_word, 1);

    // The enemy behind the wall, the remembered places on this side of it.
    ED_Vars(enemy)->position[0] = -250;
    ED_Vars(enemy)->position[1] = 450;
    v->position[1] = 450;
    const float seen_from[2][3] = {{-450, 460, 30}, {-450, 440, 30}};
    for (int i = 0; i < 3; i++) {
        m->work_point1[i] = seen_from[0][i];
        m->work_point2[i] = seen_from[1][i];
    }
    m->work_word = 3;
    SV_RouteGoal(m, point);
    EXPECT_EQ(m->work_word, 0);

    v->enemy_entity = 0;
    const float kept[3] = {1, 2, 3};
    for (int i = 0; i < 3; i++)
        point[i] = kept[i];
    EXPECT_EQ(SV_RouteGoal(m, point), 0);
    EXPECT_EQ(point[0], 1);
    EXPECT_EQ(point[2], 3);
}

// Chasing a player it cannot see, with no enemy to remember a route by, a monster heads for
// the player's own place.
TEST_F(MonsterTest, AnUnseenPlayerWithoutAnEnemyIsChasedWhereHeStands)
{
    mod_smartroute.value = 1;
    Edict* player = Thing(-250, 450, 24, MOTION_NONE, SOLID_BOX, 8);
    ED_Vars(player)->classname = PR_SetString(ED_CopyValueString("player"));
    for (uint32_t seed = 1; seed <= 8; seed++) {
        Sys_SeedRandom(seed);
        Edict* m = Monster(-450, 450, 24);
        ASSERT_FALSE(AI_ClearLine(m, player));
        Acting(m);
        Watch(m);
        SV_ChooseChaseDir(m, player, 8);
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried[0], 0) << "seed " << seed << ": east, toward the player";
        hook = nullptr;
        ED_Release(m);
    }
}
