// Server messages through the client's parser, after a real sign-on: the local client of a
// running game (fuzz/game_host.h) has signed on to the level (its map, the models and
// sprite, the baselines, the static entities and sounds), and the input's messages come to
// it on its connection as the server's would. Each one is read in a host frame: parsed, the
// entities relinked, the beams and static effects run, the view computed.
//
// The input's first byte chooses the game: bit 0 keeps the local server running (the
// listen server's client); without it the server stops after the sign-on, and the client
// reads as a remote server's does (interpolation, keep-alives during loads); bit 1 turns the
// chase camera on; bit 2 makes it a one-player game. The rest is records of a flags byte, a
// 2-byte little-endian length and that many bytes (the last one cut at the input's end): bit
// 0 sends the message unreliably, bit 1 sends the next one in the same frame.

#include "client/client.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "fuzz/net_harness.h"
#include "net/net.h"
#include "net/net_loop.h"
#include "server/server.h"

namespace {

constexpr int kFrames = 4;  // frames after the last message

std::vector<kit::Bytes> pending;
int LoopGetMessage(ksocket* sock)
{
    const int result = Loop_GetMessage(sock);
    if (result > 0 && sock == loop_client) {
        const kit::Bytes message(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
        for (auto p = pending.begin(); p != pending.end(); ++p) {
            if (*p == message) {
                pending.erase(p);
                if (client_session.signon == SIGNON_INGAME)
                    fuzz::Reached("CL_ParseServerMessage");
                break;
            }
        }
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGameHost();
    net_drivers[NET_LOOPBACK_DRIVER].GetMessage = LoopGetMessage;
    if (size < 1)
        return 0;
    const int mode = data[0];
    fuzz::StartLocalGame(mode & 4 ? 1 : 4);
    pending.clear();
    if (!(mode & 1))
        server_state.active = 0;  // the client's server is elsewhere now
    chase_active.value = mode & 2 ? 1 : 0;

    fuzz::Guarded([&] { fuzz::SendRecords(&loop_server, data + 1, size - 1, &pending, kFrames); });
    return 0;
}
