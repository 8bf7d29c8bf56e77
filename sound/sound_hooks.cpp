// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "sound/sound.h"

// Console talk sound (core/console.cpp).
void S_LocalSound(const char*) {}
