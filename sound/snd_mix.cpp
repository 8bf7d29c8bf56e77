// The mixer: every audible channel is painted into a paint buffer of 32-bit left and right
// sums, a block of up to 2048 frames at a time, and each block is written into the output
// ring with the master volume and clipping.
#include <cstring>

#include "client/client.h"
#include "sound/snd_local.h"

PaintFrame paint_buffer[PAINT_BUFFER_FRAMES];
int volume_table[32][256];
int snd_paint_time = 0;

void S_BuildVolumeTable()
{
    for (int row = 0; row < 32; row++)
        for (int b = 0; b < 256; b++)
            volume_table[row][b] = row * (int)(int8_t)(uint8_t)b * 8;
}

// 8-bit samples go through the table, whose rows are volumes in steps of 8 up to 255.
void S_PaintChannel8(SoundChannel* ch, SoundCache* sc, int count, int offset)
{
    if (ch->left_volume > 255)
        ch->left_volume = 255;
    if (ch->right_volume > 255)
        ch->right_volume = 255;
    if (ch->left_volume < 0)
        ch->left_volume = 0;
    if (ch->right_volume < 0)
        ch->right_volume = 0;
    const int* left = volume_table[ch->left_volume >> 3];
    const int* right = volume_table[ch->right_volume >> 3];
    const uint8_t* samples = sc->data + ch->position;
    PaintFrame* out = paint_buffer + offset;
    for (int i = 0; i < count; i++) {
        const uint8_t b = samples[i];
        out[i].left += left[b];
        out[i].right += right[b];
    }
    ch->position += count;
}

// 16-bit samples are scaled by one multiply and shift; merged static channels can carry
// volumes far above 255, so the product is taken in 64 bits.
void S_PaintChannel16(SoundChannel* ch, SoundCache* sc, int count, int offset)
{
    const int64_t left_volume = ch->left_volume;
    const int64_t right_volume = ch->right_volume;
    const uint8_t* samples = sc->data + (size_t)ch->position * 2;
    PaintFrame* out = paint_buffer + offset;
    for (int i = 0; i < count; i++) {
        int16_t s;
        memcpy(&s, samples + (size_t)i * 2, 2);
        out[i].left += (int)((s * left_volume) >> 8);
        out[i].right += (int)((s * right_volume) >> 8);
    }
    ch->position += count;
}

static inline int16_t S_Clip16(int64_t v)
{
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

static int S_MasterVolume()
{
    return S_ClampToInt(volume.value * 256.0, 0, 65536);
}

// One contiguous run of 16-bit stereo frames from the paint buffer into the ring.
static void S_WriteStereo16Run(int16_t* out, const PaintFrame* in, int run, int64_t master)
{
    for (int i = 0; i < run; i++) {
        out[i * 2] = S_Clip16((in[i].left * master) >> 8);
        out[i * 2 + 1] = S_Clip16((in[i].right * master) >> 8);
    }
}

void S_TransferStereo16(int end_time)
{
    const int64_t master = S_MasterVolume();
    const int ring_frames = shm->samples / 2;
    int16_t* ring = reinterpret_cast<int16_t*>(shm->buffer);
    const PaintFrame* in = paint_buffer;
    for (int t = snd_paint_time; t < end_time;) {
        // Runs stop at the ring's end.
        const int at = t & (ring_frames - 1);
        int run = ring_frames - at;
        if (run > end_time - t)
            run = end_time - t;
        S_WriteStereo16Run(ring + (size_t)at * 2, in, run, master);
        if (Capture_Active())
            Capture_AudioSamples(ring + (size_t)at * 2, run);
        t += run;
        in += run;
    }
}

void S_TransferPaintBuffer(int end_time)
{
    if (shm->sample_bits == 16 && shm->channels == 2) {
        S_TransferStereo16(end_time);
        return;
    }
    const int64_t master = S_MasterVolume();
    const int values = (end_time - snd_paint_time) * shm->channels;
    const uint32_t mask = (uint32_t)shm->samples - 1;
    uint32_t index = ((uint32_t)snd_paint_time * (uint32_t)shm->channels) & mask;
    // A one-channel output takes the left sums only.
    const int* in = &paint_buffer[0].left;
    const int stride = 3 - shm->channels;
    for (int i = 0; i < values; i++, in += stride) {
        const int16_t v = S_Clip16((*in * master) >> 8);
        if (shm->sample_bits == 16)
            reinterpret_cast<int16_t*>(shm->buffer)[index] = v;
        else
            shm->buffer[index] = (uint8_t)((v >> 8) + 128);
        index = (index + 1) & mask;
    }
}

void S_MixChannels(int end_time)
{
    while (snd_paint_time < end_time) {
        int block_end = end_time;
        if (block_end - snd_paint_time > PAINT_BUFFER_FRAMES)
            block_end = snd_paint_time + PAINT_BUFFER_FRAMES;
        memset(paint_buffer, 0, (size_t)(block_end - snd_paint_time) * sizeof(PaintFrame));

        for (int i = 0; i < total_channels; i++) {
            SoundChannel* ch = &snd_channels[i];
            if (!ch->sfx || (!ch->left_volume && !ch->right_volume))
                continue;
            SoundCache* sc = S_LoadSoundData(ch->sfx);
            if (!sc)
                continue;
            for (int t = snd_paint_time; t < block_end;) {
                const int count = ch->end_time < block_end ? ch->end_time - t : block_end - t;
                if (count > 0) {
                    // The samples were reloaded (a cache eviction) or replaced under the channel:
                    // it never paints outside them.
                    if (ch->position < 0 || ch->position > sc->length - count) {
                        ch->sfx = nullptr;
                        break;
                    }
                    if (sc->width == 1)
                        S_PaintChannel8(ch, sc, count, t - snd_paint_time);
                    else
                        S_PaintChannel16(ch, sc, count, t - snd_paint_time);
                    t += count;
                }
                // At (or past) the end of a pass: a loop starts over, a one-shot sound ends.
                // A loop of no samples ends too, or it would never let the time advance.
                if (t >= ch->end_time) {
                    const int loop_length = sc->length - sc->loop_start;
                    if (sc->loop_start < 0 || loop_length <= 0) {
                        ch->sfx = nullptr;
                        break;
                    }
                    ch->position = sc->loop_start;
                    ch->end_time = t + loop_length;
                }
            }
        }

        S_TransferPaintBuffer(block_end);
        snd_paint_time = block_end;
    }
}
