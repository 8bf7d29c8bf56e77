// A client of the test process signs on to the sample map over the loopback and walks it:
// it answers every sign-on stage, its origin changes as its moves say, it climbs the two
// steps of the first room and stops at the west wall; it rides the lift, opens the door by
// walking into it and goes through, while the monster of the second room comes toward it.
// The lift never stays stuck on a player under it, the exits change the level both ways,
// and each spawn takes a free start.
#include "spawn_fixture.h"

#include <cmath>

#include "kit/sample_map.h"
#include "support/loopback_client.h"

namespace {

constexpr double kFrame = 0.05;

class SampleWalkTest : public SpawnTest {
protected:
    // The sample spawned with a test client signed on to it; false when the test cannot run
    // here.
    bool SignOn(proto::LoopbackClient& client)
    {
        WriteMap("maps/start.bsp", kit::SampleMap());
        WriteProgs(kit::SampleProgs());
        if (!Start({"-listen", "2"}))
            return false;
        SpawnServer("start");
        EXPECT_EQ(server_state.active, 1);
        EXPECT_TRUE(client.Connect());
        for (int i = 0; i < 20 && client.signon < SIGNON_INGAME; i++)
            Frame(client);
        EXPECT_EQ(client.signon, SIGNON_INGAME);
        return true;
    }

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
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";
    ASSERT_EQ(SV_IsNetworked(), 1);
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

// The sample's movers and monster at work: the lift carries the player up and down, the door
// opens when the player walks into it and shuts behind it, and the monster walks from the far
// corner of the second room toward the player; the client sees all of it move.
TEST_F(SampleWalkTest, TheDoorTheLiftAndTheMonsterWork)
{
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";
    ClientSlot* slot = &server_session.clients[0];
    EntityFields* player = ED_Vars(slot->edict);
    Edict* door = Find("func_door");
    Edict* lift = Find("func_lift");
    Edict* monster = Find("monster_wanderer");
    ASSERT_TRUE(door && lift && monster);
    const int lift_number = NUM_FOR_EDICT(lift), door_number = NUM_FOR_EDICT(door);
    const int monster_number = NUM_FOR_EDICT(monster);
    EXPECT_TRUE(PR_FloatToInt(ED_Vars(monster)->flag_bits) & FLAG_ON_GROUND) << "dropped to the floor";
    EXPECT_NEAR(ED_Vars(monster)->position[2], 24, 0.05);
    auto distance = [&] {
        const float* m = ED_Vars(monster)->position;
        return std::hypot(m[0] - player->position[0], m[1] - player->position[1]);
    };

    // Onto the lift: put over it, the player lands on its top and rides it.
    for (int i = 0; i < 3; i++) {
        player->position[i] = i == 0 ? 160 : i == 1 ? -160 : 120;
        player->linear_velocity[i] = 0;
    }
    SV_AreaLink(slot->edict, 0);
    float lowest = 1000, highest = -1000;
    int riding = 0;
    for (int i = 0; i < 100; i++) {
        client.Move({0, 0, 0}, 0, 0, 0);
        Frame(client);
        const float top = ED_Vars(lift)->position[2] + 8;
        if ((PR_FloatToInt(player->flag_bits) & FLAG_ON_GROUND) && player->standing_on == ED_Ref(lift)) {
            riding++;
            EXPECT_NEAR(player->position[2], top + 24, 0.1) << "frame " << i;
            lowest = std::min(lowest, player->position[2]);
            highest = std::max(highest, player->position[2]);
        }
    }
    EXPECT_GT(riding, 80);
    EXPECT_GT(highest - lowest, 70) << "carried up and down";
    EXPECT_NEAR(client.entities[lift_number].message_origins[0][2], ED_Vars(lift)->position[2], 0.125);
    EXPECT_NEAR(client.Origin()[2], player->position[2], 0.125);

    // Off the lift, back to the start, then east along the corridor into the door.
    for (int i = 0; i < 3; i++) {
        player->position[i] = i == 2 ? 24 : 0;
        player->linear_velocity[i] = 0;
    }
    SV_AreaLink(slot->edict, 0);
    const float start_distance = distance();
    float door_highest = 0;
    bool through = false;
    for (int i = 0; i < 120 && !through; i++) {
        client.Move({0, 0, 0}, 400, 0, 0);
        Frame(client);
        door_highest = std::max(door_highest, ED_Vars(door)->position[2]);
        through = player->position[0] > 420;
    }
    EXPECT_TRUE(through) << "the player at " << player->position[0];
    EXPECT_GT(door_highest, 60) << "the door rose";
    EXPECT_NEAR(client.entities[door_number].message_origins[0][2], ED_Vars(door)->position[2], 0.125);

    // Waiting in the second room: the door shuts again, the monster comes closer.
    for (int i = 0; i < 100; i++) {
        client.Move({0, 0, 0}, 0, 0, 0);
        Frame(client);
    }
    EXPECT_NEAR(ED_Vars(door)->position[2], 0, 0.5) << "shut again";
    EXPECT_EQ(ED_Vars(door)->linear_velocity[2], 0);
    EXPECT_LT(distance(), start_distance - 100) << "the monster came toward the player";
    EXPECT_EQ(ED_Vars(monster)->enemy_entity, ED_Ref(slot->edict));
    const float* seen = client.entities[monster_number].message_origins[0];
    EXPECT_NEAR(seen[0], ED_Vars(monster)->position[0], 0.125) << "what the client was told";
    EXPECT_NEAR(seen[1], ED_Vars(monster)->position[1], 0.125);
}

// A player standing under the lift while it is up: coming down, the lift meets the player's
// head, goes back up and tries again, for as long as the player stands there; it never stops
// and never moves the player. Once the player has gone it comes all the way down again.
TEST_F(SampleWalkTest, TheLiftIsNeverStuckUnderAPlayer)
{
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";
    EntityFields* player = ED_Vars(server_session.clients[0].edict);
    Edict* lift_edict = Find("func_lift");
    ASSERT_NE(lift_edict, nullptr);
    const EntityFields* lift = ED_Vars(lift_edict);

    // Up it goes, 80 units in 2 s.
    for (int i = 0; i < 100 && lift->position[2] < 70; i++) {
        client.Move({0, 0, 0}, 0, 0, 0);
        Frame(client);
    }
    ASSERT_GE(lift->position[2], 70);
    const float under[3] = {160, -160, 24};
    for (int i = 0; i < 3; i++) {
        player->position[i] = under[i];
        player->linear_velocity[i] = 0;
    }
    SV_AreaLink(server_session.clients[0].edict, 0);

    // Ten seconds with the player under it.
    float lowest = 1000, highest = -1000, last = lift->position[2];
    int still = 0, turns = 0;
    float direction = lift->linear_velocity[2];
    for (int i = 0; i < 200; i++) {
        client.Move({0, 0, 0}, 0, 0, 0);
        Frame(client);
        const float z = lift->position[2];
        lowest = std::min(lowest, z);
        highest = std::max(highest, z);
        still += std::fabs(z - last) < 0.01f;
        last = z;
        if (lift->linear_velocity[2] * direction < 0) {
            turns++;
            direction = lift->linear_velocity[2];
        }
        ASSERT_NEAR(player->position[0], under[0], 0.01) << "frame " << i;
        ASSERT_NEAR(player->position[2], under[2], 0.05) << "frame " << i;
    }
    EXPECT_NEAR(lowest, 56, 2) << "down to the player's head (its box reaches 32 above it)";
    EXPECT_NEAR(highest, 80, 0.5);
    EXPECT_GE(turns, 4) << "back up every time, and down again";
    EXPECT_LT(still, 20) << "moving, not stuck";

    // The player walks away: the lift goes down to the floor again.
    player->position[0] = 0;
    player->position[1] = 0;
    SV_AreaLink(server_session.clients[0].edict, 0);
    lowest = 1000;
    for (int i = 0; i < 120; i++) {
        client.Move({0, 0, 0}, 0, 0, 0);
        Frame(client);
        lowest = std::min(lowest, lift->position[2]);
    }
    EXPECT_NEAR(lowest, 0, 0.5);
}

// The exit of the first level: walking into it changes the level to the hall, where the
// player starts at the hall's first start; the hall's exit leads back.
TEST_F(SampleWalkTest, TheExitsChangeTheLevel)
{
    WriteMap("maps/hall.bsp", kit::SampleHallMap());
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";

    // Walks east from the point until the level changes; the name of the map then.
    auto walk_east_from = [&](float x, float y) {
        EntityFields* player = ED_Vars(server_session.clients[0].edict);
        player->position[0] = x;
        player->position[1] = y;
        player->position[2] = 24;
        SV_AreaLink(server_session.clients[0].edict, 0);
        const std::string from = server_state.map_name;
        for (int i = 0; i < 60 && from == server_state.map_name; i++) {
            client.Move({0, 0, 0}, 400, 0, 0);
            Frame(client);
            Cbuf_Run();  // the level change the exit queued
        }
        // The client signs on to the new level.
        auto greetings = [&] { return proto::Only(client.received, svc_serverinfo).size(); };
        const size_t before = greetings();
        for (int i = 0; i < 40 && (greetings() == before || client.signon != SIGNON_INGAME); i++)
            Frame(client);
        EXPECT_EQ(greetings(), before + 1);
        EXPECT_EQ(client.signon, SIGNON_INGAME);
        return std::string(server_state.map_name);
    };

    EXPECT_EQ(walk_east_from(960, 0), "hall");
    EXPECT_EQ(client.models.at(0), "maps/hall.bsp");
    const EntityFields* player = ED_Vars(server_session.clients[0].edict);
    EXPECT_NEAR(player->position[0], -320, 0.01);
    EXPECT_NEAR(player->position[1], 0, 0.01);
    EXPECT_STREQ(PR_GetString(player->classname), "player");

    EXPECT_EQ(walk_east_from(330, 0), "start");
    EXPECT_EQ(client.models.at(0), "maps/start.bsp");
    player = ED_Vars(server_session.clients[0].edict);
    EXPECT_NEAR(player->position[0], 0, 0.01);
    EXPECT_NEAR(player->position[1], 0, 0.01);
}

// Each (re)spawn takes the first start no other player stands at, and the first start when
// every one is taken.
TEST_F(SampleWalkTest, APlayerSpawnsAtTheFirstFreeStart)
{
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";
    const EntityFields* player = ED_Vars(server_session.clients[0].edict);
    const float starts[4][2] = {{0, 0}, {0, 128}, {0, -128}, {-96, 0}};
    // Other players standing at the starts, one more each time.
    for (int taken = 0; taken <= 4; taken++) {
        SCOPED_TRACE(taken);
        if (taken > 0) {
            Edict* other = ED_Alloc();
            EntityFields* v = ED_Vars(other);
            v->classname = player->classname;  // the program's own text "player"
            v->solid_kind = 0;  // standing there, in nobody's way
            v->position[0] = starts[taken - 1][0] + 8;  // near it, not on it
            v->position[1] = starts[taken - 1][1];
            v->position[2] = 24;
            SV_AreaLink(other, 0);
        }
        client.Command("kill");
        for (int i = 0; i < 3; i++) {
            client.Flush();
            Frame(client);
        }
        const int expected = taken < 4 ? taken : 0;
        EXPECT_NEAR(player->position[0], starts[expected][0], 0.01);
        EXPECT_NEAR(player->position[1], starts[expected][1], 0.01);
    }
}
