// Effects over a region or along a path: the six emitters that drop flakes, rain, embers,
// mist and soot over a box, the steam grids and the wisp, the lava splash, the teleport
// shower, the server's custom burst, the rail trail's spiral of arcs and the flame ribbon.
#include <cmath>

#include "client/client.h"
#include "core/mathlib.h"
#include "models/texture.h"
#include "particles/particles.h"
#include "particles/spawn.h"

using namespace fx;

namespace {

// ---------------------------------------------------------------------------------------
// Box emitters: each record starts 10 units under the box's top at a random point of its
// width and depth.

constexpr Rnd kWide = SubMsk(50, 50, 90);  // 0, 180, 1440 .. 4500
constexpr Rnd kUp = SubMsk(25, 75);        // 0 .. 75
constexpr Rnd kBoxDie = Msk(3, 0, 10);     // 0, 10, 20 or 30 s

constexpr Look kSnow = {
    .texture = Tex::kPick3, .size = Uni(1, 4), .alpha = Fix(220), .die = Fix(10), .colour = Grey(255),
    .kind = 0x20, .additive = 1, .velocity = {Fix(0), Fix(0), Fix(-50)},
};
// Msk(3, 1) keeps the two low bits of a random number and adds 1, so a drop's size is 1, 2, 3 or
// 4.
constexpr Look kRain = {
    .texture = Tex::kParticle, .size = Msk(3, 1), .alpha = Fix(200), .die = Fix(10), .colour = Grey(255),
    .kind = 0x40, .velocity = {Fix(0), Fix(0), Fix(-400)}, .scale = {Fix(0), Fix(0), Fix(100)},
};
// The mask 0xd has no bit for 2, so the sizes are not a plain range: 1, 2, 5, 6, 9, 10, 13 or 14.
// Msk(8, 201) keeps a single bit, which leaves two alphas, 201 and 209.
constexpr Look kFlakes = {
    .texture = Tex::kPick3, .size = Msk(0xd, 1), .alpha = Msk(8, 201), .die = kBoxDie,
    .colour = Each(AddMsk(215, 30)), .kind = 0x20, .additive = 1, .velocity = {kWide, kWide, kUp},
};
constexpr Look kEmbers = {
    .texture = Tex::kEmber, .size = Msk(0xd, 11), .alpha = Msk(8, 201), .die = kBoxDie,
    .colour = Rgb(227, 151, 79), .kind = 0x20, .additive = 1,
    .velocity = {SubMsk(50, 50, 90, -1140), SubMsk(50, 50, 90, -1140), kUp},
};
constexpr Look kBoxMist = {
    .texture = Tex::kMist, .size = Msk(0xd, 11), .alpha = Msk(8, 201), .die = kBoxDie, .colour = Grey(250),
    .kind = 0x20, .additive = 1, .velocity = {kWide, kWide, kUp},
};
// Additive stays unset here because the colour is black: added to the picture, black would change
// nothing, so soot only shows when it is blended over what lies behind it. The sizes run from 41
// to 84.
constexpr Look kSoot = {
    .texture = Tex::kMist, .size = Msk(0x2b, 41), .alpha = Msk(8, 201), .die = kBoxDie, .colour = Grey(0),
    .kind = 0x20, .velocity = {SubMsk(50, 50, 90, -1000), SubMsk(50, 50, 90, -1000), kUp},
};

// The second corner has to be the upper one, since the start height comes from it alone and
// first[2] is never read. In x and y the corners may come in either order, as the signed
// difference carries the direction. A count of 0 or less drops nothing.
void BoxFall(const Look& look, const float first[3], const float second[3], int count)
{
    if (!R_SpawnersReady())
        return;
    // Only a placeholder for Make: all three coordinates of the origin are overwritten below.
    const float none[3] = {0, 0, 0};
    for (int n = 0; n < count; n++) {
        Particle* p = Make(look, none);
        // Without a record the whole drop ends, as the remaining turns would have nothing to fill
        // either.
        if (!p)
            return;
        // The random fraction is 0/2048 to 2047/2048, so a record can start on the first corner's
        // side but never quite on the second's. With x from 0 to 1024 the starts lie 0.5 apart,
        // from 0 to 1023.5.
        for (int i = 0; i < 2; i++)
            p->origin[i] = first[i] + (float)(R() & 0x7ff) * (second[i] - first[i]) / 2048;
        p->origin[2] = second[2] - 10;
    }
}

}  // namespace

void R_SnowParticles(const float corner1[3], const float corner2[3], int count) { BoxFall(kSnow, corner1, corner2, count); }
void R_RainParticles(const float first_corner[3], const float second_corner[3], int count) { BoxFall(kRain, first_corner, second_corner, count); }
void R_BoxFlakes(const float corner1[3], const float corner2[3], int count) { BoxFall(kFlakes, corner1, corner2, count); }
void R_BoxEmbers(const float corner1[3], const float corner2[3], int count) { BoxFall(kEmbers, corner1, corner2, count); }
void R_BoxMist(const float corner1[3], const float corner2[3], int count) { BoxFall(kBoxMist, corner1, corner2, count); }
void R_BoxSoot(const float corner1[3], const float corner2[3], int count) { BoxFall(kSoot, corner1, corner2, count); }

// ---------------------------------------------------------------------------------------
// Steam

void R_SteamGrid(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    // Cell by cell, each with even odds of ending the whole grid first.
    for (int i = -2; i < 2; i++)
        for (int j = -2; j < 2; j++) {
            // The draw comes before the allocation, so ending the grid wastes no record. The first
            // cell is filled half the time, the second a quarter, and so on: a call makes about
            // one particle on average, and all 16 only once in 65536.
            if (!R_ParticlesLeft() || Odd())
                return;
            Particle* p = R_AllocParticle();
            if (!p)
                return;
            p->texture = particle_textures.smoke3;
            p->bounce = 1;
            p->size = 6;
            p->alpha = 221;
            p->die_time = DieIn(35);
            p->red = 255, p->green = p->blue = 222;
            p->kind = Odd() ? 1 : 0x100;
            p->additive = 1;
            // The x speed goes with j and the y speed with i, while the origin below pairs x with
            // i and y with j. Keep the two pairings apart when editing either.
            const int along[3] = {j, i, i + j};
            for (int n = 0; n < 3; n++) {
                // The mask 0x71 gives 0 to 113 with gaps. Sideways the scaled product stays within
                // about -5.4 and 5.1. Upwards along[2] runs from -4 to 2, so the speed lies
                // between 120 - 72.3 = 47.7 and 120 + 52 = 172: each puff rises, whatever it
                // draws.
                const int product = (R() & 0x71) * ((R() & 7) + 8 * along[n]);
                p->velocity[n] = n < 2 ? (float)(product * 0.003) : (float)(product * 0.02 + 120);
            }
            p->origin[0] = point[0] + (float)(10 * i + (R() & 0x11));
            p->origin[1] = point[1] + (float)(10 * j + (R() & 0x11));
            // The height follows i + j, which tilts the grid along its diagonal: the cell at -2,
            // -2 starts 40 to 33 units below the point, the cell at 1, 1 starts 20 to 27 above it.
            p->origin[2] = point[2] + (float)(10 * (i + j) + (R() & 7));
        }
}

void R_SteamField(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    // 32 by 32 cells, so one call asks for 1024 records; unlike the grid above, only an empty pool
    // cuts it short.
    for (int i = -16; i < 16; i++)
        for (int j = -16; j < 16; j++) {
            Particle* p = R_AllocParticle();
            if (!p)
                return;
            p->texture = particle_textures.smoke3;
            p->bounce = 1;
            p->size = 28;
            p->alpha = 200;
            p->die_time = DieIn(45);
            p->red = p->green = p->blue = 222;
            p->kind = 1;
            p->additive = 1;
            // The speeds are not scaled down as in R_SteamGrid: at j = -16 the product can reach
            // 113 * -128 = -14464.
            p->velocity[0] = (float)((R() & 0x71) * ((R() & 7) + 8 * j));
            p->velocity[1] = (float)((R() & 0x71) * ((R() & 7) + 8 * i));
            // Between 50 and 113 * 256 + 50 = 28978, so the motion is upwards for every draw.
            p->velocity[2] = (float)((R() & 0x71) * 256 + 50);
            // Cells are 8 units wide and the jitter is 0 to 7, so the field covers -128 to 127
            // around the point without cells overlapping.
            p->origin[0] = point[0] + (float)((R() & 7) + 8 * j);
            p->origin[1] = point[1] + (float)((R() & 7) + 8 * i);
            p->origin[2] = point[2] + (float)(R() & 63);
        }
}

void R_SmokeWisp(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kWisp = {
        .texture = Tex::kSmoke, .size = Uni(5, 22), .alpha = Fix(250), .die = Fix(32),
        .colour = Choice(Grey(222), Rgb(219, 211, 227)), .kind = 0x10000, .bounce = 1,
        .offset = {Uni(-10, 10), Uni(-10, 10), Uni(-10, 30)},
        .velocity = {Uni(-10, 10), Uni(-10, 10), Uni(-5, 20)},
        .cap = Uni(5, 40), .spin_rate = Uni(0, 360),
    };
    // One record per call. The result is not needed, because the look sets everything, and with no
    // record left the wisp is simply not made.
    Make(kWisp, point);
}

// ---------------------------------------------------------------------------------------
// Splash and shower

void R_LavaSplashParticles(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kLava = {
        .texture = Tex::kPick1, .size = Fix(2), .alpha = Fix(200), .die = Fix(5), .colour = Rgb(163, 39, 11),
        .kind = 4, .ramp = 16, .bounce = 1, .additive = 1,
    };
    // The counters only count: about 50 particles, never more than 256.
    for (int a = -8; a < 8; a = ToInt((float)a + 1 + U(0, 3)))
        for (int c = -8; c < 8; c = ToInt((float)c + 1 + U(0, 3))) {
            // Make supplies the look only; the origin it sets is replaced below, and the velocity
            // is then worked out from the new origin.
            Particle* p = Make(kLava, point);
            if (!p)
                return;
            // g and h become the sideways slope of the particle's path, each with its own random
            // sign.
            int g = ToInt(U(0, 3)), h = ToInt(U(0, 3));
            if (g + h < 6) {
                g = ToInt((float)g + U(0, 8));
                h = ToInt((float)h + U(0, 8));
            }
            // The height also scales the sideways offset, so the particles start on a cone around
            // the point. At l = 0 they start on the point itself, and a negative l puts them below
            // it and on the opposite side.
            const int l = ToInt(U(-2, 16));
            if (Odd())
                g = -g;
            if (Odd())
                h = -h;
            p->origin[0] = point[0] + (float)(g * l);
            p->origin[1] = point[1] + (float)(h * l);
            p->origin[2] = point[2] + (float)l;
            // This must follow the three origin lines, as it reads them back. With g = 5, h = -3,
            // l = 4 the offset is (20, -12, 4) and the velocity (40, -24, 8), to which the next
            // line adds 128 to 255 upwards.
            for (int n = 0; n < 3; n++)
                p->velocity[n] = (p->origin[n] - point[n]) * 2;
            p->velocity[2] += U(128, 255);
        }
}

void R_TeleportParticles(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kSpark = {
        .texture = Tex::kBolt, .size = Uni(1, 10), .alpha = Uni(100, 200), .die = Fix(1), .colour = Grey(255),
        .kind = 0x100, .additive = 1, .offset = {Msk(7), Msk(7), Msk(7)},
    };
    // 8 steps on each axis make a cube of 512 records, 4 units apart; the look's offset then moves
    // each by up to 7 units per axis, which hides the lattice.
    for (int i = -16; i < 16; i += 4)
        for (int j = -16; j < 16; j += 4)
            for (int k = -16; k < 16; k += 4) {
                const float at[3] = {point[0] + (float)i, point[1] + (float)j, point[2] + (float)k};
                Particle* p = Make(kSpark, at);
                if (!p)
                    return;
                // The cell's own offset steers the speed, so the cube spreads outwards: i = -16
                // gives -48 to -17, i = 0 gives -16 to 15 and i = 12 gives 8 to 39.
                p->velocity[0] = (float)((R() & 31) + 2 * i - 16);
                p->velocity[1] = (float)((R() & 31) + 2 * j - 16);
                // The constant is 40 higher than for x and y, which lifts the cloud: the lowest
                // layer gets -8 to 23, the highest 48 to 79.
                p->velocity[2] = (float)((R() & 31) + 2 * k + 24);
            }
}

// ---------------------------------------------------------------------------------------
// The server's custom burst

void R_CustomFXParticles(const float origin[3], const float colour[3], const float velocity[3], int count,
                         int texture, int bounce, int size, int life, int kind)
{
    if (!R_SpawnersReady())
        return;
    // A rebound factor of 2 already reflects fully: a larger one would add speed at every hit.
    const float rebound = bounce < 0 ? 0.0f : bounce > 2 ? 2.0f : (float)bounce;
    // A number that names no texture made so far draws as the plain particle.
    if (texture < 1 || texture >= gl_next_texture_number)
        texture = particle_textures.particle;
    // The records of one burst start identical, with the same place, velocity and lifetime;
    // nothing here spreads them. A count beyond the pool ends at the first failed allocation.
    for (int n = 0; n < count; n++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        p->texture = texture;
        p->bounce = rebound;
        p->size = (float)size;
        p->alpha = 200;
        p->die_time = DieIn((float)life);
        p->red = LowByte(colour[0]), p->green = LowByte(colour[1]), p->blue = LowByte(colour[2]);
        p->kind = kind;
        p->additive = 1;
        for (int i = 0; i < 3; i++) {
            p->origin[i] = origin[i];
            p->velocity[i] = velocity[i];
        }
    }
}

// ---------------------------------------------------------------------------------------
// Paths

void R_RailTrailParticles(float start[3], const float end[3], float angles[3])
{
    // Both start and angles are the caller's arrays and are used as the running state: on return
    // start has moved along the path and the roll has grown, so pass copies if the values are
    // needed afterwards.
    if (!R_SpawnersReady())
        return;
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = end[i] - start[i];
    // Vec_Normalize turns d into a unit vector and returns the old length. A path of no length
    // gives 0, and the loop below does not run.
    float length = Vec_Normalize(d);
    for (float& v : d)
        v *= 8;
    // The spiral's points, one every 8 units, each joined to the one before by arcs; it ends
    // when the pool has no record left for them.
    float previous[3] = {0, 0, 0};
    // The first point has no predecessor, and joining it to the zeros in previous would draw an
    // arc from the world's origin.
    bool have_previous = false;
    // A length of 100 gives points with 100, 92 .. 4 units left: 13 points and 12 joins.
    while (length > 0 && R_ParticlesLeft()) {
        float forward[3], right[3], point[3];
        Angle_Vectors(angles, forward, right, nullptr);
        for (int i = 0; i < 3; i++)
            point[i] = start[i] + 6 * right[i];
        // Rolling turns the right vector around the view direction, so the points circle the path
        // at a radius of 6. At 6 degrees per 8 units a full turn takes 60 points, or 480 units.
        angles[2] += 6;
        if (have_previous)
            CL_LightningSparks(previous, point);
        for (int i = 0; i < 3; i++)
            previous[i] = point[i];
        have_previous = true;
        length -= 8;
        for (int i = 0; i < 3; i++)
            start[i] += d[i];
    }
}

void R_TrailsParticles(float start[3], const float end[3], float angles[3])
{
    // As in the rail trail, start and angles are advanced in the caller's arrays; when the records
    // run out they stay where the ribbon stopped.
    if (!R_SpawnersReady())
        return;
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = end[i] - start[i];
    float length = Vec_Normalize(d);
    static constexpr Look kFlame = {
        .texture = Tex::kFlama, .size = Fix(4), .alpha = Fix(250), .die = Fix(55), .colour = Pal(Msk(7, 208)),
        .kind = 0x400, .additive = 1,
    };
    // One record per unit of length, so a path of 100 units asks for 100 records.
    while (length > 0) {
        float forward[3], right[3];
        Angle_Vectors(angles, forward, right, nullptr);
        Particle* p = Make(kFlame, start);
        if (!p)
            return;
        // The same right vector gives the offset of 1 unit and the direction of flight, so each
        // flame leaves the path sideways at a speed of 80.
        for (int i = 0; i < 3; i++) {
            p->origin[i] += right[i];
            p->velocity[i] = right[i] * 80;
        }
        // A full turn of the ribbon takes 72 records, or 72 units.
        angles[2] += 5;
        length -= 1;
        for (int i = 0; i < 3; i++)
            start[i] += d[i];
    }
}
