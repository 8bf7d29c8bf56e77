// Bursts at a point: the explosions built of phases that pick sparks or bubbles by the medium
// at the point, the explosion fire, the directional impacts of spikes, gunshots and beam
// ends, the palette sprays, the particle effect of the server's particle message, and the
// single chips, drops, debris and clouds.
#include <cmath>

#include "client/client.h"
#include "core/mathlib.h"
#include "models/brush.h"
#include "particles/particles.h"
#include "particles/spawn.h"

using namespace fx;

namespace {

// ---------------------------------------------------------------------------------------
// Explosions of phases

// What a liquid at the point makes of a phase's records.
enum class InLiquid : uint8_t {
    kSame,           // nothing: the phase looks alike everywhere
    kBubbles,        // bubbles instead (MakeBubble)
    kBubbleTexture,  // the same records with the bubble texture
};

// Explode makes count records of the one look, then applies the liquid rule to each record
// separately. The rule is consulted only when the point is not in air.
struct Phase {
    int count;
    Look look;  // in air, or everywhere
    InLiquid liquid;
};

// The phases are made in array order. The field phases says how many of the two slots are used:
// kSparkBubble fills one and leaves the other zeroed. A third phase needs a larger array as well
// as a larger number.
struct Explosion {
    bool reads_medium;  // the medium at the point is found once, before the first record
    int phases;
    Phase phase[2];
};

// Runs one of the tables below at a point. Each record is first made with its phase's look, then
// turned into a bubble where the medium asks for it, so a look has to be complete for air.
void Explode(const Explosion& e, const float origin[3])
{
    if (!R_SpawnersReady())
        return;
    // A table that does not read the medium counts as in air. The lookup is then skipped, and
    // whatever its phases say about liquids has no effect.
    const bool air = !e.reads_medium || IsAir(Contents(origin));
    for (int n = 0; n < e.phases; n++) {
        const Phase& phase = e.phase[n];
        for (int i = 0; i < phase.count; i++) {
            Particle* p = Make(phase.look, origin);
            // A record that cannot be made ends the whole explosion, not just this phase. If the
            // pool runs out during the first phase, the second is left out altogether, so the
            // order of the phases is also their priority.
            if (!p)
                return;
            if (air || phase.liquid == InLiquid::kSame)
                continue;
            // MakeBubble reworks the record that was just made, while the texture rule swaps one
            // field and leaves the look's colour, ramp and velocity as they are.
            if (phase.liquid == InLiquid::kBubbles)
                MakeBubble(p);
            else
                p->texture = particle_textures.bubble;
        }
    }
}

// The look is taken by value, so the shared constant stays as it was and the changed copy can go
// straight into a constexpr table, as kAlien does.
constexpr Look WithColour(Look look, Colour colour)
{
    look.colour = colour;
    return look;
}
// Works on a copy like WithColour. It replaces the ramp number only, and the starting colour of
// the look stays.
constexpr Look WithRamp(Look look, uint8_t ramp)
{
    look.ramp = ramp;
    return look;
}

// Offsets of the explosion clouds and of the sparks of the third small explosion.
constexpr Rnd kCloudOffset[3] = {Msk(0x1f, -16), Msk(0x1f, -16), Msk(0x1f, -8)};

// Shared by kSmall3 and kSmall2, and by kAlien with another colour, so a change here shows in
// three explosions. The z offset starts at -8 where x and y start at -16, which sets the cloud
// mostly above the point.
constexpr Look kBrownCloud = {
    .texture = Tex::kSmoke, .size = Msk(0x1f, 23), .alpha = Msk(0x20, 210), .die = Fix(16),
    .colour = Rgb(40, 20, 10), .kind = 0x10000, .bounce = 1,
    .offset = {kCloudOffset[0], kCloudOffset[1], kCloudOffset[2]},
    .velocity = {Msk(7, -4), Msk(7, -4), Msk(0xf, -4)},
};

// Black debris trailing smoke (ramp 11) or green glows (ramp 8).
constexpr Look kDebris = {
    .texture = Tex::kSmoke, .size = Fix(1), .alpha = Msk(0x20, 200), .die = Fix(16),
    .colour = Grey(0), .kind = 4, .ramp = 11, .bounce = 1,
    .offset = {Uni(-6, 6), Uni(-6, 6), Uni(-6, 6)},
    .velocity = {Uni(-105, 105), Uni(-105, 105), Uni(-105, 195)},
};

// Has no offset and no velocity of its own. kSmokeSpark and kTar each copy it and fill in both, so
// used directly it would put every puff motionless on the point.
constexpr Look kPalettePuff = {
    .texture = Tex::kSmoke, .size = Fix(1), .alpha = Fix(240), .die = Fix(5),
    .colour = Pal(Msk(7, 105)), .kind = 0x2000, .additive = 1,
};

// Makes 64 palette puffs, then 16 sparks. In a liquid the puffs stay and only the sparks become
// bubbles.
constexpr Explosion kSmokeSpark = {true, 2, {
    {64, [] {
         // The copy is varied inside a lambda that runs at compile time, which lets loops set all
         // three axes while the table remains a constant.
         Look l = kPalettePuff;
         for (Rnd& r : l.offset)
             r = Uni(-16, 16);
         for (Rnd& r : l.velocity)
             r = Uni(-32, 32);
         return l;
     }(), InLiquid::kSame},
    {16, {.texture = Tex::kSpark, .size = Fix(2), .alpha = Fix(250), .die = Fix(2), .colour = Rgb(255, 200, 200),
          .kind = 4, .ramp = 5, .bounce = 1.5f, .additive = 1,
          .offset = {Msk(31, -16), Msk(31, -16), Msk(31, -16)},
          .velocity = {Uni(-256, 256), Uni(-256, 256), Uni(-256, 256)}}, InLiquid::kBubbles},
}};

// The largest of the tables with 64 puffs and 256 sparks, 320 records in all. The puffs hardly
// move, as their velocity is between -2 and 1 on each axis, while the sparks leave at -256 to 255.
constexpr Explosion kTar = {true, 2, {
    {64, [] {
         Look l = kPalettePuff;
         for (Rnd& r : l.offset)
             r = Msk(31, -16);
         for (Rnd& r : l.velocity)
             r = Msk(3, -2);
         return l;
     }(), InLiquid::kSame},
    {256, {.texture = Tex::kSpark, .size = Fix(2), .alpha = Fix(250), .die = Fix(2), .colour = Rgb(255, 200, 100),
           .kind = 4, .bounce = 1.5f, .additive = 1,
           .offset = {Msk(31, -16), Msk(31, -16), Msk(31, -16)},
           .velocity = {Msk(511, -256), Msk(511, -256), Msk(511, -256)}}, InLiquid::kBubbles},
}};

// The only table that uses the bubble texture rule: in a liquid its 232 records keep their colour,
// ramp 9 and speed, and just look like bubbles.
constexpr Explosion kSparkBubble = {true, 1, {
    {232, {.texture = Tex::kParticle, .size = Fix(2), .alpha = Fix(150), .die = Fix(3), .colour = Rgb(255, 200, 100),
           .kind = 0x200, .ramp = 9, .additive = 1,
           .offset = {Uni(-8, 8), Uni(-8, 8), Uni(-8, 8)},
           .velocity = {Uni(-255, 255), Uni(-255, 255), Uni(-255, 255)}}, InLiquid::kBubbleTexture},
}};

// Several masks here have a single bit and so give two values, not a range. The spark velocity is
// -64 or 64 on each axis, which sends the 256 sparks along eight diagonals, and the smoke offset
// is -7 or 9.
constexpr Explosion kSmall = {true, 2, {
    {64, {.texture = Tex::kSmoke, .size = Msk(6, 2), .alpha = Msk(0x20, 200), .die = Fix(3), .colour = Grey(0),
          .kind = 0x4000, .offset = {Msk(0x10, -7), Msk(0x10, -7), Msk(0x10, -7)},
          .velocity = {Msk(3, -2), Msk(3, -2), Msk(3, -2)}}, InLiquid::kSame},
    // (r & 2) | 1 is 1 or 3.
    {256, {.texture = Tex::kSpark, .size = Msk(2, 1), .alpha = Fix(100), .die = Fix(3), .colour = Rgb(255, 243, 255),
           .kind = 4, .bounce = 1.5f, .additive = 1,
           .offset = {Msk(0x1f, -16), Msk(0x1f, -16), Msk(0x1f, -16)},
           .velocity = {Msk(0x80, -64), Msk(0x80, -64), Msk(0x80, -64)}}, InLiquid::kBubbles},
}};

// The eight clouds come before the 64 sparks and so are made first when the pool is nearly empty.
// The z velocity of the sparks runs from -16 to 239, which throws them mostly upwards.
constexpr Explosion kSmall3 = {true, 2, {
    {8, kBrownCloud, InLiquid::kSame},
    {64, {.texture = Tex::kSpark, .size = Fix(1), .alpha = Fix(200), .die = Fix(13), .colour = Grey(33), .kind = 1,
          .bounce = 1.5f, .offset = {kCloudOffset[0], kCloudOffset[1], kCloudOffset[2]},
          .velocity = {Msk(0xff, -128), Msk(0xff, -128), Msk(0xff, -16)}}, InLiquid::kBubbles},
}};

// Makes 14 debris and 8 clouds without looking at the medium, so it is the same under water.
constexpr Explosion kSmall2 = {false, 2, {{14, kDebris, InLiquid::kSame}, {8, kBrownCloud, InLiquid::kSame}}};

// The same counts and motion as kSmall2, taken from the same two looks. Only the debris ramp and
// the cloud colour differ, so changes to kDebris or kBrownCloud carry over.
constexpr Explosion kAlien = {false, 2, {
    {14, WithRamp(kDebris, 8), InLiquid::kSame},
    {8, WithColour(kBrownCloud, Rgb(90, 250, 90)), InLiquid::kSame},
}};

// ---------------------------------------------------------------------------------------
// Directional impacts

struct Impact {
    bool reads_medium;  // else always air
    bool puff_along;    // the puff one unit along the direction, else at the point
    Look puff;          // made in air only
    int sparks;
    int spark_kind;     // in air
    bool gunshot;       // velocity (r & 0x7f) + direction - 64 and an origin jitter; bubbles of size 1
    float spread_up;    // else velocity U(1, 10) x direction + U(-32, 32), up to this on z
};

// The puff sits one unit along the direction and is followed by 123 sparks. With 32 as the upper
// limit on z, the random part of the velocity is even on all three axes.
constexpr Impact kSpike = {
    true, true,
    {.texture = Tex::kSmoke, .size = Fix(1), .alpha = Fix(200), .die = Fix(5), .colour = Grey(187), .kind = 0x80,
     .additive = 1, .velocity = {Msk(3, -1), Msk(3, -1), Msk(3, -1)}},
    123, 4, false, 32,
};
// The last value, the upward spread, is not read here, because the gunshot flag selects the other
// velocity formula in Strike.
constexpr Impact kGunShot = {
    true, false,
    {.texture = Tex::kSmoke, .size = Fix(1), .alpha = Uni(100, 150), .die = Fix(5), .colour = Grey(187),
     .kind = 0x80, .velocity = {Msk(3, -1), Msk(3, -1), Uni(6, 12)}},
    10, 4, true, 0,
};
// Does not read the medium, so it makes its puff and its 46 sparks in a liquid too and never turns
// them into bubbles. The random part of z runs from -32 to 64, which leans the shower upwards.
constexpr Impact kSparkShower = {
    false, false,
    {.texture = Tex::kSmoke, .size = Fix(1), .alpha = Fix(200), .die = Fix(5), .colour = Grey(0), .kind = 0x80,
     .velocity = {Msk(3, -1), Msk(3, -1), Msk(3, -1)}},
    46, 0x4000, false, 64,
};

// Makes one puff in air, then the sparks, or bubbles alone in a liquid. Only the puff uses the
// normalized direction. The sparks take the direction as it was passed, so a longer vector throws
// them faster.
void Strike(const Impact& impact, const float origin[3], const float direction[3])
{
    if (!R_SpawnersReady())
        return;
    // Vec_Normalize changes its argument in place, so it gets a copy and the caller's vector stays
    // intact for the spark velocities below.
    float unit[3] = {direction[0], direction[1], direction[2]};
    Vec_Normalize(unit);
    const bool air = !impact.reads_medium || IsAir(Contents(origin));
    if (air) {
        float at[3] = {origin[0], origin[1], origin[2]};
        if (impact.puff_along)
            for (int i = 0; i < 3; i++)
                at[i] += unit[i];
        // Without a record for the puff there would be none for the sparks either, so the impact
        // ends here.
        if (!Make(impact.puff, at))
            return;
    }
    for (int n = 0; n < impact.sparks; n++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        // These three values are what a bubble starts from. In air the size, alpha and lifetime
        // are all set again below, so changing them here affects liquids only.
        p->size = impact.gunshot ? 1 : U(1, 6);
        p->alpha = 200;
        p->die_time = DieIn(5);
        if (air) {
            p->texture = particle_textures.particle;
            p->die_time = DieIn(15);
            p->size = 1;
            p->alpha = 254;
            R_SparkColour(1, p);
            p->kind = impact.spark_kind;
            p->additive = 1;
        } else {
            MakeBubble(p);
        }
        // Position and velocity are written after the choice of spark or bubble, so both kinds get
        // the same motion.
        for (int i = 0; i < 3; i++) {
            if (impact.gunshot) {
                // The jitter is a whole number from -4 to 3 on each axis.
                p->origin[i] = origin[i] + (float)((R() & 7) - 4);
                // The random part is -64 to 63, so a direction of unit length shifts it by at most
                // one: gunshot sparks fly nearly evenly to all sides.
                p->velocity[i] = (float)(R() & 0x7f) + direction[i] - 64;
            } else {
                p->origin[i] = origin[i];
                const float top = i == 2 ? impact.spread_up : 32;
                // The factor is drawn anew for each axis, so sparks scatter around the direction.
                // With direction (0, 0, 1) and kSparkShower, x and y get only their -32 to 32, and
                // z gets 1 to 10 plus -32 to 64, which is -31 to 74.
                const float along = U(1, 10) * direction[i];
                p->velocity[i] = along + U(-32, top);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Single pieces

// The chips and drops: they fall, bounce and spin, and drift to a second point.
constexpr Look kChip = {
    .texture = Tex::kSmoke, .size = Fix(1), .alpha = Uni(90, 255), .die = Fix(136), .colour = Grey(235),
    .kind = 1, .bounce = 1, .velocity = {Uni(-35, 35), Uni(-35, 35), Uni(-35, 35)},
    .cap = Fix(20), .spin_rate = Uni(0, 200), .spin_step = Uni(-100, 100),
};
// Moves and spins like kChip but has no cap, and takes its colour from the palette range 125 to
// 150, the same range R_ColourParticleEffect gives its records for colour 73.
constexpr Look kBloodDrop = {
    .texture = Tex::kBlood, .size = Fix(1), .alpha = Uni(70, 90), .die = Fix(136), .colour = Pal(Uni(125, 150)),
    .kind = 1, .ramp = 18, .bounce = 1, .velocity = {Uni(-35, 35), Uni(-35, 35), Uni(-35, 35)},
    .spin_rate = Uni(0, 200), .spin_step = Uni(-100, 100),
};

// A piece made only in open air (not in solid, sky or a liquid).
Particle* OpenAirPiece(const Look& look, const float origin[3])
{
    // Readiness is tested first, so the contents are not looked up when nothing can be made. The
    // caller gets null for a refused place as well as for a failed record.
    if (!R_SpawnersReady() || Contents(origin) != LEAF_EMPTY)
        return nullptr;
    return Make(look, origin);
}

// The three values are stored as they are drawn, without the record's origin added. The pointer
// must not be null, so callers test the result of Make first.
void DriftTarget(Particle* p)
{
    for (float& s : p->second_point)
        s = U(-35, 35);
}

}  // namespace

void R_SmokeSparkExplosion(const float point[3]) { Explode(kSmokeSpark, point); }
void R_TarExplosionParticles(const float point[3]) { Explode(kTar, point); }
void R_SparkBubbleBurst(const float point[3]) { Explode(kSparkBubble, point); }
void R_ExplosionSmallParticles(const float point[3]) { Explode(kSmall, point); }
// Its table does not read the medium, and neither does that of the alien explosion. The others
// here find it once per call.
void R_ExplosionSmall2Particles(const float point[3]) { Explode(kSmall2, point); }
void R_ExplosionSmall3Particles(const float point[3]) { Explode(kSmall3, point); }
void R_AlienExplosionParticles(const float point[3]) { Explode(kAlien, point); }

// Makes 12 fire records that share one size, drawn once per call as a whole number, so explosions
// differ from each other but not within themselves. The medium is not read, so the fire shows in
// liquids too.
void R_ExplosionParticles(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    const float size = (float)ToInt(U(3, 12));
    // Built at run time because the size changes with each call. The offset lifts every record 4
    // units above the point.
    const Look fire = {
        .texture = Tex::kParticle, .size = Fix(size), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(227, 151, 79),
        .kind = 0x4000, .additive = 1, .offset = {Fix(0), Fix(0), Fix(4)},
        .velocity = {Uni(-28, 28), Uni(-28, 28), Uni(-28, 28)},
    };
    for (int i = 0; i < 12; i++)
        if (!Make(fire, point))
            return;
}

void R_SpikeParticles(const float origin[3], const float direction[3]) { Strike(kSpike, origin, direction); }
void R_GunShotParticles(const float origin[3], const float direction[3]) { Strike(kGunShot, origin, direction); }
void R_SparkShower(const float origin[3], const float direction[3]) { Strike(kSparkShower, origin, direction); }

// Makes up to 384 sparks coloured in order from a palette range, or the same number of bubbles in
// a liquid, where the range is not used. The length is raised to at least 1 because it is the
// divisor of a remainder below.
void R_Explosion2Particles(const float origin[3], int first, int length)
{
    if (!R_SpawnersReady())
        return;
    // The sparks walk the palette range first .. first + length - 1 (entries held to the
    // palette); a length below 1 is one entry.
    if (length < 1)
        length = 1;
    const bool air = IsAir(Contents(origin));
    int n = 0;
    for (int i = 0; i < 384; i++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        p->size = (float)((R() & 3) + 1);
        p->alpha = 200;
        p->die_time = DieIn(5);
        if (air) {
            p->texture = particle_textures.particle;
            // The remainder wraps the walk round: with first 100 and length 3 the sparks take
            // entries 100, 101, 102, 100 and so on.
            PaletteColour(p, first + n % length);
            p->kind = 4;
            p->additive = 1;
            n++;
        } else {
            MakeBubble(p);
        }
        for (int j = 0; j < 3; j++) {
            // Each axis starts -16 to 15 units from the point, and the velocity below runs from
            // -256 to 255.
            p->origin[j] = origin[j] + (float)((R() & 0x1f) - 16);
            p->velocity[j] = (float)((R() & 0x1ff) - 256);
        }
    }
}

// All 256 records start exactly at the point. Their velocity is -64 or 64 on each axis, so the
// burst splits into eight diagonal streams. It looks the same in every medium.
void R_ColourRampBurst(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kRamp = {
        .texture = Tex::kParticle, .size = Fix(1), .alpha = Fix(200), .die = Fix(1), .colour = Pal(Mod(6, 206)),
        .kind = 0x4000, .ramp = 10, .velocity = {Msk(0x80, -64), Msk(0x80, -64), Msk(0x80, -64)},
    };
    for (int i = 0; i < 256; i++)
        if (!Make(kRamp, point))
            return;
}

void R_PaletteBurst(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    // Two sets of palette colours in turn, living a second; drawn as soft dots of size 2.
    static constexpr Look kEven = {
        .texture = Tex::kParticle, .size = Fix(2), .alpha = Fix(200), .die = Fix(1), .colour = Pal(Msk(7, 66)),
        .kind = 0x800, .additive = 1, .offset = {Msk(0x1f, -16), Msk(0x1f, -16), Msk(0x1f, -16)},
        .velocity = {Msk(0x1ff, -256), Msk(0x1ff, -256), Msk(0x1ff, -256)},
    };
    // Derived from kEven, so size, spread and speed stay alike in both sets and only the colours
    // and the kind differ.
    static constexpr Look kOdd = [] {
        Look l = kEven;
        l.colour = Pal(Msk(7, 150));
        l.kind = 0x1000;
        return l;
    }();
    // Taking the looks in turn gives 192 of each, and keeps the two sets balanced even when the
    // pool runs out halfway.
    for (int i = 0; i < 384; i++)
        if (!Make(i & 1 ? kOdd : kEven, point))
            return;
}

namespace {

// The particle effect's burst of a count of 128: sparks (bubbles in liquid) spreading wider
// along the burst.
void SparkOrBubbleBurst(const float origin[3])
{
    // Relies on the caller having tested R_SpawnersReady, as R_ColourParticleEffect does before it
    // comes here.
    const bool air = IsAir(Contents(origin));
    for (int i = 0; i < 128; i++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        p->size = 2;
        p->alpha = 200;
        p->die_time = DieIn(5);
        if (air) {
            p->texture = particle_textures.particle;
            p->additive = 1;
            p->red = 255, p->green = 243, p->blue = 147;
            p->kind = 4;
        } else {
            MakeBubble(p);
        }
        for (int j = 0; j < 3; j++) {
            // The spread grows with the record number: the first lies on the point, number 64
            // within 32 units on each axis, and the last, 127, within 63.5.
            p->origin[j] = origin[j] + U((float)-i, (float)i) * 0.5f;
            p->velocity[j] = (float)((R() & 0x1ff) - 256);
        }
    }
}

}  // namespace

// Makes count blood-textured records moving along the direction, then, with the extended particles
// on, adds whole effects chosen by colour or count. Running out of records in the loop returns at
// once and skips those additions too.
void R_ColourParticleEffect(const float point[3], const float direction[3], int colour, int count)
{
    if (!R_SpawnersReady())
        return;
    // A count of 128 is a signal rather than an amount: colour and direction are ignored, and so
    // is the extended setting.
    if (count == 128) {
        SparkOrBubbleBurst(point);
        return;
    }
    // The palette entry is the colour's low byte, as the particle message carries it.
    colour &= 255;
    const bool extended = mod_extendedparticle.value != 0;
    // With a count of zero or less no records are made here, but the additions after the loop
    // still run when extended particles are on.
    for (int i = 0; i < count; i++) {
        Particle* p = R_AllocParticle();
        if (!p)
            return;
        p->texture = particle_textures.blood;
        p->size = 2;
        p->alpha = 200;
        p->die_time = DieIn(5);
        // Each record takes one of four neighbouring entries, so colour 73 gives 73 to 76.
        PaletteColour(p, colour + (R() & 3));
        p->kind = 16;
        // The division is on integers, so the spread grows by one unit every second record:
        // records 0 and 1 sit on the point, 20 and 21 within 10 units of it.
        const float h = (float)(i / 2);
        for (int j = 0; j < 3; j++) {
            p->origin[j] = point[j] + U(-h, h);
            p->velocity[j] = direction[j] * 15;
        }
        if (!extended)
            continue;
        // Compares the colour after it was cut to its low byte, so 329 lands here just as 73 does.
        // The palette colour set above is replaced, while the blood texture stays.
        if (colour == 73) {
            p->colour_ramp = 6;
            p->bounce = 1;
            PaletteColour(p, ToInt(U(125, 150)));
            p->spin_rate = ToInt(U(0, 255));
        } else if (colour == 20) {
            p->colour_ramp = 7;
        } else {
            // Other colours give up the blood texture for additive dots but keep their palette
            // entry.
            p->texture = particle_textures.particle;
            p->additive = 1;
        }
    }
    if (!extended)
        return;
    if (colour == 73)
        R_BloodDrops(point, 5);
    // This chain is separate from the test for 73, so colour 73 with a count of 255 gets both the
    // drops and the small explosions. Colours 20, 226 and 225 come before the count, and with them
    // a count of 255 adds nothing more.
    if (colour == 20) {
        R_AlienExplosionParticles(point);
    } else if (colour == 226) {
        R_FireEmitter(point, 3.0f);
    } else if (colour == 225) {
        CL_AddStaticFX(point, point, 9, 3, 43, 1, 2);
    } else if (count == 255) {
        R_ExplosionSmall2Particles(point);
        R_GlowExplosion(point);
        R_ExplosionSmall3Particles(point);
    }
}

void R_ImpactChip(const float point[3])
{
    if (Particle* p = OpenAirPiece(kChip, point))
        DriftTarget(p);
}

// The point is tested once for the whole batch, since all drops start there. It then calls Make
// directly instead of repeating the test through OpenAirPiece.
void R_BloodDrops(const float point[3], int count)
{
    if (!R_SpawnersReady() || Contents(point) != LEAF_EMPTY)
        return;
    for (int i = 0; i < count; i++) {
        Particle* p = Make(kBloodDrop, point);
        if (!p)
            return;
        DriftTarget(p);
    }
}

void R_SmokingDebris(const float point[3])
{
    // Takes away the 6-unit scatter of kDebris, so the piece starts on the very point that
    // OpenAirPiece has tested and not somewhere beside it.
    static constexpr Look kSmokingDebris = [] {
        Look l = kDebris;
        l.offset[0] = l.offset[1] = l.offset[2] = Fix(0);
        return l;
    }();
    OpenAirPiece(kSmokingDebris, point);
}

// Returns the record so that the caller can change it further. It is null when nothing was made,
// and the medium at the point is not considered.
Particle* R_SmokeCloud(const float point[3])
{
    if (!R_SpawnersReady())
        return nullptr;
    static constexpr Look kCloud = {
        .texture = Tex::kSmoke, .size = Msk(0x1f, 23), .alpha = Uni(210, 240), .die = Fix(25), .colour = Grey(220),
        .kind = 0x10000, .bounce = 1, .offset = {Msk(0x1f, -16), Msk(0x1f, -16), Uni(-16, 16)},
        .velocity = {Msk(7, -4), Msk(7, -4), Msk(0xf, -2)},
    };
    return Make(kCloud, point);
}
