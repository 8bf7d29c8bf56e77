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
// Used by the renderer: the HUD pictures go at each new map; a picture entity (model type 3)
// shows its picture as a HUD picture for one frame.
struct ClientEntity;
void SCR_ClearLmps();
void R_DrawPicEntity(ClientEntity* entity);
void Menu_Draw();
void QuickMenu_Draw();

// Used by the game-logic builtin that sets a quick-menu item (server/vm): the console
// variables holding the text (menu_<n>) and the command (xmenu_<n>) of item n, each null
// when it does not exist.
void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command);
