// Level changes of a game of this process as a player makes them: the protocol level the
// client and the server agree on at every new level, a change to a map that is not there,
// and two changes in one frame.
#include "local_game_fixture.h"

#include <cmath>

// The upgrade is agreed again at every level: after changelevel and restart as at the first
// map the client is at the upgraded level and sends its aim as floats, which the server
// takes as they are (within the client's own angle steps; one-byte angles would give 33.75
// for 33.3).
TEST_F(LocalGameTest, TheProtocolLevelIsAgreedAgainOnEveryLevel)
{
    if (!StartSample())
        GTEST_SKIP() << "a client needs a display";
    Type("map start");
    ASSERT_TRUE(FramesUntilInGame());
    for (const char* change : {"", "changelevel start", "restart"}) {
        SCOPED_TRACE(*change ? change : "the first map");
        if (*change) {
            Type(change);
            ASSERT_TRUE(FramesUntilInGame());
        }
        Frames(2);
        EXPECT_EQ(cl.protocol, PROTOCOL_UPGRADED);
        EXPECT_EQ(server_session.clients[0].protocol_level, PROTOCOL_UPGRADED);
        cl.view_angles[1] = 33.3f;
        Frames(3);
        EXPECT_NEAR(ED_Vars(server_session.clients[0].edict)->view_angles[1], 33.3f, 0.01);
    }
}

// A change to a map that is not there leaves no level and no client behind it: the next map
// starts and the player joins it.
TEST_F(LocalGameTest, AChangeToAMissingMapLetsTheNextMapStart)
{
    if (!StartSample())
        GTEST_SKIP() << "a client needs a display";
    Type("map start");
    ASSERT_TRUE(FramesUntilInGame());
    std::string shown = CaptureConsole([&] {
        Type("changelevel nosuch");
        Frames(3);
    });
    EXPECT_NE(shown.find("Couldn't spawn server nosuch.bsp\n"), std::string::npos) << shown;
    EXPECT_EQ(server_state.active, 0);
    EXPECT_EQ(server_session.clients[0].active, 0);

    shown = CaptureConsole([&] {
        Type("map start");
        EXPECT_TRUE(FramesUntilInGame());
    });
    EXPECT_EQ(shown.find("no ksocket available"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("connect failed"), std::string::npos) << shown;
    EXPECT_EQ(client_session.state, 2);
}

// Two changes in one frame: the client hears the second level's welcome only, and signs on to
// it.
TEST_F(LocalGameTest, TwoLevelChangesInOneFrameKeepThePlayer)
{
    if (!StartSample())
        GTEST_SKIP() << "a client needs a display";
    Type("map start");
    ASSERT_TRUE(FramesUntilInGame());
    const std::string shown = CaptureConsole([&] {
        Type("changelevel start;changelevel start");
        EXPECT_TRUE(FramesUntilInGame());
    });
    EXPECT_EQ(shown.find("Received signon"), std::string::npos) << shown;
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(server_session.clients[0].spawned, 1);
}
