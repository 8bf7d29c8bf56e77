// A demo of a real session: the sample game's server sends to a loopback client while the
// client records; the file holds the track line and every message as it arrived with the
// view angles of that moment, and plays back the same messages.
#include "server/spawn_fixture.h"

#include <algorithm>

#include "local_game_fixture.h"

#include "kit/demo.h"
#include "kit/sample_map.h"

namespace {

std::vector<uint8_t> Received()
{
    return std::vector<uint8_t>(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
}

}  // namespace

TEST_F(SpawnTest, ARecordedLoopbackSessionOfTheSampleGame)
{
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    // Recording starts before the connection.
    Cmd_ExecuteLine("record session", 1);
    ASSERT_EQ(client_session.recording, 1);
    SpawnServer("start");
    ksocket* client = NET_ConnectToHost("local");
    ASSERT_NE(client, nullptr);
    client_session.connection = client;
    client_session.state = 2;

    std::vector<kit::DemoBlock> blocks;
    cl.view_angles[0] = 5;
    cl.view_angles[1] = 10;
    host_frame_interval = 0.05;
    Host_RunServerFrame();
    ASSERT_EQ(CL_GetMessage(), 1);
    blocks.push_back({{5, 10, 0}, Received()});
    EXPECT_EQ(proto::Decode(NetReceiveBuffer).back(), (proto::Message{svc_signonnum, {1}}));

    ClientSlot* slot = &server_session.clients[0];
    pr_engine_globals->this_entity = ED_Ref(slot->edict);
    PR_ExecuteProgram(pr_engine_globals->on_client_enter);
    slot->spawned = 1;
    for (int frame = 0; frame < 3; frame++) {
        cl.view_angles[1] += 1;
        server_state.time += 0.05;
        Host_RunServerFrame();
        ASSERT_EQ(CL_GetMessage(), 2);
        blocks.push_back({{5, cl.view_angles[1], 0}, Received()});
        // A networked frame: the time message first (the recording client is never on the
        // direct path).
        EXPECT_EQ(proto::Decode(NetReceiveBuffer)[0].number, svc_time);
    }

    // A keep-alive from the server is skipped and not recorded.
    uint8_t nop_byte = svc_nop;
    sizebuf nop = {0, 0, &nop_byte, 1, 1};
    ASSERT_EQ(NET_SendUnreliable(slot->connection, &nop), 1);
    EXPECT_EQ(CL_GetMessage(), 0);

    Cmd_ExecuteLine("stop", 1);
    blocks.push_back({{5, 13, 0}, {svc_disconnect}});
    const kit::Bytes file = kit::ReadFile(std::string(com_game_dir) + "/session.dem");
    EXPECT_EQ(file, kit::BuildDemo(blocks, "-1"));
    // The layout by hand for the first block: the track line, the length, the angles.
    ASSERT_GT(file.size(), 19u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "-1\n");
    int32_t length;
    memcpy(&length, file.data() + 3, 4);
    EXPECT_EQ(length, (int32_t)blocks[0].message.size());
    float pitch;
    memcpy(&pitch, file.data() + 7, 4);
    EXPECT_EQ(pitch, 5.0f);

    // Played back, the same messages come out, then the playback ends.
    NET_CloseKSocket(client);
    client_session.connection = nullptr;
    client_session.state = 1;
    Cmd_ExecuteLine("playdemo session", 1);
    ASSERT_EQ(client_session.playing_back, 1);
    for (const kit::DemoBlock& block : blocks) {
        ASSERT_EQ(CL_GetMessage(), 1);
        EXPECT_EQ(Received(), block.message);
        EXPECT_EQ(cl.message_view_angles[0][1], block.angles[1]);
    }
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(client_session.playing_back, 0);
}

// A player records a demo while walking, then plays it back: the camera goes along the walk
// in the recording and in the playback (which always go over the wire, never the direct
// path). Once with the sample's player and once with a player that has no model: an entity
// without a model takes its place from the updates as well.
TEST_F(LocalGameTest, ADemoOfAWalkPlaysBackWithTheViewMoving)
{
    if (!StartSample())
        GTEST_SKIP() << "a client needs a display";
    // How far east the camera went while the frames ran.
    auto camera_run = [&](int n) {
        float lowest = view_def.origin[0], highest = view_def.origin[0];
        for (int i = 0; i < n; i++) {
            Frames(1);
            lowest = std::min(lowest, view_def.origin[0]);
            highest = std::max(highest, view_def.origin[0]);
        }
        return highest - lowest;
    };

    for (bool with_model : {true, false}) {
        SCOPED_TRACE(with_model ? "the sample's player" : "a player without a model");
        const std::string name = with_model ? "walk" : "walk_unseen";
        Type("record " + name + " start");
        ASSERT_TRUE(FramesUntilInGame());
        ASSERT_EQ(client_session.recording, 1);
        EntityFields* player = ED_Vars(server_session.clients[0].edict);
        if (!with_model) {
            player->model_number = 0;
            player->model_path = 0;
        }
        Frames(5);
        const float start = player->position[0];
        Type("+forward");
        const float walked = camera_run(30);
        Type("-forward");
        Frames(5);
        EXPECT_GT(player->position[0], start + 150) << "the server moved the player";
        EXPECT_GT(walked, 150) << "the camera of the recording went along";
        EXPECT_EQ(cl_entities[cl.view_entity].model != nullptr, with_model);
        Type("stop");
        Type("disconnect");
        ASSERT_EQ(client_session.recording, 0);

        Type("playdemo " + name);
        ASSERT_EQ(client_session.playing_back, 1);
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 400 && client_session.playing_back; i++) {
            Frames(1);
            if (client_session.signon == SIGNON_INGAME) {
                lowest = std::min(lowest, view_def.origin[0]);
                highest = std::max(highest, view_def.origin[0]);
            }
        }
        EXPECT_EQ(client_session.playing_back, 0) << "the demo played to its end";
        EXPECT_GT(highest - lowest, 150) << "the camera of the playback went along";
    }
}
