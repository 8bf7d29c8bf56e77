// Hooks standing in for the parts of the renderer that are not built yet: the 3D view, the
// sky and warp surfaces, dynamic lights, and the renderer start-up beyond what the 2D layers
// and the screen need.
#include <GL/gl.h>
#include <cstdio>
#include <initializer_list>

#include "core/cmd.h"
#include "core/cvar.h"
#include "render/render.h"

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
CvarRecord gl_decalfolder = CVAR("gl_decalfolder", "mapmodel", 0, 0);
BrushTexture* r_checker_texture = nullptr;
void R_SubdivideWarpSurface(BrushSurface*) {}

// The view vectors the sound update reads (core/host.cpp).
float view_origin[3], view_forward[3], view_right[3], view_up[3];

// The renderer variables the console, the centre print and the screen read.
CvarRecord con_alpha = CVAR("con_alpha", "0.5", 1, 0);
CvarRecord con_3dfont = CVAR("con_3dfont", "0.5", 1, 0);
CvarRecord centerfade = CVAR("centerfade", "0", 1, 0);
CvarRecord centeryoffset = CVAR("centeryoffset", "0", 1, 0);
CvarRecord print_center_to_console = CVAR("print_center_to_console", "0", 1, 0);
CvarRecord mapshots = CVAR("mapshots", "0", 1, 0);
CvarRecord fpscroak = CVAR("fpscroak", "0", 0, 0);
// Read by the server physics (server/sv_phys.cpp): the impact splashes and ricochet sounds.
// Registered here, so a dedicated server reads 0.
CvarRecord extra_fx = CVAR("extra_fx", "1", 1, 0);
// Read by the emitters and beams (client/cl_beams.cpp).
CvarRecord r_staticfx = CVAR("r_staticfx", "1", 0, 0);
CvarRecord gl_xrayblast = CVAR("gl_xrayblast", "1", 0, 0);
// Read by the self-call's sounds (server/vm/pf_selfcall.cpp).
CvarRecord sound_ecovol = CVAR("sound_ecovol", "0.5", 1, 0);

// The start-up so far: the timing commands and the variables above.
void R_InitRenderer()
{
    Cmd_AddCommand("timerefresh", R_Timerefresh_f);
    Cmd_AddCommand("matrix_effect", R_MatrixEffect_f);
    for (CvarRecord* var : {&centerfade, &centeryoffset, &con_alpha, &con_3dfont, &mapshots,
                            &print_center_to_console, &fpscroak, &gl_decalfolder, &extra_fx,
                            &r_staticfx, &gl_xrayblast, &gl_fogenable, &gl_fogstart, &gl_fogend,
                            &gl_fogred, &gl_foggreen, &gl_fogblue, &r_bobbing, &gl_rocketStyle,
                            &sound_ecovol})
        Cvar_RegisterVariable(var);
}

// Until the scene pass exists: the frame starts black.
void R_ClearBuffers()
{
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}
void R_RenderView() {}
void R_MarkDynamicLights() {}
void R_LoadSky_f() {}
char sky_box_name[64] = "";

// Used by the map texture reader (models/brush_maptex.cpp).
void R_BuildSkyLayers(const uint8_t*, int) {}

// Used by map spawning (server/sv_main.cpp).
CvarRecord gl_particle_fire = CVAR("gl_particle_fire", "1", 1, 0);
int r_hell_emitter_count = 0;
void R_ClearFlares() {}

// Used by the rotating-skybox script (models/scripts_hud.cpp).
int sky_face_textures[6];

// Used by the client's message parser and relinking (client/).
CvarRecord gl_fogenable = CVAR("gl_fogenable", "0", 1, 0);
CvarRecord gl_fogstart = CVAR("gl_fogstart", "50.0", 1, 0);
CvarRecord gl_fogend = CVAR("gl_fogend", "800.0", 1, 0);
CvarRecord gl_fogred = CVAR("gl_fogred", "0.6", 1, 0);
CvarRecord gl_foggreen = CVAR("gl_foggreen", "0.5", 1, 0);
CvarRecord gl_fogblue = CVAR("gl_fogblue", "0.4", 1, 0);
CvarRecord r_bobbing = CVAR("r_bobbing", "1", 1, 0);
CvarRecord gl_rocketStyle = CVAR("gl_rocketStyle", "1", 1, 0);
char r_skybox_name[SKYBOX_NAME_SIZE];
void R_PrepareNewMap() {}
void R_TranslateSkin(int) {}
void R_LinkEntityEfrags(ClientEntity*) {}
void R_UnlinkEntityEfrags(ClientEntity*) {}
// Until the sky drawer exists the name is only kept; no faces are loaded.
void R_SetSkyBox(const char* name)
{
    snprintf(r_skybox_name, sizeof r_skybox_name, "%s", name);
}
void R_AddWhiteFlare(const float*, int, int, int) {}
