// World collision through the sample map: hull traces and point contents on random
// segments and points (fixed seed), and whole moves against 500 linked entities.
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "kit/kit.h"
#include "kit/sample_map.h"
#include "models/model.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"
#include "kit/engine_start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSegments = 8192;

struct Segment {
    float start[3], end[3];
};

struct WorldSetup {
    kit::TempBaseDir temp;
    std::string base = temp.path;
    std::vector<unsigned char> heap;
    std::vector<Segment> segments;
    std::vector<Segment> moves;
    Model* world = nullptr;

    WorldSetup()
    {
        kit::WriteFile(base + "/vy1/maps/start.bsp", kit::SampleMap());
        heap.assign(64 << 20, 0);
    }

    // Memory, the file system, the registry and the map as the server's world, fresh for each
    // benchmark (others share the arenas' globals).
    void Start()
    {
        static const char* argv[] = {""};
        COM_InitArgs(1, argv);
        kit::StartModelRegistry(heap.data(), static_cast<int>(heap.size()), base.c_str());
        world = Mod_GetModel("maps/start.bsp", 1);

        server_state.world_model = world;
        memset(server_state.models, 0, sizeof server_state.models);
        server_state.models[1] = world;
        for (int n = 1; n < world->numsubmodels; n++) {
            char name[16];
            snprintf(name, sizeof name, "*%i", n);
            server_state.models[1 + n] = Mod_FindSlot(name);
        }

        // The edicts: the engine fields only, no program.
        server_edict_size = ED_SizeForFields(ED_ENGINE_FIELDS);
        server_state.edicts = static_cast<Edict*>(Hunk_AllocName(MAX_EDICTS * server_edict_size, "edicts"));
        server_state.edict_count = 1;
        EntityFields* w = ED_Vars(server_state.edicts);
        w->solid_kind = SOLID_BSP;
        w->motion_kind = MOTION_PUSH;
        w->model_number = 1;
        SV_ResetWorld();

        // Segments anywhere in the map's box (many start in solid, as traces of a game do
        // not), and moves of up to 256 units from points in the open.
        std::mt19937 rng(20240613);
        std::uniform_real_distribution<float> unit(0, 1);
        auto in_box = [&](float* p) {
            for (int i = 0; i < 3; i++)
                p[i] = world->mins[i] + unit(rng) * (world->maxs[i] - world->mins[i]);
        };
        segments.resize(kSegments);
        for (Segment& s : segments) {
            in_box(s.start);
            in_box(s.end);
        }
        moves.clear();
        while (moves.size() < kSegments) {
            Segment s;
            in_box(s.start);
            if (SV_HullPointContents(&world->hulls[0], world->hulls[0].first_clipnode, s.start) != LEAF_EMPTY)
                continue;
            for (int i = 0; i < 3; i++)
                s.end[i] = s.start[i] + (unit(rng) * 2 - 1) * 256;
            moves.push_back(s);
        }
    }

    // Boxes the size of monsters in the open, linked.
    void LinkEntities(int count)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int n = 0; n < count;) {
            float p[3];
            for (int i = 0; i < 3; i++)
                p[i] = world->mins[i] + unit(rng) * (world->maxs[i] - world->mins[i]);
            if (SV_HullPointContents(&world->hulls[0], world->hulls[0].first_clipnode, p) != LEAF_EMPTY)
                continue;
            Edict* ed = EDICT_NUM(server_state.edict_count++);
            memset(ed, 0, static_cast<size_t>(server_edict_size));
            EntityFields* v = ED_Vars(ed);
            v->solid_kind = n % 2 ? SOLID_SLIDE : SOLID_BOX;
            for (int i = 0; i < 3; i++) {
                v->position[i] = p[i];
                v->box_min[i] = -16;
                v->box_max[i] = 16;
                v->box_size[i] = 32;
            }
            SV_AreaLink(ed, 0);
            n++;
        }
    }
};

WorldSetup& Setup()
{
    static WorldSetup setup;
    return setup;
}

void HullTraces(benchmark::State& state, int hull_number)
{
    WorldSetup& s = Setup();
    s.Start();
    const BrushHull* hull = &s.world->hulls[hull_number];
    size_t i = 0;
    for (auto _ : state) {
        const Segment& seg = s.segments[i++ & (kSegments - 1)];
        trace tr;
        Trace_Reset(&tr, seg.end);
        SV_RecursiveHullCheck(hull, hull->first_clipnode, 0, 1, seg.start, seg.end, &tr);
        benchmark::DoNotOptimize(tr.fraction);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["clipnodes"] = hull->last_clipnode - hull->first_clipnode + 1;
}

// Point-sized traces (hull 0) on random segments.
void BM_HullTracePoint(benchmark::State& state) { HullTraces(state, 0); }
BENCHMARK(BM_HullTracePoint);

// Player-sized traces (hull 1).
void BM_HullTracePlayer(benchmark::State& state) { HullTraces(state, 1); }
BENCHMARK(BM_HullTracePlayer);

void BM_PointContents(benchmark::State& state)
{
    WorldSetup& s = Setup();
    s.Start();
    const BrushHull* hull = &s.world->hulls[0];
    size_t i = 0;
    for (auto _ : state) {
        const Segment& seg = s.segments[i++ & (kSegments - 1)];
        benchmark::DoNotOptimize(SV_HullPointContents(hull, hull->first_clipnode, seg.start));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PointContents);

// Seconds per move of the whole set of moves, the best of a few passes.
double MoveSeconds(const WorldSetup& s, const float* mins, const float* maxs)
{
    double best = 1e9;
    for (int pass = 0; pass < 5; pass++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Segment& seg : s.moves) {
            trace tr = SV_TraceMove(seg.start, mins, maxs, seg.end, TRACE_NORMAL, nullptr);
            benchmark::DoNotOptimize(tr.fraction);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                                  static_cast<double>(s.moves.size()));
    }
    return best;
}

// Player-box moves from open points through the area tree with 500 linked entities. Reports
// the time as a multiple of the same moves with no entity linked, measured in the same run.
void BM_TraceMoveWithEntities(benchmark::State& state)
{
    WorldSetup& s = Setup();
    s.Start();
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    const double empty = MoveSeconds(s, mins, maxs);
    s.LinkEntities(static_cast<int>(state.range(0)));
    size_t i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const Segment& seg = s.moves[i++ & (kSegments - 1)];
        trace tr = SV_TraceMove(seg.start, mins, maxs, seg.end, TRACE_NORMAL, nullptr);
        benchmark::DoNotOptimize(tr.fraction);
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                        static_cast<double>(state.iterations());
    state.counters["x_empty"] = each / empty;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TraceMoveWithEntities)->Arg(0)->Arg(500);

}  // namespace
