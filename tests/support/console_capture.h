// Collects what the console prints while a piece of test code runs.
#pragma once

#include <string>

#include "core/console.h"

namespace console_capture {
extern std::string* sink;
void Collect(const char* text);
}  // namespace console_capture

template <class F>
std::string CaptureConsole(F&& run)
{
    std::string text;
    std::string* previous = console_capture::sink;
    void (*previous_hook)(const char*) = con_print_hook;
    console_capture::sink = &text;
    con_print_hook = console_capture::Collect;
    try {
        run();
    } catch (...) {
        console_capture::sink = previous;
        con_print_hook = previous_hook;
        throw;
    }
    console_capture::sink = previous;
    con_print_hook = previous_hook;
    return text;
}
