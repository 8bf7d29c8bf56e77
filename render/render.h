// Scene rendering, 2D drawing and video: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in render_hooks.cpp).
#pragma once

#include <cstdint>
