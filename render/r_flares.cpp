// Flares: additive glow quads facing the view that lights, muzzle flashes, lasers,
// particles, sprites, glowing models and the sun queue for the next flare pass, which draws
// and forgets them (the persistent kind stays until the table is cleared); and the glow disc
// of alias models with a glow radius.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/cvar.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"

FlareSlot r_flares[MAX_FLARES];

void R_ClearFlares()
{
    memset(r_flares, 0, sizeof r_flares);
}

// A colour or alpha of the callers' as a byte: they may be outside 0 .. 255 (and a float out
// of a byte's range has no conversion).
static int R_ByteOf(float value)
{
    if (!(value > 0))
        return 0;
    return value >= 255 ? 255 : (int)value;
}

void R_AddFlareTextured(const float* origin, float size, int kind, float alpha, float red, float green,
                        float blue, int texture)
{
    if (!r_drawflares.value)
        return;
    for (int i = MAX_FLARES - 1; i >= 1; i--) {
        FlareSlot& f = r_flares[i];
        if (f.live)
            continue;
        f.live = 1;
        for (int j = 0; j < 3; j++)
            f.origin[j] = origin[j];
        f.size = R_ClampToInt(size);
        f.kind = kind;
        f.alpha = R_ByteOf(alpha);
        f.colour[0] = (uint8_t)R_ByteOf(red);
        f.colour[1] = (uint8_t)R_ByteOf(green);
        f.colour[2] = (uint8_t)R_ByteOf(blue);
        f.texture = texture;
        return;
    }
}

void R_AddFlare(const float* origin, float size, int kind, float alpha, float red, float green, float blue)
{
    R_AddFlareTextured(origin, size, kind, alpha, red, green, blue, particle_textures.fglow);
}

void R_AddWhiteFlare(const float* origin, float size, int kind, float alpha)
{
    R_AddFlare(origin, size, kind, alpha, 255, 255, 255);
}

// Whether the line from the view to the point is clear of the world and the brush entities.
static bool R_FlareVisible(const FlareSlot& f)
{
    return Chase_TraceWithEntities(r_frame.origin, f.origin, nullptr, nullptr) == 1.0f;
}

static void R_DrawOneFlare(const FlareSlot& f)
{
    float u[3], r[3];
    for (int i = 0; i < 3; i++) {
        u[i] = 0.75f * r_frame.up[i];
        r[i] = 0.75f * r_frame.right[i];
    }
    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    if (f.kind != 666)
        glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, (GLuint)f.texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4ub(f.colour[0], f.colour[1], f.colour[2], (uint8_t)f.alpha);

    glPushMatrix();
    glTranslatef(f.origin[0], f.origin[1], f.origin[2]);
    glScalef((float)f.size, (float)f.size, (float)f.size);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(u[0] + r[0], u[1] + r[1], u[2] + r[2]);
    glTexCoord2f(0, 0);
    glVertex3f(r[0] - u[0], r[1] - u[1], r[2] - u[2]);
    glTexCoord2f(1, 0);
    glVertex3f(-u[0] - r[0], -u[1] - r[1], -u[2] - r[2]);
    glTexCoord2f(1, 1);
    glVertex3f(u[0] - r[0], u[1] - r[1], u[2] - r[2]);
    glEnd();
    glPopMatrix();

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    if (f.kind != 666)
        glEnable(GL_DEPTH_TEST);
    if (fog)
        glEnable(GL_FOG);
}

void R_DrawFlares()
{
    if (!r_drawflares.value)
        return;
    glEnable(GL_DITHER);
    for (int i = 1; i < MAX_FLARES; i++) {
        FlareSlot& f = r_flares[i];
        if (!f.live)
            continue;
        f.live = 0;
        if (f.kind == 1) {
            f.live = 1;
            if (R_FlareVisible(f))
                R_DrawOneFlare(f);
        } else if (f.kind == 2 || R_FlareVisible(f)) {
            R_DrawOneFlare(f);
        }
    }
}

// The rim of the glow disc: cosines and sines of sixteenths of a turn, i = 0 .. 16.
static const float kRimCos[17] = {1,         0.92388f,  0.707105f, 0.38268f,  0,        -0.38268f,
                                  -0.707105f, -0.92388f, -1,        -0.92388f, -0.707105f, -0.38268f,
                                  0,         0.38268f,  0.707105f, 0.92388f,  1};
static const float kRimSin[17] = {0,        0.38268f,   0.707105f, 0.92388f,  1,        0.92388f,
                                  0.707105f, 0.38268f,  0,         -0.38268f, -0.707105f, -0.92388f,
                                  -1,       -0.92388f,  -0.707105f, -0.38268f, 0};

void R_DrawEntityGlow(ClientEntity* e)
{
    const Model* model = e->model;
    const float g = model->glow_radius;
    float p[3], d2 = 0;
    for (int i = 0; i < 3; i++) {
        p[i] = e->origin[i];
        const float d = p[i] - r_frame.origin[i];
        d2 += d * d;
    }
    const float d = std::sqrt(d2);
    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    if (d > g) {
        glDepthMask(GL_FALSE);
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_ONE, GL_ONE);
        glBegin(GL_TRIANGLE_FAN);
        if (model->effect == 15) {
            p[2] += 4;
            const float c = 0.75f * (1 - (1024 - d) / 1024);
            glColor3f(c, 0.7f * c, 0.4f * c);
        } else {
            glColor3f(model->glow_colour[0], model->glow_colour[1], model->glow_colour[2]);
        }
        glVertex3f(p[0] - g * r_frame.forward[0], p[1] - g * r_frame.forward[1], p[2] - g * r_frame.forward[2]);
        glColor3f(0, 0, 0);
        for (int i = 16; i >= 0; i--) {
            float v[3];
            for (int j = 0; j < 3; j++)
                v[j] = p[j] + g * (r_frame.right[j] * kRimCos[i] + r_frame.up[j] * kRimSin[i]);
            glVertex3fv(v);
        }
        glEnd();
        glColor3f(1, 1, 1);
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_TRUE);
    }
    if (fog)
        glEnable(GL_FOG);
}
