// The server: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in server_hooks.cpp).
#pragma once

// The log file choice (core/console.cpp).
int SV_IsActive();  // 1 while a local server runs a map

// Image search (models/image.cpp): the name of the map the local server runs (no folder,
// no extension), empty when none runs.
const char* SV_LocalMapName();
