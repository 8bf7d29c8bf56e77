// View effects and the view definition: where the eye is (height, bob, roll, damage kick,
// idle sway, step smoothing, the user's offsets, the chase camera), the weapon model's place
// and sway, the pitch drift, the damage message, and the four colour shifts folded into the
// tint laid over the picture. The roll from sideways speed is shared with the server.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/ui.h"

// Builds the eye in view_def and the screen tint in view_blend from the client state in cl.
// V_ComputeView depends on its order: the pitch drift settles the angles first, the eye is placed
// and clamped, the weapon is derived from the result, and punch, step smoothing and the chase
// camera come last. Damage messages leave a kick in view_kick and a percent in the damage shift,
// which later calls of V_ApplyViewRoll and V_UpdateBlend use up. V_Init has to run before
// host_ready is set, because Cmd_AddCommand is fatal after that.
CvarRecord cl_rollspeed = CL_CVAR("cl_rollspeed", "200", 200.0f, 0);
// The largest roll in degrees, reached once the sideways speed is cl_rollspeed or more.
CvarRecord cl_rollangle = CL_CVAR("cl_rollangle", "2.0", 2.0f, 0);
CvarRecord cl_bob = CL_CVAR("cl_bob", "0.02", 0.02f, 0);
CvarRecord cl_bobcycle = CL_CVAR("cl_bobcycle", "0.6", 0.6f, 0);
// The share of the bob cycle given to the first half of the sine wave; the second half is
// stretched or squeezed into what remains.
CvarRecord cl_bobup = CL_CVAR("cl_bobup", "0.5", 0.5f, 0);
// Selects the weapon sway: 0 turns it off, 2 also slides scr_ofsy, 3 gives the view the weapon's
// yaw and roll, and 4 gives it the entity's.
CvarRecord cl_bobq2 = CL_CVAR("cl_bobq2", "2", 2.0f, 1);
CvarRecord cl_stepsound = CL_CVAR("cl_stepsound", "0", 0.0f, 0);
CvarRecord v_kicktime = CL_CVAR("v_kicktime", "0.5", 0.5f, 0);
// Degrees of roll for each point of the damage count, for a hit straight from the side;
// v_kickpitch does the same for hits from the front or back.
CvarRecord v_kickroll = CL_CVAR("v_kickroll", "0.6", 0.6f, 0);
CvarRecord v_kickpitch = CL_CVAR("v_kickpitch", "0.6", 0.6f, 0);
// Seconds of forward or backward movement needed before the pitch starts to drift back.
CvarRecord v_centermove = CL_CVAR("v_centermove", "0.15", 0.15f, 0);
// Serves twice: as the drift's starting speed in degrees per second and as its gain in speed per
// second.
CvarRecord v_centerspeed = CL_CVAR("v_centerspeed", "500", 500.0f, 0);
// The idle cycles multiply the time inside a sine, so they are radians per second: 2 repeats about
// every 3.14 seconds. The matching levels are the swing in degrees at an idle scale of 1.
CvarRecord v_iyaw_cycle = CL_CVAR("v_iyaw_cycle", "2", 2.0f, 0);
CvarRecord v_iroll_cycle = CL_CVAR("v_iroll_cycle", "0.5", 0.5f, 0);
CvarRecord v_ipitch_cycle = CL_CVAR("v_ipitch_cycle", "1", 1.0f, 0);
CvarRecord v_iyaw_level = CL_CVAR("v_iyaw_level", "0.3", 0.3f, 0);
CvarRecord v_iroll_level = CL_CVAR("v_iroll_level", "0.1", 0.1f, 0);
CvarRecord v_ipitch_level = CL_CVAR("v_ipitch_level", "0.3", 0.3f, 0);
CvarRecord v_idlescale = CL_CVAR("v_idlescale", "0", 0.0f, 0);
CvarRecord gl_cshiftpercent = CL_CVAR("gl_cshiftpercent", "100", 100.0f, 0);
CvarRecord scr_ofsx = CL_CVAR("scr_ofsx", "0", 0.0f, 0);
CvarRecord scr_ofsy = CL_CVAR("scr_ofsy", "0", 0.0f, 0);
CvarRecord scr_ofsz = CL_CVAR("scr_ofsz", "0", 0.0f, 0);
CvarRecord crosshair = CL_CVAR("crosshair", "0", 0.0f, 1);
CvarRecord cl_crossx = CL_CVAR("cl_crossx", "0", 0.0f, 0);
CvarRecord cl_crossy = CL_CVAR("cl_crossy", "0", 0.0f, 0);
CvarRecord gl_fademodels = CL_CVAR("gl_fademodels", "0", 0.0f, 0);
CvarRecord v_gamma = CL_CVAR("v_gamma", "1", 1.0f, 1);

ViewDef view_def = {};
ViewBlend view_blend = {};
ViewKick view_kick = {};
// The smoothed floor height, kept from frame to frame by V_SmoothStep; it equals the entity's
// height when no step is being climbed.
float view_step_height = 0;

// The direction vectors of the angles last given to V_RollFromSideSpeed.
static float v_forward[3], v_right[3], v_up[3];

// The shift for empty space (v_cshift changes it) and the fixed liquid shifts.
static ColourShift cshift_empty = {130, 80, 50, 0};
static const ColourShift cshift_water = {130, 80, 50, 64};
static const ColourShift cshift_slime = {0, 25, 5, 150};
static const ColourShift cshift_lava = {255, 80, 0, 150};

// The v_gamma value the view rectangle was last computed for.
static float v_applied_gamma = 1;

static float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The whole number of a float percent, clamped into the int range first.
static int PercentOf(double value)
{
    // The test is written negated so that NaN lands here too and becomes 0; converting NaN or an
    // out-of-range value to int would be undefined.
    if (!(value > -1e9))
        return value != value ? 0 : -1000000000;
    if (value > 1e9)
        return 1000000000;
    return (int)value;
}

// The entity the view follows: the view entity (the parser keeps its number in range).
static ClientEntity* V_ViewEntity()
{
    // A number out of range falls back to entity 0, so callers get a usable pointer and need no
    // null check.
    const int n = cl.view_entity >= 0 && cl.view_entity < CL_MAX_EDICTS ? cl.view_entity : 0;
    return &cl_entities[n];
}

// Projects the velocity on the right vector of the angles and scales the result to a roll that
// keeps the sign of the sideways movement. Each call overwrites the shared v_forward, v_right and
// v_up.
float V_RollFromSideSpeed(const float* angles, const float* velocity)
{
    Angle_Vectors(angles, v_forward, v_right, v_up);
    float side = Dot(velocity, v_right);
    const float sign = side < 0 ? -1.0f : 1.0f;
    side = std::fabs(side);
    // With the defaults a side speed of 100 gives 100 * 2 / 200 = 1 degree, and -300 gives the
    // full -2. A cl_rollspeed of 0 never enters this branch, since side is not negative here, so
    // nothing is divided by zero.
    if (side < cl_rollspeed.value)
        side = side * cl_rollangle.value / cl_rollspeed.value;
    else
        side = cl_rollangle.value;
    return side * sign;
}

// ---------------------------------------------------------------------------------------
// Bob

static const char* const stat_names[] = {
    "health", "frags",  "weapon",     "ammo",         "armor",         "weapon frame",
    "shells", "nails",  "rockets",    "cells",        "activeweapon",  "totalsecrets",
    "totalmonsters",    "secrets",    "monsters",
};

// The one-frame HUD texts of mod_showspeed.
static void V_ShowSpeed()
{
    const float speed = std::sqrt(Dot(cl.velocity, cl.velocity));
    const float at_speed[3] = {50, 50, 0}, at_second[3] = {50, 58, 0};
    char text[96];
    snprintf(text, sizeof text, "speed: %5.1f\n", speed);
    SCR_AddFrameText(at_speed, 255, text);
    const float mode = mod_showspeed.value;
    // The open bounds keep the truncated index within 1 to 14, inside stat_names; a mode of 1
    // shows the speed alone.
    if (mode > 1 && mode < 15) {
        const int n = (int)mode;
        snprintf(text, sizeof text, "%s %d\n", stat_names[n], cl.stats[n]);
        SCR_AddFrameText(at_second, 255, text);
    } else if (mode == 15) {
        SCR_AddFrameText(at_second, 255, CL_PlayerLocationText());
    }
}

// Returns the height to add to the eye and the weapon, from horizontal speed and a sine over the
// bob cycle. It is 0 when standing still, which V_WeaponSway reads as not moving.
float V_ComputeBob()
{
    if (cl_bob.value == 0)
        return 0;
    // A cycle of no length has no phase: no bob rather than a division by zero.
    const double cycle = cl_bobcycle.value;
    if (!(cycle > 0))
        return 0;
    // The remainder of the time within the cycle, then as a fraction of it. At time 1.35 with a
    // cycle of 0.6, two whole cycles are removed, leaving 0.15, or 0.25 of a cycle; with cl_bobup
    // 0.5 that becomes half of pi, the top of the sine.
    double c = cl.time - std::trunc(cl.time / cycle) * cycle;
    c /= cycle;
    // The fraction is below 1, so a cl_bobup of 1 always takes this branch and the other never
    // divides by zero; a cl_bobup of 0 takes the other branch in the same way.
    if (c < cl_bobup.value)
        c = M_PI * c / cl_bobup.value;
    else
        c = M_PI + M_PI * (c - cl_bobup.value) / (1.0 - cl_bobup.value);

    float bob = std::sqrt(cl.velocity[0] * cl.velocity[0] + cl.velocity[1] * cl.velocity[1]) * cl_bob.value;
    if (mod_showspeed.value)
        V_ShowSpeed();
    // Three tenths of the amplitude is a constant lift and seven tenths swings. At speed 320 and
    // cl_bob 0.02 the amplitude is 6.4, so the bob runs from -2.56 up to 6.4 and the clamp below
    // cuts the top at 4.
    bob = (float)(bob * 0.3 + bob * 0.7 * std::sin(c));
    if (bob > 4)
        bob = 4;
    else if (bob < -7)
        bob = -7;
    return bob;
}

// ---------------------------------------------------------------------------------------
// Pitch drift

void V_BeginPitchDrift()
{
    if (cl.last_stop_time == cl.time)
        return;  // something else is keeping it from drifting
    if (!cl.no_drift && cl.pitch_velocity)
        return;  // drifting already
    cl.pitch_velocity = v_centerspeed.value;
    cl.no_drift = 0;
    cl.drift_move = 0;
}

// Stops the drift and stamps the current time, so that a V_BeginPitchDrift at the same client time
// has no effect.
void V_EndPitchDrift()
{
    cl.last_stop_time = cl.time;
    cl.no_drift = 1;
    cl.pitch_velocity = 0;
}

// Moves the view pitch one frame toward cl.ideal_pitch. While no_drift is set it only times the
// player's movement, and it starts the drift once that has lasted longer than v_centermove.
void V_PitchDriftStep()
{
    const float frame = (float)host_frame_interval;
    if (noclip_angle_mode || !cl.on_ground || client_session.playing_back) {
        cl.drift_move = 0;
        cl.pitch_velocity = 0;
        return;
    }
    if (cl.no_drift) {
        // Only forward or backward movement at full cl_forwardspeed counts; one slower frame
        // starts the timing again from 0.
        if (std::fabs(cl.last_move.forward_move) < cl_forwardspeed.value)
            cl.drift_move = 0;
        else
            cl.drift_move += frame;
        if (cl.drift_move > v_centermove.value)
            V_BeginPitchDrift();
        return;
    }

    const float delta = cl.ideal_pitch - cl.view_angles[0];
    if (delta == 0) {
        cl.pitch_velocity = 0;
        return;
    }
    // The step uses the speed from before this frame's gain: with 0.01 second frames and
    // v_centerspeed 500 the first step is 5 degrees and the second 5.05.
    float move = frame * cl.pitch_velocity;
    cl.pitch_velocity += frame * v_centerspeed.value;
    if (delta > 0) {
        // A step that would pass the target is cut to land exactly on it. The speed is cleared
        // after the gain above was added, so it stays 0 and a later V_BeginPitchDrift can start
        // afresh.
        if (move > delta) {
            cl.pitch_velocity = 0;
            move = delta;
        }
        cl.view_angles[0] += move;
    } else {
        if (move > -delta) {
            cl.pitch_velocity = 0;
            move = -delta;
        }
        cl.view_angles[0] -= move;
    }
}

static void V_CenterView_f()
{
    V_BeginPitchDrift();
}

// ---------------------------------------------------------------------------------------
// Colour shifts and the blend

void V_ReadDamage()
{
    const int armour = MSG_GetByte();
    const int blood = MSG_GetByte();
    float from[3];
    CL_ReadPoint(from);
    if (msg_bad_read)
        return;  // a message cut short changes nothing; the parser reports it

    // The average of the two amounts, with a floor of 10 so that even a slight hit shows.
    float count = blood * 0.5f + armour * 0.5f;
    if (count < 10)
        count = 10;
    cl.face_anim_time = (float)(cl.time + 0.2);

    ColourShift& damage = cl.colour_shifts[CSHIFT_DAMAGE];
    // Hits add up until V_UpdateBlend has faded them: armour 20 and blood 40 give a count of 30
    // and add 90, and a second such hit at once would reach 180 and is held at 150.
    damage.percent = PercentOf(damage.percent + 3 * count);
    if (damage.percent < 0)
        damage.percent = 0;
    if (damage.percent > 150)
        damage.percent = 150;
    // Mostly absorbed hits tint pale red, partly absorbed ones a stronger red, and hits with no
    // armour share pure red.
    if (armour > blood) {
        damage.red = 200;
        damage.green = 100;
        damage.blue = 100;
    } else if (armour) {
        damage.red = 220;
        damage.green = 50;
        damage.blue = 50;
    } else {
        damage.red = 255;
        damage.green = 0;
        damage.blue = 0;
    }

    // The kick: roll and pitch toward the side the damage came from.
    const ClientEntity* e = V_ViewEntity();
    // The point becomes a unit direction from the view entity to the source, so the distance does
    // not matter. A count of 20 from exactly the right gives a roll of 20 * 0.6 = 12 degrees and
    // no pitch.
    for (int i = 0; i < 3; i++)
        from[i] -= e->origin[i];
    Vec_Normalize(from);
    float forward[3], right[3], up[3];
    Angle_Vectors(e->angles, forward, right, up);
    view_kick.roll = count * Dot(from, right) * v_kickroll.value;
    view_kick.pitch = count * Dot(from, forward) * v_kickpitch.value;
    view_kick.time = v_kicktime.value;
}

// Cmd_Arg gives an empty text for a missing argument, which atoi turns into 0, so v_cshift with no
// arguments clears the shift. The new values reach the tint at the next V_ContentsShift for empty
// space.
static void V_CShift_f()
{
    cshift_empty.red = atoi(Cmd_Arg(1));
    cshift_empty.green = atoi(Cmd_Arg(2));
    cshift_empty.blue = atoi(Cmd_Arg(3));
    cshift_empty.percent = atoi(Cmd_Arg(4));
}

static void V_BonusFlash_f()
{
    ColourShift& bonus = cl.colour_shifts[CSHIFT_BONUS];
    bonus.red = 215;
    bonus.green = 186;
    bonus.blue = 69;
    bonus.percent = 50;
}

// Copies the whole shift for the given contents number. Values without a case of their own, -3
// among them, get the water shift.
void V_ContentsShift(int contents)
{
    switch (contents) {
    case -1:
    case -2:
        cl.colour_shifts[CSHIFT_CONTENTS] = cshift_empty;
        break;
    case -5:
        cl.colour_shifts[CSHIFT_CONTENTS] = cshift_lava;
        break;
    case -4:
        cl.colour_shifts[CSHIFT_CONTENTS] = cshift_slime;
        break;
    default:
        cl.colour_shifts[CSHIFT_CONTENTS] = cshift_water;
        break;
    }
}

void V_PowerupShift()
{
    ColourShift& shift = cl.colour_shifts[CSHIFT_POWERUP];
    struct Powerup {
        int bit;
        ColourShift shift;
    };
    // The order is the priority: the first bit found in cl.items wins, and further powerups held
    // at the same time do not mix in.
    static const Powerup powerups[] = {
        {0x400000, {0, 0, 255, 30}},
        {0x200000, {0, 255, 0, 20}},
        {0x80000, {100, 100, 100, 100}},
        {0x100000, {255, 255, 0, 30}},
    };
    for (const Powerup& p : powerups) {
        if (cl.items & p.bit) {
            shift = p.shift;
            return;
        }
    }
    // Clearing the percent is enough, because V_ComputeBlend skips a shift whose percent is 0
    // whatever its colour.
    shift.percent = 0;
}

// Layers the shifts over one another in array order into one colour and one opacity. The percent
// is really a share of 255, so 51 at gl_cshiftpercent 100 is an opacity of 0.2.
void V_ComputeBlend()
{
    float r = 0, g = 0, b = 0, a = 0;
    if (gl_cshiftpercent.value) {
        for (const ColourShift& shift : cl.colour_shifts) {
            float a2 = shift.percent * gl_cshiftpercent.value / 100.0f / 255.0f;
            if (!a2)
                continue;
            // Each layer covers only what still shows through: 0.2 over 0.2 gives 0.2 + 0.2 * 0.8
            // = 0.36. The new colour then weighs 0.2 / 0.36, about 0.56; the first layer weighs 1
            // and replaces the starting black. Skipping zero layers above also avoids 0 / 0 here.
            a = a + a2 * (1 - a);
            a2 = a2 / a;
            r = r * (1 - a2) + shift.red * a2;
            g = g * (1 - a2) + shift.green * a2;
            b = b * (1 - a2) + shift.blue * a2;
        }
    }
    view_blend.red = r / 255.0f;
    view_blend.green = g / 255.0f;
    view_blend.blue = b / 255.0f;
    view_blend.alpha = a < 0 ? 0 : a > 1 ? 1 : a;
}

void V_UpdateBlend()
{
    // Has to come before the comparison, so that a powerup gained or lost shows in this call's
    // blend.
    V_PowerupShift();

    bool changed = false;
    for (int i = 0; i < 4; i++) {
        ColourShift& now = cl.colour_shifts[i];
        ColourShift& before = cl.previous_colour_shifts[i];
        // The copy is taken before the fading below, so this call blends the unfaded values and
        // the next call sees the faded ones as a change. While nothing differs, the last blend is
        // kept.
        if (now.percent != before.percent || now.red != before.red || now.green != before.green ||
            now.blue != before.blue) {
            changed = true;
            before = now;
        }
    }

    const double frame = host_frame_interval;
    ColourShift& damage = cl.colour_shifts[CSHIFT_DAMAGE];
    // The fraction is cut off after each frame: 90 less 0.01 * 150 is 88.5 and is stored as 88.
    damage.percent = PercentOf(damage.percent - frame * 150);
    if (damage.percent < 0)
        damage.percent = 0;
    ColourShift& bonus = cl.colour_shifts[CSHIFT_BONUS];
    bonus.percent = PercentOf(bonus.percent - frame * 100);
    if (bonus.percent < 0)
        bonus.percent = 0;

    if (v_gamma.value != v_applied_gamma) {
        v_applied_gamma = v_gamma.value;
        vid_state.recalculate_view = 1;
        changed = true;
    }
    if (changed)
        V_ComputeBlend();
}

// ---------------------------------------------------------------------------------------
// The view

static void V_AddIdleSway(float scale)
{
    const double t = cl.time;
    view_def.angles[2] += (float)(scale * std::sin(t * v_iroll_cycle.value) * v_iroll_level.value);
    view_def.angles[0] += (float)(scale * std::sin(t * v_ipitch_cycle.value) * v_ipitch_level.value);
    view_def.angles[1] += (float)(scale * std::sin(t * v_iyaw_cycle.value) * v_iyaw_level.value);
}

static void V_ApplyViewRoll(const ClientEntity* e)
{
    view_def.angles[2] += V_RollFromSideSpeed(e->angles, cl.velocity);
    if (view_kick.time > 0) {
        // v_kicktime may have been set to 0 while a kick runs: nothing is shared out then.
        if (v_kicktime.value > 0) {
            // The share falls in a straight line from 1 to 0, and the time is taken off after use,
            // so the first frame gets the whole kick. With v_kicktime 0.5 and 0.25 seconds left,
            // half of it is added.
            const float share = view_kick.time / v_kicktime.value;
            view_def.angles[2] += share * view_kick.roll;
            view_def.angles[0] += share * view_kick.pitch;
        }
        view_kick.time -= (float)host_frame_interval;
    }
    // Replaces the side roll and the kick's roll with a fixed tilt; the pitch part of the kick
    // stays.
    if (cl.stats[STAT_HEALTH] <= 0)
        view_def.angles[2] = 80;
}

// The weapon model of the weapon stat: a number outside the precache list holds no model.
static Model* V_WeaponModel()
{
    const int n = cl.stats[STAT_WEAPON_MODEL];
    if (n < 0 || n >= CL_MAX_MODEL_PRECACHE)
        return nullptr;
    return cl.model_precache[n];
}

// The weapon's sway while moving and its return while standing (cl_bobq2).
static void V_WeaponSway(ClientEntity* w, float bob, float dt)
{
    // The phase grows with time, so the main swing, a sine of phase times pi, repeats every 2
    // seconds. Each offset is scaled by bob_weight, which sinks while there is bob and climbs back
    // while there is none.
    cl.bob_phase += dt;
    const float s = std::sin(cl.bob_phase * (float)M_PI);
    w->angles[2] += s * 5 * bob * 0.5f * cl.bob_weight;
    w->angles[1] += std::cos(cl.bob_phase) * s * 5 * cl.bob_weight;
    w->angles[0] -= std::sin(cl.bob_phase) * s * 0.5f * cl.bob_weight;
    if (bob != 0) {
        if (cl.bob_weight > 0)
            cl.bob_weight -= 0.01f;
        // Writes the cvar's value directly. V_ComputeView has already used scr_ofsy by now, so the
        // slide moves the eye from the next frame on.
        if (cl_bobq2.value == 2 && scr_ofsy.value > -1)
            scr_ofsy.value -= 0.01f;
    } else {
        if (cl.bob_weight < 1)
            cl.bob_weight += 0.01f;
        if (cl_bobq2.value == 2 && scr_ofsy.value < 0)
            scr_ofsy.value *= 0.99f;
    }
}

// The eye and the weapon follow a step up at 80 units per second, never more than 12 behind.
static void V_SmoothStep(const ClientEntity* e, ClientEntity* w, float dt)
{
    const float z = e->origin[2];
    // Falling, level ground and going down are followed at once; only a rise while on the ground
    // is smoothed.
    if (!cl.on_ground || !(z > view_step_height)) {
        view_step_height = z;
        return;
    }
    view_step_height += dt * 80;
    if (view_step_height > z)
        view_step_height = z;
    // A step of 18 units leaves the eye 17.2 behind after a 0.01 second frame, so the lag is cut
    // to 12 and the rest is climbed in about 0.15 seconds. Only a lag this large plays the step
    // sound.
    if (z - view_step_height > 12) {
        if (cl_stepsound.value) {
            const float volume = 1.0f / (8 + 17.0f * (float)Sys_Random() / 32767);
            S_PlaySoundAt(-1, 0, cl_tent_sounds.land, e->origin, volume, 1);
        }
        view_step_height = z - 12;
    }
    // The difference is zero or negative, and it lowers the eye and the weapon equally so that the
    // weapon does not shift on the screen.
    view_def.origin[2] += view_step_height - z;
    w->origin[2] += view_step_height - z;
}

void V_ComputeView()
{
    ClientEntity* e = V_ViewEntity();
    ClientEntity* w = &cl.view_model;
    // The time this frame advanced the client by: sway and step smoothing run at the same
    // speed whatever the frame rate and however often the server's messages come.
    float dt = (float)(cl.time - cl.old_time);
    if (!(dt > 0))
        dt = 0;

    // Comes first because it may change cl.view_angles[0], which the entity, the eye and the
    // weapon all copy below. The entity stores pitch with the opposite sign.
    V_PitchDriftStep();
    e->angles[1] = cl.view_angles[1];
    e->angles[0] = -cl.view_angles[0];

    const float bob = V_ComputeBob();

    for (int i = 0; i < 3; i++)
        view_def.origin[i] = e->origin[i];
    view_def.origin[2] += cl.view_height + bob;
    // Nudges the eye off whole coordinates, where it could lie exactly in the plane of a surface.
    for (float& c : view_def.origin)
        c += 1.0f / 32;

    for (int i = 0; i < 3; i++)
        view_def.angles[i] = cl.view_angles[i];
    V_ApplyViewRoll(e);
    V_AddIdleSway(v_idlescale.value);

    // Uses the client's own pitch, since the entity's is negated, and leaves out kick and sway, so
    // the user's offsets do not swing with them. The forward vector is used again for the weapon's
    // origin.
    const float basis[3] = {cl.view_angles[0], e->angles[1], e->angles[2]};
    float forward[3], right[3], up[3];
    Angle_Vectors(basis, forward, right, up);
    for (int i = 0; i < 3; i++)
        view_def.origin[i] += scr_ofsx.value * forward[i] + scr_ofsy.value * right[i] + scr_ofsz.value * up[i];

    // The eye stays near the entity's box.
    for (int i = 0; i < 2; i++) {
        // Limits the bob and the user's offsets together: at yaw 0 and level pitch, a scr_ofsx of
        // 100 moves the eye 14 units. Step smoothing and the chase camera come later and are not
        // held to these bounds.
        if (view_def.origin[i] < e->origin[i] - 14)
            view_def.origin[i] = e->origin[i] - 14;
        else if (view_def.origin[i] > e->origin[i] + 14)
            view_def.origin[i] = e->origin[i] + 14;
    }
    if (view_def.origin[2] < e->origin[2] - 22)
        view_def.origin[2] = e->origin[2] - 22;
    else if (view_def.origin[2] > e->origin[2] + 30)
        view_def.origin[2] = e->origin[2] + 30;

    // The weapon model.
    for (int i = 0; i < 3; i++)
        w->angles[i] = cl.view_angles[i];
    w->angles[1] = view_def.angles[1];
    w->angles[0] = -view_def.angles[0];
    const double t = cl.time;
    const float idle = v_idlescale.value;
    // The yaw copied from the view already holds the idle sway, so subtracting it again leaves the
    // weapon at the client's own yaw while the view sways around it.
    w->angles[2] -= (float)(idle * std::sin(t * v_iroll_cycle.value) * v_iroll_level.value);
    w->angles[0] -= (float)(idle * std::sin(t * v_ipitch_cycle.value) * v_ipitch_level.value);
    w->angles[1] -= (float)(idle * std::sin(t * v_iyaw_cycle.value) * v_iyaw_level.value);

    // The weapon also slides forward and back by 0.4 of the bob. It starts from the entity, not
    // from the eye, so the scr_ofs offsets do not carry it along.
    for (int i = 0; i < 3; i++)
        w->origin[i] = e->origin[i] + forward[i] * bob * 0.4f;
    w->origin[2] += cl.view_height + bob;
    w->model = V_WeaponModel();
    w->frame = cl.stats[STAT_WEAPON_FRAME];
    w->colormap = vid_state.colour_map;

    if (cl_bob.value && cl_bobq2.value)
        V_WeaponSway(w, bob, dt);
    if (cl_bobq2.value == 3) {
        view_def.angles[1] = w->angles[1];
        view_def.angles[2] = w->angles[2];
    } else if (cl_bobq2.value == 4) {
        view_def.angles[1] = e->angles[1];
        view_def.angles[2] = e->angles[2];
    }

    // The punch is added after the weapon copied its angles and after modes 3 and 4 replaced the
    // view's, so it moves only the view and no mode discards it.
    for (int i = 0; i < 3; i++)
        view_def.angles[i] += cl.punch_angle[i];

    V_SmoothStep(e, w, dt);

    if (chase_active.value)
        Chase_PlaceCamera();
}

// Takes the eye straight from the entity, without view height, bob, roll or kick, and hides the
// weapon by clearing its model. The sway has a fixed scale of 1 whatever v_idlescale is.
void V_IntermissionView()
{
    const ClientEntity* e = V_ViewEntity();
    for (int i = 0; i < 3; i++) {
        view_def.origin[i] = e->origin[i];
        view_def.angles[i] = e->angles[i];
    }
    cl.view_model.model = nullptr;
    V_AddIdleSway(1);
}

void V_Init()
{
    Cmd_AddCommand("centerview", V_CenterView_f);
    Cmd_AddCommand("v_cshift", V_CShift_f);
    Cmd_AddCommand("bf", V_BonusFlash_f);
    for (CvarRecord* var :
         {&v_centermove, &v_centerspeed, &v_iyaw_cycle, &v_iroll_cycle, &v_ipitch_cycle, &v_iyaw_level,
          &v_iroll_level, &v_ipitch_level, &v_idlescale, &crosshair, &cl_crossx, &cl_crossy,
          &gl_cshiftpercent, &gl_fademodels, &scr_ofsx, &scr_ofsy, &scr_ofsz, &cl_rollspeed,
          &cl_rollangle, &cl_bob, &cl_bobcycle, &cl_bobup, &cl_bobq2, &cl_stepsound, &v_kicktime,
          &v_kickroll, &v_kickpitch, &v_gamma})
        Cvar_RegisterVariable(var);
    // Records the starting gamma as applied, so V_UpdateBlend asks for a new view only when the
    // value changes after this.
    v_applied_gamma = v_gamma.value;
}

// The console covers the screen until the map is in and sign-on is complete (the state the
// console position reads; it keeps its last value while the loading plaque is drawn).
void V_DrawWorldView()
{
    if (cl.world_model && client_session.signon == SIGNON_INGAME)
        R_RenderView();
}
