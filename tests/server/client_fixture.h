// What the client-input, player-command and physics tests start from: the frame tests'
// server with clients whose connections deliver the messages a test writes, read by the
// server's next look at its clients, and what the dedicated console shows meanwhile.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/dedicated.h"
#include "frame_fixture.h"
#include "support/console_capture.h"
#include "support/host_error.h"

class ClientTest : public FrameTest {
protected:
    // A client message: the bytes a client sends, built like the server's (Wire).
    static Wire Command(const std::string& line)
    {
        Wire w;
        w.B(clc_command).T(line);
        return w;
    }
    // A move with angle bytes (each a 256th of a turn), or with float angles.
    static Wire& MoveBytes(Wire& w, float time, const int (&angles)[3], int forward, int side, int up, int buttons = 0,
                           int impulse = 0)
    {
        w.B(clc_usermove).F(time);
        for (int a : angles)
            w.B(a);
        return w.S(forward).S(side).S(up).B(buttons).B(impulse);
    }
    static Wire& MoveFloats(Wire& w, int number, float time, const float (&angles)[3], int forward, int side, int up,
                            int buttons = 0, int impulse = 0)
    {
        w.B(number).F(time);
        for (float a : angles)
            w.F(a);
        return w.S(forward).S(side).S(up).B(buttons).B(impulse);
    }

    // The message arrives on the slot's connection; the server reads it in its next look.
    static void Deliver(ClientSlot* slot, const Wire& message, int kind = 1)
    {
        RecordingDriver::Deliver(slot->connection, message.bytes, kind);
    }
    // Delivered and read at once: what the server's step does with every client's input.
    static void Serve(ClientSlot* slot, const Wire& message)
    {
        Deliver(slot, message);
        SV_ServeClients();
    }
    static void Run(ClientSlot* slot, const std::string& line) { Serve(slot, Command(line)); }

    // The messages queued for a slot, decoded; the queue is emptied.
    static std::vector<proto::Message> Queued(ClientSlot* slot)
    {
        auto got = proto::Decode(slot->message);
        SZ_Empty(&slot->message);
        return got;
    }
    // The texts of the prints queued for a slot, in order; the queue is emptied.
    static std::vector<std::string> Prints(ClientSlot* slot)
    {
        std::vector<std::string> texts;
        for (const proto::Message& m : proto::Only(Queued(slot), svc_print))
            texts.push_back(m.values[0].text);
        return texts;
    }
    static std::vector<proto::Message> Broadcast()
    {
        auto got = proto::Decode(server_state.reliable_broadcast);
        SZ_Empty(&server_state.reliable_broadcast);
        return got;
    }
};

// What the dedicated console shows while the code runs.
template <class F>
std::string DedicatedOutput(F&& run)
{
    int shown[2];
    if (pipe2(shown, O_NONBLOCK) != 0)
        return "<no pipe>";
    const int output = sys_console_output;
    sys_console_output = shown[1];
    try {
        run();
    } catch (...) {
        sys_console_output = output;
        close(shown[0]);
        close(shown[1]);
        throw;
    }
    sys_console_output = output;
    close(shown[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(shown[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)n);
    close(shown[0]);
    return text;
}
