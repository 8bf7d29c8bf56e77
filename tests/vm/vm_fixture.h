// Test fixture for the game-logic machine: a heap, the VM's start-up, a program built with
// the kit loaded as progs.dat, and the server's edict array.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "kit/progs.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"

class VmTest : public testing::Test {
protected:
    static constexpr int kHeapSize = 48 * 1024 * 1024;

    void SetUp() override;
    void TearDown() override;

    // Loads the program into a set (progs.dat by default). Loading progs.dat starts a level:
    // the hunk goes back to where start-up left it (sets loaded before are gone) and the
    // edict array is made: MAX_EDICTS edicts, the world and one client slot in use.
    void Load(const kit::Bytes& program, Progset* set = &progset_progs, const char* path = "progs.dat");
    // Loads and runs the named function of the current set.
    void Run(const char* name);

    // Globals of the current set.
    float F(int word) const { return pr_globals[word].f; }
    int32_t I(int word) const { return pr_globals[word].i; }
    void SetF(int word, float v) { pr_globals[word].f = v; }
    void SetI(int word, int32_t v) { pr_globals[word].i = v; }
    std::string S(int word) const { return PR_GetString(pr_globals[word].i); }

    // A table of our own for the interpreter: the real one with some slots replaced.
    void UseBuiltin(int number, BuiltinFunction f);

    // Field words of an edict.
    static PrWord* Fields(Edict* ed) { return ED_FieldArea(ed); }

    void* heap_ = nullptr;
    int level_mark_ = 0;
    BuiltinFunction table_[BuiltinCount];
};

// Console output printed while the object lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::string Text();  // what was printed so far (ends the capture)

private:
    bool open_ = true;
    int was_dedicated_ = 0;
    std::string text_;
    std::string* previous_sink_ = nullptr;
    void (*previous_hook_)(const char*) = nullptr;
};

// Runs the statement and expects the Host_Error text.
#define EXPECT_HOST_ERROR(statement, message)                                 \
    do {                                                                      \
        try {                                                                 \
            statement;                                                        \
            ADD_FAILURE() << "expected Host_Error: " << (message);            \
        } catch (const HostAbort& e) {                                        \
            EXPECT_STREQ(e.text, message);                                    \
        }                                                                     \
    } while (0)

// A program error: prints its message and ends with Host_Error "Program error". Expects the
// message among the printed lines.
#define EXPECT_PROGRAM_ERROR(statement, message)                              \
    do {                                                                      \
        ConsoleCapture capture_;                                              \
        EXPECT_HOST_ERROR(statement, "Program error");                        \
        EXPECT_NE(capture_.Text().find(std::string(message) + "\n"), std::string::npos) \
            << "expected program error: " << (message);                      \
    } while (0)
