// A demo of a walk, recorded and played back by a game of this process as a player makes
// them: the camera goes along both times.
#include "local_game_fixture.h"

#include <algorithm>

// A player records a demo while walking, then plays it back: the camera goes along the walk
// in the recording and in the playback (which always go over the wire, never the direct
// path). Once with the sample's player and once with a player that has no model: an entity
// without a model takes its place from the updates as well.
TEST_F(LocalGameTest, ADemoOfAWalkPlaysBackWithTheViewMoving)
{
    if (!StartSample())
        GTEST_SKIP() << "a client needs a display";
    // How far east the camera went while the frames ran.
    auto camera_run = [&](int n) {
        float lowest = view_def.origin[0], highest = view_def.origin[0];
        for (int i = 0; i < n; i++) {
            Frames(1);
            lowest = std::min(lowest, view_def.origin[0]);
            highest = std::max(highest, view_def.origin[0]);
        }
        return highest - lowest;
    };

    for (bool with_model : {true, false}) {
        SCOPED_TRACE(with_model ? "the sample's player" : "a player without a model");
        const std::string name = with_model ? "walk" : "walk_unseen";
        Type("record " + name + " start");
        ASSERT_TRUE(FramesUntilInGame());
        ASSERT_EQ(client_session.recording, 1);
        EntityFields* player = ED_Vars(server_session.clients[0].edict);
        if (!with_model) {
            player->model_number = 0;
            player->model_path = 0;
        }
        Frames(5);
        const float start = player->position[0];
        Type("+forward");
        const float walked = camera_run(30);
        Type("-forward");
        Frames(5);
        EXPECT_GT(player->position[0], start + 150) << "the server moved the player";
        EXPECT_GT(walked, 150) << "the camera of the recording went along";
        EXPECT_EQ(cl_entities[cl.view_entity].model != nullptr, with_model);
        Type("stop");
        Type("disconnect");
        ASSERT_EQ(client_session.recording, 0);

        Type("playdemo " + name);
        ASSERT_EQ(client_session.playing_back, 1);
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 400 && client_session.playing_back; i++) {
            Frames(1);
            if (client_session.signon == SIGNON_INGAME) {
                lowest = std::min(lowest, view_def.origin[0]);
                highest = std::max(highest, view_def.origin[0]);
            }
        }
        EXPECT_EQ(client_session.playing_back, 0) << "the demo played to its end";
        EXPECT_GT(highest - lowest, 150) << "the camera of the playback went along";
    }
}
