// Drawing the main pool, newest first: view-facing quads that may be stretched along the world
// axes and turned in the view plane, streaks between a particle's two points that always face
// the viewer, and plain lines; particles too near or too far for their size are left out.
// Consecutive quads and streaks that share a texture and a blending go to OpenGL as one run.
#include <GL/gl.h>

#include <cmath>

#include "client/client.h"
#include "core/console.h"
#include "core/mathlib.h"
#include "particles/particles.h"
#include "render/render.h"

namespace {

// The drawn opacity byte: the cap when it is set and lower, clamped to a byte (the haze kinds
// brighten past 255 late in a long life).
uint8_t Opacity(const Particle* p)
{
    const float a = (p->alpha_cap != 0 && p->alpha > p->alpha_cap) ? p->alpha_cap : p->alpha;
    if (!(a > 0))
        return 0;
    return a >= 255 ? 255 : (uint8_t)a;
}

// v turned by the angle (degrees) about the unit axis, as glRotatef turns it.
void Turn(const float v[3], const float axis[3], float degrees, float out[3])
{
    const float a = degrees * (float)(M_PI / 180);
    const float c = std::cos(a), s = std::sin(a);
    const float d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                            axis[0] * v[1] - axis[1] * v[0]};
    for (int i = 0; i < 3; i++)
        out[i] = v[i] * c + cross[i] * s + axis[i] * d * (1 - c);
}

// The open run of quads: closed before any state changes.
struct QuadRun {
    bool open = false;
    void Begin()
    {
        if (!open) {
            glBegin(GL_QUADS);
            open = true;
        }
    }
    void End()
    {
        if (open) {
            glEnd();
            open = false;
        }
    }
};

void DrawQuad(Particle* p, const float corners[4][3], float ft)
{
    static const float kTexCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    float scale[3] = {p->size, p->size, p->size};
    if (p->scale[0] != 0 || p->scale[1] != 0 || p->scale[2] != 0)
        for (int i = 0; i < 3; i++) {
            if (p->scale[i] == 0)
                p->scale[i] = 1;
            scale[i] = p->size * p->scale[i];
        }
    float turned[4][3];
    const float(*shape)[3] = corners;
    if (p->spin_step != 0) {
        for (int k = 0; k < 4; k++)
            Turn(corners[k], r_frame.forward, (float)p->spin_rate * ft, turned[k]);
        shape = turned;
        p->spin_rate += p->spin_step;
    }
    for (int k = 0; k < 4; k++) {
        glTexCoord2fv(kTexCoords[k]);
        glVertex3f(p->origin[0] + scale[0] * shape[k][0], p->origin[1] + scale[1] * shape[k][1],
                   p->origin[2] + scale[2] * shape[k][2]);
    }
}

}  // namespace

void R_DrawParticleStreak(const Particle* p)
{
    if (p->shape == 2 || p->shape == 3) {
        if (CL_RandomUpTo(100) < 4) {
            const int alpha = (int)CL_RandomUpTo(100);
            const int size = (int)CL_RandomUpTo((float)p->shape_param);
            R_AddWhiteFlare(p->origin, (float)size, 0, (float)alpha);
        }
    }
    float dir[3], to_eye[3], side[3];
    for (int i = 0; i < 3; i++) {
        dir[i] = p->origin[i] - p->second_point[i];
        to_eye[i] = r_frame.origin[i] - p->second_point[i];
    }
    Vec_Normalize(dir);
    side[0] = dir[1] * to_eye[2] - dir[2] * to_eye[1];
    side[1] = dir[2] * to_eye[0] - dir[0] * to_eye[2];
    side[2] = dir[0] * to_eye[1] - dir[1] * to_eye[0];
    Vec_Normalize(side);
    for (float& s : side)
        s *= p->size;
    glTexCoord2f(0, 1);
    glVertex3f(p->origin[0] + side[0], p->origin[1] + side[1], p->origin[2] + side[2]);
    glTexCoord2f(0, 0);
    glVertex3f(p->second_point[0] + side[0], p->second_point[1] + side[1], p->second_point[2] + side[2]);
    glTexCoord2f(1, 0);
    glVertex3f(p->second_point[0] - side[0], p->second_point[1] - side[1], p->second_point[2] - side[2]);
    glTexCoord2f(1, 1);
    glVertex3f(p->origin[0] - side[0], p->origin[1] - side[1], p->origin[2] - side[2]);
}

void R_RenderParticles(int)
{
    if (!active_particles)
        return;
    float up[3], right[3];
    for (int i = 0; i < 3; i++) {
        up[i] = 0.75f * r_frame.up[i];
        right[i] = 0.75f * r_frame.right[i];
    }
    float corners[4][3];
    for (int i = 0; i < 3; i++) {
        corners[0][i] = up[i] + right[i];
        corners[1][i] = right[i] - up[i];
        corners[2][i] = -(up[i] + right[i]);
        corners[3][i] = up[i] - right[i];
    }

    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    int bound = active_particles->texture;
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    if (!gl_dither.value)
        glDisable(GL_DITHER);

    const float limiter = gl_particle_limiter.value;
    const float ft = (float)(cl.time - cl.old_time);
    QuadRun run;
    int blend = -1;
    for (Particle* p = active_particles; p; p = p->next) {
        if (p->texture != bound) {
            run.End();
            bound = p->texture;
            glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
        }
        const int additive = p->additive != 0;
        if (additive != blend) {
            run.End();
            blend = additive;
            glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        }
        if (limiter != 0 && p->shape != 4) {
            // A record of no size is not drawn (the distance per size has no value).
            if (!(p->size > 0))
                continue;
            const float dx = p->origin[0] - r_frame.origin[0], dy = p->origin[1] - r_frame.origin[1],
                        dz = p->origin[2] - r_frame.origin[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz) / p->size;
            if (d < limiter || d > 600)
                continue;
        }
        const uint8_t opacity = Opacity(p);
        switch (p->shape) {
        case 0:
            run.Begin();
            glColor4ub(p->red, p->green, p->blue, opacity);
            DrawQuad(p, corners, ft);
            break;
        case 1:
        case 2:
        case 3:
            run.Begin();
            glColor4ub(p->red, p->green, p->blue, opacity);
            R_DrawParticleStreak(p);
            break;
        case 4:
            // Lines fade with the particle like every other shape.
            run.End();
            glDisable(GL_TEXTURE_2D);
            glColor4ub(p->red, p->green, p->blue, opacity);
            glBegin(GL_LINES);
            glVertex3fv(p->origin);
            glVertex3fv(p->second_point);
            glEnd();
            glEnable(GL_TEXTURE_2D);
            break;
        default:
            Con_Message("Unknow haze particle\n");
            break;
        }
    }
    run.End();

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
    if (fog)
        glEnable(GL_FOG);
}
