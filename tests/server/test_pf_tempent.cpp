// The builtins of short-lived effects on a spawned networked server: the payload of every
// temporary-entity type, the fixed-type and beam senders, the static-effect emitter, whole
// messages at the datagram's boundary, and the particle burst; the effects that land in the
// local client's pools.
#include "message_fixture.h"

#include "client/client.h"
#include "core/sys.h"
#include "net/net.h"
#include "particles/particles.h"
#include "render/render.h"

using kit::Type;

namespace {

// The arguments and decoded values the tests use: the point (8, -16, 32.5), then (1, 2, 3)
// and (-1, -2, -3).
const BuiltinArg kPoint = AV(8, -16, 32.5f);
const BuiltinArg kSecond = AV(1, 2, 3);
const BuiltinArg kThird = AV(-1, -2, -3);
const std::vector<proto::Value> kPointValues = {8.0, -16.0, 32.5};
const std::vector<proto::Value> kSecondValues = {1.0, 2.0, 3.0};
const std::vector<proto::Value> kThirdValues = {-1.0, -2.0, -3.0};

std::vector<proto::Value> Values(std::initializer_list<std::vector<proto::Value>> parts)
{
    std::vector<proto::Value> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST_F(MessageBuiltinsTest, AnyTypeSenderWritesThePayloadOfEachType)
{
    StartNetworked();
    struct Case {
        int type;
        std::vector<BuiltinArg> more;
        std::vector<proto::Value> payload;  // after the point
    };
    std::vector<Case> cases;
    for (int type : {0, 1, 2, 3, 4, 7, 8, 10, 11, 16, 19, 20, 21, 22, 50, 51})
        cases.push_back({type, {}, {}});
    cases.push_back({12, {AF(300.5f), AF(4)}, {44, 4}});
    cases.push_back({14, {kSecond, AF(70000)}, Values({kSecondValues, {4464}})});
    cases.push_back({15, {kSecond, AF(-3)}, Values({kSecondValues, {-3}})});
    cases.push_back({17, {kSecond, kThird}, Values({kSecondValues, kThirdValues})});
    cases.push_back({46, {kSecond, kThird}, Values({kSecondValues, kThirdValues})});
    cases.push_back({52, {kSecond, kThird, AF(5), AF(-1)}, Values({kSecondValues, kThirdValues, {5, 255}})});
    for (const Case& c : cases) {
        ClearBuffers();
        std::vector<BuiltinArg> args = {AF((float)c.type), kPoint};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Call(116, args);
        EXPECT_EQ(Messages(server_state.datagram),
                  One({svc_temp_entity, Values({{c.type}, kPointValues, c.payload})}))
            << c.type;
        EXPECT_EQ(Written(), server_state.datagram.cursize) << c.type;
    }

    // The type is truncated.
    ClearBuffers();
    Call(116, {AF(2.7f), kPoint});
    EXPECT_EQ(Messages(server_state.datagram), One({svc_temp_entity, Values({{2}, kPointValues})}));
}

// Types the any-type sender has no arguments for: the beams (their owner entity), the
// emitter, the types the client hands to its effects program, and numbers of no type.
TEST_F(MessageBuiltinsTest, AnyTypeSenderRefusesTypesItCannotFill)
{
    StartNetworked();
    for (float type : {5.0f, 6.0f, 9.0f, 13.0f, 47.0f, 48.0f, 18.0f, 23.0f, 45.0f, 49.0f, 53.0f, -1.0f, 1000.0f}) {
        ClearBuffers();
        const std::string out = CaptureConsole([&] { Call(116, {AF(type), kPoint, kSecond, kThird, AF(1), AS("m")}); });
        EXPECT_EQ(out, "Unimplemented Builtin handling\n") << type;
        EXPECT_EQ(Written(), 0) << type;
    }
}

TEST_F(MessageBuiltinsTest, FixedTypeSendersWriteWhatTheAnyTypeSenderWrites)
{
    StartNetworked();
    const struct {
        int builtin, type;
    } senders[] = {{418, 2}, {419, 0}, {420, 1}, {421, 3}, {422, 4}, {423, 7}, {424, 8}, {425, 10}, {426, 11}};
    for (const auto& s : senders) {
        ClearBuffers();
        Call(s.builtin, {kPoint});
        const kit::Bytes fixed = Bytes(server_state.datagram);
        ClearBuffers();
        Call(116, {AF((float)s.type), kPoint});
        EXPECT_EQ(fixed, Bytes(server_state.datagram)) << s.builtin;
        EXPECT_EQ(fixed.size(), 8u) << s.builtin;
    }

    // The second explosion: the same ten bytes both ways.
    const kit::Bytes ten = Wire().B(svc_temp_entity).B(12).C(8).C(-16).C(32.5f).B(44).B(4).bytes;
    ClearBuffers();
    Call(427, {kPoint, AF(300), AF(4.9f)});
    EXPECT_EQ(Bytes(server_state.datagram), ten);
    ClearBuffers();
    Call(116, {AF(12), kPoint, AF(300), AF(4.9f)});
    EXPECT_EQ(Bytes(server_state.datagram), ten);
}

TEST_F(MessageBuiltinsTest, BeamSendersCarryTheOwnersNumber)
{
    StartNetworked();
    Edict* owner = Place(0, 0, 64);
    const int number = NUM_FOR_EDICT(owner);
    for (const auto& s : {std::pair{428, 5}, std::pair{429, 6}, std::pair{431, 13}}) {
        ClearBuffers();
        Call(s.first, {AE(owner), kSecond, kThird});
        EXPECT_EQ(Messages(server_state.datagram),
                  One({svc_temp_entity, Values({{s.second, number}, kSecondValues, kThirdValues})}))
            << s.first;
    }
}

// Version 1, two points and five bytes: 19 bytes after the message number; the third
// argument is not read.
TEST_F(MessageBuiltinsTest, EmitterEffect)
{
    StartNetworked();
    Call(113, {kSecond, kThird, AS("not read"), AF(1), AF(2.9f), AF(30), AF(300), AF(-1)});
    EXPECT_EQ(Bytes(server_state.datagram), Wire()
                                                .B(svc_temp_entity)
                                                .B(49)
                                                .B(TEMP_ENTITY_EMITTER_VERSION)
                                                .C(1).C(2).C(3)
                                                .C(-1).C(-2).C(-3)
                                                .B(1).B(2).B(30).B(44).B(255)
                                                .bytes);
    EXPECT_EQ(server_state.datagram.cursize, 1 + 19);
}

// Each sender writes while the datagram holds at most 7984 bytes and has room for the whole
// message; otherwise nothing (the larger types do not reach the fatal overflow).
TEST_F(MessageBuiltinsTest, TemporaryEntityGoesWholeOrNotAtAll)
{
    StartNetworked();
    struct Case {
        const char* what;
        int builtin;
        std::vector<BuiltinArg> args;
        int length;
    };
    const Case cases[] = {
        {"point", 421, {kPoint}, 8},
        {"particle blast", 116, {AF(52), kPoint, kSecond, kThird, AF(1), AF(2)}, 22},
        {"rail trail", 116, {AF(17), kPoint, kSecond, kThird}, 20},
        {"emitter", 113, {kSecond, kThird, AF(0), AF(1), AF(2), AF(3), AF(4), AF(5)}, 20},
        {"beam", 428, {AE(EDICT_NUM(1)), kSecond, kThird}, 16},
        {"particle burst", 48, {kPoint, kSecond, AF(1), AF(2)}, 12},
    };
    sizebuf* datagram = &server_state.datagram;
    for (const Case& c : cases) {
        const int just_fits = std::min(SV_DATAGRAM_ROOM_LIMIT, SV_DATAGRAM_SIZE - c.length);
        const struct {
            int filled;
            bool written;
        } steps[] = {{just_fits, true}, {just_fits + 1, false}, {SV_DATAGRAM_ROOM_LIMIT + 1, false}};
        for (const auto& s : steps) {
            Fill(datagram, s.filled);
            Call(c.builtin, c.args);
            EXPECT_EQ(datagram->cursize, s.filled + (s.written ? c.length : 0)) << c.what << " at " << s.filled;
        }
    }
    EXPECT_EQ(first->active, 1);
}

TEST_F(MessageBuiltinsTest, ParticleBurstForEveryClient)
{
    StartNetworked();
    Call(48, {AV(1, 2, 3), AV(0.5f, 0, -1), AF(73.9f), AF(20)});
    EXPECT_EQ(Messages(server_state.datagram), One({svc_particle, {1.0, 2.0, 3.0, 8, 0, -16, 20, 73}}));
}

// Game logic run by the interpreter sends an explosion; every client gets it in its frame.
TEST_F(MessageBuiltinsTest, TemporaryEntityReachesEveryClientInItsFrame)
{
    StartNetworked([](kit::ProgramBuilder& p) {
        const int explosion = p.Builtin("te_explosion", 421, {Type::Vector});
        const int line = p.Builtin("drawline", 117, {Type::Vector, Type::Vector, Type::Vector});
        auto f = p.Function("boom");
        f.Call(explosion, {p.Vector(8, -16, 32.5f)});
        f.Call(line, {p.Vector(0, 0, 0), p.Vector(1, 1, 1), p.Vector(1, 0, 0)});
        f.Done();
    });
    ASSERT_TRUE(PR_CallFunctionByName("boom"));
    const proto::Message explosion{svc_temp_entity, Values({{3}, kPointValues})};
    for (ClientSlot* slot : {first, second})
        EXPECT_EQ(proto::Only(Frame(slot), svc_temp_entity), One(explosion));
}

namespace {

// The local client's pools and world on this dedicated host (which makes none), a
// recognisable palette (entry i is red i), and the colours the burst left.
class LocalEffects : public MessageBuiltinsTest {
protected:
    uint32_t saved_palette[256];

    void StartWithPools()
    {
        StartNetworked();
        R_BuildGlowPool(256);
        R_BuildParticlePool(2048);
        cl.world_model = server_state.world_model;
        cl.time = cl.old_time = 1;
        key_dest = 0;
        memcpy(saved_palette, palette_rgba_table, sizeof saved_palette);
        for (int i = 0; i < 256; i++)
            palette_rgba_table[i] = (uint32_t)i | 0xFF000000u;
    }
    void TearDown() override
    {
        if (particle_pool)
            memcpy(palette_rgba_table, saved_palette, sizeof saved_palette);
        particle_pool = nullptr, particle_pool_count = 0, free_particles = active_particles = nullptr;
        glow_pool = nullptr, glow_pool_count = 0, glow_free = glow_trails = nullptr;
        for (GlowParticle*& list : glow_lists)
            list = nullptr;
        cl.world_model = nullptr;
        MessageBuiltinsTest::TearDown();
    }
    static std::vector<int> Reds()
    {
        std::vector<int> reds;
        for (const Particle* p = active_particles; p; p = p->next)
            reds.push_back(p->red);
        return reds;
    }
    static int GlowRecords()
    {
        int n = 0;
        for (const GlowParticle* list : glow_lists)
            for (const GlowParticle* g = list; g; g = g->next)
                n++;
        return n;
    }
};

}  // namespace

// The particle burst of a program: over the network the message carries the colour's and
// the count's low bytes; in a one-player game the burst goes straight into the client's pool
// with the same low bytes, so both give the same particles.
TEST_F(LocalEffects, ParticleBurstGivesTheSameColoursWithOrWithoutTheNetwork)
{
    StartWithPools();
    struct Case {
        float colour, count;
        int lowest, highest, records;
    };
    for (const Case& c : {Case{-1, 20, 255, 255, 20}, Case{255, 20, 255, 255, 20}, Case{256, 20, 0, 3, 20},
                          Case{1e9f, 20, 0, 3, 20}, Case{40.7f, 276, 40, 43, 20}}) {
        SCOPED_TRACE(c.colour);
        const std::vector<BuiltinArg> args = {AV(8, -16, 32), AV(0, 0, 0), AF(c.colour), AF(c.count)};
        ClearBuffers();
        R_ResetParticlePool();
        Sys_SeedRandom(3);
        Call(48, args);
        SZ_Empty(&NetReceiveBuffer);
        SZ_Append(&NetReceiveBuffer, server_state.datagram.data, server_state.datagram.cursize);
        CL_ParseServerMessage();
        const std::vector<int> networked = Reds();

        // A one-player game without a demo: no message, the client's own pool.
        const int players = server_session.maxclients;
        const int state = client_session.state;
        server_session.maxclients = 1;
        client_session.state = 2;
        ClearBuffers();
        R_ResetParticlePool();
        Sys_SeedRandom(3);
        Call(48, args);
        server_session.maxclients = players;
        client_session.state = state;
        EXPECT_EQ(server_state.datagram.cursize, 0);
        const std::vector<int> local = Reds();

        EXPECT_EQ(local, networked);
        ASSERT_EQ((int)local.size(), c.records);
        for (int red : local) {
            EXPECT_GE(red, c.lowest);
            EXPECT_LE(red, c.highest);
        }
    }
}

// The effect builtins draw in the local client: the spreading glow of 137 drifts away from
// its point, the palette burst of 142 and the white glow burst of 172 last to be seen.
TEST_F(LocalEffects, EffectBuiltinsFillTheLocalPools)
{
    StartWithPools();
    Call(137, {AV(8, -16, 32)});
    ASSERT_EQ((int)Reds().size(), 32);
    for (const Particle* p = active_particles; p; p = p->next)
        EXPECT_GE((p->origin[0] - 8) * p->velocity[0] + (p->origin[1] + 16) * p->velocity[1] +
                      (p->origin[2] - 32) * p->velocity[2],
                  0);
    R_ResetParticlePool();
    Call(142, {AV(8, -16, 32)});
    EXPECT_EQ((int)Reds().size(), 384);
    Call(172, {AV(8, -16, 32)});
    EXPECT_EQ(GlowRecords(), 16);
    cl.old_time = cl.time;
    cl.time += 0.05;
    R_MoveParticles();
    R_MoveGlowParticles();
    EXPECT_EQ((int)Reds().size(), 384);
    EXPECT_EQ(GlowRecords(), 16);
}
