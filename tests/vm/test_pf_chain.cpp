// The builtins that chain, walk, count and copy entities, the target check, the error and
// inspection builtins, and precache names that are not texts of the program.
#include "builtin_call.h"
#include "models/model.h"
#include "support/fatal.h"

using kit::Type;

namespace {

// Builtins are called by table number with hand-made arguments, and the return slot, the entity
// fields and the console text are checked afterwards. SetUp loads a small program and notes where
// its fields lie; Solid then makes entities, Call runs a builtin, and Chain, Entity and Float read
// what it left. Word offsets noted in SetUp hold for that program alone, so a test that loads
// another one must not use them. Edict 0 is the world and edict 1 the client, so entities made by
// a test start at number 2.
class ChainBuiltinsTest : public BuiltinCallTest {
protected:
    // Offsets in four-byte words into an entity's field area, for target1 to target4. A fifth
    // target field is declared too, but has no place here because the check does not compare it.
    int target_word[4] = {}, chat_word = 0, flavour_word = 0;

    void SetUp() override
    {
        // Calls VmTest's set-up by name, so a set-up step of BuiltinCallTest itself would not run
        // here. The program in use is the one built below.
        VmTest::SetUp();
        kit::ProgramBuilder p;
        for (int k = 0; k < 5; k++)
            p.OptionalField("target" + std::to_string(k + 1));
        p.OptionalField("chat_time");
        p.Field("flavour", Type::Float);
        // The body is empty. The function exists so that the error test can make it current and
        // look for its name in the message.
        auto f = p.Function("named_function");
        f.Done();
        Load(p.Build());
        for (int k = 0; k < 4; k++)
            target_word[k] = p.FieldWord("target" + std::to_string(k + 1));
        chat_word = p.FieldWord("chat_time");
        flavour_word = p.FieldWord("flavour");
    }

    // A used entity with a box and a solid kind.
    Edict* Solid(float solid, std::array<float, 3> at, float half = 8)
    {
        // The box reaches half to both sides of the position, so its centre is the position until
        // a test changes the box. Just fields are set here; the entity is not linked into the
        // world.
        Edict* ed = ED_Alloc();
        EntityFields* v = ED_Vars(ed);
        v->solid_kind = solid;
        for (int i = 0; i < 3; i++) {
            v->position[i] = at[i];
            v->box_min[i] = -half;
            v->box_max[i] = half;
        }
        return ed;
    }
    // The chain from the result through chain_link, as edict numbers.
    std::vector<int> Chain() const
    {
        std::vector<int> numbers;
        // Ends at the world, which marks the end of a chain; a result that is the world itself
        // gives an empty list. The limit of 100 stops a chain that loops back on itself from
        // hanging the test.
        for (Edict* ed = Entity(); ed && ed != server_state.edicts && numbers.size() < 100;
             ed = ED_TryRef(ED_Vars(ed)->chain_link))
            numbers.push_back(NUM_FOR_EDICT(ed));
        return numbers;
    }
};

}  // namespace

TEST_F(ChainBuiltinsTest, EntitiesInRadiusChainsSolidUsedEntitiesByBoxCentre)
{
    // Exactly 100 away from the search point, so this entity also shows that the edge of the
    // radius counts as inside.
    Edict* a = Solid(2, {100, 0, 0});
    Edict* b = Solid(1, {0, 50, 0});
    Edict* outside = Solid(2, {0, 0, 200});
    Edict* not_solid = Solid(0, {0, 0, 0});
    Edict* freed = Solid(2, {0, 0, 0});
    // Released before the search, so its slot must be passed over although it was placed right at
    // the search point.
    ED_Release(freed);
    Edict* off_centre = Solid(3, {10, 0, 0});
    // The box now runs from -30 to 8, with its middle at -11, so the centre is 10 - 11 = -1. A
    // search by position would put this entity at 10 and miss it in the radius 0 call below.
    ED_Vars(off_centre)->box_min[0] = -30;  // box centre at x -1
    ED_Vars(off_centre)->box_max[0] = 8;

    Call(22, {AV(0, 0, 0), AF(100)});
    // The highest number comes first: a found entity goes in front of those found before it, so a,
    // the lowest, ends the chain.
    EXPECT_EQ(Chain(), (std::vector<int>{NUM_FOR_EDICT(off_centre), NUM_FOR_EDICT(b), NUM_FOR_EDICT(a)}));
    // The chain ends at the world.
    EXPECT_EQ(ED_Vars(a)->chain_link, 0);
    (void)outside;
    (void)not_solid;

    // Radius 0 finds a box centre exactly at the point.
    Call(22, {AV(-1, 0, 0), AF(0)});
    EXPECT_EQ(Chain(), (std::vector<int>{NUM_FOR_EDICT(off_centre)}));
    // With nothing in range the result is the world, not a null reference, so a program's loop
    // over the chain ends at once.
    Call(22, {AV(5000, 0, 0), AF(10)});
    EXPECT_EQ(Entity(), server_state.edicts);
}

TEST_F(ChainBuiltinsTest, NextEntityAndCounts)
{
    Edict* a = Solid(2, {0, 0, 0});
    Edict* freed = Solid(2, {0, 0, 0});
    Edict* b = Solid(0, {0, 0, 0});
    // Released after b was made, so that b could not take over the slot. The slots are now 0
    // world, 1 client, 2 a, 3 free and 4 b.
    ED_Release(freed);
    ED_Vars(a)->model_path = Text("progs/a.mdl");
    // An empty path must not count as a model, which leaves a as the one match for selector 2.
    ED_Vars(b)->model_path = Text("");
    ED_Vars(b)->motion_kind = 4;

    Call(47, {AE(server_state.edicts)});
    EXPECT_EQ(Entity(), EDICT_NUM(1));
    Call(47, {AE(a)});
    EXPECT_EQ(Entity(), b);  // the free one is passed over
    // After the last entity the walk comes back to the world, which is also where it starts.
    Call(47, {AE(b)});
    EXPECT_EQ(Entity(), server_state.edicts);

    struct Case {
        float selector, expected;
    } cases[] = {
        {0, 5},  // every slot the map uses, free ones too
        {1, 4},  // the world, the client, a, b
        {2, 1},  // a non-empty model
        {3, 1},  // solid
        {4, 1}, {7, 1},  // stepping monsters
    };
    for (const Case& c : cases) {
        Call(91, {AF(c.selector)});
        EXPECT_EQ(Float(), c.expected) << c.selector;
    }
}

TEST_F(ChainBuiltinsTest, CopyFieldsCopiesTheWholeFieldAreaButNeverOverTheWorld)
{
    Edict* from = Solid(2, {1, 2, 3});
    Edict* to = ED_Alloc();
    // This field is declared by the program, so a copy that covered just the engine's own fields
    // would lose it.
    ED_FieldArea(from)[flavour_word].f = 42;
    Call(400, {AE(from), AE(to)});
    // The field count is in words of four bytes, hence the factor of 4.
    EXPECT_EQ(memcmp(ED_FieldArea(from), ED_FieldArea(to), 4 * (size_t)pr_header->entity_field_count), 0);
    EXPECT_EQ(to->area_link.prev, nullptr);  // not linked

    // A copy of the world's fields from before the refused call, so that a partial overwrite would
    // show as well as a full one.
    const std::vector<PrWord> world(ED_FieldArea(server_state.edicts),
                                    ED_FieldArea(server_state.edicts) + pr_header->entity_field_count);
    ConsoleCapture capture;
    Call(400, {AE(from), AE(server_state.edicts)});
    EXPECT_EQ(capture.Text(), "PF_CopyFields: cannot copy over the world\n");
    EXPECT_EQ(memcmp(world.data(), ED_FieldArea(server_state.edicts), 4 * world.size()), 0);
}

TEST_F(ChainBuiltinsTest, ChainsByTextAndByNumber)
{
    const int classname = ED_FIELD_WORD(classname);
    Edict* a = Solid(0, {0, 0, 0});
    Edict* b = Solid(0, {0, 0, 0});
    Edict* c = Solid(0, {0, 0, 0});
    ED_Vars(a)->classname = Text("light");
    // Differs from the others in case alone, and must stay out of the chain for "light".
    ED_Vars(b)->classname = Text("Light");
    ED_Vars(c)->classname = Text("light");
    ED_FieldArea(a)[flavour_word].f = 3;
    ED_FieldArea(c)[flavour_word].f = 3;

    Call(402, {AW(classname), AS("light")});
    EXPECT_EQ(Chain(), (std::vector<int>{NUM_FOR_EDICT(c), NUM_FOR_EDICT(a)}));
    // Puts a value in the return slot that is not the world, so the check below fails if the
    // builtin returns without setting a result.
    SetI(OFS_RETURN, -1);
    Call(402, {AW(classname), AS("")});
    EXPECT_EQ(Entity(), server_state.edicts);  // an empty text: the world at once

    Call(403, {AW(flavour_word), AF(3)});
    EXPECT_EQ(Chain(), (std::vector<int>{NUM_FOR_EDICT(c), NUM_FOR_EDICT(a)}));
    Call(403, {AW(flavour_word), AF(0)});
    EXPECT_EQ(Chain(), (std::vector<int>{NUM_FOR_EDICT(b), 1}));  // b and the client hold 0

    // A field number outside the program's fields.
    const int bad = pr_header->entity_field_count;
    // Valid field numbers run from 0 to the count minus 1, so the count itself is the first bad
    // one. The call after it tries the lower end with -1.
    EXPECT_PROGRAM_ERROR(Call(402, {AW(bad), AS("light")}), "PF_FindChain: bad field " + std::to_string(bad));
    EXPECT_PROGRAM_ERROR(Call(403, {AW(-1), AF(0)}), "PF_FindChainNumber: bad field -1");
}

TEST_F(ChainBuiltinsTest, TargetFlagCheck)
{
    Edict* e = Solid(0, {0, 0, 0});
    Edict* other = Solid(0, {0, 0, 0});
    Edict* stranger = Solid(0, {0, 0, 0});
    // Returns a reference, so the same helper can store an entity reference through i or a number
    // through f.
    auto word = [](Edict* ed, int w) -> PrWord& { return ED_FieldArea(ed)[w]; };

    // A match gives 1, or 2 when chat_time has the bit of that field set: 1, 2, 4 and 8 for
    // target1 to target4. For target4, 7 is 1 + 2 + 4 and lacks the 8, so the result is 1, while 8
    // gives 2; 8.9 is cut to 8 and gives 2 as well.
    struct Case {
        int target;      // 1 .. 5: which field holds other; 0 none
        float chat_time;
        float expected;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 1, 1}, {2, 2, 2}, {3, 4, 2}, {4, 7, 1}, {4, 8, 2},
        {4, 8.9f, 2},  // read as an integer
        {5, 31, 0},    // target5 is not compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.chat_time);
        // Sets the four fields afresh, so a match left by the previous case cannot affect this
        // one.
        for (int k = 0; k < 4; k++)
            word(e, target_word[k]).i = ED_Ref(stranger);
        // The lookup gives a byte offset; dividing by 4 turns it into the word index the helper
        // takes.
        const int target5 = ED_FieldOffsetOf("target5") / 4;
        word(e, target5).i = ED_Ref(stranger);
        if (c.target == 5)
            word(e, target5).i = ED_Ref(other);
        else if (c.target)
            word(e, target_word[c.target - 1]).i = ED_Ref(other);
        word(e, chat_word).f = c.chat_time;
        Call(180, {AE(e), AE(other)});
        EXPECT_EQ(Float(), c.expected);
    }
    // The same entity, or the world on either side: 0 whatever the fields hold.
    word(e, target_word[0]).i = ED_Ref(e);
    Call(180, {AE(e), AE(e)});
    EXPECT_EQ(Float(), 0);
    // Zero is the reference to the world, so a plain comparison of target1 with the world would
    // match. The result must still be 0.
    word(e, target_word[0]).i = 0;
    Call(180, {AE(e), AE(server_state.edicts)});
    EXPECT_EQ(Float(), 0);
    Call(180, {AE(server_state.edicts), AE(e)});
    EXPECT_EQ(Float(), 0);
}

TEST_F(ChainBuiltinsTest, TargetFieldsAbsentFromTheProgramAreSkipped)
{
    // Replaces the program from SetUp with one that declares none of the optional fields. An
    // offset of 0 then means that the field is absent, not that it is the first field.
    Load(kit::ProgramBuilder().Build());
    EXPECT_EQ(pr_optional_fields.chat_time, 0);
    for (int offset : pr_optional_fields.target)
        EXPECT_EQ(offset, 0);
    Edict* e = Solid(0, {0, 0, 0});
    Call(180, {AE(e), AE(EDICT_NUM(1))});
    EXPECT_EQ(Float(), 0);
}

TEST_F(ChainBuiltinsTest, ErrorsNameTheFunctionAndShowTheEntity)
{
    Edict* self = Solid(2, {0, 0, 0});
    // No interpreter is running, so the entity and the function that the error text reports are
    // set by hand.
    pr_engine_globals->this_entity = ED_Ref(self);
    current_function = PR_FunctionByName("named_function");
    {
        ConsoleCapture capture;
        EXPECT_HOST_ERROR(Call(10, {AS("bad "), AS("thing")}), "Program error");
        const std::string out = capture.Text();
        // Searching backwards from position 0 can match nowhere but at the start, so this checks
        // that the output begins with the text. The two arguments appear joined as "bad thing".
        EXPECT_EQ(out.rfind("======SERVER ERROR in named_function:\nbad thing\n", 0), 0u) << out;
        EXPECT_NE(out.find("solid_kind"), std::string::npos) << out;  // the entity shown
    }
    // The server error leaves the entity in use; the object error below releases it.
    EXPECT_FALSE(self->is_free);
    {
        ConsoleCapture capture;
        EXPECT_HOST_ERROR(Call(11, {AS("gone")}), "Program error");
        EXPECT_EQ(capture.Text().rfind("======OBJECT ERROR in named_function:\ngone\n", 0), 0u);
    }
    EXPECT_TRUE(self->is_free);  // released after it was shown
    // Otherwise the pointer to this program's function would outlive the test.
    current_function = nullptr;
}

TEST_F(ChainBuiltinsTest, InspectionBuiltins)
{
    {
        ConsoleCapture capture;
        Call(6);
        EXPECT_EQ(capture.Text(), "break statement\n");
    }
    // Tracing is a global switch: 29 turns it on and 30 turns it off, which also leaves it off for
    // later tests.
    Call(29);
    EXPECT_EQ(trace_statements, 1);
    Call(30);
    EXPECT_EQ(trace_statements, 0);

    Edict* ed = Solid(2, {0, 0, 0});
    // The expected texts are taken from the engine's own printing functions, so the test does not
    // depend on how an entity is laid out in print.
    std::string one, all;
    {
        ConsoleCapture capture;
        ED_ShowNumber(NUM_FOR_EDICT(ed));
        one = capture.Text();
    }
    {
        ConsoleCapture capture;
        Call(31, {AE(ed)});
        EXPECT_EQ(capture.Text(), one);
    }
    {
        ConsoleCapture capture;
        ED_Edicts_f();
        all = capture.Text();
    }
    ConsoleCapture capture;
    Call(28);
    EXPECT_EQ(capture.Text(), all);
}

// A name from a temporary text: the list keeps the name, not the buffer the rotation reuses.
TEST_F(ChainBuiltinsTest, PrecachedNamesOutliveTheirTemporaryTexts)
{
    // Empties the model registry, so the slot made below is the one the precache finds.
    memset(static_cast<void*>(mod_slots), 0, sizeof mod_slots);
    mod_numknown = 0;
    server_state.load_state = 0;
    char* empty = (char*)Hunk_AllocName(1, "empty");
    // Entry 0 of both lists is the empty name, so the first name registered lands in entry 1.
    server_state.model_names[0] = server_state.sound_names[0] = empty;
    Model* m = Mod_FindSlot("progs/t.mdl");
    m->type = MOD_SPRITE;
    // Marks the model as loaded, so the precache needs no file for it.
    m->needs_load = 0;

    char* text = PR_TempText();
    strcpy(text, "misc/temp.wav");
    pr_globals[OFS_PARM0].i = PR_SetString(text);
    BuiltinTable[19]();
    text = PR_TempText();
    strcpy(text, "progs/t.mdl");
    pr_globals[OFS_PARM0].i = PR_SetString(text);
    BuiltinTable[20]();
    // One request per buffer takes the rotation through a full round, so both buffers used above
    // are overwritten before the names are checked.
    for (int i = 0; i < PR_TEMP_TEXTS; i++)
        strcpy(PR_TempText(), "overwritten");
    EXPECT_STREQ(server_state.sound_names[1], "misc/temp.wav");
    EXPECT_STREQ(server_state.model_names[1], "progs/t.mdl");

    // A text of the program itself is kept as it is.
    kit::ProgramBuilder p;
    const int name = p.GlobalString("name", "misc/own.wav");
    Load(p.Build());  // the level's memory goes
    // The earlier empty text went with the old level's memory, so it must be made again before the
    // lists use it.
    empty = (char*)Hunk_AllocName(1, "empty");
    server_state.model_names[0] = server_state.sound_names[0] = empty;
    server_state.sound_names[1] = server_state.sound_names[2] = nullptr;
    server_state.load_state = 0;
    pr_globals[OFS_PARM0].i = pr_globals[name].i;
    BuiltinTable[19]();
    // Compares addresses, not characters: the entry must point at the program's own text and not
    // at a copy.
    EXPECT_EQ(server_state.sound_names[1], PR_GetString(pr_globals[name].i));
    // Drops the list's pointers into this level's memory before the next test.
    server_state = ServerState{};
}
