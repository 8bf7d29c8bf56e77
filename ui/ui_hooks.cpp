// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "ui/ui.h"

#include <cstdio>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"

// Used by the menu command (core/cmd.cpp).
CvarRecord menu_mode = CVAR("menu_mode", "0", 0, 0);

// Used by the datagram connect (net/net_dgrm.cpp).
int menu_state = 0;
MenuReturn menu_return = {};

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f() {}

// Used by the key dispatcher (client/keys.cpp). Until the menus exist the toggle opens and
// closes the console or asks for the main quick menu, and qmodal hands the keys over.
void Menu_Toggle()
{
    if (key_dest == 1)
        Con_ToggleConsole_f();
    else
        Cbuf_AddText("qmenumode main\n");
}
void Menu_Keydown(int) {}
void QuickMenu_Qmodal_f()
{
    key_dest = key_dest == 5 ? 0 : 5;
}
void QuickMenu_Key(int) {}

// Used by the host (core/host.cpp). Until the menus exist there is no quit box to ask in:
// quitting goes ahead as if it had been answered yes (the box hands the keys to the console
// before it calls quit).
void Menu_Init() { Menu_FindMaps(); }
void Menu_Quit_f()
{
    key_dest = 1;
    Host_Quit_f();
}
void Sbar_Init() {}

// Used by the cvar scripting command slider (core/cvarscript.cpp).
const char* Menu_SliderString(float maximum, float value)
{
    static char bar[11];
    bar[0] = (char)128;
    for (int i = 1; i < 9; i++)
        bar[i] = (char)129;
    bar[9] = (char)130;
    bar[10] = 0;
    // Clamped before the conversion: a maximum of 0 gives an infinite or undefined cell.
    float cell = value / (maximum / 10);
    int knob = cell >= 9 ? 9 : cell >= 0 ? (int)cell : 0;  // NaN fails both: cell 0
    bar[knob] = (char)131;
    return bar;
}

// The 2D layers of the screen update (render/screen.cpp).
void Sbar_DrawStatusArea() {}
void Sbar_DrawIntermission() {}
void Sbar_DrawFinale() {}
void SCR_DrawLmps() {}
void Menu_Draw() {}
void QuickMenu_Draw() {}

// Used by the game-logic builtins (server/vm): the item's two variables by name.
void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command)
{
    char name[32];
    snprintf(name, sizeof name, "menu_%d", item);
    *text = Cvar_Find(name);
    snprintf(name, sizeof name, "xmenu_%d", item);
    *command = Cvar_Find(name);
}

// Builtin 183 (server/vm/builtins.cpp).
void PF_LoadHudPicture() {}

// Used by the host commands (server/): there is no quick menu to save.
void Menu_SaveMenuCfg_f() {}

// Used by the view's speed display (client/view.cpp).
void SCR_AddFrameText(const float*, float, const char*) {}
// Used by the client's start-up and sign-on (client/cl_main.cpp).
void QuickMenu_Init() {}
void QuickMenu_Clear_f() {}

// The HUD picture messages (client/cl_parse.cpp): read whole and dropped until the HUD
// pictures exist, so that the parser goes on with the next message.
void CL_ShowLmp(int) { CL_SkipMessageFields(svc_layouts[svc_showlmp]); }
void CL_ShowLmpEx(int) { CL_SkipMessageFields(svc_layouts[svc_showlmp_ex] + 1); }
void CL_HideLmp() { CL_SkipMessageFields(svc_layouts[svc_hidelmp]); }
void CL_MoveLmp() { CL_SkipMessageFields(svc_layouts[svc_movelmp]); }
void CL_UpdateLmp() { CL_SkipMessageFields(svc_layouts[svc_updatelmp]); }

// Used by the renderer (render/).
void SCR_ClearLmps() {}
void R_DrawPicEntity(ClientEntity*) {}
