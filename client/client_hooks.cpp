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

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
ClientState cl = {};
char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
int model_name_count = 0;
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
void CL_FadeDynamicLights() {}
void CL_DropConnection() {}
void CL_PlayNextStartDemo() {}

// The client time (server/vm/progs.cpp).
double CL_Time() { return 0; }

// Map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp).
void CL_ClearStaticFX() {}
CvarRecord mod_showlight = CVAR("mod_showlight", "0", 0, 0);
CvarRecord mod_tenebrae = CVAR("mod_tenebrae", "0", 0, 0);
CvarRecord mod_cityofangels = CVAR("mod_cityofangels", "0", 0, 0);
CvarRecord mod_handicap = CVAR("mod_handicap", "0", 0, 0);

// The networked entities read by the tracer (client/cl_trace.cpp).
ClientEntity cl_entities[MAX_CLIENT_ENTITIES];
