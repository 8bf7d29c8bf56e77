// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the host's start-up and the quit command (core/host.cpp).
void Menu_Init();
void Menu_Quit_f();
void Sbar_Init();
