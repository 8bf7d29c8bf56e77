// Temporary entities: every type reads exactly its payload, broken and truncated messages,
// what extra_fx adds, the palette range, the per-frame limit, and the client effects program.
#include "client/tent_fixture.h"

#include "kit/progs.h"
#include "server/vm/progs.h"
#include "support/protocol_decoder.h"

namespace {

// Type 3 is the probe of these tests: parsed after another message, it makes its light in the
// right place only if the reader stopped at the right byte. The three coordinates differ, so
// swapped axes would show as well.
const kit::Bytes kExplosion = kit::TempEntityMessage(3, {64, -32, 16});

// An explosion's light: radius 500 at (64, -32, 16).
bool HasExplosionLight()
{
    // Scans every slot, because lights made earlier in a test can hold the first ones.
    for (const DynamicLight& l : cl_dlights)
        if (l.radius == 500 && l.origin[0] == 64 && l.origin[1] == -32 && l.origin[2] == 16)
            return true;
    return false;
}

}  // namespace

// A type that reads one byte too few or too many shifts the start of the explosion behind it. The
// read position catches that after the first message, the light after the second.
TEST_F(TempEntityTest, EveryTypeLeavesTheNextMessageReadable)
{
    for (int type : kit::TempEntityTypes()) {
        SCOPED_TRACE(type);
        // Without this, the light of the previous type's explosion would still satisfy
        // HasExplosionLight below.
        memset(cl_dlights, 0, sizeof cl_dlights);
        const kit::Bytes first = kit::SampleTempEntity(type);
        const kit::Bytes both = kit::Join({first, kExplosion});
        // The tests' decoder says where the first message ends.
        const std::vector<proto::Message> decoded = proto::Decode(both.data(), (int)both.size());
        ASSERT_EQ(decoded.size(), 2u);
        // The decoder has to agree with the sample's own length before its size serves as the
        // expected read position.
        ASSERT_EQ(decoded[0].size, (int)first.size());

        Feed(both);
        ASSERT_EQ(HostErrorOf([&] { ParseOne(); }), "<none>");
        EXPECT_EQ(msg_read_pos, decoded[0].size);
        EXPECT_FALSE(msg_bad_read);
        ParseOne();
        EXPECT_EQ(msg_read_pos, (int)both.size());
        EXPECT_FALSE(msg_bad_read);
        EXPECT_TRUE(HasExplosionLight());
    }
}

TEST_F(TempEntityTest, AnUnknownTypeIsABrokenMessage)
{
    // 128 and 255 have the top bit of the type byte set, so a signed read would turn them
    // negative.
    for (int type : {23, 45, 53, 128, 255}) {
        Feed(kit::TempEntityMessage(type, {1, 2, 3}));
        EXPECT_EQ(HostErrorOf([&] { ParseOne(); }), "CL_ParseTEnt: bad type") << type;
    }
}

TEST_F(TempEntityTest, ATruncatedPayloadMakesNothing)
{
    for (int type : kit::TempEntityTypes()) {
        SCOPED_TRACE(type);
        memset(cl_dlights, 0, sizeof cl_dlights);
        memset(cl_beams, 0, sizeof cl_beams);
        CL_ClearStaticFX();
        kit::Bytes cut = kit::SampleTempEntity(type);
        // Losing a single byte leaves only the end of the payload short. A type that made its
        // light, emitter or beam before checking msg_bad_read would be caught here.
        cut.pop_back();
        Feed(cut);
        // The parser reports the bad read once the reader returns.
        EXPECT_EQ(HostErrorOf([&] { ParseOne(); }), "<none>");
        EXPECT_TRUE(msg_bad_read);
        EXPECT_EQ(LiveLights(), 0);
        EXPECT_EQ(ActiveEmitters(), 0);
        for (const Beam& b : cl_beams)
            EXPECT_EQ(b.model, nullptr);
    }
}

TEST_F(TempEntityTest, ExtraEffectsSettings)
{
    const kit::Bytes spike = kit::TempEntityMessage(0, {8, 8, 8});
    // The light and emitter counts are what the spike makes at that setting; the punch and the
    // bonus percent belong to the explosion parsed after it.
    struct Case {
        float extra_fx;
        int lights, emitters;
        float punch;
        int bonus_percent;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 1, 1, 0, 0},
        {2, 1, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra_fx);
        cvars.Set(extra_fx, c.extra_fx);
        memset(cl_dlights, 0, sizeof cl_dlights);
        CL_ClearStaticFX();
        // The reset also zeroes the clock, punch angle and colour shifts, so the time is set after
        // it. Die times count from that time: the spike's light, made at 1, dies at 1.5.
        cl = ClientState{};
        cl.time = 1;

        Parse(spike);
        EXPECT_EQ(LiveLights(), c.lights);
        EXPECT_EQ(ActiveEmitters(), c.emitters);
        if (c.lights) {
            EXPECT_EQ(cl_dlights[0].radius, 32);
            EXPECT_FLOAT_EQ(cl_dlights[0].die_time, 1.5f);
            EXPECT_EQ(cl_dlights[0].decay, 10);
        }
        if (c.emitters) {
            EXPECT_EQ(cl_static_fx[0].kind, 10);
            EXPECT_EQ(cl_static_fx[0].lifetime_mode, 3);
            EXPECT_EQ(cl_static_fx[0].parameter, 1);
            EXPECT_FLOAT_EQ(cl_static_fx[0].end_time, 44);
        }

        // Parsed only after the spike's counts are checked, since the explosion adds a light of
        // its own, even with extra_fx at 0.
        Parse(kExplosion);
        EXPECT_EQ(cl.punch_angle[0], c.punch);
        const ColourShift& bonus = cl.colour_shifts[CSHIFT_BONUS];
        EXPECT_EQ(bonus.percent, c.bonus_percent);
        if (c.bonus_percent) {
            EXPECT_EQ(bonus.red, 215);
            EXPECT_EQ(bonus.green, 126);
            EXPECT_EQ(bonus.blue, 112);
        }
        EXPECT_TRUE(HasExplosionLight());
    }

    // Many explosions at once keep the bonus percent in its byte range.
    cvars.Set(extra_fx, 2);
    // The last case left the percent at 10, so forty more explosions at 10 each would bring it to
    // 410 without the limit.
    for (int i = 0; i < 40; i++)
        Parse(kExplosion);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_BONUS].percent, 255);
}

TEST_F(TempEntityTest, LightsAndEmittersOfTheOtherTypes)
{
    // Tar explosion: a magenta light.
    Parse(kit::TempEntityMessage(4, {0, 0, 0}));
    EXPECT_EQ(cl_dlights[0].radius, 300);
    EXPECT_EQ(cl_dlights[0].colour[0], 1);
    EXPECT_EQ(cl_dlights[0].colour[1], 0);
    EXPECT_EQ(cl_dlights[0].colour[2], 1);

    // The small explosions' lights.
    struct Small {
        int type;
        float radius, life, decay;
    } smalls[] = {{19, 20, 0.1f, 100}, {20, 80, 0.1f, 200}, {21, 280, 0.3f, 200}, {22, 80, 0.1f, 200}};
    for (const Small& s : smalls) {
        // With every slot dead again, the next light lands in slot 0, where the checks look for
        // it.
        memset(cl_dlights, 0, sizeof cl_dlights);
        Parse(kit::TempEntityMessage(s.type, {0, 0, 0}));
        EXPECT_EQ(cl_dlights[0].radius, s.radius) << s.type;
        // The 1 is the client time at the parse: type 21 lives 0.3 seconds and so dies at 1.3.
        EXPECT_FLOAT_EQ(cl_dlights[0].die_time, 1 + s.life) << s.type;
        EXPECT_EQ(cl_dlights[0].decay, s.decay) << s.type;
    }

    // Lava splash: two fire emitters of mode 6; teleport: an arc emitter.
    Parse(kit::TempEntityMessage(10, {0, 0, 0}));
    Parse(kit::TempEntityMessage(11, {0, 0, 0}));
    // Nothing clears the emitters within this test, so three in total also means that the tar and
    // small explosions above made none.
    ASSERT_EQ(ActiveEmitters(), 3);
    EXPECT_EQ(cl_static_fx[0].kind, 1);
    EXPECT_EQ(cl_static_fx[0].lifetime_mode, 6);
    EXPECT_EQ(cl_static_fx[1].lifetime_mode, 6);
    EXPECT_EQ(cl_static_fx[2].kind, 11);
}

TEST(TempEntityPaletteTest, TheRangeStaysInThePalette)
{
    struct Case {
        int first, length;
        int want_first, want_length;
    } cases[] = {
        {10, 20, 10, 20},    // as sent
        {0, 0, 0, 1},        // no length: one entry, no division by zero
        {250, 10, 250, 6},   // cut at the palette's end
        {255, 255, 255, 1},
        {0, 256, 0, 256},
        {-5, 3, 0, 3},
    };
    // The function changes both values in place, so it gets copies and the failure text can still
    // show the input. For 250 and 10, entries 250 to 255 remain, a length of 6. A negative start
    // moves up to 0 and keeps its length.
    for (const Case& c : cases) {
        int first = c.first, length = c.length;
        CL_ClampPaletteRange(&first, &length);
        EXPECT_EQ(first, c.want_first) << c.first << " " << c.length;
        EXPECT_EQ(length, c.want_length) << c.first << " " << c.length;
        // Every spark's entry first + (n mod length) lies in the palette.
        EXPECT_LE(first + length - 1, 255);
    }
}

TEST_F(TempEntityTest, TheTemporaryEntityLimit)
{
    for (int i = 0; i < CL_MAX_TEMP_ENTITIES; i++) {
        ClientEntity* e = CL_AllocTempEntity();
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->colormap, host_colour_map);
        // Each allocation also takes a place in the visible list, which is full after this one;
        // without the reset the next call would be refused for that reason.
        if (i == CL_MAX_VISIBLE_ENTITIES - 1)
            cl_visible_entities.count = 0;  // room in the visible list: the table itself runs out
    }
    EXPECT_EQ(CL_AllocTempEntity(), nullptr) << "the 1025th of a frame";
    // A refused call must not advance the count, or it would run past the table.
    EXPECT_EQ(cl_temp_entity_count, CL_MAX_TEMP_ENTITIES);

    // A full visible list refuses too, and a new frame starts the table again.
    cl_temp_entity_count = 0;
    cl_visible_entities.count = CL_MAX_VISIBLE_ENTITIES;
    EXPECT_EQ(CL_AllocTempEntity(), nullptr);
    cl_visible_entities.count = 0;
    // A stale value in the slot about to be handed out shows that allocation clears it.
    cl_temp_entities[0].frame = 9;
    ClientEntity* e = CL_AllocTempEntity();
    EXPECT_EQ(e, &cl_temp_entities[0]);
    EXPECT_EQ(e->frame, 0) << "cleared";
    EXPECT_EQ(cl_visible_entities.entities[0], e);
}

// ---------------------------------------------------------------------------------------
// The client effects program

class EffectsProgramTest : public TempEntityTest {
protected:
    // Offsets of the program's globals, not their values: Load sets them and Global reads through
    // them. The vector takes three words, seen to seen + 2.
    int seen = 0, calls = 0;

    void SetUp() override
    {
        TempEntityTest::SetUp();
        ResetGameLogicMachine();
        cvars.Set(cl_fxprog, 1);
    }
    void TearDown() override
    {
        // progset_fx is global, so a program left loaded here would still be there for later
        // tests.
        PR_ClearProgset(&progset_fx);
        TempEntityTest::TearDown();
    }

    // fx.dat with "Te_Explosion" keeping its parameter 0 and, when asked, a
    // "Te_NetworkMessage" that counts its calls.
    void Load(bool network_handler)
    {
        kit::ProgramBuilder p;
        seen = p.GlobalVector("seen", 0, 0, 0);
        calls = p.GlobalFloat("calls", 0);
        auto explosion = p.Function("Te_Explosion");
        // Copies all three floats of the first parameter into seen, where the test can read them
        // after the call.
        explosion.Op(kit::OP_STORE_V, kit::G_PARAM0, seen);
        explosion.Done();
        if (network_handler) {
            auto network = p.Function("Te_NetworkMessage");
            network.Op(kit::OP_ADD_F, calls, p.Float(1), calls);
            network.Done();
        }
        p.CompleteEntryPoints();
        const kit::Bytes program = p.Build();
        progset_fx.builtins = BuiltinTable;
        // The ASSERT macros need a function returning void, so Load hands its offsets back through
        // the members. A failure here leaves Load but not the calling test.
        ASSERT_GT(PR_LoadProgsetFromMemory("fx.dat", program.data(), (int)program.size(), &progset_fx, 5927), 0);
    }
    float Global(int word)
    {
        // pr_globals follows the selected program, so the effects program has to be selected
        // before its words are read.
        PR_SelectProgset(&progset_fx);
        return pr_globals[word].f;
    }
};

TEST_F(EffectsProgramTest, TheHandlerSeesThePositionInItsParameter)
{
    Load(false);
    Parse(kExplosion);
    EXPECT_EQ(Global(seen), 64);
    EXPECT_EQ(Global(seen + 1), -32);
    EXPECT_EQ(Global(seen + 2), 16);
    EXPECT_TRUE(HasExplosionLight()) << "the engine's own effects happen too";

    // With cl_fxprog off the program is left alone.
    cvars.Set(cl_fxprog, 0);
    // A different position, so that 64 still standing in seen proves the handler did not run.
    Parse(kit::TempEntityMessage(3, {8, 8, 8}));
    EXPECT_EQ(Global(seen), 64);
}

TEST_F(EffectsProgramTest, OtherTypesGoToTheNetworkHandler)
{
    Load(true);
    // The program has no handler of its own for type 60, so only the network handler keeps it from
    // being a bad type.
    Feed(kit::TempEntityMessage(60, {}));
    EXPECT_EQ(HostErrorOf([&] { ParseOne(); }), "<none>");
    EXPECT_EQ(Global(calls), 1);

    // The second program goes into the same progset, so the first is cleared before Load fills it
    // again.
    PR_ClearProgset(&progset_fx);
    Load(false);
    Feed(kit::TempEntityMessage(60, {}));
    EXPECT_EQ(HostErrorOf([&] { ParseOne(); }), "CL_ParseTEnt: bad type") << "a program without the handler";
}
