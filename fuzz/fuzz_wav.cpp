// The WAV loader on a whole file: read and converted for a 11025 Hz output kept 16-bit and
// for a 22050 Hz output stored 8-bit, and each sound that loads played on a channel through
// a few mixer blocks (a looping one starts over at its loop point), then evicted.
#include <cstring>

#include "core/memory.h"
#include "fuzz/fuzz.h"
#include "sound/snd_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    static DmaDescriptor descriptor;
    static int16_t ring[32768];
    static bool ready = false;
    if (!ready) {
        descriptor = {1, 1, 0, 2, 32768, 1, 0, 16, 11025, reinterpret_cast<uint8_t*>(ring)};
        S_BuildVolumeTable();
        volume.value = 1;
        sound_started = 1;
        ready = true;
    }
    shm = &descriptor;
    fuzz::WriteGameFile("sound/fuzz.wav", data, size);
    for (int pass = 0; pass < 2; pass++) {
        descriptor.rate = pass ? 22050 : 11025;
        loadas8bit.value = (float)pass;
        static sfx_t sfx;
        sfx = sfx_t{};
        strcpy(sfx.name, "fuzz.wav");
        fuzz::Guarded([&] {
            SoundCache* sc = S_LoadSoundData(&sfx);
            if (!sc)
                return;
            fuzz::Reached("S_LoadSoundData");
            snd_paint_time = 0;
            total_channels = FIRST_STATIC_CHANNEL;
            memset(snd_channels, 0, sizeof snd_channels);
            SoundChannel* ch = &snd_channels[NUM_AMBIENTS];
            ch->sfx = &sfx;
            ch->left_volume = 200;
            ch->right_volume = 300;
            ch->end_time = sc->length;
            S_MixChannels(6000);
            ch->sfx = nullptr;
        });
        if (sfx.cache.data)
            Cache_Free(&sfx.cache);
    }
    return 0;
}
