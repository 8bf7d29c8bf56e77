// What the server-frame tests start from: a spawned room map whose game logic defines the
// optional fields of an entity's look, spawned clients on connections of the recording
// driver, and entities placed in the player's view.
#pragma once

#include <memory>

#include "spawn_fixture.h"
#include "support/protocol_client.h"
#include "support/recording_driver.h"

// The optional fields a test program defines by default.
inline const std::vector<std::string> kLookFields = {"alpha", "scale", "glow_size", "glow_red", "glow_green",
                                                     "glow_blue"};

class FrameTest : public SpawnTest {
protected:
    std::unique_ptr<RecordingDriver> driver;
    // The model list entry of "progs/player.mdl" in the test map: the map, its submodel, then it.
    static constexpr int kPlayerModel = 3;

    void TearDown() override
    {
        driver.reset();
        client_session.recording = 0;
        SpawnTest::TearDown();
    }

    // Starts the host with the options (-dedicated N for a networked server of N slots, none
    // for a one-slot game with a local client) and spawns the room (or the map given) with
    // game logic that defines these optional fields; more adds to the game logic. A local
    // client needs a display: without one the test is skipped (the caller then returns, on
    // IsSkipped()).
    void StartServer(std::vector<std::string> options = {"-dedicated", "4"},
                     const std::vector<std::string>& fields = kLookFields, const MoreLogic& more = {},
                     const kit::Bytes& map = {})
    {
        WriteMap("maps/test.bsp", map.empty() ? RoomMap() : map);
        WriteProgs(GameProgram({}, [&](kit::ProgramBuilder& p) {
            for (const std::string& f : fields)
                p.OptionalField(f);
            if (more)
                more(p);
        }));
        if (!Start(std::move(options)))
            GTEST_SKIP() << "a local client needs a display";
        SpawnServer("test");
        ASSERT_EQ(server_state.active, 1);
        driver = std::make_unique<RecordingDriver>();
    }

    // A spawned client in slot index on a connection of the recording driver, its player
    // standing at the room's centre.
    ClientSlot* Join(int index, int protocol_level = 0)
    {
        net_current_driver = RecordingDriver::kEntry;
        ksocket* sock = NET_AllocKSocket();
        EXPECT_NE(sock, nullptr);
        ClientSlot* slot = &server_session.clients[index];
        slot->connection = sock;
        SV_InitClientSlot(index);
        SZ_Empty(&slot->message);
        slot->spawned = 1;
        slot->signon_pending = 0;
        slot->protocol_level = protocol_level;
        EntityFields* v = ED_Vars(slot->edict);
        v->position[0] = 0;
        v->position[1] = 0;
        v->position[2] = 64;
        v->eye_offset[2] = 22;
        return slot;
    }

    // The field area word of an optional field, by name.
    static PrWord* Optional(Edict* ed, int offset)
    {
        EXPECT_NE(offset, 0) << "the program has no such field";
        return &ED_FieldArea(ed)[offset / 4];
    }

    // A new entity with the player's model at the point, linked into the world, with its
    // baseline equal to what it is now (an update then carries only what the test changes).
    static Edict* Place(float x, float y, float z)
    {
        Edict* ed = ED_Alloc();
        EntityFields* v = ED_Vars(ed);
        v->model_number = kPlayerModel;
        v->model_path = PR_SetString(server_state.model_names[kPlayerModel]);
        v->classname = PR_SetString(server_state.model_names[kPlayerModel]);
        v->position[0] = x;
        v->position[1] = y;
        v->position[2] = z;
        for (int i = 0; i < 3; i++) {
            v->box_min[i] = -8;
            v->box_max[i] = 8;
        }
        SV_AreaLink(ed, 0);
        MatchBaseline(ed);
        return ed;
    }
    static void MatchBaseline(Edict* ed)
    {
        const EntityFields* v = ED_Vars(ed);
        for (int i = 0; i < 3; i++) {
            ed->base_origin[i] = v->position[i];
            ed->base_angles[i] = v->angles[i];
        }
        ed->base_model = (uint16_t)v->model_number;
        ed->base_frame = (uint16_t)((int)v->anim_frame & 0xFF);
        ed->base_colour_map = (uint8_t)(int)v->colour_map;
        ed->base_skin = (uint8_t)(int)v->skin_number;
    }
    // The look an update of a plain entity leaves at the client's defaults: opaque, no scale,
    // no glow.
    static void PlainLook(Edict* ed)
    {
        if (pr_optional_fields.alpha)
            Optional(ed, pr_optional_fields.alpha)->f = 1;
        Optional(ed, pr_optional_fields.scale)->f = 0;
        Optional(ed, pr_optional_fields.glow_size)->f = -2;
    }

    // One client's frame datagram, as the server sends it.
    std::vector<uint8_t> FrameBytes(ClientSlot* slot)
    {
        RecordingDriver::sent.clear();
        EXPECT_EQ(SV_SendClientFrame(slot), 1);
        auto sent = RecordingDriver::Unreliable(slot->connection);
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? std::vector<uint8_t>{} : sent.back();
    }
    std::vector<proto::Message> Frame(ClientSlot* slot)
    {
        const std::vector<uint8_t> bytes = FrameBytes(slot);
        return proto::Decode(bytes.data(), (int)bytes.size());
    }
    // The update of one entity in a decoded frame; fails the test when there is none.
    static proto::EntityUpdate UpdateOf(const std::vector<proto::Message>& frame, int number)
    {
        for (const proto::EntityUpdate& u : proto::EntityUpdates(frame))
            if (u.number == number)
                return u;
        ADD_FAILURE() << "no update of entity " << number;
        return {};
    }
    static bool HasUpdateOf(const std::vector<proto::Message>& frame, int number)
    {
        for (const proto::EntityUpdate& u : proto::EntityUpdates(frame))
            if (u.number == number)
                return true;
        return false;
    }
    // The bytes of one entity's update inside a frame.
    static std::vector<uint8_t> UpdateBytes(const std::vector<uint8_t>& frame, int number)
    {
        for (const proto::Message& m : proto::Decode(frame.data(), (int)frame.size()))
            if (m.number == proto::kEntityUpdate && proto::ReadEntityUpdate(m).number == number)
                return std::vector<uint8_t>(frame.begin() + m.offset, frame.begin() + m.offset + m.size);
        ADD_FAILURE() << "no update of entity " << number;
        return {};
    }
};
