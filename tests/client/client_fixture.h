// What the client tests start from: a client host (its window on the virtual display) on a
// base directory holding a room map, the player's model and game logic; a server that is a
// script of messages on a connection of the recording driver; and messages handed to the
// parser as a server would send them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/net_loop.h"
#include "server/spawn_fixture.h"
#include "support/recording_driver.h"

// The room's model list: the map, its brush entity, then the player's model.
constexpr int kPlayerModel = 3;

class ClientTest : public SpawnTest {
protected:
    std::unique_ptr<RecordingDriver> driver;

    void TearDown() override
    {
        driver.reset();
        SpawnTest::TearDown();
    }

    // A client host on the room map; false without a display (the test is skipped).
    bool StartClient(const std::vector<std::string>& options = {})
    {
        WriteMap("maps/test.bsp", RoomMap());
        WriteProgs(GameProgram());
        if (!Start(options))
            return false;
        driver = std::make_unique<RecordingDriver>();
        return true;
    }

    // The client connected to the scripted server, at sign-on stage 0.
    static ksocket* ConnectScripted()
    {
        net_current_driver = RecordingDriver::kEntry;
        ksocket* sock = NET_AllocKSocket();
        EXPECT_NE(sock, nullptr);
        client_session.connection = sock;
        client_session.state = 2;
        client_session.signon = 0;
        return sock;
    }

    // The bytes as one received message, parsed.
    static void Parse(const kit::Bytes& bytes)
    {
        SZ_Empty(&NetReceiveBuffer);
        SZ_Append(&NetReceiveBuffer, bytes.data(), (int)bytes.size());
        CL_ParseServerMessage();
    }
    static std::string ParseError(const kit::Bytes& bytes)
    {
        return HostErrorOf([&] { Parse(bytes); });
    }

    // The room's server information at level 15.
    static Wire ServerInfo(int maxclients = 1, const std::vector<std::string>& sounds = {})
    {
        Wire w;
        w.B(svc_serverinfo).L(PROTOCOL_STANDARD).B(maxclients).B(0).T("Hall");
        w.T("maps/test.bsp").T("*1").T("progs/player.mdl").T("");
        for (const std::string& s : sounds)
            w.T(s);
        return w.T("");
    }

    // The reliable message the client has built for the server.
    static kit::Bytes Queued()
    {
        const sizebuf& m = client_session.message;
        return kit::Bytes(m.data, m.data + m.cursize);
    }
    // A command line as the client queues it: clc_command and the text.
    static Wire& Command(Wire& w, const std::string& text) { return w.B(clc_command).T(text); }
};
