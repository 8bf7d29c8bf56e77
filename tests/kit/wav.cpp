/*
 * Writes samples as a WAV file and computes test sounds to put in one. BuildWav gathers the chunks
 * in a body, nesting them through PutChunk, and wraps that body as the RIFF chunk last, when its
 * size is known. The sample makers stand apart from it: they return plain 16-bit values, which
 * BuildWav narrows if the file is to be 8-bit.
 */
#include "kit/wav.h"

#include <cmath>

namespace kit {

namespace {

void PutTag(Bytes& out, const char* tag) { PutBytes(out, tag, 4); }

void PutChunk(Bytes& out, const char* tag, const Bytes& body)
{
    PutTag(out, tag);
    PutI32(out, static_cast<int32_t>(body.size()));
    PutBytes(out, body.data(), body.size());
    // Chunks start on even offsets. The pad byte is left out of the size written above but does
    // count in the size of an enclosing chunk.
    if (body.size() & 1)
        PutU8(out, 0);
}

}  // namespace

Bytes BuildWav(const Wav& wav)
{
    const int width = wav.bits / 8;
    Bytes fmt;
    PutI16(fmt, static_cast<int16_t>(wav.format));
    PutI16(fmt, static_cast<int16_t>(wav.channels));
    PutI32(fmt, wav.rate);
    // Bytes per second, then bytes per frame: 22050 Hz mono at 16 bits gives 44100 and 2.
    PutI32(fmt, wav.rate * wav.channels * width);
    PutI16(fmt, static_cast<int16_t>(wav.channels * width));
    PutI16(fmt, static_cast<int16_t>(wav.bits));

    Bytes data;
    for (int16_t s : wav.samples) {
        if (wav.bits == 8)
            PutU8(data, static_cast<uint8_t>((s >> 8) + 128));
        else
            PutI16(data, s);
    }

    Bytes body;
    PutTag(body, "WAVE");
    PutChunk(body, "fmt ", fmt);
    if (wav.loop_start >= 0) {
        Bytes cue;
        PutI32(cue, 1);               // one cue point
        PutI32(cue, 1);               // its id
        PutI32(cue, wav.loop_start);  // play order position
        PutTag(cue, "data");
        PutI32(cue, 0);               // chunk start
        PutI32(cue, 0);               // block start
        PutI32(cue, wav.loop_start);  // sample offset
        PutChunk(body, "cue ", cue);
        // The length is tied to the cue point by its id, so it is written only when there is a
        // cue.
        if (wav.loop_length >= 0) {
            Bytes list;
            PutTag(list, "adtl");
            Bytes ltxt;
            PutI32(ltxt, 1);  // the cue point it labels
            PutI32(ltxt, wav.loop_length);
            PutTag(ltxt, "mark");
            PutI16(ltxt, 0);  // country, language, dialect, code page
            PutI16(ltxt, 0);
            PutI16(ltxt, 0);
            PutI16(ltxt, 0);
            PutChunk(list, "ltxt", ltxt);
            PutChunk(body, "LIST", list);
        }
    }
    PutChunk(body, "data", data);

    Bytes out;
    PutChunk(out, "RIFF", body);
    return out;
}

std::vector<int16_t> ToneSamples(int32_t rate, float seconds, float frequency, int16_t peak)
{
    return ChirpSamples(rate, seconds, frequency, frequency, peak);
}

std::vector<int16_t> ChirpSamples(int32_t rate, float seconds, float from, float to, int16_t peak)
{
    // The count is cut, not rounded: 0.1 s at 11025 Hz gives 1102 samples. Zero or negative
    // lengths give an empty result.
    const int n = static_cast<int>(seconds * static_cast<float>(rate));
    std::vector<int16_t> out(static_cast<size_t>(n > 0 ? n : 0));
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double f = from + (to - from) * (static_cast<double>(i) / n);
        // Adding up the phase keeps the wave continuous while the frequency changes. The step
        // comes before the sample, so the first value is already past zero.
        phase += 2.0 * M_PI * f / rate;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(peak * std::sin(phase)));
    }
    return out;
}

std::vector<int16_t> NoiseSamples(int32_t rate, float seconds, int16_t peak, uint32_t seed, bool fade_out)
{
    const int n = static_cast<int>(seconds * static_cast<float>(rate));
    std::vector<int16_t> out(static_cast<size_t>(n > 0 ? n : 0));
    // A zero state would stay zero through the shifts below, so seed 0 gives the same noise as
    // seed 1.
    uint32_t x = seed ? seed : 1;
    for (int i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The low 16 bits map 0 to -peak and 65535 to +peak.
        double v = (static_cast<double>(x & 0xFFFF) / 32767.5 - 1.0) * peak;
        if (fade_out)
            v *= 1.0 - static_cast<double>(i) / n;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

}  // namespace kit
