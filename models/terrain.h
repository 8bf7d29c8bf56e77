// The heightmap terrain: a grid of 514 x 514 height bytes read from maps/<map>.raw, drawn as
// a textured and detail-textured mesh under a transform the env_* cvars give, and used by
// collision as a floor that stops boxes moving down into it. Off unless env_engine is set.
//
// There is one terrain record for the whole run. Loading attaches it to the client's world
// model; collision looks for it on the server's world model (the same model in a
// single-player or listen game).
#pragma once

#include <cstdint>

#include "core/cvar.h"

struct Model;
struct Edict;
struct trace;

enum { ENV_GRID_SIZE = 514, ENV_HEIGHT_BYTES = ENV_GRID_SIZE * ENV_GRID_SIZE, ENV_NAME_SIZE = 256 };

struct EnvTerrain {
    char name[ENV_NAME_SIZE];  // the name last given to Env_Load
    int32_t width;             // both 514
    int32_t height;
    uint8_t heights[ENV_HEIGHT_BYTES];  // cell (x, y) is byte x * 514 + y (x the row)
    float origin[3];           // world position of cell (0, 0) at height 0
    float scale[3];            // world units per cell along x and y, per height step along z
    float texture_scale;       // repeats of the terrain texture across the grid
    float detail_scale;        // repeats of the detail texture
    int32_t terrain_texture;   // 0 when the image is missing
    int32_t detail_texture;
};
extern EnvTerrain env_terrain;

// All archived. env_detaildist is saved but read by nothing; env_hiddenworld is read by the
// renderer (the map's own world surfaces stay undrawn).
extern CvarRecord env_engine, env_dist, env_detaildist, env_x, env_y, env_z, env_sx, env_sy,
    env_sz, env_sdetail, env_stex, env_hiddenworld, env_compiled;

// Registers the cvars and the commands loadenv and env; host start-up, also on a dedicated
// server.
void Env_Init();
// Loads a terrain file (a game path) and attaches it to the client's world model; nothing
// while env_engine is 0.
void Env_Load(const char* name);
// Fills the record from length bytes of a terrain file and attaches it to the model.
void Env_Apply(Model* model, const uint8_t* data, int length);
// Clips a move against the terrain of the server's world model into the trace. The entity
// may be null (its box bottom lifts the cell it tests, and its on-ground flag follows the
// result).
void Env_ClipMove(Edict* ent, const float* start, const float* mins, const float* maxs,
                  const float* end, trace* tr);
// Draws the terrain of the client's world model (the scene, once per view, after the world).
void Env_Draw();
// Draws rows x0..x1 and columns y0..y1 of the mesh in cell units, every step-th cell.
void Env_DrawGrid(const EnvTerrain* terrain, int x0, int x1, int y0, int y1, int step);

// Command handlers.
void Env_LoadEnv_f();
void Env_Show_f();

// The display list the mesh is compiled into while env_compiled is set, and whether it is.
enum { ENV_DISPLAY_LIST = 1 };
extern int env_list_compiled;
