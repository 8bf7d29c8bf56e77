// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>
