// The simulation of the main pool: once per client frame every particle dies, moves, runs its
// colour ramp and the rules of its kind, collides when it bounces, and is released when it has
// faded, shrunk away, entered the sky or reached contents its kind does not survive. Several
// ramps and the bubbles give off further particles.
#include <climits>
#include <cmath>

#include "client/client.h"
#include "core/sys.h"
#include "models/brush.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/world.h"

namespace {

// A float of the pool as an int argument: truncated, within the int range.
int ToInt(float v)
{
    if (!(v > INT_MIN && v < INT_MAX))
        return v > 0 ? INT_MAX : v < 0 ? INT_MIN : 0;
    return (int)v;
}

// Each non-zero colour byte scaled by 0.999, truncated.
void Darken(Particle* p)
{
    for (uint8_t* c : {&p->red, &p->green, &p->blue})
        if (*c)
            *c = (uint8_t)(0.999f * *c);
}

// Each colour byte below 255 up by one.
void Brighten(Particle* p)
{
    for (uint8_t* c : {&p->red, &p->green, &p->blue})
        if (*c < 255)
            (*c)++;
}

// The time of the next wander step: 0 to 0.3 s on.
float NextThink(double now)
{
    return (float)(now + 0.1 * (Sys_Random() & 3));
}

struct Frame {
    double now;
    float ft;     // seconds of this frame
    float g;      // gravity
    float wind[3];
    bool windy;
    Model* world;
};

void RunRamp(Particle* p, const Frame& f)
{
    const float ft = f.ft;
    switch (p->colour_ramp) {
    case 1:
        for (uint8_t* c : {&p->red, &p->green, &p->blue})
            if (*c)
                (*c)--;
        break;
    case 2:
        if (!(Sys_Random() & 1))
            Darken(p);
        break;
    case 3:
        p->alpha -= 32 * ft;
        p->size += 8 * ft;
        Brighten(p);
        [[fallthrough]];
    case 4:
        p->alpha -= 128 * ft;
        p->size += 2 * ft;
        Brighten(p);
        break;
    case 5:
        p->alpha -= 128 * ft;
        p->size += 2 * ft;
        R_SmokeSubPuff(p->origin, ToInt(0.3f * p->alpha));
        break;
    case 6:
        R_SootSubParticle(p->origin, p->velocity);
        break;
    case 7:
        R_GreenGlowSub(p->origin);
        break;
    case 8:
        R_BlueGlowSub(p->origin);
        break;
    case 9:
        Darken(p);
        break;
    case 10:
        if (p->think_time < f.now) {
            p->alpha -= 256 * ft;
            p->think_time = (float)(f.now + 0.1 * (Sys_Random() & 2));
            for (float& v : p->velocity)
                v += (float)((Sys_Random() & 0x3C) - 25);
            if (p->alpha < 1)
                p->die_time = -1;
        }
        break;
    case 11:
        p->alpha -= 8 * ft;
        p->size += 8 * ft;
        if (Sys_Random() & 1)
            R_SparkleSubParticle(p->origin, 100);
        else
            R_SparkleSubParticle(p->origin, ToInt(p->alpha));
        break;
    case 13:
        p->second_point[2] = p->origin[2] + 63;
        break;
    case 16:
        p->size += 2 * ft;
        p->alpha -= 32 * ft;
        p->texture = particle_textures.particle;
        R_FireSpark(p->origin, 3, 6);
        R_AddFlare(p->origin, 18, 0, 90, 250, 0, 0);
        break;
    case 17:
        p->texture = R_RandomParticleTexture(4);
        break;
    case 18:
        for (int i = 0; i < 3; i++)
            p->velocity[i] = (p->velocity[i] + p->second_point[i]) / 2;
        for (float& s : p->second_point)
            s += CL_RandomUpTo(20) - 10;
        break;
    case 19:
        for (int i = 0; i < 3; i++)
            R_TrailPuff(p->origin);
        R_SmokeBubblePuff(p->origin);
        break;
    default:
        break;
    }
}

// A flame's fire texture steps through the cycle, or a plain one catches fire.
void AnimateFlame(Particle* p)
{
    const ParticleTextures& t = particle_textures;
    for (int i = 1; i <= 4; i++)
        if (p->texture == t.fcycle[i] && p->texture != t.fcycle[0] && p->texture != t.fcycle[5]) {
            p->texture = t.fcycle[i + 1];
            return;
        }
    if (p->texture == t.particle)
        p->texture = R_RandomParticleTexture(1);
    else if (p->texture == t.flama && CL_RandomUpTo(100) < 50)
        p->texture = t.particle;
}

void RunGroupRules(Particle* p, const Frame& f)
{
    const float ft = f.ft;
    const int k = p->kind;
    if (k & 0x308) {
        p->velocity[2] -= 0.05f * f.g * ft;
        p->alpha -= 128 * ft;
    }
    if (k & 0x14)
        p->velocity[2] -= 0.5f * f.g * ft;
    if (k & 0x2581)
        p->alpha -= (p->colour_ramp == 18 ? 128 : 256) * ft;
    if (k & 0x14)
        p->alpha -= 128 * ft;
    if (k & 0xC000) {
        p->alpha -= 64 * ft;
        if (CL_RandomUpTo(100) < 5)
            AnimateFlame(p);
    }
    if (k & 0x2081)
        p->size += 16 * ft;
}

// A bubble's own bubble: the records the spawner adds go to the head of the active list.
void GiveOffBubble(Particle* p)
{
    Particle* const before = active_particles;
    R_UnderwaterBubble(p->origin);
    for (Particle* q = active_particles; q && q != before; q = q->next)
        q->bubble_child = 1;
}

void RunKindRules(Particle* p, const Frame& f)
{
    const float ft = f.ft, g = f.g;
    switch (p->kind) {
    case 0:
        p->think_time = (float)(f.now + 3);
        break;
    case 0x2:
        p->velocity[0] = (float)((Sys_Random() & 15) - 8);
        p->velocity[1] = (float)((Sys_Random() & 15) - 8);
        p->velocity[2] = (float)((Sys_Random() & 31) + 64);
        // Bubbles given off by a bubble give off none: the trail stays one generation deep
        // (else a deep bubble's bubbles multiply until they fill the pool).
        if (CL_RandomUpTo(50) < 2 && !p->bubble_child)
            GiveOffBubble(p);
        break;
    case 0x4:
        p->size -= 2 * ft;
        break;
    case 0x20:
        if (p->think_time < f.now) {
            p->think_time = NextThink(f.now);
            p->velocity[0] = (float)((Sys_Random() & 31) - 16);
            p->velocity[1] = (float)((Sys_Random() & 31) - 16);
        }
        break;
    case 0x40:
        p->velocity[2] = -std::fabs(p->velocity[2]) - 10;
        p->velocity[0] = p->velocity[1] = 0;
        break;
    case 0x4000:
        p->velocity[2] += 0.02f * g * ft;
        p->size -= 2 * ft;
        break;
    case 0x8000:
        p->velocity[2] += 0.05f * g * ft;
        p->size -= 4 * ft;
        break;
    // The wandering smokes: the wander step runs at its think times, the rise, fade and
    // growth every frame.
    case 0x10000:
        if (p->think_time < f.now) {
            p->think_time = NextThink(f.now);
            p->velocity[0] = (float)((Sys_Random() & 31) - 16);
            p->velocity[1] = (float)((Sys_Random() & 31) - 16);
        }
        p->velocity[2] += 0.05f * g * ft;
        p->alpha -= 256 * ft;
        break;
    case 0x20000:
        p->alpha -= 128 * ft;
        p->size += 4 * ft;
        break;
    case 0x40000:
        p->alpha -= 64 * ft;
        p->size += 128 * ft;
        break;
    case 0x80000:
        if (p->think_time < f.now) {
            p->think_time = NextThink(f.now);
            p->velocity[0] = 0.5f * p->velocity[0] + (float)((Sys_Random() & 7) - 3);
            p->velocity[1] = 0.5f * p->velocity[1] + (float)((Sys_Random() & 7) - 3);
        }
        p->velocity[2] += 0.005f * g * ft;
        p->alpha -= 128 * ft;
        p->size += 128 * ft;
        break;
    case 0x100000:
        if (p->think_time < f.now) {
            p->think_time = NextThink(f.now);
            p->velocity[0] = (float)((Sys_Random() & 31) - 16);
            p->velocity[1] = (float)((Sys_Random() & 31) - 16);
            p->velocity[1] += (float)(Sys_Random() & 7);
        }
        p->size += 16 * ft;
        if (p->alpha > 32 * ft)
            p->alpha -= 32 * ft;
        else
            p->alpha = 0;
        break;
    case 0x200000:
        p->alpha *= 0.4f;
        break;
    case 0x400000:
        p->alpha += 2 * ft;
        p->size += 4 * ft;
        if (f.now + 3 > p->die_time && (Sys_Random() & 1))
            p->kind = 0x20000;
        break;
    case 0x800000:
        p->alpha += 2 * ft;
        p->size += 2 * ft;
        if (CL_RandomUpTo(512) < 2)
            p->kind = 0x20000;
        if (f.now + 3 > p->die_time && (Sys_Random() & 1))
            p->kind = 0x20000;
        break;
    case 0x1000000:
        p->alpha -= 16 * ft;
        if (std::fabs(p->origin[0] - p->second_point[0]) + std::fabs(p->origin[1] - p->second_point[1]) +
                std::fabs(p->origin[2] - p->second_point[2]) <
            5)
            p->kind = 0x200000;
        break;
    default:
        break;
    }
}

// One particle's frame; gives the record the walk goes on with.
Particle* Step(Particle* p, const Frame& f)
{
    const float ft = f.ft;
    if (p->die_time < f.now) {
        p->kind = 0x200000;
        p->alpha -= 8 * ft;
        p->die_time = (float)(f.now + 0.3);
        if (p->texture == particle_textures.smoke1)
            p->texture = particle_textures.smoke2;
        else if (p->texture == particle_textures.smoke2)
            p->texture = particle_textures.smoke1;
    }

    float old_origin[3];
    for (int i = 0; i < 3; i++) {
        old_origin[i] = p->origin[i];
        p->origin[i] += ft * p->velocity[i];
        p->second_point[i] += ft * p->second_velocity[i];
    }
    if (f.windy)
        for (int i = 0; i < 3; i++)
            p->origin[i] += f.wind[i];

    RunRamp(p, f);
    RunGroupRules(p, f);
    RunKindRules(p, f);

    // Faded or shrunk away: nothing of it can be drawn, whatever its kind (a still record
    // would otherwise keep its slot to its die time).
    if (!(p->alpha > 0) || !(p->size > 0))
        return p->kind == 0 ? R_ReleaseParticle(p) : R_FreeParticle(p);
    // A dying record is gone from sight once its opacity draws as nothing. A line lives its
    // die time only: the lines of the entity boxes are drawn anew every frame, and a fading
    // one would be left standing for frames after the box has moved.
    if (p->kind == 0x200000 && (p->alpha < 1 || p->shape == 4))
        return R_ReleaseParticle(p);

    const int contents = Mod_PointInLeaf(p->origin, f.world)->contents;
    p->leaf_contents = contents;
    if (contents == LEAF_SKY)
        return R_FreeParticle(p);

    if (p->bounce != 0) {
        float impact[3], normal[3];
        if (R_ParticleClipWalk(f.world->hulls[0].first_clipnode, old_origin, p->origin, impact, normal)) {
            for (int i = 0; i < 3; i++)
                p->origin[i] = impact[i];
            const float d = -p->bounce * (normal[0] * p->velocity[0] + normal[1] * p->velocity[1] +
                                          normal[2] * p->velocity[2]);
            for (int i = 0; i < 3; i++)
                p->velocity[i] += d * normal[i];
            const float speed2 = p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                                 p->velocity[2] * p->velocity[2];
            if (speed2 < 0.03f) {
                p->velocity[0] = p->velocity[1] = p->velocity[2] = 0;
                p->bounce = 0;
            }
        }
    }

    if (contents == LEAF_SOLID && p->bounce == 0) {
        if (p->kind == 0x40)
            R_RainSplash(p->origin);
        return R_FreeParticle(p);
    }
    if ((p->kind & 0x2) && contents == LEAF_EMPTY)
        return R_FreeParticle(p);
    if ((p->kind & 0x12084) && contents != LEAF_EMPTY && contents != LEAF_SOLID)
        return R_FreeParticle(p);
    return p->next;
}

}  // namespace

int R_ParticleClipWalk(int node, float start[3], const float end[3], float impact[3], float normal[3])
{
    const Model* world = cl.world_model;
    if (!world)
        return 0;
    const BrushHull* hull = &world->hulls[0];
    while (node >= 0) {
        if (!hull->clipnodes || node < hull->first_clipnode || node > hull->last_clipnode)
            return 0;
        const BrushClipnode* c = &hull->clipnodes[node];
        const BrushPlane* plane = &hull->planes[c->plane_number];
        float d1, d2;
        if (plane->type < 3) {
            d1 = start[plane->type] - plane->dist;
            d2 = end[plane->type] - plane->dist;
        } else {
            d1 = plane->normal[0] * start[0] + plane->normal[1] * start[1] + plane->normal[2] * start[2] - plane->dist;
            d2 = plane->normal[0] * end[0] + plane->normal[1] * end[1] + plane->normal[2] * end[2] - plane->dist;
        }
        if (!(d1 < 0) && !(d2 < 0)) {
            node = c->children[0];
            continue;
        }
        if (d1 < 0 && d2 < 0) {
            node = c->children[1];
            continue;
        }
        float frac = d1 < 0 ? (d1 + 0.03125f) / (d1 - d2) : (d1 - 0.03125f) / (d1 - d2);
        if (!(frac > 0))
            frac = 0;
        if (frac > 1)
            frac = 1;
        float mid[3];
        for (int i = 0; i < 3; i++)
            mid[i] = start[i] + frac * (end[i] - start[i]);
        const int side = d1 < 0 ? 1 : 0;
        float near_start[3] = {start[0], start[1], start[2]};
        if (R_ParticleClipWalk(c->children[side], near_start, mid, impact, normal))
            return 1;
        if (SV_HullPointContents(hull, c->children[side ^ 1], mid) != LEAF_SOLID) {
            for (int i = 0; i < 3; i++)
                start[i] = mid[i];
            node = c->children[side ^ 1];
            continue;
        }
        for (int i = 0; i < 3; i++) {
            impact[i] = mid[i];
            normal[i] = side ? -plane->normal[i] : plane->normal[i];
        }
        return 1;
    }
    return 0;
}

void R_MoveParticles()
{
    if (!particle_pool || !cl.world_model)
        return;
    if (cl.time == cl.old_time || cl.paused)
        return;
    // Each view of a frame, and each mirror, runs the scene pass: the pool moves in the first.
    if (cl.time == particle_move_time)
        return;
    particle_move_time = cl.time;

    Frame f;
    f.now = cl.time;
    f.ft = (float)(cl.time - cl.old_time);
    f.g = sv_gravity.value;
    f.wind[0] = r_autowindx.value;
    f.wind[1] = r_autowindy.value;
    f.wind[2] = r_autowindz.value;
    f.windy = f.wind[0] != 0 || f.wind[1] != 0 || f.wind[2] != 0;
    f.world = cl.world_model;

    if (r_autofogfog.value) {
        float point[3];
        point[0] = CL_RandomUpTo(8000) - 4000;
        point[1] = CL_RandomUpTo(8000) - 4000;
        point[2] = r_autofogfog.value == 2 ? CL_RandomUpTo(260) - 1060 : -4000;
        R_StaticFogParticles(point);
    }

    for (Particle* p = active_particles; p;)
        p = Step(p, f);
}
