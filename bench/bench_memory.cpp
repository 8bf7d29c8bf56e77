// Zone and hunk allocation speed. Nothing on these paths touches the general heap.
#include "core/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kHeapSize = 16 << 20;

// One heap block for the whole program, set up on first use.
void EnsureHeap()
{
    static void* heap = nullptr;
    if (!heap) {
        heap = aligned_alloc(16, kHeapSize);
        Memory_Init(heap, kHeapSize);
    }
}

// Cvar strings, aliases and bindings: small blocks of mixed sizes, freed out of order.
void BM_ZoneMallocFree(benchmark::State& state)
{
    EnsureHeap();
    constexpr int kLive = 256;
    static const int sizes[] = {5, 12, 33, 7, 64, 18, 120, 9, 40, 250, 3, 27};
    constexpr int kSizes = sizeof sizes / sizeof sizes[0];
    void* live[kLive] = {};
    unsigned step = 0;
    for (auto _ : state) {
        // A fixed stride visits the live slots in a scrambled order.
        unsigned slot = (step * 97) % kLive;
        if (live[slot])
            Z_Free(live[slot]);
        live[slot] = Z_Malloc(sizes[step % kSizes]);
        benchmark::DoNotOptimize(live[slot]);
        step++;
    }
    for (void* p : live)
        if (p)
            Z_Free(p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneMallocFree);

// A level's worth of small named hunk blocks, then back to the mark.
void BM_HunkAllocToMark(benchmark::State& state)
{
    EnsureHeap();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int mark = Hunk_LowMark();
        for (int i = 0; i < count; i++)
            benchmark::DoNotOptimize(Hunk_AllocName(64 + (i & 7) * 16, "level"));
        Hunk_FreeToLowMark(mark);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HunkAllocToMark)->Arg(16)->Arg(256);

}  // namespace
