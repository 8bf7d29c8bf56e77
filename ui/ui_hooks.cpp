// Empty hooks standing in for the parts of this subsystem that are not built yet: the classic
// menu screens and the status bar.
#include "ui/ui.h"

#include "client/client.h"
#include "core/host.h"

// Used by the datagram connect (net/net_dgrm.cpp).
int menu_state = 0;
MenuReturn menu_return = {};

// The classic screens the menu commands open.
void Menu_Load_f() {}
void Menu_Save_f() {}
void Menu_Multiplayer_f() {}
void Menu_Setup_f() {}
void Menu_Options_f() {}
void Menu_Controls_f() {}
void Menu_Keys_f() {}
void Menu_Sound_f() {}
void Menu_Video_f() {}
void Menu_Misc_f() {}
void Menu_Help_f() {}
void Menu_Misc2_f() {}
void Menu_Emenus_f() {}

// Used by the key dispatcher (client/keys.cpp): keys for the classic screens.
void Menu_Keydown(int) {}

// Used by the host (core/host.cpp). Until the menus exist there is no quit box to ask in:
// quitting goes ahead as if it had been answered yes (the box hands the keys to the console
// before it calls quit).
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
void Menu_Draw() {}

// Used by the host commands (server/): there is no quick menu to save.
void Menu_SaveMenuCfg_f() {}
