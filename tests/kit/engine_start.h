// Starting the engine's lower half over inside one process, for tests and benchmarks that
// load maps: memory, the file system and a fresh model registry.
#pragma once

namespace kit {

// Memory_Init over `heap`, the file system mounted on `base_dir` (the program arguments as
// they are set) and an empty model registry. Records registered on an earlier heap are
// forgotten first.
void StartModelRegistry(unsigned char* heap, int heap_size, const char* base_dir);

}  // namespace kit
