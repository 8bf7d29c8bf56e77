// WAV loading: a RIFF WAVE file of uncompressed mono PCM is read, its loop taken from a cue
// point and an optional marked region, and its samples converted to the output rate and
// width into a cache block under the sound's name.
//
// The files come from the game directories and packs, so every count, offset and length in
// them is checked against the loaded bytes before it is used.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "sound/snd_local.h"

// ---------------------------------------------------------------------------------------
// The chunk walk

// Positions are byte offsets into the file, kept in 64 bits so that a chunk's length can
// never wrap them.
static const uint8_t* wav_data = nullptr;
static int64_t wav_length = 0;     // the file's end
static int64_t wav_list_start = 0; // start of the chunk list
static int64_t wav_next_chunk = 0; // where the walk goes on
static int64_t wav_cursor = 0;     // the found chunk's start, then where reads go on
static int wav_bad_read = 0;       // a read went past the file's end (it gave 0)

static int WAV_Holds(int64_t offset, int64_t size)
{
    return offset >= 0 && size >= 0 && offset <= wav_length - size;
}

static int WAV_ReadShort()
{
    if (!WAV_Holds(wav_cursor, 2)) {
        wav_bad_read = 1;
        return 0;
    }
    const int16_t v = (int16_t)(wav_data[wav_cursor] | wav_data[wav_cursor + 1] << 8);
    wav_cursor += 2;
    return v;
}

static int WAV_ReadLong()
{
    if (!WAV_Holds(wav_cursor, 4)) {
        wav_bad_read = 1;
        return 0;
    }
    const uint32_t v = (uint32_t)wav_data[wav_cursor] | (uint32_t)wav_data[wav_cursor + 1] << 8 |
                       (uint32_t)wav_data[wav_cursor + 2] << 16 | (uint32_t)wav_data[wav_cursor + 3] << 24;
    wav_cursor += 4;
    return (int32_t)v;
}

// Finds the next chunk with the tag from the walk's position; the cursor is left at its
// start. A chunk whose header is cut off by the file's end ends the walk.
static int WAV_SeekNextChunk(const char* tag)
{
    for (;;) {
        if (wav_next_chunk >= wav_length || !WAV_Holds(wav_next_chunk, 8))
            return 0;
        wav_cursor = wav_next_chunk + 4;
        const int length = WAV_ReadLong();
        if (length < 0)
            return 0;
        const int64_t chunk = wav_next_chunk;
        wav_next_chunk = chunk + 8 + (((int64_t)length + 1) & ~(int64_t)1);
        if (!strncmp((const char*)wav_data + chunk, tag, 4)) {
            wav_cursor = chunk;
            return 1;
        }
    }
}

static int WAV_SeekChunk(const char* tag)
{
    wav_next_chunk = wav_list_start;
    return WAV_SeekNextChunk(tag);
}

WavInfo WAV_ReadInfo(const char* name, const uint8_t* data, int length)
{
    WavInfo info = {};
    if (!data)
        return info;
    wav_data = data;
    wav_length = length < 0 ? 0 : length;
    wav_bad_read = 0;

    wav_list_start = 0;
    if (!WAV_SeekChunk("RIFF") || !WAV_Holds(wav_cursor + 8, 4) ||
        strncmp((const char*)data + wav_cursor + 8, "WAVE", 4)) {
        Con_DevMessage("Missing RIFF/WAVE chunks\n");
        return info;
    }
    wav_list_start = wav_cursor + 12;

    // The format: its fields must lie inside the file.
    if (!WAV_SeekChunk("fmt ") || !WAV_Holds(wav_cursor + 8, 16)) {
        Con_DevMessage("Missing fmt chunk\n");
        return info;
    }
    wav_cursor += 8;
    if (WAV_ReadShort() != 1) {
        Con_DevMessage("Microsoft PCM format only\n");
        return info;
    }
    const int channels = WAV_ReadShort();
    const int rate = WAV_ReadLong();
    wav_cursor += 4 + 2;
    const int bits = WAV_ReadShort();
    const int width = bits / 8;
    // The loader converts 8- and 16-bit samples; a width of 0 would divide by zero below and
    // a rate of 0 or less would give no step through the samples.
    if (width != 1 && width != 2) {
        Con_DevMessage("WAV_ReadInfo: %s has %i bits per sample\n", name, bits);
        return info;
    }
    if (rate <= 0) {
        Con_DevMessage("WAV_ReadInfo: %s has a rate of %i\n", name, rate);
        return info;
    }

    int64_t samples = 0;
    int loop_start = -1;
    if (WAV_SeekChunk("cue ") && WAV_Holds(wav_cursor + 32, 4)) {
        wav_cursor += 32;
        loop_start = WAV_ReadLong();
        if (loop_start < 0) {
            Con_DevMessage("WAV_ReadInfo: %s has a cue point before its samples\n", name);
            return info;
        }
        // A marked region after the cue gives the loop's length.
        if (WAV_SeekNextChunk("LIST") && WAV_Holds(wav_cursor + 24, 8) &&
            !strncmp((const char*)data + wav_cursor + 28, "mark", 4)) {
            wav_cursor += 24;
            samples = (int64_t)loop_start + WAV_ReadLong();
        }
    }

    if (!WAV_SeekChunk("data")) {
        Con_DevMessage("Missing data chunk\n");
        return info;
    }
    wav_cursor += 4;
    // The chunk's length says how many samples it holds; a file cut short holds only those
    // that are in it.
    const int64_t data_offset = wav_cursor + 4;
    int64_t data_samples = (uint32_t)WAV_ReadLong() / width;
    const int64_t in_file = (wav_length - data_offset) / width;
    if (data_samples > in_file)
        data_samples = in_file < 0 ? 0 : in_file;

    if (samples == 0) {
        samples = data_samples;
    } else if (samples < 0 || samples > data_samples) {
        Con_Message("Sound %s has a bad loop length\n", name);
        return info;
    }
    if (loop_start >= samples) {
        Con_DevMessage("WAV_ReadInfo: %s has a cue point past its samples\n", name);
        return info;
    }

    info.rate = rate;
    info.width = width;
    info.channels = channels;
    info.loop_start = loop_start;
    info.samples = (int)samples;
    info.data_offset = (int)data_offset;
    return info;
}

// ---------------------------------------------------------------------------------------
// Loading and conversion

// The output frames a file's samples give at the step (input rate / output rate), no more
// than the fixed-point walk through them can reach without passing the last input sample.
static int S_OutputCount(int samples, float step, int fixed_step)
{
    const double count = (double)(samples / step);
    if (!(count >= 1) || samples <= 0)
        return 0;
    int64_t out = count >= (double)INT_MAX ? INT_MAX : (int64_t)count;
    if (fixed_step > 0) {
        const int64_t reachable = ((int64_t)(samples - 1) << 8) / fixed_step + 1;
        if (out > reachable)
            out = reachable;
    }
    return (int)out;
}

static int S_FixedStep(float step)
{
    return S_ClampToInt(step * 256, 0, INT_MAX);
}

void S_ConvertSamples(sfx_t* sfx, int input_rate, int input_width, const uint8_t* data)
{
    SoundCache* sc = static_cast<SoundCache*>(Cache_Get(&sfx->cache));
    if (!sc || !shm)
        return;
    const float step = (float)input_rate / (float)shm->rate;
    const int fixed_step = S_FixedStep(step);
    const int input_samples = sc->length;

    sc->length = S_OutputCount(input_samples, step, fixed_step);
    if (sc->loop_start != -1) {
        sc->loop_start = (int)(sc->loop_start / step);
        // Start and length round apart: a cue on the last input sample can land on the
        // length, where the loop would have no samples.
        if (sc->loop_start >= sc->length)
            sc->loop_start = sc->length - 1;
    }
    sc->rate = shm->rate;
    const int output_width = loadas8bit.value ? 1 : input_width;
    sc->width = output_width;
    sc->stereo = 0;

    const int count = sc->length;
    if (step == 1.0f && input_width == 1 && output_width == 1) {
        int8_t* out = reinterpret_cast<int8_t*>(sc->data);
        for (int i = 0; i < count; i++)
            out[i] = (int8_t)(data[i] - 128);
        return;
    }
    // An 8.8 fixed-point walk through the input, nearest earlier sample; in 64 bits, since a
    // long sound passes 2^31 / 256 input samples.
    int64_t position = 0;
    for (int i = 0; i < count; i++) {
        const int64_t source = position >> 8;
        position += fixed_step;
        int sample;
        if (input_width == 2)
            sample = (int16_t)(data[source * 2] | data[source * 2 + 1] << 8);
        else
            sample = (data[source] - 128) * 256;
        if (output_width == 2) {
            int16_t v = (int16_t)sample;
            memcpy(sc->data + (size_t)i * 2, &v, 2);
        } else {
            reinterpret_cast<int8_t*>(sc->data)[i] = (int8_t)(sample >> 8);
        }
    }
}

SoundCache* S_LoadSoundData(sfx_t* sfx)
{
    if (!sfx || !shm)
        return nullptr;
    if (SoundCache* sc = static_cast<SoundCache*>(Cache_Get(&sfx->cache)))
        return sc;

    char path[sizeof(sfx_t::name) + 8];
    snprintf(path, sizeof path, "sound/%s", sfx->name);
    uint8_t stack_buffer[1024];
    const uint8_t* data = COM_LoadFileToBuffer(path, stack_buffer, (int)sizeof stack_buffer);
    if (!data) {
        // Tried again each time it is needed; said once (the mixer asks every block).
        if (!sfx->missing_reported)
            Con_Message("Couldn't load %s\n", path);
        sfx->missing_reported = 1;
        return nullptr;
    }
    sfx->missing_reported = 0;

    const WavInfo info = WAV_ReadInfo(sfx->name, data, com_loaded_length);
    if (info.channels != 1) {
        Con_DevMessage("%s is a stereo sample\n", sfx->name);
        return nullptr;
    }

    // The block is sized from the file: one that could never fit between the hunk's ends
    // fails the load instead of ending the program.
    const float step = (float)info.rate / (float)shm->rate;
    const int64_t frames = S_OutputCount(info.samples, step, S_FixedStep(step));
    const int64_t size = (int64_t)offsetof(SoundCache, data) + frames * info.width * info.channels;
    const int64_t room = (int64_t)hunk_total - hunk_low_bytes - hunk_high_bytes - 64;
    if (size > room || size > INT_MAX - 64) {
        Con_Message("S_LoadSoundData: %s is too large to load\n", sfx->name);
        return nullptr;
    }
    SoundCache* sc = static_cast<SoundCache*>(Cache_Alloc(&sfx->cache, (int)size, sfx->name));
    if (!sc)
        return nullptr;
    sc->length = info.samples;
    sc->loop_start = info.loop_start;
    sc->rate = info.rate;
    sc->width = info.width;
    sc->stereo = info.channels - 1;
    S_ConvertSamples(sfx, info.rate, info.width, data + info.data_offset);
    return sc;
}
