// Crosshair scripts: scripts/crosshair.txt read, and every crosshair number (and the numbers
// beside the table) placed on a 640 x 480 screen.
#include "fuzz/fuzz.h"
#include "models/models.h"
#include "models/scripts_hud.h"
#include "render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    vid_state.width = 640;
    vid_state.height = 480;
    fuzz::Guarded([&] {
        fuzz::WriteGameFile("scripts/crosshair.txt", data, size);
        Draw_LoadCrosshairScript();
        if (crosshair_script_loaded)
            fuzz::Reached("Draw_LoadCrosshairScript");
        for (int n = -1; n <= CROSSHAIR_ENTRIES; n++) {
            CrosshairQuad quad;
            Draw_CrosshairQuad(n, &quad);
        }
    });
    return 0;
}
