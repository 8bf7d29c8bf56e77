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

// The client time in seconds (game_time of conproc.dat calls, server/vm/progs.cpp).
double CL_Time();
