// The datagram packet reader: packets arrive on a connection (from its peer, or from another
// port or host) and GetMessage takes each; the first byte chooses the connection's state (a
// reliable message of one or two fragments in flight, a server's connection that has not
// heard from its peer).
#include "fuzz/fuzz.h"
#include "fuzz/net_harness.h"
#include "kit/fake_lan.h"
#include "net/net_dgrm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartNetwork();
    fuzz::ResetNetwork();
    if (size < 1)
        return 0;
    const int mode = data[0];
    fuzz::Guarded([&] {
        net_current_driver = dgram_driver_index;
        ksocket* sock = NET_AllocKSocket();
        sock->lan_driver = 0;
        sock->lan_socket = net_landrivers[0].OpenSocket(0);
        kit::fake_lan::MakeAddress(sock->address, 2, 5000);
        sock->awaiting_peer = mode & 1;
        if (mode & 2) {
            static uint8_t message[NET_MAX_MESSAGE];
            sizebuf reliable = {0, 0, message, NET_MAX_MESSAGE, mode & 4 ? NET_MAX_MESSAGE : 100};
            NET_SendMessage(sock, &reliable);
        }
        const int port = kit::fake_lan::PortOfSocket(sock->lan_socket);
        for (const fuzz::InputPacket& p : fuzz::Packets(data + 1, size - 1)) {
            const uint32_t host = p.sender & 0x80 ? 3 : 2;
            const int from_port = p.sender & 0x40 ? 5001 : 5000;
            kit::fake_lan::Send(host, from_port, kit::fake_lan::kLocalHost, port, p.bytes);
            if (p.sender & 1)
                continue;  // several packets wait for one read
            if (NET_GetMessage(sock) == -1 && sock->disconnected)
                return;
            NET_CanSend(sock);
        }
        NET_GetMessage(sock);
    });
    return 0;
}
