// Demos: playback paced by the client clock, rewinding, timedemo, the commands and their
// refusals, broken demo files, and the outside unpacker (a script of the test on PATH).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/command_env.h"
#include "core/common.h"
#include "core/filesys.h"
#include "core/host.h"
#include "kit/demo.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "kit/pak.h"
#include "net/net.h"
#include "server/server.h"
#include "support/tempdir.h"

namespace {

// Raw command lines seen by FakeMap_f, oldest first. SetUp clears it, so an empty list at the end
// of a test means that no map command ran in it.
std::vector<std::string> map_lines;
// Stands in for the map command. It stores the raw line rather than loading anything, so a test
// can check both that record ran it and with which argument.
void FakeMap_f()
{
    map_lines.push_back(cmd_raw_line);
}

// Gives pitch and yaw different values, so a test can tell the two angles apart: Block(10, ...)
// carries 10, 20 and 0.
kit::DemoBlock Block(float pitch, std::vector<uint8_t> message)
{
    return {{pitch, 2 * pitch, 0}, std::move(message)};
}

class DemoTest : public testing::Test {
protected:
    TempDir dir;
    // 32 << 20 is 33554432 bytes, handed to kit::StartModelRegistry in SetUp. As a member it
    // outlives both the test body and TearDown.
    std::vector<unsigned char> heap = std::vector<unsigned char>(32 << 20);
    uint8_t receive_storage[NET_MAX_MESSAGE];
    uint8_t message_storage[1024];  // the client's reliable message, which a disconnect uses
    std::vector<const char*> argv = {""};
    std::string saved_path;

    void SetUp() override
    {
        ASSERT_EQ(mkdir((dir / "vy1").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir / "corvalen").c_str(), 0777), 0);
        COM_InitArgs(1, argv.data());
        kit::StartModelRegistry(heap.data(), (int)heap.size(), dir.path().c_str());
        // The engine keeps its state in globals, which outlive a test when several run in one
        // process. Everything a test may have changed is therefore put back here before the
        // commands and variables are registered again.
        command_buffer = {};
        cbuf_wait_pending = cbuf_wait_count = 0;
        host_ready = 0;
        sys_dedicated_mode = 1;
        Cbuf_Setup();
        Cmd_RegisterBaseCommands();
        // The literals need the cast because string is a plain char pointer. The next pointer is
        // cleared so that no link from the previous test's registration survives into this one.
        // timedemo_profile starts as "normal", which is how TimedemoProfiles can tell that a
        // timedemo without a profile wrote an empty one.
        for (CvarRecord* var : {&dem_rewind, &timedemo_profile, &demopause}) {
            var->string = const_cast<char*>(var == &timedemo_profile ? "normal" : "0");
            var->next = nullptr;
            Cvar_RegisterVariable(var);
        }
        Cmd_AddCommand("record", CL_Record_f);
        Cmd_AddCommand("stop", CL_Stop_f);
        Cmd_AddCommand("playdemo", CL_PlayDemo_f);
        Cmd_AddCommand("timedemo", CL_TimeDemo_f);
        Cmd_AddCommand("map", FakeMap_f);
        map_lines.clear();

        // CL_GetMessage delivers into this buffer. Its storage belongs to the fixture and holds
        // NET_MAX_MESSAGE bytes, the limit that the oversized blocks in
        // BrokenBlocksEndThePlaybackCleanly run into.
        NetReceiveBuffer = {0, 0, receive_storage, (int)sizeof receive_storage, 0};
        client_session = {};
        client_session.state = 1;
        client_session.message = {0, 0, message_storage, (int)sizeof message_storage, 0};
        cl = ClientState{};
        // Starting away from zero lets the timedemo tests tell a recorded start frame or time from
        // a field that was merely cleared.
        host_frame_number = 100;
        host_real_clock = 50;
        // getenv gives null for an unset variable, which must not reach std::string. The value is
        // kept because UnpackerTest changes PATH, and TearDown puts it back.
        saved_path = getenv("PATH") ? getenv("PATH") : "";
    }
    void TearDown() override
    {
        // Playback and recording are ended while client_session still holds the demo file.
        // Clearing the session first would lose that pointer with the file still open.
        CL_EndDemoPlayback();
        if (client_session.recording)
            Cmd_ExecuteLine("stop", 1);
        // Reaps an unpacker that the engine has not polled, so it does not stay behind as a
        // zombie. The call blocks until the process ends, so a test that holds the script on a
        // fifo has to release it before returning.
        if (cl_demo_unpacker.process)
            waitpid(cl_demo_unpacker.process, nullptr, 0);
        cl_demo_unpacker = {};
        client_session = {};
        setenv("PATH", saved_path.c_str(), 1);
    }

    std::string Game(const std::string& name) const { return std::string(com_game_dir) + "/" + name; }
    // The ASSERT makes a void return type necessary. On failure it leaves this helper but not the
    // calling test, which carries on with its next line.
    void WriteDemo(const std::string& name, const kit::Bytes& bytes) const
    {
        ASSERT_TRUE(kit::WriteFile(Game(name), bytes));
    }
    // The second argument of Cmd_ExecuteLine tells where a line comes from: 1 is the local
    // console, 0 a client of this server, which CommandMessages tries separately.
    static std::string Run(const std::string& line)
    {
        return ConsoleOutput([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    }
    // Takes the text by its length, so it needs no terminator, and empties the buffer. Each call
    // thus returns what was queued since the one before.
    static std::string Queued()
    {
        std::string text(reinterpret_cast<const char*>(command_buffer.data), command_buffer.cursize);
        SZ_Empty(&command_buffer);
        return text;
    }
    // Returns a copy, so the result stays valid when the next CL_GetMessage overwrites the receive
    // buffer.
    static std::vector<uint8_t> Received()
    {
        return std::vector<uint8_t>(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize);
    }
};

}  // namespace

// The header line is read as a number that wraps at 32 bits. 4294967296007 is 1000 * 4294967296 +
// 7, so track 7 is left; an empty line gives 0.
TEST_F(DemoTest, HeaderGivesTheForcedTrack)
{
    const struct {
        const char* line;
        int track;
    } cases[] = {{"-1", -1}, {"12", 12}, {"", 0}, {"4294967296007", 7}};
    for (const auto& c : cases) {
        WriteDemo("h.dem", kit::BuildDemo({}, c.line));
        EXPECT_EQ(Run("playdemo h"), "Playing demo from h.dem.\n");
        EXPECT_EQ(client_session.playing_back, 1);
        EXPECT_EQ(client_session.state, 2);
        EXPECT_EQ(client_session.forced_cd_track, c.track) << c.line;
        CL_EndDemoPlayback();
    }
}

// With signon below 4 the clock is not consulted: cl.time and the message times are both zero
// here, and still each call returns a block.
TEST_F(DemoTest, BlocksBeforeTheLastStageComeAtOnce)
{
    WriteDemo("d.dem", kit::BuildDemo({Block(10, {1, 2, 3}), Block(20, {4})}));
    Run("playdemo d.dem");
    client_session.signon = 2;
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(cl.message_view_angles[0][0], 10);
    EXPECT_EQ(cl.message_view_angles[0][1], 20);
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{4}));
    EXPECT_EQ(cl.message_view_angles[0][0], 20);
    // The newest angles go into slot 0 and the previous ones move to slot 1, so the first block's
    // pitch of 10 is now found there.
    EXPECT_EQ(cl.message_view_angles[1][0], 10);
    // The end of the file ends the playback.
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(client_session.playing_back, 0);
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(client_session.demo_file, nullptr);
}

// From signon 4 on, a block is read once cl.time is greater than message_times[0]. Equality is not
// enough: 5.0 against 5.0 gives nothing, while 5.01 gives the first block.
TEST_F(DemoTest, PlaybackIsPacedByTheClientClock)
{
    WriteDemo("d.dem", kit::BuildDemo({Block(1, {11}), Block(2, {22}), Block(3, {33})}));
    Run("playdemo d");
    client_session.signon = 4;
    cl.message_times[0] = 5.0;
    cl.time = 5.0;
    EXPECT_EQ(CL_GetMessage(), 0) << "not past the latest message";
    cl.time = 5.01;
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{11}));
    // CL_GetMessage delivers a block without parsing it, so the test has to advance the message
    // time itself. With 5.1 against a clock of 5.01 the next block waits; at 5.2 it comes.
    cl.message_times[0] = 5.1;  // what the block's time message would say
    EXPECT_EQ(CL_GetMessage(), 0);
    cl.time = 5.2;
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{22}));

    // demopause holds it.
    Cvar_Set("demopause", "1");
    EXPECT_EQ(CL_GetMessage(), 0);
    Cvar_Set("demopause", "0");
    // So does a pause of the server's with bit 2.
    cl.paused = 2;
    EXPECT_EQ(CL_GetMessage(), 0);
    cl.paused = 0;
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{33}));
}

// Each block played leaves its file position on a stack, and rewinding reads a block and then
// seeks to the position on top. After 1, 2, 3 the file stands at block 4, so going back yields 4,
// 3, 2 and leaves the file at block 1.
TEST_F(DemoTest, RewindStepsBackBlockByBlock)
{
    WriteDemo("d.dem", kit::BuildDemo({Block(1, {1}), Block(2, {2}), Block(3, {3}), Block(4, {4})}));
    Run("playdemo d");
    client_session.signon = 4;
    cl.time = 1;
    for (int expected : {1, 2, 3}) {
        ASSERT_EQ(CL_GetMessage(), 1);
        EXPECT_EQ(Received()[0], expected);
    }
    Cvar_Set("dem_rewind", "1");
    cl.message_times[0] = 2;  // the clock runs backwards: read while it is before the message time
    std::vector<int> got;
    // Six calls for three expected blocks: the other three must return nothing and must not end
    // the playback.
    for (int i = 0; i < 6; i++)
        if (CL_GetMessage() == 1)
            got.push_back(Received()[0]);
    // The block after the last one played, then back one by one until the stack is empty
    // (the seek to the first block played): there it stands.
    EXPECT_EQ(got, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(client_session.playing_back, 1);

    Cvar_Set("dem_rewind", "0");
    // The clock is now past the message time of 2, so forward reading resumes. It starts with
    // block 1, where the last seek left the file.
    cl.time = 3;
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received()[0], 1);
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received()[0], 2);
}

// The first call still reads forward and returns block 1, as there is nothing to go back to. The
// second returns 0 without moving the file, which is why block 2 comes next once rewinding is off.
TEST_F(DemoTest, RewindBeforeTheLastStageDoesNotPopAnEmptyStack)
{
    WriteDemo("d.dem", kit::BuildDemo({Block(1, {1}), Block(2, {2})}));
    Run("playdemo d");
    client_session.signon = 1;
    Cvar_Set("dem_rewind", "1");
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received()[0], 1);
    EXPECT_EQ(CL_GetMessage(), 0) << "nothing to step back to";
    Cvar_Set("dem_rewind", "0");
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received()[0], 2);
}

// Each file starts with one good block, so a failure is known to come from the tail. A block is a
// four-byte length, three four-byte angles and the message; the cases break each of these parts in
// turn.
TEST_F(DemoTest, BrokenBlocksEndThePlaybackCleanly)
{
    const kit::DemoBlock good = Block(1, {7, 7});
    const kit::Bytes header = {'-', '1', '\n'};
    // Builds the header, the good block and then the raw tail. The second argument of
    // kit::DemoBlockBytes in the cases below replaces the true length, so the length field can lie
    // about the message after it.
    auto demo = [&](kit::Bytes tail) {
        kit::Bytes out = header;
        kit::Bytes first = kit::DemoBlockBytes(good);
        out.insert(out.end(), first.begin(), first.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const kit::Bytes big(NET_MAX_MESSAGE + 1, 9);
    // 8193 is one byte over the buffer. 70000 would not fit it either but gets the other message,
    // so the 64000 limit is tested first. The cut tails hold 2 of 4 length bytes, 3 of 12 angle
    // bytes and 2 of 3 message bytes, and those end the playback without a word.
    const struct {
        const char* name;
        kit::Bytes tail;
        const char* printed;
    } cases[] = {
        {"negative", kit::DemoBlockBytes(Block(2, {1}), -1),
         "CL_GetMessage: a demo block of -1 bytes does not fit the 8192-byte buffer\n"},
        {"one too many", kit::DemoBlockBytes({{0, 0, 0}, big}),
         "CL_GetMessage: a demo block of 8193 bytes does not fit the 8192-byte buffer\n"},
        {"above 64000", kit::DemoBlockBytes(Block(2, {1}), 70000), "Demo message (70000) > MAX_MSGLEN (64000)\n"},
        {"cut in the length", {5, 0}, ""},
        {"cut in the angles", {1, 0, 0, 0, 0, 0, 0x80}, ""},
        {"cut in the message", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, ""},
    };
    for (const auto& c : cases) {
        WriteDemo("bad.dem", demo(c.tail));
        Run("playdemo bad");
        ASSERT_EQ(CL_GetMessage(), 1) << c.name;
        EXPECT_EQ(Received(), (std::vector<uint8_t>{7, 7}));
        // -2 is not among the results these tests expect from CL_GetMessage, so it would show that
        // the lambda did not store one.
        int result = -2;
        std::string printed = ConsoleOutput([&] { result = CL_GetMessage(); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_EQ(client_session.playing_back, 0) << c.name;
        EXPECT_EQ(client_session.state, 1) << c.name;
        EXPECT_EQ(client_session.demo_file, nullptr) << c.name;
    }
}

TEST_F(DemoTest, ADemoInAPackEndsWithItsEntry)
{
    // The next entry's bytes follow the demo's in the pack; they are not read as blocks.
    kit::Bytes next = kit::DemoBlockBytes(Block(9, {9, 9, 9}));
    kit::Bytes pak = kit::BuildPak({{"packed.dem", kit::BuildDemo({Block(1, {1})})}, {"after.bin", next}});
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/pak0.pak", pak));
    // The pack was written after SetUp had run, so the search list is dropped and built again to
    // take it in.
    com_search_list = nullptr;
    COM_MountFileSystem();
    EXPECT_EQ(Run("playdemo packed"), "Playing demo from packed.dem.\n");
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{1}));
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(client_session.playing_back, 0);
}

// Covers parent steps at the start and further inside a path, absolute paths and backslashes, for
// all three commands. One record line also names a map: the empty map_lines at the end shows that
// the refusal comes before the map command is run.
TEST_F(DemoTest, NamesLeavingTheGameTreeAreRefused)
{
    for (const char* line : {"record ../up", "record /tmp/abs", "record a/../../b 1", "playdemo ../x",
                             "playdemo x/../../y.dz", "timedemo /etc/passwd", "playdemo ..\\x"}) {
        EXPECT_EQ(Run(line), "Relative pathnames are not allowed.\n") << line;
        EXPECT_EQ(client_session.recording, 0);
        EXPECT_EQ(client_session.playing_back, 0);
        EXPECT_EQ(client_session.timedemo, 0) << line;
    }
    EXPECT_TRUE(map_lines.empty());
}

TEST_F(DemoTest, CommandMessages)
{
    EXPECT_EQ(Run("record"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Run("record a b c d"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Run("stop"), "Not recording a demo.\n");
    EXPECT_EQ(Run("playdemo"), "playdemo <demoname> : plays a demo\n");
    EXPECT_EQ(Run("timedemo"), "timedemo <demoname> : gets demo speeds\n"
                               "timedemo <demoname> <profile>: gets demo speeds, setting fps_<profile> var to frames\n");
    EXPECT_EQ(Run("playdemo missing"), "Playing demo from missing.dem.\nERROR: couldn't open.\n");
    // A playdemo that cannot open its file sets the index to -1 whatever it was before, and so
    // does the refusal during rewind below.
    client_session.start_demo_index = 3;
    Run("playdemo missing");
    EXPECT_EQ(client_session.start_demo_index, -1);

    client_session.state = 2;
    EXPECT_EQ(Run("record x"), "Can not record - already connected to server\n"
                               "Client demo recording must be started before connecting\n");
    EXPECT_EQ(client_session.recording, 0);

    // Rewind is tested before the file is looked for: the line printed is the refusal, without the
    // usual "Playing demo from" in front.
    Cvar_Set("dem_rewind", "1");
    client_session.start_demo_index = 2;
    EXPECT_EQ(Run("playdemo missing"), "ERROR: rewind is on\n");
    EXPECT_EQ(client_session.start_demo_index, -1);
    Cvar_Set("dem_rewind", "0");

    // From a client of this server: nothing at all.
    client_session.state = 1;
    // The state is back at 1 and the lines are well formed, so their silence comes from the source
    // argument 0 and not from one of the refusals above.
    for (const char* line : {"record x", "playdemo missing", "timedemo missing", "stop"})
        EXPECT_EQ(ConsoleOutput([line] { Cmd_ExecuteLine(line, 0); }), "") << line;
}

// Records one message by hand and compares the whole file. Each block takes its angles from
// cl.view_angles at the time of writing, and stop adds a last block holding svc_disconnect, so the
// file has two blocks although three writes were asked for.
TEST_F(DemoTest, RecordWritesTheHeaderAndBlocks)
{
    EXPECT_EQ(Run("record first"), "recording to " + Game("first.dem") + ".\n");
    ASSERT_EQ(client_session.recording, 1);
    EXPECT_EQ(client_session.forced_cd_track, -1);
    cl.view_angles[0] = 1.5f;
    cl.view_angles[1] = -90;
    cl.view_angles[2] = 3;
    const uint8_t message[] = {svc_print, 'h', 'i', 0};
    SZ_Empty(&NetReceiveBuffer);
    SZ_Append(&NetReceiveBuffer, message, sizeof message);
    CL_WriteDemoBlock();
    Cvar_Set("demopause", "1");
    CL_WriteDemoBlock();  // stands still
    Cvar_Set("demopause", "0");
    EXPECT_EQ(Run("stop"), "Completed demo\n");
    EXPECT_EQ(client_session.recording, 0);
    EXPECT_EQ(client_session.demo_file, nullptr);

    const kit::Bytes expected = kit::BuildDemo(
        {{{1.5f, -90, 3}, kit::Bytes(message, message + sizeof message)}, {{1.5f, -90, 3}, {svc_disconnect}}});
    EXPECT_EQ(kit::ReadFile(Game("first.dem")), expected);

    // With a map the map command runs at once; with a track the header forces it.
    EXPECT_EQ(Run("record second.dem start 5"),
              "Forcing CD track to 5\nrecording to " + Game("second.dem") + ".\n");
    EXPECT_EQ(map_lines, (std::vector<std::string>{"map start"}));
    EXPECT_EQ(client_session.forced_cd_track, 5);
    // The file is read after stop, since stop is what completes it.
    Run("stop");
    kit::Bytes second = kit::ReadFile(Game("second.dem"));
    EXPECT_EQ(std::string(second.begin(), second.begin() + 2), "5\n");

    EXPECT_EQ(Run("record no/such/dir"), "recording to " + Game("no/such/dir.dem") + ".\nERROR: couldn't open.\n");
    EXPECT_EQ(client_session.recording, 0);
}

// Neither recording gets a message, so each file consists of the header and the svc_disconnect
// block that completing it adds. Finding that block shows that the recording was finished and not
// just abandoned.
TEST_F(DemoTest, PlayingADemoCompletesARecordingFirst)
{
    WriteDemo("d.dem", kit::BuildDemo({Block(1, {1})}));
    Run("record rec");
    Run("record rec2");  // recording again completes the first one too
    EXPECT_EQ(kit::ReadFile(Game("rec.dem")), kit::BuildDemo({{{0, 0, 0}, {svc_disconnect}}}));
    Run("playdemo d");
    EXPECT_EQ(client_session.recording, 0);
    EXPECT_EQ(kit::ReadFile(Game("rec2.dem")), kit::BuildDemo({{{0, 0, 0}, {svc_disconnect}}}));
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{1}));
}

// One block is read per frame, so the inner loop gets one message and then 0. Ten blocks take
// frames 101 to 110, and frame 111 meets the end of the file: 111 - 100 - 1 = 10 frames. The clock
// ran from 50.25 to 52.75, so the report is 2.5 seconds and 4 fps.
TEST_F(DemoTest, TimedemoReadsOneBlockPerFrameAndReports)
{
    std::vector<kit::DemoBlock> blocks;
    for (int i = 0; i < 10; i++)
        blocks.push_back(Block((float)i, {(uint8_t)i}));
    WriteDemo("t.dem", kit::BuildDemo(blocks));
    Run("timedemo t fast");
    ASSERT_EQ(client_session.timedemo, 1);
    EXPECT_EQ(client_session.timedemo_start_frame, 100);
    client_session.signon = 4;

    int messages = 0;
    std::string printed;
    for (int frame = 0; frame < 20 && client_session.playing_back; frame++) {
        host_frame_number++;
        host_real_clock += 0.25;
        printed += ConsoleOutput([&] {
            while (CL_GetMessage() == 1)
                messages++;
        });
    }
    EXPECT_EQ(messages, 10);
    EXPECT_EQ(client_session.timedemo, 0);
    // Frames counted from the second one; the clock started at the first frame's block.
    const int frames = host_frame_number - 100 - 1;
    // The inner cast repeats the narrowing of the start time, which the session keeps as a float,
    // so that the two printed texts agree to the last digit.
    const float seconds = (float)(host_real_clock - (float)(50 + 0.25));
    const float fps = frames / seconds;
    EXPECT_EQ(printed, std::string(COM_TempFormat("%i frames %5.7f seconds %5.7f fps\n", frames, seconds, fps)));
    EXPECT_EQ(Queued(), std::string(COM_TempFormat("set fps_fast \"%5.7f\";OnTimedemoEnd\n", fps)));
}

// A timedemo of a demo that ends before the game is in (stage 4) timed nothing: no frames,
// and the seconds of a measure of nothing, 1.
TEST_F(DemoTest, TimedemoOfADemoThatEndsBeforeTheGameReportsNoTime)
{
    WriteDemo("short.dem", kit::BuildDemo({Block(1, {svc_nop}), Block(2, {svc_nop})}));
    // A timedemo before it left its start time behind.
    client_session.timedemo_start_time = (float)(host_real_clock + 0.5);
    Run("timedemo short");
    ASSERT_EQ(client_session.timedemo, 1);
    std::string printed;
    for (int frame = 0; frame < 5 && client_session.playing_back; frame++) {
        host_frame_number++;
        host_real_clock += 0.25;
        printed += ConsoleOutput([] {
            while (CL_GetMessage() == 1) {
            }
        });
    }
    EXPECT_EQ(client_session.playing_back, 0);
    EXPECT_EQ(printed, "0 frames 1.0000000 seconds 0.0000000 fps\n");
    EXPECT_EQ(Queued(), "set fps_ \"0.0000000\";OnTimedemoEnd\n");
}

// The demo has no blocks, so the first CL_GetMessage ends it and queues the report. Without a
// profile argument the profile becomes empty, and the variable set is plain fps_.
TEST_F(DemoTest, TimedemoProfiles)
{
    WriteDemo("t.dem", kit::BuildDemo({}));
    Run("timedemo t");
    EXPECT_STREQ(timedemo_profile.string, "");
    client_session.signon = 4;
    host_frame_number++;
    ConsoleOutput([] { CL_GetMessage(); });
    // Ten characters reach just past the opening quote. The figures after it are left out, as they
    // do not matter here.
    EXPECT_EQ(Queued().substr(0, 10), "set fps_ \"");

    // A profile that would end the command text is not pasted into it.
    Run("timedemo t \"a;quit\"");
    client_session.signon = 4;
    host_frame_number++;
    std::string printed = ConsoleOutput([] { CL_GetMessage(); });
    EXPECT_NE(printed.find("no plain word"), std::string::npos) << printed;
    EXPECT_EQ(Queued(), "OnTimedemoEnd\n");

    // A demo that does not open leaves no timedemo flag behind.
    Run("timedemo nothere");
    EXPECT_EQ(client_session.timedemo, 0);
    EXPECT_EQ(client_session.playing_back, 0);
}

// A message that is a single svc_nop is reported and skipped, and the same CL_GetMessage call goes
// on to the next one. Two svc_nop bytes in one message are not a keepalive, so that message is
// returned and recorded.
TEST_F(DemoTest, KeepalivesAreNeitherReturnedNorRecorded)
{
    // The network source: a connection of the recording driver that hands out messages.
    static std::vector<std::vector<uint8_t>> inbox;
    inbox = {{svc_nop}, {svc_print, 'a', 0}, {svc_nop}, {svc_nop, svc_nop}};
    const NetDriver saved = net_drivers[NET_LOOPBACK_DRIVER];
    // The lambda becomes a plain function pointer and so cannot capture anything, which is why
    // inbox is static. Its result of 2 comes back unchanged from CL_GetMessage.
    net_drivers[NET_LOOPBACK_DRIVER].GetMessage = [](ksocket*) -> int {
        if (inbox.empty())
            return 0;
        SZ_Empty(&NetReceiveBuffer);
        SZ_Append(&NetReceiveBuffer, inbox.front().data(), (int)inbox.front().size());
        inbox.erase(inbox.begin());
        return 2;
    };
    ksocket connection = {};
    connection.driver = NET_LOOPBACK_DRIVER;
    client_session.connection = &connection;
    Run("record net");
    std::string printed = ConsoleOutput([] {
        EXPECT_EQ(CL_GetMessage(), 2);
        EXPECT_EQ(Received(), (std::vector<uint8_t>{svc_print, 'a', 0}));
        EXPECT_EQ(CL_GetMessage(), 2);
        EXPECT_EQ(Received(), (std::vector<uint8_t>{svc_nop, svc_nop}));
        EXPECT_EQ(CL_GetMessage(), 0);
    });
    EXPECT_EQ(printed, "<-- server to client keepalive\n<-- server to client keepalive\n");
    Run("stop");
    // The driver table is global, so the replaced entry has to be put back for the tests that
    // follow.
    net_drivers[NET_LOOPBACK_DRIVER] = saved;
    EXPECT_EQ(kit::ReadFile(Game("net.dem")),
              kit::BuildDemo({{{0, 0, 0}, {svc_print, 'a', 0}}, {{0, 0, 0}, {svc_nop, svc_nop}}, {{0, 0, 0}, {svc_disconnect}}}));
}

// ---------------------------------------------------------------------------------------
// The outside unpacker

namespace {

// Adds a bin directory of the test's own at the front of PATH. It stays empty until
// InstallUnpacker fills it, and a script put there is found before a dzip installed on the
// machine.
class UnpackerTest : public DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        ASSERT_EQ(mkdir((dir / "bin").c_str(), 0777), 0);
        setenv("PATH", (dir.path() + "/bin:" + saved_path).c_str(), 1);
    }
    // A fake unpacker: writes its working directory and arguments, waits while "hold" is a
    // fifo (until the test opens it), then copies payload.dem to the packed name with ".dem"
    // for its extension.
    void InstallUnpacker()
    {
        // pwd -P prints the path with symbolic links resolved, so a test has to compare it with
        // realpath. The last argument is the packed name, and cutting its extension turns
        // ./-tricky.DZ into ./-tricky.dem.
        const std::string script =
            "#!/bin/sh\n"
            "pwd -P > args.txt\n"
            "for a in \"$@\"; do echo \"$a\" >> args.txt; last=\"$a\"; done\n"
            "if [ -p hold ]; then cat hold > /dev/null; fi\n"
            "cp payload.dem \"${last%.*}.dem\"\n";
        ASSERT_TRUE(kit::WriteFile(dir / "bin/dzip", script));
        ASSERT_EQ(chmod((dir / "bin/dzip").c_str(), 0755), 0);
    }
    // Blocks until the unpacker has ended, without reaping it: the engine's poll does that.
    static void WaitForUnpacker()
    {
        ASSERT_NE(cl_demo_unpacker.process, 0);
        siginfo_t info;
        // WNOWAIT leaves the ended child waitable. Without it the engine's own poll would find no
        // child to reap and could not notice that the unpacker is done.
        ASSERT_EQ(waitid(P_PID, (id_t)cl_demo_unpacker.process, &info, WEXITED | WNOWAIT), 0);
    }
};

}  // namespace

// playdemo starts the unpacker and counts as playing while it waits. The first CL_GetMessage after
// the process has ended reaps it, opens the new demo, reads its header and returns its first
// block, all in one call. The upper-case extension is accepted too.
TEST_F(UnpackerTest, APackedDemoIsUnpackedPlayedAndRemoved)
{
    InstallUnpacker();
    WriteDemo("payload.dem", kit::BuildDemo({Block(1, {42})}, "3"));
    WriteDemo("-tricky.DZ", kit::Bytes{0});
    key_dest = 1;
    EXPECT_EQ(Run("playdemo -tricky.DZ"), "\2Unpacking -tricky.DZ...\n");
    EXPECT_EQ(key_dest, 0);
    EXPECT_EQ(client_session.playing_back, 1);
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(cl_demo_unpacker.waiting, 1);

    WaitForUnpacker();
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(cl_demo_unpacker.process, 0);
    EXPECT_EQ(Received(), (std::vector<uint8_t>{42}));
    EXPECT_EQ(client_session.forced_cd_track, 3);
    // Run in the game directory with the name as one argument, never as an option.
    kit::Bytes args = kit::ReadFile(Game("args.txt"));
    char* game_dir = realpath(com_game_dir, nullptr);
    ASSERT_NE(game_dir, nullptr);
    EXPECT_EQ(std::string(args.begin(), args.end()), std::string(game_dir) + "\n-x\n-f\n-c\n./-tricky.DZ\n");
    free(game_dir);

    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(client_session.playing_back, 0);
    EXPECT_EQ(Sys_FileExists(Game("-tricky.dem").c_str()), -1) << "made by this run: removed";
}

// No unpacker is installed, so playing the demo at once shows that none was needed. The file was
// not made by this playback, and so its end leaves it in place, unlike in the test before.
TEST_F(UnpackerTest, AnUnpackedDemoAlreadyThereIsPlayedAndKept)
{
    WriteDemo("old.dz", kit::Bytes{0});
    WriteDemo("old.dem", kit::BuildDemo({Block(1, {5})}));
    EXPECT_EQ(Run("playdemo old.dz"), "Playing demo from " + Game("old.dem") + ".\n");
    EXPECT_EQ(cl_demo_unpacker.process, 0);
    ASSERT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(Sys_FileExists(Game("old.dem").c_str()), 1);
}

TEST_F(UnpackerTest, FailuresToStart)
{
    EXPECT_EQ(Run("playdemo none.dz"), "ERROR: couldn't open none.dz\n");
    WriteDemo("p.dz", kit::Bytes{0});
    // No unpacker on PATH; a relative PATH entry (the game directory) is not searched.
    ASSERT_TRUE(kit::WriteFile(Game("dzip"), std::string("#!/bin/sh\n")));
    chmod(Game("dzip").c_str(), 0755);
    // Replaces PATH altogether, so a dzip installed on the machine cannot be found and both
    // entries left are relative ones.
    setenv("PATH", ".:bin", 1);
    EXPECT_EQ(Run("playdemo p.dz"), "\2Unpacking p.dz...\nCouldn't execute dzip\n");
    EXPECT_EQ(client_session.playing_back, 0);
    EXPECT_EQ(cl_demo_unpacker.process, 0);
}

// The script blocks on the fifo, which keeps the process alive over several calls. A second
// playdemo ends the wait but not the process, and is itself refused because that process is still
// running.
TEST_F(UnpackerTest, EndingPlaybackStopsTheWaitAndTheDemoGoesLater)
{
    InstallUnpacker();
    ASSERT_EQ(mkfifo(Game("hold").c_str(), 0600), 0);
    WriteDemo("payload.dem", kit::BuildDemo({Block(1, {1})}));
    WriteDemo("w.dz", kit::Bytes{0});
    Run("playdemo w.dz");
    ASSERT_EQ(cl_demo_unpacker.waiting, 1);
    EXPECT_EQ(CL_GetMessage(), 0) << "waiting";
    EXPECT_EQ(Run("playdemo w.dz"), "Cannot unpack -- DZip is still running!\n");
    EXPECT_EQ(cl_demo_unpacker.waiting, 0) << "the new playdemo called the wait off";

    // The connection's end: no longer waiting, the network is read again (none here: -1).
    EXPECT_EQ(CL_GetMessage(), -1);

    // The unpacker finishes afterwards: its demo is removed, not played.
    FILE* hold = fopen(Game("hold").c_str(), "w");
    ASSERT_NE(hold, nullptr);
    fclose(hold);
    WaitForUnpacker();
    // The unpacker is polled even though nothing is being played. This call reaps it and removes
    // the w.dem that nobody waits for any more.
    CL_GetMessage();
    EXPECT_EQ(cl_demo_unpacker.process, 0);
    EXPECT_EQ(client_session.playing_back, 0);
    EXPECT_EQ(Sys_FileExists(Game("w.dem").c_str()), -1);
}

TEST_F(UnpackerTest, ATimedemoOfAPackedDemoIsTimedFromItsFirstBlock)
{
    InstallUnpacker();
    WriteDemo("payload.dem", kit::BuildDemo({Block(1, {1}), Block(2, {2}), Block(3, {3})}));
    WriteDemo("t.dz", kit::Bytes{0});
    // The unpacker waits on the fifo until the test lets it go, so the frames below surely
    // pass while it works.
    ASSERT_EQ(mkfifo(Game("hold").c_str(), 0600), 0);
    Run("timedemo t.dz packed");
    ASSERT_EQ(client_session.timedemo, 1);
    client_session.signon = 4;
    // Five frames and five seconds pass with the unpacker at work, leaving frame 105 and clock 55.
    // None of this may show up in the report.
    for (int i = 0; i < 5; i++) {
        host_frame_number++;
        host_real_clock += 1;
        EXPECT_EQ(CL_GetMessage(), 0);
    }
    FILE* hold = fopen(Game("hold").c_str(), "w");
    ASSERT_NE(hold, nullptr);
    fclose(hold);
    WaitForUnpacker();
    int messages = 0;
    std::string printed;
    while (client_session.playing_back) {
        host_frame_number++;
        host_real_clock += 0.5;
        printed += ConsoleOutput([&] {
            while (CL_GetMessage() == 1)
                messages++;
        });
    }
    EXPECT_EQ(messages, 3);
    // The blocks come in frames 106 to 108 and the end in frame 109, which makes 3 frames. The
    // clock runs from 55.5 at the first block to 57, so 1.5 seconds and 2 fps. Counted from the
    // command it would have been 8 frames.
    EXPECT_NE(printed.find("3 frames 1.5000000 seconds 2.0000000 fps\n"), std::string::npos) << printed;
}

// The unpacker is installed and would run for another name, so the failure is due to the quote. It
// is reported like a missing program, and no process is started.
TEST_F(UnpackerTest, ANameWithAQuoteIsNotHandedOn)
{
    InstallUnpacker();
    WriteDemo("a\"b.dz", kit::Bytes{0});
    EXPECT_EQ(Run("playdemo a\"b.dz"), "\2Unpacking a\"b.dz...\nCouldn't execute dzip\n");
    EXPECT_EQ(cl_demo_unpacker.process, 0);
}
