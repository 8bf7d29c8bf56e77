// The host: start-up, the frame with its throttle, recoverable errors and shutdown, and what
// both halves of the game share (server shutdown, client drop, prints, config.cfg).
#pragma once

#include <cstdint>

#include "core/cvar.h"

// Recoverable game error: stops the local server, disconnects the client and abandons the
// rest of the frame. Never returns.
[[noreturn]] void Host_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// End of a game without error. Never returns.
[[noreturn]] void Host_EndGame(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What Host_Error and Host_EndGame throw; only the frame body catches it. Tests that expect
// a Host_Error catch it too: before Host_Init has begun the error only prints and throws.
// After it, an error outside a frame ends the program; a test that runs Host_Init and then
// expects a HostAbort outside a frame sets host_abort_point first.
struct HostAbort {
    char text[1024];
};

// What the entry point hands to Host_Init; the host keeps a copy for the whole run. The file
// system reads the base and cache directories from it when it mounts.
struct HostParams {
    const char* base_dir;   // the current directory at start, without a trailing "/"
    const char* cache_dir;  // null: no cache directory
    int arg_count;
    const char** arg_list;
    void* heap_base;
    int heap_size;
};
extern HostParams host_start_params;

// Set once start-up has finished; registering a command after that is fatal.
extern int host_ready;
// Non-zero while a frame body runs: Host_Error and Host_EndGame unwind to it. Outside a
// frame they end the program.
extern int host_abort_point;
extern int host_error_active;  // 1 while Host_Error runs (re-entry is fatal)

// Clocks, in seconds.
extern double host_real_clock;      // seconds handed to the frame, summed (skipped frames too)
extern double host_previous_clock;  // host_real_clock when the last frame ran
extern double host_frame_interval;  // game time the current frame advances
extern double host_game_clock;      // 1.0 after start-up, advanced by every frame that runs
extern int host_frame_number;       // frames that ran to their end

extern int host_hunk_mark;       // everything above it on the hunk belongs to the level
extern int host_minimum_memory;  // bytes the heap must hold
extern uint8_t* host_palette;    // 768 bytes
extern uint8_t* host_colour_map; // 64 rows of 256, then one byte

// The host cvars, in registration order.
extern CvarRecord show_fps, max_fps, host_framerate, slowmo, host_speeds, sys_ticrate,
    serverprofile, fraglimit, timelimit, teamplay, samelevel, noexit, skill, mod_turbo,
    developer, debug_textures_open, debug_textures_fail, deathmatch, coop, pausable, temp1,
    temp2;

void Host_Init(HostParams* params);
// The end of start-up: sets the host's hunk mark and runs kovra.rc ahead of whatever is
// queued (the command line's +commands come later, through stuffcmds).
void Host_RunStartupScript();
void Host_PrintBuildLine();  // "Exe: " with the build time and date
void Host_RunFrame(float seconds);
void Host_FrameBody(float seconds);
int Host_ThrottleFrame(float seconds);  // 1 run the frame, 0 skip it
// The seconds of real time still to pass before the throttle lets a frame run, when a call
// of the frame with `seconds` would come now; 0 when that frame would run. The main loop
// sleeps this long instead of calling frames that would only be skipped.
double Host_SecondsUntilFrame(float seconds);
void Host_RunServerFrame();
void Host_ReadConsoleInput();

void Host_ShutdownServer(int crashed);
void Host_DropClient(int crashed);  // frees the slot host_client
void Host_ClientPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_BroadcastPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_ClientStuffText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The settings file a client writes at shutdown into the game directory (key bindings and
// archived cvars) and its start-up script runs.
constexpr char HOST_CONFIG_NAME[] = "config.cfg";
void Host_SaveConfig();
void Host_FreeLevelMemory();
void Host_ShutdownSubsystems();
void Host_Quit_f();
void Host_ObsoleteWarning();
void Host_RegisterVariables();
void Host_InitClientSlots();

// The tables used when gfx/palette.lmp or gfx/colormap.lmp is missing: a palette of 14
// colour ramps of 16 shades and 32 full-bright colours, and a colour map of 64 light levels
// (row 32 is the colour itself, row 0 twice as bright, row 63 nearly black) that leaves the
// 32 full-bright colours alone, followed by their count.
enum {
    HOST_PALETTE_SIZE = 768,
    HOST_COLOUR_MAP_ROWS_SIZE = 64 * 256,
    HOST_COLOUR_MAP_SIZE = HOST_COLOUR_MAP_ROWS_SIZE + 1,
};
void Host_MakeBuiltinPalette(uint8_t palette[HOST_PALETTE_SIZE]);
void Host_MakeBuiltinColourMap(const uint8_t palette[HOST_PALETTE_SIZE],
                               uint8_t colour_map[HOST_COLOUR_MAP_SIZE]);
