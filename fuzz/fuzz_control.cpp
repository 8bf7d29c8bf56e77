// The control-message readers on the game host (fuzz/game_host.h), whose server runs the
// level with the local client in the game: the first byte chooses which. The server reads
// requests on its accept socket in its frames (server and player information of the game
// that runs, its rules, connects that take client slots and get the welcome); a search reads
// server replies; a connect reads a server's answer; test and test2 read player and rule
// replies. The packets come from peers on the LAN, in the records of fuzz/net_harness.h.
#include <cstring>
#include <memory>

#include "core/cmd.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "fuzz/net_harness.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"

namespace lan = kit::fake_lan;

namespace {

bool answered_now = false;

// Peers on hosts 2 to 5: each notes the server's answers to it; host 2 answers each packet it
// is sent with the next of `answers` (everything at once for the first request of a test,
// one at a time otherwise).
void AddPeers(const std::vector<fuzz::InputPacket>* answers)
{
    auto next = std::make_shared<size_t>(0);
    for (uint32_t host = 2; host <= 5; host++) {
        lan::AddPeer(host, [host, answers, next](const lan::Packet& asked) {
            if (asked.from_port == net_port && !asked.broadcast)
                answered_now = true;
            if (host != 2 || !answers)
                return;
            while (*next < answers->size()) {
                const fuzz::InputPacket& p = (*answers)[(*next)++];
                const int from_port = p.sender & 0x40 ? 26001 : 26000;
                lan::Send(p.sender & 0x80 ? 3 : 2, from_port, asked.from_host, asked.from_port, p.bytes);
                if (!(p.sender & 1))
                    break;
            }
        });
    }
}

void RunPolls()
{
    for (int i = 0; i < 100000 && (dgram_test_running || dgram_test2_running); i++)
        NET_RunPollQueue();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGameHost();
    if (size < 1)
        return 0;
    fuzz::StartLocalGame(4);
    const std::vector<fuzz::InputPacket> packets = fuzz::Packets(data + 1, size - 1);
    const int mode = data[0] % 5;
    AddPeers(mode >= 2 ? &packets : nullptr);
    answered_now = false;
    fuzz::Guarded([&] {
        net_current_driver = dgram_driver_index;
        switch (mode) {
        case 0:  // requests to the server, read in its frames
            for (const fuzz::InputPacket& p : packets) {
                lan::Send(2 + (p.sender & 3), 3000 + (p.sender >> 2), lan::kLocalHost, net_port, p.bytes);
                fuzz::RunFrame();
            }
            for (int i = 0; i < 4; i++)
                fuzz::RunFrame();
            break;
        case 1: {  // replies to a search
            const int control = lan::PortOfSocket(net_landrivers[0].control_socket);
            for (const fuzz::InputPacket& p : packets)
                lan::Send(1 + (p.sender & 7), 26000 + (p.sender >> 3), lan::kLocalHost, control, p.bytes);
            Datagram_SearchHosts(0);
            break;
        }
        case 2:  // a server's answer to a connect
            if (ksocket* sock = Datagram_Connect("fake2"))
                NET_CloseKSocket(sock);
            break;
        case 3:  // player replies to test
            Cmd_ExecuteLine("test fake2", 1);
            RunPolls();
            break;
        default:  // rule replies to test2
            Cmd_ExecuteLine("test2 fake2", 1);
            RunPolls();
            break;
        }
    });
    if (mode == 0 && answered_now)
        fuzz::Reached("Datagram_ServeControlRequest");
    return 0;
}
