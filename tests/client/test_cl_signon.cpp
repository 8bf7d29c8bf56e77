// Connecting, signing on and the client frame: the replies of every sign-on stage byte for
// byte, the reliable message that waits for the connection, lost and silent servers, the
// keep-alive during a long load, disconnecting, and the client joining the local server.
#include "client_fixture.h"

#include <sys/stat.h>

#include "kit/sample_map.h"
#include "render/render.h"
#include "support/console_capture.h"

namespace {

// The sign-on replies the client queues at each stage, as the server reads them.
TEST_F(ClientTest, SignonRepliesOfEveryStage)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("_cl_name", "Ranger");
    Cvar_Set("_cl_color", "76");  // top 4, bottom 12
    strcpy(client_session.spawn_parms, "two three ");
    ksocket* sock = ConnectScripted();

    Parse(ServerInfo().bytes);
    Wire upgrade;
    Command(upgrade, "upgrade ProtoUp1\n");
    EXPECT_EQ(Queued(), upgrade.bytes);
    EXPECT_EQ(cl.protocol, 15);
    EXPECT_STREQ(cl.world_model->name, "maps/test.bsp");
    EXPECT_EQ(cl_entities[0].model, cl.world_model);
    SZ_Empty(&client_session.message);

    struct Stage {
        int stage;
        std::vector<std::string> replies;
    };
    const Stage stages[] = {
        {1, {"prespawn"}},
        {2, {"name \"Ranger\"\n", "color 4 12\n", "spawn two three "}},
        {3, {"begin"}},
    };
    for (const Stage& s : stages) {
        Wire signon;
        Parse(signon.B(svc_signonnum).B(s.stage).bytes);
        EXPECT_EQ(client_session.signon, s.stage);
        Wire expected;
        for (const std::string& r : s.replies)
            Command(expected, r);
        EXPECT_EQ(Queued(), expected.bytes) << "stage " << s.stage;

        // The frame sends it reliably and empties it.
        RecordingDriver::sent.clear();
        CL_WriteToServer();
        ASSERT_EQ(RecordingDriver::Reliable(sock).size(), 1u) << "stage " << s.stage;
        EXPECT_EQ(RecordingDriver::Reliable(sock)[0], expected.bytes);
        EXPECT_EQ(client_session.message.cursize, 0);
    }

    // The first entity update at stage 3 is stage 4: no reply, the game has begun.
    Wire update;
    update.Update(0, 1);
    Parse(update.bytes);
    EXPECT_EQ(client_session.signon, 4);
    EXPECT_EQ(client_session.message.cursize, 0);
}

TEST_F(ClientTest, TheSameStageTwiceEndsTheGame)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    Wire one;
    Parse(one.B(svc_signonnum).B(1).bytes);
    EXPECT_EQ(ParseError(one.bytes), "Received signon 1 when at 1");
    EXPECT_EQ(client_session.state, 1);
    Wire back;
    ConnectScripted();
    client_session.signon = 3;
    EXPECT_EQ(ParseError(back.B(svc_signonnum).B(2).bytes), "Received signon 2 when at 3");
}

TEST_F(ClientTest, TheUpgradedLevelIsAnnounced)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    Wire version;
    const std::string text = CaptureConsole([&] { Parse(version.B(svc_version).L(16).bytes); });
    EXPECT_EQ(text, "--> Server upgrade proto 16\n");
    EXPECT_EQ(cl.protocol, 16);
    Wire other;
    Parse(other.B(svc_version).L(17).bytes);
    EXPECT_EQ(cl.protocol, 16) << "other levels are ignored";
}

// The reliable message waits for a connection that cannot take it, and goes out whole later.
TEST_F(ClientTest, AMessageWaitsWhileTheConnectionCannotSend)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ksocket* sock = ConnectScripted();
    CL_QueueServerCommand("say one");
    CL_QueueServerCommand("say two");
    const kit::Bytes queued = Queued();

    RecordingDriver::can_send = 0;
    CL_WriteToServer();
    CL_WriteToServer();
    EXPECT_TRUE(RecordingDriver::Reliable(sock).empty());
    EXPECT_EQ(Queued(), queued);

    RecordingDriver::can_send = 1;
    CL_WriteToServer();
    ASSERT_EQ(RecordingDriver::Reliable(sock).size(), 1u);
    EXPECT_EQ(RecordingDriver::Reliable(sock)[0], queued);
    EXPECT_EQ(client_session.message.cursize, 0);

    // Nothing queued: nothing sent.
    CL_WriteToServer();
    EXPECT_EQ(RecordingDriver::Reliable(sock).size(), 1u);

    // A connection that fails the send is lost.
    CL_QueueServerCommand("say three");
    RecordingDriver::reliable_result = -1;
    EXPECT_EQ(HostErrorOf([] { CL_WriteToServer(); }), "CL_WriteToServer: lost server connection");
    EXPECT_EQ(client_session.state, 1);
}

// A command too long for what is left of the message is cut to fit, where writing it whole
// would end the program.
TEST_F(ClientTest, SpawnParametersLongerThanTheMessageAreCut)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    memset(client_session.spawn_parms, 'x', sizeof client_session.spawn_parms - 1);
    client_session.spawn_parms[sizeof client_session.spawn_parms - 1] = 0;
    client_session.signon = 2;
    EXPECT_EQ(CaptureConsole([] { CL_SignonReply(); }), "CL_QueueServerCommand: command cut to 994 characters\n");
    const kit::Bytes queued = Queued();
    ASSERT_EQ((int)queued.size(), client_session.message.maxsize);
    Wire start;
    Command(start, "name \"player\"\n");
    Command(start, "color 0 0\n");
    start.B(clc_command);
    for (char c : std::string("spawn "))
        start.B(c);
    EXPECT_EQ(kit::Bytes(queued.begin(), queued.begin() + (long)start.bytes.size()), start.bytes);
    EXPECT_EQ(queued.back(), 0);
    EXPECT_EQ(queued[queued.size() - 2], 'x');
}

// A server that sends nothing for longer than the message timeout is lost.
TEST_F(ClientTest, AServerThatStopsAnsweringIsLost)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ksocket* sock = ConnectScripted();
    Cvar_Set("net_messagetimeout", "300");
    sock->last_message_time = NET_UpdateTime();
    host_frame_interval = 0.05;
    CL_ReadFromServer();  // nothing waiting: fine
    EXPECT_EQ(client_session.state, 2);

    sock->last_message_time = NET_UpdateTime() - 301;
    EXPECT_EQ(HostErrorOf([] { CL_ReadFromServer(); }), "CL_ReadFromServer: lost server connection");
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(client_session.connection, nullptr);
}

// A lone nop only keeps the connection alive: it is neither parsed nor returned.
TEST_F(ClientTest, KeepAliveNopsAreSkipped)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    RecordingDriver::Deliver(client_session.connection, {svc_nop}, 2);
    RecordingDriver::Deliver(client_session.connection, {svc_setpause, 1}, 2);
    std::string text = CaptureConsole([] { EXPECT_EQ(CL_GetMessage(), 2); });
    EXPECT_EQ(text, "<-- server to client keepalive\n");
    EXPECT_EQ(NetReceiveBuffer.cursize, 2);

    // While paused with bit 2 nothing is read.
    RecordingDriver::Deliver(client_session.connection, {svc_nop}, 2);
    cl.paused = 2;
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(RecordingDriver::incoming.size(), 1u);
}

// During a long load the connection is drained of nops and kept alive, and the message being
// parsed is put back where the parse had reached.
TEST_F(ClientTest, KeepAliveDuringALoad)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ksocket* sock = ConnectScripted();
    const kit::Bytes parsed = {svc_print, 'h', 'i', 0};
    SZ_Empty(&NetReceiveBuffer);
    SZ_Append(&NetReceiveBuffer, parsed.data(), (int)parsed.size());
    MSG_StartReading();
    MSG_GetByte();
    MSG_GetLong();  // runs past the end: the flag is part of what is kept
    ASSERT_EQ(msg_bad_read, 1);
    const int read_pos = msg_read_pos;

    RecordingDriver::Deliver(client_session.connection, {svc_nop, svc_nop}, 2);
    last_keepalive_time = -100;
    const std::string text = CaptureConsole([] { CL_KeepaliveMessage(); });
    EXPECT_EQ(text, "--> client to server keepalive\n");
    EXPECT_EQ(kit::Bytes(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize), parsed);
    EXPECT_EQ(msg_read_pos, read_pos);
    EXPECT_EQ(msg_bad_read, 1);
    ASSERT_EQ(RecordingDriver::Reliable(sock).size(), 1u);
    EXPECT_EQ(RecordingDriver::Reliable(sock)[0], (kit::Bytes{clc_nop}));
    EXPECT_TRUE(RecordingDriver::incoming.empty());

    // Within 5 seconds of the last one, none is sent.
    CL_KeepaliveMessage();
    EXPECT_EQ(RecordingDriver::Reliable(sock).size(), 1u);

    // A connection still busy with a reliable message waits for a later call.
    last_keepalive_time = -100;
    RecordingDriver::can_send = 0;
    CL_KeepaliveMessage();
    EXPECT_EQ(RecordingDriver::Reliable(sock).size(), 1u);
    EXPECT_EQ(last_keepalive_time, -100);
    EXPECT_EQ(client_session.message.cursize, 0);

    // Anything but nops is an error.
    RecordingDriver::Deliver(client_session.connection, {svc_print, 0}, 1);
    EXPECT_EQ(HostErrorOf([] { CL_KeepaliveMessage(); }), "CL_KeepaliveMessage: received a message");
    ConnectScripted();
    RecordingDriver::Deliver(client_session.connection, {svc_print, 0}, 2);
    EXPECT_EQ(HostErrorOf([] { CL_KeepaliveMessage(); }), "CL_KeepaliveMessage: datagram wasn't a nop");
    ConnectScripted();
    RecordingDriver::Deliver(client_session.connection, {}, -1);
    EXPECT_EQ(HostErrorOf([] { CL_KeepaliveMessage(); }), "CL_KeepaliveMessage: CL_GetMessage failed");
}

TEST_F(ClientTest, DisconnectTellsTheServer)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ksocket* sock = ConnectScripted();
    CL_QueueServerCommand("say bye");
    client_session.signon = 4;
    Cmd_ExecuteLine("disconnect", 1);
    ASSERT_EQ(RecordingDriver::Unreliable(sock).size(), 1u);
    EXPECT_EQ(RecordingDriver::Unreliable(sock)[0], (kit::Bytes{clc_disconnect}));
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(client_session.message.cursize, 0);
    EXPECT_EQ(client_session.connection, nullptr);
    EXPECT_EQ(sock->disconnected, 1);
}

// The client of a single-player game joins the local server through the loopback, asks for
// the protocol upgrade and signs on through every stage; a second map and a game error start
// over cleanly.
TEST_F(ClientTest, JoinsTheLocalServer)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    auto sign_on = [] {
        for (int i = 0; i < 20 && client_session.signon != 4; i++)
            Host_FrameBody(0.05f);
        return client_session.signon;
    };
    Cmd_ExecuteLine("map test", 1);
    ASSERT_EQ(server_state.active, 1);
    ASSERT_EQ(client_session.state, 2);
    ASSERT_EQ(client_session.connection, loop_client);

    ASSERT_EQ(sign_on(), 4);
    EXPECT_STREQ(cl.world_model->name, "maps/test.bsp");
    EXPECT_EQ(cl.model_precache[kPlayerModel], Mod_GetModel("progs/player.mdl", 0));
    EXPECT_EQ(cl.maxclients, 1);
    EXPECT_EQ(cl.view_entity, 1);
    EXPECT_STREQ(cl.level_name, "");
    EXPECT_EQ(cl.protocol, PROTOCOL_UPGRADED);

    // What the client answered reached the server: the upgrade, its name and the spawn.
    const ClientSlot* slot = &server_session.clients[0];
    EXPECT_EQ(slot->active, 1);
    EXPECT_EQ(slot->spawned, 1);
    EXPECT_EQ(slot->protocol_level, PROTOCOL_UPGRADED);
    EXPECT_STREQ(slot->name, "player");

    // A second map: the client leaves, the server goes and a new one greets a new connection.
    Cmd_ExecuteLine("map test", 1);
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(sign_on(), 4);
    EXPECT_STREQ(cl.world_model->name, "maps/test.bsp");

    // A game error ends both; the next map starts afresh.
    EXPECT_EQ(HostErrorOf([] { Host_Error("test error"); }), "test error");
    EXPECT_EQ(server_state.active, 0);
    EXPECT_EQ(client_session.state, 1);
    Cmd_ExecuteLine("map test", 1);
    EXPECT_EQ(sign_on(), 4);

    // disconnect leaves and stops the local server.
    Cmd_ExecuteLine("disconnect", 1);
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(server_state.active, 0);
}

// reconnect waits for a new sign-on, which the server's next level brings; connect joins a
// named server.
TEST_F(ClientTest, ReconnectAndConnect)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    Cmd_ExecuteLine("map test", 1);
    for (int i = 0; i < 20 && client_session.signon != 4; i++)
        Host_FrameBody(0.05f);
    ASSERT_EQ(client_session.signon, 4);
    Cmd_ExecuteLine("reconnect", 1);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(client_session.state, 2);
    Cmd_ExecuteLine("restart", 1);
    for (int i = 0; i < 20 && client_session.signon != 4; i++)
        Host_FrameBody(0.05f);
    EXPECT_EQ(client_session.signon, 4);

    client_session.start_demo_index = 3;
    Cmd_ExecuteLine("connect local", 1);
    EXPECT_EQ(client_session.start_demo_index, -1);
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(client_session.connection, loop_client);
}

TEST_F(ClientTest, StartDemosPlayInTurn)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    auto next = [] {
        SZ_Empty(&command_buffer);
        CaptureConsole([] { CL_PlayNextStartDemo(); });
        return std::string(reinterpret_cast<const char*>(command_buffer.data), command_buffer.cursize);
    };
    client_session.start_demo_index = -1;
    EXPECT_EQ(next(), "");

    strcpy(client_session.start_demos[0], "one");
    strcpy(client_session.start_demos[1], "two");
    client_session.start_demo_index = 0;
    EXPECT_EQ(next(), "playdemo one\n");
    EXPECT_EQ(next(), "playdemo two\n");
    EXPECT_EQ(next(), "playdemo one\n");
    for (int i = 0; i < 8; i++)
        snprintf(client_session.start_demos[i], sizeof client_session.start_demos[i], "d%i", i);
    client_session.start_demo_index = 7;
    EXPECT_EQ(next(), "playdemo d7\n");
    EXPECT_EQ(next(), "playdemo d0\n") << "after the eighth the loop starts again";

    memset(client_session.start_demos, 0, sizeof client_session.start_demos);
    client_session.start_demo_index = 0;
    SZ_Empty(&command_buffer);
    EXPECT_EQ(CaptureConsole([] { CL_PlayNextStartDemo(); }), "No demos listed with startdemos\n");
    EXPECT_EQ(client_session.start_demo_index, -1);
}

TEST_F(ClientTest, FogCommandChangesOnlyTheNumbers)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("fog", 1); }), "\"fog\" is \"0.600000 0.500000 0.400000\"\n");
    Cmd_ExecuteLine("fog 0.1 0.2 0.3", 1);
    EXPECT_EQ(gl_fogenable.value, 1);
    EXPECT_FLOAT_EQ(gl_fogred.value, 0.1f);
    EXPECT_FLOAT_EQ(gl_foggreen.value, 0.2f);
    EXPECT_FLOAT_EQ(gl_fogblue.value, 0.3f);
    EXPECT_STREQ(gl_fogred.string, "0.6") << "config.cfg keeps the old text";
    EXPECT_STREQ(gl_fogenable.string, "0");
}

// saveloc and mapname need a map; the location file stays inside the game directory.
TEST_F(ClientTest, SaveLocAndMapName)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("saveloc", 1); }), "CL_SaveLoc_f: no map is loaded\n");
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("mapname", 1); }), "\"mapname\" is \"\"\n");

    ConnectScripted();
    Parse(ServerInfo().bytes);
    cl.view_entity = 1;
    CL_EntityNum(1);
    cl_entities[1].origin[0] = 12.9f;
    cl_entities[1].origin[1] = -3.5f;
    cl_entities[1].origin[2] = 1e30f;
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("mapname", 1); }), "\"mapname\" is \"test\"\n");
    ASSERT_EQ(mkdir((std::string(com_game_dir) + "/locs").c_str(), 0777), 0);
    // In the location file's units, world units times 8, as its reader takes them back.
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("saveloc red base", 1); }),
              "'103 -28 2147483647 red base' append to test.loc\n");
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("saveloc", 1); }), "'103 -28 2147483647 ' append to test.loc\n");
    const kit::Bytes file = kit::ReadFile(std::string(com_game_dir) + "/locs/test.loc");
    EXPECT_EQ(std::string(file.begin(), file.end()), "103 -28 2147483647 red base\n103 -28 2147483647 \n");

    // A world whose name is no game path writes nothing.
    static Model outside = {};
    strcpy(outside.name, "maps/a\\..\\b.bsp");
    cl.world_model = &outside;
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("saveloc x", 1); }), "CL_SaveLoc_f: refused map name a\\\n");
    cl.world_model = nullptr;
}

// The end-to-end single-player walk: the sample game's player walks forward for 300 frames on
// the direct path, and the client's entity follows the server's.
TEST_F(ClientTest, SinglePlayerWalkFollowsTheServer)
{
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    if (!Start())
        GTEST_SKIP() << "a client needs a display";

    Cmd_ExecuteLine("map start", 1);
    for (int i = 0; i < 100 && client_session.signon != 4; i++)
        Host_FrameBody(0.05f);
    ASSERT_EQ(client_session.signon, 4);
    ASSERT_EQ(cl.view_entity, 1);
    const EntityFields* player = ED_Vars(EDICT_NUM(1));
    const float start[3] = {player->position[0], player->position[1], player->position[2]};

    Cbuf_AddText("+forward\n");
    for (int i = 0; i < 300; i++) {
        Host_FrameBody(0.05f);
        const ClientEntity* e = &cl_entities[cl.view_entity];
        for (int k = 0; k < 3; k++)
            ASSERT_NEAR(e->origin[k], player->position[k], 0.01) << "frame " << i << " axis " << k;
    }
    float moved = 0;
    for (int k = 0; k < 2; k++)
        moved += (player->position[k] - start[k]) * (player->position[k] - start[k]);
    EXPECT_GT(moved, 100.0f * 100.0f) << "the player walked";
}

}  // namespace
