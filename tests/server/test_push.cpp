// Pushers: a lift carrying what stands on it, a door's think on its own clock inside the
// frame, a blocked door taking everything back and calling its blocked function, what gives
// way instead of blocking, a turntable turning its rider, and the turn of a mover that is not
// a brush model.
#include "physics_fixture.h"

#include <cmath>

namespace {

// A room with a wall block east of the door's path and a block beside the turntable's place,
// and three movers: the lift (1), the door (2) and the turntable (3, centred on the origin).
kit::Bytes PusherMap()
{
    kit::MapBuilder map(29);
    map.Room({-512, -256, 0}, {512, 256, 256});
    map.Box({150, -64, 0}, {170, 64, 128});
    map.Box({-230, 90, 0}, {-150, 136, 64});
    const kit::KeyValues wall = {{"classname", "func_wall"}};
    map.BrushEntity(wall, {{{-32, -32, 0}, {32, 32, 8}, kit::Contents::Solid, ""}});
    map.BrushEntity(wall, {{{100, -64, 0}, {116, 64, 128}, kit::Contents::Solid, ""}});
    map.BrushEntity(wall, {{{-96, -96, 0}, {96, 96, 16}, kit::Contents::Solid, ""}});
    return map.Build();
}

void StandOn(Edict* rider, Edict* mover)
{
    ED_Vars(rider)->flag_bits = (float)(Flags(rider) | FLAG_ON_GROUND);
    ED_Vars(rider)->standing_on = ED_Ref(mover);
}

}  // namespace

class PushTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        StartPhysics(PusherMap());
    }
};

// A lift rising at 100 units a second for a frame lifts what stands on it by 10 units,
// though its box only touches the lift's top. A walking rider keeps its footing; any other
// loses it.
TEST_F(PushTest, ALiftCarriesItsRiders)
{
    for (float kind : {(float)MOTION_WALK, (float)MOTION_TOSS}) {
        Edict* lift = BrushThing(1, MOTION_PUSH);
        EntityFields* l = ED_Vars(lift);
        l->linear_velocity[2] = 100;
        l->think_time = 10;
        Edict* rider = Thing(0, 0, 16, kind, SOLID_SLIDE, 8);
        StandOn(rider, lift);
        SV_Physics_mover(lift);
        EXPECT_FLOAT_EQ(l->position[2], 10) << kind;
        EXPECT_FLOAT_EQ(l->mover_time, 0.1f);
        EXPECT_NEAR(ED_Vars(rider)->position[2], 26, 0.01) << kind;
        EXPECT_EQ((Flags(rider) & FLAG_ON_GROUND) != 0, kind == MOTION_WALK) << kind;
        ED_Release(rider);
        ED_Release(lift);
    }
}

// A door whose think falls 0.04 s into the frame on its clock moves for 0.04 s and thinks in
// the same frame, with the server's time; without a think time ahead it moves no more.
TEST_F(PushTest, ADoorThinksInsideTheFrame)
{
    Edict* door = BrushThing(2, MOTION_PUSH);
    EntityFields* d = ED_Vars(door);
    d->linear_velocity[0] = 100;
    d->mover_time = 5;
    d->think_time = 5.04f;
    d->think = FunctionNumber("note");
    server_state.time = 20;
    std::vector<std::pair<float, Edict*>> thinks;
    hook = [&] { thinks.push_back({pr_engine_globals->game_time, ED_TryRef(pr_engine_globals->this_entity)}); };
    SV_Physics_mover(door);
    EXPECT_NEAR(d->position[0], 4, 0.001);
    EXPECT_FLOAT_EQ(d->mover_time, 5.04f);
    EXPECT_EQ(d->think_time, 0);
    EXPECT_EQ(thinks, (std::vector<std::pair<float, Edict*>>{{20.0f, door}}));

    SV_Physics_mover(door);
    EXPECT_NEAR(d->position[0], 4, 0.001) << "no think time: it stands";
    EXPECT_EQ(thinks.size(), 1u);
    hook = nullptr;
}

// A door closing on a monster pinned against a wall stays where it was, with everything it
// moved (a rider on its top), and calls its blocked function with the monster; its clock
// stays, so the next frame it tries again.
TEST_F(PushTest, ABlockedDoorRollsBack)
{
    Edict* door = BrushThing(2, MOTION_PUSH);
    EntityFields* d = ED_Vars(door);
    d->linear_velocity[0] = 100;
    d->think_time = 10;
    d->blocked = FunctionNumber("on_blocked");
    Edict* rider = Thing(108, 0, 136, MOTION_TOSS, SOLID_BOX, 8);
    StandOn(rider, door);
    Edict* monster = Thing(133, 0, 32, MOTION_STEP, SOLID_SLIDE, 16);

    std::vector<std::pair<Edict*, Edict*>> blocked;
    hook = [&] {
        blocked.push_back({ED_TryRef(pr_engine_globals->this_entity), ED_TryRef(pr_engine_globals->other_entity)});
    };
    for (int frame = 1; frame <= 2; frame++) {
        SV_Physics_mover(door);
        EXPECT_EQ(d->position[0], 0) << frame;
        EXPECT_EQ(d->mover_time, 0) << frame;
        EXPECT_FLOAT_EQ(ED_Vars(monster)->position[0], 133) << frame;
        EXPECT_FLOAT_EQ(ED_Vars(rider)->position[0], 108) << frame << ": the rider went back too";
        EXPECT_FLOAT_EQ(ED_Vars(rider)->position[2], 136) << frame;
        EXPECT_EQ(blocked.size(), (size_t)frame);
    }
    EXPECT_EQ(blocked[0], (std::pair<Edict*, Edict*>{door, monster}));
    EXPECT_FALSE(SV_TestEntityPos(monster)) << "filed back where it was";
    hook = nullptr;

    // Without a blocked function it is only held up.
    d->blocked = 0;
    SV_Physics_mover(door);
    EXPECT_EQ(d->position[0], 0);
}

// What the door pins against the wall without being able to push it aside gives way: a
// trigger or non-solid thing shrinks to a point at its lowest height, a point-sized thing is
// left where the push put it; the door goes on.
TEST_F(PushTest, TriggersAndPointsGiveWay)
{
    struct Case {
        const char* what;
        float x, solid, half;
        float pushed_to;
    };
    // The item's box reaches the wall after one unit; the point goes all the way to it.
    const Case cases[] = {{"an item", 133, SOLID_TOUCH, 16, 134}, {"a point", 145, SOLID_BOX, 0, 150}};
    for (const Case& c : cases) {
        Edict* door = BrushThing(2, MOTION_PUSH);
        EntityFields* d = ED_Vars(door);
        d->linear_velocity[0] = 400;
        d->think_time = 10;
        d->blocked = FunctionNumber("on_blocked");
        int blocked = 0;
        hook = [&] { blocked++; };
        Edict* thing = Thing(c.x, 0, 32, MOTION_TOSS, c.solid, c.half);
        SV_Physics_mover(door);
        EXPECT_FLOAT_EQ(d->position[0], 40) << c.what;
        EXPECT_EQ(blocked, 0) << c.what;
        const EntityFields* v = ED_Vars(thing);
        EXPECT_NEAR(v->position[0], c.pushed_to, 0.05) << c.what << ": against the wall";
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(v->box_min[i], v->box_max[i]) << c.what << " " << i;
        EXPECT_EQ(v->box_min[0], 0) << c.what;
        EXPECT_EQ(v->box_min[2], -c.half) << c.what << ": at its lowest height";
        hook = nullptr;
        ED_Release(thing);
        ED_Release(door);
    }
}

// A turntable spinning at 90 degrees a second turns a rider 64 units from its centre by 9
// degrees in a 0.1 s frame, and the rider's own angles by the same.
TEST_F(PushTest, ATurntableTurnsItsRider)
{
    Edict* table = BrushThing(3, MOTION_PUSH);
    EntityFields* t = ED_Vars(table);
    t->position[0] = -300;
    SV_AreaLink(table, 0);
    t->spin_velocity[1] = 90;
    ClientSlot* slot = Join(0);
    Edict* rider = slot->edict;
    PlayerBox(rider, -300 + 64, 0, 40);
    StandOn(rider, table);
    ED_Vars(rider)->angles[1] = 5;
    SV_Physics_mover(table);
    EXPECT_FLOAT_EQ(t->angles[1], 9);
    EXPECT_FLOAT_EQ(t->mover_time, 0.1f);
    const EntityFields* r = ED_Vars(rider);
    const double turn = 9 * M_PI / 180;
    EXPECT_NEAR(r->position[0], -300 + 64 * std::cos(turn), 0.01);
    EXPECT_NEAR(r->position[1], 64 * std::sin(turn), 0.01);
    EXPECT_NEAR(r->position[2], 40, 0.01);
    EXPECT_FLOAT_EQ(r->angles[1], 14);
}

// A turn that something stuck beside the turntable blocks takes the turn back from what had
// turned with it, and leaves the blocker's angles as they were.
TEST_F(PushTest, ABlockedTurnTakesBackOnlyWhatTurned)
{
    Edict* table = BrushThing(3, MOTION_PUSH);
    EntityFields* t = ED_Vars(table);
    t->position[0] = -300;
    SV_AreaLink(table, 0);
    t->spin_velocity[1] = 90;
    t->blocked = FunctionNumber("on_blocked");
    Edict* rider = Thing(-300 + 64, 0, 24, MOTION_TOSS, SOLID_BOX, 8);
    StandOn(rider, table);
    ED_Vars(rider)->angles[1] = 5;
    Edict* blocker = Thing(-175, 115, 32, MOTION_TOSS, SOLID_BOX, 4);  // inside the block
    ED_Vars(blocker)->angles[1] = 30;
    Edict* other = nullptr;
    hook = [&] { other = ED_TryRef(pr_engine_globals->other_entity); };
    SV_Physics_mover(table);
    hook = nullptr;
    EXPECT_EQ(other, blocker);
    EXPECT_EQ(t->angles[1], 0);
    EXPECT_EQ(t->mover_time, 0);
    EXPECT_FLOAT_EQ(ED_Vars(rider)->angles[1], 5);
    EXPECT_FLOAT_EQ(ED_Vars(rider)->position[0], -300 + 64);
    EXPECT_FLOAT_EQ(ED_Vars(blocker)->angles[1], 30);
}

// A spinning mover that is not a brush model keeps its own solid kind through the turn, so
// what is traced against it afterwards still finds a box.
TEST_F(PushTest, ASpinningBoxMoverStaysABox)
{
    Edict* mover = Thing(0, 0, 64, MOTION_PUSH, SOLID_BOX, 16);
    ED_Vars(mover)->spin_velocity[1] = 90;
    Edict* rider = Thing(0, 0, 88, MOTION_TOSS, SOLID_BOX, 8);
    StandOn(rider, mover);
    SV_Physics_mover(mover);
    EXPECT_EQ(ED_Vars(mover)->solid_kind, SOLID_BOX);
    EXPECT_FLOAT_EQ(ED_Vars(rider)->angles[1], 9);
    EXPECT_EQ(SV_TestEntityPos(rider), nullptr);
    ED_Vars(rider)->position[2] = 70;
    EXPECT_EQ(SV_TestEntityPos(rider), server_state.edicts) << "inside the mover's box";
}

// A teleport train moves along its velocity and never turns, whatever its spin.
TEST_F(PushTest, ATeleportTrainDoesNotTurn)
{
    Edict* train = BrushThing(1, MOTION_PUSH);
    EntityFields* v = ED_Vars(train);
    v->classname = PR_SetString(ED_CopyValueString("misc_teleporttrain"));
    v->spin_velocity[1] = 90;
    v->linear_velocity[0] = 50;
    v->think_time = 10;
    SV_Physics_mover(train);
    EXPECT_FLOAT_EQ(v->position[0], 5);
    EXPECT_EQ(v->angles[1], 0);
}
