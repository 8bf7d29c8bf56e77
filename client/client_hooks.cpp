// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

#include <initializer_list>

#include "core/cmd.h"

// Used by command forwarding and echo (core/cmd.cpp).
ClientSession client_session = {};
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
const char* CL_ParseMacroString(const char* text) { return text; }

// Used by the map loader (models/brush.cpp).
void CL_ParseWorldspawnKeys(const char*) {}

// The AVI capture's flag (core/host.cpp).
int capture_demo_active = 0;

// The model names of the server information (server/vm/pf_text.cpp).
char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
int model_name_count = 0;

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
CvarRecord _cl_name = CVAR("_cl_name", "player", 1, 0);
CvarRecord _cl_color = CVAR("_cl_color", "0", 1, 0);
CvarRecord mod_showspeed = CVAR("mod_showspeed", "0", 0, 0);
void CL_Startup()
{
    CL_RegisterButtons();
    CL_InitTempEntities();
    for (CvarRecord* var : {&cl_upspeed, &cl_forwardspeed, &cl_backspeed, &cl_sidespeed,
                            &cl_movespeedkey, &cl_yawspeed, &cl_pitchspeed, &cl_anglespeedkey,
                            &centerprint_blend, &center_newfont, &timedemo_profile,
                            &cl_autoimpulse, &cl_fxprog, &dem_rewind, &_cl_name, &_cl_color, &mod_showspeed})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("record", CL_Record_f);
    Cmd_AddCommand("stop", CL_Stop_f);
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    Cmd_AddCommand("timedemo", CL_TimeDemo_f);
}

void IN_Init() {}
void IN_Shutdown() {}
void IN_JoystickButtons() {}
void CL_WriteToServer() {}
void CL_ReadFromServer() {}
// Until the connection code exists, dropping the connection ends a demo playback only.
void CL_DropConnection()
{
    if (client_session.playing_back)
        CL_EndDemoPlayback();
    client_session.timedemo = 0;
    client_session.playing_back = 0;
    client_session.signon = 0;
}
void CL_PlayNextStartDemo() {}

// Used by the host commands (server/).
void CL_EstablishConnection(const char*) {}
void CL_DropConnection_f() {}
int noclip_angle_mode = 0;

// Map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp).
CvarRecord mod_showlight = CVAR("mod_showlight", "0", 0, 0);
CvarRecord mod_tenebrae = CVAR("mod_tenebrae", "0", 0, 0);
CvarRecord mod_cityofangels = CVAR("mod_cityofangels", "0", 0, 0);
CvarRecord mod_handicap = CVAR("mod_handicap", "0", 0, 0);

// The server's entity choice and upkeep (server/sv_entities.cpp). Registered by the client's
// start-up; their values hold the defaults until then, so a dedicated server reads the
// defaults too.
CvarRecord r_efflies = {"r_efflies", const_cast<char*>("2"), 1, 0, 0, nullptr, 2.0f, nullptr};
CvarRecord mod_mousehud = {"mod_mousehud", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};
CvarRecord mod_showbbox = {"mod_showbbox", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};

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

// The 3D view (the renderer's scene pass draws it).
void V_DrawWorldView() {}

// The view's speed display (client/view.cpp): no location files yet.
const char* CL_PlayerLocationText() { return ""; }

void Capture_Init() {}
void Capture_EndDemo() {}
void Capture_VideoFrame() {}

CvarRecord center_newfont = CVAR("center_newfont", "1", 0, 0);
CvarRecord centerprint_blend = CVAR("centerprint_blend", "1", 0, 0);
CvarRecord cl_fxprog = CVAR("cl_fxprog", "0", 1, 0);
