// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f();
