// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// Image search (models/image.cpp)
const char* SV_LocalMapName() { return ""; }
