// Hooks standing in for the parts of the renderer that are not built yet: the sky and
// skyboxes, warp subdivision and the surface layers.
#include <cstdio>

#include "render/render.h"

// Sky and skyboxes. The map texture reader builds the sky layers (models/brush_maptex.cpp);
// the rotating-skybox script sets the face textures (models/scripts_hud.cpp).
char sky_box_name[SKYBOX_NAME_SIZE];
int sky_face_textures[6];
// Until the sky drawer exists the name is only kept; no faces are loaded.
void R_SetSkyBox(const char* name)
{
    snprintf(sky_box_name, sizeof sky_box_name, "%s", name);
}
void R_BuildSkyLayers(const uint8_t*, int) {}
void R_LoadSky_f() {}
void R_DrawSkyCube() {}
void R_DrawSkyLayersUnfogged(BrushSurface*) {}

// Warp subdivision (the map loader, models/brush.cpp) and the surface layers.
void R_SubdivideWarpSurface(BrushSurface*) {}
void R_DrawWarpedPolygons(BrushSurface*) {}
void R_DrawCausticsLayer(BrushSurface*) {}
void R_DrawGeoCausticsLayer(BrushSurface*) {}
void R_DrawDetailLayer(BrushSurface*) {}
void R_DrawScriptDetailLayer(BrushSurface*, int, int) {}
void R_DrawEnvMapLayer(BrushSurface*) {}
void R_DrawSurfaceEffectLayer(BrushSurface*) {}
void R_EmitSurfaceSteam(BrushSurface*) {}
void R_PlantSurfaceGrass(BrushSurface*) {}
void R_PlantScriptGrass(BrushSurface*, Model*, float) {}

// Used by map spawning (server/sv_main.cpp).
int r_hell_emitter_count = 0;
