// Turns Sys_FatalError into an exception inside a test, so a fatal path can be checked
// in-process (the death-test alternative).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

struct FatalErrorThrown : std::runtime_error {
    explicit FatalErrorThrown(const std::string& text) : std::runtime_error(text) {}
};

// On a machine with a display a fatal error shows a message box and waits for a click; a death
// test that reaches Sys_FatalError calls this first.
inline void NoDisplay()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// While alive, every fatal error throws FatalErrorThrown with its text.
class FatalTrap {
public:
    FatalTrap();
    ~FatalTrap();
    FatalTrap(const FatalTrap&) = delete;
    FatalTrap& operator=(const FatalTrap&) = delete;

private:
    void (*previous_)(const char*);
};

// Runs the statement under a FatalTrap and expects a fatal error whose text equals `text`.
#define EXPECT_FATAL(statement, text)                                            \
    do {                                                                         \
        FatalTrap fatal_trap_;                                                   \
        try {                                                                    \
            statement;                                                           \
            ADD_FAILURE() << "expected fatal error: " << (text);                 \
        } catch (const FatalErrorThrown& e) {                                    \
            EXPECT_EQ(std::string(e.what()), std::string(text));                 \
        }                                                                        \
    } while (0)
