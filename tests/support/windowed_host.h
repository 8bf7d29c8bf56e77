// The whole program started inside the test process, as a player starts it, in a window of
// the virtual display that keeps its focus beside other tests' windows.
#pragma once

#include <string>
#include <vector>

// Runs Host_Init on the game directory `base` with `args` as the command line (argument 0
// first) on a fresh heap of `heap_size` bytes, the engine's random sequence seeded with 1.
// `argv` receives the argument pointers the engine keeps: it and `args` must outlive the host,
// and the caller frees the heap returned.
void* StartWindowedHost(const std::string& base, const std::vector<std::string>& args,
                        std::vector<const char*>* argv, int heap_size = 64 << 20);
