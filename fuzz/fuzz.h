// What every fuzz harness shares: the engine started once per process, the designed error
// paths caught around each input, set-up that ends the run when it fails, the level state put
// back between inputs, and the reach check.
//
// A harness is one source file defining LLVMFuzzerTestOneInput. Built with clang and
// KOVRA_FUZZ it links libFuzzer; otherwise it links replay_main.cpp, which runs the files
// named on its command line through it (CTest replays fuzz/regressions/ that way).
//
// Every harness names the reader it is there for, with one call where it sees an input at
// work in that reader:
//
//     fuzz::Reached("SV_ReadClientMessage");
//
// (after a fake connection has handed the message over, a loader has returned a model, a
// count of the engine has moved). CTest's fuzz_seeds.<harness> replays the seeds with --reach
// and fails unless at least one of them made that call; a harness without it fails there too.
//
// What prepares for an input (files the harness writes, a host, a map, a signed-on client)
// runs in fuzz::SetUp, which ends the run with the failure's text; only the reading of the
// input runs in fuzz::Guarded, where the engine's errors are the designed ends of bad input.
// The deep harnesses share a running game (fuzz/game_host.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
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
// propagates and the fuzzer reports it. Returns true when the work ran to its end. Only the
// reading of the input goes here: what prepares for it goes through SetUp.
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

// The last few kilobytes of console text.
std::string RecentConsoleText();

// Ends the run, with the text (and the recent console text) on the error stream and exit
// status 1: set-up that failed leaves nothing for the inputs to test.
[[noreturn]] void SetUpFailed(const std::string& what, const std::string& text);

// Runs work that prepares for an input (starting the engine, writing the game, spawning a map,
// signing a client on): a Host_Error, Host_EndGame, fatal error or exception there is no
// designed path of any input but a broken harness, and ends the run (SetUpFailed) with its
// text. `what` names the step in that text.
template <class F>
void SetUp(const char* what, F&& work)
{
    try {
        work();
        return;
    } catch (const HostAbort& e) {
        SetUpFailed(what, e.text);
    } catch (const FatalError& e) {
        SetUpFailed(what, e.text);
    } catch (const std::exception& e) {
        SetUpFailed(what, e.what());
    }
}

// The input being read has got to the reader the harness is named for (a name that stays for
// the whole run). Once an input is enough; calling it again does no harm.
void Reached(const char* reader);
// How many calls there have been, and the reader they named (null before the first).
long ReachedCount();
const char* ReachedReader();

}  // namespace fuzz
