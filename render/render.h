// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in render_hooks.cpp).
#pragma once

#include <cstdint>

// Used by cmdlist and the completion listings (core/cmd.cpp).
// The video description the rest of the program reads: the 2D screen size in pixels.
struct VideoState {
    int width;
    int height;
};
extern VideoState vid_state;
// While non-zero the screen refresh draws nothing.
extern int scr_updates_held;

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon();  // the disc picture at the top right while a file is read from disk

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
struct BrushSurface;
struct BrushTexture;
struct CvarRecord;
extern CvarRecord gl_decalfolder;          // folder of "*n" model files, default "mapmodel"
extern BrushTexture* r_checker_texture;    // the checkerboard for projections without a texture
void R_SubdivideWarpSurface(BrushSurface* surface);  // warp polygons of a sky or liquid face

// Console drawing and the screen flag it reads (core/console.cpp); it reads vid_state too.
extern int gl_state_ready;  // 1 once the OpenGL state is set up
void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char* text, int count);
void Draw_ConsoleBack(int height);
void Draw_SetTextColour(float r, float g, float b);
void Draw_SetTextModulate(int modulate);  // 1: the colour tints the font; 0: replace
void SCR_HideLoadingPlaque();

// Texture upload (models/texture.cpp): the palette table that video start-up builds from the
// game palette, 256 entries whose bytes in memory are R, G, B, A; entry 255 is all zero.
extern uint32_t vid_palette_rgba[256];

// Used by the host's start-up, frame and shutdown (core/host.cpp) and the frame loop, event
// pump and fatal errors (core/sys_posix.cpp); they read scr_updates_held and call
// SCR_HideLoadingPlaque too.
union SDL_Event;
struct SDL_Window;
extern SDL_Window* vid_main_window;  // null until the video start-up made the window
extern int vid_app_active;           // 1 while the window is the active one
extern int vid_minimised;            // 1 while the window is minimised
extern int vid_skip_swap;            // while set, the next buffer swap is skipped
extern float view_origin[3], view_forward[3], view_right[3], view_up[3];
void R_CreateNoTexture();
void VID_InitVideo(const uint8_t* palette);
void VID_ShutdownGL();
void VID_ReleaseMouse();
void VID_HandleEvent(const SDL_Event* event);  // the window's handler of one event
void Draw_Init();
void SCR_InitScreen();
void R_InitRenderer();
void SCR_RefreshScreen();

// Used by the map texture reader (models/brush_maptex.cpp).
// The two 128 x 128 sky layers of a 256 x 128 sky texture (palette indices or RGBA).
void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel);

// Used by map spawning (server/sv_main.cpp) and the map command (server/host_cmd.cpp).
extern CvarRecord mapshots;            // non-zero: the map-shot pictures are loaded at a spawn
extern CvarRecord gl_particle_fire;    // non-zero: flame models are drawn as particle fire
extern int draw_mapshot_texture;       // the map-shot picture of the loading screen
extern int draw_mapname_texture;       // the map-name picture above it
extern int r_hell_emitter_count;       // fire emitters the lava surfaces have placed
extern float scr_centertime_off;       // time left of the centre message
void R_ClearFlares();
void SCR_ShowLoadingPlaque();

// Used by the rotating-skybox script (models/scripts_hud.cpp): the sky drawer's six face
// texture numbers, in the order rt, bk, lf, ft, up, dn.
extern int sky_face_textures[6];

// Used by the picture-model loader (models/sprite.cpp): a 2D picture of the picture cache,
// and the cached picture of a path (names beginning "pics/" are image files); null when it
// cannot be read.
struct Picture {
    int width, height;  // 2D pixels
    int texnum;
    float sl, tl, sh, th;  // s start, t start, s end, t end
};
Picture* Draw_CachePic(const char* path);
