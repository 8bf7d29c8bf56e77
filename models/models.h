// The heightmap terrain: what the rest of the engine calls.
// Until it is built, an empty hook (defined in models_hooks.cpp).
#pragma once

// Used by the host's start-up (core/host.cpp).
void Env_Init();

// Used by the map texture reader (models/brush_maptex.cpp): the index of the texture script
// of that name (case-insensitive), 0 when none.
int R_LookupTextureScript(const char* name);
