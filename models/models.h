// The model registry and terrain: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in models_hooks.cpp).
#pragma once

// Used by the host's start-up and level release (core/host.cpp).
void Mod_InitRegistry();
void Mod_MarkAllForReload();
void Env_Init();
