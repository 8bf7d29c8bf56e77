// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// Used by command forwarding and echo (core/cmd.cpp).
ClientSession client_session = {};
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
const char* CL_ParseMacroString(const char* text) { return text; }

// Used by the map loader (models/brush.cpp).
void CL_ParseWorldspawnKeys(const char*) {}

// The key system's console and chat state (core/console.cpp).
int key_dest = 0;
int chat_to_team = 0;
char chat_line[256];
ConsoleEditLines key_lines;
int key_edit_line = 0;
int key_edit_pos = 1;
int key_insert_mode = 0;

// The AVI capture's flag (core/host.cpp).
int capture_demo_active = 0;

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
void V_Init() {}
void Chase_Init() {}
void Key_Init() {}
void Key_SaveBindings(FILE*) {}
void CL_Startup() {}
void IN_Init() {}
void IN_Shutdown() {}
void IN_JoystickButtons() {}
void CL_WriteToServer() {}
void CL_ReadFromServer() {}
void CL_DropConnection() {}
void CL_PlayNextStartDemo() {}

// Map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp).
void CL_ClearStaticFX() {}
CvarRecord mod_showlight = CVAR("mod_showlight", "0", 0, 0);
CvarRecord mod_tenebrae = CVAR("mod_tenebrae", "0", 0, 0);
CvarRecord mod_cityofangels = CVAR("mod_cityofangels", "0", 0, 0);
CvarRecord mod_handicap = CVAR("mod_handicap", "0", 0, 0);

// The server's entity choice and upkeep (server/sv_entities.cpp). Registered by the chase
// camera's and the client's start-up; their values hold the defaults until then, so a
// dedicated server reads the defaults too.
CvarRecord chase_active = {"chase_active", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};
CvarRecord chase_up = {"chase_up", const_cast<char*>("16"), 0, 0, 0, nullptr, 16.0f, nullptr};
CvarRecord r_efflies = {"r_efflies", const_cast<char*>("2"), 1, 0, 0, nullptr, 2.0f, nullptr};
CvarRecord mod_mousehud = {"mod_mousehud", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};
CvarRecord mod_showbbox = {"mod_showbbox", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};

// The client reset (client/cl_state.cpp): no message triggers yet.
void CL_ResetDeathWatch() {}
