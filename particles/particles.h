// Particles and effects: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in particles_hooks.cpp).
#pragma once

#include <cstdint>
