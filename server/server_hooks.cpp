// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// The log file choice (core/console.cpp).
int SV_IsActive() { return 0; }

// Image search (models/image.cpp)
const char* SV_LocalMapName() { return ""; }
