// What a client sends a server: one message (moves, keep-alives, disconnects and command
// lines) read by a dedicated server running the sample map, then one physics frame and the
// server's answer. The first byte of an input chooses the slot's state (bit 0: the player
// has been spawned and is in the game); the rest is the message as the connection hands it
// over. Each input spawns the map afresh.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "kit/sample_map.h"
#include "kit/sample_models.h"
#include "kit/sample_progs.h"
#include "kit/wad.h"
#include "net/net.h"
#include "server/server.h"

namespace {

constexpr int kHeapSize = 32 << 20;
constexpr int kDriver = 1;  // the table entry the fake connection uses

const uint8_t* pending = nullptr;  // the message the connection hands over next
int pending_size = 0;

int GetMessage(ksocket*)
{
    if (!pending)
        return 0;
    SZ_Empty(&NetReceiveBuffer);
    SZ_Append(&NetReceiveBuffer, pending, pending_size);
    pending = nullptr;
    return 1;
}
int Sent(ksocket*, sizebuf*) { return 1; }
int Yes(ksocket*) { return 1; }
int Init() { return 0; }
void Listen(int) {}
void SearchHosts(int) {}
ksocket* Connect(const char*) { return nullptr; }
ksocket* Accept() { return nullptr; }
void Close(ksocket*) {}
void Shutdown() {}

void Write(const char* game_path, const kit::Bytes& bytes)
{
    fuzz::WriteGameFile(game_path, bytes.data(), bytes.size());
}

void StartHost()
{
    fuzz::StartEngine(4 << 20);  // the base directory and the fatal hook; the host has its own heap
    kit::Bytes font(128 * 128, 1);
    Write("gfx.wad", kit::BuildWad("WAD2", {{"conchars", kit::kWadMiptex, font}}));
    Write("kovra.rc", kit::Bytes());
    Write("maps/start.bsp", kit::SampleMap());
    Write("progs.dat", kit::SampleProgs());
    Write("progs/player.mdl", kit::SamplePlayerModel());
    Write("progs/monster.mdl", kit::SampleMonsterModel());
    Write("progs/rocket.mdl", kit::SampleRocketModel());

    // The dedicated console writes to standard output, which libFuzzer leaves alone.
    if (!getenv("KOVRA_FUZZ_VERBOSE")) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
    }
    static const char* args[] = {"", "-dedicated", "2"};
    COM_InitArgs(3, args);
    sys_dedicated_mode = 1;
    command_list = nullptr;
    alias_list = nullptr;
    cvar_list = nullptr;
    com_search_list = nullptr;
    static unsigned char* heap = static_cast<unsigned char*>(aligned_alloc(16, kHeapSize));
    HostParams params = {fuzz::BaseDir().c_str(), nullptr, com_arg_count, com_arg_list, heap, kHeapSize};
    Host_Init(&params);
    host_abort_point = 1;
    net_drivers[kDriver] = {"Fuzzed", 1, Init, Listen, SearchHosts, Connect, Accept, GetMessage,
                            Sent, Sent, Yes, Yes, Close, Shutdown, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (StartHost(), true);
    (void)started;
    if (size < 1)
        return 0;
    const int flags = data[0];
    pending = data + 1;
    pending_size = (int)(size - 1 < (size_t)NET_MAX_MESSAGE ? size - 1 : NET_MAX_MESSAGE);

    fuzz::Guarded([&] {
        // The slots of the last input go; the map starts again.
        for (int i = 0; i < server_session.maxclients; i++) {
            host_client = &server_session.clients[i];
            if (host_client->active)
                Host_DropClient(1);
        }
        SpawnServer("start");
        if (!server_state.active)
            return;

        net_current_driver = kDriver;
        ClientSlot* slot = &server_session.clients[0];
        slot->connection = NET_AllocKSocket();
        if (!slot->connection)
            return;
        SV_InitClientSlot(0);
        if (flags & 1) {
            host_client = slot;
            host_player_edict = slot->edict;
            Cmd_ExecuteLine("spawn", 0);
            slot->spawned = 1;
        }

        host_frame_interval = 0.05;
        SV_ResetDatagram();
        SV_ServeClients();
        SV_Physics();
        SV_SendAllClients();
    });
    pending = nullptr;
    return 0;
}
