// The sample game as make_sample writes it, played in a window inside the test process: its
// start-up script binds the keys, and key events pushed into the window's event queue (the
// way the keyboard's reach the engine) move the player, make it jump, attack, choose, pause
// and open and close the console. On a listen server a second player joining over UDP
// starts at another spawn point, each player sees the other, and the one who leaves leaves
// no body behind. Skipped without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"
#include "support/datagram_client.h"
#include "support/lan.h"
#include "support/program.h"
#include "support/sample_server.h"
#include "support/windowed_host.h"

namespace {

constexpr float kFrame = 0.05f;

class SampleGameTest : public testing::Test {
protected:
    SampleGame game;
    LanDrivers lan;  // off unless a test listens
    std::vector<std::string> args;
    std::vector<const char*> argv;
    void* heap = nullptr;

    void TearDown() override { free(heap); }

    // The host in a small window on the generated sample with these options; false without
    // a display.
    bool Start(std::vector<std::string> options)
    {
        if (!getenv("DISPLAY"))
            return false;
        game.WriteSample();
        args = {"", "-window", "-width", "320", "-height", "240"};
        args.insert(args.end(), options.begin(), options.end());
        heap = StartWindowedHost(game.base, args, &argv);
        return true;
    }

    // Frames until the local client is in the game.
    static bool InTheGame()
    {
        for (int i = 0; i < 200 && client_session.signon != SIGNON_INGAME; i++)
            Host_FrameBody(kFrame);
        return client_session.signon == SIGNON_INGAME;
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Host_FrameBody(kFrame);
    }

    // A key of the keyboard pressed or released: an event in the window's queue, which the
    // next frame takes.
    static void Key(SDL_Scancode code, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.windowID = SDL_GetWindowID(vid_main_window);
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Pressed, held for the frames, released.
    static void Hold(SDL_Scancode code, int frames)
    {
        Key(code, true);
        Frames(frames);
        Key(code, false);
        Frames(1);
    }

    static EntityFields* Player(int number = 1) { return ED_Vars(EDICT_NUM(number)); }
};

// Each movement key moves the player its way from the first start, where it faces east (+x);
// the turn keys turn the view.
TEST_F(SampleGameTest, TheBoundKeysMoveTheTurnKeysTurn)
{
    if (!Start({"+map", "start"}))
        GTEST_SKIP() << "a client needs a display";
    ASSERT_TRUE(InTheGame());
    EXPECT_EQ(key_dest, 0);

    struct Case {
        const char* name;
        SDL_Scancode code;
        int axis;  // of the position that changes
        int sign;
    };
    const Case moves[] = {
        {"up arrow", SDL_SCANCODE_UP, 0, 1},   {"w", SDL_SCANCODE_W, 0, 1},
        {"down arrow", SDL_SCANCODE_DOWN, 0, -1}, {"s", SDL_SCANCODE_S, 0, -1},
        {"a", SDL_SCANCODE_A, 1, 1},           {"d", SDL_SCANCODE_D, 1, -1},
    };
    for (const Case& c : moves) {
        SCOPED_TRACE(c.name);
        Cbuf_AddText("kill\n");  // back to the start, facing east
        Frames(6);
        const float from[3] = {Player()->position[0], Player()->position[1], Player()->position[2]};
        EXPECT_NEAR(from[0], 0, 0.01);
        EXPECT_NEAR(from[1], 0, 0.01);
        Hold(c.code, 8);
        Frames(4);
        const float moved = Player()->position[c.axis] - from[c.axis];
        EXPECT_GT(moved * c.sign, 30) << "moved " << moved;
        EXPECT_NEAR(Player()->position[1 - c.axis], from[1 - c.axis], 0.5) << "only along its axis";
    }

    // The turn keys turn the view: left is toward positive yaw.
    Cbuf_AddText("kill\n");
    Frames(6);
    const float yaw = cl.view_angles[1];
    Hold(SDL_SCANCODE_LEFT, 6);
    const float left = cl.view_angles[1];
    EXPECT_GT(std::remainder(left - yaw, 360.0f), 20);
    Hold(SDL_SCANCODE_RIGHT, 12);
    EXPECT_LT(std::remainder(cl.view_angles[1] - left, 360.0f), -20);
}

// Space jumps, Ctrl attacks while held, a number key sends its impulse, Pause pauses the
// game and unpauses it again.
TEST_F(SampleGameTest, JumpAttackImpulseAndPause)
{
    if (!Start({"+map", "start"}))
        GTEST_SKIP() << "a client needs a display";
    ASSERT_TRUE(InTheGame());
    Frames(4);
    const float ground = Player()->position[2];
    Key(SDL_SCANCODE_SPACE, true);
    float highest = ground;
    for (int i = 0; i < 10; i++) {
        Frames(1);
        highest = std::max(highest, Player()->position[2]);
    }
    Key(SDL_SCANCODE_SPACE, false);
    Frames(20);
    EXPECT_GT(highest, ground + 30) << "jumped";
    EXPECT_NEAR(Player()->position[2], ground, 0.05) << "and came down";

    Key(SDL_SCANCODE_LCTRL, true);
    Frames(2);
    EXPECT_EQ(Player()->attack_button, 1);
    Key(SDL_SCANCODE_LCTRL, false);
    Frames(2);
    EXPECT_EQ(Player()->attack_button, 0);

    Hold(SDL_SCANCODE_3, 1);
    Frames(1);
    EXPECT_EQ(Player()->impulse_code, 3);

    Hold(SDL_SCANCODE_PAUSE, 1);
    Frames(1);
    EXPECT_EQ(server_state.paused, 1);
    Hold(SDL_SCANCODE_PAUSE, 1);
    Frames(1);
    EXPECT_EQ(server_state.paused, 0);
}

// The console key opens the console and closes it again; Escape closes it too. While it is
// open, letters go to its line, not to the game.
TEST_F(SampleGameTest, TheConsoleKeyOpensAndClosesTheConsole)
{
    if (!Start({"+map", "start"}))
        GTEST_SKIP() << "a client needs a display";
    ASSERT_TRUE(InTheGame());
    Hold(SDL_SCANCODE_GRAVE, 1);
    EXPECT_EQ(key_dest, 1);
    const float x = Player()->position[0];
    Hold(SDL_SCANCODE_W, 8);
    EXPECT_NEAR(Player()->position[0], x, 0.01) << "w typed into the console";
    Hold(SDL_SCANCODE_GRAVE, 1);
    EXPECT_EQ(key_dest, 0);

    Hold(SDL_SCANCODE_GRAVE, 1);
    EXPECT_EQ(key_dest, 1);
    Hold(SDL_SCANCODE_ESCAPE, 1);
    EXPECT_EQ(key_dest, 0);
}

// A listen server for two: the local player and a player joining over UDP start at two
// different spawn points, and each sees the other where the server has it.
class TwoPlayers : public SampleGameTest {
protected:
    int port = 0;
    proto::DatagramClient visitor;

    bool StartListening()
    {
        lan.InstallSystem(0);
        port = FreeUdpPort();
        return Start({"-listen", "2", "-port", std::to_string(port), "+map", "start"});
    }
    // Frames with the visitor reading and moving (standing still) in each.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            Host_FrameBody(kFrame);
            visitor.Receive();
            if (visitor.signon == SIGNON_INGAME)
                visitor.Move({0, 0, 0}, 0, 0, 0);
        }
    }
    void Join()
    {
        visitor.name = "visitor";
        ASSERT_TRUE(visitor.Connect(port, 10, [] { Host_FrameBody(kFrame); }));
        for (int i = 0; i < 200 && visitor.signon != SIGNON_INGAME; i++)
            Frames(1);
        ASSERT_EQ(visitor.signon, SIGNON_INGAME);
        Frames(10);
    }
    // Whether the local client drew the entity in its last frame.
    static bool LocalSees(int number)
    {
        for (int i = 0; i < cl_visible_entities.count; i++)
            if (cl_visible_entities.entities[i] == &cl_entities[number])
                return true;
        return false;
    }
};

TEST_F(TwoPlayers, StartAtTwoSpawnPointsAndSeeEachOther)
{
    if (!StartListening())
        GTEST_SKIP() << "a client needs a display";
    ASSERT_TRUE(InTheGame());
    ASSERT_NO_FATAL_FAILURE(Join());
    ASSERT_EQ(server_session.clients[1].spawned, 1);
    EXPECT_EQ(visitor.view_entity, 2);

    const EntityFields* host = Player(1);
    const EntityFields* guest = Player(2);
    EXPECT_NEAR(host->position[0], 0, 0.01);
    EXPECT_NEAR(host->position[1], 0, 0.01);
    EXPECT_NEAR(guest->position[0], 0, 0.01);
    EXPECT_NEAR(guest->position[1], 128, 0.01) << "the next free start";

    // The visitor sees the local player, with the player's model, where the server has it.
    EXPECT_TRUE(visitor.Sees(1));
    EXPECT_EQ(visitor.ModelOf(1), "progs/player.mdl");
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(visitor.entities[1].message_origins[0][k], host->position[k], 0.125) << k;
    // The local player sees the visitor.
    EXPECT_TRUE(LocalSees(2));
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(cl_entities[2].origin[k], guest->position[k], 0.125) << k;
}

// The visitor leaves: nothing solid stays where it stood, nobody sees it any more, and the
// next player to join takes its start again.
TEST_F(TwoPlayers, APlayerWhoLeavesLeavesNoBody)
{
    if (!StartListening())
        GTEST_SKIP() << "a client needs a display";
    ASSERT_TRUE(InTheGame());
    ASSERT_NO_FATAL_FAILURE(Join());
    Edict* body = EDICT_NUM(2);
    const float stood[3] = {ED_Vars(body)->position[0], ED_Vars(body)->position[1], ED_Vars(body)->position[2]};

    visitor.Disconnect();
    Frames(4);
    EXPECT_EQ(server_session.clients[1].active, 0);

    // A player's box moved through the place meets nothing.
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    const float from[3] = {stood[0], stood[1] - 48, stood[2]}, to[3] = {stood[0], stood[1] + 48, stood[2]};
    const trace through = SV_TraceMove(from, mins, maxs, to, 0, EDICT_NUM(1));
    EXPECT_EQ(through.fraction, 1) << "hit entity " << (through.ent ? NUM_FOR_EDICT(through.ent) : -1);
    EXPECT_EQ(ED_Vars(body)->solid_kind, 0);
    EXPECT_FALSE(LocalSees(2));

    // Walking the local player onto the spot: it gets there.
    Player(1)->position[1] = stood[1];
    SV_AreaLink(EDICT_NUM(1), 0);
    EXPECT_EQ(SV_TestEntityPos(EDICT_NUM(1)), nullptr);
    Player(1)->position[1] = 0;
    SV_AreaLink(EDICT_NUM(1), 0);

    proto::DatagramClient next;
    next.name = "next";
    ASSERT_TRUE(next.Connect(port, 10, [] { Host_FrameBody(kFrame); }));
    for (int i = 0; i < 200 && next.signon != SIGNON_INGAME; i++) {
        Host_FrameBody(kFrame);
        next.Receive();
    }
    ASSERT_EQ(next.signon, SIGNON_INGAME);
    EXPECT_NEAR(Player(2)->position[1], 128, 0.01) << "the free start again";
}

}  // namespace
