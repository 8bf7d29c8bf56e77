// One server frame's output through the sample map: spawned clients, each seeing the
// entities in the first room, their frame datagrams built (time, client data, entity
// updates) and handed to a driver that drops them. Three sizes: 16 clients and 600
// entities, and 4 clients with 600 and with 2000 entities, where the datagram fills and most
// of the entities wait. "tick_share" is the frame's time over the dedicated server's 50 ms
// tick; "per_client_entity" the frame's time over clients x entities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/server_bench.h"
#include "core/console.h"

namespace {

constexpr double kTick = 0.05;

int64_t dropped_bytes = 0;
int Drop(ksocket*, sizebuf* message)
{
    dropped_bytes += message->cursize;
    return 1;
}
int Yes(ksocket*) { return 1; }

int64_t printed_lines = 0;
void CountLine(const char* text)
{
    for (; *text; text++)
        printed_lines += *text == '\n';
}

struct SendSetup : ServerBench {
    NetDriver saved_driver;
    int entities;

    SendSetup(int clients, int entity_count) : ServerBench(clients), entities(entity_count)
    {
        saved_driver = net_drivers[1];
    }
    ~SendSetup()
    {
        net_drivers[1] = saved_driver;
        con_print_hook = nullptr;
    }

    void Start()
    {
        ServerBench::Start();
        net_drivers[1] = saved_driver;
        net_drivers[1].SendUnreliable = Drop;
        net_drivers[1].SendMessage = Drop;
        net_drivers[1].CanSend = Yes;
        con_print_hook = CountLine;
        for (int i = 0; i < clients; i++)
            ED_Vars(slots[i].edict)->linear_velocity[0] = 320;
        // Monsters and items of the room, moving: every update carries a position. Layers
        // of 600, one above the other.
        for (int n = 0; n < entities; n++) {
            Edict* ed = ED_Alloc();
            EntityFields* v = ED_Vars(ed);
            v->model_number = 2;
            v->model_path = player_model_path;
            v->classname = player_model_path;
            v->position[0] = -140 + 16 * (float)(n % 24);
            v->position[1] = -230 + 18 * (float)(n % 600 / 24);
            v->position[2] = 48 + (float)(n % 5) + 30 * (float)(n / 600);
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

// Arguments: clients, entities.
void BM_ServerFrame(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0)), entities = static_cast<int>(state.range(1));
    SendSetup setup(clients, entities);
    setup.Start();
    dropped_bytes = 0;
    printed_lines = 0;
    for (auto _ : state) {
        SV_ResetDatagram();
        SV_SendAllClients();
    }
    for (int i = 0; i < clients; i++)
        if (!setup.slots[i].active)
            state.SkipWithError("a client was dropped");
    const double frames = static_cast<double>(state.iterations()) * clients;
    state.counters["datagram_bytes"] = static_cast<double>(dropped_bytes) / frames;
    state.counters["console_lines"] = static_cast<double>(printed_lines) / frames;
    state.counters["tick_share"] =
        benchmark::Counter(kTick, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_client_entity"] =
        benchmark::Counter(static_cast<double>(clients) * entities,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerFrame)
    ->Args({16, 600})
    ->Args({4, 600})
    ->Args({4, 2000})
    ->ArgNames({"clients", "entities"})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
