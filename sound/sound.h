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

// One registered sound (the sound registry's record).
struct sfx_t;

// Used by the game-logic builtins (server/vm): the record of a sound name, null while sound
// is not started or switched off; a sound started on a local mixing channel (volume 0..1,
// attenuation 0 heard everywhere); the listener position of the last frame update.
sfx_t* S_PrepareSound(const char* name);
void S_PlaySoundAt(int entity, int channel, sfx_t* sfx, const float origin[3], float volume,
                   float attenuation);
extern float snd_listener_origin[3];

// Used by the client's message parser (client/cl_parse.cpp): the precache list's names kept
// in the cache, the calls around the level's sound loading, an entity channel's sound
// stopped, a looping static sound (volume 0 .. 255, attenuation byte 0 .. 255), and the CD
// track of a level.
void S_KeepSoundCached(const char* name);
void S_BeginSoundPrecache();
void S_EndSoundPrecache();
void S_StopEntitySound(int entity, int channel);
void S_AddStaticSound(sfx_t* sfx, const float origin[3], int volume, int attenuation);
void CDAudio_PlayTrack(int track, int looping);
