// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "ui/ui.h"

// Used by the menu command (core/cmd.cpp).
CvarRecord menu_mode = CVAR("menu_mode", "0", 0, 0);

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f() {}

// Used by the host (core/host.cpp).
void Menu_Init() {}
void Menu_Quit_f() {}
void Sbar_Init() {}
