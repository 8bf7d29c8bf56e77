// The UDP LAN driver on the system's sockets, over the loopback interface: address texts,
// the machine name, start-up options, sockets bound to the any-address, the accept socket
// with empty datagrams, broadcasting, and the datagram driver on top of real sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cvar.h"
#include "dgram_fixture.h"
#include "net/net_udp.h"
#include "support/console_capture.h"
#include "support/fatal.h"
#include "support/program.h"

namespace {

uint32_t Ip(const char* text)
{
    in_addr a;
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    return a.s_addr;
}

std::string Text(const uint8_t* address)
{
    return WINS_AddrToText(address);
}

// Waits until the socket has something to read (a datagram on its way over the loopback).
bool Readable(int socket)
{
    pollfd p = {socket, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
}

// A plain socket of the test, bound to the address, its port given back.
int PlainSocket(const char* ip, int* port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip(ip);
    EXPECT_EQ(bind(s, (const sockaddr*)&a, sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(s, (sockaddr*)&a, &length);
    *port = ntohs(a.sin_port);
    return s;
}

void SendPlain(int s, const std::string& to_ip, int to_port, const kit::Bytes& bytes)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip(to_ip.c_str());
    a.sin_port = htons((uint16_t)to_port);
    ASSERT_EQ(sendto(s, bytes.data(), bytes.size(), 0, (const sockaddr*)&a, sizeof a), (ssize_t)bytes.size());
}

class Udp : public Dgram {
protected:
    int port = 0;
    // The system's UDP driver as LAN driver 0 on a port of this test's own.
    std::string StartUdp(std::vector<std::string> arguments = {})
    {
        lan_.InstallSystem(0);
        port = FreeUdpPort();
        arguments.insert(arguments.begin(), {"-port", std::to_string(port)});
        return CaptureConsole([&] { Start(arguments); });
    }
    void TearDown() override
    {
        NET_Shutdown();
        Dgram::TearDown();
    }
};

}  // namespace

TEST(UdpAddress, TextsAndBack)
{
    uint8_t a[16];
    ASSERT_EQ(WINS_TextToAddr("192.168.1.20:27001", a), 0);
    EXPECT_EQ(Text(a), "192.168.1.20:27001");
    EXPECT_EQ(WINS_GetPort(a), 27001);
    WINS_SetPort(a, 5);
    EXPECT_EQ(Text(a), "192.168.1.20:5");
    const sockaddr_in* in = (const sockaddr_in*)a;
    EXPECT_EQ(in->sin_family, AF_INET);
    EXPECT_EQ(in->sin_addr.s_addr, Ip("192.168.1.20"));
    for (const char* bad : {"1.2.3:5", "256.1.1.1:1", "1.2.3.4", "1.2.3.4:70000", "a.b.c.d:1", "1.2.3.4:5x",
                            "1.2.3.4:", ":1", ""})
        EXPECT_EQ(WINS_TextToAddr(bad, a), -1) << bad;

    uint8_t b[16];
    WINS_TextToAddr("10.0.0.1:26000", a);
    WINS_TextToAddr("10.0.0.1:26000", b);
    EXPECT_EQ(WINS_CompareAddr(a, b), 0);
    WINS_SetPort(b, 26001);
    EXPECT_EQ(WINS_CompareAddr(a, b), 1);
    WINS_TextToAddr("10.0.0.2:26000", b);
    EXPECT_EQ(WINS_CompareAddr(a, b), -1);
}

TEST(UdpAddress, PartialNumericAddressesFillInTheMachinesOwn)
{
    const uint32_t saved_address = my_address;
    const int saved_port = net_port;
    my_address = Ip("192.168.1.20");
    net_port = 26000;
    struct Case {
        std::string text;
        const char* address;  // null: refused
    } cases[] = {
        {"5", "192.168.1.5:26000"},
        {".1.7:27000", "192.168.1.7:27000"},
        {"10.0.0.1", "10.0.0.1:26000"},
        {"3.4.5", "192.3.4.5:26000"},
        {"0", "192.168.1.0:26000"},
        {"300", nullptr},
        {"12a", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2", nullptr},
        {"1234", nullptr},
        {"5:", nullptr},
        {"5:99999", nullptr},
        {"5:80x", nullptr},
        {std::string(300, '1'), nullptr},
    };
    for (const Case& c : cases) {
        uint8_t a[16] = {};
        const int result = WINS_NameToAddr(c.text.c_str(), a);
        if (c.address) {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_EQ(Text(a), c.address) << c.text;
        } else {
            EXPECT_EQ(result, -1) << c.text;
        }
    }
    uint8_t a[16];
    ASSERT_EQ(WINS_NameToAddr("localhost", a), 0);
    EXPECT_EQ(Text(a), "127.0.0.1:26000");
    char name[NET_ADDRESS_TEXT];
    WINS_AddrToName(a, name);
    EXPECT_STREQ(name, "localhost");
    WINS_TextToAddr("192.0.2.1:7", a);  // a documentation address: no name
    WINS_AddrToName(a, name);
    EXPECT_STREQ(name, "192.0.2.1:7");
    my_address = saved_address;
    net_port = saved_port;
}

TEST_F(Udp, TheServerIsNamedAfterTheMachine)
{
    StartUdp();
    struct Case {
        std::string machine, name;
    } cases[] = {
        {"abcdefg.example.org", "abcdefg"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"192.168.1.2", "192.168.1.2"},
        {"1234567890.1234567890", "1234567890.1234567890"},
        {"a-b.c", "a-b"},
    };
    for (const Case& c : cases) {
        Cvar_Set("hostname", "UNNAMED");
        NET_NameServerAfterMachine(c.machine.c_str());
        EXPECT_STREQ(hostname.string, c.name.c_str()) << c.machine;
    }
    NET_NameServerAfterMachine("other");  // a name of the server's own stays
    EXPECT_STREQ(hostname.string, "a-b");
}

TEST_F(Udp, StartUpOpensTheControlSocketAndTakesTheOptions)
{
    EXPECT_EQ(StartUdp(), "Winsock TCP/IP Initialized\n");
    EXPECT_EQ(net_landrivers[0].initialized, 1);
    EXPECT_GE(net_landrivers[0].control_socket, 0);
    EXPECT_EQ(tcpip_available, 1);
    EXPECT_STREQ(net_tcpip_address, "INADDR_ANY");
    char machine[256];
    ASSERT_EQ(gethostname(machine, sizeof machine), 0);
    EXPECT_EQ(std::string(hostname.string), std::string(machine).substr(0, std::string(machine).find('.')).substr(0, 15));
    NET_Shutdown();

    EXPECT_EQ(StartUdp({"-noudp"}), "");
    EXPECT_EQ(net_landrivers[0].initialized, 0);
    NET_Shutdown();

    StartUdp({"-ip", "10.1.2.3"});
    EXPECT_EQ(my_address, Ip("10.1.2.3"));
    EXPECT_STREQ(net_tcpip_address, "10.1.2.3");
    NET_Shutdown();

    EXPECT_FATAL(StartUdp({"-ip", "10.1.2"}), "10.1.2 is not a valid IP address");
    EXPECT_FATAL(StartUdp({"-ip"}), "NET_Init: you must specify an IP address after -ip");
}

// Every socket binds to the any-address: the server hears on every address of the machine,
// whatever address the machine's name gives.
TEST_F(Udp, TheAcceptSocketListensOnEveryAddress)
{
    StartUdp({"-listen", "4"});
    ASSERT_NE(wins_accept_socket, -1);
    sockaddr_in bound = {};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(wins_accept_socket, (sockaddr*)&bound, &length), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(ntohs(bound.sin_port), port);
    // The own address shown is the machine's, once looked up.
    uint8_t own[16];
    WINS_SocketAddr(wins_accept_socket, own);
    EXPECT_EQ(WINS_GetPort(own), port);
    EXPECT_EQ(((const sockaddr_in*)own)->sin_addr.s_addr, my_address);

    int from_port;
    for (const char* to : {"127.0.0.1", "127.0.0.2"}) {
        const int s = PlainSocket("127.0.0.1", &from_port);
        SendPlain(s, to, port, {1, 2, 3});
        ASSERT_TRUE(Readable(wins_accept_socket)) << to;
        uint8_t buffer[16], from[16];
        EXPECT_EQ(WINS_PollAccept(), wins_accept_socket);
        EXPECT_EQ(WINS_Read(wins_accept_socket, buffer, sizeof buffer, from), 3) << to;
        EXPECT_EQ(Text(from), "127.0.0.1:" + std::to_string(from_port));
        close(s);
    }
    EXPECT_EQ(WINS_PollAccept(), -1);
    uint8_t buffer[16], from[16];
    EXPECT_EQ(WINS_Read(wins_accept_socket, buffer, sizeof buffer, from), 0);  // nothing: not an error
}

// An empty datagram at the head of the accept socket is read away like any other; a peek
// that took it for nothing would leave it there in front of every later request.
TEST_F(Udp, AnEmptyDatagramDoesNotBlockTheAcceptSocket)
{
    StartUdp({"-listen", "4"});
    int from_port;
    const int s = PlainSocket("127.0.0.1", &from_port);
    SendPlain(s, "127.0.0.1", port, {});
    SendPlain(s, "127.0.0.1", port, {7});
    ASSERT_TRUE(Readable(wins_accept_socket));
    uint8_t buffer[16], from[16];
    EXPECT_EQ(WINS_PollAccept(), wins_accept_socket);
    EXPECT_EQ(WINS_Read(wins_accept_socket, buffer, sizeof buffer, from), 0);
    ASSERT_TRUE(Readable(wins_accept_socket));
    EXPECT_EQ(WINS_PollAccept(), wins_accept_socket);
    EXPECT_EQ(WINS_Read(wins_accept_socket, buffer, sizeof buffer, from), 1);
    EXPECT_EQ(buffer[0], 7);
    close(s);
}

TEST_F(Udp, OneSocketBroadcastsEvenWhenItIsDescriptorZero)
{
    StartUdp();
    const int control = net_landrivers[0].control_socket;
    auto broadcasting = [](int socket) {
        int on = 0;
        socklen_t length = sizeof on;
        getsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, &length);
        return on;
    };
    EXPECT_EQ(wins_broadcast_socket, -1);
    const uint8_t ping[1] = {0};
    EXPECT_EQ(WINS_Broadcast(control, ping, 1), 1);
    EXPECT_EQ(wins_broadcast_socket, control);
    EXPECT_EQ(broadcasting(control), 1);
    const int other = WINS_OpenSocket(0);
    EXPECT_FATAL(WINS_Broadcast(other, ping, 1), "Attempted to use multiple broadcasts sockets\n");
    WINS_CloseSocket(control);  // closing it forgets it
    EXPECT_EQ(wins_broadcast_socket, -1);

    // Descriptor 0 (standard input closed at start) is a socket like any other.
    const int saved_input = dup(0);
    ASSERT_EQ(dup2(other, 0), 0);
    EXPECT_EQ(broadcasting(0), 0);
    EXPECT_EQ(WINS_Broadcast(0, ping, 1), 1);
    EXPECT_EQ(wins_broadcast_socket, 0);
    EXPECT_EQ(broadcasting(0), 1);
    EXPECT_EQ(WINS_Broadcast(0, ping, 1), 1);
    WINS_CloseSocket(0);
    EXPECT_EQ(wins_broadcast_socket, -1);
    dup2(saved_input, 0);
    close(saved_input);
    WINS_CloseSocket(other);
    // The control socket's number open again, for the shutdown.
    const int fresh = WINS_OpenSocket(0);
    dup2(fresh, control);
    close(fresh);
}

TEST_F(Udp, APortHeldElsewhereIsFatal)
{
    int held = 0;
    const int s = PlainSocket("0.0.0.0", &held);
    lan_.InstallSystem(0);
    EXPECT_FATAL(Start({"-listen", "4", "-port", std::to_string(held)}),
                 "Unable to bind to 0.0.0.0:" + std::to_string(held));
    close(s);
}

// The search lists what answers from other machines; a reply from this machine's own
// address is left out.
TEST_F(Udp, ASearchLeavesOutRepliesFromThisMachine)
{
    StartUdp();
    my_address = Ip("127.0.0.1");
    const int control = net_landrivers[0].control_socket;
    uint8_t own[16];
    WINS_SocketAddr(control, own);
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        int from_port;
        const int s = PlainSocket(from, &from_port);
        kit::ControlPacket reply(ctl_serverinfo_reply);
        reply.String("").String(std::string("at ") + from).String("start").Byte(0).Byte(4).Byte(3);
        SendPlain(s, "127.0.0.1", WINS_GetPort(own), reply.Build());
        close(s);
        ASSERT_TRUE(Readable(control));
        net_current_driver = dgram_driver_index;
        Datagram_SearchHosts(0);
    }
    ASSERT_EQ(host_cache_used, 1);
    EXPECT_STREQ(host_cache[0].name, "at 127.0.0.2");
    EXPECT_STREQ(host_cache[0].connect_text, ("127.0.0.2:" + std::to_string(host_cache[0].address[2] << 8 | host_cache[0].address[3])).c_str());
}

TEST_F(Udp, TheDatagramDriverRunsOverRealSockets)
{
    StartUdp();
    ksocket* ends[2] = {Record(0), Record(0)};
    for (int i = 0; i < 2; i++) {
        WINS_SocketAddr(ends[1 - i]->lan_socket, ends[i]->address);
        sockaddr_in* a = (sockaddr_in*)ends[i]->address;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    // Waits for each packet to come over the loopback before reading.
    auto read = [](ksocket* at) {
        EXPECT_TRUE(Readable(at->lan_socket));
        return NET_GetMessage(at);
    };
    TestMessage m(8001, 3);
    ASSERT_EQ(NET_SendMessage(ends[0], &m.buf), 1);
    EXPECT_EQ(read(ends[1]), 0);  // the first fragment, acknowledged
    EXPECT_EQ(read(ends[0]), 0);  // its acknowledgement; the second fragment goes
    EXPECT_EQ(read(ends[1]), 1);
    EXPECT_EQ(Received(), BytesOf(m));
    EXPECT_EQ(read(ends[0]), 0);
    EXPECT_EQ(NET_CanSend(ends[0]), 1);

    TestMessage u(8000, 5);
    ASSERT_EQ(NET_SendUnreliable(ends[1], &u.buf), 1);
    EXPECT_EQ(read(ends[0]), 2);
    EXPECT_EQ(Received(), BytesOf(u));
}
