#include "fuzz/net_harness.h"

#include <cstring>

#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "ui/ui.h"
#include "client/client.h"

namespace fuzz {

namespace {

uint64_t clock_micros = 0;
uint64_t StepClock()
{
    clock_micros += 10000;
    return clock_micros;
}
uint64_t ClockFrequency()
{
    return 1000000;
}
int NoLan()
{
    return -1;
}

alignas(8) uint8_t player_edict[ED_ENGINE_SIZE + sizeof(EntityFields)];

}  // namespace

void StartNetwork()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartEngine();
    static const char* args[] = {"", "-listen", "4"};
    COM_InitArgs(3, args);
    for (CvarRecord* v : {&developer, &deathmatch, &coop})
        Cvar_RegisterVariable(v);
    Host_InitClientSlots();
    sys_read_counter = StepClock;
    sys_counter_frequency = ClockFrequency;
    Sys_PlatformInit();
    net_landrivers[0] = kit::fake_lan::Driver();
    net_landrivers[1].Init = NoLan;
    kit::fake_lan::Reset();
    NET_Init();

    server_state.active = 1;
    strcpy(server_state.map_name, "start");
    ClientSlot* slot = &server_session.clients[0];
    slot->active = 1;
    strcpy(slot->name, "player");
    slot->colours = 0x13;
    slot->edict = (Edict*)player_edict;
    ED_Vars(slot->edict)->score_count = 7;
}

void ResetNetwork()
{
    for (ksocket* s = net_active_sockets; s;) {
        ksocket* next = s->next;
        NET_CloseKSocket(s);
        s = next;
    }
    kit::fake_lan::ClearTraffic();
    // A test the input started runs out: it closes its socket.
    for (int i = 0; i < 100000 && (dgram_test_running || dgram_test2_running); i++)
        NET_RunPollQueue();
    net_poll_queue = nullptr;
    net_active_count = 0;
    host_cache_used = 0;
    search_running = 0;
    menu_return = {};
    menu_state = 0;
    key_dest = 0;
}

std::vector<InputPacket> Packets(const uint8_t* data, size_t size)
{
    std::vector<InputPacket> packets;
    size_t at = 0;
    while (at + 3 <= size) {
        const int sender = data[at];
        size_t length = (size_t)(data[at + 1] | data[at + 2] << 8);
        at += 3;
        if (length > size - at)
            length = size - at;
        packets.push_back({sender, kit::Bytes(data + at, data + at + length)});
        at += length;
    }
    return packets;
}

kit::Bytes PacketRecord(int sender, const kit::Bytes& packet)
{
    kit::Bytes out = {(uint8_t)sender, (uint8_t)packet.size(), (uint8_t)(packet.size() >> 8)};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

}  // namespace fuzz
