// What the server makes of a client's messages: which command lines run, the layout of a
// move at both angle forms, the messages that drop a client, and the move applied to the
// player (friction with the ledge probe, acceleration, air control, swimming, the water jump,
// the punch decay) and the ideal pitch on slopes and stairs.
#include "client_fixture.h"

#include <cmath>

#include "core/mathlib.h"

namespace {

constexpr double kFrame = 0.1;

// A player standing on the floor of the room, walking, facing east.
void Walker(ClientSlot* slot, float z = 24)
{
    EntityFields* v = ED_Vars(slot->edict);
    v->position[0] = 0;
    v->position[1] = 0;
    v->position[2] = z;
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    for (int i = 0; i < 3; i++) {
        v->box_min[i] = mins[i];
        v->box_max[i] = maxs[i];
        v->linear_velocity[i] = 0;
        v->angles[i] = 0;
        v->view_angles[i] = 0;
    }
    v->health_value = 100;
    v->motion_kind = 3;
    v->solid_kind = 3;
    v->flag_bits = FLAG_CLIENT | FLAG_ON_GROUND;
    v->fix_view = 1;
    SV_AreaLink(slot->edict, 0);
}

}  // namespace

TEST_F(ClientTest, OnlyTheListedCommandWordsRun)
{
    StartServer();
    ClientSlot* sender = Join(0);
    ClientSlot* other = Join(1);
    Cmd_ExecuteLine("alias greet \"say aliased\"", 1);
    const std::string hostname_before = hostname.string;

    struct Case {
        const char* line;
        bool runs;
    };
    const Case cases[] = {
        {"say_team hello", true},
        {"SAY hello", true},
        {"Say_Team hello", true},
        {"sayhello there", false},  // the whole first word counts, not its beginning
        {"greet", false},           // an alias of the server
        {"hostname pwned", false},  // a console variable
        {"map test", false},        // a command, but not one a client may use
        {"say", true},              // runs, and says nothing
    };
    developer.value = 1;
    for (const Case& c : cases) {
        SZ_Empty(&other->message);
        const std::string shown = CaptureConsole([&] { Run(sender, c.line); });
        const auto prints = Prints(other);
        const bool said = c.runs && strcmp(c.line, "say") != 0;
        EXPECT_EQ(prints.size(), said ? 1u : 0u) << c.line;
        if (said) {
            EXPECT_EQ(prints[0], std::string("\001unconnected: hello\n")) << c.line;
        }
        const bool refused = shown.find(std::string("unconnected tried to ") + c.line + "\n") != std::string::npos;
        EXPECT_EQ(refused, !c.runs) << c.line << ": " << shown;
        EXPECT_EQ(sender->active, 1) << c.line;
    }
    developer.value = 0;
    EXPECT_EQ(hostname.string, hostname_before);
    EXPECT_EQ(server_state.active, 1);

    for (const char* word : {"status", "god", "notarget", "fly", "name", "noclip", "say", "say_team", "tell",
                             "color", "kill", "pause", "spawn", "begin", "prespawn", "kick", "ping", "give", "ban",
                             "upgrade", "kcexec", "KCEXEC", "Prespawn"})
        EXPECT_EQ(SV_ClientMayRun(word), 1) << word;
    for (const char* word : {"sayhello", "map", "changelevel", "quit", "exec", "alias", "", "kic"})
        EXPECT_EQ(SV_ClientMayRun(word), 0) << word;
}

// The angles of a move are three bytes, or three floats with impaim set or in the upgraded
// form: the command after the move is read from the right place either way.
TEST_F(ClientTest, MoveAnglesTakeBytesOrFloats)
{
    StartServer();
    ClientSlot* sender = Join(0);
    ClientSlot* other = Join(1);
    struct Case {
        const char* what;
        float impaim;
        int number;
        float expected[3];
    };
    const Case cases[] = {
        {"angle bytes", 0, clc_usermove, {45, 90, -1.40625f}},
        {"floats with impaim", 1, clc_usermove, {12.5f, 91.25f, -3}},
        {"the upgraded move", 0, clc_usermovef, {12.5f, 91.25f, -3}},
    };
    for (const Case& c : cases) {
        impaim.value = c.impaim;
        Wire w;
        if (c.number == clc_usermove && !c.impaim)
            MoveBytes(w, 1.0f, {32, 64, 255}, 100, -50, 25);
        else
            MoveFloats(w, c.number, 1.0f, {12.5f, 91.25f, -3}, 100, -50, 25);
        const size_t move_length = w.bytes.size();
        EXPECT_EQ(move_length, c.number == clc_usermove && !c.impaim ? 1u + 4 + 3 + 6 + 2 : 1u + 4 + 12 + 6 + 2);
        const kit::Bytes after = Command("say after").bytes;
        w.bytes.insert(w.bytes.end(), after.begin(), after.end());
        SZ_Empty(&other->message);
        Serve(sender, w);

        const EntityFields* v = ED_Vars(sender->edict);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(v->view_angles[i], c.expected[i]) << c.what << " " << i;
        EXPECT_EQ(sender->move_command.forward_move, 100) << c.what;
        EXPECT_EQ(sender->move_command.side_move, -50) << c.what;
        EXPECT_EQ(sender->move_command.up_move, 25) << c.what;
        EXPECT_EQ(Prints(other), std::vector<std::string>{"\001unconnected: after\n"}) << c.what;
    }
    impaim.value = 0;
}

TEST_F(ClientTest, MoveSetsButtonsPingAndImpulse)
{
    StartServer({"-dedicated", "4"}, {"button3", "button4", "button5", "button6", "button7", "button8"});
    ClientSlot* slot = Join(0);
    Edict* ed = slot->edict;
    const int buttons[6] = {pr_optional_fields.button3, pr_optional_fields.button4, pr_optional_fields.button5,
                            pr_optional_fields.button6, pr_optional_fields.button7, pr_optional_fields.button8};

    server_state.time = 10;
    Wire all;
    Serve(slot, MoveBytes(all, 9.75f, {0, 0, 0}, 0, 0, 0, 0xFF, 7));
    EXPECT_EQ(ED_Vars(ed)->attack_button, 1);
    EXPECT_EQ(ED_Vars(ed)->jump_button, 1);
    for (int b : buttons)
        EXPECT_EQ(Optional(ed, b)->f, 1);
    EXPECT_EQ(ED_Vars(ed)->impulse_code, 7);
    EXPECT_FLOAT_EQ(slot->ping_times[0], 0.25f);
    EXPECT_EQ(slot->move_count, 1u);

    // Only button 5 (bit 16); impulse 0 leaves the last impulse alone.
    Wire one;
    Serve(slot, MoveBytes(one, 9.5f, {0, 0, 0}, 0, 0, 0, 0x10, 0));
    EXPECT_EQ(ED_Vars(ed)->attack_button, 0);
    EXPECT_EQ(ED_Vars(ed)->jump_button, 0);
    for (int n = 0; n < 6; n++)
        EXPECT_EQ(Optional(ed, buttons[n])->f, n == 2 ? 1 : 0) << "button " << n + 3;
    EXPECT_EQ(ED_Vars(ed)->impulse_code, 7);
    EXPECT_FLOAT_EQ(slot->ping_times[1], 0.5f);
    EXPECT_EQ(slot->move_count, 2u);
}

// A connection error, a message cut short, a disconnect, a value that is not a number and an
// unknown byte each drop the client, and the move they carried changes nothing.
TEST_F(ClientTest, BadMessagesDropTheClient)
{
    StartServer();
    Wire cut;
    MoveBytes(cut, 1, {1, 2, 3}, 9, 9, 9, 3, 5);
    cut.bytes.pop_back();
    Wire nan_angle;
    MoveFloats(nan_angle, clc_usermovef, 1, {NAN, 0, 0}, 9, 9, 9);
    Wire infinite_time;
    MoveBytes(infinite_time, INFINITY, {1, 2, 3}, 9, 9, 9);
    Wire byte7, byte0, disconnect;
    byte7.B(clc_nop).B(7);
    byte0.B(0);
    disconnect.B(clc_disconnect).B(clc_nop);

    struct Case {
        const char* what;
        Wire message;
        int kind;
        const char* shown;
    };
    const Case cases[] = {
        {"connection error", {}, -1, "SV_ReadClientMessage: NET_GetMessage failed\n"},
        {"move cut short", cut, 1, "SV_ReadClientMessage: badread\n"},
        {"NaN angle", nan_angle, 2, "SV_ReadMove: a value that is not a number\n"},
        {"infinite time", infinite_time, 2, "SV_ReadMove: a value that is not a number\n"},
        {"unknown byte 7", byte7, 1, "clc_nop\nSV_ReadClientMessage: unknown command char, val 7\n"},
        {"byte 0", byte0, 1, "SV_ReadClientMessage: unknown command char, val 0\n"},
        {"disconnect", disconnect, 1, ""},
    };
    for (const Case& c : cases) {
        ClientSlot* slot = Join(0);
        const ksocket* connection = slot->connection;
        EntityFields* v = ED_Vars(slot->edict);
        v->view_angles[0] = 11;
        v->attack_button = 0;
        v->impulse_code = 0;
        slot->move_command = {{0, 0, 0}, 1, 2, 3};
        Deliver(slot, c.message, c.kind);
        const std::string shown = DedicatedOutput([] { SV_ServeClients(); });
        EXPECT_EQ(slot->active, 0) << c.what;
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
        EXPECT_EQ(v->view_angles[0], 11) << c.what;
        EXPECT_EQ(v->attack_button, 0) << c.what;
        EXPECT_EQ(v->impulse_code, 0) << c.what;
        EXPECT_EQ(slot->move_command.forward_move, 1) << c.what;
        EXPECT_EQ(slot->move_count, 0u) << c.what;
        // Dropped, not as crashed: it was told.
        const auto told = RecordingDriver::Reliable(connection);
        RecordingDriver::sent.clear();
        EXPECT_FALSE(told.empty()) << c.what;
    }

    // A keep-alive is no reason to drop anyone.
    ClientSlot* slot = Join(0);
    Wire nop;
    nop.B(clc_nop);
    EXPECT_EQ(DedicatedOutput([&] { Serve(slot, nop); }), "clc_nop\n");
    EXPECT_EQ(slot->active, 1);
}

// In a one-slot game a move is applied only while keys go to the game, and never while the
// game is paused; the move is read all the same.
TEST_F(ClientTest, MovesWaitWhileTheConsoleIsOpenInAOneSlotGame)
{
    StartServer({"-dedicated", "1"});
    ClientSlot* slot = Join(0);
    host_frame_interval = kFrame;
    struct Case {
        int key_destination;
        int paused;
        bool applied;
    };
    const Case cases[] = {{1, 0, false}, {3, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const Case& c : cases) {
        Walker(slot);
        key_dest = c.key_destination;
        server_state.paused = c.paused;
        Wire w;
        Serve(slot, MoveBytes(w, 1, {0, 64, 0}, 200, 0, 0));
        EXPECT_EQ(ED_Vars(slot->edict)->view_angles[1], 90) << c.key_destination << " " << c.paused;
        EXPECT_EQ(Vec_Length(ED_Vars(slot->edict)->linear_velocity) > 0, c.applied)
            << c.key_destination << " " << c.paused;
    }
    key_dest = 0;
    server_state.paused = 0;
}

// The ground friction of one 0.1 second frame with the default cvars (friction 4, stop
// speed 100, edge friction 2): a ledge ahead doubles it.
TEST_F(ClientTest, GroundFrictionAndTheLedgeProbe)
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Box({-256, -256, 0}, {0, 256, 64});  // a ledge over the west half
    StartServer({"-dedicated", "4"}, kLookFields, {}, map.Build());
    ClientSlot* slot = Join(0);
    host_frame_interval = kFrame;

    struct Case {
        const char* what;
        float x, z;
        float velocity[3];
        float expected[3];
    };
    const Case cases[] = {
        {"slow: stopped without a probe", 100, 24, {0.9f, 0, 5}, {0, 0, 5}},
        {"on the floor", 100, 24, {200, 0, 0}, {120, 0, 0}},
        {"below the stop speed", 100, 24, {50, 0, 0}, {10, 0, 0}},
        {"on the ledge, away from its edge", -60, 88, {200, 0, 0}, {120, 0, 0}},
        {"at the ledge's edge", -8, 88, {200, 0, 0}, {40, 0, 0}},
        {"stopped at once", 100, 24, {30, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Walker(slot, c.z);
        EntityFields* v = ED_Vars(slot->edict);
        v->position[0] = c.x;
        for (int i = 0; i < 3; i++)
            v->linear_velocity[i] = c.velocity[i];
        Wire w;
        Serve(slot, MoveBytes(w, 1, {0, 0, 0}, 0, 0, 0));
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v->linear_velocity[i], c.expected[i], 0.001) << c.what << " " << i;
    }
}

// One frame of each kind of move, from standing still unless said otherwise.
TEST_F(ClientTest, LandAirSwimAndWaterJumpMoves)
{
    StartServer();
    ClientSlot* slot = Join(0);
    host_frame_interval = kFrame;
    server_state.time = 5;

    struct Case {
        const char* what;
        int forward, side, up;
        int flags;
        float motion, water_depth, teleport_until;
        float expected[3];
    };
    const Case cases[] = {
        // Wish speed 400 is held to sv_maxspeed 320; one frame reaches it.
        {"on the ground", 400, 0, 0, FLAG_ON_GROUND, 3, 0, 0, {320, 0, 0}},
        {"strafing right", 0, 100, 0, FLAG_ON_GROUND, 3, 0, 0, {0, -100, 0}},
        // In the air only 30 units a second of control.
        {"in the air", 400, 0, 0, 0, 3, 0, 0, {30, 0, 0}},
        // Walking ignores the up move; flying takes it.
        {"flying", 0, 0, 200, 0, 5, 0, 0, {0, 0, 30}},
        {"no clip: the wish itself", 300, 0, 100, 0, 8, 0, 0, {300, 0, 100}},
        // Waist-deep without input: sinking at 60 x 0.7 units a second.
        {"swimming, no input", 0, 0, 0, 0, 3, 2, 0, {0, 0, -42}},
        {"no clip in water does not swim", 0, 0, 100, 0, 8, 2, 0, {0, 0, 100}},
        // Just after a teleport a backward move does nothing.
        {"backward after a teleport", -200, 0, 0, FLAG_ON_GROUND, 3, 0, 6, {0, 0, 0}},
        // The water jump pushes along move_direction.
        {"water jump", 400, 0, 0, FLAG_WATER_JUMP, 3, 1, 6, {7, 8, 0}},
    };
    for (const Case& c : cases) {
        Walker(slot);
        EntityFields* v = ED_Vars(slot->edict);
        v->flag_bits = (float)(FLAG_CLIENT | c.flags);
        v->motion_kind = c.motion;
        v->water_depth = c.water_depth;
        v->teleport_until = c.teleport_until;
        v->move_direction[0] = 7;
        v->move_direction[1] = 8;
        Wire w;
        Serve(slot, MoveBytes(w, 1, {0, 0, 0}, c.forward, c.side, c.up));
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v->linear_velocity[i], c.expected[i], 0.001) << c.what << " " << i;
        if (c.flags & FLAG_WATER_JUMP) {
            EXPECT_EQ(PR_FloatToInt(v->flag_bits) & FLAG_WATER_JUMP, FLAG_WATER_JUMP) << "still jumping";
            server_state.time = 7;
            Serve(slot, w);
            EXPECT_EQ(PR_FloatToInt(v->flag_bits) & FLAG_WATER_JUMP, 0) << "the jump is over";
            EXPECT_EQ(v->teleport_until, 0);
            server_state.time = 5;
        }
    }
}

// A dead player's punch still fades, 10 degrees a second, but the move does not touch its
// velocity; without fix_view the player faces where it looks.
TEST_F(ClientTest, PunchDecayAndTheFacing)
{
    StartServer();
    ClientSlot* slot = Join(0);
    host_frame_interval = kFrame;
    Walker(slot);
    EntityFields* v = ED_Vars(slot->edict);
    v->health_value = 0;
    v->view_kick[0] = 3;
    v->view_kick[1] = 4;
    v->linear_velocity[0] = 100;
    Wire w;
    Serve(slot, MoveBytes(w, 1, {0, 0, 0}, 400, 0, 0));
    EXPECT_FLOAT_EQ(v->view_kick[0], 2.4f);
    EXPECT_FLOAT_EQ(v->view_kick[1], 3.2f);
    EXPECT_EQ(v->linear_velocity[0], 100);

    v->health_value = 100;
    v->fix_view = 0;
    v->view_kick[0] = v->view_kick[1] = 0;
    Wire look;
    Serve(slot, MoveBytes(look, 1, {-32, 64, 0}, 0, 0, 0));  // 45 degrees up, facing north
    EXPECT_FLOAT_EQ(v->angles[0], 15);
    EXPECT_FLOAT_EQ(v->angles[1], 90);
}

// The ideal pitch looks at the floor 36 to 96 units ahead of the eyes, and each height step
// counts in whole units (truncated). The stairs are 20 units a step, where the probes' heights
// come out exact: 0.8 x 20 degrees up them, as much down.
TEST_F(ClientTest, IdealPitchFollowsStairs)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {512, 512, 512});
    for (int k = 0; k < 6; k++)  // east: six steps, 12 units deep, the last one wide
        map.Box({30 + 12 * k, -64, 0}, {k == 5 ? 300 : 42 + 12 * k, 64, 20 * (k + 1)});
    map.Box({-64, 60, 0}, {64, 300, 8});  // north: one step
    StartServer({"-dedicated", "4"}, kLookFields, {}, map.Build());
    Edict* player = Join(0)->edict;

    struct Case {
        const char* what;
        float x, z, yaw;
        int flags;
        float expected;
    };
    const float z = 76.03125f;  // the eyes 64 units higher: 120 above the highest probe point
    const Case cases[] = {
        {"flat floor", 0, z, 180, FLAG_ON_GROUND, 0},
        {"stairs up", 0, z, 0, FLAG_ON_GROUND, -16},
        {"stairs down from their top", 132, z, 180, FLAG_ON_GROUND, 16},
        {"a single step leaves it", 0, z, 90, FLAG_ON_GROUND, 5},
        {"a drop ahead leaves it", 0, 400, 180, FLAG_ON_GROUND, 5},
        {"a wall ahead leaves it", 0, 0, 0, FLAG_ON_GROUND, 5},
        {"in the air it stays", 0, z, 0, 0, 5},
    };
    for (const Case& c : cases) {
        EntityFields* v = ED_Vars(player);
        v->position[0] = c.x;
        v->position[1] = 0;
        v->position[2] = c.z;
        v->eye_offset[2] = 64;
        v->angles[1] = c.yaw;
        v->flag_bits = (float)c.flags;
        v->ideal_pitch_angle = 5;
        SV_ComputeIdealPitch(player);
        EXPECT_NEAR(v->ideal_pitch_angle, c.expected, 0.0001) << c.what;
    }
}
