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

// The file table: 255 open files at once (handle 0 is never used).
int Sys_OpenForRead(const char* path, int* handle);  // length, or -1 with *handle = -1
int Sys_OpenForWrite(const char* path);              // failure is fatal
void Sys_CloseFile(int handle);
void Sys_SeekFile(int handle, int position);
int Sys_ReadBytes(int handle, void* dest, int count);
int Sys_WriteBytes(int handle, const void* source, int count);
// 1 for a readable regular file, else -1 (which is truthy: compare the result with 1).
int Sys_FileExists(const char* path);
int Sys_MakeDir(const char* path);

// 1 when -dedicated is among the program arguments.
extern int sys_dedicated_mode;
