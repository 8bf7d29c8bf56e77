// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// The window and video modes live in vid_modes.cpp and vid_sdl.cpp (the SDL layer), the
// OpenGL report and start-up state in gl_report.cpp, 2D pictures in draw.cpp, the console
// font, text and centre print in draw_text.cpp, the screen update in screen.cpp and the
// screenshots in screenshot.cpp. The parts of the 3D renderer not built yet are empty hooks
// in render_hooks.cpp.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/cvar.h"

union SDL_Event;
struct SDL_Window;

// A float of outside origin (a cvar, a server's time) as an int: clamped first, NaN as 0.
inline int R_ClampToInt(double v)
{
    if (v != v)
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return (int)v;
}

// ---------------------------------------------------------------------------------------
// Window, video modes and OpenGL context

// The video description the rest of the program reads. width and height are the 2D screen
// in virtual pixels (the console size clamped to the mode); every 2D coordinate uses them.
struct VideoState {
    uint8_t* colour_map;   // the host's colour map
    int width;
    int height;
    int recalculate_view;  // the view rectangle is recomputed before the next frame
    int console_width;     // the 2D screen size asked for, before the clamp to the mode
    int console_height;
};
extern VideoState vid_state;

enum { MAX_VIDEO_MODES = 64, VIDEO_MODE_DESCRIPTION = 20 };
enum { MODE_WINDOWED = 0, MODE_FULLSCREEN = 2 };

// One entry of video_modes: entry 0 is the windowed mode, 1 and up fullscreen modes.
struct VideoMode {
    int type;  // MODE_WINDOWED or MODE_FULLSCREEN
    int width;
    int height;
    int mode_number;         // always 0
    int device_independent;  // always 1
    int fullscreen;
    int bits_per_pixel;  // 0 for the windowed mode
    int halved;          // the display is twice as wide as this entry
    char description[VIDEO_MODE_DESCRIPTION];
};
extern VideoMode video_modes[MAX_VIDEO_MODES];
extern int video_mode_count;

enum { DISPLAY_UNINITIALISED = 0, DISPLAY_WINDOWED = 1, DISPLAY_FULLSCREEN = 2 };
extern int display_state;
extern int vid_current_mode;  // -1 until a mode is set
extern int vid_desktop_mode;  // -current: fullscreen at the desktop's own mode
extern int vid_windowed;      // the windowed mode was chosen
extern int vid_initialised;   // the mode is chosen
extern int vid_desktop_width, vid_desktop_height;

// The display's modes as the platform lists them; a mode the display lists is one a test
// switch to it would accept.
struct DisplayModeInfo {
    int width;
    int height;
    int bits_per_pixel;
};
struct DisplayInfo {
    const DisplayModeInfo* modes;
    int mode_count;
    int desktop_width;
    int desktop_height;
    int palette_desktop;  // the desktop is a palette (non-RGB) display
};

// The window and its placement.
extern SDL_Window* vid_main_window;  // null until the video start-up made the window
extern int app_active;               // 1 while the window is the active one
extern int app_minimised;            // 1 while the window is minimised
extern int vid_skip_swap;            // while set, the next buffer swap is skipped
extern int vid_window_x, vid_window_y;
extern int vid_window_width, vid_window_height;
struct WindowRect {
    int left, top, right, bottom;
};
extern WindowRect vid_window_rect;
extern int vid_window_centre_x, vid_window_centre_y;

// Palette index to RGBA word: red in the low byte, alpha 255 in the high byte; entry 255 is
// all zero (transparent black). Built from the gamma-corrected palette.
extern uint32_t palette_rgba_table[256];

// PC keyboard scan code (set 1, 0-127) to key number.
extern const uint8_t ScanCodeToKey[128];

// Multitexture entry points and texture units, when the driver has them.
extern int gl_multitexture;
extern int gl_texture_unit0, gl_texture_unit1;
extern void (*gl_mtex_coord2f)(unsigned target, float s, float t);
extern void (*gl_mtex_select)(unsigned target);

extern CvarRecord vid_mode, vid_wait, vid_nopageflip, _vid_wait_override, _vid_default_mode,
    _vid_default_mode_win, vid_config_x, vid_config_y, vid_stretch_by_2, _windowed_mouse;

// Start-up, in vid_sdl.cpp: the mode from the command line and scripts/startup.txt, the
// window, the OpenGL context and its start-up state. The palette is corrected in place.
void VID_InitVideo(uint8_t* palette);
int VID_SetMode(int mode, const uint8_t* palette);
void VID_ShutdownGL();
void VID_ReleaseMouse();
// The window's handler of one event (key, mouse, activation, move, close).
void VID_WindowProc(const SDL_Event* event);
void VID_OnActivate(int active, int minimised);
void VID_ReleaseAllKeys();
void VID_UpdateWindowRect();
void GL_GetRenderRect(int* x, int* y, int* width, int* height);
void GL_PresentFrame();
void* VID_GetProcAddress(const char* name);
// The close box's question; tests replace it. Returns 1 for yes.
extern int (*vid_confirm_box)(const char* title, const char* text);
// The clipboard's text, copied into out (at most size - 1 bytes and a terminator); returns
// the bytes copied, 0 when there is no text or no clipboard. Tests replace it.
extern int (*vid_clipboard_text)(char* out, int size);

// The mode list, in vid_modes.cpp (no platform calls: the display is handed in).
void VID_RegisterVariables();
// scripts/startup.txt: 1 when found, with the two numbers (0 for any not read).
int VID_ReadStartupFile(int* width, int* bits_per_pixel);
void VID_PrepareModeList(int startup_found, int startup_width);  // entry 0
void VID_EnumerateFullscreenModes(const DisplayInfo* display);
// The chosen mode number; the Part's fatal errors when none can be had.
int VID_ChooseMode(const DisplayInfo* display, int startup_found, int startup_width,
                   int startup_bits_per_pixel);
void VID_ComputeConsoleSize(int mode);
void VID_ApplyGammaToPalette(uint8_t* palette);
void VID_BuildPaletteTables(const uint8_t* palette);
const char* VID_ModeName(int mode);
const char* VID_ModeLongName(int mode);
void VID_SaveCurrentMode_f();
// Window placement of a w x h window on a screen_w x screen_h desktop.
void VID_CentrePosition(int screen_width, int screen_height, int w, int h, int* x, int* y);

// Keys: the key number of a set-1 scan code (0 for codes above 127), and the key events of
// one SDL event (at most two: the wheel gives a down and an up); returns their count.
int VID_TranslateScanCode(int scan_code);
int VID_ScanCodeOfSdl(int sdl_scancode);
struct KeyEvent {
    int key;
    int down;
};
int VID_KeyEventsOf(const SDL_Event* event, KeyEvent out[2]);

// The OpenGL report and start-up state, in gl_report.cpp.
int GL_HasExtension(const char* list, const char* name);  // whole words of the list
void GL_ReportAndInitState();
void GL_ProbeTextureBinding(const char* extensions);
void GL_ProbeMultitexture(const char* extensions);

// ---------------------------------------------------------------------------------------
// 2D drawing and pictures (draw.cpp)

// A 2D picture. The console pictures carry their texture-script index in the bits of sl
// (Draw_PicWithScript reads it there); a small integer read as a float is all but 0.
struct Picture {
    int width, height;  // 2D pixels
    int texture;        // 0: nothing is drawn
    float sl, tl, sh, th;
};
inline void Picture_SetScriptIndex(Picture* pic, int32_t index)
{
    std::memcpy(&pic->sl, &index, 4);
}
inline int32_t Picture_ScriptIndex(const Picture* pic)
{
    int32_t index;
    std::memcpy(&index, &pic->sl, 4);
    return index;
}

enum { MAX_CACHED_PICS = 512, PIC_PATH_SIZE = 256 };
struct PicCacheEntry {
    char path[PIC_PATH_SIZE];
    Picture pic;
};
extern PicCacheEntry pic_cache[MAX_CACHED_PICS];
extern int pic_cache_count;

extern Picture draw_console_back;  // with the "conback" script index
extern Picture* draw_disc;
extern Picture* draw_backtile;
extern int mapshot_texture, mapname_texture;  // the map-shot loading screen
extern int shiny_texture;
extern int player_picture_texture;
extern CvarRecord pr_checkextension, gl_particle_limiter;

void Draw_Init();
Picture* Draw_WadPic(const char* name);
Picture* Draw_CachePic(const char* path);
void Draw_Pic(int x, int y, const Picture* pic);
void Draw_AlphaPic(int x, int y, const Picture* pic, float alpha);
void Draw_TranslatedPlayerPic(int x, int y, const Picture* header, const uint8_t translation[256]);
void Draw_ConsoleBack(int lines);
void Draw_TileRect(int x, int y, int w, int h);
void Draw_Fill(int x, int y, int w, int h, int colour);
void Draw_FadeScreen();
void Draw_DiscIcon();  // the disc picture at the top right while a file is read from disk
void Draw_MapShotScreen();
void Draw_Begin2D();
// The console banner text (its characters from the alternate half of the font).
const char* Draw_BannerText();
// Texture coordinates of a backtile rectangle: s0, t0, s1, t1.
void Draw_TileCoords(int x, int y, int w, int h, float out[4]);

// ---------------------------------------------------------------------------------------
// Console font, text and centre print (draw_text.cpp)

extern int char_texture;     // the console font
extern int newchar_texture;  // the large font, 0 when there is none
extern CvarRecord scr_centertime, scr_printspeed;

enum { CENTER_TEXT_SIZE = 1024 };
extern char scr_center_text[CENTER_TEXT_SIZE];
extern float scr_center_start;  // client time when set
extern float scr_center_left;   // seconds left
extern int scr_center_lines;
extern const char* scr_prompt_text;
extern int scr_prompt_active;

void Draw_LoadCharset();
void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char* text, int count);
void Draw_AltString(int x, int y, const char* text, int count);
void Draw_ScaledString(int x, int y, const char* text, int count, int size);
void Draw_SizedCharacter(int x, int y, int num, int height, int width);
// The colour of the text characters drawn next (the console's colour escapes) and whether it
// tints the font (1) or the font is drawn as it is (0).
void Draw_SetTextColour(float r, float g, float b);
void Draw_SetTextModulate(int modulate);

void SCR_CenterPrint(const char* text);
void SCR_UpdateCenterPrint();
void SCR_DrawCenterPrint();
int SCR_AskYesNo(const char* text);
void SCR_DrawPromptText();

// One drawn character of the centre message: where and how large.
struct CenterGlyph {
    int x, y;
    int code;
    int sized;          // 0: Draw_Character; 1: Draw_SizedCharacter with height and width
    int height, width;
};
// The characters SCR_DrawCenterPrint draws, in order, into out (at most max); returns the
// count. Reads the centre message, the client time, the 2D size and the centre cvars.
int SCR_LayoutCenterPrint(CenterGlyph* out, int max);

// ---------------------------------------------------------------------------------------
// Screen update, FPS counters, screenshots and loading plaque (screen.cpp, screenshot.cpp)

struct RenderRect {
    int x, y, width, height;
};
extern RenderRect scr_render_rect;  // window pixels; the views change y and height
extern int status_bar_lines;
extern float scr_con_target, scr_con_current;
extern int screen_initialised;
extern int drawing_loading_plaque;
extern float loading_plaque_time;
extern int screen_updates_disabled;  // while set the screen refresh draws nothing
extern int gl_state_ready;           // 1 once the OpenGL context and its state are set up
extern CvarRecord fov, viewsize, scr_conspeed, showram, showturtle, showpause, gl_triplebuffer,
    brightness, dbrightness, capture_dir;

// The frame-rate counters.
struct FpsCounters {
    char text[32];
    double next_update;
    double previous_time;
    float frame_count;
    float mean, low, high;
    int fps;
};
extern FpsCounters scr_fps;
extern int scr_slow_frames;

void SCR_InitScreen();
void SCR_RefreshScreen();
void SCR_ShowLoadingPlaque();
void SCR_HideLoadingPlaque();
void SCR_ComputeViewRect();
float SCR_VerticalFov(float fov_x, float width, float height);
void SCR_UpdateConsolePosition();
void SCR_DrawConsoleLayer();
void SCR_TileBorders();
void SCR_DrawNetIcon();
void SCR_DrawTurtleIcon();
void SCR_DrawPausePicture();
void SCR_DrawFpsCounters();
void SCR_ScreenShot_f();
void SCR_JPGScreenShot_f();
void SCR_ScreenShotPNG_f();
void R_MatrixEffect_f();
void R_Timerefresh_f();

// ---------------------------------------------------------------------------------------
// The renderer's own parts still to be built (render_hooks.cpp)

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
struct BrushSurface;
struct BrushTexture;
extern CvarRecord gl_decalfolder;          // folder of "*n" model files, default "mapmodel"
extern BrushTexture* r_checker_texture;    // the checkerboard for projections without a texture
void R_SubdivideWarpSurface(BrushSurface* surface);  // warp polygons of a sky or liquid face
void R_CreateNoTexture();

// The renderer variables the 2D layers read (registered by the renderer start-up).
extern CvarRecord con_alpha, con_3dfont, centerfade, centeryoffset, print_center_to_console,
    mapshots, fpscroak;
// Non-zero: the server physics makes impact splashes and ricochet sounds (0 on a dedicated
// server, which does not register it).
extern CvarRecord extra_fx;
// Read by the static effect emitters and the beams (client/cl_beams.cpp): r_staticfx 0 stops
// the emitters; gl_xrayblast adds flashes, a light and (above 1) spark emitters at beam ends.
extern CvarRecord r_staticfx, gl_xrayblast;
// The volume factor of the sounds the self-call plays on the local machine.
extern CvarRecord sound_ecovol;
extern float view_origin[3], view_forward[3], view_right[3], view_up[3];
void R_InitRenderer();
void R_ClearBuffers();
void R_RenderView();
void R_MarkDynamicLights();
void R_LoadSky_f();
// The name of the sky box loaded by loadsky, empty when none (the map configuration writer
// reads it).
extern char sky_box_name[64];

// Used by the map texture reader (models/brush_maptex.cpp).
// The two 128 x 128 sky layers of a 256 x 128 sky texture (palette indices or RGBA).
void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel);

// Used by map spawning (server/sv_main.cpp); it sets mapshot_texture, mapname_texture and
// scr_center_left too.
extern CvarRecord gl_particle_fire;    // non-zero: flame models are drawn as particle fire
extern int r_hell_emitter_count;       // fire emitters the lava surfaces have placed
void R_ClearFlares();

// Used by the rotating-skybox script (models/scripts_hud.cpp): the sky drawer's six face
// texture numbers, in the order rt, bk, lf, ft, up, dn.
extern int sky_face_textures[6];

// Used by the client's message parser and relinking (client/cl_parse.cpp, client/cl_ents.cpp):
// the new map's preparation once its models are loaded, a player slot's skin rebuilt when its
// colours or model change, a static entity linked into the world leaves its box touches and
// an entity's pieces returned to the free list, the skybox name set by a map or a server, the
// flares of the entity effects, and the variables they read.
struct ClientEntity;
enum { SKYBOX_NAME_SIZE = 256 };
extern char r_skybox_name[SKYBOX_NAME_SIZE];  // empty: no skybox
void R_PrepareNewMap();
void R_TranslateSkin(int slot);
void R_LinkEntityEfrags(ClientEntity* entity);
void R_UnlinkEntityEfrags(ClientEntity* entity);
void R_SetSkyBox(const char* name);
void R_AddWhiteFlare(const float* origin, int size, int kind, int alpha);
extern CvarRecord gl_fogenable, gl_fogstart, gl_fogend, gl_fogred, gl_foggreen, gl_fogblue,
    r_bobbing, gl_rocketStyle;
