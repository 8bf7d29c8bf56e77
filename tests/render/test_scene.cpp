// The scene pass's own rules: the frustum, the entity order and its water split, the clamps
// of the mirror and brightness values, mirrors, the texture animations and the skins of
// players.
#include "view3d_setup.h"

#include <cmath>

#include "core/mathlib.h"
#include "kit/alias.h"
#include "support/console_capture.h"

namespace {

const std::array<float, 3> kEye = {0, 0, 128};

TEST(Frustum, NinetyDegreesUsesTheVectorSums)
{
    r_frame.angles[0] = 10, r_frame.angles[1] = 30, r_frame.angles[2] = 0;
    Angle_Vectors(r_frame.angles, r_frame.forward, r_frame.right, r_frame.up);
    r_frame.eye[0] = 5, r_frame.eye[1] = 6, r_frame.eye[2] = 7;
    struct Case {
        float fov_x;
        bool sums;
    };
    for (const Case& c : {Case{90, true}, Case{90.0001f, false}}) {
        SCOPED_TRACE(c.fov_x);
        r_frame.fov_x = c.fov_x;
        r_frame.fov_y = 73.74f;
        R_BuildViewFrustum();
        const float* expected_left = nullptr;
        float sum[3];
        for (int j = 0; j < 3; j++)
            sum[j] = r_frame.forward[j] + r_frame.right[j];
        expected_left = sum;
        bool equal = true;
        for (int j = 0; j < 3; j++)
            equal = equal && r_frame.frustum[0].normal[j] == expected_left[j];
        EXPECT_EQ(equal, c.sums);
        for (const BrushPlane& p : r_frame.frustum) {
            EXPECT_EQ(p.type, 5);
            EXPECT_EQ(p.signbits, R_PlaneSignBits(p.normal));
            EXPECT_FLOAT_EQ(p.dist, 5 * p.normal[0] + 6 * p.normal[1] + 7 * p.normal[2]);
        }
    }
    const float normal[3] = {-1, 0.5f, -0.1f};
    EXPECT_EQ(R_PlaneSignBits(normal), 5);
}

TEST(Frustum, ABoxBehindAnyPlaneIsOutside)
{
    r_frame.angles[0] = r_frame.angles[1] = r_frame.angles[2] = 0;
    Angle_Vectors(r_frame.angles, r_frame.forward, r_frame.right, r_frame.up);
    r_frame.eye[0] = r_frame.eye[1] = r_frame.eye[2] = 0;
    r_frame.fov_x = r_frame.fov_y = 90;
    R_BuildViewFrustum();
    struct Case {
        std::array<float, 3> mins, maxs;
        int outside;
    };
    const Case cases[] = {
        {{100, -10, -10}, {120, 10, 10}, 0},   // ahead
        {{-120, -10, -10}, {-100, 10, 10}, 1}, // behind
        {{100, 150, -10}, {120, 170, 10}, 1},  // beyond the left edge
        {{100, 90, -10}, {120, 130, 10}, 0},   // across it
    };
    for (const Case& c : cases)
        EXPECT_EQ(R_BoxOutsideFrustum(c.mins.data(), c.maxs.data()), c.outside) << c.mins[0] << " " << c.mins[1];
}

class Scene : public View3D {};

TEST_F(Scene, EntitiesAreDrawnFarToNearAndSplitByTheWater)
{
    kit::MapBuilder map = ColouredRoom();
    map.Box({-100, -100, 0}, {100, 100, 40}, kit::Contents::Water);
    LoadWorld(map.Build());
    SetView({150, 0, 128}, 180);
    Render();  // the frame setup and the view origin
    Model brush = {};  // a model of no surfaces: only its bounds are read
    brush.type = MOD_BRUSH;
    ClientEntity* in_water = &cl_entities[1];
    ClientEntity* in_air = &cl_entities[2];
    ClientEntity* at_eye = &cl_entities[3];
    for (ClientEntity* e : {in_water, in_air, at_eye}) {
        e->model = &brush;
        e->alpha = 1;
    }
    in_water->origin[2] = 20;
    in_air->origin[2] = 100;
    for (int i = 0; i < 3; i++)
        at_eye->origin[i] = r_frame.origin[i];
    cl_visible_entities.count = 0;
    for (ClientEntity* e : {in_water, in_air, at_eye})
        cl_visible_entities.entities[cl_visible_entities.count++] = e;
    R_PrepareVisibleEntities();
    EXPECT_EQ(in_water->leaf_contents, LEAF_WATER);
    EXPECT_EQ(in_air->leaf_contents, LEAF_EMPTY);

    Cvar_Set("r_wateralpha", "0");
    R_DrawSortedEntities(0);  // those in the air
    EXPECT_EQ(in_water->drawn_this_pass, 0);
    EXPECT_EQ(in_air->drawn_this_pass, 1);
    R_DrawSortedEntities(1);
    EXPECT_EQ(in_water->drawn_this_pass, 1);
    EXPECT_EQ(at_eye->drawn_this_pass, 0);  // never: at the view origin itself

    // With translucent water every entity in the first call.
    Cvar_Set("r_wateralpha", "1");
    R_PrepareVisibleEntities();
    R_DrawSortedEntities(1);
    EXPECT_EQ(in_water->drawn_this_pass + in_air->drawn_this_pass, 2);
}

TEST_F(Scene, PreparedEntitiesHaveTheirValuesClamped)
{
    LoadWorld(ColouredRoom().Build());
    SetView(kEye, 0);
    Render();
    Model alias = {};
    alias.type = MOD_ALIAS;
    cl.view_entity = 1;
    ClientEntity* view = &cl_entities[1];
    view->model = &alias;
    view->angles[0] = 10;
    struct Case {
        float alpha, scale, alpha_after, scale_after;
    };
    const Case cases[] = {{0.5f, 2, 0.5f, 2}, {0, 0, 1, 1}, {-1, 5, 1, 1}, {1.5f, 4, 1, 4}, {NAN, NAN, 1, 1}};
    for (const Case& c : cases) {
        view->alpha = c.alpha;
        view->scale = c.scale;
        cl_visible_entities.entities[0] = view;
        cl_visible_entities.count = 1;
        R_PrepareVisibleEntities();
        EXPECT_EQ(view->alpha, c.alpha_after);
        EXPECT_EQ(view->scale, c.scale_after);
    }
    // The view entity's pitch shrinks at every pass.
    EXPECT_NEAR(view->angles[0], 10 * std::pow(0.3, 5), 1e-4);
}

TEST_F(Scene, MirrorAndBrightnessValuesAreClampedInTheirNumbersOnly)
{
    LoadWorld(ColouredRoom().Build());
    SetView(kEye, 0);
    Cvar_Set("r_mirroralpha", "1.5");
    Render();
    EXPECT_EQ(r_mirroralpha.value, 1);
    EXPECT_STREQ(r_mirroralpha.string, "1.5");
    Cvar_Set("r_mirroralpha", "-2");
    Render();
    EXPECT_EQ(r_mirroralpha.value, 0);
    Cvar_Set("r_mirroralpha", "1");

    RenderSettled();
    const Rgb full = Centre();
    Cvar_Set("brightness", "0.1");
    Render();
    EXPECT_FLOAT_EQ(brightness.value, 0.2f);
    EXPECT_STREQ(brightness.string, "0.1");
    // The brightness quads: white at alpha 0.2 blended by (destination colour, one minus
    // source alpha), twice: each time the colour grows by 1.8 (below 1 the picture brightens).
    const Rgb boosted = Centre();
    for (int i = 0; i < 3; i++) {
        const float once = std::min(255.0f, full[i] * 1.8f);
        const float twice = std::min(255.0f, once * 1.8f);
        EXPECT_NEAR(boosted[i], twice, 3) << i;
    }
    Cvar_Set("brightness", "1");
}

TEST_F(Scene, AMirrorShowsTheRoomBehindTheEye)
{
    kit::MapBuilder map = ColouredRoom();
    map.Box({191, -256, 0}, {256, 256, 256}, kit::Contents::Solid, "mirror");
    map.Texture("mirror", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
    LoadWorld(map.Build());
    SetView(kEye, 0);
    // An opaque mirror value: the mirror is an ordinary lit wall.
    RenderSettled();
    EXPECT_TRUE(Near(Centre(), Lit(kFloor + 8, 128), 2));

    Cvar_Set("r_mirroralpha", "0.6");
    RenderSettled();
    // The reflected west wall, under the mirror's texture at 0.6 x 2/3 (an opaque texture is
    // uploaded without alpha, so the colour's alpha counts).
    uint8_t mirror[4];
    memcpy(mirror, &palette_rgba_table[kFloor + 8], 4);
    const Rgb west = Lit(kWest, 128);
    Rgb expected;
    for (int i = 0; i < 3; i++)
        expected[i] = (int)std::lround(west[i] * 0.6 + mirror[i] * 0.4);
    EXPECT_TRUE(Near(Centre(), expected, 3));
    EXPECT_EQ(r_frame.mirror_chain, nullptr);
    EXPECT_EQ(r_frame.in_mirror_pass, 0);
    Cvar_Set("r_mirroralpha", "1");
}

TEST_F(Scene, TextureAnimationsRunTenFramesASecond)
{
    kit::MapBuilder map = ColouredRoom();
    for (const char* name : {"+0gear", "+1gear", "+2gear", "+3gear", "+agear"})
        map.Texture(name, 16, 16);
    map.Box({0, 0, 0}, {32, 32, 32}, kit::Contents::Solid, "+0gear");
    Model* world = LoadWorld(map.Build());
    BrushTexture* frames[5] = {};
    for (int i = 0; i < world->numtextures; i++) {
        BrushTexture* t = world->textures[i];
        if (t && t->name[0] == '+')
            frames[t->name[1] >= 'a' ? 4 : t->name[1] - '0'] = t;
    }
    ClientEntity entity = {};
    r_frame.current_entity = &entity;
    struct Case {
        double time;
        int frame;  // of the four
    };
    // Four frames of two tenths each: at 1.25 s, twelve tenths into a cycle of eight.
    for (const Case& c : {Case{0, 0}, Case{0.2, 1}, Case{0.79, 3}, Case{1.25, 2}, Case{1.6, 0}}) {
        cl.time = c.time;
        EXPECT_EQ(R_TextureAnimation(frames[0]), frames[c.frame]) << c.time;
        EXPECT_EQ(R_TextureAnimation(frames[2]), frames[c.frame]) << c.time;
    }
    // A non-zero entity frame takes the alternate cycle.
    entity.frame = 1;
    EXPECT_EQ(R_TextureAnimation(frames[0]), frames[4]);
}

class PlayerSkins : public View3D {
protected:
    std::vector<ScoreboardEntry> scores = std::vector<ScoreboardEntry>(2);

    Model* LoadPlayer(int width, int height, const kit::Bytes& skin, const std::string& name = "player")
    {
        kit::Mdl mdl = kit::OneTriangleMdl();
        mdl.skinwidth = width;
        mdl.skinheight = height;
        kit::MdlSkin single;
        single.images = {skin};
        mdl.skins = {single};
        EXPECT_TRUE(kit::WriteFile(dir / ("vy1/progs/" + name + ".mdl"), kit::BuildMdl(mdl)));
        Model* model = Mod_GetModel(("progs/" + name + ".mdl").c_str(), 1);
        cl.maxclients = 2;
        cl.scores = scores.data();
        cl_entities[1].model = model;
        return model;
    }
    static std::vector<uint8_t> SkinPixels(int player, int* width, int* height)
    {
        glBindTexture(GL_TEXTURE_2D, (GLuint)(player_skin_base_texture + player));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> rgba((size_t)*width * *height * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static Rgb Palette(int index)
    {
        uint8_t rgba[4];
        memcpy(rgba, &palette_rgba_table[index], 4);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

TEST_F(PlayerSkins, TheShirtAndTrousersRangesTakeThePlayersColours)
{
    // Row 1: the shirt range 16..31; row 2: the trousers 96..111; rows 0 and 3 plain (the
    // loader fills the background that row 0 starts).
    kit::Bytes skin(16 * 4, 5);
    for (int i = 0; i < 16; i++) {
        skin[16 + i] = (uint8_t)(16 + i);
        skin[32 + i] = (uint8_t)(96 + i);
    }
    LoadPlayer(16, 4, skin);
    scores[0].colours = 0xB4;  // top 176 (reversed, at or above 128), bottom 64
    R_TranslateSkin(0);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = SkinPixels(0, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    auto at = [&](int x, int y) { return Rgb{rgba[(y * w + x) * 4], rgba[(y * w + x) * 4 + 1], rgba[(y * w + x) * 4 + 2]}; };
    for (int i = 0; i < 16; i += 5) {
        SCOPED_TRACE(i);
        const int x = i * 32 + 16;  // source column i (16 columns over 512)
        EXPECT_EQ(at(x, 64 + 10), Palette(176 + 15 - i));  // source row 1
        EXPECT_EQ(at(x, 128 + 10), Palette(64 + i));       // source row 2
        EXPECT_EQ(at(x, 192 + 10), Palette(5));            // untouched
    }
    EXPECT_EQ(rgba[3], 255);  // no transparency
}

TEST_F(PlayerSkins, BadSkinsAreRefusedOrFallBack)
{
    Cvar_Set("developer", "1");
    LoadPlayer(8, 8, kit::Bytes(64, 20));
    cl_entities[1].skin = 5;
    EXPECT_EQ(CaptureConsole([] { R_TranslateSkin(0); }), "(0): Invalid player skin #5\n");
    cl_entities[1].skin = 0;

    // A skin size that is not a multiple of four keeps the texture it had.
    LoadPlayer(3, 3, kit::Bytes(9, 20), "odd");
    EXPECT_EQ(CaptureConsole([] { R_TranslateSkin(0); }), "R_TranslateSkin: s&3\n");
    // Players without a first-generation model, or beyond the slots, are left alone.
    cl_entities[1].model = nullptr;
    EXPECT_EQ(CaptureConsole([] {
                  R_TranslateSkin(0);
                  R_TranslateSkin(7);
                  R_TranslateSkin(-1);
              }),
              "");
    Cvar_Set("developer", "0");
}

}  // namespace
