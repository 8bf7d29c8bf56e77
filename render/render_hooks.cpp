// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "render/render.h"

#include "core/cvar.h"

// Used by cmdlist and the completion listings (core/cmd.cpp).
VideoState vid_state = {};
int scr_updates_held = 0;

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon() {}

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
CvarRecord gl_decalfolder = CVAR("gl_decalfolder", "mapmodel", 0, 0);
BrushTexture* r_checker_texture = nullptr;
void R_SubdivideWarpSurface(BrushSurface*) {}

// Console drawing and the screen flag it reads (core/console.cpp); it reads vid_state too.
int gl_state_ready = 0;
void Draw_Character(int, int, int) {}
void Draw_String(int, int, const char*, int) {}
void Draw_ConsoleBack(int) {}
void Draw_SetTextColour(float, float, float) {}
void Draw_SetTextModulate(int) {}
void SCR_HideLoadingPlaque() {}

// Texture upload (models/texture.cpp)
uint32_t vid_palette_rgba[256];

// Used by the host (core/host.cpp) and the system layer (core/sys_posix.cpp).
SDL_Window* vid_main_window = nullptr;
int vid_app_active = 0;
int vid_minimised = 0;
int vid_skip_swap = 0;
float view_origin[3], view_forward[3], view_right[3], view_up[3];
void R_CreateNoTexture() {}
void VID_InitVideo(const uint8_t*) {}
void VID_ShutdownGL() {}
void VID_ReleaseMouse() {}
void VID_HandleEvent(const SDL_Event*) {}
void Draw_Init() {}
void SCR_InitScreen() {}
void R_InitRenderer() {}
void SCR_RefreshScreen() {}

// Used by the map texture reader (models/brush_maptex.cpp).
void R_BuildSkyLayers(const uint8_t*, int) {}

// Used by map spawning (server/sv_main.cpp) and the map command (server/host_cmd.cpp).
CvarRecord mapshots = CVAR("mapshots", "0", 1, 0);
CvarRecord gl_particle_fire = CVAR("gl_particle_fire", "1", 1, 0);
int draw_mapshot_texture = 0;
int draw_mapname_texture = 0;
int r_hell_emitter_count = 0;
float scr_centertime_off = 0;
void R_ClearFlares() {}
void SCR_ShowLoadingPlaque() {}

// Used by the rotating-skybox script (models/scripts_hud.cpp).
int sky_face_textures[6];

// Used by the picture-model loader (models/sprite.cpp): no picture cache yet.
Picture* Draw_CachePic(const char*) { return nullptr; }
