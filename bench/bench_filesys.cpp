// Finding and loading files from a pack of 2000 entries.
#include "core/common.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "kit/pak.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A base directory whose vy1/pak0.pak holds 2000 files of 64 to 4095 bytes, mounted once.
struct PackSetup {
    // Must stay ahead of base, whose initializer reads temp.path: members are initialised in
    // declaration order.
    kit::TempBaseDir temp;
    std::string base = temp.path;
    std::vector<unsigned char> heap;
    std::vector<std::string> names;

    PackSetup()
    {
        std::vector<kit::PakFile> files;
        for (int i = 0; i < 2000; i++) {
            std::string name = "models/group" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".mdl";
            // Sizes don't repeat, since 37 and 4032 share no factor: entry 108 gets 64 + 3996 =
            // 4060 bytes, entry 109 wraps round to 65.
            files.push_back({name, kit::Bytes(static_cast<size_t>(64 + (i * 37) % 4032), static_cast<uint8_t>(i))});
            names.push_back(name);
        }
        kit::WriteFile(base + "/vy1/pak0.pak", kit::BuildPak(files));

        static const char* argv[] = {""};
        COM_InitArgs(1, argv);
        heap.assign(32 << 20, 0);
        Memory_Init(heap.data(), static_cast<int>(heap.size()));
        // This keeps a pointer into base, as Memory_Init was given one into heap, so neither may
        // be reassigned or resized afterwards.
        host_start_params.base_dir = base.c_str();
        COM_MountFileSystem();
    }
};

PackSetup& Setup()
{
    // Built on the first call, which both benchmarks make before their loops, so writing and
    // mounting the pack is not timed.
    static PackSetup setup;
    return setup;
}

// 1000 lookups spread over the whole directory (every other entry).
void BM_FindFileInPack(benchmark::State& state)
{
    PackSetup& s = Setup();
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            int handle;
            // The last index is 999 * 2 + 1 = 1999, the final name.
            benchmark::DoNotOptimize(COM_FindFileHandle(s.names[static_cast<size_t>(i * 2 + 1)].c_str(), &handle));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FindFileInPack);

// Loads the same odd entries that the lookup benchmark finds, so the two item rates compare file
// for file.
void BM_LoadFileFromPack(benchmark::State& state)
{
    PackSetup& s = Setup();
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++)
            benchmark::DoNotOptimize(COM_LoadFileToTemp(s.names[static_cast<size_t>(i * 2 + 1)].c_str()));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadFileFromPack);

}  // namespace
