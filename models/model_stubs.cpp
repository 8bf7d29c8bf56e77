// Loaders that are not built yet, and the model-script hook. Each loader only marks the
// model's type and applies the presets and the model script, as the real one does last.
#include "models/model.h"

static void Mod_StubLoaded(Model* model, ModelType type, int generation)
{
    model->type = type;
    model->generation = generation;
    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);
}

void Mod_LoadAliasModel(Model* model, uint8_t*, int) { Mod_StubLoaded(model, MOD_ALIAS, 1); }
void Mod_LoadAliasModelGen2(Model* model, uint8_t*, int) { Mod_StubLoaded(model, MOD_ALIAS, 2); }
void Mod_LoadAliasModelGen3(Model* model, uint8_t*, int) { Mod_StubLoaded(model, MOD_ALIAS3, 0); }
void Mod_LoadSpriteModel(Model* model, uint8_t*, int) { Mod_StubLoaded(model, MOD_SPRITE, 0); }

// Picture models get neither presets nor a model script.
void Mod_LoadPictureModel(Model* model, uint8_t*, int) { model->type = MOD_PICTURE; }

int Mod_ApplyModelScript(const char*, Model*) { return 0; }
