// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in render_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon();  // the disc picture at the top right while a file is read from disk
