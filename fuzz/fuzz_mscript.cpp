// Model scripts: scripts/models.txt read, and every entry applied to a model of its name and
// to one of another name.
#include <cstring>

#include "fuzz/fuzz.h"
#include "models/scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::Guarded([&] {
        fuzz::WriteGameFile("scripts/models.txt", data, size);
        R_LoadMscripts();
        static Model model;
        for (int i = 0; i < MAX_MODEL_SCRIPTS; i++) {
            if (!model_scripts[i].name[0])
                continue;
            fuzz::Reached("R_LoadMscripts");
            model = Model{};
            memcpy(model.name, model_scripts[i].name, sizeof model_scripts[i].name);
            Mod_ApplyEffectPresets(&model);
            Mod_ApplyModelScript(model.name, &model);
        }
        model = Model{};
        strcpy(model.name, "progs/player.mdl");
        Mod_ApplyModelScript(model.name, &model);
    });
    return 0;
}
