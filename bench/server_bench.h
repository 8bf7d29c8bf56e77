// A server for the benchmarks, without a host: the sample map (or another) as the world, the sample
// game's program with its edicts, an empty area tree and spawned client slots whose players
// stand in the first room with the player's model. Start it once per benchmark run, then
// place the entities the benchmark needs.
#pragma once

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

struct ServerBench {
    kit::TempBaseDir temp;
    std::string base = temp.path;
    // One heap for every server of the run, kept to its end: what the engine's globals keep
    // pointing into once a benchmark's server is gone stays memory of the process.
    static std::vector<unsigned char>& Heap()
    {
        static std::vector<unsigned char> heap(64 << 20);
        return heap;
    }
    std::vector<unsigned char>& heap = Heap();
    std::unique_ptr<ClientSlot[]> slots;
    std::vector<ksocket> sockets;
    int clients;
    int32_t player_model_path = 0;  // the text "progs/player.mdl" for game logic

    // The world is the sample map unless another is given.
    explicit ServerBench(int client_count, const kit::Bytes& map = kit::SampleMap()) : clients(client_count)
    {
        kit::WriteFile(base + "/vy1/maps/start.bsp", map);
        std::fill(heap.begin(), heap.end(), 0);
        slots = std::make_unique<ClientSlot[]>(clients);
        sockets.resize(clients);
    }
    ~ServerBench()
    {
        server_session = {};
        server_state = {};
    }

    static const char* HeapText(const char* text)
    {
        char* copy = static_cast<char*>(Hunk_AllocName((int)strlen(text) + 1, "text"));
        strcpy(copy, text);
        return copy;
    }

    // The world, the program, the edicts and the slots; each player stands at a point of a
    // grid in the first room, on its floor.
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
        server_state.edict_count = clients + 1;
        EntityFields* w = ED_Vars(EDICT_NUM(0));
        w->solid_kind = SOLID_BSP;
        w->motion_kind = MOTION_PUSH;
        w->model_number = 1;
        SV_ResetWorld();

        server_session.maxclients = clients;
        server_session.maxclientslimit = clients;
        server_session.clients = slots.get();
        player_model_path = PR_SetString(server_state.model_names[2]);
        for (int i = 0; i < clients; i++) {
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
            v->model_path = player_model_path;
            v->position[0] = -200 + 24 * (float)(i % 8);
            v->position[1] = -200 + 300 * (float)(i / 8);
            v->position[2] = 24;
            v->eye_offset[2] = 22;
            v->health_value = 100;
            SV_AreaLink(slot->edict, 0);
        }
    }
};
