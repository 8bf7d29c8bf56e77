// The sample game's map in the screen update's two views, as a player standing at the start
// sees it: textured, lit walls, the step, the door in the corridor; saved as a picture.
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
    EXPECT_EQ(world->numsubmodels, 3);  // the world, the door and the lift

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

}  // namespace
