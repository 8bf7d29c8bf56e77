/*
 * Carries GameClient's messages over a UDP socket on the loopback interface. Connect repeats its
 * request until the server accepts and names the port for this connection. From then on Receive
 * reads packets, Handle acknowledges reliable fragments and passes complete messages to Take, and
 * Flush sends the commands queued meanwhile. One reliable message is in flight at a time:
 * unacknowledged_ keeps its packet for resending until the matching acknowledgement clears it.
 */
#include "support/datagram_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kit/datagram.h"
#include "net/net_dgrm.h"
#include "support/program.h"

namespace proto {

DatagramClient::DatagramClient()
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left 0, so the system picks a free one and several clients can exist at once.
    EXPECT_EQ(bind(fd_, (const sockaddr*)&a, sizeof a), 0);
}

DatagramClient::~DatagramClient()
{
    if (fd_ >= 0)
        close(fd_);
}

void DatagramClient::Send(int port, const kit::Bytes& packet)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    EXPECT_EQ(sendto(fd_, packet.data(), packet.size(), 0, (const sockaddr*)&a, sizeof a), (ssize_t)packet.size());
}

bool DatagramClient::Read(kit::Bytes* packet, int* from_port, double seconds)
{
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, (int)(seconds * 1000)) != 1)
        return false;
    // A UDP packet over IPv4 carries at most 65507 bytes, so none is cut short here.
    uint8_t buffer[65536];
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, (sockaddr*)&from, &length);
    if (n < 0)
        return false;
    packet->assign(buffer, buffer + n);
    *from_port = ntohs(from.sin_port);
    return true;
}

bool DatagramClient::Connect(int port, double seconds, const std::function<void()>& frame)
{
    const kit::Bytes request = kit::ControlPacket(ctl_connect).String("KOVRA").Byte(NET_CONTROL_VERSION).Build();
    for (const double end = Now() + seconds; Now() < end;) {
        Send(port, request);
        if (frame)
            frame();
        kit::Bytes answer;
        int from = 0;
        // With frame set the reads don't wait: each turn sends a request, runs one frame and
        // drains what is waiting. Without it, packets from other ports use up the same half second
        // instead of restarting it.
        for (const double wait = Now() + 0.5; Read(&answer, &from, frame ? 0 : wait - Now());) {
            kit::ControlReader r(answer);
            if (from != port || !r.valid())
                continue;
            if (r.command() == ctl_reject) {
                ADD_FAILURE() << "the server refused: " << r.String();
                return false;
            }
            if (r.command() == ctl_accept) {
                connection_port = r.Long();
                return connection_port > 0;
            }
        }
    }
    return false;
}

bool DatagramClient::CanSendReliable()
{
    return connection_port && unacknowledged_.empty();
}

void DatagramClient::SendReliable(const sizebuf& message)
{
    // The whole message goes as one fragment, marked as the last. send_sequence_ stays put until
    // the acknowledgement, so a resend carries the same number.
    unacknowledged_ = kit::DatagramPacket(DGRAM_DATA | DGRAM_EOM, send_sequence_,
                                          kit::Bytes(message.data, message.data + message.cursize));
    Send(connection_port, unacknowledged_);
    sent_at_ = Now();
}

void DatagramClient::SendUnreliable(const sizebuf& message)
{
    Send(connection_port, kit::DatagramPacket(DGRAM_UNRELIABLE, unreliable_sequence_++,
                                              kit::Bytes(message.data, message.data + message.cursize)));
}

void DatagramClient::ResendIfDue()
{
    if (!unacknowledged_.empty() && Now() - sent_at_ > DGRAM_RESEND_SECONDS) {
        Send(connection_port, unacknowledged_);
        sent_at_ = Now();
    }
}

void DatagramClient::Handle(const kit::Bytes& packet)
{
    kit::Datagram d;
    if (!kit::ReadDatagram(packet, &d) || (d.flags & DGRAM_CONTROL))
        return;
    if (d.flags & DGRAM_ACK) {
        // An acknowledgement of another number, such as a late 4 while 5 is on its way, must not
        // free the slot.
        if (!unacknowledged_.empty() && d.sequence == send_sequence_) {
            unacknowledged_.clear();
            send_sequence_++;
        }
    } else if (d.flags & DGRAM_DATA) {
        // This comes before the repeat check because a repeat can mean that the earlier
        // acknowledgement was lost.
        Send(connection_port, kit::DatagramPacket(DGRAM_ACK, d.sequence));
        if (d.sequence != receive_sequence_)
            return;  // a repeat: acknowledged again
        receive_sequence_++;
        partial_.insert(partial_.end(), d.payload.begin(), d.payload.end());
        if (d.flags & DGRAM_EOM) {
            // message points into partial_, so the clear has to wait until Take returns.
            sizebuf message = {0, 0, partial_.data(), (int)partial_.size(), (int)partial_.size()};
            Take(message);
            partial_.clear();
        }
    } else if (d.flags & DGRAM_UNRELIABLE) {
        sizebuf message = {0, 0, d.payload.data(), (int)d.payload.size(), (int)d.payload.size()};
        Take(message);
    }
}

void DatagramClient::Receive(double seconds)
{
    kit::Bytes packet;
    int from = 0;
    // Just the first read waits; with three packets queued, the other two are taken without delay.
    for (double wait = seconds; Read(&packet, &from, wait); wait = 0)
        if (from == connection_port)
            Handle(packet);
    ResendIfDue();
    Flush();
}

bool DatagramClient::ReadUntil(const std::function<bool()>& done, double seconds)
{
    for (const double end = Now() + seconds; !done();) {
        if (Now() >= end)
            return false;
        // Slices of at most 0.1 second let resends and queued commands go out even while the
        // server is silent.
        Receive(std::min(0.1, end - Now()));
    }
    return true;
}

}  // namespace proto
