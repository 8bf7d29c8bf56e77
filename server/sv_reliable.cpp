// The reliable side of the server's output: room for a message in a buffer that other
// clients' traffic shares, refused writes counted against the client whose command made
// them, and a slot's queued reliable data sent in pieces that one reliable message holds,
// cut between messages.
#include <cstring>

#include "client/protocol.h"
#include "core/console.h"
#include "net/net.h"
#include "server/server.h"

ClientSlot* sv_command_client = nullptr;

// The server step counter of the last console line about a refused write without a sender.
static unsigned sv_refusal_line_step = ~0u;
unsigned sv_send_step = 0;

static void SV_RefuseWrite()
{
    ClientSlot* sender = sv_command_client;
    if (sender) {
        if (sender->refused_writes++ == 0)
            Con_Message("SV_MessageTakes: no room for a message of %s's commands, left out\n", sender->name);
        return;
    }
    if (sv_refusal_line_step != sv_send_step) {
        sv_refusal_line_step = sv_send_step;
        Con_Message("SV_MessageTakes: no room for a message, left out\n");
    }
}

bool SV_MessageTakes(sizebuf* buffer, int length)
{
    // A slot that never held a connection has no storage.
    if (buffer->data && !buffer->overflowed && length <= buffer->maxsize - buffer->cursize)
        return true;
    SV_RefuseWrite();
    return false;
}

int SV_SendReliablePiece(ClientSlot* slot)
{
    sizebuf* message = &slot->message;
    int length = message->cursize;
    if (length > NET_MAX_RELIABLE) {
        length = 0;
        while (length < message->cursize) {
            const int n = ProtoMessageLength(message->data + length, message->cursize - length);
            if (!n || length + n > NET_MAX_RELIABLE)
                break;
            length += n;
        }
        if (!length) {
            Con_Message("SV_SendReliablePiece: a message for %s is longer than a reliable message or of unknown "
                        "length\n",
                        slot->name);
            return -1;
        }
    }
    sizebuf piece = {0, 0, message->data, length, length};
    const int result = NET_SendMessage(slot->connection, &piece);
    if (result == -1)
        return -1;
    memmove(message->data, message->data + length, (size_t)(message->cursize - length));
    message->cursize -= length;
    return result;
}
