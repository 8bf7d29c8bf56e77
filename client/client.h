// The client: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>
