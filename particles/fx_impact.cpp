// Effects about a point or an entity: the focus bursts and implosions, the haze and mist
// puffs the surfaces scatter, the teleport burst, the zing sparkles, the shells and the fly
// swarm of an entity, and the server's particle message.
#include <cmath>

#include "client/client.h"
#include "client/protocol.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "models/brush.h"
#include "particles/particles.h"
#include "particles/spawn.h"

using namespace fx;

namespace {

// 162 directions over the sphere: the first three fixed, the rest on a spiral of equal
// areas, so that neighbouring entries lie far apart on it.
struct VertexNormals {
    // The table is filled once, when the program's static objects are constructed. Effects index
    // it by particle number, so a given index means the same direction on every call.
    float v[162][3];
    VertexNormals()
    {
        static const float kFirst[3][3] = {
            {-0.525731f, 0, 0.850651f}, {-0.442863f, 0.238856f, 0.864188f}, {-0.295242f, 0, 0.955423f}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                v[i][j] = kFirst[i][j];
        const int n = 159;
        // The golden angle, about 2.4 radians or 137.5 degrees. Turning by it at each step keeps
        // the entries from lining up in columns.
        const double golden = M_PI * (3 - std::sqrt(5.0));
        for (int i = 0; i < n; i++) {
            // Equal steps in z cut a sphere into bands of equal area, which is what spaces the
            // entries evenly. The half step keeps z off the poles: it runs from 158/159 down to
            // -158/159, so r is never zero.
            const double z = 1 - (2.0 * i + 1) / n;
            const double r = std::sqrt(1 - z * z);
            const double a = golden * i;
            v[3 + i][0] = (float)(r * std::cos(a));
            v[3 + i][1] = (float)(r * std::sin(a));
            v[3 + i][2] = (float)z;
        }
    }
};
const VertexNormals normals;

}  // namespace

// A reference to the array, not a copy. The values are there only after normals has been
// constructed, so a static initialiser in another file must not read them.
const float (&vertex_normals)[162][3] = normals.v;

namespace {

// ---------------------------------------------------------------------------------------
// Focus bursts and implosions

enum class Spread : uint8_t {
    kRings,     // particle i starts within 127 x trunc(0.1 i) of the point and flies to it
    kSparks,    // each within a spread a of its own, flying out at random
    kOutward,   // within 63 of the point, drifting away from it
};

// One row describes a whole burst for FocusBurst. The rows below are initialised by position, so a
// field added or moved here must be added or moved in each of them. The last two fields are read
// only for kSparks.
struct Focus {
    int count;
    Tex texture;
    float alpha;
    int kind;
    uint8_t ramp;
    uint8_t shape;
    // Copied to the particle together with shape. A flaring streak replaces both.
    int shape_param;
    float die;
    Spread spread;
    float largest_spread;  // kSparks: a = trunc(random(this))
    bool flashes;          // kSparks: some streaks flare (shape 2), the first always
};

constexpr Focus kImplosion = {16, Tex::kFGlow, 200, 0x1000000, 0, 0, 0, 5, Spread::kRings, 0, false};
constexpr Focus kImplode = {16, Tex::kFocus, 100, 4, 12, 3, 200, 5, Spread::kRings, 0, false};
constexpr Focus kImplodeLarge = {32, Tex::kFocus, 100, 4, 12, 1, 0, 5, Spread::kRings, 0, false};
constexpr Focus kSparkFlash = {16, Tex::kFocus, 100, 0x20000, 0, 1, 0, 0.5f, Spread::kSparks, 64, true};
constexpr Focus kSparks = {16, Tex::kFocus, 100, 0x20000, 0, 1, 0, 0.5f, Spread::kSparks, 16, false};
constexpr Focus kSparksBrief = {32, Tex::kFocus, 100, 0x20000, 0, 1, 0, 0.005f, Spread::kSparks, 16, false};
constexpr Focus kSpreading = {32, Tex::kParticle, 200, 0x1000000, 0, 0, 0, 15, Spread::kOutward, 0, false};

// Makes up to count particles about o, with the row giving their looks and the spread their start
// and velocity. If the allocator runs out midway, the burst ends there and the particles already
// made stay.
void FocusBurst(const Focus& f, const float o[3])
{
    if (!R_SpawnersReady())
        return;
    for (int i = 0; i < f.count; i++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        p->texture = Texture(f.texture);
        p->size = 1;
        p->red = p->green = p->blue = 255;
        p->additive = 1;
        p->alpha = f.alpha;
        p->kind = f.kind;
        p->colour_ramp = f.ramp;
        // Set before the switch because a flaring streak overrides shape and shape_param there.
        p->shape = f.shape;
        p->shape_param = f.shape_param;
        p->die_time = DieIn(f.die);
        // Every particle keeps the centre of the burst as its second point, whatever its spread.
        for (int j = 0; j < 3; j++)
            p->second_point[j] = o[j];
        switch (f.spread) {
        case Spread::kRings: {
            // Integer division puts ten particles in each ring. Particles 0 to 9 get b = 0, so the
            // mask is 0 and they sit still on the point. For 10 to 19 the offset on each axis is
            // -127 to 128, and for 20 to 29 it is -254 to 256 in even steps.
            const int b = i / 10;
            for (int j = 0; j < 3; j++) {
                p->origin[j] = o[j] + (float)((R() & (255 * b)) - 127 * b);
                // The velocity is proportional to the distance left, so the particles of all rings
                // head for the point at the same rate: an offset of 100 gives a velocity of -60.
                p->velocity[j] = 0.6f * (o[j] - p->origin[j]);
            }
            break;
        }
        case Spread::kSparks: {
            float a;
            // The range drawn from grows by 25 with each particle while the threshold stays at 2,
            // so flares become rarer along the burst. For particle 0 the range is empty, which
            // makes it flare. A row without flashes draws no number here.
            if (f.flashes && CL_RandomUpTo(25.0f * i) < 2) {
                p->shape = 2;
                p->shape_param = 50;
                a = 4;
            } else {
                // Truncated to a whole number, so a draw below 1 gives a spread of 0 and the
                // streak starts exactly at the point.
                a = (float)ToInt(CL_RandomUpTo(f.largest_spread));
            }
            for (int j = 0; j < 3; j++) {
                // Drawing up to 2a and taking a away centres the offset: a spread of 4 gives -4 to
                // 4 on each axis.
                p->origin[j] = o[j] + CL_RandomUpTo(2 * a) - a;
                p->velocity[j] = U(-32, 32);
            }
            break;
        }
        case Spread::kOutward:
            for (int j = 0; j < 3; j++) {
                p->origin[j] = o[j] + (float)((R() & 127) - 63);
                // The sign is the reverse of the one in the rings, so the particle moves away: an
                // offset of 40 gives a velocity of 4.
                p->velocity[j] = 0.1f * (p->origin[j] - o[j]);
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Haze and mist: one puff each, within 127 units of the point, a unit above it (haze) or
// below it (mist).

constexpr Rnd kHazeSide = Msk(255, -127);
constexpr Rnd kHazeScale = AddMsk(1, 15);

constexpr Look kHazeSmoke = {
    .texture = Tex::kSmoke, .size = Msk(7), .alpha = Uni(0.1f, 3), .die = Msk(15), .colour = Grey(64),
    .kind = 0x400000, .offset = {kHazeSide, kHazeSide, Fix(1)}, .scale = {kHazeScale, kHazeScale, Fix(0)},
};
constexpr Look kHazeSteam = {
    .texture = Tex::kSmoke, .size = Msk(7), .alpha = Uni(0.1f, 32), .die = Msk(15), .colour = Grey(255),
    .kind = 0x400000, .offset = {kHazeSide, kHazeSide, Fix(1)}, .velocity = {Fix(0), Fix(0), Uni(0, 10)},
    .scale = {kHazeScale, kHazeScale, Fix(0)},
};
constexpr Look kHazeLavaGlow = {
    .texture = Tex::kSmoke, .size = Msk(7), .alpha = Msk(7), .die = Msk(15), .colour = Rgb(250, 100, 100),
    .kind = 0x400000, .additive = 1, .offset = {kHazeSide, kHazeSide, Fix(1)},
    .scale = {kHazeScale, kHazeScale, Fix(0)},
};
// The mists: their sideways offsets are drawn by the spawners.
constexpr Look kMist = {
    .texture = Tex::kSmoke, .size = Msk(3), .alpha = Msk(15), .die = Msk(7), .colour = Grey(255),
    .kind = 0x400000, .offset = {Fix(0), Fix(0), Fix(-1)}, .scale = {Fix(0), Fix(0), AddMsk(1, 127)},
};

// The new particle needs no further work, so a failed Make can be ignored.
void Haze(const Look& look, const float o[3])
{
    if (R_SpawnersReady())
        Make(look, o);
}

// ---------------------------------------------------------------------------------------
// Shells and the fly swarm

// Angular speeds of the shells' and the swarm's particles, filled on first use.
float angular_speeds[162][3];

// Shells and swarms share this one table, so particle i has the same speeds in both and for every
// entity.
void FillAngularSpeeds(int entries)
{
    if (angular_speeds[0][0] != 0)
        return;
    // Each speed is 0 to 2.55 in steps of 0.01. Spin multiplies it by the client time and hands it
    // to sine and cosine, so it is in radians a second.
    for (int i = 0; i < entries; i++)
        for (float& s : angular_speeds[i])
            s = (float)(R() & 255) * 0.01f;
}

// The direction particle i of a shell or swarm turns to at the client time.
void Spin(int i, float forward[3])
{
    // The angles come straight from the clock and nothing is stored between frames, so two calls
    // at the same client time give the same direction. A speed of 0.5 at time 4 is an angle of 2
    // radians.
    const float t = (float)cl.time;
    const float yaw = angular_speeds[i][0] * t, pitch = angular_speeds[i][1] * t;
    forward[0] = std::cos(pitch) * std::cos(yaw);
    forward[1] = std::cos(pitch) * std::sin(yaw);
    // Negated because a positive pitch points downwards. The result has unit length.
    forward[2] = -std::sin(pitch);
}

// Places 128 particles about the entity: 64 units out along a fixed direction, plus 16 along the
// turning one, so each circles its place at 48 to 80 units from the origin. The looks give no
// velocity; the motion comes from calling this again as time passes, with short-lived particles.
void Shell(const ClientEntity* e, const Look& look)
{
    if (!R_SpawnersReady())
        return;
    FillAngularSpeeds(128);
    // The table descends from the top of the sphere, so its first 128 entries reach down to a z of
    // about -0.57.
    for (int i = 0; i < 128; i++) {
        float forward[3], at[3];
        Spin(i, forward);
        for (int j = 0; j < 3; j++)
            at[j] = e->origin[j] + 64 * vertex_normals[i][j] + 16 * forward[j];
        if (!Make(look, at))
            return;
    }
}

}  // namespace

void R_ImplosionFXParticles(const float point[3]) { FocusBurst(kImplosion, point); }
void R_FocusImplode(const float point[3]) { FocusBurst(kImplode, point); }
void R_FocusImplodeLarge(const float point[3]) { FocusBurst(kImplodeLarge, point); }
void R_FocusSparkFlash(const float point[3]) { FocusBurst(kSparkFlash, point); }
void R_FocusSparks(const float point[3]) { FocusBurst(kSparks, point); }
void R_FocusSparksBrief(const float point[3]) { FocusBurst(kSparksBrief, point); }
void R_SpreadingGlow(const float point[3]) { FocusBurst(kSpreading, point); }

void R_HazeSmoke(const float point[3]) { Haze(kHazeSmoke, point); }
void R_HazeSteam(const float point[3]) { Haze(kHazeSteam, point); }
void R_HazeLavaGlow(const float point[3]) { Haze(kHazeLavaGlow, point); }

// Scatters like the other hazes but takes its colour and alpha limit from the caller. A
// largest_alpha of 50 gives an alpha between 10 and 50.
void R_HazeColoured(const float origin[3], int red, int green, int blue, int largest_alpha)
{
    if (!R_SpawnersReady())
        return;
    Particle* p = R_AllocParticle();
    if (!p)
        return;
    p->size = U(1, 3);
    p->scale[0] = p->scale[1] = U(8, 260);
    // Worked in floats: the largest alpha comes from a cvar and may be any int.
    p->alpha = CL_RandomUpTo((float)largest_alpha - 10) + 10;
    p->texture = R_RandomParticleTexture(6);
    p->kind = 0x800000;
    // The casts keep only the low byte, so callers should pass 0 to 255; 300 would become 44.
    p->red = (uint8_t)red, p->green = (uint8_t)green, p->blue = (uint8_t)blue;
    p->die_time = DieIn(CL_RandomUpTo(100));
    p->origin[0] = origin[0] + (float)((R() & 255) - 127);
    p->origin[1] = origin[1] + (float)((R() & 255) - 127);
    p->origin[2] = origin[2] + 1;
}

void R_GroundMist(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    Particle* p = Make(kMist, point);
    if (!p)
        return;
    // Each axis picks its own range, either -63 to 64 or -15 to 48, and adds it to the origin Make
    // has set.
    for (int i = 0; i < 2; i++)
        p->origin[i] += Odd() ? (float)((R() & 127) - 63) : (float)((R() & 63) - 15);
}

// The spread is used as a bit mask, so it should be one less than a power of two. 31 gives -15 to
// 16 in whole steps, whereas 32 gives only -16 or 16. Zero is a case of its own: half a unit to
// either side.
void R_GroundMistSpot(const float origin[3], int spread)
{
    if (!R_SpawnersReady())
        return;
    Particle* p = Make(kMist, origin);
    if (!p)
        return;
    // Replaces the alpha drawn from the look, leaving this mist much fainter than R_GroundMist's.
    p->alpha = (float)(R() & 3);
    for (int i = 0; i < 2; i++)
        p->origin[i] += spread == 0 ? (float)(R() & 1) - 0.5f : (float)((R() & spread) - spread / 2);
}

void R_EntityTeleportBurst(ClientEntity* entity)
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kBurst = {
        .texture = Tex::kBubble, .size = Fix(2), .alpha = Fix(200), .die = Msk(7, 0.2f, 0.02f),
        .colour = Each(Mod(6, 150)), .kind = 0x200, .bounce = 1,
        .offset = {Msk(3), Msk(3), Msk(3)},
    };
    // Four steps on each axis make 64 particles. The steps run from -16 to 8 sideways and from 0
    // to 24 upwards, all relative to the entity's origin.
    for (int i = -16; i < 16; i += 8)
        for (int j = -16; j < 16; j += 8)
            for (int k = 0; k < 32; k += 8) {
                const float at[3] = {entity->origin[0] + (float)i, entity->origin[1] + (float)j,
                                     entity->origin[2] + (float)k};
                Particle* p = Make(kBurst, at);
                if (!p)
                    return;
                // The middle cell's direction is zero: that particle stays where it starts.
                float dir[3] = {8.0f * (float)j, 8.0f * (float)i, 8.0f * (float)k};
                Vec_Normalize(dir);
                // The speed is 50 to 113. It is applied to a unit direction, so distance from the
                // centre does not affect it.
                const float speed = (float)(50 + (R() & 63));
                for (int n = 0; n < 3; n++)
                    p->velocity[n] = dir[n] * speed;
            }
}

void R_ZingSparkles(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kZing = {
        .texture = Tex::kPick4, .size = Fix(2), .alpha = Fix(155), .die = Fix(0.01f), .colour = Rgb(200, 200, 255),
        .bounce = 1, .additive = 1, .offset = {Uni(-15, 15), Uni(-15, 15), Uni(-15, 15)}, .shape = 1,
    };
    // The second point is the exact point given, while each sparkle's origin is up to 15 units
    // from it on each axis.
    for (int i = 0; i < 4; i++) {
        Particle* p = Make(kZing, point);
        if (!p)
            return;
        for (int j = 0; j < 3; j++)
            p->second_point[j] = point[j];
    }
}

void R_EntityYellowShell(ClientEntity* entity)
{
    static constexpr Look kYellow = {
        .texture = Tex::kParticle, .size = Fix(2), .alpha = Fix(200), .die = Fix(0.01f),
        .colour = Rgb(255, 243, 27), .additive = 1,
    };
    Shell(entity, kYellow);
}

void R_EntitySmokeShell(ClientEntity* entity)
{
    static constexpr Look kSmoke = {
        .texture = Tex::kShellSmoke, .size = Fix(12), .alpha = Fix(200), .die = Fix(0.1f), .colour = Grey(0),
    };
    Shell(entity, kSmoke);
}

void R_EntityFlySwarm(ClientEntity* entity)
{
    R_FlySwarmRamp(entity, entity->origin);
}

// The entity's trail time holds the moment the swarm ends. The timed trails use the same field as
// their gate, so a swarm and such a trail on one entity would disturb each other.
void R_FlySwarmRamp(ClientEntity* entity, const float origin[3])
{
    if (!R_SpawnersReady())
        return;
    // A swarm lasts the minute its trail time counts down: it grows for 20 s, then dwindles.
    const double now = cl.time;
    double start;
    if (entity->trail_time < now) {
        // Whole seconds are used throughout, so the number of flies changes in steps and not from
        // frame to frame.
        start = std::trunc(now);
        entity->trail_time = (float)(now + 60);
    } else {
        // Recovers the start from the stored end, so no second field is needed.
        start = std::trunc((double)entity->trail_time - 60);
    }
    const int elapsed = ToInt((float)std::trunc(now - start));
    int n;
    if (elapsed < 20) {
        // Multiplied before dividing, to keep the fraction: 10 seconds in, n is 81, the count
        // passed on is 8 and four flies are drawn.
        n = elapsed * 162 / 20;
    } else {
        const int left = ToInt((float)std::trunc(entity->trail_time - now));
        n = left >= 20000 ? 162 : left * 162 / 20;
    }
    R_FlySwarm(origin, ToInt(0.1f * (float)n));
}

// Draws every second entry below count, so 16 gives eight flies; zero or less gives none. The
// count is capped at the size of the direction and speed tables.
void R_FlySwarm(const float origin[3], int count)
{
    if (!R_SpawnersReady())
        return;
    if (count > 162)
        count = 162;
    FillAngularSpeeds(162);
    static constexpr Look kFly = {
        .texture = Tex::kPick7, .size = Fix(1), .alpha = Fix(200), .die = Fix(0.01f), .colour = Rgb(155, 100, 100),
    };
    const float t = (float)cl.time;
    for (int i = 0; i < count; i += 2) {
        float forward[3], at[3];
        Spin(i, forward);
        // Swings between -64 and 64 about every 6.3 seconds, so a fly passes through the centre
        // and out the other side. Adding i puts the flies at different points of the swing.
        const float reach = 64 * std::sin(t + (float)i);
        for (int j = 0; j < 3; j++)
            at[j] = origin[j] + vertex_normals[i][j] * reach + 32 * forward[j];
        if (!Make(kFly, at))
            return;
    }
}

// The reads must keep the order in which the server writes: three coordinates, three direction
// chars, the count, then the colour. The effect takes the colour before the count.
void CL_ReadParticleMessage()
{
    float origin[3], direction[3];
    for (float& v : origin)
        v = MSG_GetCoord();
    for (float& v : direction)
        v = (float)MSG_GetChar() * (1.0f / 16);
    const int count = MSG_GetByte();
    const int colour = MSG_GetByte();
    // Tested after all the reads, so a message cut short at any field produces no effect.
    if (msg_bad_read)
        return;
    // This must remain a named local declared before the call. An unnamed temporary would be
    // destroyed before the particles are made.
    const ParticleMessageShare share;
    R_ColourParticleEffect(origin, direction, colour, count);
}
