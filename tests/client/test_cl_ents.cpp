// Relinking: the interpolation fraction and the client time, entities placed between their
// updates or snapped across a jump, the visible entity list, and the effect words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "render/render.h"
#include "server/server.h"

namespace {

// Checks how CL_UpdateEntityPositions relinks entities and how CL_EntityEffects turns effect words
// into motion and lights, by filling the client's global state by hand and reading it back. The
// fixture resets those globals before a test; Between then sets the two message times and the
// client time, and Moving stamps an entity with the newest message time. That order matters,
// because an entity whose stamp is not the newest time counts as gone. Lights are found again
// through the entity number they were made with.
class RelinkTest : public testing::Test {
protected:
    Model model = {};
    uint8_t colour_map[64 * 256 + 1] = {};

    // The client state, entities, lights and cvars are globals that outlive a test, so whatever a
    // relink reads is put back here.
    void SetUp() override
    {
        cl = ClientState{};
        memset(cl_entities, 0, sizeof cl_entities);
        memset(cl_dlights, 0, sizeof cl_dlights);
        // An active local server turns interpolation off, which would make the placement tests see
        // the newest position instead of the one between.
        server_state.active = 0;
        client_session = ClientSession{};
        cl_nolerp.value = 0;
        chase_active.value = 0;
        r_bobbing.value = 1;
        key_dest = 0;
        Vec_InitConstants();
        // A fixed seed makes the random light radii and the flicker of code 27 the same in every
        // run.
        Sys_SeedRandom(1);
        model.type = MOD_ALIAS;
        strcpy(model.name, "progs/thing.mdl");
    }

    // An entity of the latest update moving from `from` to `to`.
    ClientEntity* Moving(int n, const float (&from)[3], const float (&to)[3])
    {
        if (n >= cl.entity_count)
            cl.entity_count = n + 1;
        // The slot is not cleared, so a second call for the same number keeps the origin, trail
        // points and smoothing of the earlier relinks. The tests use this to see what a jump
        // resets.
        ClientEntity* e = &cl_entities[n];
        e->model = &model;
        e->message_time = cl.message_times[0];
        // Index 0 is the newest update and index 1 the one before it, so the two arguments are
        // stored in reverse.
        for (int i = 0; i < 3; i++) {
            e->message_origins[1][i] = from[i];
            e->message_origins[0][i] = to[i];
        }
        return e;
    }
    // Message times 0.1 s apart with the client time a fraction f between them.
    static void Between(double f)
    {
        cl.message_times[1] = 10.0;
        cl.message_times[0] = 10.1;
        cl.time = cl.old_time = 10.0 + 0.1 * f;
    }
    // Returns null when no light has the key. A cleared slot has key 0, so the search means
    // something for nonzero keys alone; it does not look at the die time either.
    static const DynamicLight* LightOf(int key)
    {
        for (const DynamicLight& l : cl_dlights)
            if (l.key == key)
                return &l;
        return nullptr;
    }
};

TEST_F(RelinkTest, InterpolationFractionAndClientTime)
{
    struct Case {
        const char* name;
        double newest, previous, time;
        float fraction;
        double time_after, previous_after;
    };
    // In the 0.5 s gap the older time is moved up to 10.4, so 10.45 gives (10.45 - 10.4) / 0.1 =
    // 0.5. A client time 0.0005 s outside the interval is tolerated and just clamps the fraction,
    // while 0.01 s outside also moves the clock.
    const Case cases[] = {
        {"between", 10.1, 10.0, 10.025, 0.25f, 10.025, 10.0},
        {"no interval", 10.0, 10.0, 9.5, 1, 10.0, 10.0},
        {"a gap of 0.5 s is 0.1 s", 10.5, 10.0, 10.45, 0.5f, 10.45, 10.4},
        {"just before", 10.1, 10.0, 9.9995, 0, 9.9995, 10.0},
        {"well before: pulled to the older", 10.1, 10.0, 9.99, 0, 10.0, 10.0},
        {"just after", 10.1, 10.0, 10.1005, 1, 10.1005, 10.0},
        {"well after: pulled to the newer", 10.1, 10.0, 10.2, 1, 10.1, 10.0},
    };
    for (const Case& c : cases) {
        cl.message_times[0] = c.newest;
        cl.message_times[1] = c.previous;
        cl.time = c.time;
        cl.old_time = 9.0;
        cl.frame_time = 0.5;
        EXPECT_NEAR(CL_LerpFraction(), c.fraction, 1e-4) << c.name;
        EXPECT_NEAR(cl.time, c.time_after, 1e-9) << c.name;
        EXPECT_NEAR(cl.message_times[1], c.previous_after, 1e-9) << c.name;
        // When the clock is pulled, the frame time is recomputed from the old time: pulled to 10.0
        // with an old time of 9.0 it becomes 1.0. Otherwise the 0.5 set above must survive.
        const bool pulled = c.time_after != c.time;
        EXPECT_NEAR(cl.frame_time, pulled ? c.time_after - 9.0 : 0.5, 1e-9) << c.name;
    }

    // Without interpolation (cl_nolerp, a timedemo, a local server) the newest time holds.
    for (int way = 0; way < 3; way++) {
        cl_nolerp.value = way == 0;
        client_session.timedemo = way == 1;
        server_state.active = way == 2;
        cl.message_times[0] = 10.1;
        cl.message_times[1] = 10.0;
        cl.time = 10.05;
        EXPECT_EQ(CL_LerpFraction(), 1) << way;
        EXPECT_EQ(cl.time, 10.1) << way;
    }
}

TEST_F(RelinkTest, EntitiesMoveBetweenTheirUpdates)
{
    Between(0.5);
    ClientEntity* e = Moving(2, {0, 0, 0}, {10, -20, 4});
    // The short way from 350 to 10 is +20, so halfway is 350 + 10 = 360. Plain interpolation would
    // give 180 and spin the entity backwards.
    e->message_angles[1][1] = 350;
    e->message_angles[0][1] = 10;  // 20 degrees on, across the wrap
    e->translate_start_time = 3;
    CL_UpdateEntityPositions();
    EXPECT_NEAR(e->origin[0], 5, 1e-4);
    EXPECT_NEAR(e->origin[1], -10, 1e-4);
    EXPECT_NEAR(e->angles[1], 360, 1e-3);
    EXPECT_EQ(e->translate_start_time, 3) << "the renderer's smoothing goes on";

    // A jump of more than 100 units along an axis is placed at once.
    e = Moving(2, {0, 0, 0}, {0, 150, 0});
    CL_UpdateEntityPositions();
    EXPECT_EQ(e->origin[1], 150);
    EXPECT_EQ(e->translate_start_time, 0);
    e = Moving(2, {0, 0, 0}, {-100, 0, 0});
    CL_UpdateEntityPositions();
    EXPECT_NEAR(e->origin[0], -50, 1e-4) << "100 itself is no jump";

    // Placed without interpolation when asked, and only that frame.
    e = Moving(2, {0, 0, 0}, {40, 0, 0});
    // The move of 40 is below the jump limit, so without the flag the origin would be 20 and the
    // pitch 15. The relink clears the flag, and the trail point takes the -50 where the entity
    // stood before.
    e->force_link = 1;
    e->message_angles[0][0] = 30;
    CL_UpdateEntityPositions();
    EXPECT_EQ(e->origin[0], 40);
    EXPECT_EQ(e->angles[0], 30);
    EXPECT_EQ(e->force_link, 0);
    // The trail points follow the relinks.
    EXPECT_EQ(e->trail_origin[0], -50);

    // The player's velocity is interpolated too.
    cl.message_velocity[1][0] = 100;
    cl.message_velocity[0][0] = 200;
    CL_UpdateEntityPositions();
    EXPECT_NEAR(cl.velocity[0], 150, 1e-3);
}

TEST_F(RelinkTest, WhatIsDrawn)
{
    Between(1);
    cl.view_entity = 1;
    ClientEntity* player = Moving(1, {0, 0, 0}, {0, 0, 0});
    ClientEntity* plain = Moving(2, {0, 0, 0}, {0, 0, 0});
    ClientEntity* hidden = Moving(3, {0, 0, 0}, {0, 0, 0});
    // The glow fields give this entity a light to show that it was processed, although it stays
    // out of the visible list.
    hidden->effect_code = 20;
    hidden->glow_size = 80;
    hidden->glow_colour[0] = 0.5f;
    ClientEntity* gone = Moving(4, {0, 0, 0}, {0, 0, 0});
    // Stamped with the previous message, the entity missed the newest one. The relink must drop
    // its model and clear its shade colour so that a later user of the slot starts fresh.
    gone->message_time = cl.message_times[1];
    gone->shade_colour[0] = 9;
    cl.entity_count = 6;  // entity 5 has no model

    CL_UpdateEntityPositions();
    ASSERT_EQ(cl_visible_entities.count, 1);
    EXPECT_EQ(cl_visible_entities.entities[0], plain);
    // Code 20 is relinked (its light shines) but not drawn.
    const DynamicLight* light = LightOf(3);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->radius, 80);
    EXPECT_EQ(light->colour[0], 0.5f);
    EXPECT_NEAR(light->die_time, cl.time + 0.01, 1e-4);
    // Not in the latest update: gone, its smoothing forgotten.
    EXPECT_EQ(gone->model, nullptr);
    EXPECT_EQ(gone->shade_colour[0], 0);

    // The chase camera shows the player.
    chase_active.value = 1;
    // The list is rebuilt on each relink. The player now comes first because its slot, 1, precedes
    // slot 2.
    CL_UpdateEntityPositions();
    ASSERT_EQ(cl_visible_entities.count, 2);
    EXPECT_EQ(cl_visible_entities.entities[0], player);
}

TEST_F(RelinkTest, EffectCodesMoveTheEntity)
{
    cl.time = 1.234;
    // The time 1.234 gives an angle of about 123.4 and a bob of about -0.92. Code 5 then raises
    // the entity by about 0.4, code 12 by 9.6 and code 13 by 4.6.
    const float p = Angle_Mod((float)(cl.time * 100));
    const float bob = sinf(p / 90 * (float)M_PI);
    struct Case {
        int code;
        float pitch, yaw, roll, z, shade;
    };
    const Case cases[] = {
        {1, 0, p, 0, 0, 0},   {2, 0, 0, p, 0, 0},           {3, p, 0, 0, 0, 0},
        {4, p, p, p, 0, 0},   {5, 0, 0, 0, 5 * bob + 5, 0}, {12, 0, 0, 0, 10 - (5 * bob + 5), 0},
        {13, 0, 0, 0, 5 - (5 * bob + 5), 0},                 {29, 0, 0, 0, 0, 255},
        {30, 0, 0, 0, 0, -255},
    };
    for (const Case& c : cases) {
        // Starting from zero makes the resulting angles, origin and shade equal to what the code
        // itself contributes.
        ClientEntity e = {};
        CL_EntityEffects(0, 0, c.code, 0, &e, 2);
        EXPECT_FLOAT_EQ(e.angles[0], c.pitch) << c.code;
        EXPECT_FLOAT_EQ(e.angles[1], c.yaw) << c.code;
        EXPECT_FLOAT_EQ(e.angles[2], c.roll) << c.code;
        EXPECT_FLOAT_EQ(e.origin[2], c.z) << c.code;
        EXPECT_FLOAT_EQ(e.shade_colour[1], c.shade) << c.code;
    }
    ClientEntity bobbing = {};
    // Bit 0x80 of the second word bobs by 3 units instead of 5, here to about 0.24.
    CL_EntityEffects(0, 0x80, 0, 0, &bobbing, 2);
    EXPECT_FLOAT_EQ(bobbing.origin[2], 3 * bob + 3);
    ClientEntity rotating = {};
    CL_EntityEffects(0, 0, 0, 0x8, &rotating, 2);
    EXPECT_FLOAT_EQ(rotating.angles[1], p);
    EXPECT_FLOAT_EQ(rotating.origin[2], 5 * bob + 5);

    // Paused, or with the keys away from the game, nothing happens.
    for (int way = 0; way < 2; way++) {
        cl.paused = way == 0;
        key_dest = way == 1;
        ClientEntity e = {};
        CL_EntityEffects(0x8, 0x80, 4, 0x8, &e, 2);
        EXPECT_EQ(e.angles[1], 0);
        EXPECT_EQ(e.origin[2], 0);
        EXPECT_EQ(LightOf(2), nullptr);
    }
}

TEST_F(RelinkTest, EffectLights)
{
    cl.time = 5;
    ClientEntity e = {};
    e.origin[0] = 1;
    CL_EntityEffects(0x4, 0, 0, 0, &e, 7);
    const DynamicLight* light = LightOf(7);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin[2], 16);
    EXPECT_EQ(light->radius, 300);
    EXPECT_FLOAT_EQ(light->die_time, 5.001f);
    EXPECT_FLOAT_EQ(light->colour[1], 0.7f);

    // The radius is random, hence a range over 20 calls. The entity's light had radius 300 before
    // the loop, so the upper bound also shows that the new light replaces the one with the same
    // key.
    for (int i = 0; i < 20; i++) {
        CL_EntityEffects(0x8, 0, 0, 0, &e, 7);
        light = LightOf(7);
        EXPECT_GE(light->radius, 230);
        EXPECT_LE(light->radius, 261);
        EXPECT_EQ(light->colour[0], 1);
    }

    // A rocket's light sits where it was a relink ago.
    e.trail_origin_old[0] = -40;
    CL_EntityEffects(0, 0, 0, 0x1, &e, 8);
    light = LightOf(8);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin[0], -40);
    EXPECT_EQ(light->radius, 150);
}

// Code 27 gives its light in some frames; in the others it skips the model's effects too.
TEST_F(RelinkTest, FlickeringCodeSkipsTheModelEffects)
{
    cl.time = 2;
    int lit = 0, dark = 0;
    for (int i = 0; i < 64; i++) {
        // A light left from the previous pass would still be found by its key and make a dark
        // frame look lit.
        memset(cl_dlights, 0, sizeof cl_dlights);
        ClientEntity e = {};
        // The rotation of model flag 0x8 would set the yaw to 200 at this time, so a yaw still at
        // -1 shows that the model's effects were skipped.
        e.angles[1] = -1;
        CL_EntityEffects(0, 0, 27, 0x8, &e, 3);
        const bool light = LightOf(3) != nullptr;
        EXPECT_EQ(light, e.angles[1] != -1) << "frame " << i;
        (light ? lit : dark)++;
    }
    EXPECT_GT(lit, 10);
    EXPECT_GT(dark, 10);
}

}  // namespace
