// View effects: the roll from sideways speed, the bob, the damage message with its shift and
// kick, the colour shifts and their blend, the eye's step smoothing, the weapon model, the
// pitch drift and the intermission view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "client/client.h"
#include "core/host.h"
#include "core/msg.h"
#include "kit/messages.h"
#include "models/model.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "support/cvar_values.h"

namespace {

class ViewTest : public testing::Test {
protected:
    CvarValues cvars;
    uint8_t receive_storage[256];
    sizebuf saved_receive = {};

    void SetUp() override
    {
        cl = ClientState{};
        memset(cl_entities, 0, sizeof cl_entities);
        view_def = ViewDef{};
        view_blend = ViewBlend{};
        view_kick = ViewKick{};
        view_step_height = 0;
        client_session.playing_back = 0;
        noclip_angle_mode = 0;
        cl.view_entity = 1;
        cl.view_height = 22;
        cl.stats[STAT_HEALTH] = 100;
        cl.time = cl.old_time = 10;
        host_frame_interval = 0.01;
        cvars.Set(chase_active, 0);
        cvars.Set(cl_bob, 0.02f);
        cvars.Set(cl_bobq2, 0);
        saved_receive = NetReceiveBuffer;
    }
    void TearDown() override { NetReceiveBuffer = saved_receive; }

    ClientEntity& Player() { return cl_entities[1]; }

    // A client frame of dt seconds: the client time moves on, the view is computed.
    void Frame(double dt)
    {
        cl.old_time = cl.time;
        cl.time += dt;
        host_frame_interval = dt;
        V_ComputeView();
    }

    // The message's fields read as the parser would after the message byte.
    void Receive(const kit::Bytes& message)
    {
        memcpy(receive_storage, message.data(), message.size());
        NetReceiveBuffer = {0, 0, receive_storage, (int)sizeof receive_storage, (int)message.size()};
        MSG_StartReading();
        ASSERT_EQ(MSG_GetByte(), message[0]);
    }
    void Damage(int armour, int blood, float x, float y, float z)
    {
        Receive(kit::ServerMessage(svc_damage, {armour, blood, x, y, z}));
        V_ReadDamage();
        EXPECT_FALSE(msg_bad_read);
    }
};

}  // namespace

TEST_F(ViewTest, RollFromSideSpeed)
{
    // Facing along x, the right vector is -y.
    const float angles[3] = {0, 0, 0};
    struct Case {
        float side;  // speed along the right vector
        float roll;
    } cases[] = {{100, 1}, {300, 2}, {200, 2}, {0, 0}, {-100, -1}, {-1000, -2}};
    for (const Case& c : cases) {
        const float velocity[3] = {0, -c.side, 0};
        EXPECT_NEAR(V_RollFromSideSpeed(angles, velocity), c.roll, 1e-5f) << c.side;
    }
    // Forward speed does not roll.
    const float ahead[3] = {500, 0, 0};
    EXPECT_EQ(V_RollFromSideSpeed(angles, ahead), 0);
}

TEST_F(ViewTest, BobStaysInItsRange)
{
    EXPECT_EQ(V_ComputeBob(), 0) << "standing still";
    cl.velocity[0] = 320;
    float low = 0, high = 0;
    for (int i = 0; i < 600; i++) {
        cl.time = 10 + i * 0.001;
        const float bob = V_ComputeBob();
        EXPECT_GE(bob, -7);
        EXPECT_LE(bob, 4);
        low = std::min(low, bob);
        high = std::max(high, bob);
    }
    EXPECT_EQ(high, 4) << "the cap is reached at 320 units per second";
    EXPECT_LT(low, 0);

    // No bob with it turned off, nor with a cycle of no length or below.
    for (float cycle : {0.0f, -0.6f, NAN}) {
        cvars.Set(cl_bobcycle, cycle);
        EXPECT_EQ(V_ComputeBob(), 0) << cycle;
    }
    cvars.Set(cl_bobcycle, 0.6f);
    cvars.Set(cl_bob, 0);
    EXPECT_EQ(V_ComputeBob(), 0);
}

TEST_F(ViewTest, DamageShiftColourCapAndDecay)
{
    struct Case {
        int armour, blood;
        int percent;
        int red, green, blue;
    } cases[] = {
        {0, 0, 30, 255, 0, 0},       // counts as 10
        {0, 40, 60, 255, 0, 0},      // 20
        {30, 10, 60, 200, 100, 100}, // more armour than blood
        {10, 30, 60, 220, 50, 50},   // some armour
    };
    for (const Case& c : cases) {
        cl.colour_shifts[CSHIFT_DAMAGE] = {};
        Damage(c.armour, c.blood, 0, 0, 0);
        const ColourShift& d = cl.colour_shifts[CSHIFT_DAMAGE];
        EXPECT_EQ(d.percent, c.percent) << c.armour << " " << c.blood;
        EXPECT_EQ(d.red, c.red);
        EXPECT_EQ(d.green, c.green);
        EXPECT_EQ(d.blue, c.blue);
    }
    EXPECT_FLOAT_EQ(cl.face_anim_time, 10.2f);

    // It never exceeds 150, and falls by 150 a second.
    for (int i = 0; i < 10; i++)
        Damage(255, 255, 0, 0, 0);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 150);
    host_frame_interval = 0.1;
    V_UpdateBlend();
    EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 135);
    for (int i = 0; i < 20; i++)
        V_UpdateBlend();
    EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 0);
}

TEST_F(ViewTest, DamageKicksTowardTheSourceAndFades)
{
    // Damage from the right (-y when facing x), 20 points: a roll of 20 x 0.6.
    Damage(0, 40, 0, -100, 0);
    EXPECT_NEAR(view_kick.roll, 12, 1e-4f);
    EXPECT_NEAR(view_kick.pitch, 0, 1e-4f);
    EXPECT_FLOAT_EQ(view_kick.time, 0.5f);

    Frame(0.1);
    EXPECT_NEAR(view_def.angles[2], 12, 1e-3f) << "the whole kick in its first frame";
    Frame(0.1);
    EXPECT_NEAR(view_def.angles[2], 12 * 0.4f / 0.5f, 1e-3f);
    for (int i = 0; i < 5; i++)
        Frame(0.1);
    EXPECT_NEAR(view_def.angles[2], 0, 1e-3f) << "gone after v_kicktime";

    // A kick time set to 0 while a kick runs shares nothing out and still runs down.
    Damage(0, 40, 100, 0, 0);
    cvars.Set(v_kicktime, 0);
    Frame(0.1);
    EXPECT_TRUE(std::isfinite(view_def.angles[0]));
    EXPECT_NEAR(view_def.angles[0], 0, 1e-3f);
    EXPECT_LT(view_kick.time, 0.5f);
}

TEST_F(ViewTest, ADamageMessageCutShortChangesNothing)
{
    const kit::Bytes whole = kit::ServerMessage(svc_damage, {0, 40, 0, -100, 0});
    for (size_t size = 2; size < whole.size(); size++) {
        cl = ClientState{};
        cl.view_entity = 1;
        view_kick = ViewKick{};
        Receive(kit::Bytes(whole.begin(), whole.begin() + (long)size));
        V_ReadDamage();
        EXPECT_TRUE(msg_bad_read) << size;
        EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 0) << size;
        EXPECT_EQ(cl.face_anim_time, 0) << size;
        EXPECT_EQ(view_kick.time, 0) << size;
    }
}

TEST_F(ViewTest, BlendOfTwoShifts)
{
    cl.colour_shifts[CSHIFT_CONTENTS] = {130, 80, 50, 64};
    cl.colour_shifts[CSHIFT_DAMAGE] = {255, 0, 0, 30};
    V_ComputeBlend();
    // a = a1 + a2 (1 - a1); each colour moves toward the second by a2 / a.
    const float a1 = 64 / 255.0f, a2 = 30 / 255.0f;
    const float a = a1 + a2 * (1 - a1), share = a2 / a;
    EXPECT_NEAR(view_blend.alpha, a, 1e-6f);
    EXPECT_NEAR(view_blend.red, (130 * (1 - share) + 255 * share) / 255, 1e-6f);
    EXPECT_NEAR(view_blend.green, 80 * (1 - share) / 255, 1e-6f);
    EXPECT_NEAR(view_blend.blue, 50 * (1 - share) / 255, 1e-6f);

    cvars.Set(gl_cshiftpercent, 50);
    V_ComputeBlend();
    EXPECT_NEAR(view_blend.alpha, a1 / 2 + a2 / 2 * (1 - a1 / 2), 1e-6f);
    cvars.Set(gl_cshiftpercent, 0);
    V_ComputeBlend();
    EXPECT_EQ(view_blend.alpha, 0);
}

TEST_F(ViewTest, ContentsAndPowerupShifts)
{
    struct Contents {
        int code;
        int percent, red;
    } contents[] = {{-1, 0, 130}, {-2, 0, 130}, {-3, 64, 130}, {-4, 150, 0}, {-5, 150, 255}, {-6, 64, 130}};
    for (const Contents& c : contents) {
        V_ContentsShift(c.code);
        EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].percent, c.percent) << c.code;
        EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].red, c.red) << c.code;
    }
    struct Powerup {
        int items;
        ColourShift shift;
    } powerups[] = {
        {0x400000 | 0x200000, {0, 0, 255, 30}},  // the first match wins
        {0x200000, {0, 255, 0, 20}},
        {0x80000, {100, 100, 100, 100}},
        {0x100000 | 0x80000, {100, 100, 100, 100}},
        {0x100000, {255, 255, 0, 30}},
    };
    for (const Powerup& p : powerups) {
        cl.items = p.items;
        V_PowerupShift();
        const ColourShift& s = cl.colour_shifts[CSHIFT_POWERUP];
        EXPECT_EQ(s.percent, p.shift.percent) << p.items;
        EXPECT_EQ(s.red, p.shift.red) << p.items;
        EXPECT_EQ(s.green, p.shift.green) << p.items;
        EXPECT_EQ(s.blue, p.shift.blue) << p.items;
    }
    cl.items = 0;
    V_PowerupShift();
    EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].percent, 0);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].red, 255) << "the colour is left as it was";
}

TEST_F(ViewTest, BlendIsRecomputedOnAChange)
{
    V_UpdateBlend();
    EXPECT_EQ(view_blend.alpha, 0);
    cl.colour_shifts[CSHIFT_CONTENTS] = {0, 25, 5, 150};
    V_UpdateBlend();
    EXPECT_NEAR(view_blend.alpha, 150 / 255.0f, 1e-6f);
    EXPECT_EQ(cl.previous_colour_shifts[CSHIFT_CONTENTS].percent, 150);

    // A new v_gamma asks the screen for a new view rectangle.
    vid_state.recalculate_view = 0;
    cvars.Set(v_gamma, 1.5f);
    V_UpdateBlend();
    EXPECT_EQ(vid_state.recalculate_view, 1);
    vid_state.recalculate_view = 0;
    V_UpdateBlend();
    EXPECT_EQ(vid_state.recalculate_view, 0) << "once per change";
    cvars.Set(v_gamma, 1);
    V_UpdateBlend();
    vid_state.recalculate_view = 0;
}

TEST_F(ViewTest, EyeHeightOffsetsAndTheirLimits)
{
    Player().origin[0] = 100;
    Player().origin[2] = 50;
    Frame(0.01);
    EXPECT_FLOAT_EQ(view_def.origin[0], 100 + 1.0f / 32);
    EXPECT_FLOAT_EQ(view_def.origin[2], 50 + 22 + 1.0f / 32);

    // The offsets move the eye along the view, within 14 units of the entity sideways.
    cvars.Set(scr_ofsx, 9);
    Frame(0.01);
    EXPECT_NEAR(view_def.origin[0], 109 + 1.0f / 32, 1e-4f);
    cvars.Set(scr_ofsx, 100);
    Frame(0.01);
    EXPECT_FLOAT_EQ(view_def.origin[0], 114);
    cvars.Set(scr_ofsx, 0);
    cl.view_height = 60;
    Frame(0.01);
    EXPECT_FLOAT_EQ(view_def.origin[2], 80) << "at most 30 above the entity";
}

TEST_F(ViewTest, DeadPlayersRollEightyDegrees)
{
    for (int health : {0, -40}) {
        cl.stats[STAT_HEALTH] = health;
        Frame(0.01);
        EXPECT_EQ(view_def.angles[2], 80) << health;
    }
}

TEST_F(ViewTest, StepUpIsSmoothedByClientTime)
{
    // However often frames come, and however long ago the server's last message was, the eye
    // rises at 80 units per second and never lags more than 12.
    for (double dt : {0.01, 0.025}) {
        SetUp();
        cl.on_ground = 1;
        cl.message_times[0] = 10;
        cl.message_times[1] = 2;  // an old message time
        Frame(dt);
        Player().origin[2] = 16;  // a step up
        double elapsed = 0;
        float previous_lag = 0;
        for (int i = 0; i < 40; i++) {
            Frame(dt);
            elapsed += dt;
            const float lag = 16 + 22 + 1.0f / 32 - view_def.origin[2];
            EXPECT_LE(lag, 12 + 1e-4f) << dt << " frame " << i;
            EXPECT_GE(lag, 0);
            if (i > 0 && previous_lag > 0) {
                EXPECT_NEAR(previous_lag - lag, std::min<float>(previous_lag, (float)(80 * dt)), 1e-3f);
            }
            previous_lag = lag;
        }
        EXPECT_EQ(previous_lag, 0) << "up within 0.2 seconds";
        // The weapon follows the same height.
        EXPECT_NEAR(cl.view_model.origin[2], 16 + 22, 1e-4f);
    }
}

TEST_F(ViewTest, WeaponModelFromTheStatOnlyInsideThePrecacheList)
{
    Model gun{};
    cl.model_precache[5] = &gun;
    struct Case {
        int stat;
        Model* model;
    } cases[] = {{5, &gun}, {0, nullptr}, {-1, nullptr}, {CL_MAX_MODEL_PRECACHE, nullptr}, {1 << 30, nullptr}};
    for (const Case& c : cases) {
        cl.stats[STAT_WEAPON_MODEL] = c.stat;
        cl.stats[STAT_WEAPON_FRAME] = 3;
        Frame(0.01);
        EXPECT_EQ(cl.view_model.model, c.model) << c.stat;
        EXPECT_EQ(cl.view_model.frame, 3);
    }
}

TEST_F(ViewTest, WeaponSwayFollowsClientTime)
{
    cvars.Set(cl_bobq2, 1);
    cl.message_times[1] = 0;  // long ago: the sway still moves by the frame's time only
    cl.bob_weight = 1;
    cl.velocity[0] = 320;
    Frame(0.02);
    EXPECT_NEAR(cl.bob_phase, 0.02f, 1e-6f);
    Frame(0.03);
    EXPECT_NEAR(cl.bob_phase, 0.05f, 1e-6f);
    // Moving makes the sway weight fall; standing makes it come back.
    EXPECT_NEAR(cl.bob_weight, 0.98f, 1e-5f);
    cl.velocity[0] = 0;
    Frame(0.02);
    EXPECT_NEAR(cl.bob_weight, 0.99f, 1e-5f);
    // Rewinding time moves no sway.
    const float phase = cl.bob_phase;
    Frame(-0.05);
    EXPECT_EQ(cl.bob_phase, phase);
}

TEST_F(ViewTest, PitchDriftsToTheIdealPitch)
{
    cl.on_ground = 1;
    cl.ideal_pitch = 10;
    V_BeginPitchDrift();
    EXPECT_EQ(cl.pitch_velocity, 500);
    for (int i = 0; i < 100 && cl.view_angles[0] != 10; i++)
        V_PitchDriftStep();
    EXPECT_EQ(cl.view_angles[0], 10);
    V_PitchDriftStep();
    EXPECT_EQ(cl.pitch_velocity, 0) << "stops at the ideal pitch";

    // Stopped by the turn keys, it starts again only after running forward a while.
    V_EndPitchDrift();
    EXPECT_EQ(cl.no_drift, 1);
    cl.ideal_pitch = 0;
    cl.last_move.forward_move = 400;
    cl.time += 1;
    for (int i = 0; i < 15; i++)
        V_PitchDriftStep();
    EXPECT_EQ(cl.no_drift, 1);
    V_PitchDriftStep();
    EXPECT_EQ(cl.no_drift, 0) << "after v_centermove seconds";

    // In the air or in noclip nothing drifts.
    noclip_angle_mode = 1;
    V_PitchDriftStep();
    EXPECT_EQ(cl.pitch_velocity, 0);
    EXPECT_EQ(cl.view_angles[0], 10);
}

TEST_F(ViewTest, IntermissionViewIsTheEntitysWithIdleSway)
{
    Model gun{};
    cl.view_model.model = &gun;
    Player().origin[0] = 5;
    Player().angles[1] = 90;
    cl.time = 0;  // sin(0) = 0: no sway
    V_IntermissionView();
    EXPECT_EQ(view_def.origin[0], 5);
    EXPECT_EQ(view_def.angles[1], 90);
    EXPECT_EQ(cl.view_model.model, nullptr);
    cl.time = M_PI;  // yaw sway sin(2 pi) 0, pitch sin(pi) 0, roll sin(pi / 2) x 0.1
    V_IntermissionView();
    EXPECT_NEAR(view_def.angles[2], 0.1f, 1e-4f);
}
