// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "ui/ui.h"

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f() {}
