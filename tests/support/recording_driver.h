// A net driver for table entry 1 that keeps every message a connection of its own is asked
// to send and answers as the test says: for server tests that read what each slot was sent,
// and for client tests whose server is a script of messages.
//
//     RecordingDriver driver;                   // installed until it goes out of scope
//     slot->connection->driver = RecordingDriver::kEntry;
//     SV_SendAllClients();
//     auto got = proto::Decode(driver.Unreliable(slot->connection).back());
//     driver.Deliver(slot->connection, bytes);  // what that connection reads next
#pragma once

#include <cstdint>
#include <vector>

#include "net/net.h"

class RecordingDriver {
public:
    static constexpr int kEntry = 1;

    struct Sent {
        const ksocket* sock;
        bool reliable;
        std::vector<uint8_t> bytes;
    };
    static inline std::vector<Sent> sent;
    static inline int reliable_result = 1;    // what SendMessage answers
    static inline int unreliable_result = 1;  // what SendUnreliable answers
    static inline int can_send = 1;           // what CanSend answers

    // What a connection receives: each GetMessage hands out the oldest message queued for
    // it (kind 1 reliable, 2 unreliable; -1 answers an error without a message), then 0.
    struct Incoming {
        const ksocket* sock;
        int kind;
        std::vector<uint8_t> bytes;
    };
    static inline std::vector<Incoming> incoming;
    static void Deliver(const ksocket* sock, const std::vector<uint8_t>& bytes, int kind = 1);

    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    // What one connection was sent, oldest first.
    static std::vector<std::vector<uint8_t>> Reliable(const ksocket* sock);
    static std::vector<std::vector<uint8_t>> Unreliable(const ksocket* sock);

private:
    NetDriver saved_;
};
