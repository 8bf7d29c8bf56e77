/*
 * Keeps one engine running in a process so that a harness can feed it many inputs. StartEngine
 * makes a temporary game directory, installs the fatal and print hooks and records a hunk mark;
 * ResetLevel takes the engine back to that mark between inputs. LoadModelFile writes bytes under
 * the directory and loads them as a model. A fatal engine error arrives as a FatalError exception,
 * and console text collects in a bounded buffer that SetUpFailed prints.
 */
#include "fuzz/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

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

// The console's recent text, kept for the message of a set-up that fails.
std::string recent_text;
constexpr size_t kRecentText = 4096;

// Trims only past 8192 bytes, then back to the last 4096, so the erase does not happen on each
// print.
void KeepText(const char* text)
{
    recent_text += text;
    if (recent_text.size() > 2 * kRecentText)
        recent_text.erase(0, recent_text.size() - kRecentText);
}
void DropText(const char* text)
{
    KeepText(text);
}
void PrintText(const char* text)
{
    KeepText(text);
    fputs(text, stderr);
}

void RemoveBaseDir()
{
    std::error_code ec;
    if (!base_dir.empty())
        std::filesystem::remove_all(base_dir, ec);
}

long reached_count = 0;
const char* reached_reader = nullptr;

}  // namespace

// Keeps the pointer, not a copy, so the string must outlive later calls to ReachedReader; a
// literal does.
void Reached(const char* reader)
{
    reached_reader = reader;
    reached_count++;
}

long ReachedCount()
{
    return reached_count;
}

const char* ReachedReader()
{
    return reached_reader;
}

std::string RecentConsoleText()
{
    return recent_text.size() > kRecentText ? recent_text.substr(recent_text.size() - kRecentText) : recent_text;
}

void SetUpFailed(const std::string& what, const std::string& text)
{
    fprintf(stderr, "fuzz: set-up failed (%s): %s\n", what.c_str(), text.c_str());
    const std::string console = RecentConsoleText();
    if (!console.empty())
        fprintf(stderr, "fuzz: the console's last text:\n%s\n", console.c_str());
    fflush(stderr);
    // Not exit(): libFuzzer would take the input of the moment for the cause and keep it as
    // a crash.
    RemoveBaseDir();
    _exit(1);
}

// Later calls return at once and ignore heap_bytes.
void StartEngine(int heap_bytes)
{
    if (heap)
        return;

    SetUp("starting the engine", [&] {
        const char* tmp = getenv("TMPDIR");
        // mkdtemp replaces the X characters in place, so it needs this writable string; base_dir
        // is set only once the directory exists.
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
        // Taken last, so that what start-up placed on the low hunk survives ResetLevel.
        MarkLevelStart();
    });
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
    // Must come before mod_numknown is zeroed, since that count says how many slots to clear.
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
    // Forces a fresh read even if the name already has a slot from an earlier load.
    m->needs_load = 1;
    return Mod_LoadModel(m, 0);
}

// The extra zero byte ends the text for parsers that look for a terminator; empty input gives a
// single zero, and data may then be null.
std::vector<char> Text(const uint8_t* data, size_t size)
{
    std::vector<char> text(size + 1);
    if (size)
        memcpy(text.data(), data, size);
    text[size] = 0;
    return text;
}

}  // namespace fuzz
