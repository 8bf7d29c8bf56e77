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
// The client state for the current server (the fields the host reads).
struct ClientState {
    int paused;
};
extern ClientState cl;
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
