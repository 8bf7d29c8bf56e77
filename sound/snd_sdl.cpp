// Sound output through an SDL2 audio device: 16-bit stereo PCM at 11025 Hz (or -sndspeed).
//
// The engine paints a ring of 32768 samples (16384 frames) on the main thread, and the
// device is handed whole painted blocks of 1024 bytes (256 frames) through SDL's queue, at
// most 8 of them waiting at a time. The play position counts what the device has consumed:
// the frames handed to the queue minus those still waiting in it. A block is handed only
// once the mixer has painted all of it, so the position never runs ahead of the paint.
//
// The simulated output of -simsound has no device: its ring is on the hunk and its play
// position follows the host's clock (the seconds handed to the frames), which is also what
// lets a test drive the sound clock frame by frame.
#include <SDL.h>

#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "sound/snd_local.h"

DmaDescriptor* shm = nullptr;
int snd_block_count = 0;
double snd_simulated_start = 0;

static DmaDescriptor snd_descriptor;
static uint8_t snd_ring[65536];
static SDL_AudioDeviceID snd_device = 0;
static int snd_first_start = 1;
// The paint-clock frame up to which blocks have been handed to the device, and the one the
// handing started from (a clear starts it over).
int64_t snd_sent_frames = 0;
static int64_t snd_sent_origin = 0;

constexpr int SND_BLOCK_FRAMES = SND_BLOCK_BYTES / 4;

static int SNDDMA_Rate()
{
    int rate = SND_DEFAULT_RATE;
    const int p = COM_FindArg("-sndspeed");
    if (p && p + 1 < com_arg_count) {
        rate = COM_Atoi(com_arg_list[p + 1]);
        // The mixer needs a tenth of a second to hold frames and the ring to hold the
        // mix-ahead; the device is opened at exactly this rate.
        if (rate < SND_MIN_RATE || rate > SND_MAX_RATE) {
            const int bounded = rate < SND_MIN_RATE ? SND_MIN_RATE : SND_MAX_RATE;
            Con_MessageNoRedraw("-sndspeed %d is out of range: %d is used\n", rate, bounded);
            rate = bounded;
        }
    }
    return rate;
}

int SNDDMA_InitWaveOut()
{
    snd_sent_frames = snd_sent_origin = 0;
    const int rate = SNDDMA_Rate();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Con_DevMessage("SDL audio: %s\n", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want, have;
    memset(&want, 0, sizeof want);
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = SND_BLOCK_FRAMES;
    // No changes allowed: SDL converts to whatever the hardware takes.
    snd_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!snd_device) {
        Con_DevMessage("SDL audio: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }

    memset(snd_ring, 0, sizeof snd_ring);
    snd_descriptor = {};
    snd_descriptor.game_alive = 1;
    snd_descriptor.sound_alive = 1;
    snd_descriptor.split_buffer = 0;
    snd_descriptor.channels = 2;
    snd_descriptor.samples = (int)(sizeof snd_ring / 2);
    snd_descriptor.submission_chunk = 1;
    snd_descriptor.sample_position = 0;
    snd_descriptor.sample_bits = 16;
    snd_descriptor.rate = rate;
    snd_descriptor.buffer = snd_ring;
    shm = &snd_descriptor;
    SDL_PauseAudioDevice(snd_device, snd_block_count > 0);
    return 1;
}

int SNDDMA_OpenDevice()
{
    // -wavonly asks for the output we always use.
    const int running = SNDDMA_InitWaveOut();
    if (running && snd_first_start)
        Con_MessageNoRedraw("Wave sound initialized\n");
    if (!running) {
        Con_DevMessage("Wave sound failed to init\n");
        if (snd_first_start)
            Con_MessageNoRedraw("No sound device initialized\n");
    }
    snd_first_start = 0;
    return running;
}

int SNDDMA_PlayPosition()
{
    if (!shm)
        return 0;
    const int64_t mask = shm->samples - 1;
    if (snd_simulated) {
        const double seconds = host_real_clock - snd_simulated_start;
        const int64_t frames = seconds > 0 ? (int64_t)(seconds * shm->rate) : 0;
        return (int)((frames * shm->channels) & mask);
    }
    if (!snd_device)
        return 0;
    const int64_t queued = SDL_GetQueuedAudioSize(snd_device);
    const int64_t consumed = snd_sent_frames * 4 - queued;
    return (int)((consumed >> 1) & mask);
}

void SNDDMA_QueueBlocks()
{
    if (!snd_device || !shm)
        return;
    int64_t queued = SDL_GetQueuedAudioSize(snd_device);
    if (queued == 0 && snd_sent_frames > snd_sent_origin)
        Con_DevMessage("Sound overrun\n");  // everything handed over has been played

    const int ring_frames = shm->samples / 2;
    uint8_t block[SND_BLOCK_BYTES];
    while (queued < SND_QUEUED_BLOCKS * SND_BLOCK_BYTES && snd_sent_frames + SND_BLOCK_FRAMES <= snd_paint_time) {
        // The block's frames in the ring, in two pieces where it wraps.
        const int at = (int)(snd_sent_frames & (ring_frames - 1));
        const int first = ring_frames - at < SND_BLOCK_FRAMES ? ring_frames - at : SND_BLOCK_FRAMES;
        memcpy(block, shm->buffer + (size_t)at * 4, (size_t)first * 4);
        memcpy(block + (size_t)first * 4, shm->buffer, (size_t)(SND_BLOCK_FRAMES - first) * 4);
        if (SDL_QueueAudio(snd_device, block, SND_BLOCK_BYTES) != 0) {
            Con_Message("Failed to write block to device\n");
            S_ShutdownSystem();  // nothing goes on using an output that is gone
            return;
        }
        snd_sent_frames += SND_BLOCK_FRAMES;
        queued += SND_BLOCK_BYTES;
    }
}

void SNDDMA_FreeSound()
{
    if (snd_device) {
        SDL_CloseAudioDevice(snd_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    snd_device = 0;
}

void SNDDMA_CloseDevice()
{
    SNDDMA_FreeSound();
}

// Window deactivation pauses the device and drops what waits in its queue; activation
// resumes it. The count never goes below 0: the window's first activation unblocks a
// device that was never blocked, and must not leave it unable to pause again.
void SNDDMA_BlockSound()
{
    if (!snd_device)
        return;
    if (++snd_block_count == 1) {
        SDL_PauseAudioDevice(snd_device, 1);
        SDL_ClearQueuedAudio(snd_device);
    }
}

void SNDDMA_UnblockSound()
{
    if (!snd_device)
        return;
    if (snd_block_count > 0)
        snd_block_count--;
    if (snd_block_count == 0)
        SDL_PauseAudioDevice(snd_device, 0);
}

void S_ClearBuffer()
{
    if (!sound_started || !shm || !shm->buffer)
        return;
    memset(shm->buffer, shm->sample_bits == 8 ? 128 : 0, (size_t)shm->samples * shm->sample_bits / 8);
    if (snd_device) {
        // What waits in the device's queue goes too; handing starts over at the paint.
        SDL_ClearQueuedAudio(snd_device);
        snd_sent_frames = snd_sent_origin = snd_paint_time;
    }
}
