// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "render/render.h"

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon() {}
