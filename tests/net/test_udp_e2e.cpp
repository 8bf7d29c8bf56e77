// The dedicated server over UDP on the loopback interface: a peer of the test's own, on raw
// sockets, asks for the server's information and rules, connects and takes its greeting
// over the packet protocol; a hostile peer tries to jam the server; and the engine's own
// test commands ask it from this process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/protocol.h"
#include "core/cmd.h"
#include "dgram_fixture.h"
#include "kit/crowded_maps.h"
#include "support/console_capture.h"
#include "support/datagram_client.h"
#include "support/protocol_decoder.h"
#include "support/sample_server.h"

using kit::Bytes;
using kit::ControlPacket;
using kit::ControlReader;

namespace {

// A raw UDP socket of the test on a loopback address, talking to the server at 127.0.0.1.
class Peer {
public:
    explicit Peer(const char* ip = "127.0.0.1")
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        EXPECT_EQ(bind(fd_, (const sockaddr*)&a, sizeof a), 0);
        socklen_t length = sizeof a;
        getsockname(fd_, (sockaddr*)&a, &length);
        port_ = ntohs(a.sin_port);
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int port() const { return port_; }
    void Send(int to_port, const Bytes& bytes) const
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)to_port);
        EXPECT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, (const sockaddr*)&a, sizeof a), (ssize_t)bytes.size());
    }
    // The next datagram within the seconds, and the port it came from; false when none came.
    // Datagrams put back come first.
    bool Receive(Bytes* bytes, int* from_port, double seconds) const
    {
        if (!held_.empty()) {
            *bytes = held_.front().first;
            *from_port = held_.front().second;
            held_.pop_front();
            return true;
        }
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, (int)(seconds * 1000)) != 1)
            return false;
        uint8_t buffer[65536];
        sockaddr_in from = {};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, (sockaddr*)&from, &length);
        if (n < 0)
            return false;
        bytes->assign(buffer, buffer + n);
        *from_port = ntohs(from.sin_port);
        return true;
    }

    // Keeps a datagram for a later Receive (one that came while waiting for another).
    void PutBack(const Bytes& bytes, int from_port) const { held_.push_back({bytes, from_port}); }

private:
    int fd_ = -1;
    int port_ = 0;
    mutable std::deque<std::pair<Bytes, int>> held_;
};

class UdpServer : public Dgram, public SampleGame {
protected:
    Program server;

    void SetUp() override
    {
        Dgram::SetUp();
        WriteSample();
    }
    void StartServer(std::vector<std::string> options = {})
    {
        options.push_back("+map");
        options.push_back("start");
        ASSERT_TRUE(Started(server, options)) << server.output;
    }
    // The server's answer to a control request. The request goes again every half second
    // until an answer comes, for a while: the server reads requests in its frames, once its
    // map runs.
    ControlReader Ask(const Peer& peer, const Bytes& request, int seconds = 10)
    {
        std::vector<std::pair<Bytes, int>> others;  // what the connection sent meanwhile
        auto put_back = [&] {
            for (const auto& [bytes, from] : others)
                peer.PutBack(bytes, from);
        };
        for (int i = 0; i < 2 * seconds; i++) {
            peer.Send(port, request);
            Bytes answer;
            int from = 0;
            while (peer.Receive(&answer, &from, 0.5)) {
                if (from == port) {
                    put_back();
                    return ControlReader(answer);
                }
                others.push_back({answer, from});
            }
        }
        put_back();
        ADD_FAILURE() << "no answer from the server\n" << server.output;
        return ControlReader({});
    }
    // A request that gets no answer: none within the second.
    void Unanswered(const Peer& peer, const Bytes& request)
    {
        peer.Send(port, request);
        Bytes answer;
        int from = 0;
        EXPECT_FALSE(peer.Receive(&answer, &from, 1.0)) << answer.size();
    }
    // Connects the peer: the port of its connection on the server.
    int Connect(const Peer& peer)
    {
        ControlReader r = Ask(peer, ControlPacket(ctl_connect).String("KOVRA").Byte(NET_CONTROL_VERSION).Build());
        EXPECT_TRUE(r.valid());
        EXPECT_EQ(r.command(), ctl_accept);
        return r.Long();
    }
    std::string Quit()
    {
        server.Type("quit\n");
        EXPECT_EQ(server.Wait(), 0) << server.output;
        return server.output;
    }
};

// The receiving side of a peer's connection: the reliable messages that reach it from its
// connection's port, each fragment acknowledged as it comes.
class ReliableReader {
public:
    // Reads until `count` more messages came or the seconds passed.
    std::vector<Bytes> Read(const Peer& peer, int connection, size_t count, double seconds)
    {
        std::vector<Bytes> messages;
        const double end = Now() + seconds;
        Bytes bytes;
        int from = 0;
        while (messages.size() < count && Now() < end && peer.Receive(&bytes, &from, end - Now())) {
            kit::Datagram d;
            if (from != connection || !kit::ReadDatagram(bytes, &d) || !(d.flags & DGRAM_DATA))
                continue;
            EXPECT_EQ(d.length, (int)bytes.size());
            peer.Send(connection, kit::DatagramPacket(DGRAM_ACK, d.sequence));
            if (d.sequence != expected_)
                continue;  // a repeat: acknowledged again
            expected_++;
            partial_.insert(partial_.end(), d.payload.begin(), d.payload.end());
            if (d.flags & DGRAM_EOM) {
                messages.push_back(partial_);
                partial_.clear();
            }
        }
        return messages;
    }

private:
    uint32_t expected_ = 0;
    Bytes partial_;
};

std::string MachineName()
{
    char name[256];
    EXPECT_EQ(gethostname(name, sizeof name), 0);
    std::string s(name);
    return s.substr(0, s.find('.')).substr(0, 15);
}

const Bytes kServerInfo = ControlPacket(ctl_serverinfo).String("KOVRA").Byte(NET_CONTROL_VERSION).Build();

}  // namespace

TEST_F(UdpServer, AnswersServerRuleAndPlayerQueries)
{
    StartServer({"-ipx"});
    // This kernel has no IPX: that driver does not start, UDP carries everything.
    EXPECT_NE(server.output.find("Winsock TCP/IP Initialized\nWIPX_Init: Unable to open control socket\n"),
              std::string::npos)
        << server.output;
    Peer peer;
    ControlReader info = Ask(peer, kServerInfo);
    ASSERT_TRUE(info.valid());
    ASSERT_EQ(info.command(), ctl_serverinfo_reply);
    const std::string address = info.String();
    EXPECT_EQ(address.substr(address.rfind(':')), ":" + std::to_string(port)) << address;
    EXPECT_EQ(info.String(), MachineName());
    EXPECT_EQ(info.String(), "start");
    EXPECT_EQ(info.Byte(), 0);
    EXPECT_EQ(info.Byte(), 8);
    EXPECT_EQ(info.Byte(), NET_CONTROL_VERSION);
    EXPECT_TRUE(info.AtEnd());

    std::vector<std::pair<std::string, std::string>> rules;
    for (std::string previous;;) {
        ControlReader r = Ask(peer, ControlPacket(ctl_ruleinfo).String(previous).Build());
        ASSERT_EQ(r.command(), ctl_ruleinfo_reply);
        if (r.AtEnd())
            break;
        const std::string name = r.String(), value = r.String();
        rules.push_back({name, value});
        previous = name;
        ASSERT_LT(rules.size(), 200u);
    }
    EXPECT_NE(std::find(rules.begin(), rules.end(), std::pair<std::string, std::string>{"sv_gravity", "800"}),
              rules.end());
    EXPECT_NE(std::find(rules.begin(), rules.end(), std::pair<std::string, std::string>{"teamplay", "0"}),
              rules.end());

    Unanswered(peer, ControlPacket(ctl_playerinfo).Byte(0).Build());  // nobody plays
    Quit();
}

// A peer connects and takes the greeting the server's frame sends it at once, and the
// disconnect when the server goes down, each reliably: every fragment acknowledged.
TEST_F(UdpServer, AConnectedPeerTakesItsGreetingReliably)
{
    StartServer();
    Peer peer;
    Ask(peer, kServerInfo);
    const int connection = Connect(peer);
    EXPECT_NE(connection, port);
    EXPECT_GT(connection, 0);
    EXPECT_EQ(Connect(peer), connection);  // a repeat within two seconds: the same socket

    ReliableReader reader;
    const std::vector<Bytes> first = reader.Read(peer, connection, 1, 10);
    ASSERT_EQ(first.size(), 1u) << server.output;
    const auto greeting = proto::Decode(first[0].data(), (int)first[0].size());
    ASSERT_EQ(greeting.size(), 5u);
    EXPECT_EQ(greeting[0].number, svc_print);
    EXPECT_NE(greeting[0].values[0].text.find("Corvalen Server"), std::string::npos);
    ASSERT_EQ(greeting[1].number, svc_serverinfo);
    EXPECT_EQ(greeting[1].values[0], proto::Value(15));
    EXPECT_EQ(greeting[1].values[1], proto::Value(8));
    EXPECT_EQ(greeting[1].values[3], proto::Value("The sample rooms"));
    EXPECT_EQ(greeting[1].values[4].list.at(0), "maps/start.bsp");
    EXPECT_EQ(greeting[2].number, svc_cdtrack);
    EXPECT_EQ(greeting[3], (proto::Message{svc_setview, {1}}));
    EXPECT_EQ(greeting[4], (proto::Message{svc_signonnum, {1}}));

    ControlReader player = Ask(peer, ControlPacket(ctl_playerinfo).Byte(0).Build());
    EXPECT_EQ(player.command(), ctl_playerinfo_reply);
    EXPECT_EQ(player.Byte(), 0);
    EXPECT_EQ(player.String(), "unconnected");
    EXPECT_EQ(player.Long(), 0);
    EXPECT_EQ(player.Long(), 0);
    player.Long();
    EXPECT_EQ(player.String(), "127.0.0.1:" + std::to_string(peer.port()));

    server.Type("net_stats\nnet_stats *\n");
    // The connection's record first (its greeting sent), then the free ones.
    EXPECT_TRUE(server.ReadUntil("sendSeq =    1   recvSeq =    0   \n\ncanSend =    0   \nsendSeq =    0"))
        << server.output;
    EXPECT_NE(server.output.find("reliable messages sent     = 1\n"), std::string::npos) << server.output;

    server.Type("quit\n");
    const std::vector<Bytes> last = reader.Read(peer, connection, 1, 20);
    EXPECT_EQ(server.Wait(), 0) << server.output;
    ASSERT_EQ(last.size(), 1u) << server.output;
    EXPECT_EQ(proto::Decode(last[0].data(), (int)last[0].size()),
              (std::vector<proto::Message>{{svc_disconnect, {}}}));
    EXPECT_EQ(server.output.find("NET_SendToAll failed"), std::string::npos) << server.output;
}

// Empty datagrams, junk, a flood of connects and packets forged onto a connection leave the
// server answering, with room for a real peer.
TEST_F(UdpServer, AHostilePeerLeavesTheServerServingARealOne)
{
    StartServer();
    Peer real;
    Ask(real, kServerInfo);

    Peer hostile("127.0.0.2");
    for (int i = 0; i < 200; i++)
        hostile.Send(port, {});
    for (const Bytes& junk : {Bytes{1, 2, 3}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1},
                              ControlPacket(ctl_connect).String("KOVRA").Byte(3).Build(200), Bytes(9000, 0x80)})
        hostile.Send(port, junk);
    // Connects from twenty ports of one host: a few are taken, the rest told the server is full.
    std::vector<std::unique_ptr<Peer>> flood;
    int accepted = 0, refused = 0;
    for (int i = 0; i < 20; i++) {
        flood.push_back(std::make_unique<Peer>("127.0.0.2"));
        ControlReader r = Ask(*flood.back(), ControlPacket(ctl_connect).String("KOVRA").Byte(3).Build());
        if (r.command() == ctl_accept)
            accepted++;
        else if (r.command() == ctl_reject && r.String() == "Server is full.\n")
            refused++;
    }
    EXPECT_EQ(accepted, DGRAM_MAX_SILENT_PER_HOST);
    EXPECT_EQ(refused, 20 - DGRAM_MAX_SILENT_PER_HOST);

    const int connection = Connect(real);
    ASSERT_GT(connection, 0);
    // Packets forged onto the real peer's connection from elsewhere are not taken: no
    // acknowledgement goes back, and the peer's own sequence stays.
    for (uint32_t sequence : {0u, 1u, 0x7FFFFFFFu})
        hostile.Send(connection, kit::DatagramPacket(DGRAM_DATA | DGRAM_EOM, sequence, {1, 2, 3}));
    for (uint32_t sequence : {0u, 0x7FFFFFFFu})
        hostile.Send(connection, kit::DatagramPacket(DGRAM_ACK, sequence));

    Peer observer;  // asks from a socket of its own: the real peer's waits for its greeting
    ControlReader info = Ask(observer, kServerInfo);
    info.String();
    info.String();
    info.String();
    EXPECT_EQ(info.Byte(), DGRAM_MAX_SILENT_PER_HOST + 1);  // the real peer and the taken few

    server.Type("quit\n");
    const std::vector<Bytes> messages = ReliableReader().Read(real, connection, 2, 20);
    EXPECT_EQ(server.Wait(), 0) << server.output;
    ASSERT_EQ(messages.size(), 2u) << server.output;
    EXPECT_EQ(proto::Only(proto::Decode(messages[0].data(), (int)messages[0].size()), svc_signonnum).size(), 1u);
    Bytes bytes;
    int from = 0;
    EXPECT_FALSE(hostile.Receive(&bytes, &from, 0.2)) << "the server answered a forged packet";
    // The silent ones never took theirs.
    EXPECT_NE(server.output.find("NET_SendToAll failed for 3 clients"), std::string::npos) << server.output;
}

// The engine's test and test2 commands, from this process over its own UDP driver.
TEST_F(UdpServer, TestAndTest2AskTheServer)
{
    StartServer();
    Peer peer;
    Ask(peer, kServerInfo);
    Connect(peer);

    lan_.InstallSystem(0);
    UseRealClock();
    Start();
    const std::string target = "127.0.0.1:" + std::to_string(port);
    auto run = [](const char* line, int* running) {
        std::string out = CaptureConsole([&] { Cmd_ExecuteLine(line, 1); });
        const double end = Now() + 10;
        while (*running && Now() < end) {
            out += CaptureConsole(NET_RunPollQueue);
            sched_yield();
        }
        EXPECT_EQ(*running, 0);
        return out;
    };
    const std::string players = run(("test \"" + target + "\"").c_str(), &dgram_test_running);
    EXPECT_EQ(players, "unconnected\n  frags:  0  colors:0 0  time:0\n  127.0.0.1:" + std::to_string(peer.port()) + "\n");

    const std::string rules = run(("test2 \"" + target + "\"").c_str(), &dgram_test2_running);
    EXPECT_NE(rules.find("sv_gravity        800             \n"), std::string::npos) << rules;
    EXPECT_NE(rules.find("teamplay          0               \n"), std::string::npos) << rules;
    NET_Shutdown();
    Quit();
}

// Peers that never sign on flood the server with command lines in unreliable datagrams:
// renames, colour changes and pauses, far more than the buffers every client shares hold.
// The same name again tells nobody anything; a peer whose commands keep finding no room is
// dropped; and the server still answers after each flood.
TEST_F(UdpServer, CommandFloodsOfAPeerLeaveTheServerAnswering)
{
    StartServer();
    struct Flood {
        const char* line;
        int lines;      // in each datagram
        int datagrams;  // sent back to back
        bool dropped;
    };
    const Flood floods[] = {
        {"name ABCDEFGHIJKLMNO", 300, 4, false},
        {"color 1 2", 700, 4, true},
        {"pause", 1100, 4, true},
    };
    Peer observer;
    Ask(observer, kServerInfo);
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.line);
        Peer peer;
        const int connection = Connect(peer);
        ASSERT_GT(connection, 0);
        Bytes lines;
        for (int i = 0; i < flood.lines; i++) {
            lines.push_back(clc_command);
            lines.insert(lines.end(), flood.line, flood.line + strlen(flood.line) + 1);
        }
        ASSERT_LE(lines.size(), 8000u);
        for (uint32_t sequence = 0; sequence < (uint32_t)flood.datagrams; sequence++)
            peer.Send(connection, kit::DatagramPacket(DGRAM_UNRELIABLE, sequence, lines));

        ControlReader info = Ask(observer, kServerInfo);
        ASSERT_TRUE(info.valid()) << server.output;
        ASSERT_EQ(info.command(), ctl_serverinfo_reply) << server.output;
        info.String();
        info.String();
        EXPECT_EQ(info.String(), "start");
        if (flood.dropped) {
            EXPECT_TRUE(server.ReadUntil("Client unconnected overflowed\nClient unconnected removed\n"))
                << server.output;
        } else {
            // Renamed once. Dropped now from the console, so that the next flood's peer is
            // the only client.
            server.Type("kick ABCDEFGHIJKLMNO\n");
            EXPECT_TRUE(server.ReadUntil("Client ABCDEFGHIJKLMNO removed\n")) << server.output;
            EXPECT_EQ(server.output.find("overflowed"), std::string::npos) << server.output;
        }
        server.output.clear();
    }
    const std::string output = Quit();
    EXPECT_EQ(output.find("SZ_GetSpace"), std::string::npos) << output;
}

// Maps whose sign-on data or welcome is more than one reliable message holds (kit/crowded_maps.h)
// on a dedicated server: a client of this process on a socket of its own signs on to each
// over UDP, taking every reliable message as the datagram protocol carries it, and walks.
TEST_F(UdpServer, CrowdedMapsAreJoinedOverUdpAndThePlayerWalks)
{
    struct Case {
        const char* map;
        kit::Crowd kind;
        int count;
    };
    const Case cases[] = {
        {"entities", kit::Crowd::Entities, 600},
        {"statics", kit::Crowd::Statics, 600},
        {"sounds", kit::Crowd::Sounds, 220},
    };
    for (const Case& c : cases)
        if (c.kind != kit::Crowd::Sounds)
            ASSERT_TRUE(kit::WriteFile(base + "/vy1/maps/" + c.map + ".bsp", kit::CrowdedMap(c.kind, c.count)));
    // The sounds map without its ambient sounds, under a name as long: what the rest of its
    // server information takes.
    ASSERT_TRUE(kit::WriteFile(base + "/vy1/maps/soundz.bsp", kit::CrowdedMap(kit::Crowd::Sounds, 0)));
    // Developer messages tell when a map is up.
    ASSERT_TRUE(Started(server, {"+developer", "1", "+map", cases[0].map})) << server.output;
    ASSERT_TRUE(server.ReadUntil("Server spawned.\n")) << server.output;
    auto change_map = [&](const std::string& map) {
        server.output.clear();
        server.Type("map " + map + "\n");
        return server.ReadUntil("Server spawned.\n");
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        if (c.kind == kit::Crowd::Sounds) {
            ASSERT_TRUE(change_map("soundz")) << server.output;
            proto::DatagramClient measure;
            ASSERT_TRUE(measure.Connect(port)) << server.output;
            ASSERT_TRUE(measure.ReadUntil([&] { return !proto::Only(measure.received, svc_serverinfo).empty(); }, 30));
            const int sound_list = kit::kCrowdedServerInfoLength - proto::Only(measure.received, svc_serverinfo)[0].size;
            measure.Disconnect();
            ASSERT_TRUE(kit::WriteFile(base + "/vy1/maps/sounds.bsp", kit::CrowdedMap(c.kind, c.count, sound_list)));
        }
        if (&c != cases)
            ASSERT_TRUE(change_map(c.map)) << server.output;
        proto::DatagramClient client;
        ASSERT_TRUE(client.Connect(port)) << server.output;
        ASSERT_TRUE(client.ReadUntil([&] { return client.signon == SIGNON_INGAME || client.disconnected; }, 30))
            << server.output;
        ASSERT_EQ(client.signon, SIGNON_INGAME) << server.output;
        if (c.kind == kit::Crowd::Sounds)
            EXPECT_EQ(proto::Only(client.received, svc_serverinfo).at(0).size, kit::kCrowdedServerInfoLength);

        // Forward, east, a move for every frame the server sends, until the player is
        // 64 units on.
        const float start = client.Origin()[0];
        double last = client.state->message_times[0];
        client.ReadUntil(
            [&] {
                if (client.state->message_times[0] != last) {
                    last = client.state->message_times[0];
                    client.Move({0, 0, 0}, 320, 0, 0);
                }
                return client.Origin()[0] > start + 64;
            },
            20);
        EXPECT_GT(client.Origin()[0], start + 64) << "from " << start;
        client.Disconnect();
    }
    const std::string output = Quit();
    EXPECT_EQ(output.find("too long"), std::string::npos) << output;
}
