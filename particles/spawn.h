// What the effect spawners share: a record described as data (a Look: each field a fixed
// value or a random draw), filled by one routine; the texture and colour choices the effects
// name; the medium at a point and the liquid bubble; the conversions of outside values.
//
// A spawner checks R_SpawnersReady first, takes its records one at a time and stops the
// whole effect at the first record the pool cannot give.
#pragma once

#include <cstdint>

#include "particles/particles.h"

namespace fx {

// A value drawn for each record: built from the generator's next value r as the op says,
// then times mul plus add (a uniform draw is add + random(mul)); kFixed draws nothing.
struct Rnd {
    enum Op : uint8_t { kFixed, kMask, kAddMask, kSubMask, kMod, kUniform };
    Op op = kFixed;
    int mask = 0;  // kMask: r & mask; kAddMask: (r + pre) & mask; kSubMask: (pre - r) & mask; kMod: r % mask
    int pre = 0;
    float mul = 0;
    float add = 0;
    float operator()() const;
};
constexpr Rnd Fix(float v) { return {Rnd::kFixed, 0, 0, 0, v}; }
// (r & mask) x mul + add
constexpr Rnd Msk(int mask, float add = 0, float mul = 1) { return {Rnd::kMask, mask, 0, mul, add}; }
// ((r + pre) & mask) x mul + add
constexpr Rnd AddMsk(int pre, int mask, float mul = 1, float add = 0) { return {Rnd::kAddMask, mask, pre, mul, add}; }
// ((pre - r) & mask) x mul + add
constexpr Rnd SubMsk(int pre, int mask, float mul = 1, float add = 0) { return {Rnd::kSubMask, mask, pre, mul, add}; }
// r % n + add
constexpr Rnd Mod(int n, float add) { return {Rnd::kMod, n, 0, 1, add}; }
// a + random(b - a)
constexpr Rnd Uni(float a, float b) { return {Rnd::kUniform, 0, 0, b - a, a}; }

// The textures the effects ask for: members of the texture set, the pickers, and the few
// choices of their own some effects make.
enum class Tex : uint8_t {
    kNone,
    kParticle, kBParticle, kFlare, kBubble, kBlood, kFGlow, kFocus, kBolt, kFlama, kCircle, kRain, kFire,
    kSmoke1, kSmoke2, kSmoke3,
    kSmoke,        // smoke1 + (r & 3), as picker class 5 gives it
    kPick1, kPick2, kPick3, kPick4, kPick6, kPick7,
    kSpark,        // particle when r is odd, else flare
    kMist,         // smoke1, then smoke2, smoke3 and particle each when the next r is odd
    kEmber,        // smoke2 when r is odd, else smoke1
    kFireOrSmoke,  // fire when r is odd, else smoke1
    kFlameMix,     // fire or smoke2 when r is odd (fire on the next odd), else smoke1; flama on a further odd
    kShellSmoke,   // smoke1, smoke2 when r is odd, particle when the next r is odd
};
int Texture(Tex t);

struct Colour {
    enum Mode : uint8_t { kRgb, kChoice, kPalette, kFire, kLavaFire, kEach };
    Mode mode = kRgb;
    uint8_t rgb[3] = {0, 0, 0};    // kRgb; kChoice: when r is odd
    uint8_t even[3] = {0, 0, 0};   // kChoice: when r is even
    Rnd value[3] = {};              // kPalette: value[0] the entry; kEach: one per byte
    float dim = 1;                  // kPalette: each byte times this, truncated
};
constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) { return {Colour::kRgb, {r, g, b}, {}, {}, 1}; }
constexpr Colour Grey(uint8_t v) { return Rgb(v, v, v); }
constexpr Colour Choice(Colour odd, Colour even)
{
    return {Colour::kChoice, {odd.rgb[0], odd.rgb[1], odd.rgb[2]}, {even.rgb[0], even.rgb[1], even.rgb[2]}, {}, 1};
}
constexpr Colour Pal(Rnd entry, float dim = 1) { return {Colour::kPalette, {}, {}, {entry, {}, {}}, dim}; }
constexpr Colour Each(Rnd r, Rnd g, Rnd b) { return {Colour::kEach, {}, {}, {r, g, b}, 1}; }
constexpr Colour Each(Rnd v) { return Each(v, v, v); }
// Orange when r is odd, else blue when two more r are odd, else brown.
constexpr Colour kFireColour = {Colour::kFire, {}, {}, {}, 1};
// The same draws with the lava fire's own blue and brown.
constexpr Colour kLavaFireColour = {Colour::kLavaFire, {}, {}, {}, 1};

// The flame kind: 0x4000 when r is odd, else 0x8000.
constexpr int kFlameKind = -1;

// One record's fields; a field left out is 0 (a record from the pool is all zero). Draws
// are made in the order of the fields.
struct Look {
    Tex texture = Tex::kNone;
    Rnd size = {}, alpha = {};
    Rnd die = {};  // seconds on from now
    Colour colour = {};
    int kind = 0;
    uint8_t ramp = 0;
    float bounce = 0;
    uint8_t additive = 0;
    Rnd offset[3] = {};  // added to the spawn point
    Rnd velocity[3] = {};
    Rnd scale[3] = {};
    Rnd cap = {};
    Rnd spin_rate = {}, spin_step = {};
    uint8_t shape = 0;
};

// A record filled from the look at the point, or null when the pool (or the message's share
// of it) has none left.
Particle* Make(const Look& look, const float at[3]);
// The look's fields on a record already taken, about the point.
void Fill(Particle* p, const Look& look, const float at[3]);
// The draws of a colour into the record.
void Paint(Particle* p, const Colour& c);
int FlameKind();

// The contents of the client world's leaf at the point; air is empty or solid.
int Contents(const float at[3]);
bool IsAir(int contents);
// The record turned into a bubble of the liquids: bubble texture, lavender, kind 2, no
// bounce, not additive.
void MakeBubble(Particle* p);
// The bubble the trails leave in a liquid, at the point: also its alpha, size, rise and life.
Particle* LiquidBubble(const float at[3]);

// The client time, and a die time that many seconds on.
float Now();
float DieIn(float seconds);
// The next value of the generator, and whether it is odd.
int R();
bool Odd();
// a + random(b - a).
float U(float a, float b);

// A float of an outside value as an int: truncated, NaN as 0, held to the int range.
int ToInt(float v);
// The low byte of trunc(v), for colours given as floats (300 gives 44, -1 gives 255; NaN
// and infinities give 0).
uint8_t LowByte(float v);
// A palette entry's red, green and blue, the entry held to 0 .. 255.
void PaletteColour(Particle* p, int entry, float dim = 1);
// The forward vector of pitch and yaw in degrees.
void Forward(const float angles[3], float out[3]);

}  // namespace fx
