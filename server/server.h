// The server: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in server_hooks.cpp).
#pragma once

// Used by the cvar announcements (core/cvar.cpp).
// The state of the map now running.
struct ServerState {
    int active;  // 1 while a map runs
};
extern ServerState server_state;
