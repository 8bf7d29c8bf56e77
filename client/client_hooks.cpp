// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// Used by the map loader (models/brush.cpp).
void CL_ParseWorldspawnKeys(const char*) {}
