// The game-logic machine: everything the rest of the engine calls (program sets and the
// interpreter, edicts and entity text, the builtin conventions).
#pragma once

#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
