// The remaining spawners: the fire, flame, smoke-column and ring emitters that static effect
// emitters call every frame, the sky's precipitation, the colour ramps' sub-emitters, the
// glows and puffs of the model and contents effects, bubbles and splashes, the particle
// blast, and the one-frame lines, streaks and rings.
#include <cstdint>

#include "client/client.h"
#include "models/brush.h"
#include "particles/particles.h"
#include "particles/spawn.h"

using namespace fx;

namespace {

// ---------------------------------------------------------------------------------------
// Emitters with a random walk: each record moves the walk on, so a call's records spread
// from one another. Worked in 64 bits: the scale comes from an emitter's parameter.

enum class EmitterSize : uint8_t {
    kFire,   // 10x (15x on a second odd r) when r is odd, else 7x; 5 more below 255
    kFlame,  // 20x (30x on a second odd r) when r is odd, else 15x
    kRing,   // 2x
    kGiven,  // the argument itself
};

// A value that Emit carries from record to record within one call. The mask keeps it from 0 to the
// mask after every step, whatever it started from.
struct Walk {
    float from;  // starts at trunc(from x scale); 0 with mask 0: no walk
    int mask;    // each record: value = (value + r) & mask; 0: the value stays
};

// Emit applies these rules on top of the look. The look therefore needs no size, and its velocity
// is overwritten on the axes that the sideways and rise rules cover.
struct Emitter {
    int records;
    Look look;  // texture, alpha, colour, kind, bounce, additive, ramp, die
    EmitterSize size;
    Walk spread;      // the origin moves by (r & (2s + 1)) - s on x and y; mask 0 and from 0: none
    Walk sideways;    // velocity x and y (r & (2v + 1)) - v
    float side_scale;
    float rise;       // velocity z = rise - (r & 8); 0: none
    bool column;      // the origin rises by 2s + (r & s)
};

constexpr Look kFireLook = {
    .texture = Tex::kPick1, .alpha = Fix(128), .die = Fix(20), .colour = kFireColour, .kind = kFlameKind,
    .ramp = 2, .bounce = 1, .additive = 1,
};

// The spread walks between 0 and 63, while the sideways value has mask 0 and stays at 7 times the
// scale. At scale 1 that gives x and y velocities from -7 to 8, and the rise is 100 or 92.
constexpr Emitter kFire = {6, kFireLook, EmitterSize::kFire, {32, 63}, {7, 0}, 1, 100, false};
// Makes a single record, which matters to R_LavaFireEmitter: Emit returns only the last record,
// and here that is the whole output.
constexpr Emitter kLavaFire = {
    1,
    {.texture = Tex::kPick2, .alpha = Msk(63), .die = Fix(20), .colour = kLavaFireColour, .kind = kFlameKind,
     .additive = 1},
    EmitterSize::kFire, {32, 63}, {7, 0}, 1, 100, false};
// One record per call as well, so R_SmokeColumnEmitter can set its kind afterwards. The column
// rule lifts it by an amount tied to its own spread.
constexpr Emitter kSmokeColumn = {
    1, {.texture = Tex::kSmoke, .alpha = Msk(127), .die = Fix(20), .colour = Grey(0)},
    EmitterSize::kFire, {7, 63}, {2, 0}, 1, 30, true};
// Both masks are 1, so after the first step the spread and the sideways value are 0 or 1 whatever
// the scale. The scale shows only in the size of the flames.
constexpr Emitter kFlame = {
    6,
    {.texture = Tex::kFlameMix, .alpha = Msk(127), .die = Fix(20), .colour = kFireColour, .kind = kFlameKind,
     .bounce = 1, .additive = 1},
    EmitterSize::kFlame, {31, 1}, {7, 1}, 1, 100, false};
// All six circles start on the point and get no vertical speed. The sideways value is 0 or 1 after
// a step, so x and y velocities are 0 or 50, or between -50 and 100, in steps of 50.
constexpr Emitter kRing = {
    6,
    {.texture = Tex::kCircle, .alpha = Fix(60), .die = Fix(20), .colour = Choice(Rgb(227, 151, 79), Grey(0)),
     .kind = 0x40000, .additive = 1},
    EmitterSize::kRing, {0, 0}, {127, 1}, 50, 0, false};
// With no side scale, rise or spread, Emit sets nothing but the size. The result is one circle at
// rest, as large as the argument.
constexpr Emitter kRingSized = {
    1,
    {.texture = Tex::kCircle, .alpha = Fix(60), .die = Fix(20), .colour = Choice(Rgb(227, 251, 252), Grey(0)),
     .kind = 0x40000, .additive = 1},
    EmitterSize::kGiven, {0, 0}, {0, 0}, 0, 0, false};

// The product is cut to a whole number: a start of 7 at scale 1.5 is 10.5 and becomes 10.
int64_t Start(const Walk& w, float scale)
{
    return (int64_t)ToInt(w.from * scale);
}

// Changes the value in place. With mask 63, a value of 32 and a draw of 40 make 72, which wraps to
// 8. With mask 0 no random number is drawn at all.
void Step(int64_t& value, const Walk& w)
{
    if (w.mask)
        value = (value + R()) & w.mask;
}

// (r & (2v + 1)) - v
float Scatter(int64_t v)
{
    // A value of 7 gives mask 15 and results from -7 to 8. If 2v + 1 is not all one bits the range
    // has gaps: a value of 10 gives mask 21, so the results are only -10, -9, -6, -5, 6, 7, 10 and
    // 11.
    return (float)(((int64_t)R() & (2 * v + 1)) - v);
}

// Draws random numbers for fire and flame, so it has to be called once per record for the sizes to
// differ within a call.
float EmitterSizeOf(EmitterSize rule, float x)
{
    switch (rule) {
    case EmitterSize::kFire: {
        float size = 7 * x;
        // The second draw is made only when the first is odd, so 7x comes up about half the time
        // and 10x and 15x about a quarter each.
        if (Odd())
            size = Odd() ? 15 * x : 10 * x;
        // At x = 1 the sizes are 12, 15 or 20. At x = 20 the smaller ones become 145 and 205,
        // while 300 is past the limit and gets nothing added.
        return size < 255 ? size + 5 : size;
    }
    case EmitterSize::kFlame:
        if (Odd())
            return Odd() ? 30 * x : 20 * x;
        return 15 * x;
    case EmitterSize::kRing:
        return 2 * x;
    case EmitterSize::kGiven:
        return x;
    }
    // Each of the enumerators returns above. This covers a value outside the enumeration, which is
    // treated like kGiven.
    return x;
}

// The last record made, or null when the pool gave out.
Particle* Emit(const Emitter& e, const float origin[3], float x)
{
    if (!R_SpawnersReady())
        return nullptr;
    // Both walks start afresh on every call, so nothing carries over from one frame to the next.
    int64_t s = Start(e.spread, x), v = Start(e.sideways, x);
    Particle* p = nullptr;
    for (int n = 0; n < e.records; n++) {
        // The walks step before the record uses them, so even the first record has moved on from
        // the starting value when there is a mask.
        Step(s, e.spread);
        Step(v, e.sideways);
        p = Make(e.look, origin);
        // The caller gets null here even if earlier records of this call were made. Those stay as
        // they are.
        if (!p)
            return nullptr;
        // The emitter looks carry no size, so this has to be set on every record.
        p->size = EmitterSizeOf(e.size, x);
        if (e.side_scale != 0) {
            // Both axes share this record's value but draw separately, so the direction varies
            // while the reach is the same.
            p->velocity[0] = Scatter(v) * e.side_scale;
            p->velocity[1] = Scatter(v) * e.side_scale;
        }
        // The masked bit is either 0 or 8, so a rise of 30 gives 30 or 22 and nothing between.
        if (e.rise != 0)
            p->velocity[2] = e.rise - (float)(R() & 8);
        // Added to the place Make gave the record, on x and y only. Height is left to the column
        // rule.
        if (e.spread.mask) {
            p->origin[0] += Scatter(s);
            p->origin[1] += Scatter(s);
        }
        // Uses the same spread value as x and y, so the wider a puff may stray, the higher it
        // starts: 20 to 30 units up for a value of 10, and 126 to 189 for 63.
        if (e.column)
            p->origin[2] += (float)(2 * s + ((int64_t)R() & s));
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Sky precipitation: white, additive, within 63 units of the point.

constexpr Rnd kSkySpread = Msk(127, -63);

constexpr Look kSkySnow = {
    .texture = Tex::kPick3, .size = AddMsk(2, 3), .alpha = Fix(80), .die = Fix(15), .colour = Grey(255),
    .kind = 0x20, .additive = 1, .offset = {kSkySpread, kSkySpread, kSkySpread},
    .velocity = {Fix(0), Fix(0), AddMsk(20, 63, -1)},
};
constexpr Look kSkyRain = {
    .texture = Tex::kParticle, .size = AddMsk(1, 1), .alpha = Fix(70), .die = Fix(2), .colour = Grey(255),
    .kind = 0x40, .additive = 1, .offset = {kSkySpread, kSkySpread, kSkySpread},
    .velocity = {Fix(0), Fix(0), AddMsk(1920, 511, -1)}, .scale = {Fix(0), Fix(0), AddMsk(1, 63)},
};
// A drip gives off trail puffs all its life (ramp 19).
constexpr Look kDrip = {
    .texture = Tex::kParticle, .size = Fix(5), .alpha = Fix(5), .die = Fix(35), .colour = Grey(255), .ramp = 19,
    .additive = 1, .velocity = {Fix(0), Fix(0), Fix(-150)},
};
// The plain drip scattered like the snow and rain. Lifetime, fall speed and ramp 19 come from
// kDrip, so both kinds of drip change together.
constexpr Look kSkyDrip = [] {
    Look l = kDrip;
    l.offset[0] = l.offset[1] = l.offset[2] = kSkySpread;
    return l;
}();

// Null means either that the spawners are not ready or that no record was to be had. Callers that
// go on to write to the record must test for it.
Particle* One(const Look& look, const float at[3])
{
    return R_SpawnersReady() ? Make(look, at) : nullptr;
}

// Stops at the first record that cannot be made and keeps those before it. A count of zero or less
// makes none.
void Several(const Look& look, const float at[3], int count)
{
    if (!R_SpawnersReady())
        return;
    for (int i = 0; i < count; i++)
        if (!Make(look, at))
            return;
}

// ---------------------------------------------------------------------------------------
// Sub-emitters and glows

constexpr Look kSubPuff = {
    .texture = Tex::kPick1, .size = Fix(5), .die = Fix(5), .colour = Each(Uni(50, 159), Uni(10, 91), Uni(25, 50)),
    .kind = 0x40000, .additive = 1, .velocity = {Msk(3, -2), Msk(3, -2), Msk(3)},
};
// Used as it stands for the sub-emitter glow and copied with a ramp added by R_GreenGlow. Unlike
// the blue glow it never starts upwards, since its z velocity is -5 to 0.
constexpr Look kGreenGlow = {
    .texture = Tex::kParticle, .size = Uni(1, 4), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(7, 251, 9),
    .kind = 0x4000, .additive = 1, .velocity = {Uni(-5, 5), Uni(-5, 5), Uni(-5, 0)},
};
constexpr Look kBlueGlow = {
    .texture = Tex::kParticle, .size = Uni(1, 4), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(90, 90, 250),
    .kind = 0x8000, .additive = 1, .velocity = {Uni(-5, 5), Uni(-5, 5), Uni(-5, 5)},
};

// A puff with the alpha it is given, smoke-coloured and growing; one in two brightens.
void SubPuff(const Look& look, const float point[3], int alpha)
{
    // The looks passed here leave out the alpha, which is filled in from the argument once the
    // record exists.
    Particle* p = One(look, point);
    if (!p)
        return;
    p->alpha = (float)alpha;
    if (Odd())
        p->colour_ramp = 3;
}

// ---------------------------------------------------------------------------------------
// Bubbles, splashes and blasts

constexpr Look kUnderwater = {
    .texture = Tex::kBubble, .size = Uni(1, 3), .alpha = Uni(100, 200), .die = Fix(5), .colour = Rgb(227, 251, 251),
    .kind = 2, .additive = 1, .offset = {Uni(-2, 2), Uni(-2, 2), Uni(0, 2)},
    .velocity = {Uni(-1, 1), Uni(-1, 1), Uni(0, 4)},
};

// Only water will do: at a point in air, in a solid or in another liquid nothing is made and
// nothing is reported.
void Underwater(const Look& look, const float point[3])
{
    if (R_SpawnersReady() && Contents(point) == LEAF_WATER)
        Make(look, point);
}

// All records share one velocity, colour and lifetime. They differ in their scale and, with a
// spread, in where they start.
void Blast(const float origin[3], const float velocity[3], int count, const float colour[3], int spread, float life)
{
    if (!R_SpawnersReady())
        return;
    const Look look = {
        .texture = Tex::kParticle, .size = Fix(1), .alpha = Fix(80), .die = Fix(life),
        .colour = Rgb(LowByte(colour[0]), LowByte(colour[1]), LowByte(colour[2])), .additive = 1,
        .velocity = {Fix(velocity[0]), Fix(velocity[1]), Fix(velocity[2])},
        .scale = {AddMsk(1, 31), AddMsk(1, 31), AddMsk(1, 31)},
    };
    for (int n = 0; n < count; n++) {
        Particle* p = Make(look, origin);
        if (!p)
            return;
        // The test for zero is needed because the mask would be -1, which keeps every bit of the
        // random number and would fling the record far away. A spread of 8 gives mask 15 and moves
        // of -8 to 7. Spreads that are not powers of two leave gaps in the range.
        if (spread != 0)
            for (float& o : p->origin)
                o += (float)((R() & (2 * spread - 1)) - spread);
    }
}

// ---------------------------------------------------------------------------------------
// Lines, streaks and rings: one frame or a few

constexpr Look kLine = {
    .texture = Tex::kBParticle, .size = Fix(1), .alpha = Fix(255), .die = Fix(0.01f), .colour = Rgb(255, 0, 0),
    .bounce = 1, .additive = 1, .shape = 4,
};

// count records of the look from start to end.
Particle* Segment(const Look& look, const float start[3], const float end[3], int count)
{
    if (!R_SpawnersReady())
        return nullptr;
    // Stays null if count is zero or less, so a caller cannot tell that case from a failed record.
    Particle* p = nullptr;
    for (int n = 0; n < count; n++) {
        // Each record covers the whole stretch, with its own start and end, so several of them lie
        // over one another instead of being strung out along the line.
        p = Make(look, start);
        if (!p)
            return nullptr;
        for (int i = 0; i < 3; i++)
            p->second_point[i] = end[i];
    }
    return p;
}

}  // namespace

void R_FireEmitter(const float origin[3], float scale) { Emit(kFire, origin, scale); }
void R_FlameEmitter(const float origin[3], float scale) { Emit(kFlame, origin, scale); }
void R_RingEmitter(const float origin[3], float scale) { Emit(kRing, origin, scale); }
void R_RingEmitterSized(const float origin[3], float size) { Emit(kRingSized, origin, size); }
// Sets the kind after the emission, one of two values at random for each call. The record is
// returned for further changes, or null if none was made.
Particle* R_SmokeColumnEmitter(const float origin[3], float scale)
{
    Particle* p = Emit(kSmokeColumn, origin, scale);
    if (p)
        p->kind = Odd() ? 0x100000 : 0;
    return p;
}

void R_LavaFireEmitter(const float origin[3], float scale)
{
    Particle* p = Emit(kLavaFire, origin, scale);
    // One in eight becomes a bubble.
    if (p && (R() & 7) == 7) {
        // Turns the finished fire record into a bubble in place. What is not set here stays:
        // position, rising velocity, lifetime, the additive flag and the lava fire colour.
        p->texture = particle_textures.bubble;
        p->size = 3;
        p->alpha = 3;
        p->bounce = 1;
        p->kind = 2;
    }
}

void R_SkySnow(const float point[3]) { One(kSkySnow, point); }
Particle* R_SkyRain(const float point[3]) { return One(kSkyRain, point); }
Particle* R_SkyDrip(const float point[3]) { return One(kSkyDrip, point); }
Particle* R_DripParticle(const float point[3]) { return One(kDrip, point); }

void R_SmokeSubPuff(const float point[3], int alpha) { SubPuff(kSubPuff, point, alpha); }

// Differs from the smoke puff in its texture alone. Colour range, drift and the chance of ramp 3
// are shared through kSubPuff and SubPuff.
void R_SlimeSmoke(const float point[3], int alpha)
{
    static constexpr Look kSlime = [] {
        Look l = kSubPuff;
        l.texture = Tex::kSmoke;
        return l;
    }();
    SubPuff(kSlime, point, alpha);
}

// The soot takes over the velocity it is given, with a small random change so that a trail of it
// spreads out.
void R_SootSubParticle(const float point[3], const float velocity[3])
{
    static constexpr Look kSoot = {
        .texture = Tex::kBParticle, .size = Uni(0.5f, 3), .alpha = Fix(120), .die = Fix(25),
        .colour = Pal(Uni(64, 72), 0.2f), .kind = 0x200, .bounce = 1,
        .offset = {Uni(-3, 3), Uni(-3, 3), Uni(-3, 3)}, .spin_rate = Uni(0, 255),
    };
    Particle* p = One(kSoot, point);
    if (!p)
        return;
    // The change on x and y is a whole number from -2 to 1, while z gets any fraction between -3
    // and 3.
    p->velocity[0] = velocity[0] + (float)((R() & 3) - 2);
    p->velocity[1] = velocity[1] + (float)((R() & 3) - 2);
    p->velocity[2] = velocity[2] + U(-3, 3);
}

void R_GreenGlowSub(const float point[3]) { One(kGreenGlow, point); }
void R_BlueGlowSub(const float point[3]) { One(kBlueGlow, point); }

Particle* R_GreenGlow(const float point[3])
{
    // The same glow as R_GreenGlowSub with ramp 7 added, the ramp that R_ColourParticleEffect also
    // gives its records for colour 20.
    static constexpr Look kLasting = [] {
        Look l = kGreenGlow;
        l.ramp = 7;
        return l;
    }();
    return One(kLasting, point);
}

// Has the colour and motion of kBlueGlow but starts almost transparent, at alpha 10, and lives for
// 1 instead of 5.
Particle* R_BlueSpark(const float point[3])
{
    static constexpr Look kSpark = {
        .texture = Tex::kParticle, .size = Uni(1, 4), .alpha = Fix(10), .die = Fix(1), .colour = Rgb(90, 90, 250),
        .kind = 0x20000, .ramp = 8, .additive = 1, .velocity = {Uni(-5, 5), Uni(-5, 5), Uni(-5, 5)},
    };
    return One(kSpark, point);
}

void R_SparkleSubParticle(const float point[3], int alpha)
{
    static constexpr Look kSparkle = {
        .texture = Tex::kParticle, .size = Fix(3), .die = Fix(5), .colour = Rgb(227, 251, 251), .kind = 1,
        .additive = 1, .velocity = {Uni(-1, 1), Uni(-1, 1), Uni(-1, 1)},
    };
    // The look has no alpha, so the argument supplies it.
    if (Particle* p = One(kSparkle, point))
        p->alpha = (float)alpha;
}

// With a spread of 28 this is a single record of the fire in R_ExplosionParticles. The look is
// built on each call because size and velocity depend on the arguments.
void R_FireSpark(const float point[3], int spread, int size)
{
    const float s = (float)spread;
    const Look spark = {
        .texture = Tex::kParticle, .size = Fix((float)size), .alpha = Fix(128), .die = Fix(5),
        .colour = Rgb(227, 151, 79), .kind = 0x4000, .additive = 1, .offset = {Fix(0), Fix(0), Fix(4)},
        .velocity = {Uni(-s, s), Uni(-s, s), Uni(-s, s)},
    };
    One(spark, point);
}

void R_RedSmoke(const float point[3])
{
    // The clouds are scattered from -63 to 64 units on each axis and have no velocity, so they
    // appear around the point without spreading from it.
    static constexpr Look kRed = {
        .texture = Tex::kSmoke, .size = AddMsk(12, 31), .alpha = AddMsk(8, 31), .die = Fix(8),
        .colour = Rgb(255, 100, 110), .kind = 0x4000, .bounce = 1,
        .offset = {Msk(127, -63), Msk(127, -63), Msk(127, -63)},
    };
    One(kRed, point);
}

void R_StaticFogParticles(const float point[3])
{
    // The scatter is flat: -32 to 31 units on x and y and none in height. Alpha is 31 at most, so
    // the fog builds up from many faint puffs over repeated calls.
    static constexpr Look kFog = {
        .texture = Tex::kSmoke, .size = Msk(7), .alpha = Msk(31), .die = Fix(20), .colour = Grey(255),
        .additive = 1, .offset = {Msk(63, -32), Msk(63, -32), Fix(0)}, .scale = {Msk(127), Msk(127), Fix(0)},
    };
    Several(kFog, point, 6);
}

void R_UnderwaterBubble(const float point[3]) { Underwater(kUnderwater, point); }

// The water test and the motion are those of R_UnderwaterBubble. Only the texture is changed, so
// the blood keeps the bubble's pale colour.
void R_UnderwaterBlood(const float point[3])
{
    static constexpr Look kBlood = [] {
        Look l = kUnderwater;
        l.texture = Tex::kBlood;
        return l;
    }();
    Underwater(kBlood, point);
}

void R_RainSplash(const float point[3])
{
    // The offsets run from 0 to 4, so the splash lies to the positive side of the point and never
    // below it. The z velocity of -4 to 11 is mostly upwards.
    static constexpr Look kSplash = {
        .texture = Tex::kSmoke, .size = Uni(2, 6), .alpha = Msk(0x20, 10), .die = Fix(16),
        .colour = Rgb(120, 150, 130), .kind = 0x10000, .bounce = 1,
        .offset = {Uni(0, 4), Uni(0, 4), Uni(0, 4)}, .velocity = {Msk(7, -4), Msk(7, -4), Msk(15, -4)},
    };
    Several(kSplash, point, 8);
}

// The same blast as R_ParticleBlastTimed with the lifetime fixed at 15.
void R_ParticleBlastParticles(const float origin[3], const float velocity[3], int count, const float colour[3],
                              int spread)
{
    Blast(origin, velocity, count, colour, spread, 15);
}

void R_ParticleBlastTimed(const float origin[3], const float velocity[3], int count, const float colour[3],
                          int spread, int life)
{
    Blast(origin, velocity, count, colour, spread, (float)life);
}

// Lays three records over the same stretch. Each makes its own random choices of texture, size and
// colour, which keeps the arc uneven. It lives for 0.01, so a lasting arc needs a call every
// frame.
void R_ZingArc(const float start[3], const float end[3])
{
    static constexpr Look kArc = {
        .texture = Tex::kPick4, .size = Uni(4, 6), .alpha = Fix(255), .die = Fix(0.01f),
        .colour = Choice(Rgb(79, 151, 227), Grey(255)), .ramp = 17, .bounce = 1, .additive = 1, .shape = 1,
    };
    Segment(kArc, start, end, 3);
}

// Three identical streaks on top of each other, which as additive records brighten one another.
// They live ten times as long as the arc.
void R_WhiteStreaks(const float start[3], const float end[3])
{
    static constexpr Look kStreak = {
        .texture = Tex::kBParticle, .size = Fix(1), .alpha = Fix(255), .die = Fix(0.1f), .colour = Grey(255),
        .bounce = 1, .additive = 1, .shape = 1,
    };
    Segment(kStreak, start, end, 3);
}

void R_DebugLine(const float start[3], const float end[3]) { Segment(kLine, start, end, 1); }

// Makes the red line of R_DebugLine and then recolours it. One record is asked for, so the one
// that comes back is the whole line.
Particle* R_ColouredLine(const float start[3], const float end[3], const float colour[3])
{
    Particle* p = Segment(kLine, start, end, 1);
    if (p)
        p->red = LowByte(colour[0]), p->green = LowByte(colour[1]), p->blue = LowByte(colour[2]);
    return p;
}

// Three circles on the same point that differ only in their size, from 4 to 6, and have no
// velocity.
void R_RingSparks(const float point[3])
{
    static constexpr Look kRing = {
        .texture = Tex::kCircle, .size = Uni(4, 6), .alpha = Fix(255), .die = Fix(0.1f), .colour = Grey(255),
        .bounce = 1, .additive = 1,
    };
    Several(kRing, point, 3);
}
