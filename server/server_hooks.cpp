// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// Used by the cvar announcements (core/cvar.cpp).
ServerState server_state = {};
