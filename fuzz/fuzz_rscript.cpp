// Texture scripts: scripts/textures.txt read, every entry looked up by its name (which
// resolves its stages, images and grass models), its animation frame taken over a few clock
// values and its coordinate transforms applied.
#include <cstring>

#include "core/host.h"
#include "fuzz/fuzz.h"
#include "models/scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::Guarded([&] {
        fuzz::WriteGameFile("scripts/textures.txt", data, size);
        R_LoadRscripts();
        for (int i = 0; i < MAX_TEXTURE_SCRIPTS; i++) {
            char name[SCRIPT_NAME_SIZE];
            memcpy(name, texture_scripts[i].name, sizeof name);
            if (!name[0])
                continue;
            fuzz::Reached("R_LoadRscripts");
            const int index = R_LookupTextureScript(name);
            for (double clock : {0.0, 1.5, 1e6}) {
                host_game_clock = clock;
                host_real_clock = clock;
                R_ScriptAnimTexture(index);
                R_ScriptTexCoordS(0.5f, index);
                R_ScriptTexCoordT(-3.0f, index);
            }
        }
    });
    R_DropPendingScriptModels();
    return 0;
}
