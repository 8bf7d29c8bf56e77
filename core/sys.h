// System services: the entry point, the clock, fatal errors and orderly exit, the event
// pump, random numbers and files. The Linux layer lives in sys_posix.cpp.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Ends the process: appends the text to the log, shows it, shuts the host down once and
// exits with code 1. Formats into 1024 bytes.
[[noreturn]] void Sys_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test hook: when set, Sys_FatalError hands the formatted text to it before anything else.
// A test installs a hook that throws, so fatal paths can be checked without a death test.
// The hook must not return normally; if it does, the process ends as usual.
extern void (*sys_fatal_hook)(const char* text);

// Orderly exit: shuts the host down, releases the console and the heap, exit code 0.
[[noreturn]] void Sys_ExitProgram();

// Set while Sys_FatalError or Sys_ExitProgram runs: an error raised during the shutdown
// then ends the program instead of unwinding into a frame.
extern int sys_exit_in_progress;

// The file table: 255 open files at once (handle 0 is never used).
int Sys_OpenForRead(const char* path, int* handle);  // length, or -1 with *handle = -1
int Sys_OpenForWrite(const char* path);              // failure is fatal
void Sys_CloseFile(int handle);
void Sys_SeekFile(int handle, int position);
int Sys_ReadBytes(int handle, void* dest, int count);
int Sys_WriteBytes(int handle, const void* source, int count);
// 1 for a readable regular file, else -1 (which is truthy: compare the result with 1).
int Sys_FileExists(const char* path);
// 1 when the path names a directory; 0 when nothing can lie below it (it is missing, or is
// not a directory); -1 when that cannot be told (no permission, or another error).
int Sys_DirectoryState(const char* path);
int Sys_MakeDir(const char* path);

// Opens a file for writing in text mode: every newline written becomes a carriage return and
// a line feed. Null when the file cannot be created. Close with fclose.
FILE* Sys_OpenTextFile(const char* path);

// 1 when -dedicated is among the program arguments.
extern int sys_dedicated_mode;

// ---------------------------------------------------------------------------------------
// Start-up

// The program: prepares the process, starts the host and runs the frame loop forever.
int Sys_Main(int argc, char** argv);

enum { SYS_MAX_ARGS = 50 };  // the argument table: argument 0 and at most 49 more

// Splits a command line in place: every byte outside 0x21-0x7E separates arguments and is
// overwritten with a zero byte where it ends one; quotes mean nothing. table[0] is the empty
// text; returns the number of entries filled (1 to SYS_MAX_ARGS).
int Sys_SplitCommandLine(char* text, const char* table[SYS_MAX_ARGS]);

// Heap block size from the machine's available and total memory (bytes) and the text after
// -heapsize (null when the option is absent or is the last argument): the available memory,
// at least 0x880000, at least half the total, at most 0x3000000; -heapsize gives its number
// of kilobytes instead. The result lies in 0 .. SYS_MAX_HEAP.
constexpr int SYS_MAX_HEAP = 0x7FFFFFF0;  // the arenas address the block with 32-bit offsets
int Sys_ComputeHeapSize(uint64_t available, uint64_t total, const char* heapsize_arg);

// Clock set-up (counter frequency, shift, scale), the start value and the vector-math
// constants.
void Sys_PlatformInit();

// ---------------------------------------------------------------------------------------
// The clock: the monotonic counter reduced to at most 2,000,000 ticks a second, read as
// 32-bit differences. Never goes backwards.

double Sys_GetTime();
void Sys_InitClock();  // records the counter; the clock starts at -starttime or 0

// The counter behind the clock and its ticks per second. Tests replace them (before
// Sys_PlatformInit) to drive the clock; by default CLOCK_MONOTONIC in nanoseconds.
extern uint64_t (*sys_read_counter)();
extern uint64_t (*sys_counter_frequency)();

extern int sys_timer_shift;
extern double sys_timer_scale;
extern uint32_t sys_last_counter;
extern int sys_first_read;
extern double sys_clock;
extern double sys_last_clock;
extern int sys_same_clock_count;

// ---------------------------------------------------------------------------------------
// Events and waits

// Hands every pending window event to the video layer; the quit event ends the program.
// Does nothing while no window exists (always on a dedicated server).
void Sys_PumpMessages();
// Sleeps one millisecond.
void Sys_SleepTick();
// Waits until window input arrives or the milliseconds have passed.
void Sys_WaitForInput(int milliseconds);
// Gives up the processor for at most `seconds` while nothing is due: a client waits on its
// window's events (an event that comes ends the wait early), a program without a window
// sleeps.
void Sys_WaitUntilDue(double seconds);
// One pass of the main loop: waits until the next frame is due (the dedicated server's tick,
// the client's throttle), then runs Host_RunFrame with the seconds since the last pass, whose
// clock reading `*old` holds and is given the new one.
void Sys_MainLoopPass(double* old);

// ---------------------------------------------------------------------------------------
// Random numbers: the engine's one pseudo-random sequence, 15-bit values 0 .. 32767.
// Tests seed it for repeatable runs; it starts as if seeded with 1.

enum { SYS_RANDOM_MAX = 0x7FFF };
int Sys_Random();
void Sys_SeedRandom(uint32_t seed);
