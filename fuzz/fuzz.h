// What every fuzz harness shares: the engine started once per process, the designed error
// paths caught around each input, and the level state put back between inputs.
//
// A harness is one source file defining LLVMFuzzerTestOneInput. Built with clang and
// KOVRA_FUZZ it links libFuzzer; otherwise it links replay_main.cpp, which runs the files
// named on its command line through it (CTest replays fuzz/regressions/ that way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"

struct Model;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Thrown in place of ending the process while a harness runs (the Sys_FatalError hook).
struct FatalError {
    char text[1024];
};

// Memory over a heap of the given size, the file system on a fresh temporary base directory
// (with its game directory vy1) and an empty model registry; fatal errors throw FatalError;
// console text is dropped, or printed on the error stream when KOVRA_FUZZ_VERBOSE is set in
// the environment. The base
// directory goes when the process exits. Once per process: later calls do nothing.
void StartEngine(int heap_bytes = 64 << 20);

// Marks the hunk's low end: ResetLevel goes back to it. StartEngine marks where it ends.
void MarkLevelStart();

// Level state back to the mark: the cache emptied, memory packs out of the search path, the
// hunk released to the mark, every model slot unregistered, the texture cache and the texture WAD index
// empty, every file handle closed.
void ResetLevel();

const std::string& BaseDir();
// Writes a file of the game directory (vy1), creating its folders.
void WriteGameFile(const std::string& game_path, const uint8_t* data, size_t size);

// Writes the bytes as the game file and loads it through the model registry (fatal flag 0);
// null when the registry gives none. Errors propagate: call it inside Guarded.
Model* LoadModelFile(const std::string& game_path, const uint8_t* data, size_t size);

// The input as zero-terminated text in a block of exactly its size plus one, so that a read
// past the terminator is seen by the address sanitizer.
std::vector<char> Text(const uint8_t* data, size_t size);

// Runs one input's work. The engine's designed ends of bad input (Host_Error and
// Host_EndGame throwing HostAbort, fatal errors throwing FatalError) end it; anything else
// propagates and the fuzzer reports it. Returns true when the work ran to its end.
template <class F>
bool Guarded(F&& work)
{
    try {
        work();
        return true;
    } catch (const HostAbort&) {
    } catch (const FatalError&) {
    }
    host_error_active = 0;
    return false;
}

}  // namespace fuzz
