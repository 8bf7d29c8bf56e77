/*
 * Takes over one entry of the network driver table, so that sends are recorded and reads come from
 * a queue the test fills. The driver functions have no object to work on and share static members
 * instead, which the constructor resets and the destructor clears. Two recorders alive at once
 * would therefore mix their records.
 */
#include "support/recording_driver.h"

#include "core/msg.h"

namespace {

void Record(ksocket* sock, bool reliable, const sizebuf* message)
{
    // The bytes are copied, so the record stays valid when the sender reuses its buffer.
    RecordingDriver::sent.push_back({sock, reliable, std::vector<uint8_t>(message->data, message->data + message->cursize)});
}
int SendMessage(ksocket* sock, sizebuf* message)
{
    // Only a send reported as successful is recorded; with another result set by the test, the
    // caller sees that result and nothing is kept.
    if (RecordingDriver::reliable_result == 1)
        Record(sock, true, message);
    return RecordingDriver::reliable_result;
}
int SendUnreliable(ksocket* sock, sizebuf* message)
{
    if (RecordingDriver::unreliable_result == 1)
        Record(sock, false, message);
    return RecordingDriver::unreliable_result;
}
int CanSend(ksocket*) { return RecordingDriver::can_send; }
int CanSendUnreliable(ksocket*) { return 1; }
int Init() { return 0; }
void Listen(int) {}
void SearchHosts(int) {}
// No connection is ever made through this driver.
ksocket* Connect(const char*) { return nullptr; }
ksocket* Accept() { return nullptr; }
int GetMessage(ksocket* sock)
{
    auto& queue = RecordingDriver::incoming;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // Messages for other sockets are skipped and keep their place, so each socket reads its
        // own in the order of delivery.
        if (it->sock != sock)
            continue;
        // The kind is saved first, because erasing the entry invalidates the iterator.
        const int kind = it->kind;
        SZ_Empty(&NetReceiveBuffer);
        if (!it->bytes.empty())
            SZ_Append(&NetReceiveBuffer, it->bytes.data(), (int)it->bytes.size());
        queue.erase(it);
        return kind;
    }
    return 0;
}
void Close(ksocket*) {}
void Shutdown() {}

std::vector<std::vector<uint8_t>> Of(const ksocket* sock, bool reliable)
{
    std::vector<std::vector<uint8_t>> out;
    for (const RecordingDriver::Sent& s : RecordingDriver::sent)
        if (s.sock == sock && s.reliable == reliable)
            out.push_back(s.bytes);
    return out;
}

}  // namespace

RecordingDriver::RecordingDriver() : saved_(net_drivers[kEntry])
{
    sent.clear();
    incoming.clear();
    // Every send succeeds until the test sets other results.
    reliable_result = unreliable_result = can_send = 1;
    net_drivers[kEntry] = {"Recording", 1, Init, Listen, SearchHosts, Connect, Accept, GetMessage,
                           SendMessage, SendUnreliable, CanSend, CanSendUnreliable, Close, Shutdown, 0};
}

RecordingDriver::~RecordingDriver()
{
    net_drivers[kEntry] = saved_;
    sent.clear();
    incoming.clear();
}

void RecordingDriver::Deliver(const ksocket* sock, const std::vector<uint8_t>& bytes, int kind)
{
    // GetMessage returns the kind as its result, so a kind of 0 would look to the reader like an
    // empty queue.
    incoming.push_back({sock, kind, bytes});
}

std::vector<std::vector<uint8_t>> RecordingDriver::Reliable(const ksocket* sock)
{
    return Of(sock, true);
}

std::vector<std::vector<uint8_t>> RecordingDriver::Unreliable(const ksocket* sock)
{
    return Of(sock, false);
}
