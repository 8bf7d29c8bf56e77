// Rotating-skybox scripts: scripts/skybox.txt read, then the skybox advanced over a run of
// client times, with the entry shown always inside the table.
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "models/models.h"
#include "models/scripts_hud.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::Guarded([&] {
        fuzz::WriteGameFile("scripts/skybox.txt", data, size);
        Draw_LoadRSkyboxScript();
        if (rskybox_loaded && rskybox_count > 0)
            fuzz::Reached("Draw_LoadRSkyboxScript");
        double t = 0;
        for (int i = 0; i < 300; i++) {
            t += 0.37 * (i % 7) + (i % 50 == 49 ? 1e6 : 0);
            R_RSkyboxAdvanceAt(t);
            if (rskybox_index < 0 || rskybox_index >= RSKYBOX_ENTRIES)
                abort();
        }
    });
    return 0;
}
