// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "models/models.h"

// Used by the host (core/host.cpp).
void Env_Init() {}

// Used by world collision and the client's point contents: no terrain yet, so a move never
// meets it.
#include "core/cvar.h"
CvarRecord env_engine = CVAR("env_engine", "0", 1, 0);
void Env_ClipMove(Edict*, const float*, const float*, const float*, const float*, trace*) {}
void Env_Load(const char*) {}

// Used by the map texture reader (models/brush_maptex.cpp).
int R_LookupTextureScript(const char*) { return 0; }

// Used by every model loader once its data is in place: the model scripts are not read yet,
// so no script applies.
#include "models/model.h"
int Mod_ApplyModelScript(const char*, Model*) { return 0; }

// Used by 2D drawing (render/draw.cpp) and the screen update (render/screen.cpp).
#include <GL/gl.h>

#include "render/render.h"
void R_LoadRscripts() {}
void R_LoadMscripts() {}
void Draw_LoadCrosshairScript() {}
void Draw_LoadRSkyboxScript() {}
void Draw_ScriptCrosshair(int) {}
// No script is loaded, so every picture has only its own texture: one plain quad, s from 0.
void Draw_PicWithScript(int x, int y, const Picture* pic)
{
    if (!pic || !pic->texture)
        return;
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)pic->texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, pic->tl);
    glVertex2f((float)x, (float)y);
    glTexCoord2f(pic->sh, pic->tl);
    glVertex2f((float)(x + pic->width), (float)y);
    glTexCoord2f(pic->sh, pic->th);
    glVertex2f((float)(x + pic->width), (float)(y + pic->height));
    glTexCoord2f(0, pic->th);
    glVertex2f((float)x, (float)(y + pic->height));
    glEnd();
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The client reset (client/cl_state.cpp): no rotating-skybox script yet.
void R_RSkyboxReset() {}
