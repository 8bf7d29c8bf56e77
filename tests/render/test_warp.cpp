// Liquids drawn: the sine warp of their texture coordinates at a known time, the wave and
// lift of their heights, the liquids that are not drawn, the fire emitters lava places and
// when liquids give off nothing; and the layers laid over faces with their coordinates and
// the state they leave. Skipped without a display.
#include "view3d_setup.h"

#include <cmath>
#include <functional>

#include "feedback.h"
#include "particles/particles.h"
#include "core/sys.h"
#include "server/server.h"

namespace {

// Three vertices (x, y, z, s, t) inside the feedback view.
const std::vector<HandFace::Vertex> kTriangle = {
    {0, 0, 10, 0, 0}, {120, 0, 10, 16, 32}, {120, 90, -40, 70, 5}};

// The turbulence of a texture coordinate: the table entry of trunc(argument x scale) & 255.
double Turb(double argument)
{
    // The mask works on the two's complement value, so an argument below zero wraps around the
    // table too: -1 & 255 is 255. The sine is computed afresh here, not read from TurbSineTable.
    const int index = (int)std::trunc(argument * TURB_SCALE) & 255;
    return 8 * std::sin(2 * M_PI * index / 256);
}

// Puts the client in a state where heights stay as given and lava may give off emitters; a test
// then changes only the setting it is about.
class Warp : public View3D {
protected:
    void SetUp() override
    {
        View3D::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // lines below would run with no started host.
        if (IsSkipped())
            return;
        // With both at zero a drawn vertex keeps its z, which lets the tests look it up by its
        // original position.
        Cvar_Set("r_wave", "0");
        Cvar_Set("mod_zwater", "0");
        // Lava places emitters only with the keys and the pause both at 0, as the cases of the
        // lava test show.
        key_dest = 0;
        cl.paused = 0;
        Sys_SeedRandom(7);
    }
};

TEST_F(Warp, TheTableHoldsOneTurnOfTheSine)
{
    // Entry i stands for i/256 of a turn: 64 is a quarter turn (8), 192 three quarters (-8) and 32
    // an eighth, 8 x sin 45 degrees, about 5.657.
    EXPECT_EQ(TurbSineTable[0], 0);
    EXPECT_FLOAT_EQ(TurbSineTable[64], 8);
    EXPECT_FLOAT_EQ(TurbSineTable[192], -8);
    EXPECT_NEAR(TurbSineTable[32], 8 * std::sqrt(0.5), 1e-6);
}

TEST_F(Warp, TheTextureCoordinatesWarpWithTheClientTime)
{
    HandFace face("*water", {kTriangle});
    // At this time the first vertex reads entry 64 of the table (8) for both coordinates.
    cl.time = 64.5 / TURB_SCALE;
    const std::vector<FeedbackPolygon> drawn = CaptureFeedback([&] { R_DrawWarpedPolygons(&face.surface); });
    ASSERT_EQ(drawn.size(), 1u);
    // This vertex has s = t = 0, so what comes out is the table's 8 alone, scaled by 0.015 to
    // 0.12. The half in 64.5 keeps the truncated index clear of the neighbouring entries when the
    // time is rounded.
    const FeedbackVertex* first = VertexAt(drawn[0], 0, 0, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->s, 8 * 0.015f);
    EXPECT_FLOAT_EQ(first->t, 8 * 0.015f);
    for (const HandFace::Vertex& v : kTriangle) {
        const FeedbackVertex* out = VertexAt(drawn[0], v[0], v[1], v[2]);
        ASSERT_NE(out, nullptr);
        // Each coordinate is shifted by the sine of the other one. For the vertex with s 16 and t
        // 32, s takes Turb(4 + time) and t takes Turb(2 + time).
        EXPECT_NEAR(out->s, (v[3] + Turb(v[4] * 0.125 + cl.time)) * 0.015, 1e-5);
        EXPECT_NEAR(out->t, (v[4] + Turb(v[3] * 0.125 + cl.time)) * 0.015, 1e-5);
    }
}

TEST_F(Warp, TheWaveAndTheLiftMoveTheHeights)
{
    HandFace face("*water", {kTriangle});
    cl.time = 2.5;
    struct Case {
        const char* wave;
        const char* lift;
    };
    for (const Case& c : {Case{"0", "0"}, Case{"0", "12"}, Case{"8", "0"}, Case{"30", "-5"}}) {
        SCOPED_TRACE(std::string(c.wave) + " " + c.lift);
        Cvar_Set("r_wave", c.wave);
        Cvar_Set("mod_zwater", c.lift);
        const std::vector<FeedbackPolygon> drawn = CaptureFeedback([&] { R_DrawWarpedPolygons(&face.surface); });
        ASSERT_EQ(drawn.size(), 1u);
        const double wave = atof(c.wave), lift = atof(c.lift), T = cl.time;
        for (const HandFace::Vertex& v : kTriangle) {
            // The lift is added after the wave and does not enter its sines. With wave 8, no lift
            // and time 2.5, the vertex (0, 0, 10) gets 8 x 0.598 x 0.598 x 0.427, about 1.22, and
            // lands near 11.22.
            const double z = std::sin(v[0] * 0.02 + T) * wave * std::sin(v[1] * 0.02 + T) *
                                 std::sin(v[2] * 0.02 + T) + v[2] + lift;
            // The height is what is being tested, so the vertex is matched by x and y alone, which
            // differ between the three corners. The flag makes a vertex that was not drawn fail
            // instead of passing unchecked.
            bool found = false;
            for (const FeedbackVertex& out : drawn[0]) {
                if (std::fabs(out.x - v[0]) < 0.01f && std::fabs(out.y - v[1]) < 0.01f) {
                    found = true;
                    EXPECT_NEAR(out.z, z, 0.01);
                }
            }
            EXPECT_TRUE(found) << v[0] << " " << v[1];
        }
    }
}

TEST_F(Warp, UserEffectAndNoDrawLiquidsAreNotDrawn)
{
    struct Case {
        const char* name;
        int no_draw;
        size_t polygons;
    };
    for (const Case& c : {Case{"*water", 0, 2}, Case{"*lava1", 0, 2}, Case{"*teleport", 0, 2},
                          Case{"*lus", 0, 0}, Case{"*lur2", 0, 0}, Case{"*no_draw", 1, 0}}) {
        SCOPED_TRACE(c.name);
        // Two polygons in one face: a count of 2 also shows that drawing goes on past the first.
        HandFace face(c.name, {kTriangle, kTriangle});
        // The first five rows leave the flag at 0, so there the name alone decides.
        face.texture.no_draw = c.no_draw;
        EXPECT_EQ(CaptureFeedback([&] { R_DrawWarpedPolygons(&face.surface); }).size(), c.polygons);
    }
}

// Lava places fire-emitter pairs while fewer than r_autohell are placed; nothing is given off
// while the game is paused or the keys go elsewhere, and the warp still follows the time.
TEST_F(Warp, LavaPlacesAtMostRAutohellEmitterPairs)
{
    // A 40-sided polygon of radius 100 whose first corner is (100, 0, 0), the one looked up below.
    // Its texture coordinates are zero, so the s read back is purely the warp.
    std::vector<HandFace::Vertex> wide;
    for (int i = 0; i < 40; i++)
        wide.push_back({(float)(100 * std::cos(i * 2 * M_PI / 40)), (float)(100 * std::sin(i * 2 * M_PI / 40)), 0, 0, 0});
    HandFace lava("*lava1", {wide});
    Cvar_Set("r_autohell", "3");

    struct Case {
        int paused, keys;
        int placed;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 5, 0}, Case{0, 0, 3}}) {
        SCOPED_TRACE(std::to_string(c.paused) + " " + std::to_string(c.keys));
        cl.paused = c.paused;
        key_dest = c.keys;
        // The count carries over between draws, so each case has to start again from zero.
        r_hell_emitter_count = 0;
        float first_s = 0, last_s = 0;
        for (int frame = 0; frame < 3000; frame++) {
            cl.time = frame * 0.01;
            // Only the first and last frames are captured, for their coordinates; the others are
            // drawn directly, just to give the lava its chances to place emitters.
            if (frame == 0 || frame == 2999) {
                const std::vector<FeedbackPolygon> drawn = CaptureFeedback([&] { R_DrawWarpedPolygons(&lava.surface); });
                const FeedbackVertex* v = VertexAt(drawn, 100, 0, 0);
                ASSERT_NE(v, nullptr);
                (frame == 0 ? first_s : last_s) = v->s;
            } else {
                R_DrawWarpedPolygons(&lava.surface);
            }
        }
        // Equality checks both ends: with nothing in the way the limit of 3 is reached, and the
        // remaining frames do not go past it.
        EXPECT_EQ(r_hell_emitter_count, c.placed);
        EXPECT_NE(first_s, last_s);
    }
}

// ---------------------------------------------------------------------------------------
// Layers

TEST_F(Warp, EachLayerGivesItsCoordinatesAndLeavesTheRestingState)
{
    HandFace face("wall", {kTriangle});
    host_real_clock = 3.75;
    // The numbers only have to differ from one another, so that the binding read back tells which
    // texture a layer chose.
    particle_textures.detail = 901;
    particle_textures.geodetail = 902;
    shiny_texture = 903;
    // The detail layer is expected to scale by 4: the fraction of 4.7 is dropped.
    Cvar_Set("gl_detailscale", "4.7");
    Cvar_Set("gl_envmap", "1");
    // The world matrix moves the eye 100 along z, so that no vertex lies on it.
    static const float kWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    // OpenGL stores matrices column by column, so the last four numbers are the translation: a
    // vertex at z = 10 lies at -90 as seen from the eye.
    memcpy(r_frame.world_matrix, kWorld, sizeof kWorld);

    using Coords = std::function<std::array<double, 2>(const HandFace::Vertex&)>;
    const auto caustics = [](double time_term) {
        // Captured by value, because the returned function outlives the parameter time_term.
        return Coords([=](const HandFace::Vertex& v) {
            return std::array<double, 2>{(v[3] + Turb(v[4] * 0.5 + time_term)) * -0.0234375,
                                         (v[4] + Turb(v[3] * 0.5 + time_term)) * -0.0234375};
        });
    };
    const auto scaled = [](double m) {
        return Coords([=](const HandFace::Vertex& v) { return std::array<double, 2>{m * v[3], m * v[4]}; });
    };
    // The x and y of the unit vector from the eye to the vertex. For (120, 0, 10) the vector is
    // (120, 0, -90) with length 150, which gives (0.8, 0).
    const Coords env = [](const HandFace::Vertex& v) {
        const double e[3] = {v[0], v[1], v[2] - 100.0};
        const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        return std::array<double, 2>{e[0] / length, e[1] / length};
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        int texture;
        Coords coords;
    };
    BrushSurface* s = &face.surface;
    const Case cases[] = {
        {"caustics", [&] { R_DrawCausticsLayer(s); }, 903, caustics(3.75 * 0.5)},
        {"geometry caustics", [&] { R_DrawGeoCausticsLayer(s); }, 902, caustics(5)},
        {"detail", [&] { R_DrawDetailLayer(s); }, 901, scaled(4)},
        {"script detail", [&] { R_DrawScriptDetailLayer(s, 904, 3); }, 904, scaled(3)},
        {"environment map", [&] { R_DrawEnvMapLayer(s); }, 903, env},
        {"surface effect", [&] { R_DrawSurfaceEffectLayer(s); }, 902, env},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blend, texture mode and colour are set away from their resting values first; otherwise a
        // layer that never restored them would still pass the checks below.
        glBlendFunc(GL_ONE, GL_ONE);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        const std::vector<FeedbackPolygon> drawn = CaptureFeedback(c.draw);
        ASSERT_EQ(drawn.size(), 1u);
        for (const HandFace::Vertex& v : kTriangle) {
            const FeedbackVertex* out = VertexAt(drawn[0], v[0], v[1], v[2]);
            ASSERT_NE(out, nullptr);
            const std::array<double, 2> expected = c.coords(v);
            EXPECT_NEAR(out->s, expected[0], 1e-5);
            EXPECT_NEAR(out->t, expected[1], 1e-5);
        }
        GLint texture = 0, source = 0, destination = 0;
        GLfloat mode = 0, colour[4];
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // The binding is the exception to the resting state: the layer's own texture stays bound.
        EXPECT_EQ(texture, c.texture);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(mode, GL_REPLACE);
        EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{1, 1, 1, 1}));
    }

    // Without its texture or switched off a layer draws nothing.
    particle_textures.detail = 0;
    Cvar_Set("gl_envmap", "0");
    EXPECT_TRUE(CaptureFeedback([&] { R_DrawDetailLayer(s); }).empty());
    EXPECT_TRUE(CaptureFeedback([&] { R_DrawScriptDetailLayer(s, 0, 3); }).empty());
    // shiny_texture is still 903 here, so it is gl_envmap alone that stops this layer.
    EXPECT_TRUE(CaptureFeedback([&] { R_DrawEnvMapLayer(s); }).empty());
}

}  // namespace
