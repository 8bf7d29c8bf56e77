// The 3D view drawn for real: walls of one colour each under constant light, the two stacked
// views of the screen update with the chase-angle rule, the two-pass path against the
// multitexture path, light styles, a dynamic light's lightmap page, the spare texture of a page
// rebuilt after the frame drew with it, brush entities and the refresh switch. Skipped without a display.
#include "view3d_setup.h"

#include <tuple>

#include "core/cmd.h"
#include "models/texture.h"
#include "particles/particles.h"

namespace {

const std::array<float, 3> kEye = {0, 0, 128};

TEST_F(View3D, EachWallShowsItsColourTimesTheLight)
{
    LoadWorld(ColouredRoom().Build());
    // Light samples of 64 under the unset style (256): a lightmap of 64 x 256 >> 7 = 128.
    struct Case {
        float yaw;
        uint8_t wall;
    };
    for (const Case& c : {Case{0, kEast}, Case{90, kNorth}, Case{180, kWest}, Case{270, kSouth}}) {
        SCOPED_TRACE(c.yaw);
        SetView(kEye, c.yaw);
        RenderSettled();
        EXPECT_TRUE(Near(Centre(), Lit(c.wall, 128), 2));
    }
    // Looking down: the floor.
    SetView(kEye, 0, 89);
    RenderSettled();
    EXPECT_TRUE(Near(Centre(), Lit(kFloor, 128), 2));
}

TEST_F(View3D, BothVersionsAndTheLightLevelScaleTheWall)
{
    for (int version : {29, 30}) {
        for (int light : {32, 100}) {
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(light));
            if (version == 30)
                continue;  // version-30 textures carry their own palette: checked below
            LoadWorld(ColouredRoom(version, (uint8_t)light).Build(), "v" + std::to_string(light));
            SetView(kEye, 0);
            RenderSettled();
            EXPECT_TRUE(Near(Centre(), Lit(kEast, light * 2), 2));
        }
    }
    // Version 30: the texture's colour is the map's own palette entry.
    LoadWorld(ColouredRoom(30, 64).Build(), "v30");
    SetView(kEye, 0);
    RenderSettled();
    const kit::Bytes palette = kit::BspPalette30();
    const Rgb expected = {palette[kEast * 3] * 128 / 255, palette[kEast * 3 + 1] * 128 / 255,
                          palette[kEast * 3 + 2] * 128 / 255};
    EXPECT_TRUE(Near(Centre(), expected, 2));
}

TEST_F(View3D, TheStackedViewsFollowTheChaseAngle)
{
    LoadWorld(ColouredRoom().Build());
    client_session.signon = 4;
    const int w = window_width, half = window_height / 2;

    Cvar_Set("chase_angle", "0");
    RefreshScreen(0);
    RefreshScreen(0);
    std::vector<uint8_t> frame = Frame();
    const size_t row = (size_t)w * 3;
    // The lower half (the player's view) and the upper half (the camera view) are the same
    // picture, but for the status bar at the bottom of the player's view (the rows are read
    // from the bottom up; 64 of them keep clear of the bar's pictures and numbers).
    const size_t bar = 64;
    EXPECT_EQ(memcmp(frame.data() + row * bar, frame.data() + row * (half + bar), row * (half - bar)), 0);
    EXPECT_TRUE(Near(Pixel(w / 2, half / 2), Lit(kEast, 128), 2));

    // A quarter turn: the upper view faces the neighbouring wall.
    Cvar_Set("chase_angle", "90");
    RefreshScreen(0);
    EXPECT_TRUE(Near(Pixel(w / 2, half / 2), Lit(kEast, 128), 2));
    EXPECT_TRUE(Near(Pixel(w / 2, half + half / 2), Lit(kNorth, 128), 2));
    // The turn stays in the view until the next view is computed.
    EXPECT_EQ(view_def.angles[1], 90);
}

TEST_F(View3D, TwoPassesGiveTheMultitexturePicture)
{
    if (!gl_multitexture)
        GTEST_SKIP() << "the display's driver has no second texture unit";
    // Walls, floor and a light so that the lightmap varies over each face.
    LoadWorld(ColouredRoom(29, 90).Build());
    DynamicLight* light = CL_GetDynamicLight(1);
    light->origin[0] = 150, light->origin[1] = 60, light->origin[2] = 100;
    light->radius = 300;
    light->die_time = 100;
    for (float yaw : {0.0f, 45.0f, 200.0f}) {
        SCOPED_TRACE(yaw);
        SetView(kEye, yaw, 20);
        RenderSettled();
        const std::vector<uint8_t> multitexture = Frame();
        gl_multitexture = 0;
        Render();
        const std::vector<uint8_t> two_pass = Frame();
        gl_multitexture = 1;
        int worst = 0;
        for (size_t i = 0; i < multitexture.size(); i++)
            worst = std::max(worst, std::abs(multitexture[i] - two_pass[i]));
        EXPECT_LE(worst, 1);
    }
}

TEST_F(View3D, LightStylesChangeTheWallOverTime)
{
    LoadWorld(ColouredRoom(29, 64).Build());
    cl_lightstyles[0] = {2, "az"};
    SetView(kEye, 0);
    struct Case {
        double time;
        int light;  // min(255, value x 64 >> 7): 'a' 3, 'z' 628
    };
    for (const Case& c : {Case{0.0, 1}, Case{0.1, 255}, Case{0.25, 1}, Case{0.31, 255}}) {
        SCOPED_TRACE(c.time);
        cl.time = c.time;
        RenderSettled();
        EXPECT_EQ(r_light_style_values[0], c.light == 1 ? 3 : 628);
        EXPECT_TRUE(Near(Centre(), Lit(kEast, c.light), 2));
    }
}

TEST_F(View3D, ADynamicLightsPageOnTheCardEqualsThePageInMemory)
{
    Model* world = LoadWorld(ColouredRoom(29, 64).Build());
    SetView(kEye, 0);
    RenderSettled();
    const Rgb unlit = Centre();

    DynamicLight* light = CL_GetDynamicLight(7);
    light->origin[0] = 170, light->origin[2] = 128;
    light->radius = 150;
    light->die_time = 100;
    RenderSettled();
    EXPECT_GT(Centre()[0], unlit[0] + 40);

    // The east wall's face at the eye's height, and its page.
    const BrushLeaf* leaf = Mod_PointInLeaf(kEye.data(), world);
    ASSERT_NE(leaf, nullptr);
    int page = -1;
    for (int i = 0; i < world->numsurfaces; i++) {
        const BrushSurface& s = world->surfaces[i];
        if (s.dlight_frame == r_frame.frame_count && s.dlight_bits)
            page = s.lightmap_page;
    }
    ASSERT_GE(page, 0);
    R_BindLightmapPage(page);  // what is left to upload
    std::vector<uint8_t> card(LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, card.data());
    EXPECT_EQ(memcmp(card.data(), lightmap_pages[page].pixels, card.size()), 0);
    int brightest = 0;
    for (size_t i = 0; i < card.size(); i += 4)
        brightest = std::max(brightest, (int)card[i]);
    EXPECT_EQ(brightest, 255);

    // The light gone: its faces are rebuilt without it.
    light->die_time = 0;
    cl.time = 1;
    RenderSettled();
    EXPECT_TRUE(Near(Centre(), unlit, 1));
}

TEST_F(View3D, APageRebuiltAfterTheFrameDrewWithItIsUploadedToItsSpare)
{
    LoadWorld(ColouredRoom().Build());
    SetView(kEye, 0);
    RenderSettled();
    R_LightmapsPresented();
    LightmapPage& page = lightmap_pages[0];
    auto card = [](unsigned texture) {
        std::vector<uint8_t> texels(LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    };
    auto in_memory = [&] { return std::vector<uint8_t>(page.pixels, page.pixels + sizeof page.pixels); };
    // Rows 10 .. 19 rebuilt to a new value, and the page bound to draw with.
    auto rebuild_and_bind = [&](uint8_t value) {
        memset(page.pixels + 10 * LIGHTMAP_SIZE * 4, value, 10 * LIGHTMAP_SIZE * 4);
        page.modified = 1;
        page.dirty[0] = 0, page.dirty[1] = 10, page.dirty[2] = LIGHTMAP_SIZE, page.dirty[3] = 10;
        page.rebuilt_count = 0;
        R_BindLightmapPage(0);
        return R_LightmapTexture(0);
    };

    // Not drawn with yet in this frame: the rows go to the texture drawn from.
    const unsigned drawn_from = R_LightmapTexture(0);
    EXPECT_EQ(rebuild_and_bind(1), drawn_from);
    const std::vector<uint8_t> first = in_memory();
    EXPECT_EQ(card(drawn_from), first);
    // Drawn with: the whole page goes to the other texture, and the first keeps what the
    // frame's draws so far read from it.
    const unsigned spare = rebuild_and_bind(2);
    EXPECT_NE(spare, drawn_from);
    EXPECT_EQ(card(spare), in_memory());
    EXPECT_EQ(card(drawn_from), first);
    // Both drawn with in this frame: the rows go to the one drawn from.
    EXPECT_EQ(rebuild_and_bind(3), spare);
    EXPECT_EQ(card(spare), in_memory());
    EXPECT_EQ(card(drawn_from), first);
    // The next frame starts: the rows go to the one drawn from, then once it is drawn with,
    // the whole page back to the first.
    R_LightmapsPresented();
    EXPECT_EQ(rebuild_and_bind(4), spare);
    EXPECT_EQ(card(spare), in_memory());
    const std::vector<uint8_t> fourth = in_memory();
    EXPECT_EQ(rebuild_and_bind(5), drawn_from);
    EXPECT_EQ(card(drawn_from), in_memory());
    EXPECT_EQ(card(spare), fourth);

    // The view draws from it as it is in memory.
    RenderSettled();
    R_BindLightmapPage(0);
    EXPECT_EQ(card(R_LightmapTexture(0)), in_memory());
}

TEST_F(View3D, ABrushEntityIsDrawnWhereItStands)
{
    kit::MapBuilder map = ColouredRoom();
    map.Texture("door", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
    // A door in front of the east wall, around the line of sight.
    map.BrushEntity({{"classname", "func_door"}}, {{{100, -32, 96}, {116, 32, 160}, kit::Contents::Solid, "door"}});
    LoadWorld(map.Build());
    ClientEntity* door = &cl_entities[1];
    door->model = cl.model_precache[2];
    ASSERT_NE(door->model, nullptr);
    door->alpha = 1;
    cl_visible_entities.entities[0] = door;
    cl_visible_entities.count = 1;
    SetView(kEye, 0);
    RenderSettled();
    EXPECT_TRUE(Near(Centre(), Lit(kFloor + 8, 128), 2));

    // Moved up out of the line of sight: the wall behind shows.
    door->origin[2] = 100;
    cl_visible_entities.count = 1;
    Render();
    EXPECT_TRUE(Near(Centre(), Lit(kEast, 128), 2));

    // Lowered again and turned half round about its own origin (the world's): it now stands
    // on the far side of the eye, and the view shows the wall.
    door->origin[2] = 0;
    door->angles[1] = 180;
    cl_visible_entities.count = 1;
    Render();
    EXPECT_TRUE(Near(Centre(), Lit(kEast, 128), 2));
    SetView(kEye, 180);
    cl_visible_entities.count = 1;
    Render();
    EXPECT_TRUE(Near(Centre(), Lit(kFloor + 8, 128), 2));
}

TEST_F(View3D, AMovedDoorIsLitWhereItStands)
{
    kit::MapBuilder map = ColouredRoom(29, 32);
    map.Texture("door", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
    map.BrushEntity({{"classname", "func_door"}}, {{{100, -32, 96}, {116, 32, 160}, kit::Contents::Solid, "door"}});
    LoadWorld(map.Build());
    ClientEntity* door = &cl_entities[1];
    door->model = cl.model_precache[2];
    door->alpha = 1;
    // The door moved 200 units south, the view and a light beside it there.
    door->origin[1] = -150;
    const std::array<float, 3> eye = {0, -150, 128};
    DynamicLight* light = CL_GetDynamicLight(3);
    light->origin[0] = 80, light->origin[1] = -150, light->origin[2] = 128;
    light->radius = 120;
    light->die_time = 100;
    SetView(eye, 0);
    for (int i = 0; i < 3; i++) {
        cl_visible_entities.entities[0] = door;
        cl_visible_entities.count = 1;
        Render();
    }
    // Lit by the light in front of it (without the mend the light was marked at the door's
    // place in its own model, 150 units away, and it stayed at its map light).
    EXPECT_GT(Centre()[0], Lit(kFloor + 8, 64)[0] + 40);
}

TEST_F(View3D, LiquidFacesOfABrushEntityAreNotLightmapped)
{
    kit::MapBuilder map = ColouredRoom();
    map.Texture("*water", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
    map.BrushEntity({{"classname", "func_water"}}, {{{100, -32, 96}, {116, 32, 160}, kit::Contents::Water, ""}});
    LoadWorld(map.Build());
    ClientEntity* water = &cl_entities[1];
    water->model = cl.model_precache[2];
    water->alpha = 1;
    Model* model = water->model;
    for (int i = 0; i < model->model_surface_count; i++) {
        const BrushSurface* s = &model->surfaces[model->first_model_surface + i];
        ASSERT_TRUE(s->flags & SURFACE_LIQUID);
        ASSERT_NE(s->polys, nullptr);  // cut by the warp subdivision when the map loaded
    }
    SetView(kEye, 0);
    cl_visible_entities.entities[0] = water;
    cl_visible_entities.count = 1;
    RenderSettled();
    // Every lightmap texel black, so that a liquid face drawn through the lightmapped drawers
    // would come out black wherever it sampled the page.
    for (LightmapPage& page : lightmap_pages) {
        memset(page.pixels, 0, sizeof page.pixels);
        page.modified = 1;
        page.dirty[0] = page.dirty[1] = 0;
        page.dirty[2] = page.dirty[3] = LIGHTMAP_SIZE;
        if (!page.skyline[0])
            break;
    }
    cl_visible_entities.count = 1;
    Render();
    // The warp drawer shows the liquid's texture as it is.
    EXPECT_TRUE(Near(Centre(), Lit(kFloor + 8, 255), 2));
}

// A layer doubles what it blends over (destination colour times source colour, twice), so
// its texture decides the picture: an even grey of 192 makes the face brighter, and a layer
// whose texture is missing must leave the face as it is.
int EvenGreyTexture(const char* name, uint8_t level)
{
    std::vector<uint8_t> rgba(4 * 4 * 4, level);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    char identifier[64];
    snprintf(identifier, sizeof identifier, "%s", name);
    return GL_LoadTexture(identifier, 4, 4, rgba.data(), 1, 0, 4);
}

TEST_F(View3D, LayersOverAFaceDrawNothingWithoutTheirTexture)
{
    // The room under water up to z 200: the east wall, where the eye looks, is a face of the
    // water's leaf (caustics); a door of effect code 56 (glass) stands in front of it for the
    // last layer.
    kit::MapBuilder map = ColouredRoom();
    map.Texture("*water", 64, 64, kit::Bytes(64 * 64, kFloor));
    map.Box({-192, -192, 0}, {192, 192, 200}, kit::Contents::Water, "*water");
    map.Texture("door", 64, 64, kit::Bytes(64 * 64, kFloor + 8));
    map.BrushEntity({{"classname", "func_door"}}, {{{100, -32, 96}, {116, 32, 160}, kit::Contents::Solid, "door"}});
    LoadWorld(map.Build());
    const int shiny = shiny_texture, geodetail = particle_textures.geodetail;
    const int grey = EvenGreyTexture("layer_grey", 192);
    ClientEntity* door = &cl_entities[1];
    door->model = cl.model_precache[2];
    ASSERT_NE(door->model, nullptr);
    door->alpha = 1;
    SetView(kEye, 0);

    struct Case {
        const char* layer;
        const char* cvar;  // the layer's switch; null for the door's effect code
        int* texture;
    };
    const Case cases[] = {
        {"caustics", "gl_caustics", &shiny_texture},
        {"geometry caustics", "gl_geocaustics", &particle_textures.geodetail},
        {"glass", nullptr, &particle_textures.geodetail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // The face as it is (every layer off), then with the layer on, without and with its
        // texture.
        Rgb face{}, without{}, with{};
        for (int step = 0; step < 3; step++) {
            Cvar_Set("gl_caustics", "0");
            Cvar_Set("gl_geocaustics", "0");
            door->effect_code = 0;
            if (step > 0) {
                if (c.cvar)
                    Cvar_Set(c.cvar, "1");
                else
                    door->effect_code = 56;
            }
            shiny_texture = particle_textures.geodetail = 0;
            *c.texture = step == 2 ? grey : 0;
            const int entities = c.cvar ? 0 : 1;
            cl_visible_entities.entities[0] = door;
            cl_visible_entities.count = entities;
            RenderSettled();
            cl_visible_entities.count = entities;
            Render();
            (step == 0 ? face : step == 1 ? without : with) = Centre();
        }
        EXPECT_TRUE(Near(without, face, 2));
        EXPECT_GT(with[0], face[0] + face[0] / 5) << "the layer with its texture brightens the face";
    }
    shiny_texture = shiny;
    particle_textures.geodetail = geodetail;
    door->effect_code = 0;
    Cvar_Set("gl_caustics", "1");
    Cvar_Set("gl_geocaustics", "0");
}

TEST_F(View3D, TheRefreshSwitchDrawsNothingButRunsTheTimedCommand)
{
    LoadWorld(ColouredRoom().Build());
    SetView(kEye, 0);
    Render();  // the projection of the view in place
    Cvar_Set("brightness", "0.5");  // the brightness quads would change the whole frame
    Cvar_Set("r_norefresh", "1");
    Cvar_Set("crono", "1");
    Cvar_Set("cronocmd", "set temp1 5");
    cl.time = 1;
    glClearColor(0.4f, 0.4f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scr_render_rect = {0, 0, window_width, window_height};
    R_RenderView();
    glFinish();
    EXPECT_EQ(Centre(), (Rgb{102, 102, 102}));
    Cbuf_Run();
    EXPECT_EQ(temp1.value, 5);
    EXPECT_EQ(crono.value, 0);
    Cvar_Set("r_norefresh", "0");
    Cvar_Set("brightness", "1");
}

TEST_F(View3D, AViewWithoutAWorldIsAGameError)
{
    cl.world_model = nullptr;
    SetView(kEye, 0);
    EXPECT_EQ(GameError([] { R_RenderView(); }), "R_RenderView: NULL worldmodel");
}

// Two maps whose animated textures have the same names but other pixels, played one after
// the other: each one is taken as a new world and its box shows its own frame.
TEST_F(View3D, AnimatedTexturesOfTheSameNamesInTwoMapsEachPlay)
{
    auto build = [](uint8_t first_index) {
        kit::MapBuilder map = ColouredRoom();
        for (int k = 0; k < 3; k++)
            map.Texture("+" + std::to_string(k) + "lava", 64, 64, kit::Bytes(64 * 64, (uint8_t)(first_index + k)));
        map.Box({100, -32, 96}, {116, 32, 160}, kit::Contents::Solid, "+0lava");
        return map.Build();
    };
    const kit::Bytes a = build(9 * 16 + 4), b = build(12 * 16 + 4);
    SetView(kEye, 0);
    cl.time = 0.25;  // tenths 2 of a cycle of 6: the second frame
    for (const auto& [file, name, frame] : {std::tuple{&a, "anim_a", 9 * 16 + 5}, {&b, "anim_b", 12 * 16 + 5},
                                            {&a, "anim_a", 9 * 16 + 5}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GameError([&] { LoadWorld(*file, name); }), "<none>");
        RenderSettled();
        EXPECT_TRUE(Near(Centre(), Lit((uint8_t)frame, 128), 2));
    }
}

TEST_F(View3D, ABrokenTextureAnimationRefusesTheMap)
{
    kit::MapBuilder map = ColouredRoom();
    // Frames 0 and 2 without 1: the first frame's link ends.
    map.Texture("+0lava", 16, 16);
    map.Texture("+2lava", 16, 16);
    map.Box({0, 0, 0}, {32, 32, 32}, kit::Contents::Solid, "+0lava");
    const kit::Bytes file = map.Build();
    EXPECT_EQ(GameError([&] { LoadWorld(file, "broken"); }),
              "R_TextureAnimation: broken cycle (+0lava in maps/broken.bsp)");
}

}  // namespace
