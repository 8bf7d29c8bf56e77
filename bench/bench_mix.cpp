// Mixing 32 playing channels for one second of 44.1 kHz stereo output: half of them 8-bit and
// half 16-bit sounds of one second that loop, each at its own left and right volume, painted
// and written into the output ring by the mixer. Beside it, in the same iteration and timed
// the same way, a plain loop of this file's own adds the same samples with the same volumes
// and writes them clipped: what mixing costs at the least.
//
// Counters: x_plain_loop, the mixer's time over the plain loop's (its median and minimum over
// the repetitions are the figures to read), and core_share, the part of one core that one
// second of mixing takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "sound/snd_local.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 32;
constexpr int kSoundFrames = 44100;

struct MixSetup {
    DmaDescriptor descriptor = {};
    std::vector<int16_t> ring = std::vector<int16_t>(32768);
    sfx_t sounds[kChannels] = {};
    int left[kChannels] = {}, right[kChannels] = {};
    // The plain loop's own copy of the samples, widened to 16 bits.
    std::vector<std::vector<int16_t>> plain = std::vector<std::vector<int16_t>>(kChannels);
    std::vector<int> sums = std::vector<int>(2 * kRate);
    std::vector<int16_t> out = std::vector<int16_t>(2 * kRate);

    MixSetup()
    {
        static unsigned char* heap = static_cast<unsigned char*>(malloc(32 << 20));
        command_list = nullptr;  // the records of an earlier start lived on the heap
        cvar_list = nullptr;
        Memory_Init(heap, 32 << 20);
        S_BuildVolumeTable();
        descriptor = {1, 1, 0, 2, 32768, 1, 0, 16, kRate, reinterpret_cast<uint8_t*>(ring.data())};
        shm = &descriptor;
        volume.value = 0.7f;
        uint32_t noise = 12345;
        for (int c = 0; c < kChannels; c++) {
            const int width = c % 2 ? 2 : 1;
            sfx_t* sfx = &sounds[c];
            snprintf(sfx->name, sizeof sfx->name, "mix%d.wav", c);
            SoundCache* sc = static_cast<SoundCache*>(
                Cache_Alloc(&sfx->cache, (int)offsetof(SoundCache, data) + kSoundFrames * width, sfx->name));
            sc->length = kSoundFrames;
            sc->loop_start = 0;
            sc->rate = kRate;
            sc->width = width;
            sc->stereo = 0;
            plain[c].resize(kSoundFrames);
            for (int i = 0; i < kSoundFrames; i++) {
                noise = noise * 1664525u + 1013904223u;
                const int16_t v = (int16_t)(noise >> 16);
                if (width == 1) {
                    sc->data[i] = (uint8_t)(v >> 8);
                    plain[c][(size_t)i] = (int16_t)((int8_t)(v >> 8) * 256);
                } else {
                    memcpy(sc->data + (size_t)i * 2, &v, 2);
                    plain[c][(size_t)i] = v;
                }
            }
            // Volumes in steps of 8, as the 8-bit table has them.
            left[c] = 8 * (4 + c % 28);
            right[c] = 8 * (31 - c % 28);
        }
    }

    // The channels as they stand when the second starts: each sound a different way into it.
    void StartChannels()
    {
        snd_paint_time = 0;
        total_channels = FIRST_STATIC_CHANNEL;
        memset(snd_channels, 0, sizeof snd_channels);
        for (int c = 0; c < kChannels; c++) {
            SoundChannel* ch = &snd_channels[NUM_AMBIENTS + c];
            ch->sfx = &sounds[c];
            ch->left_volume = left[c];
            ch->right_volume = right[c];
            ch->position = c * 997;
            ch->end_time = kSoundFrames - ch->position;
        }
    }

    void Mix()
    {
        StartChannels();
        S_MixChannels(kRate);
    }

    void PlainLoop()
    {
        std::fill(sums.begin(), sums.end(), 0);
        for (int c = 0; c < kChannels; c++) {
            const int16_t* s = plain[(size_t)c].data();
            int position = c * 997;
            for (int f = 0; f < kRate; f++) {
                sums[(size_t)f * 2] += s[position] * left[c] >> 8;
                sums[(size_t)f * 2 + 1] += s[position] * right[c] >> 8;
                if (++position == kSoundFrames)
                    position = 0;
            }
        }
        const int master = (int)(0.7f * 256);
        for (size_t i = 0; i < sums.size(); i++) {
            const int v = sums[i] * master >> 8;
            out[i] = (int16_t)std::clamp(v, -32768, 32767);
        }
    }
};

void BM_MixOneSecondOf32Channels(benchmark::State& state)
{
    MixSetup s;
    // Both sides do the same work: the ring holds the second's last 16384 frames as the plain
    // loop wrote them.
    s.Mix();
    s.PlainLoop();
    for (int f = kRate - 16384; f < kRate; f++) {
        const int at = f & 16383;
        if (s.ring[(size_t)at * 2] != s.out[(size_t)f * 2] || s.ring[(size_t)at * 2 + 1] != s.out[(size_t)f * 2 + 1]) {
            state.SkipWithError("the mixer and the plain loop disagree");
            return;
        }
    }
    double mixing = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.Mix();
        benchmark::DoNotOptimize(s.ring.data());
        const auto t1 = std::chrono::steady_clock::now();
        s.PlainLoop();
        benchmark::DoNotOptimize(s.out.data());
        const auto t2 = std::chrono::steady_clock::now();
        mixing += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["x_plain_loop"] = mixing / plain;
    state.counters["core_share"] = mixing / (double)state.iterations();
}
BENCHMARK(BM_MixOneSecondOf32Channels)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
