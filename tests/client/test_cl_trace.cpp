// The client's point contents and segment tracer, the world line traces and the view roll.
#include "server/test_world_fixture.h"

#include <array>
#include <cmath>

namespace {

// Much smaller than the 0.03125 a trace keeps from a face, so a stop on the face itself would fail
// the checks.
constexpr float kEps = 1e-3f;
// Passed as both mins and maxs of the mover, it makes the box traces those of a point.
const float kZero[3] = {0, 0, 0};

// A room with a bar of a brush entity (submodel 1): 128 long in x, 16 thick in y, around
// the model's origin.
kit::Bytes BarRoom(int version = 29)
{
    // Version 30 gives the bar's model the crouching hull that BrushHullByMoverSize looks for; the
    // other tests take 29. The floor is at z 0 and the bar is 64 high, so segments at z 32 can
    // meet it.
    kit::MapBuilder map(version);
    map.Room({-512, -512, 0}, {512, 512, 256});
    map.BrushEntity({{"classname", "func_rotating"}}, {{{-64, -8, 0}, {64, 8, 64}}});
    return map.Build();
}

}  // namespace

TEST_F(MapTest, PointContentsWithoutAMapIsEmpty)
{
    const float p[3] = {0, 0, 0};
    EXPECT_EQ(CL_PointContents(p), LEAF_EMPTY);
}

TEST_F(MapTest, PointContentsFromTheClientsMapElseTheServers)
{
    kit::MapBuilder server_map(29);
    AddBoxRoom(server_map);
    server_state.world_model = LoadMap(server_map.Build(), "server");
    kit::MapBuilder client_map(29);
    AddBoxRoom(client_map);
    client_map.Box({-64, -64, 0}, {64, 64, 64}, kit::Contents::Lava);
    Model* client_world = LoadMap(client_map.Build(), "client");

    // The first point is inside the lava box that only the client's map has, so its contents tell
    // which map answered. The second is below the floor, solid in the server's map.
    const float p[3] = {0, 0, 32}, wall[3] = {0, 0, -32};
    EXPECT_EQ(CL_PointContents(p), LEAF_EMPTY);
    EXPECT_EQ(CL_PointContents(wall), LEAF_SOLID);
    cl.world_model = client_world;
    EXPECT_EQ(CL_PointContents(p), LEAF_LAVA);
    // With the server's world gone the answer must stay lava: the client's map does not need the
    // other one.
    server_state.world_model = nullptr;
    EXPECT_EQ(CL_PointContents(p), LEAF_LAVA);
}

TEST_F(MapTest, BrushHullByMoverSize)
{
    Model* v30 = LoadMap(BarRoom(30), "v30");
    Model* v29 = LoadMap(BarRoom(29), "v29");
    // Width decides first: 2 wide takes hull 0 even at 100 tall, and 33 wide takes hull 2. Between
    // them hull 1 serves, unless the model is version 30 and the mover is under 54 tall: 26 + 27.9
    // = 53.9 takes hull 3, 27 + 27 = 54 does not.
    struct Case {
        Model* model;
        std::array<float, 3> mins, maxs;
        int hull;
    } cases[] = {
        {v30, {-8, -8, -20}, {8, 8, 20}, 3},   // 16 wide, 40 tall: crouching
        {v30, {-8, -8, -32}, {8, 8, 32}, 1},   // 64 tall
        {v30, {-16, -16, -26}, {16, 16, 27.9f}, 3},
        {v30, {-16, -16, -27}, {16, 16, 27}, 1},  // 54 tall
        {v30, {-1, -1, -50}, {1, 1, 50}, 0},
        {v30, {-16.5f, -1, 0}, {16.5f, 1, 1}, 2},
        {v29, {-8, -8, -20}, {8, 8, 20}, 1},   // no crouching hull
        {v29, {-1, -1, -20}, {1, 1, 20}, 0},
        {v29, {-20, -20, -20}, {20, 20, 20}, 2},
    };
    const float origin[3] = {5, 6, 7};
    for (const Case& c : cases) {
        double offset[3];
        BrushHull* hull = CL_BrushHull(c.model, origin, c.mins.data(), c.maxs.data(), offset);
        // Compared by address: the result must be the model's own hull, not a copy of it.
        EXPECT_EQ(hull, &c.model->hulls[c.hull]) << "hull " << c.hull;
        // The offset lines up the hull's low corner with the mover's, then adds the entity's
        // origin. For z in the first case that is clip_mins[2] + 20 + 7.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(offset[i], c.model->hulls[c.hull].clip_mins[i] - c.mins[i] + origin[i]);
    }
}

TEST_F(MapTest, ThinWallsStopTheSegment)
{
    for (int thickness : {1, 2, 8}) {
        kit::MapBuilder map(29);
        AddBoxRoom(map);
        map.Box({0, -64, 0}, {thickness, 64, 128}, kit::Contents::Solid, "slab");
        cl.world_model = LoadMap(map.Build(), "slab" + std::to_string(thickness));

        const float start[3] = {-100, 0, 64}, end[3] = {100, 0, 64};
        float stop[3], normal[3];
        // The slab's near face is at x 0, 100 along a segment of 200, and the stop is 0.03125
        // short of it: 99.96875 / 200, whatever the thickness. Coming back, a slab of 8 is met
        // after 92, so the stop is at 8.03125.
        const float fraction = CL_TraceSegment(start, end, stop, normal, 0);
        EXPECT_NEAR(fraction, (100 - 0.03125f) / 200, 1e-5f) << thickness;
        EXPECT_NEAR(stop[0], -0.03125f, kEps) << thickness;
        EXPECT_EQ(normal[0], -1);
        // From the far side the other face stops it.
        EXPECT_NEAR(CL_TraceSegment(end, start, stop, normal, 0), (100 - thickness - 0.03125f) / 200, 1e-5f);
        EXPECT_NEAR(stop[0], thickness + 0.03125f, kEps);
        EXPECT_EQ(normal[0], 1);
        // The world line trace agrees.
        float line_stop[3];
        EXPECT_LT(Chase_TraceLine(start, end, line_stop, normal), 1);
        EXPECT_NEAR(line_stop[0], -0.03125f, kEps);
    }
}

TEST_F(MapTest, BoxTracesAnswerInWorldCoordinates)
{
    CL_SetupTraceBox();  // the server builds it with its world
    // The crate stays zeroed: its place and size go in as arguments, and its address is what a hit
    // returns.
    ClientEntity crate{};
    const float origin[3] = {100, 0, 0}, mins[3] = {-16, -16, -16}, maxs[3] = {16, 16, 16};
    trace tr;

    // Past the box: the segment's own end.
    const float miss_start[3] = {0, 50, 0}, miss_end[3] = {10, 50, 0};
    EXPECT_EQ(CL_TraceModel(&tr, &crate, nullptr, origin, kZero, mins, maxs, miss_start, kZero, kZero, miss_end),
              nullptr);
    // A miss returns null but still fills the trace, so a caller can read the end without checking
    // the result first.
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.end[0], 10);
    EXPECT_EQ(tr.end[1], 50);

    // Inside it the whole way: the entity, and still the world end.
    const float in_start[3] = {100, 0, 0}, in_end[3] = {105, 0, 0};
    EXPECT_EQ(CL_TraceModel(&tr, &crate, nullptr, origin, kZero, mins, maxs, in_start, kZero, kZero, in_end), &crate);
    EXPECT_EQ(tr.start_solid, 1);
    // The box is centred on x 100, so an end left in the box's own coordinates would read 5 here.
    EXPECT_EQ(tr.end[0], 105);

    // Into it: stopped before its face.
    const float hit_start[3] = {0, 0, 0}, hit_end[3] = {200, 0, 0};
    EXPECT_EQ(CL_TraceModel(&tr, &crate, nullptr, origin, kZero, mins, maxs, hit_start, kZero, kZero, hit_end), &crate);
    // The near face is at 100 - 16 = 84. The mover below reaches 4 ahead of its centre, which
    // brings the stop forward to 80.
    EXPECT_NEAR(tr.end[0], 84 - 0.03125f, kEps);
    EXPECT_EQ(tr.normal[0], -1);
    // A mover box meets it sooner.
    const float mover_min[3] = {-4, -4, -4}, mover_max[3] = {4, 4, 4};
    CL_TraceModel(&tr, &crate, nullptr, origin, kZero, mins, maxs, hit_start, mover_min, mover_max, hit_end);
    EXPECT_NEAR(tr.end[0], 80 - 0.03125f, kEps);
}

TEST_F(MapTest, TurnedBrushEntitiesOnTheClient)
{
    cl.world_model = LoadMap(BarRoom());
    ClientEntity* bar = &cl_entities[5];
    bar->model = Submodel(1);
    bar->origin[0] = 128;
    bar->angles[1] = 90;
    // Built after the model, origin and angles are set, since the list and its bounds are made
    // from them.
    CL_BuildBrushEntityList();
    ASSERT_EQ(cl_brush_entity_count, 1);

    // Turned by 90 degrees the bar covers x 120 to 136 and y -64 to 64. Unturned it would end at y
    // 8 and this segment at y 32 would miss it, so a hit shows that the angles count.
    const float start[3] = {0, 32, 32}, end[3] = {256, 32, 32};
    float stop[3], normal[3];
    // The last argument brings in the brush entities: with 0 only the world is traced, and the
    // segment ends well before the wall at 512.
    EXPECT_EQ(CL_TraceSegment(start, end, stop, normal, 0), 1);
    EXPECT_NEAR(CL_TraceSegment(start, end, stop, normal, 1), (120 - 0.03125f) / 256, 1e-5f);
    EXPECT_NEAR(stop[0], 120 - 0.03125f, kEps);
    EXPECT_NEAR(stop[1], 32, kEps);
    EXPECT_NEAR(stop[2], 32, kEps);
    EXPECT_NEAR(normal[0], -1, kEps);
    EXPECT_NEAR(normal[1], 0, kEps);
    // Null for the stop and the normal is allowed in both functions when only the fraction is
    // wanted.
    EXPECT_EQ(Chase_TraceWithEntities(start, end, nullptr, nullptr), CL_TraceSegment(start, end, nullptr, nullptr, 1));

    // Starting inside the bar reports the bar's trace, though the wall ahead is nearer.
    const float inside[3] = {128, 32, 32}, beyond[3] = {700, 32, 32};
    EXPECT_LT(CL_TraceSegment(inside, beyond, stop, normal, 0), 1);
    // The world alone stops this segment at the wall, about 384 / 572 = 0.67 of the way. With the
    // bar the fraction is 1 and the stop is the segment's end at 700, outside the room.
    EXPECT_EQ(CL_TraceSegment(inside, beyond, stop, normal, 1), 1);
    EXPECT_EQ(stop[0], 700);
    EXPECT_EQ(stop[1], 32);
}

TEST_F(MapTest, BrushEntityListWithItsBounds)
{
    Model* world = LoadMap(BarRoom());
    cl.world_model = world;
    Model* bar = Submodel(1);
    // The distance of the bar's corner from its origin in the x-y plane, about 64.5 for a corner
    // at 64 by 8: no turn about z reaches farther.
    const float xy = std::sqrt(bar->maxs[0] * bar->maxs[0] + bar->maxs[1] * bar->maxs[1]);
    // Without angles the bounds are the model's own. Yaw alone widens x and y to the corner's
    // circle and leaves z as it is; with any pitch or roll the model's radius is used on every
    // axis.
    struct Case {
        std::array<float, 3> angles;
        std::array<float, 3> mins, maxs;
    } cases[] = {
        {{0, 0, 0}, {bar->mins[0], bar->mins[1], bar->mins[2]}, {bar->maxs[0], bar->maxs[1], bar->maxs[2]}},
        {{0, 30, 0}, {-xy, -xy, bar->mins[2]}, {xy, xy, bar->maxs[2]}},
        {{10, 0, 0}, {-bar->radius, -bar->radius, -bar->radius}, {bar->radius, bar->radius, bar->radius}},
        {{0, 30, 5}, {-bar->radius, -bar->radius, -bar->radius}, {bar->radius, bar->radius, bar->radius}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that only the three slots set below hold a model and the count
        // of 1 proves that slots 0 and 3 were passed over.
        memset(cl_entities, 0, sizeof cl_entities);
        cl_entities[0].model = bar;    // the world's slot is not looked at
        cl_entities[3].model = world;  // not a submodel
        ClientEntity* e = &cl_entities[7];
        e->model = bar;
        e->origin[0] = 10;
        e->origin[1] = 20;
        e->origin[2] = 30;
        for (int i = 0; i < 3; i++)
            e->angles[i] = c.angles[i];
        CL_BuildBrushEntityList();
        ASSERT_EQ(cl_brush_entity_count, 1);
        EXPECT_EQ(cl_brush_entities[0], e);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(e->abs_min[i], e->origin[i] + c.mins[i]) << i;
            EXPECT_FLOAT_EQ(e->abs_max[i], e->origin[i] + c.maxs[i]) << i;
        }
    }
}

TEST_F(MapTest, WorldLineTrace)
{
    const float start[3] = {0, 0, 64}, end[3] = {100, 50, 64};
    // Filled with ones so that the zero normal checked further down must have been written by a
    // trace: a miss clears it.
    float stop[3] = {1, 1, 1}, normal[3] = {1, 1, 1};
    // No map: nothing is in the way.
    EXPECT_EQ(Chase_TraceLine(start, end, stop, normal), 1);
    EXPECT_EQ(stop[0], 100);

    cl.world_model = LoadMap(BarRoom());
    EXPECT_EQ(Chase_TraceLine(start, end, stop, normal), 1);
    EXPECT_EQ(stop[0], 100);
    EXPECT_EQ(stop[1], 50);
    EXPECT_EQ(stop[2], 64);
    EXPECT_EQ(normal[0], 0);
    EXPECT_EQ(normal[1], 0);
    EXPECT_EQ(normal[2], 0);

    // The floor stops it; brush entities do not.
    const float down[3] = {0, 0, -100};
    EXPECT_LT(Chase_TraceLine(start, down, stop, normal), 1);
    EXPECT_NEAR(stop[2], 0.03125f, kEps);
    EXPECT_EQ(normal[2], 1);
    cl_entities[1].model = Submodel(1);
    CL_BuildBrushEntityList();
    // Crosses the bar, which lies at y -8 to 8, from side to side. The world line trace passes
    // through and only the trace with entities stops.
    const float through_bar[3] = {0, -100, 32};
    const float bar_start[3] = {0, 100, 32};
    EXPECT_EQ(Chase_TraceLine(bar_start, through_bar, nullptr, nullptr), 1);
    EXPECT_LT(Chase_TraceWithEntities(bar_start, through_bar, nullptr, nullptr), 1);
}

TEST_F(MapTest, WorldLineTraceOfTheLocalServer)
{
    kit::MapBuilder open_map(29);
    open_map.Room({-512, -512, 0}, {512, 512, 256});
    cl.world_model = LoadMap(open_map.Build(), "open");
    kit::MapBuilder walled(29);
    walled.Room({-512, -512, 0}, {512, 512, 256});
    // Spans the room's full width and height, so no segment from x 0 to 100 gets round it.
    walled.Box({50, -512, 0}, {60, 512, 256});
    server_state.world_model = LoadMap(walled.Build(), "walled");

    const float start[3] = {0, 0, 64}, end[3] = {100, 0, 64};
    // The server's walled world is already set, but it does not count while the server is
    // inactive: the client's open map answers.
    EXPECT_EQ(Chase_TraceLine(start, end, nullptr, nullptr), 1);
    server_state.active = 1;  // while it runs its world counts
    float stop[3];
    EXPECT_LT(Chase_TraceLine(start, end, stop, nullptr), 1);
    EXPECT_NEAR(stop[0], 50 - 0.03125f, kEps);
}

TEST(ViewRoll, FromSideSpeed)
{
    // The roll grows with the side speed up to cl_rollangle, here 2, and takes its sign from the
    // side: 100 gives 1, while 300 is held at 2. At yaw 90 right is +x, so 50 along x gives 0.5.
    struct Case {
        std::array<float, 3> angles, velocity;
        float roll;
    } cases[] = {
        {{0, 0, 0}, {0, -100, 0}, 1},  // right is -y at yaw 0
        {{0, 0, 0}, {0, -300, 0}, 2},
        {{0, 0, 0}, {0, 100, 0}, -1},
        {{0, 0, 0}, {0, 300, 0}, -2},
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{0, 0, 0}, {250, 0, 90}, 0},   // no side speed
        {{0, 90, 0}, {50, 0, 0}, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(V_RollFromSideSpeed(c.angles.data(), c.velocity.data()), c.roll, 1e-5f)
            << c.velocity[0] << " " << c.velocity[1];
    // The cvars as the user sets them.
    cl_rollangle.value = 4;
    const float angles[3] = {0, 0, 0}, velocity[3] = {0, -100, 0};
    // Twice the angle gives twice the roll at the same speed: 1 becomes 2, now below the limit of
    // 4.
    EXPECT_NEAR(V_RollFromSideSpeed(angles, velocity), 2, 1e-5f);
    // The cvar is global, so it goes back to the value the cases above rely on.
    cl_rollangle.value = 2;
}
