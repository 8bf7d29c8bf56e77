// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "server/server.h"

// Used by the physics frame (server/sv_phys.cpp): the ballistic, stepping, free, follow and
// relative-static motions, and the pushers. Until they exist those entities stay where they
// are.
void SV_Physics_ballistic(Edict*) {}
void SV_Physics_monsterstep(Edict*) {}
void SV_Physics_free(Edict*) {}
void SV_Physics_follow(Edict*) {}
void SV_Physics_relativestatic(Edict*) {}
void SV_Physics_mover(Edict*) {}

// Used by the game-logic builtins (server/vm): monster movement.
int SV_StandsOnGround(Edict*) { return 0; }
int SV_MonsterStep(Edict*, const float*, int) { return 0; }
void SV_AdvanceToGoal() {}
