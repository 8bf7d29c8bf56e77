// System services: fatal errors, time, files. The Linux layer lives in sys_posix.cpp.
#pragma once

#include <cstdarg>

// Ends the process: appends the text to the log, shows it, shuts the host down once and
// exits with code 1. Formats into 1024 bytes.
[[noreturn]] void Sys_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test hook: when set, Sys_FatalError hands the formatted text to it before anything else.
// A test installs a hook that throws, so fatal paths can be checked without a death test.
// The hook must not return normally; if it does, the process ends as usual.
extern void (*sys_fatal_hook)(const char* text);
