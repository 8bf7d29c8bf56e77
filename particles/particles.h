// Particles and effects: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in particles_hooks.cpp).
#pragma once

#include <cstdint>

struct Model;

// Effect spawners at a point (the client-effect builtins, server/vm/builtins.cpp).
void R_FocusSparks(const float point[3]);
void R_ImpactChip(const float point[3]);
void R_ExplosionSmall2Particles(const float point[3]);
void R_ZingSparkles(const float point[3]);
void R_TarExplosionParticles(const float point[3]);
void R_SparkBubbleBurst(const float point[3]);
void R_SmokeSparkExplosion(const float point[3]);
void R_ImplosionFXParticles(const float point[3]);
void R_FocusImplode(const float point[3]);
void R_FocusImplodeLarge(const float point[3]);
void R_FocusSparkFlash(const float point[3]);
void R_FocusSparksBrief(const float point[3]);
void R_HazeSmoke(const float point[3]);
void R_HazeSteam(const float point[3]);
void R_HazeLavaGlow(const float point[3]);
void R_GroundMist(const float point[3]);
void R_ConvergingGlow(const float point[3]);
void R_ExplosionSmallParticles(const float point[3]);
void R_SmokeCloud(const float point[3]);
void R_SmokingDebris(const float point[3]);
void R_ExplosionSmall3Particles(const float point[3]);
void R_PaletteBurst(const float point[3]);
void R_SteamGrid(const float point[3]);
void R_SmokeWisp(const float point[3]);
void R_SteamField(const float point[3]);
void R_LavaSplashParticles(const float point[3]);
void R_TeleportParticles(const float point[3]);
void R_TrailPuff(const float point[3]);
void R_SmokeTrailPoint(const float point[3]);
void R_SkySnow(const float point[3]);
void R_SkyRain(const float point[3]);
void R_SkyDrip(const float point[3]);
void R_DripParticle(const float point[3]);
void R_RedSmoke(const float point[3]);
void R_StaticFogParticles(const float point[3]);
void R_GreenGlow(const float point[3]);
void R_BlueSpark(const float point[3]);
void R_GreenGlowSub(const float point[3]);
void R_BlueGlowSub(const float point[3]);
void R_ColourRampBurst(const float point[3]);
void R_UnderwaterBubble(const float point[3]);
void R_UnderwaterBlood(const float point[3]);
void R_AlienExplosionParticles(const float point[3]);
void R_RainSplash(const float point[3]);
void R_RingSparks(const float point[3]);
void R_GlowBlueBurst(const float point[3]);
void R_GlowPaleBurst(const float point[3]);
void R_GlowLightBlueBurst(const float point[3]);
void R_GlowBigExplosion(const float point[3]);
void R_GlowGreyBurst(const float point[3]);
void R_GlowSpark(const float point[3]);
void R_GlowWhiteBurst16(const float point[3]);

// The spawners of the temporary entities, beams and static emitters (client/cl_tent.cpp,
// client/cl_beams.cpp). Directions may be zero; start and angles of the two trails are
// changed as they walk.
void R_SpikeParticles(const float origin[3], const float direction[3]);
void R_SparkShower(const float origin[3], const float direction[3]);
void R_GlowExplosion(const float point[3]);
void R_GlowWhiteBurst(const float point[3]);
void R_ExplosionParticles(const float point[3]);
// Sparks of palette entries first .. first + length - 1 (the caller keeps them in the palette).
void R_Explosion2Particles(const float origin[3], int first, int length);
void R_RainParticles(const float first_corner[3], const float second_corner[3], int count);
void R_RailTrailParticles(float start[3], const float end[3], float angles[3]);
void R_TrailsParticles(float start[3], const float end[3], float angles[3]);
void R_CustomFXParticles(const float origin[3], const float colour[3], const float velocity[3], int count,
                         int texture, int bounce, int size, int life, int kind);
void R_ParticleBlastParticles(const float origin[3], const float velocity[3], int count, const float colour[3],
                              int spread);
void R_FireEmitter(const float origin[3], float scale);
void R_RingEmitter(const float origin[3], float scale);
void R_RingEmitterSized(const float origin[3], float size);
void R_SmokeColumnEmitter(const float origin[3], float scale);
// count glow particles of the kind's colour (kind 0 .. 5).
void R_GlowBurst(const float origin[3], int count, float speed, float life, int kind);

// Lines and bursts of the local client: the entity boxes of the server's entity choice
// (server/sv_entities.cpp) and the line and particle builtins. Local effects only.
void R_DebugLine(const float start[3], const float end[3]);  // red, living 0.01 s
void R_ColouredLine(const float start[3], const float end[3], const float colour[3]);
// count particles of palette colour colour + (0 .. 3) along the direction; a count of 128
// gives the spark-or-bubble burst instead.
void R_ColourParticleEffect(const float point[3], const float direction[3], int colour, int count);

// The liquid surfaces' emitters (render/r_warp.cpp): a haze puff of a colour (0-255 each)
// with the largest alpha it reaches; a lava fire of a size; a low mist puff spread that far
// around the point; count particles of a colour (0-255 each) leaving the point with the
// velocity, spread that far around it and living that many seconds.
void R_HazeColoured(const float origin[3], int red, int green, int blue, int largest_alpha);
void R_LavaFireEmitter(const float origin[3], float scale);
void R_GroundMistSpot(const float origin[3], int spread);
void R_ParticleBlastTimed(const float origin[3], const float velocity[3], int count,
                          const float colour[3], int spread, int life);

// The particle texture set, made at renderer start-up (all 0 on a dedicated server). The
// third-generation alias loader (models/alias3.cpp) reads two of its numbers for the
// placeholder skin of surfaces without a shader; the surface layers (render/r_warp.cpp) the
// detail and geometric detail textures and the grass model.
struct ParticleTextures {
    int particle;
    int detail;
    int cloud;      // the cloud plane's image (r_cloudimage), 0 when it did not load
    int fglow;      // the default texture of flares
    int geodetail;  // the geometric detail texture, 0 when missing
    Model* grass;   // "textures/grass.mdl", null when missing
};
extern ParticleTextures particle_textures;

// Used by the client's message parser and entity effects (client/cl_parse.cpp,
// client/cl_ents.cpp): the particle message, and the spawners of the entity effect words.
// Trails keep their state in the entity they are given.
struct ClientEntity;
void CL_ReadParticleMessage();  // reads svc_particle and makes its burst
void R_EntityFlySwarm(ClientEntity* entity);
void R_EntityYellowShell(ClientEntity* entity);
void R_EntitySmokeShell(ClientEntity* entity);
void R_EntityTeleportBurst(ClientEntity* entity);
void R_EntityPuffTrail(ClientEntity* entity);
void R_EntityFireTrail(ClientEntity* entity);
// With the lowered flag the particle sits 2 units below the entity.
void R_BlueGlowTrail(ClientEntity* entity, int lowered);
void R_GlowFireTrail(ClientEntity* entity, int lowered);
void R_FireTrail(ClientEntity* entity, int lowered);
void R_FireSmokeTrail(ClientEntity* entity);
void R_FireSmokeTrailSmall(ClientEntity* entity);
void R_BlueTrail(ClientEntity* entity);
void R_MultiColourTrail(ClientEntity* entity);
void R_FlameTrail(ClientEntity* entity);
void R_SmokeTrail(ClientEntity* entity);
void R_DriftSmokeLarge(ClientEntity* entity);
void R_DriftSmoke(ClientEntity* entity);
void R_DriftSmokeDense(ClientEntity* entity);
void R_BoltTrail(const float point[3], ClientEntity* entity);
void R_RingTrail(const float point[3], ClientEntity* entity);
void R_BubbleTrail(const float point[3], ClientEntity* entity, int variant);
void R_BloodTrail(const float point[3], ClientEntity* entity);
// Moves the start point it is given.
void R_ColouredBubbleTrail(float start[3], const float end[3], ClientEntity* entity);
void R_SparkTrail(const float start[3], const float end[3], ClientEntity* entity, int palette_index);
void R_GlowTrail(const float start[3], const float end[3], ClientEntity* entity, int palette_index);
void R_GunShotParticles(const float origin[3], const float direction[3]);
void R_FlameEmitter(const float origin[3], float scale);
// Box emitters between two corners.
void R_SnowParticles(const float corner1[3], const float corner2[3], int count);
void R_BoxFlakes(const float corner1[3], const float corner2[3], int count);
void R_BoxEmbers(const float corner1[3], const float corner2[3], int count);
void R_BoxMist(const float corner1[3], const float corner2[3], int count);
void R_BoxSoot(const float corner1[3], const float corner2[3], int count);
void R_ZingArc(const float start[3], const float end[3]);
// Glow beams: type 7 a thin trail segment, type 11 a spray.
void R_GlowBeamEffect(const float start[3], const float end[3], int type);

// Used by the renderer: the two pools made at its start-up (glow particles first) and emptied
// at each new map; the scene pass moves and draws them; the pointfile command.
void R_InitGlowParticles();
void R_InitParticlePool();
void R_ResetParticlePool();
void R_ResetGlowParticles();
void R_MoveParticles();
void R_RenderParticles(int pass);
void R_DrawGlowParticles();
void R_PointFileCommand();

// Used by the renderer's automatic model and contents effects (render/r_alias.cpp,
// r_autofx.cpp), besides the entity trails above: sparks, puffs, streaks and glow trails at
// points; the texture of a picker class.
void R_FireSpark(const float point[3], int spread, int size);
void R_SmokeBubblePuff(const float point[3]);
void R_SlimeSmoke(const float point[3], int alpha);
void R_WhiteStreaks(const float start[3], const float end[3]);
void R_GlowTrailSegment(const float start[3], const float end[3], float life, float size, const float colour[3]);
int R_RandomParticleTexture(int picker_class);
