// A client of the same process joins a spawned map through the loopback driver: the server
// accepts it into a slot, its greeting arrives whole, and a level change reaches it as
// "reconnect" before the new greeting.
#include "spawn_fixture.h"

#include <algorithm>

#include "kit/crowded_maps.h"
#include "kit/sample_map.h"
#include "net/net_loop.h"
#include "support/loopback_client.h"

namespace {

// Everything the client end has waiting, decoded message by message.
std::vector<std::vector<proto::Message>> ReadAll(ksocket* client)
{
    std::vector<std::vector<proto::Message>> got;
    while (NET_GetMessage(client) > 0)
        got.push_back(proto::Decode(NetReceiveBuffer));
    return got;
}

// The slot's reliable message handed to its connection, as the server's send step does.
void Flush(ClientSlot* slot)
{
    ASSERT_EQ(NET_CanSend(slot->connection), 1);
    ASSERT_EQ(NET_SendMessage(slot->connection, &slot->message), 1);
    SZ_Empty(&slot->message);
}

}  // namespace

TEST_F(SpawnTest, LoopbackClientIsAcceptedAndGreeted)
{
    WriteMap("maps/test.bsp", RoomMap({}, {{"message_text", "Hall"}}));
    WriteProgs(GameProgram());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("test");

    ksocket* client = NET_ConnectToHost("local");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->address_text, "localhost");
    // The server takes it in its next look for connections, into the first slot.
    Host_CheckForNewClients();
    ClientSlot* slot = &server_session.clients[0];
    ASSERT_EQ(slot->active, 1);
    EXPECT_EQ(slot->connection, loop_server);
    EXPECT_STREQ(slot->connection->address_text, "LOCAL");
    EXPECT_EQ(net_active_count, 1);
    EXPECT_EQ(NET_AcceptConnection(), nullptr);

    Flush(slot);
    // Until the client has read the greeting, the server cannot send the next message.
    EXPECT_EQ(NET_CanSend(slot->connection), 0);
    auto got = ReadAll(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NET_CanSend(slot->connection), 1);
    const auto& welcome = got[0];
    ASSERT_EQ(welcome.size(), 5u);
    EXPECT_EQ(welcome[0].number, svc_print);
    EXPECT_EQ(welcome[1],
              (proto::Message{svc_serverinfo, {15, 1, 0, "Hall",
                                               std::vector<std::string>{"maps/test.bsp", "*1", "progs/player.mdl"},
                                               std::vector<std::string>{}}}));
    EXPECT_EQ(welcome[3], (proto::Message{svc_setview, {1}}));
    EXPECT_EQ(welcome[4], (proto::Message{svc_signonnum, {1}}));

    // A new level: the client hears "reconnect" first, then the fresh greeting.
    SpawnServer("test");
    got = ReadAll(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<proto::Message>{{svc_stufftext, {"reconnect\n"}}}));
    EXPECT_EQ(slot->active, 1);
    Flush(slot);
    got = ReadAll(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(proto::Only(got[0], svc_serverinfo).size(), 1u);
    EXPECT_EQ(proto::Only(got[0], svc_signonnum)[0], (proto::Message{svc_signonnum, {1}}));

    // The client leaves: the server's end loses its peer and can no longer send.
    NET_CloseKSocket(client);
    EXPECT_EQ(NET_CanSend(slot->connection), 0);
    EXPECT_EQ(NET_SendMessage(slot->connection, &slot->message), -1);
}

// The sample game through the loopback: the welcome arrives reliably from the server frame,
// and once the slot is spawned every frame sends a datagram the decoder reads, on the direct
// path of a lone local client and on the networked path (a recording client).
TEST_F(SpawnTest, LoopbackClientReceivesFrameDatagrams)
{
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    if (!Start())
        GTEST_SKIP() << "a local client needs a display";
    SpawnServer("start");
    ASSERT_EQ(server_state.active, 1);

    ksocket* client = NET_ConnectToHost("local");
    ASSERT_NE(client, nullptr);
    host_frame_interval = 0.05;
    Host_RunServerFrame();
    ClientSlot* slot = &server_session.clients[0];
    ASSERT_EQ(slot->active, 1);
    ASSERT_EQ(NET_GetMessage(client), 1);
    const auto welcome = proto::Decode(NetReceiveBuffer);
    ASSERT_FALSE(welcome.empty());
    EXPECT_EQ(welcome[1].number, svc_serverinfo);
    EXPECT_EQ(welcome.back(), (proto::Message{svc_signonnum, {1}}));
    EXPECT_EQ(slot->signon_pending, 0);

    // The spawn command's work, in short: the player enters and the slot is spawned.
    pr_engine_globals->this_entity = ED_Ref(slot->edict);
    PR_ExecuteProgram(pr_engine_globals->on_client_enter);
    slot->spawned = 1;

    for (int recording : {0, 1}) {
        client_session.recording = recording;
        server_state.time += 0.05;
        Host_RunServerFrame();
        ASSERT_EQ(NET_GetMessage(client), 2) << "recording " << recording;
        const auto frame = proto::Decode(NetReceiveBuffer);
        const auto updates = proto::EntityUpdates(frame);
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates[0].number, 1) << "the player's own entity comes first";
        if (recording) {
            EXPECT_EQ(frame[0], (proto::Message{svc_time, {(double)(float)server_state.time}}));
            EXPECT_EQ(proto::Only(frame, svc_clientdata).size(), 1u);
        } else {
            EXPECT_TRUE(proto::Only(frame, svc_time).empty());
            EXPECT_TRUE(proto::Only(frame, svc_clientdata).empty());
            EXPECT_EQ(cl.message_times[0], server_state.time);
            EXPECT_EQ(cl.stats[STAT_HEALTH], 100);
            // What client_enter sent reliably: the sample's HUD picture for this player.
            ASSERT_EQ(NET_GetMessage(client), 1);
            const auto reliable = proto::Decode(NetReceiveBuffer);
            ASSERT_EQ(reliable.size(), 1u);
            EXPECT_EQ(reliable[0].number, svc_showlmp_anchored);
        }
        EXPECT_EQ(NET_GetMessage(client), 0);
    }
    client_session.recording = 0;
    NET_CloseKSocket(client);
}

// Maps whose sign-on data or welcome is more than one reliable message holds: 600 entities
// of a model (their baselines), 600 static models, 220 ambient sounds of long names (the
// welcome's sound list, sized so that the server information alone fits one message). A client of the loopback signs on to each: the server sends what
// it queued in pieces that each fit one message, cut between messages, the stage message
// after the last; then the player walks.
TEST_F(SpawnTest, CrowdedMapsAreJoinedOverTheLoopbackAndThePlayerWalks)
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
            WriteMap(std::string("maps/") + c.map + ".bsp", kit::CrowdedMap(c.kind, c.count));
    // The sounds map without its ambient sounds, under a name as long: what the rest of its
    // server information takes.
    WriteMap("maps/soundz.bsp", kit::CrowdedMap(kit::Crowd::Sounds, 0));
    WriteProgs(kit::SampleProgs());
    if (!Start({"-listen", "2"}))
        GTEST_SKIP() << "a client needs a display";

    auto frame = [](proto::LoopbackClient& client) {
        client.Flush();
        host_frame_interval = 0.05;
        host_real_clock += 0.05;
        Host_RunServerFrame();
        client.Receive();
    };
    int sound_list = 0;
    {
        SpawnServer("soundz");
        proto::LoopbackClient client;
        ASSERT_TRUE(client.Connect());
        for (int i = 0; i < 5 && proto::Only(client.received, svc_serverinfo).empty(); i++)
            frame(client);
        const auto info = proto::Only(client.received, svc_serverinfo);
        ASSERT_EQ(info.size(), 1u);
        sound_list = kit::kCrowdedServerInfoLength - info[0].size;
        Host_ShutdownServer(0);
        WriteMap("maps/sounds.bsp", kit::CrowdedMap(kit::Crowd::Sounds, 220, sound_list));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        SpawnServer(c.map);
        ASSERT_EQ(server_state.active, 1);
        proto::LoopbackClient client;
        ASSERT_TRUE(client.Connect());
        for (int i = 0; i < 40 && client.signon < SIGNON_INGAME && !client.disconnected; i++)
            frame(client);
        ASSERT_EQ(client.signon, SIGNON_INGAME);
        EXPECT_FALSE(client.disconnected);

        const auto& got = client.received;
        switch (c.kind) {
        case kit::Crowd::Entities:
            EXPECT_GE(proto::Only(got, svc_spawnbaseline).size(), 600u);
            break;
        case kit::Crowd::Statics:
            EXPECT_EQ(proto::Only(got, svc_spawnstatic).size(), 600u);
            break;
        case kit::Crowd::Sounds: {
            const auto info = proto::Only(got, svc_serverinfo);
            ASSERT_EQ(info.size(), 1u);
            EXPECT_EQ(info[0].size, kit::kCrowdedServerInfoLength);
            const std::vector<std::string>& listed = info[0].values[5].list;
            for (const std::string& name : kit::LongSoundNames(220, sound_list))
                EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
            EXPECT_GE(proto::Only(got, svc_spawnstaticsound).size(), 220u);  // and the game's own
            break;
        }
        }

        // Forward, east: x grows.
        const float start = client.Origin()[0];
        for (int i = 0; i < 10; i++) {
            client.Move({0, 0, 0}, 320, 0, 0);
            frame(client);
        }
        EXPECT_GT(client.Origin()[0], start + 64) << "from " << start;
        Host_ShutdownServer(0);
    }
}
