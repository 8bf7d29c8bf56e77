// A host started inside the test process on a small base directory of its own: vy1 with a
// gfx.wad (the console font) and a kovra.rc, and an empty corvalen, the program's own
// directory where config.cfg goes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "support/lan.h"
#include "support/tempdir.h"

class HostFixture : public testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> args;
    std::vector<const char*> argv;
    void* heap = nullptr;
    LanDrivers lan;  // off: the host opens no sockets

    void TearDown() override;

    void WriteBase(const std::string& script = "");
    // The program arguments (argument 0 is added); -dedicated also sets the dedicated mode.
    void SetArgs(std::vector<std::string> list);
    // Writes the base, sets the arguments and runs Host_Init on a heap of that size. A client
    // start opens a small window: without a display it starts nothing and gives false (the
    // caller skips the test).
    bool Start(std::vector<std::string> list = {}, int heap_size = 32 << 20, const std::string& script = "");
    // Registers a command after start-up, as a test may.
    static void AddCommand(const char* name, CommandHandler handler);
};
