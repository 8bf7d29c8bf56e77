// A demo of a real session: the sample game's server sends to a loopback client while the
// client records; the file holds the track line and every message as it arrived with the
// view angles of that moment, and plays back the same messages.
#include "server/spawn_fixture.h"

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
