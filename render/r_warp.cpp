// Liquid surfaces: their faces cut into small polygons when a map loads, drawn each frame
// with a sine warp of the texture and a wave of the heights, giving off fire, haze, sparks
// and bubbles; and the extra layers laid over ordinary faces (caustics, detail, environment
// map, surface effect), their steam and their grass.
#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"

float TurbSineTable[256];
int r_hell_emitter_count = 0;

namespace {

const bool turb_table_ready = [] {
    for (int i = 0; i < 256; i++)
        TurbSineTable[i] = (float)(8 * std::sin(2 * M_PI * i / 256));
    return true;
}();

inline float R_Turb(double argument)
{
    return TurbSineTable[R_ClampToInt(argument * TURB_SCALE) & 255];
}

// True with the chance numerator / denominator (a 15-bit random number taken).
inline bool R_Chance(int numerator, int64_t denominator)
{
    return Sys_Random() % denominator < numerator;
}

// What a liquid's texture makes of its surface.
struct LiquidKind {
    bool lava, user, teleport;
    int code;        // a user-effect liquid's effect
    bool drawn;      // no-draw and user-effect liquids are not drawn
    bool water_fx;   // the no-draw flag counts as the water-effect flag
    bool coloured;   // the haze takes the texture's colour
};

LiquidKind R_LiquidKindOf(const BrushTexture* t)
{
    LiquidKind k;
    k.lava = strncmp(t->name, "*la", 3) == 0;
    k.user = strncmp(t->name, "*lu", 3) == 0;
    k.teleport = strncmp(t->name, "*te", 3) == 0;
    k.code = k.user ? (unsigned char)t->name[3] : 0;
    k.drawn = !t->no_draw && !k.user;
    k.water_fx = t->water_fx || t->no_draw;
    k.coloured = (t->water_fx || t->lava_fx || t->tele_fx || t->no_draw) && t->name[8] >= '0' &&
                 t->name[8] <= '9';
    return k;
}

// The effects a liquid gives off at the point P of one vertex.
void R_LiquidEffects(const BrushTexture* t, const LiquidKind& k, float* P)
{
    if (k.user && R_Chance(2, 1000))
        R_SurfaceUserEffect(k.code, P);

    const int* colour = t->fluid_colour;
    if (k.lava) {
        if (r_hell_emitter_count < r_autohell.value &&
            R_Chance(2, (int64_t)r_hell_emitter_count * 1000 + 2000)) {
            r_hell_emitter_count++;
            CL_AddFireEmitterPair(P);
        }
        if ((r_autolava.value || t->lava_fx) && R_Chance(2, 16)) {
            if (r_autolava.value == 2 && R_Chance(2, 64)) {
                if (k.coloured)
                    R_HazeColoured(P, colour[0], colour[1], colour[2], R_ClampToInt(r_autolava.value));
                else
                    R_HazeLavaGlow(P);
            }
            const int n = t->lava_fx ? 7 : R_ClampToInt(r_autolava.value);
            R_LavaFireEmitter(P, (float)((Sys_Random() + 1) & n));
        }
    } else if (k.teleport) {
        if ((r_autotele.value || t->tele_fx) && R_Chance(2, 128)) {
            if (r_autotele.value == 1)
                R_ImplosionFXParticles(P);
            else
                R_FocusImplode(P);
        }
    } else if ((r_autofogwater.value || k.water_fx) && R_Chance(2, 512)) {
        if (k.coloured)
            R_HazeColoured(P, colour[0], colour[1], colour[2], R_ClampToInt(r_autofogwater.value));
        else
            R_HazeSmoke(P);
    }

    if (r_autobubbleglobal.value && R_Chance(10, 500)) {
        P[2] -= (float)(Sys_Random() % 2400);
        R_UnderwaterBubble(P);
    }
}

// Moves the point by (rand & mask) - half on every axis.
void R_Jitter(float* point, int mask, int half)
{
    for (int i = 0; i < 3; i++)
        point[i] += (float)((Sys_Random() & mask) - half);
}

// Whether a layer has its texture. A layer blends the face with what it draws (destination
// colour times source colour, twice over): drawn with no texture bound it would double the
// face, so a layer whose texture is missing draws nothing.
bool R_LayerTexture(int texture)
{
    return texture != 0;
}

// The layers' blend and environment back to the resting state.
void R_EndLayer()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
}

// The caustic pattern over a face, moving with the time term.
void R_DrawCaustics(const BrushSurface* s, int texture, double time_term)
{
    if (!R_LayerTexture(texture))
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 0.01f);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            const float sc = (float)((v[3] + R_Turb(v[4] * 0.5 + time_term)) * -0.0234375);
            const float tc = (float)((v[4] + R_Turb(v[3] * 0.5 + time_term)) * -0.0234375);
            glTexCoord2f(sc, tc);
            glVertex3fv(v);
        }
        glEnd();
    }
    R_EndLayer();
}

// The polygons with the direction of each vertex in the view as its coordinates.
void R_EmitEnvMapped(const BrushSurface* s)
{
    const float* m = r_frame.world_matrix;
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            float e[3];
            for (int j = 0; j < 3; j++)
                e[j] = m[j] * v[0] + m[4 + j] * v[1] + m[8 + j] * v[2] + m[12 + j];
            const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (length > 0) {
                e[0] /= length;
                e[1] /= length;
            }
            glTexCoord2f(e[0], e[1]);
            glVertex3fv(v);
        }
        glEnd();
    }
}

// The polygons with their coordinates scaled.
void R_EmitScaled(const BrushSurface* s, float scale)
{
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            glTexCoord2f(scale * v[3], scale * v[4]);
            glVertex3fv(v);
        }
        glEnd();
    }
}

// The grass models' pattern constant.
constexpr int kGrassPattern = 7;

// A whole number of the sum of a vertex's coordinates, held inside the int range.
int64_t R_CoordinateSum(const float* v, int add)
{
    return (int64_t)R_ClampToInt((double)v[0] + v[1] + v[2] + add);
}

// The animation frame of a grass blade of phase `phase`, 0 .. frame count - 1.
int R_GrassFrame(const Model* grass, int64_t phase)
{
    const int64_t frames = grass->numframes;
    if (frames < 1)
        return 0;
    const int64_t start = ((phase % frames) + frames) % frames;
    const int64_t n = R_ClampToInt(r_grasspeed.value * cl.time + (double)start);
    return (int)(((n % frames) + frames) % frames);
}

// One grass blade at the point; false when no temporary entity is left.
bool R_PlaceGrass(Model* grass, const float* v, const float* offset, float yaw, int frame)
{
    ClientEntity* e = CL_AllocTempEntity();
    if (!e)
        return false;
    for (int i = 0; i < 3; i++)
        e->origin[i] = v[i] + offset[i];
    e->model = grass;
    e->angles[0] = 0;
    e->angles[1] = yaw;
    e->angles[2] = 0;
    e->frame = frame;
    return true;
}

// Grass blades at the vertices of the face's polygons that the rule picks: rule(vertex,
// &phase, &yaw) tells whether a blade stands there, its animation phase and its turn. Stops
// when no temporary entity is left.
template <class Rule>
void R_PlantGrass(const BrushSurface* s, Model* grass, const float* offset, Rule rule)
{
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            int64_t phase;
            float yaw;
            if (!rule(v, &phase, &yaw))
                continue;
            if (!R_PlaceGrass(grass, v, offset, yaw, R_GrassFrame(grass, phase)))
                return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Subdivision

void R_SubdivideWarpSurface(BrushSurface* surface)
{
    // The vertex count is checked before the vertices are collected.
    const int count = surface->numedges;
    if (count > WARP_FACE_MAX_VERTS)
        Sys_FatalError("numverts = %i", count);

    float vertices[WARP_FACE_MAX_VERTS][3];
    for (int i = 0; i < count; i++) {
        const int e = loadmodel->surfedges[surface->firstedge + i];
        const uint32_t number = e > 0 ? (uint32_t)e : 0u - (uint32_t)e;
        if (number >= (uint32_t)loadmodel->numedges)
            Host_Error("R_SubdivideWarpSurface: bad edge number %i in %s", e, loadmodel->name);
        const int vertex = loadmodel->edges[number].v[e > 0 ? 0 : 1];
        if (vertex >= loadmodel->numvertices)
            Host_Error("R_SubdivideWarpSurface: bad vertex number %i in %s", vertex, loadmodel->name);
        memcpy(vertices[i], loadmodel->vertices[vertex].position, sizeof vertices[i]);
    }
    R_SubdividePolygon(surface, count, vertices);
}

void R_SubdividePolygon(BrushSurface* surface, int count, const float (*vertices)[3])
{
    if (count > WARP_POLY_MAX_VERTS)
        Sys_FatalError("numverts = %i", count);

    // Bounds from the vertices themselves, wherever the face lies (bounds starting at
    // +-9999 would put the cut outside a face beyond them and cut it for ever).
    float mins[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, maxs[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 3; j++) {
            if (vertices[i][j] < mins[j])
                mins[j] = vertices[i][j];
            if (vertices[i][j] > maxs[j])
                maxs[j] = vertices[i][j];
        }
    }

    const float size = gl_subdivide_size.value;
    for (int axis = 0; axis < 3; axis++) {
        float m = (mins[axis] + maxs[axis]) * 0.5f;
        m = size * std::floor(m / size + 0.5f);
        // A size of 0 (or one that is not a number) gives no plane to cut at: the face is
        // kept whole.
        if (!(maxs[axis] - m >= 8 && m - mins[axis] >= 8))
            continue;

        // Each list gets at most one vertex and one crossing per vertex of the polygon.
        float front[2 * WARP_POLY_MAX_VERTS][3], back[2 * WARP_POLY_MAX_VERTS][3];
        float dist[WARP_POLY_MAX_VERTS];
        int f = 0, b = 0;
        for (int i = 0; i < count; i++)
            dist[i] = vertices[i][axis] - m;
        for (int i = 0; i < count; i++) {
            const float* v = vertices[i];
            const float* next = vertices[(i + 1) % count];
            const float d0 = dist[i], d1 = dist[(i + 1) % count];
            if (d0 >= 0)
                memcpy(front[f++], v, sizeof front[0]);
            if (d0 <= 0)
                memcpy(back[b++], v, sizeof back[0]);
            if (d0 == 0 || d1 == 0 || (d0 > 0) == (d1 > 0))
                continue;
            const float frac = d0 / (d0 - d1);
            for (int j = 0; j < 3; j++)
                front[f][j] = back[b][j] = v[j] + frac * (next[j] - v[j]);
            f++;
            b++;
        }
        R_SubdividePolygon(surface, f, front);
        R_SubdividePolygon(surface, b, back);
        return;
    }

    BrushPoly* poly = static_cast<BrushPoly*>(Hunk_AllocName(BrushPolySize(count), mod_block_name));
    poly->next = surface->polys;
    poly->flags = surface->flags;
    surface->polys = poly;
    poly->numverts = count;
    const float(*vecs)[4] = surface->texinfo->vecs;
    for (int i = 0; i < count; i++) {
        const float* v = vertices[i];
        float* out = poly->verts[i];
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        out[3] = v[0] * vecs[0][0] + v[1] * vecs[0][1] + v[2] * vecs[0][2];
        out[4] = v[0] * vecs[1][0] + v[1] * vecs[1][1] + v[2] * vecs[1][2];
    }
}

// ---------------------------------------------------------------------------------------
// Warped polygons

void R_DrawWarpedPolygons(BrushSurface* surface)
{
    const BrushTexture* t = surface->texinfo->texture;
    const LiquidKind kind = R_LiquidKindOf(t);
    const bool effects = !cl.paused && key_dest == 0;
    const double time = cl.time;
    const float wave = r_wave.value, lift = mod_zwater.value;

    for (const BrushPoly* p = surface->polys; p; p = p->next) {
        if (kind.drawn)
            glBegin(GL_POLYGON);
        float P[3] = {0, 0, 0};
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            if (effects) {
                // The effect point wanders over the polygon: the first two vertices, then
                // from each further one a step halfway towards it on a random choice of axes.
                for (int j = 0; j < 3; j++) {
                    if (i < 2)
                        P[j] = v[j];
                    else if (Sys_Random() & 1)
                        P[j] = (P[j] + v[j]) * 0.5f;
                }
                R_LiquidEffects(t, kind, P);
            }
            if (!kind.drawn)
                continue;
            const float os = v[3], ot = v[4];
            const float s = (float)((os + R_Turb(ot * 0.125 + time)) * 0.015);
            const float tc = (float)((ot + R_Turb(os * 0.125 + time)) * 0.015);
            float z = v[2];
            if (wave)
                z = (float)(std::sin(v[0] * 0.02 + time) * wave * std::sin(v[1] * 0.02 + time) *
                                std::sin(v[2] * 0.02 + time) +
                            v[2]);
            if (lift)
                z += lift;
            glTexCoord2f(s, tc);
            glVertex3f(v[0], v[1], z);
        }
        if (kind.drawn)
            glEnd();
    }
}

void R_SurfaceUserEffect(int code, float* P)
{
    switch (code) {
    case 'd':
        if (R_Chance(63, 32000))
            R_SurfaceUserEffect('r', P);
        break;
    case 'r':
        R_Jitter(P, 31, 16);
        R_SkyRain(P);
        break;
    case 'l':
        R_GroundMistSpot(P, 0);
        break;
    case 'p': {
        const float colour[3] = {55, 55, 255};
        float velocity[3];
        for (float& c : velocity)
            c = (float)((Sys_Random() & 15) - 8);
        R_Jitter(P, 63, 32);
        R_ParticleBlastTimed(P, velocity, 1, colour, 16, Sys_Random() & 7);
        break;
    }
    case 's':
        R_Jitter(P, 31, 16);
        R_SkySnow(P);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Layers over faces

void R_DrawCausticsLayer(BrushSurface* s)
{
    R_DrawCaustics(s, shiny_texture, host_real_clock * 0.5);
}

void R_DrawGeoCausticsLayer(BrushSurface* s)
{
    R_DrawCaustics(s, particle_textures.geodetail, 5);
}

void R_DrawDetailLayer(BrushSurface* s)
{
    if (!R_LayerTexture(particle_textures.detail))
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)particle_textures.detail);
    glColor4f(1, 1, 1, 1);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    R_EmitScaled(s, (float)R_ClampToInt(gl_detailscale.value));
    R_EndLayer();
}

void R_DrawScriptDetailLayer(BrushSurface* s, int texture, int scale)
{
    if (!R_LayerTexture(texture))
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(0, 0, 1, 0.1f);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    R_EmitScaled(s, (float)scale);
    R_EndLayer();
}

void R_DrawEnvMapLayer(BrushSurface* s)
{
    if (!gl_envmap.value || !R_LayerTexture(shiny_texture))
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)shiny_texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    R_EmitEnvMapped(s);
    R_EndLayer();
}

void R_DrawSurfaceEffectLayer(BrushSurface* s)
{
    if (!R_LayerTexture(particle_textures.geodetail))
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)particle_textures.geodetail);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 0.01f);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    R_EmitEnvMapped(s);
    R_EndLayer();
}

void R_EmitSurfaceSteam(BrushSurface* s)
{
    for (const BrushPoly* p = s->polys; p; p = p->next)
        for (int i = 0; i < p->numverts; i++)
            if (R_Chance(2, 128))
                R_HazeSteam(p->verts[i]);
}

void R_PlantSurfaceGrass(BrushSurface* s)
{
    Model* grass = particle_textures.grass;
    if (!r_autograss.value || !grass)
        return;
    static const float kOffset[3] = {1, 1, 1};
    R_PlantGrass(s, grass, kOffset, [](const float* v, int64_t* phase, float* yaw) {
        *phase = R_CoordinateSum(v, kGrassPattern);
        const double sine = std::sin((double)*phase);
        *yaw = (float)(sine * 360);
        return sine >= r_grassdensity.value;
    });
}

void R_PlantScriptGrass(BrushSurface* s, Model* grass, float density)
{
    if (!r_autograss.value || !grass)
        return;
    static const float kOffset[3] = {1, 1, 2};
    R_PlantGrass(s, grass, kOffset, [density](const float* v, int64_t* phase, float* yaw) {
        *phase = kGrassPattern * (R_CoordinateSum(v, 0) + 1);
        *yaw = (float)(std::sin(2.0 * (double)*phase) * 360);
        return std::sin((double)*phase) >= density;
    });
}
