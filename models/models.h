// The heightmap terrain and the texture scripts: what the rest of the engine calls
// (models/terrain.h and models/scripts.h hold the rest).
#pragma once

// Used by the host's start-up (core/host.cpp).
void Env_Init();

// Used by world collision (server/world.cpp) and the client's point contents
// (client/cl_trace.cpp): the terrain's switch, and the clip of a move against the terrain of
// the server's world model (called while env_engine is non-zero and the world model carries
// a terrain).
struct CvarRecord;
struct Edict;
struct trace;
extern CvarRecord env_engine;
void Env_ClipMove(Edict* ent, const float* start, const float* mins, const float* maxs,
                  const float* end, trace* tr);
// Used by the spawn command (server/host_cmd_player.cpp): the terrain file of the map a
// player enters, loaded while env_engine is on.
void Env_Load(const char* name);

// Used by the map texture reader (models/brush_maptex.cpp): the index of the texture script
// of that name (case-insensitive), 0 when none.
int R_LookupTextureScript(const char* name);

// The texture and model scripts, the crosshair and rotating-skybox scripts (Draw_Init, the
// console background and the screen update, render/). A picture's texture-script index is
// in the bits of its sl field (Picture_ScriptIndex, render/render.h).
struct Picture;
void R_LoadRscripts();
void R_LoadMscripts();
void Draw_LoadCrosshairScript();
void Draw_LoadRSkyboxScript();
void Draw_PicWithScript(int x, int y, const Picture* pic);
void Draw_ScriptCrosshair(int n);

// Used by the client reset (client/cl_state.cpp): the rotating skybox starts again from its
// first entry.
void R_RSkyboxReset();

// Used by the renderer's entity passes (render/r_scene.cpp): draws a sprite entity (model
// type 1); the drawing lives with the renderer (render/r_sprite.cpp).
struct ClientEntity;
void R_DrawSpriteEntity(ClientEntity* entity);
