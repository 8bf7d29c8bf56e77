// Texture preparation without OpenGL: resampling to the upload size, the mip chain, and the
// table lookup of a texture loaded again (a dedicated server makes records only).
#include "core/sys.h"
#include "models/texture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<uint8_t> Pixels(int width, int height)
{
    // Four bytes a pixel; the cast comes first so that the whole product is computed as size_t.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    // Bits 24 to 31 of the product become the byte, so neighbours differ widely yet every run gets
    // the same data: i = 1 gives 158, i = 2 gives 60.
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return out;
}

void BM_Resample640x480To1024x512(benchmark::State& state)
{
    std::vector<uint8_t> in = Pixels(640, 480);
    // Allocated before the loop, so the timing covers resampling alone.
    std::vector<uint8_t> out(1024 * 512 * 4);
    for (auto _ : state) {
        GL_ResampleTexture(in.data(), 640, 480, out.data(), 1024, 512);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Resample640x480To1024x512);

void BM_Resample100x100To128x128(benchmark::State& state)
{
    std::vector<uint8_t> in = Pixels(100, 100);
    std::vector<uint8_t> out(128 * 128 * 4);
    for (auto _ : state) {
        GL_ResampleTexture(in.data(), 100, 100, out.data(), 128, 128);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Resample100x100To128x128);

void BM_MipChain256(benchmark::State& state)
{
    std::vector<uint8_t> source = Pixels(256, 256);
    std::vector<uint8_t> level(source.size());
    for (auto _ : state) {
        // The halving overwrites level, so each pass starts from a fresh copy, whose cost is timed
        // too.
        level = source;
        // Eight calls, from 256 down to 2; a side that reaches 1 stays there until the other does.
        for (int w = 256, h = 256; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            GL_MipHalve(level.data(), w, h);
        benchmark::DoNotOptimize(level.data());
    }
}
BENCHMARK(BM_MipChain256);

void BM_LoadAgainFromAFullTable(benchmark::State& state)
{
    sys_dedicated_mode = 1;
    gl_texture_count = 0;
    std::vector<uint8_t> pixels = Pixels(64, 64);
    char id[64];
    for (int i = 0; i < 1000; i++) {
        snprintf(id, sizeof id, "wall%d", i);
        GL_LoadTexture(id, 64, 64, pixels.data(), 1, 0, 4);
    }
    for (auto _ : state) {
        // The name added last, formatted inside the timed loop, so snprintf counts in the result.
        snprintf(id, sizeof id, "wall%d", 999);
        benchmark::DoNotOptimize(GL_LoadTexture(id, 64, 64, pixels.data(), 1, 0, 4));
    }
    // The mode is global and would carry over into benchmarks run later in this process.
    sys_dedicated_mode = 0;
}
BENCHMARK(BM_LoadAgainFromAFullTable);

}  // namespace
