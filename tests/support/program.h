// Runs the engine's programs (kovra, make_sample) from the build directory for end-to-end
// tests: a child with pipes on its standard input and output, read with a time limit.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The directory of the running test program (the build directory).
std::string BuildDir();
// The source tree the build was made from (where scripts/ lives).
std::string SourceDir();
// Monotonic seconds.
double Now();
// A UDP port that nothing on this machine holds now, for a program to listen on.
int FreeUdpPort();

// How a script run in the game ends the program: quit asks in its quit box unless the
// console has the keys, and the map gave them to the game; toggleconsole hands them to the
// console, where quit ends the program at once.
inline constexpr char kQuitFromTheGame[] = "toggleconsole\nquit\n";

// A running program with a pipe on its standard input and one on its output.
struct Program {
    pid_t pid = -1;
    int in = -1;   // write end of its input
    int out = -1;  // read end of its output (standard output and error)
    std::string output;

    bool Start(const std::vector<std::string>& args, const std::string& dir);
    void Type(const std::string& text);
    void CloseInput();
    // Reads output until it holds the text (true) or the seconds run out or it ends.
    bool ReadUntil(const std::string& text, double seconds = 30);
    // Reads to the end and returns the exit code; -1 when it did not end in time.
    int Wait(double seconds = 30);
    ~Program();
};
