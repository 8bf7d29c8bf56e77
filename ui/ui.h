// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the menu command (core/cmd.cpp).
#include "core/cvar.h"

// Non-zero while the quick menu is up; the menu command sets it after loading a menu file.
extern CvarRecord menu_mode;
