// The sound system's own records, shared by its files (and read by its tests): the channel
// table and the listener, the WAV reader, the mixer and the output descriptor.
#pragma once

#include <cstdint>

#include "core/cvar.h"
#include "sound/sound.h"

// ---- Registry and channels ----

constexpr int MAX_SFX = 4096;
constexpr int NUM_AMBIENTS = 4;
constexpr int MAX_DYNAMIC_CHANNELS = 128;
constexpr int MAX_CHANNELS = 516;
constexpr int FIRST_STATIC_CHANNEL = NUM_AMBIENTS + MAX_DYNAMIC_CHANNELS;  // 132
constexpr float sound_clip_distance = 1500.0f;

struct SoundChannel {
    sfx_t* sfx;            // the sound playing; null = free
    int left_volume;       // 0 and up
    int right_volume;
    int end_time;          // snd_paint_time at which the current pass through the samples ends
    int position;          // next sample to mix
    int entity;            // entity that made the sound
    int entity_channel;    // that entity's sound channel
    float origin[3];
    float distance_factor; // attenuation / sound_clip_distance
    int master_volume;     // 0..255, before placement
};

extern SoundChannel snd_channels[MAX_CHANNELS];
extern int total_channels;
extern sfx_t* snd_known_sfx;  // the registry (MAX_SFX records on the hunk)
extern int snd_num_sfx;
extern float snd_listener_forward[3], snd_listener_right[3], snd_listener_up[3];
extern sfx_t* snd_ambient_sfx[NUM_AMBIENTS];
extern int snd_ambient_enabled;

// The sound clock: wraps of the output ring and the last play position read in it.
extern int snd_buffer_wraps, snd_old_position;

extern int sound_started;
extern int snd_initialised;
extern int snd_simulated;

extern CvarRecord nosound, precache, loadas8bit, bgmbuffer, ambient_level, ambient_fade,
    snd_noextraupdate, snd_show, _snd_mixahead;

sfx_t* S_FindName(const char* name);
SoundChannel* S_ChooseChannel(int entity, int entity_channel);
void S_SpatializeChannel(SoundChannel* ch);
void S_FadeAmbients();
void S_StartOutput();
void S_ReadOutputTime();
void S_UpdateMix();

// A float of outside origin (a file, a server, game logic, a cvar) as an int in lo..hi:
// NaN gives lo, values outside are clamped; in range it is truncated toward zero.
int S_ClampToInt(double value, int lo, int hi);

// ---- WAV files ----

struct WavInfo {
    int rate;
    int width;       // bytes per sample
    int channels;
    int loop_start;  // -1 when none
    int samples;     // frames
    int data_offset; // bytes from the file's start
};

WavInfo WAV_ReadInfo(const char* name, const uint8_t* data, int length);
void S_ConvertSamples(sfx_t* sfx, int input_rate, int input_width, const uint8_t* data);

// ---- Mixer ----

constexpr int PAINT_BUFFER_FRAMES = 2048;
struct PaintFrame {
    int left, right;
};
extern PaintFrame paint_buffer[PAINT_BUFFER_FRAMES];
extern int volume_table[32][256];

void S_BuildVolumeTable();
void S_MixChannels(int end_time);
void S_PaintChannel8(SoundChannel* ch, SoundCache* sc, int count, int offset);
void S_PaintChannel16(SoundChannel* ch, SoundCache* sc, int count, int offset);
void S_TransferPaintBuffer(int end_time);
void S_TransferStereo16(int end_time);

// ---- Output ----

// The output ring as the mixer and the clock see it (fields in this order).
struct DmaDescriptor {
    int game_alive;
    int sound_alive;
    int split_buffer;
    int channels;
    int samples;           // ring length in samples (one sample = one channel value), a power of two
    int submission_chunk;
    int sample_position;
    int sample_bits;
    int rate;              // frames per second
    uint8_t* buffer;
};

extern DmaDescriptor* shm;  // null while no output runs
extern int snd_block_count; // above 0: the output is paused and nothing mixes

// The device layer (snd_sdl.cpp).
constexpr int SND_DEFAULT_RATE = 11025;
constexpr int SND_MIN_RATE = 8000, SND_MAX_RATE = 96000;  // the -sndspeed bounds
constexpr int SND_BLOCK_BYTES = 1024;                     // what the device is handed at a time
constexpr int SND_QUEUED_BLOCKS = 8;                      // at most this many wait in its queue
int SNDDMA_OpenDevice();
int SNDDMA_InitWaveOut();
int SNDDMA_PlayPosition();
void SNDDMA_QueueBlocks();
void SNDDMA_CloseDevice();
void SNDDMA_FreeSound();
// The frame of the paint clock up to which whole blocks have been handed to the device.
extern int64_t snd_sent_frames;
// The simulated output's clock: host seconds at its start (its play position follows
// host_real_clock from there).
extern double snd_simulated_start;
