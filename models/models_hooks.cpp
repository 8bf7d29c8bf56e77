// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "models/models.h"

// Used by the host (core/host.cpp).
void Env_Init() {}

// Used by world collision and the client's point contents: no terrain yet, so a move never
// meets it.
#include "core/cvar.h"
CvarRecord env_engine = CVAR("env_engine", "0", 1, 0);
void Env_ClipMove(Edict*, const float*, const float*, const float*, const float*, trace*) {}

// Used by the map texture reader (models/brush_maptex.cpp).
int R_LookupTextureScript(const char*) { return 0; }

// Used by every model loader once its data is in place: the model scripts are not read yet,
// so no script applies.
#include "models/model.h"
int Mod_ApplyModelScript(const char*, Model*) { return 0; }

// The client reset (client/cl_state.cpp): no rotating-skybox script yet.
void R_RSkyboxReset() {}
