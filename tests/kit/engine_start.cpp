#include "kit/engine_start.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "models/model.h"

namespace kit {

TempBaseDir::TempBaseDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kovra-base-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        abort();
    path = tmpl;
}

TempBaseDir::~TempBaseDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void StartModelRegistry(unsigned char* heap, int heap_size, const char* base_dir)
{
    command_list = nullptr;  // the records lived on the earlier heap
    cvar_list = nullptr;
    Memory_Init(heap, heap_size);
    host_start_params.base_dir = base_dir;
    host_start_params.cache_dir = nullptr;
    com_search_list = nullptr;
    COM_MountFileSystem();
    memset(static_cast<void*>(mod_slots), 0, sizeof mod_slots);
    // A client an earlier start of the whole engine left behind keeps its level's models,
    // which were slots of the registry just cleared: the point contents of any server after
    // it would look into its world first.
    memset(static_cast<void*>(&cl), 0, sizeof cl);
    mod_numknown = 0;
    loadmodel = nullptr;
    gl_subdivide_size.string = const_cast<char*>("128");  // its text lived on the earlier heap
    Mod_InitRegistry();
}

}  // namespace kit
