// The connection interface: start-up, the record pool, the poll queue, the server search,
// connecting, the message operations, the broadcast to every client, the commands and
// shutdown.
#include "net/net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "net/net_loop.h"
#include "net_fixture.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/fatal.h"

namespace {

// Walks the pool by its next links and checks on the way that each record is marked disconnected.
// The check is an EXPECT, so a bad record is reported and the walk still ends with the full count.
int FreeCount()
{
    int n = 0;
    for (ksocket* s = net_free_sockets; s; s = s->next, n++)
        EXPECT_EQ(s->disconnected, 1);
    return n;
}

// The counterpart of FreeCount for records in use, where disconnected has to be 0. A record
// belongs to one list at a time, so the flag has to agree with the list it is found on.
int ActiveCount()
{
    int n = 0;
    for (ksocket* s = net_active_sockets; s; s = s->next, n++)
        EXPECT_EQ(s->disconnected, 0);
    return n;
}

// Text that a command has put in the command buffer but that has not been run yet. The length
// comes from cursize, so no terminating zero is needed in the buffer.
std::string Queued()
{
    return std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize);
}

// A record of the fake driver (table entry 1), as its Connect or Accept would take it.
ksocket* FakeRecord()
{
    // NET_AllocKSocket marks the new record with the current driver, so the index has to be set
    // before the call. It goes back to 0 afterwards so that later code does not run as driver 1.
    // The result is null when no record can be had.
    net_current_driver = 1;
    ksocket* sock = NET_AllocKSocket();
    net_current_driver = 0;
    return sock;
}

// Runs a whole search; the clock moves 1 ms at every reading.
std::string RunSearch()
{
    // Time passes just by being read: 1000 microseconds a reading. The waits inside the search
    // therefore run out without real sleeping.
    fake_clock::step = 1000;
    std::string out = CaptureConsole(NET_Slist_f);
    // The bound keeps a search that does not finish from hanging the test. The check of
    // search_running after the loop tells a finished search from one that used up all its turns.
    for (int i = 0; i < 100000 && search_running; i++)
        out += CaptureConsole(NET_RunPollQueue);
    EXPECT_EQ(search_running, 0);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up

TEST_F(Net, InitMakesThePoolTheCvarsAndTheCommandsAndStartsTheDrivers)
{
    Start({}, true);
    EXPECT_EQ(net_socket_count, 9);  // eight slots and the local client's end
    EXPECT_EQ(FreeCount(), 9);
    EXPECT_EQ(net_active_sockets, nullptr);
    // With no network socket taken yet, each record holds -1. Allocation puts the same value back
    // when a record is reused.
    for (ksocket* s = net_free_sockets; s; s = s->next)
        EXPECT_EQ(s->lan_socket, -1);
    EXPECT_EQ(NetReceiveBuffer.maxsize, NET_MAX_MESSAGE);
    EXPECT_EQ(NetReceiveBuffer.allowoverflow, 0);

    struct Var {
        const char* name;
        const char* value;
        int archive;
    } vars[] = {
        {"net_messagetimeout", "300", 0},   {"hostname", "UNNAMED", 0},
        {"_config_com_port", "0x3f8", 1},   {"_config_com_irq", "4", 1},
        {"_config_com_baud", "57600", 1},   {"_config_com_modem", "1", 1},
        {"_config_modem_dialtype", "T", 1}, {"_config_modem_clear", "ATZ", 1},
        {"_config_modem_init", "", 1},      {"_config_modem_hangup", "AT H", 1},
    };
    for (const Var& v : vars) {
        // The assertion stops the test here if the variable is missing, because the next two
        // checks read through the pointer.
        CvarRecord* var = Cvar_Find(v.name);
        ASSERT_NE(var, nullptr) << v.name;
        EXPECT_STREQ(var->string, v.value) << v.name;
        EXPECT_EQ(var->archive, v.archive) << v.name;
    }
    for (const char* command : {"slist", "listen", "maxplayers", "port"})
        EXPECT_TRUE(Cmd_IsCommand(command)) << command;

    EXPECT_EQ(net_drivers[0].initialized, 1);
    EXPECT_EQ(net_drivers[0].control_socket, 0);
    EXPECT_EQ(net_drivers[1].initialized, 1);
    // The two drivers end up with different control sockets, 0 and 7, so a value stored in the
    // wrong table entry would show.
    EXPECT_EQ(net_drivers[1].control_socket, 7);
    EXPECT_EQ(net_listening, 0);
    // The fake driver notes each Listen call it gets. Starting without the listen option must not
    // make one, not even to say 0.
    EXPECT_TRUE(fake_driver::listens.empty());
    EXPECT_EQ(net_port, 26000);
}

// The datagram driver starts whether or not a LAN driver under it does; -nolan keeps it
// off, with only its statistics command.
TEST_F(Net, TheDatagramDriverStartsUnlessNoLanIsGiven)
{
    // Without the second argument, table entry 1 is the real datagram driver and not the fake one,
    // as the name check below shows.
    Start();
    EXPECT_STREQ(net_drivers[0].name, "Loopback");
    EXPECT_STREQ(net_drivers[1].name, "Datagram");
    EXPECT_EQ(net_drivers[1].initialized, 1);
    for (const char* command : {"net_stats", "test", "test2"})
        EXPECT_TRUE(Cmd_IsCommand(command)) << command;

    // A second Start begins from nothing: the commands test and test2 registered by the first one
    // must be gone, or the two EXPECT_FALSE checks below would fail.
    Start({"-nolan"});
    EXPECT_EQ(net_drivers[1].initialized, 0);
    EXPECT_TRUE(Cmd_IsCommand("net_stats"));
    EXPECT_FALSE(Cmd_IsCommand("test"));
    EXPECT_FALSE(Cmd_IsCommand("test2"));
}

TEST_F(Net, ListenOptionStartsEveryDriverListening)
{
    Start({"-listen", "4"}, true);
    EXPECT_EQ(net_listening, 1);
    // One entry with the value 1: the driver is told once, during start-up.
    EXPECT_EQ(fake_driver::listens, std::vector<int>{1});
}

TEST_F(Net, PortOptions)
{
    const char* bad = "Bad value, must be between 1 and 65534\n";
    // A refused value leaves the default of 26000 in place and prints the message, while 1 and
    // 65534 are the outermost values that pass.
    struct Case {
        std::vector<std::string> args;
        int port;
        const char* printed;
    } cases[] = {
        {{}, 26000, ""},
        {{"-port", "27001"}, 27001, ""},
        {{"-udpport", "27002"}, 27002, ""},
        {{"-ipxport", "27003"}, 27003, ""},
        {{"-ipxport", "3", "-udpport", "2", "-port", "1"}, 1, ""},  // -port is looked at first
        {{"-udpport", "2", "-ipxport", "3"}, 2, ""},
        {{"-port", "65534"}, 65534, ""},
        {{"-port", "abc"}, 26000, bad},  // refused as the port command refuses it
        {{"-port", "0"}, 26000, bad},
        {{"-port", "65535"}, 26000, bad},
        {{"-port", "-5"}, 26000, bad},
    };
    for (const Case& c : cases) {
        // Start runs inside the capture because the options are read during start-up, and that is
        // when a refusal is printed.
        std::string out = CaptureConsole([&] { Start(c.args); });
        // The label is built from the first two arguments, so a case has to have either none or at
        // least two. For example {"-port", "0"} is reported as "-port 0".
        std::string what = c.args.empty() ? "(none)" : c.args[0] + " " + c.args[1];
        // The default port and the port in use are set together. A difference between them here
        // would mean that an option reached just one of the two.
        EXPECT_EQ(net_default_port, c.port) << what;
        EXPECT_EQ(net_port, c.port) << what;
        EXPECT_EQ(out, c.printed) << what;
    }
}

TEST_F(Net, PortOptionWithoutANumberIsFatal)
{
    // The option stands last, so no number can follow it. The expected text names -port for each
    // of the three options.
    for (const char* option : {"-port", "-udpport", "-ipxport"})
        EXPECT_FATAL(Start({"-listen", option}), "NET_Init: you must specify a number after -port");
}

// ---------------------------------------------------------------------------------------
// The record pool

TEST_F(Net, AllocTakesAFreshRecordToTheHeadOfTheActiveList)
{
    Start({"-listen", "3"}, true);
    // Moves the clock on by 2.5 s before the first record is taken, so the times checked below are
    // later than start-up.
    fake_clock::micros += 2500000;
    NET_UpdateTime();
    ksocket* a = FakeRecord();
    ASSERT_NE(a, nullptr);
    // Everything a record held before is reset.
    a->lan_socket = 5;
    // Values a fresh record cannot have. If allocation left one of these fields alone, the checks
    // on b would find the old 5, 7 or 9.
    a->send_length = 7;
    a->receive_sequence = 9;
    NET_CloseKSocket(a);
    ksocket* b = FakeRecord();
    // The record closed last is the first to be handed out again. The test depends on this: with
    // another record the checks below would not show that the changed fields were reset, so it
    // stops here if they differ.
    ASSERT_EQ(b, a);
    EXPECT_EQ(b->disconnected, 0);
    EXPECT_EQ(b->driver, 1);
    EXPECT_EQ(b->lan_socket, -1);
    EXPECT_EQ(b->peer, nullptr);
    EXPECT_EQ(b->can_send, 1);
    EXPECT_EQ(b->send_next, 0);
    EXPECT_EQ(b->send_length, 0);
    EXPECT_EQ(b->receive_sequence, 0u);
    EXPECT_EQ(b->connect_time, net_clock);
    EXPECT_EQ(b->last_message_time, net_clock);
    EXPECT_STREQ(b->address_text, "UNSET ADDRESS");
    EXPECT_EQ(net_active_sockets, b);

    ksocket* c = FakeRecord();
    EXPECT_EQ(net_active_sockets, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(ActiveCount(), 2);
    // Three allocations and one close leave two records active, and 9 - 2 = 7 in the pool.
    EXPECT_EQ(FreeCount(), 7);
}

TEST_F(Net, AllocGivesNothingOnceTheServerIsFullOrThePoolEmpty)
{
    Start({"-listen", "3"}, true);
    // The count is set by hand to the limit of 3. The request is refused although the pool still
    // has all its records, so the client limit is tested apart from the pool.
    net_active_count = 3;
    EXPECT_EQ(FakeRecord(), nullptr);
    net_active_count = 0;
    // The limit has to be above the number of records, here 16 against 9, so that the pool runs
    // out first and the last request fails for that reason.
    server_session.maxclients = 16;
    for (int i = 0; i < net_socket_count; i++)
        ASSERT_NE(FakeRecord(), nullptr) << i;
    EXPECT_EQ(FakeRecord(), nullptr);
}

TEST_F(Net, FreeingARecordThatIsNotActiveIsFatal)
{
    Start();
    // The head of the pool is a genuine record, but it is not on the active list. Freeing it would
    // link it into the pool a second time, so this stops the program instead of returning an
    // error.
    EXPECT_FATAL(NET_FreeKSocket(net_free_sockets), "NET_FreeKSocket: not active\n");
}

// ---------------------------------------------------------------------------------------
// The poll queue

namespace {
// Kept outside the test because the callback is a plain function and cannot capture a local. The
// test clears it before use, so that a repeated run starts empty.
std::vector<int> poll_order;
// The argument carries a small number in place of an address. Going through intptr_t keeps the
// conversion between pointer and integer well defined in width.
void RecordPoll(void* argument) { poll_order.push_back((int)(intptr_t)argument); }
}  // namespace

TEST_F(Net, PollsRunInTimeOrderAndThoseDueTogetherNewestFirst)
{
    Start();
    poll_order.clear();
    // The queue links the caller's own entries and makes no copies, so the array has to outlive
    // them. The last check of the test, an empty queue, also means that no pointer to this local
    // array stays behind.
    NetPollEntry entries[4];
    for (int i = 0; i < 4; i++)
        entries[i] = {nullptr, 0, RecordPoll, (void*)(intptr_t)i};
    // The times are seconds from now, not points on the clock. The four entries are due at 1.0,
    // 0.5, 1.0 and 2.0 s after this moment.
    NET_SchedulePoll(&entries[0], 1.0);
    NET_SchedulePoll(&entries[1], 0.5);
    NET_SchedulePoll(&entries[2], 1.0);
    NET_SchedulePoll(&entries[3], 2.0);

    // 0.4 s have passed and the earliest entry is due at 0.5 s, so nothing may run yet.
    fake_clock::micros += 400000;
    NET_RunPollQueue();
    EXPECT_TRUE(poll_order.empty());
    fake_clock::micros += 600000;  // exactly the due time of two of them
    NET_RunPollQueue();
    // Entry 1 was due at 0.5 s and comes first. Entries 0 and 2 share 1.0 s, and 2 was put in
    // front of the equal one already queued. Entry 3 has to wait for 2.0 s.
    EXPECT_EQ(poll_order, (std::vector<int>{1, 2, 0}));
    fake_clock::micros += 1000000;
    NET_RunPollQueue();
    EXPECT_EQ(poll_order, (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(net_poll_queue, nullptr);
}

// ---------------------------------------------------------------------------------------
// Found servers

TEST_F(Net, HostNamesAreCutToTheFieldAndMadeUnique)
{
    Start();
    // A clash is found without regard to case. A name ending in 0 to 8 has its last character
    // raised by one; any other gets a 0 added if there is room. So "BASE" meets "base" and becomes
    // "BASE0", meets "base0" and becomes "BASE1", and "arena9" becomes "arena90". A name that
    // fills all 15 characters has no room, so its last character is raised whatever it is: a to b,
    // 9 to the colon after it.
    struct Case {
        std::vector<const char*> names;
        std::vector<const char*> listed;
    } cases[] = {
        {{"base", "base", "BASE"}, {"base", "base0", "BASE1"}},
        {{"arena9", "arena9"}, {"arena9", "arena90"}},
        {{"arena8", "arena8"}, {"arena8", "arena9"}},
        // Cut first, then made unique inside the field.
        {{"a server with a long name", "a server with a long name"},
         {"a server with a", "a server with b"}},
        {{"fifteen chars 9", "fifteen chars 9"}, {"fifteen chars 9", "fifteen chars :"}},
        {{"", ""}, {"", "0"}},
    };
    for (const Case& c : cases) {
        // Empties the list, so the names of one case cannot clash with those of the case before.
        host_cache_used = 0;
        // The old count is passed as the index, but the count has already gone up when the
        // function runs. It must therefore not take the new entry for a clash with itself.
        for (const char* name : c.names)
            NET_SetHostCacheName(host_cache_used++, name);
        for (size_t i = 0; i < c.listed.size(); i++)
            EXPECT_STREQ(host_cache[i].name, c.listed[i]) << c.names[0] << " " << i;
    }
}

TEST_F(Net, SearchPrintsEveryServerOnceAndTheEndLine)
{
    Start({}, true);
    // The second server has a name and a map longer than the 15 characters of their columns. The
    // third has a maximum of 0 users, which leaves the users column blank.
    fake_driver::servers = {{"arena", "dm3", "10.0.0.2:26000", 3, 8},
                            {"a much longer server name", "a much longer map name", "10.0.0.3", 1, 4},
                            {"nolimit", "e1m1", "10.0.0.4", 0, 0}};
    std::string out = RunSearch();
    EXPECT_EQ(out,
              "Looking for Kovra servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "arena           dm3              3/ 8\n"
              "a much longer s a much longer m  1/ 4\n"
              "nolimit         e1m1           \n"
              "== end list ==\n\n");
    EXPECT_EQ(host_cache_used, 3);
    EXPECT_STREQ(host_cache[1].map, "a much longer m");

    // The broadcast goes out at once and 0.75 s later; replies are read until 1.5 s.
    ASSERT_EQ(fake_driver::send_times.size(), 2u);
    // The tolerance is needed because each reading moves the clock by 1 ms, so the second
    // broadcast goes out a few readings after it is due.
    EXPECT_NEAR(fake_driver::send_times[1] - fake_driver::send_times[0], 0.75, 0.005);
    // 14 or 15 reads within 1.5 s come to about one read every 0.1 s. The exact number depends on
    // how many clock readings fall between two polls.
    EXPECT_GE(fake_driver::searches_read, 14);
    EXPECT_LE(fake_driver::searches_read, 15);
    EXPECT_EQ(search_local, 1);

    // None of the three servers from the first search may appear again, so a new search has to
    // begin with an empty list.
    fake_driver::servers.clear();
    EXPECT_EQ(RunSearch(),
              "Looking for Kovra servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "No Kovra servers found.\n\n");
}

TEST_F(Net, ASearchWhileOneRunsDoesNothing)
{
    Start({}, true);
    NET_Slist_f();
    // The poll queue has not been run, so the first search is still going. The second command
    // returns before it prints even the heading.
    EXPECT_EQ(CaptureConsole(NET_Slist_f), "");
    EXPECT_EQ(search_running, 1);
}

// The local server is listed by the loopback; servers found on the network beside it stay
// in the list for the whole search.
TEST_F(Net, TheLocalServerAndNetworkServersAreListedTogether)
{
    Start({"-listen", "4"}, true);
    // Set by hand, since no map is loaded here. The loopback lists a local server just while this
    // flag is set.
    server_state.active = 1;
    // The same name as the first network server, to force a clash between entries that come from
    // two different drivers.
    Cvar_Set("hostname", "myserver");
    fake_driver::servers = {{"myserver", "e1m2", "10.0.0.9", 1, 8}, {"other", "e1m3", "10.0.0.7", 2, 8}};
    std::string out = RunSearch();
    ASSERT_EQ(host_cache_used, 3);
    // The loopback is the first driver in the table, so its entry is made first and keeps the
    // name. The network server of the same name is the one that changes.
    EXPECT_STREQ(host_cache[0].name, "myserver");
    EXPECT_STREQ(host_cache[0].connect_text, "local");
    EXPECT_STREQ(host_cache[1].name, "myserver0");  // made unique beside the local one
    EXPECT_STREQ(host_cache[2].name, "other");
    EXPECT_NE(out.find("myserver0"), std::string::npos);
    EXPECT_NE(out.find("other"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Connecting

TEST_F(Net, ConnectToHostChoosesWhatToAskAndWhom)
{
    struct Case {
        const char* what;
        const char* host;             // null: no name given
        std::vector<fake_driver::Server> servers;  // answer the search
        bool listed_before;           // the servers are in the list already (no search)
        bool accept;                  // the fake driver's Connect succeeds
        std::vector<std::string> asked;  // what the fake driver's Connect was given
        bool connected;
        int searches;
    } cases[] = {
        {"no name, none found", nullptr, {}, false, true, {}, false, 1},
        {"no name, one found", nullptr, {{"arena", "dm3", "10.0.0.2", 1, 8}}, false, true,
         {"10.0.0.2"}, true, 1},
        {"no name, two found", nullptr,
         {{"arena", "dm3", "10.0.0.2", 1, 8}, {"base", "e1m1", "10.0.0.3", 1, 8}}, false,
         true, {}, false, 1},
        {"a listed name in another case", "ARENA",
         {{"base", "e1m1", "10.0.0.3", 1, 8}, {"arena", "dm3", "10.0.0.2", 1, 8}}, true, true,
         {"10.0.0.2"}, true, 0},
        {"a name found by the search", "Base", {{"base", "e1m1", "10.0.0.3", 1, 8}}, false,
         true, {"10.0.0.3"}, true, 1},
        {"an address nobody lists", "10.1.1.1", {{"base", "e1m1", "10.0.0.3", 1, 8}}, false,
         true, {"10.1.1.1"}, true, 1},
        {"an address that does not answer", "10.1.1.1", {}, false, false, {"10.1.1.1"},
         false, 1},
        {"local asks only the loopback", "local", {}, false, true, {}, true, 0},
        {"LOCAL asks only the loopback, which wants the exact text", "LOCAL", {}, false,
         true, {}, false, 0},
    };
    for (const Case& c : cases) {
        // Each case starts over. The calls noted by the fake driver are compared exactly below, so
        // nothing may be left from the case before.
        Start({}, true);
        server_state.active = 0;
        fake_driver::servers = c.servers;
        fake_driver::accept_connects = c.accept;
        // Fills the list by calling the driver's search directly. A list entry records the current
        // driver, which a later connect needs, so the index is set to 1 first. The argument 0
        // reads replies without sending a broadcast, and so the case can still expect that none
        // was sent.
        if (c.listed_before) {
            net_current_driver = 1;
            net_drivers[1].SearchHosts(0);
            fake_driver::searches_read = 0;
        }
        // 10 ms a reading. NET_ConnectToHost waits for its own search to end before it returns,
        // and the coarser step shortens that loop.
        fake_clock::step = 10000;
        ksocket* sock = nullptr;
        std::string out = CaptureConsole([&] { sock = NET_ConnectToHost(c.host); });
        EXPECT_EQ(sock != nullptr, c.connected) << c.what;
        EXPECT_EQ(fake_driver::connect_texts, c.asked) << c.what;
        // One search sends its broadcast twice, so the fake driver counts 2 for it.
        EXPECT_EQ(fake_driver::searches_sent, c.searches ? 2 : 0) << c.what;

        if (!c.host) {
            // A search without a name prints its list.
            EXPECT_EQ(out.rfind("Looking for Kovra servers...\n", 0), 0u) << c.what;
            if (c.connected) {
                EXPECT_NE(out.find("Connecting to...\narena @ 10.0.0.2\n\n"), std::string::npos)
                    << c.what;
            }
        } else if (!c.connected) {
            // A named connect that fails prints what the list holds.
            EXPECT_EQ(out.find("\nServer          Map             Users\n"), 0u) << c.what << out;
            EXPECT_NE(out.find("No Kovra servers found.\n\n"), std::string::npos) << c.what;
        } else {
            // The capture covers the whole call, the search included, so even a heading would fail
            // this.
            EXPECT_EQ(out, "") << c.what;  // a named search is silent
        }
        if (sock)
            NET_CloseKSocket(sock);
    }
}

TEST_F(Net, EmptyHostTextCountsAsNone)
{
    Start({}, true);
    fake_driver::servers = {{"arena", "dm3", "10.0.0.2", 1, 8}};
    fake_driver::accept_connects = 1;
    fake_clock::step = 10000;
    ksocket* sock = nullptr;
    std::string out = CaptureConsole([&] { sock = NET_ConnectToHost(""); });
    EXPECT_NE(sock, nullptr);
    // The search has to have run and its single result been used, as it is for a null name. The
    // empty text itself must not reach the driver.
    EXPECT_EQ(fake_driver::connect_texts, std::vector<std::string>{"10.0.0.2"});
}

TEST_F(Net, AcceptAsksTheOtherDriversOnlyWhileListening)
{
    Start({}, true);
    // A lambda that becomes a plain function pointer cannot capture, so the counter is static. It
    // is set to 0 in a statement of its own because a static is initialized once, and a repeated
    // run would otherwise go on from the old count.
    static int accepts;
    accepts = 0;
    net_drivers[1].AcceptConnection = [] { accepts++; return (ksocket*)nullptr; };
    EXPECT_EQ(NET_AcceptConnection(), nullptr);
    // Without listening the loop over the drivers skips this one. The loopback is still asked,
    // which is how a local client gets in while the server is closed to the network.
    EXPECT_EQ(accepts, 0);
    Cmd_ExecuteLine("listen 1", 1);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);
    EXPECT_EQ(accepts, 1);
}

// ---------------------------------------------------------------------------------------
// Messages

TEST_F(Net, ClosedAndMissingRecordsCannotCarryMessages)
{
    Start();
    TestMessage m(4);
    EXPECT_EQ(NET_GetMessage(nullptr), -1);
    EXPECT_EQ(NET_SendMessage(nullptr, &m.buf), -1);
    EXPECT_EQ(NET_SendUnreliable(nullptr, &m.buf), -1);
    EXPECT_EQ(NET_CanSend(nullptr), 0);
    // Has no result to check: the call must simply return.
    NET_CloseKSocket(nullptr);

    // A record in the pool has its disconnected flag set, so it stands in for one that a caller
    // kept after closing it.
    ksocket* closed = net_free_sockets;
    std::string out;
    out = CaptureConsole([&] { EXPECT_EQ(NET_GetMessage(closed), -1); });
    EXPECT_EQ(out, "NET_GetMessage: disconnected socket\n");
    out = CaptureConsole([&] { EXPECT_EQ(NET_SendMessage(closed, &m.buf), -1); });
    EXPECT_EQ(out, "NET_SendMessage: disconnected socket\n");
    out = CaptureConsole([&] { EXPECT_EQ(NET_SendUnreliable(closed, &m.buf), -1); });
    // The unreliable send prints the same text as the reliable one.
    EXPECT_EQ(out, "NET_SendMessage: disconnected socket\n");
    EXPECT_EQ(NET_CanSend(closed), 0);
    NET_CloseKSocket(closed);  // nothing: already in the pool
    // Had the second close linked the record in again, the walk would not come to the number of
    // records.
    EXPECT_EQ(FreeCount(), net_socket_count);
}

TEST_F(Net, DatagramMessagesAreCountedAndASilentConnectionTimesOut)
{
    Start({}, true);
    ksocket* sock = FakeRecord();
    TestMessage m(4);
    EXPECT_EQ(NET_SendMessage(sock, &m.buf), 1);
    EXPECT_EQ(NET_SendUnreliable(sock, &m.buf), 1);
    // What the fake driver's GetMessage returns: 1 for a reliable message, 2 for an unreliable one
    // and 0 for none. The first two have a counter each.
    fake_driver::get_message = 1;
    EXPECT_EQ(NET_GetMessage(sock), 1);
    fake_driver::get_message = 2;
    EXPECT_EQ(NET_GetMessage(sock), 2);
    EXPECT_EQ(net_messages_sent, 1);
    EXPECT_EQ(net_unreliable_messages_sent, 1);
    EXPECT_EQ(net_messages_received, 1);
    EXPECT_EQ(net_unreliable_messages_received, 1);

    fake_driver::get_message = 0;
    // 300 s is the default of net_messagetimeout, counted from the last message received. The
    // connection is dropped when the silence is longer than that, not when it is equal.
    fake_clock::micros += 300 * 1000000ull;  // exactly the time-out: still open
    EXPECT_EQ(NET_GetMessage(sock), 0);
    EXPECT_EQ(sock->disconnected, 0);
    fake_clock::micros += 1000;
    // One more millisecond passes the limit. The call that notices it closes the record through
    // its driver and returns -1 instead of 0, so the caller must not go on using the record.
    EXPECT_EQ(NET_GetMessage(sock), -1);
    EXPECT_EQ(sock->disconnected, 1);
    EXPECT_EQ(fake_driver::closes, 1);

    // Loopback messages are neither counted nor timed out.
    ConnectLoopback();
    EXPECT_EQ(NET_SendMessage(loop_client, &m.buf), 1);
    EXPECT_EQ(NET_GetMessage(loop_server), 1);
    fake_clock::micros += 1000 * 1000000ull;
    // 1000 s is far beyond the limit of 300, yet the result is 0 for no message and not -1.
    EXPECT_EQ(NET_GetMessage(loop_server), 0);
    EXPECT_EQ(net_messages_sent, 1);
    EXPECT_EQ(net_messages_received, 1);
}

// ---------------------------------------------------------------------------------------
// The broadcast to every client

TEST_F(Net, SendToAllWithoutDatagramClientsReturnsAtOnce)
{
    Start({"-listen", "4"}, true);
    ConnectLoopback();
    server_session.clients[0].active = 1;
    server_session.clients[0].connection = loop_server;
    server_session.clients[1].active = 0;  // a connection but not active: done
    server_session.clients[1].connection = FakeRecord();
    fake_clock::step = 1000;
    TestMessage m(3);
    const double start = Sys_GetTime();
    // The result is the number of clients still waiting when the call ends. The loopback client
    // gets its copy at once and the inactive one is passed over, so it is 0.
    EXPECT_EQ(NET_SendToAll(&m.buf, 5.0), 0);
    // At 1 ms a reading this allows fewer than 100 readings, well short of the 5 s that a wait
    // would take.
    EXPECT_LT(Sys_GetTime() - start, 0.1);
    EXPECT_EQ(fake_driver::get_messages, 0);
    // Kind 1 shows that the broadcast goes out as a reliable message.
    EXPECT_EQ(NET_GetMessage(loop_client), 1);  // the loopback client has it
    EXPECT_EQ(Received(), std::vector<uint8_t>(m.data, m.data + 3));
}

TEST_F(Net, SendToAllGivesUpOnAnUnresponsiveClientAfterTheSeconds)
{
    Start({"-listen", "4"}, true);
    ConnectLoopback();
    server_session.clients[0].active = 1;
    server_session.clients[0].connection = loop_server;
    // Slot 1 is left unused between the two clients, so the loop has to go over all the slots and
    // not stop at the first inactive one.
    server_session.clients[2].active = 1;
    server_session.clients[2].connection = FakeRecord();
    fake_driver::can_send = 0;  // never takes the message
    fake_clock::step = 1000;
    TestMessage m(3);
    const double start = Sys_GetTime();
    // The loopback client is served and the fake one is not, which leaves 1. The limit is checked
    // between rounds, so the wait ends a little after 2.0 s and not exactly on it.
    EXPECT_EQ(NET_SendToAll(&m.buf, 2.0), 1);
    const double waited = Sys_GetTime() - start;
    EXPECT_GT(waited, 2.0);
    EXPECT_LT(waited, 2.1);
    EXPECT_GT(fake_driver::get_messages, 0);  // it kept reading for acknowledgements
}

TEST_F(Net, SendToAllWaitsForADatagramClientToConfirm)
{
    Start({"-listen", "4"}, true);
    server_session.clients[1].active = 1;
    server_session.clients[1].connection = FakeRecord();
    // The same answer serves twice: first it says that the message may be sent, then that it has
    // been confirmed. The call finishes without reading from the connection.
    fake_driver::can_send = 1;
    fake_clock::step = 1000;
    TestMessage m(3);
    EXPECT_EQ(NET_SendToAll(&m.buf, 5.0), 0);
    EXPECT_EQ(fake_driver::get_messages, 0);
}

// ---------------------------------------------------------------------------------------
// Commands

TEST_F(Net, MaxPlayers)
{
    const char* refused = "maxplayers can not be changed while a server is running.\n";
    // The number is brought into the range 1 to 8 before anything else follows from it, so 99
    // becomes 8 with a notice and 0 becomes 1. One player turns listening and deathmatch off; more
    // turn listening on, and deathmatch too unless coop is set. A listen command is queued just
    // when the state has to change: "maxplayers 4" while already listening queues nothing.
    struct Case {
        const char* line;
        int listening, coop, running;
        int maxclients;
        const char* printed;
        const char* queued;
        const char* deathmatch;
    } cases[] = {
        {"maxplayers 0", 1, 0, 0, 1, "", "listen 0\n", "0"},
        {"maxplayers 1", 0, 0, 0, 1, "", "", "0"},
        {"maxplayers 99", 0, 0, 0, 8, "\"maxplayers\" set to \"8\"\n", "listen 1\n", "1"},
        {"maxplayers 4", 1, 0, 0, 4, "", "", "1"},
        {"maxplayers 4", 0, 1, 0, 4, "", "listen 1\n", "0"},
        {"maxplayers 4", 0, 0, 1, 1, refused, "", "0"},
        {"maxplayers", 0, 0, 0, 1, "\"maxplayers\" is \"1\"\n", "", "0"},
    };
    for (const Case& c : cases) {
        Start();
        // Written directly and not through the listen command, so that no driver is told and the
        // command buffer stays empty for the check below.
        net_listening = c.listening;
        Cvar_Set("coop", c.coop ? "1" : "0");
        server_state.active = c.running;
        std::string out = CaptureConsole([&] { Cmd_ExecuteLine(c.line, 1); });
        EXPECT_EQ(out, c.printed) << c.line;
        EXPECT_EQ(server_session.maxclients, c.maxclients) << c.line;
        EXPECT_EQ(Queued(), c.queued) << c.line;
        EXPECT_STREQ(Cvar_GetString("deathmatch"), c.deathmatch) << c.line;
        if (c.maxclients == 1 && !c.running) {
            EXPECT_STREQ(Cvar_GetString("coop"), "0") << c.line;
        }
    }
}

TEST_F(Net, Port)
{
    const char* bad = "Bad value, must be between 1 and 65534\n";
    // A new port takes effect for a listening server when its drivers stop and start again, so the
    // command queues "listen 0" and then "listen 1". A refused value changes neither port and
    // queues nothing, even while listening.
    struct Case {
        const char* line;
        int listening;
        int port;
        const char* printed;
        const char* queued;
    } cases[] = {
        {"port 0", 0, 26000, bad, ""},
        {"port 65535", 1, 26000, bad, ""},
        {"port abc", 0, 26000, bad, ""},
        {"port 26001", 0, 26001, "", ""},
        {"port 26001", 1, 26001, "", "listen 0\nlisten 1\n"},
        {"port 1", 0, 1, "", ""},
        {"port 65534", 0, 65534, "", ""},
        {"port", 0, 26000, "\"port\" is \"26000\"\n", ""},
    };
    for (const Case& c : cases) {
        Start();
        net_listening = c.listening;
        std::string out = CaptureConsole([&] { Cmd_ExecuteLine(c.line, 1); });
        EXPECT_EQ(out, c.printed) << c.line;
        EXPECT_EQ(net_port, c.port) << c.line;
        EXPECT_EQ(net_default_port, c.port) << c.line;
        // The queued lines are compared before anything runs them, so their order is checked as
        // well: the stop has to come before the start.
        EXPECT_EQ(Queued(), c.queued) << c.line;
    }
}

TEST_F(Net, ListenTellsEveryDriver)
{
    Start({}, true);
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("listen", 1); }), "\"listen\" is \"0\"\n");
    // Any number other than 0 counts as on, and what is stored and passed to the drivers is 1, not
    // 5.
    Cmd_ExecuteLine("listen 5", 1);
    EXPECT_EQ(net_listening, 1);
    Cmd_ExecuteLine("listen 0", 1);
    EXPECT_EQ(net_listening, 0);
    // Two entries for two changes. The question without an argument at the start told the drivers
    // nothing.
    EXPECT_EQ(fake_driver::listens, (std::vector<int>{1, 0}));
    // With two arguments the command is taken as a question: it prints the state, and the 1 is not
    // applied.
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("listen 1 2", 1); }), "\"listen\" is \"0\"\n");
}

// ---------------------------------------------------------------------------------------
// Shutdown

TEST_F(Net, ShutdownClosesEveryConnectionThroughItsDriverAndStopsTheDrivers)
{
    Start({"-listen", "4"}, true);
    ConnectLoopback();
    ASSERT_NE(FakeRecord(), nullptr);
    // Two ends of the loopback pair and one record of the fake driver.
    ASSERT_EQ(ActiveCount(), 3);

    NET_Shutdown();
    // Of the three records one belongs to the fake driver, so its Close runs once. The other two
    // have to go through the loopback's own Close, which is what clears loop_client and
    // loop_server.
    EXPECT_EQ(fake_driver::closes, 1);
    EXPECT_EQ(loop_client, nullptr);  // closed by the loopback
    EXPECT_EQ(loop_server, nullptr);
    EXPECT_EQ(net_active_sockets, nullptr);
    // Each record is back in the pool, so closing through a driver also returns the record and
    // does not merely mark it.
    EXPECT_EQ(FreeCount(), net_socket_count);
    EXPECT_EQ(fake_driver::shutdowns, 1);
    EXPECT_EQ(net_drivers[0].initialized, 0);
    EXPECT_EQ(net_drivers[1].initialized, 0);
}
