// The glow pool: untextured discs that fade from a bright centre to a clear rim, drawn
// additively, for sparks, explosion glows, the rocket exhaust and short light bursts. Records
// live on five kind lists, each with its own motion and rebound, or on the trail list; the
// spawners push records taken from the free list, the update moves, fades and expires them,
// and the drawing makes each a fan facing the view.
#include <GL/gl.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/model.h"
#include "models/texture.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/world.h"

// One block holds all records, and they are never freed singly: a record in use is linked into one
// kind list or the trail list, the others into glow_free. All lists share the record's next field,
// so no record may be on two of them.
GlowParticle* glow_pool = nullptr;
int glow_pool_count = 0;
GlowParticle* glow_free = nullptr;
// Indexed by kind, except that kind 1 is filed under list 0, which leaves list 1 empty.
GlowParticle* glow_lists[GLOW_KIND_LISTS] = {};
GlowParticle* glow_trails = nullptr;
// The client time of the last move. NAN equals no time, not even itself, so the first move after a
// reset is never taken for a repeat.
double glow_move_time = NAN;

// Registered here; nothing reads them.
CvarRecord r_particles = CVAR("r_particles", "1", 1, 0);
CvarRecord gl_trail = CVAR("gl_trail", "1", 0, 0);
CvarRecord r_particle_dist = CVAR("r_particle_dist", "20", 0, 0);

namespace {

// The fan's rim angles: whole radians trunc(k x 2 pi / 7), k = 0 .. 6.
float fan_cos[7], fan_sin[7];

// The truncated angles are 0, 0, 1, 2, 3, 4 and 5, so rim points 0 and 1 coincide and the widest
// gap, from 5 back to the full circle, is about 1.28 radians. The discs get their slightly uneven
// outline from this.
void BuildFanTable()
{
    for (int k = 0; k < 7; k++) {
        const float angle = (float)(int)(k * 2 * M_PI / 7);
        fan_cos[k] = std::cos(angle);
        fan_sin[k] = std::sin(angle);
    }
}

// The three procedural textures of the pool, 128 x 128: a soft dot, a cloud and a streak.
void MakeProceduralTextures()
{
    constexpr int n = 128;
    // One 64 KB buffer serves all three textures in turn, so each has to be handed to
    // GL_LoadTexture before the next pass overwrites it.
    static uint8_t pixels[n * n * 4];
    const char* names[3] = {"particlezz", "smoke_part", "trail_part"};
    for (int t = 0; t < 3; t++) {
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                // 63.5 is the middle of the pixels 0 to 127, so the shapes are symmetric. dx and
                // dy stay just inside -1 and 1, but r reaches about 1.4 in the corners, hence the
                // r < 1 tests below.
                const float dx = (x - 63.5f) / 64, dy = (y - 63.5f) / 64;
                const float r = std::sqrt(dx * dx + dy * dy);
                float a;
                if (t == 0)
                    a = r < 1 ? (1 - r) * (1 - r) : 0;
                else if (t == 1)
                    a = r < 1 ? (1 - r) * (0.75f + 0.25f * std::sin(x * 0.3f) * std::cos(y * 0.2f)) : 0;
                else
                    a = 1 - std::fabs(dy);
                // The colour is plain white throughout and the shape lies in the alpha alone.
                uint8_t* p = pixels + (y * n + x) * 4;
                p[0] = p[1] = p[2] = 255;
                // The clamp comes before the cast because converting a float outside the byte's
                // range is undefined.
                p[3] = (uint8_t)(a < 0 ? 0 : a > 1 ? 255 : a * 255);
            }
        char identifier[64];
        snprintf(identifier, sizeof identifier, "%s", names[t]);
        GL_LoadTexture(identifier, n, n, pixels, 1, 1, 4);
    }
}

// Returns null when the pool is used up. A record comes with its old contents, so a spawner has to
// set all it relies on, and it must push the record on a list before returning, or the record is
// lost until the next reset. Alpha is left for the update to set.
GlowParticle* TakeFree()
{
    GlowParticle* g = glow_free;
    if (g)
        glow_free = g->next;
    return g;
}

// The newest record goes to the head. Pushing one that is already linked would cut or loop a list.
void Push(GlowParticle** list, GlowParticle* g)
{
    g->next = *list;
    *list = g;
}

// A float of the callers' as an int: truncated, within the int range.
int TruncToInt(float v)
{
    // Written as a negated test so that NaN lands here too, and gives 0. Values too large become
    // INT_MAX and values too far below zero become 0: 1e10 gives 2147483647, -1e10 gives 0.
    if (!(v > INT_MIN && v < INT_MAX))
        return v > 0 ? INT_MAX : 0;
    return (int)v;
}

// The segment from start to `to` against hull 0 of the client world.
int Collide(const float start[3], const float to[3], float end[3], float normal[3])
{
    // With bouncing switched off or no world loaded every move counts as clear, and the particles
    // pass through walls.
    const Model* world = cl.world_model;
    if (!gl_bounceparticles.value || !world)
        return 0;
    // The trace is preset to an unobstructed move, so it holds defined values whatever the hull
    // check leaves untouched.
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    for (int i = 0; i < 3; i++)
        tr.end[i] = to[i];
    // A nonzero result means the segment is clear. In that case end and normal are not written, so
    // callers may read them only after a return of 1.
    if (SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].first_clipnode, 0, 1, start, to, &tr))
        return 0;
    for (int i = 0; i < 3; i++) {
        end[i] = tr.end[i];
        normal[i] = tr.normal[i];
    }
    return 1;
}

// v += factor (n . v) n.
void Rebound(float v[3], const float n[3], float factor)
{
    // With a unit normal, a factor of -1 would remove the speed into the surface, and anything
    // beyond that comes back as bounce. A fall of -10 onto a floor becomes 10 with -2, 5 with -1.5
    // and 3 with -1.3; with -0.1 it is still -9. Speed along the surface is unchanged.
    const float d = factor * (n[0] * v[0] + n[1] * v[1] + n[2] * v[2]);
    for (int i = 0; i < 3; i++)
        v[i] += d * n[i];
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The pool

void R_BuildGlowPool(int count)
{
    // At least one record is made, so the pool pointer and the free list are usable whatever count
    // is passed.
    if (count < 1)
        count = 1;
    if (count > PARTICLE_POOL_MAX)
        count = PARTICLE_POOL_MAX;
    glow_pool = static_cast<GlowParticle*>(Hunk_AllocName(count * (int)sizeof(GlowParticle), "particles-all"));
    glow_pool_count = count;
    BuildFanTable();
    // Comes last because it threads the free list through the pool using the pointer and count set
    // above.
    R_ResetGlowParticles();
}

// Drops every live record at once by rebuilding the free list over the whole pool, in address
// order. With no pool built the count is 0 and the free list is simply null.
void R_ResetGlowParticles()
{
    for (GlowParticle*& list : glow_lists)
        list = nullptr;
    glow_trails = nullptr;
    // A new level's clock may show the very time of the last move; with NAN that is not mistaken
    // for a frame already moved.
    glow_move_time = NAN;
    for (int i = 0; i < glow_pool_count; i++)
        glow_pool[i].next = i + 1 < glow_pool_count ? &glow_pool[i + 1] : nullptr;
    glow_free = glow_pool_count > 0 ? glow_pool : nullptr;
}

void R_InitGlowParticles()
{
    int count = GLOW_POOL_DEFAULT;
    const int option = R_ParticleOption();
    // A negative option keeps the default. Otherwise the lower limit is applied here and the upper
    // one in R_BuildGlowPool.
    if (option >= 0) {
        Con_Message("Can't set custom amount of particles.\n");
        count = option < GLOW_POOL_MIN ? GLOW_POOL_MIN : option;
    }
    R_BuildGlowPool(count);
    MakeProceduralTextures();
    Cvar_RegisterVariable(&r_particles);
    Cvar_RegisterVariable(&gl_trail);
    Cvar_RegisterVariable(&r_particle_dist);
}

// ---------------------------------------------------------------------------------------
// Spawners

int R_GlowCollide(const float start[3], const GlowParticle* record, float end[3], float normal[3])
{
    // The record's origin is the end of the tested segment, so callers write the wanted place
    // there first. The record itself is not changed: on a hit they copy the end point back
    // themselves.
    return Collide(start, record->origin, end, normal);
}

// Speed does double duty: it sets the size for kinds 2 to 5, the velocity for kinds 0 and 1, and
// both for kind 3. The check on kind has to come first, since an unknown one would pass through
// the switch and leave a record on no list.
void R_GlowBurstColour(const float origin[3], int count, float speed, float life, int kind, const float colour[3])
{
    if (!R_SpawnersReady() || key_dest != 0 || kind < 0 || kind > 5)
        return;
    const float s = speed;
    const int spread = TruncToInt(s);
    const double now = cl.time;
    for (int n = 0; n < count; n++) {
        GlowParticle* g = TakeFree();
        if (!g)
            return;
        // A speed of 25 gives 12.5 for a draw of 0 and 37 for a draw of 49. The size matters
        // beyond the looks, as the update discards records above 150 or not above 0.
        g->size = s / 2 + s * (float)(Sys_Random() % 50) / 50;
        float hit[3], normal[3];
        switch (kind) {
        case 0:
        case 1:
            Push(&glow_lists[0], g);
            g->size = 1;
            for (int i = 0; i < 3; i++) {
                g->origin[i] = origin[i];
                // No spread below a speed of 1 (a remainder by 0 has no value).
                g->velocity[i] = spread >= 1 ? (float)(Sys_Random() % spread - spread / 2) : 0;
            }
            break;
        case 2:
            Push(&glow_lists[2], g);
            for (int i = 0; i < 3; i++)
                g->origin[i] = origin[i] + (CL_RandomUpTo(6) - 3);
            // If a wall lies between the burst's centre and the scattered place, the record starts
            // at the wall instead of behind it. Kinds 3 and 4 do the same.
            if (R_GlowCollide(origin, g, hit, normal))
                memcpy(g->origin, hit, sizeof hit);
            for (float& v : g->velocity)
                v = CL_RandomUpTo(6) - 3;
            break;
        case 3:
            Push(&glow_lists[3], g);
            for (int i = 0; i < 3; i++)
                g->origin[i] = origin[i] + (float)((Sys_Random() % 80) - 40) * s / 25;
            if (R_GlowCollide(origin, g, hit, normal))
                memcpy(g->origin, hit, sizeof hit);
            for (float& v : g->velocity)
                v = (float)((Sys_Random() % 40) - 20) * s / 25;
            break;
        case 4:
            Push(&glow_lists[4], g);
            for (int i = 0; i < 3; i++)
                g->origin[i] = origin[i] + (float)(((Sys_Random() % 30) - 15) / 2);
            if (R_GlowCollide(origin, g, hit, normal))
                memcpy(g->origin, hit, sizeof hit);
            for (float& v : g->velocity)
                v = (float)((Sys_Random() % 40) - 20);
            break;
        // These start exactly at the given point, so there is no segment to test. The z range, -15
        // to 4, makes most of them set off downwards.
        case 5:
            Push(&glow_lists[5], g);
            for (int i = 0; i < 3; i++)
                g->origin[i] = origin[i];
            g->velocity[0] = (float)((Sys_Random() % 20) - 10);
            g->velocity[1] = (float)((Sys_Random() % 20) - 10);
            g->velocity[2] = (float)((Sys_Random() % 20) - 15);
            break;
        }
        // Taken records may have rested or been exhaust before, so resting and gravity_mode are
        // cleared for each one.
        g->resting = 0;
        g->spawn_time = (float)now;
        // Up to 24/25 of a second is added at random, so that a burst thins out instead of
        // vanishing in one frame.
        g->die_time = (float)(life + now + (float)(Sys_Random() % 25) / 25);
        g->gravity_mode = 0;
        for (int i = 0; i < 3; i++)
            g->colour[i] = colour[i];
    }
}

// The colour is drawn once per call, so all records of a burst share one shade. The random greys
// reach 254/255 for kind 2 and 181/255 for kind 5, and the red of kind 4 reaches 63/256.
void R_GlowBurst(const float origin[3], int count, float speed, float life, int kind)
{
    float colour[3] = {0, 0, 0};
    switch (kind) {
    case 0:
    case 1:
        colour[0] = 1, colour[1] = 0.5f;
        break;
    case 2:
        colour[0] = colour[1] = colour[2] = (float)(Sys_Random() % 255) / 255;
        break;
    case 3:
        colour[0] = 1, colour[1] = 0.55f;
        break;
    case 4:
        colour[0] = (float)(Sys_Random() & 63) / 256;
        break;
    case 5:
        colour[0] = colour[1] = colour[2] = (float)(Sys_Random() % 182) / 255;
        break;
    default:
        break;
    }
    R_GlowBurstColour(origin, count, speed, life, kind, colour);
}

namespace {

// The fixed bursts: up to three parts each, coloured by kind or by their own colour.
struct GlowPart {
    int count;
    float speed, life;
    int kind;
    // When false, the colour below is ignored and R_GlowBurst picks one from the kind.
    bool own_colour;
    float colour[3];
};
struct FixedGlowBurst {
    // How many entries of part are in use; the rest stay zero and are not read.
    int parts;
    GlowPart part[3];
};

// The white burst of 16 is given a speed of 1 only for its records' size: kind 5 draws
// every record with radius 1 and takes no velocity from the speed, and a size of 0 would
// make the first update take the burst away before it is ever drawn.
constexpr FixedGlowBurst kGlowExplosion = {3, {{64, 300, 2, 0, false, {}}, {32, 200, 2, 0, false, {}}, {20, 25, 1, 3, false, {}}}};
constexpr FixedGlowBurst kGlowBlueBurst = {1, {{128, 200, 2, 0, true, {0, 0, 1}}}};
constexpr FixedGlowBurst kGlowPaleBurst = {1, {{3, 50, 2, 0, true, {0.4f, 0.4f, 0.9f}}}};
// For kind 4 the speed of 50 only sets the size, 25 to 74; the velocity does not depend on it.
constexpr FixedGlowBurst kGlowWhiteBurst = {1, {{8, 50, 2, 4, true, {1, 1, 1}}}};
constexpr FixedGlowBurst kGlowLightBlueBurst = {1, {{12, 50, 2, 0, true, {0.7f, 0.7f, 1}}}};
// The sparks are spawned first and ask for 1500 records, so in a nearly used-up pool the 35 glows
// are what goes missing.
constexpr FixedGlowBurst kGlowBigExplosion = {2, {{1500, 1000, 10, 0, false, {}}, {35, 55, 5, 3, false, {}}}};
// The random addition outweighs the life of 0.1: the records last between 0.1 and 1.06 seconds.
constexpr FixedGlowBurst kGlowGreyBurst = {1, {{256, 200, 0.1f, 0, true, {0.9f, 0.9f, 0.9f}}}};
constexpr FixedGlowBurst kGlowSpark = {1, {{1, 0.2f, 4, 2, false, {}}}};
constexpr FixedGlowBurst kGlowWhiteBurst16 = {1, {{16, 1, 1, 5, true, {1, 1, 1}}}};

// Parts run in table order, and each takes its records before the next one starts.
void Burst(const FixedGlowBurst& b, const float point[3])
{
    for (int i = 0; i < b.parts; i++) {
        const GlowPart& p = b.part[i];
        if (p.own_colour)
            R_GlowBurstColour(point, p.count, p.speed, p.life, p.kind, p.colour);
        else
            R_GlowBurst(point, p.count, p.speed, p.life, p.kind);
    }
}

}  // namespace

void R_GlowExplosion(const float point[3]) { Burst(kGlowExplosion, point); }
void R_GlowBlueBurst(const float point[3]) { Burst(kGlowBlueBurst, point); }
void R_GlowPaleBurst(const float point[3]) { Burst(kGlowPaleBurst, point); }
void R_GlowWhiteBurst(const float point[3]) { Burst(kGlowWhiteBurst, point); }
void R_GlowLightBlueBurst(const float point[3]) { Burst(kGlowLightBlueBurst, point); }
void R_GlowBigExplosion(const float point[3]) { Burst(kGlowBigExplosion, point); }
void R_GlowGreyBurst(const float point[3]) { Burst(kGlowGreyBurst, point); }
void R_GlowSpark(const float point[3]) { Burst(kGlowSpark, point); }
void R_GlowWhiteBurst16(const float point[3]) { Burst(kGlowWhiteBurst16, point); }

// Only types 7 and 11 leave a glow; any other draws nothing here. Note that both calls pass the
// life before the size.
void R_GlowBeamEffect(const float start[3], const float end[3], int type)
{
    if (type == 7) {
        const float colour[3] = {0.5f, 0.5f, 0.75f};
        R_GlowTrailSegment(start, end, 2.5f, 1.5f, colour);
    } else if (type == 11) {
        R_GlowSprayKind(start, end, 1, 0.5f, 1);
    }
}

void R_GlowSprayKind(const float start[3], const float end[3], int kind, float life, float size)
{
    float colour[3] = {0, 0, 0};
    if (kind == 0 || kind == 1)
        colour[0] = 1, colour[1] = 0.5f;
    R_GlowSpray(start, end, kind, life, size, colour);
}

void R_GlowSpray(const float start[3], const float end[3], int kind, float life, float size, const float colour[3])
{
    // Only the exhaust (kind 1) is a spray: a record of another kind would be taken from the
    // free list and put on no list.
    if (!R_SpawnersReady() || kind != 1)
        return;
    // Points from the end back to the start, so the exhaust speed of 4 * d is directed away from
    // the end.
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = start[i] - end[i];
    // The frame interval as the spawners take it: a stale one would spray thousands a frame.
    const float length = 5 * R_SpawnerFrameSeconds();
    // A frame of no duration would make n zero and the division below meaningless.
    if (length == 0)
        return;
    const float n = length / 4;
    float step[3];
    for (int i = 0; i < 3; i++)
        step[i] = d[i] / n;
    const double now = cl.time;
    // n is a fraction, 1.25 times the frame's seconds, and the loop runs for every i below it. A
    // frame of 0.1 seconds gives n = 0.125 and thus one record at i = 0, placed at the start; a
    // second record needs a frame longer than 0.8 seconds.
    for (int i = 0; i < n; i++) {
        GlowParticle* g = TakeFree();
        if (!g)
            return;
        // Mode 2 exempts the record from gravity in UpdateLists, where it shares list 0 with the
        // falling sparks.
        g->gravity_mode = 2;
        for (int j = 0; j < 3; j++) {
            // The sine takes the angle as radians, so the 0 to 360 range just supplies a varied
            // factor between -1 and 1. Each axis draws its own, which adds at most 16 to its
            // speed.
            const float angle = CL_RandomUpTo(360);
            g->velocity[j] = 4 * d[j] + std::sin(angle) * (float)((Sys_Random() % 32) - 16);
        }
        Push(&glow_lists[0], g);
        g->size = size;
        g->resting = 0;
        g->spawn_time = (float)now;
        g->die_time = (float)(now + life);
        for (int j = 0; j < 3; j++) {
            g->colour[j] = colour[j];
            g->origin[j] = start[j] + (float)i * step[j];
            // True for one remainder in sixteen, which nudges that coordinate by one unit.
            if ((Sys_Random() % 16) - 8 == -8)
                g->origin[j] -= 1;
        }
    }
}

void R_GlowTrailSegment(const float start[3], const float end[3], float life, float size, const float colour[3])
{
    if (!R_SpawnersReady())
        return;
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = start[i] - end[i];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Segments over 120 units are refused: 120 / 4 is 30 and passes, 121 / 4 is 30.25 and does
    // not. The negated comparison also refuses a length that is NaN.
    if (length == 0 || !(length / 4 <= 30))
        return;
    GlowParticle* g = TakeFree();
    if (!g)
        return;
    // Once taken, the record is linked at once, and nothing after this returns early, so it is
    // complete before the update sees it.
    Push(&glow_trails, g);
    const double now = cl.time;
    for (int i = 0; i < 3; i++) {
        g->origin[i] = start[i];
        g->end_point[i] = end[i];
        g->colour[i] = colour[i];
        g->velocity[i] = 0;
    }
    g->die_time = (float)(now + life);
    g->size = size;
    g->resting = 0;
    g->spawn_time = (float)now;
    g->gravity_mode = 0;
}

// ---------------------------------------------------------------------------------------
// Update

namespace {

// Worked out once per move, so all lists advance by the same time, gravity and wind.
struct GlowFrame {
    double now;
    float ft15;  // the frame's seconds x 1.5
    float G;     // the gravity step
    // Half of each wind setting. It is added in full on every call of Wind and is not scaled by
    // the frame's time.
    float half_wind[3];
    bool windy;
};

void Wind(GlowParticle* g, const GlowFrame& f)
{
    if (f.windy)
        for (int i = 0; i < 3; i++)
            g->origin[i] += f.half_wind[i];
}

// The comparisons are negated so that a NaN time or size counts as expired instead of keeping its
// record forever.
bool Expired(const GlowParticle* g, double now)
{
    return !(g->die_time > now) || g->size > 150 || !(g->size > 0);
}

// Overwrites next, so the caller must already have unlinked the record and read its old next.
void Release(GlowParticle* g)
{
    g->next = glow_free;
    glow_free = g;
}

// Expired records go back to the free list; a record gets the wind once for each follower
// looked at after it.
void Purge(GlowParticle** list, const GlowFrame& f)
{
    // Expired records at the head are removed first, as they have no predecessor to relink. After
    // this the list is empty or starts with a live record.
    while (*list && Expired(*list, f.now)) {
        GlowParticle* dead = *list;
        *list = dead->next;
        Release(dead);
    }
    // The inner loop removes a whole run of expired followers and stops at the first live one.
    // With two expired followers and then a live one, g gets the wind three times; the last
    // record, having no follower, gets none here.
    for (GlowParticle* g = *list; g; g = g->next)
        while (GlowParticle* follower = g->next) {
            Wind(g, f);
            if (!Expired(follower, f.now))
                break;
            g->next = follower->next;
            Release(follower);
        }
}

// 0 at the spawn and 1 at the time of death. The kind lists are purged before this is used on
// them, so a record whose two times are equal has gone before it could divide by zero.
float Age(const GlowParticle* g, double now)
{
    return (float)((now - g->spawn_time) / (g->die_time - g->spawn_time));
}

void Advance(float point[3], const float velocity[3], float ft15)
{
    for (int i = 0; i < 3; i++)
        point[i] += ft15 * velocity[i];
}

// A move of a resting kind: rebound by 0.1 on a hit, and rest when it is slower than 0.2.
void SlideCollide(GlowParticle* g, const float from[3], float point[3])
{
    float hit[3], normal[3];
    if (!Collide(from, point, hit, normal))
        return;
    Rebound(g->velocity, normal, -0.1f);
    memcpy(point, hit, sizeof hit);
    // Tested only after a hit, so a slow record in mid-air never comes to rest.
    if (std::sqrt(g->velocity[0] * g->velocity[0] + g->velocity[1] * g->velocity[1] +
                  g->velocity[2] * g->velocity[2]) < 0.2f)
        g->resting = 1;
}

// The loops share one pattern: keep the old place, move, then test the segment between the two, so
// that a fast record cannot skip through a thin wall. On a bounce the record is put at the hit
// point, and its changed velocity takes effect from the next move.
void UpdateLists(const GlowFrame& f)
{
    float old[3], hit[3], normal[3];
    for (GlowParticle* g = glow_lists[2]; g; g = g->next) {
        memcpy(old, g->origin, sizeof old);
        // The jitter is -1.5, -0.5, 0.5 or 1.5 sixteenths, drawn anew for each axis and move. It
        // is not stored in the velocity, so it does not build up.
        for (int i = 0; i < 3; i++)
            g->origin[i] += f.ft15 * (g->velocity[i] + ((float)(Sys_Random() % 4) - 1.5f) / 16);
        // This kind does not bounce: a hit sets its time of death to 0, and the next purge
        // collects it.
        if (R_GlowCollide(old, g, hit, normal))
            g->die_time = 0;
        g->alpha = 1 - Age(g, f.now);
        // The growth is per move and fades with alpha: a fresh record gains 1/16 of a unit, one at
        // half its life 1/32.
        g->size += g->alpha / 16;
        Wind(g, f);
    }
    for (GlowParticle* g = glow_lists[3]; g; g = g->next) {
        memcpy(old, g->origin, sizeof old);
        Advance(g->origin, g->velocity, f.ft15);
        if (R_GlowCollide(old, g, hit, normal)) {
            // A factor of -2 mirrors the velocity without loss, and no gravity acts on this list.
            Rebound(g->velocity, normal, -2);
            memcpy(g->origin, hit, sizeof hit);
        }
        // Fades from 1 to only 0.2, so these records are still visible when they expire.
        g->alpha = 1 - 0.8f * Age(g, f.now);
        Wind(g, f);
    }
    for (GlowParticle* g = glow_lists[5]; g; g = g->next) {
        memcpy(old, g->origin, sizeof old);
        Advance(g->origin, g->velocity, f.ft15);
        g->velocity[2] -= 8 * f.G;
        if (R_GlowCollide(old, g, hit, normal)) {
            // Keeps three tenths of the speed into the surface.
            Rebound(g->velocity, normal, -1.3f);
            memcpy(g->origin, hit, sizeof hit);
        }
        g->alpha = 1 - Age(g, f.now);
        Wind(g, f);
    }
    for (GlowParticle* g = glow_lists[0]; g; g = g->next) {
        memcpy(old, g->origin, sizeof old);
        Advance(g->origin, g->velocity, f.ft15);
        // Exhaust flies straight on; the other records of this list fall.
        if (g->gravity_mode != 2)
            g->velocity[2] -= 8 * f.G;
        if (R_GlowCollide(old, g, hit, normal)) {
            Rebound(g->velocity, normal, -1.5f);
            memcpy(g->origin, hit, sizeof hit);
        }
        Wind(g, f);
        g->alpha = 1 - Age(g, f.now);
    }
    for (GlowParticle* g = glow_lists[4]; g; g = g->next) {
        // A record at rest skips movement, gravity and wind for the remainder of its life but goes
        // on fading below.
        if (!g->resting) {
            memcpy(old, g->origin, sizeof old);
            Advance(g->origin, g->velocity, f.ft15);
            // A thirty-second of the gravity the sparks get, so these sink slowly.
            g->velocity[2] -= f.G / 4;
            SlideCollide(g, old, g->origin);
            Wind(g, f);
        }
        g->alpha = 1 - Age(g, f.now);
    }
}

// Both ends of a segment move with the one velocity, each with its own wall test. A hit at the
// first end therefore already changes how the second end moves in the same update.
void UpdateTrails(const GlowFrame& f)
{
    float old[3];
    for (GlowParticle* g = glow_trails; g; g = g->next) {
        memcpy(old, g->origin, sizeof old);
        Advance(g->origin, g->velocity, f.ft15);
        SlideCollide(g, old, g->origin);
        memcpy(old, g->end_point, sizeof old);
        Advance(g->end_point, g->velocity, f.ft15);
        SlideCollide(g, old, g->end_point);
        g->alpha = 1 - Age(g, f.now);
        // The wind shifts the origin only; the end point stays.
        Wind(g, f);
    }
    for (GlowParticle* g = glow_trails; g; g = g->next)
        if (g->size > 200 || g->size < 0)
            Con_Message("bad particle %d\n", TruncToInt(g->size));
    // The walk holds the address of the link that leads to the record, so the head and later
    // records are removed the same way. The link moves on only when a record is kept, so that the
    // successor of a removed one is checked as well.
    GlowParticle** link = &glow_trails;
    while (GlowParticle* g = *link) {
        if (!(g->die_time > f.now)) {
            *link = g->next;
            Release(g);
        } else {
            link = &g->next;
        }
    }
}

}  // namespace

void R_MoveGlowParticles()
{
    if (!glow_pool || cl.paused)
        return;
    // Each view of a frame, and each mirror, draws the pool: it moves in the first.
    if (cl.time == glow_move_time)
        return;
    glow_move_time = cl.time;

    GlowFrame f;
    f.now = cl.time;
    // The time between two client frames, not since the last move.
    const float ft = (float)(cl.time - cl.old_time);
    f.ft15 = 1.5f * ft;
    // At a gravity of 800 and a frame of 0.01 seconds this is 0.015 * 9.8 = 0.147, and a spark's
    // fall speed grows by 8 times that, about 1.18.
    f.G = f.ft15 * 9.8f * sv_gravity.value / 800;
    f.half_wind[0] = r_autowindx.value / 2;
    f.half_wind[1] = r_autowindy.value / 2;
    f.half_wind[2] = r_autowindz.value / 2;
    f.windy = f.half_wind[0] != 0 || f.half_wind[1] != 0 || f.half_wind[2] != 0;

    Purge(&glow_lists[0], f);
    // The first pass has already removed what expired, so this one only applies the wind again:
    // list 0 drifts more than the others do.
    Purge(&glow_lists[0], f);
    for (int list = 2; list <= 5; list++)
        Purge(&glow_lists[list], f);
    // Runs after the purges, so that the ages are worked out for records still alive at this time.
    UpdateLists(f);
    UpdateTrails(f);
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {

// The discs go to OpenGL in batches, as triangles from one vertex array: a fan per disc would
// be a primitive of its own, and the driver's cost per primitive is many times that of its
// nine vertices. Each disc's seven triangles are its fan's, vertex for vertex and in the
// fan's order, so the picture is the fans'.
constexpr int kFanVertices = 9, kFanTriangles = 7, kFanBatch = 256;
// OpenGL reads this layout directly, through the pointers and the stride set in R_DrawGlowFans; a
// changed field type or count has to be changed there too.
struct FanVertex {
    float position[3];
    float colour[4];
};
FanVertex fan_vertices[kFanBatch * kFanVertices];
// Each disc's triangles: the centre, then two neighbours on the rim.
constexpr auto fan_indices = [] {
    // A full batch has 256 * 9 = 2304 vertices, well within what an unsigned short can index. A
    // larger kFanBatch must keep the product below 65536.
    std::array<GLushort, kFanBatch * kFanTriangles * 3> indices{};
    size_t n = 0;
    for (int disc = 0; disc < kFanBatch; disc++)
        for (int k = 0; k < kFanTriangles; k++) {
            // Disc 1 begins at vertex 9: its first triangle is 9, 10, 11 and its last 9, 16, 17.
            const int base = disc * kFanVertices;
            indices[n++] = (GLushort)base;
            indices[n++] = (GLushort)(base + 1 + k);
            indices[n++] = (GLushort)(base + 2 + k);
        }
    return indices;
}();

// Indices are taken from the beginning of the table, so the discs must lie packed from the start
// of the vertex array. The call has read the vertices when it returns, so the array can be
// refilled straight away.
void DrawFanBatch(int discs)
{
    if (discs > 0)
        glDrawElements(GL_TRIANGLES, discs * kFanTriangles * 3, GL_UNSIGNED_SHORT, fan_indices.data());
}

void SetColour(float* out, float r, float g, float b, float a)
{
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

void DrawFans(const GlowParticle* list, int kind_list)
{
    // Point 0 comes first and last, which closes the circle: eight rim vertices for seven
    // triangles.
    static const int kRim[kFanVertices - 1] = {0, 6, 5, 4, 3, 2, 1, 0};
    int discs = 0;
    for (const GlowParticle* g = list; g; g = g->next) {
        const float a = g->alpha;
        float centre[3], radius = g->size;
        for (int i = 0; i < 3; i++)
            centre[i] = g->origin[i];
        // Only the rim is moved back, by a quarter of the velocity, while the bright centre vertex
        // stays at the origin. At a speed of 40 the rim lies 10 units behind, which gives the
        // spark a tail.
        if (kind_list == 0)
            for (int i = 0; i < 3; i++)
                centre[i] -= g->velocity[i] / 4;
        if (kind_list == 5)
            radius = 1;
        FanVertex* fan = &fan_vertices[discs * kFanVertices];
        // The colour is scaled by alpha and the blending multiplies by alpha again, so brightness
        // falls with its square: at 0.5 the centre adds a quarter of the colour.
        SetColour(fan[0].colour, g->colour[0] * a, g->colour[1] * a, g->colour[2] * a, a);
        for (int i = 0; i < 3; i++)
            fan[0].position[i] = g->origin[i];
        // Every rim has an alpha of 0, so the disc fades out at its edge; the rim's colour only
        // tints the way there.
        float rim[4];
        if (kind_list == 2)
            SetColour(rim, 0, 0, 0, 0);
        else if (kind_list == 4 || kind_list == 3)
            SetColour(rim, 0.25f, 0, 0, 0);
        else
            SetColour(rim, g->colour[0] * a / 2, g->colour[1] * a / 2, g->colour[2] * a / 2, 0);
        for (int n = 0; n < kFanVertices - 1; n++) {
            const int k = kRim[n];
            FanVertex* v = &fan[1 + n];
            // Built from the view's right and up vectors, so the disc faces the viewer from any
            // direction.
            for (int i = 0; i < 3; i++)
                v->position[i] = centre[i] + radius * (r_frame.right[i] * fan_cos[k] + r_frame.up[i] * fan_sin[k]);
            memcpy(v->colour, rim, sizeof rim);
        }
        // Flushes as soon as the array is full, as the next disc would be written past its end.
        if (++discs == kFanBatch) {
            DrawFanBatch(discs);
            discs = 0;
        }
    }
    // Draws what the last full batch left over; with nothing left it does nothing.
    DrawFanBatch(discs);
}

}  // namespace

void R_DrawGlowFans()
{
    glDisable(GL_TEXTURE_2D);
    // Set once for all lists, since every batch is written into the same array.
    glVertexPointer(3, GL_FLOAT, sizeof(FanVertex), fan_vertices[0].position);
    glColorPointer(4, GL_FLOAT, sizeof(FanVertex), fan_vertices[0].colour);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // These four lists use the additive blending set by the caller. List 5 comes last because it
    // needs ordinary blending, which remains set on return.
    for (int list : {2, 4, 3, 0})
        DrawFans(glow_lists[list], list);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawFans(glow_lists[5], 5);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void R_DrawGlowParticles()
{
    if (!gl_particles.value || !glow_pool)
        return;
    // While the clock stands still there is no time to advance by, and the records are drawn where
    // they are.
    if (cl.time != cl.old_time)
        R_MoveGlowParticles();
    // The setting is read once, so fog is turned back on exactly when it was turned off here.
    // Under additive blending the fog's colour would be added to the picture with every disc.
    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    // The discs overlap freely; if they wrote depth, a nearer one could cut holes into those drawn
    // after it.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    R_DrawGlowFans();
    // From here on the state is put back for the drawing that follows, with depth writes on,
    // ordinary blending and textures replacing the colour.
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Drawing with a colour array leaves the current colour undefined, so it is set to white
    // again.
    glColor4f(1, 1, 1, 1);
    if (fog)
        glEnable(GL_FOG);
}
