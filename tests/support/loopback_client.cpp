#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/msg.h"
#include "net/net.h"

namespace proto {

LoopbackClient::LoopbackClient() : state(std::make_unique<ClientState>()), entities(CL_MAX_EDICTS)
{
    *state = {};
}

LoopbackClient::~LoopbackClient()
{
    if (sock_)
        NET_CloseKSocket(sock_);
}

bool LoopbackClient::Connect(const std::string& host)
{
    sock_ = NET_ConnectToHost(host.c_str());
    return sock_ != nullptr;
}

void LoopbackClient::Command(const std::string& line)
{
    pending_.push_back(line);
}

void LoopbackClient::Flush()
{
    if (!sock_ || pending_.empty() || !NET_CanSend(sock_))
        return;
    uint8_t data[1024];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    size_t sent = 0;
    for (; sent < pending_.size(); sent++) {
        if (message.cursize + (int)pending_[sent].size() + 2 > message.maxsize)
            break;
        MSG_PutByte(&message, clc_command);
        MSG_PutString(&message, pending_[sent].c_str());
    }
    pending_.erase(pending_.begin(), pending_.begin() + (long)sent);
    EXPECT_EQ(NET_SendMessage(sock_, &message), 1);
}

void LoopbackClient::Move(const std::vector<float>& angles, int forward, int side, int up, int buttons, int impulse)
{
    uint8_t data[64];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    const bool floats = protocol == PROTOCOL_UPGRADED;
    MSG_PutByte(&message, floats ? clc_usermovef : clc_usermove);
    MSG_PutFloat(&message, (float)state->message_times[0]);
    for (int i = 0; i < 3; i++) {
        if (floats)
            MSG_PutFloat(&message, angles[i]);
        else
            MSG_PutAngle(&message, angles[i]);
    }
    MSG_PutShort(&message, forward);
    MSG_PutShort(&message, side);
    MSG_PutShort(&message, up);
    MSG_PutByte(&message, buttons);
    MSG_PutByte(&message, impulse);
    EXPECT_EQ(NET_SendUnreliable(sock_, &message), 1);
}

void LoopbackClient::Disconnect()
{
    uint8_t data[1] = {clc_disconnect};
    sizebuf message = {0, 0, data, 1, 1};
    EXPECT_EQ(NET_SendUnreliable(sock_, &message), 1);
}

const float* LoopbackClient::Origin() const
{
    return entities[view_entity].message_origins[0];
}

void LoopbackClient::Handle(const Message& m)
{
    switch (m.number) {
    case svc_serverinfo:
        Command(SIGNON_UPGRADE_REQUEST);
        break;
    case svc_version:
        protocol = (int)m.values[0].integer;
        break;
    case svc_setview:
        view_entity = (int)m.values[0].integer;
        break;
    case svc_stufftext:
        stuffed.push_back(m.values[0].text);
        break;
    case svc_disconnect:
        disconnected = true;
        break;
    case svc_signonnum: {
        signon = (int)m.values[0].integer;
        char line[256];
        if (signon == SIGNON_SERVERINFO) {
            Command(SIGNON_PRESPAWN_COMMAND);
        } else if (signon == SIGNON_PRESPAWN) {
            snprintf(line, sizeof line, SIGNON_NAME_FORMAT, name.c_str());
            Command(line);
            snprintf(line, sizeof line, SIGNON_COLOR_FORMAT, top, bottom);
            Command(line);
            snprintf(line, sizeof line, SIGNON_SPAWN_FORMAT, "");
            Command(line);
        } else if (signon == SIGNON_SPAWN) {
            Command(SIGNON_BEGIN_COMMAND);
        }
        break;
    }
    case kEntityUpdate:
        if (signon == SIGNON_SPAWN)
            signon = SIGNON_INGAME;
        break;
    default:
        break;
    }
}

void LoopbackClient::Receive()
{
    if (!sock_)
        return;
    for (;;) {
        const int got = NET_GetMessage(sock_);
        if (got <= 0) {
            if (got < 0)
                disconnected = true;
            return;
        }
        if (got == 1) {
            reliable_bytes += NetReceiveBuffer.cursize;
            if (NetReceiveBuffer.cursize > longest_reliable)
                longest_reliable = NetReceiveBuffer.cursize;
        }
        std::vector<Message> messages;
        try {
            messages = Decode(NetReceiveBuffer);
        } catch (const DecodeError& e) {
            ADD_FAILURE() << "the client could not read a message: " << e.what();
            return;
        }
        for (const Message& m : messages)
            Handle(m);
        Apply(messages, {state.get(), entities.data()});
        received.insert(received.end(), messages.begin(), messages.end());
    }
}

}  // namespace proto
