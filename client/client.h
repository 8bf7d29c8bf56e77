// The client: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the map loader (models/brush.cpp): the keys of the world entity of every map read,
// before its textures ("wad" indexes the texture WAD files). The text is null for a map
// without entity text.
void CL_ParseWorldspawnKeys(const char* entity_text);
