// The game-logic machine as the server starts it for a level, for the program and entity
// text harnesses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Once per process: StartEngine, the machine's state as a fresh process has it, the builtin
// table, one client slot, a running server's load state and time.
void StartMachine();

// A new level: level memory released, then the program (any bytes) loaded as progs.dat, the
// edict array made with the world and one client slot in use. Errors propagate: call it
// inside Guarded. Returns false when the loader refused the program.
bool LoadLevelProgram(const uint8_t* data, size_t size);

// A new level of the entity program (fuzz/entity_program.h), the machine started on the
// first call. A level that cannot be made ends the run (SetUp); the result is always true.
bool LoadEntityLevel();

}  // namespace fuzz
