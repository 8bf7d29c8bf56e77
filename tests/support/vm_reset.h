// Puts the game-logic machine back to the state a fresh process has, for tests that load
// programs more than once in one process.
#pragma once

void ResetGameLogicMachine();
