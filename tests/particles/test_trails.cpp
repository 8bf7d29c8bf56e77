// Trails as the relinking makes them: the sample's rocket, flying through the hall, leaves
// its smoke behind it along the way it came; the timed trails keep to one particle a
// hundredth of a second whatever the frame rate.
#include "particle_fixture.h"

#include <algorithm>

#include "kit/sample_models.h"
#include "models/models.h"

namespace {

class Trails : public ParticleTest {
protected:
    Model* Rocket()
    {
        kit::WriteFile(base / "vy1/progs/rocket.mdl", kit::SampleRocketModel());
        Model* m = Mod_FindSlot("progs/rocket.mdl");
        m->needs_load = 1;
        return Mod_LoadModel(m, 1);
    }
};

TEST_F(Trails, TheSampleRocketLeavesSmokeAlongItsWay)
{
    Model* rocket = Rocket();
    ASSERT_NE(rocket, nullptr);
    ASSERT_EQ(rocket->flags & 1, 1);
    cvars.Set(cl_nolerp, 1);
    cl.entity_count = 2;
    ClientEntity* e = &cl_entities[1];
    *e = ClientEntity{};
    e->model = rocket;
    e->alpha = e->scale = 1;
    e->trail_restart = 1;  // it has just come into the updates
    // North-east and up at 20 updates a second, 30 units east in each, from x = -400.
    const float start = -400;
    float x = start;
    const int frames = 16;
    for (int frame = 0; frame < frames; frame++) {
        cl.message_times[1] = cl.message_times[0];
        cl.message_times[0] = 1 + 0.05 * frame;
        for (int i = 0; i < 3; i++)
            e->message_origins[1][i] = e->message_origins[0][i];
        e->message_origins[0][0] = x;
        e->message_origins[0][1] = -200 + (x - start) / 3;
        e->message_origins[0][2] = 300 + (x - start) / 6;
        if (frame == 0)
            e->force_link = 1;
        e->message_time = cl.message_times[0];
        cl.old_time = cl.time;
        CL_UpdateEntityPositions();
        R_MoveParticles();
        x += 30;
    }
    const float head = e->origin[0];
    EXPECT_NEAR(head, start + (frames - 1) * 30, 0.01);
    // Grey puffs all behind the rocket, four for each update's stretch of the way (none
    // from the world's origin: the first frame started the trail at the rocket).
    std::vector<float> puffs;
    for (const Particle* p = active_particles; p; p = p->next)
        if (p->kind == 1 && p->red == 187)
            puffs.push_back(p->origin[0]);
    ASSERT_EQ(puffs.size(), 1u + 4 * (frames - 1));
    std::sort(puffs.begin(), puffs.end());
    EXPECT_GE(puffs.front(), start - 1);
    EXPECT_LE(puffs.front(), start + 60);
    EXPECT_LE(puffs.back(), head + 1);
    // No gap along the way: a puff every 7.5 units east.
    for (size_t i = 1; i < puffs.size(); i++)
        EXPECT_LE(puffs[i] - puffs[i - 1], 7.6f) << i;
}

TEST_F(Trails, ATimedTrailEmitsOncePerHundredthOfASecond)
{
    // Over a tenth of a second: at most one particle for each hundredth, however many
    // frames; one a frame when frames are longer.
    struct Case {
        double frame;
        int frames, lo, hi;
    };
    for (const Case& c : {Case{0.001, 100, 9, 10}, Case{0.005, 20, 5, 10}, Case{0.05, 4, 4, 4}}) {
        R_ResetParticlePool();
        ClientEntity e;
        e = ClientEntity{};
        e.origin[0] = -200, e.origin[1] = -200, e.origin[2] = 300;
        cl.time = 1;
        for (int i = 0; i < c.frames; i++) {
            cl.time += c.frame;
            R_GlowFireTrail(&e, 0);
        }
        EXPECT_GE(ActiveCount(), c.lo) << c.frame;
        EXPECT_LE(ActiveCount(), c.hi) << c.frame;
    }
    // A trail time more than a second ahead: the clamped trails start again at once, the
    // plain ones wait for it.
    R_ResetParticlePool();
    ClientEntity e = ClientEntity{};
    e.origin[0] = -200, e.origin[1] = -200, e.origin[2] = 300;
    e.trail_time = (float)cl.time + 5;
    R_GlowFireTrail(&e, 0);
    cl.time += 0.02;
    R_GlowFireTrail(&e, 0);
    EXPECT_EQ(ActiveCount(), 1);
    e.trail_time = (float)cl.time + 5;
    cl.time += 0.02;
    R_BoltTrail(e.origin, &e);
    EXPECT_EQ(ActiveCount(), 1);
}

}  // namespace
