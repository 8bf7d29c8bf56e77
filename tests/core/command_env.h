// Set-up shared by the command and cvar tests: a fresh heap with the command buffer and the
// base commands registered, and the console output of a piece of code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "support/tempdir.h"

inline void StartCommandSystem(std::vector<const char*> args = {""})
{
    alignas(16) static unsigned char heap[16 << 20];
    COM_InitArgs(static_cast<int>(args.size()), args.data());
    command_list = nullptr;  // a test may start more than once: the records were on the hunk
    alias_list = nullptr;
    cvar_list = nullptr;
    Memory_Init(heap, sizeof heap);
    command_buffer = {};
    cbuf_wait_pending = 0;
    cbuf_wait_count = 0;
    host_ready = 0;
    sys_dedicated_mode = 1;  // no console text ring: messages go out only
    Cbuf_Setup();
    Cmd_RegisterBaseCommands();
}

// The console's log switch. Until the console keeps a text of its own it prints to stdout;
// from then on its log file is what a test reads.
extern int con_log_enabled __attribute__((weak));

// What the console printed while `run` ran.
template <typename F>
std::string ConsoleOutput(F&& run)
{
    if (!&con_log_enabled) {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
    // The log files are written in the working directory, in text mode.
    static TempDir log_dir;
    std::filesystem::current_path(log_dir.path());
    const char* logs[] = {"corvalen_client.log", "corvalen_server.log"};
    for (const char* log : logs)
        std::remove(log);
    con_log_enabled = 1;
    run();
    con_log_enabled = 0;
    std::string text;
    for (const char* log : logs) {
        std::ifstream in(log, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::erase(text, '\r');
    return text;
}
