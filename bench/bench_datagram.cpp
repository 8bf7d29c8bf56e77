// Messages through the datagram layer: unreliable and reliable messages of a few sizes from
// one connection of this process to another, over the in-memory LAN of the test kit and over
// UDP on the loopback interface. Each reports messages per second, and its time per message
// as a multiple of a raw sendto and recvfrom of the same size on loopback, measured in the
// same run (x_raw). A reliable message costs at least two packets (fragment and
// acknowledgement), a two-fragment one four.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"
#include "net/net_udp.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;

int NoLan()
{
    return -1;
}

// The network started afresh with the LAN driver asked for; two connections joined to each
// other.
struct Ends {
    ksocket* a;
    ksocket* b;
};

Ends StartNetwork(bool udp)
{
    static const NetLanDriver system_udp = net_landrivers[0];
    static std::vector<unsigned char> heap(8 << 20);
    // The static cvar records as the program started with them: each start registers them
    // again on the fresh heap.
    static CvarRecord* const records[] = {&net_messagetimeout, &hostname, &config_com_port,
                                          &config_com_irq, &config_com_baud, &config_com_modem,
                                          &config_modem_dialtype, &config_modem_clear, &config_modem_init,
                                          &config_modem_hangup, &developer, &deathmatch, &coop};
    static const std::vector<CvarRecord> initial = [] {
        std::vector<CvarRecord> copies;
        for (CvarRecord* r : records)
            copies.push_back(*r);
        return copies;
    }();
    for (size_t i = 0; i < initial.size(); i++)
        *records[i] = initial[i];
    static const char* args[] = {""};
    NET_Shutdown();
    COM_InitArgs(1, args);
    command_list = nullptr;
    alias_list = nullptr;
    cvar_list = nullptr;
    Memory_Init(heap.data(), (int)heap.size());
    host_ready = 0;
    Sys_PlatformInit();
    for (CvarRecord* v : {&developer, &deathmatch, &coop})
        Cvar_RegisterVariable(v);
    Host_InitClientSlots();
    kit::fake_lan::Reset();
    kit::fake_lan::record_wire = false;
    net_landrivers[0] = udp ? system_udp : kit::fake_lan::Driver();
    net_landrivers[1].Init = NoLan;
    NET_Init();

    Ends ends;
    for (ksocket** end : {&ends.a, &ends.b}) {
        net_current_driver = dgram_driver_index;
        *end = NET_AllocKSocket();
        (*end)->lan_driver = 0;
        (*end)->lan_socket = net_landrivers[0].OpenSocket(0);
    }
    for (auto [from, to] : {std::pair{ends.a, ends.b}, std::pair{ends.b, ends.a}}) {
        net_landrivers[0].SocketAddr(to->lan_socket, from->address);
        if (udp)
            ((sockaddr_in*)from->address)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    return ends;
}

// Seconds for one raw sendto and recvfrom of `size` bytes between two sockets on loopback.
double RawSeconds(int size)
{
    int s[2];
    sockaddr_in a[2];
    for (int i = 0; i < 2; i++) {
        s[i] = socket(AF_INET, SOCK_DGRAM, 0);
        a[i] = {};
        a[i].sin_family = AF_INET;
        a[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s[i], (const sockaddr*)&a[i], sizeof a[i]);
        socklen_t length = sizeof a[i];
        getsockname(s[i], (sockaddr*)&a[i], &length);
    }
    std::vector<uint8_t> buffer((size_t)size + 16);
    constexpr int kRounds = 4000;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; i++) {
        sendto(s[0], buffer.data(), (size_t)size, 0, (const sockaddr*)&a[1], sizeof a[1]);
        recv(s[1], buffer.data(), buffer.size(), 0);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;
    close(s[0]);
    close(s[1]);
    return seconds;
}

void Report(benchmark::State& state, Clock::time_point t0, int size)
{
    const double each = std::chrono::duration<double>(Clock::now() - t0).count() / (double)state.iterations();
    state.counters["messages/s"] = 1.0 / each;
    state.counters["x_raw"] = each / RawSeconds(size);
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

void Unreliable(benchmark::State& state, bool udp)
{
    const int size = (int)state.range(0);
    Ends ends = StartNetwork(udp);
    std::vector<uint8_t> data((size_t)size, 0x5A);
    sizebuf message = {0, 0, data.data(), size, size};
    const auto t0 = Clock::now();
    for (auto _ : state) {
        NET_SendUnreliable(ends.a, &message);
        for (int spin = 0; spin < 1000000 && NET_GetMessage(ends.b) != 2; spin++) {
        }
    }
    Report(state, t0, size);
}

void Reliable(benchmark::State& state, bool udp)
{
    const int size = (int)state.range(0);
    Ends ends = StartNetwork(udp);
    std::vector<uint8_t> data((size_t)size, 0xA5);
    sizebuf message = {0, 0, data.data(), size, size};
    const auto t0 = Clock::now();
    for (auto _ : state) {
        NET_SendMessage(ends.a, &message);
        bool delivered = false;
        for (int spin = 0; spin < 1000000 && !(delivered && NET_CanSend(ends.a)); spin++) {
            delivered |= NET_GetMessage(ends.b) == 1;
            NET_GetMessage(ends.a);
        }
    }
    Report(state, t0, size);
}

void BM_DatagramUnreliableFakeLan(benchmark::State& state)
{
    Unreliable(state, false);
}
void BM_DatagramUnreliableUdp(benchmark::State& state)
{
    Unreliable(state, true);
}
void BM_DatagramReliableFakeLan(benchmark::State& state)
{
    Reliable(state, false);
}
void BM_DatagramReliableUdp(benchmark::State& state)
{
    Reliable(state, true);
}

BENCHMARK(BM_DatagramUnreliableFakeLan)->Arg(64)->Arg(1400)->Arg(8000);
BENCHMARK(BM_DatagramUnreliableUdp)->Arg(64)->Arg(1400)->Arg(8000);
BENCHMARK(BM_DatagramReliableFakeLan)->Arg(64)->Arg(1400)->Arg(8000)->Arg(8192);
BENCHMARK(BM_DatagramReliableUdp)->Arg(64)->Arg(1400)->Arg(8000)->Arg(8192);

}  // namespace
