/*
 * Carries the client's messages over one socket, which Connect opens and the destructor closes.
 */
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include "net/net.h"

namespace proto {

LoopbackClient::~LoopbackClient()
{
    if (sock_)
        NET_CloseKSocket(sock_);
}

bool LoopbackClient::Connect()
{
    sock_ = NET_ConnectToHost("local");
    return sock_ != nullptr;
}

bool LoopbackClient::CanSendReliable()
{
    return sock_ && NET_CanSend(sock_);
}

void LoopbackClient::SendReliable(const sizebuf& message)
{
    // The send call takes a non-const sizebuf, so it gets a copy.
    sizebuf copy = message;
    EXPECT_EQ(NET_SendMessage(sock_, &copy), 1);
}

void LoopbackClient::SendUnreliable(const sizebuf& message)
{
    sizebuf copy = message;
    EXPECT_EQ(NET_SendUnreliable(sock_, &copy), 1);
}

void LoopbackClient::Receive()
{
    if (!sock_)
        return;
    for (;;) {
        // A positive result leaves one message in NetReceiveBuffer, to be taken before the next
        // read; zero ends the loop quietly.
        const int got = NET_GetMessage(sock_);
        if (got <= 0) {
            if (got < 0)
                disconnected = true;
            return;
        }
        Take(NetReceiveBuffer);
    }
}

}  // namespace proto
