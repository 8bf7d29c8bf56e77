// The game side of a client of the test process, whatever carries its messages: it answers
// every sign-on stage as a client does, sends commands and moves, and keeps what the server
// told it in records of its own (proto::Apply), reading through the tests' decoder. The
// loopback client (support/loopback_client.h) and the datagram client over UDP
// (support/datagram_client.h) carry its messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/msg.h"
#include "support/protocol_client.h"

namespace proto {

class GameClient {
public:
    GameClient();
    virtual ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Queues a command line, sent as clc_command.
    void Command(const std::string& line);
    // Hands the queued command lines to the connection, in one reliable message, once it
    // can take one.
    void Flush();
    // Sends a move unreliably: view angles, forward, side and up speeds, buttons, impulse.
    // At the upgraded level it carries float angles.
    void Move(const std::vector<float>& angles, int forward, int side, int up, int buttons = 0, int impulse = 0);
    // Leaves the server as a client does: clc_disconnect, unreliably.
    void Disconnect();

    // Where the client's own entity (the view entity) was last placed.
    const float* Origin() const;
    // Whether the entity was in the server's latest entity updates, and the name of the
    // model it had there ("" for none).
    bool Sees(int entity) const;
    std::string ModelOf(int entity) const;

    std::string name = "tester";
    int top = 1, bottom = 2;
    int signon = SIGNON_CONNECTED;
    int protocol = PROTOCOL_STANDARD;
    int view_entity = 0;
    bool disconnected = false;
    std::vector<std::string> stuffed;  // the svc_stufftext texts, in order
    std::vector<Message> received;     // every message so far
    std::vector<std::string> models;   // the server's model list (svc_serverinfo), from 1
    std::unique_ptr<ClientState> state;
    std::vector<ClientEntity> entities;

protected:
    // Decodes one message the server sent, answers the sign-on stages and applies what it
    // carries to the records. A decoding error fails the test that called it.
    void Take(const sizebuf& message);

    // The transport: whether a reliable message can go now, and sending one of each kind.
    virtual bool CanSendReliable() = 0;
    virtual void SendReliable(const sizebuf& message) = 0;
    virtual void SendUnreliable(const sizebuf& message) = 0;

private:
    void Handle(const Message& m);
    std::vector<std::string> pending_;
    std::vector<int> model_index_;  // of each entity, by its latest update
};

}  // namespace proto
