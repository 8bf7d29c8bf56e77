// Weather from the sky faces: the sample's second room opens to a rain sky, and as the
// scene is drawn its faces drop rain into the room below them.
#include "view3d_setup.h"

#include "core/sys.h"
#include "kit/sample_map.h"
#include "particles/particles.h"

namespace {

TEST_F(View3D, TheSamplesRainSkyDropsRainIntoTheRoom)
{
    LoadWorld(kit::SampleMap(), "start");
    Sys_SeedRandom(5);
    cl.time = cl.old_time = 1;
    // West of the opening (x 640 .. 960, y -192 .. 192, at 256 up), looking east and a little
    // up across the room under it: raindrops fall from every corner of the opening's faces.
    SetView({560, 0, 60}, 0, -25);
    for (int frame = 0; frame < 40; frame++) {
        cl.old_time = cl.time;
        cl.time += 0.02;
        Render();
    }
    int drops = 0, near_the_opening = 0, falling = 0;
    for (const Particle* p = active_particles; p; p = p->next) {
        if (p->kind != 0x40)
            continue;
        drops++;
        near_the_opening += p->origin[0] > 640 - 64 && p->origin[0] < 960 + 64 && p->origin[1] > -192 - 64 &&
                            p->origin[1] < 192 + 64 && p->origin[2] < 256 + 64;
        falling += p->velocity[2] < -10;
    }
    EXPECT_GT(drops, 10);
    EXPECT_EQ(near_the_opening, drops);
    EXPECT_EQ(falling, drops);
    // Rain that reaches the floor splashes there.
    for (int frame = 0; frame < 20; frame++) {
        cl.old_time = cl.time;
        cl.time += 0.02;
        Render();
    }
    int splashes = 0;
    for (const Particle* p = active_particles; p; p = p->next)
        splashes += p->kind == 0x10000 && p->red == 120 && p->green == 150 && p->blue == 130;
    EXPECT_GT(splashes, 0);
}

}  // namespace
