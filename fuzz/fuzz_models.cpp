// Alias models of the three generations, sprites and picture models through the model
// registry: the loader the file's magic word picks, then the alias data fetched back from the
// cache, evicted and fetched again (the reload path).
#include "core/memory.h"
#include "fuzz/fuzz.h"
#include "models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    fuzz::Guarded([&] {
        // The loader is chosen by the magic word, whatever the extension.
        Model* m = fuzz::LoadModelFile("progs/fuzz.mdl", data, size);
        if (!m || (m->type != MOD_ALIAS && m->type != MOD_ALIAS3))
            return;
        Mod_Extradata(m);
        Cache_Flush_f();
        Mod_Extradata(m);
    });
    return 0;
}
