// Module files (the soundtrack folder's): the input read by the loader playmod uses, title
// and all, under the bound on what the library may allocate while it reads a module; a
// module that loads is started and mixed for a short stretch by an output of this harness
// that writes into memory, then freed.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "sound/mod_driver.h"
#include "sound/snd_local.h"

namespace {

SBYTE mix[4096];

int FuzzReset()
{
    VC_Exit();
    return VC_Init();
}

void FuzzUpdate()
{
    VC_WriteBytes(mix, sizeof mix);
}

MDRIVER drv_fuzz_memory = S_SoftwareMixDriver({"fuzz memory output", "fuzz memory output v1.0", "fuzzmemory", VC_Init,
                                               VC_Exit, FuzzReset, VC_PlayStart, VC_PlayStop, FuzzUpdate});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    static bool ready = false;
    if (!ready) {
        if (!S_StartModLibrary(&drv_fuzz_memory, "")) {
            fprintf(stderr, "fuzz_module: the module library did not start: %s\n", MikMod_strerror(MikMod_errno));
            abort();
        }
        ready = true;
    }
    char* title = nullptr;
    MODULE* module = S_LoadModuleBytes(data, size, &title);
    const bool loaded = module != nullptr;
    if (module) {
        Player_Start(module);
        for (int i = 0; i < 8 && Player_Active(); i++)
            MikMod_Update();
        Player_Stop();
        Player_Free(module);
    }
    MikMod_free(title);
    if (loaded)
        fuzz::Reached("S_LoadModuleBytes");
    return 0;
}
