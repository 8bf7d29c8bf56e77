// The sample's rockets as a client of the test process meets them: held down, the attack
// button fires one every half second; a rocket flies along the view and every client gets
// an explosion where it hits; two hits kill the monster, which goes in a tar explosion and
// rises again.
#include "spawn_fixture.h"

#include <array>
#include <cmath>
#include <cstring>

#include "kit/sample_map.h"
#include "server/world.h"
#include "support/loopback_client.h"

namespace {

constexpr double kFrame = 0.05;

class SampleRocketTest : public SpawnTest {
protected:
    bool SignOn(proto::LoopbackClient& client)
    {
        WriteMap("maps/start.bsp", kit::SampleMap());
        WriteProgs(kit::SampleProgs());
        if (!Start({"-listen", "2"}))
            return false;
        SpawnServer("start");
        EXPECT_TRUE(client.Connect());
        for (int i = 0; i < 20 && client.signon < SIGNON_INGAME; i++)
            Frame(client);
        EXPECT_EQ(client.signon, SIGNON_INGAME);
        return true;
    }
    static void Frame(proto::LoopbackClient& client)
    {
        client.Flush();
        host_frame_interval = kFrame;
        host_real_clock += kFrame;
        Host_RunServerFrame();
        client.Receive();
    }
    // The temporary entities of that type received so far, with their points.
    static std::vector<std::array<float, 3>> Bursts(const proto::LoopbackClient& client, int type)
    {
        std::vector<std::array<float, 3>> points;
        for (const proto::Message& m : proto::Only(client.received, svc_temp_entity))
            if (m.values.size() >= 4 && m.values[0].AsNumber() == type)
                points.push_back({(float)m.values[1].AsNumber(), (float)m.values[2].AsNumber(),
                                  (float)m.values[3].AsNumber()});
        return points;
    }
    static Edict* Find(const char* classname)
    {
        for (int i = 1; i < server_state.edict_count; i++) {
            Edict* e = EDICT_NUM(i);
            if (!e->is_free && !strcmp(PR_GetString(ED_Vars(e)->classname), classname))
                return e;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(SampleRocketTest, ARocketBurstsWhereItHitsAndTwoHitsKillTheMonster)
{
    proto::LoopbackClient client;
    if (!SignOn(client))
        GTEST_SKIP() << "a client needs a display";
    ClientSlot* slot = &server_session.clients[0];
    EntityFields* v = ED_Vars(slot->edict);
    Edict* monster = Find("monster_wanderer");
    ASSERT_NE(monster, nullptr);
    EntityFields* m = ED_Vars(monster);

    // At the start, facing the corridor to the door (376 units on): one press, one rocket,
    // one explosion at the door.
    client.Move({0, 0, 0}, 0, 0, 0, MOVE_BUTTON_ATTACK);
    Frame(client);
    client.Move({0, 0, 0}, 0, 0, 0);
    Frame(client);
    Edict* rocket = Find("rocket");
    ASSERT_NE(rocket, nullptr);
    EXPECT_NEAR(ED_Vars(rocket)->linear_velocity[0], 600, 0.5);
    for (int i = 0; i < 20; i++)
        Frame(client);
    EXPECT_EQ(Find("rocket"), nullptr);
    std::vector<std::array<float, 3>> hits = Bursts(client, 3);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0][0], 376, 2);
    EXPECT_NEAR(hits[0][2], 24 + 16, 2);

    // In the second room, the monster ahead: the button held down fires a rocket every half
    // second, and each one that reaches the monster takes 25 of its 50.
    const float room[3] = {720, -192, 24};
    for (int i = 0; i < 3; i++)
        v->position[i] = room[i];
    SV_AreaLink(slot->edict, 0);
    const float health = m->health_value;
    EXPECT_EQ(health, 50);
    bool died = false;
    for (int i = 0; i < 60 && !died; i++) {
        // Aim along the line to the monster's middle.
        const float dx = m->position[0] - v->position[0], dy = m->position[1] - v->position[1];
        const float yaw = std::atan2(dy, dx) * 180 / (float)M_PI;
        const float dz = m->position[2] + 8 - (v->position[2] + 16);
        const float pitch = -std::atan2(dz, std::hypot(dx, dy)) * 180 / (float)M_PI;
        client.Move({pitch, yaw, 0}, 0, 0, 0, MOVE_BUTTON_ATTACK);
        Frame(client);
        died = !Bursts(client, 4).empty();
    }
    EXPECT_TRUE(died);
    EXPECT_GE(Bursts(client, 3).size(), 3u);  // the door's, then two on the monster
    EXPECT_EQ(m->health_value, 50) << "risen again";
    EXPECT_FALSE(client.disconnected);
}
