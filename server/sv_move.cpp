// The motions the physics frame hands on: the ballistic motion of tossed, bouncing and
// flying things and missiles, the falling stepping monster, free movement through
// everything, following another entity at a fixed offset and turn, holding a place relative
// to another entity, and the liquid transition with its splash that ends the ballistic and
// stepping motions. The motion kinds (MOTION_*) and flag bits (FLAG_*) are the physics
// frame's (server/vm/edict.h, server/world.h).
//
// Nothing here allocates: traces and vectors live on the stack.
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

static inline EntityFields* V(Edict* ent)
{
    return ED_Vars(ent);
}

static inline int Flags(Edict* ent)
{
    return PR_FloatToInt(V(ent)->flag_bits);
}

static inline float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The entity a follow_entity field names; a reference to no edict stands for the world.
static Edict* FollowedEntity(Edict* ent)
{
    Edict* followed = ED_TryRef(V(ent)->follow_entity);
    return followed ? followed : server_state.edicts;
}

// ---------------------------------------------------------------------------------------
// Ballistic

void SV_Physics_ballistic(Edict* ent)
{
    if (!SV_ThinkIfDue(ent))
        return;
    if (Flags(ent) & FLAG_ON_GROUND)
        return;

    SV_ClampVelocity(ent);
    EntityFields* v = V(ent);
    const int kind = PR_FloatToInt(v->motion_kind);
    if (kind != MOTION_FLY && kind != MOTION_FLYMISSILE && kind != MOTION_BOUNCEMISSILE && kind != MOTION_HOP)
        SV_ApplyGravity(ent);

    for (int i = 0; i < 3; i++)
        v->angles[i] = (float)(v->angles[i] + v->spin_velocity[i] * host_frame_interval);

    float move[3];
    for (int i = 0; i < 3; i++)
        move[i] = (float)(v->linear_velocity[i] * host_frame_interval);
    const trace tr = SV_ShoveEntity(ent, move);
    if (tr.fraction == 1 || ent->is_free)
        return;

    const float overbounce = kind == MOTION_BOUNCE ? 1.5f : 1.0f;
    SV_SlideVelocity(v->linear_velocity, tr.normal, v->linear_velocity, overbounce);

    // A floor: everything but a bouncing thing stops on it; that one stops once its rebound
    // is slow.
    if (tr.normal[2] > 0.7f && (v->linear_velocity[2] < 60 || kind != MOTION_BOUNCE)) {
        v->flag_bits = (float)(Flags(ent) | FLAG_ON_GROUND);
        v->standing_on = tr.ent ? ED_Ref(tr.ent) : 0;
        for (int i = 0; i < 3; i++) {
            v->linear_velocity[i] = 0;
            v->spin_velocity[i] = 0;
        }
    }

    SV_LiquidTransition(ent);
}

// ---------------------------------------------------------------------------------------
// Stepping monster

void SV_Physics_monsterstep(Edict* ent)
{
    EntityFields* v = V(ent);
    if (!(Flags(ent) & (FLAG_ON_GROUND | FLAG_FLYING | FLAG_SWIMMING))) {
        // Falling: the landing thuds when it came down fast.
        const bool thud = v->linear_velocity[2] < -0.1f * sv_gravity.value;
        SV_ApplyGravity(ent);
        SV_ClampVelocity(ent);
        SV_FlyMove(ent, host_frame_interval, nullptr);
        if (ent->is_free)
            return;
        SV_AreaLink(ent, 1);
        if (ent->is_free)
            return;
        if ((Flags(ent) & FLAG_ON_GROUND) && thud) {
            SV_StartSound(ent, 0, "demon/dland2.wav", 255, 1);
            if (extra_fx.value > 1) {
                const float splash[3] = {v->position[0], v->position[1], v->position[2] + 16};
                R_RainSplash(splash);
            }
        }
    }

    // A think that released the monster leaves nothing to splash.
    if (!SV_ThinkIfDue(ent))
        return;
    SV_LiquidTransition(ent);
}

// ---------------------------------------------------------------------------------------
// Free movement, follow and relative static

void SV_Physics_free(Edict* ent)
{
    if (!SV_ThinkIfDue(ent))
        return;
    EntityFields* v = V(ent);
    for (int i = 0; i < 3; i++) {
        v->angles[i] = (float)(v->angles[i] + v->spin_velocity[i] * host_frame_interval);
        v->position[i] = (float)(v->position[i] + v->linear_velocity[i] * host_frame_interval);
    }
    SV_AreaLink(ent, 0);
}

void SV_Physics_follow(Edict* ent)
{
    if (!SV_ThinkIfDue(ent))
        return;
    EntityFields* v = V(ent);
    const EntityFields* f = V(FollowedEntity(ent));

    if (f->angles[0] == v->view_kick[0] && f->angles[1] == v->view_kick[1] && f->angles[2] == v->view_kick[2]) {
        for (int i = 0; i < 3; i++)
            v->position[i] = f->position[i] + v->eye_offset[i];
    } else {
        // The offset out of the followed entity's frame at the attachment, then into its frame
        // now.
        const float attached[3] = {-v->view_kick[0], v->view_kick[1], v->view_kick[2]};
        float fa[3], ra[3], ua[3];
        Angle_Vectors(attached, fa, ra, ua);
        float offset[3];
        for (int i = 0; i < 3; i++)
            offset[i] = v->eye_offset[0] * fa[i] + v->eye_offset[1] * ra[i] + v->eye_offset[2] * ua[i];
        const float now[3] = {-f->angles[0], f->angles[1], f->angles[2]};
        float fb[3], rb[3], ub[3];
        Angle_Vectors(now, fb, rb, ub);
        v->position[0] = Dot(offset, fb) + f->position[0];
        v->position[1] = Dot(offset, rb) + f->position[1];
        v->position[2] = Dot(offset, ub) + f->position[2];
    }
    for (int i = 0; i < 3; i++)
        v->angles[i] = f->angles[i] + v->view_angles[i];
    SV_AreaLink(ent, 1);
}

void SV_Physics_relativestatic(Edict* ent)
{
    if (!SV_ThinkIfDue(ent))
        return;
    EntityFields* v = V(ent);
    const EntityFields* f = V(FollowedEntity(ent));
    for (int i = 0; i < 3; i++)
        v->position[i] = f->position[i] + v->eye_offset[i];
    SV_AreaLink(ent, 1);
}

// ---------------------------------------------------------------------------------------
// Liquid transition

void SV_LiquidTransition(Edict* ent)
{
    EntityFields* v = V(ent);
    const int contents = CL_PointContents(v->position);
    if (v->water_kind == 0) {
        // Never sampled: only noted.
        v->water_kind = (float)contents;
        v->water_depth = 1;
        return;
    }
    if (contents <= LEAF_WATER) {
        if (v->water_kind == (float)LEAF_EMPTY)
            SV_StartSound(ent, 0, "misc/h2ohit1.wav", 255, 1);
        v->water_kind = (float)contents;
        v->water_depth = 1;
    } else {
        if (v->water_kind != (float)LEAF_EMPTY)
            SV_StartSound(ent, 0, "misc/h2ohit1.wav", 255, 1);
        v->water_kind = (float)LEAF_EMPTY;
        v->water_depth = (float)contents;
    }
}
