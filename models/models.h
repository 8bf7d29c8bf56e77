// The heightmap terrain: what the rest of the engine calls.
// Until it is built, an empty hook (defined in models_hooks.cpp).
#pragma once

// Used by the host's start-up (core/host.cpp).
void Env_Init();
