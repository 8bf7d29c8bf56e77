// The automatic model effects: fires, smoke, sparks, lights, flares, lasers, flies and
// footsteps that a model carries by its effect kind or by the switches of its model script,
// for every kind of entity drawn. Each row of the table runs when its switch is set or the
// model has its kind, in the table's order.
#include <GL/gl.h>

#include <cmath>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

// The basis of the chances in this file: comparing 100 times this value with 4 passes about 4
// times in 100. The highest random value gives exactly 1, so code that scales it must accept both
// ends.
float R_RandomUnit()
{
    return (float)Sys_Random() / (float)SYS_RANDOM_MAX;
}

namespace {

void Offset(const float* origin, float x, float y, float z, float* out)
{
    out[0] = origin[0] + x;
    out[1] = origin[1] + y;
    out[2] = origin[2] + z;
}

void Flare(const float* at, float size, float alpha, float red, float green, float blue)
{
    R_AddFlare(at, size, 0, alpha, red, green, blue);
}

// A light of the entity's own (one per entity record, reused every frame).
void Light(const ClientEntity* e, const float* at, float radius, float seconds, float decay, float red = 1,
           float green = 1, float blue = 1)
{
    // The light is looked up by the record's key, so two effects of one entity write to the same
    // light and the later row of the table wins.
    DynamicLight* light = CL_GetDynamicLight(R_EntityLightKey(e));
    for (int i = 0; i < 3; i++)
        light->origin[i] = at[i];
    light->radius = radius;
    // Renewed at each drawing; once the entity is no longer drawn, the light lasts for the given
    // seconds at most, shrinking by its decay.
    light->die_time = (float)cl.time + seconds;
    light->decay = decay;
    light->colour[0] = red, light->colour[1] = green, light->colour[2] = blue;
}

// The normalised forward vector of the entity's angles, its z turned over: where spikes and
// laser beams go.
void Heading(const ClientEntity* e, float* out)
{
    float forward[3], right[3], up[3];
    Angle_Vectors(e->angles, forward, right, up);
    Vec_Normalize(forward);
    out[0] = forward[0], out[1] = forward[1], out[2] = -forward[2];
}

// The trail and glow stay at the entity while two sparks are scattered around it. The first falls
// within 9 units sideways and from 10 below to 13 above, with a last argument of 6 to 16.
void FireLump(ClientEntity* e)
{
    R_FireTrail(e, 1);
    float p[3];
    Offset(e->origin, 18 * R_RandomUnit() - 9, 18 * R_RandomUnit() - 9, 23 * R_RandomUnit() - 10, p);
    R_FireSpark(p, 0, (int)(6 + 10 * R_RandomUnit()));
    Offset(e->origin, 12 * R_RandomUnit() - 6, 12 * R_RandomUnit() - 6, 12 * R_RandomUnit() - 6, p);
    R_FireSpark(p, 0, (int)(6 + 4 * R_RandomUnit()));
    R_AddFlareTextured(e->origin, 40, 0, 10, 199, 139, 139, R_RandomParticleTexture(1));
    Offset(e->origin, 0, 0, 4, p);
    Flare(p, 60, 80, 150, 0, 0);
}

void MissileSparks(ClientEntity* e)
{
    static const float down[3] = {0, 0, -1};
    // Adds the sparks at settings above 2, whichever switch or kind asked for them.
    if (extra_fx.value > 2)
        R_GunShotParticles(e->origin, down);
}

void FireLamp(ClientEntity* e)
{
    R_FireTrail(e, 0);
    float p[3];
    // Passes about 1.6 times in 100 drawings; the burst below passes about once in 100.
    if (250 * R_RandomUnit() > 246) {
        Offset(e->origin, 0, 0, 4, p);
        R_SmokeBubblePuff(p);
    }
    if (400 * R_RandomUnit() < 4) {
        static const float up[3] = {0, 0, 4};
        R_GunShotParticles(e->origin, up);
    }
    Flare(e->origin, 28, 90, 250, 0, 0);
    Offset(e->origin, 0, 0, 10, p);
    Flare(p, 90, 50, 245, 210, 65);
}

void BlueFire2(ClientEntity* e)
{
    // The lowest random bit lets about half of the drawings through, which thins the trail that
    // BlueFire leaves in full.
    if (Sys_Random() & 1)
        R_BlueGlowTrail(e, 1);
}
void BlueFire(ClientEntity* e) { R_BlueGlowTrail(e, 1); }
void DowFire(ClientEntity* e) { R_FireSmokeTrail(e); }
void EngineFire2(ClientEntity* e) { R_FlameTrail(e); }
void BigFire(ClientEntity* e) { R_GlowFireTrail(e, 1); }
void FogMaker(ClientEntity* e) { R_SmokeWisp(e->origin); }
void FogMakerLite(ClientEntity* e) { R_SteamGrid(e->origin); }
void Waterfall(ClientEntity* e) { R_SmokeTrail(e); }
void SparkShower(ClientEntity* e)
{
    static const float down[3] = {0, 0, -1};
    R_GunShotParticles(e->origin, down);
}
void AlienBlood(ClientEntity* e) { R_GreenGlow(e->origin); }
void BoltSparks(ClientEntity* e)
{
    if (100 * R_RandomUnit() < 4)
        R_BlueSpark(e->origin);
}
void SunFlash(ClientEntity* e) { R_FocusSparkFlash(e->origin); }

void Laser(ClientEntity* e)
{
    float p[3];
    // Shakes the small flare by up to 2 units on each axis at every drawing, while the larger one
    // stays fixed on the origin.
    Offset(e->origin, 4 * R_RandomUnit() - 2, 4 * R_RandomUnit() - 2, 4 * R_RandomUnit() - 2, p);
    Flare(p, 6, 90, 255, 100, 100);
    Flare(e->origin, 18, 90, 250, 0, 0);
    R_FocusSparksBrief(e->origin);
    R_ZingSparkles(e->origin);
}

void Spike(ClientEntity* e)
{
    // About one drawing in two hundred gets past this test; the streaks then reach 425 units along
    // the heading.
    if (1000 * R_RandomUnit() >= 5)
        return;
    float heading[3], end[3];
    Heading(e, heading);
    for (int i = 0; i < 3; i++)
        end[i] = e->origin[i] + 425 * heading[i];
    R_WhiteStreaks(e->origin, end);
}

// A fluorescent tube: when a ceiling is within 33 units above, glows stacked below it and a
// light; always a glow at the entity. Kind 39 has all its parts whatever r_autofluor says.
void FluorescentLight(ClientEntity* e, int kind)
{
    const bool all = kind == 39;
    const float fluor = r_autofluor.value;
    float above[3], ceiling[3];
    Offset(e->origin, 0, 0, 33, above);
    const float fraction = Chase_TraceLine(e->origin, above, ceiling, nullptr);
    // The cast cuts any fraction below 1 down to 0, so this asks whether the trace was stopped
    // before its full 33 units.
    if ((int)fraction != 1) {
        if (kind == 21 && 100 * R_RandomUnit() < 2) {
            static const float gunshot[3] = {0, 0, 10};
            R_GunShotParticles(ceiling, gunshot);
        }
        // The parts hang 1, 6, 16 and 31 units below the ceiling. Each subtraction runs even when
        // its flare is switched off, so the lower parts keep their places at every setting.
        float p[3] = {ceiling[0], ceiling[1], ceiling[2] - 1};
        Flare(p, 70 + 20 * R_RandomUnit(), 125, 100, 100, 255);
        p[2] -= 5;
        if (fluor > 1 || all)
            Flare(p, 170 + 120 * R_RandomUnit(), 25, 120, 120, 225);
        p[2] -= 10;
        if (fluor > 2 || all)
            Flare(p, 290 + 110 * R_RandomUnit(), 115, 250, 180, 105);
        p[2] -= 15;
        // The dynamic light is the last part to be added, at settings above 3, and mod_tenebrae or
        // kind 39 brings it in at lower ones. Kind 39 also gives it 33 seconds of life instead of
        // 13.
        if (fluor > 3 || mod_tenebrae.value || all)
            Light(e, p, 300, all ? 33 : 13, 200);
    }
    if (fluor > 1 || all)
        Flare(e->origin, 50 + 50 * R_RandomUnit(), 10, 200, 200, 240);
    Flare(e->origin, 100 + 100 * R_RandomUnit(), 5, 200, 200, 240);
}

void Lux(ClientEntity* e)
{
    // Setting r_autofluor to 0 turns this tube off altogether, the glow at the entity included;
    // Glare does not ask it.
    if (r_autofluor.value)
        FluorescentLight(e, 21);
}
void Glare(ClientEntity* e) { FluorescentLight(e, 39); }

// The fixed tube: its glows stacked under the ceiling point in the same steps, whether or
// not a ceiling was found.
void FixedFluorescentLight(ClientEntity* e)
{
    float above[3], p[3];
    Offset(e->origin, 0, 0, 33, above);
    Chase_TraceLine(e->origin, above, p, nullptr);
    // The same steps of 1, 5, 10 and 15 as above, but with fixed sizes, so this tube does not
    // flicker.
    p[2] -= 1;
    Flare(p, 40, 125, 100, 100, 155);
    p[2] -= 5;
    Flare(p, 100, 25, 120, 120, 125);
    p[2] -= 10;
    Flare(p, 200, 90, 150, 180, 105);
    p[2] -= 15;
    Light(e, p, 250, 33, 200);
    Flare(e->origin, 45, 10, 200, 200, 210);
    Flare(e->origin, 120, 5, 200, 200, 210);
}

// A life of 0.01 seconds makes the light end almost as soon as the entity stops being drawn,
// unlike the tubes' lights.
void LightSource(ClientEntity* e) { Light(e, e->origin, 350, 0.01f, 300); }

void Campfire(ClientEntity* e)
{
    Flare(e->origin, 100 + 100 * R_RandomUnit(), 115, 250, 180, 105);
    Light(e, e->origin, 200, 3, 200, 1, 0.7f, 0.6f);
    R_GlowFireTrail(e, 1);
}

void Vore(ClientEntity* e) { R_BoltTrail(e->trail_origin, e); }

void ScriptEffects(ClientEntity* e)
{
    const Model* m = e->model;
    // Hands the script's own effect values to the general entity effects, with the same key that
    // Light uses for this record.
    CL_EntityEffects(m->script_effects[0], m->script_effects[1], m->script_effects[2], m->flags, e,
                     R_EntityLightKey(e));
}

void Gib(ClientEntity* e) { R_UnderwaterBlood(e->origin); }
// Fades by distance even when gl_fademodels is off. The draw functions test for a faded entity
// after the effects, so the result counts in the same drawing.
void Grass(ClientEntity* e) { R_DistanceFade(e); }
void Lux2(ClientEntity* e) { Flare(e->origin, 70 + 20 * R_RandomUnit(), 95, 200, 200, 200); }

void SparkBurst(ClientEntity* e)
{
    // Waits until the stored time has passed, then sets the next burst 1 to 20 seconds ahead: 10
    // to 200 tenths. Since the time is kept in the entity, the rate does not depend on the frame
    // rate.
    if (!(e->next_spark_time < cl.time))
        return;
    e->next_spark_time = (float)cl.time + (10 + 190 * R_RandomUnit()) * 0.1f;
    CL_SparkBurst(e->origin);
}

void WallSmoke(ClientEntity* e) { R_SmokeCloud(e->origin); }
void Flies(ClientEntity* e) { R_EntityFlySwarm(e); }

// A red beam along the entity's heading to the first wall, with a glow trail down its middle.
void LaserBeam(ClientEntity* e)
{
    float heading[3], end[3], hit[3];
    Heading(e, heading);
    for (int i = 0; i < 3; i++)
        end[i] = e->origin[i] + 9096 * heading[i];
    Chase_TraceLine(e->origin, end, hit, nullptr);
    static const float colour[3] = {255, 255, 1};
    R_GlowTrailSegment(e->origin, hit, 0.1f, 3, colour);

    // The beam is one upright quad in plain colour, so texturing must be off. Its alpha runs from
    // 1 at the entity to 0 at the wall, and its edges lie 2 to 3 units above and below the line,
    // drawn anew each time, which makes it shimmer.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor4f(0.7f, 0, 0, 1);
    glVertex3f(e->origin[0], e->origin[1], e->origin[2] - (2 + R_RandomUnit()));
    glColor4f(0.7f, 0, 0, 0);
    glVertex3f(hit[0], hit[1], hit[2] - (2 + R_RandomUnit()));
    glVertex3f(hit[0], hit[1], hit[2] + 2 + R_RandomUnit());
    glColor4f(0.7f, 0, 0, 1);
    glVertex3f(e->origin[0], e->origin[1], e->origin[2] + 2 + R_RandomUnit());
    glEnd();
    // Colour and texturing go back to the usual state for the next drawing.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

// The frames of each monster kind's walk and run on which a foot comes down.
struct FootstepFrames {
    int count;
    int frames[4];
};
// Indexed by the model's monster number, 0 to 6. Rows with two frames have zeros in the rest,
// which count keeps from being taken as frame 0.
const FootstepFrames kFootstepFrames[7] = {
    {4, {1, 4, 7, 10}}, {2, {74, 78}}, {2, {25, 29}}, {2, {22, 25}},
    {2, {26, 30}},      {4, {12, 14, 19, 23}}, {4, {17, 23, 30, 33}},
};

// Plays a step when the animation reaches one of the listed frames and there is ground underfoot.
void Footsteps(ClientEntity* e)
{
    const int m = e->model->monster;
    // 0 silences all steps, 1 leaves those of monster number 0, and other values allow all seven
    // kinds.
    if (r_autofoot.value == 0 || (r_autofoot.value == 1 && m > 0))
        return;
    // An animation frame is usually drawn many times, and remembering the last one that sounded
    // keeps the step from repeating. The range test also guards the table lookup below.
    if (e->frame == e->footstep_frame || m < 0 || m > 6)
        return;
    bool due = false;
    for (int i = 0; i < kFootstepFrames[m].count; i++)
        due |= e->frame == kFootstepFrames[m].frames[i];
    if (!due)
        return;
    float below[3];
    Offset(e->origin, 0, 0, -33, below);
    // Without ground within 33 units there is no step, and the frame is not remembered, so it is
    // tried again at the next drawing.
    if (!(Chase_TraceLine(e->origin, below, nullptr, nullptr) < 1))
        return;
    const bool heavy = m == MONSTER_ENFORCER || m == MONSTER_OGRE || m == MONSTER_SHAMBLER;
    if (sfx_t* sound = S_PrepareSound(heavy ? "autofot2.wav" : "autofoot.wav"))
        S_PlaySoundAt(-1, 3, sound, e->origin, R_RandomFootstepVolume(), 1);
    e->footstep_frame = e->frame;
}

// One row: the switches (-1 for none) and the kind that run it, and what it does.
struct AutoEffect {
    int effect_switch;  // -1: none
    int effect_switch2;
    int kind;
    void (*run)(ClientEntity*);
};

// The order matters where rows share state, as with the light of one entity. A kind appears in one
// row, while a model's switches may start several; a row whose switch and kind both match still
// runs once.
const AutoEffect kAutoEffects[] = {
    {-1, -1, 3, [](ClientEntity* e) { R_FireTrail(e, 1); }},
    {-1, -1, 4, FireLump},
    {FX_FIRE_TRAIL, -1, 1, MissileSparks},
    {FX_FIRE_LAMP, -1, 2, FireLamp},
    {FX_BLUE_FIRE2, -1, 7, BlueFire2},
    {FX_BLUE_FIRE, -1, 6, BlueFire},
    {FX_DOW_FIRE, -1, 8, DowFire},
    {FX_ENGINE_FIRE2, -1, 9, EngineFire2},
    {FX_BIG_FIRE, -1, 10, BigFire},
    {FX_FOG_MAKER, -1, 11, FogMaker},
    {FX_FOG_MAKER_LITE, -1, 12, FogMakerLite},
    {FX_WATERFALL, -1, 13, Waterfall},
    {FX_SPARK_SHOWER, -1, 14, SparkShower},
    {FX_ALIEN_BLOOD, -1, 16, AlienBlood},
    {FX_BOLT, -1, 17, BoltSparks},
    {FX_SUN, -1, 18, SunFlash},
    {FX_LASER, -1, 19, Laser},
    {FX_SPIKE, -1, 20, Spike},
    {FX_LUX, FX_GLOW, 21, Lux},
    {-1, -1, 39, Glare},
    {-1, -1, 42, FixedFluorescentLight},
    {FX_LIGHT, -1, 34, LightSource},
    {-1, -1, 38, Campfire},
    {FX_VORE, -1, 33, Vore},
    {FX_SCRIPT_EFFECTS, -1, 35, ScriptEffects},
    {FX_GIB, -1, 23, Gib},
    {FX_GRASS, -1, 24, Grass},
    {FX_LUX2, -1, 25, Lux2},
    {-1, -1, 41, SparkBurst},
    {FX_WALL_SMOKE, -1, 36, WallSmoke},
    {-1, -1, 37, Flies},
    {FX_LASER_BEAM, -1, 26, LaserBeam},
    {FX_FOOTSTEPS, -1, 27, Footsteps},
};

}  // namespace

float R_RandomFootstepVolume()
{
    return 0.90f + R_RandomUnit() * 0.10f;
}

// Called once per drawing of an entity, so effects without a timer come faster at higher frame
// rates. Nothing is given off while either side is paused or key_dest is not 0, and a null entity
// or one without a model is ignored.
void R_EntityAutoEffects(ClientEntity* e)
{
    if (cl.paused || (server_state.active && server_state.paused) || key_dest != 0 || !e || !e->model)
        return;
    const Model* m = e->model;
    for (const AutoEffect& row : kAutoEffects) {
        // The tests for 0 or more come first, because -1 stands for no switch and must not be used
        // as an index.
        const bool by_switch = (row.effect_switch >= 0 && m->effect_switch[row.effect_switch]) ||
                               (row.effect_switch2 >= 0 && m->effect_switch[row.effect_switch2]);
        if (by_switch || m->effect == row.kind)
            row.run(e);
    }
}
