// Loading a map of about 20000 faces, against only reading the same file into memory.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "kit/bsp.h"
#include "kit/kit.h"
#include "models/model.h"
#include "kit/engine_start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// vy1/maps/field.bsp: a field of boxes in one large room.
struct MapSetup {
    kit::TempBaseDir temp;
    std::string base = temp.path;
    std::vector<unsigned char> heap;
    int faces = 0;
    size_t bytes = 0;

    MapSetup()
    {
        kit::MapBuilder map(29);
        map.Room({-4096, -4096, 0}, {4096, 4096, 512});
        for (int x = 0; x < 44; x++)
            for (int y = 0; y < 44; y++) {
                int bx = -4050 + x * 184, by = -4050 + y * 184;
                map.Box({bx, by, 0}, {bx + 64 + (x % 3) * 16, by + 64 + (y % 4) * 16, 32 + ((x + y) % 5) * 24});
            }
        kit::Bytes file = map.Build();
        bytes = file.size();
        faces = kit::GetLump(file, kit::kLumpFaces).length / kit::kBspRecordSize[kit::kLumpFaces];
        kit::WriteFile(base + "/vy1/maps/field.bsp", file);
        heap.assign(64 << 20, 0);
    }

    // Memory, the file system and the registry, fresh for each benchmark (others share the
    // arenas' globals).
    void Start()
    {
        static const char* argv[] = {""};
        COM_InitArgs(1, argv);
        kit::StartModelRegistry(heap.data(), static_cast<int>(heap.size()), base.c_str());
    }
};

MapSetup& Setup()
{
    static MapSetup setup;
    return setup;
}

// Seconds per read of the map file into memory, the best of a few runs of reads.
double FileReadSeconds()
{
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; i++)
            benchmark::DoNotOptimize(COM_LoadFileToTemp("maps/field.bsp"));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 20);
    }
    return best;
}

// The whole load as the server's spawn does it: the file read, then every lump parsed; each
// load's level memory is released before the next as a level change releases it, leaving
// the bytes as they are. Reports the time as a multiple of reading the file alone, measured
// in the same run.
void BM_LoadBrushMap(benchmark::State& state)
{
    MapSetup& s = Setup();
    s.Start();
    Model* model = Mod_FindSlot("maps/field.bsp");
    int mark = Hunk_LowMark();
    const double read = FileReadSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        model->needs_load = 1;
        benchmark::DoNotOptimize(Mod_LoadModel(model, 1));
        Hunk_FreeToLowMarkNoZero(mark);
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                        static_cast<double>(state.iterations());
    state.counters["faces"] = s.faces;
    state.counters["x_file_read"] = each / read;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_LoadBrushMap)->Unit(benchmark::kMillisecond);

// The load alone: the release of the previous load's level memory is left out of the time.
void BM_LoadBrushMapWithoutRelease(benchmark::State& state)
{
    MapSetup& s = Setup();
    s.Start();
    Model* model = Mod_FindSlot("maps/field.bsp");
    int mark = Hunk_LowMark();
    const double read = FileReadSeconds();
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        model->needs_load = 1;
        benchmark::DoNotOptimize(Mod_LoadModel(model, 1));
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        Hunk_FreeToLowMarkNoZero(mark);
        state.ResumeTiming();
    }
    state.counters["faces"] = s.faces;
    state.counters["x_file_read"] = spent / static_cast<double>(state.iterations()) / read;
}
BENCHMARK(BM_LoadBrushMapWithoutRelease)->Unit(benchmark::kMillisecond);

// Each iteration reads the file alone, then loads the map (its level memory released
// outside the time): both sides of the ratio are timed in turn, through the same noise and
// from the same state of the caches, and summed.
void BM_LoadBrushMapBesideRead(benchmark::State& state)
{
    MapSetup& s = Setup();
    s.Start();
    Model* model = Mod_FindSlot("maps/field.bsp");
    int mark = Hunk_LowMark();
    double reading = 0, loading = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(COM_LoadFileToTemp("maps/field.bsp"));
        const auto t1 = std::chrono::steady_clock::now();
        model->needs_load = 1;
        benchmark::DoNotOptimize(Mod_LoadModel(model, 1));
        const auto t2 = std::chrono::steady_clock::now();
        reading += std::chrono::duration<double>(t1 - t0).count();
        loading += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        Hunk_FreeToLowMarkNoZero(mark);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["faces"] = s.faces;
    state.counters["x_file_read"] = loading / reading;
    state.counters["read_ms"] = reading / iterations * 1e3;
    state.counters["load_ms"] = loading / iterations * 1e3;
}
BENCHMARK(BM_LoadBrushMapBesideRead)->Unit(benchmark::kMillisecond);

// Only reading the same file into memory.
void BM_ReadMapFile(benchmark::State& state)
{
    MapSetup& s = Setup();
    s.Start();
    for (auto _ : state)
        benchmark::DoNotOptimize(COM_LoadFileToTemp("maps/field.bsp"));
    state.counters["faces"] = s.faces;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond);

}  // namespace
