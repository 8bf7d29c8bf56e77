// A demo of a real session: the sample game's server sends to a loopback client while the
// client records; the file holds the track line and every message as it arrived with the
// view angles of that moment, and plays back the same messages. The same recording with one
// block of a damaged clock ends its playback instead of standing still.
#include "server/spawn_fixture.h"

#include "kit/demo.h"
#include "kit/sample_map.h"

#include <cmath>
#include <limits>

namespace {

std::vector<uint8_t> Received()
{
    return std::vector<uint8_t>(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
}

// The blocks of a demo file (after its track line).
std::vector<kit::DemoBlock> ReadBlocks(const kit::Bytes& file)
{
    std::vector<kit::DemoBlock> blocks;
    size_t at = 0;
    while (at < file.size() && file[at] != '\n')
        at++;
    at++;
    while (at + 16 <= file.size()) {
        int32_t length;
        kit::DemoBlock block;
        memcpy(&length, file.data() + at, 4);
        memcpy(block.angles, file.data() + at + 4, 12);
        at += 16;
        block.message.assign(file.begin() + (long)at, file.begin() + (long)at + length);
        at += (size_t)length;
        blocks.push_back(block);
    }
    return blocks;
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
        if (frame == 0) {
            // What client_enter sent reliably (the sample's HUD picture) follows the first.
            ASSERT_EQ(CL_GetMessage(), 1);
            blocks.push_back({{5, cl.view_angles[1], 0}, Received()});
        }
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

// The client frames of playback: the clock moves a frame's time and the blocks it has passed
// are read and parsed, until playback ends or `frames` have run. The frames it took (-1 when
// it still runs), and the text of the game's end when the demo ended it.
static int PlayFrames(int frames, std::string* ended)
{
    const int outer = host_abort_point;
    host_abort_point = 1;
    int frame = 0;
    for (; frame < frames && client_session.playing_back; frame++) {
        host_frame_interval = 0.05;
        try {
            CL_ReadFromServer();
        } catch (const HostAbort& abort) {
            *ended = abort.text;
            host_error_active = 0;
        }
    }
    host_abort_point = outer;
    return client_session.playing_back ? -1 : frame;
}

// A block whose message time is no playing time (not finite, or millions of seconds away
// from the clock: at 1e15 a frame's time added to the clock changes nothing) ends the
// playback as a damaged demo; a jump the clock can follow plays on to the demo's end.
TEST_F(SpawnTest, ADamagedDemoClockEndsThePlayback)
{
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    // An engine-recorded game: the sign-on over the loopback and a second of play.
    Cmd_ExecuteLine("record session start", 1);
    ASSERT_EQ(client_session.recording, 1);
    for (int i = 0; i < 40 && client_session.signon != 4; i++)
        Host_FrameBody(0.05f);
    ASSERT_EQ(client_session.signon, 4);
    for (int i = 0; i < 20; i++)
        Host_FrameBody(0.05f);
    Cmd_ExecuteLine("disconnect", 1);  // stops the recording and the server
    ASSERT_EQ(client_session.recording, 0);
    const std::vector<kit::DemoBlock> recorded = ReadBlocks(kit::ReadFile(std::string(com_game_dir) + "/session.dem"));
    ASSERT_GT(recorded.size(), 20u);
    const size_t middle = recorded.size() - 8;  // a block of the game, after the sign-on

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float time;  // 0: the recording as it is
        bool damaged;
    };
    const Case cases[] = {
        {"as recorded", 0, false},   {"1e15", 1e15f, true},       {"1e30", 1e30f, true},
        {"NaN", nan, true},          {"infinity", inf, true},     {"minus infinity", -inf, true},
        {"2e6 ahead", 2e6f, true},   {"2e6 behind", -2e6f, true}, {"1000 ahead", 1000, false},
    };
    for (const Case& c : cases) {
        std::vector<kit::DemoBlock> blocks = recorded;
        if (c.time != 0) {
            kit::DemoBlock damaged = blocks[middle];
            Wire time;
            time.B(svc_time).F(c.time);
            damaged.message = time.bytes;
            blocks.insert(blocks.begin() + (long)middle, damaged);
        }
        ASSERT_TRUE(kit::WriteFile(std::string(com_game_dir) + "/played.dem", kit::BuildDemo(blocks, "-1")));
        Cmd_ExecuteLine("playdemo played", 1);
        ASSERT_EQ(client_session.playing_back, 1) << c.name;
        std::string ended;
        int frames = 0;
        const std::string text = CaptureConsole([&] { frames = PlayFrames(400, &ended); });
        EXPECT_NE(frames, -1) << c.name << ": playback stands still";
        EXPECT_EQ(text.find("the demo is damaged") != std::string::npos, c.damaged) << c.name << "\n" << text;
        EXPECT_EQ(ended, c.damaged ? "" : "Server disconnected\n") << c.name;
        CL_EndDemoPlayback();
    }
}
