// Particles and effects: the main particle pool with its records, texture set, point file,
// simulation and drawing (particle_pool.cpp, particle_images.cpp, particle_sim.cpp,
// particle_draw.cpp), the glow pool with its spawners, update and drawing (glow.cpp), and the
// effect spawners the rest of the engine calls: impacts, implosions, haze and mist
// (fx_impact.cpp), explosions, gunshots and bursts (fx_burst.cpp), weather, boxes, steam and
// splashes (fx_weather.cpp), trails (fx_trails.cpp), and emitters, sky precipitation, the
// colour ramps' sub-emitters and lines (fx_emitters.cpp), all on the routines of spawn.h.
//
// A spawner does nothing until R_SpawnersReady, takes its records one at a time and stops at
// the first the pool cannot give. While a ParticleMessageShare lives (the parser's temporary
// entities and particle messages), the effects of that one message take at most an eighth of
// the pool.
#pragma once

#include <cstdint>
#include <cstdio>

struct Model;
struct CvarRecord;
struct Particle;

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
void R_SpreadingGlow(const float point[3]);
void R_ExplosionSmallParticles(const float point[3]);
Particle* R_SmokeCloud(const float point[3]);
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
Particle* R_SkyRain(const float point[3]);
Particle* R_SkyDrip(const float point[3]);
Particle* R_DripParticle(const float point[3]);
void R_RedSmoke(const float point[3]);
void R_StaticFogParticles(const float point[3]);
Particle* R_GreenGlow(const float point[3]);
Particle* R_BlueSpark(const float point[3]);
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
Particle* R_SmokeColumnEmitter(const float origin[3], float scale);
// count glow particles of the kind's colour (kind 0 .. 5).
void R_GlowBurst(const float origin[3], int count, float speed, float life, int kind);

// Lines and bursts of the local client: the entity boxes of the server's entity choice
// (server/sv_entities.cpp) and the line and particle builtins. Local effects only.
void R_DebugLine(const float start[3], const float end[3]);  // red, living 0.01 s
Particle* R_ColouredLine(const float start[3], const float end[3], const float colour[3]);
// count particles of palette colour colour + (0 .. 3) along the direction; a count of 128
// gives the spark-or-bubble burst instead. The colour's low byte is the palette entry, as
// the particle message carries it.
void R_ColourParticleEffect(const float point[3], const float direction[3], int colour, int count);
// count blood drops that fall, bounce and drift (in open air only).
void R_BloodDrops(const float point[3], int count);

// The liquid surfaces' emitters (render/r_warp.cpp): a haze puff of a colour (0-255 each)
// with the largest alpha it reaches; a lava fire of a size; a low mist puff spread that far
// around the point; count particles of a colour (0-255 each) leaving the point with the
// velocity, spread that far around it and living that many seconds.
void R_HazeColoured(const float origin[3], int red, int green, int blue, int largest_alpha);
void R_LavaFireEmitter(const float origin[3], float scale);
void R_GroundMistSpot(const float origin[3], int spread);
void R_ParticleBlastTimed(const float origin[3], const float velocity[3], int count,
                          const float colour[3], int spread, int life);

// Used by the client's message parser and entity effects (client/cl_parse.cpp,
// client/cl_ents.cpp): the particle message, and the spawners of the entity effect words.
// Trails keep their state in the entity they are given.
struct ClientEntity;
void CL_ReadParticleMessage();  // reads svc_particle and makes its burst
void R_EntityFlySwarm(ClientEntity* entity);
// The swarm of an entity at the origin, waxing and waning over the minute its trail time
// counts; count flies (at most 162) about the origin.
void R_FlySwarmRamp(ClientEntity* entity, const float origin[3]);
void R_FlySwarm(const float origin[3], int count);
void R_EntityYellowShell(ClientEntity* entity);
void R_EntitySmokeShell(ClientEntity* entity);
void R_EntityTeleportBurst(ClientEntity* entity);
void R_EntityPuffTrail(ClientEntity* entity);
void R_EntityFireTrail(ClientEntity* entity);
void R_FireTrailPoint(const float point[3]);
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

// Used by the renderer's automatic model and contents effects (render/r_alias.cpp,
// r_autofx.cpp), besides the entity trails above: sparks, puffs, streaks and glow trails at
// points; the texture of a picker class.
void R_FireSpark(const float point[3], int spread, int size);
void R_SmokeBubblePuff(const float point[3]);
void R_SlimeSmoke(const float point[3], int alpha);
void R_WhiteStreaks(const float start[3], const float end[3]);
void R_GlowTrailSegment(const float start[3], const float end[3], float life, float size, const float colour[3]);
int R_RandomParticleTexture(int picker_class);

// ---------------------------------------------------------------------------------------
// The main pool (particle_pool.cpp)

// One record of the main pool. A record taken from the pool is all zero but its links.
struct Particle {
    int texture;        // GL texture number, a member of particle_textures or a raw number
    int leaf_contents;  // of the world leaf holding origin; written by the simulation
    float die_time;     // client time at which it starts to die
    float think_time;   // client time of the next periodic action
    float alpha;        // opacity 0 .. 255
    float alpha_cap;    // when non-zero and below alpha, the opacity drawn
    float size;
    float scale[3];     // stretch along world x, y, z; all 0: none (else a 0 counts as 1)
    float bounce;       // 0: passes through the world; else the rebound factor
    uint8_t red, green, blue;
    uint8_t colour_ramp;  // per-frame behaviour 0 .. 19
    float origin[3];
    float velocity[3];
    float second_point[3];  // streak tail, line end, target; ramp 18: a target velocity
    float second_velocity[3];
    int kind;      // behaviour flag
    int additive;  // non-zero: additive blending
    Particle* next;
    Particle* prev;
    int shape;        // 0 quad, 1 streak, 2 and 3 streak with an occasional flare, 4 line
    int shape_param;  // shapes 2 and 3: the largest size of the flare
    int spin_rate;    // a quad turns by spin_rate x frame interval degrees
    int spin_step;    // added to spin_rate at every drawing; 0: never turned
    // Set on the bubbles another bubble gives off: those give off none of their own, so a
    // bubble's trail of bubbles stays one generation deep.
    int bubble_child;
};

// The pool: one block, a free list and an active list (newest first), doubly linked through
// next and prev. Null and 0 until the renderer's start-up makes it (never on a dedicated
// server).
extern Particle* particle_pool;
extern int particle_pool_count;
extern Particle* free_particles;
extern Particle* active_particles;
// The client time the pool was last moved to (the simulation's once-a-frame mark).
extern double particle_move_time;

// The default pool, and the largest one -particles may ask for (its block size stays far
// inside the hunk's int sizes).
enum { PARTICLE_POOL_DEFAULT = 40960, PARTICLE_POOL_MAX = 1 << 22 };

// The count -particles asks for: the following argument as a decimal number; 0 when it is
// missing or not a number, clamped to 0 .. PARTICLE_POOL_MAX; -1 without the option.
int R_ParticleOption();

// The renderer's start-up: the glow pool, then this pool and the texture set.
void R_InitParticlePool();
// A pool of count records on the hunk, every one free in pool order (the start-up's block;
// tests and tools build smaller ones).
void R_BuildParticlePool(int count);
// Every record free again, in pool order (each new map).
void R_ResetParticlePool();
// The free head moved to the head of the active list; null when none is free.
Particle* R_AllocParticle();
// Releases p and gives the record that followed it (null for null): a kind-0 record stays
// active, a kind-0x100000 record becomes 0x20000 and stays; any other goes back zeroed.
Particle* R_FreeParticle(Particle* p);
// Releases p whatever its kind; gives the record that followed it.
Particle* R_ReleaseParticle(Particle* p);

// What every spawner asks first: the pools exist and the client has a world to place
// records in (never on a dedicated server, nor before a map is loaded).
bool R_SpawnersReady();
// The client's frame interval as spawners that scale by it take it: the interpolation's
// frame time, which keeps its value across a jump of the clock, within 0 .. 0.1 s.
float R_SpawnerFrameSeconds();

// While one lives, the records taken are counted against the current message's share of the
// pool: pool / PARTICLE_MESSAGE_SHARE records (at least one); past it allocation fails as on
// an empty pool. The parser holds one for each temporary entity and particle message, so no
// message from a server can hold more than that part of the pool, however long its records
// live.
enum { PARTICLE_MESSAGE_SHARE = 8 };
class ParticleMessageShare {
public:
    ParticleMessageShare();
    ~ParticleMessageShare();
    ParticleMessageShare(const ParticleMessageShare&) = delete;
    ParticleMessageShare& operator=(const ParticleMessageShare&) = delete;

private:
    int saved_;
};
// Whether a record can be taken now: the free list is not empty and the message's share,
// when one counts, is not used up.
bool R_ParticlesLeft();

// 162 unit vectors spread evenly over the sphere: the shells and the fly swarm place their
// particles along them.
extern const float (&vertex_normals)[162][3];

// The particle texture set, made at renderer start-up (all 0 on a dedicated server). The
// numbers are made in this order; custom effects that send raw numbers see them.
struct ParticleTextures {
    int particle, bparticle;
    int fly0, fly1, fly2;
    int fglow;  // the default texture of flares
    int smoke1, b_smoke1, smoke2, b_smoke2, smoke3, b_smoke3, smoke4, b_smoke4;
    int blood, bubble;
    int snow, snow1, snow2, rain;
    int fire;
    int fcycle[6];
    int flare, bolt, money, flama, circle, focus;
    int zing1, zing2, zing3, zing4;
    int cloud;      // the cloud plane's image (r_cloudimage), 0 when it did not load
    int detail;     // the detail texture of the surface layers, 0 when missing
    int geodetail;  // the geometric detail texture, 0 when missing
    Model* grass;   // "textures/grass.mdl", null when missing
    Model* sphere;  // "textures/_sphere.md3", null when missing
};
extern ParticleTextures particle_textures;

void R_InitParticleTextures();
// The image particle/<name> as a texture identified by the name; 0 when there is none.
int R_LoadParticleImage(const char* name);
// Class 1 .. 7 of the pickers; any other class gives particle.
int R_RandomParticleTexture(int picker_class);
// Class 1: orange when the generator's value is even, else grey; grey for any other class.
void R_SparkColour(int colour_class, Particle* p);
// The sum of the three coordinate distances, truncated.
int R_VectorDistanceSum(const float a[3], const float b[3]);

// The built-in 32 x 32 alpha images (particle_images.cpp), white with alpha.
enum ParticleImage {
    PIMG_SOFT_DOT, PIMG_SMOKE1, PIMG_SMOKE2, PIMG_SMOKE3, PIMG_SMOKE4, PIMG_BLOOD, PIMG_BUBBLE,
    PIMG_SNOWFLAKE, PIMG_STREAK, PIMG_GLOW, PIMG_CURRENCY, PIMG_FLAME, PIMG_RING, PIMG_FOCUS,
    PIMG_COUNT
};
enum { PARTICLE_IMAGE_SIZE = 32 };
// The image's 32 x 32 RGBA pixels.
void R_BuildParticleImage(ParticleImage image, uint8_t rgba[PARTICLE_IMAGE_SIZE * PARTICLE_IMAGE_SIZE * 4]);

// The pointfile command (registered by the renderer's start-up), and its reader: the points
// of a point file as still particles; gives the count of points read, -1 when the file
// cannot be opened. A number that is missing or not finite ends the list.
void R_PointFileCommand();
int R_ReadPointFile(const char* path);
// The same from a stream holding length bytes of the file; closes the stream.
int R_ReadPointStream(FILE* stream, int length, const char* path);

// ---------------------------------------------------------------------------------------
// Simulation and drawing (particle_sim.cpp, particle_draw.cpp), run by the scene pass. The
// pool moves once per client frame however many views and mirrors draw it.

void R_MoveParticles();
// 1 when the segment from start to end crosses into solid in hull 0 of the client world,
// walked from the clip node; start is changed on the way.
int R_ParticleClipWalk(int node, float start[3], const float end[3], float impact[3], float normal[3]);
void R_RenderParticles(int pass);
void R_DrawParticleStreak(const Particle* p);

// Sub-emitters of the colour ramps.
void R_SmokeSubPuff(const float point[3], int alpha);
void R_SootSubParticle(const float point[3], const float velocity[3]);
void R_SparkleSubParticle(const float point[3], int alpha);

// ---------------------------------------------------------------------------------------
// The glow pool (glow.cpp): untextured colour-graded discs on five kind lists, and trail
// segments.

struct GlowParticle {
    float origin[3];
    float end_point[3];  // far end of a trail record
    float colour[3];     // 0 .. 1
    GlowParticle* next;
    float velocity[3];
    float alpha;  // 0 .. 1, recomputed from the age by the update
    float die_time;
    float spawn_time;
    int resting;  // a kind-4 or trail record that has come to rest
    float size;   // disc radius
    int gravity_mode;  // 2: no gravity (the rocket exhaust)
};

enum { GLOW_POOL_DEFAULT = 8192, GLOW_POOL_MIN = 512, GLOW_KIND_LISTS = 6 };
extern GlowParticle* glow_pool;
extern int glow_pool_count;
extern GlowParticle* glow_free;
// Kind lists 0 (kinds 0 and 1), 2 sparks, 3 embers, 4 sticky, 5 drops; entry 1 stays empty.
extern GlowParticle* glow_lists[GLOW_KIND_LISTS];
extern GlowParticle* glow_trails;
extern double glow_move_time;  // the client time the pool was last moved to

extern CvarRecord r_particles, gl_trail, r_particle_dist;

void R_InitGlowParticles();
// A glow pool of count records on the hunk, every one free (the start-up's block).
void R_BuildGlowPool(int count);
void R_ResetGlowParticles();
// The core spawner: count records of the kind (0 .. 5) about the origin; nothing while the
// keys do not go to the game.
void R_GlowBurstColour(const float origin[3], int count, float speed, float life, int kind, const float colour[3]);
// 1 when the segment from start to the record's origin hits the world (gl_bounceparticles
// on), with the point and the plane normal.
int R_GlowCollide(const float start[3], const GlowParticle* record, float end[3], float normal[3]);
void R_GlowSprayKind(const float start[3], const float end[3], int kind, float life, float size);
void R_GlowSpray(const float start[3], const float end[3], int kind, float life, float size, const float colour[3]);
void R_DrawGlowParticles();
void R_MoveGlowParticles();
void R_DrawGlowFans();
