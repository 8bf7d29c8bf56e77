// The physics frame: the game logic's frame start, then every entity in number order moved
// by its motion kind (players through SV_Physics_client), then the server clock. Here too is
// the machinery the motion kinds share: due think functions, the velocity clamp, gravity,
// impact touches and their effects, the slide along a plane, the fly move, the shove, the
// liquid level and the walking move with its step-up, nudges and wall slowdown, and the
// recovery of a stuck entity.
//
// Nothing here allocates: traces, plane lists and saved positions live on the stack.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/brush.h"
#include "models/model.h"
#include "models/models.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"
#include "sound/sound.h"

// Carries each live entity through one frame, with game logic called between the steps. A walker
// runs its due think, has its liquid depth measured and gravity added, is freed if stuck, then
// flies its velocity; if a wall stopped it, the flight is tried again from a step higher. The
// steps pass nothing but the entity's own fields: velocity, position, ground flag and water depth
// left by one are the input of the next, so their order matters. A think or a touch may free the
// entity, so SV_ThinkIfDue reports whether it is still there and its callers stop when it is not.
constexpr int SV_MAX_CLIP_PLANES = 20;
// Each bump records at most one plane, so four bumps cannot fill a list of SV_MAX_CLIP_PLANES.
constexpr int SV_MAX_BUMPS = 4;

static inline EntityFields* V(Edict* ent)
{
    return ED_Vars(ent);
}

static inline int Kind(Edict* ent)
{
    return PR_FloatToInt(V(ent)->motion_kind);
}

static inline int Flags(Edict* ent)
{
    return PR_FloatToInt(V(ent)->flag_bits);
}

// The game logic keeps its flags in a float, which holds whole numbers exactly up to 2^24; bits
// below that survive the round trip.
static inline void SetFlags(Edict* ent, int flags)
{
    V(ent)->flag_bits = (float)flags;
}

static inline float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static inline void Copy(const float* from, float* to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

static inline void Zero(float* v)
{
    v[0] = v[1] = v[2] = 0;
}

// ---------------------------------------------------------------------------------------
// The frame

// A walking entity's frame after its think: gravity unless it swims or jumps out of the
// water, then out of anything it is stuck in, then the walk.
static void SV_WalkFrame(Edict* ent)
{
    // The measure comes first in the test because it also refreshes water_depth, which SV_WalkStep
    // reads later. It is true only from depth 2 up, so an entity wading at depth 1 still falls.
    if (!SV_MeasureLiquid(ent) && !(Flags(ent) & FLAG_WATER_JUMP))
        SV_ApplyGravity(ent);
    // This must come before the walk: a fly move that starts inside something solid zeroes the
    // velocity and goes nowhere.
    SV_UnstickEntity(ent);
    SV_WalkStep(ent);
}

// The server clock moves only at the very end, so the whole frame works from the time at its
// start. Entity 0 is run like the others.
void SV_Physics()
{
    pr_engine_globals->this_entity = 0;
    pr_engine_globals->other_entity = 0;
    pr_engine_globals->game_time = (float)server_state.time;
    PR_ExecuteProgram(pr_engine_globals->on_frame_start);

    // Game logic may spawn entities as the frame goes: the count is read again every step.
    for (int i = 0; i < server_state.edict_count; i++) {
        Edict* ent = EDICT_NUM(i);
        if (ent->is_free)
            continue;
        // While the count is above zero, each live entity is filed again with its touches before
        // it moves, even one that stands still.
        if (pr_engine_globals->retouch_count)
            SV_AreaLink(ent, 1);
        // An empty player slot comes this way too and returns at once, so its entity is never
        // moved by the kinds below.
        if (i >= 1 && i <= server_session.maxclients) {
            SV_Physics_client(ent, i);
            continue;
        }

        const int kind = Kind(ent);
        switch (kind) {
        case MOTION_NONE:
            SV_ThinkIfDue(ent);
            break;
        case MOTION_WALK:
            // A result of 0 means the think freed the entity, and nothing of it may be moved or
            // filed any more.
            if (!SV_ThinkIfDue(ent))
                break;
            // A bad value the game logic left in a walker's velocity is checked as a player's
            // is: a trace toward a point that is no number finds nothing to stop at.
            SV_ClampVelocity(ent);
            SV_WalkFrame(ent);
            // A walk that met nothing moved the entity without filing it again.
            if (!ent->is_free)
                SV_AreaLink(ent, 1);
            break;
        case MOTION_STEP:
            SV_Physics_monsterstep(ent);
            break;
        case MOTION_FLY:
        case MOTION_TOSS:
        case MOTION_FLYMISSILE:
        case MOTION_BOUNCE:
        case MOTION_BOUNCEMISSILE:
        case MOTION_HOP:
            SV_Physics_ballistic(ent);
            break;
        case (int)MOTION_PUSH:
            SV_Physics_mover(ent);
            break;
        case MOTION_NOCLIP:
            SV_Physics_free(ent);
            break;
        case MOTION_FOLLOW:
            SV_Physics_follow(ent);
            break;
        case MOTION_RELATIVESTATIC:
            SV_Physics_relativestatic(ent);
            break;
        case MOTION_MAGNETIC:
            // The pull changes only the velocity; the ballistic move after it does the carrying.
            if (SV_ThinkIfDue(ent)) {
                SV_PullTowardPoint(ent);
                SV_Physics_ballistic(ent);
            }
            break;
        case MOTION_MAGNETICFOLLOW:
            if (SV_ThinkIfDue(ent)) {
                SV_PullTowardEntity(ent);
                SV_Physics_ballistic(ent);
            }
            break;
        default:
            Host_Error("SV_Physics: bad movetype %i", kind);
        }
    }

    // Counted down once a frame: a count of 2 at the frame's start files everything again in this
    // frame and the next.
    if (pr_engine_globals->retouch_count)
        pr_engine_globals->retouch_count -= 1;
    server_state.time += host_frame_interval;
}

// The number counts from 1, the client array from 0. When the think frees the entity the function
// returns early, so neither the filing nor on_player_post runs for it.
void SV_Physics_client(Edict* ent, int number)
{
    if (!server_session.clients[number - 1].active)
        return;

    pr_engine_globals->game_time = (float)server_state.time;
    pr_engine_globals->this_entity = ED_Ref(ent);
    PR_ExecuteProgram(pr_engine_globals->on_player_pre);

    // After on_player_pre, since that function may have written any velocity or position.
    SV_ClampVelocity(ent);

    EntityFields* v = V(ent);
    const int kind = Kind(ent);
    switch (kind) {
    case MOTION_NONE:
        if (!SV_ThinkIfDue(ent))
            return;
        break;
    case MOTION_WALK:
        if (!SV_ThinkIfDue(ent))
            return;
        SV_WalkFrame(ent);
        // Filed again once, below: its touches run once a frame.
        break;
    case MOTION_FLY:
        if (!SV_ThinkIfDue(ent))
            return;
        // No wall trace is asked for: this kind slides along what it hits but never tries a step.
        SV_FlyMove(ent, host_frame_interval, nullptr);
        break;
    case MOTION_TOSS:
    case MOTION_BOUNCE:
        SV_Physics_ballistic(ent);
        break;
    case MOTION_NOCLIP:
        if (!SV_ThinkIfDue(ent))
            return;
        // The position is advanced with no trace, so nothing in the way can stop it.
        for (int i = 0; i < 3; i++)
            v->position[i] = (float)(v->position[i] + v->linear_velocity[i] * host_frame_interval);
        break;
    case MOTION_PLAYERMAGNET:
        if (!SV_ThinkIfDue(ent))
            return;
        // The probe may rewrite move_direction, which the pull reads, so it goes first.
        SV_MagnetProbe(ent);
        if (!SV_MeasureLiquid(ent) && !(Flags(ent) & FLAG_WATER_JUMP))
            SV_PullTowardPoint(ent);
        // Unlike in the walk frame, gravity applies here at any liquid depth; only the pull is
        // left out for a swimmer.
        SV_ApplyGravity(ent);
        SV_UnstickEntity(ent);
        SV_WalkStep(ent);
        break;
    // A hop lasts one frame, as the kind turns to walking at the end. With the jump button down,
    // the pitch sets the rise: a pitch of 30 gives 300, while 8 gives 80, which is under 100 and
    // so is cut to 8. The sideways speed is halved. Without the button the vertical speed is
    // dropped.
    case MOTION_HOP:
        if (!SV_ThinkIfDue(ent))
            return;
        SV_FlyMove(ent, host_frame_interval, nullptr);
        if (v->jump_button) {
            v->linear_velocity[2] = v->angles[0] * 10;
            if (fabsf(v->linear_velocity[2]) < 100)
                v->linear_velocity[2] *= 0.1f;
            v->linear_velocity[0] *= 0.5f;
            v->linear_velocity[1] *= 0.5f;
        } else {
            v->linear_velocity[2] = 0;
        }
        v->motion_kind = MOTION_WALK;
        break;
    default:
        Sys_FatalError("SV_Physics_client: bad movetype %i", kind);
    }

    SV_AreaLink(ent, 1);
    // Set again because a think leaves game_time at its own due time, which may lie ahead of the
    // server clock.
    pr_engine_globals->game_time = (float)server_state.time;
    pr_engine_globals->this_entity = ED_Ref(ent);
    PR_ExecuteProgram(pr_engine_globals->on_player_post);
}

// ---------------------------------------------------------------------------------------
// Think, clamp, gravity, pulls

int SV_ThinkIfDue(Edict* ent)
{
    // A think is due when its time is above 0 and no later than the end of this frame. With the
    // clock at 10.0 and a frame of 0.05, a think set for 10.03 runs now and sees 10.03, one set
    // for 9.5 runs and sees 10.0, and one set for 10.08 waits. The result is 1 when nothing was
    // due, else whether the entity outlived its think.
    EntityFields* v = V(ent);
    float t = v->think_time;
    if (t <= 0 || t > server_state.time + host_frame_interval)
        return 1;
    if (t < server_state.time)
        t = (float)server_state.time;
    // Cleared before the call, so that the think can set its own next time; clearing it afterwards
    // would wipe that out.
    v->think_time = 0;
    pr_engine_globals->game_time = t;
    pr_engine_globals->this_entity = ED_Ref(ent);
    pr_engine_globals->other_entity = 0;
    PR_ExecuteProgram(v->think);
    return !ent->is_free;
}

// All eight exponent bits set: an infinity or a NaN.
static inline bool NotFinite(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

static const char* ClassName(Edict* ent)
{
    // An unreadable name becomes an empty string, so callers can print or compare the result
    // without a null test.
    const char* name = PR_TryString(V(ent)->classname);
    return name ? name : "";
}

// Bad components are zeroed before the speed is taken: a NaN would make the comparison below false
// and slip past the limit, and an infinity would scale to a NaN. Only the bad component is lost,
// the other two stay.
void SV_ClampVelocity(Edict* ent)
{
    EntityFields* v = V(ent);
    for (int i = 0; i < 3; i++) {
        if (NotFinite(v->linear_velocity[i])) {
            Con_Message("Got a NaN velocity on %s\n", ClassName(ent));
            v->linear_velocity[i] = 0;
        }
        if (NotFinite(v->position[i])) {
            Con_Message("Got a NaN origin on %s\n", ClassName(ent));
            v->position[i] = 0;
        }
    }
    const float* vel = v->linear_velocity;
    const float speed2 = vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2];
    const float max = sv_maxvelocity.value;
    // All three components shrink by one factor, which keeps the direction. With a limit of 2000,
    // a velocity of (3000, 4000, 0) has speed 5000 and becomes (1200, 1600, 0).
    if (max * max < speed2) {
        const float scale = max / sqrtf(speed2);
        for (int i = 0; i < 3; i++)
            v->linear_velocity[i] *= scale;
    }
}

void SV_ApplyGravity(Edict* ent)
{
    float scale = 1;
    // The offset of the optional field is in bytes, hence the division by 4, and 0 means the game
    // logic has no such field. An entity's own value of 0 counts as unset and gives full gravity.
    // With sv_gravity at 800, a frame of 0.05 and a scale of 0.5, the vertical speed drops by 20.
    if (pr_optional_fields.gravity) {
        const float own = ED_FieldArea(ent)[pr_optional_fields.gravity / 4].f;
        if (own != 0)
            scale = own;
    }
    EntityFields* v = V(ent);
    v->linear_velocity[2] = (float)(v->linear_velocity[2] - scale * sv_gravity.value * host_frame_interval);
}

// One frame of the pull toward a point, by the entity's pull factor.
static void SV_PullToward(Edict* ent, const float* point)
{
    // The pull grows with distance, like a spring: 100 units away, with a factor of 2 and a frame
    // of 0.05, the speed along that axis gains 10.
    EntityFields* v = V(ent);
    for (int i = 0; i < 3; i++)
        v->linear_velocity[i] =
            (float)(v->linear_velocity[i] + (point[i] - v->position[i]) * host_frame_interval * v->pull_factor);
}

void SV_PullTowardPoint(Edict* ent)
{
    float point[3];
    Copy(V(ent)->move_direction, point);
    SV_PullToward(ent, point);
}

void SV_PullTowardEntity(Edict* ent)
{
    Edict* target = ED_TryRef(V(ent)->follow_entity);
    // With no valid entity to follow, the pull goes toward the first edict, the world.
    float point[3];
    Copy(V(target ? target : server_state.edicts)->position, point);
    SV_PullToward(ent, point);
}

void SV_MagnetProbe(Edict* ent)
{
    EntityFields* v = V(ent);
    // With no direction set, the probe looks 100 units straight up.
    if (v->move_direction[0] == 0 && v->move_direction[1] == 0 && v->move_direction[2] == 0) {
        v->move_direction[2] = 100;
    }
    const float end[3] = {v->position[0] + v->move_direction[0], v->position[1] + v->move_direction[1],
                          v->position[2] + v->move_direction[2]};
    trace tr;
    // The trace starts out as a complete miss, which is also the answer when no world model is
    // loaded. Only the world is checked, so other entities are not found.
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    Copy(end, tr.end);
    Model* world = server_state.world_model;
    if (world)
        SV_RecursiveHullCheck(&world->hulls[0], 0, 0, 1, v->position, end, &tr);
    if (tr.fraction < 1) {
        // The normal points out of the surface, so the new direction points into it, raised by 10.
        // A ceiling with normal (0, 0, -1) gives (0, 0, 110).
        v->move_direction[0] = -100 * tr.normal[0];
        v->move_direction[1] = -100 * tr.normal[1];
        v->move_direction[2] = -100 * tr.normal[2] + 10;
        Con_Message(" %f %f %f vec\n", v->move_direction[0], v->move_direction[1], v->move_direction[2]);
        if (Flags(ent) & FLAG_ON_GROUND)
            SetFlags(ent, Flags(ent) & ~FLAG_ON_GROUND);
    }
}

// ---------------------------------------------------------------------------------------
// Impacts

// The ricochet sound of a nail hitting something: tink1 four times in five, else one of the
// three ric sounds.
static sfx_t* SV_RicochetSound()
{
    if (Sys_Random() % 5)
        return cl_impact_sounds[0];
    // Both 0 and 3 fall to the default, so the last sound makes up half of the ricochets and the
    // other two a quarter each.
    switch (Sys_Random() % 4) {
    case 1:
        return cl_impact_sounds[1];
    case 2:
        return cl_impact_sounds[2];
    default:
        return cl_impact_sounds[3];
    }
}

void SV_ImpactTouch(Edict* a, Edict* b)
{
    // Put back at the end, so a caller busy with game logic of its own finds both references as it
    // left them. The game time is not put back.
    const int32_t saved_this = pr_engine_globals->this_entity;
    const int32_t saved_other = pr_engine_globals->other_entity;
    pr_engine_globals->game_time = (float)server_state.time;

    EntityFields* va = V(a);
    EntityFields* vb = V(b);
    if (va->touch && va->solid_kind != SOLID_NONE) {
        pr_engine_globals->this_entity = ED_Ref(a);
        pr_engine_globals->other_entity = ED_Ref(b);
        PR_ExecuteProgram(va->touch);
    }
    if (vb->touch && vb->solid_kind != SOLID_NONE) {
        pr_engine_globals->this_entity = ED_Ref(b);
        pr_engine_globals->other_entity = ED_Ref(a);
        PR_ExecuteProgram(vb->touch);
    }

    if (extra_fx.value && va->motion_kind != 0 && vb->motion_kind != 0 &&
        !(Flags(a) & (FLAG_ON_GROUND | FLAG_CLIENT | FLAG_IN_LIQUID | FLAG_NOTARGET)) &&
        !(PR_FloatToInt(va->solid_kind) & 1) && !(PR_FloatToInt(vb->solid_kind) & 1)) {
        // This adds up signed components, not speeds: two entities meeting at (100, 0, 0) and
        // (-100, 0, 0) sum to 0 and make no effect.
        int sum = PR_FloatToInt(va->linear_velocity[0] + va->linear_velocity[1] + va->linear_velocity[2]);
        sum = PR_FloatToInt(vb->linear_velocity[0] + vb->linear_velocity[1] + vb->linear_velocity[2] + (float)sum);
        if (sum > 0) {
            float middle[3];
            for (int i = 0; i < 3; i++)
                middle[i] = (va->position[i] + vb->position[i]) * 0.5f;
            R_RainSplash(middle);
            if (va->model_number != 1)
                R_RainSplash(va->position);
            if (vb->model_number != 1)
                R_RainSplash(vb->position);
            // Only the first entity is checked, so a spike passed as the second one makes no
            // sound.
            if (!strcmp(ClassName(a), "spike"))
                S_PlaySoundAt(-1, 0, SV_RicochetSound(), va->position, 1, 1);
        }
    }

    pr_engine_globals->this_entity = saved_this;
    pr_engine_globals->other_entity = saved_other;
}

// ---------------------------------------------------------------------------------------
// Sliding and flying

int SV_SlideVelocity(const float* in, const float* normal, float* out, float overbounce)
{
    int blocked = 0;
    if (normal[2] > 0)
        blocked |= 1;  // a floor
    if (normal[2] == 0)
        blocked |= 2;  // a wall or a step

    // Takes out the part of the velocity along the normal, times overbounce: 1 slides, 2 reflects.
    // With (100, 0, -50) on a floor of normal (0, 0, 1), the backoff is -50 at overbounce 1 and
    // the result (100, 0, 0); at 2 the vertical speed becomes 50.
    const float backoff = Dot(in, normal) * overbounce;
    for (int i = 0; i < 3; i++) {
        out[i] = in[i] - normal[i] * backoff;
        // Tiny leftovers are snapped to zero, so an entity does not creep along a surface for
        // ever.
        if (out[i] > -0.1f && out[i] < 0.1f)
            out[i] = 0;
    }
    return blocked;
}

int SV_FlyMove(Edict* ent, double seconds, trace* wall)
{
    // Flies as far as it can, turns the velocity along what it hit and goes on with the time left.
    // The result has bit 1 for a floor and bit 2 for a wall; 3 also means it began in solid, and 7
    // that it was wedged between planes. The wall trace is written only when an upright plane was
    // hit, so a caller that reads it must fill it beforehand.
    EntityFields* v = V(ent);
    float planes[SV_MAX_CLIP_PLANES][3];
    int plane_count = 0;
    int blocked = 0;
    // The reference is the velocity at the last real progress, from which every slide is worked
    // out afresh; primal is the velocity at the start and never changes.
    float reference[3], primal[3];
    Copy(v->linear_velocity, reference);
    Copy(v->linear_velocity, primal);
    float time_left = (float)seconds;

    for (int bump = 0; bump < SV_MAX_BUMPS; bump++) {
        float* vel = v->linear_velocity;
        if (vel[0] == 0 && vel[1] == 0 && vel[2] == 0)
            break;

        float end[3];
        for (int i = 0; i < 3; i++)
            end[i] = v->position[i] + time_left * vel[i];
        const trace tr = SV_TraceMove(v->position, v->box_min, v->box_max, end, TRACE_NORMAL, ent);
        if (tr.all_solid) {
            Zero(vel);
            return 3;
        }

        trace land;
        const bool terrain = SV_TerrainClipping();
        if (terrain) {
            memset(&land, 0, sizeof land);
            land.fraction = 1;
            Copy(end, land.end);
            Env_ClipMove(ent, v->position, v->box_min, v->box_max, end, &land);
        }

        // Once it has moved, planes met at the old place no longer bind it, so the list starts
        // again.
        if (tr.fraction > 0) {
            Copy(tr.end, v->position);
            Copy(vel, reference);
            plane_count = 0;
        }
        // The terrain is traced apart from everything else. Where its trace ended higher than the
        // ordinary one, at the same x, the entity is placed on the terrain.
        if (terrain && land.fraction > 0 && tr.end[0] == land.end[0] && tr.end[2] < land.end[2]) {
            Copy(land.end, v->position);
            Copy(vel, reference);
            plane_count = 0;
        }
        if (tr.fraction == 1)
            break;
        if (!tr.ent)
            Sys_FatalError("SV_FlyMove: !trace.ent");

        // A normal above 0.7 means a slope of up to about 45 degrees; anything steeper is not
        // ground to stand on.
        if (tr.normal[2] > 0.7f) {
            // A floor. Its friction is the player move's; the fly move leaves the speed alone.
            blocked |= 1;
            SetFlags(ent, Flags(ent) | FLAG_ON_GROUND);
            v->standing_on = ED_Ref(tr.ent);
        }
        if (tr.normal[2] == 0) {
            blocked |= 2;
            if (wall)
                *wall = tr;
        }

        SV_ImpactTouch(ent, tr.ent);
        // The touch may have freed the entity, so its fields must not be used further.
        if (ent->is_free)
            break;

        // The fraction is of the time left, not of the whole move: with 0.05 seconds left and a
        // hit at 0.25, 0.0375 remain.
        time_left -= time_left * tr.fraction;

        if (plane_count >= SV_MAX_CLIP_PLANES) {
            Zero(vel);
            return 3;
        }
        Copy(tr.normal, planes[plane_count]);
        plane_count++;

        // The first slide along one plane that leaves every other plane behind.
        float slid[3];
        int i = 0;
        for (; i < plane_count; i++) {
            SV_SlideVelocity(reference, planes[i], slid, 1);
            int j = 0;
            // A negative product means this slide would run into another of the planes, so the
            // next one is tried.
            for (; j < plane_count; j++)
                if (j != i && Dot(slid, planes[j]) < 0)
                    break;
            if (j == plane_count)
                break;
        }
        if (i != plane_count) {
            Copy(slid, vel);
        } else {
            // A single plane is always solved by the loop above, so two or more come here. Two
            // planes share a line to follow; three or more leave no way out.
            if (plane_count != 2) {
                Zero(vel);
                return 7;
            }
            // Along the crease of the two planes.
            const float* p = planes[0];
            const float* q = planes[1];
            // The cross product runs along both planes. For walls with normals (1, 0, 0) and (0,
            // 1, 0) it is (0, 0, 1), so (-100, -50, -30) becomes (0, 0, -30): the entity slides
            // down the corner.
            const float crease[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
            const float d = Dot(crease, vel);
            for (int k = 0; k < 3; k++)
                vel[k] = crease[k] * d;
        }

        // Turned back against the way it set out: it stops.
        if (Dot(vel, primal) <= 0) {
            Zero(vel);
            break;
        }
    }
    return blocked;
}

trace SV_ShoveEntity(Edict* ent, const float* offset)
{
    // A single straight trace with no slide and no use of the velocity: the entity stops at the
    // first hit. It is filed at its new place before the touch runs, so the game logic finds it
    // where it now is.
    EntityFields* v = V(ent);
    const float end[3] = {v->position[0] + offset[0], v->position[1] + offset[1], v->position[2] + offset[2]};
    int kind = TRACE_NORMAL;
    if (Kind(ent) == MOTION_FLYMISSILE)
        kind = TRACE_MISSILE;
    else if (v->solid_kind == SOLID_TOUCH || v->solid_kind == SOLID_NONE)
        kind = TRACE_BSPONLY;

    const trace tr = SV_TraceMove(v->position, v->box_min, v->box_max, end, kind, ent);
    Copy(tr.end, v->position);
    SV_AreaLink(ent, 1);
    if (tr.ent)
        SV_ImpactTouch(ent, tr.ent);
    return tr;
}

int SV_MeasureLiquid(Edict* ent)
{
    EntityFields* v = V(ent);
    v->water_depth = 0;
    v->water_kind = -1;
    // Three heights are sampled, each only if the one below was in liquid: just above the feet,
    // the middle, the eyes. At height 100, with a box from -24 to 32 and eyes at 22, they are 77,
    // 104 and 122. Contents are negative numbers, so the test takes in water and every kind
    // numbered below it.
    float point[3] = {v->position[0], v->position[1], v->position[2] + v->box_min[2] + 1};
    const int contents = CL_PointContents(point);
    if (contents <= LEAF_WATER) {
        v->water_kind = (float)contents;
        v->water_depth = 1;
        point[2] = v->position[2] + (v->box_min[2] + v->box_max[2]) * 0.5f;
        if (CL_PointContents(point) <= LEAF_WATER) {
            v->water_depth = 2;
            point[2] = v->position[2] + v->eye_offset[2];
            if (CL_PointContents(point) <= LEAF_WATER)
                v->water_depth = 3;
        }
    }
    return v->water_depth > 1;
}

// ---------------------------------------------------------------------------------------
// Walking

void SV_WallSlowdown(Edict* ent, const trace* wall)
{
    EntityFields* v = V(ent);
    float forward[3];
    Angle_Vectors(v->view_angles, forward, nullptr, nullptr);
    // Below zero only when the view is within 60 degrees of straight into the wall. Looking
    // straight at it gives -1 + 0.5 = -0.5, so half the speed along the wall is kept; the vertical
    // speed is untouched.
    const float d = Dot(wall->normal, forward) + 0.5f;
    if (d >= 0)
        return;
    const float into = Dot(wall->normal, v->linear_velocity);
    const float side[2] = {v->linear_velocity[0] - wall->normal[0] * into,
                           v->linear_velocity[1] - wall->normal[1] * into};
    v->linear_velocity[0] = side[0] * (1 + d);
    v->linear_velocity[1] = side[1] * (1 + d);
}

int SV_TryNudges(Edict* ent, const float* old_velocity)
{
    static const float nudges[8][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
    EntityFields* v = V(ent);
    float start[3];
    Copy(v->position, start);
    // Each nudge shoves the box 2 units aside and flies it for a tenth of a second, all among
    // the same neighbours (a move that leaves them walks the tree).
    const float speed = sqrtf(Dot(old_velocity, old_velocity));
    // The furthest a nudged flight is expected to get, plus one unit of margin: a speed of 320
    // gives 33.
    const float reach = 0.1f * (speed < 2000 ? speed : 2000) + 1;
    const float low[3] = {start[0] - 2 - reach, start[1] - 2 - reach, start[2] - reach};
    const float high[3] = {start[0] + 2 + reach, start[1] + 2 + reach, start[2] + reach};
    const AreaNeighbours near(ent, low, high);
    for (const auto& nudge : nudges) {
        const float offset[3] = {nudge[0], nudge[1], 0};
        SV_ShoveEntity(ent, offset);
        // Set again for every nudge, as the flight before it may have bent or zeroed the velocity.
        v->linear_velocity[0] = old_velocity[0];
        v->linear_velocity[1] = old_velocity[1];
        v->linear_velocity[2] = 0;
        trace wall;
        const int clip = SV_FlyMove(ent, 0.1, &wall);
        // The nudge itself is only 2 units on an axis, so more than 4 shows that the flight got
        // somewhere; the entity then stays at that place.
        if (fabsf(start[1] - v->position[1]) > 4 || fabsf(start[0] - v->position[0]) > 4)
            return clip;
        Copy(start, v->position);
    }
    Zero(v->linear_velocity);
    return 7;
}

void SV_WalkStep(Edict* ent)
{
    EntityFields* v = V(ent);
    // Read before the flag is cleared. The fly move sets the flag again only if it lands on a
    // floor.
    const int was_on_ground = Flags(ent) & FLAG_ON_GROUND;
    SetFlags(ent, Flags(ent) & ~FLAG_ON_GROUND);
    float old_position[3], old_velocity[3];
    Copy(v->position, old_position);
    Copy(v->linear_velocity, old_velocity);

    trace wall;
    memset(&wall, 0, sizeof wall);
    int clip = SV_FlyMove(ent, host_frame_interval, &wall);
    // With no wall met there is nothing to step over, and the plain move is final.
    if (!(clip & 2))
        return;

    const int kind = Kind(ent);
    // A walker in mid-air may step only when it is in liquid or sv_jumpstep is set.
    const bool may_step = kind == MOTION_FLY ||
                          (kind == MOTION_WALK && (was_on_ground || v->water_depth != 0 || sv_jumpstep.value != 0));
    if (!may_step || sv_nostep.value || (Flags(ent) & FLAG_WATER_JUMP))
        return;

    // The plain result is kept to fall back on, and the second try starts from the original place.
    float plain_position[3], plain_velocity[3];
    Copy(v->position, plain_position);
    Copy(v->linear_velocity, plain_velocity);
    Copy(old_position, v->position);

    const float up[3] = {0, 0, sv_stepheight.value};
    SV_ShoveEntity(ent, up);

    v->linear_velocity[0] = old_velocity[0];
    v->linear_velocity[1] = old_velocity[1];
    // The raised flight is level; the vertical motion of the frame is made up for in the shove
    // down.
    v->linear_velocity[2] = 0;
    clip = SV_FlyMove(ent, host_frame_interval, &wall);

    if (clip && fabsf(old_position[1] - v->position[1]) < 0.03125f &&
        fabsf(old_position[0] - v->position[0]) < 0.03125f)
        clip = SV_TryNudges(ent, old_velocity);  // stuck where it was: try a little aside
    if (clip & 2)
        SV_WallSlowdown(ent, &wall);

    // Takes back the step height and adds the frame's own fall: with a step of 18, a vertical
    // speed of -40 and a frame of 0.05, the shove is -20.
    const float down[3] = {0, 0, (float)(old_velocity[2] * host_frame_interval - sv_stepheight.value)};
    const trace below = SV_ShoveEntity(ent, down);
    if (below.normal[2] > 0.7f) {
        // Standing on the step: on the ground when what it stands on is a brush model.
        if (below.ent && V(below.ent)->solid_kind == SOLID_BSP) {
            SetFlags(ent, Flags(ent) | FLAG_ON_GROUND);
            v->standing_on = ED_Ref(below.ent);
        }
    } else {
        // No floor under the step: the plain move stands.
        Copy(plain_position, v->position);
        Copy(plain_velocity, v->linear_velocity);
    }
}

// ---------------------------------------------------------------------------------------
// Unsticking

void SV_UnstickEntity(Edict* ent)
{
    // prior_position holds the last place found clear. It is updated only when the entity is free
    // where it stands, so a stuck one keeps a good place to return to.
    EntityFields* v = V(ent);
    if (!SV_TestEntityPos(ent)) {
        Copy(v->position, v->prior_position);
        return;
    }

    float org[3];
    Copy(v->position, org);
    Copy(v->prior_position, v->position);
    if (!SV_TestEntityPos(ent)) {
        Con_DevMessage("Unstuck - TestEntityPos.\n");
        SV_AreaLink(ent, 1);
        return;
    }

    // The search is costly, so a stuck entity makes it in about half of its frames.
    if (Sys_Random() & 1) {
        // Up to 864 places around where it stands, each tested against the same neighbours.
        const float low[3] = {org[0] - 1, org[1] - 1, org[2] - 32}, high[3] = {org[0] + 1, org[1] + 1, org[2] + 63};
        const AreaNeighbours near(ent, low, high);
        for (int z = -32; z <= 63; z++)
            for (int x = -1; x <= 1; x++)
                for (int y = -1; y <= 1; y++) {
                    v->position[0] = org[0] + (float)x;
                    v->position[1] = org[1] + (float)y;
                    v->position[2] = org[2] + (float)z;
                    // The coin is tossed before the test, so about half the places are skipped at
                    // no cost, and a later frame tries a different set. Heights run upward from 32
                    // units below.
                    if ((Sys_Random() & 1) && !SV_TestEntityPos(ent)) {
                        Con_DevMessage("Unstuck - ReTest.\n");
                        SV_AreaLink(ent, 1);
                        return;
                    }
                }
    }

    // Nothing was found: it stays where it was, and the next frame tries again.
    Copy(org, v->position);
    Con_DevMessage("player is stuck.\n");
}
