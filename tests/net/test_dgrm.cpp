// The datagram packet protocol on the in-memory LAN: fragments and their acknowledgements,
// unreliable sequences, resends, the counters, and packets that are broken or forged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "dgram_fixture.h"
#include "support/console_capture.h"

using kit::Bytes;
using kit::DatagramPacket;
namespace lan = kit::fake_lan;

namespace {

// Connection gives its record this address as the peer. A packet that differs in either half
// counts as a stranger's, which PacketsFromAnyOtherAddressAreIgnored shows by adding one to each
// in turn.
constexpr uint32_t kPeerHost = 2;
constexpr int kPeerPort = 5000;

kit::Datagram Parse(const Bytes& packet)
{
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so compile
    // only in void functions. A packet that can't be read fails the test but still returns d.
    kit::Datagram d;
    EXPECT_TRUE(kit::ReadDatagram(packet, &d));
    return d;
}

// Reads on both ends until the one reliable message from a has reached b and a may send
// again; what b received.
Bytes Deliver(ksocket* a, ksocket* b)
{
    Bytes got;
    int messages = 0;
    // The message alone doesn't end the loop: a may send again only after it has read the last
    // acknowledgement. For 8001 bytes, b reads fragment 0, the read on a takes its acknowledgement
    // and sends fragment 1, and the next round finishes. Ten rounds keep a stalled exchange from
    // hanging the test.
    for (int i = 0; i < 10 && (!messages || !NET_CanSend(a)); i++) {
        int result = NET_GetMessage(b);
        if (result == 1) {
            got = Received();
            messages++;
        }
        NET_GetMessage(a);
    }
    // Catches both a message that never came within the ten rounds and one that was delivered
    // twice.
    EXPECT_EQ(messages, 1);
    return got;
}

std::string Command(const char* line)
{
    return CaptureConsole([&] { Cmd_ExecuteLine(line, 1); });
}

}  // namespace

TEST_F(Dgram, ReliableMessagesTravelInFragmentsOfAtMost8000Bytes)
{
    StartLan();
    ksocket *a, *b;
    Pair(&a, &b);
    // Packet sizes include the 8 byte header. 8001 bytes go as 8000 + 8 = 8008 and 1 + 8 = 9; 8192
    // go as 8008 and 192 + 8 = 200. An empty message still sends one bare header, since something
    // must carry the end mark.
    struct Case {
        int length;
        std::vector<size_t> packets;
    } cases[] = {
        {0, {8}}, {8, {16}}, {7999, {8007}}, {8000, {8008}}, {8001, {8008, 9}}, {8192, {8008, 200}},
    };
    // Declared outside the loop because fragment numbers run on from message to message: the six
    // cases use 0 to 7, two each for the last two.
    uint32_t sequence = 0;
    for (const Case& c : cases) {
        // Emptied for each case so that SentBy finds just this message's packets and indexes from
        // 0.
        lan::wire.clear();
        TestMessage m(c.length, c.length);
        ASSERT_EQ(NET_SendMessage(a, &m.buf), 1) << c.length;
        EXPECT_EQ(NET_CanSend(a), 0);
        EXPECT_EQ(Deliver(a, b), BytesOf(m)) << c.length;

        const std::vector<Bytes> sent = SentBy(a), acks = SentBy(b);
        ASSERT_EQ(sent.size(), c.packets.size()) << c.length;
        ASSERT_EQ(acks.size(), c.packets.size()) << c.length;
        for (size_t i = 0; i < sent.size(); i++) {
            const kit::Datagram d = Parse(sent[i]);
            const bool last = i + 1 == sent.size();
            EXPECT_EQ(sent[i].size(), c.packets[i]) << c.length;
            EXPECT_EQ(d.length, (int)c.packets[i]) << c.length;
            // The end mark is how the receiver knows the message is complete, so it sits on the
            // last fragment alone. In a message of one fragment the first is also the last.
            EXPECT_EQ(d.flags, DGRAM_DATA | (last ? DGRAM_EOM : 0)) << c.length;
            EXPECT_EQ(d.sequence, sequence) << c.length;
            const kit::Datagram ack = Parse(acks[i]);
            EXPECT_EQ(acks[i].size(), 8u);
            EXPECT_EQ(ack.flags, DGRAM_ACK);
            EXPECT_EQ(ack.length, 8);
            EXPECT_EQ(ack.sequence, sequence);
            sequence++;
        }
    }
    // These count messages and not fragments: 6 here, though 8 data packets crossed the wire.
    EXPECT_EQ(net_messages_sent, 6);
    EXPECT_EQ(net_messages_received, 6);
}

TEST_F(Dgram, UnreliableSequenceGapsAreCountedAndLateDatagramsDropped)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    auto unreliable = [&](uint32_t sequence) {
        // The payload is the low byte of the sequence, so the message read back tells which
        // datagram it was.
        FromPeer(a, DatagramPacket(DGRAM_UNRELIABLE, sequence, Bytes{(uint8_t)sequence}));
    };
    // A result of 2 is an unreliable message, 0 is nothing. The number dropped is the distance
    // from the expected sequence: after 2 the next expected is 3, so 5 reports 2 dropped. Then 4
    // is behind the expected 6 and is thrown away.
    struct Step {
        std::vector<uint32_t> sent;
        int result;
        Bytes message;
        const char* printed;
    } steps[] = {
        {{0}, 2, {0}, ""},
        {{2}, 2, {2}, "Dropped 1 datagram(s)\n"},
        {{5}, 2, {5}, "Dropped 2 datagram(s)\n"},
        // A late one ends the read; what waits behind it comes with the next.
        {{4, 6}, 0, {}, "Got a stale datagram\n"},
        {{}, 2, {6}, ""},
    };
    for (const Step& s : steps) {
        for (uint32_t sequence : s.sent)
            unreliable(sequence);
        Got got;
        const std::string out = CaptureConsole([&] { got = Read(a); });
        EXPECT_EQ(got.result, s.result);
        EXPECT_EQ(got.bytes, s.message);
        EXPECT_EQ(out, s.printed);
    }
    // One past the last sequence taken, 6. The drops are 1 + 2 = 3: the late 4 isn't added, nor is
    // the 3 it was already counted with reduced. The four received are 0, 2, 5 and 6.
    EXPECT_EQ(a->unreliable_receive_sequence, 7u);
    EXPECT_EQ(dgram_dropped_datagrams, 3);
    EXPECT_EQ(net_unreliable_messages_received, 4);
}

// A forged datagram far from the peer's sequence would make every later one of the peer's
// look late: the sequence is taken up from the peer again. One inside the window holds the
// peer's back for no more than the window.
TEST_F(Dgram, AForgedUnreliableSequenceDoesNotSilenceThePeer)
{
    StartLan();
    // After 0 and 1 the expected sequence is 2. As signed 32 bit distances from it, the first two
    // values are almost as far ahead as can be, the third is 18 behind and the last is 1000 ahead.
    // In every case the peer's own 2 and 3 must still be delivered.
    for (uint32_t forged : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 1002u}) {
        ksocket* a = Connection(kPeerHost, kPeerPort);
        for (uint32_t sequence : {0u, 1u, forged, 2u, 3u}) {
            FromPeer(a, DatagramPacket(DGRAM_UNRELIABLE, sequence, Bytes{(uint8_t)sequence}));
            const int result = Read(a).result;
            if (sequence != forged) {  // the forged one itself may read as late or as new
                EXPECT_EQ(result, 2) << forged << " then " << sequence;
            }
        }
        NET_CloseKSocket(a);
    }

    ksocket* a = Connection(kPeerHost, kPeerPort);
    std::vector<uint32_t> delivered;
    // Here 12 is only 10 ahead of the expected 2, so it is taken and 13 becomes the next expected.
    // The peer's 2, 3 and 11 and its own 12 then read as late, and delivery picks up again at 13.
    for (uint32_t sequence : {0u, 1u, 12u, 2u, 3u, 11u, 12u, 13u, 14u}) {
        FromPeer(a, DatagramPacket(DGRAM_UNRELIABLE, sequence, {}));
        if (Read(a).result == 2)
            delivered.push_back(sequence);
    }
    EXPECT_EQ(delivered, (std::vector<uint32_t>{0, 1, 12, 13, 14}));
}

TEST_F(Dgram, AcknowledgementsOfOtherFragmentsChangeNothing)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    // Each call also checks that the read returns 0: an acknowledgement is used up inside the
    // driver and never shows as a message.
    auto ack = [&](uint32_t sequence) {
        FromPeer(a, DatagramPacket(DGRAM_ACK, sequence));
        return CaptureConsole([&] { EXPECT_EQ(Read(a).result, 0); });
    };
    TestMessage first(10), second(20);
    ASSERT_EQ(NET_SendMessage(a, &first.buf), 1);
    // Fragment 0 is outstanding, so an acknowledgement of 5 matches nothing and a must go on
    // waiting.
    EXPECT_EQ(ack(5), "Stale ACK received\n");
    EXPECT_EQ(NET_CanSend(a), 0);
    EXPECT_EQ(ack(0), "");
    EXPECT_EQ(NET_CanSend(a), 1);
    EXPECT_EQ(ack(0), "Duplicate ACK received\n");

    ASSERT_EQ(NET_SendMessage(a, &second.buf), 1);
    // The same packet was a duplicate while fragment 0 was the newest one sent; with fragment 1
    // out it is stale. If it were taken for fragment 1, a would stop resending a message that may
    // not have arrived.
    EXPECT_EQ(ack(0), "Stale ACK received\n");
    EXPECT_EQ(NET_CanSend(a), 0);
    EXPECT_EQ(ack(1), "");
    EXPECT_EQ(NET_CanSend(a), 1);
    // Equal counters mean nothing is outstanding: both fragments, 0 and 1, were sent and
    // acknowledged.
    EXPECT_EQ(a->ack_sequence, 2u);
    EXPECT_EQ(a->send_sequence, 2u);
}

TEST_F(Dgram, ARepeatedFragmentIsAcknowledgedAgainAndDeliveredOnce)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    // Header word DATA | EOM | 16, sequence 0, eight bytes.
    const Bytes packet = {0x00, 0x09, 0x00, 0x10, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Checks the packet builder against bytes written out by hand, as the other tests build their
    // packets with it.
    ASSERT_EQ(packet, DatagramPacket(DGRAM_DATA | DGRAM_EOM, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Both copies are queued before the first read, as when a sender repeats a fragment whose
    // acknowledgement it never saw.
    FromPeer(a, packet);
    FromPeer(a, packet);
    const Got first = Read(a);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Read(a).result, 0);
    EXPECT_EQ(dgram_duplicates_received, 1);
    const std::vector<Bytes> acks = SentBy(a);
    // The repeat must be acknowledged too. If the first acknowledgement was lost, silence would
    // leave the sender repeating the fragment and unable to send its next message.
    ASSERT_EQ(acks.size(), 2u);
    for (const Bytes& ack : acks)
        EXPECT_EQ(ack, DatagramPacket(DGRAM_ACK, 0));
}

TEST_F(Dgram, ALostAcknowledgementIsRepairedByOneResend)
{
    StartLan();
    ksocket *a, *b;
    Pair(&a, &b);
    int lost = 0;
    // Drops one packet in all, the first acknowledgement. The count then turns nonzero, which lets
    // everything after it through.
    lan::faults.drop = [&](const lan::Packet& p) {
        kit::Datagram d;
        if (!lost && kit::ReadDatagram(p.bytes, &d) && d.flags == DGRAM_ACK)
            return ++lost == 1;
        return false;
    };
    TestMessage m(300);
    ASSERT_EQ(NET_SendMessage(a, &m.buf), 1);
    EXPECT_EQ(Read(b).bytes, BytesOf(m));
    // b has the message, but a can't know that: with the acknowledgement gone it still counts the
    // fragment as outstanding.
    EXPECT_EQ(Read(a).result, 0);
    EXPECT_EQ(NET_CanSend(a), 0);

    // The clock stands at 0.9 after this step and at 1.1 after the next, so the resend must fall
    // due between the two.
    Advance(0.9);
    Read(a);
    EXPECT_EQ(dgram_packets_resent, 0);  // not due yet
    Advance(0.2);
    Read(a);
    EXPECT_EQ(dgram_packets_resent, 1);
    EXPECT_EQ(Read(b).result, 0);  // the repeat: acknowledged, not delivered again
    EXPECT_EQ(dgram_duplicates_received, 1);
    Read(a);
    EXPECT_EQ(NET_CanSend(a), 1);

    // Once acknowledged, the fragment must not be sent again however long the wait. That leaves
    // two packets from a: the first send and one resend.
    Advance(5);
    Read(a);
    Read(b);
    EXPECT_EQ(dgram_packets_resent, 1);
    EXPECT_EQ(SentBy(a).size(), 2u);
    EXPECT_EQ(net_messages_received, 1);
}

TEST_F(Dgram, EveryReliableMessageArrivesOnceInOrderThroughLossDuplicationAndReordering)
{
    StartLan();
    ksocket *a, *b;
    Pair(&a, &b);
    lan::faults.loss = 0.2;
    lan::faults.duplicate = 0.1;
    lan::faults.reorder = 0.3;
    // A fixed seed makes every run meet the same faults, so a failure can be repeated.
    lan::faults.seed = 12345;

    // Sizes on both sides of the 8000 byte fragment limit; the last two take two fragments. The 7
    // used with % below must stay equal to the number of entries.
    const int sizes[] = {0, 1, 100, 7999, 8000, 8001, 8192};
    constexpr int kMessages = 60;
    int sent = 0;
    uint32_t numbered = 0;
    std::vector<Bytes> reliable;
    std::vector<uint32_t> unreliable[2];
    // The round limit only stops a stalled run from looping forever; the assertion on the count
    // after the loop is what reports it.
    for (int round = 0; round < 2000 && (int)reliable.size() < kMessages; round++) {
        Advance(0.25);
        if (sent < kMessages && NET_CanSend(a)) {
            TestMessage m(sizes[sent % 7], sent);
            ASSERT_EQ(NET_SendMessage(a, &m.buf), 1);
            sent++;
        }
        // Each end sends the other one numbered datagram a round.
        for (ksocket* from : {a, b}) {
            uint8_t data[4];
            memcpy(data, &numbered, 4);
            sizebuf message = {0, 0, data, 4, 4};
            ASSERT_EQ(NET_SendUnreliable(from, &message), 1);
        }
        numbered++;
        for (int side = 0; side < 2; side++) {
            ksocket* at = side ? a : b;
            // A late datagram also makes a read return 0 and so ends this loop early. Nothing is
            // lost by that, as what waits behind it is read in the next round.
            for (Got got; (got = Read(at)).result != 0;) {
                ASSERT_NE(got.result, -1);
                if (got.result == 1) {
                    // Only a sends reliable messages, so one that turns up at a is an error.
                    ASSERT_EQ(at, b);
                    reliable.push_back(got.bytes);
                } else {
                    uint32_t n;
                    ASSERT_EQ(got.bytes.size(), 4u);
                    memcpy(&n, got.bytes.data(), 4);
                    unreliable[side].push_back(n);
                }
            }
        }
    }
    ASSERT_EQ((int)reliable.size(), kMessages);
    for (int i = 0; i < kMessages; i++) {
        // The same length and seed build the same bytes again, so comparing by index shows a lost,
        // repeated or swapped message.
        TestMessage m(sizes[i % 7], i);
        EXPECT_EQ(reliable[(size_t)i], BytesOf(m)) << i;
    }
    // Some datagrams must be missing, but more than half must get through. Strictly rising numbers
    // rule out both repeats and late deliveries.
    for (const std::vector<uint32_t>& seen : unreliable) {
        EXPECT_GT(seen.size(), numbered / 2);
        EXPECT_LT(seen.size(), numbered);
        for (size_t i = 1; i < seen.size(); i++)
            EXPECT_LT(seen[i - 1], seen[i]);
    }
    // Nonzero counters prove that the faults really struck; without them the test could pass on a
    // quiet wire.
    EXPECT_GT(dgram_packets_resent, 0);
    EXPECT_GT(dgram_duplicates_received, 0);
    EXPECT_GT(dgram_dropped_datagrams, 0);
}

TEST_F(Dgram, BrokenHeadersAreIgnoredWithoutReadingPastThePacket)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    const uint32_t data = DGRAM_DATA | DGRAM_EOM;
    // The last argument of DatagramPacket, where given, replaces the true length in the header.
    // Ten payload bytes make 18 on the wire, so claims of 40 and 12 are both refused: the header
    // must match exactly. A packet without flags is counted as received but has no effect.
    struct Case {
        const char* what;
        Bytes packet;
        int short_packets;
        int received;
    } cases[] = {
        {"4 bytes", Bytes(4, 0), 1, 0},
        {"7 bytes", Bytes(7, 0), 1, 0},
        {"length 0", DatagramPacket(data, 0, Bytes(8, 1), 0), 1, 0},
        {"length 7", DatagramPacket(data, 0, {}, 7), 1, 0},
        {"length 65535", DatagramPacket(data, 0, Bytes(8, 1), 65535), 1, 0},
        {"length 65535 on a full packet", DatagramPacket(DGRAM_UNRELIABLE, 0, Bytes(8000, 1), 65535), 1, 0},
        {"longer than what came", DatagramPacket(DGRAM_UNRELIABLE, 0, Bytes(10, 1), 40), 1, 0},
        {"shorter than what came", DatagramPacket(DGRAM_UNRELIABLE, 0, Bytes(10, 1), 12), 1, 0},
        {"larger than a packet", DatagramPacket(DGRAM_UNRELIABLE, 0, Bytes(9000, 1)), 1, 0},
        {"a control packet", DatagramPacket(DGRAM_CONTROL, 0, Bytes(4, 1)), 0, 0},
        {"no flags", DatagramPacket(0, 0, Bytes(4, 1)), 0, 1},
    };
    for (const Case& c : cases) {
        dgram_short_packets = 0;
        dgram_packets_received = 0;
        FromPeer(a, c.packet);
        EXPECT_EQ(Read(a).result, 0) << c.what;
        EXPECT_EQ(dgram_short_packets, c.short_packets) << c.what;
        EXPECT_EQ(dgram_packets_received, c.received) << c.what;
        EXPECT_TRUE(SentBy(a).empty()) << c.what;  // nothing acknowledged
    }
    // Sequence 0 is still the one expected, so none of the packets above moved the connection on.
    FromPeer(a, DatagramPacket(data, 0, Bytes{1, 2, 3}));
    EXPECT_EQ(Read(a).bytes, (Bytes{1, 2, 3}));
}

TEST_F(Dgram, PacketsFromAnyOtherAddressAreIgnored)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    const Bytes packet = DatagramPacket(DGRAM_DATA | DGRAM_EOM, 0, Bytes{9});
    // The first stranger differs from the peer only in port, the second only in host. The packet
    // itself is good, and the same bytes are delivered below when the peer sends them.
    lan::Send(kPeerHost, kPeerPort + 1, lan::kLocalHost, lan::PortOfSocket(a->lan_socket), packet);
    lan::Send(kPeerHost + 1, kPeerPort, lan::kLocalHost, lan::PortOfSocket(a->lan_socket), packet);
    EXPECT_EQ(Read(a).result, 0);
    EXPECT_TRUE(SentBy(a).empty());
    EXPECT_EQ(dgram_packets_received, 0);
    FromPeer(a, packet);
    EXPECT_EQ(Read(a).bytes, Bytes{9});
}

// The fragments of one reliable message fill the receive buffer at most: one byte more
// breaks the connection, and nothing is written past the buffers.
TEST_F(Dgram, AReliableMessageLongerThanTheBuffersEndsTheConnection)
{
    StartLan();
    // The limit is 8192 bytes: 8000 + 192 just fits and 193 is one too many. Without an end mark
    // the sum is still checked at each fragment: 199 of 41 bytes make 8159, and the 200th would
    // make 8200.
    struct Case {
        std::vector<int> fragments;  // the last one carries the end mark when `ends` is set
        bool ends;
        int result;
    } cases[] = {
        {{8000, 192}, true, 1},
        {{8000, 193}, true, -1},
        {{8000, 8000}, false, -1},
        {std::vector<int>(200, 41), false, -1},
    };
    for (const Case& c : cases) {
        ksocket* a = Connection(kPeerHost, kPeerPort);
        int result = 0;
        for (size_t i = 0; i < c.fragments.size() && result == 0; i++) {
            const bool last = i + 1 == c.fragments.size();
            const uint32_t flags = DGRAM_DATA | (last && c.ends ? DGRAM_EOM : 0);
            FromPeer(a, DatagramPacket(flags, (uint32_t)i, Bytes((size_t)c.fragments[i], (uint8_t)i)));
            CaptureConsole([&] { result = NET_GetMessage(a); });
            // The connection must hold until the fragment that goes over the limit; an earlier end
            // would mean the sum is wrong.
            if (result != 0) {
                EXPECT_TRUE(last) << "ended at fragment " << i;
            }
        }
        EXPECT_EQ(result, c.result) << c.fragments[1];
        if (result == 1) {
            EXPECT_EQ(NetReceiveBuffer.cursize, 8192);
        }
        EXPECT_LE(a->receive_length, NET_MAX_MESSAGE);
        NET_CloseKSocket(a);
    }
}

TEST_F(Dgram, TwentyReadErrorsInARowAreToleratedAndTheNextEndsTheConnection)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    lan::read_errors = 21;
    for (int i = 1; i <= 20; i++) {
        // A value the driver doesn't return, so a result that was never assigned can't pass for 0.
        int result = -2;
        const std::string out = CaptureConsole([&] { result = NET_GetMessage(a); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "Read Error - Wait mode (" + std::to_string(i) + "/20)!\n");
    }
    int result = 0;
    EXPECT_EQ(CaptureConsole([&] { result = NET_GetMessage(a); }), "Read error\n");
    EXPECT_EQ(result, -1);

    // A read that works starts the count again.
    FromPeer(a, DatagramPacket(DGRAM_UNRELIABLE, 0, {}));
    // The record still reads after the -1 above, which lets the test check on the same one that a
    // good read clears the error count.
    EXPECT_EQ(Read(a).result, 2);
    lan::read_errors = 1;
    EXPECT_EQ(CaptureConsole([&] { NET_GetMessage(a); }), "Read Error - Wait mode (1/20)!\n");
}

TEST_F(Dgram, AFailedWriteLeavesTheConnectionAsItWas)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    TestMessage m(10);
    lan::write_fails = true;
    EXPECT_EQ(NET_SendMessage(a, &m.buf), -1);
    EXPECT_EQ(NET_SendUnreliable(a, &m.buf), -1);
    // Nothing may change before the write succeeds. Had the sequence moved on, the receiver would
    // wait for a fragment 0 that never left, and with can_send cleared a would wait for its
    // acknowledgement.
    EXPECT_EQ(a->can_send, 1);
    EXPECT_EQ(a->send_sequence, 0u);
    EXPECT_EQ(a->unreliable_send_sequence, 0u);
    EXPECT_EQ(net_messages_sent + net_unreliable_messages_sent + dgram_packets_sent, 0);
    lan::write_fails = false;
    EXPECT_EQ(NET_SendMessage(a, &m.buf), 1);
    EXPECT_EQ(NET_SendUnreliable(a, &m.buf), 1);
    EXPECT_EQ(dgram_packets_sent, 2);
}

TEST_F(Dgram, MessagesLongerThanTheDriverCarriesAreRefused)
{
    StartLan();
    ksocket* a = Connection(kPeerHost, kPeerPort);
    // A reliable message may fill 8192 bytes because it is split into fragments. An unreliable one
    // must fit a single packet, so it ends at 8000.
    TestMessage too_long(8193), unreliable_too_long(8001), unreliable_full(8000);
    int result = 0;
    EXPECT_EQ(CaptureConsole([&] { result = NET_SendMessage(a, &too_long.buf); }),
              "Datagram_SendReliable: message of 8193 bytes is too long\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(a->can_send, 1);
    // Unlike the reliable case this returns 0 and not -1: the datagram is left unsent, and the
    // connection goes on.
    EXPECT_EQ(NET_SendUnreliable(a, &unreliable_too_long.buf), 0);
    EXPECT_EQ(NET_SendUnreliable(a, &unreliable_full.buf), 1);
    const std::vector<Bytes> sent = SentBy(a);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 8008u);
}

TEST_F(Dgram, NetStatsPrintsTheCountersAndTheRecords)
{
    StartLan();
    ksocket *a, *b;
    Pair(&a, &b);
    TestMessage m(50);
    ASSERT_EQ(NET_SendMessage(a, &m.buf), 1);
    Deliver(a, b);
    ASSERT_EQ(NET_SendUnreliable(a, &m.buf), 1);
    EXPECT_EQ(Read(b).result, 2);

    // Sent are the fragment and the unreliable datagram; acknowledgements aren't counted there.
    // Received are three, since the acknowledgement read by a does count.
    EXPECT_EQ(Command("net_stats"),
              "unreliable messages sent   = 1\n"
              "unreliable messages recv   = 1\n"
              "reliable messages sent     = 1\n"
              "reliable messages received = 1\n"
              "packetsSent                = 2\n"
              "packetsReSent              = 0\n"
              "packetsReceived            = 3\n"
              "receivedDuplicateCount     = 0\n"
              "shortPacketCount           = 0\n"
              "droppedDatagrams           = 0\n");

    // The sequences shown are the reliable ones: a sent one fragment and b received it. The
    // unreliable datagram leaves no trace here.
    const std::string record_b = "canSend =    1   \nsendSeq =    0   recvSeq =    1   \n\n";
    const std::string record_a = "canSend =    1   \nsendSeq =    1   recvSeq =    0   \n\n";
    const std::string free_record = "canSend =    0   \nsendSeq =    0   recvSeq =    0   \n\n";
    std::string all = record_b + record_a;  // the active list, newest first, then the pool
    for (int i = 0; i < net_socket_count - 2; i++)
        all += free_record;
    EXPECT_EQ(Command("net_stats *"), all);

    // Upper case, to show that the address is matched without regard to case.
    std::string named = a->address_text;
    for (char& c : named)
        c = (char)toupper((unsigned char)c);
    named = "net_stats \"" + named + "\"";  // quoted: the colon is a word of its own
    EXPECT_EQ(Command(named.c_str()), record_a);
    EXPECT_EQ(Command("net_stats nosuch"), "");
}
