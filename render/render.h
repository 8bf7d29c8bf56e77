// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in render_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the file system (COM_LoadFile).
void Draw_DiscIcon();  // the disc picture at the top right while a file is read from disk

// Console drawing and the screen flags it reads (core/console.cpp).
struct VideoState {
    int width;   // 2D screen size in pixels; 0 before video start-up
    int height;
};
extern VideoState vid_state;
extern int gl_state_ready;    // 1 once the OpenGL state is set up
extern int scr_updates_held;  // while non-zero the screen refresh draws nothing
void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char* text, int count);
void Draw_ConsoleBack(int height);
void Draw_SetTextColour(float r, float g, float b);
void Draw_SetTextModulate(int modulate);  // 1: the colour tints the font; 0: replace
void SCR_HideLoadingPlaque();
