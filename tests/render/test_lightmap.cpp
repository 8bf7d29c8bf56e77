// Lightmaps without a window: placing blocks in the pages, building a face's texels from its
// samples, styles and dynamic lights, and when a face is rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "models/model.h"
#include "render/render.h"
#include "support/host_error.h"

namespace {

class Lightmaps : public testing::Test {
protected:
    Model world = {};
    std::vector<uint8_t> samples;
    BrushPlane plane = {{1, 0, 0}, 0, 0, 0, {}};
    BrushTexinfo texinfo = {};
    BrushTexture texture = {};

    void SetUp() override
    {
        for (LightmapPage& page : lightmap_pages)
            memset(page.skyline, 0, sizeof page.skyline);
        cl = {};
        memset(cl_dlights, 0, sizeof cl_dlights);
        r_frame.frame_count = 10;
        r_frame.current_entity = nullptr;
        r_dynamic.value = 1;
        mod_tenebrae.value = 0;
        cl.world_model = &world;
    }
    void TearDown() override { cl.world_model = nullptr; }

    // A face of 1 x 1 texels (or more) on the plane x = 0, its samples given per style.
    BrushSurface Face(const std::vector<uint8_t>& light, std::vector<uint8_t> styles = {0},
                      int extent_s = 0, int extent_t = 0)
    {
        samples = light;
        world.lightdata = samples.data();
        BrushSurface s = {};
        s.plane = &plane;
        // s along y, t along z, one texel per unit.
        texinfo.vecs[0][1] = 1;
        texinfo.vecs[1][2] = 1;
        texinfo.texture = &texture;
        s.texinfo = &texinfo;
        s.extents[0] = (int16_t)extent_s;
        s.extents[1] = (int16_t)extent_t;
        memset(s.styles, 255, 4);
        for (size_t i = 0; i < styles.size(); i++)
            s.styles[i] = styles[i];
        s.light = samples.data();
        return s;
    }

    static std::vector<uint8_t> Build(BrushSurface* s, int texels = 1)
    {
        std::vector<uint8_t> out((size_t)texels * 4);
        R_BuildSurfaceLightmap(s, out.data(), texels * 4);
        return out;
    }
};

TEST_F(Lightmaps, BlocksFillThePageFromTheTopLeft)
{
    struct Step {
        int width, height;
        int page, s, t;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first block, then one beside it", {{16, 16, 0, 0, 0}, {16, 16, 0, 16, 0}}},
        {"the lowest place wins", {{16, 32, 0, 0, 0}, {16, 16, 0, 16, 0}, {16, 8, 0, 32, 0}}},
        {"of equal heights the first column", {{64, 16, 0, 0, 0}, {64, 16, 0, 64, 0}, {16, 16, 0, 0, 16}}},
        {"width 127 takes columns 0 to 126", {{127, 4, 0, 0, 0}, {1, 4, 0, 127, 0}, {2, 4, 0, 0, 4}}},
        {"a block as wide as the page fits an empty page", {{128, 10, 0, 0, 0}, {128, 118, 0, 0, 10}}},
        {"a full page sends the next block to the next page", {{128, 128, 0, 0, 0}, {8, 8, 1, 0, 0}}},
        {"a block too tall for what is left of a page", {{64, 100, 0, 0, 0}, {64, 100, 0, 64, 0}, {64, 40, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (LightmapPage& page : lightmap_pages)
            memset(page.skyline, 0, sizeof page.skyline);
        for (const Step& step : c.steps) {
            int s = -1, t = -1;
            EXPECT_EQ(AllocBlock(step.width, step.height, &s, &t), step.page);
            EXPECT_EQ(s, step.s);
            EXPECT_EQ(t, step.t);
        }
    }
}

TEST_F(Lightmaps, ABlockThatCannotBePlacedIsAGameError)
{
    int s, t;
    EXPECT_EQ(HostErrorOf([&] { AllocBlock(129, 4, &s, &t); }),
              "AllocBlock: full, 512 unable to find room for 129 by 4 lightmap");
    EXPECT_EQ(HostErrorOf([&] { AllocBlock(4, 129, &s, &t); }),
              "AllocBlock: full, 512 unable to find room for 4 by 129 lightmap");
    for (LightmapPage& page : lightmap_pages)
        for (int& column : page.skyline)
            column = 127;
    EXPECT_EQ(HostErrorOf([&] { AllocBlock(1, 2, &s, &t); }),
              "AllocBlock: full, 512 unable to find room for 1 by 2 lightmap");
    EXPECT_EQ(AllocBlock(1, 1, &s, &t), 0);
}

TEST_F(Lightmaps, ATexelIsTheStyleTimesTheSampleOverOneTwentyEight)
{
    struct Case {
        int style_value, sample, texel;
    };
    const Case cases[] = {
        {3, 255, 5},        // style 'a' with the default base light
        {303, 107, 253},    // style 'm'
        {128, 255, 255},    // 255 x 128
        {32639, 1, 254},    // 255 x 128 - 1
        {32640, 1, 255},
        {70000, 1, 255},    // far above
        {-5, 10, 255},      // a negative sum read unsigned is past the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style_value);
        r_light_style_values[0] = c.style_value;
        BrushSurface s = Face({(uint8_t)c.sample, (uint8_t)c.sample, (uint8_t)c.sample});
        const std::vector<uint8_t> out = Build(&s);
        EXPECT_EQ(out, (std::vector<uint8_t>{(uint8_t)c.texel, (uint8_t)c.texel, (uint8_t)c.texel, 255}));
        EXPECT_EQ(s.cached_styles[0], c.style_value);
    }
}

TEST_F(Lightmaps, StylesAddUpInTheirBlocks)
{
    r_light_style_values[1] = 128;
    r_light_style_values[7] = 64;
    // Two texels (extent 16 along s); style 1's block first, then style 7's.
    BrushSurface s = Face({10, 20, 30, 40, 50, 60, 100, 100, 100, 2, 2, 2}, {1, 7}, 16, 0);
    const std::vector<uint8_t> out = Build(&s, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{10 + 50, 20 + 50, 30 + 50, 255, 40 + 1, 50 + 1, 60 + 1, 255}));
}

TEST_F(Lightmaps, WithoutLightDataFacesAreFullyLit)
{
    BrushSurface s = Face({1, 1, 1});
    world.lightdata = nullptr;
    EXPECT_EQ(Build(&s), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Dark but for the dynamic lights with mod_tenebrae.
    mod_tenebrae.value = 1;
    EXPECT_EQ(Build(&s), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_F(Lightmaps, OnlyLiveLightsOfAMarkedBitAddLight)
{
    r_light_style_values[0] = 0;
    cl.time = 5;
    BrushSurface s = Face({0, 0, 0});
    s.dlight_frame = r_frame.frame_count;
    s.dlight_bits = 1 << 5;
    // Slot 5 at the face but dead; slot 37 (the same bit) alive but far away.
    DynamicLight& dead = cl_dlights[5];
    dead.origin[0] = 10;
    dead.radius = 200;
    dead.die_time = 4;
    dead.colour[0] = dead.colour[1] = dead.colour[2] = 1;
    DynamicLight& far = cl_dlights[37];
    far.origin[0] = 1000;
    far.radius = 200;
    far.die_time = 6;
    far.colour[0] = far.colour[1] = far.colour[2] = 1;
    EXPECT_EQ(Build(&s), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(s.cached_dlight, 1);

    // Alive, the light at the face lights it: (rad - d) x 4 x 256 = (190 - 0) x 1024 >> 7.
    dead.die_time = 6;
    EXPECT_EQ(Build(&s), (std::vector<uint8_t>{255, 255, 255, 255}));
    dead.radius = 10.5f;  // rad 0.5: 512 >> 7 = 4
    EXPECT_EQ(Build(&s), (std::vector<uint8_t>{4, 4, 4, 255}));
}

TEST_F(Lightmaps, AFaceIsRebuiltForAStyleChangeEvenWithDynamicLightOff)
{
    BrushSurface s = Face({100, 100, 100});
    r_light_style_values[0] = 256;
    lightmap_pages[0].modified = 0;
    Build(&s);
    auto rebuilt = [&] {
        lightmap_pages[0].modified = 0;
        R_UpdateSurfaceLightmap(&s);
        return lightmap_pages[0].modified;
    };
    EXPECT_EQ(rebuilt(), 0);  // nothing changed
    r_light_style_values[0] = 128;
    EXPECT_EQ(rebuilt(), 1);  // the style changed
    EXPECT_EQ(rebuilt(), 0);

    // A light touched it: rebuilt now, and once more after it has gone.
    s.dlight_frame = r_frame.frame_count;
    s.dlight_bits = 1;
    EXPECT_EQ(rebuilt(), 1);
    EXPECT_EQ(s.cached_dlight, 1);
    r_frame.frame_count++;
    EXPECT_EQ(rebuilt(), 1);
    EXPECT_EQ(s.cached_dlight, 0);
    EXPECT_EQ(rebuilt(), 0);

    // With r_dynamic 0 a light changes nothing, a style change still rebuilds, without the light.
    r_dynamic.value = 0;
    s.dlight_frame = r_frame.frame_count;
    EXPECT_EQ(rebuilt(), 0);
    r_light_style_values[0] = 200;
    EXPECT_EQ(rebuilt(), 1);
    EXPECT_EQ(s.cached_dlight, 0);
}

TEST_F(Lightmaps, TheDirtyRectangleGrowsToCoverEveryRebuiltFace)
{
    LightmapPage& page = lightmap_pages[0];
    page.dirty[0] = page.dirty[1] = LIGHTMAP_SIZE;
    page.dirty[2] = page.dirty[3] = 0;
    BrushSurface a = Face(std::vector<uint8_t>(10 * 5 * 3, 1), {0}, 16 * 9, 16 * 4);  // 10 x 5 texels
    a.lightmap_s = 0, a.lightmap_t = 40;
    a.cached_styles[0] = -1;
    r_light_style_values[0] = 256;
    R_UpdateSurfaceLightmap(&a);
    EXPECT_EQ(std::vector<int>(page.dirty, page.dirty + 4), (std::vector<int>{0, 40, 10, 5}));
    BrushSurface b = Face(std::vector<uint8_t>(5 * 5 * 3, 1), {0}, 16 * 4, 16 * 4);  // 5 x 5 texels
    b.lightmap_s = 20, b.lightmap_t = 10;
    b.cached_styles[0] = -1;
    R_UpdateSurfaceLightmap(&b);
    // Rows 10 up to the bottom of the lower face (44).
    EXPECT_EQ(std::vector<int>(page.dirty, page.dirty + 4), (std::vector<int>{0, 10, 25, 35}));
}

}  // namespace

namespace {

TEST_F(Lightmaps, AFaceLargerThanAPageIsNotBuilt)
{
    // 256 x 2 texels: a face the new map could not place (its model was not in the list).
    BrushSurface s = Face(std::vector<uint8_t>(256 * 2 * 3, 9), {0}, 255 * 16, 16);
    s.cached_styles[0] = -1;
    r_light_style_values[0] = 256;
    memset(lightmap_pages[0].pixels, 0, sizeof lightmap_pages[0].pixels);
    R_UpdateSurfaceLightmap(&s);
    for (uint8_t byte : lightmap_pages[0].pixels)
        ASSERT_EQ(byte, 0);
}

}  // namespace
