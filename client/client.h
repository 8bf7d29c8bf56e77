// The client: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>

// Used by command forwarding and echo (core/cmd.cpp).
#include "core/cvar.h"
#include "core/msg.h"

// What outlives a connection (the fields the host and the command code read, in their
// record order).
struct ClientSession {
    int state;          // 0 dedicated (no client), 1 disconnected, 2 connected
    int signon;         // sign-on stage 0-4
    int demo_num;       // start-demo number, -1 while the start-demo loop is off
    int demo_recording;
    int playing_back;   // a demo is being played back
    int timedemo;
    int capturing;      // a demo capture runs
    char map_command[255];   // the last map command line, each word followed by a blank
    char spawn_parms[2049];  // what the client hands the server's spawn command
    sizebuf message;    // the reliable message to the server being built
};
extern ClientSession client_session;
extern CvarRecord cl_parsesay;
// Chat %-codes expanded while cl_parsesay is non-zero; otherwise the text itself.
const char* CL_ParseMacroString(const char* text);

// Used by the map loader (models/brush.cpp): the keys of the world entity of every map read,
// before its textures ("wad" indexes the texture WAD files). The text is null for a map
// without entity text.
void CL_ParseWorldspawnKeys(const char* entity_text);

// The key system's console and chat state (core/console.cpp).
extern int key_dest;  // 0 game, 1 console, 2 chat line, 3 classic menu, 4 chat and console, 5 quick menu
extern int chat_to_team;
extern char chat_line[256];
using ConsoleEditLines = char[32][256];
extern ConsoleEditLines key_lines;  // each line begins with the "]" prompt
extern int key_edit_line;
extern int key_edit_pos;
extern int key_insert_mode;

// Used by the host's start-up, frame, errors and shutdown (core/host.cpp) and the frame loop
// (core/sys_posix.cpp); it reads key_dest too.
#include <cstdio>
struct Model;
struct sfx_t;
constexpr int CL_MAX_STATS = 256;
constexpr int CL_MAX_SOUNDS = 256;
// The client state for the current server (the fields the host and the game-logic builtins
// read).
struct ClientState {
    int stats[CL_MAX_STATS];  // player statistics by index (client-data message)
    int paused;
    int intermission;          // 0 playing, 1 intermission, 2 finale, 3 cut scene
    double time;               // client time
    float last_message_time;   // real time at which the last server message was parsed
    sfx_t* sound_precache[CL_MAX_SOUNDS];  // sounds by the server's sound number; 0 holds nothing
    int view_entity;           // number of the entity the view is attached to
    Model* world_model;  // the map's world model (model precache index 1); null before a map (client trace)
};
extern ClientState cl;
// The precache list of model names the server-information message gave (index 0 holds
// nothing), and one more than the last name stored.
constexpr int CL_MAX_MODEL_NAMES = 256;
constexpr int CL_MODEL_NAME_SIZE = 255;
extern char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
extern int model_name_count;
void V_Init();
void Chase_Init();
void Key_Init();
void Key_SaveBindings(FILE* file);
void CL_Startup();
void IN_Init();
void IN_Shutdown();
void IN_JoystickButtons();
void CL_WriteToServer();
void CL_ReadFromServer();
void CL_FadeDynamicLights();
void CL_DropConnection();
void CL_PlayNextStartDemo();

// The client time in seconds (game_time of conproc.dat calls, server/vm/progs.cpp).
double CL_Time();

// Used by map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp): the static effect
// emitters go at every spawn; the mod cvars of the client's start-up change the spawn pass.
void CL_ClearStaticFX();
extern CvarRecord mod_showlight, mod_tenebrae, mod_cityofangels, mod_handicap;

// ---- What the window, the 2D drawing and the screen update use (render/) ----

// Key events from the window (render/vid_sdl.cpp). Stand-ins until the key system is built:
// they keep the last key and the capture counter that the yes/no prompt reads.
void Key_HandleEvent(int key, int down);
void Key_ReleaseAll();
extern int key_last_key;       // the last key number received
extern int key_capture_count;  // below zero: key events are counted and swallowed

// The mouse, grabbed and released by the window.
extern int in_mouse_active;  // the mouse is grabbed
void IN_GrabMouse();
void IN_UngrabMouse();
void IN_ShowCursor();
void IN_HideCursor();
void IN_ClipCursor();
void IN_ResetMouse();
void IN_MouseButtons(int buttons);  // 1 left, 2 right, 4 middle

// The view the renderer draws from, filled by the view code and the screen update.
struct ViewDef {
    int vrect_x, vrect_y, vrect_width, vrect_height;  // 2D pixels
    float origin[3];
    float angles[3];
    float fov_x, fov_y;
};
extern ViewDef view_def;
void V_ComputeView();
void V_IntermissionView();
void V_DrawWorldView();
void V_UpdateBlend();
extern CvarRecord crosshair;

// The chase camera's variables and camera points.
extern CvarRecord chase_active, chase_angle, chase_back, chase_up;
// The nearest camera point with a clear line to the position (its origin copied out), 0
// and the position itself when none.
int Chase_CameraPointFor(const float* position, float* origin);

// Video capture.
void Capture_Init();
void Capture_VideoFrame();

// Client start-up variables the centre print and the screen read.
extern CvarRecord center_newfont, centerprint_blend, cl_fxprog;

// ---- Client trace and point contents (client/cl_trace.cpp), the world line traces
// (client/chase.cpp) and the view roll (client/view.cpp); the server calls them too. ----
struct BrushHull;
struct Model;
struct trace;

// The client state the tracer reads (cl.world_model above; the networked entities below):
// stand-ins (client/client_hooks.cpp) until the client state is built, which owns them.
struct ClientEntity {
    float origin[3];
    float angles[3];
    Model* model;      // null: nothing
    float abs_min[3];  // world-space box of a brush entity, for the tracer
    float abs_max[3];
};
constexpr int MAX_CLIENT_ENTITIES = 2048;
extern ClientEntity cl_entities[MAX_CLIENT_ENTITIES];  // networked entities by number; 0 is the world

// The entities to draw this frame.
constexpr int MAX_VISIBLE_ENTITIES = 1024;
struct VisibleEntityList {
    ClientEntity* entities[MAX_VISIBLE_ENTITIES];
    int count;
};
extern VisibleEntityList cl_visible_entities;

// The brush entities the tracer tests, rebuilt every frame.
constexpr int MAX_BRUSH_ENTITIES = 2047;
extern ClientEntity* cl_brush_entities[MAX_BRUSH_ENTITIES];
extern int cl_brush_entity_count;

// One walk of CL_TraceModel: the hull, the trace it fills, and the whole segment.
struct ClientHullWalk {
    const BrushHull* hull;
    trace* tr;
    double start[3], end[3], delta[3];
};

// Contents of a point: the terrain of the server's world model, then hull 0 of the client's
// world model (else the server's); -1 when there is no map.
int CL_PointContents(const float* point);
int CL_TerrainSolid(const float* point);  // 0 when free of the terrain
void CL_SetupTraceBox();                  // the client's box hull (at every server map spawn)
BrushHull* CL_BoxHull(const float* origin, const float* box_min, const float* box_max,
                      const float* mover_min, const float* mover_max, double* offset);
BrushHull* CL_BrushHull(Model* model, const float* origin, const float* mover_min,
                        const float* mover_max, double* offset);
// One segment against one model (null or not a brush model: the box); returns the entity
// hit, null for none.
ClientEntity* CL_TraceModel(trace* tr, ClientEntity* entity, Model* model, const float* origin,
                            const float* angles, const float* box_min, const float* box_max,
                            const float* start, const float* mover_min, const float* mover_max,
                            const float* end);
// 0 free, 1 solid, 2 impact found.
int CL_WalkHull(ClientHullWalk* walk, int node, double f1, double f2, const double* p1, const double* p2);
void CL_BuildBrushEntityList();
// The segment against the client's world model and, with the flag, the listed brush
// entities; the outputs may be null. Returns the fraction.
float CL_TraceSegment(const float* start, const float* end, float* end_out, float* normal_out,
                      int include_entities);
// A trace's end point and plane normal into the outputs that are given.
void CL_CopyTraceResult(const trace& tr, float* end_out, float* normal_out);

// The world line trace (hull 0 of the local server's world model, else the client's): the
// fraction, 1 when the line is clear; the stop point and plane normal go to the outputs.
float Chase_TraceLine(const float* start, const float* end, float* end_out, float* normal_out);
// The client trace with the brush entities.
float Chase_TraceWithEntities(const float* start, const float* end, float* end_out, float* normal_out);

extern CvarRecord cl_rollspeed;
extern CvarRecord cl_rollangle;
// Roll in degrees from the velocity's side speed against the angles' right vector.
float V_RollFromSideSpeed(const float* angles, const float* velocity);
