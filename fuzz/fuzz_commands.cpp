// Command text through the command buffer of a started dedicated host: every command, alias
// and cvar the host registers, with the commands that end the program or write files (quit,
// condump, condebug) doing nothing. Each input starts from the host as start-up left it: the
// heap, the memory and command globals, every registered cvar record, the client slots and
// the network state the commands change are put back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "kit/wad.h"
#include "net/net.h"
#include "net/net_dgrm.h"
#include "server/server.h"

namespace {

constexpr int kHeapSize = 8 << 20;
constexpr int kRuns = 8;  // buffer runs per input: waits hold text over to the next run

struct HostSnapshot {
    std::vector<unsigned char> heap;
    int hunk_low_bytes, hunk_high_bytes, hunk_scratch_active, hunk_scratch_mark;
    CacheBlock cache_ring;
    sizebuf command_buffer;
    CommandRecord* command_list;
    AliasRecord* alias_list;
    CvarRecord* cvar_list;
    std::vector<std::pair<CvarRecord*, CvarRecord>> static_cvars;
    int con_log_enabled;
    // What the network and slot commands (listen, port, maxplayers, slist) change.
    decltype(server_session) session;
    int net_listening, net_port, search_running, search_silent, search_local, search_printed, host_cache_used;
    double search_start_time;
    NetPollEntry* net_poll_queue;
};

HostSnapshot snapshot;
unsigned char* host_heap = nullptr;

CommandHandler echo_handler = nullptr;
void CountedEcho()
{
    fuzz::Reached("Cmd_ExecuteLine");
    echo_handler();
}

void Harmless() {}
int NoLan()
{
    return -1;
}

bool InHeap(const void* p)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return b >= host_heap && b < host_heap + kHeapSize;
}

void StartHost()
{
    fuzz::StartEngine(4 << 20);  // the base directory and the fatal hook; the host has its own heap
    kit::Bytes font(128 * 128, 1);
    kit::Bytes wad = kit::BuildWad("WAD2", {{"conchars", kit::kWadMiptex, font}});
    fuzz::WriteGameFile("gfx.wad", wad.data(), wad.size());
    fuzz::WriteGameFile("kovra.rc", reinterpret_cast<const uint8_t*>("echo started\n"), 13);
    const std::string script = "alias fuzzed \"echo fuzzed\"\nset fuzz_var 1\n";
    fuzz::WriteGameFile("fuzz.cfg", reinterpret_cast<const uint8_t*>(script.data()), script.size());

    // The dedicated console writes to standard output, which libFuzzer leaves alone.
    if (!getenv("KOVRA_FUZZ_VERBOSE")) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
    }
    static const char* args[] = {"", "-dedicated", "1"};
    COM_InitArgs(3, args);
    sys_dedicated_mode = 1;
    command_list = nullptr;
    alias_list = nullptr;
    cvar_list = nullptr;
    com_search_list = nullptr;
    // No LAN driver starts: the commands reach no socket of the system (and a dedicated
    // host would listen on a port another run holds).
    for (NetLanDriver& lan : net_landrivers)
        lan.Init = NoLan;
    host_heap = static_cast<unsigned char*>(aligned_alloc(16, kHeapSize));
    HostParams params = {fuzz::BaseDir().c_str(), nullptr, com_arg_count, com_arg_list, host_heap, kHeapSize};
    Host_Init(&params);

    for (const char* name : {"quit", "condump", "condebug"})
        if (CommandRecord* c = Cmd_FindCommand(name))
            c->handler = Harmless;
    CommandRecord* echo = Cmd_FindCommand("echo");
    if (!echo)
        throw std::runtime_error("the host has no echo command");
    echo_handler = echo->handler;
    echo->handler = CountedEcho;

    snapshot.heap.assign(host_heap, host_heap + kHeapSize);
    snapshot.hunk_low_bytes = hunk_low_bytes;
    snapshot.hunk_high_bytes = hunk_high_bytes;
    snapshot.hunk_scratch_active = hunk_scratch_active;
    snapshot.hunk_scratch_mark = hunk_scratch_mark;
    snapshot.cache_ring = cache_ring;
    snapshot.command_buffer = command_buffer;
    snapshot.command_list = command_list;
    snapshot.alias_list = alias_list;
    snapshot.cvar_list = cvar_list;
    for (CvarRecord* v = cvar_list; v; v = v->next)
        if (!InHeap(v))
            snapshot.static_cvars.emplace_back(v, *v);
    snapshot.con_log_enabled = con_log_enabled;
    snapshot.session = server_session;
    snapshot.net_listening = net_listening;
    snapshot.net_port = net_port;
    snapshot.search_running = search_running;
    snapshot.search_silent = search_silent;
    snapshot.search_local = search_local;
    snapshot.search_printed = search_printed;
    snapshot.host_cache_used = host_cache_used;
    snapshot.search_start_time = search_start_time;
    snapshot.net_poll_queue = net_poll_queue;
}

void RestoreHost()
{
    memcpy(host_heap, snapshot.heap.data(), kHeapSize);
    hunk_low_bytes = snapshot.hunk_low_bytes;
    hunk_high_bytes = snapshot.hunk_high_bytes;
    hunk_scratch_active = snapshot.hunk_scratch_active;
    hunk_scratch_mark = snapshot.hunk_scratch_mark;
    cache_ring = snapshot.cache_ring;
    command_buffer = snapshot.command_buffer;
    command_list = snapshot.command_list;
    alias_list = snapshot.alias_list;
    cvar_list = snapshot.cvar_list;
    for (auto& [record, value] : snapshot.static_cvars)
        *record = value;
    con_log_enabled = snapshot.con_log_enabled;
    server_session = snapshot.session;
    net_listening = snapshot.net_listening;
    net_port = snapshot.net_port;
    search_running = snapshot.search_running;
    search_silent = snapshot.search_silent;
    search_local = snapshot.search_local;
    search_printed = snapshot.search_printed;
    host_cache_used = snapshot.host_cache_used;
    search_start_time = snapshot.search_start_time;
    net_poll_queue = snapshot.net_poll_queue;  // a search the input started is forgotten
    cbuf_wait_pending = 0;
    cbuf_wait_count = 0;
    host_error_active = 0;
    for (int handle = 1; handle < 256; handle++)
        Sys_CloseFile(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (fuzz::SetUp("starting the host", StartHost), true);
    (void)started;
    RestoreHost();

    std::vector<char> text = fuzz::Text(data, size);
    fuzz::Guarded([&] {
        Cbuf_AddText(text.data());
        for (int i = 0; i < kRuns && command_buffer.cursize; i++)
            Cbuf_Run();
    });
    return 0;
}
