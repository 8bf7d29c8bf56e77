// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "models/models.h"

// Used by the host (core/host.cpp).
void Mod_InitRegistry() {}
void Mod_MarkAllForReload() {}
void Env_Init() {}
