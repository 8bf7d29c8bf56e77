// The status bar, the scoreboard key, the mouse, the intermission and the finale as a player
// of the sample game meets them, in a window of the virtual display: the bar's pictures at
// the bottom of the screen, the scores while Tab is held, the view turned by mouse motion,
// and walking into the first level's exit and then the hall's, which end their levels.
#include <cmath>

#include "core/host.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/world.h"
#include "sample_window.h"

namespace {

class StatusBarInTheSampleGame : public SampleWindow {
protected:
    uint8_t palette[HOST_PALETTE_SIZE];

    void SetUp() override { Host_MakeBuiltinPalette(palette); }

    // A test of pixels near a colour of the built-in palette.
    auto Near(int index)
    {
        const int r = palette[index * 3], g = palette[index * 3 + 1], b = palette[index * 3 + 2];
        return [r, g, b](int pr, int pg, int pb) {
            return std::abs(pr - r) < 24 && std::abs(pg - g) < 24 && std::abs(pb - b) < 24;
        };
    }
    // A key held down (or let go) on the keyboard.
    static void Hold(SDL_Scancode code, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        Frames(2);
    }
    // The player put at a point of the level, facing east.
    static void PlaceLocalPlayer(float x, float y)
    {
        Edict* player = server_session.clients[0].edict;
        EntityFields* v = ED_Vars(player);
        v->position[0] = x;
        v->position[1] = y;
        v->position[2] = 24;
        SV_AreaLink(player, 0);
        cl.view_angles[0] = cl.view_angles[1] = 0;
    }
    // Walks east (the forward key held) until the client's intermission state is the one
    // given; false when it never comes.
    static bool WalkEastUntil(int intermission)
    {
        Hold(SDL_SCANCODE_UP, true);
        for (int i = 0; i < 100 && cl.intermission != intermission; i++)
            Frames(1);
        Hold(SDL_SCANCODE_UP, false);
        return cl.intermission == intermission;
    }
    // Frames until the server runs the map and the client has signed on to it.
    static void UntilLevel(const char* map)
    {
        for (int i = 0; i < 600 && (strcmp(server_state.map_name, map) || client_session.signon != 4); i++)
            Frames(1);
        ASSERT_STREQ(server_state.map_name, map);
        ASSERT_NO_FATAL_FAILURE(SignOn());
    }
};

TEST_F(StatusBarInTheSampleGame, TheBarTheScoresTheMouseTheIntermissionAndTheFinale)
{
    if (const std::string missing = MissingForShots(); !missing.empty())
        GTEST_SKIP() << missing;
    if (StartedBefore())
        GTEST_SKIP() << "the program starts once per process";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(SignOn());
    Frames(60);  // past the second the new weapon flashes

    // The bar, centred: its 320 x 24 main bar at the bottom, the inventory bar above it.
    const int bar = (kWidth - 320) / 2, main_top = kHeight - 24, inventory_top = kHeight - 48;
    const auto sbar_grey = Near(4), gold = Near(6 * 16 + 13), brown = Near(1 * 16 + 6);
    std::string rgb = Shot();
    // The health of 100 in three gold digits from bar x 136, the face at 112 (full health:
    // brown), the bar's dark grey around them, the ammunition (25 rockets) from 248.
    EXPECT_GT(Count(rgb, bar + 136, main_top, bar + 208, kHeight, gold), 60);
    EXPECT_GT(Count(rgb, bar + 112, main_top, bar + 136, kHeight, brown), 200);
    EXPECT_GT(Count(rgb, bar + 104, main_top + 2, bar + 110, kHeight - 2, sbar_grey), 100);
    EXPECT_GT(Count(rgb, bar + 272, main_top, bar + 320, kHeight, gold), 40);
    EXPECT_EQ(Count(rgb, bar + 248, main_top, bar + 272, kHeight, gold), 0) << "25 has no hundreds";
    // The inventory bar: the rocket launcher held and active (its white label) in the fifth
    // place, the rest dark grey.
    EXPECT_GT(Count(rgb, bar + 96, inventory_top + 8, bar + 120, main_top, White), 10);
    EXPECT_EQ(Count(rgb, bar, inventory_top + 8, bar + 24, main_top, White), 0) << "no shotgun";
    EXPECT_GT(Count(rgb, bar + 124, inventory_top + 2, bar + 260, inventory_top + 6, sbar_grey), 400);

    // Without room for the bar (the largest view size) the same place shows the world.
    Cbuf_AddText("viewsize 120\n");
    Frames(2);
    std::string open = Shot();
    EXPECT_EQ(Count(open, bar + 136, main_top, bar + 208, kHeight, gold), 0);
    EXPECT_LT(Count(open, bar + 104, main_top + 2, bar + 110, kHeight - 2, sbar_grey), 50);
    Cbuf_AddText("viewsize 100\n");
    Frames(2);

    // Tab held: the scores in place of the main bar (the level's statistics in the font).
    ASSERT_NO_FATAL_FAILURE(Hold(SDL_SCANCODE_TAB, true));
    rgb = Shot();
    EXPECT_EQ(Count(rgb, bar + 136, main_top, bar + 208, kHeight, gold), 0);
    EXPECT_GT(Count(rgb, bar + 8, main_top + 4, bar + 144, main_top + 20, White), 60);  // "Monsters:"
    ASSERT_NO_FATAL_FAILURE(Hold(SDL_SCANCODE_TAB, false));
    rgb = Shot();
    EXPECT_GT(Count(rgb, bar + 136, main_top, bar + 208, kHeight, gold), 60);

    // The mouse turns the view left for motion to the right, and looks down for motion
    // down (sensitivity 3, 0.022 degrees a unit).
    const float yaw = cl.view_angles[1], pitch = cl.view_angles[0];
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 50;
    motion.motion.yrel = 100;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    Frames(1);
    EXPECT_NEAR(std::remainder(cl.view_angles[1] - yaw, 360.0f), -50 * 3 * 0.022f, 0.01f);
    EXPECT_NEAR(cl.view_angles[0] - pitch, 100 * 3 * 0.022f, 0.01f);

    // The first level's exit: the intermission, with the completed time, the secrets and the
    // kills; three seconds later the hall.
    PlaceLocalPlayer(960, 0);
    ASSERT_TRUE(WalkEastUntil(1));
    rgb = Shot();
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_GT(Count(rgb, cx - 94, cy - 96, cx + 94, cy - 72, gold), 50);       // "COMPLETE"
    EXPECT_GT(Count(rgb, cx - 152, cy - 56, cx - 100, cy - 40, gold), 30);     // "TIME"
    EXPECT_GT(Count(rgb, cx + 48, cy - 56, cx + 72, cy - 32, gold), 30);       // its minutes' 0
    EXPECT_GT(Count(rgb, cx + 48, cy - 16, cx + 72, cy + 8, gold), 30);       // the secrets' 0
    EXPECT_GT(Count(rgb, cx + 72, cy - 16, cx + 96, cy + 8, gold), 3);        // the slash
    EXPECT_EQ(Count(rgb, bar + 136, main_top, bar + 208, kHeight, gold), 0);  // no bar
    ASSERT_NO_FATAL_FAILURE(UntilLevel("hall"));
    EXPECT_EQ(cl.intermission, 0);

    // The hall's exit ends the sample: the finale's picture and its text, then the start.
    PlaceLocalPlayer(330, 0);
    ASSERT_TRUE(WalkEastUntil(2));
    Frames(150);  // the text is printed a character at a time
    rgb = Shot();
    EXPECT_GT(Count(rgb, (kWidth - 288) / 2, 16, (kWidth + 288) / 2, 40, gold), 50);  // "THE END"
    EXPECT_GT(Count(rgb, 0, 100, kWidth, 380, White), 100);
    ASSERT_NO_FATAL_FAILURE(UntilLevel("start"));
    EXPECT_EQ(cl.intermission, 0);
}

}  // namespace
