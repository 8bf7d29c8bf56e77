// Movement input: the two-key buttons, how much of a frame each was held, the move built from
// them, the turn keys, the impulse command, and the move message on the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/command_env.h"
#include "core/host.h"
#include "kit/kit.h"
#include "net/net.h"
#include "support/recording_driver.h"

namespace {

// Drives the movement input through the console commands a player's keys would send, then checks
// the move that CL_BuildKeyMove makes and the bytes that CL_SendMove hands to the network. The
// fixture rebuilds the command system, cvars, buttons and a connection on a recording driver. Run
// changes button states at once, and Frame builds one move and uses up the press and release
// edges. Tests that want a button held for a full frame therefore call Frame once before the one
// they measure.
struct CvarDefault {
    CvarRecord* record;
    const char* text;
};

class InputTest : public testing::Test {
protected:
    ksocket connection = {};
    uint8_t message_storage[1024];  // the client's reliable message, which a disconnect uses
    RecordingDriver driver;

    void SetUp() override
    {
        StartCommandSystem();
        // The records keep their texts from an earlier heap: back to the defaults first.
        const CvarDefault defaults[] = {
            {&cl_forwardspeed, "200"}, {&cl_backspeed, "200"},     {&cl_sidespeed, "350"},
            {&cl_upspeed, "200"},      {&cl_movespeedkey, "2.0"},  {&cl_yawspeed, "140"},
            {&cl_pitchspeed, "150"},   {&cl_anglespeedkey, "1.5"}, {&cl_autoimpulse, "0"},
            {&cl_viewangles_down, "80"}, {&cl_viewangles_up, "70"}, {&sys_ticrate, "0.05"},
        };
        for (const CvarDefault& d : defaults) {
            d.record->string = const_cast<char*>(d.text);
            // The record may still carry its link from an earlier test's cvar list, so it is cut
            // loose before being registered again.
            d.record->next = nullptr;
            if (d.record != &cl_viewangles_down && d.record != &cl_viewangles_up)
                Cvar_RegisterVariable(d.record);
        }
        CL_RegisterButtons();
        // Buttons are globals too: a key left down by one test would otherwise move the player in
        // the next.
        for (InputButton* b : {&in_forward, &in_back, &in_left, &in_right, &in_moveleft, &in_moveright,
                               &in_up, &in_down, &in_lookup, &in_lookdown, &in_strafe, &in_speed,
                               &in_klook, &in_attack, &in_jump, &in_use, &in_button3, &in_button4,
                               &in_button5, &in_button6, &in_button7, &in_button8})
            *b = {};
        pending_impulse = last_weapon_impulse = 0;
        // With the clock at 10 and the last send at 0, the first move is already due even when
        // sends are limited by sys_ticrate.
        last_move_send_time = 0;
        cl = ClientState{};
        cl.maxclients = 1;
        cl.protocol = 15;
        client_session = {};
        client_session.state = 2;
        // Stage 4 is the last of the sign-on; below it CL_BuildKeyMove leaves the move and the
        // view angles alone.
        client_session.signon = 4;
        client_session.connection = &connection;
        client_session.message = {0, 0, message_storage, (int)sizeof message_storage, 0};
        connection.driver = RecordingDriver::kEntry;
        net_active_sockets = &connection;  // open, so that a disconnect can close it
        // The expected angles follow from this frame length: 140 degrees a second of yaw is 14 a
        // frame, and 150 of pitch is 15.
        host_frame_interval = 0.1;
        host_real_clock = 10;
    }
    // The globals point at members of this fixture, which are about to be destroyed. A disconnect
    // may have moved the connection between the socket lists, so both are emptied.
    void TearDown() override
    {
        client_session = {};
        net_active_sockets = net_free_sockets = nullptr;
    }

    // The newline ends the last command, and the buffer is run before returning, so the button
    // states have changed by the next Frame.
    static void Run(const std::string& text)
    {
        Cbuf_AddText((text + "\n").c_str());
        Cbuf_Run();
    }
    static MoveCommand Frame()
    {
        MoveCommand move;
        // All bits set make each float a NaN, which equals nothing, so a field the builder failed
        // to write cannot pass for an expected value.
        memset(&move, 0xff, sizeof move);
        CL_BuildKeyMove(&move);
        return move;
    }
    std::vector<std::vector<uint8_t>> Sent() const { return RecordingDriver::Unreliable(&connection); }
};

struct FractionCase {
    const char* name;
    const char* before;  // run in the frame before
    const char* during;  // run in the frame measured
    // The forward speed of 200 times the fraction of the frame held, or minus the back speed times
    // it.
    float forward;
};

class FractionTest : public InputTest, public testing::WithParamInterface<FractionCase> {};

}  // namespace

TEST_P(FractionTest, ForwardSpeedOfTheFrame)
{
    const FractionCase& c = GetParam();
    Run(c.before);
    // This frame uses up the edges of the first commands. A key pressed there is then held for the
    // whole measured frame and gives 200, not 100.
    Frame();
    Run(c.during);
    EXPECT_EQ(Frame().forward_move, c.forward);
}

// A release and new press in one frame give 0.75 x 200 = 150. In KeyReleaseAfterTypedRelease the
// late release of key 30 must leave no edge, or the press of 31 would give 150 instead of 100. A
// repeated press must not take the second key slot, or one release would leave the button down.
INSTANTIATE_TEST_SUITE_P(
    Buttons, FractionTest,
    testing::Values(FractionCase{"Idle", "", "", 0},
                    FractionCase{"HeldAcross", "+forward 30", "", 200},
                    FractionCase{"PressedDuring", "", "+forward 30", 100},
                    FractionCase{"TappedDuring", "", "+forward 30;-forward 30", 50},
                    FractionCase{"ReleasedDuring", "+forward 30", "-forward 30", 0},
                    FractionCase{"ReleasedAndPressedAgain", "+forward 30", "-forward 30;+forward 30", 150},
                    FractionCase{"TypedTap", "", "+forward;-forward", 50},
                    FractionCase{"TypedReleaseOfAKeysPress", "+forward 30", "-forward", 0},
                    FractionCase{"KeyReleaseAfterTypedRelease", "+forward 30;-forward", "-forward 30;+forward 31", 100},
                    FractionCase{"SecondKeyStillHolds", "+forward 30;+forward 31", "-forward 30", 200},
                    FractionCase{"ReleaseOfAnotherKey", "+forward 30", "-forward 99", 200},
                    FractionCase{"RepeatIsNoSecondPress", "+forward 30", "+forward 30;-forward 30", 0},
                    FractionCase{"Back", "", "+back 5", -100}),
    [](const testing::TestParamInfo<FractionCase>& info) { return std::string(info.param.name); });

TEST_F(InputTest, FractionTable)
{
    // held, down edge, up edge -> fraction; the edges are consumed, the held bit kept.
    const struct {
        // Bit 1 is held, 2 is pressed this frame and 4 is released this frame. Thus 6 is a tap
        // (0.25) and 7 a release followed by a new press (0.75).
        int state;
        float fraction;
    } cases[] = {{1, 1.0f}, {0, 0}, {3, 0.5f}, {2, 0}, {4, 0}, {5, 0}, {7, 0.75f}, {6, 0.25f}};
    for (const auto& c : cases) {
        InputButton b = {0, 0, c.state};
        EXPECT_EQ(Button_Fraction(&b), c.fraction) << c.state;
        EXPECT_EQ(b.state, c.state & 1);
    }
}

TEST_F(InputTest, AThirdKeyIsRefused)
{
    // A button remembers two keys and stays down until both are released. The refused third key
    // must not displace either of them.
    Run("+attack 1;+attack 2");
    std::string printed = ConsoleOutput([] { Run("+attack 3"); });
    EXPECT_EQ(printed, "Three keys down for a button!\n");
    EXPECT_EQ(in_attack.first_key, 1);
    EXPECT_EQ(in_attack.second_key, 2);
    Run("-attack 1");
    EXPECT_EQ(in_attack.state & 1, 1);
    Run("-attack 2");
    EXPECT_EQ(in_attack.state & 1, 0);
}

TEST_F(InputTest, StrafeSpeedKlookAndVerticalMoves)
{
    Run("+strafe;+right 1;+moveleft 2;+moveup 3");
    // The first frame after a change counts a new press as half, so its result is thrown away and
    // the next one measured.
    Frame();
    MoveCommand m = Frame();
    EXPECT_EQ(m.side_move, 0);  // right strafes 350, moveleft takes 350 away
    EXPECT_EQ(m.up_move, 200);
    EXPECT_EQ(cl.view_angles[1], 0) << "with strafe held the turn keys do not turn";
    // Without moveleft, the strafing right key gives 350 x 2.0 = 700 with speed held, and the
    // upward move doubles to 400.
    Run("-moveleft 2;+speed 4");
    Frame();
    m = Frame();
    EXPECT_EQ(m.side_move, 700);
    EXPECT_EQ(m.up_move, 400);
    Run("-strafe;-right 1;-moveup 3;-speed 4;+klook 5;+forward 6");
    Frame();
    const float pitch = cl.view_angles[0];
    m = Frame();
    EXPECT_EQ(m.forward_move, 0) << "with klook held forward looks up";
    EXPECT_FLOAT_EQ(cl.view_angles[0], pitch - 15);
}

TEST_F(InputTest, NothingBeforeTheLastSignOnStage)
{
    client_session.signon = 3;
    Run("+forward 1;+right 2");
    MoveCommand m = Frame();
    // Frame filled the move with NaN, so a builder that zeroed it at this stage would fail here.
    EXPECT_NE(m.forward_move, 0) << "the move is left as it was";
    EXPECT_EQ(cl.view_angles[1], 0);
}

TEST_F(InputTest, TurnKeysAndTheirLimits)
{
    Run("+right 1");
    Frame();
    EXPECT_NEAR(cl.view_angles[1], 353, 0.01);  // half of 14 degrees in the first frame
    Frame();
    EXPECT_NEAR(cl.view_angles[1], 339, 0.01);
    // The speed key scales the turn to 21 degrees a frame. The press counts half in the first
    // frame, giving 10.5, then 21: 339 + 31.5 = 370.5, which wraps to 10.5.
    Run("-right 1;+left 1;+speed 2");
    Frame();
    Frame();
    EXPECT_NEAR(cl.view_angles[1], 339 + 10.5 + 21 - 360, 0.02);  // turn rate x 1.5, wrapped
    Run("-left 1;-speed 2;+lookdown 3");
    // Twenty frames ask for 7.5 + 19 x 15 = 292.5 degrees, far past either limit. Positive pitch
    // looks down, so the upper limit is applied as a negative angle.
    for (int i = 0; i < 20; i++)
        Frame();
    EXPECT_EQ(cl.view_angles[0], 80);
    Run("-lookdown 3;+lookup 3");
    for (int i = 0; i < 20; i++)
        Frame();
    EXPECT_EQ(cl.view_angles[0], -70);
    // The limit is read on every build: a lower one pulls the view from -70 to -30 in the next
    // frame.
    Cvar_Set("cl_viewangles_up", "30");
    Frame();
    EXPECT_EQ(cl.view_angles[0], -30);
    cl.view_angles[2] = 70;
    Frame();
    EXPECT_EQ(cl.view_angles[2], 50);
    cl.view_angles[2] = -70;
    Frame();
    EXPECT_EQ(cl.view_angles[2], -50);
}

TEST_F(InputTest, ImpulseNumbers)
{
    const struct {
        const char* line;
        int pending;
    } cases[] = {{"impulse 7", 7}, {"i 9", 9}, {"impulse 0x0a", 10}, {"impulse 255", 255},
                 {"impulse 256", 0}, {"impulse -1", 0}, {"impulse 99999999999", 0}, {"impulse", 0}};
    for (const auto& c : cases) {
        // A nonzero start tells a refused number, which sets the impulse to 0, from a command that
        // did nothing.
        pending_impulse = 42;
        Run(c.line);
        EXPECT_EQ(pending_impulse, c.pending) << c.line;
        EXPECT_EQ(last_weapon_impulse, 0) << "only with cl_autoimpulse";
    }
}

TEST_F(InputTest, AutoImpulsePicksTheFirstUsableWeapon)
{
    Cvar_Set("cl_autoimpulse", "1");
    const struct {
        int items;
        int shells, rockets;
        int expected;
    } cases[] = {
        {0x10 | 0x1, 0, 3, 6},  // grenade launcher with rockets, no rocket launcher
        {0x20 | 0x10 | 0x1, 5, 0, 2},  // no rockets: the shotgun
        {0x20 | 0x10, 0, 0, 7},  // nothing usable: the first number stays
    };
    for (const auto& c : cases) {
        cl.items = c.items;
        cl.stats[STAT_SHELLS] = c.shells;
        cl.stats[STAT_ROCKETS] = c.rockets;
        Run("impulse 7 6 2");
        EXPECT_EQ(pending_impulse, c.expected);
        EXPECT_EQ(last_weapon_impulse, c.expected);
    }
    // A number that is no weapon is passed on but not remembered as the last weapon.
    Run("impulse 9");
    EXPECT_EQ(pending_impulse, 9);
    EXPECT_EQ(last_weapon_impulse, 0);
    Run("impulse -3 1");  // out of range: no impulse, and a weapon of the list
    // Bit 0x1000 makes weapon 1 usable with no ammunition: shells and rockets are still 0 from the
    // last case.
    cl.items = 0x1000;
    Run("impulse -3 1");
    EXPECT_EQ(pending_impulse, 1);
    EXPECT_EQ(last_weapon_impulse, 1);
}

// ---------------------------------------------------------------------------------------
// The move message

TEST_F(InputTest, MoveBytesAtBothProtocolLevels)
{
    // CL_SendMove holds back the first two moves, so the count starts past them.
    cl.move_count = 2;
    cl.message_times[0] = 12.5;
    cl.view_angles[0] = 45;
    cl.view_angles[1] = 90;
    cl.view_angles[2] = -1.40625f;
    pending_impulse = 12;
    // Attack is pressed and released before the send, and its bit must still go out once. Button 8
    // stays down and sets bit 128.
    Run("+attack 1;-attack 1;+button8 2");
    MoveCommand move = {{0, 0, 0}, 320.9f, -100.9f, 7};

    CL_SendMove(&move);
    kit::Bytes level15;
    kit::PutU8(level15, clc_usermove);
    kit::PutF32(level15, 12.5f);
    // An angle takes one byte of 256 steps: 45 / 360 x 256 = 32, 90 gives 64, and -1.40625 is one
    // step back from zero, 255. The speeds lose their fraction toward zero, so -100.9 becomes
    // -100.
    for (int b : {32, 64, 255})
        kit::PutU8(level15, (uint8_t)b);
    for (int s : {320, -100, 7})
        kit::PutI16(level15, (int16_t)s);
    kit::PutU8(level15, 1 | 128);
    kit::PutU8(level15, 12);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], level15);
    EXPECT_EQ(pending_impulse, 0);
    // The stored copy keeps the fraction that the message dropped.
    EXPECT_EQ(cl.last_move.forward_move, 320.9f);

    // The tap is gone, the held button stays; level 16 sends float angles.
    cl.protocol = 16;
    host_real_clock += 1;
    CL_SendMove(&move);
    kit::Bytes level16;
    kit::PutU8(level16, clc_usermovef);
    kit::PutF32(level16, 12.5f);
    for (float a : {45.0f, 90.0f, -1.40625f})
        kit::PutF32(level16, a);
    for (int s : {320, -100, 7})
        kit::PutI16(level16, (int16_t)s);
    // The first send used up the attack edge and the impulse, so button 8 alone remains and the
    // impulse byte is 0.
    kit::PutU8(level16, 128);
    kit::PutU8(level16, 0);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1], level16);
}

TEST_F(InputTest, SpeedsOutsideAShortAreHeldToIt)
{
    cl.move_count = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting these floats straight to a short is undefined in C++, so they must be limited
    // first; NaN has no nearest value and goes out as 0.
    MoveCommand move = {{0, 0, 0}, 1e9f, -1e9f, nan};
    CL_SendMove(&move);
    ASSERT_EQ(Sent().size(), 1u);
    const std::vector<uint8_t> bytes = Sent()[0];
    ASSERT_EQ(bytes.size(), 16u);
    // The type byte, four bytes of time and three of angles put the speeds at offsets 8, 10 and
    // 12, low byte first. The buttons follow at 14 and the impulse at 15.
    auto short_at = [&](int at) { return (int16_t)(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(short_at(8), 32767);
    EXPECT_EQ(short_at(10), -32768);
    EXPECT_EQ(short_at(12), 0);
}

TEST_F(InputTest, FirstTwoMovesAndPlaybackMovesAreNotSent)
{
    // The move count is 0 in a fresh client state, so the third call is the first to reach the
    // driver.
    MoveCommand move = {};
    CL_SendMove(&move);
    CL_SendMove(&move);
    EXPECT_EQ(Sent().size(), 0u);
    CL_SendMove(&move);
    EXPECT_EQ(Sent().size(), 1u);
    // During playback nothing goes out, but building the message still consumes the impulse, so it
    // cannot linger.
    client_session.playing_back = 1;
    pending_impulse = 5;
    CL_SendMove(&move);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(pending_impulse, 0) << "the move was built all the same";
}

TEST_F(InputTest, MovesOfSeveralClientsGoOutOncePerTicrate)
{
    cl.maxclients = 2;
    cl.move_count = 2;
    MoveCommand move = {};
    // Frames 10 ms apart: a tap in a skipped frame reaches the next move sent.
    std::vector<int> attack_bits;
    // With a ticrate of 0.05 s about one frame in five sends. The tap at frame 2 falls between
    // sends, so the skipped frames must leave its edge in place for the next message.
    for (int frame = 0; frame < 12; frame++) {
        if (frame == 2)
            Run("+attack 1;-attack 1");
        const size_t before = Sent().size();
        CL_SendMove(&move);
        // Byte 14 holds the buttons, and its lowest bit is attack.
        if (Sent().size() > before)
            attack_bits.push_back(Sent().back()[14] & 1);
        host_real_clock += 0.01;
    }
    // Sent at frames 0, 5 and 10 (the clock 10.00, 10.05, 10.10, give or take rounding).
    ASSERT_GE(Sent().size(), 2u);
    ASSERT_LE(Sent().size(), 3u);
    EXPECT_EQ(attack_bits[0], 0);
    EXPECT_EQ(attack_bits[1], 1);

    // A lone client sends every frame.
    cl.maxclients = 1;
    const size_t before = Sent().size();
    CL_SendMove(&move);
    CL_SendMove(&move);
    EXPECT_EQ(Sent().size(), before + 2);
}

TEST_F(InputTest, ALostConnectionDropsIt)
{
    cl.move_count = 2;
    // The driver now reports a failed send, which must lead to a full disconnect: sign-on back to
    // 0, state from 2 to 1, and the socket closed and forgotten.
    RecordingDriver::unreliable_result = -1;
    client_session.signon = 4;
    MoveCommand move = {};
    std::string printed = ConsoleOutput([&] { CL_SendMove(&move); });
    EXPECT_EQ(printed, "CL_SendMove: lost server connection\n");
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(client_session.connection, nullptr);
    EXPECT_EQ(connection.disconnected, 1);
}
