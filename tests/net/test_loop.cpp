// The loopback driver: the record queue, reliable blocking, the connect text, the full
// queue, closing, the local search and the dedicated server.
#include "net/net_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "net_fixture.h"
#include "server/server.h"
#include "support/console_capture.h"

using Loop = Net;

TEST_F(Loop, ConnectMakesAPairOfPeersTheServerAcceptsOnce)
{
    Start();
    EXPECT_EQ(net_drivers[0].initialized, 1);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);  // nobody connected yet
    ConnectLoopback();
    EXPECT_STREQ(loop_client->address_text, "localhost");
    EXPECT_STREQ(loop_server->address_text, "LOCAL");
    EXPECT_EQ(loop_client->peer, loop_server);
    EXPECT_EQ(loop_server->peer, loop_client);
    EXPECT_EQ(loop_client->driver, 0);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);  // accepted once

    // Connecting again reuses the pair and empties its queues.
    TestMessage m(10);
    ASSERT_EQ(NET_SendUnreliable(loop_client, &m.buf), 1);
    ksocket* client = loop_client;
    EXPECT_EQ(NET_ConnectToHost("local"), client);
    EXPECT_EQ(loop_server->receive_length, 0);
    EXPECT_EQ(NET_AcceptConnection(), loop_server);
}

TEST_F(Loop, RecordsTakeTheirLengthAndHeaderRoundedUpToFour)
{
    Start();
    ConnectLoopback();
    struct Case {
        int length, queued;
    } cases[] = {{0, 4}, {1, 8}, {3, 8}, {4, 8}, {5, 12}};
    for (const Case& c : cases) {
        TestMessage m(c.length, c.length);
        ASSERT_EQ(NET_SendUnreliable(loop_client, &m.buf), 1);
        EXPECT_EQ(loop_server->receive_length, c.queued) << c.length;
        const uint8_t* record = loop_server->receive_buffer;
        EXPECT_EQ(record[0], 2);
        EXPECT_EQ(record[1] | record[2] << 8, c.length);

        EXPECT_EQ(NET_GetMessage(loop_server), 2) << c.length;
        EXPECT_EQ(Received(), std::vector<uint8_t>(m.data, m.data + c.length)) << c.length;
        EXPECT_EQ(loop_server->receive_length, 0);
    }
    EXPECT_EQ(NET_GetMessage(loop_server), 0);
}

TEST_F(Loop, RecordsComeOutInOrderWithTheirKinds)
{
    Start();
    ConnectLoopback();
    TestMessage a(3, 1), b(9, 2), c(1, 3);
    ASSERT_EQ(NET_SendUnreliable(loop_server, &a.buf), 1);
    ASSERT_EQ(NET_SendMessage(loop_server, &b.buf), 1);
    ASSERT_EQ(NET_SendUnreliable(loop_server, &c.buf), 1);
    EXPECT_EQ(loop_client->receive_length, 8 + 16 + 8);

    EXPECT_EQ(NET_GetMessage(loop_client), 2);
    EXPECT_EQ(Received(), std::vector<uint8_t>(a.data, a.data + 3));
    EXPECT_EQ(NET_GetMessage(loop_client), 1);
    EXPECT_EQ(Received(), std::vector<uint8_t>(b.data, b.data + 9));
    EXPECT_EQ(NET_GetMessage(loop_client), 2);
    EXPECT_EQ(Received(), std::vector<uint8_t>(c.data, c.data + 1));
    EXPECT_EQ(NET_GetMessage(loop_client), 0);
}

TEST_F(Loop, UnreliableRecordEndingAtTheQueueEndIsQueuedOneByteMoreIsDropped)
{
    Start();
    ConnectLoopback();
    TestMessage first(100);  // 104 bytes of queue
    for (int extra = 0; extra <= 1; extra++) {
        ASSERT_EQ(NET_SendUnreliable(loop_client, &first.buf), 1);
        TestMessage rest(NET_MAX_MESSAGE - 104 - 4 + extra);
        EXPECT_EQ(NET_SendUnreliable(loop_client, &rest.buf), extra ? 0 : 1) << extra;
        EXPECT_EQ(loop_server->receive_length, extra ? 104 : NET_MAX_MESSAGE) << extra;
        while (NET_GetMessage(loop_server) > 0) {
        }
    }
    // The largest record on an empty queue.
    TestMessage whole(NET_MAX_MESSAGE - 4);
    EXPECT_EQ(NET_SendUnreliable(loop_client, &whole.buf), 1);
    EXPECT_EQ(NET_GetMessage(loop_server), 2);
    EXPECT_EQ(Received(), std::vector<uint8_t>(whole.data, whole.data + NET_MAX_MESSAGE - 4));
}

TEST_F(Loop, AReliableSendBlocksUntilThePeerHasReadIt)
{
    Start();
    ConnectLoopback();
    TestMessage reliable(20), unreliable(7);
    EXPECT_EQ(NET_CanSend(loop_client), 1);
    ASSERT_EQ(NET_SendMessage(loop_client, &reliable.buf), 1);
    EXPECT_EQ(NET_CanSend(loop_client), 0);

    // Unreliable records either way do not change it.
    ASSERT_EQ(NET_SendUnreliable(loop_client, &unreliable.buf), 1);
    EXPECT_EQ(NET_CanSend(loop_client), 0);
    ASSERT_EQ(NET_SendUnreliable(loop_server, &unreliable.buf), 1);
    EXPECT_EQ(NET_GetMessage(loop_client), 2);
    EXPECT_EQ(NET_CanSend(loop_client), 0);

    // The server reads the reliable record: that is its acknowledgement.
    EXPECT_EQ(NET_GetMessage(loop_server), 1);
    EXPECT_EQ(NET_CanSend(loop_client), 1);
    EXPECT_EQ(NET_GetMessage(loop_server), 2);
    EXPECT_EQ(NET_CanSend(loop_client), 1);
}

TEST_F(Loop, OnlyTheExactTextLocalConnects)
{
    Start();
    for (const char* text : {"Local", "LOCAL", "localhost", ""})
        EXPECT_EQ(Loop_Connect(text), nullptr) << text;
    EXPECT_EQ(loop_client, nullptr);
    EXPECT_EQ(loop_connect_pending, 0);
    EXPECT_NE(Loop_Connect("local"), nullptr);
}

// A full queue: unreliable records nobody read give way to a reliable one, oldest first.
TEST_F(Loop, AReliableMessageDropsTheOldestUnreliableRecordsToFit)
{
    Start();
    ConnectLoopback();
    // Four unreliable records of 2048 bytes fill the queue.
    TestMessage u0(2044, 0), u1(2044, 1), u2(2044, 2), u3(2044, 3);
    for (TestMessage* u : {&u0, &u1, &u2, &u3})
        ASSERT_EQ(NET_SendUnreliable(loop_client, &u->buf), 1);
    ASSERT_EQ(loop_server->receive_length, NET_MAX_MESSAGE);

    TestMessage reliable(3000, 9);  // needs the room of two of them
    EXPECT_EQ(NET_SendMessage(loop_client, &reliable.buf), 1);
    EXPECT_EQ(NET_CanSend(loop_client), 0);
    EXPECT_EQ(loop_server->receive_length, 2 * 2048 + 3004);

    EXPECT_EQ(NET_GetMessage(loop_server), 2);
    EXPECT_EQ(Received(), std::vector<uint8_t>(u2.data, u2.data + 2044));
    EXPECT_EQ(NET_GetMessage(loop_server), 2);
    EXPECT_EQ(Received(), std::vector<uint8_t>(u3.data, u3.data + 2044));
    EXPECT_EQ(NET_GetMessage(loop_server), 1);
    EXPECT_EQ(Received(), std::vector<uint8_t>(reliable.data, reliable.data + 3000));
    EXPECT_EQ(NET_GetMessage(loop_server), 0);
}

TEST_F(Loop, ReliableRecordsAreKeptWhenUnreliableOnesMakeRoom)
{
    Start();
    ConnectLoopback();
    TestMessage r0(4000, 0), u(2000, 1), r1(4000, 2);
    ASSERT_EQ(NET_SendMessage(loop_client, &r0.buf), 1);
    ASSERT_EQ(NET_SendUnreliable(loop_client, &u.buf), 1);
    // The sender does not wait for the first one to be read: only the unreliable record
    // between them can go.
    EXPECT_EQ(NET_SendMessage(loop_client, &r1.buf), 1);
    EXPECT_EQ(NET_GetMessage(loop_server), 1);
    EXPECT_EQ(Received(), std::vector<uint8_t>(r0.data, r0.data + 4000));
    EXPECT_EQ(NET_GetMessage(loop_server), 1);
    EXPECT_EQ(Received(), std::vector<uint8_t>(r1.data, r1.data + 4000));
    EXPECT_EQ(NET_GetMessage(loop_server), 0);
}

TEST_F(Loop, AReliableMessageThatCannotFitIsRefusedNotFatal)
{
    Start();
    ConnectLoopback();
    // Larger than an empty queue holds.
    TestMessage huge(NET_MAX_MESSAGE - 3);
    std::string out = CaptureConsole([&] { EXPECT_EQ(NET_SendMessage(loop_client, &huge.buf), -1); });
    EXPECT_EQ(out, "Loop_SendMessage: overflow\n");
    EXPECT_EQ(loop_server->receive_length, 0);
    EXPECT_EQ(NET_CanSend(loop_client), 1);

    // Reliable records only, and no room left beside them.
    TestMessage r(5000), again(4000);
    ASSERT_EQ(NET_SendMessage(loop_client, &r.buf), 1);
    out = CaptureConsole([&] { EXPECT_EQ(NET_SendMessage(loop_client, &again.buf), -1); });
    EXPECT_EQ(out, "Loop_SendMessage: overflow\n");
    EXPECT_EQ(loop_server->receive_length, 5004);
}

TEST_F(Loop, ClosingOneEndLeavesTheOtherWithoutAPeer)
{
    Start();
    ConnectLoopback();
    ksocket* server = loop_server;
    TestMessage m(8);
    ASSERT_EQ(NET_SendUnreliable(server, &m.buf), 1);
    NET_CloseKSocket(loop_client);
    EXPECT_EQ(loop_client, nullptr);

    EXPECT_EQ(server->peer, nullptr);
    EXPECT_EQ(NET_SendMessage(server, &m.buf), -1);
    EXPECT_EQ(NET_SendUnreliable(server, &m.buf), -1);
    EXPECT_EQ(NET_CanSend(server), 0);
    EXPECT_EQ(NET_GetMessage(server), 0);

    NET_CloseKSocket(server);
    EXPECT_EQ(loop_server, nullptr);
    EXPECT_EQ(server->disconnected, 1);
}

// A connect the server has not accepted yet whose client end is closed, and a connect that
// found no free record: the server's accept must still be safe.
TEST_F(Loop, AcceptAfterAnIncompleteConnectIsSafe)
{
    Start();
    ASSERT_NE(NET_ConnectToHost("local"), nullptr);
    NET_CloseKSocket(loop_client);
    EXPECT_EQ(NET_AcceptConnection(), loop_server);
    TestMessage m(4);
    EXPECT_EQ(NET_SendMessage(loop_server, &m.buf), -1);
    NET_CloseKSocket(loop_server);

    // The server is full: no record for either end.
    net_active_count = server_session.maxclients;
    std::string out = CaptureConsole([] { EXPECT_EQ(NET_ConnectToHost("local"), nullptr); });
    EXPECT_NE(out.find("Loop_Connect: no ksocket available\n"), std::string::npos);
    EXPECT_EQ(loop_client, nullptr);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);
}

TEST_F(Loop, SearchListsTheLocalServerOnlyWhileOneRuns)
{
    Start();
    net_current_driver = 0;  // as the search's loop over the drivers sets it
    Loop_SearchHosts(1);
    EXPECT_EQ(host_cache_used, 0);

    server_state.active = 1;
    server_session.maxclients = 4;
    net_active_count = 2;
    Loop_SearchHosts(1);
    ASSERT_EQ(host_cache_used, 1);
    EXPECT_STREQ(host_cache[0].name, "local");
    EXPECT_STREQ(host_cache[0].map, SV_LocalMapName());
    EXPECT_STREQ(host_cache[0].connect_text, "local");
    EXPECT_EQ(host_cache[0].users, 2);
    EXPECT_EQ(host_cache[0].max_users, 4);
    EXPECT_EQ(host_cache[0].driver, 0);

    // A server name of its own, cut to the field.
    Cvar_Set("hostname", "a very long server name");
    Loop_SearchHosts(0);
    EXPECT_EQ(host_cache_used, 1);
    EXPECT_STREQ(host_cache[0].name, "a very long ser");
}

TEST_F(Loop, DedicatedServerHasNoLoopback)
{
    Start({"-dedicated", "4"});
    EXPECT_EQ(client_session.state, 0);
    EXPECT_EQ(net_drivers[0].initialized, 0);
    EXPECT_EQ(net_listening, 1);
    EXPECT_EQ(net_socket_count, 8);  // the slots only: no local client

    server_state.active = 1;
    EXPECT_EQ(NET_ConnectToHost("local"), nullptr);
    EXPECT_EQ(loop_client, nullptr);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);

    fake_clock::step = 10000;
    std::string out = CaptureConsole(NET_Slist_f);
    for (int i = 0; i < 1000 && search_running; i++)
        out += CaptureConsole(NET_RunPollQueue);
    EXPECT_EQ(search_running, 0);
    EXPECT_EQ(host_cache_used, 0);
    EXPECT_NE(out.find("No Kovra servers found.\n\n"), std::string::npos);
}
