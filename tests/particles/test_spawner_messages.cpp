// Effects a server sends, read by the client's message parser: every temporary-entity type
// ends in the pool, one message holds at most its share of the pool, the flame ribbon runs
// along its two points, and the particle message's colours stay in the palette.
#include "particle_fixture.h"

#include <cmath>
#include <set>

#include "client/protocol.h"
#include "core/msg.h"
#include "kit/messages.h"
#include "kit/sample_models.h"
#include "net/net.h"
#include "support/cvar_values.h"
#include "support/wire.h"

namespace {

constexpr Vec3 kAir = {-200, -200, 300};

class ServerEffects : public ParticleTest {
protected:
    std::vector<uint8_t> receive;
    sizebuf saved_receive = {};

    void SetUp() override
    {
        ParticleTest::SetUp();
        ASSERT_TRUE(kit::WriteSampleBeamModels(base / "vy1"));
        CL_InitTempEntities();
        memset(cl_beams, 0, sizeof cl_beams);
        memset(cl_dlights, 0, sizeof cl_dlights);
        CL_ClearStaticFX();
        cl_temp_entity_count = 0;
        cl_visible_entities.count = 0;
        client_session = {};
        client_session.state = 2;
        cvars.Set(extra_fx, 0);
        cvars.Set(r_staticfx, 1);
        cvars.Set(mod_extendedparticle, 1);
        saved_receive = NetReceiveBuffer;
    }
    void TearDown() override
    {
        NetReceiveBuffer = saved_receive;
        client_session = {};
        ParticleTest::TearDown();
    }

    // The bytes as one message from the server, through the client's parser.
    void Receive(const kit::Bytes& bytes)
    {
        receive.assign(bytes.begin(), bytes.end());
        receive.resize(receive.size() + 1);
        NetReceiveBuffer = {0, 0, receive.data(), (int)receive.size(), (int)bytes.size()};
        CL_ParseServerMessage();
    }
    // Client frames: the beams and emitters run, the pool moves.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            cl.old_time = cl.time;
            cl.time += 0.05;
            cl.frame_time = 0.05;
            cl_visible_entities.count = 0;
            CL_BuildBeamEntities();
            R_MoveParticles();
        }
    }
};

TEST_F(ServerEffects, EveryTemporaryEntityTypeEndsInThePool)
{
    for (int type : kit::TempEntityTypes()) {
        SCOPED_TRACE(type);
        R_ResetParticlePool();
        memset(cl_beams, 0, sizeof cl_beams);
        CL_ClearStaticFX();
        // The rail and the ribbon of the sample messages have no length: these have.
        const bool path = type == 17 || type == 46;
        Receive(path ? kit::TempEntityMessage(type, {8, 24, 40, 8, 24, 140, 8, 124, 40}) : kit::SampleTempEntity(type));
        // The beams and the emitter make theirs in the frames that follow.
        Frames(2);
        int records = 0;
        for (const Particle* p = active_particles; p; p = p->next)
            records++;
        if (type == 16) {  // the plasma is a sound and a light only
            EXPECT_EQ(records, 0);
        } else {
            EXPECT_GT(records, 0);
        }
        EXPECT_LE(records, kPool);
    }
}

// One message takes at most an eighth of the pool, however long its path, however many
// records it asks for; the next message takes its own share.
TEST_F(ServerEffects, OneMessageHoldsAtMostAnEighthOfThePool)
{
    const int share = kPool / PARTICLE_MESSAGE_SHARE;
    struct Case {
        const char* what;
        kit::Bytes message;
        int records;
    };
    const Case cases[] = {
        {"a flame ribbon across the map",
         kit::TempEntityMessage(46, {0, 0, 0, -4000, -4000, -4000, 4000, 4000, 4000}), share},
        {"a snow box of 32767 flakes", kit::TempEntityMessage(14, {-400, -400, 0, 400, 400, 500, 32767}), share},
        {"a custom burst of 255", kit::TempEntityMessage(18, {0, 0, 100, 255, 255, 255, 0, 0, 0, 255, 1, 0, 2, 255, 0}),
         255},
        {"a short ribbon", kit::TempEntityMessage(46, {0, 0, 0, -200, -200, 300, -150, -200, 300}), 50},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        Receive(c.message);
        EXPECT_EQ(ActiveCount(), c.records) << c.what;
    }
    R_ResetParticlePool();
    const kit::Bytes ribbon = kit::TempEntityMessage(46, {0, 0, 0, -4000, -4000, -4000, 4000, 4000, 4000});
    Receive(kit::Join({ribbon, ribbon}));
    EXPECT_EQ(ActiveCount(), 2 * share);
    // The share counts only while a message is read: a spawner called for itself takes what
    // is free.
    R_SteamField(kAir.data());
    EXPECT_EQ(ActiveCount(), 2 * share + 1024);
}

// A custom burst of size 0 is never seen and does not keep its records for its life.
TEST_F(ServerEffects, AnInvisibleCustomBurstGoesAtOnce)
{
    Receive(kit::TempEntityMessage(18, {-200, -200, 300, 255, 255, 255, 0, 0, 0, 200, 1, 0, 0, 255, 0}));
    EXPECT_EQ(ActiveCount(), 200);
    Frames(1);
    EXPECT_EQ(ActiveCount(), 0);
}

// With no record left the rail trail walks no further: nothing else is drawn from the
// generator.
TEST_F(ServerEffects, TheRailTrailStopsWhenThePoolIsEmpty)
{
    while (Spawn(kAir, 0))
        ;
    const kit::Bytes rail = kit::TempEntityMessage(17, {-4000, -4000, -4000, 4000, 4000, 4000, 0, 0, 0});
    Sys_SeedRandom(11);
    Receive(rail);
    const int next = Sys_Random();
    Sys_SeedRandom(11);
    EXPECT_EQ(Sys_Random(), next);
}

// The ribbon's message holds a position, a start and an end: the ribbon runs from the start
// to the end, a particle a unit, each a unit off the line.
TEST_F(ServerEffects, TheFlameRibbonRunsFromItsStartToItsEnd)
{
    Receive(kit::TempEntityMessage(46, {400, 400, 600, -300, -100, 200, -200, -100, 200}));
    EXPECT_EQ(ActiveCount(), 100);
    for (const Particle* p = active_particles; p; p = p->next) {
        EXPECT_GE(p->origin[0], -301);
        EXPECT_LE(p->origin[0], -199);
        EXPECT_NEAR(std::hypot(p->origin[1] + 100, p->origin[2] - 200), 1, 1e-3);
        // Moving away from the line at 80 units a second.
        EXPECT_NEAR(std::hypot(p->velocity[1], p->velocity[2]), 80, 1e-2);
        EXPECT_NEAR(p->velocity[0], 0, 1e-2);
    }
}

// The particle message's colour byte: entries colour .. colour + 3, held to the palette.
TEST_F(ServerEffects, TheParticleMessageColoursStayInThePalette)
{
    uint32_t saved[256];
    memcpy(saved, palette_rgba_table, sizeof saved);
    for (int i = 0; i < 256; i++)
        palette_rgba_table[i] = (uint32_t)i | 0xFF000000u;
    struct Case {
        int colour;
        std::set<int> reds;
    };
    for (const Case& c : {Case{255, {255}}, Case{254, {254, 255}}, Case{0, {0, 1, 2, 3}}}) {
        R_ResetParticlePool();
        Receive(Wire().B(svc_particle).C(-200).C(-200).C(300).B(0).B(0).B(16).B(40).B(c.colour).bytes);
        EXPECT_EQ(ActiveCount(), 40);
        std::set<int> reds;
        for (const Particle* p = active_particles; p; p = p->next)
            reds.insert(p->red);
        EXPECT_EQ(reds, c.reds) << c.colour;
    }
    memcpy(palette_rgba_table, saved, sizeof saved);
}

}  // namespace
