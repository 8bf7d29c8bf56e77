// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "ui/ui.h"

// Used by the menu command (core/cmd.cpp).
CvarRecord menu_mode = CVAR("menu_mode", "0", 0, 0);
