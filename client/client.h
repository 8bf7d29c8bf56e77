// The client: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in client_hooks.cpp).
#pragma once

#include <cstdint>

// The client time in seconds (game_time of conproc.dat calls, server/vm/progs.cpp).
double CL_Time();
