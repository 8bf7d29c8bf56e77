// A client of the test process that speaks the game protocol over the loopback (the game
// side is support/game_client.h): it connects to the local server, answers every sign-on
// stage as a client does, sends moves, and keeps what the server told it.
//
//     proto::LoopbackClient client;
//     ASSERT_TRUE(client.Connect());
//     for (int i = 0; i < 20 && client.signon < SIGNON_INGAME; i++) {
//         client.Flush();
//         Host_RunServerFrame();
//         client.Receive();
//     }
//     client.Move({0, 90, 0}, 400, 0, 0);  // then the next frame
#pragma once

#include "support/game_client.h"

struct ksocket;

namespace proto {

class LoopbackClient : public GameClient {
public:
    ~LoopbackClient() override;

    // Connects to the local server; false when the loopback refuses.
    bool Connect();
    // Reads every message waiting and takes each.
    void Receive();

protected:
    bool CanSendReliable() override;
    void SendReliable(const sizebuf& message) override;
    void SendUnreliable(const sizebuf& message) override;

private:
    ksocket* sock_ = nullptr;
};

}  // namespace proto
