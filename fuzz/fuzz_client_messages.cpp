// What a client sends a server: messages (moves, keep-alives, disconnects and command lines)
// read by the server of a running game (fuzz/game_host.h) from the local client's loopback
// connection, beside what that client sends itself, each followed by a host frame (the
// server's read, physics and answer, and the client's read of it).
//
// The input's first byte chooses the game: bits 0-1 the sign-on stage the local client has
// reached when the messages go in (1 after the server's welcome, before "prespawn"; 2 before
// "spawn"; 3 before "begin"; 4 in the game), bit 2 one player slot (the single-player game)
// instead of four. The rest is records of a flags byte, a 2-byte little-endian length and
// that many bytes (the last one cut at the input's end): bit 0 sends the message unreliably,
// bit 1 sends the next one in the same frame.

#include "client/client.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "fuzz/net_harness.h"
#include "net/net.h"
#include "net/net_loop.h"
#include "server/server.h"

namespace {

constexpr int kFrames = 4;  // frames after the last message

// The server's end of the loopback hands a message over: one of the input's when it is one
// still queued.
std::vector<kit::Bytes> pending;
int LoopGetMessage(ksocket* sock)
{
    const int result = Loop_GetMessage(sock);
    if (result > 0 && sock == loop_server) {
        const kit::Bytes message(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
        for (auto p = pending.begin(); p != pending.end(); ++p) {
            if (*p == message) {
                pending.erase(p);
                fuzz::Reached("SV_ReadClientMessage");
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
    const int stage = 1 + (mode & 3);
    fuzz::StartLocalGame(mode & 4 ? 1 : 4, stage);
    pending.clear();

    fuzz::Guarded([&] { fuzz::SendRecords(&loop_client, data + 1, size - 1, &pending, kFrames); });
    return 0;
}
