// The chase camera: behind the player and stopped by walls, the fixed pitch, the camera
// points (the nearest visible one wins), the table's limits, the world line trace without a
// map, and the view-mode command.
#include "server/test_world_fixture.h"

#include <cmath>

#include "core/command_env.h"
#include "support/cvar_values.h"

namespace {

class ChaseTest : public MapTest {
protected:
    CvarValues cvars;
    const float eye[3] = {0, 0, 64};

    void SetUp() override
    {
        MapTest::SetUp();
        Chase_ClearCameraPoints();
        view_def = ViewDef{};
        cvars.Set(chase_back, 100);
        cvars.Set(chase_up, 16);
        cvars.Set(chase_right, 0);
        cvars.Set(chase_angle, 70);
        cvars.Set(chase_active, 1);
    }
    void TearDown() override
    {
        Chase_ClearCameraPoints();
        MapTest::TearDown();
    }

    // A box room with what the test adds, as the client's world.
    void World(void (*add)(kit::MapBuilder&) = nullptr)
    {
        kit::MapBuilder map(29);
        AddBoxRoom(map);
        if (add)
            add(map);
        cl.world_model = LoadMap(map.Build(), "chase");
    }
    void Place(float pitch = 0, float yaw = 0)
    {
        cl.view_angles[0] = pitch;
        cl.view_angles[1] = yaw;
        for (int i = 0; i < 3; i++) {
            view_def.origin[i] = eye[i];
            view_def.angles[i] = cl.view_angles[i];
        }
        Chase_PlaceCamera();
    }
};

}  // namespace

TEST_F(ChaseTest, BehindAndAboveInAnOpenRoom)
{
    World();
    Place();
    EXPECT_NEAR(view_def.origin[0], -100, 1e-3f);
    EXPECT_NEAR(view_def.origin[1], 0, 1e-3f);
    EXPECT_NEAR(view_def.origin[2], 80, 1e-3f);
    EXPECT_NEAR(view_def.angles[0], 0, 1e-3f) << "level with what the player looks at";

    // Looking down at the floor 64 units ahead, the camera looks at that point of the floor.
    Place(45);
    const float s[3] = {64, 0, -64};
    const float f[3] = {std::cos((float)M_PI / 4), 0, -std::sin((float)M_PI / 4)};
    const float d = s[0] * f[0] + s[2] * f[2];
    EXPECT_NEAR(view_def.angles[0], std::atan(64 / d) * 180 / M_PI, 0.05f);

    // chase_right moves it to the left of the player.
    cvars.Set(chase_right, 20);
    Place();
    EXPECT_NEAR(view_def.origin[1], 20, 1e-3f);
}

TEST_F(ChaseTest, TheCameraStopsAtAWall)
{
    World([](kit::MapBuilder& map) { map.Box({-60, -64, 0}, {-40, 64, 128}); });
    Place();
    EXPECT_GT(view_def.origin[0], -40) << "in front of the wall 40 units behind";
    EXPECT_NEAR(view_def.origin[0], -40 + 0.03125f, 0.05f);
    EXPECT_GT(view_def.origin[2], 64);
    EXPECT_LT(view_def.origin[2], 80);
}

TEST_F(ChaseTest, FixedPitchMode)
{
    World();
    cvars.Set(chase_active, 2);
    Place(20, 90);
    EXPECT_EQ(view_def.angles[0], 70);
    EXPECT_EQ(view_def.angles[1], 90) << "yaw as the view code left it";
    EXPECT_NEAR(view_def.origin[0], -100, 0.1f);
    EXPECT_NEAR(view_def.origin[2], 80, 1e-3f);
}

TEST_F(ChaseTest, TheNearestVisibleCameraPointWins)
{
    // A wall at x 10 .. 20 hides the points beyond it.
    World([](kit::MapBuilder& map) { map.Box({10, -256, 0}, {20, 256, 256}); });
    const float angles[3] = {0, 45, 0};
    const float behind_wall[3] = {30, 0, 64}, far_side[3] = {-80, 0, 64}, near_side[3] = {-50, 0, 64},
                tie[3] = {0, -50, 64};
    EXPECT_EQ(Chase_AddCameraPoint(behind_wall, angles), 1) << "record 0 is never used";
    EXPECT_EQ(Chase_AddCameraPoint(far_side, angles), 2);
    EXPECT_EQ(Chase_AddCameraPoint(near_side, angles), 3);
    EXPECT_EQ(Chase_AddCameraPoint(tie, angles), 4);

    float at[3];
    EXPECT_EQ(Chase_CameraPointFor(eye, at), 3) << "the nearest visible; the tie keeps the earlier";
    EXPECT_EQ(at[0], -50);

    // Camera-point mode: the view jumps to the point and looks at the player.
    cvars.Set(chase_active, 3);
    Place();
    EXPECT_EQ(view_def.origin[0], -50);
    EXPECT_EQ(view_def.origin[2], 64);
    EXPECT_EQ(view_def.angles[0], 0);
    EXPECT_EQ(view_def.angles[1], 0) << "toward the player along +x";

    // From beyond the wall only the hidden point sees the position.
    const float beyond[3] = {60, 0, 64};
    EXPECT_EQ(Chase_CameraPointFor(beyond, at), 1);
}

TEST_F(ChaseTest, WithoutAVisiblePointTheCameraBehavesAsBehind)
{
    World([](kit::MapBuilder& map) { map.Box({10, -256, 0}, {20, 256, 256}); });
    const float hidden[3] = {100, 0, 64}, angles[3] = {0, 0, 0};
    Chase_AddCameraPoint(hidden, angles);
    float at[3];
    EXPECT_EQ(Chase_CameraPointFor(eye, at), 0);
    EXPECT_EQ(at[0], eye[0]) << "the position itself";
    EXPECT_EQ(at[2], eye[2]);
    cvars.Set(chase_active, 3);
    Place();
    EXPECT_NEAR(view_def.origin[0], -100, 1e-3f);
    EXPECT_NEAR(view_def.origin[2], 80, 1e-3f);
}

TEST_F(ChaseTest, TheTableHoldsNinetyNinePointsAndEmpties)
{
    const float p[3] = {0, 0, 0};
    for (int i = 1; i < CHASE_MAX_CAMERA_POINTS; i++)
        ASSERT_EQ(Chase_AddCameraPoint(p, p), i);
    EXPECT_EQ(Chase_AddCameraPoint(p, p), 0) << "the hundredth is dropped";
    Chase_ClearCameraPoints();
    EXPECT_EQ(Chase_AddCameraPoint(p, p), 1) << "a new level's points have room again";
}

TEST_F(ChaseTest, TheLineTraceWithoutAnyMapIsClear)
{
    cl.world_model = nullptr;
    server_state.world_model = nullptr;
    const float start[3] = {0, 0, 32}, end[3] = {100, 50, 40};
    float stop[3] = {9, 9, 9}, normal[3] = {9, 9, 9};
    EXPECT_EQ(Chase_TraceLine(start, end, stop, normal), 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(stop[i], end[i]);
        EXPECT_EQ(normal[i], 0);
    }
    // A running local server without a world yet: the client's world counts.
    World([](kit::MapBuilder& map) { map.Box({40, -256, 0}, {50, 256, 256}); });
    server_state.active = 1;
    EXPECT_LT(Chase_TraceLine(start, end, stop, normal), 1);
    server_state.active = 0;
}

TEST(ChaseCommandTest, ToggleViewModeCyclesThreeViews)
{
    StartCommandSystem();
    CvarRecord draw_view_model = CVAR("r_drawviewmodel", "1", 0, 0);
    Cvar_RegisterVariable(&draw_view_model);
    V_Init();
    Chase_Init();
    struct Step {
        float firstperson, scr_ofsx, draw_view_model, chase_active;
    } steps[] = {{1, 9, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 0}};
    for (const Step& s : steps) {
        Cmd_ExecuteLine("toggleviewmode", 1);
        EXPECT_EQ(firstperson.value, s.firstperson);
        EXPECT_EQ(scr_ofsx.value, s.scr_ofsx);
        EXPECT_EQ(draw_view_model.value, s.draw_view_model);
        EXPECT_EQ(chase_active.value, s.chase_active);
    }

    // The view's commands: the empty shift (missing numbers are 0) and the bonus flash.
    cl = ClientState{};
    Cmd_ExecuteLine("v_cshift 10 20", 1);
    V_ContentsShift(-1);
    const ColourShift& empty = cl.colour_shifts[CSHIFT_CONTENTS];
    EXPECT_EQ(empty.red, 10);
    EXPECT_EQ(empty.green, 20);
    EXPECT_EQ(empty.blue, 0);
    EXPECT_EQ(empty.percent, 0);
    Cmd_ExecuteLine("v_cshift 130 80 50 0", 1);
    Cmd_ExecuteLine("bf", 1);
    const ColourShift& bonus = cl.colour_shifts[CSHIFT_BONUS];
    EXPECT_EQ(bonus.red, 215);
    EXPECT_EQ(bonus.green, 186);
    EXPECT_EQ(bonus.blue, 69);
    EXPECT_EQ(bonus.percent, 50);
}
