// Networking: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in net_hooks.cpp).
#pragma once

#include <cstdint>

#include "core/msg.h"

// Every received message is placed here before the client parser or the server reads it.
extern sizebuf NetReceiveBuffer;
