// Sound, music and CD audio: what the rest of the engine calls.
//
// Sound effects: a registry of named sounds (sfx_t) whose samples are loaded from WAV files
// into the cache on demand, 516 mixing channels (4 ambient, 128 dynamic, 384 static), the
// listener's placement of every channel each frame, and a mixer that paints the channels
// into the output ring that snd_sdl.cpp feeds to the audio device. Module music and CD
// audio are still empty hooks (sound_hooks.cpp).
#pragma once

#include <cstdint>

#include "core/memory.h"

struct CvarRecord;

// One registered sound: its name under "sound/" and the cache handle of its samples.
struct sfx_t {
    char name[256];
    CacheUser cache;
    int missing_reported;  // "Couldn't load" was printed for it and the file is still missing
};

// A loaded sound in the cache: converted to the output rate and width at load.
struct SoundCache {
    int length;      // sample frames at the output rate
    int loop_start;  // frame a loop restarts at; -1 for a one-shot sound
    int rate;        // the output rate the samples were converted to
    int width;       // bytes per sample: 1 (signed 8-bit) or 2 (signed 16-bit)
    int stereo;      // always 0
    uint8_t data[];  // length x width bytes (the block is sized for them)
};

// Start-up, the frame and shutdown (core/host.cpp).
void S_InitSystem();
void S_FrameUpdate(const float origin[3], const float forward[3], const float right[3],
                   const float up[3]);
void S_ShutdownSystem();

// A sound for the user interface and the console, at full volume on both sides.
void S_LocalSound(const char* name);

// Used by the loading plaque, the yes/no prompt and the window's activation (render/) and the
// client reset (client/cl_state.cpp).
void S_SilenceAll(int clear);  // stops every sound; with the flag the output is cleared too
void S_ClearBuffer();
void SNDDMA_BlockSound();
void SNDDMA_UnblockSound();

// The record of a sound name, null while sound is not started or switched off; its samples
// are loaded at once while `precache` is non-zero.
sfx_t* S_PrepareSound(const char* name);
// A sound started on a dynamic channel: entity channel 0 always takes a channel of its own,
// 1..7 replace that entity channel's earlier sound, -1 whatever the entity plays; volume
// 0..1; attenuation 0 is heard everywhere, 1 falls silent at 1500 units.
void S_PlaySoundAt(int entity, int channel, sfx_t* sfx, const float origin[3], float volume,
                   float attenuation);
// The listener position of the last frame update.
extern float snd_listener_origin[3];

// Used by the client's message parser (client/cl_parse.cpp): the precache list's names kept
// in the cache, the calls around the level's sound loading, an entity channel's sound
// stopped, a looping static sound (volume 0 .. 255, attenuation byte 0 .. 255).
void S_KeepSoundCached(const char* name);
void S_BeginSoundPrecache();
void S_EndSoundPrecache();
void S_StopEntitySound(int entity, int channel);
void S_AddStaticSound(sfx_t* sfx, const float origin[3], int volume, int attenuation);

// The samples of a sound, loaded when they are not resident; null when they cannot be.
SoundCache* S_LoadSoundData(sfx_t* sfx);

// Used by the scene pass and the menus' long draws (render/, ui/): the output volume, and a
// turn of the mixer during a long draw.
extern CvarRecord volume;
void S_MixDuringLoad();

// The sound clock in output frames: what the device has played and how far the mixer has
// painted (the video capture advances the first while it runs).
extern int snd_play_time;
extern int snd_paint_time;

// The cvars CD audio and module music read (registered by S_InitSystem).
extern CvarRecord bgmvolume, smodvolume, smodname;

// ---- CD audio and module music (hooks until they are built) ----
void CDAudio_Init();
void CDAudio_FollowVolume();
void CDAudio_Shutdown();
void CDAudio_PlayTrack(int track, int looping);

// Module music: set up at sound start, told to mix every sound update, stopped by every
// silence and freed at shutdown; the four music commands.
void S_InitModMusic();
void S_UpdateModMusic();
void S_ShutdownModMusic();
void S_PlayMod_f();
void S_SetModVolume_f();
void S_ResetMod_f();
void S_StopMod_f();
