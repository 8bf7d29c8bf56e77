// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "models/models.h"

// Used by the host (core/host.cpp).
void Env_Init() {}

// Used by the map texture reader (models/brush_maptex.cpp).
int R_LookupTextureScript(const char*) { return 0; }
