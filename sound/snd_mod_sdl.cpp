// The music library's output: a driver of ours that hands libmikmod's software mix to a
// second SDL audio device, 16-bit stereo at the library's mixing rate. Each update tops the
// device's queue up to a fifth of a second; the queue is fed on the main thread (the sound
// update) and SDL plays it on its own.
#include <SDL.h>
#include "sound/mod_driver.h"
#include "sound/snd_local.h"

namespace {

SDL_AudioDeviceID mod_device = 0;
SBYTE mod_block[8192];  // one piece of the mix; filled in place, nothing allocated per update

// Bytes kept queued: 0.2 s of 16-bit stereo.
Uint32 ModQueueTarget()
{
    return (Uint32)md_mixfreq * 4 / 5;
}

int ModInit()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        MikMod_errno = MMERR_OPENING_AUDIO;
        return 1;
    }
    SDL_AudioSpec want = {};
    want.freq = md_mixfreq;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    md_mode |= DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    // No changes allowed: SDL converts to whatever the hardware takes.
    mod_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!mod_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        MikMod_errno = MMERR_OPENING_AUDIO;
        return 1;
    }
    if (VC_Init()) {
        SDL_CloseAudioDevice(mod_device);
        mod_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 1;
    }
    SDL_PauseAudioDevice(mod_device, 0);
    return 0;
}

void ModExit()
{
    VC_Exit();
    if (mod_device) {
        SDL_CloseAudioDevice(mod_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mod_device = 0;
}

int ModReset()
{
    VC_Exit();
    return VC_Init();
}

int ModPlayStart()
{
    return VC_PlayStart();
}

void ModPlayStop()
{
    VC_PlayStop();
    if (mod_device)
        SDL_ClearQueuedAudio(mod_device);
}

void ModUpdate()
{
    if (!mod_device)
        return;
    const Uint32 target = ModQueueTarget();
    for (Uint32 queued = SDL_GetQueuedAudioSize(mod_device); queued < target;) {
        ULONG want = target - queued;
        if (want > sizeof mod_block)
            want = sizeof mod_block;
        want &= ~3u;  // whole stereo frames
        if (!want)
            break;
        const ULONG made = VC_WriteBytes(mod_block, want);
        if (!made || SDL_QueueAudio(mod_device, mod_block, made) != 0)
            break;
        queued += made;
    }
}

}  // namespace

MDRIVER drv_kovra_sdl = S_SoftwareMixDriver({"Kovra SDL output", "Kovra SDL output driver v1.0", "kovra", ModInit, ModExit,
                                             ModReset, ModPlayStart, ModPlayStop, ModUpdate});
