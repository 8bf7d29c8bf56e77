// Light styles, the marks dynamic lights leave on faces, and the light sampled under a point.
#include "view3d_setup.h"

namespace {

class LightStyles : public testing::Test {
protected:
    void SetUp() override
    {
        cl = {};
        memset(cl_lightstyles, 0, sizeof cl_lightstyles);
        r_baselight.value = 3;
    }
    static void Pattern(int style, const char* text)
    {
        cl_lightstyles[style].length = (int)strlen(text);
        memcpy(cl_lightstyles[style].pattern, text, strlen(text));
    }
};

TEST_F(LightStyles, PatternsAdvanceTenLettersASecond)
{
    Pattern(0, "az");
    Pattern(1, "m");
    struct Case {
        double time;
        int style0;
    };
    for (const Case& c : {Case{0, 3}, Case{0.05, 3}, Case{0.1, 628}, Case{0.19, 628}, Case{0.2, 3}, Case{12.44, 3}}) {
        SCOPED_TRACE(c.time);
        cl.time = c.time;
        R_AnimateLightStyles();
        EXPECT_EQ(r_light_style_values[0], c.style0);
        EXPECT_EQ(r_light_style_values[1], 303);
        EXPECT_EQ(r_light_style_values[2], 256);  // no pattern
    }
    // The base light moves every letter.
    r_baselight.value = 10;
    R_AnimateLightStyles();
    EXPECT_EQ(r_light_style_values[1], 310);
}

TEST_F(LightStyles, LettersOutsideTheRangeCountAsItsEnds)
{
    const char* patterns[] = {"\x80", "A", "`", "{", "\x7f"};
    const int values[] = {3, 3, 3, 628, 628};
    for (int i = 0; i < 5; i++)
        Pattern(i, patterns[i]);
    cl.time = 3;
    R_AnimateLightStyles();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(r_light_style_values[i], values[i]) << i;
}

TEST_F(LightStyles, StyleTwoFiftyFiveIsNotAnimated)
{
    r_light_style_values[255] = 264;
    cl.time = -50;  // a clock before its start reads as its start
    Pattern(254, "bc");
    R_AnimateLightStyles();
    EXPECT_EQ(r_light_style_values[254], 28);
    EXPECT_EQ(r_light_style_values[255], 264);
}

class Light : public View3D {
protected:
    Model* world = nullptr;

    // The coloured room with a block of 64 x 64 x 64 standing on the floor east of the middle.
    void SetUp() override
    {
        View3D::SetUp();
        if (IsSkipped())
            return;
        kit::MapBuilder map = ColouredRoom(29, 64);
        map.Box({0, -32, 0}, {64, 32, 64}, kit::Contents::Solid, "floor");
        world = LoadWorld(map.Build());
    }

    // Marks the visible set from a point as the scene pass does.
    void SeeFrom(const std::array<float, 3>& eye)
    {
        r_frame.view_leaf = Mod_PointInLeaf(eye.data(), world);
        r_frame.old_view_leaf = nullptr;
        R_MarkVisibleLeaves();
        r_frame.frame_count++;
    }

    // The face on the plane z = height looking up.
    BrushSurface* TopFace(float height)
    {
        for (int i = 0; i < world->numsurfaces; i++) {
            BrushSurface* s = &world->surfaces[i];
            if (s->plane->type == 2 && s->plane->dist == height && !(s->flags & SURFACE_BACK_SIDE))
                return s;
        }
        return nullptr;
    }
    bool Marked(const BrushSurface* s, int bit) const
    {
        return s->dlight_frame == r_frame.frame_count && (s->dlight_bits & bit);
    }
};

TEST_F(Light, AFaceJustBehindALightIsStillMarked)
{
    SeeFrom({-100, 0, 128});
    BrushSurface* top = TopFace(64);
    ASSERT_NE(top, nullptr);
    DynamicLight light = {};
    light.radius = 100;
    light.die_time = 10;
    struct Case {
        float z;
        bool marked;
    };
    for (const Case& c : {Case{64.5f, true}, Case{63.8f, true}, Case{63.7f, false}}) {
        SCOPED_TRACE(c.z);
        r_frame.frame_count++;
        light.origin[0] = 100, light.origin[1] = 0, light.origin[2] = c.z;
        R_MarkLightThroughVis(&light, 4, world);
        EXPECT_EQ(Marked(top, 4), c.marked);
    }
    // Out of reach: twice the radius beyond the face's texture range.
    r_frame.frame_count++;
    light.origin[0] = 64 + 16 + 201, light.origin[2] = 65;
    R_MarkLightThroughVis(&light, 4, world);
    EXPECT_FALSE(Marked(top, 4));
}

TEST_F(Light, SlotsThirtyTwoApartShareTheirBit)
{
    SeeFrom({-100, 0, 128});
    memset(cl_dlights, 0, sizeof cl_dlights);
    cl.time = 1;
    DynamicLight& light = cl_dlights[37];
    light.origin[0] = 32, light.origin[1] = 0, light.origin[2] = 100;
    light.radius = 100;
    light.die_time = 2;
    R_MarkDynamicLights();
    BrushSurface* top = TopFace(64);
    EXPECT_EQ(top->dlight_bits, 1 << 5);
    EXPECT_EQ(top->dlight_frame, r_frame.frame_count);
    // A dead light marks nothing.
    r_frame.frame_count++;
    light.die_time = 0.5f;
    R_MarkDynamicLights();
    EXPECT_FALSE(Marked(top, 1 << 5));
}

TEST_F(Light, ALightInASolidLeafMarksThroughTheTree)
{
    // Inside the block: its leaf is the solid outside leaf, which has no visibility row.
    SeeFrom({-100, 0, 128});
    DynamicLight light = {};
    light.origin[0] = 32, light.origin[1] = 0, light.origin[2] = 60;
    light.radius = 50;
    light.die_time = 10;
    R_MarkLightThroughVis(&light, 2, world);
    EXPECT_TRUE(Marked(TopFace(64), 2));
}

TEST_F(Light, SamplingReadsTheFloorBeneath)
{
    Cvar_Set("r_ambient", "32");
    for (int& v : r_light_style_values)
        v = 256;
    // Samples of 64 at style 256 (scale 1) over the ambient light.
    const float above_floor[3] = {-100, 50, 40};
    EXPECT_EQ(R_SampleLightColour(above_floor), 96);
    EXPECT_EQ(r_light_colour[0], 96);
    EXPECT_EQ(r_light_spot[2], 0);  // the floor's plane
    ASSERT_NE(r_light_plane, nullptr);
    EXPECT_EQ(r_light_plane->dist, 0);
    // On the block: its top face.
    const float above_block[3] = {32, 0, 100};
    EXPECT_EQ(R_SampleLightColour(above_block), 96);
    EXPECT_EQ(r_light_spot[2], 64);
    // Half the style: half the samples.
    for (int& v : r_light_style_values)
        v = 128;
    EXPECT_EQ(R_SampleLightColour(above_floor), 64);

    // A face without samples gives the ambient light.
    for (int i = 0; i < world->numsurfaces; i++)
        if (world->surfaces[i].plane->type == 2 && world->surfaces[i].plane->dist == 0)
            world->surfaces[i].light = nullptr;
    EXPECT_EQ(R_SampleLightColour(above_floor), 32);
    EXPECT_EQ(r_light_colour[1], 32);

    // A map without light: everything fully lit.
    world->lightdata = nullptr;
    EXPECT_EQ(R_SampleLightColour(above_floor), 255);
    EXPECT_EQ(r_light_colour[2], 255);
}

TEST_F(Light, ANewMapSetsEveryStyleTo264)
{
    r_light_style_values[3] = 7;
    r_light_style_values[255] = 0;
    R_PrepareNewMap();
    for (int v : r_light_style_values)
        ASSERT_EQ(v, 264);
    EXPECT_EQ(r_light_walk_count, 0);
}

}  // namespace
