// Hooks standing in for the parts of this subsystem that are not built yet.
#include "models/models.h"

// Used by the renderer's entity passes (render/r_scene.cpp).
void R_DrawSpriteEntity(ClientEntity*) {}
