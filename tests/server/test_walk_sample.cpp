// A client of the test process signs on to the sample map over the loopback and walks it:
// it answers every sign-on stage, its origin changes as its moves say, it climbs the two
// steps of the first room and stops at the west wall.
#include "spawn_fixture.h"

#include "kit/sample_map.h"
#include "support/loopback_client.h"

namespace {

constexpr double kFrame = 0.05;

class SampleWalkTest : public SpawnTest {
protected:
    // One host frame as the loop runs it around a local server: the client's messages go
    // first, then the server's step, then the client reads.
    static void Frame(proto::LoopbackClient& client)
    {
        client.Flush();
        host_frame_interval = kFrame;
        host_real_clock += kFrame;
        Host_RunServerFrame();
        client.Receive();
    }
};

}  // namespace

TEST_F(SampleWalkTest, ATestClientSignsOnAndWalksTheSample)
{
    WriteMap("maps/start.bsp", kit::SampleMap());
    WriteProgs(kit::SampleProgs());
    if (!Start({"-listen", "2"}))
        GTEST_SKIP() << "a client needs a display";
    SpawnServer("start");
    ASSERT_EQ(server_state.active, 1);
    ASSERT_EQ(SV_IsNetworked(), 1);

    proto::LoopbackClient client;
    ASSERT_TRUE(client.Connect());
    for (int i = 0; i < 20 && client.signon < SIGNON_INGAME; i++)
        Frame(client);
    ASSERT_EQ(client.signon, SIGNON_INGAME);
    EXPECT_FALSE(client.disconnected);
    ClientSlot* slot = &server_session.clients[0];
    EXPECT_EQ(slot->spawned, 1);
    EXPECT_STREQ(slot->name, "tester");
    EXPECT_EQ(slot->colours, 1 * 16 + 2);
    EXPECT_EQ(client.view_entity, 1);
    EXPECT_EQ(client.stuffed, (std::vector<std::string>{"echo improved aim disabled\n",
                                                       "OnConnect;set level start;exec maps/cfgs/start.cfg;\n"}));
    // The name, sent before spawn, is in the burst's scoreboard and in the broadcast of the
    // name change.
    int named = 0;
    for (const proto::Message& m : proto::Only(client.received, svc_updatename))
        named += m == proto::Message{svc_updatename, {0, "tester"}};
    EXPECT_EQ(named, 2);

    // Standing at the start: 0 0 24 on the floor.
    for (int i = 0; i < 4; i++)
        Frame(client);
    const EntityFields* v = ED_Vars(slot->edict);
    EXPECT_NEAR(v->position[0], 0, 0.01);
    EXPECT_NEAR(v->position[2], 24, 0.05);
    EXPECT_NEAR(client.Origin()[0], 0, 0.125);

    // North: y grows, x stays.
    for (int i = 0; i < 5; i++) {
        client.Move({0, 90, 0}, 400, 0, 0);
        Frame(client);
    }
    EXPECT_GT(v->position[1], 50);
    EXPECT_NEAR(v->position[0], 0, 0.01);
    EXPECT_NEAR(client.Origin()[1], v->position[1], 0.125) << "what the client was told";
    EXPECT_NEAR(client.Origin()[0], 0, 0.125);

    // West: up the step of 16 and the next of 16, then the west wall.
    float highest = 0;
    for (int i = 0; i < 40; i++) {
        client.Move({0, 180, 0}, 400, 0, 0);
        Frame(client);
        highest = std::max(highest, v->position[2]);
    }
    EXPECT_NEAR(v->position[0], -256 + 16, 0.05) << "against the west wall";
    EXPECT_NEAR(v->position[2], 32 + 24, 0.05) << "on the upper step";
    EXPECT_NEAR(highest, 32 + 24, 0.05);
    EXPECT_NEAR(client.Origin()[0], v->position[0], 0.125);
    EXPECT_NEAR(client.Origin()[2], v->position[2], 0.125);
    EXPECT_NEAR(v->linear_velocity[0], 0, 0.01) << "stopped";
    EXPECT_TRUE(PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND);

    // The client data told it the same.
    EXPECT_EQ(client.state->on_ground, 1);
    EXPECT_EQ(client.state->stats[STAT_HEALTH], 100);

    // The jump button: up about 40 units (270 units a second against a gravity of 800) and
    // down onto the step again.
    client.Move({0, 180, 0}, 0, 0, 0, MOVE_BUTTON_JUMP);
    Frame(client);
    highest = 0;
    for (int i = 0; i < 30; i++) {
        client.Move({0, 180, 0}, 0, 0, 0);
        Frame(client);
        highest = std::max(highest, v->position[2]);
    }
    EXPECT_GT(highest, 56 + 35);
    EXPECT_LT(highest, 56 + 50);
    EXPECT_NEAR(v->position[2], 56, 0.05);
}
