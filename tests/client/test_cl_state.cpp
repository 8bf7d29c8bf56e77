// The client's state records: the reset for a new server, networked entities by number,
// colour maps by number and the dynamic lights.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/client.h"
#include "core/host.h"
#include "server/server.h"
#include "support/host_error.h"

namespace {

class ClientStateTest : public testing::Test {
protected:
    uint8_t default_map[64 * 256 + 1] = {};
    uint8_t* saved_map = nullptr;

    void SetUp() override
    {
        saved_map = host_colour_map;
        host_colour_map = default_map;
        cl = ClientState{};
        memset(cl_entities, 0, sizeof cl_entities);
        memset(cl_dlights, 0, sizeof cl_dlights);
    }
    void TearDown() override { host_colour_map = saved_map; }
};

}  // namespace

TEST_F(ClientStateTest, EntityNumberGrowsTheCount)
{
    cl.entity_count = 2;
    ClientEntity* e = CL_EntityNum(5);
    EXPECT_EQ(e, &cl_entities[5]);
    EXPECT_EQ(cl.entity_count, 6);
    for (int i = 2; i <= 5; i++)
        EXPECT_EQ(cl_entities[i].colormap, default_map) << i;
    EXPECT_EQ(cl_entities[1].colormap, nullptr) << "entries below the count are left alone";

    // An entity already counted keeps its colour map.
    cl_entities[3].colormap = nullptr;
    CL_EntityNum(3);
    EXPECT_EQ(cl_entities[3].colormap, nullptr);
    EXPECT_EQ(cl.entity_count, 6);
}

TEST_F(ClientStateTest, EntityNumbersOutsideTheTableAreErrors)
{
    for (int n : {CL_MAX_EDICTS, CL_MAX_EDICTS + 1, -1, -32768}) {
        EXPECT_EQ(HostErrorOf([n] { CL_EntityNum(n); }), "CL_EntityNum: " + std::to_string(n) + " is an invalid number");
        EXPECT_EQ(cl.entity_count, 0);
    }
    CL_EntityNum(CL_MAX_EDICTS - 1);
    EXPECT_EQ(cl.entity_count, CL_MAX_EDICTS);
}

TEST_F(ClientStateTest, ColourMapOfANumber)
{
    auto scores = std::make_unique<ScoreboardEntry[]>(4);
    cl.maxclients = 4;
    cl.scores = scores.get();
    struct Case {
        int number;
        int entry;  // -1: the default colour map
    };
    // Above the slot count the number wraps; what wraps to 0 is the default.
    const Case cases[] = {{0, -1}, {1, 0}, {4, 3}, {5, 0}, {8, -1}, {-3, -1}, {255, 2}};
    for (const Case& c : cases) {
        const uint8_t* expected = c.entry < 0 ? default_map : &scores[c.entry].translation[0][0];
        EXPECT_EQ(CL_ColourMapOfNumber(&cl, c.number), expected) << c.number;
    }
    // Before the server information there is no scoreboard.
    cl.scores = nullptr;
    EXPECT_EQ(CL_ColourMapOfNumber(&cl, 1), default_map);
}

TEST_F(ClientStateTest, DynamicLightsByKey)
{
    cl.time = 10;
    DynamicLight* first = CL_GetDynamicLight(7);
    EXPECT_EQ(first, &cl_dlights[0]);
    first->radius = 200;
    first->die_time = 20;
    first->decay = 5;

    // The key's own light comes back cleared and white, even while it is live.
    DynamicLight* again = CL_GetDynamicLight(7);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->radius, 0);
    EXPECT_EQ(again->die_time, 0);
    EXPECT_EQ(again->decay, 0);
    EXPECT_EQ(again->key, 7);
    for (float c : again->colour)
        EXPECT_EQ(c, 1);

    // Keyless lights take a dead one: zero radius or past its die time.
    for (DynamicLight& l : cl_dlights) {
        l.radius = 50;
        l.die_time = 20;
    }
    cl_dlights[9].die_time = 9.5f;
    EXPECT_EQ(CL_GetDynamicLight(0), &cl_dlights[9]);
    cl_dlights[9].radius = 50;
    cl_dlights[9].die_time = 20;
    // Every light live and no key of its own: light 0 is overwritten.
    EXPECT_EQ(CL_GetDynamicLight(12345), &cl_dlights[0]);
    EXPECT_EQ(cl_dlights[0].key, 12345);
}

TEST_F(ClientStateTest, DynamicLightsFade)
{
    cl.old_time = 1.0;
    cl.time = 1.5;
    cl_dlights[0] = {{0, 0, 0}, 100, 2, 40, 0, 1, {1, 1, 1}};  // live: loses 20
    cl_dlights[1] = {{0, 0, 0}, 10, 2, 40, 0, 2, {1, 1, 1}};   // not below 0
    cl_dlights[2] = {{0, 0, 0}, 100, 1, 40, 0, 3, {1, 1, 1}};  // expired: left alone
    CL_FadeDynamicLights();
    EXPECT_FLOAT_EQ(cl_dlights[0].radius, 80);
    EXPECT_EQ(cl_dlights[1].radius, 0);
    EXPECT_EQ(cl_dlights[2].radius, 100);
}

TEST_F(ClientStateTest, ResetEmptiesTheRecords)
{
    uint8_t message_data[1024];
    client_session.message = {0, 0, message_data, (int)sizeof message_data, 10};
    cl.protocol = 16;
    cl.entity_count = 40;
    cl.stats[STAT_HEALTH] = 50;
    cl_entities[12].origin[0] = 3;
    cl_dlights[4].radius = 9;
    cl_lightstyles[7].length = 2;
    cl_temp_entities[3].frame = 1;
    cl_beams[5].entity = 8;
    cl_efrags[2].leaf_next = &cl_efrags[0];

    CL_ResetState();

    EXPECT_EQ(cl.protocol, 0) << "until the server information sets it";
    EXPECT_EQ(cl.entity_count, 0);
    EXPECT_EQ(cl.stats[STAT_HEALTH], 0);
    EXPECT_EQ(client_session.message.cursize, 0);
    EXPECT_EQ(cl_entities[12].origin[0], 0);
    EXPECT_EQ(cl_dlights[4].radius, 0);
    EXPECT_EQ(cl_lightstyles[7].length, 0);
    EXPECT_EQ(cl_temp_entities[3].frame, 0);
    EXPECT_EQ(cl_beams[5].entity, 0);
    // Every efrag on the free list, in order, the last one ending it.
    int count = 0;
    for (efrag* e = cl.free_efrags; e; e = e->entity_next) {
        EXPECT_EQ(e, &cl_efrags[count]);
        EXPECT_EQ(e->leaf_next, nullptr);
        count++;
    }
    EXPECT_EQ(count, CL_MAX_EFRAGS);
    client_session.message = {};
}

TEST_F(ClientStateTest, ResetForgetsTheLevelsCameraPointsAndEmitters)
{
    uint8_t message_data[1024];
    client_session.message = {0, 0, message_data, (int)sizeof message_data, 0};
    const float at[3] = {1, 2, 3};
    // A remote server's level: a new one starts with neither.
    ASSERT_EQ(Chase_AddCameraPoint(at, at), 1);
    CL_AddStaticFX(at, at, 1, 1, 10, 1, 2);
    CL_ResetState();
    EXPECT_EQ(camera_points[1].used, 0);
    EXPECT_EQ(cl_static_fx[0].active, 0);
    EXPECT_EQ(Chase_AddCameraPoint(at, at), 1);

    // A local server's spawn cleared the emitters already; what it made since stays.
    server_state.active = 1;
    CL_AddStaticFX(at, at, 1, 1, 10, 1, 2);
    CL_ResetState();
    EXPECT_EQ(cl_static_fx[0].active, 1);
    EXPECT_EQ(camera_points[1].used, 0);
    server_state.active = 0;
    CL_ClearStaticFX();
    client_session.message = {};
}
