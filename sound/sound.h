// Sound, music and CD audio: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in sound_hooks.cpp).
#pragma once

#include <cstdint>

// Console talk sound (core/console.cpp).
void S_LocalSound(const char* name);

// Used by the host's start-up, frame and shutdown (core/host.cpp).
void S_InitSystem();
void S_FrameUpdate(const float origin[3], const float forward[3], const float right[3],
                   const float up[3]);
void S_ShutdownSystem();
void CDAudio_Init();
void CDAudio_FollowVolume();
void CDAudio_Shutdown();

// Used by the loading plaque, the yes/no prompt and the window's activation (render/) and the client reset (client/cl_state.cpp).
void S_SilenceAll(int clear);  // stops every sound; with the flag the output is cleared too
void S_ClearBuffer();
void SNDDMA_BlockSound();
void SNDDMA_UnblockSound();
