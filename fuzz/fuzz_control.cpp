// The control-message readers: the first byte chooses which. The server reads requests on
// its accept socket; a search reads server replies; a connect reads the server's answer;
// test and test2 read player and rule replies. The packets come from peers on the LAN.
#include <cstring>
#include <memory>

#include "core/cmd.h"
#include "fuzz/fuzz.h"
#include "fuzz/net_harness.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"

namespace lan = kit::fake_lan;

namespace {

// A peer on host 2 that answers each packet it is sent with the next of the input.
void AnswerWith(const std::vector<fuzz::InputPacket>& packets)
{
    auto next = std::make_shared<size_t>(0);
    lan::AddPeer(2, [packets, next](const lan::Packet& asked) {
        // Everything at once for the first request of a test, one at a time otherwise.
        while (*next < packets.size()) {
            const fuzz::InputPacket& p = packets[(*next)++];
            const int from_port = p.sender & 0x40 ? 26001 : 26000;
            lan::Send(p.sender & 0x80 ? 3 : 2, from_port, asked.from_host, asked.from_port, p.bytes);
            if (!(p.sender & 1))
                break;
        }
    });
}

void RunPolls()
{
    for (int i = 0; i < 100000 && (dgram_test_running || dgram_test2_running); i++)
        NET_RunPollQueue();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartNetwork();
    fuzz::ResetNetwork();
    if (size < 1)
        return 0;
    const std::vector<fuzz::InputPacket> packets = fuzz::Packets(data + 1, size - 1);
    fuzz::Guarded([&] {
        net_current_driver = dgram_driver_index;
        switch (data[0] % 5) {
        case 0:  // requests to the server
            for (const fuzz::InputPacket& p : packets) {
                lan::Send(2 + (p.sender & 3), 3000 + (p.sender >> 2), lan::kLocalHost, net_port, p.bytes);
                for (int i = 0; i < 4; i++) {
                    ksocket* sock = NET_AcceptConnection();
                    if (!sock)
                        break;
                    net_active_count++;
                }
            }
            break;
        case 1: {  // replies to a search
            const int control = lan::PortOfSocket(net_landrivers[0].control_socket);
            for (const fuzz::InputPacket& p : packets)
                lan::Send(1 + (p.sender & 7), 26000 + (p.sender >> 3), lan::kLocalHost, control, p.bytes);
            Datagram_SearchHosts(0);
            break;
        }
        case 2:  // the server's answer to a connect
            AnswerWith(packets);
            if (ksocket* sock = Datagram_Connect("fake2"))
                NET_CloseKSocket(sock);
            break;
        case 3:  // player replies to test
            AnswerWith(packets);
            Cmd_ExecuteLine("test fake2", 1);
            RunPolls();
            break;
        default:  // rule replies to test2
            AnswerWith(packets);
            Cmd_ExecuteLine("test2 fake2", 1);
            RunPolls();
            break;
        }
    });
    return 0;
}
