// The sample game's map in the screen update's two views, as a player standing at the start
// sees it: textured, lit walls, the step, the door in the corridor; saved as a picture. And
// the second room's pool and the sky over it, and its floor beside the pool.
#include "view3d_setup.h"

#include "kit/sample_map.h"
#include "support/console_capture.h"

namespace {

TEST_F(View3D, TheSampleRoomInBothViews)
{
    Model* world = LoadWorld(kit::SampleMap(), "start");
    ClientEntity* door = &cl_entities[1];
    door->model = cl.model_precache[2];
    ASSERT_NE(door->model, nullptr);
    door->alpha = door->scale = 1;
    client_session.signon = 4;
    Cvar_Set("chase_angle", "70");
    for (int frame = 0; frame < 2; frame++) {
        cl_visible_entities.entities[0] = door;
        cl_visible_entities.count = 1;
        RefreshScreen(0, {0, 0, 46});  // the player's start and eye height
    }
    EXPECT_EQ(world->numsubmodels, 4);  // the world, the door, the lift and the exit

    // Every pixel of both views drawn (nothing left black), in the colours of the bricks,
    // the planks of the step and the steel of the door.
    const std::vector<uint8_t> frame = Frame();
    int black = 0, reddish = 0, greyish = 0;
    for (size_t i = 0; i < frame.size(); i += 3) {
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        black += r + g + b < 8;
        reddish += r > g + 30 && r > b + 30;
        greyish += std::abs(r - g) < 12 && std::abs(g - b) < 20 && r > 40;
    }
    const int pixels = (int)frame.size() / 3;
    EXPECT_LT(black, pixels / 100);
    EXPECT_GT(reddish, pixels / 5);
    EXPECT_GT(greyish, 0);
    const std::string shot = CaptureConsole([] { SCR_ScreenShotPNG_f(); });
    EXPECT_NE(shot.find("Wrote corvalen_000.png"), std::string::npos) << shot;
    if (const char* keep = getenv("KOVRA_KEEP_SHOT"))
        std::system(("cp " + std::string(com_game_dir) + "/shots/corvalen_000.png " + keep).c_str());
}

// The mean colour of the pixels and the share of them that are bluish.
struct FrameColours {
    double mean[3] = {0, 0, 0};
    double bluish = 0, black = 0;
};
FrameColours ColoursOf(const std::vector<uint8_t>& rgb)
{
    FrameColours c;
    const double pixels = (double)rgb.size() / 3;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        for (int j = 0; j < 3; j++)
            c.mean[j] += rgb[i + (size_t)j] / pixels;
        c.bluish += (rgb[i + 2] > rgb[i] + 20) / pixels;
        c.black += (rgb[i] + rgb[i + 1] + rgb[i + 2] < 8) / pixels;
    }
    return c;
}

TEST_F(View3D, TheSecondRoomHasAWarpedPoolUnderTheSky)
{
    Model* world = LoadWorld(kit::SampleMap(), "start");
    const BrushTexture* water = nullptr;
    for (int i = 0; i < world->numtextures; i++)
        if (world->textures[i] && !strcmp(world->textures[i]->name, "*water"))
            water = world->textures[i];
    ASSERT_NE(water, nullptr);
    ASSERT_NE(sky_back_texture, 0);

    // Looking up from the middle of the room: the opening fills the view with the sky, the
    // blue far layer under the grey clouds of the near one.
    SetView({800, 0, 128}, 0, -89);
    RenderSettled();
    const FrameColours sky = ColoursOf(Frame());
    EXPECT_GT(sky.bluish, 0.3);
    EXPECT_EQ(sky.black, 0);

    // Looking down into the pool: the water's own colours, unlit, warped at any time.
    int width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)water->texture_number);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> texels((size_t)(width * height) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::vector<uint8_t> texels_rgb;
    for (size_t i = 0; i < texels.size(); i += 4)
        texels_rgb.insert(texels_rgb.end(), texels.begin() + (long)i, texels.begin() + (long)i + 3);
    const FrameColours expected = ColoursOf(texels_rgb);
    for (double time : {0.0, 1.3, 7.9}) {
        SCOPED_TRACE(time);
        cl.time = time;
        SetView({800, 0, 100}, 0, 89);
        RenderSettled();
        const FrameColours pool = ColoursOf(Frame());
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(pool.mean[j], expected.mean[j], 12) << j;
    }
}

// The second room's floor, which the pool's leaf lists too: the caustics layer is on by
// default, and the sample has no textures/shiny for it, so the floor shows as it is.
TEST_F(View3D, TheSecondRoomsFloorBesideThePoolShowsAsItIs)
{
    LoadWorld(kit::SampleMap(), "start");
    ASSERT_EQ(shiny_texture, 0);
    SetView({600, 0, 100}, 0, 89);
    Rgb floor[2];
    for (int caustics = 0; caustics < 2; caustics++) {
        Cvar_SetFloat("gl_caustics", (float)caustics);
        RenderSettled();
        floor[caustics] = Centre();
    }
    EXPECT_GT(floor[0][0], 40) << "the floor is lit";
    EXPECT_TRUE(Near(floor[1], floor[0], 2));
}

}  // namespace
