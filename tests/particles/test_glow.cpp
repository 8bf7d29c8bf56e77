// The glow pool: its size from -particles, the bursts and their guards, the spray and the
// trail segments, and the update's wind, rebounds, rest and expiry.
#include "particle_fixture.h"

#include <cmath>

namespace {

class Glow : public ParticleTest {
protected:
    // A record put on a list by hand: at the point, with the velocity, living 10 s.
    static GlowParticle* Put(GlowParticle** list, const Vec3& at, const Vec3& velocity = {0, 0, 0}, float size = 4)
    {
        GlowParticle* g = glow_free;
        if (!g)
            return nullptr;
        glow_free = g->next;
        g->next = *list;
        *list = g;
        for (int i = 0; i < 3; i++) {
            g->origin[i] = at[i];
            g->velocity[i] = velocity[i];
            g->colour[i] = 1;
        }
        g->size = size;
        g->spawn_time = (float)cl.time;
        g->die_time = (float)cl.time + 10;
        g->resting = 0;
        g->gravity_mode = 2;
        return g;
    }
    static int FreeCount() { return GlowCount(glow_free); }
};

constexpr Vec3 kAir = {-200, -200, 300};

TEST_F(Glow, BurstsAreRefusedWhileTheKeysDoNotGoToTheGame)
{
    key_dest = 1;
    R_GlowExplosion(kAir.data());
    R_GlowWhiteBurst(kAir.data());
    EXPECT_EQ(FreeCount(), 256);
    key_dest = 0;
    R_GlowExplosion(kAir.data());
    EXPECT_EQ(GlowCount(glow_lists[0]), 96);
    EXPECT_EQ(GlowCount(glow_lists[3]), 20);
    // The pool runs out quietly: a burst takes what is left.
    R_GlowBlueBurst(kAir.data());
    EXPECT_EQ(FreeCount(), 256 - 116 - 128);
    R_GlowBlueBurst(kAir.data());
    EXPECT_EQ(glow_free, nullptr);
    EXPECT_EQ(GlowCount(glow_lists[0]), 256 - 20);
}

TEST_F(Glow, SlowBurstsSpreadNothingAndSizeZeroRecordsGoAtOnce)
{
    // A speed below 1 leaves no spread to draw from (nothing divides by it).
    R_GlowBurst(kAir.data(), 4, 0.5f, 1, 0);
    ASSERT_EQ(GlowCount(glow_lists[0]), 4);
    for (const GlowParticle* g = glow_lists[0]; g; g = g->next)
        EXPECT_EQ(g->velocity[0], 0);
    // A record of size 0 goes at the next update.
    const float white[3] = {1, 1, 1};
    R_GlowBurstColour(kAir.data(), 16, 0, 1, 5, white);
    EXPECT_EQ(GlowCount(glow_lists[5]), 16);
    Frame(0.01);
    EXPECT_EQ(GlowCount(glow_lists[5]), 0);
    EXPECT_EQ(GlowCount(glow_lists[0]), 4);
}

TEST_F(Glow, TheWhiteBurstOf16LastsItsSecond)
{
    // Its records have a size to live by: they stay to be drawn for a second and go within
    // the second after.
    R_GlowWhiteBurst16(kAir.data());
    EXPECT_EQ(GlowCount(glow_lists[5]), 16);
    for (int i = 0; i < 90; i++)
        Frame(0.01);
    EXPECT_EQ(GlowCount(glow_lists[5]), 16);
    for (int i = 0; i < 110; i++)
        Frame(0.01);
    EXPECT_EQ(GlowCount(glow_lists[5]), 0);
}

TEST_F(Glow, TheSprayMakesOneExhaustRecordWhateverTheClockDid)
{
    const float start[3] = {-200, -200, 300}, end[3] = {-228, -200, 300};
    // A frame time left over from a jump of the clock (a connect) is taken as 0.1 s.
    for (double frame_time : {0.01, 1000.0}) {
        R_ResetGlowParticles();
        cl.frame_time = frame_time;
        R_GlowBeamEffect(start, end, 11);
        EXPECT_EQ(GlowCount(glow_lists[0]), 1) << frame_time;
        ASSERT_NE(glow_lists[0], nullptr);
        EXPECT_EQ(glow_lists[0]->gravity_mode, 2);
        EXPECT_NEAR(glow_lists[0]->velocity[0], 4 * 28, 16);
    }
    // A spray of another kind takes nothing from the pool (it would be put on no list).
    R_ResetGlowParticles();
    const float colour[3] = {1, 1, 1};
    R_GlowSpray(start, end, 0, 1, 1, colour);
    EXPECT_EQ(FreeCount(), 256);
    cl.frame_time = 0;
    R_GlowBeamEffect(start, end, 11);
    EXPECT_EQ(FreeCount(), 256);
}

TEST_F(Glow, TrailSegmentsAreMadeUpTo120UnitsLong)
{
    const float start[3] = {-200, -200, 300}, colour[3] = {1, 1, 1};
    for (auto [length, made] : {std::pair{120.0f, 1}, {121.0f, 0}, {0.0f, 0}}) {
        R_ResetGlowParticles();
        const float end[3] = {start[0] + length, start[1], start[2]};
        R_GlowTrailSegment(start, end, 1, 1, colour);
        EXPECT_EQ(GlowCount(glow_trails), made) << length;
    }
    // A trail lives its time, then goes.
    const float end[3] = {start[0] + 50, start[1], start[2]};
    R_GlowTrailSegment(start, end, 0.3f, 1, colour);
    EXPECT_EQ(GlowCount(glow_trails), 1);
    Frame(0.5);
    EXPECT_EQ(GlowCount(glow_trails), 0);
    EXPECT_EQ(FreeCount(), 256);
}

TEST_F(Glow, TheWindPushesRecordsByTheirListsWalk)
{
    cvars.Set(r_autowindx, 10);
    // Three still records in each list: the middle one gets half the wind for every follower
    // the purge looks at (twice over list 0) and once more in the update.
    GlowParticle* bursts[3];
    GlowParticle* sparks[3];
    for (int i = 0; i < 3; i++) {
        bursts[i] = Put(&glow_lists[0], kAir);
        sparks[i] = Put(&glow_lists[2], kAir);
    }
    Frame(0.001);
    EXPECT_NEAR(bursts[1]->origin[0] - kAir[0], 15, 0.01);
    EXPECT_NEAR(bursts[0]->origin[0] - kAir[0], 5, 0.01);  // the last of its list
    EXPECT_NEAR(sparks[1]->origin[0] - kAir[0], 10, 0.01);
}

TEST_F(Glow, RecordsReboundFromAWallByTheirListsFactor)
{
    // Head-on into the east wall (x 512) at 100 units a second: embers keep their speed,
    // bursts half of it, drops 0.3.
    struct Case {
        int list;
        float speed_after;
    };
    for (const Case& c : {Case{3, -100}, Case{0, -50}, Case{5, -30}}) {
        R_ResetGlowParticles();
        GlowParticle* g = Put(&glow_lists[c.list], {505, 0, 300}, {100, 0, 0});
        Frame(0.1);
        EXPECT_NEAR(g->velocity[0], c.speed_after, 0.01) << c.list;
        EXPECT_LT(g->origin[0], 512) << c.list;
    }
    // A spark that hits goes at the next update.
    R_ResetGlowParticles();
    Put(&glow_lists[2], {505, 0, 300}, {100, 0, 0});
    Frame(0.1);
    Frame(0.01);
    EXPECT_EQ(GlowCount(glow_lists[2]), 0);
}

TEST_F(Glow, AStickyRecordComesToRestOnTheFloorAndKeepsFading)
{
    // Slow enough after the rebound (speed below 0.2) to rest.
    GlowParticle* g = Put(&glow_lists[4], {-200, -200, 0.0005f}, {0.05f, 0, -0.05f});
    g->gravity_mode = 0;
    Frame(0.01);
    EXPECT_EQ(g->resting, 1);
    const Vec3 rest = {g->origin[0], g->origin[1], g->origin[2]};
    const float alpha = g->alpha;
    Frame(1);
    EXPECT_EQ(g->origin[0], rest[0]);
    EXPECT_EQ(g->origin[2], rest[2]);
    EXPECT_LT(g->alpha, alpha);
}

TEST_F(Glow, WithoutBouncingASparkInAWallLivesOn)
{
    // gl_bounceparticles 0 turns the collision off: the spark keeps its place and its life.
    cvars.Set(gl_bounceparticles, 0);
    GlowParticle* g = Put(&glow_lists[2], {-200, -200, -16});
    Frame(0.01);
    Frame(0.01);
    EXPECT_EQ(GlowCount(glow_lists[2]), 1);
    EXPECT_NEAR(g->origin[2], -16, 0.1);
    // With it on, a spark spawned next to the floor is placed on it.
    cvars.Set(gl_bounceparticles, 1);
    R_ResetGlowParticles();
    Sys_SeedRandom(3);
    R_GlowSpark(std::array<float, 3>{-200, -200, 1}.data());
    for (const GlowParticle* s = glow_lists[2]; s; s = s->next)
        EXPECT_GE(s->origin[2], 0);
}

}  // namespace
