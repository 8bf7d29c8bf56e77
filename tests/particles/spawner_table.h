// Every effect spawner of the main pool as one row: how to call it at a point (with an
// entity standing there for those that take one), and what a call at a point in open air
// and one under water are expected to leave in the pool. Shared by the properties and the
// sweep tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/client.h"
#include "particles/particles.h"

// Pairs one call of an effect spawner with the bounds its result must meet: how many records
// appear, how long they live and how far off they start. SpawnerRows builds the table, and
// PlaceEntity prepares the entity the later rows work on. The order is to place the entity at a
// point, run the row's call with that same point and entity, and then read the pool's active
// records against the bounds. The bounds describe one call, so records left by an earlier call
// would be counted too. The calls share the client's globals, and some write to the entity, so it
// should be placed afresh for each row.
struct SpawnerRow {
    // A label for failure messages that plays no part in the call. It is the spawner's name
    // without the R_ prefix, with a suffix where one spawner has several rows. For
    // ColourParticleEffect the suffix is sometimes the third argument (73, 20, 226) and sometimes
    // the fourth (128, 255), so read the call to tell which.
    const char* name;
    // Both arguments are passed for every row, and each lambda leaves unnamed the one it does not
    // use. Point rows ignore the entity. Many entity rows ignore the point and see it only through
    // the fields PlaceEntity filled, so the two must agree. Rows such as BoltTrail and GlowTrail
    // use both. The point must hold three floats.
    std::function<void(const float* at, ClientEntity* e)> call;
    // Records made in open air and under water: exactly, or within lo .. hi.
    int air_lo, air_hi, water_lo, water_hi;
    // Relative to cl.time at the moment of the call: with the fixture's clock at 1 s, the 5 .. 15
    // of SpikeParticles means a die_time from 6 to 16. One window covers all records of a call, so
    // a call that leaves both brief and lasting ones needs a wide window, like the 5 .. 136 of
    // ColourParticleEffect73.
    float die_lo, die_hi;  // seconds on from now of every record; die_hi < 0: not looked at
    // Measured from the point handed to the call, even when the effect starts elsewhere on the
    // entity's path. A value of 0.01 means at the point itself, with a little room for rounding.
    // For the box rows the corners lie 20 off on each axis, about 34.6 away, which fits within
    // their 40.
    float reach;           // how far from the point a record may start; < 0: not looked at
};

// An entity at the point as the entity effects hand it on: it moved (30, 20, 10) since the
// previous relink and as much again before that, and its trails are fresh.
inline void PlaceEntity(ClientEntity* e, const float* at)
{
    *e = ClientEntity{};
    // For the point (128, 128, 320) this gives a trail origin of (98, 108, 310) and an older one
    // of (68, 88, 300). For the whole path to lie in the fixture's water, x must be above 60 and y
    // above 40; nearer the edge, the older positions fall in open air.
    for (int i = 0; i < 3; i++) {
        // One step is about 37.4 long (the root of 900 + 400 + 100) and two are about 74.8. The
        // reach values of the trail rows rest on this: 38 for GlowTrail, which starts one step
        // back, and 75 for SparkTrail, which starts two back. Changing a step means revisiting
        // those rows.
        const float step = i == 0 ? 30.0f : i == 1 ? 20.0f : 10.0f;
        e->origin[i] = at[i];
        e->trail_origin[i] = at[i] - step;
        e->trail_origin_old[i] = at[i] - 2 * step;
        // The two lerp positions lie evenly about the point, 20 to each side on each axis, so
        // halfway between them is the entity's own origin.
        e->lerp_origin_from[i] = at[i] - 20;
        e->lerp_origin_to[i] = at[i] + 20;
    }
    // Index 1 is yaw in the engine's angle order, so the entity faces halfway between the x and y
    // axes and a direction taken from it has a part along both.
    e->angles[1] = 45;
    // Like the fields above, this has to follow the reset at the top, which would wipe it. A field
    // not set here keeps its default, and a row that needs another value sets it in its own call,
    // as EntityFlySwarm does with trail_time and BlueGlowTrailLowered with frame.
    e->trail_life = 9;
}

// Builds a new table on each call and spawns nothing itself; the pool is touched only when a row's
// call runs. Clock readings also happen then, so EntityFlySwarm's trail_time is 30 s after the
// clock at the time of the call, not at the time the table was made. The largest exact count is
// the 1024 of SteamField, which the fixture's pool of 4096 can hold if it starts out empty.
inline std::vector<SpawnerRow> SpawnerRows()
{
    using P = const float*;
    using E = ClientEntity*;
    // Returns the shifted point as a vector of its own. Where a row passes the data() of such a
    // temporary, the memory lasts until the spawner returns and no longer. For BoxFlakes at (100,
    // 100, 300) the two corners are (80, 80, 280) and (120, 120, 320). A shift of zero gives a
    // copy, so a spawner that moves its start point along leaves the caller's point as it was.
    auto plus = [](P at, float dx, float dy, float dz) {
        return std::vector<float>{at[0] + dx, at[1] + dy, at[2] + dz};
    };
    // Values follow the field order: air count, water count, lifetime, reach. Equal bounds demand
    // an exact count, so SpikeParticles must leave 124 records in air and 123 under water, while
    // LavaSplashParticles may leave 16 to 256. ImpactChip expects none under water and
    // UnderwaterBubble none in air. CustomFXParticles and ColouredLine are given colour parts
    // outside 0 .. 255, such as 300, -1 and 1e9. ColouredBubbleTrail sets cl.frame_time to 0.05
    // before its call, so its one record does not depend on what ran earlier; the value stays set
    // afterwards.
    std::vector<SpawnerRow> rows = {
        // Points
        {"FocusSparks", [](P a, E) { R_FocusSparks(a); }, 16, 16, 16, 16, 0.5f, 0.5f, 28},
        {"ImpactChip", [](P a, E) { R_ImpactChip(a); }, 1, 1, 0, 0, 136, 136, 0.01f},
        {"ExplosionSmall2Particles", [](P a, E) { R_ExplosionSmall2Particles(a); }, 22, 22, 22, 22, 16, 16, 33},
        {"ZingSparkles", [](P a, E) { R_ZingSparkles(a); }, 4, 4, 4, 4, 0.01f, 0.01f, 26},
        {"TarExplosionParticles", [](P a, E) { R_TarExplosionParticles(a); }, 320, 320, 320, 320, 2, 5, 28},
        {"SparkBubbleBurst", [](P a, E) { R_SparkBubbleBurst(a); }, 232, 232, 232, 232, 3, 3, 14},
        {"SmokeSparkExplosion", [](P a, E) { R_SmokeSparkExplosion(a); }, 80, 80, 80, 80, 2, 5, 28},
        {"ImplosionFXParticles", [](P a, E) { R_ImplosionFXParticles(a); }, 16, 16, 16, 16, 5, 5, 222},
        {"FocusImplode", [](P a, E) { R_FocusImplode(a); }, 16, 16, 16, 16, 5, 5, 222},
        {"FocusImplodeLarge", [](P a, E) { R_FocusImplodeLarge(a); }, 32, 32, 32, 32, 5, 5, 666},
        {"FocusSparkFlash", [](P a, E) { R_FocusSparkFlash(a); }, 16, 16, 16, 16, 0.5f, 0.5f, 111},
        {"FocusSparksBrief", [](P a, E) { R_FocusSparksBrief(a); }, 32, 32, 32, 32, 0.005f, 0.005f, 28},
        {"SpreadingGlow", [](P a, E) { R_SpreadingGlow(a); }, 32, 32, 32, 32, 15, 15, 111},
        {"HazeSmoke", [](P a, E) { R_HazeSmoke(a); }, 1, 1, 1, 1, 0, 15, 182},
        {"HazeSteam", [](P a, E) { R_HazeSteam(a); }, 1, 1, 1, 1, 0, 15, 182},
        {"HazeLavaGlow", [](P a, E) { R_HazeLavaGlow(a); }, 1, 1, 1, 1, 0, 15, 182},
        {"HazeColoured", [](P a, E) { R_HazeColoured(a, 200, 100, 50, 120); }, 1, 1, 1, 1, 0, 100, 182},
        {"GroundMist", [](P a, E) { R_GroundMist(a); }, 1, 1, 1, 1, 0, 7, 91},
        {"GroundMistSpot", [](P a, E) { R_GroundMistSpot(a, 8); }, 1, 1, 1, 1, 0, 7, 6},
        {"ExplosionSmallParticles", [](P a, E) { R_ExplosionSmallParticles(a); }, 320, 320, 320, 320, 3, 3, 28},
        {"SmokeCloud", [](P a, E) { R_SmokeCloud(a); }, 1, 1, 1, 1, 25, 25, 28},
        {"SmokingDebris", [](P a, E) { R_SmokingDebris(a); }, 1, 1, 0, 0, 16, 16, 0.01f},
        {"ExplosionSmall3Particles", [](P a, E) { R_ExplosionSmall3Particles(a); }, 72, 72, 72, 72, 13, 16, 33},
        {"PaletteBurst", [](P a, E) { R_PaletteBurst(a); }, 384, 384, 384, 384, 1, 1, 28},
        {"SteamGrid", [](P a, E) { R_SteamGrid(a); }, 0, 16, 0, 16, 35, 35, 56},
        {"SmokeWisp", [](P a, E) { R_SmokeWisp(a); }, 1, 1, 1, 1, 32, 32, 34},
        {"SteamField", [](P a, E) { R_SteamField(a); }, 1024, 1024, 1024, 1024, 45, 45, 200},
        {"LavaSplashParticles", [](P a, E) { R_LavaSplashParticles(a); }, 16, 256, 16, 256, 5, 5, 270},
        {"TeleportParticles", [](P a, E) { R_TeleportParticles(a); }, 512, 512, 512, 512, 1, 1, 33},
        {"TrailPuff", [](P a, E) { R_TrailPuff(a); }, 2, 2, 1, 1, 0.1f, 10, 0.01f},
        {"SmokeTrailPoint", [](P a, E) { R_SmokeTrailPoint(a); }, 1, 1, 1, 1, 80, 80, 0.01f},
        {"SkySnow", [](P a, E) { R_SkySnow(a); }, 1, 1, 1, 1, 15, 15, 111},
        {"SkyRain", [](P a, E) { R_SkyRain(a); }, 1, 1, 1, 1, 2, 2, 111},
        {"SkyDrip", [](P a, E) { R_SkyDrip(a); }, 1, 1, 1, 1, 35, 35, 111},
        {"DripParticle", [](P a, E) { R_DripParticle(a); }, 1, 1, 1, 1, 35, 35, 0.01f},
        {"RedSmoke", [](P a, E) { R_RedSmoke(a); }, 1, 1, 1, 1, 8, 8, 111},
        {"StaticFogParticles", [](P a, E) { R_StaticFogParticles(a); }, 6, 6, 6, 6, 20, 20, 46},
        {"GreenGlow", [](P a, E) { R_GreenGlow(a); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"BlueSpark", [](P a, E) { R_BlueSpark(a); }, 1, 1, 1, 1, 1, 1, 0.01f},
        {"GreenGlowSub", [](P a, E) { R_GreenGlowSub(a); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"BlueGlowSub", [](P a, E) { R_BlueGlowSub(a); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"ColourRampBurst", [](P a, E) { R_ColourRampBurst(a); }, 256, 256, 256, 256, 1, 1, 0.01f},
        {"UnderwaterBubble", [](P a, E) { R_UnderwaterBubble(a); }, 0, 0, 1, 1, 5, 5, 4},
        {"UnderwaterBlood", [](P a, E) { R_UnderwaterBlood(a); }, 0, 0, 1, 1, 5, 5, 4},
        {"AlienExplosionParticles", [](P a, E) { R_AlienExplosionParticles(a); }, 22, 22, 22, 22, 16, 16, 33},
        {"RainSplash", [](P a, E) { R_RainSplash(a); }, 8, 8, 8, 8, 16, 16, 7},
        {"RingSparks", [](P a, E) { R_RingSparks(a); }, 3, 3, 3, 3, 0.1f, 0.1f, 0.01f},
        {"ExplosionParticles", [](P a, E) { R_ExplosionParticles(a); }, 12, 12, 12, 12, 5, 5, 4.01f},
        {"FireTrailPoint", [](P a, E) { R_FireTrailPoint(a); }, 1, 1, 1, 1, 5, 5, 4.01f},
        {"SmokeBubblePuff", [](P a, E) { R_SmokeBubblePuff(a); }, 1, 1, 1, 1, 10, 10, 0.01f},
        // Directions, palette ranges, boxes and paths
        {"SpikeParticles", [](P a, E) { const float d[3] = {0, 0, 10}; R_SpikeParticles(a, d); }, 124, 124, 123, 123, 5, 15, 1.01f},
        {"GunShotParticles", [](P a, E) { const float d[3] = {0, 0, 10}; R_GunShotParticles(a, d); }, 11, 11, 10, 10, 5, 15, 7},
        {"SparkShower", [](P a, E) { const float d[3] = {0, 0, 0}; R_SparkShower(a, d); }, 47, 47, 47, 47, 5, 15, 0.01f},
        {"Explosion2Particles", [](P a, E) { R_Explosion2Particles(a, 250, 10); }, 384, 384, 384, 384, 5, 5, 28},
        {"SnowParticles", [plus](P a, E) { R_SnowParticles(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 10, 10, 40},
        {"RainParticles", [plus](P a, E) { R_RainParticles(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 10, 10, 40},
        {"BoxFlakes", [plus](P a, E) { R_BoxFlakes(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 0, 30, 40},
        {"BoxEmbers", [plus](P a, E) { R_BoxEmbers(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 0, 30, 40},
        {"BoxMist", [plus](P a, E) { R_BoxMist(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 0, 30, 40},
        {"BoxSoot", [plus](P a, E) { R_BoxSoot(plus(a, -20, -20, -20).data(), plus(a, 20, 20, 20).data(), 20); }, 20, 20, 20, 20, 0, 30, 40},
        {"RailTrailParticles", [plus](P a, E) { std::vector<float> s = plus(a, 0, 0, 0), g = {0, 0, 0}; R_RailTrailParticles(s.data(), plus(a, 100, 0, 0).data(), g.data()); }, 36, 600, 36, 600, 0.01f, 0.01f, 300},
        {"TrailsParticles", [plus](P a, E) { std::vector<float> s = plus(a, 0, 0, 0), g = {0, 90, 0}; R_TrailsParticles(s.data(), plus(a, 100, 0, 0).data(), g.data()); }, 100, 100, 100, 100, 55, 55, 101},
        {"CustomFXParticles", [](P a, E) { const float c[3] = {300, 20, -1}, v[3] = {0, 0, 5}; R_CustomFXParticles(a, c, v, 10, 1, 1, 3, 4, 0x10); }, 10, 10, 10, 10, 4, 4, 0.01f},
        {"ParticleBlastParticles", [](P a, E) { const float c[3] = {255, 0, 0}, v[3] = {1, 2, 3}; R_ParticleBlastParticles(a, v, 10, c, 8); }, 10, 10, 10, 10, 15, 15, 14},
        {"ParticleBlastTimed", [](P a, E) { const float c[3] = {55, 55, 255}, v[3] = {1, 2, 3}; R_ParticleBlastTimed(a, v, 1, c, 16, 7); }, 1, 1, 1, 1, 7, 7, 28},
        {"FireEmitter", [](P a, E) { R_FireEmitter(a, 3); }, 6, 6, 6, 6, 20, 20, 91},
        {"LavaFireEmitter", [](P a, E) { R_LavaFireEmitter(a, 3); }, 1, 1, 1, 1, 20, 20, 91},
        {"SmokeColumnEmitter", [](P a, E) { R_SmokeColumnEmitter(a, 1); }, 1, 1, 1, 1, 20, 20, 210},
        {"FlameEmitter", [](P a, E) { R_FlameEmitter(a, 2); }, 6, 6, 6, 6, 20, 20, 3},
        {"RingEmitter", [](P a, E) { R_RingEmitter(a, 1); }, 6, 6, 6, 6, 20, 20, 0.01f},
        {"RingEmitterSized", [](P a, E) { R_RingEmitterSized(a, 12); }, 1, 1, 1, 1, 20, 20, 0.01f},
        {"DebugLine", [plus](P a, E) { R_DebugLine(a, plus(a, 10, 0, 0).data()); }, 1, 1, 1, 1, 0.01f, 0.01f, 0.01f},
        {"ColouredLine", [plus](P a, E) { const float c[3] = {1e9f, -1, 128}; R_ColouredLine(a, plus(a, 10, 0, 0).data(), c); }, 1, 1, 1, 1, 0.01f, 0.01f, 0.01f},
        {"ColourParticleEffect", [](P a, E) { const float d[3] = {1, 0, 0}; R_ColourParticleEffect(a, d, 8, 10); }, 10, 10, 10, 10, 5, 5, 9},
        {"ColourParticleEffect128", [](P a, E) { const float d[3] = {1, 0, 0}; R_ColourParticleEffect(a, d, 8, 128); }, 128, 128, 128, 128, 5, 5, 111},
        {"ColourParticleEffect73", [](P a, E) { const float d[3] = {0, 0, 0}; R_ColourParticleEffect(a, d, 73, 4); }, 9, 9, 4, 4, 5, 136, 3},
        {"ColourParticleEffect20", [](P a, E) { const float d[3] = {0, 0, 0}; R_ColourParticleEffect(a, d, 20, 4); }, 26, 26, 26, 26, 5, 16, 33},
        {"ColourParticleEffect226", [](P a, E) { const float d[3] = {0, 0, 0}; R_ColourParticleEffect(a, d, 226, 4); }, 10, 10, 10, 10, 5, 20, 91},
        {"ColourParticleEffect255", [](P a, E) { const float d[3] = {0, 0, 0}; R_ColourParticleEffect(a, d, 8, 255); }, 349, 349, 349, 349, 5, 16, 221},
        {"BloodDrops", [](P a, E) { R_BloodDrops(a, 5); }, 5, 5, 0, 0, 136, 136, 0.01f},
        {"FireSpark", [](P a, E) { R_FireSpark(a, 3, 6); }, 1, 1, 1, 1, 5, 5, 4.01f},
        {"SlimeSmoke", [](P a, E) { R_SlimeSmoke(a, 100); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"SmokeSubPuff", [](P a, E) { R_SmokeSubPuff(a, 60); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"SootSubParticle", [](P a, E) { const float v[3] = {1, 2, 3}; R_SootSubParticle(a, v); }, 1, 1, 1, 1, 25, 25, 6},
        {"SparkleSubParticle", [](P a, E) { R_SparkleSubParticle(a, 100); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"WhiteStreaks", [plus](P a, E) { R_WhiteStreaks(a, plus(a, 0, 10, 0).data()); }, 3, 3, 3, 3, 0.1f, 0.1f, 0.01f},
        {"ZingArc", [plus](P a, E) { R_ZingArc(a, plus(a, 0, 10, 0).data()); }, 3, 3, 3, 3, 0.01f, 0.01f, 0.01f},
        {"FlySwarm", [](P a, E) { R_FlySwarm(a, 20); }, 10, 10, 10, 10, 0.01f, 0.01f, 97},
        // Entities
        {"EntityFlySwarm", [](P, E e) { e->trail_time = (float)cl.time + 30; R_EntityFlySwarm(e); }, 12, 12, 12, 12, 0.01f, 0.01f, 97},
        {"EntityYellowShell", [](P, E e) { R_EntityYellowShell(e); }, 128, 128, 128, 128, 0.01f, 0.01f, 81},
        {"EntitySmokeShell", [](P, E e) { R_EntitySmokeShell(e); }, 128, 128, 128, 128, 0.1f, 0.1f, 81},
        {"EntityTeleportBurst", [](P, E e) { R_EntityTeleportBurst(e); }, 64, 64, 64, 64, 0.2f, 0.34f, 40},
        {"EntityPuffTrail", [](P, E e) { R_EntityPuffTrail(e); }, 8, 8, 4, 4, 0.1f, 10, 38},
        {"EntityFireTrail", [](P, E e) { R_EntityFireTrail(e); }, 1, 1, 1, 1, 5, 5, 4.01f},
        {"BlueGlowTrail", [](P, E e) { R_BlueGlowTrail(e, 0); }, 1, 1, 1, 1, 5, 5, 4.01f},
        {"BlueGlowTrailLowered", [](P, E e) { e->frame = 1; R_BlueGlowTrail(e, 1); }, 1, 1, 1, 1, 5, 5, 2.01f},
        {"GlowFireTrail", [](P, E e) { R_GlowFireTrail(e, 0); }, 1, 1, 1, 1, 10, 10, 4.01f},
        {"FireTrail", [](P, E e) { R_FireTrail(e, 0); }, 1, 1, 1, 1, 5, 5, 4},
        {"FireSmokeTrail", [](P, E e) { R_FireSmokeTrail(e); }, 1, 1, 1, 1, 20, 20, 0.01f},
        {"FireSmokeTrailSmall", [](P, E e) { R_FireSmokeTrailSmall(e); }, 1, 1, 1, 1, 20, 20, 0.01f},
        {"BlueTrail", [](P, E e) { R_BlueTrail(e); }, 1, 1, 1, 1, 5, 5, 0.01f},
        {"MultiColourTrail", [](P, E e) { R_MultiColourTrail(e); }, 1, 1, 1, 1, 20, 20, 0.01f},
        {"FlameTrail", [](P, E e) { R_FlameTrail(e); }, 1, 1, 1, 1, 20, 20, 0.01f},
        {"SmokeTrail", [](P, E e) { R_SmokeTrail(e); }, 1, 1, 1, 1, 80, 80, 0.01f},
        {"DriftSmokeLarge", [](P, E e) { R_DriftSmokeLarge(e); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"DriftSmoke", [](P, E e) { R_DriftSmoke(e); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"DriftSmokeDense", [](P, E e) { R_DriftSmokeDense(e); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"BoltTrail", [](P a, E e) { R_BoltTrail(a, e); }, 1, 1, 1, 1, 0.6f, 0.6f, 4},
        {"RingTrail", [](P a, E e) { R_RingTrail(a, e); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"BubbleTrail", [](P a, E e) { R_BubbleTrail(a, e, 0); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"BubbleTrailRising", [](P a, E e) { R_BubbleTrail(a, e, 1); }, 1, 1, 1, 1, 10, 10, 0.01f},
        {"BloodTrail", [](P a, E e) { R_BloodTrail(a, e); }, 1, 1, 1, 1, 10, 10, 4},
        {"ColouredBubbleTrail", [](P a, E e) { std::vector<float> s(a, a + 3); cl.frame_time = 0.05; R_ColouredBubbleTrail(s.data(), e->trail_origin, e); }, 1, 1, 1, 1, 10, 10, 6},
        {"SparkTrail", [](P a, E e) { R_SparkTrail(e->trail_origin_old, a, e, 236); }, 1, 1, 1, 1, 0.3f, 0.3f, 75},
        {"GlowTrail", [](P a, E e) { R_GlowTrail(e->trail_origin, a, e, 63); }, 1, 1, 1, 1, 0.3f, 0.3f, 38},
    };
    // The rows may outlive this function, since each lambda captures either nothing or its own
    // copy of plus. A new row that captured a local by reference would be left pointing at a dead
    // frame.
    return rows;
}
