// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "sound/sound.h"

// Console talk sound (core/console.cpp).
void S_LocalSound(const char*) {}

// Used by the host (core/host.cpp).
void S_InitSystem() {}
void S_FrameUpdate(const float*, const float*, const float*, const float*) {}
void S_ShutdownSystem() {}
void CDAudio_Init() {}
void CDAudio_FollowVolume() {}
void CDAudio_Shutdown() {}

// The client reset (client/cl_state.cpp).
void S_SilenceAll(int) {}
