// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

#include <initializer_list>

// Used by command forwarding and echo (core/cmd.cpp).
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
const char* CL_ParseMacroString(const char* text) { return text; }

// The AVI capture's flag (core/host.cpp).
int capture_demo_active = 0;

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
void IN_Init() {}
void IN_Shutdown() {}
void IN_JoystickButtons() {}

// The client reset (client/cl_state.cpp): no message triggers yet.
void CL_ResetDeathWatch() {}

// Used by the window, the 2D drawing and the screen update (render/).
int in_mouse_active = 0;
void IN_GrabMouse() {}
void IN_UngrabMouse() {}
void IN_ShowCursor() {}
void IN_HideCursor() {}
void IN_ClipCursor() {}
void IN_ResetMouse() {}
void IN_MouseButtons(int) {}

// The view's speed display (client/view.cpp): no location files yet.
const char* CL_PlayerLocationText() { return ""; }

void Capture_Init() {}
void Capture_EndDemo() {}
void Capture_VideoFrame() {}
bool Capture_Active() { return false; }
bool Capture_AdvanceSoundTime() { return false; }
void Capture_AudioSamples(const int16_t*, int) {}

// The sound system's long mixes (sound/snd_main.cpp): no mouse is read yet.
void IN_AccumulateMouse() {}

// Mouse and joystick motion added to the move (client/cl_main.cpp): no devices are read yet.
void IN_AddDeviceMove(MoveCommand*) {}

// Team play (client/cl_main.cpp, client/cl_parse.cpp): its variables are registered; no
// triggers, health watch or location files yet.
CvarRecord cl_loadlocs = CVAR("cl_loadlocs", "0", 0, 0);
CvarRecord sv_triggers = CVAR("sv_triggers", "0", 0, 1);
CvarRecord cl_triggers = CVAR("cl_triggers", "0", 1, 0);
CvarRecord cl_autoswitch = CVAR("cl_autoswitch", "0", 0, 0);
void CL_InitTeamplay()
{
    for (CvarRecord* var : {&cl_parsesay, &cl_loadlocs, &sv_triggers, &cl_triggers, &cl_autoswitch})
        Cvar_RegisterVariable(var);
}
void CL_SetCrono_f() {}
void CL_CheckMessageTriggers(const char*) {}
void CL_HealthChanged(int) {}
void CL_ClearLocations() {}
void CL_LoadLocFile(const char*, int) {}
