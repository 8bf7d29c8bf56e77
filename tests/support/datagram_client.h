// A client of the test process that joins a server over UDP on the loopback interface, as a
// client on another machine does: the connect request of the control protocol, then the
// game protocol (support/game_client.h) in the packets of the datagram protocol, every
// fragment of a reliable message acknowledged and its own reliable messages sent again
// until the server acknowledges them. It reads only when asked, so it serves a server in
// another process (reading with a time limit) as well as one in this process (reading what
// is waiting between frames).
//
//     proto::DatagramClient client;
//     ASSERT_TRUE(client.Connect(port));
//     ASSERT_TRUE(client.ReadUntil([&] { return client.signon == SIGNON_INGAME; }, 30));
#pragma once

#include <cstdint>
#include <functional>

#include "kit/kit.h"
#include "support/game_client.h"

namespace proto {

class DatagramClient : public GameClient {
public:
    DatagramClient();
    ~DatagramClient() override;

    // Asks the server at 127.0.0.1:port for a connection, again every half second until it
    // answers or the seconds run out; true when it accepted. The server reads requests in
    // its frames, so a server of this process needs them run meanwhile: frame is called
    // after each request.
    bool Connect(int port, double seconds = 10, const std::function<void()>& frame = {});
    // Takes what arrived, waiting up to the seconds for the first packet (0: only what is
    // waiting), and sends the queued commands when the connection can take them.
    void Receive(double seconds = 0);
    // Receives until done() holds or the seconds run out; whether it held.
    bool ReadUntil(const std::function<bool()>& done, double seconds);

    int connection_port = 0;  // the server's socket of this connection

protected:
    bool CanSendReliable() override;
    void SendReliable(const sizebuf& message) override;
    void SendUnreliable(const sizebuf& message) override;

private:
    void Send(int port, const kit::Bytes& packet);
    // One packet from the connection's port; false when none came within the seconds.
    bool Read(kit::Bytes* packet, int* from_port, double seconds);
    void Handle(const kit::Bytes& packet);
    void ResendIfDue();

    int fd_ = -1;
    uint32_t send_sequence_ = 0, receive_sequence_ = 0, unreliable_sequence_ = 0;
    kit::Bytes unacknowledged_;  // the reliable message on its way, empty when none
    double sent_at_ = 0;
    kit::Bytes partial_;  // fragments of the reliable message being received
};

}  // namespace proto
