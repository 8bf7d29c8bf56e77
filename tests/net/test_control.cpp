// The datagram control protocol on the in-memory LAN: the server's answers to server, player
// and rule queries and to connect requests (forged ones included), the server search, the
// client's connect handshake and the test commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "dgram_fixture.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "support/console_capture.h"
#include "ui/ui.h"

using kit::Bytes;
using kit::ControlPacket;
using kit::ControlReader;
namespace lan = kit::fake_lan;

namespace {

constexpr int kServerPort = 26000;

// Only these two commands get the game name and version. The packet is returned unbuilt, so a
// caller can choose how to build it, for example with a false length.
ControlPacket Request(int command)
{
    ControlPacket p(command);
    if (command == ctl_connect || command == ctl_serverinfo)
        p.String("KOVRA").Byte(NET_CONTROL_VERSION);
    return p;
}

// The server of this process listening on host 1; peers on other hosts ask it and keep what
// it answers.
class ControlServer : public Dgram {
protected:
    std::map<uint32_t, std::vector<lan::Packet>> answers;  // by the asking host

    // No map is loaded, so the active flag and the map name are set by hand. The asserts confirm
    // that the server listens and has its accept socket before a test sends to it. Each handler
    // copies host, since the loop variable changes while the handlers live on.
    void StartServer(int slots = 16)
    {
        StartLan({"-listen", std::to_string(slots)});
        ASSERT_EQ(net_listening, 1);
        ASSERT_GE(lan::SocketAt(kServerPort), 0);
        server_state.active = 1;
        strcpy(server_state.map_name, "start");
        for (uint32_t host = 2; host < 8; host++)
            lan::AddPeer(host, [this, host](const lan::Packet& p) { answers[host].push_back(p); });
    }
    // A request from the host and port; returns the connection it made, if any.
    ksocket* Ask(uint32_t host, int port, const Bytes& request)
    {
        // The request only waits at the accept socket until NET_AcceptConnection polls it. An
        // answer is already in the map when that call returns, so tests can look at once.
        lan::Send(host, port, lan::kLocalHost, kServerPort, request);
        return NET_AcceptConnection();
    }
    // The one answer a host got since the last call, read.
    ControlReader Answer(uint32_t host)
    {
        // The bytes are copied before the entry is cleared, because got refers to the map's own
        // list. With no answer the reader gets an empty packet, and the failed count is reported
        // without ending the test.
        std::vector<lan::Packet>& got = answers[host];
        EXPECT_EQ(got.size(), 1u) << "answers to host " << host;
        Bytes bytes = got.empty() ? Bytes{} : got.back().bytes;
        if (!got.empty()) {
            EXPECT_EQ(got.back().from_port, kServerPort);  // from the accept socket
        }
        got.clear();
        return ControlReader(bytes);
    }
    // An accept holds the port of the new connection's socket and nothing else, which the end
    // check confirms.
    int Accepted(uint32_t host)
    {
        ControlReader r = Answer(host);
        EXPECT_TRUE(r.valid());
        EXPECT_EQ(r.command(), ctl_accept);
        const int port = r.Long();
        EXPECT_FALSE(r.bad());
        EXPECT_TRUE(r.AtEnd());
        return port;
    }
    std::string Rejected(uint32_t host)
    {
        ControlReader r = Answer(host);
        EXPECT_EQ(r.command(), ctl_reject);
        return r.String();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The server's answers

TEST_F(ControlServer, ServerInfoTellsNameMapAndPlayers)
{
    StartServer(6);
    Cvar_Set("hostname", "arena");
    // The player count in the reply comes from net_active_count, so 2 is reported although no slot
    // is filled. The 6 is the slot count from StartServer.
    net_active_count = 2;
    EXPECT_EQ(Ask(2, 3000, Request(ctl_serverinfo).Build()), nullptr);
    ControlReader r = Answer(2);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.command(), ctl_serverinfo_reply);
    // The reads follow the order of the fields on the wire: address, host name, map, players,
    // slots, version.
    EXPECT_EQ(r.String(), "fake1:26000");
    EXPECT_EQ(r.String(), "arena");
    EXPECT_EQ(r.String(), "start");
    EXPECT_EQ(r.Byte(), 2);
    EXPECT_EQ(r.Byte(), 6);
    EXPECT_EQ(r.Byte(), NET_CONTROL_VERSION);
    EXPECT_TRUE(r.AtEnd());

    // The version byte of the request is not looked at; another game's name gets nothing.
    Ask(2, 3000, ControlPacket(ctl_serverinfo).String("KOVRA").Byte(9).Build());
    EXPECT_EQ(Answer(2).command(), ctl_serverinfo_reply);
    Ask(2, 3000, ControlPacket(ctl_serverinfo).String("kovra").Byte(3).Build());
    EXPECT_TRUE(answers[2].empty());
}

TEST_F(ControlServer, PlayerInfoCountsOnlyTheActiveSlots)
{
    StartServer(4);
    // Room for two entities plus 16 spare bytes. The lambda rounds the start up to a multiple of
    // 8, which uses at most 7 of them: an address of 17 becomes 24.
    std::vector<uint8_t> edicts(2 * (ED_ENGINE_SIZE + sizeof(EntityFields)) + 16);
    auto edict = [&](int i) {
        return (Edict*)(((uintptr_t)edicts.data() + 7) / 8 * 8 + (size_t)i * (ED_ENGINE_SIZE + sizeof(EntityFields)));
    };
    ClientSlot* slots = server_session.clients;
    // Slots 1 and 3 of four are active, so player number 0 is slot 1 and number 1 is slot 3.
    slots[1].active = 1;
    strcpy(slots[1].name, "Ranger");
    slots[1].colours = 0x2D;
    slots[1].edict = edict(0);
    ED_Vars(edict(0))->score_count = -3.75f;
    slots[3].active = 1;
    strcpy(slots[3].name, "Visitor");
    slots[3].edict = edict(1);
    ED_Vars(edict(1))->score_count = 1e20f;  // clamped, not undefined
    net_current_driver = dgram_driver_index;
    // The record is taken before the clock moves on by 125.5 seconds, and the reply gives the time
    // connected as 125 whole seconds. Slot 1 has no connection, so its time is 0 and its address
    // empty.
    slots[3].connection = NET_AllocKSocket();
    NET_CopyHostText(slots[3].connection->address_text, NET_ADDRESS_TEXT, "fake7:1234");
    Advance(125.5);
    NET_UpdateTime();

    Ask(2, 3000, ControlPacket(ctl_playerinfo).Byte(0).Build());
    ControlReader r = Answer(2);
    EXPECT_EQ(r.command(), ctl_playerinfo_reply);
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.String(), "Ranger");
    EXPECT_EQ(r.Long(), 0x2D);
    // Rounding down would give -4 for the score of -3.75.
    EXPECT_EQ(r.Long(), -3);  // toward zero
    EXPECT_EQ(r.Long(), 0);   // no connection
    EXPECT_EQ(r.String(), "");
    EXPECT_TRUE(r.AtEnd());

    Ask(2, 3000, ControlPacket(ctl_playerinfo).Byte(1).Build());
    r = Answer(2);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.String(), "Visitor");
    EXPECT_EQ(r.Long(), 0);
    EXPECT_EQ(r.Long(), 2147483647);
    EXPECT_EQ(r.Long(), 125);
    EXPECT_EQ(r.String(), "fake7:1234");

    // A number past the active slots, or none at all, gets no answer.
    Ask(2, 3000, ControlPacket(ctl_playerinfo).Byte(2).Build());
    Ask(2, 3000, ControlPacket(ctl_playerinfo).Build());
    EXPECT_TRUE(answers[2].empty());
}

TEST_F(ControlServer, RuleInfoWalksTheServerCvarsInListOrder)
{
    StartServer();
    // Registering links the records into cvar_list by pointer, so they are static and outlast this
    // function.
    static CvarRecord rules[3];
    rules[0] = CVAR("sv_first", "800", 0, 1);
    rules[1] = CVAR("cl_private", "secret", 0, 0);
    rules[2] = CVAR("sv_second", "two words", 0, 1);
    for (CvarRecord& r : rules)
        Cvar_RegisterVariable(&r);
    std::vector<std::pair<std::string, std::string>> expected;
    // The expected order is taken from the list itself, so the test does not depend on where
    // registering inserts a cvar. A size of two shows that cl_private, whose server flag is 0, is
    // left out.
    for (CvarRecord* v = cvar_list; v; v = v->next)
        if (v->server)
            expected.push_back({v->name, v->string});
    ASSERT_EQ(expected.size(), 2u);

    std::vector<std::pair<std::string, std::string>> walked;
    std::string previous;
    // An empty name asks for the first rule, and each later request names the rule just received.
    // Two rules take three requests, the last one answered without fields; the limit of 10 stops a
    // walk that never ends.
    for (int i = 0; i < 10; i++) {
        Ask(3, 3000, ControlPacket(ctl_ruleinfo).String(previous).Build());
        ControlReader r = Answer(3);
        ASSERT_EQ(r.command(), ctl_ruleinfo_reply);
        if (r.AtEnd())
            break;  // no fields: the end of the list
        const std::string name = r.String(), value = r.String();
        walked.push_back({name, value});
        previous = name;
    }
    EXPECT_EQ(walked, expected);

    // A name that is no cvar gets no answer.
    Ask(3, 3000, ControlPacket(ctl_ruleinfo).String("nosuch").Build());
    EXPECT_TRUE(answers[3].empty());
}

TEST_F(ControlServer, ConnectGivesASocketOfItsOwnAndARepeatTheSameAnswer)
{
    StartServer();
    ksocket* sock = Ask(2, 3000, Request(ctl_connect).Build());
    ASSERT_NE(sock, nullptr);
    const int port = Accepted(2);
    EXPECT_NE(port, kServerPort);
    // The accepted port is that of the new socket, while the record's address stays the one the
    // client asked from.
    EXPECT_EQ(lan::PortOfSocket(sock->lan_socket), port);
    EXPECT_EQ(lan::HostOf(sock->address), 2u);
    EXPECT_EQ(lan::PortOf(sock->address), 3000);
    EXPECT_STREQ(sock->address_text, "fake2:3000");
    EXPECT_EQ(sock->driver, dgram_driver_index);
    EXPECT_EQ(sock->awaiting_peer, 1);

    // Within two seconds the same request is told the same socket.
    Advance(1.9);
    // No new record comes back, but the client is told the port again, as it would need if the
    // first answer had been lost.
    EXPECT_EQ(Ask(2, 3000, Request(ctl_connect).Build()), nullptr);
    EXPECT_EQ(Accepted(2), port);
    // Later it is a new connection.
    Advance(0.2);
    // Now 2.1 seconds after the first request but only 0.2 after the repeat: the two seconds count
    // from the connection, and a repeat does not extend them.
    ksocket* second = Ask(2, 3000, Request(ctl_connect).Build());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(Accepted(2), port);

    // A wrong version with the right game name is told so; a wrong game name is met with silence.
    EXPECT_EQ(Ask(2, 3000, ControlPacket(ctl_connect).String("KOVRA").Byte(2).Build()), nullptr);
    EXPECT_EQ(Rejected(2), "Incompatible version.\n");
    EXPECT_EQ(Ask(2, 3000, ControlPacket(ctl_connect).String("OTHER").Byte(3).Build()), nullptr);
    EXPECT_TRUE(answers[2].empty());

    net_active_count = server_session.maxclients;
    // Host 4 has no connections yet, so the refusal comes from the total count and not from the
    // limit for one host, which gives the same text.
    EXPECT_EQ(Ask(4, 3000, Request(ctl_connect).Build()), nullptr);
    EXPECT_EQ(Rejected(4), "Server is full.\n");
}

// A connect request may come from a forged address; the connections of one host that have
// not heard from it are few, so such requests cannot hold every slot, and each of them
// reads as lost after a while.
TEST_F(ControlServer, ConnectionsThatNeverHearFromTheirPeerAreFewAndExpire)
{
    StartServer();
    std::vector<ksocket*> silent;
    // Different ports make these three separate connections rather than repeats of one request.
    for (int port = 3000; port < 3003; port++) {
        silent.push_back(Ask(2, port, Request(ctl_connect).Build()));
        ASSERT_NE(silent.back(), nullptr);
        Accepted(2);
    }
    // A fourth silent connection is refused although most of the 16 slots are free. Host 3 still
    // gets one, so the limit is kept for each host.
    EXPECT_EQ(Ask(2, 3003, Request(ctl_connect).Build()), nullptr);
    EXPECT_EQ(Rejected(2), "Server is full.\n");
    ksocket* other_host = Ask(3, 3000, Request(ctl_connect).Build());
    EXPECT_NE(other_host, nullptr);
    Accepted(3);

    // Once a peer has sent a packet to its connection, its host has room again.
    FromPeer(silent[0], kit::DatagramPacket(DGRAM_UNRELIABLE, 0, {}));
    // Reading the packet is what clears awaiting_peer. Result 2 stands for an unreliable message.
    EXPECT_EQ(Read(silent[0]).result, 2);
    EXPECT_EQ(silent[0]->awaiting_peer, 0);
    EXPECT_NE(Ask(2, 3004, Request(ctl_connect).Build()), nullptr);
    Accepted(2);

    Advance(14);
    // The silent connection still reads as merely empty after 14 seconds. At 15.5 seconds it reads
    // as lost, so the limit lies between the two.
    EXPECT_EQ(Read(silent[1]).result, 0);
    Advance(1.5);
    int result = 0;
    EXPECT_EQ(CaptureConsole([&] { result = NET_GetMessage(silent[1]); }),
              "Datagram_GetMessage: fake2:3001 never answered\n");
    EXPECT_EQ(result, -1);
    // The same 15.5 seconds have passed for this record, but its peer was heard once, so the limit
    // for silent peers no longer applies.
    EXPECT_EQ(Read(silent[0]).result, 0);  // it spoke: it stays

    // Connections older than that no longer hold their host back.
    EXPECT_NE(Ask(2, 3005, Request(ctl_connect).Build()), nullptr);
    Accepted(2);
}

TEST_F(ControlServer, BrokenRequestsGetNoAnswer)
{
    StartServer();
    const Bytes connect = Request(ctl_connect).Build();
    // Each entry spoils a request in one way. The datagram case carries the contents of a good
    // connect request, without its four header bytes, inside an ordinary data packet, so only the
    // kind of packet is wrong. The last case sends just the beginning of the game name.
    const Bytes cases[] = {
        {},
        {0x80, 0x00},
        {0x80, 0x00, 0x00, 0x04},                     // a header word and nothing else
        {0xFF, 0xFF, 0xFF, 0xFF, 1},                  // the all-ones header word
        Request(ctl_connect).Build(13),               // a length other than what came
        Request(ctl_connect).Build(65535),
        kit::DatagramPacket(DGRAM_DATA | DGRAM_EOM, 0, Bytes(connect.begin() + 4, connect.end())),
        ControlPacket(99).String("KOVRA").Byte(3).Build(),
        ControlPacket(ctl_serverinfo).Build(),        // no game name
        ControlPacket(ctl_connect).String("KOV").Build(),
    };
    // The answers are cleared even when a check fails, so one bad case does not make the following
    // ones fail too.
    for (const Bytes& request : cases) {
        lan::Send(2, 3000, lan::kLocalHost, kServerPort, request);
        EXPECT_EQ(NET_AcceptConnection(), nullptr);
        EXPECT_TRUE(answers[2].empty()) << request.size();
        answers[2].clear();
    }
    // None of the requests left a connection record behind, and all of them were taken off the
    // accept socket.
    EXPECT_EQ(net_active_sockets, nullptr);
    EXPECT_EQ(lan::Waiting(lan::SocketAt(kServerPort)), 0u);
}

// Junk in front of a request is read away several packets a frame: a flood does not keep a
// real request waiting for long.
TEST_F(ControlServer, JunkBeforeARequestIsReadAwayInBatches)
{
    StartServer();
    // Alternates empty packets with packets of three bytes, from 40 different ports.
    for (int i = 0; i < 40; i++)
        lan::Send(5, 4000 + i, lan::kLocalHost, kServerPort, i % 2 ? Bytes{} : Bytes{1, 2, 3});
    lan::Send(2, 3000, lan::kLocalHost, kServerPort, Request(ctl_connect).Build());
    EXPECT_EQ(NET_AcceptConnection(), nullptr);  // 32 read, the request still waits
    // There are 41 packets with the request at the end. The first call reads 32 and leaves 9; the
    // second reads the 8 remaining pieces of junk and then reaches the request.
    EXPECT_EQ(lan::Waiting(lan::SocketAt(kServerPort)), 9u);
    EXPECT_NE(NET_AcceptConnection(), nullptr);
    Accepted(2);
}

// ---------------------------------------------------------------------------------------
// The server search

namespace {

struct Listed {
    uint32_t host;
    std::string name;
    int version;
    bool whole = true;  // false: the reply stops before its version byte
};

}  // namespace

TEST_F(Dgram, SlistListsTheServersThatAnswerTheBroadcast)
{
    StartLan();
    // Ten servers answer, but the cut-off reply is dropped and the cache holds eight, so the last
    // one finds no room. The repeated names, the empty ones and the long one exercise how names
    // are made distinct and shortened.
    const Listed servers[] = {
        {2, "broken", 3, false},
        {3, "base", 3},
        {4, "base", 3},
        {5, "base", 3},
        {6, "arena9", 3},
        {7, "arena9", 3},
        {8, "", 3},
        {9, "", 3},
        {10, "averyveryverylongname", 2},
        {11, "one too many", 3},
    };
    int asked = 0;
    for (const Listed& s : servers) {
        lan::AddPeer(s.host, [s, &asked](const lan::Packet& p) {
            ControlReader r(p.bytes);
            if (!p.broadcast || !r.valid() || r.command() != ctl_serverinfo || r.String() != "KOVRA")
                return;
            asked++;
            // The address text names a host that must never be looked up.
            ControlPacket reply(ctl_serverinfo_reply);
            // Map and player count are made from the host number, so each printed row shows which
            // server it came from.
            reply.String("lookup.invalid:26000").String(s.name).String("e1m" + std::to_string(s.host));
            reply.Byte((int)s.host).Byte(8);
            if (s.whole)
                reply.Byte(s.version);
            // The reply leaves from the port that was asked, and the list takes the connect text
            // from this sender: fake3:26000, not the address text inside the reply.
            lan::Send(s.host, p.to_port, p.from_host, p.from_port, reply.Build());
        });
    }
    // A server on this machine answers too, and is not listed.
    lan::AddPeer(12, [](const lan::Packet& p) {
        ControlPacket reply(ctl_serverinfo_reply);
        reply.String("").String("myself").String("here").Byte(0).Byte(8).Byte(3);
        // Host 12 does the sending, but the packet bears this machine's own address, and that is
        // what keeps it out of the list.
        lan::Send(lan::kLocalHost, 26000, p.from_host, p.from_port, reply.Build());
    });

    // Every clock reading now moves time by a millisecond, so the waits of the search end by
    // themselves. The loop limit keeps a search that never finishes from hanging the test.
    fake_clock::step = 1000;
    std::string out = CaptureConsole(NET_Slist_f);
    for (int i = 0; i < 100000 && search_running; i++)
        out += CaptureConsole(NET_RunPollQueue);
    EXPECT_EQ(asked, 10);  // no second broadcast: the list is full
    // A name already in the list gets a digit at its end: base becomes base0 and then base1,
    // arena9 becomes arena90, and the empty name becomes 0. The star marks the server that
    // reported version 2, and its name is cut so that star and name fill 15 characters.
    EXPECT_EQ(out,
              "Looking for Kovra servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "base            e1m3             3/ 8\n"
              "base0           e1m4             4/ 8\n"
              "base1           e1m5             5/ 8\n"
              "arena9          e1m6             6/ 8\n"
              "arena90         e1m7             7/ 8\n"
              "                e1m8             8/ 8\n"
              "0               e1m9             9/ 8\n"
              "*averyveryveryl e1m10           10/ 8\n"
              "== end list ==\n\n");
    ASSERT_EQ(host_cache_used, 8);
    EXPECT_STREQ(host_cache[0].connect_text, "fake3:26000");
    EXPECT_EQ(lan::HostOf(host_cache[0].address), 3u);
    EXPECT_EQ(host_cache[0].driver, dgram_driver_index);
    EXPECT_EQ(host_cache[0].lan_driver, 0);
}

// ---------------------------------------------------------------------------------------
// Connecting

TEST_F(Dgram, ConnectHandshake)
{
    StartLan();
    using Answer = std::function<void(const lan::Packet&)>;
    // Makes a handler that sends the bytes from host 2's server port unless told otherwise. It
    // captures by value because it runs long after this call has returned.
    auto reply = [](Bytes bytes, uint32_t from_host = 2, int from_port = kServerPort) {
        return [=](const lan::Packet& p) { lan::Send(from_host, from_port, p.from_host, p.from_port, bytes); };
    };
    // Entry n of answers handles request n, and requests past the end of the list get no answer.
    // That makes an empty list a silent server, which is asked four times before the client gives
    // up.
    struct Case {
        const char* what;
        std::vector<Answer> answers;  // what the server does at each request
        bool connects;
        std::string printed;
        std::string reason;
    } cases[] = {
        {"accepted", {reply(ControlPacket(ctl_accept).Long(31000).Build())}, true,
         "trying...\nConnection accepted\n", ""},
        {"accepted on the second try",
         {[](const lan::Packet&) {}, reply(ControlPacket(ctl_accept).Long(31000).Build())}, true,
         "trying...\nstill trying...\nConnection accepted\n", ""},
        {"an answer from elsewhere is not the server's",
         {[&](const lan::Packet& p) {
             // The first two answers come from a wrong host and a wrong port. They carry ports 1
             // and 2, so taking either would show in the record's address, which must end up with
             // 31000.
             reply(ControlPacket(ctl_accept).Long(1).Build(), 3)(p);
             reply(ControlPacket(ctl_accept).Long(2).Build(), 2, kServerPort + 1)(p);
             reply(ControlPacket(ctl_accept).Long(31000).Build())(p);
         }},
         true, "trying...\nConnection accepted\n", ""},
        {"rejected",
         {reply(ControlPacket(ctl_reject).String("No room for you, 100% sure, come back much later\n").Build())},
         false, "trying...\nNo room for you, 100% sure, come back much later\n", "No room for you, 100% sure, com"},
        {"silent", {}, false, "trying...\nstill trying...\nstill trying...\nstill trying...\nNo Response\n",
         "No Response"},
        {"another command", {reply(ControlPacket(ctl_serverinfo_reply).Build())}, false,
         "trying...\nBad Response\n", "Bad Response"},
        {"port 0", {reply(ControlPacket(ctl_accept).Long(0).Build())}, false, "trying...\nBad Response\n",
         "Bad Response"},
        {"port too high", {reply(ControlPacket(ctl_accept).Long(70000).Build())}, false,
         "trying...\nBad Response\n", "Bad Response"},
        {"no port", {reply(ControlPacket(ctl_accept).Build())}, false, "trying...\nBad Response\n",
         "Bad Response"},
    };
    for (const Case& c : cases) {
        size_t request = 0;
        lan::AddPeer(2, [&](const lan::Packet& p) {
            ControlReader r(p.bytes);
            EXPECT_TRUE(r.valid()) << c.what;
            EXPECT_EQ(r.command(), ctl_connect) << c.what;
            EXPECT_EQ(r.String(), "KOVRA");
            EXPECT_EQ(r.Byte(), NET_CONTROL_VERSION);
            EXPECT_EQ(p.to_port, kServerPort);
            if (request < c.answers.size())
                c.answers[request](p);
            request++;
        });
        // Asks for a return to screen 7 on an error. A failed connect has to go there and leave
        // its reason; a successful one must leave key_dest alone. Both clear on_error.
        menu_return = {7, 1, ""};
        key_dest = 0;
        menu_state = 0;
        // Counted before the attempt, so that the check at the end of the round notices a socket
        // left open.
        const int sockets = lan::OpenSocketCount();
        // Ten milliseconds for each reading let the client's waits run out when the server is
        // silent.
        fake_clock::step = 10000;
        // Set by hand because Datagram_Connect is called directly here, not through
        // NET_ConnectToHost.
        net_current_driver = dgram_driver_index;
        ksocket* sock = nullptr;
        const std::string out = CaptureConsole([&] { sock = Datagram_Connect("fake2"); });
        fake_clock::step = 0;
        EXPECT_EQ(out, c.printed) << c.what;
        // The rejection is printed whole, percent sign included, but the reason kept for the menu
        // stops after 31 characters, in the middle of "come".
        EXPECT_STREQ(menu_return.reason, c.reason.c_str()) << c.what;
        EXPECT_EQ(menu_return.on_error, 0) << c.what;
        if (c.connects) {
            ASSERT_NE(sock, nullptr) << c.what;
            EXPECT_EQ(lan::HostOf(sock->address), 2u);
            // The record now talks to the port from the accept, while its text keeps the address
            // that was asked for.
            EXPECT_EQ(lan::PortOf(sock->address), 31000);
            EXPECT_STREQ(sock->address_text, "fake2:26000");
            EXPECT_EQ(sock->lan_driver, 0);
            EXPECT_EQ(key_dest, 0);
            // Closed here so that the checks below, for no active record and no extra socket, hold
            // for both outcomes.
            NET_CloseKSocket(sock);
        } else {
            EXPECT_EQ(sock, nullptr) << c.what;
            EXPECT_EQ(key_dest, 3) << c.what;  // back to the screen that asked
            EXPECT_EQ(menu_state, 7) << c.what;
        }
        EXPECT_EQ(net_active_sockets, nullptr) << c.what;
        EXPECT_EQ(lan::OpenSocketCount(), sockets) << c.what;
    }
}

TEST_F(Dgram, ConnectEndsAtOnceOnAReadError)
{
    StartLan();
    // The clock stands still in this test, so the attempt can end only through the read error and
    // not by running out of time.
    lan::read_errors = 1;
    net_current_driver = dgram_driver_index;
    ksocket* sock = nullptr;
    EXPECT_EQ(CaptureConsole([&] { sock = Datagram_Connect("fake2"); }), "trying...\nNetwork Error\n");
    EXPECT_EQ(sock, nullptr);
    EXPECT_STREQ(menu_return.reason, "Network Error");
    // A text no LAN driver reads is no connect attempt at all.
    EXPECT_EQ(CaptureConsole([&] { sock = Datagram_Connect("nowhere"); }), "");
}

// ---------------------------------------------------------------------------------------
// test and test2

namespace {

// Runs the poll queue until the test ends; the seconds it took.
template <class Running>
double RunTest(Running running, std::string* out)
{
    // Time moves only here, 10 milliseconds a pass, so 1000 passes allow a test ten seconds before
    // it counts as stuck. The duration is therefore exact to about one pass.
    const double start = NET_UpdateTime();
    for (int i = 0; i < 1000 && running(); i++) {
        fake_clock::micros += 10000;
        *out += CaptureConsole(NET_RunPollQueue);
    }
    EXPECT_FALSE(running());
    return net_clock - start;
}

}  // namespace

TEST_F(Dgram, TestPrintsThePlayersOfAServer)
{
    StartLan();
    // A cache entry written by hand stands in for a finished search. The command finds it by name
    // whatever the case, and max_users decides that eight players are asked for.
    host_cache_used = 1;
    NET_CopyHostText(host_cache[0].name, 16, "srv");
    host_cache[0].driver = dgram_driver_index;
    host_cache[0].lan_driver = 0;
    host_cache[0].max_users = 8;
    lan::MakeAddress(host_cache[0].address, 2, kServerPort);

    std::vector<int> asked;
    lan::AddPeer(2, [&](const lan::Packet& p) {
        ControlReader r(p.bytes);
        ASSERT_EQ(r.command(), ctl_playerinfo);
        const int n = r.Byte();
        asked.push_back(n);
        // Numbers 4 to 7 are never answered, so the test cannot finish early and runs to its limit
        // of two seconds.
        if (n >= 4)
            return;  // four players of eight
        ControlPacket reply(ctl_playerinfo_reply);
        reply.Byte(n).String(n == 3 ? std::string(40, 'n') : "player" + std::to_string(n));
        // The colours 0x2D print as their two halves, 2 and 13. The seconds print as whole
        // minutes: 125, 250 and 375 give 2, 4 and 6. Player 3's overlong name and address are cut
        // to 31 and 63 characters in the output.
        reply.Long(0x2D).Long(n - 3).Long(125 * n).String(n == 3 ? std::string(80, 'a') : "fake9:1");
        // Something else first: reported, not fatal.
        if (n == 1)
            lan::Send(2, kServerPort, p.from_host, p.from_port, ControlPacket(ctl_serverinfo_reply).Build());
        // A reply from another host is not the server's.
        if (n == 2)
            lan::Send(3, kServerPort, p.from_host, p.from_port, reply.Build());
        // Sent after the odd packets above, so player 1 is still printed after the complaint, and
        // player 2 appears once although host 3 sent the same reply.
        lan::Send(2, kServerPort, p.from_host, p.from_port, reply.Build());
    });
    Cmd_ExecuteLine("test SRV", 1);
    // All eight requests go out within the command itself, before the poll queue runs for the
    // first time.
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(dgram_test_running, 1);
    Cmd_ExecuteLine("test SRV", 1);  // nothing while one runs
    EXPECT_EQ(asked.size(), 8u);

    std::string out;
    const double seconds = RunTest([] { return dgram_test_running; }, &out);
    EXPECT_NEAR(seconds, 2.0, 0.05);
    EXPECT_EQ(out,
              "player0\n  frags: -3  colors:2 13  time:0\n  fake9:1\n"
              "Unexpected repsonse to Player Info request\n"
              "player1\n  frags: -2  colors:2 13  time:2\n  fake9:1\n"
              "player2\n  frags: -1  colors:2 13  time:4\n  fake9:1\n" +
                  std::string(31, 'n') + "\n  frags:  0  colors:2 13  time:6\n  " + std::string(63, 'a') + "\n");

    // An address text instead of a listed name asks for sixteen players.
    asked.clear();
    // This host is not in the cache by that name, so no max_users is known for it.
    Cmd_ExecuteLine("test fake2", 1);
    EXPECT_EQ(asked.size(), 16u);
    RunTest([] { return dgram_test_running; }, &out);
    EXPECT_EQ(lan::OpenSocketCount(), 1);  // the control socket only
}

TEST_F(Dgram, Test2ListsTheRulesOfAServer)
{
    StartLan();
    const std::vector<std::pair<std::string, std::string>> rules = {
        {"sv_gravity", "800"}, {"deathmatch", "1"}, {std::string(300, 'r'), "long"}};
    // The handler sees these by reference, so changing them between runs changes how the same
    // server behaves.
    bool silent = false, odd = false;
    lan::AddPeer(2, [&](const lan::Packet& p) {
        ControlReader r(p.bytes);
        ASSERT_EQ(r.command(), ctl_ruleinfo);
        const std::string previous = r.String();
        if (silent)
            return;
        ControlPacket reply(odd ? ctl_playerinfo_reply : ctl_ruleinfo_reply);
        size_t next = 0;
        // Finds the rule the client named, and the step after the loop moves to the one that
        // follows. An empty name leaves next at 0, the first rule. After the last rule next is 3,
        // so the reply has no fields and ends the list. Names are compared by their first 255
        // characters because the 300-character one comes back cut to that length.
        while (!previous.empty() && next < rules.size() && rules[next].first.substr(0, 255) != previous)
            next++;
        if (!previous.empty())
            next++;
        if (next < rules.size())
            reply.String(rules[next].first).String(rules[next].second);
        lan::Send(2, kServerPort, p.from_host, p.from_port, reply.Build());
    });

    std::string out;
    Cmd_ExecuteLine("test2 fake2", 1);
    RunTest([] { return dgram_test2_running; }, &out);
    // Name and value are printed in columns 16 characters wide, and the long name is cut to fit
    // its column.
    EXPECT_EQ(out, "sv_gravity        800             \n"
                   "deathmatch        1               \n"
                   "rrrrrrrrrrrrrrrr  long            \n");

    // A silent server: the test gives up after two seconds.
    silent = true;
    out.clear();
    Cmd_ExecuteLine("test2 fake2", 1);
    EXPECT_NEAR(RunTest([] { return dgram_test2_running; }, &out), 2.0, 0.1);
    EXPECT_EQ(out, "");

    silent = false;
    odd = true;
    out.clear();
    Cmd_ExecuteLine("test2 fake2", 1);
    RunTest([] { return dgram_test2_running; }, &out);
    // The wrong kind of reply is reported once and the test comes to an end, with its socket
    // closed as after the other runs.
    EXPECT_EQ(out, "Unexpected repsonse to Rule Info request\n");
    EXPECT_EQ(lan::OpenSocketCount(), 1);
}

TEST_F(Dgram, AServerAnsweringBothBroadcastsIsListedOnce)
{
    StartLan();
    int asked = 0;
    for (uint32_t host : {2u, 3u}) {
        lan::AddPeer(host, [host, &asked](const lan::Packet& p) {
            asked++;
            ControlPacket reply(ctl_serverinfo_reply);
            reply.String("").String("server" + std::to_string(host)).String("start").Byte(1).Byte(4).Byte(3);
            lan::Send(host, p.to_port, p.from_host, p.from_port, reply.Build());
        });
    }
    // Keeps the search from printing, since only the cache matters here.
    search_silent = 1;
    fake_clock::step = 1000;
    NET_Slist_f();
    for (int i = 0; i < 100000 && search_running; i++)
        NET_RunPollQueue();
    // Two servers each answer two broadcasts. The second round is sent because the list still has
    // room.
    EXPECT_EQ(asked, 4);
    ASSERT_EQ(host_cache_used, 2);
    // The names have no digit added, as they would if a second answer had been taken for another
    // server of the same name.
    EXPECT_STREQ(host_cache[0].name, "server2");
    EXPECT_STREQ(host_cache[1].name, "server3");
}
