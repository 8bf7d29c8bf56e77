// The datagram driver. A reliable message goes out in fragments of up to 8000 bytes, one at a
// time, each resent until the peer acknowledges it; an unreliable message is one datagram
// whose sequence lets the receiver drop late ones. Before a connection exists, client and
// server talk in control packets: the server search, connect requests and the information
// queries of the test commands.
#include "net/net_dgrm.h"

#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "net/net_ipx.h"
#include "net/net_udp.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "ui/ui.h"

// The function pointers are listed by position, so their order must match the fields of
// NetLanDriver. A driver's index here is what sockets and host cache entries keep as lan_driver,
// so the rows cannot be swapped while such records exist. The 0 and -1 stand until Datagram_Init
// marks a driver as initialized and stores its control socket.
NetLanDriver net_landrivers[NET_LANDRIVER_COUNT] = {
    {"Winsock TCPIP", 0, -1, WINS_Init, WINS_Shutdown, WINS_Listen, WINS_OpenSocket,
     WINS_CloseSocket, WINS_Connect, WINS_PollAccept, WINS_Read, WINS_Write, WINS_Broadcast,
     WINS_AddrToText, WINS_TextToAddr, WINS_SocketAddr, WINS_AddrToName, WINS_NameToAddr,
     WINS_CompareAddr, WINS_GetPort, WINS_SetPort},
    {"Winsock IPX", 0, -1, WIPX_Init, WIPX_Shutdown, WIPX_Listen, WIPX_OpenSocket,
     WIPX_CloseSocket, WIPX_Connect, WIPX_PollAccept, WIPX_Read, WIPX_Write, WIPX_Broadcast,
     WIPX_AddrToText, WIPX_TextToAddr, WIPX_SocketAddr, WIPX_AddrToName, WIPX_NameToAddr,
     WIPX_CompareAddr, WIPX_GetPort, WIPX_SetPort},
};
// Overwritten by Datagram_Init with the driver's real index. It tells this driver's sockets and
// listed servers from those of other drivers.
int dgram_driver_index = 1;

// Counts fragments on their first send and unreliable messages. Resends have their own counter,
// and acknowledgements and control packets are not counted.
int dgram_packets_sent = 0;
int dgram_packets_resent = 0;
int dgram_packets_received = 0;
int dgram_duplicates_received = 0;
int dgram_short_packets = 0;
int dgram_dropped_datagrams = 0;
// Read failures in a row, shared by all connections: one good read on any socket sets it back to
// 0.
int read_error_count = 0;

// Every packet of a connection is built and read here.
static uint8_t packet_buffer[DGRAM_MAX_PACKET];

// Goes through memcpy, so `at` needs no alignment.
static inline void PutBig32(uint8_t* at, uint32_t v)
{
    const uint32_t big = (uint32_t)BE_Long((int32_t)v);
    memcpy(at, &big, 4);
}

static inline uint32_t GetBig32(const uint8_t* at)
{
    int32_t v;
    memcpy(&v, at, 4);
    return (uint32_t)BE_Long(v);
}

// A control packet carries the control flag and no other, and the length in its header must equal
// the bytes that arrived. A packet cut short or with bytes added is therefore refused, as is the
// all-ones word.
int Datagram_IsControlPacket(uint32_t header, int length)
{
    return length >= DGRAM_CONTROL_HEADER_SIZE && header != 0xFFFFFFFF &&
           (header & ~DGRAM_LENGTH_MASK) == DGRAM_CONTROL && (int)(header & DGRAM_LENGTH_MASK) == length;
}

// ---------------------------------------------------------------------------------------
// Control packets: built in NetReceiveBuffer and read there

static void Datagram_BeginControl(int command)
{
    // This is the same buffer that received packets are read from, so whatever a reply needs from
    // a request must be taken out before the reply is begun.
    SZ_Empty(&NetReceiveBuffer);
    MSG_PutLong(&NetReceiveBuffer, 0);  // the header word, written when the packet is sent
    MSG_PutByte(&NetReceiveBuffer, command);
}

// A text cut so that `reserve` more bytes still fit the packet after it.
static void Datagram_PutText(const char* text, int reserve)
{
    // The 1 is the terminating zero of this text. With 100 bytes free and a reserve of 10, at most
    // 89 characters are written.
    const int room = NetReceiveBuffer.maxsize - NetReceiveBuffer.cursize - 1 - reserve;
    int length = COM_Strlen(text);
    if (length > room)
        length = room > 0 ? room : 0;
    // When there is no room the length is 0, and the text goes out empty but still terminated, so
    // the reader's fields stay in step.
    SZ_Append(&NetReceiveBuffer, text, length);
    MSG_PutByte(&NetReceiveBuffer, 0);
}

// Writes the header word, sends the packet and empties the buffer.
static int Datagram_SendControl(NetLanDriver* lan, int socket, const uint8_t* address)
{
    // The length is known only now that the packet is complete. It counts the header word itself,
    // as Datagram_IsControlPacket expects.
    PutBig32(NetReceiveBuffer.data, DGRAM_CONTROL | ((uint32_t)NetReceiveBuffer.cursize & DGRAM_LENGTH_MASK));
    const int result = lan->Write(socket, NetReceiveBuffer.data, NetReceiveBuffer.cursize, address);
    SZ_Empty(&NetReceiveBuffer);
    return result;
}

// Reads one packet from the socket into NetReceiveBuffer. Returns the bytes read (0 nothing,
// -1 an error); when they make an accepted control packet, *command is its command byte and
// the message readers stand after it, else *command is -1.
static int Datagram_ReadControl(NetLanDriver* lan, int socket, uint8_t* from, int* command)
{
    *command = -1;
    // The read below writes straight into the buffer's data, past the SZ functions, so the size
    // has to be set by hand once the length is known.
    SZ_Empty(&NetReceiveBuffer);
    const int length = lan->Read(socket, NetReceiveBuffer.data, NetReceiveBuffer.maxsize, from);
    if (length <= 0)
        return length;
    NetReceiveBuffer.cursize = length;
    // The size is tested before the header is fetched, since a shorter packet would leave part of
    // the word to old buffer contents.
    if (length >= DGRAM_CONTROL_HEADER_SIZE &&
        Datagram_IsControlPacket(GetBig32(NetReceiveBuffer.data), length)) {
        MSG_StartReading();
        msg_read_pos = DGRAM_CONTROL_HEADER_SIZE;
        *command = MSG_GetByte();
    }
    // A packet that is not a control packet still gives its positive length with *command at -1,
    // so a caller can tell junk from silence.
    return length;
}

// ---------------------------------------------------------------------------------------
// Reliable and unreliable messages

// The first fragment of what send_buffer holds, with the given sequence.
static int Datagram_SendFragment(ksocket* sock, uint32_t sequence)
{
    // send_buffer starts with the oldest byte not yet acknowledged, so a first send and a resend
    // both take their bytes from its front. A message of 20000 bytes goes out as 8000, 8000 and
    // 4000, the last one with DGRAM_EOM. One of exactly 8000 is a single fragment that carries the
    // flag.
    int length = sock->send_length;
    uint32_t end = DGRAM_EOM;
    if (length > DGRAM_MAX_PAYLOAD) {
        length = DGRAM_MAX_PAYLOAD;
        end = 0;
    }
    // The length field covers header and payload together; Datagram_GetMessage drops a packet
    // whose field differs from the size received.
    PutBig32(packet_buffer, DGRAM_DATA | end | (uint32_t)(length + DGRAM_HEADER_SIZE));
    PutBig32(packet_buffer + 4, sequence);
    memcpy(packet_buffer + DGRAM_HEADER_SIZE, sock->send_buffer, (size_t)length);
    NetLanDriver* lan = &net_landrivers[sock->lan_driver];
    if (lan->Write(sock->lan_socket, packet_buffer, length + DGRAM_HEADER_SIZE, sock->address) == -1)
        return -1;
    // Starts the resend timer that Datagram_GetMessage checks. A failed write leaves the old time
    // in place.
    sock->last_send_time = net_clock;
    return 1;
}

// Starts a message by copying it whole into send_buffer and sending its first fragment; the rest
// follow as acknowledgements arrive. It does not look at can_send, and a call while a message is
// still under way would overwrite that message, so ask Datagram_CanSend first.
int Datagram_SendReliable(ksocket* sock, sizebuf* message)
{
    if (message->cursize < 0 || message->cursize > NET_MAX_MESSAGE) {
        Con_Message("Datagram_SendReliable: message of %i bytes is too long\n", message->cursize);
        return -1;
    }
    memcpy(sock->send_buffer, message->data, (size_t)message->cursize);
    sock->send_length = message->cursize;
    if (Datagram_SendFragment(sock, sock->send_sequence) == -1)
        return -1;
    // From here on send_sequence names the next fragment, and the one awaiting its acknowledgement
    // is send_sequence - 1. Datagram_ResendFragment and Datagram_TakeAck both rely on this.
    sock->send_sequence++;
    // Stays 0 until the last fragment is acknowledged, which also keeps the resend check in
    // Datagram_GetMessage active.
    sock->can_send = 0;
    dgram_packets_sent++;
    return 1;
}

// Sends the fragment that Datagram_TakeAck has moved to the front of send_buffer. When the write
// fails send_next stays set, so a later call can try again.
int Datagram_SendNextFragment(ksocket* sock)
{
    if (Datagram_SendFragment(sock, sock->send_sequence) == -1)
        return -1;
    sock->send_sequence++;
    sock->send_next = 0;
    dgram_packets_sent++;
    return 1;
}

// Repeats the outstanding fragment under its old sequence, so that a peer which already has it
// sees a repeat and only acknowledges it again.
int Datagram_ResendFragment(ksocket* sock)
{
    if (Datagram_SendFragment(sock, sock->send_sequence - 1) == -1)
        return -1;
    sock->send_next = 0;
    dgram_packets_resent++;
    return 1;
}

// Asking has a side effect: a fragment that waits for its turn is sent first. The answer is about
// whole messages, so it stays 0 between the fragments of one message.
int Datagram_CanSend(ksocket* sock)
{
    if (sock->send_next)
        Datagram_SendNextFragment(sock);
    return sock->can_send;
}

// An unreliable message waits for no acknowledgement, so nothing can hold it back.
int Datagram_CanSendUnreliable(ksocket*)
{
    return 1;
}

int Datagram_SendUnreliable(ksocket* sock, sizebuf* message)
{
    // Unreliable messages are not split, so one that does not fit a single datagram is dropped.
    // The result is 0, which sets it apart from the -1 of a failed write.
    if (message->cursize < 0 || message->cursize > DGRAM_MAX_PAYLOAD) {
        Con_DevMessage("Datagram_SendUnreliable: dropped a message of %i bytes\n", message->cursize);
        return 0;
    }
    PutBig32(packet_buffer, DGRAM_UNRELIABLE | (uint32_t)(message->cursize + DGRAM_HEADER_SIZE));
    PutBig32(packet_buffer + 4, sock->unreliable_send_sequence);
    memcpy(packet_buffer + DGRAM_HEADER_SIZE, message->data, (size_t)message->cursize);
    NetLanDriver* lan = &net_landrivers[sock->lan_driver];
    if (lan->Write(sock->lan_socket, packet_buffer, message->cursize + DGRAM_HEADER_SIZE, sock->address) == -1)
        return -1;
    // Advanced only after a successful write; otherwise the peer would count a datagram that was
    // never sent as dropped.
    sock->unreliable_send_sequence++;
    dgram_packets_sent++;
    return 1;
}

// What one packet read on a connection means to GetMessage.
enum class PacketResult { Next, Stop, Error };

// unreliable_receive_sequence is the next sequence expected. With 10 expected, 12 is 2 ahead: two
// datagrams count as dropped and 13 is expected next, while a 9 that arrives later is stale.
// Across the wrap, 1 after an expected 0xFFFFFFFF is also 2 ahead.
static PacketResult Datagram_TakeUnreliable(ksocket* sock, uint32_t sequence, int payload, int* result)
{
    // Compared as a distance, so that the count may wrap.
    const int32_t ahead = (int32_t)(sequence - sock->unreliable_receive_sequence);
    if (ahead < 0 && ahead >= -(int32_t)DGRAM_UNRELIABLE_WINDOW) {
        Con_DevMessage("Got a stale datagram\n");
        *result = 0;
        // Ends this call's reading with no message. Packets still queued on the socket are read by
        // the next call.
        return PacketResult::Stop;
    }
    if (ahead > 0) {
        // Added as unsigned, because a large jump could overflow a signed sum, which is undefined.
        dgram_dropped_datagrams = (int)((unsigned)dgram_dropped_datagrams + (unsigned)ahead);
        Con_DevMessage("Dropped %u datagram(s)\n", (unsigned)ahead);
    } else if (ahead < 0) {
        // Further behind than any late datagram can be: a datagram with a sequence far
        // ahead of the peer's own (a forged one) moved ours. Take the peer's up again.
        Con_DevMessage("Datagram_GetMessage: unreliable sequence %u taken up again from %s\n",
                       (unsigned)sequence, sock->address_text);
    }
    sock->unreliable_receive_sequence = sequence + 1;
    SZ_Empty(&NetReceiveBuffer);
    // The payload moves to NetReceiveBuffer, where the caller finds it, since packet_buffer is
    // reused for the next packet read or sent.
    SZ_Append(&NetReceiveBuffer, packet_buffer + DGRAM_HEADER_SIZE, payload);
    *result = 2;
    return PacketResult::Stop;
}

// Accepts an acknowledgement only for the outstanding fragment, and only once. After fragment 7 is
// sent, send_sequence is 8 and ack_sequence is 7: the first ACK of 7 passes both tests and raises
// ack_sequence to 8, a second one fails the second test. Without that, a repeated ACK would
// discard a fragment the peer has not received.
static void Datagram_TakeAck(ksocket* sock, uint32_t sequence)
{
    if (sequence != sock->send_sequence - 1) {
        Con_DevMessage("Stale ACK received\n");
        return;
    }
    if (sequence != sock->ack_sequence) {
        Con_DevMessage("Duplicate ACK received\n");
        return;
    }
    sock->ack_sequence++;
    if (sock->ack_sequence != sock->send_sequence)
        Con_DevMessage("ack sequencing error\n");
    // A whole payload is subtracted even when the fragment was shorter, so the last one takes the
    // length to 0 or below. For 20000 bytes it runs 12000, 4000, -4000, and the last value is set
    // to 0 below.
    sock->send_length -= DGRAM_MAX_PAYLOAD;
    if (sock->send_length > 0) {
        // memmove, because the remaining bytes can overlap the place they move to.
        memmove(sock->send_buffer, sock->send_buffer + DGRAM_MAX_PAYLOAD, (size_t)sock->send_length);
        // Only marks the fragment as due. It is sent after the read loop of Datagram_GetMessage or
        // by the next Datagram_CanSend.
        sock->send_next = 1;
    } else {
        sock->send_length = 0;
        sock->can_send = 1;
    }
}

static PacketResult Datagram_TakeData(ksocket* sock, uint32_t flags, uint32_t sequence, int payload,
                                      const uint8_t* from, int* result)
{
    // Every fragment is acknowledged, a repeated one too: its first acknowledgement may have
    // been lost.
    uint8_t ack[DGRAM_HEADER_SIZE];
    // Built in a buffer of its own, because packet_buffer still holds the payload that is copied
    // further down. The result of the write is ignored: if the acknowledgement is lost, the peer
    // resends and gets another.
    PutBig32(ack, DGRAM_ACK | DGRAM_HEADER_SIZE);
    PutBig32(ack + 4, sequence);
    net_landrivers[sock->lan_driver].Write(sock->lan_socket, ack, DGRAM_HEADER_SIZE, from);

    // The sender has one fragment under way at a time, so a sequence other than the expected one
    // is taken as a repeat. Its payload must not be appended a second time.
    if (sequence != sock->receive_sequence) {
        dgram_duplicates_received++;
        return PacketResult::Next;
    }
    // A reliable message holds at most what the buffers hold; a peer that sends more breaks
    // the connection.
    if (sock->receive_length + payload > NET_MAX_MESSAGE) {
        Con_DevMessage("Datagram_GetMessage: reliable message from %s is over %i bytes\n",
                       sock->address_text, NET_MAX_MESSAGE);
        sock->receive_length = 0;
        return PacketResult::Error;
    }
    // Advanced only once the fragment is known to fit.
    sock->receive_sequence++;
    // The last fragment is never stored in receive_buffer: the stored part and this payload are
    // joined directly in NetReceiveBuffer. For 20000 bytes that is 16000 stored and 4000 from the
    // packet.
    if (flags & DGRAM_EOM) {
        SZ_Empty(&NetReceiveBuffer);
        SZ_Append(&NetReceiveBuffer, sock->receive_buffer, sock->receive_length);
        SZ_Append(&NetReceiveBuffer, packet_buffer + DGRAM_HEADER_SIZE, payload);
        // The next reliable message starts collecting from the front again.
        sock->receive_length = 0;
        *result = 1;
        return PacketResult::Stop;
    }
    memcpy(sock->receive_buffer + sock->receive_length, packet_buffer + DGRAM_HEADER_SIZE, (size_t)payload);
    sock->receive_length += payload;
    return PacketResult::Next;
}

// Reads packets until one completes a message, the socket is empty or the connection fails.
// Returns 1 for a reliable message, 2 for an unreliable one, both left in NetReceiveBuffer, 0 for
// none and -1 when the connection is to be given up. Resending also happens here, so a connection
// has to be polled even when no message is expected.
int Datagram_GetMessage(ksocket* sock)
{
    NetLanDriver* lan = &net_landrivers[sock->lan_driver];
    // can_send is 0 only while a fragment is unacknowledged. A successful resend renews
    // last_send_time, so the fragment is repeated once per interval and not on every call.
    if (!sock->can_send && net_clock - sock->last_send_time > DGRAM_RESEND_SECONDS)
        Datagram_ResendFragment(sock);

    int result = 0;
    uint8_t from[16];
    for (;;) {
        const int length = lan->Read(sock->lan_socket, packet_buffer, DGRAM_MAX_PACKET, from);
        if (length == 0)
            break;
        if (length < 0) {
            // The first 20 failures in a row are treated like an empty socket and the call carries
            // on without a message; the next one ends the connection.
            if (read_error_count < 20) {
                read_error_count++;
                Con_Message("Read Error - Wait mode (%d/20)!\n", read_error_count);
                break;
            }
            Con_Message("Read error\n");
            return -1;
        }
        read_error_count = 0;
        // A result of 0 means the same host and port. Packets from elsewhere are skipped before
        // they can touch the counters, the sequences or awaiting_peer.
        if (lan->CompareAddr(from, sock->address) != 0)
            continue;
        if (length < DGRAM_HEADER_SIZE) {
            dgram_short_packets++;
            continue;
        }
        const uint32_t header = GetBig32(packet_buffer);
        const uint32_t flags = header & ~DGRAM_LENGTH_MASK;
        // Control packets belong to the exchange before a connection and carry no sequence, so
        // they must not be read as messages.
        if (flags & DGRAM_CONTROL)
            continue;
        // The header's length must be what arrived: a longer one would take bytes that are
        // not there, a shorter one leaves junk behind the packet.
        if ((int)(header & DGRAM_LENGTH_MASK) != length) {
            dgram_short_packets++;
            continue;
        }
        dgram_packets_received++;
        // Cleared only by a well-formed packet from the peer's own address. This exempts the
        // connection from the silence limit at the end of the function and from the per-host count
        // in Datagram_ServeConnect.
        sock->awaiting_peer = 0;
        const uint32_t sequence = GetBig32(packet_buffer + 4);
        const int payload = length - DGRAM_HEADER_SIZE;

        PacketResult next = PacketResult::Next;
        if (flags & DGRAM_UNRELIABLE)
            next = Datagram_TakeUnreliable(sock, sequence, payload, &result);
        else if (flags & DGRAM_ACK)
            Datagram_TakeAck(sock, sequence);
        else if (flags & DGRAM_DATA)
            next = Datagram_TakeData(sock, flags, sequence, payload, from, &result);
        if (next == PacketResult::Error)
            return -1;
        // One message per call, because NetReceiveBuffer holds just one. What is left on the
        // socket waits for the next call.
        if (next == PacketResult::Stop)
            break;
    }

    // Done after the loop because sending builds the fragment in packet_buffer; the payload of the
    // last packet has been copied out by now.
    if (sock->send_next)
        Datagram_SendNextFragment(sock);

    // A connection whose peer never sent a packet was asked for by an address that does not
    // answer (a forged one, or a client that gave up): it holds a client slot for nothing.
    if (sock->awaiting_peer && net_clock - sock->connect_time > DGRAM_SILENT_PEER_SECONDS) {
        Con_DevMessage("Datagram_GetMessage: %s never answered\n", sock->address_text);
        return -1;
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Start-up, listening, closing

int Datagram_Init()
{
    // Init runs with net_current_driver set to this driver, and the index is kept for later
    // comparisons.
    dgram_driver_index = net_current_driver;
    // Registered before the -nolan check, so the command exists even when no LAN driver is
    // started.
    Cmd_AddCommand("net_stats", Datagram_NetStats_f);
    dgram_test_running = 0;
    dgram_test2_running = 0;
    read_error_count = 0;
    dgram_packets_sent = dgram_packets_resent = dgram_packets_received = 0;
    dgram_duplicates_received = dgram_short_packets = dgram_dropped_datagrams = 0;

    if (COM_FindArg("-nolan"))
        return -1;
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        NetLanDriver* lan = &net_landrivers[i];
        // Cleared first, so that a driver whose Init fails stays marked as unusable. The loops
        // over LAN drivers in this file skip such entries.
        lan->initialized = 0;
        // Init returns the driver's control socket, which the server search sends and listens on,
        // or -1 when the driver cannot run.
        const int control = lan->Init();
        if (control == -1)
            continue;
        lan->initialized = 1;
        lan->control_socket = control;
    }
    Cmd_AddCommand("test", Datagram_Test_f);
    Cmd_AddCommand("test2", Datagram_Test2_f);
    // Success is returned even if no LAN driver started; the later loops then find nothing to do.
    return 0;
}

void Datagram_Listen(int on)
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        if (net_landrivers[i].initialized)
            net_landrivers[i].Listen(on);
    }
}

// Closes only the LAN socket and marks the record as having none. The record itself is not
// released here.
void Datagram_Close(ksocket* sock)
{
    net_landrivers[sock->lan_driver].CloseSocket(sock->lan_socket);
    sock->lan_socket = -1;
}

void Datagram_Shutdown()
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        if (!net_landrivers[i].initialized)
            continue;
        net_landrivers[i].Shutdown();
        // Cleared so that a second shutdown, or a later search or connect, passes this driver by.
        net_landrivers[i].initialized = 0;
    }
}

// ---------------------------------------------------------------------------------------
// The server's side of the control exchange

static void Datagram_Reject(NetLanDriver* lan, int socket, const uint8_t* to, const char* reason)
{
    // The client prints this reason and shows it in its menu, so it is worded for the player.
    Datagram_BeginControl(ctl_reject);
    Datagram_PutText(reason, 0);
    Datagram_SendControl(lan, socket, to);
}

// Tells the client which port its connection uses. The reply leaves through the accept socket and
// not the new one, because the client takes an answer only from the address it asked.
static void Datagram_AcceptReply(NetLanDriver* lan, int socket, const uint8_t* to, int connection_socket)
{
    uint8_t own[16] = {};
    lan->SocketAddr(connection_socket, own);
    Datagram_BeginControl(ctl_accept);
    MSG_PutLong(&NetReceiveBuffer, lan->GetPort(own));
    Datagram_SendControl(lan, socket, to);
}

// The order of the fields is fixed by the reader, Datagram_SearchLanDriver: address, host name,
// map, players, client limit, version.
static void Datagram_ServerInfoReply(NetLanDriver* lan, int socket, const uint8_t* to)
{
    uint8_t own[16] = {};
    lan->SocketAddr(socket, own);
    Datagram_BeginControl(ctl_serverinfo_reply);
    Datagram_PutText(lan->AddrToText(own), 2 * SV_MAP_NAME_SIZE);
    // The reserve leaves room for the map name, its terminating zero and the three bytes at the
    // end, so a long host name is cut and the fields after it survive.
    Datagram_PutText(hostname.string, SV_MAP_NAME_SIZE + 4);
    Datagram_PutText(server_state.map_name, 3);
    MSG_PutByte(&NetReceiveBuffer, net_active_count);
    MSG_PutByte(&NetReceiveBuffer, server_session.maxclients);
    MSG_PutByte(&NetReceiveBuffer, NET_CONTROL_VERSION);
    Datagram_SendControl(lan, socket, to);
}

// `number` counts active clients and is not a slot index. With slots 0 and 2 in use, number 1
// gives slot 2. A number past the last active client gets no reply at all, so the asker has to
// stop by time.
static void Datagram_PlayerInfoReply(NetLanDriver* lan, int socket, const uint8_t* to, int number)
{
    ClientSlot* slot = nullptr;
    for (int i = 0, active = 0; i < server_session.maxclients; i++) {
        if (!server_session.clients[i].active)
            continue;
        if (active++ == number) {
            slot = &server_session.clients[i];
            break;
        }
    }
    if (!slot)
        return;
    const ksocket* connection = slot->connection;
    // A slot may have no connection or no edict; the time, frags and address are then sent as 0 or
    // an empty text.
    const double seconds = connection ? net_clock - connection->connect_time : 0;
    const int frags = slot->edict ? PR_FloatToInt(ED_Vars(slot->edict)->score_count) : 0;
    Datagram_BeginControl(ctl_playerinfo_reply);
    MSG_PutByte(&NetReceiveBuffer, number);
    // Reserves the three longs, 12 bytes, and the address text that follow the name.
    Datagram_PutText(slot->name, 12 + NET_ADDRESS_TEXT);
    MSG_PutLong(&NetReceiveBuffer, slot->colours);
    MSG_PutLong(&NetReceiveBuffer, frags);
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined.
    MSG_PutLong(&NetReceiveBuffer, seconds > 0 && seconds < 2147483647.0 ? (int)seconds : 0);
    Datagram_PutText(connection ? connection->address_text : "", 0);
    Datagram_SendControl(lan, socket, to);
}

// Hands out the server cvars one per request, with no state kept between requests: the asker names
// the last cvar it got and receives the next one marked `server`. An empty name starts at the head
// of the list.
static void Datagram_RuleInfoReply(NetLanDriver* lan, int socket, const uint8_t* to, const char* previous)
{
    CvarRecord* var = cvar_list;
    if (previous[0]) {
        while (var && COM_Strcmp(var->name, previous))
            var = var->next;
        // An unknown name gets no reply. An empty one would tell the asker that the list had
        // ended.
        if (!var)
            return;
        var = var->next;
    }
    while (var && !var->server)
        var = var->next;
    // With no cvar left the packet holds just the command, which the asker reads as an empty name
    // and takes as the end of the list.
    Datagram_BeginControl(ctl_ruleinfo_reply);
    if (var) {
        // The reserve of 1 keeps room for the terminating zero of the value.
        Datagram_PutText(var->name, 1);
        Datagram_PutText(var->string, 0);
    }
    Datagram_SendControl(lan, socket, to);
}

// A connect request that passed the name and version checks.
static ksocket* Datagram_ServeConnect(NetLanDriver* lan, int accept_socket, const uint8_t* from)
{
    // The same request again shortly after (its accept was lost) gets the same answer.
    int silent_from_host = 0;
    for (ksocket* s = net_active_sockets; s; s = s->next) {
        // Addresses can be compared only within one LAN driver, so sockets of other drivers are
        // left out.
        if (s->driver != dgram_driver_index || s->lan_driver != net_current_landriver)
            continue;
        const int same = lan->CompareAddr(from, s->address);
        // 0 means the same host and port, so this is the client of an existing connection asking
        // again. It is sent that connection's port, and null is returned because the connection
        // was handed out earlier.
        if (same == 0 && net_clock - s->connect_time < 2.0) {
            Datagram_AcceptReply(lan, accept_socket, from, s->lan_socket);
            return nullptr;
        }
        // A result of 0 or more means the same host on whatever port. Connections past the time
        // limit are not counted, since Datagram_GetMessage gives them up.
        if (same >= 0 && s->awaiting_peer && net_clock - s->connect_time <= DGRAM_SILENT_PEER_SECONDS)
            silent_from_host++;
    }
    // Nothing proves that a request comes from where it says: one host's connections that
    // have not answered yet are few, so that forged requests cannot take every slot.
    if (silent_from_host >= DGRAM_MAX_SILENT_PER_HOST) {
        Con_DevMessage("Datagram_ServeControlRequest: refused %s, %i connections wait for it\n",
                       lan->AddrToText(from), silent_from_host);
        Datagram_Reject(lan, accept_socket, from, "Server is full.\n");
        return nullptr;
    }

    // From here each failure has to give back what was taken so far: the record, then also the
    // socket.
    ksocket* sock = NET_AllocKSocket();
    if (!sock) {
        Datagram_Reject(lan, accept_socket, from, "Server is full.\n");
        return nullptr;
    }
    const int socket = lan->OpenSocket(0);
    if (socket == -1) {
        NET_FreeKSocket(sock);
        return nullptr;
    }
    // Connect gets a copy, so the address used for the record and the reply below stays as
    // received.
    uint8_t peer[16];
    memcpy(peer, from, sizeof peer);
    if (lan->Connect(socket, peer) == -1) {
        lan->CloseSocket(socket);
        NET_FreeKSocket(sock);
        return nullptr;
    }
    sock->lan_socket = socket;
    sock->lan_driver = net_current_landriver;
    memcpy(sock->address, from, sizeof sock->address);
    NET_CopyHostText(sock->address_text, NET_ADDRESS_TEXT, lan->AddrToText(from));
    // Holds until the first valid packet arrives from the client; Datagram_GetMessage drops the
    // connection if none comes in time.
    sock->awaiting_peer = 1;
    // Sent last, so the client learns the port only once the socket and the record are ready.
    Datagram_AcceptReply(lan, accept_socket, from, socket);
    return sock;
}

// Handles one waiting control packet. Information queries are answered on the spot and give null;
// only an accepted connect request gives a socket. *served is 1 once a read went through, whatever
// the packet was, and 0 when nothing waited or the read failed, which lets the caller decide
// whether to go on.
ksocket* Datagram_ServeControlRequest(int* served)
{
    *served = 0;
    NetLanDriver* lan = &net_landrivers[net_current_landriver];
    const int accept_socket = lan->PollAccept();
    if (accept_socket == -1)
        return nullptr;
    uint8_t from[16] = {};
    int command;
    if (Datagram_ReadControl(lan, accept_socket, from, &command) < 0)
        return nullptr;
    *served = 1;

    switch (command) {
    case ctl_serverinfo:
        // A request for another game is ignored without a reply.
        if (COM_Strcmp(MSG_GetString(), NET_GAME_NAME))
            return nullptr;
        Datagram_ServerInfoReply(lan, accept_socket, from);
        return nullptr;
    case ctl_playerinfo: {
        const int number = MSG_GetByte();
        // Set when the packet ended before the player number, in which case there is nothing to
        // answer.
        if (!msg_bad_read)
            Datagram_PlayerInfoReply(lan, accept_socket, from, number);
        return nullptr;
    }
    case ctl_ruleinfo: {
        char previous[256];
        // Copied out first, since the reply is built in the buffer the request was read into.
        NET_CopyHostText(previous, sizeof previous, MSG_GetString());
        Datagram_RuleInfoReply(lan, accept_socket, from, previous);
        return nullptr;
    }
    case ctl_connect: {
        if (COM_Strcmp(MSG_GetString(), NET_GAME_NAME))
            return nullptr;
        // Unlike a wrong game name, a wrong version is answered, so that the player sees why the
        // connection failed.
        if (MSG_GetByte() != NET_CONTROL_VERSION) {
            Datagram_Reject(lan, accept_socket, from, "Incompatible version.\n");
            return nullptr;
        }
        return Datagram_ServeConnect(lan, accept_socket, from);
    }
    default:
        return nullptr;
    }
}

// Returns at the first new connection. Requests still waiting, on this LAN driver or the next, are
// left for later calls.
ksocket* Datagram_AcceptConnection()
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        // The functions called below take their LAN driver from this global and not from a
        // parameter, so it must be set before each call. Datagram_ServeConnect also stores it in
        // the new connection.
        net_current_landriver = i;
        if (!net_landrivers[i].initialized)
            continue;
        // Several requests a frame, so that a flood of junk does not starve a real one.
        for (int n = 0; n < DGRAM_CONTROL_BATCH; n++) {
            int served;
            ksocket* sock = Datagram_ServeControlRequest(&served);
            if (sock)
                return sock;
            if (!served)
                break;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The server search

void Datagram_SearchLanDriver(int transmit)
{
    // Sends the query only when `transmit` is set but collects replies on each call, so late
    // answers can be picked up by further calls without another broadcast.
    NetLanDriver* lan = &net_landrivers[net_current_landriver];
    uint8_t own[16] = {};
    lan->SocketAddr(lan->control_socket, own);

    if (transmit) {
        Datagram_BeginControl(ctl_serverinfo);
        MSG_PutString(&NetReceiveBuffer, NET_GAME_NAME);
        MSG_PutByte(&NetReceiveBuffer, NET_CONTROL_VERSION);
        // The header is written here by hand because Datagram_SendControl sends to one address,
        // while this packet is broadcast.
        PutBig32(NetReceiveBuffer.data, DGRAM_CONTROL | (uint32_t)NetReceiveBuffer.cursize);
        lan->Broadcast(lan->control_socket, NetReceiveBuffer.data, NetReceiveBuffer.cursize);
        SZ_Empty(&NetReceiveBuffer);
    }

    uint8_t from[16];
    for (;;) {
        int command;
        if (Datagram_ReadControl(lan, lan->control_socket, from, &command) <= 0)
            break;
        // Replies from this machine are never listed; the local server is the loopback's.
        if (lan->CompareAddr(from, own) >= 0 || host_cache_used == HOST_CACHE_SIZE)
            continue;
        if (command != ctl_serverinfo_reply)
            continue;
        // The reply names an address of its own; the server is listed at the address the
        // reply came from, which is where it listens. A name in the reply is never looked up.
        MSG_GetString();
        char name[16], map[16];
        NET_CopyHostText(name, sizeof name, MSG_GetString());
        NET_CopyHostText(map, sizeof map, MSG_GetString());
        const int users = MSG_GetByte();
        const int max_users = MSG_GetByte();
        const int version = MSG_GetByte();
        // Checked before the cache is touched, so a reply cut short leaves no half-filled entry.
        if (msg_bad_read)
            continue;
        // A server answers every broadcast it hears, so one that is already listed at the same
        // address and port is skipped.
        int listed = 0;
        for (int i = 0; i < host_cache_used && !listed; i++)
            listed = lan->CompareAddr(from, host_cache[i].address) == 0;
        if (listed)
            continue;

        const int index = host_cache_used++;
        HostCacheEntry* entry = &host_cache[index];
        // A server of another version is still listed, with a star before its name. The copy
        // starts one place in and is given 15 bytes, which keeps star and name within the 16.
        if (version != NET_CONTROL_VERSION) {
            char starred[16];
            starred[0] = '*';
            NET_CopyHostText(starred + 1, 15, name);
            NET_SetHostCacheName(index, starred);
        } else {
            NET_SetHostCacheName(index, name);
        }
        NET_CopyHostText(entry->map, sizeof entry->map, map);
        entry->users = users;
        entry->max_users = max_users;
        memcpy(entry->address, from, sizeof entry->address);
        // Both indices are needed later: the address has meaning only to the LAN driver that read
        // it, and Datagram_FindTestServer picks entries by driver.
        entry->driver = net_current_driver;
        entry->lan_driver = net_current_landriver;
        NET_CopyHostText(entry->connect_text, sizeof entry->connect_text, lan->AddrToText(from));
    }
}

void Datagram_SearchHosts(int transmit)
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        // The search stops at a full cache, so no further queries are sent that could not be
        // listed.
        if (net_landrivers[i].initialized && host_cache_used < HOST_CACHE_SIZE)
            Datagram_SearchLanDriver(transmit);
    }
}

// ---------------------------------------------------------------------------------------
// Connecting

// The server's answer to a connect request, read into NetReceiveBuffer: its command byte,
// -1 for no answer in three tries, -2 for a read error.
static int Datagram_AwaitConnectAnswer(NetLanDriver* lan, int socket, const uint8_t* server)
{
    double start = net_clock;
    for (int attempt = 0; attempt < 3; attempt++) {
        // Built anew for each try, because sending empties the buffer and reading an answer reuses
        // it.
        Datagram_BeginControl(ctl_connect);
        MSG_PutString(&NetReceiveBuffer, NET_GAME_NAME);
        MSG_PutByte(&NetReceiveBuffer, NET_CONTROL_VERSION);
        Datagram_SendControl(lan, socket, server);
        // Blocks the caller for up to 2.5 seconds per try, about 7.5 in all. NET_UpdateTime has to
        // be called inside the loop, or the clock would stand still and the wait would not end.
        do {
            uint8_t from[16];
            int command;
            const int length = Datagram_ReadControl(lan, socket, from, &command);
            if (length < 0)
                return -2;
            // Only a control packet from the asked address counts. The message readers then stand
            // just after the command, so the caller can read the rest of the answer.
            if (length > 0 && command != -1 && lan->CompareAddr(from, server) == 0)
                return command;
        } while (NET_UpdateTime() - start < 2.5);
        Con_Message("still trying...\n");
        // Redrawn by hand, since no frame runs while this function waits.
        SCR_RefreshScreen();
        start = NET_UpdateTime();
    }
    return -1;
}

// Asks the server for a connection on the record's socket. 1 when it was accepted, else 0
// with the failure reported.
static int Datagram_Handshake(NetLanDriver* lan, ksocket* sock, const uint8_t* server)
{
    Con_Message("trying...\n");
    SCR_RefreshScreen();
    // Kept for an unexpected command and for an accept with a missing or impossible port; the
    // other failures replace it.
    const char* reason = "Bad Response";
    switch (Datagram_AwaitConnectAnswer(lan, sock->lan_socket, server)) {
    case -1:
        reason = "No Response";
        break;
    case -2:
        reason = "Network Error";
        break;
    case ctl_reject: {
        const char* text = MSG_GetString();
        // Printed through "%s", because the text comes from the server and a percent sign in it
        // must not be read as a format.
        Con_Message("%s", text);
        NET_CopyHostText(menu_return.reason, sizeof menu_return.reason, text);
        return 0;
    }
    case ctl_accept: {
        // The port of the connection's own socket on the server.
        const int port = MSG_GetLong();
        if (msg_bad_read || port <= 0 || port > 65535)
            break;
        memcpy(sock->address, server, sizeof sock->address);
        // Same host, but the port of the connection's own socket. Datagram_GetMessage accepts
        // packets from exactly this address, so the port must be set before the first message.
        lan->SetPort(sock->address, port);
        lan->AddrToName(server, sock->address_text);
        Con_Message("Connection accepted\n");
        sock->last_message_time = NET_UpdateTime();
        // The socket was connected to the server's listening port for the handshake and is now
        // pointed at the connection's port.
        if (lan->Connect(sock->lan_socket, sock->address) != -1)
            return 1;
        reason = "Connect to Game failed";
        break;
    }
    default:
        break;
    }
    Con_Message("%s\n", reason);
    NET_CopyHostText(menu_return.reason, sizeof menu_return.reason, reason);
    return 0;
}

// Makes one attempt through the current LAN driver. Null means that the name was not understood,
// no socket or record was free, or the handshake failed, and the caller may go on to another
// driver.
ksocket* Datagram_ConnectLanDriver(const char* host)
{
    NetLanDriver* lan = &net_landrivers[net_current_landriver];
    uint8_t server[16] = {};
    if (lan->NameToAddr(host, server) == -1)
        return nullptr;
    const int socket = lan->OpenSocket(0);
    if (socket == -1)
        return nullptr;

    ksocket* sock = NET_AllocKSocket();
    if (sock) {
        sock->lan_socket = socket;
        sock->lan_driver = net_current_landriver;
        if (lan->Connect(socket, server) != -1 && Datagram_Handshake(lan, sock, server)) {
            menu_return.on_error = 0;
            return sock;
        }
        NET_FreeKSocket(sock);
        // The freed record must not keep the number of the socket that is closed just below, as
        // that number may be given out again.
        sock->lan_socket = -1;
    }
    // Reached both when no record was free and when the attempt failed; the socket is open in
    // either case.
    lan->CloseSocket(socket);
    // Takes the player back to the menu that started the attempt. on_error is cleared so that this
    // happens once, even if Datagram_Connect goes on to another LAN driver that fails too.
    if (menu_return.on_error) {
        key_dest = 3;
        menu_state = menu_return.state;
        menu_return.on_error = 0;
    }
    return nullptr;
}

// Tries the host on each running LAN driver in table order and returns the first connection made.
// A driver that cannot read the name fails quickly; one that can may block for the whole
// handshake.
ksocket* Datagram_Connect(const char* host)
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        if (!net_landrivers[i].initialized)
            continue;
        ksocket* sock = Datagram_ConnectLanDriver(host);
        if (sock)
            return sock;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// net_stats

static void Datagram_PrintRecord(const ksocket* sock)
{
    Con_Message("canSend = %4u   \n", (unsigned)sock->can_send);
    Con_Message("sendSeq = %4u   ", (unsigned)sock->send_sequence);
    Con_Message("recvSeq = %4u   \n", (unsigned)sock->receive_sequence);
    Con_Message("\n");
}

// Without an argument it prints the totals. With "*" it prints every record, in use or free; with
// an address it prints the first record whose address text matches, ignoring case.
void Datagram_NetStats_f()
{
    if (Cmd_ArgCount() == 1) {
        Con_Message("unreliable messages sent   = %i\n", net_unreliable_messages_sent);
        Con_Message("unreliable messages recv   = %i\n", net_unreliable_messages_received);
        Con_Message("reliable messages sent     = %i\n", net_messages_sent);
        Con_Message("reliable messages received = %i\n", net_messages_received);
        Con_Message("packetsSent                = %i\n", dgram_packets_sent);
        Con_Message("packetsReSent              = %i\n", dgram_packets_resent);
        Con_Message("packetsReceived            = %i\n", dgram_packets_received);
        Con_Message("receivedDuplicateCount     = %i\n", dgram_duplicates_received);
        Con_Message("shortPacketCount           = %i\n", dgram_short_packets);
        Con_Message("droppedDatagrams           = %i\n", dgram_dropped_datagrams);
        return;
    }
    const char* which = Cmd_Arg(1);
    // Connections in use come first, so an address found in both lists shows the live one.
    ksocket* const lists[2] = {net_active_sockets, net_free_sockets};
    for (ksocket* list : lists) {
        for (ksocket* s = list; s; s = s->next) {
            if (!COM_Strcmp(which, "*")) {
                Datagram_PrintRecord(s);
            } else if (!COM_Strcasecmp(which, s->address_text)) {
                Datagram_PrintRecord(s);
                return;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// test and test2: a server's players and its server cvars

int dgram_test_running = 0;
// Each flag is set while its command owns a socket and a scheduled poll. It keeps a second start
// from overwriting the state that poll works on.
int dgram_test2_running = 0;

namespace {

// Carries a query from the console command to its polls. Each command has its own, so test and
// test2 can run at the same time.
struct TestState {
    int socket;
    int lan_driver;
    int polls;         // test: polls left; test2: polls in a row without an answer
    uint8_t address[16];
};
TestState test_state, test2_state;
// At file scope because a scheduled poll outlasts the command that set it up.
NetPollEntry test_poll, test2_poll;

// test2 gives up on a server silent for this many polls (2 seconds).
constexpr int kRuleInfoSilentPolls = 40;

}  // namespace

// The server a test command names: a listed server of this driver, else any address text a
// running LAN driver reads. Gives its LAN driver, address and client limit.
static int Datagram_FindTestServer(const char* host, TestState* state, int* max_users)
{
    for (int i = 0; i < host_cache_used; i++) {
        // Entries of other drivers are passed over, since their lan_driver and address mean
        // nothing to this table.
        if (COM_Strcasecmp(host, host_cache[i].name) || host_cache[i].driver != dgram_driver_index)
            continue;
        state->lan_driver = host_cache[i].lan_driver;
        memcpy(state->address, host_cache[i].address, sizeof state->address);
        *max_users = host_cache[i].max_users;
        return 1;
    }
    // Tested after the cache, so that an empty argument is not handed to the drivers to resolve.
    if (!host[0])
        return 0;
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        net_current_landriver = i;
        if (!net_landrivers[i].initialized)
            continue;
        if (net_landrivers[i].NameToAddr(host, state->address) == 0) {
            // The client limit of an unlisted server is not known, so the caller is told to ask
            // for 16 players.
            state->lan_driver = i;
            *max_users = 16;
            return 1;
        }
    }
    return 0;
}

// Sends one request per possible player at once and leaves the answers to Datagram_PlayerInfoPoll.
void Datagram_Test_f()
{
    if (dgram_test_running)
        return;
    int max_users = 0;
    if (!Datagram_FindTestServer(Cmd_Arg(1), &test_state, &max_users))
        return;
    NetLanDriver* lan = &net_landrivers[test_state.lan_driver];
    test_state.socket = lan->OpenSocket(0);
    if (test_state.socket == -1)
        return;
    // Set only after the socket is open, so a failed start leaves the command usable.
    dgram_test_running = 1;
    // 20 polls a tenth of a second apart give 2 seconds. The time limit is needed because the
    // server does not answer for numbers that have no player.
    test_state.polls = 20;
    for (int n = 0; n < max_users; n++) {
        Datagram_BeginControl(ctl_playerinfo);
        MSG_PutByte(&NetReceiveBuffer, n);
        Datagram_SendControl(lan, test_state.socket, test_state.address);
    }
    test_poll.procedure = Datagram_PlayerInfoPoll;
    NET_SchedulePoll(&test_poll, 0.1);
}

// Prints the replies that have arrived, in whatever order they come, then schedules itself again
// or closes the query.
void Datagram_PlayerInfoPoll(void*)
{
    NetLanDriver* lan = &net_landrivers[test_state.lan_driver];
    uint8_t from[16];
    int command;
    // Stops at an empty socket, an error or a packet that is not a control packet; anything behind
    // such a packet waits for the next poll.
    while (Datagram_ReadControl(lan, test_state.socket, from, &command) >= DGRAM_CONTROL_HEADER_SIZE &&
           command != -1) {
        // Only the asked server answers; an odd packet is reported and passed over.
        if (lan->CompareAddr(from, test_state.address) != 0)
            continue;
        if (command != ctl_playerinfo_reply) {
            Con_Message("Unexpected repsonse to Player Info request\n");
            continue;
        }
        // The player number is read only to step over it. The fields below follow the order in
        // which Datagram_PlayerInfoReply writes them.
        MSG_GetByte();
        char name[32], address[64];
        NET_CopyHostText(name, sizeof name, MSG_GetString());
        const int colours = MSG_GetLong();
        const int frags = MSG_GetLong();
        const int seconds = MSG_GetLong();
        NET_CopyHostText(address, sizeof address, MSG_GetString());
        if (msg_bad_read)
            continue;
        // The two colours share one number, the first above the low four bits: 77 prints as 4 and
        // 13. The time is in whole minutes, so 125 seconds print as 2.
        Con_Message("%s\n  frags:%3i  colors:%u %u  time:%u\n  %s\n", name, frags, (unsigned)(colours >> 4),
                    (unsigned)(colours & 15), (unsigned)(seconds / 60), address);
    }
    // The poll that brings the count to 0 is the last. It does not schedule another, so the socket
    // can be closed.
    if (--test_state.polls > 0) {
        NET_SchedulePoll(&test_poll, 0.1);
        return;
    }
    lan->CloseSocket(test_state.socket);
    dgram_test_running = 0;
}

// Asks for the cvar after `previous` and also schedules the poll that reads the answer, so callers
// must not schedule one themselves.
static void Datagram_SendRuleRequest(const char* previous)
{
    Datagram_BeginControl(ctl_ruleinfo);
    MSG_PutString(&NetReceiveBuffer, previous);
    Datagram_SendControl(&net_landrivers[test2_state.lan_driver], test2_state.socket, test2_state.address);
    NET_SchedulePoll(&test2_poll, 0.05);
}

// Unlike test, it has one request under way at a time: each answer names the cvar from which the
// next request continues.
void Datagram_Test2_f()
{
    if (dgram_test2_running)
        return;
    int max_users = 0;
    if (!Datagram_FindTestServer(Cmd_Arg(1), &test2_state, &max_users))
        return;
    test2_state.socket = net_landrivers[test2_state.lan_driver].OpenSocket(0);
    if (test2_state.socket == -1)
        return;
    dgram_test2_running = 1;
    test2_state.polls = 0;
    test2_poll.procedure = Datagram_RuleInfoPoll;
    // The empty name asks for the first server cvar.
    Datagram_SendRuleRequest("");
}

void Datagram_RuleInfoPoll(void*)
{
    NetLanDriver* lan = &net_landrivers[test2_state.lan_driver];
    uint8_t from[16];
    int command;
    const int length = Datagram_ReadControl(lan, test2_state.socket, from, &command);
    // The length is tested first because `from` is filled only when a packet was read. A packet
    // from another address counts as silence.
    const int answered = length >= DGRAM_CONTROL_HEADER_SIZE && lan->CompareAddr(from, test2_state.address) == 0;
    if (!answered) {
        if (++test2_state.polls < kRuleInfoSilentPolls) {
            NET_SchedulePoll(&test2_poll, 0.05);
            return;
        }
    } else if (command != ctl_ruleinfo_reply) {
        Con_Message("Unexpected repsonse to Rule Info request\n");
    } else {
        char name[256], value[256];
        NET_CopyHostText(name, sizeof name, MSG_GetString());
        NET_CopyHostText(value, sizeof value, MSG_GetString());
        // An empty name marks the end of the list, and control falls through to the closing code
        // below.
        if (name[0]) {
            Con_Message("%-16.16s  %-16.16s\n", name, value);
            // The limit is on silence and not on the whole run, so a long list may take as long as
            // it needs.
            test2_state.polls = 0;
            Datagram_SendRuleRequest(name);
            return;
        }
    }
    // Reached at the end of the list, after too many silent polls or after an unexpected answer.
    // No poll is scheduled on these paths, so nothing uses the socket afterwards.
    lan->CloseSocket(test2_state.socket);
    dgram_test2_running = 0;
}
