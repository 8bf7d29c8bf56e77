// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "render/render.h"

#include "core/cvar.h"

// Used by cmdlist and the completion listings (core/cmd.cpp).
VideoState vid_state = {};
int scr_updates_held = 0;

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon() {}

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
CvarRecord gl_decalfolder = CVAR("gl_decalfolder", "mapmodel", 0, 0);
BrushTexture* r_checker_texture = nullptr;
void R_SubdivideWarpSurface(BrushSurface*) {}
