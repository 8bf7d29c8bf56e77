// Networking started on its own: a fresh heap with the command system, the client slots, a
// clock the test drives, and NET_Init. A fake driver can take the datagram driver's place in
// the table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net.h"
#include "support/lan.h"

// The clock behind Sys_GetTime: microseconds that move only when the test says so, or by a
// fixed step at every reading (for code that waits for time to pass).
namespace fake_clock {
extern uint64_t micros;
extern uint64_t step;  // added after every reading
}  // namespace fake_clock

// A driver for table entry 1 that records what it is asked and answers as told.
namespace fake_driver {
struct Server {
    std::string name, map, connect_text;
    int users, max_users;
};
extern std::vector<Server> servers;  // answer every search with these
extern int searches_sent;            // SearchHosts(1)
extern int searches_read;            // SearchHosts(0)
extern std::vector<double> send_times;  // the clock at each SearchHosts(1)
extern std::vector<std::string> connect_texts;
extern int accept_connects;  // 1: Connect takes a record from the pool
extern int closes, shutdowns;
extern std::vector<int> listens;
extern int can_send;     // what CanSend answers
extern int get_message;  // what GetMessage answers
extern int get_messages; // calls of GetMessage
NetDriver Make();
}  // namespace fake_driver

class Net : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program arguments (argument 0 is added), then the slots and NET_Init. With a fake
    // driver, table entry 1 is replaced first.
    void Start(std::vector<std::string> arguments = {}, bool with_fake_driver = false);
    // "connect local" and the server's accept: the pair of loopback records.
    void ConnectLoopback();
    // The in-memory LAN (kit/fake_lan.h), emptied, as LAN driver 0 for the next Start.
    void UseFakeLan();
    // Sys_GetTime on the system's clock again (for exchanges with another process).
    static void UseRealClock();

    LanDrivers lan_;  // off unless a test installs one

    std::vector<std::string> args_;
    std::vector<const char*> argv_;
};

// A message of `length` bytes, each its position modulo 251.
struct TestMessage {
    explicit TestMessage(int length, int seed = 0);
    uint8_t data[NET_MAX_MESSAGE + 16];
    sizebuf buf;
};

// The bytes NetReceiveBuffer holds.
std::vector<uint8_t> Received();
