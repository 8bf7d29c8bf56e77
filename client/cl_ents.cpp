// Relinking: once a frame, after the server's messages are parsed, every networked entity is
// placed between its last two updates, the drawn ones go into the visible entity list, and
// each entity's effect words become lights, flares, trails and motion.
#include <cmath>
#include <cstdlib>

#include "client/client.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"

// Updates further apart than this are not interpolated across.
constexpr double CL_MAX_LERP_INTERVAL = 0.1;
// A move longer than this along any axis between two updates is a jump: no interpolation.
constexpr float CL_JUMP_DISTANCE = 100;

// An angle difference brought into [-180, 180].
static float CL_WrapAngleDelta(float d)
{
    // One correction is enough while the difference stays within 540 either way. Going from 5 to
    // 355 gives 350, which becomes -10, so the entity turns back 10 degrees instead of almost a
    // full circle.
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

// Tells where cl.time lies between the older update (message_times[1]) and the newest
// (message_times[0]), as 0 to 1. It may also move cl.time, cl.frame_time and message_times[1], so
// it has to run before anything in the relink reads the clock.
float CL_LerpFraction()
{
    double interval = cl.message_times[0] - cl.message_times[1];
    // A zero interval must leave here, since it is the divisor further down. In these cases the
    // clock snaps to the newest update and entities stand exactly on it.
    if (interval == 0 || cl_nolerp.value || client_session.timedemo || SV_IsActive()) {
        cl.time = cl.message_times[0];
        cl.frame_time = cl.time - cl.old_time;
        return 1;
    }
    // After a long gap the older time is pulled up to 0.1 before the newest. With updates at 10.0
    // and 10.5 it becomes 10.4, so a clock of 10.45 gives 0.5 and the whole move is made within
    // the last tenth of a second.
    if (interval > CL_MAX_LERP_INTERVAL) {
        cl.message_times[1] = cl.message_times[0] - CL_MAX_LERP_INTERVAL;
        interval = CL_MAX_LERP_INTERVAL;
    }
    const double f = (cl.time - cl.message_times[1]) / interval;
    if (f < 0) {
        // The fraction is pinned at 0 in any case, but the clock is only pulled forward when it
        // lags by more than a hundredth of the interval. Smaller drift is left alone; the far end
        // works the same way.
        if (f < -0.01) {
            cl.time = cl.message_times[1];
            cl.frame_time = cl.time - cl.old_time;
        }
        return 0;
    }
    if (f > 1) {
        if (f > 1.01) {
            cl.time = cl.message_times[0];
            cl.frame_time = cl.time - cl.old_time;
        }
        return 1;
    }
    return (float)f;
}

// The dynamic light an effect of entity n asks for this frame.
static DynamicLight* CL_EffectLight(int n, const float* origin, float radius, float die_time,
                                    float r, float g, float b)
{
    // The entity number is the light's key. The pointer is returned so that a caller can set what
    // is not filled in here, such as min_light.
    DynamicLight* light = CL_GetDynamicLight(n);
    for (int i = 0; i < 3; i++)
        light->origin[i] = origin[i];
    light->radius = radius;
    light->die_time = die_time;
    light->colour[0] = r;
    light->colour[1] = g;
    light->colour[2] = b;
    return light;
}

// The rotation phase of the frame in degrees, and the bob offset of a phase.
static float CL_RotationPhase()
{
    // The phase depends on time alone, at 100 degrees a second, so a turn takes 3.6 seconds and
    // all entities spin in step.
    return Angle_Mod((float)(cl.time * 100));
}
static float CL_Bob(float x)
{
    // A full sine period takes 180 degrees of phase, so two fit in a turn and the wrap at 360
    // causes no jerk. Phase 45 gives 1, 90 gives 0 and 135 gives -1.
    return sinf(x / 90 * (float)M_PI);
}
// A phase that stays with an entity slot and differs between slots.
static float CL_SlotPhase(const ClientEntity* e)
{
    // The pointer must lie inside cl_entities, as the slot number comes from the subtraction. Slot
    // 3 gives 2.1 radians; slots 64 apart share a phase.
    return (float)((e - cl_entities) & 63) * 0.7f;
}

// Bits of w1, w2 and model_flags are tested independently, while code selects a single case. It
// must run after CL_PlaceEntity: spins and bobs are laid over the placed origin and angles, and
// the next placement overwrites them, so they do not build up from frame to frame.
void CL_EntityEffects(int w1, int w2, int code, int model_flags, ClientEntity* e, int n)
{
    // Returning here skips the motions as well as the particles, so the entity is then drawn at
    // its plain interpolated place.
    if (cl.paused || key_dest != 0)
        return;
    const float time = (float)cl.time;
    const float p = CL_RotationPhase();
    static const float white[3] = {1, 1, 1};
    static const float up_ten[3] = {0, 0, 10};

    if (w1) {
        if (w1 & 0x2) {
            // The light sits 18 units ahead of the entity along its facing and 16 above it, and
            // outlives the frame by a tenth of a second.
            float forward[3], point[3];
            Angle_Vectors(e->angles, forward, nullptr, nullptr);
            for (int i = 0; i < 3; i++)
                point[i] = e->origin[i] + 18 * forward[i];
            point[2] += 16;
            CL_EffectLight(n, point, 200, time + 0.1f, 1, 0.7f, 0.5f)->min_light = 1;
            R_AddWhiteFlare(e->origin, 200, 0, 20);
        }
        if (w1 & 0x4) {
            const float point[3] = {e->origin[0], e->origin[1], e->origin[2] + 16};
            CL_EffectLight(n, point, 300, time + 0.001f, 1, 0.7f, 0.5f);
            R_AddWhiteFlare(e->origin, 150, 0, 20);
        }
        if (w1 & 0x8) {
            // The random part adds 0 to 31, so the radius flickers between 230 and 261.
            CL_EffectLight(n, e->origin, 230 + (float)(Sys_Random() & 31), time + 0.001f, white[0], white[1], white[2]);
            R_AddWhiteFlare(e->origin, Sys_Random() & 31, 0, 20);
        }
        if (w1 & 0x1) {
            if (r_efflies.value)
                R_EntityFlySwarm(e);
            else
                R_EntityYellowShell(e);
        }
        if (w1 & 0x20)
            R_BlueGlowTrail(e, 0);
        if (w1 & 0x40)
            R_EntityFireTrail(e);
        if (w1 & 0x80)
            R_FireSmokeTrail(e);
        if (w1 & 0x800)
            R_GunShotParticles(e->origin, up_ten);
        if (w1 & 0x400 && e->model) {
            // Picks a random point inside the model's bounding box, which is why this effect needs
            // a model.
            float point[3];
            for (int i = 0; i < 3; i++)
                point[i] = e->origin[i] + e->model->mins[i] + CL_RandomUpTo(1) * (e->model->maxs[i] - e->model->mins[i]);
            R_FlameEmitter(point, 1 + CL_RandomUpTo(3));
        }
    }

    if (w2 & 0x1)
        R_BoltTrail(e->lerp_origin_from, e);
    if (w2 & 0x2)
        R_GlowFireTrail(e, 0);
    if (w2 & 0x4)
        R_SmokeWisp(e->origin);
    if (w2 & 0x10)
        R_SteamGrid(e->origin);
    if (w2 & 0x20)
        R_GunShotParticles(e->origin, up_ten);
    if (w2 & 0x8)
        R_SmokeTrail(e);
    if (w2 & 0x40)
        R_EntityTeleportBurst(e);
    // The bob runs from 0 to 6 units above the placed origin, never below it. Effects further up
    // have already used the origin without it.
    if (w2 & 0x80)
        e->origin[2] += 3 * CL_Bob(p) + 3;

    // The spin codes replace the updated angle rather than add to it.
    switch (code) {
    case 1: e->angles[1] = p; break;
    case 2: e->angles[2] = p; break;
    case 3: e->angles[0] = p; break;
    case 4: e->angles[0] = e->angles[1] = e->angles[2] = p; break;
    // Codes 5, 12 and 13 share one wave with different offsets: 5 moves between 0 and 10, 12
    // mirrors it from 10 to 0, and 13 swings between 5 and -5. At phase 45 they add 10, 0 and -5.
    case 5: e->origin[2] += 5 * CL_Bob(p) + 5; break;
    case 6: R_SnowParticles(e->lerp_origin_from, e->lerp_origin_to, 1); break;
    case 7: R_BoxFlakes(e->lerp_origin_from, e->lerp_origin_to, 1); break;
    case 8: R_BoxEmbers(e->lerp_origin_from, e->lerp_origin_to, 1); break;
    case 9: R_BoxMist(e->lerp_origin_from, e->lerp_origin_to, 1); break;
    case 15: R_BoxSoot(e->lerp_origin_from, e->lerp_origin_to, 1); break;
    case 10: R_EntitySmokeShell(e); break;
    case 11: R_FireSmokeTrail(e); break;
    case 12: e->origin[2] += 10 - (5 * CL_Bob(p) + 5); break;
    case 13: e->origin[2] += 5 - (5 * CL_Bob(p) + 5); break;
    case 14: R_MultiColourTrail(e); break;
    case 16: R_BubbleTrail(e->origin, e, 0); break;
    case 17: R_BubbleTrail(e->origin, e, 1); break;
    case 18: R_FireSmokeTrailSmall(e); break;
    case 19: R_RingTrail(e->origin, e); break;
    case 21: R_FlameTrail(e); break;
    case 27:
        // Half of the frames give no light and skip the model's effects too.
        if (Sys_Random() & 1)
            return;
        CL_EffectLight(n, e->origin, 250 + (float)(Sys_Random() & 31), time, 1, 1, 1);
        break;
    case 28: R_DriftSmokeLarge(e); break;
    // CL_RestartSmoothing zeroes the shade, but it runs during placement, before the effects, so
    // the value set here holds for this frame.
    case 29: e->shade_colour[0] = e->shade_colour[1] = e->shade_colour[2] = 255; break;
    case 30: e->shade_colour[0] = e->shade_colour[1] = e->shade_colour[2] = -255; break;
    case 33: R_DriftSmokeDense(e); break;
    case 34: R_DriftSmoke(e); break;
    case 36:
        R_DriftSmoke(e);
        R_FireTrail(e, 0);
        if (Sys_Random() & 1)
            R_FireTrail(e, 0);
        CL_EffectLight(n, e->origin, 150 + (float)(Sys_Random() & 7), time, 1, 1, 1);
        break;
    case 37: R_BlueTrail(e); break;
    case 49: R_AddWhiteFlare(e->origin, 200, 0, 20); break;
    case 50: R_AddWhiteFlare(e->origin, 2000, 0, 100); break;
    case 53: R_GlowTrail(e->origin, e->trail_origin_old, e, 63); break;
    // The same 0 to 10 bob as code 5, shifted by slot so that neighbouring entities do not rise
    // together.
    case 55: e->origin[2] += 5 * sinf(p / 90 * (float)M_PI + CL_SlotPhase(e)) + 5; break;
    default: break;
    }

    // Coming after the switch, this yaw wins over one set by an effect code, while the bob adds to
    // any earlier one.
    if (model_flags & 0x8) {
        e->angles[1] = p;
        if (r_bobbing.value)
            e->origin[2] += 5 * CL_Bob(p) + 5;
    }
    if (model_flags & 0x1) {
        R_EntityPuffTrail(e);
        CL_EffectLight(n, e->trail_origin_old, 150, time + 0.01f, 1, 1, 1);
        if (e->model && ((e->model->effect == 1 && gl_rocketStyle.value == 1) || e->model->effect_switch[FX_LASER_BEAM])) {
            float v[3], start[3], end[3];
            Angle_Vectors(e->angles, v, nullptr, nullptr);
            v[2] = -v[2];
            Vec_Normalize(v);
            // Once v is 28 long, the beam reaches from 11.2 units behind the origin to 28 units
            // ahead of it.
            for (int i = 0; i < 3; i++) {
                v[i] *= 28;
                start[i] = e->origin[i] - 0.4f * v[i];
                end[i] = e->origin[i] + v[i];
            }
            R_GlowBeamEffect(start, end, 11);
        }
    }
    if (model_flags & 0x2) {
        R_ColouredBubbleTrail(e->trail_origin_old, e->origin, e);
        CL_EffectLight(n, e->origin, 25, time + 0.01f, 1, 1, 1);
    }
    if (model_flags & (0x4 | 0x20))
        R_BloodTrail(e->trail_origin_old, e);
    if (model_flags & 0x10) {
        R_GlowTrail(e->trail_origin, e->origin, e, 63);
        CL_EffectLight(n, e->origin, 250, time + 0.01f, 0.42f, 0.42f, 0.06f);
    }
    if (model_flags & 0x40) {
        R_SparkTrail(e->trail_origin_old, e->origin, e, 236);
        CL_EffectLight(n, e->origin, 250, time + 0.01f, 0.88f, 0.58f, 0.31f);
    }
    // The three beams close a triangle between the current origin, the older trail point and
    // beam_point.
    if (model_flags & 0x80) {
        R_GlowBeamEffect(e->origin, e->trail_origin_old, 7);
        R_GlowBeamEffect(e->trail_origin_old, e->beam_point, 7);
        R_GlowBeamEffect(e->origin, e->beam_point, 7);
    }
    if (model_flags & 0x100)
        e->origin[2] += 5 * sinf(p / 90 * (float)M_PI + CL_SlotPhase(e)) + 5;
}

// The entity's drawn place starts afresh: the renderer's own smoothing restarts.
static void CL_RestartSmoothing(ClientEntity* e)
{
    e->translate_start_time = 0;
    e->rotate_start_time = 0;
    e->shade_colour[0] = e->shade_colour[1] = e->shade_colour[2] = 0;
}

// Places the entity between its last two updates by the fraction; an entity told not to
// interpolate, or one that jumped, stands where the latest update put it.
static void CL_PlaceEntity(ClientEntity* e, float f)
{
    // The older update is not to be used here, so the newest is copied whole. The caller clears
    // force_link after this call.
    if (e->force_link) {
        for (int i = 0; i < 3; i++) {
            e->origin[i] = e->message_origins[0][i];
            e->angles[i] = e->message_angles[0][i];
        }
        return;
    }
    // The fraction is copied so that a jump affects this entity alone. One axis over the limit
    // snaps all axes and the angles: x going from 0 to 150 lands on 150 at once, while 0 to 50 at
    // half way gives 25.
    float g = f;
    float delta[3];
    for (int i = 0; i < 3; i++) {
        delta[i] = e->message_origins[0][i] - e->message_origins[1][i];
        if (delta[i] > CL_JUMP_DISTANCE || delta[i] < -CL_JUMP_DISTANCE)
            g = 1;
    }
    // This also holds when the frame's fraction is itself 1, not only after a jump.
    if (g == 1)
        CL_RestartSmoothing(e);
    for (int i = 0; i < 3; i++) {
        e->origin[i] = e->message_origins[1][i] + g * delta[i];
        // Turning from 350 to 10 gives -340, wrapped to 20, so half way is 360. The result may
        // leave the 0 to 360 range.
        const float d = CL_WrapAngleDelta(e->message_angles[0][i] - e->message_angles[1][i]);
        e->angles[i] = e->message_angles[1][i] + g * d;
    }
}

// The fraction comes first because it may shift cl.time, which the effects and lights below read.
// The visible list is emptied, refilled in slot order, and only then followed by the brush entity
// list.
void CL_UpdateEntityPositions()
{
    const float f = CL_LerpFraction();
    cl_visible_entities.count = 0;

    for (int i = 0; i < 3; i++)
        cl.velocity[i] = cl.message_velocity[1][i] + f * (cl.message_velocity[0][i] - cl.message_velocity[1][i]);
    // In playback the view follows the recorded angles; in live play the player's own angles are
    // left untouched.
    if (client_session.playing_back) {
        for (int i = 0; i < 3; i++) {
            const float d = CL_WrapAngleDelta(cl.message_view_angles[0][i] - cl.message_view_angles[1][i]);
            cl.view_angles[i] = cl.message_view_angles[1][i] + f * d;
        }
    }

    // Slot 0 is the world, which is not relinked.
    for (int n = 1; n < cl.entity_count; n++) {
        ClientEntity* e = &cl_entities[n];
        if (!e->model) {
            if (e->force_link)
                R_UnlinkEntityEfrags(e);
            // Nothing is drawn, but the entity still stands where the updates put it: the
            // view of a player without a model follows its entity.
            if (e->message_time == cl.message_times[0]) {
                // force_link is cleared only once an update has been used; until then it stays
                // set, so the first fresh update is not blended with a stale one.
                CL_PlaceEntity(e, f);
                e->force_link = 0;
            }
            continue;
        }
        // Not in the latest update: it has left the view.
        if (e->message_time != cl.message_times[0]) {
            // Without a model the slot takes the branch above on later relinks, until it is given
            // one again.
            e->model = nullptr;
            CL_RestartSmoothing(e);
            continue;
        }

        // This must come before the trail points shift: origin still holds the last drawn place
        // and trail_origin the one before. Afterwards both would be equal and the arc would have
        // no length.
        if (e->model->effect == 19) {
            const float moved = fabsf(e->origin[0] - e->trail_origin[0]) + fabsf(e->origin[1] - e->trail_origin[1]) +
                                fabsf(e->origin[2] - e->trail_origin[2]);
            if (moved < CL_JUMP_DISTANCE)
                R_ZingArc(e->origin, e->trail_origin);
        }
        // Saves the last drawn place, bobbing included, before placement overwrites it. The trails
        // then have the previous two places to draw from.
        for (int i = 0; i < 3; i++) {
            e->trail_origin_old[i] = e->trail_origin[i];
            e->trail_origin[i] = e->origin[i];
        }

        CL_PlaceEntity(e, f);

        const Model* model = e->model;
        CL_EntityEffects(e->effects, e->effects2, e->effect_code, model->flags, e, n);
        // A model with effect 35 carries two effect words and a code of its own, run as a second
        // pass over the same entity.
        if (model->effect == 35)
            CL_EntityEffects(model->script_effects[0], model->script_effects[1], model->script_effects[2],
                             model->flags, e, n);
        // A return into the updates restarts the trails of this relink only.
        e->trail_restart = 0;
        if (mod_predator.value)
            R_AddWhiteFlare(e->origin, 200, 0, 20);
        // This light does not go through CL_EntityEffects, so it stays on while the game is
        // paused.
        if (e->glow_size)
            CL_EffectLight(n, e->origin, e->glow_size, (float)cl.time + 0.01f, e->glow_colour[0], e->glow_colour[1],
                           e->glow_colour[2]);
        e->force_link = 0;

        // The player's own entity is left out unless the chase camera is on. Entities kept out by
        // this test, or by a full list, have still been placed and had their effects run.
        if ((n != cl.view_entity || chase_active.value) && e->effect_code != 20 &&
            cl_visible_entities.count < CL_MAX_VISIBLE_ENTITIES)
            cl_visible_entities.entities[cl_visible_entities.count++] = e;
    }

    CL_BuildBrushEntityList();
}
