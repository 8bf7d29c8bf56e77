// The sky: the two cloud layers cut from a map's sky texture, their scrolling projection over
// the sky faces, the skybox's six faces around the eye with their fallbacks, hostile skybox
// names, and the loadsky command. Skipped without a display.
#include "view3d_setup.h"

#include <cmath>

#include "core/cmd.h"
#include "feedback.h"
#include "kit/image.h"
#include "models/texture.h"
#include "server/server.h"
#include "support/console_capture.h"

namespace {

// Solid colours of the six skybox faces, in the order rt, bk, lf, ft, up, dn.
const Rgb kFaceColours[6] = {{200, 30, 30},  {30, 200, 30},  {30, 30, 200},
                             {200, 200, 40}, {200, 40, 200}, {40, 200, 200}};
const char* const kSuffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
enum { RT, BK, LF, FT, UP, DN };

class Sky : public View3D {
protected:
    void SetUp() override
    {
        View3D::SetUp();
        if (IsSkipped())
            return;
        R_SetSkyBox("");
    }

    // A sky texture of 256 x 128: the far (right) half of one index, the near (left) half of
    // another.
    static kit::Bytes SkyPixels(uint8_t near_index, uint8_t far_index)
    {
        kit::Bytes pixels(256 * 128);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 256; x++)
                pixels[(size_t)(y * 256 + x)] = x < 128 ? near_index : far_index;
        return pixels;
    }

    // Open space from -192 to 192 on every axis whose six sides are all sky.
    static kit::MapBuilder SkyRoom(const kit::Bytes& sky, int half = 192)
    {
        const int out = half + 64;
        kit::MapBuilder map(29);
        map.Room({-out, -out, -out}, {out, out, out});
        map.Box({-out, -out, -out}, {-half, out, out}, kit::Contents::Sky, "sky1");
        map.Box({half, -out, -out}, {out, out, out}, kit::Contents::Sky, "sky1");
        map.Box({-out, -out, -out}, {out, -half, out}, kit::Contents::Sky, "sky1");
        map.Box({-out, half, -out}, {out, out, out}, kit::Contents::Sky, "sky1");
        map.Box({-out, -out, -out}, {out, out, -half}, kit::Contents::Sky, "sky1");
        map.Box({-out, -out, half}, {out, out, out}, kit::Contents::Sky, "sky1");
        map.Texture("sky1", 256, 128, sky);
        map.Light(64);
        return map;
    }

    // A solid-colour image file of the game directory (a TGA).
    void WriteImage(const std::string& path, const Rgb& colour)
    {
        kit::Bytes rgba;
        for (int i = 0; i < 8 * 8; i++)
            rgba.insert(rgba.end(), {(uint8_t)colour[0], (uint8_t)colour[1], (uint8_t)colour[2], 255});
        ASSERT_TRUE(kit::WriteFile(dir / ("vy1/" + path + ".tga"), kit::MakeTga(8, 8, rgba)));
    }
    void WriteFaces(const std::string& prefix)
    {
        for (int i = 0; i < 6; i++)
            WriteImage(prefix + kSuffixes[i], kFaceColours[i]);
    }

    // The path a texture number was loaded from.
    static std::string PathOf(int texture)
    {
        for (int i = 0; i < gl_texture_count; i++)
            if (gl_texture_table[i].texnum == texture)
                return gl_texture_table[i].identifier;
        return "";
    }

    static std::string Run(const char* line)
    {
        return CaptureConsole([&] {
            Cbuf_AddText(line);
            Cbuf_Run();
        });
    }

    // The RGBA texels of a 128 x 128 layer texture.
    static std::vector<uint8_t> Texels(int texture)
    {
        std::vector<uint8_t> rgba(128 * 128 * 4);
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static Rgb FirstTexel(int texture)
    {
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> rgba((size_t)(width * height) * 4 + 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }
    static Rgb Palette(uint8_t index)
    {
        uint8_t rgba[4];
        memcpy(rgba, &palette_rgba_table[index], 4);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

// ---------------------------------------------------------------------------------------
// The skybox

TEST_F(Sky, EachDirectionShowsItsFace)
{
    WriteFaces("gfx/env/test");
    LoadWorld(SkyRoom(SkyPixels(0, 0)).Build(), "skyroom");
    R_SetSkyBox("test");
    EXPECT_STREQ(sky_box_name, "test");
    struct Case {
        float yaw, pitch;
        int face;
    };
    const Case cases[] = {{0, 0, FT}, {90, 0, RT}, {180, 0, BK}, {270, 0, LF}, {0, -89, UP}, {0, 89, DN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kSuffixes[c.face]);
        SetView({0, 0, 0}, c.yaw, c.pitch);
        Render();
        EXPECT_TRUE(Near(Centre(), kFaceColours[c.face], 2));
    }
}

// The cube's corners lie as far as its faces' centres times the square root of three: a
// cube of 3072 around the eye would reach past the far plane (4096) there and leave a hole.
TEST_F(Sky, TheCornersOfTheCubeLieInsideTheFarPlane)
{
    WriteFaces("gfx/env/test");
    LoadWorld(SkyRoom(SkyPixels(0, 0)).Build(), "skyroom");
    R_SetSkyBox("test");
    const float up_to_corner = -(float)(std::atan(1 / std::sqrt(2.0)) * 180 / M_PI);
    for (float yaw : {45.0f, 135.0f, 225.0f, 315.0f}) {
        SCOPED_TRACE(yaw);
        SetView({0, 0, 0}, yaw, up_to_corner);
        Render();
        const Rgb centre = Centre();
        EXPECT_GT(centre[0] + centre[1] + centre[2], 150);
    }
}

// The world stays in front of the cube wherever it lies: a hall longer than the cube's size
// under an open sky.
TEST_F(Sky, AWallFartherThanTheCubeStaysInFront)
{
    WriteFaces("gfx/env/test");
    kit::MapBuilder map(29);
    map.Room({-256, -256, -256}, {3600, 256, 256}, "east");
    map.Box({-256, -256, 192}, {3600, 256, 256}, kit::Contents::Sky, "sky1");
    map.Texture("east", 64, 64, kit::Bytes(64 * 64, kEast));
    map.Texture("sky1", 256, 128, SkyPixels(0, 0));
    map.Light(64);
    LoadWorld(map.Build(), "hall");
    R_SetSkyBox("test");
    SetView({0, 0, 0}, 0);
    RenderSettled();
    EXPECT_TRUE(Near(Centre(), Lit(kEast, 128), 2));
    // The sky above it.
    SetView({0, 0, 0}, 0, -89);
    Render();
    EXPECT_TRUE(Near(Centre(), kFaceColours[UP], 2));
}

TEST_F(Sky, AMissingFaceFallsBackToEnvThenToTheDefaultSky)
{
    // rt only under env/, the others under gfx/env/; the default sky has all six.
    for (int i = 1; i < 6; i++)
        WriteImage(std::string("gfx/env/mix") + kSuffixes[i], kFaceColours[i]);
    WriteImage("env/mixrt", kFaceColours[RT]);
    WriteFaces("gfx/env/pelkosky");

    std::string printed = CaptureConsole([] { R_SetSkyBox("mix"); });
    EXPECT_EQ(PathOf(sky_face_textures[RT]), "env/mixrt");
    for (int i = 1; i < 6; i++)
        EXPECT_EQ(PathOf(sky_face_textures[i]), std::string("gfx/env/mix") + kSuffixes[i]);
    // The first place is tried without a report.
    EXPECT_EQ(printed.find("not found"), std::string::npos) << printed;

    printed = CaptureConsole([] { R_SetSkyBox("none"); });
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(PathOf(sky_face_textures[i]), std::string("gfx/env/pelkosky") + kSuffixes[i]);
    EXPECT_NE(printed.find("'env/nonert' external texture not found\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("gfx/env/nonert"), std::string::npos) << printed;

    // Nothing at all: texture 0, and the cube drawn with it.
    ASSERT_EQ(remove((dir / "vy1/gfx/env/pelkoskyup.tga").c_str()), 0);
    R_SetSkyBox("nothing");
    EXPECT_EQ(sky_face_textures[UP], 0);
    EXPECT_NE(sky_face_textures[DN], 0);
}

// A name from a server or a map: cut to 255 characters, and a face path that would leave
// the game tree or run past a game path's length is not tried.
TEST_F(Sky, HostileNamesAreCutAndKeptInsideTheGame)
{
    const Rgb grey = {128, 128, 128};
    for (const char* suffix : kSuffixes)
        WriteImage(std::string("gfx/env/pelkosky") + suffix, grey);
    WriteFaces("gfx/env/" + std::string(100, 'n'));
    WriteFaces("top");  // what "gfx/env/../../top" would reach

    struct Case {
        std::string name;
        size_t kept;     // characters of the name kept
        bool own_faces;  // its own faces load (else the default sky's)
    };
    const Case cases[] = {
        {std::string(100, 'n'), 100, true},  // longer than a fixed 72-byte path would take
        {std::string(600, 'x'), 255, false},
        {std::string(250, 'y'), 250, false},  // "gfx/env/" + 250 + "rt" is over 255
        {"../../top", 9, false},
        {"%s%n%s", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        R_SetSkyBox(c.name.c_str());
        EXPECT_EQ(strlen(sky_box_name), c.kept);
        EXPECT_EQ(std::string(sky_box_name), c.name.substr(0, c.kept));
        for (int i = 0; i < 6; i++) {
            ASSERT_NE(sky_face_textures[i], 0) << i;
            EXPECT_EQ(FirstTexel(sky_face_textures[i]), c.own_faces ? kFaceColours[i] : grey) << i;
        }
    }
}

TEST_F(Sky, LoadskyShowsSetsAndExplains)
{
    WriteFaces("gfx/env/night");
    EXPECT_EQ(Run("loadsky\n"), "Error: No skybox has been set\n");
    EXPECT_EQ(Run("loadsky night\n"), "");
    EXPECT_STREQ(sky_box_name, "night");
    EXPECT_EQ(PathOf(sky_face_textures[FT]), "gfx/env/nightft");
    EXPECT_EQ(Run("loadsky\n"), "Current sky: night\n");
    EXPECT_EQ(Run("loadsky night day\n"), "Usage: loadsky skyname\n");
    EXPECT_STREQ(sky_box_name, "night");
}

// ---------------------------------------------------------------------------------------
// The cloud layers

TEST_F(Sky, ThePaletteSkyGivesTwoLayersAndIndexZeroIsSeeThrough)
{
    // The far half in two colours (their mean is the see-through colour); the near half index
    // 0 on its left column block, index 100 elsewhere.
    kit::Bytes pixels(256 * 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 256; x++)
            pixels[(size_t)(y * 256 + x)] = x >= 128 ? (y < 64 ? 20 : 40) : (x < 32 ? 0 : 100);
    const int before = gl_next_texture_number;
    R_BuildSkyLayers(pixels.data(), 1);
    ASSERT_NE(sky_back_texture, 0);
    ASSERT_NE(sky_front_texture, 0);
    EXPECT_EQ(gl_next_texture_number, before + 2);

    const Rgb low = Palette(20), high = Palette(40);
    const std::vector<uint8_t> back = Texels(sky_back_texture);
    EXPECT_EQ((Rgb{back[0], back[1], back[2]}), low);
    const size_t bottom = (size_t)(127 * 128) * 4;
    EXPECT_EQ((Rgb{back[bottom], back[bottom + 1], back[bottom + 2]}), high);
    EXPECT_EQ(back[3], 255);  // three components

    const std::vector<uint8_t> front = Texels(sky_front_texture);
    const Rgb mean = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    EXPECT_EQ((Rgb{front[0], front[1], front[2]}), mean);
    EXPECT_EQ(front[3], 0);
    const size_t solid = 64 * 4;
    EXPECT_EQ((Rgb{front[solid], front[solid + 1], front[solid + 2]}), Palette(100));
    EXPECT_EQ(front[solid + 3], 255);

    // The next map's sky reuses both numbers; an RGBA sky is copied as it is.
    const int back_number = sky_back_texture, front_number = sky_front_texture;
    std::vector<uint8_t> rgba(256 * 128 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const size_t x = (i / 4) % 256;
        rgba[i] = x < 128 ? 10 : 250;
        rgba[i + 1] = 77;
        rgba[i + 2] = 99;
        rgba[i + 3] = x < 128 ? 128 : 255;
    }
    R_BuildSkyLayers(rgba.data(), 4);
    EXPECT_EQ(sky_back_texture, back_number);
    EXPECT_EQ(sky_front_texture, front_number);
    EXPECT_EQ(gl_next_texture_number, before + 2);
    const std::vector<uint8_t> front4 = Texels(sky_front_texture);
    EXPECT_EQ((std::vector<uint8_t>(front4.begin(), front4.begin() + 4)), (std::vector<uint8_t>{10, 77, 99, 128}));
    const std::vector<uint8_t> back4 = Texels(sky_back_texture);
    EXPECT_EQ((std::vector<uint8_t>(back4.begin(), back4.begin() + 3)), (std::vector<uint8_t>{250, 77, 99}));
}

TEST_F(Sky, TheSkyFacesShowTheNearLayerOverTheFarOne)
{
    struct Case {
        uint8_t near_index, far_index;
        const char* dosky;
        Rgb expected;
    };
    const Case cases[] = {
        {0, 20, "1", Palette(20)},     // the near layer see-through everywhere
        {100, 20, "1", Palette(100)},  // an opaque near layer hides the far one
        {100, 20, "0", {153, 127, 102}},  // no layers: the clear colour (the fog colour)
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        Cvar_Set("r_dosky", c.dosky);
        LoadWorld(SkyRoom(SkyPixels(c.near_index, c.far_index)).Build(), "sky" + std::to_string(n++));
        for (auto [yaw, pitch] : {std::pair{0.0f, 0.0f}, {90.0f, 0.0f}, {0.0f, -89.0f}}) {
            SetView({0, 0, 0}, yaw, pitch);
            Render();
            EXPECT_TRUE(Near(Centre(), c.expected, 3)) << yaw << " " << pitch;
        }
    }
}

// The projection of a sky vertex onto the layers: its direction from the eye with the
// height scaled, at 378 from the eye, moved by each layer's scroll.
TEST_F(Sky, TheLayersScrollOverTheDirectionFromTheEye)
{
    HandFace face("sky1", {{{100, 50, 200, 0, 0}, {-30, 60, 10, 0, 0}, {0, -80, 90, 0, 0}}});
    for (int i = 0; i < 3; i++)
        r_frame.model_eye[i] = 0;
    struct Case {
        double time;
        const char* speed;  // sv_skyvalue
        float back_scroll, front_scroll;
    };
    const Case cases[] = {
        {1000, "1", 100, 200 - 128},   // the back layer moves 0.1 a second; the front 0.2
        {2000, "1", 200 - 128, 400 - 384},
        {2000, "0", 0, 400 - 384},     // sv_skyvalue 0 holds the back layer still
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Cvar_Set("sv_skyvalue", c.speed);
        host_real_clock = c.time;
        const std::vector<FeedbackPolygon> drawn = CaptureFeedback([&] { R_DrawSkyLayers(&face.surface); });
        ASSERT_EQ(drawn.size(), 2u);
        for (int layer = 0; layer < 2; layer++) {
            const float scroll = layer == 0 ? c.back_scroll : c.front_scroll;
            const float height = layer == 0 ? 32 : 16;  // sv_skydim, sv_skyflattern
            ASSERT_EQ(drawn[(size_t)layer].size(), 3u);
            for (int i = 0; i < 3; i++) {
                const float* v = face.surface.polys->verts[i];
                const FeedbackVertex* out = VertexAt(drawn[(size_t)layer], v[0], v[1], v[2]);
                ASSERT_NE(out, nullptr) << i;
                const double d[3] = {v[0], v[1], v[2] * height};
                const double k = 378 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                EXPECT_NEAR(out->s, (scroll + d[0] * k) / 128, 1e-4);
                EXPECT_NEAR(out->t, (scroll + d[1] * k) / 128, 1e-4);
            }
        }
    }

    // With a skybox the layers are not drawn.
    WriteFaces("gfx/env/test");
    R_SetSkyBox("test");
    EXPECT_TRUE(CaptureFeedback([&] { R_DrawSkyLayers(&face.surface); }).empty());
}

}  // namespace
