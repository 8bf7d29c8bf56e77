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

// Used by the datagram connect (net/net_dgrm.cpp): the classic screen now shown (0 none), and
// where a failed network connection sends the user back.
extern int menu_state;
struct MenuReturn {
    int state;         // the screen to return to
    int on_error;      // return there when the connection fails; set together with state
    char reason[32];   // why the last connection failed, at most 31 characters
};
extern MenuReturn menu_return;
