// One server frame's output through the sample map: 16 spawned clients, each seeing 600
// entities in the first room, their frame datagrams built (time, client data, entity
// updates) and handed to a driver that drops them. "tick_share" is the frame's time over the
// dedicated server's 50 ms tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/memory.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "kit/sample_map.h"
#include "kit/sample_progs.h"
#include "models/model.h"
#include "net/net.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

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

struct SendSetup {
    kit::TempBaseDir temp;
    std::string base = temp.path;
    std::vector<unsigned char> heap;
    std::unique_ptr<ClientSlot[]> slots;
    ksocket sockets[kClients] = {};
    NetDriver saved_driver;

    SendSetup()
    {
        kit::WriteFile(base + "/vy1/maps/start.bsp", kit::SampleMap());
        heap.assign(64 << 20, 0);
        slots = std::make_unique<ClientSlot[]>(kClients);
        saved_driver = net_drivers[1];
    }
    ~SendSetup()
    {
        net_drivers[1] = saved_driver;
        server_session = {};
        server_state = {};
    }

    static const char* HeapText(const char* text)
    {
        char* copy = static_cast<char*>(Hunk_AllocName((int)strlen(text) + 1, "text"));
        strcpy(copy, text);
        return copy;
    }

    void Start()
    {
        static const char* argv[] = {""};
        COM_InitArgs(1, argv);
        kit::StartModelRegistry(heap.data(), static_cast<int>(heap.size()), base.c_str());
        Model* world = Mod_GetModel("maps/start.bsp", 1);

        server_state = {};
        server_state.world_model = world;
        server_state.models[1] = world;
        server_state.model_names[0] = HeapText("");
        server_state.model_names[1] = HeapText("maps/start.bsp");
        server_state.model_names[2] = HeapText("progs/player.mdl");
        server_state.datagram = {0, 0, server_state.datagram_data, SV_DATAGRAM_SIZE, 0};
        server_state.reliable_broadcast = {0, 0, server_state.reliable_broadcast_data, SV_DATAGRAM_SIZE, 0};
        server_state.signon = {0, 0, server_state.signon_data, SV_SIGNON_SIZE, 0};
        server_state.time = 10;
        server_state.active = 1;
        server_state.load_state = 1;

        const kit::Bytes program = kit::SampleProgs();
        server_edict_size =
            PR_LoadProgsetFromMemory("progs.dat", program.data(), (int)program.size(), &progset_progs, 5927);
        PR_SelectProgset(&progset_progs);
        PR_FindExtensionFields();
        server_state.edicts = static_cast<Edict*>(Hunk_AllocName(MAX_EDICTS * server_edict_size, "edicts"));
        server_state.edict_limit = MAX_EDICTS;
        server_state.edict_count = kClients + 1;
        EntityFields* w = ED_Vars(EDICT_NUM(0));
        w->solid_kind = SOLID_BSP;
        w->motion_kind = MOTION_PUSH;
        w->model_number = 1;
        SV_ResetWorld();

        net_drivers[1] = saved_driver;
        net_drivers[1].SendUnreliable = Drop;
        net_drivers[1].SendMessage = Drop;
        net_drivers[1].CanSend = Yes;
        server_session.maxclients = kClients;
        server_session.maxclientslimit = kClients;
        server_session.clients = slots.get();
        const int32_t model_path = PR_SetString(server_state.model_names[2]);
        for (int i = 0; i < kClients; i++) {
            ClientSlot* slot = &slots[i];
            memset(static_cast<void*>(slot), 0, sizeof *slot);
            sockets[i] = {};
            sockets[i].driver = 1;
            slot->connection = &sockets[i];
            slot->active = slot->spawned = 1;
            slot->message = {1, 0, slot->message_data, SV_CLIENT_MESSAGE_SIZE, 0};
            slot->edict = EDICT_NUM(i + 1);
            EntityFields* v = ED_Vars(slot->edict);
            v->model_number = 2;
            v->model_path = model_path;
            v->position[0] = -200 + 24 * (float)(i % 8);
            v->position[1] = -200 + 300 * (float)(i / 8);
            v->position[2] = 24;
            v->eye_offset[2] = 22;
            v->health_value = 100;
            v->linear_velocity[0] = 320;
            SV_AreaLink(slot->edict, 0);
        }
        // Monsters and items of the room, moving: every update carries a position.
        for (int n = 0; n < kEntities; n++) {
            Edict* ed = ED_Alloc();
            EntityFields* v = ED_Vars(ed);
            v->model_number = 2;
            v->model_path = model_path;
            v->classname = model_path;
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
