// The sky: the two cloud layers cut from a map's sky texture and scrolled over the sky faces,
// the skybox of six images around the eye with the loadsky command, and the weather and
// lightning the sky faces give off.
#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/image.h"
#include "models/scripts_hud.h"
#include "models/texture.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

char sky_box_name[SKY_BOX_NAME_SIZE];
int sky_face_textures[SKY_FACES];
int sky_back_texture = 0, sky_front_texture = 0;

namespace {

enum { SKY_LAYER_SIZE = 128, SKY_TEXTURE_WIDTH = 256 };

// Face file suffixes in the order of sky_face_textures.
enum { FACE_RT, FACE_BK, FACE_LF, FACE_FT, FACE_UP, FACE_DN };
const char* const kFaceSuffixes[SKY_FACES] = {"rt", "bk", "lf", "ft", "up", "dn"};

// One layer's texels, RGBA words as palette_rgba_table holds them.
uint32_t sky_layer[SKY_LAYER_SIZE * SKY_LAYER_SIZE];

uint32_t R_TexelWord(const uint8_t* rgba)
{
    uint32_t word;
    memcpy(&word, rgba, 4);
    return word;
}

// Reserves the layer's texture number the first time, binds it and uploads sky_layer.
void R_UploadSkyLayer(int* texture, int components)
{
    if (!*texture)
        *texture = gl_next_texture_number++;
    glBindTexture(GL_TEXTURE_2D, (GLuint)*texture);
    glTexImage2D(GL_TEXTURE_2D, 0, components, SKY_LAYER_SIZE, SKY_LAYER_SIZE, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, sky_layer);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// A random value from 0 to scale.
float R_SkyRandom(float scale)
{
    return (float)Sys_Random() / (float)SYS_RANDOM_MAX * scale;
}

// The scroll position of a layer moving at that speed: below 128 for positive times.
float R_SkyScroll(float speed, double real_time)
{
    const float v = (float)(speed * real_time * 0.1);
    return v - (float)(R_ClampToInt(v) & ~127);
}

// Rain, drips, lightning, snow and mist from one vertex of a sky face.
void R_SkyVertexEffects(const BrushTexture* t, const float* p)
{
    if ((r_autorain.value || t->sky_rain) && r_autorain.value + 9 > R_SkyRandom(100))
        R_SkyRain(p);
    if (r_autometeor.value && r_autometeor.value + 1 > R_SkyRandom(30000))
        R_SkyDrip(p);
    if (r_autozing.value && R_SkyRandom(2200) < r_autozing.value &&
        R_SkyRandom(2200) * 100 < r_autozing.value) {
        float bolt[3] = {p[0], p[1], p[2] - 5};
        R_AddWhiteFlare(bolt, 600, 0, 90);
        bolt[2] -= 1000;
        for (int i = 0; i < 3; i++) {
            bolt[0] += R_SkyRandom(200) - 100;
            bolt[1] += R_SkyRandom(200) - 100;
            CL_LightningSparks(p, bolt);
        }
        if (cl_tent_sounds.lightning_hit && cl_tent_sounds.lightning_start && cl_tent_sounds.thunder) {
            const float below[3] = {p[0], p[1], p[2] - 128};
            if (Sys_Random() & 1)
                S_PlaySoundAt(-1, 0, cl_tent_sounds.lightning_hit, below, 1, 1);
            if (Sys_Random() & 1)
                S_PlaySoundAt(-1, 1, cl_tent_sounds.lightning_start, below, 1, 1);
            S_PlaySoundAt(-1, 2, cl_tent_sounds.thunder, below, 1, 1);
        }
    }
    if ((r_autosnow.value || t->sky_snow) && r_autosnow.value + 1 > R_SkyRandom(100))
        R_SkySnow(p);
    if ((r_autolightday.value || t->sky_light) && r_autolightday.value + 2 > R_SkyRandom(100))
        R_GroundMist(p);
}

// The layer texture coordinates of a sky vertex: its direction from the eye, flattened by
// the height factor, projected onto the layer and moved by the scroll.
void R_SkyCoords(const float* p, float scroll, float flatten, float* s, float* t)
{
    const float* eye = r_frame.model_eye;
    float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    d[2] *= flatten;
    const float k = 378 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    *s = (scroll + d[0] * k) / 128;
    *t = (scroll + d[1] * k) / 128;
}

// One pass over the sky chain: when drawing, every polygon with the coordinates of the layer
// moving at that speed and flattened by that factor; with the effects texture (the chain's
// first), the sky effects of every vertex.
void R_SkyPass(const BrushSurface* chain, bool draw, int layer, float speed, float flatten,
               const BrushTexture* effects)
{
    const float scroll = R_SkyScroll(speed, host_real_clock);
    if (draw)
        glBindTexture(GL_TEXTURE_2D, (GLuint)layer);
    for (const BrushSurface* s = chain; s; s = s->chain) {
        for (const BrushPoly* p = s->polys; p; p = p->next) {
            if (draw)
                glBegin(GL_POLYGON);
            for (int i = 0; i < p->numverts; i++) {
                const float* v = p->verts[i];
                if (effects)
                    R_SkyVertexEffects(effects, v);
                if (!draw)
                    continue;
                float sc, tc;
                R_SkyCoords(v, scroll, flatten, &sc, &tc);
                glTexCoord2f(sc, tc);
                glVertex3fv(v);
            }
            if (draw)
                glEnd();
        }
    }
}

// The edge of the skybox cube: its corners lie 3072 x sqrt(3) from the eye, beyond the far
// plane of the default gl_far (4096) where nothing would be drawn; the cube shrinks until
// they lie inside (a cube around the eye looks the same at any size).
float R_SkyCubeDistance()
{
    const float fit = gl_far.value * 0.99f / std::sqrt(3.0f);
    float d = 3072;
    if (fit < d)
        d = fit > 8 ? fit : 8;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The cloud layers

void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel)
{
    if (!pixels || (bytes_per_pixel != 1 && bytes_per_pixel != 4) || sys_dedicated_mode)
        return;
    const int b = bytes_per_pixel;

    // The back layer: the right half.
    uint32_t red = 0, green = 0, blue = 0;
    for (int y = 0; y < SKY_LAYER_SIZE; y++) {
        for (int x = 0; x < SKY_LAYER_SIZE; x++) {
            const size_t at = (size_t)y * SKY_TEXTURE_WIDTH + SKY_LAYER_SIZE + x;
            uint32_t& out = sky_layer[y * SKY_LAYER_SIZE + x];
            if (b == 1) {
                out = palette_rgba_table[pixels[at]];
                red += out & 0xFF;
                green += out >> 8 & 0xFF;
                blue += out >> 16 & 0xFF;
            } else {
                out = R_TexelWord(pixels + at * 4);
            }
        }
    }
    R_UploadSkyLayer(&sky_back_texture, 3);

    // The front layer: the left half, its index 0 see-through in the back layer's mean
    // colour.
    const int texels = SKY_LAYER_SIZE * SKY_LAYER_SIZE;
    const uint32_t mean = red / texels | (green / texels) << 8 | (blue / texels) << 16;
    for (int y = 0; y < SKY_LAYER_SIZE; y++) {
        for (int x = 0; x < SKY_LAYER_SIZE; x++) {
            const size_t at = (size_t)y * SKY_TEXTURE_WIDTH + x;
            uint32_t& out = sky_layer[y * SKY_LAYER_SIZE + x];
            if (b == 1)
                out = pixels[at] == 0 ? mean : palette_rgba_table[pixels[at]];
            else
                out = R_TexelWord(pixels + at * 4);
        }
    }
    R_UploadSkyLayer(&sky_front_texture, 4);
}

void R_DrawSkyLayers(BrushSurface* chain)
{
    if (!chain)
        return;
    // The back layer, with the effects of every vertex; with a skybox only the effects. Then
    // the front layer over it, blended by its alpha.
    const bool skybox = sky_box_name[0] != 0;
    R_SkyPass(chain, !skybox, sky_back_texture, sv_skyvalue.value, sv_skydim.value,
              chain->texinfo->texture);
    if (!skybox)
        R_SkyPass(chain, true, sky_front_texture, sv_skyspeedscale.value, sv_skyflattern.value, nullptr);
}

void R_DrawSkyLayersUnfogged(BrushSurface* chain)
{
    const bool unfog = gl_fogenable.value && !gl_fogsky.value;
    if (unfog)
        glDisable(GL_FOG);
    R_DrawSkyLayers(chain);
    if (unfog)
        glEnable(GL_FOG);
}

// ---------------------------------------------------------------------------------------
// The skybox

void R_SetSkyBox(const char* name)
{
    snprintf(sky_box_name, sizeof sky_box_name, "%s", name ? name : "");
    if (!sky_box_name[0]) {
        // No skybox: nothing to load (the cube is not drawn).
        memset(sky_face_textures, 0, sizeof sky_face_textures);
        return;
    }
    R_LoadSkyBoxFaces();
}

// The texture of one face file, 0 when the path does not fit a game path, leaves the game
// tree or names no image.
__attribute__((format(printf, 2, 3))) static int R_LoadSkyFace(int report, const char* format, ...)
{
    char path[MAX_GAME_PATH + 16];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(path, sizeof path, format, args);
    va_end(args);
    if (length < 0 || length > MAX_GAME_PATH || !COM_CheckGamePath(path))
        return 0;
    return GL_LoadTextureFile(path, report, 1);
}

void R_LoadSkyBoxFaces()
{
    // The name comes from a map or a server: each face path is checked before it is tried.
    for (int i = 0; i < SKY_FACES; i++) {
        const char* suffix = kFaceSuffixes[i];
        int texture = R_LoadSkyFace(0, "gfx/env/%s%s", sky_box_name, suffix);
        if (!texture)
            texture = R_LoadSkyFace(1, "env/%s%s", sky_box_name, suffix);
        if (!texture)
            texture = R_LoadSkyFace(1, "gfx/env/pelkosky%s", suffix);
        sky_face_textures[i] = texture;
    }
}

void R_LoadSky_f()
{
    switch (Cmd_ArgCount()) {
    case 1:
        if (sky_box_name[0])
            Con_Message("Current sky: %s\n", sky_box_name);
        else
            Con_Message("Error: No skybox has been set\n");
        break;
    case 2:
        R_SetSkyBox(Cmd_Arg(1));
        break;
    default:
        Con_Message("Usage: loadsky skyname\n");
        break;
    }
}

void R_DrawSkyCube()
{
    // The corners of each face as signs of the cube's half edge, in drawing order; every face
    // runs through the same texture corners.
    struct Face {
        int texture;
        signed char corners[4][3];
    };
    static const Face kFaces[SKY_FACES] = {
        {FACE_FT, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
        {FACE_BK, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
        {FACE_RT, {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}}},
        {FACE_LF, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
        {FACE_UP, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}}},
        {FACE_DN, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    };
    constexpr float lo = 0.001953f, hi = 0.998047f;
    static const float kCoords[4][2] = {{hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};

    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    if (rskybox_loaded)
        R_RSkyboxAdvance();

    // The cube lies behind everything: it keeps its depth at the far end of the range, so
    // that whatever of the world lies beyond its size stays in front of it.
    float range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    glDepthRange(range[1], range[1]);

    const float d = R_SkyCubeDistance();
    const float* o = r_frame.origin;
    for (const Face& face : kFaces) {
        glBindTexture(GL_TEXTURE_2D, (GLuint)sky_face_textures[face.texture]);
        glBegin(GL_QUADS);
        R_RSkyboxColor();
        for (int i = 0; i < 4; i++) {
            glTexCoord2f(kCoords[i][0], kCoords[i][1]);
            glVertex3f(o[0] + d * face.corners[i][0], o[1] + d * face.corners[i][1],
                       o[2] + d * face.corners[i][2]);
        }
        glEnd();
    }

    glDepthRange(range[0], range[1]);
    glColor4f(1, 1, 1, 1);
    if (fog)
        glEnable(GL_FOG);
}
