// Starting the engine's lower half over inside one process, for tests and benchmarks that
// load maps: memory, the file system and a fresh model registry.
#pragma once

#include <string>

namespace kit {

// A fresh directory under the system's temporary folder for a base directory of game data;
// it and everything in it go with the record.
struct TempBaseDir {
    std::string path;
    TempBaseDir();
    ~TempBaseDir();
    TempBaseDir(const TempBaseDir&) = delete;
    TempBaseDir& operator=(const TempBaseDir&) = delete;
};

// Memory_Init over `heap`, the file system mounted on `base_dir` (the program arguments as
// they are set) and an empty model registry. Records registered on an earlier heap are
// forgotten first, and so is the client's state of a level, which points into the earlier
// registry.
void StartModelRegistry(unsigned char* heap, int heap_size, const char* base_dir);

}  // namespace kit
