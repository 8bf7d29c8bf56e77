// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the menu command (core/cmd.cpp).
#include "core/cvar.h"

// Non-zero while the quick menu is up; the menu command sets it after loading a menu file.
extern CvarRecord menu_mode;

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f();

// Used by the host's start-up and the quit command (core/host.cpp).
void Menu_Init();
void Menu_Quit_f();
void Sbar_Init();

// Used by the cvar scripting command slider (core/cvarscript.cpp): a 10-character bar of
// font characters 128-131 with the knob in the cell value / (maximum / 10), clamped to 0-9.
// Static text, overwritten by the next call.
const char* Menu_SliderString(float maximum, float value);

// The 2D layers of the screen update (render/screen.cpp). status_bar_lines (render/render.h)
// tells the status bar how much of the screen it has.
void Sbar_DrawStatusArea();
void Sbar_DrawIntermission();
void Sbar_DrawFinale();
void SCR_DrawLmps();  // the HUD pictures
void Menu_Draw();
void QuickMenu_Draw();

// Used by the game-logic builtin that sets a quick-menu item (server/vm): the console
// variables holding the text (menu_<n>) and the command (xmenu_<n>) of item n, each null
// when it does not exist.
void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command);

// Used by the client's start-up and sign-on (client/cl_main.cpp): the quick menus start, and
// the quick menu is cleared once the client is in the game.
void QuickMenu_Init();
void QuickMenu_Clear_f();

// The HUD picture messages, read whole by these readers for the client's message parser
// (client/cl_parse.cpp); the show messages' placement code is read by the parser first.
void CL_ShowLmp(int placement);
void CL_ShowLmpEx(int placement);
void CL_HideLmp();
void CL_MoveLmp();
void CL_UpdateLmp();
