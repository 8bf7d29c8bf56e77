#include "fuzz/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"
#include "core/wad.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "models/model.h"
#include "models/texture.h"
#include "support/vm_reset.h"

namespace fuzz {

namespace {

std::string base_dir;
unsigned char* heap = nullptr;
int level_mark = 0;
const char* no_args[1] = {""};

[[noreturn]] void ThrowFatal(const char* text)
{
    FatalError e;
    snprintf(e.text, sizeof e.text, "%s", text);
    throw e;
}

void DropText(const char*) {}
void PrintText(const char* text)
{
    fputs(text, stderr);
}

void RemoveBaseDir()
{
    std::error_code ec;
    if (!base_dir.empty())
        std::filesystem::remove_all(base_dir, ec);
}

}  // namespace

void StartEngine(int heap_bytes)
{
    if (heap)
        return;

    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovra-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    base_dir = pattern;
    atexit(RemoveBaseDir);
    std::filesystem::create_directories(base_dir + "/vy1");

    sys_fatal_hook = ThrowFatal;
    sys_dedicated_mode = 0;  // no console device: text goes to the print hook only
    con_print_hook = getenv("KOVRA_FUZZ_VERBOSE") ? PrintText : DropText;

    COM_InitArgs(1, no_args);
    ResetGameLogicMachine();
    heap = static_cast<unsigned char*>(malloc(static_cast<size_t>(heap_bytes)));
    if (!heap)
        throw std::runtime_error("no memory for the heap");
    kit::StartModelRegistry(heap, heap_bytes, base_dir.c_str());
    gl_max_size.value = 2048;
    MarkLevelStart();
}

void MarkLevelStart()
{
    level_mark = Hunk_LowMark();
}

void ResetLevel()
{
    // The cache blocks belong to model slots about to be unregistered: none may outlive them.
    Cache_Flush_f();
    COM_RemoveMemoryPacks();
    Hunk_FreeToHighMark(0);
    Hunk_FreeToLowMark(level_mark);
    memset(static_cast<void*>(mod_slots), 0, sizeof(Model) * static_cast<size_t>(mod_numknown));
    mod_numknown = 0;
    loadmodel = nullptr;
    gl_texture_count = 0;
    gl_next_texture_number = 1;
    gl_unnamed_texture_count = 0;
    gl_texture_rename_count = 0;
    W_ResetTextureIndex();
    for (int handle = 1; handle < 256; handle++)
        Sys_CloseFile(handle);
}

const std::string& BaseDir()
{
    return base_dir;
}

void WriteGameFile(const std::string& game_path, const uint8_t* data, size_t size)
{
    kit::Bytes bytes(data, data + size);
    if (!kit::WriteFile(base_dir + "/vy1/" + game_path, bytes))
        throw std::runtime_error("cannot write " + game_path);
}

Model* LoadModelFile(const std::string& game_path, const uint8_t* data, size_t size)
{
    WriteGameFile(game_path, data, size);
    Model* m = Mod_FindSlot(game_path.c_str());
    m->needs_load = 1;
    return Mod_LoadModel(m, 0);
}

std::vector<char> Text(const uint8_t* data, size_t size)
{
    std::vector<char> text(size + 1);
    if (size)
        memcpy(text.data(), data, size);
    text[size] = 0;
    return text;
}

}  // namespace fuzz
