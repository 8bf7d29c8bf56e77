// What the pool, simulation and glow tests start from: memory and the model registry with a
// test map as the client's world, both pools built small on the hunk, the client's clock at
// 1 s, keys going to the game, a seeded generator and the cvars the simulation reads at their
// defaults.
//
// The map: a hall 1024 x 1024 x 1024 around the origin (floor at z 0) with a pool of water
// 640 deep in its north-east quarter (x and y 0 .. 256), a vat of slime (x -256 .. -128,
// y 128 .. 256) and one of lava (x 128 .. 256, y -256 .. -128), both 128 deep, and the sky
// over its south-west corner (x and y -512 .. -384, z 896 up).
#pragma once

#include "server/test_world_fixture.h"

#include <array>

#include "core/sys.h"
#include "particles/particles.h"
#include "render/render.h"
#include "support/cvar_values.h"

using Vec3 = std::array<float, 3>;

class ParticleTest : public MapTest {
protected:
    static constexpr int kPool = 4096;
    CvarValues cvars;

    void SetUp() override
    {
        MapTest::SetUp();
        kit::MapBuilder map(29);
        map.Room({-512, -512, 0}, {512, 512, 1024});
        map.Box({0, 0, 0}, {256, 256, 640}, kit::Contents::Water);
        map.Box({-256, 128, 0}, {-128, 256, 128}, kit::Contents::Slime);
        map.Box({128, -256, 0}, {256, -128, 128}, kit::Contents::Lava);
        map.Box({-512, -512, 896}, {-384, -384, 1024}, kit::Contents::Sky);
        cl.world_model = LoadMap(map.Build());
        ASSERT_NE(cl.world_model, nullptr);
        R_BuildGlowPool(256);
        R_BuildParticlePool(kPool);
        particle_textures = {};
        cl.time = cl.old_time = 1;
        key_dest = 0;
        Sys_SeedRandom(1);
        cvars.Set(sv_gravity, 800);
        cvars.Set(gl_bounceparticles, 1);
        cvars.Set(gl_particles, 1);
        cvars.Set(gl_particle_limiter, 5);
        for (CvarRecord* var : {&r_autowindx, &r_autowindy, &r_autowindz, &r_autofogfog})
            cvars.Set(*var, 0);
    }

    void TearDown() override
    {
        // The pools lived on this test's heap.
        particle_pool = nullptr, particle_pool_count = 0, free_particles = active_particles = nullptr;
        glow_pool = nullptr, glow_pool_count = 0, glow_free = glow_trails = nullptr;
        for (GlowParticle*& list : glow_lists)
            list = nullptr;
        cl.world_model = nullptr;
        MapTest::TearDown();
    }

    // A record at the point with the kind, opaque and of size 2, living long.
    static Particle* Spawn(const Vec3& at, int kind, const Vec3& velocity = {0, 0, 0})
    {
        Particle* p = R_AllocParticle();
        if (!p)
            return nullptr;
        for (int i = 0; i < 3; i++) {
            p->origin[i] = at[i];
            p->velocity[i] = velocity[i];
        }
        p->kind = kind;
        p->alpha = 255;
        p->size = 2;
        p->die_time = (float)cl.time + 100;
        return p;
    }

    // One client frame of the given length: the clock moves on and the pools move.
    static void Frame(double seconds)
    {
        cl.old_time = cl.time;
        cl.time += seconds;
        R_MoveParticles();
        R_MoveGlowParticles();
    }

    static bool Active(const Particle* p)
    {
        for (const Particle* q = active_particles; q; q = q->next)
            if (q == p)
                return true;
        return false;
    }
    static int ActiveCount()
    {
        int n = 0;
        for (const Particle* q = active_particles; q; q = q->next)
            n++;
        return n;
    }
    static int GlowCount(const GlowParticle* list)
    {
        int n = 0;
        for (; list; list = list->next)
            n++;
        return n;
    }
};
