// World collision: hull walks, hull choice, linking, trigger touches and traces against the
// world and entities, on maps built by the kit.
#include "test_world_fixture.h"

#include <cmath>
#include <limits>

#include "support/console_capture.h"

namespace {

// Absolute tolerance for positions and normals that went through trace arithmetic. Values that
// must come out bit for bit are compared with EXPECT_EQ instead.
constexpr float kEps = 1e-3f;
// The player box is 32 x 32 x 56 with its origin 24 above its underside, so an origin at z = 24
// stands exactly on a floor at z = 0.
const std::array<float, 3> kPlayerMins = {-16, -16, -24};
const std::array<float, 3> kPlayerMaxs = {16, 16, 32};
const std::array<float, 3> kZero = {0, 0, 0};

// The standard room with a pool in one corner: water fills x and y from 100 to 200 up to z = 32,
// so a point at z = 16 there is in water and one at z = 40 is above it.
kit::Bytes BoxRoom(int version = 29)
{
    kit::MapBuilder map(version);
    AddBoxRoom(map);
    map.Box({100, 100, 0}, {200, 200, 32}, kit::Contents::Water);
    return map.Build();
}

// The area node whose list holds the entity, null for none.
AreaTreeNode* FiledAt(Edict* ed, bool* trigger_list = nullptr)
{
    // Searches the rings themselves instead of reading the entity's own link pointers, so a link
    // that is set but not reachable from any node counts as not filed.
    for (int i = 0; i < sv_numareanodes; i++) {
        for (int t = 0; t < 2; t++) {
            // Pass 0 looks through the solid list and pass 1 through the trigger list of the same
            // node.
            RingLink* head = t ? &sv_areanodes[i].trigger_edicts : &sv_areanodes[i].solid_edicts;
            // Each list is a ring closed by its head, which is not part of any entity. The walk
            // ends on coming back to the head, and an empty list ends at once.
            for (RingLink* l = head->next; l != head; l = l->next)
                if (l == &ed->area_link) {
                    // Written only when the entity is found; on a null result the caller's
                    // variable keeps its earlier value.
                    if (trigger_list)
                        *trigger_list = t == 1;
                    return &sv_areanodes[i];
                }
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Point contents and the hull check

TEST_F(WorldTest, PointContentsOfHullZero)
{
    Model* world = UseWorld(BoxRoom());
    const BrushHull* hull = &world->hulls[0];
    // With the floor at z = 0 and the wall at x = 256, z = -10 and x = 300 are inside solid. The
    // last two points share x and y and differ only in lying below or above the water surface at z
    // = 32.
    struct Case {
        std::array<float, 3> point;
        int contents;
    } cases[] = {
        {{0, 0, 128}, LEAF_EMPTY},   {{0, 0, -10}, LEAF_SOLID},  {{300, 0, 128}, LEAF_SOLID},
        {{150, 150, 16}, LEAF_WATER}, {{150, 150, 40}, LEAF_EMPTY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SV_HullPointContents(hull, hull->first_clipnode, c.point.data()), c.contents)
            << c.point[0] << " " << c.point[1] << " " << c.point[2];
}

TEST_F(WorldTest, NodeNumbersOutsideTheHullEndTheGame)
{
    Model* world = UseWorld(BoxRoom());
    const BrushHull* hull = &world->hulls[1];
    const float p[3] = {0, 0, 128};
    trace tr;
    Trace_Reset(&tr, p);
    // One past the last clip node is the smallest number that is out of range at the upper end, so
    // this catches a check that is off by one.
    EXPECT_EQ(HostErrorOf([&] { SV_HullPointContents(hull, hull->last_clipnode + 1, p); }),
              "SV_HullPointContents: bad node number");
    EXPECT_EQ(HostErrorOf([&] { SV_RecursiveHullCheck(hull, hull->last_clipnode + 1, 0, 1, p, p, &tr); }),
              "SV_RecursiveHullCheck: bad node number");
    // A hull that starts further on does not reach back below its first node.
    BrushHull later = *hull;
    // The change is made on a copy because the hull belongs to the loaded model. Node 0 still
    // exists in the array, but it now lies below the hull's own range of 1 to last_clipnode and
    // must be refused.
    later.first_clipnode = 1;
    EXPECT_EQ(HostErrorOf([&] { SV_HullPointContents(&later, 0, p); }), "SV_HullPointContents: bad node number");
}

TEST_F(WorldTest, SamePointTracesAreFreeOrStuck)
{
    UseWorld(BoxRoom());
    // The crate covers z from 8 to 40, clear of the floor, so the later case can be inside it
    // without also being in the world.
    Edict* crate = Box(SOLID_BOX, {100, -100, 24}, {-16, -16, -16}, {16, 16, 16});

    // Start and end are equal, so there is no path to cut short: the result depends only on
    // whether the place is free. The box's underside at 24 - 24 = 0 lies exactly on the floor,
    // which counts as free.
    trace free = Move({0, 0, 24}, kPlayerMins, kPlayerMaxs, {0, 0, 24});
    EXPECT_EQ(free.fraction, 1);
    EXPECT_EQ(free.all_solid, 0);
    EXPECT_EQ(free.start_solid, 0);
    EXPECT_EQ(free.ent, nullptr);
    EXPECT_EQ(free.end[0], 0);
    EXPECT_EQ(free.end[2], 24);

    // An origin at z = 10 puts the underside at -14, inside the floor, and the world is named as
    // the blocker.
    trace wall = Move({0, 0, 10}, kPlayerMins, kPlayerMaxs, {0, 0, 10});
    EXPECT_EQ(wall.start_solid, 1);
    EXPECT_EQ(wall.all_solid, 1);
    EXPECT_EQ(wall.ent, World());

    // From z = 30 the box spans 6 to 62: it clears the floor but overlaps the crate's 8 to 40, so
    // the crate and not the world must be reported.
    trace in_crate = Move({100, -100, 30}, kPlayerMins, kPlayerMaxs, {100, -100, 30});
    EXPECT_EQ(in_crate.start_solid, 1);
    EXPECT_EQ(in_crate.all_solid, 1);
    EXPECT_EQ(in_crate.ent, crate);
}

TEST_F(WorldTest, LineStopsShortOfTheWallFacingTheStart)
{
    UseWorld(BoxRoom());
    trace tr = Line({0, 0, 128}, {400, 0, 128});
    // A trace ends 1/32 unit before the surface it hits, so the wall at 256 gives 255.96875. The
    // fraction is taken at that backed-off point: 255.96875 / 400 is about 0.6399.
    EXPECT_NEAR(tr.end[0], 256 - 0.03125f, kEps);
    EXPECT_NEAR(tr.fraction, (256 - 0.03125f) / 400, 1e-5f);
    EXPECT_EQ(tr.normal[0], -1);
    EXPECT_EQ(tr.normal[1], 0);
    EXPECT_EQ(tr.normal[2], 0);
    // The plane is given facing the start of the line. With the normal (-1, 0, 0), points at x =
    // 256 satisfy -x = -256, hence the negative distance.
    EXPECT_EQ(tr.plane_distance, -256);
    EXPECT_EQ(tr.ent, World());
    EXPECT_EQ(tr.all_solid, 0);
    EXPECT_EQ(tr.in_open, 1);

    // Through the pool: the line crosses water, and the floor stops it.
    trace down = Line({150, 150, 100}, {150, 150, -50});
    // The line enters the pool at z = 32 and ends just above the floor at z = 0. Passing through
    // water sets the flag but does not stop the trace.
    EXPECT_EQ(down.in_water, 1);
    EXPECT_NEAR(down.end[2], 0.03125f, kEps);
    EXPECT_EQ(down.normal[2], 1);
}

TEST_F(WorldTest, PlayerBoxClearsAnEighteenUnitStepButNotNineteen)
{
    kit::MapBuilder map(29);
    // The two steps meet at y = 0. Movers at y = -128 and y = 128 reach only 16 to either side, so
    // each one crosses a single step.
    map.Room({-512, -256, 0}, {512, 256, 256});
    map.Box({100, -256, 0}, {164, 0, 18}, kit::Contents::Solid, "step18");
    map.Box({100, 0, 0}, {164, 256, 19}, kit::Contents::Solid, "step19");
    UseWorld(map.Build());

    // Raised by 18 over the floor (origin 24 above it), moving across each step.
    trace low = Move({0, -128, 42}, kPlayerMins, kPlayerMaxs, {300, -128, 42});
    EXPECT_EQ(low.fraction, 1);
    trace high = Move({0, 128, 42}, kPlayerMins, kPlayerMaxs, {300, 128, 42});
    EXPECT_LT(high.fraction, 1);
    // The box's front face is 16 ahead of its origin, so it meets the step's side at x = 100 when
    // the origin is at 84, less the 1/32 gap.
    EXPECT_NEAR(high.end[0], 84 - 0.03125f, kEps);
    EXPECT_EQ(high.normal[0], -1);

    // Dropped onto the lower step, the box comes to rest on it.
    trace land = Move({132, -128, 100}, kPlayerMins, kPlayerMaxs, {132, -128, 0});
    // The step's top at 18 plus the 24 from underside to origin gives 42, and the gap is now added
    // because the box comes from above.
    EXPECT_NEAR(land.end[2], 42 + 0.03125f, kEps);
    EXPECT_EQ(land.normal[2], 1);
    EXPECT_EQ(land.ent, World());
}

TEST_F(WorldTest, HostileCoordinatesEndTheTrace)
{
    UseWorld(BoxRoom());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN and the infinities, the list holds finite values: differences such as 3e38 -
    // (-3e38) overflow a float, so checking the inputs alone for finiteness does not cover them.
    const std::array<float, 3> far_points[] = {
        {nan, 0, 128}, {0, nan, nan}, {inf, 0, 128}, {-inf, 0, 128}, {3e38f, -3e38f, 3e38f}, {1e30f, 0, 128},
    };
    for (const auto& p : far_points) {
        // The odd point is used as the end, as the start, and as the end of a sized move, since
        // each of them feeds the plane distances differently.
        trace a = Line({0, 0, 128}, p);
        trace b = Line(p, {0, 0, 128});
        trace c = Move({0, 0, 128}, kPlayerMins, kPlayerMaxs, p);
        // A comparison with NaN is false, so this admits a NaN fraction. What it requires is that
        // the traces return and that no fraction is above 1.
        EXPECT_FALSE(a.fraction > 1 || b.fraction > 1 || c.fraction > 1);
    }
    // Such an entity is filed and linked without harm.
    Edict* lost = Box(SOLID_BOX, {nan, inf, 0}, {-16, -16, -16}, {16, 16, 16});
    EXPECT_NE(FiledAt(lost), nullptr);
}

// ---------------------------------------------------------------------------------------
// Hull choice

TEST_F(WorldTest, BrushEntityHullBySizeOfTheBox)
{
    // Version 30 is chosen because the small-box case expects hull 3, which a version 29 map does
    // not use.
    kit::MapBuilder map(30);
    AddBoxRoom(map);
    map.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    UseWorld(map.Build());
    Edict* door = BrushEntity(1, {10, 20, 30});
    // Slot 1 of the model table holds the world, so submodel 1 of the map is in slot 2.
    Model* model = server_state.models[2];

    // The x width decides first: 2.9 takes hull 0 and 32.5 takes hull 2. At a width of 32 the
    // height decides, 32 giving hull 3 while 33 and 56 give hull 1. The last row is 400 wide in y,
    // which changes nothing.
    struct Case {
        std::array<float, 3> mins, maxs;
        int hull;
    } cases[] = {
        {{-16, -16, -16}, {16, 16, 16}, 3},        // x 32, z 32
        {{-16, -16, -24}, {16, 16, 32}, 1},        // x 32, z 56
        {{-1.45f, -1.45f, -100}, {1.45f, 1.45f, 100}, 0},  // x 2.9, any height
        {{-16.25f, -16.25f, -16}, {16.25f, 16.25f, 16}, 2},  // x 32.5
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{-16, -200, -16}, {16, 200, 17}, 1},     // only x and z count
    };
    for (const Case& c : cases) {
        float offset[3];
        BrushHull* hull = SV_EntityHull(door, c.mins.data(), c.maxs.data(), offset);
        EXPECT_EQ(hull, &model->hulls[c.hull]) << "hull " << c.hull;
        // The offset lines up the lower corner of the moving box with the lower corner the hull
        // was built for, then adds the entity's position. In the last row, y gives clip_mins[1] +
        // 200 + 20.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(offset[i], model->hulls[c.hull].clip_mins[i] - c.mins[i] + V(door)->position[i]);
    }
}

TEST_F(WorldTest, VersionTwentyNineSmallBoxesUseHullOne)
{
    // A version-29 file holds no hull 3: its compilers write head node 3 as 0, which is the
    // first clip node of the whole map, not of the submodel.
    kit::MapBuilder map(29);
    // The pillar stands in the middle of the room, away from the door, so that the world's tree
    // and the door's tree give different answers at a point inside it.
    AddBoxRoom(map);
    map.Box({-32, -32, 0}, {32, 32, 256}, kit::Contents::Solid, "pillar");
    map.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    kit::Bytes file = map.Build();
    // The patch goes into the file before it is loaded, so the submodel's hull 3 starts at the
    // map's first clip node.
    kit::PatchI32(file, SubmodelHeadAt(file, 1, 3), 0);
    UseWorld(file);
    Edict* door = BrushEntity(1, {0, 0, 0});
    Model* model = server_state.models[2];

    // What hull 3 of the submodel holds is another tree than its hull 1.
    const float in_pillar[3] = {0, 0, 64};
    // A precondition for the rest: if both hulls gave the same answer here, the checks below could
    // not tell which of them was used.
    ASSERT_NE(SV_HullPointContents(&model->hulls[3], model->hulls[3].first_clipnode, in_pillar),
              SV_HullPointContents(&model->hulls[1], model->hulls[1].first_clipnode, in_pillar));

    // The same 32-unit cube picks hull 3 on the version 30 map of the test above; here it has to
    // fall back to hull 1.
    const std::array<float, 3> mins = {-16, -16, -16}, maxs = {16, 16, 16};
    float offset[3];
    EXPECT_EQ(SV_EntityHull(door, mins.data(), maxs.data(), offset), &model->hulls[1]);

    // A small box passing the pillar, nowhere near the door, does not meet the door.
    const float start[3] = {-100, 0, 64}, end[3] = {100, 0, 64};
    // SV_ClipToEntity tests the door alone. The path at y = 0 runs through the pillar, so a hit
    // here could only come from walking the whole map's tree in place of the door's.
    trace tr = SV_ClipToEntity(door, start, mins.data(), maxs.data(), end);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.ent, nullptr);
    // The same box at the door is stopped by it.
    const float at_door_start[3] = {-100, 132, 64}, at_door_end[3] = {100, 132, 64};
    tr = SV_ClipToEntity(door, at_door_start, mins.data(), maxs.data(), at_door_end);
    EXPECT_LT(tr.fraction, 1);
    EXPECT_EQ(tr.ent, door);
}

TEST_F(WorldTest, BoxHullAroundOtherEntities)
{
    UseWorld(BoxRoom());
    // All half sizes and coordinates differ, so a mixed-up axis or a swapped minimum and maximum
    // changes at least one expected number.
    Edict* crate = Box(SOLID_SLIDE, {5, 6, 7}, {-10, -20, -30}, {10, 20, 30});
    const std::array<float, 3> mins = {-1, -2, -3}, maxs = {4, 5, 6};
    float offset[3];
    BrushHull* hull = SV_EntityHull(crate, mins.data(), maxs.data(), offset);
    // The result points at one shared hull, and its planes are set from the entity asked about. A
    // caller must finish with it before asking for another box.
    EXPECT_EQ(hull, &sv_box_hull.hull);
    // Planes come in pairs, maximum then minimum for x, y and z. Each is pushed outward by the
    // mover's opposite side, so a point can stand for the moving box: the x maximum is 10 - (-1) =
    // 11 and the x minimum is -10 - 4 = -14.
    const float dist[6] = {10 + 1, -10 - 4, 20 + 2, -20 - 5, 30 + 3, -30 - 6};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(sv_box_hull.planes[i].dist, dist[i]) << i;
    // The mover's size is already in the planes, so the offset is the bare position, unlike the
    // brush hull case where the corners still have to be lined up.
    EXPECT_EQ(offset[0], 5);
    EXPECT_EQ(offset[1], 6);
    EXPECT_EQ(offset[2], 7);
}

TEST_F(WorldTest, BrushEntityThatDoesNotPushIsMadeAPusher)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    map.BrushEntity({{"classname", "func_wall"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    UseWorld(map.Build());
    Edict* wall = BrushEntity(1, {0, 0, 0});
    V(wall)->motion_kind = 0;
    // The correction is a side effect of tracing: the line passes through the wall's box at y =
    // 132, and the hull choice for it prints the message and rewrites motion_kind.
    std::string text = CaptureConsole([&] { Line({-100, 132, 64}, {100, 132, 64}); });
    EXPECT_EQ(text, "movetype hackerd to push error\n");
    EXPECT_EQ(V(wall)->motion_kind, MOTION_PUSH);
}

TEST_F(WorldTest, BrushEntitiesWithoutABrushModel)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());
    // Static, because the model table keeps its address after this block has ended.
    static Model alias;
    alias.type = MOD_ALIAS;
    server_state.models[5] = &alias;
    kit::Bytes old_map(kit::kBspHeaderSize, 0);
    old_map[0] = 28;
    server_state.models[6] = LoadMap(old_map, "old");  // a brush slot with nothing loaded
    // The slot still reads as a brush model, so the model type alone does not show that nothing
    // was loaded into it.
    ASSERT_EQ(server_state.models[6]->type, MOD_BRUSH);

    // Covers no model, a model of another type, an unloaded one, an unfilled slot, the last slot,
    // and numbers outside the table. Converting NaN or 1e10 to int is undefined in C++, so the
    // range has to be checked on the float.
    const float numbers[] = {0, 5, 6, 7, 255, 256, 300, -1, std::numeric_limits<float>::quiet_NaN(), 1e10f};
    for (float number : numbers) {
        Edict* ed = Box(SOLID_BSP, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8}, false);
        // Set so that the complaint about the motion kind cannot come into play; only the model is
        // at fault here.
        V(ed)->motion_kind = MOTION_PUSH;
        V(ed)->model_number = number;
        SV_AreaLink(ed, 0);
        float offset[3];
        EXPECT_FATAL(SV_EntityHull(ed, kZero.data(), kZero.data(), offset), "SOLID_BSP with a non bsp model");
        ED_Release(ed);
    }
}

TEST_F(WorldTest, TurnedBrushEntityNeedsAModelNumberOfTheTable)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());
    // The accepted range is 0 <= number < 256, tested before the fraction is dropped: -0.5 would
    // truncate to a valid 0 but is refused, while 255.5 still names slot 255.
    struct Case {
        float number;
        bool refused;
    } cases[] = {{-1, true}, {-0.5f, true}, {0, false}, {255, false}, {255.5f, false}, {256, true}, {1000, true}};
    for (const Case& c : cases) {
        Edict* ed = Box(SOLID_BSP, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8}, false);
        V(ed)->model_number = c.number;
        // A turned SOLID_BSP entity takes its absolute box from the model's bounds, which is why
        // linking has to look up the model at all.
        V(ed)->angles[1] = 45;
        EXPECT_EQ(HostErrorOf([&] { SV_AreaLink(ed, 0); }),
                  c.refused ? "SOLID_BSP with invalid modelindex!\n" : "<none>")
            << c.number;
        // Unturned, the number is not looked at while linking.
        V(ed)->angles[1] = 0;
        EXPECT_EQ(HostErrorOf([&] { SV_AreaLink(ed, 0); }), "<none>");
        ED_Release(ed);
    }
}

// ---------------------------------------------------------------------------------------
// The area tree and linking

TEST_F(WorldTest, AreaTreeSplitsTheLongerSideFourTimes)
{
    kit::MapBuilder map(29);
    // The room is 1024 long in x and 512 in y, so the first split has to be on x.
    map.Room({-512, -256, 0}, {512, 256, 256});
    Model* world = UseWorld(map.Build());

    // Four levels of splits below one root give 1 + 2 + 4 + 8 + 16 = 31 nodes, 16 of them leaves.
    EXPECT_EQ(sv_numareanodes, 31);
    const AreaTreeNode* root = &sv_areanodes[0];
    EXPECT_EQ(root->axis, 0);
    EXPECT_EQ(root->dist, 0.5f * (world->maxs[0] + world->mins[0]));
    EXPECT_EQ(root->children[0], &sv_areanodes[1]);   // child 0's subtree first
    // The first child's subtree has 15 nodes and fills slots 1 to 15, so the second child starts
    // at 16.
    EXPECT_EQ(root->children[1], &sv_areanodes[16]);
    int leaves = 0;
    for (int i = 0; i < sv_numareanodes; i++) {
        // Height is left out of the splitting; a node has axis 0, axis 1, or -1 for a leaf.
        EXPECT_NE(sv_areanodes[i].axis, 2);
        if (sv_areanodes[i].axis == -1) {
            leaves++;
            EXPECT_EQ(sv_areanodes[i].children[0], nullptr);
        }
    }
    EXPECT_EQ(leaves, 16);
    // A square splits y first.
    float mins[3] = {0, 0, 0}, maxs[3] = {64, 64, 64};
    // Building starts again from the first slot and overwrites the tree checked above, so this has
    // to stay the last step of the test.
    sv_numareanodes = 0;
    EXPECT_EQ(SV_BuildAreaNode(0, mins, maxs)->axis, 1);
}

TEST_F(WorldTest, LinkingSetsTheAbsoluteBox)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {512, 512, 256});
    map.BrushEntity({{"classname", "func_rotating"}}, {{{-64, -8, 0}, {64, 8, 64}}});
    UseWorld(map.Build());

    Edict* plain = Box(SOLID_BOX, {10, 20, 30}, {-16, -16, -24}, {16, 16, 32});
    Edict* item = Box(SOLID_TOUCH, {10, 20, 30}, {-16, -16, -24}, {16, 16, 32}, false);
    // The item flag has to be set before linking because it changes how the absolute box is grown.
    // That is why this entity was created unlinked.
    V(item)->flag_bits = FLAG_ITEM;
    SV_AreaLink(item, 0);
    Edict* turned = BrushEntity(1, {100, 0, 0}, {0, 30, 0});

    // An ordinary entity's box grows by 1 on every side: 16 becomes 17, 24 becomes 25 and 32
    // becomes 33.
    const float plain_min[3] = {10 - 17, 20 - 17, 30 - 25}, plain_max[3] = {10 + 17, 20 + 17, 30 + 33};
    // An item's box grows by 15 in x and y, 16 becoming 31, and not at all in z, so it is easier
    // to pick up from the side.
    const float item_min[3] = {10 - 31, 20 - 31, 30 - 24}, item_max[3] = {10 + 31, 20 + 31, 30 + 32};
    const Model* m = Submodel(1);
    // The bounds are read from the loaded model and not copied from the brush above, since the
    // comparisons below are exact.
    const float r2min = m->mins[0] * m->mins[0] + m->mins[1] * m->mins[1] + m->mins[2] * m->mins[2];
    const float r2max = m->maxs[0] * m->maxs[0] + m->maxs[1] * m->maxs[1] + m->maxs[2] * m->maxs[2];
    // The radius reaches the farther of the two extreme corners. A corner at (64, 8, 64) gives the
    // square root of 8256, about 90.9, against about 64.5 for (-64, -8, 0).
    const float r = sqrtf(std::max(r2min, r2max));
    // The box is a cube of that radius around the position plus the usual 1 unit. The 30 degrees
    // do not appear in it: it is large enough for any turn.
    const float turned_min[3] = {100 - r - 1, -r - 1, -r - 1}, turned_max[3] = {100 + r + 1, r + 1, r + 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(V(plain)->abs_box_min[i], plain_min[i]) << i;
        EXPECT_EQ(V(plain)->abs_box_max[i], plain_max[i]) << i;
        EXPECT_EQ(V(item)->abs_box_min[i], item_min[i]) << i;
        EXPECT_EQ(V(item)->abs_box_max[i], item_max[i]) << i;
        EXPECT_EQ(V(turned)->abs_box_min[i], turned_min[i]) << i;
        EXPECT_EQ(V(turned)->abs_box_max[i], turned_max[i]) << i;
    }
}

TEST_F(WorldTest, EntitiesAreFiledAtTheDeepestNodeTheyDoNotStraddle)
{
    UseWorld(BoxRoom());
    const AreaTreeNode* root = &sv_areanodes[0];
    // Placed on the root's dividing line, whichever axis that is, so neither child can hold it and
    // it stays at the root.
    Edict* middle = Box(SOLID_BOX, {root->axis == 0 ? root->dist : 0, root->axis == 1 ? root->dist : 0, 64},
                        {-4, -4, -4}, {4, 4, 4});
    Edict* corner = Box(SOLID_BOX, {200, 200, 64}, {-2, -2, -2}, {2, 2, 2});
    Edict* trigger = Trigger({200, 200, 64}, {-2, -2, -2}, {2, 2, 2});
    Edict* none = Box(SOLID_NONE, {200, 200, 64}, {-2, -2, -2}, {2, 2, 2});

    EXPECT_EQ(FiledAt(middle), root);
    bool in_triggers = true;
    const AreaTreeNode* node = FiledAt(corner, &in_triggers);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->axis, -1);
    EXPECT_FALSE(in_triggers);
    // The trigger has the corner box's size and place, so it reaches the same node and differs
    // only in the list it goes into.
    EXPECT_EQ(FiledAt(trigger, &in_triggers), node);
    EXPECT_TRUE(in_triggers);
    EXPECT_EQ(FiledAt(none), nullptr);

    // Unlinking takes it out and clears the link; relinking files it once.
    SV_AreaUnlink(corner);
    EXPECT_EQ(FiledAt(corner), nullptr);
    // A null prev is the mark of an entity that is in no list.
    EXPECT_EQ(corner->area_link.prev, nullptr);
    SV_AreaLink(corner, 0);
    SV_AreaLink(corner, 0);
    // FiledAt stops at its first match and cannot show a second entry, so the ring is counted here
    // after linking twice in a row.
    int count = 0;
    for (RingLink* l = node->solid_edicts.next; l != &node->solid_edicts; l = l->next)
        count += l == &corner->area_link;
    EXPECT_EQ(count, 1);
}

TEST_F(WorldTest, LeafMarking)
{
    Model* world = UseWorld(BoxRoom());
    const float at[3] = {0, 0, 64};
    const int leaf = static_cast<int>(Mod_PointInLeaf(at, world) - world->leafs);

    // Only entities with a model mark their leaves, SOLID_NONE ones too.
    Edict* modelless = Box(SOLID_BOX, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    EXPECT_EQ(modelless->leaf_count, 0);
    for (float solid : {SOLID_BOX, SOLID_NONE}) {
        Edict* ed = Box(solid, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8}, false);
        // A nonzero model number is what makes linking collect leaves. Slot 3 need not hold a
        // model for that.
        V(ed)->model_number = 3;
        SV_AreaLink(ed, 0);
        ASSERT_EQ(ed->leaf_count, 1);
        // Stored numbers leave out leaf 0, the shared solid leaf, so each is one less than the
        // index into world->leafs. The loop below adds the 1 back.
        EXPECT_EQ(ed->leaf_numbers[0], leaf - 1);
    }

    // Solid leaves are never listed: a box reaching into the wall lists the room's and the
    // pool's leaves only.
    Edict* big = Box(SOLID_BOX, {150, 150, 40}, {-200, -200, -100}, {200, 200, 100}, false);
    V(big)->model_number = 3;
    SV_AreaLink(big, 0);
    EXPECT_GE(big->leaf_count, 2);
    for (int i = 0; i < big->leaf_count; i++)
        EXPECT_NE(world->leafs[big->leaf_numbers[i] + 1].contents, LEAF_SOLID);
}

TEST_F(WorldTest, LeafNumbersStopAtTwoHundredFiftySix)
{
    kit::MapBuilder map(29);
    map.Room({-1024, -1024, 0}, {1024, 1024, 256});
    // 400 separate pillars, 50 wide and 50 apart, cut the open space into far more leaves than an
    // entity can list.
    for (int x = 0; x < 20; x++)
        for (int y = 0; y < 20; y++)
            map.Box({-1000 + 100 * x, -1000 + 100 * y, 0}, {-950 + 100 * x, -950 + 100 * y, 64});
    Model* world = UseWorld(map.Build());
    // Guards the premise: with fewer leaves than the limit, the final check would say nothing
    // about stopping at it.
    ASSERT_GT(world->numleafs, 300);
    Edict* everything = Box(SOLID_BOX, {0, 0, 128}, {-1024, -1024, -128}, {1024, 1024, 128}, false);
    V(everything)->model_number = 3;
    SV_AreaLink(everything, 0);
    // Marking stops when the list is full. Further leaves are dropped without an error, so the
    // count stays within the array.
    EXPECT_EQ(everything->leaf_count, 256);
}

// ---------------------------------------------------------------------------------------
// Traces against entities

TEST_F(WorldTest, MissileTracesHitMonstersBesideThePath)
{
    UseWorld(BoxRoom());
    // The monster's near side is 10 units from the line.
    Edict* monster = Box(SOLID_SLIDE, {0, 26, 64}, {-16, -16, -16}, {16, 16, 16}, false);
    V(monster)->flag_bits = FLAG_MONSTER;
    SV_AreaLink(monster, 0);
    Box(SOLID_BOX, {0, -26, 64}, {-16, -16, -16}, {16, 16, 16});  // not a monster

    trace normal = Line({-200, 0, 64}, {200, 0, 64}, TRACE_NORMAL);
    EXPECT_EQ(normal.fraction, 1);
    EXPECT_EQ(normal.ent, nullptr);
    trace missile = Line({-200, 0, 64}, {200, 0, 64}, TRACE_MISSILE);
    EXPECT_LT(missile.fraction, 1);
    EXPECT_EQ(missile.ent, monster);
    // The widened trace meets the monster's face at x = -16 when its centre is 15 short of it:
    // -31, less the 1/32 gap.
    EXPECT_NEAR(missile.end[0], -16 - 15 - 0.03125f, kEps);
}

TEST_F(WorldTest, BrushOnlyTracesPassBoxes)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    map.BrushEntity({{"classname", "func_door"}}, {{{100, -64, 0}, {116, 64, 128}}});
    UseWorld(map.Build());
    Edict* crate = Box(SOLID_BOX, {50, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    Edict* door = BrushEntity(1, {0, 0, 0});

    // The crate's face at x = 42 comes before the door's at 100, so a normal trace stops there.
    // The brush-only trace must go on to the door, although both are solid.
    EXPECT_EQ(Line({0, 0, 64}, {200, 0, 64}, TRACE_NORMAL).ent, crate);
    trace bsp_only = Line({0, 0, 64}, {200, 0, 64}, TRACE_BSPONLY);
    EXPECT_EQ(bsp_only.ent, door);
    EXPECT_NEAR(bsp_only.end[0], 100 - 0.03125f, kEps);
}

TEST_F(WorldTest, WhoPassesThroughWhom)
{
    UseWorld(BoxRoom());
    // The relation is applied to both boxes before linking. kPointOther shrinks the obstacle to a
    // point, while kPointMover clears only the mover's recorded x size.
    enum Relation { kNone, kOtherOwnedByMover, kMoverOwnedByOther, kPointOther, kPointMover };
    struct Case {
        const char* what;
        float mover, other;
        Relation relation;
        bool blocked;
    } cases[] = {
        {"box, box", SOLID_BOX, SOLID_BOX, kNone, true},
        {"slide, slide", SOLID_SLIDE, SOLID_SLIDE, kNone, true},
        {"player through corpse", SOLID_SLIDE, SOLID_CORPSE, kNone, false},
        {"corpse through player", SOLID_CORPSE, SOLID_SLIDE, kNone, false},
        {"corpse through corpse", SOLID_CORPSE, SOLID_CORPSE, kNone, false},
        {"corpse into box", SOLID_CORPSE, SOLID_BOX, kNone, true},
        {"own missile", SOLID_BOX, SOLID_BOX, kOtherOwnedByMover, false},
        {"owner", SOLID_BOX, SOLID_BOX, kMoverOwnedByOther, false},
        {"sized mover, point entity", SOLID_BOX, SOLID_BOX, kPointOther, false},
        {"point mover, sized entity", SOLID_BOX, SOLID_BOX, kPointMover, true},
    };
    for (const Case& c : cases) {
        Edict* mover = Box(c.mover, {-150, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false);
        Edict* other = Box(c.other, {0, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false);
        if (c.relation == kOtherOwnedByMover)
            V(other)->owner_entity = ED_Ref(mover);
        if (c.relation == kMoverOwnedByOther)
            V(mover)->owner_entity = ED_Ref(other);
        if (c.relation == kPointOther)
            for (int i = 0; i < 3; i++)
                V(other)->box_min[i] = V(other)->box_max[i] = V(other)->box_size[i] = 0;
        // Only box_size[0] is cleared, so the mover counts as a point entity while the trace below
        // still sweeps a 32-unit box and can meet the obstacle.
        if (c.relation == kPointMover)
            V(mover)->box_size[0] = 0;
        // Only the obstacle has to be in the tree. The mover is handed to the trace as the entity
        // to ignore.
        SV_AreaLink(other, 0);

        // The sweep ends with its front at 150 + 16 = 166, short of the wall at 256, so the
        // obstacle is the only thing that can stop it.
        trace tr = Move({-150, 0, 64}, {-16, -16, -16}, {16, 16, 16}, {150, 0, 64}, TRACE_NORMAL, mover);
        EXPECT_EQ(tr.ent == other, c.blocked) << c.what;
        // Both are released so that the next pair does not meet boxes left over from this one.
        ED_Release(mover);
        ED_Release(other);
    }
}

TEST_F(WorldTest, IgnoringTheWorldPassesEverythingTheWorldOwns)
{
    UseWorld(BoxRoom());
    Edict* unowned = Box(SOLID_BOX, {0, 0, 64}, {-16, -16, -16}, {16, 16, 16});
    // An owner of 0 refers to the world. With the world as the ignored entity, each entity without
    // an owner looks like one of its own and is passed.
    trace tr = Line({-150, 0, 64}, {150, 0, 64}, TRACE_NORMAL, World());
    EXPECT_EQ(tr.fraction, 1);

    // With any other entity as its owner, the same box no longer belongs to the ignored world and
    // stops the line.
    V(unowned)->owner_entity = ED_Ref(Box(SOLID_BOX, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false));
    tr = Line({-150, 0, 64}, {150, 0, 64}, TRACE_NORMAL, World());
    EXPECT_EQ(tr.ent, unowned);
    // Without an ignored entity the owner does not matter.
    V(unowned)->owner_entity = 0;
    EXPECT_EQ(Line({-150, 0, 64}, {150, 0, 64}).ent, unowned);
    // The ignored entity itself is never hit.
    EXPECT_EQ(Line({-150, 0, 64}, {150, 0, 64}, TRACE_NORMAL, unowned).fraction, 1);
}

TEST_F(WorldTest, EqualFractionsKeepWhatWasMetFirst)
{
    UseWorld(BoxRoom());
    const AreaTreeNode* root = &sv_areanodes[0];
    ASSERT_EQ(root->axis, 1);  // a square room splits y: both boxes straddle x = 0 anyway
    // Two wide boxes side by side whose near faces the mover reaches at the same moment,
    // both filed at one node.
    Edict* first = Box(SOLID_BOX, {-20, 100, 64}, {-32, -16, -16}, {32, 16, 16});
    Edict* second = Box(SOLID_BOX, {20, 100, 64}, {-32, -16, -16}, {32, 16, 16});
    ASSERT_EQ(FiledAt(first), FiledAt(second));
    trace tr = Move({0, -150, 64}, {-8, -8, -8}, {8, 8, 8}, {0, 200, 64});
    EXPECT_EQ(tr.ent, first);
    // Linking again puts the entity at the end of the node's list, so the other one is now met
    // first. A later hit replaces the kept one only if its fraction is smaller.
    SV_AreaLink(first, 0);  // now linked after the other
    tr = Move({0, -150, 64}, {-8, -8, -8}, {8, 8, 8}, {0, 200, 64});
    EXPECT_EQ(tr.ent, second);

    // A brush entity of the world's own model where the world is: the world was met first.
    Edict* twin = Box(SOLID_BSP, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false);
    Model* world = server_state.models[1];
    // The entity was created with an empty box, so it gets the world's bounds before linking;
    // otherwise the line would miss it in the area search.
    for (int i = 0; i < 3; i++) {
        V(twin)->box_min[i] = world->mins[i];
        V(twin)->box_max[i] = world->maxs[i];
    }
    V(twin)->model_number = 1;
    V(twin)->motion_kind = MOTION_PUSH;
    SV_AreaLink(twin, 0);
    // This line runs along y = 0, clear of the two boxes at y = 84 and beyond, and reaches the
    // same wall in the world and in the twin. The world is traced before the entities, so it keeps
    // the hit.
    tr = Line({0, 0, 64}, {400, 0, 64});
    EXPECT_LT(tr.fraction, 1);
    EXPECT_EQ(tr.ent, World());
}

TEST_F(WorldTest, TriggerInTheSolidListEndsTheFrame)
{
    UseWorld(BoxRoom());
    Edict* crate = Box(SOLID_BOX, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    // The kind changes while the entity stays in the solid list. A list is chosen only on linking,
    // so the two now disagree, and the trace reports that as an error.
    V(crate)->solid_kind = SOLID_TOUCH;  // not relinked
    EXPECT_EQ(HostErrorOf([] { Line({-100, 0, 64}, {100, 0, 64}); }), "Trigger in clipping list");
    // Once relinked it is a trigger and traces pass it.
    SV_AreaLink(crate, 0);
    EXPECT_EQ(Line({-100, 0, 64}, {100, 0, 64}).fraction, 1);
}

TEST_F(WorldTest, TurnedBrushEntityAnswersInWorldCoordinates)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {512, 512, 256});
    // A bar 128 long in x and 16 thick in y around the model's origin.
    map.BrushEntity({{"classname", "func_rotating"}}, {{{-64, -8, 0}, {64, 8, 64}}});
    UseWorld(map.Build());
    // The position is the point the bar turns around, so the 90 degree yaw swaps its extents about
    // (128, 0).
    Edict* bar = BrushEntity(1, {128, 0, 0}, {0, 90, 0});

    // Turned by 90 degrees of yaw it stands across x = 120 .. 136.
    trace tr = Line({0, 32, 32}, {256, 32, 32});
    // The line at y = 32 is within the turned bar's -64 to 64 but outside the unturned one's -8 to
    // 8, so a hit proves that the turn was applied.
    EXPECT_EQ(tr.ent, bar);
    EXPECT_NEAR(tr.end[0], 120 - 0.03125f, kEps);
    EXPECT_NEAR(tr.end[1], 32, kEps);
    EXPECT_NEAR(tr.end[2], 32, kEps);
    // Compared with a tolerance because the normal is turned back into world axes with sines and
    // cosines, which are not exact at 90 degrees.
    EXPECT_NEAR(tr.normal[0], -1, kEps);
    EXPECT_NEAR(tr.normal[1], 0, kEps);
    EXPECT_NEAR(tr.normal[2], 0, kEps);
    EXPECT_NEAR(tr.fraction, (120 - 0.03125f) / 256, 1e-4f);

    // Unturned, the same line passes beside it.
    V(bar)->angles[1] = 0;
    // The absolute box depends on the angles and is worked out on linking, so a change of angles
    // has to be followed by a relink.
    SV_AreaLink(bar, 0);
    EXPECT_EQ(Line({0, 32, 32}, {256, 32, 32}).fraction, 1);
    EXPECT_EQ(Line({0, 0, 32}, {256, 0, 32}).ent, bar);
}

TEST_F(WorldTest, StuckTest)
{
    UseWorld(BoxRoom());
    Edict* player = Box(SOLID_SLIDE, {0, 0, 24}, kPlayerMins, kPlayerMaxs);
    EXPECT_EQ(SV_TestEntityPos(player), nullptr);
    // Moved without relinking: the test reads the position itself and not the absolute box from
    // the last link.
    V(player)->position[2] = 10;
    EXPECT_EQ(SV_TestEntityPos(player), World());
    V(player)->position[2] = 24;
    Box(SOLID_BOX, {20, 0, 24}, {-16, -16, -16}, {16, 16, 16});
    // The box covers x from 4 to 36 and overlaps the player's -16 to 16. The world is returned for
    // any obstruction, so the result says that the entity is stuck, not what holds it.
    EXPECT_EQ(SV_TestEntityPos(player), World());
    // A corpse where it stands does not hold the player.
    V(player)->position[0] = -150;
    Box(SOLID_CORPSE, {-150, 0, 24}, {-16, -16, -16}, {16, 16, 16});
    EXPECT_EQ(SV_TestEntityPos(player), nullptr);
}

// ---------------------------------------------------------------------------------------
// Trigger touches

TEST_F(WorldTest, LinkingWithTouchesRunsTheTriggersItMeets)
{
    UseWorld(BoxRoom());
    Edict* trigger = Trigger({100, 0, 64}, {-32, -32, -32}, {32, 32, 32});
    Edict* player = Box(SOLID_SLIDE, {100, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false);
    // Arbitrary marks that a touch call overwrites. Finding 12 and 34 afterwards shows that both
    // globals are put back, which matters when linking happens inside another program function.
    pr_engine_globals->this_entity = 12;
    pr_engine_globals->other_entity = 34;

    SV_AreaLink(player, 1);
    EXPECT_EQ(Touched(), 1);
    EXPECT_EQ(TouchedTrigger(), trigger);
    EXPECT_EQ(Toucher(), player);
    EXPECT_EQ(TouchTime(), 7.5f);
    EXPECT_EQ(pr_engine_globals->this_entity, 12);
    EXPECT_EQ(pr_engine_globals->other_entity, 34);
    EXPECT_EQ(pr_engine_globals->game_time, 7.5f);

    // Linking without the flag touches nothing.
    SV_AreaLink(player, 0);
    EXPECT_EQ(Touched(), 1);
}

TEST_F(WorldTest, WhatDoesNotTouch)
{
    UseWorld(BoxRoom());
    // Absolute boxes: the trigger's from 100 - 33 = 67; the player's end at x + 17.
    Trigger({100, 0, 64}, {-32, -32, -32}, {32, 32, 32});
    // Touching boxes count as meeting: from x = 50 the player's absolute box ends at 67, exactly
    // where the trigger's begins, while from 49 it ends at 66. An entity that is not solid runs no
    // triggers even in the middle of one.
    struct Case {
        const char* what;
        float solid, x;
        bool touches;
    } cases[] = {
        {"overlapping", SOLID_SLIDE, 80, true},
        {"faces meet", SOLID_SLIDE, 50, true},
        {"one unit apart", SOLID_SLIDE, 49, false},
        {"not solid", SOLID_NONE, 100, false},
        {"a trigger itself", SOLID_TOUCH, 100, true},
    };
    for (const Case& c : cases) {
        // The counter runs on through the cases, so each one is measured as a difference.
        const float before = Touched();
        Edict* ed = Box(c.solid, {c.x, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false);
        SV_AreaLink(ed, 1);
        EXPECT_EQ(Touched() - before, c.touches ? 1 : 0) << c.what;
        // Released so that the entity, in one case itself a trigger, is not there for the next
        // one.
        ED_Release(ed);
    }

    // A trigger without a touch function, or no longer of kind 1, is skipped; a trigger
    // does not touch itself.
    Edict* quiet = Trigger({-100, 0, 64}, {-32, -32, -32}, {32, 32, 32});
    // Cleared after linking, so the trigger is still in the list and has to be skipped during the
    // walk.
    V(quiet)->touch = 0;
    const float before = Touched();
    SV_AreaLink(Box(SOLID_SLIDE, {-100, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false), 1);
    SV_AreaLink(quiet, 1);
    EXPECT_EQ(Touched(), before);
}

// A toucher filed on the root's split meets a trigger on each side of it. When the first
// trigger's touch function removes the toucher, the walk ends there: the trigger on the
// other side is not touched by a removed entity.
TEST_F(WorldTest, RemovedToucherEndsTheWalkOnBothSidesOfASplit)
{
    UseWorld(BoxRoom());
    const AreaTreeNode* root = &sv_areanodes[0];
    ASSERT_NE(root->axis, -1);
    // Gives a point at a signed distance from the root's dividing line, so the test does not
    // depend on which axis the room splits.
    auto at = [&](float offset) {
        std::array<float, 3> p = {0, 0, 64};
        p[root->axis] = root->dist + offset;
        return p;
    };
    // At 40 from the split, the absolute box starts 40 - 33 = 7 beyond it, so each trigger lies
    // wholly on one side. The player's 17 on either side of the split still overlaps both.
    Edict* upper = Trigger(at(40), {-32, -32, -32}, {32, 32, 32});
    Edict* lower = Trigger(at(-40), {-32, -32, -32}, {32, 32, 32});
    // Child 0 is the side above the dividing line. The walk visits it before child 1, which fixes
    // the expected order of upper, then lower.
    ASSERT_EQ(FiledAt(upper), root->children[0]);
    ASSERT_EQ(FiledAt(lower), root->children[1]);

    struct Case {
        const char* what;
        bool remove;
        std::vector<Edict*> touched;
    } cases[] = {
        {"the toucher stays", false, {upper, lower}},
        {"the first trigger removes the toucher", true, {upper}},
    };
    for (const Case& c : cases) {
        Edict* player = Box(SOLID_SLIDE, at(0), {-16, -16, -16}, {16, 16, 16}, false);
        std::vector<Edict*> order;
        // Runs inside the trigger's touch function, while SV_AreaLink is still walking the tree
        // with the player it was given.
        hook = [&] {
            order.push_back(TouchedTrigger());
            if (c.remove)
                ED_Release(player);
        };
        SV_AreaLink(player, 1);
        EXPECT_EQ(order, c.touched) << c.what;
        // The hook refers to variables of this loop pass, so it is cleared before they go out of
        // scope.
        hook = nullptr;
        // In the removal case the player is already free and must not be released a second time.
        if (!player->is_free) {
            EXPECT_EQ(FiledAt(player), root) << c.what;
            ED_Release(player);
        }
    }
}

TEST_F(WorldTest, TouchFunctionsMayChangeTheTriggerList)
{
    UseWorld(BoxRoom());
    Edict* t[3];
    // Three triggers in one place end up in one node's list in the order of linking, so the index
    // is also the order of the walk.
    for (Edict*& trigger : t)
        trigger = Trigger({100, 0, 64}, {-32, -32, -32}, {32, 32, 32});
    ASSERT_EQ(FiledAt(t[0]), FiledAt(t[2]));
    std::vector<Edict*> order;
    Edict* player = nullptr;

    // Touches follow the order the list had when the walk reached the node: a trigger relinked
    // behind the last keeps its turn, giving 0, 1, 2 and not 0, 2, 1. Whether a trigger is still
    // in use and still overlaps is judged at its turn, so a removed or moved one is left out.
    struct Case {
        const char* what;
        std::function<void()> on_first;
        std::vector<int> touched;  // trigger indexes; -1: the walk stopped
    } cases[] = {
        {"nothing changes", [] {}, {0, 1, 2}},
        {"the next trigger is removed", [&] { ED_Release(t[1]); }, {0, 2}},
        {"the next trigger is relinked behind the last", [&] { SV_AreaLink(t[1], 0); }, {0, 1, 2}},
        {"the next trigger is moved away",
         [&] {
             V(t[1])->position[0] = -150;
             SV_AreaLink(t[1], 0);
         },
         {0, 2}},
        {"the toucher is removed", [&] { ED_Release(player); }, {0}},
    };
    for (const Case& c : cases) {
        // Undoes what the previous case did. A removed trigger is set up again field by field, and
        // all are put back at x = 100 and taken out of the tree.
        for (Edict* trigger : t) {
            if (trigger->is_free) {
                ED_ResetEdict(trigger);
                EntityFields* v = V(trigger);
                v->solid_kind = SOLID_TOUCH;
                v->box_min[0] = v->box_min[1] = v->box_min[2] = -32;
                v->box_max[0] = v->box_max[1] = v->box_max[2] = 32;
                v->touch = touch_function;
            }
            V(trigger)->position[0] = 100;
            V(trigger)->position[2] = 64;
            SV_AreaUnlink(trigger);
        }
        // Linking in index order makes the list t[0], t[1], t[2] for each case, even after one
        // that reordered it.
        for (Edict* trigger : t)
            SV_AreaLink(trigger, 0);
        order.clear();
        bool first = true;
        hook = [&] {
            order.push_back(TouchedTrigger());
            // The change is made only during the first touch; later touches are just recorded.
            if (first) {
                first = false;
                c.on_first();
            }
        };
        // Stored in the outer variable because the case that removes the toucher reaches it
        // through a reference captured before any player existed.
        player = Box(SOLID_SLIDE, {100, 0, 64}, {-16, -16, -16}, {16, 16, 16}, false);
        SV_AreaLink(player, 1);
        std::vector<Edict*> expected;
        for (int i : c.touched)
            expected.push_back(t[i]);
        EXPECT_EQ(order, expected) << c.what;
        hook = nullptr;
        if (!player->is_free)
            ED_Release(player);
    }
}
