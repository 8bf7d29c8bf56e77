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

// Texture upload (models/texture.cpp): the palette table that video start-up builds from the
// game palette, 256 entries whose bytes in memory are R, G, B, A; entry 255 is all zero.
extern uint32_t vid_palette_rgba[256];
