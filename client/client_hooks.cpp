// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

#include <initializer_list>

#include "client/protocol.h"
#include "core/host.h"
#include "core/msg.h"

// Used by command forwarding and echo (core/cmd.cpp).
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
const char* CL_ParseMacroString(const char* text) { return text; }

// The AVI capture's flag (core/host.cpp).
int capture_demo_active = 0;

// Used by the host (core/host.cpp) and the frame loop (core/sys_posix.cpp).
void V_Init()
{
    Cvar_RegisterVariable(&crosshair);
    Cvar_RegisterVariable(&gl_fademodels);
}
void Chase_Init()
{
    for (CvarRecord* var : {&chase_back, &chase_up, &chase_active, &chase_angle, &firstperson})
        Cvar_RegisterVariable(var);
}

// The server physics' impact sounds (server/sv_phys.cpp): no temporary entities yet, so none
// is loaded.
sfx_t* cl_impact_sounds[4] = {};

// The sky and liquid drawing (render/): no temporary entities, static emitters or beams yet.
sfx_t* cl_lightning_sounds[3] = {};
ClientEntity* CL_AllocTempEntity() { return nullptr; }
void CL_AddFireEmitterPair(const float*) {}
void CL_LightningSparks(const float*, const float*) {}
void IN_Init() {}
void IN_Shutdown() {}
void IN_JoystickButtons() {}

// Map spawning (server/sv_main.cpp, server/vm/entity_spawn.cpp).
void CL_ClearStaticFX() {}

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

ViewDef view_def = {};
// Until the view effects exist the eye stands at the view entity's origin raised by the view
// height (with the 1/32 every view adds) and looks along the client's view angles.
void V_ComputeView()
{
    const int n = cl.view_entity >= 0 && cl.view_entity < CL_MAX_EDICTS ? cl.view_entity : 0;
    const ClientEntity* e = &cl_entities[n];
    for (int i = 0; i < 3; i++) {
        view_def.origin[i] = e->origin[i] + 1.0f / 32;
        view_def.angles[i] = cl.view_angles[i];
    }
    view_def.origin[2] += cl.view_height;
}
void V_IntermissionView() {}
void V_UpdateBlend() {}
ViewBlend v_blend = {};
void V_ContentsShift(int) {}
void V_ComputeBlend() {}
void V_EndPitchDrift() {}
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
void Capture_EndDemo() {}
void Capture_VideoFrame() {}

// Temporary entities (client/cl_main.cpp, client/cl_parse.cpp): the message is read whole and
// dropped, so that the parser goes on with the next one.
void CL_InitTempEntities() {}
void CL_ParseTEnt()
{
    const int type = MSG_GetByte();
    const char* layout = type >= 0 ? TempEntityLayout(type) : nullptr;
    if (!layout)
        Host_Error("CL_ParseTEnt: bad type");
    CL_SkipMessageFields(layout);
}

// Beams and static emitters (client/cl_main.cpp).
void CL_BuildBeamEntities() {}

// Mouse and joystick motion added to the move (client/cl_main.cpp): no devices are read yet.
void IN_AddDeviceMove(MoveCommand*) {}

// View effects: the damage message is read whole and dropped (client/cl_parse.cpp).
void V_ReadDamage() { CL_SkipMessageFields(svc_layouts[svc_damage]); }

// Camera points of the chase camera (client/cl_parse.cpp): none are kept yet.
int Chase_AddCameraPoint(const float*, const float*) { return 0; }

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

// Used by the renderer's model drawing (render/r_autofx.cpp, r_alias.cpp); the view start-up
// registers the fade.
void CL_SparkBurst(const float*) {}
CvarRecord gl_fademodels = CVAR("gl_fademodels", "0", 0, 0);
