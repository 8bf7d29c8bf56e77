// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// The window and video modes live in vid_modes.cpp and vid_sdl.cpp (the SDL layer), the
// OpenGL report and start-up state in gl_report.cpp, 2D pictures in draw.cpp, the console
// font, text and centre print in draw_text.cpp, the screen update in screen.cpp and the
// screenshots in screenshot.cpp, the 3D view in the r_*.cpp files.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/cvar.h"
#include "models/brush.h"

union SDL_Event;
struct SDL_Window;

// A distance or texel offset of an outside position (a light a server placed) as an int,
// truncated: far beyond any map it is held at a million, so that squares and sums of it stay
// exact in doubles; NaN gives 0.
inline int R_ClampTexelDistance(double v)
{
    if (!(v > -1e6))
        return v != v ? 0 : -1000000;
    return v > 1e6 ? 1000000 : (int)v;
}

// The distance of a point in front of a plane (axial planes read the coordinate itself).
inline float R_PlaneDistance(const float* point, const BrushPlane* plane)
{
    if (plane->type < 3)
        return point[plane->type] - plane->dist;
    return point[0] * plane->normal[0] + point[1] * plane->normal[1] + point[2] * plane->normal[2] -
           plane->dist;
}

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
// As Draw_WadPic, but null when gfx.wad has no lump of that name (the status bar's pictures).
Picture* Draw_WadPicIfPresent(const char* name);
Picture* Draw_CachePic(const char* path);
// As Draw_CachePic, but a path not cached yet takes a new entry only while more than
// keep_free entries are free; after that only an entry whose path failed is taken over.
Picture* Draw_CachePicKeeping(const char* path, int keep_free);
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
// The 3D view: the scene pass and its views (r_scene.cpp), light styles, dynamic lights and
// light sampling (r_light.cpp), world and brush-model surfaces (r_surface.cpp), efrags
// (r_efrag.cpp), lightmaps (r_lightmap.cpp), and the renderer's start-up with its fog zones,
// player skins and new map (r_init.cpp).

struct ClientEntity;
struct DynamicLight;
struct Model;

// The renderer's frame state: one record for the whole run.
struct RenderFrame {
    int frame_count;      // incremented once per scene pass
    int vis_frame_count;  // incremented whenever the visible set is marked anew
    float origin[3];      // view origin and angles, from the ViewDef (the mirror pass reflects them)
    float angles[3];
    float fov_x, fov_y;
    float eye[3];  // the frame setup's copy of the origin: the reference of culling
    float forward[3], right[3], up[3];
    BrushLeaf* view_leaf;
    BrushLeaf* old_view_leaf;
    BrushPlane frustum[4];
    float world_matrix[16];
    float saved_world_matrix[16];
    float depth_min, depth_max;
    ClientEntity* current_entity;
    float model_eye[3];  // the eye in the space of the model being drawn
    int mirror_seen;
    int in_mirror_pass;
    const BrushPlane* mirror_plane;  // the plane of the mirror being reflected
    BrushSurface* mirror_chain;
    int wireframe_pass;
    int brush_polys, alias_polys;
    float sun_position[3] = {30, 40, 800};  // the sun's offset from the eye
};
extern RenderFrame r_frame;
extern ClientEntity* r_world_entity;  // given the client's world model at each new map
extern int r_drawing_view_model;     // set while the weapon model is drawn
// The view origin and axes of the last scene pass (the sound update listens from them).
extern float view_origin[3], view_forward[3], view_right[3], view_up[3];

// The renderer's console variables (registered by R_InitRenderer, in its table's order).
extern CvarRecord r_norefresh, r_drawviewmodel, r_shadows, r_wateralpha, r_dynamic, r_drawflares,
    r_mirroralpha, r_novis, r_speeds, gl_finish, gl_far, gl_stencilshadows, gl_clear, gl_nocolors,
    gl_keeptjunctions, gl_doubleeys, gl_fogenable, gl_fogstart, gl_fogend, gl_fogred, gl_foggreen,
    gl_fogblue, gl_fogsky, centerfade, sbar_alpha, sbar_weaponsalpha, sbar_aux_alpha,
    centeryoffset, con_alpha, con_3dfont, r_wave, gl_glows, r_bobbing, gl_envmap, gl_caustics,
    gl_nodrawrscript, gl_fbr, skybox_spin, mapshots, gl_showpolys, gl_wireframe, gl_wireonly,
    gl_particles, print_center_to_console, gl_particle_fire, gl_bounceparticles, r_staticfx,
    r_dosky, watermap, fpscroak, gl_cull, gl_sun_x, gl_sun_y, gl_sun_z, gl_sun, r_ambient,
    r_ambient2, r_baselight, gl_xrayblast, gl_emulatesoftwaremode, gl_smallparticles,
    gl_decalfolder, gl_detail, gl_fontalt, gl_dither, gl_detailscale, gl_rocketStyle,
    zone_fogred, zone_foggreen, zone_fogblue, zone_speed, zone_enable, zone_start, zone_end,
    extra_fx, softshadow, sound_block, sound_eco, sound_ecovol, mod_zwater, gl_geocaustics;
// The timed command (R_InitCrono): crono runs left (-1 for ever), the seconds between runs,
// the command, and the client time of the next run.
extern CvarRecord crono, cronostep, cronocmd, cronotime;

// Scene pass and views.
void R_InitCrono();
void R_ClearBuffers();
void R_RenderView();
void R_DrawScene();
void R_BeginSceneFrame();
void R_BuildViewFrustum();
int R_PlaneSignBits(const float* normal);
void R_SetPerspective(double fov_y, double aspect, double z_near, double z_far);
void R_SetupProjection();
// 1 when the box lies wholly behind one of the frustum planes.
int R_BoxOutsideFrustum(const float* mins, const float* maxs);
void R_PrepareVisibleEntities();
void R_DrawSortedEntities(int pass);
void R_DrawMirrors();
void R_DrawWeaponModel();
void R_DrawScreenBlend();
// The fraction of a point trace through the client's world model; 1 when the line is clear.
float R_TraceFraction(const float* start, const float* end);
void R_FadeFogZone();
void R_DrawSun();
int R_SunVisible(const float* from, const float* sun_point);
void R_DrawLaserSight();
void R_FocusLight();
void R_DrawCloudPlane();

// Light styles, dynamic lights and light sampling.
constexpr int MAX_LIGHT_STYLE_VALUES = 256;
using LightStyleValues = int[MAX_LIGHT_STYLE_VALUES];
extern LightStyleValues r_light_style_values;  // the current value of each light style
extern int r_light_walk_count;
extern float r_light_colour[3];  // the colour of the last sampling
extern float r_light_spot[3];    // its last plane crossing
extern const BrushPlane* r_light_plane;
void R_AnimateLightStyles();
void R_MarkDynamicLights();
// A light is live while its die time is not below the client time and its radius is not 0.
int R_DynamicLightLive(const DynamicLight* light);
void R_MarkLightThroughVis(const DynamicLight* light, int bit, Model* model);
// Marks the light (its origin given in the space of the model the node belongs to).
void R_MarkLightNode(const DynamicLight* light, const float* origin, int bit, Model* model,
                     BrushNode* node);
int R_SampleLightColour(const float* point);
int R_SampleLightOnNode(float* colour, BrushTreeItem* node, const float* start, const float* end);

// World and brush-model surfaces.
extern BrushSurface* r_sky_chain;
extern BrushSurface* r_water_chain;
void R_MarkVisibleLeaves();
void R_DrawWorldSurfaces();
void R_WalkWorldNode(BrushTreeItem* node);
void R_DrawBrushEntity(ClientEntity* entity);
// A world point in the space of the entity's model (its origin and angles taken away); the
// point itself for no entity.
void R_ToModelSpace(const ClientEntity* entity, const float* point, float* out);
BrushTexture* R_TextureAnimation(BrushTexture* base);
// Refuses (Host_Error) a model whose texture animations break off, before anything draws them.
void R_CheckTextureAnimations(const Model* model);
void R_DrawSurfaceOutline(BrushSurface* surface);
// The face's polygons with their texture coordinates.
void R_EmitTexturedPolygons(const BrushSurface* surface);
void R_DrawSurfaceMultitexture(BrushSurface* surface);
void R_DrawSurfaceStages(BrushSurface* surface);
void R_DrawSurfaceTwoPass(BrushSurface* surface);
void R_DrawSurfaceMultitextureAlpha(BrushSurface* surface, float alpha);
void R_DrawSurfaceTwoPassAlpha(BrushSurface* surface, float alpha);
void R_DrawWaterChain();

// Efrags: static entities tied to the world leaves their boxes touch.
void R_LinkEntityEfrags(ClientEntity* entity);
void R_SplitEntityIntoLeaves(BrushTreeItem* node);
void R_UnlinkEntityEfrags(ClientEntity* entity);
void R_StoreEfrags(efrag** list);

// Lightmaps.
enum { LIGHTMAP_PAGES = 512, LIGHTMAP_SIZE = 128 };
struct LightmapPage {
    uint8_t pixels[LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4];  // RGBA rows from the top
    int skyline[LIGHTMAP_SIZE];  // the first free row of each column
    int modified;
    int dirty[4];  // left, top, width, height rebuilt since the last upload
    // The blocks rebuilt since the last upload (left, top, width, height), while there are no
    // more than the list holds; past that only the rectangle around them is known.
    enum { kListedBlocks = 8 };
    int rebuilt[kListedBlocks][4];
    int rebuilt_count;  // kListedBlocks + 1 once the list ran over
    // Two textures hold the page: the one drawn from, which differs from the pixels only in
    // the rows rebuilt since the last upload, and a spare. An upload to a texture that the
    // frame has drawn with makes the driver finish those draws first, so it goes to the spare
    // (the whole page) when the spare is free.
    int texture_slot;         // 0: the page's number from the lightmap block, 1: the spare
    int spare_made;           // the spare holds a texture of the page's size
    unsigned drawn_frame[2];  // the presented-frame count when each was last bound, plus 1
};
extern LightmapPage lightmap_pages[LIGHTMAP_PAGES];
extern int lightmap_base_texture;  // the texture number of page 0; 0 until reserved
// The texture a page is drawn from.
unsigned R_LightmapTexture(int page);
// The frame's drawing has gone to the screen: the driver has no draws left that use the pages.
void R_LightmapsPresented();
void R_BuildMapLightmaps();
void R_PlaceSurfaceLightmap(BrushSurface* surface);
int AllocBlock(int width, int height, int* s, int* t);
void R_BuildSurfaceLightmap(BrushSurface* surface, uint8_t* dest, int stride);
void R_AddSurfaceDynamicLights(BrushSurface* surface);
void R_UpdateSurfaceLightmap(BrushSurface* surface);
void R_BuildSurfacePolygon(BrushSurface* surface, const Model* model);
// Binds a page, first uploading its rebuilt rows.
void R_BindLightmapPage(int page);
// Binds a face's page, first uploading its rebuilt rows when they reach into the face's block.
void R_BindSurfaceLightmap(const BrushSurface* surface);
// Uploads the rebuilt rows of every page (binding each page rebuilt), before a frame's faces
// are drawn: the faces rebuilt after their drawing in the last frame are then drawn without
// an upload between draws.
void R_UploadLightmapPages();

// Alias-model and entity drawing (r_alias.cpp, r_autofx.cpp).
struct AliasModelHeader;
struct AliasFrameDesc;
struct K2AliasModelData;
enum { MAX_PLAYER_SKINS = 16 };  // player slots with a translated skin texture
// The shade-dot table: for each sixteenth of a turn of yaw, the shade of each vertex normal.
enum { SHADE_DOT_ROWS = 16, SHADE_DOT_ENTRIES = 256 };
extern float r_shade_dots[SHADE_DOT_ROWS][SHADE_DOT_ENTRIES];
// The shading of the model being drawn: the two rows of its yaw and the fraction between them.
struct AliasShading {
    float colour[3];
    const float* row_ceil;
    const float* row_floor;
    float fraction;
    float light_sum;
};
extern AliasShading r_alias_shading;
void R_DrawAliasEntity(ClientEntity* entity, int cull);
void R_DrawK3AliasEntity(ClientEntity* entity);
void R_InterpolatedTransform(ClientEntity* entity, int yaw_only);
void R_PlainTransform(ClientEntity* entity, int yaw_only);
void GL_DrawAliasBlendedFrameShell(int frame, const AliasModelHeader* header, ClientEntity* entity);
void R_DrawK1AliasShadow(const AliasModelHeader* header, int previous_pose, int pose, ClientEntity* entity);
void R_SetupK2AliasFrame(int frame, const K2AliasModelData* data, ClientEntity* entity);
void R_DrawK2AliasFrame(ClientEntity* entity, const K2AliasModelData* data, int previous_frame, int frame,
                        float fraction);
void R_DrawK2AliasShadow(ClientEntity* entity, const K2AliasModelData* data, int previous_frame, int frame,
                         float fraction);
// The shade rows and fraction of a yaw in degrees (any value: the rows wrap around the turn).
void R_SelectShadeRows(float yaw);
// The pose a frame shows at a client time: a group cycles through its poses by its interval
// (an interval that is not above 0 counts as 0.1 s); *interval gets the interval used.
int R_AliasPoseAt(const AliasFrameDesc* frame, double time, float* interval);
// The whole count of steps in a time, wrapped into 0 .. n - 1 (negative times too).
int R_CycleIndex(double steps, int n);
// Entities are hidden by the server's effect code 54 or by the distance fade of this pass.
int R_EntityFadedOut(const ClientEntity* entity);
// The distance fade: alpha from the distance to the eye; beyond 1200 units hidden.
void R_DistanceFade(ClientEntity* entity);
// The automatic model effects (also called by brush-entity and sprite drawing).
void R_EntityAutoEffects(ClientEntity* entity);
float R_RandomFootstepVolume();
// A fresh random value in [0, 1] from the engine's generator.
float R_RandomUnit();
// The light key that identifies an entity record (its number for a networked entity).
int R_EntityLightKey(const ClientEntity* entity);

// Flares (r_flares.cpp): additive glow quads queued for the next flare pass, and the glow
// disc of alias models with a glow radius.
enum { MAX_FLARES = 128 };
struct FlareSlot {
    int live;  // 1 while it waits for the next flare pass
    float origin[3];
    int size;
    int kind;   // 1 persistent, 2 no visibility test, 666 depth tested, else one frame
    int alpha;  // 0 .. 255
    uint8_t colour[3];
    int texture;
};
extern FlareSlot r_flares[MAX_FLARES];  // slot 0 is never used
void R_ClearFlares();
void R_AddFlare(const float* origin, float size, int kind, float alpha, float red, float green,
                float blue);
void R_AddFlareTextured(const float* origin, float size, int kind, float alpha, float red,
                        float green, float blue, int texture);
void R_AddWhiteFlare(const float* origin, float size, int kind, float alpha);
void R_DrawFlares();
void R_DrawEntityGlow(ClientEntity* entity);

// Renderer start-up, fog zones, player skins and new map.
extern BrushTexture* r_checker_texture;  // the map loader's texture for missing textures
extern int player_skin_base_texture;     // player slot n uses this + n
void R_CreateNoTexture();
void R_InitRenderer();
void R_TranslateSkin(int player);
void R_PrepareNewMap();
// The zone definition file's text for the current zone variables.
int R_FormatZoneFile(char* out, int size);

// ---------------------------------------------------------------------------------------
// Sky and skyboxes (r_sky.cpp)

enum { SKY_BOX_NAME_SIZE = 256, SKY_FACES = 6 };
extern char sky_box_name[SKY_BOX_NAME_SIZE];  // empty: no skybox
// rt, bk, lf, ft, up, dn (the rotating-skybox script replaces them while it runs).
extern int sky_face_textures[SKY_FACES];
// The two cloud layers cut from the map's sky texture; 0 until the first sky is built.
extern int sky_back_texture, sky_front_texture;
// The map loader's sky texture: 256 x 128 texels of 1 (palette indexes) or 4 (RGBA) bytes.
void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel);
// Keeps the name (cut at 255 characters) and loads its six faces.
void R_SetSkyBox(const char* name);
void R_LoadSkyBoxFaces();
void R_LoadSky_f();
void R_DrawSkyCube();
void R_DrawSkyLayersUnfogged(BrushSurface* chain);
void R_DrawSkyLayers(BrushSurface* chain);

// ---------------------------------------------------------------------------------------
// Warp subdivision and surface layers (r_warp.cpp)

// 8 x sin(2 pi i / 256), read with index trunc(x * TURB_SCALE) & 255.
extern float TurbSineTable[256];
constexpr double TURB_SCALE = 40.74365894697049;
// The most vertices a liquid or sky face may have; the cuts of the subdivision add at most
// one a side of the box they cut out.
enum { WARP_FACE_MAX_VERTS = 60, WARP_POLY_MAX_VERTS = WARP_FACE_MAX_VERTS + 6 };
// Cuts a liquid or sky face of the model being loaded (loadmodel) into the polygons the
// warp and the sky draw.
void R_SubdivideWarpSurface(BrushSurface* surface);
void R_SubdividePolygon(BrushSurface* surface, int count, const float (*vertices)[3]);
void R_DrawWarpedPolygons(BrushSurface* surface);
// The effect of a "*lu" liquid's code at the point, which it moves.
void R_SurfaceUserEffect(int code, float* point);
void R_DrawCausticsLayer(BrushSurface* surface);
void R_DrawGeoCausticsLayer(BrushSurface* surface);
void R_DrawDetailLayer(BrushSurface* surface);
void R_DrawScriptDetailLayer(BrushSurface* surface, int texture, int scale);
void R_DrawEnvMapLayer(BrushSurface* surface);
void R_DrawSurfaceEffectLayer(BrushSurface* surface);
void R_EmitSurfaceSteam(BrushSurface* surface);
void R_PlantSurfaceGrass(BrushSurface* surface);
void R_PlantScriptGrass(BrushSurface* surface, Model* grass, float density);
// Fire-emitter pairs the lava surfaces have placed since the last map spawn (server/sv_main.cpp
// resets it).
extern int r_hell_emitter_count;
