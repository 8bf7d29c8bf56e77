// Empty hooks standing in for the spawners of the main pool, which are not built yet.
//
// The simulation's call-outs are weak: the simulation's tests stand in spawners of their own
// to see the calls. They lose the attribute when they are built.
#include "particles/particles.h"

#include "client/client.h"
#include "client/protocol.h"

// Effect spawners at a point (the client-effect builtins, server/vm/builtins.cpp).
void R_FocusSparks(const float*) {}
void R_ImpactChip(const float*) {}
void R_ExplosionSmall2Particles(const float*) {}
void R_ZingSparkles(const float*) {}
void R_TarExplosionParticles(const float*) {}
void R_SparkBubbleBurst(const float*) {}
void R_SmokeSparkExplosion(const float*) {}
void R_ImplosionFXParticles(const float*) {}
void R_FocusImplode(const float*) {}
void R_FocusImplodeLarge(const float*) {}
void R_FocusSparkFlash(const float*) {}
void R_FocusSparksBrief(const float*) {}
void R_HazeSmoke(const float*) {}
void R_HazeSteam(const float*) {}
void R_HazeLavaGlow(const float*) {}
void R_GroundMist(const float*) {}
void R_ConvergingGlow(const float*) {}
void R_ExplosionSmallParticles(const float*) {}
void R_SmokeCloud(const float*) {}
void R_SmokingDebris(const float*) {}
void R_ExplosionSmall3Particles(const float*) {}
void R_PaletteBurst(const float*) {}
void R_SteamGrid(const float*) {}
void R_SmokeWisp(const float*) {}
void R_SteamField(const float*) {}
void R_LavaSplashParticles(const float*) {}
void R_TeleportParticles(const float*) {}
void R_TrailPuff(const float*) {}
void R_SmokeTrailPoint(const float*) {}
void R_SkySnow(const float*) {}
void R_SkyRain(const float*) {}
void R_SkyDrip(const float*) {}
void R_DripParticle(const float*) {}
void R_RedSmoke(const float*) {}
__attribute__((weak)) void R_StaticFogParticles(const float*) {}
void R_GreenGlow(const float*) {}
void R_BlueSpark(const float*) {}
void R_GreenGlowSub(const float*) {}
void R_BlueGlowSub(const float*) {}
void R_ColourRampBurst(const float*) {}
__attribute__((weak)) void R_UnderwaterBubble(const float*) {}
void R_UnderwaterBlood(const float*) {}
void R_AlienExplosionParticles(const float*) {}
__attribute__((weak)) void R_RainSplash(const float*) {}
void R_RingSparks(const float*) {}

// The temporary entities, beams and static emitters (client/).
void R_SpikeParticles(const float*, const float*) {}
void R_SparkShower(const float*, const float*) {}
void R_ExplosionParticles(const float*) {}
void R_Explosion2Particles(const float*, int, int) {}
void R_RainParticles(const float*, const float*, int) {}
void R_RailTrailParticles(float*, const float*, float*) {}
void R_TrailsParticles(float*, const float*, float*) {}
void R_CustomFXParticles(const float*, const float*, const float*, int, int, int, int, int, int) {}
void R_ParticleBlastParticles(const float*, const float*, int, const float*, int) {}
void R_FireEmitter(const float*, float) {}
void R_RingEmitter(const float*, float) {}
void R_RingEmitterSized(const float*, float) {}
void R_SmokeColumnEmitter(const float*, float) {}

// Lines and bursts (server/sv_entities.cpp and the builtins).
void R_DebugLine(const float*, const float*) {}
void R_ColouredLine(const float*, const float*, const float*) {}
void R_ColourParticleEffect(const float*, const float*, int, int) {}

// The liquid surfaces' emitters (render/r_warp.cpp).
void R_HazeColoured(const float*, int, int, int, int) {}
void R_LavaFireEmitter(const float*, float) {}
void R_GroundMistSpot(const float*, int) {}
void R_ParticleBlastTimed(const float*, const float*, int, const float*, int, int) {}

// The particle message and the entity effects (client/cl_parse.cpp, client/cl_ents.cpp). The
// message is read whole, so that the parser goes on with the next one.
void CL_ReadParticleMessage()
{
    CL_SkipMessageFields(svc_layouts[svc_particle]);
}
void R_EntityFlySwarm(ClientEntity*) {}
void R_EntityYellowShell(ClientEntity*) {}
void R_EntitySmokeShell(ClientEntity*) {}
void R_EntityTeleportBurst(ClientEntity*) {}
void R_EntityPuffTrail(ClientEntity*) {}
void R_EntityFireTrail(ClientEntity*) {}
void R_BlueGlowTrail(ClientEntity*, int) {}
void R_GlowFireTrail(ClientEntity*, int) {}
void R_FireTrail(ClientEntity*, int) {}
void R_FireSmokeTrail(ClientEntity*) {}
void R_FireSmokeTrailSmall(ClientEntity*) {}
void R_BlueTrail(ClientEntity*) {}
void R_MultiColourTrail(ClientEntity*) {}
void R_FlameTrail(ClientEntity*) {}
void R_SmokeTrail(ClientEntity*) {}
void R_DriftSmokeLarge(ClientEntity*) {}
void R_DriftSmoke(ClientEntity*) {}
void R_DriftSmokeDense(ClientEntity*) {}
void R_BoltTrail(const float*, ClientEntity*) {}
void R_RingTrail(const float*, ClientEntity*) {}
void R_BubbleTrail(const float*, ClientEntity*, int) {}
void R_BloodTrail(const float*, ClientEntity*) {}
void R_ColouredBubbleTrail(float*, const float*, ClientEntity*) {}
void R_SparkTrail(const float*, const float*, ClientEntity*, int) {}
void R_GlowTrail(const float*, const float*, ClientEntity*, int) {}
void R_GunShotParticles(const float*, const float*) {}
void R_FlameEmitter(const float*, float) {}
void R_SnowParticles(const float*, const float*, int) {}
void R_BoxFlakes(const float*, const float*, int) {}
void R_BoxEmbers(const float*, const float*, int) {}
void R_BoxMist(const float*, const float*, int) {}
void R_BoxSoot(const float*, const float*, int) {}
void R_ZingArc(const float*, const float*) {}

// Used by the renderer's automatic effects (render/).
void R_FireSpark(const float*, int, int) {}
void R_SmokeBubblePuff(const float*) {}
void R_SlimeSmoke(const float*, int) {}

// The colour ramps' sub-emitters (particle_sim.cpp).
void R_SmokeSubPuff(const float*, int) {}
void R_SootSubParticle(const float*, const float*) {}
void R_SparkleSubParticle(const float*, int) {}
void R_WhiteStreaks(const float*, const float*) {}
