// The loopback driver. Nothing is lost, reordered or delayed; a reliable message only keeps
// the sender from sending the next one until the peer has read it.
#include "net/net_loop.h"

#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "server/server.h"

ksocket* loop_client = nullptr;
ksocket* loop_server = nullptr;
int loop_connect_pending = 0;

int Loop_Init()
{
    // A dedicated server has no local client to join.
    if (client_session.state == 0)
        return -1;
    return 0;
}

void Loop_Listen(int) {}

void Loop_SearchHosts(int)
{
    if (!SV_IsActive())
        return;
    // The local server is entry 0. A search that has already listed other servers keeps
    // them: only a fresh list, or one whose first entry is the local server, is written.
    if (host_cache_used == 0)
        host_cache_used = 1;
    else if (host_cache[0].driver != net_current_driver)
        return;

    HostCacheEntry* entry = &host_cache[0];
    const char* name = COM_Strcmp(hostname.string, "UNNAMED") ? hostname.string : "local";
    NET_SetHostCacheName(0, name);
    NET_CopyHostText(entry->map, sizeof entry->map, SV_LocalMapName());
    entry->users = net_active_count;
    entry->max_users = server_session.maxclients;
    entry->driver = net_current_driver;
    NET_CopyHostText(entry->connect_text, sizeof entry->connect_text, "local");
}

static void Loop_EmptyRecord(ksocket* sock)
{
    sock->receive_length = 0;
    sock->send_length = 0;
    sock->can_send = 1;
}

// Takes a record for one end of the pair unless it exists already, and empties it.
static int Loop_TakeRecord(ksocket** end, const char* address_text)
{
    if (!*end) {
        *end = NET_AllocKSocket();
        if (!*end) {
            Con_Message("Loop_Connect: no ksocket available\n");
            return 0;
        }
        NET_CopyHostText((*end)->address_text, NET_ADDRESS_TEXT, address_text);
    }
    Loop_EmptyRecord(*end);
    return 1;
}

ksocket* Loop_Connect(const char* host)
{
    if (COM_Strcmp(host, "local"))
        return nullptr;
    loop_connect_pending = 1;
    if (!Loop_TakeRecord(&loop_client, "localhost"))
        return nullptr;
    if (!Loop_TakeRecord(&loop_server, "LOCAL"))
        return nullptr;
    loop_client->peer = loop_server;
    loop_server->peer = loop_client;
    return loop_client;
}

ksocket* Loop_AcceptConnection()
{
    if (!loop_connect_pending)
        return nullptr;
    loop_connect_pending = 0;
    // A connect that could not take both records, or whose client end was closed before
    // the server came to accept it, leaves an end missing.
    if (loop_client)
        Loop_EmptyRecord(loop_client);
    if (loop_server)
        Loop_EmptyRecord(loop_server);
    return loop_server;
}

static int Loop_RecordLength(const uint8_t* record)
{
    return record[1] | record[2] << 8;
}

// Takes the record at `offset` out of the queue, moving the rest up.
static void Loop_RemoveRecord(ksocket* sock, int offset)
{
    const int size = Loop_RoundUp4(Loop_RecordLength(sock->receive_buffer + offset) + LOOP_RECORD_HEADER);
    memmove(sock->receive_buffer + offset, sock->receive_buffer + offset + size,
            (size_t)(sock->receive_length - offset - size));
    sock->receive_length -= size;
}

int Loop_GetMessage(ksocket* sock)
{
    if (sock->receive_length == 0)
        return 0;
    const int type = sock->receive_buffer[0];
    SZ_Empty(&NetReceiveBuffer);
    SZ_Append(&NetReceiveBuffer, sock->receive_buffer + LOOP_RECORD_HEADER,
              Loop_RecordLength(sock->receive_buffer));
    Loop_RemoveRecord(sock, 0);
    // Reading a reliable message is its acknowledgement.
    if (type == 1 && sock->peer)
        sock->peer->can_send = 1;
    return type;
}

static void Loop_QueueRecord(ksocket* receiver, int type, const sizebuf* message)
{
    uint8_t* record = receiver->receive_buffer + receiver->receive_length;
    record[0] = (uint8_t)type;
    record[1] = (uint8_t)(message->cursize & 0xFF);
    record[2] = (uint8_t)(message->cursize >> 8);
    record[3] = 0;
    memcpy(record + LOOP_RECORD_HEADER, message->data, (size_t)message->cursize);
    receiver->receive_length =
        Loop_RoundUp4(receiver->receive_length + message->cursize + LOOP_RECORD_HEADER);
}

static int Loop_Fits(const ksocket* receiver, const sizebuf* message)
{
    return receiver->receive_length + message->cursize + LOOP_RECORD_HEADER <= NET_MAX_MESSAGE;
}

int Loop_SendMessage(ksocket* sock, sizebuf* message)
{
    ksocket* peer = sock->peer;
    if (!peer)
        return -1;
    if (message->cursize + LOOP_RECORD_HEADER > NET_MAX_MESSAGE) {
        Con_Message("Loop_SendMessage: overflow\n");
        return -1;
    }
    // Unreliable records nobody has read yet give way to a reliable one, oldest first.
    int offset = 0;
    while (!Loop_Fits(peer, message) && offset < peer->receive_length) {
        if (peer->receive_buffer[offset] == 2)
            Loop_RemoveRecord(peer, offset);
        else
            offset += Loop_RoundUp4(Loop_RecordLength(peer->receive_buffer + offset) + LOOP_RECORD_HEADER);
    }
    if (!Loop_Fits(peer, message)) {
        // Only reliable records are queued: the sender did not wait for them to be read.
        Con_Message("Loop_SendMessage: overflow\n");
        return -1;
    }
    Loop_QueueRecord(peer, 1, message);
    sock->can_send = 0;
    return 1;
}

int Loop_SendUnreliable(ksocket* sock, sizebuf* message)
{
    ksocket* peer = sock->peer;
    if (!peer)
        return -1;
    if (!Loop_Fits(peer, message))
        return 0;
    Loop_QueueRecord(peer, 2, message);
    return 1;
}

int Loop_CanSend(ksocket* sock)
{
    return sock->peer ? sock->can_send : 0;
}

int Loop_CanSendUnreliable(ksocket*)
{
    return 1;
}

void Loop_Close(ksocket* sock)
{
    if (sock->peer)
        sock->peer->peer = nullptr;
    Loop_EmptyRecord(sock);
    if (sock == loop_client)
        loop_client = nullptr;
    else
        loop_server = nullptr;
}

void Loop_Shutdown() {}
