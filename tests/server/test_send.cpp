// The output side of the server step: broadcast sounds and particles, frag announcements and
// the reliable broadcast, keep-alives, the reliable sends with their drop rules, and the fat
// visibility row.
#include "frame_fixture.h"

#include <cmath>

#include "core/host.h"
#include "models/brush.h"

namespace {

std::vector<proto::Message> DatagramMessages()
{
    return proto::Decode(server_state.datagram);
}

}  // namespace

TEST_F(FrameTest, ParticleDirectionIsClampedToAChar)
{
    StartServer();
    struct Case {
        float direction;
        int sent;
    };
    const Case cases[] = {{9.0f, 127}, {-9.0f, -128}, {0.5f, 8}, {-0.99f, -15}, {7.9f, 126}, {NAN, 0}};
    for (const Case& c : cases) {
        SV_ResetDatagram();
        const float origin[3] = {1.5f, -2, 1000};
        const float direction[3] = {c.direction, 0, -c.direction};
        SV_SendParticle(origin, direction, 73, 20);
        const auto got = DatagramMessages();
        ASSERT_EQ(got.size(), 1u);
        const int mirrored = std::isnan(c.direction) ? 0 : c.sent == -128 ? 127 : c.sent == 127 ? -128 : -c.sent;
        EXPECT_EQ(got[0], (proto::Message{svc_particle, {1.5, -2.0, 1000.0, c.sent, 0, mirrored, 20, 73}}))
            << c.direction;
    }
}

// A writer adds to the server datagram while it holds at most 7984 bytes; one byte more and
// the particle is lost, the client is not.
TEST_F(FrameTest, FullServerDatagramLosesTheParticle)
{
    StartServer();
    ClientSlot* slot = Join(0);
    const float origin[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
    for (int size : {SV_DATAGRAM_ROOM_LIMIT, SV_DATAGRAM_ROOM_LIMIT + 1}) {
        SV_ResetDatagram();
        SZ_GetSpace(&server_state.datagram, size);
        SV_SendParticle(origin, direction, 1, 1);
        EXPECT_EQ(server_state.datagram.cursize, size == SV_DATAGRAM_ROOM_LIMIT ? size + 12 : size) << size;
    }
    SV_SendAllClients();
    EXPECT_EQ(slot->active, 1);
}

TEST_F(FrameTest, CompactAndFullSounds)
{
    StartServer();
    // The sound list as a precache at spawn time leaves it.
    server_state.sound_names[1] = "a.wav";
    ClientSlot* first = Join(0, PROTOCOL_UPGRADED);
    Edict* source = Place(16, 8, 32);
    const int number = NUM_FOR_EDICT(source);

    struct Case {
        const char* what;
        int channel, volume;
        float attenuation;
        bool all_upgraded;
        proto::Message expected;
    };
    const Case cases[] = {
        {"compact", 0, 255, 1.0f, true, {svc_sound_compact, {1, 16.0, 8.0, 32.0}}},
        {"a slot still at the standard level", 0, 255, 1.0f, false, {svc_sound, {0, number * 8, 1, 16.0, 8.0, 32.0}}},
        {"another channel", 3, 255, 1.0f, true, {svc_sound, {0, number * 8 + 3, 1, 16.0, 8.0, 32.0}}},
        {"quieter", 0, 100, 1.0f, true, {svc_sound, {SOUND_HAS_VOLUME, 100, number * 8, 1, 16.0, 8.0, 32.0}}},
        {"attenuation 2.5", 0, 255, 2.5f, true, {svc_sound, {SOUND_HAS_ATTENUATION, 160, number * 8, 1, 16.0, 8.0, 32.0}}},
        // 4 x 64 does not fit a byte: the loudest fall-off the byte holds.
        {"attenuation 4", 7, 0, 4.0f, true,
         {svc_sound, {SOUND_HAS_VOLUME | SOUND_HAS_ATTENUATION, 0, 255, number * 8 + 7, 1, 16.0, 8.0, 32.0}}},
    };
    ClientSlot* second = nullptr;
    for (const Case& c : cases) {
        if (!c.all_upgraded && !second)
            second = Join(1);
        if (c.all_upgraded && second) {
            second->active = 0;
            second = nullptr;
        }
        SV_ResetDatagram();
        SV_StartSound(source, c.channel, "a.wav", c.volume, c.attenuation);
        EXPECT_EQ(DatagramMessages(), (std::vector<proto::Message>{c.expected})) << c.what;
    }
    EXPECT_EQ(first->active, 1);
}

// Values game logic may pass that the message cannot carry: the sound is refused with a
// console line and the server goes on.
TEST_F(FrameTest, OutOfRangeSoundsAreRefused)
{
    StartServer();
    server_state.sound_names[1] = "a.wav";
    Edict* source = Place(0, 0, 0);
    struct Case {
        int channel, volume;
        float attenuation;
        const char* line;
    };
    const Case cases[] = {
        {0, 256, 1, "SV_StartSound: volume = 256\n"},
        {0, -1, 1, "SV_StartSound: volume = -1\n"},
        {0, 255, 4.01f, "SV_StartSound: attenuation = 4.010000\n"},
        {0, 255, -0.5f, "SV_StartSound: attenuation = -0.500000\n"},
        {0, 255, NAN, "SV_StartSound: attenuation = nan\n"},
        {8, 255, 1, "SV_StartSound: channel = 8\n"},
        {0, 255, 1, "SV_StartSound: nothere.wav not precacheed\n"},
    };
    for (const Case& c : cases) {
        SV_ResetDatagram();
        const char* sample = std::string(c.line).find("nothere") != std::string::npos ? "nothere.wav" : "a.wav";
        const std::string out = CaptureConsole([&] { SV_StartSound(source, c.channel, sample, c.volume, c.attenuation); });
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(server_state.datagram.cursize, 0) << c.line;
    }
    EXPECT_EQ(server_state.active, 1);
}

// The static sound of the entity spawn pass has the same attenuation byte.
TEST_F(FrameTest, StaticSoundAttenuationHoldsToAByte)
{
    StartServer();
    server_state.sound_names[1] = "a.wav";
    SZ_Empty(&server_state.signon);
    const float at[3] = {8, 16, 24};
    ED_SpawnAmbientSound(at, "a.wav", 1.0f, 4.0f);
    ED_SpawnAmbientSound(at, "a.wav", 0.5f, 0.5f);
    EXPECT_EQ(proto::Decode(server_state.signon),
              (std::vector<proto::Message>{{svc_spawnstaticsound, {8.0, 16.0, 24.0, 1, 255, 255}},
                                           {svc_spawnstaticsound, {8.0, 16.0, 24.0, 1, 127, 32}}}));
}

TEST_F(FrameTest, KeepaliveOnlyWithoutAPendingStage)
{
    StartServer();
    ClientSlot* slot = Join(0);
    slot->spawned = 0;
    slot->last_message_time = host_real_clock;

    struct Step {
        double advance;
        int pending;
        size_t keepalives;  // sent so far
    };
    const Step steps[] = {
        {6, 1, 0},  // a stage is pending: its message goes out instead
        {6, 0, 1},  // signing on, nothing pending, 5 seconds passed
        {4, 0, 1},  // less than 5 seconds since
        {2, 0, 2},
    };
    for (const Step& s : steps) {
        host_real_clock += s.advance;
        slot->signon_pending = s.pending;
        SV_SendAllClients();
        size_t keepalives = 0;
        for (const auto& bytes : RecordingDriver::Unreliable(slot->connection))
            if (bytes == std::vector<uint8_t>{svc_nop})
                keepalives++;
        EXPECT_EQ(keepalives, s.keepalives) << "after " << host_real_clock;
    }
}

// A pending sign-on stage goes out reliably once the connection can send.
TEST_F(FrameTest, ReliableMessageWaitsForTheConnection)
{
    StartServer();
    ClientSlot* slot = Join(0);
    slot->spawned = 0;
    slot->signon_pending = 1;
    MSG_PutByte(&slot->message, svc_signonnum);
    MSG_PutByte(&slot->message, 2);

    RecordingDriver::can_send = 0;
    SV_SendAllClients();
    EXPECT_TRUE(RecordingDriver::Reliable(slot->connection).empty());
    EXPECT_EQ(slot->signon_pending, 1);

    RecordingDriver::can_send = 1;
    host_real_clock += 1;
    SV_SendAllClients();
    EXPECT_EQ(RecordingDriver::Reliable(slot->connection), (std::vector<std::vector<uint8_t>>{{svc_signonnum, 2}}));
    EXPECT_EQ(slot->message.cursize, 0);
    EXPECT_EQ(slot->signon_pending, 0);
    EXPECT_EQ(slot->last_message_time, host_real_clock);
}

// More queued for a client than one reliable message holds goes in pieces of whole messages,
// one a step as the connection can send, each read on its own; the pending sign-on stage
// stays pending until its last piece. A front that cannot be cut (one message longer than a
// reliable message, or one whose length only the client's effects program knows, with more
// than a message behind it) ends that client with a console line.
TEST_F(FrameTest, QueuedReliableDataGoesInPiecesCutBetweenMessages)
{
    StartServer();
    ClientSlot* slot = Join(0);
    slot->spawned = 0;
    slot->signon_pending = 1;
    sizebuf* m = &slot->message;
    // Texts, an entity update of every field, a client data, sounds and a temporary entity,
    // 30000 bytes of them, then the stage.
    std::vector<uint8_t> update = {0xFF, 0xFF, 0xFF, 0x7F, 0x34, 0x02};  // four bytes of bits, entity 564
    update.resize(update.size() + ENTITY_UPDATE_MAX_SIZE - 7, 1);
    update.push_back(0);  // the last field, the frame's high byte
    const std::vector<std::vector<uint8_t>> kinds = {
        {svc_print, 'a', 'b', 'c', '\n', 0},
        update,
        {svc_clientdata, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 9, 9, 1, 0, 5, 6, 7, 8, 9, 10},
        {svc_sound, 3, 255, 64, 1, 0, 5, 0, 0, 0, 0, 0, 0},
        {svc_temp_entity, 12, 0, 0, 0, 0, 0, 0, 3, 4},
    };
    while (m->cursize < 30000)
        for (const auto& k : kinds)
            SZ_Append(m, k.data(), (int)k.size());
    MSG_PutByte(m, svc_signonnum);
    MSG_PutByte(m, 2);
    const std::vector<uint8_t> queued(m->data, m->data + m->cursize);
    ASSERT_NO_THROW(proto::Decode(*m));

    std::vector<uint8_t> joined;
    for (int step = 0; step < 10 && slot->signon_pending; step++) {
        SV_SendAllClients();
        const auto sent = RecordingDriver::Reliable(slot->connection);
        ASSERT_EQ(sent.size(), (size_t)step + 1);
        const std::vector<uint8_t>& piece = sent.back();
        EXPECT_LE(piece.size(), (size_t)NET_MAX_MESSAGE - 4);
        EXPECT_NO_THROW(proto::Decode(piece.data(), (int)piece.size())) << "piece " << step;
        joined.insert(joined.end(), piece.begin(), piece.end());
        EXPECT_EQ(slot->signon_pending, joined.size() < queued.size()) << "piece " << step;
    }
    EXPECT_EQ(joined, queued);
    EXPECT_EQ(RecordingDriver::Reliable(slot->connection).size(), 4u);
    EXPECT_EQ(slot->active, 1);

    struct Uncut {
        const char* what;
        std::vector<uint8_t> front;
    };
    std::vector<uint8_t> info = {svc_serverinfo, 15, 0, 0, 0, 8, 0, 0};
    for (int i = 0; i < 400; i++)
        for (const char* c = "progs/a_model_of_a_long_name_0123456789.mdl"; ; c++) {
            info.push_back((uint8_t)*c);
            if (!*c)
                break;
        }
    info.push_back(0);
    info.push_back(0);
    const Uncut uncut[] = {
        {"a server information longer than a message", info},
        {"a temporary entity of the effects program", {svc_temp_entity, 99, 1, 2, 3}},
    };
    for (const Uncut& u : uncut) {
        slot = Join(0);
        SZ_Append(&slot->message, u.front.data(), (int)u.front.size());
        while (slot->message.cursize < 9000)
            MSG_PutByte(&slot->message, svc_nop);
        const std::string shown = CaptureConsole(SV_SendAllClients);
        EXPECT_EQ(slot->active, 0) << u.what;
        EXPECT_NE(shown.find("SV_SendReliablePiece: a message for unconnected is longer than a reliable message or "
                             "of unknown length\n"),
                  std::string::npos)
            << u.what << "\n"
            << shown;
    }
}

TEST_F(FrameTest, FragChangesAreAnnouncedOnceToEverySlot)
{
    StartServer();
    ClientSlot* a = Join(0);
    ClientSlot* b = Join(1);
    SV_BroadcastReliable();  // the joins' forced announcements
    SZ_Empty(&a->message);
    SZ_Empty(&b->message);

    ED_Vars(b->edict)->score_count = 3;
    MSG_PutByte(&server_state.reliable_broadcast, svc_print);
    MSG_PutString(&server_state.reliable_broadcast, "hello\n");
    SV_BroadcastReliable();
    const std::vector<proto::Message> expected = {{svc_updatefrags, {1, 3}}, {svc_print, {"hello\n"}}};
    EXPECT_EQ(proto::Decode(a->message), expected);
    EXPECT_EQ(proto::Decode(b->message), expected);
    EXPECT_EQ(server_state.reliable_broadcast.cursize, 0);

    SZ_Empty(&a->message);
    SZ_Empty(&b->message);
    SV_BroadcastReliable();
    EXPECT_EQ(a->message.cursize, 0);
    EXPECT_EQ(b->message.cursize, 0);
}

TEST_F(FrameTest, ClientsAreDroppedOnOverflowAndSendErrors)
{
    StartServer();
    struct Case {
        const char* what;
        bool overflow, reliable_data;
        int reliable_result, unreliable_result;
        int active_after;
    };
    const Case cases[] = {
        {"reliable message overflowed", true, false, 1, 1, 0},
        {"reliable send failed", false, true, -1, 1, 0},
        {"frame datagram send failed", false, false, 1, -1, 0},
        {"frame datagram not taken: lost, not an error", false, true, 1, 0, 1},
    };
    for (const Case& c : cases) {
        ClientSlot* slot = Join(0);
        slot->message.overflowed = c.overflow;
        if (c.reliable_data)
            MSG_PutByte(&slot->message, svc_nop);
        RecordingDriver::reliable_result = c.reliable_result;
        RecordingDriver::unreliable_result = c.unreliable_result;
        SV_SendAllClients();
        EXPECT_EQ(slot->active, c.active_after) << c.what;
        EXPECT_EQ(slot->message.overflowed, 0) << c.what;
        if (slot->active) {
            host_client = slot;
            Host_DropClient(1);
            host_client = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The fat visibility row

TEST(FatVisibility, RowHoldsToItsSizeForHugeLeafCounts)
{
    // One open leaf seeing everything, in a world that claims more leaves than a row holds.
    static BrushLeaf leaf;
    leaf.contents = LEAF_EMPTY;
    static BrushPlane plane;
    static BrushNode node;
    node.plane = &plane;
    node.children[0] = node.children[1] = &leaf;
    static Model world;
    world.numleafs = 40000;
    world.leafs = &leaf;  // leaf 0 of the model: the all-visible row
    world.nodes = &node;
    server_state.world_model = &world;
    memset(mod_all_visible_row, 0xFF, sizeof mod_all_visible_row);  // as the registry's start-up leaves it

    const float point[3] = {0, 0, 0};
    const uint8_t* row = SV_ViewVisibility(point);
    EXPECT_EQ(sv_vis_row_length, SV_VIS_ROW_SIZE);
    EXPECT_EQ(row[SV_VIS_ROW_SIZE - 1], 0xFF);

    // Leaf numbers past the row are seen nowhere; the test reads nothing outside it.
    static uint8_t storage[sizeof(Edict)];
    Edict* ed = reinterpret_cast<Edict*>(storage);
    ed->leaf_count = 1;
    ed->leaf_numbers[0] = 32767;
    EXPECT_EQ(SV_EntityLeafVisible(ed, row), 1);
    ed->leaf_numbers[0] = 32768;
    EXPECT_EQ(SV_EntityLeafVisible(ed, row), 0);
    ed->leaf_numbers[0] = 65535;
    EXPECT_EQ(SV_EntityLeafVisible(ed, row), 0);
    server_state.world_model = nullptr;
}

TEST_F(FrameTest, ViewVisibilityOfTheRoom)
{
    StartServer();
    const float inside[3] = {0, 0, 64};
    const uint8_t* row = SV_ViewVisibility(inside);
    EXPECT_EQ(sv_vis_row_length, (server_state.world_model->numleafs + 31) / 8);
    Edict* ed = Place(100, 100, 64);
    ASSERT_GT(ed->leaf_count, 0);
    EXPECT_EQ(SV_EntityLeafVisible(ed, row), 1);
    // A point deep inside solid sees no leaf at all.
    const float buried[3] = {100000, 100000, 100000};
    row = SV_ViewVisibility(buried);
    EXPECT_EQ(SV_EntityLeafVisible(ed, row), 0);
}
