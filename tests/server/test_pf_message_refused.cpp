// The program errors of the message builtins: destinations that are none, entities that are
// not clients, raw values the reliable buffers cannot take, and a static entity of a model
// the level does not know. Run on the game-logic machine with the server's buffers and two
// client slots, outside a host, where a game error comes back to the test.
#include "test_world_fixture.h"

#include "support/builtin_call.h"
#include "support/console_capture.h"

namespace {

class RefusedMessageTest : public BuiltinCalls<WorldTest> {
protected:
    std::vector<ClientSlot> slots;
    Edict* client = nullptr;  // the player of slot 0
    Edict* thing = nullptr;   // not a client

    void SetUp() override
    {
        WorldTest::SetUp();
        slots.assign(2, ClientSlot{});
        server_session.clients = slots.data();
        server_session.maxclients = 2;
        server_state.edict_count = 3;
        for (int i = 0; i < 2; i++) {
            ClientSlot& slot = slots[i];
            slot.active = 1;
            slot.edict = EDICT_NUM(i + 1);
            slot.message = {1, 0, slot.message_data, SV_CLIENT_MESSAGE_SIZE, 0};
        }
        server_state.datagram = {0, 0, server_state.datagram_data, SV_DATAGRAM_SIZE, 0};
        server_state.reliable_broadcast = {0, 0, server_state.reliable_broadcast_data, SV_DATAGRAM_SIZE, 0};
        server_state.signon = {0, 0, server_state.signon_data, SV_SIGNON_SIZE, 0};
        client = EDICT_NUM(1);
        thing = ED_Alloc();
    }
    void TearDown() override
    {
        server_session.clients = nullptr;
        server_session.maxclients = 1;
        WorldTest::TearDown();
    }
};

}  // namespace

TEST_F(RefusedMessageTest, ProgramErrors)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"one client, the target the world",
         [&] {
             pr_engine_globals->message_target = 0;
             Call(52, {AF(1), AF(1)});
         },
         "WriteDest: not a client"},
        {"one client, the target not a client",
         [&] {
             pr_engine_globals->message_target = ED_Ref(thing);
             Call(58, {AF(1), AS("x")});
         },
         "WriteDest: not a client"},
        {"one client, the target no entity at all",
         [&] {
             pr_engine_globals->message_target = 3;
             Call(52, {AF(1), AF(1)});
         },
         "WriteDest: not a client"},
        {"destination 4", [&] { Call(54, {AF(4), AF(1)}); }, "WriteDest: bad destination"},
        {"destination -1", [&] { Call(52, {AF(-1), AF(1)}); }, "WriteDest: bad destination"},
        {"show to a non-client", [&] { Call(108, {AS("t"), AS("p"), AF(0), AF(0), AF(0), AE(thing)}); },
         "WriteDest: not a client"},
        {"hide to a non-client", [&] { Call(109, {AS("t"), AE(thing)}); }, "WriteDest: not a client"},
        {"move to the world", [&] { Call(110, {AS("t"), AF(0), AF(0), AF(0), AE(World())}); },
         "WriteDest: not a client"},
        {"replace to a non-client", [&] { Call(111, {AS("t"), AS("p"), AE(thing)}); }, "WriteDest: not a client"},
        {"console text to a non-client", [&] { Call(21, {AE(thing), AS("quit\n")}); }, "Parm 0 not a client"},
        {"obsolete print to a non-client", [&] { Call(96, {AE(thing), AS("x")}); }, "Parm 0 not a client"},
        {"raw value into a full reliable broadcast",
         [&] {
             SZ_GetSpace(&server_state.reliable_broadcast, SV_DATAGRAM_SIZE - 1);
             Call(54, {AF(2), AF(1)});
         },
         "PF_PutShort: the reliable broadcast is full"},
        {"raw text into a full sign-on buffer",
         [&] {
             SZ_GetSpace(&server_state.signon, SV_SIGNON_SIZE - 4);
             Call(58, {AF(3), AS("four")});
         },
         "PF_PutString: the sign-on buffer is full"},
    };
    for (const Case& c : cases) {
        SZ_Empty(&server_state.reliable_broadcast);
        SZ_Empty(&server_state.signon);
        std::string error;
        const std::string out = CaptureConsole([&] { error = HostErrorOf(c.call); });
        EXPECT_EQ(error, "Program error") << c.what;
        EXPECT_NE(out.find(std::string(c.message) + "\n"), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(server_state.datagram.cursize + slots[0].message.cursize + slots[1].message.cursize, 0) << c.what;
    }
    // What was there stays: the value that did not fit is not written in part.
    SZ_Empty(&server_state.signon);
    SZ_GetSpace(&server_state.signon, SV_SIGNON_SIZE - 4);
    (void)HostErrorOf([&] { CaptureConsole([&] { Call(58, {AF(3), AS("four")}); }); });
    EXPECT_EQ(server_state.signon.cursize, SV_SIGNON_SIZE - 4);
}

// The guard comes before the client check: over the guard nothing is written, whoever the
// message is for.
TEST_F(RefusedMessageTest, OverTheGuardTheOneClientFormsCheckNothing)
{
    SZ_GetSpace(&server_state.datagram, SV_DATAGRAM_ROOM_LIMIT + 1);
    EXPECT_EQ(HostErrorOf([&] { Call(109, {AS("t"), AE(thing)}); }), "<none>");
    Call(109, {AS("t"), AE(client)});
    EXPECT_EQ(slots[0].message.cursize, 0);
}

TEST_F(RefusedMessageTest, StaticEntityOfAModelNotPrecached)
{
    server_state.model_names[0] = "";
    ED_Vars(thing)->model_path = Text("progs/none.mdl");
    EXPECT_EQ(HostErrorOf([&] { Call(69, {AE(thing)}); }), "SV_ModelIndex: model progs/none.mdl not precached\n");
    EXPECT_EQ(server_state.signon.cursize, 0);
}
