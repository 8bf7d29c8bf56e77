// Hooks standing in for the parts of the renderer that are not built yet: alias-model
// drawing and the flares.
#include "render/render.h"

// Alias-model and entity drawing.
void R_DrawAliasEntity(ClientEntity*, int) {}
void R_DrawK3AliasEntity(ClientEntity*) {}
void R_EntityAutoEffects(ClientEntity*) {}

// Flares; map spawning empties them (server/sv_main.cpp).
void R_ClearFlares() {}
void R_AddFlare(const float*, float, int, float, float, float, float) {}
void R_AddWhiteFlare(const float*, float, int, float) {}
void R_DrawFlares() {}

