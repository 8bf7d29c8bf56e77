// The dedicated server's own console: standard input and output. Input is read without
// blocking, echoed and edited here; everything written to the console also lands on its
// screen, a ring of 80-column lines that the console proxy reads for a controlling process.
#pragma once

// Prints to the dedicated console; nothing unless the program runs dedicated.
void Sys_DedicatedPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A completed input line, or null when none is ready (always null unless dedicated). The
// text stays valid until the next call.
const char* Sys_ConsoleInput();

// Opens the console: checks the descriptors and, when input is a terminal, switches it to
// reading single keys without the terminal's own echo (restored at exit).
void Sys_InitDedicatedConsole();
// Gives the terminal back its own line editing.
void Sys_ReleaseDedicatedConsole();

// Writes text to the console output and its screen.
void Sys_ConsoleWrite(const char* text, int length);

// Waits until a line is entered (an empty Enter counts) or the seconds have passed; returns
// at once when no input can arrive any more (input at end of file and no proxy).
void Sys_WaitForConsoleLine(double seconds);

// Console state (main thread).
enum { SYS_CONSOLE_LINE = 256 };
extern int sys_console_input;   // descriptor of typed input (standard input)
extern int sys_console_output;  // descriptor of console output (standard output)
extern int sys_console_typed;   // read end of the proxy's typed text, -1 when none
extern char sys_console_line[SYS_CONSOLE_LINE + 1];
extern int sys_console_length;  // characters in the line; a line longer than 256 starts over
extern int sys_return_on_enter; // set while a fatal error waits: an empty line is returned too

// The console screen: lines of CONSOLE_COLUMNS characters, blank where nothing was written.
// Text is written at the cursor; past the last line the screen scrolls up by one line.
// Guarded by one lock: the proxy thread reads it while the main thread writes.
enum { CONSOLE_COLUMNS = 80, CONSOLE_MAX_LINES = 1000 };
int Sys_ScreenHeight();
// Copies up to count characters from column 0 of line first on, line after line, stopping
// at the end of the screen; returns the number copied, or -1 when the line does not exist.
int Sys_ScreenRead(int first, char* dest, int count);
// Sets the screen size, capped at CONSOLE_COLUMNS by CONSOLE_MAX_LINES; 0 for a size below 1.
int Sys_ScreenSetSize(int columns, int lines);
