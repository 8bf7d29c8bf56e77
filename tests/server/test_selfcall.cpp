// The self-call of builtin 120: every kind's behaviour as a table, the named game-logic
// functions that replace two of them, the world left alone when a kind acting on the other
// entity runs as a think, the vehicle's box checks, the local sound's list bounds, and the
// helpers the kinds share.
#include "physics_fixture.h"

#include <cmath>
#include <functional>

#include "core/mathlib.h"
#include "support/console_capture.h"

namespace {

void SetVector(float* v, float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// A name in the server's model list as a precache would put it there: a text of the heap,
// which the game logic can be given.
int ListModel(const char* name)
{
    for (int i = 1; i < SV_MAX_MODELS; i++) {
        if (!server_state.model_names[i]) {
            char* copy = (char*)Hunk_AllocName((int)strlen(name) + 1, "testmodel");
            strcpy(copy, name);
            server_state.model_names[i] = copy;
            return i;
        }
        if (!strcmp(server_state.model_names[i], name))
            return i;
    }
    return 0;
}

}  // namespace

class SelfCallTest : public PhysicsTest {
protected:
    Edict* self = nullptr;
    Edict* other = nullptr;

    // The entity of the kind and the one touching it (a walking player's box).
    void Pair(int kind)
    {
        self = Thing(0, 100, 32, MOTION_PUSH, SOLID_TOUCH, 32);
        ED_Vars(self)->weapon_code = (float)kind;
        ED_Vars(self)->touch = PR_SELFCALL;
        other = ED_Alloc();
        PlayerBox(other, 0, 100, 100);
    }
    // The self-call as a touch of self by other (or as a think, with the world as other);
    // returns what it printed.
    std::string Touch(bool as_think = false)
    {
        pr_engine_globals->this_entity = ED_Ref(self);
        pr_engine_globals->other_entity = as_think ? 0 : ED_Ref(other);
        return CaptureConsole([] { PF_SelfCall(); });
    }
};

TEST_F(SelfCallTest, EveryKind)
{
    StartPhysics();
    server_state.time = 12;
    temp1.value = 10;
    const int brush = SV_ModelIndex("*1");  // bounds -32 .. 32 on x and y

    struct Case {
        const char* what;
        int kind;
        std::function<void(EntityFields* s, EntityFields* o)> setup;
        std::function<void(EntityFields* s, EntityFields* o)> check;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"ladder", 0, {}, [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->motion_kind, MOTION_HOP); }, ""},
        {"a kind without its own behaviour", 10, {},
         [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->motion_kind, MOTION_HOP); }, ""},
        {"healer", 1,
         [](EntityFields* s, EntityFields* o) {
             s->health_value = 50;
             o->health_value = 40;
         },
         [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->health_value, 41); }, ""},
        {"healer at full health", 1,
         [](EntityFields* s, EntityFields* o) {
             s->health_value = 50;
             o->health_value = 50;
         },
         [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->health_value, 50); }, ""},
        {"ammunition", 2,
         [](EntityFields* s, EntityFields* o) {
             s->ammo_count1 = s->ammo_count2 = s->ammo_count3 = s->ammo_count4 = 10;
             o->ammo_count1 = o->ammo_count3 = o->ammo_count4 = 10;
             o->ammo_count2 = 3;
         },
         [](EntityFields*, EntityFields* o) {
             EXPECT_EQ(o->ammo_count1, 10);
             EXPECT_EQ(o->ammo_count2, 4);
             EXPECT_EQ(o->ammo_count3, 10);
             EXPECT_EQ(o->ammo_count4, 10);
         },
         ""},
        {"ammunition, the first count last", 2,
         [](EntityFields* s, EntityFields* o) {
             s->ammo_count1 = s->ammo_count2 = s->ammo_count3 = s->ammo_count4 = 10;
             o->ammo_count2 = o->ammo_count3 = o->ammo_count4 = 10;
             o->ammo_count1 = 5;
         },
         [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->ammo_count1, 6); }, ""},
        {"rotating brush", 3, [](EntityFields* s, EntityFields*) { SetVector(s->view_angles, 10, 5, 2); },
         [](EntityFields* s, EntityFields*) {
             EXPECT_FLOAT_EQ(s->angles[1], 1);
             float f[3], r[3], u[3];
             Angle_Vectors(s->angles, f, r, u);
             for (int i = 0; i < 3; i++)
                 EXPECT_NEAR(s->position[i], (i == 1 ? 100 : i == 2 ? 32 : 0) + 10 * f[i] - 5 * r[i] + 2 * u[i],
                             0.001);
         },
         ""},
        {"force field", 4,
         [](EntityFields* s, EntityFields* o) {
             s->model_path = PR_SetString(ED_CopyValueString("*1"));
             SetVector(o->position, 100, 0, 40);
             o->flag_bits = (float)(0x10000 | FLAG_ON_GROUND | FLAG_CLIENT);
         },
         [](EntityFields* s, EntityFields* o) {
             EXPECT_FLOAT_EQ(o->linear_velocity[0], 100);
             EXPECT_FLOAT_EQ(o->linear_velocity[1], 0);
             EXPECT_FLOAT_EQ(o->linear_velocity[2], 20);
             EXPECT_FLOAT_EQ(o->position[2], 40.1f);
             EXPECT_EQ(o->flag_bits, FLAG_CLIENT) << "off the ground, bits above 16 dropped";
             EXPECT_FLOAT_EQ(s->view_angles[2], 20) << "the centre kept";
         },
         "hola!\n"},
        {"force field without a brush model", 4,
         [](EntityFields* s, EntityFields* o) {
             s->model_path = PR_SetString(ED_CopyValueString("progs/player.mdl"));
             SetVector(o->position, 100, 0, 40);
         },
         [](EntityFields*, EntityFields* o) { EXPECT_EQ(o->linear_velocity[0], 0); }, ""},
        {"pushable block", 5,
         [&](EntityFields* s, EntityFields* o) {
             s->model_number = (float)brush;
             s->flag_bits = FLAG_ON_GROUND;
             SetVector(o->position, 100, 0, 40);
         },
         [](EntityFields* s, EntityFields*) {
             EXPECT_FLOAT_EQ(s->linear_velocity[0], -100) << "no lower limit";
             EXPECT_FLOAT_EQ(s->linear_velocity[2], -20);
             EXPECT_FLOAT_EQ(s->position[2], 32.1f);
             EXPECT_EQ(s->flag_bits, 0);
         },
         ""},
        {"pushable block at its speed limit", 5,
         [&](EntityFields* s, EntityFields* o) {
             s->model_number = (float)brush;
             SetVector(o->position, -300, -300, -40);
         },
         [](EntityFields* s, EntityFields*) {
             EXPECT_FLOAT_EQ(s->linear_velocity[0], 100);
             EXPECT_FLOAT_EQ(s->linear_velocity[1], 100);
             EXPECT_FLOAT_EQ(s->linear_velocity[2], 5);
             EXPECT_FLOAT_EQ(s->position[2], 32) << "not on the ground";
         },
         ""},
        {"floor mirror", 7,
         [](EntityFields*, EntityFields* o) {
             o->model_number = 3;
             SetVector(o->position, 10, 20, 30);
             SetVector(o->abs_box_min, 0, 0, 5);
             SetVector(o->abs_box_max, 0, 0, 55);
         },
         [](EntityFields* s, EntityFields*) {
             EXPECT_EQ(s->model_number, 3);
             EXPECT_EQ(s->motion_kind, 0);
             EXPECT_EQ(s->solid_kind, 0);
             EXPECT_EQ(s->angles[2], 180);
             EXPECT_EQ(s->position[0], 10);
             EXPECT_EQ(s->position[2], -20);
         },
         ""},
        {"floor, below its top", 8,
         [](EntityFields*, EntityFields* o) {
             o->position[2] = 50;
             o->linear_velocity[2] = -100;
             o->flag_bits = 0;
         },
         [](EntityFields* s, EntityFields* o) {
             EXPECT_EQ(o->position[2], s->abs_box_max[2]);
             EXPECT_EQ(o->linear_velocity[2], 0);
             EXPECT_EQ(o->flag_bits, FLAG_ON_GROUND);
         },
         ""},
        {"floor, above its top", 8,
         [](EntityFields*, EntityFields* o) {
             o->position[2] = 80;
             o->linear_velocity[2] = -100;
             o->flag_bits = 0;
         },
         [](EntityFields*, EntityFields* o) {
             EXPECT_EQ(o->position[2], 80);
             EXPECT_EQ(o->linear_velocity[2], -100);
             EXPECT_EQ(o->flag_bits, FLAG_ON_GROUND);
         },
         ""},
        {"laser emitter", 9, {}, [](EntityFields* s, EntityFields*) { EXPECT_FLOAT_EQ(s->think_time, 12.1f); }, ""},
        {"fan", 11,
         [](EntityFields* s, EntityFields*) {
             s->angles[1] = 10;
             s->spin_velocity[1] = 500;
         },
         [](EntityFields* s, EntityFields*) {
             EXPECT_NEAR(s->angles[1], 15, 0.01);
             EXPECT_FLOAT_EQ(s->think_time, 12.1f);
         },
         ""},
        {"conveyor", 14,
         [](EntityFields* s, EntityFields*) { SetVector(s->move_direction, 50, 0, 0); },
         [](EntityFields*, EntityFields* o) {
             EXPECT_EQ(o->flag_bits, FLAG_CLIENT);
             EXPECT_EQ(o->linear_velocity[0], 50);
             EXPECT_FLOAT_EQ(o->position[2], 100.1f);
         },
         ""},
        {"conveyor under a jumping player", 14,
         [](EntityFields* s, EntityFields* o) {
             SetVector(s->move_direction, 50, 0, 0);
             o->jump_button = 1;
         },
         [](EntityFields*, EntityFields* o) {
             EXPECT_EQ(o->flag_bits, FLAG_CLIENT | FLAG_ON_GROUND);
             EXPECT_EQ(o->linear_velocity[0], 0);
         },
         ""},
        {"floating thing", 16, [](EntityFields* s, EntityFields*) { s->move_direction[2] = 50; },
         [](EntityFields* s, EntityFields*) {
             EXPECT_FLOAT_EQ(s->position[2], (float)(50 + std::sin(12 * 0.2) * 10));
             EXPECT_FLOAT_EQ(s->think_time, 12.05f);
         },
         "zis :" + std::to_string((float)(50 + std::sin(12 * 0.2) * 10)) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair(c.kind);
        if (c.setup)
            c.setup(ED_Vars(self), ED_Vars(other));
        EXPECT_EQ(Touch(), c.shown);
        c.check(ED_Vars(self), ED_Vars(other));
        EXPECT_EQ(pr_current, &progset_progs);
        EXPECT_FLOAT_EQ(pr_engine_globals->game_time, 12);
        ED_Release(self);
        ED_Release(other);
    }
}

// A weak wall takes two touches, then turns into a pushable block.
TEST_F(SelfCallTest, AWeakWallGivesWayOnTheThirdTouch)
{
    StartPhysics();
    Pair(6);
    EntityFields* v = ED_Vars(self);
    v->health_value = 2;
    v->motion_kind = MOTION_PUSH;
    v->solid_kind = SOLID_BSP;
    EXPECT_EQ(Touch(), "touch!\n");
    EXPECT_EQ(Touch(), "touch!\n");
    EXPECT_EQ(v->weapon_code, 6);
    EXPECT_EQ(Touch(), "");
    EXPECT_EQ(v->motion_kind, MOTION_BOUNCE);
    EXPECT_EQ(v->solid_kind, SOLID_SLIDE);
    EXPECT_EQ(v->touch, PR_SELFCALL);
    EXPECT_EQ(v->weapon_code, 5);
}

// The kinds that act on the other entity, run as a think, leave the world as it was.
TEST_F(SelfCallTest, AsAThinkTheWorldIsLeftAlone)
{
    StartPhysics();
    EntityFields* world = ED_Vars(server_state.edicts);
    const float motion = world->motion_kind;  // the world is a pusher that never moves
    for (int kind : {0, 1, 2, 4, 8, 14, 15, 17, 18, 19}) {
        Pair(kind);
        ED_Vars(self)->health_value = 50;
        ED_Vars(self)->ammo_count2 = 10;
        ED_Vars(self)->model_path = PR_SetString(ED_CopyValueString("*1"));
        EXPECT_EQ(Touch(true), "") << kind;
        EXPECT_EQ(world->motion_kind, motion) << kind;
        EXPECT_EQ(world->health_value, 0) << kind;
        EXPECT_EQ(world->ammo_count2, 0) << kind;
        EXPECT_EQ(world->flag_bits, 0) << kind;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(world->position[i], 0) << kind;
            EXPECT_EQ(world->linear_velocity[i], 0) << kind;
        }
        ED_Release(self);
        ED_Release(other);
    }

    // Through the physics frame: a vehicle-less traffic generator thinking 3 s after the spawn.
    Pair(18);
    EntityFields* v = ED_Vars(self);
    v->motion_kind = MOTION_FLY;
    v->think = PR_SELFCALL;
    v->think_time = (float)server_state.time;
    SV_Physics();
    EXPECT_EQ(world->motion_kind, motion);
    SV_Physics();
}

// The named functions of the game logic replace the healer's and the floor mirror's own
// behaviour.
TEST_F(SelfCallTest, GameLogicFunctionsReplaceTwoKinds)
{
    StartPhysics({}, kLookFields, [](kit::ProgramBuilder& p) {
        for (const char* name : {"touch_func_healer", "touch_func_floormirror"}) {
            auto f = p.Function(name);
            f.Call(p.GlobalOf("hook"));
            f.Done();
        }
    });
    for (int kind : {1, 7}) {
        Pair(kind);
        ED_Vars(self)->health_value = 50;
        ED_Vars(other)->health_value = 40;
        ED_Vars(other)->model_number = 3;
        std::vector<std::pair<Edict*, Edict*>> ran;
        hook = [&] {
            ran.push_back({ED_TryRef(pr_engine_globals->this_entity), ED_TryRef(pr_engine_globals->other_entity)});
        };
        Touch();
        hook = nullptr;
        EXPECT_EQ(ran, (std::vector<std::pair<Edict*, Edict*>>{{self, other}})) << kind;
        EXPECT_EQ(ED_Vars(other)->health_value, 40) << kind;
        EXPECT_EQ(ED_Vars(self)->model_number, 0) << kind;
        EXPECT_EQ(pr_current, &progset_progs);
        ED_Release(self);
        ED_Release(other);
    }
}

// A spark emitter makes a spark that flies off at unit speed within its angles and is
// released 2.5 s later; the next spark is due 1 to 2 s on.
TEST_F(SelfCallTest, SparksComeAndGo)
{
    StartPhysics();
    const int glare = ListModel("progs/fx_glare.mdl");
    server_state.time = 5;
    Sys_SeedRandom(3);
    Pair(12);
    EntityFields* v = ED_Vars(self);
    SetVector(v->angles, 90, 90, 0);
    const int before = server_state.edict_count;
    EXPECT_EQ(Touch(true), "hello! " + std::to_string(glare) + "\n");
    EXPECT_GE(v->think_time, 6);
    EXPECT_LE(v->think_time, 7);
    ASSERT_EQ(server_state.edict_count, before + 1);
    Edict* spark = EDICT_NUM(before);
    EntityFields* s = ED_Vars(spark);
    EXPECT_EQ(s->model_number, glare);
    // The emitter has no model path to pass on: the spark carries its model's, so that it is
    // sent to the clients.
    EXPECT_EQ(Text(v->model_path), "");
    EXPECT_EQ(Text(s->model_path), "progs/fx_glare.mdl");
    EXPECT_EQ(s->motion_kind, MOTION_BOUNCE);
    EXPECT_EQ(s->solid_kind, SOLID_BOX);
    EXPECT_EQ(spark->effect_code, 53);
    EXPECT_NEAR(Vec_Length(s->linear_velocity), 1, 0.001);
    EXPECT_EQ(s->linear_velocity[2], 0) << "no spread where the angle is 0";
    EXPECT_EQ(s->think, PR_SELFCALL);
    EXPECT_EQ(s->weapon_code, 13);
    EXPECT_FLOAT_EQ(s->think_time, 7.5f);
    EXPECT_EQ(s->position[1], 100);
    ClientSlot* slot = Join(0);
    bool sent = false;
    for (const proto::EntityUpdate& u : proto::EntityUpdates(Frame(slot)))
        sent |= u.number == before;
    EXPECT_TRUE(sent) << "a client sees the spark";

    // Its end.
    self = spark;
    Touch(true);
    EXPECT_TRUE(spark->is_free);
}

// A vehicle moves along its driver's heading by its speed and takes the driver along; one
// whose box is blocked where it stands snaps back to its last good place and carries nobody.
TEST_F(SelfCallTest, Vehicles)
{
    StartPhysics();
    Pair(15);
    EntityFields* car = ED_Vars(self);
    EntityFields* driver = ED_Vars(other);
    car->position[2] = 64;  // its box clear of the floor
    SV_AreaLink(self, 0);
    car->score_count = 10;
    driver->view_angles[1] = 90;
    Touch();
    EXPECT_FLOAT_EQ(car->position[1], 110);
    EXPECT_FLOAT_EQ(driver->position[1], 110);
    EXPECT_FLOAT_EQ(car->prior_position[1], 110);

    // Into the east wall: its box reaches solid where it stands.
    car->position[0] = 240;
    SV_AreaLink(self, 0);
    Touch();
    EXPECT_NEAR(car->position[0], 0, 0.001) << "back at its last good place";
    EXPECT_FLOAT_EQ(car->position[2], 64);
    EXPECT_FLOAT_EQ(car->position[1], 110);
    EXPECT_FLOAT_EQ(driver->position[1], 110) << "the driver stays";

    // A driver in the air drives nothing.
    driver->flag_bits = 0;
    Touch();
    EXPECT_FLOAT_EQ(car->position[1], 110);

    // The car of kind 17 turns toward the driver's view by a degree a touch and goes its own
    // way.
    car->weapon_code = 17;
    driver->flag_bits = FLAG_ON_GROUND;
    car->angles[1] = 0;
    Touch();
    EXPECT_NEAR(car->angles[1], 1, 0.01);
    EXPECT_NEAR(car->position[0], 10 * std::cos(car->angles[1] * M_PI / 180), 0.01);
    EXPECT_NEAR(car->position[1], 110 + 10 * std::sin(car->angles[1] * M_PI / 180), 0.01);
}

// The local sound takes its number from the entity's fields: one outside the client's list
// plays nothing; the entity goes either way.
TEST_F(SelfCallTest, TheLocalSoundStaysInsideTheList)
{
    StartPhysics();
    for (float number : {3.0f, -5.0f, (float)CL_MAX_SOUND_PRECACHE, 1e9f, NAN}) {
        Pair(20);
        ED_Vars(self)->ammo_count2 = number;
        ED_Vars(self)->ammo_count4 = 255;
        Touch(true);
        EXPECT_TRUE(self->is_free) << number;
        ED_Release(other);
    }
}

// The self-call reached the way the engine reaches it: a touch function holding -120.
TEST_F(SelfCallTest, ATouchOfTheSelfCallRunsItsKind)
{
    StartPhysics();
    Pair(0);
    SV_ImpactTouch(other, self);
    EXPECT_EQ(ED_Vars(other)->motion_kind, MOTION_HOP);
}

TEST_F(SelfCallTest, ApproachAngle)
{
    StartPhysics();
    const struct {
        float target, speed, current, expected;
    } cases[] = {
        {90, 1, 0, 1}, {350, 5, 10, 5}, {10, 5, 350, 355}, {90, 100, 0, 90}, {10, 5, 370, 10}, {180, 90, 0, 270},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SC_ApproachAngle(c.target, c.speed, c.current), c.expected, 0.01)
            << c.target << " " << c.speed << " " << c.current;
}

// The box test: clear in the open; a box at a wall, or moved into it, is not.
TEST_F(SelfCallTest, BoxIsClear)
{
    StartPhysics();
    Edict* box = Thing(0, 100, 64, MOTION_NONE, SOLID_BOX, 16);
    EXPECT_TRUE(SC_BoxIsClear(box, nullptr));
    const float east[3] = {40, 0, 0}, west[3] = {-40, 0, 0};
    ED_Vars(box)->position[0] = 220;
    SV_AreaLink(box, 0);
    EXPECT_TRUE(SC_BoxIsClear(box, west));
    EXPECT_FALSE(SC_BoxIsClear(box, east));
    ED_Vars(box)->position[0] = 245;
    SV_AreaLink(box, 0);
    EXPECT_FALSE(SC_BoxIsClear(box, nullptr));
}

// A think of the self-call scheduled by the helper: the function, the kind and the time.
TEST_F(SelfCallTest, ScheduledSelfCalls)
{
    StartPhysics();
    Edict* ed = Thing(0, 0, 64, MOTION_NONE, SOLID_NONE);
    pr_engine_globals->game_time = 4;
    PR_ScheduleSelfCall(ed, 13, 2.5f);
    EXPECT_EQ(ED_Vars(ed)->think, PR_SELFCALL);
    EXPECT_EQ(ED_Vars(ed)->weapon_code, 13);
    EXPECT_FLOAT_EQ(ED_Vars(ed)->think_time, 6.5f);
    server_state.time = 6.45;
    SV_Physics();
    EXPECT_TRUE(ed->is_free);
}
