// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"
#include "render/render.h"

#include <initializer_list>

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

// The model names of the server information (server/vm/pf_text.cpp).
char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
int model_name_count = 0;

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
void V_Init() { Cvar_RegisterVariable(&crosshair); }
void Chase_Init()
{
    for (CvarRecord* var : {&chase_back, &chase_up, &chase_active, &chase_angle, &firstperson})
        Cvar_RegisterVariable(var);
}
void Key_Init() {}
void Key_SaveBindings(FILE*) {}
void CL_Startup()
{
    for (CvarRecord* var : {&centerprint_blend, &center_newfont, &cl_fxprog, &r_aspect,
                            &r_cloudplane, &r_cloudimage, &r_cloudz, &r_cloudscale, &mod_lsig,
                            &mod_focus})
        Cvar_RegisterVariable(var);
}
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

// The server's entity choice and upkeep (server/sv_entities.cpp). Registered by the client's
// start-up; their values hold the defaults until then, so a dedicated server reads the
// defaults too.
CvarRecord r_efflies = {"r_efflies", const_cast<char*>("2"), 1, 0, 0, nullptr, 2.0f, nullptr};
CvarRecord mod_mousehud = {"mod_mousehud", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};
CvarRecord mod_showbbox = {"mod_showbbox", const_cast<char*>("0"), 0, 0, 0, nullptr, 0.0f, nullptr};

// The client reset (client/cl_state.cpp): no message triggers yet.
void CL_ResetDeathWatch() {}

// Used by the window, the 2D drawing and the screen update (render/).
int key_last_key = 0;
int key_capture_count = 0;
void Key_HandleEvent(int key, int down)
{
    (void)down;
    key_last_key = key;
    if (key_capture_count < 1)
        key_capture_count++;
}
void Key_ReleaseAll() {}

int in_mouse_active = 0;
void IN_GrabMouse() {}
void IN_UngrabMouse() {}
void IN_ShowCursor() {}
void IN_HideCursor() {}
void IN_ClipCursor() {}
void IN_ResetMouse() {}
void IN_MouseButtons(int) {}

ViewDef view_def = {};
void V_ComputeView() {}
void V_IntermissionView() {}
// The console covers the screen until the map is in and sign-on is complete (the state the
// console position reads; it keeps its last value while the loading plaque is drawn).
void V_DrawWorldView()
{
    if (cl.world_model && client_session.signon == 4)
        R_RenderView();
}
void V_UpdateBlend() {}
ViewBlend v_blend = {};
void V_ContentsShift(int) {}
void V_ComputeBlend() {}
CvarRecord crosshair = CVAR("crosshair", "0", 1, 0);

CvarRecord chase_back = CVAR("chase_back", "100", 0, 0);
CvarRecord chase_up = CVAR("chase_up", "16", 0, 0);
CvarRecord chase_active = CVAR("chase_active", "0", 0, 0);
CvarRecord chase_angle = CVAR("chase_angle", "70", 0, 0);
CvarRecord firstperson = CVAR("firstperson", "0", 0, 0);
int Chase_CameraPointFor(const float* position, float* origin)
{
    for (int i = 0; i < 3; i++)
        origin[i] = position[i];
    return 0;
}

void Capture_Init() {}
void Capture_VideoFrame() {}

CvarRecord center_newfont = CVAR("center_newfont", "1", 0, 0);
CvarRecord centerprint_blend = CVAR("centerprint_blend", "1", 0, 0);
CvarRecord cl_fxprog = CVAR("cl_fxprog", "0", 1, 0);
CvarRecord r_aspect = CVAR("r_aspect", "0", 0, 0);
CvarRecord r_cloudplane = CVAR("r_cloudplane", "0", 0, 0);
CvarRecord r_cloudimage = CVAR("r_cloudimage", "textures/clouds.tga", 0, 0);
CvarRecord r_cloudz = CVAR("r_cloudz", "0", 0, 0);
CvarRecord r_cloudscale = CVAR("r_cloudscale", "32000", 0, 0);
CvarRecord mod_lsig = CVAR("mod_lsig", "0", 0, 0);
CvarRecord mod_focus = CVAR("mod_focus", "0", 0, 0);
