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

// Used by the loading plaque, the yes/no prompt and the window's activation (render/) and the client reset (client/cl_state.cpp).
void S_SilenceAll(int) {}
void S_ClearBuffer() {}
void SNDDMA_BlockSound() {}
void SNDDMA_UnblockSound() {}

// Used by the game-logic builtins (server/vm).
sfx_t* S_PrepareSound(const char*) { return nullptr; }
void S_PlaySoundAt(int, int, sfx_t*, const float*, float, float) {}
float snd_listener_origin[3];

// Used by the client's message parser (client/cl_parse.cpp).
void S_KeepSoundCached(const char*) {}
void S_BeginSoundPrecache() {}
void S_EndSoundPrecache() {}
void S_StopEntitySound(int, int) {}
void S_AddStaticSound(sfx_t*, const float*, int, int) {}
void CDAudio_PlayTrack(int, int) {}
