// The client: its state records (client/cl_state.cpp) and what the rest of the engine calls.
// Parts of the subsystem not built yet are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

#include "client/protocol.h"
#include "core/cvar.h"
#include "core/msg.h"

struct ksocket;
struct Model;
struct BrushLeaf;
struct BrushNode;
struct BrushTreeItem;
struct sfx_t;

// A client variable with its default's number already in place: a dedicated server, which
// never registers them, and code running ahead of the start-up read the defaults too.
#define CL_CVAR(name, text, number, archive) \
    CvarRecord { name, const_cast<char*>(text), archive, 0, 0, nullptr, number, nullptr }

// ---------------------------------------------------------------------------------------
// The client's records: what it knows of the server it is connected to, and the fixed tables
// of client entities, dynamic lights and light styles. Every table is a global array for the
// whole run; CL_ResetState empties them when a new server introduces itself.

constexpr int CL_MAX_EDICTS = PROTO_MAX_EDICTS;  // networked entities, by number; 0 is the world
constexpr int CL_MAX_STATIC_ENTITIES = 8192;
constexpr int CL_MAX_TEMP_ENTITIES = 1024;       // per frame
constexpr int CL_MAX_VISIBLE_ENTITIES = 1024;
constexpr int CL_MAX_DLIGHTS = 256;
constexpr int CL_MAX_LIGHTSTYLES = PROTO_MAX_LIGHTSTYLES;
constexpr int CL_MAX_EFRAGS = 640;
constexpr int CL_MAX_BEAMS = 240;
constexpr int CL_MAX_MODEL_PRECACHE = 768;
constexpr int CL_MAX_SOUND_PRECACHE = PROTO_MAX_SOUNDS;
constexpr int CL_MAX_STATS = PROTO_MAX_STATS;
constexpr int CL_ITEM_BITS = 32;

// What outlives a connection (one record for the whole run).
struct ClientSession {
    int state;                 // 0 dedicated (no client), 1 disconnected, 2 connected
    char map_command[255];     // the last local map command line, each word followed by a blank
    char spawn_parms[2049];    // what the client hands the server's spawn command
    int start_demo_index;      // the next start demo, -1 while the start-demo loop is off
    char start_demos[8][16];   // the names given to startdemos
    int recording;             // a demo is being recorded
    int playing_back;          // a demo is being played back
    int timedemo;              // the playback is a timedemo
    int forced_cd_track;       // CD track a demo forces, -1 none
    FILE* demo_file;
    int timedemo_last_frame;   // host frame number of the last timedemo block read
    int timedemo_start_frame;
    float timedemo_start_time;
    int signon;                // sign-on stage 0-4
    ksocket* connection;
    sizebuf message;           // the reliable message to the server being built (1024 bytes)
};
extern ClientSession client_session;
// The capture-demo flag of the AVI capture: set while a demo is captured (the host's throttle
// skips no frame then).
extern int capture_demo_active;

// The values used for every field an entity update leaves out; the server's edict holds the
// same layout, and the server's direct path for a lone local client writes it.
struct EntityBaseline {
    float origin[3];
    float angles[3];
    uint16_t model_index;
    uint16_t frame;
    uint16_t effects;  // no message writes it on the client
    int8_t colormap;   // 0 default, n: player slot n - 1
    int8_t skin;
};

struct efrag;

// One client-side entity.
struct ClientEntity {
    int force_link;  // place it this frame without interpolation
    EntityBaseline baseline;
    double message_time;         // the newest message time when an update last included it
    float message_origins[2][3];  // from the two latest updates, [0] newest
    float origin[3];             // current (interpolated) position
    float message_angles[2][3];
    float angles[3];
    int k2_previous_frame;       // second-generation alias models: the frame blended from
    int k2_current_frame;        // and to
    float k2_frame_start_time;
    Model* k2_frame_model;
    Model* model;                // drawn; null: nothing
    efrag* efrags;
    int frame;                   // 16 bits used
    float sync_base;             // random animation phase for models of random sync type
    uint8_t* colormap;           // the default colour map or a player slot's translation
    int effects;
    int skin;
    int visible_frame;           // renderer frame counter when the efrag pass last added it
    BrushTreeItem* top_node;     // the world node (or leaf) holding the whole box of a static entity
    int drawn_this_pass;
    float alpha;                 // 0 .. 1; 1 when an update leaves it out
    float scale;                 // 1 when an update leaves it out
    float glow_size;             // radius of the entity's own light, 0 none
    float glow_colour[3];
    int leaf_contents;           // of the world leaf holding the origin, set by the renderer
    float blend_start_time;      // first-generation alias models: pose blending
    float blend_interval;
    int blend_pose_from;
    int blend_pose_to;
    float translate_start_time;  // the drawn position moving from lerp_origin_from to lerp_origin_to
    float lerp_origin_from[3];
    float lerp_origin_to[3];
    float rotate_start_time;
    float lerp_angles_from[3];
    float lerp_angles_to[3];
    float trail_time;            // client time before which a timed trail emits nothing more
    float trail_life;            // remaining strength of a fading trail
    int trail_restart;           // came back into an update: the interpolated trails start afresh
    float shade_colour[3];       // light colour the alias renderer last computed
    int effects2;                // second effect word
    int effect_code;             // set only by an update carrying glow size -1
    float trail_origin[3];       // origin at the previous relink
    float trail_origin_old[3];   // and at the one before
    float beam_point[3];         // third corner of the glow-beam triangle
    int footstep_frame;
    float next_spark_time;
    float abs_min[3];            // world-space box of a brush entity, for the tracer
    float abs_max[3];
    int faded_out;               // hidden by the renderer's distance fade in this pass
};

// One player slot of the scoreboard (cl.maxclients entries on the hunk).
struct ScoreboardEntry {
    char name[32];
    int frags;
    int colours;  // top x 16 + bottom
    uint8_t translation[64][256];  // the colour map with this player's colours
};

struct ClientLightStyle {
    int length;
    char pattern[64];  // letters a .. z
};

struct DynamicLight {
    float origin[3];
    float radius;    // 0: dead
    float die_time;  // client time after which it is dead
    float decay;     // radius lost per second
    float min_light;
    int key;         // the owning entity number, or another number of the caller's; 0 none
    float colour[3];
};

// The entities to draw this frame.
struct VisibleEntityList {
    ClientEntity* entities[CL_MAX_VISIBLE_ENTITIES];
    int count;
};

// One piece of an entity in one world leaf (the renderer's). The free list is threaded
// through entity_next.
struct efrag {
    BrushLeaf* leaf;
    efrag* leaf_next;
    ClientEntity* entity;
    efrag* entity_next;
};

// A beam segment the server re-sends while it lasts.
struct Beam {
    int entity;  // owner entity number
    Model* model;  // none: a free entry
    float end_time;
    float start[3];
    float end[3];
    int flags;
};

// One colour shift of the view: destination colour and percent.
struct ColourShift {
    int red, green, blue;
    int percent;
};

// The client state for the current server. Zeroed by CL_ResetState and the host's level
// memory release.
struct ClientState {
    int move_count;  // moves built since the reset
    MoveCommand last_move;
    int stats[CL_MAX_STATS];
    int items;
    float item_get_time[CL_ITEM_BITS];  // client time each item bit last became set
    float face_anim_time;
    ColourShift colour_shifts[4];  // contents, damage, bonus, powerup
    ColourShift previous_colour_shifts[4];
    float message_view_angles[2][3];  // demo playback only, [0] newest
    float view_angles[3];
    float message_velocity[2][3];  // from the two latest client data, [0] newest
    float velocity[3];
    float punch_angle[3];
    float ideal_pitch;
    float pitch_velocity;
    int no_drift;
    float drift_move;
    double last_stop_time;
    float view_height;
    int paused;
    int on_ground;
    int in_water;
    int intermission;    // 0 playing, 1 intermission, 2 finale, 3 cut scene
    int completed_time;  // whole seconds of client time when it began
    double message_times[2];  // server times of the two latest time messages, [0] newest
    double time;
    double old_time;
    double frame_time;
    float last_message_time;  // real time of the last server message parsed
    Model* model_precache[CL_MAX_MODEL_PRECACHE];
    sfx_t* sound_precache[CL_MAX_SOUND_PRECACHE];
    char level_name[40];
    int view_entity;
    int maxclients;
    int game_type;       // 0 cooperative or single player, 1 deathmatch
    Model* world_model;  // model precache index 1; null before a map
    efrag* free_efrags;
    int entity_count;    // one more than the highest networked entity handed out
    int static_count;
    float bob_phase;
    float bob_weight;
    ClientEntity view_model;
    int cd_track;
    int loop_track;
    ScoreboardEntry* scores;
    int first_view_entity;
    int protocol;  // 15 or 16
};
extern ClientState cl;

extern ClientEntity cl_entities[CL_MAX_EDICTS];
extern ClientEntity cl_static_entities[CL_MAX_STATIC_ENTITIES];
extern ClientEntity cl_temp_entities[CL_MAX_TEMP_ENTITIES];
extern int cl_temp_entity_count;  // in use this frame
extern VisibleEntityList cl_visible_entities;
extern DynamicLight cl_dlights[CL_MAX_DLIGHTS];
extern ClientLightStyle cl_lightstyles[CL_MAX_LIGHTSTYLES];
extern efrag cl_efrags[CL_MAX_EFRAGS];
extern Beam cl_beams[CL_MAX_BEAMS];

extern CvarRecord cl_fxprog;  // the client-side program files are loaded and run

// Empties the client's records for a new server.
void CL_ResetState();
// The networked entity of that number, raising the entity count; Host_Error outside 0 .. 2047.
ClientEntity* CL_EntityNum(int number);
// A cleared white light with that key: the key's own light, else a dead one, else light 0.
DynamicLight* CL_GetDynamicLight(int key);
// Every live light shrinks by its decay over the client frame.
void CL_FadeDynamicLights();
// The colour map an entity of that colour-map number uses: the translation of a player slot,
// or the default colour map.
uint8_t* CL_ColourMapOfNumber(const ClientState* state, int number);
// The client time in seconds (game_time of conproc.dat calls, server/vm/progs.cpp).
double CL_Time();

// The local player's name and colours (top x 16 + bottom), archived; the name and color
// commands set them (server/host_cmd_player.cpp).
extern CvarRecord _cl_name, _cl_color;

// The impact sounds the server physics plays on this machine (server/sv_phys.cpp) and the
// ricochets of the spike impacts: "weapons/tink1.wav", "weapons/ric1.wav", "weapons/ric2.wav",
// "weapons/ric3.wav". Empty until the client loads them with its temporary entities (always
// on a dedicated server).
extern sfx_t* cl_impact_sounds[4];

extern CvarRecord cl_parsesay;
// Chat %-codes expanded while cl_parsesay is non-zero; otherwise the text itself.
const char* CL_ParseMacroString(const char* text);

// Used by the map loader (models/brush.cpp): the keys of the world entity of every map read,
// before its textures ("wad" indexes the texture WAD files). The text is null for a map
// without entity text.
void CL_ParseWorldspawnKeys(const char* entity_text);

// ---------------------------------------------------------------------------------------
// Keys and bindings (client/keys.cpp). Every key, mouse button, joystick button and wheel
// step arrives as a key event (a key number 0-255 and a down flag) and goes where key_dest
// says: to its binding, the console's edit line, the chat line or a menu.

extern int key_dest;  // 0 game, 1 console, 2 chat line, 3 classic menu, 4 chat and console, 5 quick menu

// Named key numbers; printable keys are their lower-case ASCII codes.
enum {
    K_TAB = 9, K_ENTER = 13, K_ESCAPE = 27, K_SPACE = 32, K_BACKSPACE = 127,
    K_UPARROW = 128, K_DOWNARROW = 129, K_LEFTARROW = 130, K_RIGHTARROW = 131,
    K_ALT = 132, K_CTRL = 133, K_SHIFT = 134, K_F1 = 135, K_F12 = 146,
    K_INS = 147, K_DEL = 148, K_PGDN = 149, K_PGUP = 150, K_HOME = 151, K_END = 152,
    K_MOUSE1 = 200, K_MWHEELUP = 239, K_MWHEELDOWN = 240, K_PRINTSCR = 253, K_PAUSE = 255,
};

// The command line bound to each key: a zone text, or null for a key never bound (an
// unbound key holds an empty text).
using KeyBindings = char* [256];
extern KeyBindings key_bindings;
extern int key_down[256];     // 1 while the key is down
extern int key_repeats[256];  // down events since the last up event
extern int key_shift_held;
extern int key_last_key;       // the last key number received (the yes/no prompt reads it)
extern int key_capture_count;  // below zero: key events are counted and swallowed

// The console's edit lines: a ring of 32 lines of at most 255 characters, each beginning with
// the "]" prompt. The console draws the edit line (core/console.cpp).
using ConsoleEditLines = char[32][256];
extern ConsoleEditLines key_lines;
extern int key_edit_line;     // the line being edited
extern int key_history_line;  // the line the history keys have reached
extern int key_edit_pos;      // cursor: where the next character goes, 1 .. 255
extern int key_insert_mode;

// The chat line (at most 255 characters) and its say_team flag, chosen by messagemode.
extern int chat_to_team;
extern char chat_line[256];

void Key_Init();
// The dispatcher; key numbers outside 0-255 are ignored.
void Key_HandleEvent(int key, int down);
// All down flags and repeat counts cleared, nothing sent.
void Key_ReleaseAll();
void Key_ConsoleInput(int key);
void Key_ChatInput(int key);
int Key_NumberForName(const char* name);
const char* Key_NameForNumber(int key);
void Key_StoreBinding(int key, const char* text);
// "bind" lines for config.cfg, in key-number order.
void Key_SaveBindings(FILE* file);

// ---------------------------------------------------------------------------------------
// Movement input and buttons (client/cl_input.cpp). The + and - commands of the bindings
// hold and release the buttons; each client frame builds a move from them and sends it.

// One button, held by up to two keys (a key number, -1 for a command typed without one).
struct InputButton {
    int first_key;
    int second_key;
    int state;  // bit 1 held, bit 2 pressed since last read, bit 4 released since last read
};
extern InputButton in_forward, in_back, in_left, in_right, in_moveleft, in_moveright, in_up,
    in_down, in_lookup, in_lookdown, in_strafe, in_speed, in_klook, in_attack, in_jump, in_use,
    in_button3, in_button4, in_button5, in_button6, in_button7, in_button8;

extern int pending_impulse;      // sent with the next move, then cleared
extern int last_weapon_impulse;  // 0 .. 8: the weapon impulse last chosen (cl_autoswitch repeats it)
extern double last_move_send_time;

// Registered by the client start-up, except the two pitch limits, which CL_RegisterButtons
// registers with the button commands.
extern CvarRecord cl_forwardspeed, cl_backspeed, cl_sidespeed, cl_upspeed, cl_movespeedkey,
    cl_yawspeed, cl_pitchspeed, cl_anglespeedkey, cl_autoimpulse, cl_viewangles_down,
    cl_viewangles_up;

void CL_RegisterButtons();
void Button_Press(InputButton* button);
void Button_Release(InputButton* button);
void CL_Impulse_f();
// How much of the frame the button was held; consumes its edges.
float Button_Fraction(InputButton* button);
void CL_TurnByKeys();
void CL_BuildKeyMove(MoveCommand* move);
void CL_SendMove(const MoveCommand* move);

// The view's pitch drift stops while the turn keys look up or down.
void V_EndPitchDrift();

// ---------------------------------------------------------------------------------------
// Demos (client/cl_demo.cpp): recording what the server sends, block by block with the view
// angles, and playing it back in place of the network, paced by the client clock.

extern CvarRecord dem_rewind;        // non-zero: playback runs backwards
extern CvarRecord timedemo_profile;  // the timedemo result goes to the cvar fps_<profile>

// The next server message into NetReceiveBuffer: -1 error, 0 none this time, 1 reliable, 2
// unreliable (playback always gives 1).
int CL_GetMessage();
void CL_EndDemoPlayback();
// The message in NetReceiveBuffer appended to the recording as one block.
void CL_WriteDemoBlock();
void CL_ReadDemoHeader();
// Completes the recording: the final disconnect block, the file closed (the stop command and
// the disconnect path).
void CL_StopRecording();
void CL_Record_f();
void CL_Stop_f();
void CL_PlayDemo_f();
void CL_TimeDemo_f();

// The outside unpacker of packed (.dz) demos, run in the game directory while playback waits.
struct DemoUnpacker {
    int delete_when_done;  // the unpacked demo was made by this run: removed when playback ends
    int process;           // the unpacker's process id, 0 when none runs
    char path[1024];       // the unpacked demo
    int waiting;           // playback waits for the unpacker
};
extern DemoUnpacker cl_demo_unpacker;

// Called when demo playback ends (the capture of a demo stops with it).
void Capture_EndDemo();

// ---- The server message parser (client/cl_parse.cpp) ----

// The precache lists of names the server-information message gave (index 0 holds nothing),
// each with one more than the last name stored; the game logic's model-slot print reads the
// model names (server/vm/pf_text.cpp).
constexpr int CL_MAX_MODEL_NAMES = PROTO_MAX_MODELS;
constexpr int CL_MAX_SOUND_NAMES = PROTO_MAX_SOUNDS;
constexpr int CL_MODEL_NAME_SIZE = 255;  // 254 characters kept
extern char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
extern int model_name_count;
extern char sound_names[CL_MAX_SOUND_NAMES][CL_MODEL_NAME_SIZE];
extern int sound_name_count;
// Messages of each number received since the last sign-on stage 4, and the bytes they used.
extern int message_counts[128];
extern int message_bytes[128];

// Parses the message in the receive buffer; a truncated or broken message is the Host_Error
// "CL_ParseServerMessage: Bad server message".
void CL_ParseServerMessage();
void CL_ReadServerInfo();
void CL_ParseModel(int bits);  // an entity update, with the bits of its first byte
void CL_ReadBaseline(ClientEntity* entity);
void CL_ReadClientData(int bits);
void CL_ReadStaticEntity();
void CL_ReadStaticEntityAlpha();
void CL_ReadStaticSound();
void CL_ParseStartSoundPacket(int compact);
void CL_NewTranslation(int slot);
void CL_StatChanged(int stat);
void CL_Messages_f();
// Reads and drops the fields of a layout (client/protocol.h field codes), for a message the
// client does not act on; the bad-read flag tells whether they were all there.
void CL_SkipMessageFields(const char* layout);
// The built-in pattern of light style index 0 .. 11 (message svc_lightstyle_classic).
extern const char* const cl_classic_light_styles[12];

// ---- Relinking and interpolation (client/cl_ents.cpp) ----

// The interpolation fraction between the two latest message times; pulls cl.time between them.
float CL_LerpFraction();
// Moves every networked entity to where it is this frame and fills the visible entity list.
void CL_UpdateEntityPositions();
// The effect words of one entity: lights, flares, trails and motion (the renderer's automatic
// effects call it too).
void CL_EntityEffects(int effects, int effects2, int effect_code, int model_flags, ClientEntity* entity,
                      int number);

// ---- Connection, sign-on and the client frame (client/cl_main.cpp) ----

// The client's start-up variables (the movement speeds are cl_input.cpp's, the demo ones
// cl_demo.cpp's; CL_Startup registers all of them in one order).
extern CvarRecord cl_shownet, cl_nolerp, cl_grenclassic, lookspring, lookstrafe, sensitivity,
    in_mlook, m_pitch, m_yaw, m_forward, m_side, autofovmax, mod_predator, mod_hdigits, mod_kiu,
    mod_prydon, mod_lsig, mod_showspeed, mousehud, r_aspect, r_cloudplane, r_cloudimage,
    r_cloudz, r_cloudscale, mod_focus, mod_extendedparticle, r_autofluor, mod_progs;
extern int fx_program_loaded;     // fx.dat loaded at start-up
extern float last_keepalive_time;  // real time of the last keep-alive sent during a load

// Used by the host's start-up, frame, errors and shutdown (core/host.cpp) and by the host
// commands (server/host_cmd_admin.cpp, host_cmd_tools.cpp, sv_save.cpp): connecting to a
// server by name ("local" for the local server) and the disconnect command.
void CL_Startup();
void CL_WriteToServer();
void CL_ReadFromServer();
void CL_DropConnection();
void CL_PlayNextStartDemo();
void CL_EstablishConnection(const char* host);
void CL_DropConnection_f();

void CL_SignonReply();
// Appends a command line for the server to the reliable message (clc_command and the text);
// a text longer than what is left of the message is cut to fit.
void CL_QueueServerCommand(const char* text);
void CL_KeepaliveMessage();
void CL_LoadClientPrograms();
void CL_RunTrigger(const char* name);
void PF_AddClientCommand();  // game-logic builtin 173
void CL_ClientProgramCommand_f();
void CL_Entities_f();
void CL_Fog_f();
void CL_SaveLoc_f();
void CL_MapName_f();
// The map name of the client's world model: its name less "maps/" and the extension; empty
// without a world model.
void CL_MapName(char* out, int size);

// 1 while the noclip command has the local player flying through walls
// (server/host_cmd_admin.cpp); the mouse's up-and-down move and the view pitch drift read it,
// and the client's server information sets it back to 0 (client/cl_parse.cpp).
extern int noclip_angle_mode;

// ---- Parts of the client still to be built (client/client_hooks.cpp) ----

// Mouse and joystick motion added to the move the keys built, turning the view too.
void IN_AddDeviceMove(MoveCommand* move);
// Team play: its variables, macros and commands, the timed-command setter, the message
// triggers on server prints, the health watch and the location files.
extern CvarRecord cl_loadlocs, sv_triggers, cl_triggers, cl_autoswitch;
void CL_InitTeamplay();
void CL_SetCrono_f();
void CL_CheckMessageTriggers(const char* text);
void CL_HealthChanged(int health);
void CL_ClearLocations();
void CL_LoadLocFile(const char* name, int quiet);

// Used by the host's start-up, frame and shutdown (core/host.cpp) and the frame loop
// (core/sys_posix.cpp).
void IN_Init();
void IN_Shutdown();
void IN_JoystickButtons();

// Used by map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp): the static effect
// emitters go at every spawn (client/cl_beams.cpp); the mod cvars of the client's start-up
// change the spawn pass.
void CL_ClearStaticFX();
extern CvarRecord mod_showlight, mod_tenebrae, mod_cityofangels, mod_handicap;

// Read by the server's entity choice and upkeep (server/sv_entities.cpp) besides the chase
// camera's: the flies on dead bodies, the HUD pointer test and the entity boxes are switched
// by the client's start-up cvars.
extern CvarRecord r_efflies, mod_mousehud, mod_showbbox;

// Used by the client reset (client/cl_state.cpp): the death watch of the message triggers
// starts again.
void CL_ResetDeathWatch();

// ---- What the window, the 2D drawing and the screen update use (render/) ----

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
// Renders the 3D view (R_RenderView) unless the console covers the screen.
void V_DrawWorldView();
void V_UpdateBlend();
extern CvarRecord crosshair;

// The chase camera's variables and camera points (client/chase.cpp).
extern CvarRecord chase_active, chase_angle, chase_back, chase_up;
// The nearest camera point with a clear line to the position (its origin copied out), 0
// and the position itself when none.
int Chase_CameraPointFor(const float* position, float* origin);

// Video capture.
void Capture_Init();
void Capture_VideoFrame();
// The sound mixer's side of the capture: whether a capture runs now, the sound clock it
// advances instead of the device (true while it does), and each run of 16-bit stereo frames
// the mixer has just written.
bool Capture_Active();
bool Capture_AdvanceSoundTime();
void Capture_AudioSamples(const int16_t* frames, int count);
// The mouse motion of a long mix during loading, kept for the next move.
void IN_AccumulateMouse();

// Client start-up variables the centre print and the screen read.
extern CvarRecord center_newfont, centerprint_blend, cl_fxprog;

// ---- Client trace and point contents (client/cl_trace.cpp), the world line traces
// (client/chase.cpp) and the view roll (client/view.cpp); the server calls them too. ----
struct BrushHull;
struct Model;
struct trace;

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

// ---------------------------------------------------------------------------------------
// View effects and the view definition (client/view.cpp). The screen update calls
// V_ComputeView (or V_IntermissionView) and V_UpdateBlend every frame; the renderer's frame
// set-up sets the contents shift from the eye's leaf and calls V_ComputeBlend.

// The tint laid over the whole view, each 0 .. 1.
struct ViewBlend {
    float red, green, blue, alpha;
};
extern ViewBlend view_blend;

// The order of cl.colour_shifts.
enum { CSHIFT_CONTENTS, CSHIFT_DAMAGE, CSHIFT_BONUS, CSHIFT_POWERUP };

// The damage kick: roll and pitch amounts and the seconds it still runs.
struct ViewKick {
    float roll, pitch, time;
};
extern ViewKick view_kick;
extern float view_step_height;  // the eye's smoothed height over steps (world z)

extern CvarRecord cl_bob, cl_bobcycle, cl_bobup, cl_bobq2, cl_stepsound, v_kicktime, v_kickroll,
    v_kickpitch, v_centermove, v_centerspeed, v_iyaw_cycle, v_iroll_cycle, v_ipitch_cycle, v_iyaw_level,
    v_iroll_level, v_ipitch_level, v_idlescale, gl_cshiftpercent, scr_ofsx, scr_ofsy, scr_ofsz,
    cl_crossx, cl_crossy, gl_fademodels, v_gamma;
// Registered by the client start-up: non-zero shows the speed (and a stat or the location)
// as one-frame HUD text.
extern CvarRecord mod_showspeed;

// The view's and the chase camera's variables and commands (the host's start-up).
void V_Init();
void Chase_Init();
// The bob height of this frame (0 with cl_bob 0 or a cycle of no length).
float V_ComputeBob();
// One frame of the pitch's drift back to the server's ideal pitch.
void V_PitchDriftStep();
void V_BeginPitchDrift();
// The contents shift for the contents code of the eye's leaf.
void V_ContentsShift(int contents);
void V_PowerupShift();
void V_ComputeBlend();
// The damage message (svc_damage).
void V_ReadDamage();

// The player's location text (the location macro of the team-play texts).
const char* CL_PlayerLocationText();

// ---------------------------------------------------------------------------------------
// The chase camera and camera points (client/chase.cpp).

struct CameraPoint {
    float origin[3];
    float angles[3];
    int used;
};
constexpr int CHASE_MAX_CAMERA_POINTS = 100;  // record 0 is never used
extern CameraPoint camera_points[CHASE_MAX_CAMERA_POINTS];
extern float chase_destination[3];  // the last camera position computed
extern CvarRecord chase_right, firstperson, r_dustspeed;

// A point at a static entity of the camera model: its record number, 0 when all are used.
int Chase_AddCameraPoint(const float* origin, const float* angles);
// Every point forgotten (at each client reset: a new level brings its own).
void Chase_ClearCameraPoints();
// The last step of V_ComputeView while chase_active is set.
void Chase_PlaceCamera();

// ---------------------------------------------------------------------------------------
// Temporary entities (client/cl_tent.cpp): the one-shot events of svc_temp_entity.

// The sounds loaded with the temporary entities at client start-up; null when a sound did
// not load. Besides the events, the sky's lightning, the view's landing, the footsteps, the
// status bar's heart beat and the spark bursts play them.
struct TempEntitySounds {
    sfx_t* wizard_hit;
    sfx_t* knight_hit;
    sfx_t* explosion;
    sfx_t* lightning_hit;
    sfx_t* lightning_start;
    sfx_t* thunder;
    sfx_t* land;
    sfx_t* boss_out;
    sfx_t* footsteps[2];
    sfx_t* heart_beat;
    sfx_t* sparks[4];
};
extern TempEntitySounds cl_tent_sounds;
// The beam models of types 5, 6 and 9 ("progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl").
extern Model* cl_bolt_models[3];

void CL_InitTempEntities();
// Reads and performs one temporary entity; the message byte is read already.
void CL_ParseTEnt();
// The next temporary entity of this frame, cleared and in the visible list; null when the
// list or the table is full.
ClientEntity* CL_AllocTempEntity();
// Three coords of the received message: a point.
void CL_ReadPoint(float* point);
// The palette range of the palette explosion kept inside the palette: at least one entry,
// first + length at most 256.
void CL_ClampPaletteRange(int* first, int* length);

// ---------------------------------------------------------------------------------------
// Beams, static effect emitters and sparks (client/cl_beams.cpp).

// A point that keeps emitting particles until its lifetime mode ends it.
struct StaticFX {
    int kind;
    int lifetime_mode;
    float parameter;
    float end_time;
    float origin[3];
    int active;
};
constexpr int CL_MAX_STATIC_FX = 340;
extern StaticFX cl_static_fx[CL_MAX_STATIC_FX];

void CL_ReadBeam(Model* model);
void CL_ReadModelBeam();
// Every frame: the beams to temporary entities, then the emitters.
void CL_BuildBeamEntities();
void CL_AddStaticFX(const float* origin, const float* second_point, int kind, int lifetime_mode, int duration,
                    int parameter, int extra);
void CL_ReadStaticFX();
void CL_RunStaticFX();
void CL_AddFireEmitterPair(const float* point);
void CL_AddLavaFirePair(const float* point);
void CL_SparkBurst(const float* point);
// A lightning effect from start to end; the laser emitters' self-call on the machine that runs
// the server (server/vm/pf_selfcall.cpp) draws it too.
void CL_LightningSparks(const float* start, const float* end);
void CL_ImpactLight(const float* point);
// A white light of the key at the point that dies life seconds from now.
DynamicLight* CL_PlaceLight(int key, const float* point, float radius, float life, float decay);
void CL_ImpactDirection(const float* point, float* direction);
void CL_DrawDebugLine(const float* from, const float* to, float red, float green, float blue);
// The seconds the client time advanced this frame, 0 .. 0.1 (the emitters' and beams' rate).
float CL_FrameSeconds();
// A random value 0 .. n of the engine's generator.
float CL_RandomUpTo(float n);
