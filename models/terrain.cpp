// The heightmap terrain: its cvars and commands, loading, the clip of a move against it and
// the drawing of its mesh.
#include "models/terrain.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "models/image.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/models.h"
#include "particles/particles.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/world.h"

EnvTerrain env_terrain;
int env_list_compiled = 0;

constinit CvarRecord env_engine = CVAR("env_engine", "0", 1, 0);
constinit CvarRecord env_dist = CVAR("env_dist", "8", 1, 0);
constinit CvarRecord env_detaildist = CVAR("env_detaildist", "1", 1, 0);
constinit CvarRecord env_x = CVAR("env_x", "-4096", 1, 0);
constinit CvarRecord env_y = CVAR("env_y", "-500", 1, 0);
constinit CvarRecord env_z = CVAR("env_z", "-4096", 1, 0);
constinit CvarRecord env_sx = CVAR("env_sx", "20", 1, 0);
constinit CvarRecord env_sy = CVAR("env_sy", "20", 1, 0);
constinit CvarRecord env_sz = CVAR("env_sz", "4", 1, 0);
constinit CvarRecord env_sdetail = CVAR("env_sdetail", "40", 1, 0);
constinit CvarRecord env_stex = CVAR("env_stex", "1", 1, 0);
constinit CvarRecord env_hiddenworld = CVAR("env_hiddenworld", "0", 1, 0);
constinit CvarRecord env_compiled = CVAR("env_compiled", "1", 1, 0);

// ---------------------------------------------------------------------------------------
// Cvars and commands

void Env_Init()
{
    CvarRecord* const cvars[] = {&env_engine, &env_dist, &env_detaildist, &env_x,     &env_y,
                                 &env_z,      &env_sx,   &env_sy,         &env_sz,    &env_sdetail,
                                 &env_stex,   &env_hiddenworld, &env_compiled};
    for (CvarRecord* cvar : cvars)
        Cvar_RegisterVariable(cvar);
    Cmd_AddCommand("loadenv", Env_LoadEnv_f);
    Cmd_AddCommand("env", Env_Show_f);
}

void Env_LoadEnv_f()
{
    if (Cmd_ArgCount() == 2) {
        Env_Load(Cmd_Arg(1));
    } else if (Cmd_ArgCount() == 1) {
        if (env_terrain.name[0])
            Con_Message("Current env: %s\n", env_terrain.name);
        else
            Con_Message("Error: No env has been set\n");
    } else {
        Con_Message("Usage: loadenv envname\n");
    }
}

void Env_Show_f()
{
    Con_Message("x/y/z: %f %f %f\n", env_x.value, env_y.value, env_z.value);
    Con_Message("sx/sy/sz: %f %f %f\n", env_sx.value, env_sy.value, env_sz.value);
}

// ---------------------------------------------------------------------------------------
// Loading

void Env_Load(const char* name)
{
    if (env_engine.value == 0)
        return;
    snprintf(env_terrain.name, sizeof env_terrain.name, "%s", name);

    const uint8_t* data = COM_LoadFileToTemp(name);
    if (!data) {
        Con_Message("----- NO buff -----\n");
        return;
    }
    Env_Apply(cl.world_model, data, com_loaded_length);
    Con_Message("----- ENV Environment loaded -----\n");
}

void Env_Apply(Model* model, const uint8_t* data, int length)
{
    if (!data)
        return;
    if (!model) {
        Con_Message("Not env model loaded error\n");
        return;
    }
    if (model->terrain) {
        Con_Message("Model already has enviroment\n");
        return;
    }

    char base[64], name[64];
    COM_BaseName(model->name, base, sizeof base);
    COM_DropExtension(base, name, sizeof name);
    Con_Message("mod name %s\n", name);

    EnvTerrain* t = &env_terrain;
    t->origin[0] = t->origin[1] = t->origin[2] = 0;
    t->width = t->height = ENV_GRID_SIZE;
    // The textures are named after the map, not after the terrain file.
    char path[256];
    snprintf(path, sizeof path, "terra/terra_%s", name);
    t->terrain_texture = GL_LoadTextureFile(path, 1, 1);
    snprintf(path, sizeof path, "terra/detail_%s", name);
    t->detail_texture = GL_LoadTextureFile(path, 1, 1);
    t->texture_scale = 128;
    t->detail_scale = 16;
    t->scale[0] = t->scale[1] = 256;
    t->scale[2] = 4;

    // A short file fills only the cells it reaches; the rest are flat at height 0.
    size_t copied = length > 0 ? static_cast<size_t>(length) : 0;
    if (copied > sizeof t->heights)
        copied = sizeof t->heights;
    memcpy(t->heights, data, copied);
    memset(t->heights + copied, 0, sizeof t->heights - copied);

    model->terrain = t;
    // The compiled mesh (its heights and textures) is the earlier terrain's: compiled again
    // at the next drawing.
    env_list_compiled = 0;
}

// ---------------------------------------------------------------------------------------
// Collision

namespace {

// The grid cell of one coordinate along x or y; false when the point has none: a scale of 0
// gives the grid no extent, and a coordinate that is not a number lies nowhere.
bool Env_GridCell(float coordinate, float origin, float scale, int* cell)
{
    if (scale == 0)
        return false;
    float at = (coordinate - origin) / scale;
    if (std::isnan(at))
        return false;
    *cell = Mod_ClampToInt(at);
    return true;
}

// The height step of a z coordinate. A height scale of 0 makes the terrain a plane at the
// origin: every point below it is inside, every point above it outside.
int Env_HeightStep(float z, float origin, float scale)
{
    if (scale == 0)
        return z < origin ? INT32_MIN : z > origin ? INT32_MAX : 0;
    return Mod_ClampToInt((z - origin) / scale);
}

void Env_SetOnGround(Edict* ent, int on)
{
    EntityFields* v = ED_Vars(ent);
    int bits = Mod_ClampToInt(v->flag_bits);
    bits = on ? bits | FLAG_ON_GROUND : bits & ~FLAG_ON_GROUND;
    v->flag_bits = static_cast<float>(bits);
}

}  // namespace

void Env_ClipMove(Edict* ent, const float* start, const float*, const float*, const float* end,
                  trace* tr)
{
    tr->all_solid = 0;
    tr->start_solid = 0;
    tr->fraction = 1;
    tr->end_contents = LEAF_EMPTY;
    tr->ent = ent;
    tr->end[0] = end[0];
    tr->end[1] = end[1];
    tr->end[2] = end[2];

    const Model* world = server_state.world_model;
    if (!world || !world->terrain)
        return;
    const EnvTerrain* t = world->terrain;

    int cx, cy;
    if (!Env_GridCell(end[0], t->origin[0], t->scale[0], &cx) ||
        !Env_GridCell(end[1], t->origin[1], t->scale[1], &cy))
        return;
    // The height step of the end point, lifted by the bottom of the entity's box.
    int cz = Env_HeightStep(end[2], t->origin[2], t->scale[2]);
    const float z_offset = ent ? ED_Vars(ent)->box_min[2] : 0.0f;
    cz = Mod_ClampToInt(static_cast<float>(cz) + z_offset);

    if (cx < 0 || cx >= ENV_GRID_SIZE || cy < 0 || cy >= ENV_GRID_SIZE)
        return;
    const int h = t->heights[cx * ENV_GRID_SIZE + cy];

    // Set when the move ends above the surface although its end cell is inside.
    bool above = false;
    if (cz <= h) {
        const float surface = t->origin[2] + static_cast<float>(h) * t->scale[2];
        tr->end[2] = surface;
        if (surface > start[2]) {
            tr->start_contents = LEAF_SOLID;
            tr->start_solid = 1;
            tr->end_contents = LEAF_SOLID;
            tr->fraction = 0;
        } else {
            tr->end_contents = LEAF_SOLID;
            tr->start_contents = LEAF_EMPTY;
        }
        if (tr->fraction != 0) {
            // The part of the fall that lies above the surface, in whole units. A move without
            // a whole unit of vertical extent is not stopped: it slides along the surface, or
            // ends above it when it starts a unit or more over it.
            const float rise = std::fabs(std::trunc(start[2] - surface));
            const float extent = std::fabs(std::trunc(start[2] - end[2]));
            if (extent != 0)
                tr->fraction = rise / extent;
            else
                above = rise != 0;
        }
        tr->normal[0] = 0;
        tr->normal[1] = 0;
        tr->normal[2] = 1;
    }

    // The sparks are the client's; a dedicated server has none.
    if (tr->fraction < 1 && !sys_dedicated_mode)
        R_RingSparks(tr->end);

    if (above || tr->fraction > 1) {
        tr->fraction = 1;
        if (ent)
            Env_SetOnGround(ent, 0);
    } else if (tr->fraction < 1e-7f) {
        tr->fraction = 0;
        if (ent)
            Env_SetOnGround(ent, 1);
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {

// The first and the last line of a mesh walk from first to last, every step-th line.
void Env_GridSpan(int first, int last, int step, int* from, int* to)
{
    *from = first % step ? first + first % step : first + step;
    *to = last % step ? last - last % step : last - step;
}

void Env_DrawStrips(const EnvTerrain* t, int xa, int xb, int ya, int yb, int s, float repeats)
{
    const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
    for (int r = xa; r < xb - s; r += s) {
        glBegin(GL_TRIANGLE_STRIP);
        const uint8_t* row = t->heights + r * ENV_GRID_SIZE;
        const uint8_t* next = row + s * ENV_GRID_SIZE;
        for (int c = ya; c < yb; c += s) {
            const float sc = repeats * static_cast<float>(c) / h;
            glTexCoord2f(sc, repeats * static_cast<float>(r + s) / w);
            glVertex3f(static_cast<float>(r + s), static_cast<float>(c), next[c]);
            glTexCoord2f(sc, repeats * static_cast<float>(r) / w);
            glVertex3f(static_cast<float>(r), static_cast<float>(c), row[c]);
        }
        glEnd();
    }
}

}  // namespace

void Env_DrawGrid(const EnvTerrain* t, int x0, int x1, int y0, int y1, int step)
{
    // A step below one cell would never move on; the finest mesh has one.
    if (step < 1)
        step = 1;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > ENV_GRID_SIZE)
        x1 = ENV_GRID_SIZE;
    if (y1 > ENV_GRID_SIZE)
        y1 = ENV_GRID_SIZE;

    int xa, xb, ya, yb;
    Env_GridSpan(x0, x1, step, &xa, &xb);
    Env_GridSpan(y0, y1, step, &ya, &yb);
    if (xb - xa < 1 || yb - ya < 1)
        return;

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->terrain_texture));
    Env_DrawStrips(t, xa, xb, ya, yb, step, t->texture_scale);

    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->detail_texture));
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    Env_DrawStrips(t, xa, xb, ya, yb, step, t->detail_scale);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1, 1, 1);
}

void Env_Draw()
{
    const Model* world = cl.world_model;
    if (!world || !world->terrain)
        return;
    EnvTerrain* t = world->terrain;

    t->origin[0] = env_x.value;
    t->origin[1] = env_y.value;
    t->origin[2] = env_z.value;
    t->scale[0] = env_sx.value;
    t->scale[1] = env_sy.value;
    t->scale[2] = env_sz.value;
    t->detail_scale = env_sdetail.value;
    t->texture_scale = env_stex.value;

    glPushMatrix();
    glTranslatef(t->origin[0], t->origin[1], t->origin[2]);
    glScalef(t->scale[0], t->scale[1], t->scale[2]);
    glColor3f(1, 1, 1);
    const int step = Mod_ClampToInt(env_dist.value);
    if (env_compiled.value == 0) {
        Env_DrawGrid(t, 0, ENV_GRID_SIZE, 0, ENV_GRID_SIZE, step);
    } else if (env_list_compiled) {
        glCallList(ENV_DISPLAY_LIST);
    } else {
        // Compiled once for each terrain applied, in place of the earlier one's; this frame
        // draws nothing of it.
        glDeleteLists(ENV_DISPLAY_LIST, 1);
        glNewList(ENV_DISPLAY_LIST, GL_COMPILE);
        Env_DrawGrid(t, 0, ENV_GRID_SIZE, 0, ENV_GRID_SIZE, step);
        glEndList();
        env_list_compiled = 1;
    }
    glPopMatrix();
}
