// The pools and the texture set as the renderer's start-up makes them: the sizes the
// command line and the memory give, the built-in images standing in for missing files, and
// an image file taken where the game has one.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/memory.h"
#include "kit/alias.h"
#include "kit/image.h"
#include "kit/kit.h"
#include "models/scripts.h"
#include "particles/particles.h"
#include "support/console_capture.h"
#include "support/host_fixture.h"

namespace {

// Starts the client with a chosen command line and heap, keeps the console text in log, then
// checks the globals that start-up leaves behind: pool counts, free lists, texture numbers and
// models. A test that needs a running client calls StartWith first and skips itself when it
// returns false, so any file the client should find has to be written under dir before that call.
// TearDown clears the pool pointers and list heads before the base class takes the host down. The
// image test at the end needs no start, because it builds pictures straight into a local buffer.
class ParticleStart : public HostFixture {
protected:
    std::string log;
    // CaptureConsole returns the text, so the result of Start comes out through a variable
    // captured by reference. Each call replaces log, which therefore holds the latest start only.
    bool StartWith(std::vector<std::string> args, int heap_size = 32 << 20)
    {
        bool started = false;
        log = CaptureConsole([&] { started = Start(std::move(args), heap_size); });
        return started;
    }
    void TearDown() override
    {
        // The list heads point at records inside the pools, so they are cleared together with the
        // pool pointers. The counts keep their values.
        particle_pool = nullptr, free_particles = active_particles = nullptr;
        glow_pool = nullptr, glow_free = glow_trails = nullptr;
        HostFixture::TearDown();
    }
};

struct PoolSizes {
    std::vector<std::string> args;
    int main, glow;
    bool told;  // the glow pool's message
};

class PoolSizeStart : public ParticleStart, public testing::WithParamInterface<PoolSizes> {};

TEST_P(PoolSizeStart, TheCommandLineSizesBothPools)
{
    const PoolSizes& c = GetParam();
    if (!StartWith(c.args))
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(particle_pool_count, c.main);
    EXPECT_EQ(glow_pool_count, c.glow);
    // Comparing the two booleans checks both directions: the message must be there when told is
    // true and absent when it is false.
    EXPECT_EQ(log.find("Can't set custom amount of particles.\n") != std::string::npos, c.told) << log;
    // Every record free in pool order.
    EXPECT_EQ(free_particles, &particle_pool[0]);
    EXPECT_EQ(particle_pool[c.main - 1].next, nullptr);
    EXPECT_EQ(active_particles, nullptr);
}

// The names are matched to the rows by index alone, so a new row in Values needs a name at the
// same place here; without one the index would run past the array.
std::string PoolSizeName(const testing::TestParamInfo<PoolSizes>& info)
{
    static const char* const names[] = {"Default", "Hundred", "NineThousand", "GivenLast"};
    return names[info.index];
}

// One option can size the pools differently: 100 gives a main pool of 100 but a glow pool of 512,
// while 9000 is taken by both.
INSTANTIATE_TEST_SUITE_P(Options, PoolSizeStart,
                         testing::Values(PoolSizes{{}, PARTICLE_POOL_DEFAULT, GLOW_POOL_DEFAULT, false},
                                         PoolSizes{{"-particles", "100"}, 100, 512, true},
                                         PoolSizes{{"-particles", "9000"}, 9000, 9000, true},
                                         // Given last, the option reads 0: the default pool.
                                         PoolSizes{{"-particles"}, PARTICLE_POOL_DEFAULT, 512, true}),
                         PoolSizeName);

TEST_F(ParticleStart, TheSmallestHeapStillStartsWithASmallerPool)
{
    if (!StartWith({"-minmemory"}))
        GTEST_SKIP() << "a client needs a display";
    // The option decides the hunk size here, not StartWith's default heap of 32 << 20: 0x550000 is
    // 5570560 bytes.
    EXPECT_EQ(hunk_total, 0x550000);
    EXPECT_GT(particle_pool_count, 1000);
    EXPECT_LT(particle_pool_count, PARTICLE_POOL_DEFAULT);
    // The expected line is built from the actual count, so the message and the pool have to agree.
    EXPECT_NE(log.find("R_InitParticlePool: room for " + std::to_string(particle_pool_count) + " particles\n"),
              std::string::npos)
        << log;
}

TEST_F(ParticleStart, MissingImagesGiveTheBuiltInsInTheirOrder)
{
    if (!StartWith({}))
        GTEST_SKIP() << "a client needs a display";
    const ParticleTextures& t = particle_textures;
    EXPECT_NE(t.particle, 0);
    EXPECT_NE(t.bparticle, t.particle);
    for (int fly : {t.fly0, t.fly1, t.fly2})
        EXPECT_EQ(fly, t.particle);
    EXPECT_NE(t.fglow, 0);
    EXPECT_NE(t.fglow, t.particle);
    for (int fire : t.fcycle)
        EXPECT_EQ(fire, t.fire);
    // New textures take consecutive numbers: the pickers' sets.
    EXPECT_EQ(t.b_smoke1, t.smoke1 + 1);
    // If smoke1 were number 40, the set would be 40 smoke1, 41 b_smoke1, 42 smoke2 and 43
    // b_smoke2. Creating another texture between them would break the run of numbers.
    EXPECT_EQ(t.smoke2, t.smoke1 + 2);
    EXPECT_EQ(t.b_smoke2, t.smoke1 + 3);
    EXPECT_EQ(t.snow2, t.snow + 2);
    EXPECT_EQ(t.rain, t.snow + 3);
    EXPECT_EQ(t.zing4, t.zing1 + 3);
    EXPECT_NE(t.bolt, t.flare);
    // Unlike the particle images, the detail texture and the grass model get no built-in in their
    // place: they stay 0 and null.
    EXPECT_EQ(t.detail, 0);
    EXPECT_EQ(t.grass, nullptr);
    EXPECT_NE(log.find("'particle/fly1' external texture not found"), std::string::npos) << log;
}

TEST_F(ParticleStart, TheGamesFilesAreTakenWhereItHasThem)
{
    // A particle image, the cloud, detail and geometric detail textures, the grass model and a
    // texture script with a grass model of its own.
    const kit::Bytes tga = kit::MakeTga(8, 8, kit::Bytes(8 * 8 * 4, 200));
    // Of the fly images only fly1 is written, so fly0 must still fall back to the plain particle
    // below.
    for (const char* path : {"textures/particle/fly1.tga", "textures/clouds.tga", "textures/corvalen_geodetail.tga"})
        ASSERT_TRUE(kit::WriteFile(dir / ("vy1/" + std::string(path)), tga));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/textures/detail.pcx", kit::MakePcx(8, 8, kit::Bytes(64, 5), kit::Bytes(768, 9))));
    const kit::Bytes mdl = kit::BuildMdl(kit::OneTriangleMdl());
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/textures/grass.mdl", mdl));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/progs/lawn.mdl", mdl));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/scripts/textures.txt", std::string("lawn { grass progs/lawn.mdl 3 }\n")));
    if (!StartWith({}))
        GTEST_SKIP() << "a client needs a display";
    const ParticleTextures& t = particle_textures;
    EXPECT_NE(t.fly1, t.particle);
    EXPECT_EQ(t.fly0, t.particle);
    EXPECT_NE(t.cloud, 0);
    EXPECT_NE(t.detail, 0);  // the layers of func_glass and the geometric detail bind it
    EXPECT_NE(t.geodetail, 0);
    ASSERT_NE(t.grass, nullptr);
    EXPECT_EQ(t.grass->effect, 24);  // the grass effect of the model effects
    // The single script in the file lands at index 1, not 0.
    ASSERT_NE(texture_scripts[1].grass_model, nullptr);
    EXPECT_EQ(texture_scripts[1].grass_model->effect, 24);
}

TEST(ParticleImages, EachBuiltInHasItsShape)
{
    struct Case {
        ParticleImage image;
        int peak;   // the largest alpha
        bool edge;  // alpha reaches the image's edge
    };
    const Case cases[] = {
        {PIMG_SOFT_DOT, 255, false}, {PIMG_SMOKE1, 203, false}, {PIMG_SMOKE4, 203, false},
        {PIMG_BLOOD, 165, false},    {PIMG_BUBBLE, 246, false}, {PIMG_SNOWFLAKE, 254, false},
        {PIMG_STREAK, 130, true},    {PIMG_GLOW, 223, false},   {PIMG_CURRENCY, 255, false},
        {PIMG_FLAME, 239, false},    {PIMG_RING, 255, false},
    };
    uint8_t rgba[PARTICLE_IMAGE_SIZE * PARTICLE_IMAGE_SIZE * 4];
    for (const Case& c : cases) {
        R_BuildParticleImage(c.image, rgba);
        // Here edge is the largest alpha found on the outermost rows and columns, and any value
        // above 0 counts as reaching the edge.
        int peak = 0, edge = 0;
        for (int y = 0; y < PARTICLE_IMAGE_SIZE; y++)
            for (int x = 0; x < PARTICLE_IMAGE_SIZE; x++) {
                const uint8_t* p = rgba + (y * PARTICLE_IMAGE_SIZE + x) * 4;
                // The bitwise and is 255 only if all three colour bytes are 255: each image is
                // pure white and its shape lies in the alpha alone.
                EXPECT_EQ(p[0] & p[1] & p[2], 255);
                peak = std::max(peak, (int)p[3]);
                if (x == 0 || y == 0 || x == PARTICLE_IMAGE_SIZE - 1 || y == PARTICLE_IMAGE_SIZE - 1)
                    edge = std::max(edge, (int)p[3]);
            }
        EXPECT_EQ(peak, c.peak) << c.image;
        EXPECT_EQ(edge > 0, c.edge) << c.image;
    }
    // The focus spot is brightest near the top.
    R_BuildParticleImage(PIMG_FOCUS, rgba);
    auto alpha = [&](int x, int y) { return rgba[(y * PARTICLE_IMAGE_SIZE + x) * 4 + 3]; };
    // Both samples lie in column 16, so only the height differs; row 8 is nearer the top than row
    // 24.
    EXPECT_GT(alpha(16, 8), alpha(16, 24));
    EXPECT_GT(alpha(16, 8), 100);
}

}  // namespace
