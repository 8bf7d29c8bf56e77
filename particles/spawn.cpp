// The spawners' shared routines: drawing a Look into a record, the texture and colour
// choices, media, the liquid bubble and the conversions of outside values.
#include "particles/spawn.h"

#include <climits>
#include <cmath>

#include "client/client.h"
#include "core/sys.h"
#include "models/brush.h"
#include "models/model.h"
#include "render/render.h"

namespace fx {

int R()
{
    return Sys_Random();
}

bool Odd()
{
    return Sys_Random() & 1;
}

float U(float a, float b)
{
    return a + CL_RandomUpTo(b - a);
}

float Now()
{
    return (float)cl.time;
}

float DieIn(float seconds)
{
    return (float)(cl.time + seconds);
}

// Every op but kFixed draws, and the raw integer is masked or reduced before it is scaled. Msk(3,
// 1) with r = 6 gives (6 & 3) x 1 + 1 = 3, so its range is 1 to 4. For kMod the mask field is the
// divisor and must not be 0.
float Rnd::operator()() const
{
    switch (op) {
    case kFixed:
        return add;
    case kMask:
        return (float)(Sys_Random() & mask) * mul + add;
    case kAddMask:
        return (float)((Sys_Random() + pre) & mask) * mul + add;
    // The difference may be negative, but the AND with a non-negative mask brings it back to 0 ..
    // mask: pre 3, mask 7 and r = 5 give -2 & 7 = 6.
    case kSubMask:
        return (float)((pre - Sys_Random()) & mask) * mul + add;
    case kMod:
        return (float)(Sys_Random() % mask) * mul + add;
    case kUniform:
        return add + CL_RandomUpTo(mul);
    }
    return add;
}

int ToInt(float v)
{
    // The test is written as a negation so that NaN, which fails both comparisons, takes this
    // branch and ends as 0. (float)INT_MAX rounds up to 2147483648, so the strict comparison lets
    // through only floats whose truncation fits an int.
    if (!(v > (float)INT_MIN && v < (float)INT_MAX))
        return v > 0 ? INT_MAX : v < 0 ? INT_MIN : 0;
    return (int)v;
}

uint8_t LowByte(float v)
{
    if (!std::isfinite(v))
        return 0;
    // fmod brings the value within -255 .. 255 before the cast, so a huge float cannot overflow
    // the int. It keeps the sign, and the AND then wraps negatives: -300 becomes -44, then 212.
    return (uint8_t)((int)std::fmod(std::trunc(v), 256.0f) & 255);
}

void PaletteColour(Particle* p, int entry, float dim)
{
    entry = entry < 0 ? 0 : entry > 255 ? 255 : entry;
    // The entry is read as bytes in memory order, red first, the same order in which
    // Draw_TranslatedPlayerPic uploads these entries as GL_RGBA.
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(&palette_rgba_table[entry]);
    // The product must stay within a byte, so dim belongs between 0 and 1: 0.5 of 227 is stored as
    // 113.
    p->red = (uint8_t)(dim * rgba[0]);
    p->green = (uint8_t)(dim * rgba[1]);
    p->blue = (uint8_t)(dim * rgba[2]);
}

namespace {

void SetRgb(Particle* p, const uint8_t rgb[3])
{
    p->red = rgb[0], p->green = rgb[1], p->blue = rgb[2];
}

// A drawn colour byte: truncated, held to 0 .. 255.
uint8_t Byte(float v)
{
    const int i = ToInt(v);
    return (uint8_t)(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

// The mode decides how many draws are taken: none for kRgb, one for kChoice, one to three for the
// fire modes. Changing a look's mode therefore shifts every later draw of the same record.
void Paint(Particle* p, const Colour& c)
{
    static const uint8_t kOrange[3] = {227, 151, 79}, kBlue[3] = {79, 151, 227}, kBrown[3] = {177, 105, 29};
    static const uint8_t kLavaBlue[3] = {70, 151, 227}, kLavaBrown[3] = {186, 105, 29};
    switch (c.mode) {
    case Colour::kRgb:
        SetRgb(p, c.rgb);
        break;
    case Colour::kChoice:
        SetRgb(p, Odd() ? c.rgb : c.even);
        break;
    case Colour::kPalette:
        PaletteColour(p, ToInt(c.value[0]()), c.dim);
        break;
    case Colour::kFire:
    case Colour::kLavaFire: {
        const bool lava = c.mode == Colour::kLavaFire;
        // With odd and even equally likely this gives orange 1/2, blue 1/8 and brown 3/8. The &&
        // stops at an even value, so the third draw is made only after an odd second one.
        if (Odd())
            SetRgb(p, kOrange);
        else if (Odd() && Odd())
            SetRgb(p, lava ? kLavaBlue : kBlue);
        else
            SetRgb(p, lava ? kLavaBrown : kBrown);
        break;
    }
    case Colour::kEach:
        p->red = Byte(c.value[0]());
        p->green = Byte(c.value[1]());
        p->blue = Byte(c.value[2]());
        break;
    }
}

int FlameKind()
{
    return Odd() ? 0x4000 : 0x8000;
}

int Texture(Tex t)
{
    const ParticleTextures& s = particle_textures;
    switch (t) {
    case Tex::kNone: return 0;
    case Tex::kParticle: return s.particle;
    case Tex::kBParticle: return s.bparticle;
    case Tex::kFlare: return s.flare;
    case Tex::kBubble: return s.bubble;
    case Tex::kBlood: return s.blood;
    case Tex::kFGlow: return s.fglow;
    case Tex::kFocus: return s.focus;
    case Tex::kBolt: return s.bolt;
    case Tex::kFlama: return s.flama;
    case Tex::kCircle: return s.circle;
    case Tex::kRain: return s.rain;
    case Tex::kFire: return s.fire;
    case Tex::kSmoke1: return s.smoke1;
    case Tex::kSmoke2: return s.smoke2;
    case Tex::kSmoke3: return s.smoke3;
    case Tex::kSmoke: return R_RandomParticleTexture(5);
    case Tex::kPick1: return R_RandomParticleTexture(1);
    case Tex::kPick2: return R_RandomParticleTexture(2);
    case Tex::kPick3: return R_RandomParticleTexture(3);
    case Tex::kPick4: return R_RandomParticleTexture(4);
    case Tex::kPick6: return R_RandomParticleTexture(6);
    case Tex::kPick7: return R_RandomParticleTexture(7);
    case Tex::kSpark: return Odd() ? s.particle : s.flare;
    // All three draws are made and a later odd one overrides the earlier choice: particle comes up
    // 1/2 of the time, smoke3 1/4, smoke2 and smoke1 1/8 each.
    case Tex::kMist: {
        int texture = s.smoke1;
        if (Odd())
            texture = s.smoke2;
        if (Odd())
            texture = s.smoke3;
        if (Odd())
            texture = s.particle;
        return texture;
    }
    case Tex::kEmber: return Odd() ? s.smoke2 : s.smoke1;
    case Tex::kFireOrSmoke: return Odd() ? s.fire : s.smoke1;
    // The last draw is made on either path and wins when odd: flama 1/2, smoke1 1/4, fire and
    // smoke2 1/8 each.
    case Tex::kFlameMix: {
        int texture = s.smoke1;
        if (Odd())
            texture = Odd() ? s.fire : s.smoke2;
        return Odd() ? s.flama : texture;
    }
    case Tex::kShellSmoke: {
        int texture = s.smoke1;
        if (Odd())
            texture = s.smoke2;
        if (Odd())
            texture = s.particle;
        return texture;
    }
    }
    return s.particle;
}

// Each draw is a statement of its own, which fixes the order in which fields use up the generator;
// moving one changes the values the others get. Record fields that a Look does not have are left
// as they were.
void Fill(Particle* p, const Look& look, const float at[3])
{
    p->texture = Texture(look.texture);
    p->size = look.size();
    p->alpha = look.alpha();
    p->die_time = DieIn(look.die());
    Paint(p, look.colour);
    // kFlameKind is only a marker in the look; the record gets one of the two real kinds.
    p->kind = look.kind == kFlameKind ? FlameKind() : look.kind;
    p->colour_ramp = look.ramp;
    p->bounce = look.bounce;
    p->additive = look.additive;
    for (int i = 0; i < 3; i++)
        p->origin[i] = at[i] + look.offset[i]();
    for (int i = 0; i < 3; i++)
        p->velocity[i] = look.velocity[i]();
    for (int i = 0; i < 3; i++)
        p->scale[i] = look.scale[i]();
    p->alpha_cap = look.cap();
    p->spin_rate = ToInt(look.spin_rate());
    p->spin_step = ToInt(look.spin_step());
    p->shape = look.shape;
}

// The record is taken before anything is drawn for it, so an empty pool uses up none of the look's
// draws.
Particle* Make(const Look& look, const float at[3])
{
    Particle* p = R_AllocParticle();
    if (p)
        Fill(p, look, at);
    return p;
}

int Contents(const float at[3])
{
    return Mod_PointInLeaf(at, cl.world_model)->contents;
}

bool IsAir(int contents)
{
    return contents == LEAF_EMPTY || contents == LEAF_SOLID;
}

// Size, alpha, position, velocity and die time are not touched, so a record already filled keeps
// its motion and life.
void MakeBubble(Particle* p)
{
    p->texture = particle_textures.bubble;
    p->bounce = 0;
    p->red = p->green = 127;
    p->blue = 255;
    p->kind = 2;
    p->additive = 0;
}

Particle* LiquidBubble(const float at[3])
{
    static constexpr Look kBubble = {
        .texture = Tex::kBubble, .size = Msk(3, 1), .alpha = Fix(200), .die = Fix(10),
        .colour = Rgb(127, 127, 255), .kind = 2, .velocity = {Fix(0), Fix(0), Fix(20)},
    };
    return Make(kBubble, at);
}

// The factor is pi / 180. Positive pitch points down: pitch 90 gives z = -1, while pitch 0 with
// yaw 90 gives (0, 1, 0). The third angle is not read.
void Forward(const float angles[3], float out[3])
{
    const float pitch = angles[0] * 0.017453292f, yaw = angles[1] * 0.017453292f;
    out[0] = std::cos(pitch) * std::cos(yaw);
    out[1] = std::cos(pitch) * std::sin(yaw);
    out[2] = -std::sin(pitch);
}

}  // namespace fx
