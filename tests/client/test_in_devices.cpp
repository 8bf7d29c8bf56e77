// The pointing devices: mouse motion through m_filter, sensitivity, mouse look and the strafe
// routing, motion dropped while the keys go elsewhere, and a joystick (SDL's virtual one)
// with its dead zones, its buttons as keys (none past the 28th) and its hat's pure directions.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <climits>
#include <limits>
#include <cstring>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/command_env.h"
#include "core/host.h"

namespace {

// Feeds mouse motion and the state of a virtual joystick straight to the input functions, with no
// window and no frame loop, and checks the move they fill, the view angles in cl and the key
// table. The device state, the cvars and cl are globals, so DeviceTest puts them at known values
// before each test and JoystickTest adds an opened device on top. View angles add up from one
// reading to the next, while each reading starts with a fresh move. A joystick value has to pass
// through SDL_JoystickUpdate before the program's functions can see it.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCommandSystem();
        Key_Init();
        memset(key_down, 0, sizeof key_down);
        CL_RegisterButtons();
        in_strafe = {};
        in_speed = {};
        cl = ClientState{};
        key_dest = 0;
        noclip_angle_mode = 0;
        in_mouse = {};
        in_mouse.initialised = 1;
        in_mouse.button_count = 3;
        // Stands for a grabbed mouse; at 0 the readings take no motion at all.
        in_mouse_active = 1;
        // Factors of 1 let counts through unchanged, so the tests can expect the raw numbers. The
        // two pitch limits differ, 80 down and 70 up, so that a mix-up of them would show.
        for (auto [var, value] : {std::pair{&sensitivity, 1.0f}, {&m_filter, 0.0f}, {&m_yaw, 1.0f},
                                  {&m_pitch, 1.0f}, {&m_forward, 1.0f}, {&m_side, 1.0f}, {&in_mlook, 0.0f},
                                  {&lookstrafe, 0.0f}, {&cl_viewangles_down, 80.0f}, {&cl_viewangles_up, 70.0f}})
            var->value = value;
    }
    void TearDown() override
    {
        in_mouse = {};
        in_mouse_active = 0;
    }
    // One frame's motion read into a fresh move.
    static MoveCommand Read(int dx, int dy)
    {
        IN_MouseMotion(dx, dy);
        MoveCommand move = {};
        IN_ReadMouseMotion(&move);
        return move;
    }
};

TEST_F(DeviceTest, TheFilterAveragesEachReadingWithThePreviousOne)
{
    m_filter.value = 1;
    // The average takes the previous raw reading, not the previous result: (10 + 0) / 2 = 5, then
    // (0 + 10) / 2 = 5, then 0. Averaging with the result would give 2 in the second place.
    int seen[3], i = 0;
    for (int dx : {10, 0, 0}) {
        Read(dx, 0);
        seen[i++] = in_mouse.x;
    }
    EXPECT_EQ(seen[0], 5);
    EXPECT_EQ(seen[1], 5);
    EXPECT_EQ(seen[2], 0);
}

TEST_F(DeviceTest, MouseLookPitchStopsAtTheLimits)
{
    in_mlook.value = 1;
    Read(0, 1000);
    EXPECT_FLOAT_EQ(cl.view_angles[0], 80);
    // From 80 this would reach -4920 and is held at -70. The held value is the one kept, so the
    // next 30 counts lead straight to -40.
    Read(0, -5000);
    EXPECT_FLOAT_EQ(cl.view_angles[0], -70);
    Read(0, 30);
    EXPECT_FLOAT_EQ(cl.view_angles[0], -40);
}

TEST_F(DeviceTest, StrafeAndLookstrafeRouteTheMotion)
{
    struct Case {
        const char* name;
        bool strafe;
        float lookstrafe, mlook;
        int noclip;
        // x to side (else yaw); y to pitch, up or forward
        bool x_side;
        char y_to;  // 'p' pitch, 'u' up, 'f' forward
    };
    // Lookstrafe moves x to the side only together with mouse look, while +strafe does so alone.
    // +strafe also takes y away from the pitch, even with mouse look on; noclip then turns it from
    // forward to up.
    const Case cases[] = {
        {"plain", false, 0, 0, 0, false, 'f'},
        {"mouse look", false, 0, 1, 0, false, 'p'},
        {"lookstrafe without mouse look", false, 1, 0, 0, false, 'f'},
        {"lookstrafe with mouse look", false, 1, 1, 0, true, 'p'},
        {"+strafe", true, 0, 0, 0, true, 'f'},
        {"+strafe with mouse look", true, 0, 1, 0, true, 'f'},
        {"+strafe in noclip", true, 0, 0, 1, true, 'u'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The angles carry over between readings, so each case has to start again from zero.
        cl.view_angles[0] = cl.view_angles[1] = 0;
        in_strafe.state = c.strafe ? 1 : 0;
        lookstrafe.value = c.lookstrafe;
        in_mlook.value = c.mlook;
        noclip_angle_mode = c.noclip;
        // Motion to the right lowers the yaw, hence -4 for 4 counts. Motion downwards raises the
        // pitch by 6 but counts as -6 for forward or up.
        const MoveCommand move = Read(4, 6);
        EXPECT_FLOAT_EQ(move.side_move, c.x_side ? 4 : 0);
        EXPECT_FLOAT_EQ(cl.view_angles[1], c.x_side ? 0 : -4);
        EXPECT_FLOAT_EQ(cl.view_angles[0], c.y_to == 'p' ? 6 : 0);
        EXPECT_FLOAT_EQ(move.up_move, c.y_to == 'u' ? -6 : 0);
        EXPECT_FLOAT_EQ(move.forward_move, c.y_to == 'f' ? -6 : 0);
    }
}

TEST_F(DeviceTest, MotionWhileTheKeysGoElsewhereIsDroppedAndAHugeSensitivityIsHeld)
{
    key_dest = 1;  // the console
    Read(50, 50);
    EXPECT_EQ(in_mouse.x, 0);
    EXPECT_FLOAT_EQ(cl.view_angles[1], 0);
    key_dest = 0;
    // A reading without new motion shows that the 50 counts were thrown away and not saved up for
    // the game.
    Read(0, 0);
    EXPECT_EQ(in_mouse.x, 0) << "the console's motion came back";

    // 3 * 1e30 does not fit an int, and converting such a float is undefined in C++, so the
    // product has to be held at the int limits first. A NaN compares false with both limits and
    // needs its own answer, which is 0.
    sensitivity.value = 1e30f;
    Read(3, -3);
    EXPECT_EQ(in_mouse.x, INT_MAX);
    EXPECT_EQ(in_mouse.y, INT_MIN);
    sensitivity.value = std::numeric_limits<float>::quiet_NaN();
    Read(3, 3);
    EXPECT_EQ(in_mouse.x, 0);

    // Without the mouse grabbed nothing is read.
    in_mouse_active = 0;
    sensitivity.value = 1;
    Read(9, 9);
    EXPECT_EQ(in_mouse.x, 0);
}

// A virtual joystick of six axes, 40 buttons and a hat, opened as the program opens it.
class JoystickTest : public DeviceTest {
protected:
    // The test's own handle, through which it sets axes, buttons and the hat. With the index at -1
    // it also tells TearDown how far SetUp came, since TearDown runs after a failed assertion in
    // SetUp too.
    SDL_Joystick* handle = nullptr;
    int index = -1;

    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, JOY_AXES, 40, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr) << SDL_GetError();
        for (auto [var, value] : {std::pair{&joystick, 1.0f}, {&joyadvanced, 0.0f}, {&joyforwardthreshold, 0.15f},
                                  {&joysidethreshold, 0.15f}, {&joypitchthreshold, 0.15f},
                                  {&joyyawthreshold, 0.15f}, {&joyforwardsensitivity, -1.0f},
                                  {&joysidesensitivity, -1.0f}, {&joypitchsensitivity, 1.0f},
                                  {&joyyawsensitivity, -1.0f}, {&joywwhack1, 0.0f}, {&joywwhack2, 0.0f},
                                  {&cl_forwardspeed, 200.0f}, {&cl_sidespeed, 350.0f}, {&cl_yawspeed, 140.0f},
                                  {&cl_pitchspeed, 150.0f}, {&cl_movespeedkey, 2.0f}})
            var->value = value;
        // A frame of a tenth of a second makes a full deflection turn 140 * 0.1 = 14 degrees.
        host_frame_interval = 0.1;
        in_joystick = {};
        // The device must be attached by now, because the setup looks for one that is already
        // there.
        IN_SetupJoystick();
        ASSERT_EQ(in_joystick.available, 1);
    }
    void TearDown() override
    {
        // The program lets go of the device before the test closes its handle and detaches it; the
        // subsystem goes last, as the calls before it still need it.
        IN_CloseJoystickDevice();
        in_joystick = {};
        if (handle)
            SDL_JoystickClose(handle);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        DeviceTest::TearDown();
    }
    void Axis(int axis, double fraction)
    {
        // SDL holds the new value back until the update that follows. Full deflection is 32767
        // either way, so -1 gives -32767.
        SDL_JoystickSetVirtualAxis(handle, axis, (Sint16)(fraction * 32767));
        SDL_JoystickUpdate();
    }
    static MoveCommand Move()
    {
        MoveCommand move = {};
        IN_JoystickMove(&move);
        return move;
    }
};

TEST_F(JoystickTest, TheDeadZoneHoldsSmallDeflectionsStill)
{
    // Without advanced settings X turns and Y moves forward.
    struct Case {
        double y, x;
        float forward, yaw;
    };
    // 0.14 lies just inside the dead zone of 0.15. Past it the whole deflection counts, without
    // the zone taken off: 0.5 * 200 * -1 = -100. The sensitivity of -1 is also why -1 on Y gives
    // +200.
    for (const Case& c : {Case{0.1, 0.1, 0, 0}, Case{-0.14, 0.14, 0, 0}, Case{0.5, 0, -100, 0},
                          Case{0, 0.5, 0, -0.5f * 14}, Case{-1, 0, 200, 0}}) {
        SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.x));
        Axis(JOY_AXIS_Y, c.y);
        Axis(JOY_AXIS_X, c.x);
        cl.view_angles[1] = 0;
        const MoveCommand move = Move();
        EXPECT_NEAR(move.forward_move, c.forward, 0.05);
        EXPECT_NEAR(cl.view_angles[1], c.yaw, 0.01);
    }
    // Off: nothing moves.
    joystick.value = 0;
    // Full deflection, well past the dead zone, so only the switched-off joystick can keep the
    // move at 0.
    Axis(JOY_AXIS_Y, 1);
    EXPECT_FLOAT_EQ(Move().forward_move, 0);
}

TEST_F(JoystickTest, ButtonsAreKeysUpToTheTwentyEighthAndTheHatOnlyItsPureDirections)
{
    // Indexes 0 to 3 give the keys from 203 on, later ones 207 plus the index: 4 gives 211 and 27
    // gives 234. Index 28 would give 235, the key of the hat's up direction, so buttons from there
    // on must press nothing.
    SDL_JoystickSetVirtualButton(handle, 0, 1);
    SDL_JoystickSetVirtualButton(handle, 4, 1);
    SDL_JoystickSetVirtualButton(handle, 27, 1);
    for (int b : {28, 31, 32, 39})
        SDL_JoystickSetVirtualButton(handle, b, 1);
    SDL_JoystickUpdate();
    IN_JoystickButtons();
    EXPECT_EQ(key_down[203], 1);  // JOY1
    EXPECT_EQ(key_down[211], 1);  // AUX5: button index 4
    EXPECT_EQ(key_down[234], 1);  // the 28th button
    for (int k = 235; k < 256; k++)
        EXPECT_EQ(key_down[k], 0) << k;
    SDL_JoystickSetVirtualButton(handle, 4, 0);
    SDL_JoystickUpdate();
    IN_JoystickButtons();
    EXPECT_EQ(key_down[211], 0);

    struct Case {
        Uint8 hat;
        int key;  // down afterwards, 0 for none
    };
    // SDL reports a diagonal as two direction bits at once, which matches no pure direction. Going
    // from up to right-up therefore also has to release 235.
    for (const Case& c : {Case{SDL_HAT_UP, 235}, Case{SDL_HAT_RIGHTUP, 0}, Case{SDL_HAT_LEFT, 238},
                          Case{SDL_HAT_CENTERED, 0}}) {
        SCOPED_TRACE((int)c.hat);
        SDL_JoystickSetVirtualHat(handle, 0, c.hat);
        SDL_JoystickUpdate();
        IN_JoystickButtons();
        // Checking all four hat keys catches one that stayed down from the case before.
        for (int k = 235; k <= 238; k++)
            EXPECT_EQ(key_down[k], k == c.key) << k;
    }
}

TEST_F(JoystickTest, AdvancedAxisSettingsAreReadWholeAndHeld)
{
    joyadvanced.value = 1;
    joyadvaxisx.value = 3;            // side
    joyadvaxisy.value = 1e30f;        // held: no undefined conversion
    // The low bits choose the function and 0x10 marks the axis as relative, so 20 reads as a
    // relative turn.
    joyadvaxisz.value = 4 | 0x10;     // relative turn
    joyadvaxisr.value = -1e30f;
    // Setting the cvars alone changes no axis; this call copies them into in_joystick.
    IN_JoyAdvancedUpdate_f();
    EXPECT_EQ(in_joystick.axis_function[JOY_AXIS_X], JOY_AXIS_SIDE);
    EXPECT_EQ(in_joystick.axis_function[JOY_AXIS_Z], JOY_AXIS_TURN);
    EXPECT_EQ(in_joystick.axis_relative[JOY_AXIS_Z], 1);
    Axis(JOY_AXIS_X, 0.5);
    Axis(JOY_AXIS_Y, 0);
    Axis(JOY_AXIS_Z, 0);
    EXPECT_NEAR(Move().side_move, -0.5 * 350, 0.2);
    joyadvanced.value = 0;
    // SetUp does not reset the axis cvars, so they would carry over into later tests.
    joyadvaxisx.value = joyadvaxisy.value = joyadvaxisz.value = joyadvaxisr.value = 0;
}

}  // namespace
