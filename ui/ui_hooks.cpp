// Empty hooks standing in for the part of this subsystem that is not built yet: the status
// bar with its intermission and finale screens.
#include "ui/ui.h"

// Used by the host (core/host.cpp).
void Sbar_Init() {}

// The 2D layers of the screen update (render/screen.cpp).
void Sbar_DrawStatusArea() {}
void Sbar_DrawIntermission() {}
void Sbar_DrawFinale() {}
