// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "ui/ui.h"

// Used by the menu command (core/cmd.cpp).
CvarRecord menu_mode = CVAR("menu_mode", "0", 0, 0);

// Used by the datagram connect (net/net_dgrm.cpp).
int menu_state = 0;
MenuReturn menu_return = {};

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f() {}

// Used by the host (core/host.cpp).
void Menu_Init() {}
void Menu_Quit_f() {}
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
