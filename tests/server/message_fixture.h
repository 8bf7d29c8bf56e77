// What the message and temporary-entity builtin tests start from: the spawned room of the
// frame tests, networked with two spawned clients (slots 0 and 1; slots 2 and 3 never
// connected), empty buffers, and the builtins called by their slot.
#pragma once

#include <cmath>

#include "frame_fixture.h"
#include "support/builtin_call.h"

// A buffer's expected contents of one message.
inline std::vector<proto::Message> One(proto::Message m)
{
    return {std::move(m)};
}

class MessageBuiltinsTest : public BuiltinCalls<FrameTest> {
protected:
    ClientSlot* first = nullptr;
    ClientSlot* second = nullptr;

    void StartNetworked(const MoreLogic& more = {})
    {
        StartServer({"-dedicated", "4"}, kLookFields, more);
        first = Join(0);
        second = Join(1);
        ClearBuffers();
    }
    void ClearBuffers()
    {
        for (ClientSlot* slot : {first, second})
            if (slot)
                SZ_Empty(&slot->message);
        SV_ResetDatagram();
        SZ_Empty(&server_state.reliable_broadcast);
        SZ_Empty(&server_state.signon);
    }
    // Bytes in every buffer a builtin may write.
    int Written() const
    {
        return first->message.cursize + second->message.cursize + server_state.datagram.cursize +
               server_state.reliable_broadcast.cursize + server_state.signon.cursize;
    }
    // Fills the buffer up to this many bytes.
    static void Fill(sizebuf* buffer, int size)
    {
        SZ_Empty(buffer);
        memset(SZ_GetSpace(buffer, size), svc_nop, (size_t)size);
    }
    // The messages after the first `skip` bytes of a buffer.
    static std::vector<proto::Message> After(const sizebuf& buffer, int skip)
    {
        return proto::Decode(buffer.data + skip, buffer.cursize - skip);
    }
    static std::vector<proto::Message> Messages(const sizebuf& buffer) { return proto::Decode(buffer); }
    // The edict of a client slot that never connected.
    static Edict* Unconnected() { return EDICT_NUM(4); }
};
