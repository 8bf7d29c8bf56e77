// The simulation of the main pool: once a frame, death and release in time, the release
// rules by contents, bouncing, the raindrops' splash, the wandering smokes' fade, the fog
// emitter and the bubbles' bubbles, seen through the records the spawners leave in the pool.
#include "particle_fixture.h"

#include <cmath>
#include <map>

namespace {

using Simulation = ParticleTest;

// The records of the rain splash: eight greenish-grey wandering puffs.
int SplashRecords()
{
    int n = 0;
    for (const Particle* q = active_particles; q; q = q->next)
        n += q->red == 120 && q->green == 150 && q->blue == 130 && q->kind == 0x10000;
    return n;
}

constexpr Vec3 kAir = {-200, -200, 300};

TEST_F(Simulation, APoolMovesOncePerFrameAndNotWhilePaused)
{
    Particle* p = Spawn(kAir, 0x800, {0, 0, 100});
    Frame(0.1);
    EXPECT_FLOAT_EQ(p->origin[2], 310);
    // A second call in the same frame (the second view, a mirror) changes nothing.
    R_MoveParticles();
    EXPECT_FLOAT_EQ(p->origin[2], 310);
    cl.paused = 1;
    Frame(0.1);
    EXPECT_FLOAT_EQ(p->origin[2], 310);
    cl.paused = 0;
    // Nor does a frame in which the clock stood still.
    cl.old_time = cl.time;
    R_MoveParticles();
    EXPECT_FLOAT_EQ(p->origin[2], 310);
}

TEST_F(Simulation, ARecordDiesAtItsTimeAndIsReleasedWithinTheFade)
{
    struct Case {
        int fps;
        double release_within;  // seconds after the die time
    };
    for (const Case& c : {Case{60, 0.3}, Case{10, 1}, Case{340, 0.3}}) {
        R_ResetParticlePool();
        Particle* p = Spawn(kAir, 0x800);
        const double die = cl.time + 0.01;
        p->die_time = (float)die;
        int frames = 0;
        while (Active(p) && frames < 10000) {
            Frame(1.0 / c.fps);
            frames++;
            if (Active(p) && cl.time > die + 1e-6) {
                EXPECT_EQ(p->kind, 0x200000) << c.fps;
            }
        }
        EXPECT_FALSE(Active(p)) << c.fps;
        EXPECT_LE(cl.time - die, c.release_within + 1.0 / c.fps) << c.fps;
    }
}

TEST_F(Simulation, FadedOrShrunkRecordsGoWhateverTheirKind)
{
    // Records of no opacity or no size draw nothing: still ones go too rather than wait for
    // their die time; a smoke column turns to a plain fade first.
    struct Case {
        int kind;
        float alpha, size;
        bool stays;
    };
    for (const Case& c : {Case{0, 0, 2, false}, Case{0, 255, 0, false}, Case{0x800, 0, 2, false},
                          Case{0x100000, 0, 2, true}, Case{0, 255, 2, true}}) {
        R_ResetParticlePool();
        Particle* p = Spawn(kAir, c.kind);
        p->alpha = c.alpha;
        p->size = c.size;
        Frame(0.02);
        EXPECT_EQ(Active(p), c.stays) << c.kind << " " << c.alpha << " " << c.size;
    }
}

TEST_F(Simulation, ContentsReleaseTheKindsThatDoNotSurviveThem)
{
    struct Case {
        const char* what;
        Vec3 at;
        int kind;
        bool stays;
    };
    const Case cases[] = {
        {"a spark in water", {128, 128, 100}, 0x4, false},
        {"a spark in air", kAir, 0x4, true},
        {"a bubble in water", {128, 128, 100}, 0x2, true},
        {"a bubble in air", kAir, 0x2, false},
        {"a bubble in the floor", {-200, -200, -8}, 0x2, false},
        {"smoke in the sky", {-448, -448, 960}, 0x20000, false},
        {"a still record in the sky", {-448, -448, 960}, 0, true},
        {"a still record in the floor", {-200, -200, -8}, 0, true},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        Particle* p = Spawn(c.at, c.kind);
        Frame(0.01);
        EXPECT_EQ(Active(p), c.stays) << c.what;
    }
}

TEST_F(Simulation, ABouncingRecordKeepsPartOfItsSpeedAndComesToRest)
{
    // Bounce 1.5 straight down onto the floor: half the speed, upward, at the floor.
    Particle* p = Spawn({-200, -200, 2}, 0x800, {0, 0, -100});
    p->bounce = 1.5f;
    Frame(0.05);
    ASSERT_TRUE(Active(p));
    EXPECT_NEAR(p->velocity[2], 50, 1e-3);
    EXPECT_NEAR(p->origin[2], 0, 0.1);
    EXPECT_EQ(p->bounce, 1.5f);

    // Too slow after the rebound: it stops, stops bouncing, and its solid leaf releases it.
    R_ResetParticlePool();
    p = Spawn({-200, -200, 0.004f}, 0x800, {0, 0, -0.1f});
    p->bounce = 1.5f;
    Frame(0.1);
    EXPECT_FALSE(Active(p));
}

TEST_F(Simulation, ARaindropSplashesOnceOnTheFloor)
{
    Particle* p = Spawn({-200, -200, 30}, 0x40, {0, 0, -200});
    for (int i = 0; i < 60 && Active(p); i++)
        Frame(1.0 / 60);
    EXPECT_FALSE(Active(p));
    EXPECT_EQ(SplashRecords(), 8);
}

TEST_F(Simulation, WanderingSmokeFadesEveryFrameAndWandersAtItsThinkTimes)
{
    // The rise and fade run every frame, the wander only at the think time (here never).
    Particle* p = Spawn(kAir, 0x10000);
    p->alpha = 200;
    p->think_time = (float)cl.time + 100;
    for (int i = 0; i < 15; i++)
        Frame(1.0 / 60);
    EXPECT_NEAR(p->alpha, 200 - 256 * 0.25, 0.5);
    EXPECT_NEAR(p->velocity[2], 0.05 * 800 * 0.25, 0.01);
    EXPECT_EQ(p->velocity[0], 0);
}

TEST_F(Simulation, TheFogEmitterRunsOncePerFrameAtItsHeight)
{
    cvars.Set(r_autofogfog, 2);
    for (int i = 0; i < 20; i++) {
        Frame(0.01);
        R_MoveParticles();
    }
    // Each frame's fog (six still puffs, less those of no opacity or size, which go at once)
    // shares one die time 20 s after its frame.
    std::map<float, int> frames;
    for (const Particle* q = active_particles; q; q = q->next) {
        EXPECT_GE(q->origin[2], -1060);
        EXPECT_LE(q->origin[2], -800);
        EXPECT_LE(std::fabs(q->origin[0]), 4000 + 32);
        frames[q->die_time]++;
    }
    EXPECT_EQ(frames.size(), 20u);
    for (const auto& [die, n] : frames)
        EXPECT_LE(n, 6) << die;
}

TEST_F(Simulation, ADeepBubblesBubblesDoNotMultiply)
{
    // One bubble deep in the pool: it gives off bubbles as it rises, and those give off none,
    // so the pool stays nearly empty (bubbles of bubbles would fill it within seconds).
    Particle* root = Spawn({128, 128, 16}, 0x2);
    int most = 0;
    for (int i = 0; i < 6 * 60; i++) {
        Frame(1.0 / 60);
        most = std::max(most, ActiveCount());
    }
    EXPECT_TRUE(Active(root));
    EXPECT_GT(most, 1);
    EXPECT_LT(most, 60);
    for (const Particle* q = active_particles; q; q = q->next)
        EXPECT_EQ(q->bubble_child, q != root);
}

}  // namespace
