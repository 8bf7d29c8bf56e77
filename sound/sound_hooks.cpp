// Empty hooks standing in for the parts of this subsystem that are not built yet: CD audio
// and module music.
#include "sound/sound.h"

// CD audio (core/host.cpp, client/cl_parse.cpp).
void CDAudio_Init() {}
void CDAudio_FollowVolume() {}
void CDAudio_Shutdown() {}
void CDAudio_PlayTrack(int, int) {}

// Module music (sound/snd_main.cpp).
void S_InitModMusic() {}
void S_UpdateModMusic() {}
void S_ShutdownModMusic() {}
void S_PlayMod_f() {}
void S_SetModVolume_f() {}
void S_ResetMod_f() {}
void S_StopMod_f() {}
