// The datagram packet reader on the connection of a remote client of a running game
// (fuzz/game_host.h, fuzz/net_harness.h; the server runs as a dedicated one, without a local
// client): the client has joined the server through the
// control protocol; the input's packets come to the server on its connection, wrapped with
// the sequence numbers the connection has reached, and each is followed by a host frame in
// which the server reads them (Datagram_GetMessage) and hands what they make up to the
// game's reader of client messages, runs physics and answers; the client acknowledges what
// the server sends it.
//
// The input's first byte chooses the game: bit 0 signs the remote client on first (prespawn,
// spawn, begin, as a client sends them); bit 1 makes the client acknowledge nothing the
// server sends while the input's packets go in. The rest is records of a flags byte, a 2-byte
// little-endian length and that many bytes (the last one cut at the input's end). Bits 0-1
// of the flags: 0 a reliable message (in fragments), 1 an unreliable message, 2 a whole
// packet as it stands, 3 the same from another port of the client's host; bit 2 moves the
// sequence number by (bits 4-7) - 8 from the one the connection waits for; bit 3 sends the
// next record in the same frame.
#include <initializer_list>
#include <stdexcept>

#include "client/protocol.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "fuzz/net_harness.h"
#include "net/net.h"
#include "server/server.h"

namespace {

constexpr int kFrames = 4;  // frames after the last record

fuzz::RemoteClient client;

long MessagesReceived()
{
    return (long)net_messages_received + net_unreliable_messages_received;
}

// Command lines as clc_command messages, one after another.
kit::Bytes Commands(std::initializer_list<const char*> lines)
{
    kit::Bytes m;
    for (const char* line : lines) {
        m.push_back(clc_command);
        for (const char* c = line; *c; c++)
            m.push_back((uint8_t)*c);
        m.push_back(0);
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGameHost();
    if (size < 1)
        return 0;
    const int mode = data[0];
    fuzz::StartLocalGame(4, 0);
    fuzz::SetUp("joining the remote client", [&] {
        client.Join();
        for (int i = 0; i < 8 && !client.Connected(); i++)
            fuzz::RunFrame();
        if (!client.Connected())
            throw std::runtime_error("the server did not accept the remote client");
        if (mode & 1) {
            for (const kit::Bytes& stage : {Commands({"prespawn"}), Commands({"name remote", "color 3 4", "spawn "}),
                                            Commands({"begin"})}) {
                client.SendReliable(stage);
                for (int i = 0; i < 3; i++)
                    fuzz::RunFrame();
            }
        }
    });

    client.acknowledges = !(mode & 2);
    const long before = MessagesReceived();
    fuzz::Guarded([&] {
        for (const fuzz::InputPacket& record : fuzz::Packets(data + 1, size - 1)) {
            const int flags = record.sender;
            const int offset = flags & 4 ? ((flags >> 4) & 0xF) - 8 : 0;
            switch (flags & 3) {
            case 0:
                client.SendReliable(record.bytes, offset);
                break;
            case 1:
                client.SendUnreliable(record.bytes, offset);
                break;
            default:
                client.SendRaw(record.bytes, (flags & 3) == 3);
                break;
            }
            if (!(flags & 8))
                fuzz::RunFrame();
        }
        for (int i = 0; i < kFrames; i++)
            fuzz::RunFrame();
    });
    if (MessagesReceived() > before)
        fuzz::Reached("SV_ReadClientMessage (through Datagram_GetMessage)");
    return 0;
}
