// The builtins that talk to the players, on a spawned server with clients of the recording
// driver: raw values into the four destinations, prints, centre messages and console text,
// light styles, static entities and sounds, player colours and the HUD picture messages,
// with the datagram's guard and the room a whole message needs.
#include "message_fixture.h"

#include "render/render.h"

using kit::Type;

// ---------------------------------------------------------------------------------------
// Raw writers

TEST_F(MessageBuiltinsTest, RawWritersPutTheirValueIntoEachDestination)
{
    StartNetworked();
    Edict* thing = Place(0, 0, 64);
    const uint8_t number = static_cast<uint8_t>(NUM_FOR_EDICT(thing));
    pr_engine_globals->message_target = ED_Ref(second->edict);
    struct Case {
        const char* what;
        int builtin;
        BuiltinArg value;
        kit::Bytes bytes;
    };
    const Case cases[] = {
        {"byte 300: its low byte", 52, AF(300), {44}},
        {"byte -1", 52, AF(-1), {255}},
        {"byte 7.9, truncated", 52, AF(7.9f), {7}},
        {"char -1", 53, AF(-1), {255}},
        {"char -128.5", 53, AF(-128.5f), {0x80}},
        {"short -2", 54, AF(-2), {0xFE, 0xFF}},
        {"short 70000: its low 16 bits", 54, AF(70000), {0x70, 0x11}},
        {"long -2", 55, AF(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"long 1e10, held to the integers", 55, AF(1e10f), {0xFF, 0xFF, 0xFF, 0x7F}},
        {"coord 1.5", 56, AF(1.5f), {12, 0}},
        {"coord -0.125", 56, AF(-0.125f), {0xFF, 0xFF}},
        {"angle 90", 57, AF(90), {64}},
        {"angle -90", 57, AF(-90), {192}},
        {"text", 58, AS("hi"), {'h', 'i', 0}},
        {"empty text", 58, AS(""), {0}},
        {"entity", 59, AE(thing), {number, 0}},
    };
    sizebuf* const buffers[] = {&server_state.datagram, &second->message, &server_state.reliable_broadcast,
                                &server_state.signon};
    for (int dest = 0; dest < 4; dest++) {
        for (const Case& c : cases) {
            ClearBuffers();
            Call(c.builtin, {AF(dest + 0.9f), c.value});  // the destination is truncated too
            EXPECT_EQ(Bytes(*buffers[dest]), c.bytes) << c.what << " to " << dest;
            EXPECT_EQ(Written(), (int)c.bytes.size()) << c.what << " to " << dest;
        }
    }
}

// A program writes a temporary entity value by value into the datagram, a centre print into
// one client's message and its own entity into the reliable broadcast.
TEST_F(MessageBuiltinsTest, ProgramWritesMessagesValueByValue)
{
    StartNetworked([](kit::ProgramBuilder& p) {
        const int put_byte = p.Builtin("WriteByte", 52, {Type::Float, Type::Float});
        const int put_coord = p.Builtin("WriteCoord", 56, {Type::Float, Type::Float});
        const int put_string = p.Builtin("WriteString", 58, {Type::Float, Type::String});
        const int put_entity = p.Builtin("WriteEntity", 59, {Type::Float, Type::Entity});
        auto f = p.Function("send");
        f.Call(put_byte, {p.Float(0), p.Float(svc_temp_entity)});
        f.Call(put_byte, {p.Float(0), p.Float(2)});
        for (float v : {8.0f, -4.0f, 16.5f})
            f.Call(put_coord, {p.Float(0), p.Float(v)});
        f.Call(put_byte, {p.Float(1), p.Float(svc_centerprint)});
        f.Call(put_string, {p.Float(1), p.String("hello")});
        f.Call(put_entity, {p.Float(2), kit::G_THIS_ENTITY});
        f.Done();
    });
    pr_engine_globals->message_target = ED_Ref(second->edict);
    pr_engine_globals->this_entity = ED_Ref(first->edict);
    ASSERT_TRUE(PR_CallFunctionByName("send"));

    const proto::Message gunshot{svc_temp_entity, {2, 8.0, -4.0, 16.5}};
    EXPECT_EQ(Messages(server_state.datagram), One(gunshot));
    EXPECT_EQ(Messages(second->message), One({svc_centerprint, {"hello"}}));
    EXPECT_EQ(Bytes(server_state.reliable_broadcast), (kit::Bytes{1, 0}));
    // Every client's frame carries the datagram.
    for (ClientSlot* slot : {first, second})
        EXPECT_EQ(proto::Only(Frame(slot), svc_temp_entity), One(gunshot));
}

// Raw values build a message piece by piece. One that does not fit the datagram loses the
// frame's whole datagram, and the frame's later raw values with it, instead of the fatal
// overflow; whole messages still go in, and the next frame writes again.
TEST_F(MessageBuiltinsTest, RawValueThatDoesNotFitLosesTheFrameDatagram)
{
    StartNetworked();
    sizebuf* datagram = &server_state.datagram;
    Fill(datagram, SV_DATAGRAM_SIZE - 2);
    Call(54, {AF(0), AF(7)});
    EXPECT_EQ(datagram->cursize, SV_DATAGRAM_SIZE) << "a value that just fits";

    Fill(datagram, SV_DATAGRAM_SIZE - 1);
    Call(54, {AF(0), AF(7)});
    EXPECT_EQ(datagram->cursize, 0);
    EXPECT_EQ(datagram->overflowed, 1);
    Call(52, {AF(0), AF(1)});
    EXPECT_EQ(datagram->cursize, 0);
    Call(421, {AV(1, 2, 3)});
    EXPECT_EQ(Messages(*datagram), One({svc_temp_entity, {3, 1.0, 2.0, 3.0}}));
    Call(52, {AF(0), AF(1)});
    EXPECT_EQ(Messages(*datagram), One({svc_temp_entity, {3, 1.0, 2.0, 3.0}}));

    SV_SendAllClients();
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(second->active, 1);
    SV_ResetDatagram();
    Call(52, {AF(0), AF(1)});
    EXPECT_EQ(Bytes(*datagram), (kit::Bytes{1}));
}

// A value that does not fit a client's message (a text longer than the whole message here)
// marks it overflowed, and the client is dropped when it is sent; a slot that never
// connected has no message to write into and takes nothing.
TEST_F(MessageBuiltinsTest, RawValuesOverflowingAClientMessageDropTheClient)
{
    StartNetworked();
    pr_engine_globals->message_target = ED_Ref(second->edict);
    Call(52, {AF(1), AF(svc_nop)});
    Call(58, {AF(1), AS(std::string(SV_CLIENT_MESSAGE_SIZE + 10, 'x'))});
    EXPECT_EQ(second->message.overflowed, 1);
    EXPECT_EQ(second->message.cursize, 0);
    Call(52, {AF(1), AF(svc_nop)});
    EXPECT_EQ(second->message.cursize, 0);
    SV_SendAllClients();
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(second->active, 0);

    pr_engine_globals->message_target = ED_Ref(Unconnected());
    const ClientSlot* never = &server_session.clients[3];
    for (int builtin : {52, 54, 58})
        Call(builtin, {AF(1), builtin == 58 ? AS("text") : AF(1)});
    EXPECT_EQ(never->message.cursize, 0);
    EXPECT_EQ(never->message.data, nullptr);
}

// ---------------------------------------------------------------------------------------
// Prints and commands

TEST_F(MessageBuiltinsTest, PrintsAndCommandsReachTheirClients)
{
    StartNetworked();
    Edict* thing = Place(0, 0, 64);
    host_client = nullptr;

    Call(23, {AS("one "), AS("two"), AS("\n")});
    for (ClientSlot* slot : {first, second})
        EXPECT_EQ(Messages(slot->message), One({svc_print, {"one two\n"}}));

    ClearBuffers();
    Call(24, {AE(second->edict), AS("to "), AS("you\n")});
    EXPECT_EQ(first->message.cursize, 0);
    EXPECT_EQ(Messages(second->message), One({svc_print, {"to you\n"}}));
    EXPECT_EQ(host_client, nullptr) << "the current client is restored";

    ClearBuffers();
    Call(73, {AE(first->edict), AS("centre"), AS("!")});
    EXPECT_EQ(Messages(first->message), One({svc_centerprint, {"centre!"}}));

    ClearBuffers();
    Call(21, {AE(second->edict), AS("bind x \"say hi\"\n")});
    EXPECT_EQ(Messages(second->message), One({svc_stufftext, {"bind x \"say hi\"\n"}}));
    EXPECT_EQ(host_client, nullptr);

    // The joined texts hold at most 255 characters.
    ClearBuffers();
    Call(24, {AE(first->edict), AS(std::string(200, 'a')), AS(std::string(200, 'b'))});
    EXPECT_EQ(Messages(first->message), One({svc_print, {std::string(200, 'a') + std::string(55, 'b')}}));

    struct Refused {
        const char* what;
        int builtin;
        Edict* to;
        const char* line;
    };
    const Refused refused[] = {
        {"print to a non-client", 24, thing, "tried to sprint to a non-client\n"},
        {"centre message to a non-client", 73, thing, "tried to sprint to a non-client\n"},
        {"print to a slot never connected", 24, Unconnected(), ""},
        {"centre message to a slot never connected", 73, Unconnected(), ""},
        {"command to a slot never connected", 21, Unconnected(), ""},
        {"the obsolete print: a warning only", 96, first->edict, "Mod use obsolete stuff.\n"},
    };
    for (const Refused& r : refused) {
        ClearBuffers();
        const std::string out = CaptureConsole([&] { Call(r.builtin, {AE(r.to), AS("text\n")}); });
        EXPECT_EQ(out, r.line) << r.what;
        EXPECT_EQ(Written(), 0) << r.what;
        EXPECT_EQ(server_session.clients[3].message.data, nullptr) << r.what;
    }
}

TEST_F(MessageBuiltinsTest, DeveloperPrintShowsOnlyForDevelopers)
{
    StartNetworked();
    for (float setting : {0.0f, 1.0f}) {
        developer.value = setting;
        const std::string out = CaptureConsole([&] { Call(25, {AS("dev "), AS("line\n")}); });
        EXPECT_EQ(out, setting ? "dev line\n" : "") << setting;
    }
    developer.value = 0;
    EXPECT_EQ(Written(), 0);
}

// One slot, a local client: prints go to the local console, the centre message to the local
// screen, console text into the local command buffer, and the particle burst plays locally.
TEST_F(MessageBuiltinsTest, DirectPathGoesToTheLocalClient)
{
    StartServer({}, kLookFields);
    if (IsSkipped())
        return;
    first = Join(0);
    second = &server_session.clients[1];  // never connected: nothing may be written there
    ASSERT_EQ(SV_IsNetworked(), 0);
    ClearBuffers();
    SZ_Empty(&command_buffer);

    EXPECT_EQ(CaptureConsole([&] { Call(23, {AS("to all\n")}); }), "to all\n");
    EXPECT_EQ(CaptureConsole([&] { Call(24, {AE(first->edict), AS("to you\n")}); }), "to you\n");
    print_center_to_console.value = 0;
    Call(73, {AE(first->edict), AS("in the "), AS("middle")});
    EXPECT_STREQ(scr_center_text, "in the middle");
    Call(21, {AE(first->edict), AS("echo hi\n")});
    EXPECT_EQ(std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize), "echo hi\n");
    Call(48, {AV(1, 2, 3), AV(0, 0, 1), AF(73), AF(20)});
    EXPECT_EQ(first->message.cursize, 0);
    EXPECT_EQ(server_state.datagram.cursize, 0);
    SZ_Empty(&command_buffer);
}

// ---------------------------------------------------------------------------------------
// Level data

TEST_F(MessageBuiltinsTest, LightStyleKeepsACopyAndReachesConnectedClients)
{
    StartNetworked();
    ClientSlot* signing_on = Join(2);
    signing_on->spawned = 0;
    SZ_Empty(&signing_on->message);

    // A temporary text that later builtins write over.
    char* temp = PR_TempText();
    strcpy(temp, "abcz");
    Call(35, {AF(5.9f), AW(PR_SetString(temp))});
    strcpy(temp, "zzzz");
    EXPECT_STREQ(server_state.light_styles[5], "abcz");
    for (ClientSlot* slot : {first, second, signing_on})
        EXPECT_EQ(Messages(slot->message), One({svc_lightstyle, {5, "abcz"}}));
    EXPECT_EQ(server_session.clients[3].message.data, nullptr);

    // While the map loads only the table changes: the clients get the styles with the
    // sign-on data.
    ClearBuffers();
    SZ_Empty(&signing_on->message);
    server_state.load_state = 0;
    Call(35, {AF(6), AS("m")});
    server_state.load_state = 1;
    EXPECT_STREQ(server_state.light_styles[6], "m");
    EXPECT_EQ(Written() + signing_on->message.cursize, 0);

    // A pattern longer than a client keeps.
    ClearBuffers();
    Call(35, {AF(254), AS(std::string(100, 'a'))});
    EXPECT_EQ(std::string(server_state.light_styles[254]), std::string(63, 'a'));
    EXPECT_EQ(Messages(first->message), One({svc_lightstyle, {254, std::string(63, 'a')}}));

    // Numbers outside the table are refused.
    for (float style : {-1.0f, 255.0f, 1e10f}) {
        ClearBuffers();
        const std::string out = CaptureConsole([&] { Call(35, {AF(style), AS("a")}); });
        EXPECT_EQ(out, "PF_SetLightStyle: bad style " + std::to_string(PR_FloatToInt(style)) + "\n");
        EXPECT_EQ(Written(), 0) << style;
    }
}

// Game logic run while the map is spawned: a light style, a static entity and a static sound,
// the entity released.
TEST_F(MessageBuiltinsTest, WorldspawnSetsLevelData)
{
    int thing = 0;
    WriteMap("maps/test.bsp", RoomMap());
    WriteProgs(GameProgram([&](kit::ProgramBuilder& p, kit::ProgramBuilder::Func& w) {
        const int spawn = p.Builtin("spawn", 14);
        const int setmodel = p.Builtin("setmodel", 3, {Type::Entity, Type::String});
        const int makestatic = p.Builtin("makestatic", 69, {Type::Entity});
        const int ambientsound = p.Builtin("ambientsound", 74, {Type::Vector, Type::String, Type::Float, Type::Float});
        const int precache_sound = p.Builtin("precache_sound", 19, {Type::String});
        const int lightstyle = p.Builtin("lightstyle", 35, {Type::Float, Type::String});
        thing = p.Global("thing", Type::Entity);
        const int pointer = p.Global("pointer", Type::Pointer);
        w.Call(lightstyle, {p.Float(3), p.String("abc")});
        w.Call(spawn);
        w.Op(kit::OP_STORE_ENT, kit::G_RETURN_VALUE, thing);
        w.Call(setmodel, {thing, p.String("progs/player.mdl")});
        w.Op(kit::OP_ADDRESS, thing, p.FieldOf("position"), pointer);
        w.Op(kit::OP_STOREP_V, p.Vector(16, -8, 32.5f), pointer);
        w.Op(kit::OP_ADDRESS, thing, p.FieldOf("anim_frame"), pointer);
        w.Op(kit::OP_STOREP_F, p.Float(2), pointer);
        w.Call(makestatic, {thing});
        w.Call(precache_sound, {p.String("ambience/wind.wav")});
        w.Call(ambientsound, {p.Vector(8, 16, 24), p.String("ambience/wind.wav"), p.Float(0.5f), p.Float(3)});
    }));
    Start({"-dedicated", "4"});
    SpawnServer("test");
    ASSERT_EQ(server_state.active, 1);

    EXPECT_STREQ(server_state.light_styles[3], "abc");
    const auto signon = Messages(server_state.signon);
    EXPECT_EQ(proto::Only(signon, svc_spawnstatic),
              One({svc_spawnstatic, {kPlayerModel, 2, 0, 0, 16.0, 0.0, -8.0, 0.0, 32.5, 0.0}}));
    EXPECT_EQ(proto::Only(signon, svc_spawnstaticsound),
              One({svc_spawnstaticsound, {8.0, 16.0, 24.0, 1, 127, 192}}));
    EXPECT_TRUE(ED_TryRef(pr_globals[thing].i)->is_free);
}

TEST_F(MessageBuiltinsTest, StaticEntityRecordAndAFullSignonBuffer)
{
    StartNetworked();
    const int record = 14;  // message, four bytes, three coordinates and angles
    for (int room : {record, record - 1}) {
        Edict* ed = Place(1.5f, -2, 64);
        EntityFields* v = ED_Vars(ed);
        v->anim_frame = 2.7f;
        v->colour_map = 1;
        v->skin_number = 300;
        v->angles[0] = 90;
        v->angles[1] = 180;
        v->angles[2] = -45;
        Fill(&server_state.signon, SV_SIGNON_SIZE - room);
        const std::string out = CaptureConsole([&] { Call(69, {AE(ed)}); });
        if (room == record) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(kit::Bytes(server_state.signon.data + SV_SIGNON_SIZE - room,
                                 server_state.signon.data + server_state.signon.cursize),
                      Wire().B(svc_spawnstatic).B(kPlayerModel).B(2).B(1).B(44).C(1.5f).B(64).C(-2).B(128).C(64).B(224).bytes);
        } else {
            EXPECT_EQ(out, "PF_SendStaticEntity: the sign-on buffer is full\n");
            EXPECT_EQ(server_state.signon.cursize, SV_SIGNON_SIZE - room);
        }
        EXPECT_EQ(ed->is_free, 1) << room;
    }
}

TEST_F(MessageBuiltinsTest, StaticSoundOfAPrecachedSample)
{
    StartNetworked();
    server_state.sound_names[1] = "a.wav";
    const int record = 10;
    struct Case {
        const char* sample;
        float volume, attenuation;
        int room;
        std::vector<proto::Message> written;
        const char* line;
    };
    const Case cases[] = {
        {"a.wav", 0.5f, 3, record, One({svc_spawnstaticsound, {8.0, 16.0, -24.0, 1, 127, 192}}), ""},
        // The bytes hold to their range: an attenuation of 4 stays the farthest.
        {"a.wav", 1, 4, record, One({svc_spawnstaticsound, {8.0, 16.0, -24.0, 1, 255, 255}}), ""},
        {"b.wav", 1, 1, record, {}, "no precache: b.wav\n"},
        {"a.wav", 1, 1, record - 1, {}, "PF_StaticAmbientSound: the sign-on buffer is full\n"},
    };
    for (const Case& c : cases) {
        const int filled = SV_SIGNON_SIZE - c.room;
        Fill(&server_state.signon, filled);
        const std::string out = CaptureConsole(
            [&] { Call(74, {AV(8, 16, -24), AS(c.sample), AF(c.volume), AF(c.attenuation)}); });
        EXPECT_EQ(out, c.line) << c.sample << " " << c.room;
        EXPECT_EQ(After(server_state.signon, filled), c.written) << c.sample << " " << c.room;
    }
}

TEST_F(MessageBuiltinsTest, ClientColoursAndTeam)
{
    StartNetworked();
    Call(401, {AE(second->edict), AF(0x4B)});
    EXPECT_EQ(second->colours, 0x4B);
    EXPECT_EQ(ED_Vars(second->edict)->team_number, 12);
    EXPECT_EQ(Messages(server_state.reliable_broadcast), One({svc_updatecolors, {1, 0x4B}}));

    ClearBuffers();
    Edict* thing = Place(0, 0, 0);
    EXPECT_EQ(CaptureConsole([&] { Call(401, {AE(thing), AF(1)}); }), "tried to setcolor a non-client\n");
    EXPECT_EQ(Written(), 0);
    EXPECT_EQ(ED_Vars(thing)->team_number, 0);

    // A full reliable broadcast loses the message, not the server.
    Fill(&server_state.reliable_broadcast, SV_DATAGRAM_SIZE - 2);
    EXPECT_EQ(CaptureConsole([&] { Call(401, {AE(first->edict), AF(0x21)}); }),
              "PF_SetClientColours: the reliable broadcast is full\n");
    EXPECT_EQ(first->colours, 0x21);
    EXPECT_EQ(server_state.reliable_broadcast.cursize, SV_DATAGRAM_SIZE - 2);
}

// ---------------------------------------------------------------------------------------
// HUD pictures

TEST_F(MessageBuiltinsTest, HudPictureMessages)
{
    StartNetworked();
    struct Case {
        const char* what;
        int builtin;
        std::vector<BuiltinArg> args;
        proto::Message expected;
        bool to_client;
    };
    const Case cases[] = {
        {"show", 104, {AS("tag"), AS("gfx/a"), AF(-20), AF(10), AF(0)},
         {svc_showlmp_anchored, {0, "tag", "gfx/a", -20, 10}}, false},
        {"show from the centre", 104, {AS("tag"), AS("gfx/a"), AF(-20.9f), AF(10), AF(4.5f)},
         {svc_showlmp_anchored, {4, "tag", "gfx/a", 8000 - 20, 8000 + 10}}, false},
        {"hide", 105, {AS("tag")}, {svc_hidelmp, {"tag"}}, false},
        {"move", 106, {AS("tag"), AF(300), AF(-7), AF(8)}, {svc_movelmp, {"tag", 8, 300, 8000 - 7}}, false},
        {"replace", 107, {AS("tag"), AS("gfx/b")}, {svc_updatelmp, {"tag", "gfx/b"}}, false},
        {"show to one", 108, {AS("tag"), AS("gfx/a"), AF(-20), AF(10), AF(5), AE(second->edict)},
         {svc_showlmp_anchored, {5, "tag", "gfx/a", 8000 - 20, 10}}, true},
        {"hide to one", 109, {AS("tag"), AE(second->edict)}, {svc_hidelmp, {"tag"}}, true},
        {"move to one", 110, {AS("tag"), AF(1), AF(2), AF(3), AE(second->edict)}, {svc_movelmp, {"tag", 3, 1, 2}},
         true},
        {"replace to one", 111, {AS("tag"), AS("gfx/b"), AE(second->edict)}, {svc_updatelmp, {"tag", "gfx/b"}}, true},
    };
    for (const Case& c : cases) {
        ClearBuffers();
        Call(c.builtin, c.args);
        EXPECT_EQ(Messages(c.to_client ? second->message : server_state.datagram), One(c.expected)) << c.what;
        EXPECT_EQ(Written(), c.to_client ? second->message.cursize : server_state.datagram.cursize) << c.what;
    }
}

// Anchors 4, 5 and 6 measure x from the centre, 4, 7 and 8 measure y from it.
TEST_F(MessageBuiltinsTest, HudAnchorsBiasCoordinatesMeasuredFromTheCentre)
{
    StartNetworked();
    for (int anchor = 0; anchor <= 9; anchor++) {
        ClearBuffers();
        Call(106, {AS("t"), AF(-20), AF(10), AF((float)anchor)});
        const bool x_centred = anchor >= 4 && anchor <= 6;
        const bool y_centred = anchor == 4 || anchor == 7 || anchor == 8;
        EXPECT_EQ(Messages(server_state.datagram),
                  One({svc_movelmp, {"t", anchor, x_centred ? 7980 : -20, y_centred ? 8010 : 10}}))
            << anchor;
    }
}

// The datagram guard stops every HUD picture builtin, the one-client ones too; a message the
// guard lets through goes in whole or, when the datagram has no room for all of it, not at
// all (and not into the fatal overflow).
TEST_F(MessageBuiltinsTest, HudPictureGoesWholeOrNotAtAll)
{
    StartNetworked();
    sizebuf* datagram = &server_state.datagram;
    struct Case {
        int filled;
        std::string tag;
        bool written;
    };
    const Case cases[] = {
        {SV_DATAGRAM_ROOM_LIMIT, "t", true},
        {SV_DATAGRAM_ROOM_LIMIT + 1, "t", false},
        {SV_DATAGRAM_ROOM_LIMIT, "ttttttt", true},    // 16 bytes: exactly the room left
        {SV_DATAGRAM_ROOM_LIMIT, "tttttttt", false},  // 17 bytes
        {SV_DATAGRAM_SIZE - 2000, std::string(1991, 't'), true},
        {SV_DATAGRAM_SIZE - 2000, std::string(1992, 't'), false},
    };
    for (const Case& c : cases) {
        const int length = 2 + (int)c.tag.size() + 1 + 2 + 4;  // 41, anchor, tag, "p", x, y
        Fill(datagram, c.filled);
        Call(104, {AS(c.tag), AS("p"), AF(1), AF(2), AF(0)});
        EXPECT_EQ(datagram->cursize, c.filled + (c.written ? length : 0)) << c.filled << " " << c.tag.size();
        if (c.written) {
            EXPECT_EQ(After(*datagram, c.filled), One({svc_showlmp_anchored, {0, c.tag, "p", 1, 2}}));
        }

        // The one-client form follows the same guard.
        Fill(datagram, c.filled);
        SZ_Empty(&second->message);
        Call(108, {AS(c.tag), AS("p"), AF(1), AF(2), AF(0), AE(second->edict)});
        EXPECT_EQ(second->message.cursize > 0, c.filled <= SV_DATAGRAM_ROOM_LIMIT) << c.filled;
    }
    EXPECT_EQ(first->active, 1);
}
