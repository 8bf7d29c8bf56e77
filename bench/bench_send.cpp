// One server frame's output through the sample map: 16 spawned clients, each seeing 600
// entities in the first room, their frame datagrams built (time, client data, entity
// updates) and handed to a driver that drops them. "tick_share" is the frame's time over the
// dedicated server's 50 ms tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/server_bench.h"

namespace {

constexpr int kClients = 16;
constexpr int kEntities = 600;
constexpr double kTick = 0.05;

int64_t dropped_bytes = 0;
int Drop(ksocket*, sizebuf* message)
{
    dropped_bytes += message->cursize;
    return 1;
}
int Yes(ksocket*) { return 1; }

struct SendSetup : ServerBench {
    NetDriver saved_driver;

    SendSetup() : ServerBench(kClients) { saved_driver = net_drivers[1]; }
    ~SendSetup() { net_drivers[1] = saved_driver; }

    void Start()
    {
        ServerBench::Start();
        net_drivers[1] = saved_driver;
        net_drivers[1].SendUnreliable = Drop;
        net_drivers[1].SendMessage = Drop;
        net_drivers[1].CanSend = Yes;
        for (int i = 0; i < kClients; i++)
            ED_Vars(slots[i].edict)->linear_velocity[0] = 320;
        // Monsters and items of the room, moving: every update carries a position.
        for (int n = 0; n < kEntities; n++) {
            Edict* ed = ED_Alloc();
            EntityFields* v = ED_Vars(ed);
            v->model_number = 2;
            v->model_path = player_model_path;
            v->classname = player_model_path;
            v->position[0] = -140 + 16 * (float)(n % 24);
            v->position[1] = -230 + 18 * (float)(n / 24);
            v->position[2] = 48 + (float)(n % 5);
            v->angles[1] = (float)(n % 360);
            v->anim_frame = (float)(n % 7);
            for (int i = 0; i < 3; i++) {
                v->box_min[i] = -8;
                v->box_max[i] = 8;
            }
            SV_AreaLink(ed, 0);
        }
    }
};

void BM_ServerFrame16x600(benchmark::State& state)
{
    static SendSetup setup;
    setup.Start();
    dropped_bytes = 0;
    for (auto _ : state) {
        SV_ResetDatagram();
        SV_SendAllClients();
    }
    for (int i = 0; i < kClients; i++)
        if (!setup.slots[i].active)
            state.SkipWithError("a client was dropped");
    state.counters["datagram_bytes"] = (double)dropped_bytes / (double)(state.iterations() * kClients);
    state.counters["tick_share"] =
        benchmark::Counter(kTick, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerFrame16x600)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
