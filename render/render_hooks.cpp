// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "render/render.h"

// Used by cmdlist and the completion listings (core/cmd.cpp).
VideoState vid_state = {};
int scr_updates_held = 0;

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon() {}

// Texture upload (models/texture.cpp)
uint32_t vid_palette_rgba[256];
