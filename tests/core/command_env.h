// Set-up shared by the command and cvar tests: a fresh heap with the command buffer and the
// base commands registered, and the console output of a piece of code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "support/console_capture.h"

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

// What the console printed while `run` ran.
template <typename F>
std::string ConsoleOutput(F&& run)
{
    return CaptureConsole(run);
}

// What Cvar_SaveArchived writes, as config.cfg would hold it.
inline std::string SavedConfig()
{
    FILE* file = tmpfile();
    Cvar_SaveArchived(file);
    std::string text(static_cast<size_t>(ftell(file)), 0);
    rewind(file);
    EXPECT_EQ(fread(text.data(), 1, text.size(), file), text.size());
    fclose(file);
    return text;
}
