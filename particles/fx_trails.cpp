// Trails behind moving things: the puff and fire trails spread over the distance an entity
// moved, the timed trails that an entity's trail time gates to one particle a hundredth of
// a second, the point and segment trails, the fading ring and bubble trails, the coloured
// bubble trail, the drifting smokes and the smoke puff. What a trail remembers between
// frames it keeps in the entity.
#include <cmath>
#include <initializer_list>

#include "client/client.h"
#include "core/mathlib.h"
#include "models/brush.h"
#include "particles/particles.h"
#include "particles/spawn.h"
#include "render/render.h"

using namespace fx;

namespace {

// Sky and lava silence the trails that look at the medium.
bool Silenced(int contents)
{
    return contents == LEAF_SKY || contents == LEAF_LAVA;
}

// ---------------------------------------------------------------------------------------
// Gates

enum class Gate : uint8_t {
    kNone,
    kTimed,    // emits while the trail time is below now, then sets it a hundredth on
    kClamped,  // the same, a trail time more than a second ahead first brought back
};

bool GateOpen(ClientEntity* e, Gate gate)
{
    const double now = cl.time;
    if (gate == Gate::kNone)
        return true;
    if (gate == Gate::kClamped && e->trail_time > now + 1)
        e->trail_time = (float)(now + 0.01);
    return e->trail_time < now;
}

void CloseGate(ClientEntity* e, Gate gate)
{
    if (gate != Gate::kNone)
        e->trail_time = (float)(cl.time + 0.01);
}

// ---------------------------------------------------------------------------------------
// The timed entity trails

enum class SizeRule : uint8_t {
    kLook,       // the look's size
    kFire,       // 40 (60 on a second odd r) when r is odd, else 25
    kSmallFire,  // 6, 8 or 5 with the fire size's odds
    kSmoke,      // 40 (60 on a second odd r) when r is odd, else 32
};

enum class Motion : uint8_t {
    kLook,         // the look's velocity
    kForward,      // the entity's forward vector times the speed
    kSwaying,      // forward times the speed, the yaw swaying with the clock
    kBackward,     // forward times -20 x ((r & 31) + 1)
};

struct Timed {
    Gate gate;
    Look look;  // placed about the entity's origin
    SizeRule size;
    Motion motion;
    float speed;
    bool smoke_alpha;   // 128 when r is odd, else 250
    bool multicolour;   // the fire colour, then when r is odd each byte (r + 10) & 0x81
    bool lowerable;     // the lowered flag puts it 2 under the entity (and, with a frame, makes it a big flame)
};

constexpr Rnd kDrift = Msk(3, -2);
constexpr Look kFlame = {
    .texture = Tex::kFireOrSmoke, .alpha = Fix(128), .die = Fix(20), .colour = kFireColour, .kind = kFlameKind,
    .bounce = 1, .additive = 1,
};
constexpr Look kFalling = {
    .alpha = Fix(128), .die = Fix(20), .colour = kFireColour, .kind = kFlameKind, .bounce = 1, .additive = 1,
    .velocity = {kDrift, kDrift, Msk(8, -200, -1)},
};
constexpr Look kGlow = {
    .texture = Tex::kParticle, .alpha = Fix(128), .kind = 0x4000, .additive = 1,
    .offset = {Fix(0), Fix(0), Fix(4)}, .velocity = {kDrift, kDrift, Fix(0)},
};

constexpr Look With(Look look, Tex texture, Rnd size, float die, Colour colour)
{
    look.texture = texture;
    look.size = size;
    look.die = Fix(die);
    look.colour = colour;
    return look;
}

constexpr Timed kFireSmokeTrail = {Gate::kClamped, kFlame, SizeRule::kFire, Motion::kForward, 160, false, false, false};
constexpr Timed kFireSmokeTrailSmall = {Gate::kClamped, kFlame, SizeRule::kSmallFire, Motion::kForward, 16, false, false, false};
constexpr Timed kMultiColourTrail = {
    Gate::kClamped,
    [] {
        Look l = kFlame;
        l.texture = Tex::kRain;
        l.kind = 0x2000;
        l.bounce = 0;
        return l;
    }(),
    SizeRule::kFire, Motion::kSwaying, 160, false, true, false};
constexpr Timed kBlueTrail = {
    Gate::kNone,
    {.texture = Tex::kParticle, .size = Msk(31, 7), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(79, 151, 227),
     .kind = kFlameKind, .additive = 1},
    SizeRule::kLook, Motion::kBackward, 0, false, false, false};
constexpr Timed kFlameTrail = {Gate::kClamped, With(kFalling, Tex::kPick1, {}, 20, kFireColour), SizeRule::kFire,
                               Motion::kLook, 0, false, false, false};
constexpr Timed kSmokeTrail = {Gate::kClamped,
                               With(kFalling, Tex::kSmoke, {}, 80, Choice(Grey(250), Rgb(79, 151, 227))),
                               SizeRule::kSmoke, Motion::kLook, 0, true, false, false};
constexpr Timed kSmokeTrailPoint = {Gate::kNone, kSmokeTrail.look, SizeRule::kSmoke, Motion::kLook, 0, true, false, false};
constexpr Timed kGlowFireTrail = {Gate::kClamped, With(kGlow, Tex::kParticle, Fix(90), 10, Rgb(227, 151, 79)),
                                  SizeRule::kLook, Motion::kLook, 0, false, false, true};
constexpr Timed kBlueGlowTrail = {Gate::kClamped, With(kGlow, Tex::kParticle, Fix(10), 5, Rgb(79, 151, 227)),
                                  SizeRule::kLook, Motion::kLook, 0, false, false, true};
constexpr Timed kFireTrail = {
    Gate::kNone,
    {.texture = Tex::kPick1, .size = Msk(7, 1), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(227, 151, 79),
     .kind = 0x4000, .additive = 1, .offset = {kDrift, kDrift, kDrift}, .velocity = {kDrift, kDrift, kDrift}},
    SizeRule::kLook, Motion::kLook, 0, false, false, true};

// 40, raised to 60 on a second odd r, when r is odd; else the smaller size.
float TwoStepSize(float small)
{
    if (!Odd())
        return small;
    return Odd() ? 60.0f : 40.0f;
}

// One particle of a timed trail about the point (the entity's origin, or the point a trail
// of a point is given).
void TimedTrail(const Timed& t, ClientEntity* e, const float at[3], int lowered = 0)
{
    if (!R_SpawnersReady() || (e && !GateOpen(e, t.gate)))
        return;
    Particle* p = Make(t.look, at);
    if (!p)
        return;
    switch (t.size) {
    case SizeRule::kLook:
        break;
    case SizeRule::kFire:
        p->size = TwoStepSize(25);
        break;
    case SizeRule::kSmallFire: {
        const float fire = TwoStepSize(25);
        p->size = fire == 60 ? 8.0f : fire == 40 ? 6.0f : 5.0f;
        break;
    }
    case SizeRule::kSmoke:
        p->size = TwoStepSize(32);
        break;
    }
    if (t.smoke_alpha)
        p->alpha = Odd() ? 128.0f : 250.0f;
    if (t.multicolour && Odd()) {
        p->red = (uint8_t)((R() + 10) & 0x81);
        p->green = (uint8_t)((R() + 10) & 0x81);
        p->blue = (uint8_t)((R() + 10) & 0x81);
    }
    if (t.motion != Motion::kLook && e) {
        float angles[3] = {e->angles[0], e->angles[1], e->angles[2]};
        float scale = t.speed;
        if (t.motion == Motion::kSwaying)
            angles[1] += 5 * std::sin(Angle_Mod((float)(100 * cl.time)) / 90 * (float)M_PI) / 0.017453292f;
        if (t.motion == Motion::kBackward) {
            p->scale[0] = p->scale[1] = (float)((R() & 1) + 1);
            scale = -20.0f * (float)((R() & 31) + 1);
        }
        float forward[3];
        Forward(angles, forward);
        for (int i = 0; i < 3; i++)
            p->velocity[i] = forward[i] * scale;
    }
    if (t.lowerable && lowered && e) {
        p->origin[2] = e->origin[2] - 2;
        if (e->frame) {
            p->size = 30;
            p->velocity[0] = (float)((R() & 7) - 4);
            p->velocity[1] = (float)((R() & 7) - 4);
            p->velocity[2] = 0;
            p->kind = 0x8000;
        }
    }
    if (e)
        CloseGate(e, t.gate);
}

// ---------------------------------------------------------------------------------------
// Point and segment trails

constexpr Look kBolt = {
    .texture = Tex::kBolt, .size = Fix(12), .alpha = Fix(200), .die = Fix(0.6f), .colour = Rgb(187, 115, 159),
    .kind = 0x10000, .additive = 1, .offset = {kDrift, kDrift, kDrift},
    .velocity = {Msk(15, -8), Msk(15, -8), Msk(15, -8)},
};
constexpr Look kBlood = {
    .texture = Tex::kBlood, .size = Fix(4), .alpha = Fix(200), .die = Fix(10), .colour = Pal(Msk(3, 68)),
    .kind = 0x10, .ramp = 6, .offset = {kDrift, kDrift, kDrift},
    .velocity = {Msk(15, -8), Msk(15, -8), Msk(15, -8)}, .spin_rate = Uni(0, 255),
};
constexpr Look kSpark = {
    .texture = Tex::kPick2, .size = Msk(3, 8), .alpha = Fix(200), .die = Fix(0.3f), .ramp = 9, .additive = 1,
};
constexpr Look kGlowSegment = {
    .texture = Tex::kParticle, .size = Msk(0xd), .alpha = Fix(180), .die = Fix(0.3f), .additive = 1,
};

// One particle of a point trail behind its plain gate; null when none was made.
Particle* PointTrail(const Look& look, ClientEntity* e, const float at[3])
{
    if (!R_SpawnersReady() || !e || !GateOpen(e, Gate::kTimed))
        return nullptr;
    Particle* p = Make(look, at);
    if (p)
        CloseGate(e, Gate::kTimed);
    return p;
}

// ---------------------------------------------------------------------------------------
// Fading trails

// One particle of a fading trail at the point: the look in air with the trail's strength as
// its alpha, a bubble in a liquid; the strength falls by 0.05 with each.
void FadingTrail(const Look& air, ClientEntity* e, const float at[3])
{
    if (!R_SpawnersReady() || !e || !(e->trail_life > 0))
        return;
    const int contents = Contents(at);
    if (Silenced(contents) || !GateOpen(e, Gate::kTimed))
        return;
    Particle* p = IsAir(contents) ? Make(air, at) : LiquidBubble(at);
    if (!p)
        return;
    if (IsAir(contents))
        p->alpha = e->trail_life * 28;
    CloseGate(e, Gate::kTimed);
    e->trail_life -= 0.05f;
}

// The look of the smoke puff, the bubble trails' smoke and the drifting smokes.
constexpr Look kBlackPuff = {
    .texture = Tex::kSmoke, .size = Fix(12), .alpha = Fix(230), .die = Fix(10), .colour = Grey(0), .kind = 0x20,
    .ramp = 4, .velocity = {Msk(15, -8), Msk(15, -8), Msk(31, 15)},
};

constexpr Look kDriftBase = {
    .texture = Tex::kSmoke, .die = Fix(10), .colour = Grey(127), .kind = 0x80000,
    .velocity = {Msk(15, -16, 2), Msk(15, -16, 2), Msk(15)},
};
constexpr Look Drift(Rnd alpha, Rnd size)
{
    Look l = kDriftBase;
    l.alpha = alpha;
    l.size = size;
    return l;
}

void DriftSmoke(const Look& look, const ClientEntity* e)
{
    if (R_SpawnersReady())
        Make(look, e->origin);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Puffs at points and the interpolated trails

void R_TrailPuff(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    const int contents = Contents(point);
    if (Silenced(contents))
        return;
    if (!IsAir(contents)) {
        LiquidBubble(point);
        return;
    }
    static constexpr Look kPuff = {
        .texture = Tex::kSmoke, .size = Fix(3), .alpha = Fix(250), .die = Fix(10), .colour = Grey(187), .kind = 1,
        .spin_rate = Uni(0, 180),
    };
    static constexpr Look kSpark = {
        .texture = Tex::kPick1, .size = Fix(11), .alpha = Fix(100), .die = Fix(0.1f), .colour = Grey(187),
        .kind = 0x4000, .additive = 1, .velocity = {Msk(15, -8), Msk(15, -8), Uni(0, 30)},
    };
    if (Make(kPuff, point))
        Make(kSpark, point);
}

void R_FireTrailPoint(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    static constexpr Look kFire = {
        .texture = Tex::kParticle, .size = Fix(10), .alpha = Fix(128), .die = Fix(5), .colour = Rgb(227, 151, 79),
        .kind = 0x4000, .additive = 1, .offset = {Fix(0), Fix(0), Fix(4)},
        .velocity = {Msk(3, -2), Msk(3, -2), Fix(0)}, .spin_step = Uni(-5, 5),
    };
    Make(kFire, point);
}

namespace {

// Puffs over the distance the entity moved since its previous relink: four between its two
// positions when it moved along every axis, else one at its origin. A trail starting afresh
// (the entity came back into an update) far from where it was begins at its origin.
void InterpolatedTrail(ClientEntity* e, void (*puff)(const float*), bool restart_when_fast)
{
    const int d = R_VectorDistanceSum(e->origin, e->trail_origin);
    const bool restart = e->trail_restart ? d > 10 || restart_when_fast : restart_when_fast && d > 10;
    e->trail_restart = 0;
    if (restart)
        for (int i = 0; i < 3; i++)
            e->trail_origin[i] = e->origin[i];
    const float* o = e->origin;
    const float* t = e->trail_origin;
    if (o[0] == t[0] || o[1] == t[1] || o[2] == t[2]) {
        puff(o);
        return;
    }
    float m[3], near_origin[3], near_trail[3];
    for (int i = 0; i < 3; i++) {
        m[i] = (o[i] + t[i]) / 2;
        near_origin[i] = (m[i] + o[i]) / 2;
        near_trail[i] = (m[i] + t[i]) / 2;
    }
    for (const float* at : {o, (const float*)m, (const float*)near_origin, (const float*)near_trail})
        puff(at);
}

}  // namespace

void R_EntityPuffTrail(ClientEntity* entity)
{
    if (!R_SpawnersReady() || !entity)
        return;
    R_AddWhiteFlare(entity->origin, 100, 0, 20);
    InterpolatedTrail(entity, R_TrailPuff, false);
}

void R_EntityFireTrail(ClientEntity* entity)
{
    if (!R_SpawnersReady() || !entity)
        return;
    InterpolatedTrail(entity, R_FireTrailPoint, true);
}

// ---------------------------------------------------------------------------------------
// Timed trails

void R_FireSmokeTrail(ClientEntity* entity) { TimedTrail(kFireSmokeTrail, entity, entity->origin); }
void R_FireSmokeTrailSmall(ClientEntity* entity) { TimedTrail(kFireSmokeTrailSmall, entity, entity->origin); }
void R_MultiColourTrail(ClientEntity* entity) { TimedTrail(kMultiColourTrail, entity, entity->origin); }
void R_BlueTrail(ClientEntity* entity) { TimedTrail(kBlueTrail, entity, entity->origin); }
void R_FlameTrail(ClientEntity* entity) { TimedTrail(kFlameTrail, entity, entity->origin); }
void R_SmokeTrail(ClientEntity* entity) { TimedTrail(kSmokeTrail, entity, entity->origin); }
void R_SmokeTrailPoint(const float point[3]) { TimedTrail(kSmokeTrailPoint, nullptr, point); }
void R_GlowFireTrail(ClientEntity* entity, int lowered) { TimedTrail(kGlowFireTrail, entity, entity->origin, lowered); }
void R_BlueGlowTrail(ClientEntity* entity, int lowered) { TimedTrail(kBlueGlowTrail, entity, entity->origin, lowered); }
void R_FireTrail(ClientEntity* entity, int lowered) { TimedTrail(kFireTrail, entity, entity->origin, lowered); }

// ---------------------------------------------------------------------------------------
// Point and segment trails

void R_BoltTrail(const float point[3], ClientEntity* entity) { PointTrail(kBolt, entity, point); }
void R_BloodTrail(const float point[3], ClientEntity* entity) { PointTrail(kBlood, entity, point); }

void R_SparkTrail(const float start[3], const float end[3], ClientEntity* entity, int palette_index)
{
    Particle* p = PointTrail(kSpark, entity, start);
    if (!p)
        return;
    PaletteColour(p, palette_index);
    const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const float side = Odd() ? 5.0f : -5.0f;
    p->velocity[0] = -side * d[1];
    p->velocity[1] = side * d[0];
    p->velocity[2] = d[2];
}

void R_GlowTrail(const float start[3], const float end[3], ClientEntity* entity, int palette_index)
{
    const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        return;
    Particle* p = PointTrail(kGlowSegment, entity, start);
    if (!p)
        return;
    PaletteColour(p, palette_index);
    if (CL_RandomUpTo(100) < 50)
        p->colour_ramp = 7;
    for (int i = 0; i < 3; i++)
        p->velocity[i] = d[i] * 10;
}

// ---------------------------------------------------------------------------------------
// Fading trails and the coloured bubble trail

void R_RingTrail(const float point[3], ClientEntity* entity)
{
    static constexpr Look kRing = {
        .texture = Tex::kCircle, .size = Fix(2), .die = Fix(10), .colour = Grey(187), .kind = 0x20000,
    };
    FadingTrail(kRing, entity, point);
}

void R_BubbleTrail(const float point[3], ClientEntity* entity, int variant)
{
    static constexpr Look kSmoke = [] {
        Look l = kBlackPuff;
        l.ramp = 3;
        return l;
    }();
    static constexpr Look kRising = [] {
        Look l = kSmoke;
        l.kind = 0x100;
        return l;
    }();
    FadingTrail(variant == 1 ? kRising : kSmoke, entity, point);
}

void R_ColouredBubbleTrail(float start[3], const float end[3], ClientEntity* entity)
{
    if (!R_SpawnersReady() || !entity || !(entity->trail_life > 0))
        return;
    const int contents = Contents(start);
    if (Silenced(contents))
        return;
    float dir[3] = {start[0] - end[0], start[1] - end[1], start[2] - end[2]};
    Vec_Normalize(dir);
    // One puff for each whole number below 3 x the frame's seconds: one a frame, none while
    // the clock stands.
    const float reach = 3 * R_SpawnerFrameSeconds();
    const uint8_t grey = LowByte(cl_grenclassic.value);
    static constexpr Look kPuff = {
        .texture = Tex::kSmoke, .size = Fix(8), .alpha = Fix(250), .die = Fix(10), .kind = 1, .bounce = 1,
        .velocity = {Msk(15, -8), Msk(15, -8), Msk(31, -7)}, .cap = Fix(20),
    };
    for (int n = 0; (float)n < reach; n++) {
        for (int i = 0; i < 3; i++)
            start[i] += U(1, 3) * dir[i];
        if (!IsAir(contents)) {
            if (!LiquidBubble(start))
                return;
            continue;
        }
        Particle* p = Make(kPuff, start);
        if (!p)
            return;
        p->red = p->green = p->blue = grey;
        if (entity->effect_code == 48) {
            if (Odd())
                p->scale[0] = 1, p->scale[1] = 60, p->scale[2] = 1;
            else if (Odd())
                p->scale[0] = 60;
            else
                p->scale[2] = 60;
            p->kind = 0x200000;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Drifting smokes and the smoke puff

void R_DriftSmokeLarge(ClientEntity* entity)
{
    static constexpr Look kLarge = Drift(Msk(63), AddMsk(16, 31));
    DriftSmoke(kLarge, entity);
}

void R_DriftSmoke(ClientEntity* entity)
{
    static constexpr Look kSmall = [] {
        Look l = Drift(Msk(63), AddMsk(1, 7));
        l.scale[0] = l.scale[1] = AddMsk(12, 3);
        l.scale[2] = Fix(1);
        return l;
    }();
    DriftSmoke(kSmall, entity);
}

void R_DriftSmokeDense(ClientEntity* entity)
{
    static constexpr Look kDense = Drift(Msk(127), Msk(31));
    DriftSmoke(kDense, entity);
}

void R_SmokeBubblePuff(const float point[3])
{
    if (!R_SpawnersReady())
        return;
    const int contents = Contents(point);
    if (Silenced(contents))
        return;
    if (IsAir(contents))
        Make(kBlackPuff, point);
    else
        LiquidBubble(point);
}
