// Entity updates and client data as the server writes them: the bytes on the wire, the look
// values, the choice of entities, the room of the frame datagram, and the direct path of a
// lone local client against the networked path.
#include "frame_fixture.h"

#include "support/console_capture.h"

#include <cmath>
#include <functional>

namespace {

// Edicts up to the given number; the ones before it stay without a model.
Edict* EdictNumbered(int number)
{
    while (server_state.edict_count <= number)
        ED_Alloc();
    return EDICT_NUM(number);
}

// A placed entity of a given number.
Edict* PlaceNumbered(int number, float x, float y, float z)
{
    Edict* ed = EdictNumbered(number);
    EXPECT_EQ(NUM_FOR_EDICT(ed), number);
    EntityFields* v = ED_Vars(ed);
    v->model_number = 3;
    v->model_path = PR_SetString(server_state.model_names[3]);
    v->classname = v->model_path;
    v->position[0] = x;
    v->position[1] = y;
    v->position[2] = z;
    SV_AreaLink(ed, 0);
    return ed;
}

}  // namespace

TEST_F(FrameTest, EntityUpdateBytes)
{
    StartServer();
    ClientSlot* slot = Join(0);

    // Only the skin differs: one byte of bits past the first.
    Edict* skin_only = Place(32, 0, 64);
    PlainLook(skin_only);
    ED_Vars(skin_only)->skin_number = 2;
    // And a scale: a bit past the second byte.
    Edict* scaled = Place(-32, 0, 64);
    PlainLook(scaled);
    ED_Vars(scaled)->skin_number = 2;
    Optional(scaled, pr_optional_fields.scale)->f = 1;
    // Entities 255 and 256: one byte of number, then two.
    Edict* e255 = PlaceNumbered(255, 0, 32, 64);
    Edict* e256 = PlaceNumbered(256, 0, -32, 64);
    // Every extension field, with a frame above 255, a moved x and a roll.
    Edict* full = PlaceNumbered(300, 64, 64, 64);
    for (Edict* ed : {e255, e256, full}) {
        MatchBaseline(ed);
        PlainLook(ed);
        ED_Vars(ed)->skin_number = 2;
    }
    EntityFields* f = ED_Vars(full);
    f->skin_number = 0;
    f->position[0] = 72;
    f->angles[2] = 90;
    f->anim_frame = 300;
    Optional(full, pr_optional_fields.alpha)->f = 0.5f;
    Optional(full, pr_optional_fields.scale)->f = 2;
    Optional(full, pr_optional_fields.glow_size)->f = 100;
    Optional(full, pr_optional_fields.glow_red)->f = 0.25f;
    Optional(full, pr_optional_fields.glow_green)->f = 0.5f;
    Optional(full, pr_optional_fields.glow_blue)->f = 0.75f;

    const std::vector<uint8_t> frame = FrameBytes(slot);
    auto bytes = [](const Wire& w) { return std::vector<uint8_t>(w.bytes.begin(), w.bytes.end()); };
    EXPECT_EQ(UpdateBytes(frame, NUM_FOR_EDICT(skin_only)),
              bytes(Wire().B(0x81).B(0x10).B(NUM_FOR_EDICT(skin_only)).B(2)));
    EXPECT_EQ(UpdateBytes(frame, NUM_FOR_EDICT(scaled)),
              bytes(Wire().B(0x81).B(0x90).B(0x01).B(NUM_FOR_EDICT(scaled)).B(2).F(1.0f)));
    EXPECT_EQ(UpdateBytes(frame, 255), bytes(Wire().B(0x81).B(0x10).B(255).B(2)));
    EXPECT_EQ(UpdateBytes(frame, 256), bytes(Wire().B(0x81).B(0x50).S(256).B(2)));
    // Bits: origin x, frame, roll, long number, scale, alpha, the four glow floats and the
    // frame's high byte, with both chaining bits.
    EXPECT_EQ(UpdateBytes(frame, 300), bytes(Wire()
                                                 .B(0x80 | 0x40 | 0x02 | 0x01)
                                                 .B(0x80 | 0x40 | 0x02)
                                                 .B(0x40 | 0x3C | 0x02 | 0x01)
                                                 .S(300)
                                                 .B(300 & 0xFF)
                                                 .C(72)
                                                 .B(64)
                                                 .F(0.5f)
                                                 .F(2)
                                                 .F(100)
                                                 .F(0.25f)
                                                 .F(0.5f)
                                                 .F(0.75f)
                                                 .B(1)));
}

// The values an update carries for an entity's look.
TEST_F(FrameTest, LookValues)
{
    StartServer({"-dedicated", "4"}, {"alpha", "scale", "glow_size", "glow_red", "renderamt"});
    ClientSlot* slot = Join(0);
    const OptionalFieldOffsets& o = pr_optional_fields;

    struct Case {
        const char* what;
        std::function<void(Edict*)> set;
        bool sent;
        std::vector<std::pair<int, double>> fields;  // slot, value; other look fields absent
    };
    const std::vector<Case> cases = {
        {"negative alpha", [&](Edict* e) { Optional(e, o.alpha)->f = -0.5f; }, false, {}},
        {"alpha 0", [&](Edict* e) { Optional(e, o.alpha)->f = 0; }, true, {{EUF_ALPHA, 0.0}}},
        {"renderamt", [&](Edict* e) { Optional(e, o.renderamt)->f = 51; }, true, {{EUF_ALPHA, 51.0f / 255}}},
        {"scale 0", [&](Edict* e) { Optional(e, o.scale)->f = 0; }, true, {}},
        {"scale above 4", [&](Edict* e) { Optional(e, o.scale)->f = 9; }, true, {{EUF_SCALE, 4.0}}},
        {"glow above 1024", [&](Edict* e) { Optional(e, o.glow_size)->f = 5000; }, true,
         {{EUF_GLOW_SIZE, 1024.0}, {EUF_GLOW_RED, 0.0}, {EUF_GLOW_GREEN, 0.0}, {EUF_GLOW_BLUE, 0.0}}},
        {"effect code 57 under the alpha field", [&](Edict* e) { e->effect_code = 57; }, true,
         {{EUF_GLOW_SIZE, -1.0}, {EUF_GLOW_RED, 57.0}, {EUF_GLOW_GREEN, 0.0}, {EUF_GLOW_BLUE, 0.0}}},
    };
    for (const Case& c : cases) {
        Edict* ed = Place(16, 16, 64);
        PlainLook(ed);
        c.set(ed);
        const auto frame = Frame(slot);
        const int number = NUM_FOR_EDICT(ed);
        ASSERT_EQ(HasUpdateOf(frame, number), c.sent) << c.what;
        if (c.sent) {
            const proto::EntityUpdate u = UpdateOf(frame, number);
            for (int s = EUF_ALPHA; s <= EUF_GLOW_BLUE; s++) {
                bool expected = false;
                for (const auto& [field, value] : c.fields) {
                    if (field != s)
                        continue;
                    expected = true;
                    EXPECT_FLOAT_EQ(u.value[s], value) << c.what << ", field " << s;
                }
                EXPECT_EQ(u.has[s], expected) << c.what << ", field " << s;
            }
        }
        ED_Release(ed);
    }
}

// Without the scale and glow fields every update carries the default scale and glow.
TEST_F(FrameTest, AbsentFieldsGiveTheDefaultScaleAndGlow)
{
    StartServer({"-dedicated", "4"}, {});
    ClientSlot* slot = Join(0);
    Edict* ed = Place(16, 16, 64);
    const proto::EntityUpdate u = UpdateOf(Frame(slot), NUM_FOR_EDICT(ed));
    EXPECT_EQ(u.bits, (uint32_t)(ENT_MORE_BITS | ENT_EXTEND1 | ENT_SCALE | ENT_GLOW_BITS));
    EXPECT_EQ(u.value[EUF_SCALE], 1.0);
    EXPECT_EQ(u.value[EUF_GLOW_SIZE], 0.0);

    // An effect code of 56 .. 58 makes the entity translucent; any code travels in the glow.
    ed->effect_code = 57;
    const proto::EntityUpdate coded = UpdateOf(Frame(slot), NUM_FOR_EDICT(ed));
    EXPECT_TRUE(coded.bits & ENT_ALPHA);
    EXPECT_FLOAT_EQ(coded.value[EUF_ALPHA], 0.3f);
    EXPECT_EQ(coded.value[EUF_GLOW_SIZE], -1.0);
    EXPECT_EQ(coded.value[EUF_GLOW_RED], 57.0);
}

TEST_F(FrameTest, EntityChoice)
{
    StartServer({"-dedicated", "4"}, {"scale", "glow_size", "nodrawtoclient", "drawonlytoclient"});
    ClientSlot* slot = Join(0);
    ClientSlot* other = Join(1);
    const OptionalFieldOffsets& o = pr_optional_fields;

    Edict* seen = Place(16, 0, 64);
    Edict* no_model = Place(32, 0, 64);
    ED_Vars(no_model)->model_number = 0;
    Edict* empty_path = Place(48, 0, 64);
    ED_Vars(empty_path)->model_path = 0;
    Edict* hidden_from_me = Place(64, 0, 64);
    Optional(hidden_from_me, o.nodrawtoclient)->i = ED_Ref(slot->edict);
    Edict* only_for_other = Place(80, 0, 64);
    Optional(only_for_other, o.drawonlytoclient)->i = ED_Ref(other->edict);
    Edict* only_for_me = Place(96, 0, 64);
    Optional(only_for_me, o.drawonlytoclient)->i = ED_Ref(slot->edict);
    // Outside every leaf the player can see: not linked anywhere.
    Edict* unlinked = Place(112, 0, 64);
    SV_AreaUnlink(unlinked);
    unlinked->leaf_count = 0;
    // A model number whose list entry holds no model is no picture entity.
    Edict* unloaded = Place(128, 0, 64);
    ED_Vars(unloaded)->model_number = 200;
    unloaded->leaf_count = 0;
    // A picture entity is sent wherever it is.
    static Model picture;
    picture.type = MOD_PICTURE;
    server_state.models[4] = &picture;
    Edict* pic = Place(144, 0, 64);
    ED_Vars(pic)->model_number = 4;
    pic->leaf_count = 0;

    const auto frame = Frame(slot);
    EXPECT_TRUE(HasUpdateOf(frame, NUM_FOR_EDICT(slot->edict))) << "the player's own entity";
    EXPECT_TRUE(HasUpdateOf(frame, NUM_FOR_EDICT(seen)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(no_model)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(empty_path)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(hidden_from_me)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(only_for_other)));
    EXPECT_TRUE(HasUpdateOf(frame, NUM_FOR_EDICT(only_for_me)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(unlinked)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(unloaded)));
    EXPECT_TRUE(HasUpdateOf(frame, NUM_FOR_EDICT(pic)));
    EXPECT_FALSE(HasUpdateOf(frame, NUM_FOR_EDICT(other->edict))) << "another player without a model";

    const auto other_frame = Frame(other);
    EXPECT_TRUE(HasUpdateOf(other_frame, NUM_FOR_EDICT(hidden_from_me)));
    EXPECT_TRUE(HasUpdateOf(other_frame, NUM_FOR_EDICT(only_for_other)));
    EXPECT_FALSE(HasUpdateOf(other_frame, NUM_FOR_EDICT(only_for_me)));
    server_state.models[4] = nullptr;
}

TEST_F(FrameTest, ClientDataBytes)
{
    StartServer();
    ClientSlot* slot = Join(0);
    EntityFields* v = ED_Vars(slot->edict);
    v->view_kick[0] = 1;
    v->view_kick[1] = 2;
    v->view_kick[2] = 3;
    v->linear_velocity[0] = 16;
    v->linear_velocity[1] = -32;
    v->linear_velocity[2] = 48;
    v->item_bits = 5;
    v->health_value = 100;
    v->ammo_in_use = 7;
    v->ammo_count1 = 1;
    v->ammo_count2 = 2;
    v->ammo_count3 = 3;
    v->ammo_count4 = 4;
    v->weapon_code = 8;
    pr_engine_globals->server_flag_bits = 3;

    // Kick and velocity interleave axis by axis; the items carry the server flags on top.
    const Wire expected = Wire()
                              .B(svc_clientdata)
                              .S(0x4000 | 0x200 | 0x80 | 0x40 | 0x20 | 0x10 | 0x8 | 0x4)
                              .B(1).B(1).B(2).B((uint8_t)-2).B(3).B(3)
                              .L(5 | 3 << 28)
                              .B(0)
                              .S(100).B(7).B(1).B(2).B(3).B(4).B(8);
    const std::vector<uint8_t> bytes = FrameBytes(slot);
    const auto got = proto::Decode(bytes.data(), (int)bytes.size());
    const auto data = proto::Only(got, svc_clientdata);
    ASSERT_EQ(data.size(), 1u);
    const proto::Message& m = data[0];
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + m.offset, bytes.begin() + m.offset + m.size),
              std::vector<uint8_t>(expected.bytes.begin(), expected.bytes.end()));
}

TEST_F(FrameTest, ItemsAndMissionPackWeapon)
{
    StartServer({"-dedicated", "4"}, {"items2"});
    ClientSlot* slot = Join(0);
    EntityFields* v = ED_Vars(slot->edict);
    v->item_bits = 1;
    Optional(slot->edict, pr_optional_fields.items2)->f = 6;
    pr_engine_globals->server_flag_bits = 3;  // not sent when the game has the second item word
    v->weapon_code = 0x30;

    proto::ClientData d = proto::ReadClientData(proto::Only(Frame(slot), svc_clientdata).at(0));
    EXPECT_EQ(d.value[CDF_ITEMS], 1 | 6 << 23);
    EXPECT_EQ(d.value[CDF_ACTIVE_WEAPON], 0x30);

    // A mission pack sends the number of the lowest set bit; no bit at all is a number the
    // client turns into no weapon.
    com_talvo_pack = 1;
    d = proto::ReadClientData(proto::Only(Frame(slot), svc_clientdata).at(0));
    EXPECT_EQ(d.value[CDF_ACTIVE_WEAPON], 4);
    v->weapon_code = 0;
    d = proto::ReadClientData(proto::Only(Frame(slot), svc_clientdata).at(0));
    EXPECT_EQ(d.value[CDF_ACTIVE_WEAPON], CLIENT_DATA_NO_WEAPON_BIT);
    com_talvo_pack = 0;
}

TEST_F(FrameTest, DamageAndFixedViewGoOnce)
{
    StartServer();
    ClientSlot* slot = Join(0);
    Edict* source = Place(40, 8, 64);
    ED_Vars(source)->box_min[2] = 0;  // centre 4 units above the origin
    EntityFields* v = ED_Vars(slot->edict);
    v->damage_taken = 300;  // a byte: its low 8 bits
    v->damage_absorbed = 5;
    v->damage_source = ED_Ref(source);
    v->fix_view = 1;
    v->angles[1] = 90;

    const auto frame = Frame(slot);
    EXPECT_EQ(proto::Only(frame, svc_damage),
              (std::vector<proto::Message>{{svc_damage, {5, 300 & 0xFF, 40.0, 8.0, 68.0}}}));
    EXPECT_EQ(proto::Only(frame, svc_setangle), (std::vector<proto::Message>{{svc_setangle, {0.0, 90.0, 0.0}}}));
    EXPECT_EQ(v->damage_taken, 0);
    EXPECT_EQ(v->fix_view, 0);

    // A source that names no edict is the world.
    v->damage_taken = 1;
    v->damage_source = 1 << 30;
    EXPECT_EQ(proto::Only(Frame(slot), svc_damage).at(0).values[2], proto::Value(0.0));
    const auto again = Frame(slot);
    EXPECT_TRUE(proto::Only(again, svc_damage).empty());
    EXPECT_TRUE(proto::Only(again, svc_setangle).empty());
}

// 600 entities in view: the frame datagram stays within its size, every update in it is
// whole, and what did not fit waits.
TEST_F(FrameTest, SixHundredVisibleEntitiesNeverOverflow)
{
    StartServer();
    ClientSlot* slot = Join(0);
    std::vector<Edict*> placed;
    for (int i = 0; i < 600; i++) {
        Edict* ed = Place((float)(i % 30) * 8 - 120, (float)(i / 30) * 8 - 80, 32);
        ED_Vars(ed)->position[0] += 1;  // moved since the baseline
        Optional(ed, pr_optional_fields.alpha)->f = 0.5f;
        placed.push_back(ed);
    }
    const std::vector<uint8_t> bytes = FrameBytes(slot);
    EXPECT_LE(bytes.size(), (size_t)SV_DATAGRAM_SIZE);
    EXPECT_EQ(slot->active, 1);
    const auto updates = proto::EntityUpdates(proto::Decode(bytes.data(), (int)bytes.size()));
    EXPECT_GT(updates.size(), 100u);
    EXPECT_LT(updates.size(), 601u);
    EXPECT_GT(bytes.size(), (size_t)SV_DATAGRAM_SIZE - ENTITY_UPDATE_MAX_SIZE);
}

// Whether an update fits is told from its bits before it is written: for each kind of field,
// an entity whose update just fills the room left goes in whole, and with a byte less it
// waits (and counts in the frame's one overflow line once the room is below 16).
TEST_F(FrameTest, AnUpdateThatJustFitsGoesInAndOneByteLessWaits)
{
    StartServer();
    ClientSlot* slot = Join(0);
    const OptionalFieldOffsets& o = pr_optional_fields;
    struct Case {
        const char* what;
        int number;
        std::function<void(EntityFields*, Edict*)> change;
    };
    const std::vector<Case> cases = {
        {"nothing differs", 100, [](EntityFields*, Edict*) {}},
        {"skin", 101, [](EntityFields* v, Edict*) { v->skin_number = 2; }},
        {"origin", 102, [](EntityFields* v, Edict*) { v->position[0] += 4, v->position[2] += 4; }},
        {"angles", 103, [](EntityFields* v, Edict*) { v->angles[0] = 10, v->angles[1] = 20, v->angles[2] = 30; }},
        {"steps", 104, [](EntityFields* v, Edict*) { v->motion_kind = 4; }},
        {"model, frame, colours, effects", 105,
         [](EntityFields* v, Edict*) { v->model_number = 2, v->anim_frame = 3, v->colour_map = 1, v->effect_bits = 8; }},
        {"frame above 255", 106, [](EntityFields* v, Edict*) { v->anim_frame = 300; }},
        {"alpha and scale", 107,
         [&](EntityFields*, Edict* e) { Optional(e, o.alpha)->f = 0.5f, Optional(e, o.scale)->f = 2; }},
        {"glow", 108, [&](EntityFields*, Edict* e) { Optional(e, o.glow_size)->f = 64; }},
        {"a long number", 300, [](EntityFields* v, Edict*) { v->skin_number = 1; }},
        {"everything", 301, [&](EntityFields* v, Edict* e) {
             v->position[1] += 8, v->angles[2] = 5, v->motion_kind = 4, v->anim_frame = 260, v->effect_bits = 1;
             Optional(e, o.alpha)->f = 0.25f, Optional(e, o.glow_size)->f = 8;
         }},
    };
    Edict* previous = nullptr;
    for (const Case& c : cases) {
        if (previous)
            ED_Vars(previous)->model_number = 0;  // out of the choice
        Edict* ed = PlaceNumbered(c.number, 24, 8, 64);
        MatchBaseline(ed);
        PlainLook(ed);
        c.change(ED_Vars(ed), ed);
        previous = ed;

        uint8_t data[SV_DATAGRAM_SIZE];
        auto entities_in = [&](int maxsize, int* used) {
            sizebuf message = {0, 0, data, maxsize, 0};
            const std::string printed = CaptureConsole([&] { SV_WriteEntities(slot->edict, &message); });
            *used = message.cursize;
            return std::make_pair(proto::EntityUpdates(proto::Decode(data, message.cursize)), printed);
        };
        int whole = 0, used = 0;
        const auto all = entities_in(SV_DATAGRAM_SIZE, &whole);
        ASSERT_EQ(all.first.size(), 2u) << c.what;  // the player's own, then this one's
        ASSERT_EQ(all.first.back().number, c.number) << c.what;
        EXPECT_EQ(all.second, "") << c.what;

        const auto just = entities_in(whole, &used);
        EXPECT_EQ(used, whole) << c.what;
        EXPECT_EQ(just.first.size(), 2u) << c.what;

        const auto short_by_one = entities_in(whole - 1, &used);
        ASSERT_EQ(short_by_one.first.size(), 1u) << c.what;
        EXPECT_EQ(short_by_one.first[0].number, NUM_FOR_EDICT(slot->edict)) << c.what;
        const int room = whole - 1 - used;  // the room this entity met
        EXPECT_EQ(short_by_one.second, std::string(room < 16 ? "-packet overflow (1 left out)\n" : "") +
                                           (room < 8 ? "packet overflow..heavy level\n" : ""))
            << c.what;
    }
}

// With the datagram full, the room rules leave out the entities they name, and the frame's
// overflow lines come once each, counting every entity left out.
TEST_F(FrameTest, RoomRulesAndTheOverflowLinesOfAFrame)
{
    StartServer();
    ClientSlot* slot = Join(0);
    const int32_t spike = PR_SetString(ED_CopyValueString("spike"));
    const int32_t none = PR_SetString(ED_CopyValueString(""));
    Edict* a = PlaceNumbered(100, 24, 8, 64);
    Edict* b = PlaceNumbered(101, 24, 16, 64);
    Edict* c = PlaceNumbered(102, 24, 24, 64);
    for (Edict* ed : {a, b, c}) {
        MatchBaseline(ed);
        PlainLook(ed);
    }
    ED_Vars(a)->classname = spike;
    ED_Vars(b)->classname = none;

    uint8_t data[SV_DATAGRAM_SIZE];
    // Room for the player's update and a few bytes more: each plain update is 2 bytes.
    int player_bytes = 0;
    {
        ED_Vars(a)->model_number = ED_Vars(b)->model_number = ED_Vars(c)->model_number = 0;
        sizebuf message = {0, 0, data, SV_DATAGRAM_SIZE, 0};
        SV_WriteEntities(slot->edict, &message);
        player_bytes = message.cursize;
        for (Edict* ed : {a, b, c})
            ED_Vars(ed)->model_number = kPlayerModel;
    }
    struct Case {
        int room;  // left after the player's update
        std::vector<int> sent;
        std::string printed;
    } rooms[] = {
        {22, {100, 101, 102}, ""},
        // From below 16 on the line comes, even when nothing waits.
        {16, {100, 101, 102}, "-packet overflow (0 left out)\n"},
        // Below 16 the spike waits; below 8 so does the entity without a class name.
        {15, {101, 102}, "-packet overflow (1 left out)\n"},
        {7, {102}, "-packet overflow (2 left out)\npacket overflow..heavy level\n"},
        // Room for none of them.
        {1, {}, "-packet overflow (3 left out)\npacket overflow..heavy level\n"},
    };
    for (const Case& r : rooms) {
        sizebuf message = {0, 0, data, player_bytes + r.room, 0};
        const std::string printed = CaptureConsole([&] { SV_WriteEntities(slot->edict, &message); });
        std::vector<int> sent;
        for (const proto::EntityUpdate& u : proto::EntityUpdates(proto::Decode(data, message.cursize)))
            if (u.number != NUM_FOR_EDICT(slot->edict))
                sent.push_back(u.number);
        EXPECT_EQ(sent, r.sent) << r.room;
        EXPECT_EQ(printed, r.printed) << r.room;
    }
}

// The broadcast part of a frame is left out when the entity part leaves it no room; the
// client stays.
TEST_F(FrameTest, BroadcastPartNeedsRoom)
{
    StartServer();
    ClientSlot* slot = Join(0);
    const float origin[3] = {0, 0, 64}, dir[3] = {0, 0, 0};
    SV_SendParticle(origin, dir, 1, 2);
    EXPECT_EQ(proto::Only(Frame(slot), svc_particle).size(), 1u);

    // A server datagram that fills the frame: it is not appended.
    SZ_Empty(&server_state.datagram);
    while (server_state.datagram.cursize <= SV_DATAGRAM_ROOM_LIMIT - 12)
        SV_SendParticle(origin, dir, 1, 2);
    const std::vector<uint8_t> bytes = FrameBytes(slot);
    EXPECT_LT(bytes.size(), (size_t)server_state.datagram.cursize);
    EXPECT_TRUE(proto::Only(proto::Decode(bytes.data(), (int)bytes.size()), svc_particle).empty());
    EXPECT_EQ(slot->active, 1);
}

// ---------------------------------------------------------------------------------------
// The direct path

namespace {

// A client's records of its own, apart from cl and cl_entities.
struct SecondClient {
    std::unique_ptr<ClientState> state = std::make_unique<ClientState>();
    std::vector<ClientEntity> entities = std::vector<ClientEntity>(CL_MAX_EDICTS);
    proto::ClientRecords Records() { return {state.get(), entities.data()}; }
};

}  // namespace

TEST_F(FrameTest, DirectPathGivesTheClientWhatTheNetworkedPathGives)
{
    StartServer({}, kLookFields);  // one slot and a local client: the direct path
    if (IsSkipped())
        return;
    ClientSlot* slot = Join(0);
    ASSERT_EQ(SV_IsNetworked(), 0);
    server_state.time = 1.5;  // a time the float of the time message carries exactly

    // Entities with values the wire carries exactly, and some it cannot.
    Edict* a = Place(40.5f, -16.125f, 64);
    EntityFields* va = ED_Vars(a);
    Edict* b = Place(-40, 24, 72);
    EntityFields* vb = ED_Vars(b);
    SZ_Empty(&server_state.signon);
    SV_WriteBaselines();

    va->position[0] = 48.25f;
    va->angles[0] = -45;
    va->angles[1] = 90;
    va->anim_frame = 300;
    va->skin_number = 1;
    va->effect_bits = 4;
    va->colour_map = 1;
    va->motion_kind = 4;
    Optional(a, pr_optional_fields.alpha)->f = 0.5f;
    Optional(a, pr_optional_fields.scale)->f = 2;
    Optional(a, pr_optional_fields.glow_size)->f = 64;
    Optional(a, pr_optional_fields.glow_red)->f = 0.5f;
    vb->colour_map = 257;  // one byte on the wire: slot 1
    vb->anim_frame = 5;
    vb->model_number = 3 + 256;
    b->effect_code = 57;

    EntityFields* p = ED_Vars(slot->edict);
    p->eye_offset[2] = 24;
    p->ideal_pitch_angle = 10;
    p->view_kick[0] = 2;
    p->view_kick[2] = -3;
    p->linear_velocity[0] = 32;
    p->linear_velocity[1] = -64;
    p->flag_bits = 0x200;
    p->water_depth = 2;
    p->item_bits = 0x41;
    p->weapon_anim_frame = 3;
    p->armour_points = 50;
    p->health_value = 75;
    p->ammo_in_use = 20;
    p->ammo_count1 = 20;
    p->ammo_count3 = 4;
    p->weapon_code = 8;
    // Out of the wire's ranges: an eye height beyond a char, a velocity beyond a char x 16,
    // counts beyond a byte and a health beyond a short.
    p->eye_offset[2] = 200;
    p->linear_velocity[2] = 3000;
    p->armour_points = 300;
    p->ammo_count2 = 256 + 9;
    p->health_value = 40000;

    // Both clients know the same level: its models, its scoreboard and the baselines.
    static ScoreboardEntry scores[1];
    Model* player_model = Mod_FindSlot("progs/player.mdl");
    SecondClient net;
    for (ClientState* cs : {&cl, net.state.get()}) {
        cs->maxclients = 1;
        cs->scores = scores;
        cs->model_precache[3] = player_model;
    }
    const auto signon = proto::Decode(server_state.signon);
    proto::Apply(signon, net.Records());
    proto::Apply(signon, {&cl, cl_entities});

    // The networked path, as a recording client would have it.
    client_session.recording = 1;
    ASSERT_EQ(SV_IsNetworked(), 1);
    proto::Apply(Frame(slot), net.Records());
    // The direct path: written into cl and cl_entities, with the reduced updates.
    client_session.recording = 0;
    const auto direct = Frame(slot);
    for (const proto::EntityUpdate& u : proto::EntityUpdates(direct))
        EXPECT_FALSE(u.bits & (ENT_ORIGIN_X | ENT_ORIGIN_Y | ENT_ORIGIN_Z | ENT_PITCH | ENT_YAW | ENT_ROLL |
                               ENT_MODEL | ENT_FRAME | ENT_COLOUR_MAP))
            << "entity " << u.number;
    proto::Apply(direct, {&cl, cl_entities});

    for (Edict* ed : {slot->edict, a, b}) {
        const int n = NUM_FOR_EDICT(ed);
        const ClientEntity& d = cl_entities[n];
        const ClientEntity& m = net.entities[n];
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(d.message_origins[0][i], m.message_origins[0][i]) << n;
            EXPECT_EQ(d.message_angles[0][i], m.message_angles[0][i]) << n;
            EXPECT_EQ(d.origin[i], ED_Vars(ed)->position[i]) << n;
            EXPECT_EQ(d.glow_colour[i], m.glow_colour[i]) << n;
        }
        EXPECT_EQ(d.model, m.model) << n;
        EXPECT_EQ(d.frame, m.frame) << n;
        EXPECT_EQ(d.colormap, m.colormap) << n;
        EXPECT_EQ(d.skin, m.skin) << n;
        EXPECT_EQ(d.effects, m.effects) << n;
        EXPECT_EQ(d.alpha, m.alpha) << n;
        EXPECT_EQ(d.scale, m.scale) << n;
        EXPECT_EQ(d.glow_size, m.glow_size) << n;
        EXPECT_EQ(d.effect_code, m.effect_code) << n;
        EXPECT_EQ(d.force_link, m.force_link) << n;
    }
    EXPECT_EQ(cl_entities[NUM_FOR_EDICT(a)].frame, 300);
    EXPECT_EQ(cl_entities[NUM_FOR_EDICT(a)].colormap, &scores[0].translation[0][0]);
    EXPECT_EQ(cl_entities[NUM_FOR_EDICT(b)].colormap, &scores[0].translation[0][0]);
    EXPECT_EQ(cl_entities[NUM_FOR_EDICT(b)].effect_code, 57);

    EXPECT_EQ(cl.message_times[0], net.state->message_times[0]);
    EXPECT_EQ(cl.view_height, net.state->view_height);
    EXPECT_EQ(cl.view_height, -56) << "200 as a char";
    EXPECT_EQ(cl.ideal_pitch, net.state->ideal_pitch);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cl.punch_angle[i], net.state->punch_angle[i]) << i;
        EXPECT_EQ(cl.message_velocity[0][i], net.state->message_velocity[0][i]) << i;
    }
    EXPECT_EQ(cl.items, net.state->items);
    EXPECT_EQ(cl.on_ground != 0, net.state->on_ground != 0);
    EXPECT_EQ(cl.in_water, net.state->in_water);
    for (int s = 0; s <= STAT_ACTIVE_WEAPON; s++)
        EXPECT_EQ(cl.stats[s], net.state->stats[s]) << "stat " << s;
    EXPECT_EQ(cl.stats[STAT_ARMOUR], 300 & 0xFF);
    EXPECT_EQ(cl.stats[STAT_HEALTH], (int16_t)40000);
}

TEST_F(FrameTest, DirectPathMovesTheClientEntity)
{
    StartServer({}, kLookFields);
    if (IsSkipped())
        return;
    ClientSlot* slot = Join(0);
    Edict* ed = Place(16, 16, 64);
    ED_Vars(ed)->position[0] = 100;
    const auto frame = Frame(slot);
    const proto::EntityUpdate u = UpdateOf(frame, NUM_FOR_EDICT(ed));
    EXPECT_FALSE(u.bits & ENT_ORIGIN_X);
    const ClientEntity& ce = cl_entities[NUM_FOR_EDICT(ed)];
    EXPECT_EQ(ce.origin[0], 100);
    EXPECT_EQ(ce.baseline.origin[0], 100);
    EXPECT_GT(cl.entity_count, NUM_FOR_EDICT(ed));
    EXPECT_EQ(cl.message_times[0], server_state.time);
}

// ---------------------------------------------------------------------------------------
// The upkeep after the frame

TEST_F(FrameTest, UpkeepFadesVanishingEntitiesAndReleasesThemOnce)
{
    StartServer({"-dedicated", "4"}, {"alpha"});
    Edict* ed = Place(16, 16, 64);
    ED_Vars(ed)->vanish_code = 23;
    PrWord* alpha = Optional(ed, pr_optional_fields.alpha);
    SV_EntityFrameUpkeep();
    EXPECT_EQ(alpha->f, 1);
    SV_EntityFrameUpkeep();
    EXPECT_FLOAT_EQ(alpha->f, 0.99f);
    int frames = 2;
    while (!ed->is_free && frames < 200) {
        SV_EntityFrameUpkeep();
        frames++;
    }
    ASSERT_TRUE(ed->is_free);
    EXPECT_LE(alpha->f, 0.02f);
    EXPECT_NEAR(frames, 100, 2);
    // Released once: later frames leave its free time alone, so it can be taken again.
    const float freed_at = ed->free_time;
    server_state.time += 1;
    SV_EntityFrameUpkeep();
    EXPECT_EQ(ed->free_time, freed_at);
}

TEST_F(FrameTest, UpkeepAnimatesAndClearsTheFlash)
{
    StartServer({"-dedicated", "4"}, {"autoanimagic", "autoanimagic_lowframe"});
    Edict* ed = Place(16, 16, 64);
    EntityFields* v = ED_Vars(ed);
    Optional(ed, pr_optional_fields.autoanimagic)->f = 10;
    Optional(ed, pr_optional_fields.autoanimagic_lowframe)->f = 7;
    v->anim_frame = 10;
    v->effect_bits = 2 | 4;
    std::vector<float> frames;
    for (int i = 0; i < 5; i++) {
        SV_EntityFrameUpkeep();
        frames.push_back(v->anim_frame);
    }
    EXPECT_EQ(frames, (std::vector<float>{9, 8, 7, 10, 9}));
    EXPECT_EQ(v->effect_bits, 4);
}

// The HUD pointer test of a picture entity: its box is the absolute one, and the events run
// the entity's functions with their codes.
TEST_F(FrameTest, HudPointerEvents)
{
    static std::vector<std::pair<float, float>> events;
    events.clear();
    StartServer({"-dedicated", "4"}, {}, [](kit::ProgramBuilder& p) {
        for (const char* name : {"hud_touch", "hud_use"}) {
            auto f = p.Function(name);
            f.Call(p.GlobalOf("hook"));
            f.Done();
        }
    });
    hook = [] { events.push_back({pr_engine_globals->tr_fraction, pr_engine_globals->tr_in_open}); };
    Edict* ed = Place(0, 0, 0);
    EntityFields* v = ED_Vars(ed);
    v->touch = PR_FunctionNumber(PR_FunctionByName("hud_touch"));
    v->use = PR_FunctionNumber(PR_FunctionByName("hud_use"));
    v->position[0] = v->position[1] = 10;
    v->abs_box_max[0] = v->abs_box_max[1] = 30;

    struct Step {
        int x, y, a, b;
        std::vector<std::pair<float, float>> events;
        int state;
    };
    const std::vector<Step> steps = {
        {20, 20, 0, 0, {{1, 1}, {8, 4}}, 1},          // enter, button A up
        {20, 20, 1, 0, {{2, 2}}, 3},                  // press A
        {20, 20, 0, 1, {{8, 4}, {2, 8}, {4, 32}}, 5}, // release A, press B
        {35, 35, 0, 0, {{1, 256}, {4, 64}}, 0},       // past the absolute box: leave
    };
    for (const Step& s : steps) {
        events.clear();
        sv_hud_pointer = {s.x, s.y, s.a, s.b};
        SV_HudPointerTest(ed);
        EXPECT_EQ(events, s.events) << s.x << "," << s.y << " a" << s.a << " b" << s.b;
        EXPECT_EQ(v->attack_button, s.state);
    }
    sv_hud_pointer = {};
}
