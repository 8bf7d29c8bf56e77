// A client of the test process that speaks the game protocol over the loopback (or, given a
// server's address, over the network layer's datagram driver), reading through the tests'
// decoder: it connects to the server, answers every sign-on stage as a client does, sends
// moves, and keeps what the server told it in records of its own (proto::Apply).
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

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "support/protocol_client.h"

struct ksocket;

namespace proto {

class LoopbackClient {
public:
    LoopbackClient();
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Connects to the local server, or to the server at that address; false when the
    // connection is refused.
    bool Connect(const std::string& host = "local");
    // Reads every message waiting, decodes it, answers the sign-on stages and applies what
    // it carries to the records. A decoding error fails the test that called it.
    void Receive();
    // Hands the queued command lines to the connection, in one reliable message, once it
    // can take one.
    void Flush();
    // Queues a command line, sent as clc_command.
    void Command(const std::string& line);
    // Sends a move unreliably: view angles, forward, side and up speeds, buttons, impulse.
    // At the upgraded level it carries float angles.
    void Move(const std::vector<float>& angles, int forward, int side, int up, int buttons = 0, int impulse = 0);

    // Tells the server the client leaves (clc_disconnect, unreliably, as a client does).
    void Disconnect();

    // Where the client's own entity (the view entity) was last placed.
    const float* Origin() const;

    std::string name = "tester";
    int top = 1, bottom = 2;
    int signon = SIGNON_CONNECTED;
    int protocol = PROTOCOL_STANDARD;
    int view_entity = 0;
    bool disconnected = false;
    std::vector<std::string> stuffed;  // the svc_stufftext texts, in order
    std::vector<Message> received;     // every message so far
    long reliable_bytes = 0;           // of every reliable message read, and of the longest
    int longest_reliable = 0;
    std::unique_ptr<ClientState> state;
    std::vector<ClientEntity> entities;

private:
    void Handle(const Message& m);
    ksocket* sock_ = nullptr;
    std::vector<std::string> pending_;
};

}  // namespace proto
