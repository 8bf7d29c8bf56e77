// Sound, music and CD audio: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in sound_hooks.cpp).
#pragma once

#include <cstdint>

// Console talk sound (core/console.cpp).
void S_LocalSound(const char* name);
