// Sprite entities: one textured quad of the frame the entity shows, facing the view or
// turned by the entity's angles.
#include <GL/gl.h>

#include "client/client.h"
#include "core/mathlib.h"
#include "models/model.h"
#include "models/models.h"
#include "models/sprite.h"
#include "render/render.h"

// The frame to show: the entity's frame, a group's by the entity's time base and the client
// time.
static const SpriteFrame* R_SpriteFrameFor(const ClientEntity* e, const SpriteModelData* sprite)
{
    // The entity's time base and the client time are summed in seconds; the sum only picks a
    // picture when the frame is a group.
    return Sprite_FrameAt(sprite, e->frame, e->sync_base + (float)cl.time);
}

void R_DrawSpriteEntity(ClientEntity* e)
{
    // Automatic effects and the flare come before the fade test, so a sprite too faded to draw
    // still gives them off.
    const Model* model = e->model;
    if (model->effect)
        R_EntityAutoEffects(e);
    if (model->flare_size)
        R_AddWhiteFlare(e->origin, (float)model->flare_size, 0, 50);
    if (R_EntityFadedOut(e))
        return;
    const SpriteModelData* sprite = static_cast<const SpriteModelData*>(model->cache.data);
    if (!sprite)
        return;

    // The early returns lie above this line, so none leaves GL state changed. Depth is still
    // tested but not written, which keeps the quad's blended edges from hiding what is drawn later
    // behind it.
    glDepthMask(GL_FALSE);
    const SpriteFrame* frame = R_SpriteFrameFor(e, sprite);
    float up[3], right[3];
    if (sprite->orientation == SPRITE_ORIENTED) {
        float forward[3];
        Angle_Vectors(e->angles, forward, right, up);
    } else {
        for (int i = 0; i < 3; i++) {
            up[i] = r_frame.up[i];
            right[i] = r_frame.right[i];
        }
    }
    // The trace runs only for code 52 and must reach the eye unblocked (fraction 1); code 32
    // ignores depth without a trace.
    const bool in_view = e->effect_code == 52 && R_TraceFraction(e->origin, r_frame.origin) == 1;
    const bool no_depth = e->effect_code == 32 || in_view;
    if (no_depth)
        glDisable(GL_DEPTH_TEST);

    glColor4f(1, 1, 1, e->alpha);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)frame->texnum);
    const float s = e->scale;
    // Offsets a along up and b along right, both scaled: with scale 2, a 16 and b 8 the corner
    // lies 32 units up and 16 to the right of the origin.
    auto corner = [&](float a, float b) {
        glVertex3f(e->origin[0] + s * (up[0] * a + right[0] * b), e->origin[1] + s * (up[1] * a + right[1] * b),
                   e->origin[2] + s * (up[2] * a + right[2] * b));
    };
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    corner(frame->down, frame->left);
    glTexCoord2f(0, 0);
    corner(frame->up, frame->left);
    glTexCoord2f(1, 0);
    corner(frame->up, frame->right);
    glTexCoord2f(1, 1);
    corner(frame->down, frame->right);
    glEnd();

    if (no_depth)
        glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
