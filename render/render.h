// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in render_hooks.cpp).
#pragma once

#include <cstdint>

// Used by cmdlist and the completion listings (core/cmd.cpp).
// The video description the rest of the program reads: the 2D screen size in pixels.
struct VideoState {
    int width;
    int height;
};
extern VideoState vid_state;
// While non-zero the screen refresh draws nothing.
extern int scr_updates_held;

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon();  // the disc picture at the top right while a file is read from disk

// Used by the model registry and the map loader (models/model.cpp, models/brush.cpp).
struct BrushSurface;
struct BrushTexture;
struct CvarRecord;
extern CvarRecord gl_decalfolder;          // folder of "*n" model files, default "mapmodel"
extern BrushTexture* r_checker_texture;    // the checkerboard for projections without a texture
void R_SubdivideWarpSurface(BrushSurface* surface);  // warp polygons of a sky or liquid face
