// Edicts: allocation and its reuse passes, release, numbers, entity text, saved-game text,
// value texts and listings.
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/cmd.h"
#include "core/memory.h"
#include "support/fatal.h"
#include "support/tempdir.h"
#include "vm_fixture.h"

using kit::Type;

// Each test starts from a freshly loaded small program whose fields and globals cover the value
// types. The tests then act on edicts directly, or pass text through the entity reader and the
// saved-game writer and compare fields, returned positions and console output. Two edicts are in
// use at the start, so numbers 0 and 1 are live and the first allocation gives 2. Tests that read
// saved text back take off the opening brace first, because the readers start behind it.
class EdictTest : public VmTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before a program is built and loaded on top of it.
        VmTest::SetUp();
        kit::ProgramBuilder p;
        p.Field("light_lev", Type::Float);
        p.Field("a", Type::Float);
        p.Field("owner_name", Type::String);
        p.Field("th_pain", Type::Function);
        p.Field("goal_field", Type::Field);
        p.Field("spot", Type::Vector);
        // Optional fields are ones the engine looks up by name at load; OptionalFieldsAreFound
        // checks these two against others left out here.
        p.OptionalField("alpha");
        p.OptionalField("target3");
        p.GlobalFloat("total", 0);
        p.GlobalString("motd", "");
        p.Global("hero", Type::Entity);
        p.Global("hook", Type::Function);
        p.Function("monster_think").Done();
        Load(p.Build());
        // The builder is kept after loading because the tests ask it for field words and global
        // offsets by name.
        program_ = p;
    }

    // Reads the text into edict n and returns that edict; the position behind the block is only
    // checked for null. Tests that need that position call the reader themselves.
    Edict* Parse(const char* text, int n = 2, bool fresh = true)
    {
        Edict* ed = EDICT_NUM(n);
        const char* rest = ED_ParseEdict(text, ed, fresh);
        EXPECT_NE(rest, nullptr);
        return ed;
    }
    // Entity text is read after its opening brace.
    static std::string Block(const std::string& pairs) { return pairs + " }"; }

    // Gives the text ED_Write produces for one edict by way of a temporary file. The file is
    // closed before it is read, so that buffered output has reached it, and the result is built
    // before the directory object goes out of scope.
    std::string Written(Edict* ed)
    {
        TempDir dir;
        std::string path = dir / "e.txt";
        FILE* f = fopen(path.c_str(), "w");
        ED_Write(f, ed);
        fclose(f);
        return ReadText(path);
    }
    static std::string ReadText(const std::string& path)
    {
        std::string text;
        FILE* f = fopen(path.c_str(), "r");
        // The character stays an int until it has been compared with EOF; as a char, a 0xFF byte
        // could be taken for the end of the file.
        for (int c; (c = fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        fclose(f);
        return text;
    }
    int FieldWord(const char* name) { return program_.FieldWord(name); }

    kit::ProgramBuilder program_;
};

TEST_F(EdictTest, NumbersAndReferences)
{
    EXPECT_EQ(NUM_FOR_EDICT(EDICT_NUM(1)), 1);
    // A reference is a byte offset from the first edict, so edict 3 is three edict sizes in.
    EXPECT_EQ(ED_Ref(EDICT_NUM(3)), 3 * server_edict_size);
    EXPECT_EQ(ED_TryRef(3 * server_edict_size), EDICT_NUM(3));
    // An offset inside an edict, not at its start, gives null, and so does the first offset past
    // the last slot.
    EXPECT_EQ(ED_TryRef(3 * server_edict_size + 4), nullptr);
    EXPECT_EQ(ED_TryRef(MAX_EDICTS * server_edict_size), nullptr);
    EXPECT_FATAL(EDICT_NUM(2048), "EDICT_NUM: bad number 2048");
    EXPECT_FATAL(EDICT_NUM(-1), "EDICT_NUM: bad number -1");
    // EDICT_NUM accepts 5 although only two edicts are in use, but NUM_FOR_EDICT checks against
    // the count in use; its message shows number and count.
    EXPECT_HOST_ERROR(NUM_FOR_EDICT(EDICT_NUM(5)), "NUM_FOR_EDICT: bad pointer 5/2");
    // A negative count stands for a server not yet set up: the call prints a line and returns 0
    // and does not raise an error.
    server_state.edict_count = -1;
    ConsoleCapture c;
    EXPECT_EQ(NUM_FOR_EDICT(EDICT_NUM(5)), 0);
    EXPECT_EQ(c.Text(), "NUM_FOR_EDICT Call before init!\n");
}

TEST_F(EdictTest, AllocReusesReleasedEdictsByTime)
{
    // Below 2.0 s of free_time an edict is reused at once.
    server_state.time = 0.3;
    Edict* a = ED_Alloc();
    EXPECT_EQ(NUM_FOR_EDICT(a), 2);
    EXPECT_EQ(server_state.edict_count, 3);
    ED_Release(a);
    server_state.time = 0.5;
    // Only 0.2 s have passed since the release at 0.3, but that free_time is below 2.0, so the
    // wait does not apply.
    EXPECT_EQ(ED_Alloc(), a);

    // Released at 10.0 s: a new edict until 0.5 s have passed.
    ED_Release(a);
    // The release stamped the current time, 0.5, which would allow reuse at once; the stamp is
    // moved to 10.0 to bring the wait into play.
    a->free_time = 10.0f;
    server_state.time = 10.4;
    // 0.4 s after the stamp is too early, so the count grows and edict 3 is handed out. At 10.6
    // the wait is over and the old slot comes back.
    Edict* b = ED_Alloc();
    EXPECT_NE(b, a);
    EXPECT_EQ(NUM_FOR_EDICT(b), 3);
    server_state.time = 10.6;
    EXPECT_EQ(ED_Alloc(), a);

    // The slots of the clients are never handed out.
    ED_Release(EDICT_NUM(1));
    EXPECT_NE(ED_Alloc(), EDICT_NUM(1));
}

// Release clears just some fields and stamps the time, while the next allocation clears the whole
// edict, including the engine's part in front of the program's fields.
TEST_F(EdictTest, AllocAndReleaseResetWhatTheyShould)
{
    Edict* ed = ED_Alloc();
    EntityFields* v = ED_Vars(ed);
    v->health_value = 5;
    v->model_path = 7;
    v->position[1] = 3;
    v->think_time = 9;
    v->flag_bits = 8;
    ed->work_point2[1] = 4;
    ed->effect_code = 53;
    // 12.5 has an exact float form, so the double server time and the float free_time can be
    // compared for equality.
    server_state.time = 12.5;
    ED_Release(ed);
    EXPECT_EQ(ed->is_free, 1);
    EXPECT_EQ(ed->free_time, 12.5f);
    EXPECT_EQ(v->model_path, 0);
    EXPECT_EQ(v->position[1], 0);
    EXPECT_EQ(v->think_time, -1);
    EXPECT_EQ(v->health_value, 5);  // the rest stays until reuse
    EXPECT_EQ(v->flag_bits, 8);

    server_state.time = 20;
    // 7.5 s have passed, so the same slot must return; the checks below read through the old
    // pointers and mean nothing if another edict came back.
    ASSERT_EQ(ED_Alloc(), ed);
    EXPECT_EQ(ed->is_free, 0);
    EXPECT_EQ(v->health_value, 0);
    EXPECT_EQ(v->flag_bits, 0);
    EXPECT_EQ(ed->work_point2[1], 0);
    EXPECT_EQ(ed->effect_code, 0);
}

// With every slot counted as in use, allocation cannot grow and has to take over an existing
// edict. The cases fix which edicts may be taken and in what order the passes look for them.
TEST_F(EdictTest, AllocPassesAtTheLimit)
{
    server_state.time = 100;
    server_state.edict_count = MAX_EDICTS;
    auto v = [](int n) { return ED_Vars(EDICT_NUM(n)); };

    struct Case {
        const char* name;
        std::function<void()> setup;
        int expected;  // -1: no free edicts
        // Cases that leave this out run at 100 s, so a free_time of 99.94 means released 0.06 s
        // ago.
        double time = 100;
    };
    // At the limit a released edict is taken after a much shorter wait than the usual 0.5 s: 0.04
    // s is refused and 0.06 s is enough. The value 16 + 1 shows that effect bit 16 is tested as a
    // bit, and edict 900 wins over the lower edict 70 because that pass runs to its end before
    // fliers are looked at.
    const Case cases[] = {
        {"nothing to take", [] {}, -1},
        {"walking monster stays", [&] { v(50)->motion_kind = 4; }, -1},
        {"missile with bit 8 stays", [&] { v(60)->motion_kind = 9; v(60)->effect_bits = 8; }, -1},
        {"missile", [&] { v(70)->motion_kind = 9; }, 70},
        {"first flier in edict order", [&] { v(30)->motion_kind = 10; v(70)->motion_kind = 9; }, 30},
        {"effect bit 16 before fliers", [&] { v(900)->effect_bits = 16 + 1; v(70)->motion_kind = 5; }, 900},
        {"released 0.04 s ago stays", [] { Edict* e = EDICT_NUM(400); e->is_free = 1; e->free_time = 99.96f; }, -1},
        {"released 0.06 s ago", [] { Edict* e = EDICT_NUM(400); e->is_free = 1; e->free_time = 99.94f; }, 400},
        {"released before 32 s", [] { Edict* e = EDICT_NUM(401); e->is_free = 1; e->free_time = 31; }, 401, 31.1},
        {"first pass before the others", [&] {
             // Edict 1500 was released 1 s ago, so the ordinary reuse pass finds it before the
             // pass for effect bit 16 can reach edict 900.
             v(900)->effect_bits = 16;
             Edict* e = EDICT_NUM(1500);
             e->is_free = 1;
             e->free_time = 99;
         }, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing all slots makes each of them a live edict with no motion kind or effect bits,
        // so nothing a former case set up can be taken. It must come before the setup of the case.
        memset(server_state.edicts, 0, (size_t)MAX_EDICTS * server_edict_size);
        server_state.time = c.time;
        c.setup();
        ConsoleCapture capture;
        if (c.expected < 0) {
            EXPECT_HOST_ERROR(ED_Alloc(), "ED_Alloc: no free edicts");
        } else {
            Edict* e = ED_Alloc();
            EXPECT_EQ(e, EDICT_NUM(c.expected));
            EXPECT_EQ(ED_Vars(e)->motion_kind, 0);  // reset for its new owner
        }
        // Taking over an edict does not raise the count, and neither does a failed allocation.
        EXPECT_EQ(server_state.edict_count, MAX_EDICTS);
    }
}

TEST_F(EdictTest, EntityTextRulesAndQuirks)
{
    const int selfcall = PR_SELFCALL;
    struct Case {
        const char* name;
        std::string text;
        std::function<void(Edict*)> check;
        // An empty text means the console is not checked, not that it must stay silent.
        std::string console;  // expected console text, when given
    };
    auto vars = [](Edict* e) { return ED_Vars(e); };
    // Reads a field by name from the edict's field area, for fields the program adds and
    // EntityFields has no member for.
    auto word = [&](Edict* e, const char* field) { return ED_FieldArea(e)[FieldWord(field)]; };
    // In the backslash case, a backslash with n becomes a line break, while a backslash with x
    // becomes a lone backslash and the x is lost, so \xc is read as \c.
    const std::vector<Case> cases = {
        {"angle is a yaw", Block("\"angle\" \"90\""),
         [&](Edict* e) {
             EXPECT_EQ(vars(e)->angles[0], 0);
             EXPECT_EQ(vars(e)->angles[1], 90);
             EXPECT_EQ(vars(e)->angles[2], 0);
         }, ""},
        {"light is light_lev", Block("\"light\" \"300\""),
         [&](Edict* e) { EXPECT_EQ(word(e, "light_lev").f, 300); }, ""},
        {"trailing blanks of keys", Block("\"health_value \" \"30\""),
         [&](Edict* e) { EXPECT_EQ(vars(e)->health_value, 30); }, ""},
        {"double classname keeps the first", Block("classname first classname second"),
         [&](Edict* e) { EXPECT_STREQ(PR_GetString(vars(e)->classname), "first"); },
         "Double classname!\n"},
        {"underscore keys are skipped", Block("\"_health_value\" \"5\" \"_spot\" \"1 2 3\""),
         [&](Edict* e) { EXPECT_EQ(vars(e)->health_value, 0); }, ""},
        {"unknown keys are skipped", Block("\"wibble\" \"5\" \"health_value\" \"2\""),
         [&](Edict* e) { EXPECT_EQ(vars(e)->health_value, 2); }, ""},
        {"backslashes", Block("\"message_text\" \"a\\nb\\xc\""),
         [&](Edict* e) { EXPECT_STREQ(PR_GetString(vars(e)->message_text), "a\nb\\c"); }, ""},
        {"vector with two blanks", Block("\"spot\" \"1  2 3\""),
         [&](Edict* e) {
             // Each single blank ends a component. The text "1  2 3" therefore gives 1, an empty
             // component read as 0, then 2, and the 3 is dropped.
             PrWord* s = &ED_FieldArea(e)[FieldWord("spot")];
             EXPECT_EQ(s[0].f, 1);
             EXPECT_EQ(s[1].f, 0);
             EXPECT_EQ(s[2].f, 2);
         }, ""},
        {"short vector", Block("\"spot\" \"5\""),
         [&](Edict* e) {
             // Components the text does not supply are set to 0.
             PrWord* s = &ED_FieldArea(e)[FieldWord("spot")];
             EXPECT_EQ(s[0].f, 5);
             EXPECT_EQ(s[1].f, 0);
             EXPECT_EQ(s[2].f, 0);
         }, ""},
        {"entity and function values", Block("\"owner_entity\" \"3\" \"think\" \"monster_think\""),
         [&](Edict* e) {
             // The text holds an edict number, but the field stores the byte offset, as ED_Ref
             // gives it.
             EXPECT_EQ(vars(e)->owner_entity, 3 * server_edict_size);
             EXPECT_EQ(vars(e)->think, PR_FunctionNumber(PR_FunctionByName("monster_think")));
         }, ""},
        {"self-call values", Block("think _SelfCall_ th_pain _SelfCall_ health_value _SelfCall_ "
                                   "owner_name _SelfCall_ enemy_entity _SelfCall_"),
         [&](Edict* e) {
             // The self-call name stands for a number, -120: function fields take it as it is and
             // a float field takes it as -120.0, while string and entity fields end up 0.
             EXPECT_EQ(vars(e)->think, selfcall);
             EXPECT_EQ(word(e, "th_pain").i, selfcall);
             EXPECT_EQ(vars(e)->health_value, -120.0f);
             EXPECT_EQ(word(e, "owner_name").i, 0);
             EXPECT_EQ(vars(e)->enemy_entity, 0);
         }, ""},
        {"field values name the field's word", Block("goal_field health_value"),
         [&](Edict* e) { EXPECT_EQ(word(e, "goal_field").i, program_.FieldWord("health_value")); }, ""},
        {"a field word without a name is its number", Block("goal_field 61"),
         [&](Edict* e) { EXPECT_EQ(word(e, "goal_field").i, 61); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share edict 4; this works because a fresh read clears the fields before it
        // stores any.
        Edict* ed = EDICT_NUM(4);
        ConsoleCapture capture;
        ED_ParseEdictFresh(c.text.c_str(), ed);
        c.check(ed);
        // A block whose keys are all skipped, like the one with underscore keys, still does not
        // count as empty, so the edict is not freed.
        EXPECT_EQ(ed->is_free, 0);
        if (!c.console.empty()) {
            EXPECT_EQ(capture.Text(), c.console);
        }
    }
}

// There are two levels of failure: a value the program cannot resolve raises a host error, while
// text with a broken structure is fatal.
TEST_F(EdictTest, EntityTextErrors)
{
    Edict* ed = EDICT_NUM(4);
    // Values the program cannot take end the load with a game error.
    struct Case {
        const char* text;
        const char* console;
    };
    const Case cases[] = {
        {"owner_entity 5000 }", "ED_StoreKeyValue: bad entity number 5000\n"},
        {"owner_entity -1 }", "ED_StoreKeyValue: bad entity number -1\n"},
        {"think nowhere }", "Can't find function nowhere\n"},
        {"goal_field nowhere }", "Can't find field nowhere\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleCapture capture;
        EXPECT_HOST_ERROR(ED_ParseEdictFresh(c.text, ed), "ED_ParseEdict: parse error");
        // The value's own message comes from the store step and the general parse error from its
        // caller, so the search allows for other text around it.
        EXPECT_NE(capture.Text().find(c.console), std::string::npos);
    }
    // Broken text is fatal.
    EXPECT_FATAL(ED_ParseEdictFresh("classname x", ed), "ED_ParseEntity: EOF without closing brace");
    // The text may end after a full pair or between a key and its value; both give the same
    // message.
    EXPECT_FATAL(ED_ParseEdictFresh("classname", ed), "ED_ParseEntity: EOF without closing brace");
    EXPECT_FATAL(ED_ParseEdictFresh("classname }", ed), "ED_ParseEntity: closing brace without data");
}

TEST_F(EdictTest, EmptyBlocksAndTheWorld)
{
    Edict* ed = EDICT_NUM(4);
    ED_Vars(ed)->health_value = 3;
    const char* rest = ED_ParseEdictFresh("} { next", ed);
    // The returned position is directly behind the closing brace, so the next block can be read
    // from there.
    EXPECT_STREQ(rest, " { next");
    EXPECT_EQ(ed->is_free, 1);
    // The fields are cleared before the first token decides anything, so even an edict freed by an
    // empty block has lost its old health.
    EXPECT_EQ(ED_Vars(ed)->health_value, 0);

    // Not fresh: nothing is cleared and an empty block frees nothing.
    Edict* other = EDICT_NUM(5);
    ED_Vars(other)->health_value = 3;
    ED_ParseEdict("}", other, false);
    EXPECT_EQ(other->is_free, 0);
    EXPECT_EQ(ED_Vars(other)->health_value, 3);

    // The world keeps its fields when read fresh.
    ED_Vars(server_state.edicts)->health_value = 8;
    // For any other edict a fresh read would have set the 8 back to 0; here just the named key
    // changes.
    ED_ParseEdictFresh("message_text \"The Keep\" }", server_state.edicts);
    EXPECT_EQ(ED_Vars(server_state.edicts)->health_value, 8);
    EXPECT_STREQ(PR_GetString(ED_Vars(server_state.edicts)->message_text), "The Keep");
}

TEST_F(EdictTest, WriteGivesTheSavedGameText)
{
    Edict* ed = EDICT_NUM(2);
    EntityFields* v = ED_Vars(ed);
    v->health_value = 100;
    v->classname = PR_SetString(ED_CopyValueString("monster_army"));
    // Fields that are zero are left out, and the order is that of the field definitions: classname
    // comes first although health was set first.
    EXPECT_EQ(Written(ed), "{\n\"classname\" \"monster_army\"\n\"health_value\" \"100\"\n}\n");

    // Vectors once (not their components), one-character names, entity numbers, functions
    // and the self-call.
    v->position[0] = 1.5f;
    // position[1] stays 0 but is written all the same, because a vector is written whole once one
    // of its components is not zero.
    v->position[2] = -2;
    ED_FieldArea(ed)[FieldWord("a")].f = 4;
    // References are saved in a form that does not depend on the edict size: the offset of edict 7
    // becomes "7", and functions and fields become names.
    v->owner_entity = ED_Ref(EDICT_NUM(7));
    v->think = PR_FunctionNumber(PR_FunctionByName("monster_think"));
    v->touch = PR_SELFCALL;
    ED_FieldArea(ed)[FieldWord("goal_field")].i = FieldWord("light_lev");
    EXPECT_EQ(Written(ed),
              "{\n"
              "\"position\" \"1.5 0 -2\"\n"
              "\"classname\" \"monster_army\"\n"
              "\"touch\" \"_SelfCall_\"\n"
              "\"think\" \"monster_think\"\n"
              "\"health_value\" \"100\"\n"
              "\"owner_entity\" \"7\"\n"
              "\"a\" \"4\"\n"
              "\"goal_field\" \"light_lev\"\n"
              "}\n");

    ed->is_free = 1;
    // A free edict still gets its pair of braces, but none of the values it still holds.
    EXPECT_EQ(Written(ed), "{\n}\n");

    ConsoleCapture c;
    // A null file or a null edict gives a console line each, and the call returns.
    ED_Write(nullptr, ed);
    TempDir dir;
    FILE* f = fopen((dir / "x").c_str(), "w");
    ED_Write(f, nullptr);
    fclose(f);
    EXPECT_EQ(c.Text(), "Error: null file to write\nError: null epointer in ED_Write\n");
}

// What a saved game writes, entity text reads back the same.
TEST_F(EdictTest, SavedStringsReadBackUnchanged)
{
    const char* texts[] = {"plain", "back\\slash", "two\nlines", "brace } and {", "\\n literally",
                           "tab\there"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Edict* ed = EDICT_NUM(2);
        // Wipes the program's fields but not the engine's part in front of them, so message_text
        // is the one field that gets written.
        memset(ED_FieldArea(ed), 0, server_edict_size - ED_ENGINE_SIZE);
        char* copy = (char*)Hunk_AllocName((int)strlen(text) + 1, "t");
        // The text is copied byte for byte, so a backslash followed by n goes in as two characters
        // and must come back as two.
        strcpy(copy, text);
        ED_Vars(ed)->message_text = PR_SetString(copy);
        std::string saved = Written(ed);

        const char* body = saved.c_str();
        // Takes off the opening brace that the writer puts out, since the edict reader expects to
        // start behind it.
        body = COM_ParseToken(body);
        ASSERT_STREQ(com_parsed_token, "{");
        // Reading into a second edict keeps the source's own string from passing for the result.
        Edict* back = EDICT_NUM(3);
        ED_ParseEdictFresh(body, back);
        EXPECT_STREQ(PR_GetString(ED_Vars(back)->message_text), text);
    }
    // A double quote cannot stand in entity text: it is written as a single quote.
    Edict* ed = EDICT_NUM(2);
    char* quoted = (char*)Hunk_AllocName(16, "t");
    strcpy(quoted, "say \"hi\"");
    ED_Vars(ed)->message_text = PR_SetString(quoted);
    // This change cannot be undone by reading, which is why the text is not among the round-trip
    // cases above.
    EXPECT_NE(Written(ed).find("\"message_text\" \"say 'hi'\"\n"), std::string::npos);
}

// Saved-game text of every value type reads back as the same bits.
TEST_F(EdictTest, SavedValuesReadBackToTheSameBits)
{
    struct Case {
        float value;
        // When this is null only the round trip is checked, not the spelling.
        const char* text;  // the shortest form, when the test names it
    };
    const Case cases[] = {
        {0.0f, "0"},           {-0.0f, "-0"},          {1.0f, "1"},
        {100.0f, "100"},       {0.1f, "0.1"},          {1e-7f, "1e-07"},
        {0.333333343f, "0.33333334"}, {-2.5f, "-2.5"}, {16777216.0f, "16777216"},
        {123456.789f, nullptr}, {3.4028235e38f, nullptr}, {1.17549435e-38f, nullptr},
        {1.4e-45f, nullptr},   {INFINITY, "inf"},      {-INFINITY, "-inf"},
    };
    const ProgramDef* a = PR_FieldDefByName("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PrWord w;
        w.f = c.value;
        const std::string text = PR_ValueForSave(EV_FLOAT, &w);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        PrWord back[1] = {};
        // The store adds the field's offset to the base it is given; taking that offset off
        // beforehand makes the value land in back[0].
        ASSERT_TRUE(ED_StoreKeyValue(back - a->def_offset, a, text.c_str()));
        // Bits are compared because -0 and 0 are equal as floats, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(memcmp(&back[0], &w, sizeof w), 0) << text;
    }
    PrWord nan;
    nan.f = NAN;
    PrWord back[1] = {};
    ASSERT_TRUE(ED_StoreKeyValue(back - a->def_offset, a, PR_ValueForSave(EV_FLOAT, &nan)));
    // A NaN only has to come back as some NaN; its exact bits are not compared.
    EXPECT_TRUE(std::isnan(back[0].f));

    // A vector of long numbers stays within what the vector reader takes.
    const ProgramDef* spot = PR_FieldDefByName("spot");
    PrWord v[3];
    v[0].f = -1.17549435e-38f;
    v[1].f = 3.40282347e38f;
    v[2].f = 0.333333343f;
    const std::string vector_text = PR_ValueForSave(EV_VECTOR, v);
    EXPECT_LT(vector_text.size(), 128u);
    PrWord vector_back[3] = {};
    ASSERT_TRUE(ED_StoreKeyValue(vector_back - spot->def_offset, spot, vector_text.c_str()));
    EXPECT_EQ(memcmp(vector_back, v, sizeof v), 0) << vector_text;

    // Field values: every field word comes back as that word, one without a definition too.
    const ProgramDef* goal = PR_FieldDefByName("goal_field");
    // Word 48 is health_value and is saved by name, while 61 has no name and is saved as its
    // number; the last entry is the highest word of the field area.
    for (int word : {0, 10, 48, FieldWord("light_lev"), FieldWord("spot"), 61, pr_header->entity_field_count - 1}) {
        SCOPED_TRACE(word);
        PrWord f;
        f.i = word;
        const std::string text = PR_ValueForSave(EV_FIELD, &f);
        PrWord field_back[1] = {};
        ASSERT_TRUE(ED_StoreKeyValue(field_back - goal->def_offset, goal, text.c_str())) << text;
        EXPECT_EQ(field_back[0].i, word) << text;
    }
    // A number that names no word of the field area is no field.
    PrWord field_back[1] = {};
    ConsoleCapture c;
    // A value that does not resolve prints its message and returns false, which ED_ParseEdict
    // turns into its parse error.
    EXPECT_FALSE(ED_StoreKeyValue(field_back - goal->def_offset, goal, "99999"));
    EXPECT_EQ(c.Text(), "Can't find field 99999\n");
}

// A brace that stands in quotes is a text; one that does not closes the block.
TEST_F(EdictTest, QuotedBracesAreTexts)
{
    Edict* ed = Parse("\"message_text\" \"}\" \"classname\" \"{\" }");
    EXPECT_STREQ(PR_GetString(ED_Vars(ed)->message_text), "}");
    EXPECT_STREQ(PR_GetString(ED_Vars(ed)->classname), "{");
    const char* rest = ED_ParseGlobals("\"motd\" \"}\" } after");
    EXPECT_STREQ(rest, " after");
    EXPECT_EQ(S(program_.GlobalOf("motd")), "}");
    // The key is quoted but the brace is not, so the brace closes the block while a value is still
    // due.
    EXPECT_FATAL(ED_ParseEdictFresh("\"message_text\" }", EDICT_NUM(3)), "ED_ParseEntity: closing brace without data");
}

// Texts longer than the tokenizer keeps: the writer cuts them there and says so, and so
// does the reader for a file that holds a longer one.
TEST_F(EdictTest, LongTextsAreCutWhereTheReaderCuts)
{
    Edict* ed = EDICT_NUM(2);
    // The cut never splits an escaped backslash.
    ED_Vars(ed)->message_text = PR_SetString(ED_CopyValueString((std::string(1022, 'a') + "\\\\x").c_str()));
    ConsoleCapture writing;
    const std::string saved = Written(ed);
    EXPECT_EQ(writing.Text(), "ED_Write: the text of message_text is cut to 1023 characters\n");
    EXPECT_NE(saved.find("\"message_text\" \"" + std::string(1022, 'a') + "\"\n"), std::string::npos);
    Edict* back = EDICT_NUM(3);
    // The added 1 steps over the opening brace.
    ED_ParseEdictFresh(saved.c_str() + 1, back);
    EXPECT_EQ(std::string(PR_GetString(ED_Vars(back)->message_text)), std::string(1022, 'a'));

    const std::string long_value = "\"message_text\" \"" + std::string(3000, 'b') + "\" }";
    ConsoleCapture reading;
    ED_ParseEdictFresh(long_value.c_str(), back);
    // No escape sits at the limit here, so the reader keeps the full 1023 of the 3000 characters.
    EXPECT_EQ(reading.Text(), "ED_ParseEdict: the value of message_text is cut to 1023 characters\n");
    EXPECT_EQ(std::string(PR_GetString(ED_Vars(back)->message_text)), std::string(1023, 'b'));
}

TEST_F(EdictTest, SavedGlobals)
{
    const int total = program_.GlobalOf("total"), motd = program_.GlobalOf("motd");
    const int hero = program_.GlobalOf("hero");
    const char* text = "{ \"total\" \"12.5\" \"motd\" \"hello\" \"hero\" \"1\" \"nothing\" \"3\" }";
    const char* body = COM_ParseToken(text);
    ConsoleCapture c;
    const char* rest = ED_ParseGlobals(body);
    EXPECT_STREQ(rest, "");
    // A name the program does not have is reported and its value skipped, and the read goes on; a
    // value that cannot be resolved, as in the last check of this test, raises a host error.
    EXPECT_EQ(c.Text(), "'nothing' is not a global\n");
    EXPECT_EQ(F(total), 12.5f);
    EXPECT_EQ(S(motd), "hello");
    EXPECT_EQ(I(hero), server_edict_size);

    // The array counts from 0 and the saved names from 1, so this value is written as level_parm3.
    pr_engine_globals->level_parm[2] = 3;
    TempDir dir;
    std::string path = dir / "g.txt";
    FILE* f = fopen(path.c_str(), "w");
    ED_WriteSavedGlobals(f);
    fclose(f);
    std::string saved = ReadText(path);
    // Unlike entity fields, globals are written even when they are zero. The engine's come first
    // and the program's own follow in the order they were declared; hook, a function, is not
    // written.
    std::string expected = "{\n\"deathmatch_mode\" \"0\"\n\"coop_mode\" \"0\"\n";
    for (const char* g : {"server_flag_bits", "secrets_total", "monsters_total", "secrets_found",
                          "monsters_killed"})
        expected += std::string("\"") + g + "\" \"0\"\n";
    for (int i = 1; i <= 16; i++)
        expected += "\"level_parm" + std::to_string(i) + "\" \"" + (i == 3 ? "3" : "0") + "\"\n";
    expected += "\"total\" \"12.5\"\n\"motd\" \"hello\"\n\"hero\" \"1\"\n}\n";
    EXPECT_EQ(saved, expected);

    EXPECT_FATAL(ED_ParseGlobals("total"), "ED_ParseEntity: EOF without closing brace");
    EXPECT_FATAL(ED_ParseGlobals("total }"), "ED_ParseEntity: closing brace without data");
    EXPECT_HOST_ERROR(ED_ParseGlobals("hook nowhere }"), "ED_ParseGlobals: parse error");
}

TEST_F(EdictTest, ValueTexts)
{
    PrWord w[3];
    // Both helpers fill the same array and return it, so a result holds only until the next call;
    // this one sets the first word and leaves the other two as they were.
    auto one = [&](int32_t i) {
        w[0].i = i;
        return w;
    };
    auto fl = [&](float a, float b = 0, float c = 0) {
        w[0].f = a;
        w[1].f = b;
        w[2].f = c;
        return w;
    };
    const int think = PR_FunctionNumber(PR_FunctionByName("monster_think"));
    // The listing form has one decimal in a width of five. 2.25 lies exactly between two results
    // and comes out as 2.2, while the saved form below keeps 2.25.
    EXPECT_STREQ(PR_ValueForPrint(EV_FLOAT, fl(2.25f)), "  2.2");
    // The save flag travels in the same number as the type and has to be masked off before the
    // type is looked up.
    EXPECT_STREQ(PR_ValueForPrint(EV_FLOAT | DEF_SAVEGLOBAL, fl(-7)), " -7.0");
    EXPECT_STREQ(PR_ValueForPrint(EV_VECTOR, fl(1, 2, 3)), "'  1.0   2.0   3.0'");
    EXPECT_STREQ(PR_ValueForPrint(EV_ENTITY, one(5 * server_edict_size)), "entity 5");
    EXPECT_STREQ(PR_ValueForPrint(EV_FIELD, one(48)), ".health_value");
    // Numbers that name no field, function or type give a placeholder text and no error, so a
    // listing can go on past bad data.
    EXPECT_STREQ(PR_ValueForPrint(EV_FIELD, one(60000)), ".?");
    EXPECT_STREQ(PR_ValueForPrint(EV_FUNCTION, one(think)), "monster_think()");
    EXPECT_STREQ(PR_ValueForPrint(EV_FUNCTION, one(-120)), "_SelfCall_");
    EXPECT_STREQ(PR_ValueForPrint(EV_FUNCTION, one(99999)), "?()");
    EXPECT_STREQ(PR_ValueForPrint(EV_VOID, one(0)), "void");
    EXPECT_STREQ(PR_ValueForPrint(EV_POINTER, one(0)), "pointer");
    EXPECT_STREQ(PR_ValueForPrint(9, one(0)), "bad type 9");
    // A string number outside the program's strings reads as an empty text.
    EXPECT_STREQ(PR_ValueForPrint(EV_STRING, one(INT32_MAX)), "");

    EXPECT_STREQ(PR_ValueForSave(EV_FLOAT, fl(2.25f)), "2.25");
    EXPECT_STREQ(PR_ValueForSave(EV_VECTOR, fl(1, 2, 3)), "1 2 3");
    EXPECT_STREQ(PR_ValueForSave(EV_ENTITY, one(5 * server_edict_size)), "5");
    EXPECT_STREQ(PR_ValueForSave(EV_FIELD, one(48)), "health_value");
    EXPECT_STREQ(PR_ValueForSave(EV_FUNCTION, one(think)), "monster_think");
    EXPECT_STREQ(PR_ValueForSave(EV_FUNCTION, one(-120)), "_SelfCall_");
    EXPECT_STREQ(PR_ValueForSave(EV_VOID, one(0)), "void");
    EXPECT_STREQ(PR_ValueForSave(12, one(0)), "bad type 12");
    EXPECT_FATAL(PR_ValueForSave(EV_FLOAT, nullptr), "ERROR: No key value pointer\n");
}

TEST_F(EdictTest, ShowAndCommands)
{
    Edict* ed = EDICT_NUM(1);
    ED_Vars(ed)->health_value = 100;
    ED_Vars(ed)->classname = PR_SetString(ED_CopyValueString("player"));
    ED_Vars(ed)->position[1] = 2;
    {
        // Each part has its own scope, so its capture ends before the next one starts and holds
        // only that part's output.
        ConsoleCapture c;
        ED_Show(ed);
        auto line = [](std::string name, const std::string& value) {
            // Names are padded to 15 columns, so that the values line up.
            name.resize(15, ' ');
            return name + value + "\n";
        };
        EXPECT_EQ(c.Text(), "\nEDICT 1:\n" + line("position", "'  0.0   2.0   0.0'") +
                                line("classname", "player") + line("health_value", "100.0"));
    }
    ED_Vars(EDICT_NUM(0))->solid_kind = 4;
    // Any string that is not empty will do as a model for the view count. Solid kind 4 accounts
    // for touch and motion kind 4 on edict 1 for step, so each count comes from one edict.
    ED_Vars(EDICT_NUM(0))->model_path = ED_Vars(ed)->classname;
    ED_Vars(ed)->motion_kind = 4;
    {
        ConsoleCapture c;
        ED_Edictcount_f();
        EXPECT_EQ(c.Text(),
                  "num_edicts:  2\nactive    :  2\nview      :  1\ntouch     :  1\nstep      :  1\n");
    }
    {
        ConsoleCapture c;
        ED_Release(ed);
        ED_Show(ed);
        EXPECT_EQ(c.Text(), "FREE\n");
    }
    {
        ConsoleCapture c;
        ED_Edicts_f();
        // Only the start of the listing is compared. The released edict is still among the 2,
        // since a release does not lower the count.
        EXPECT_EQ(c.Text().rfind("2 entities\n\nEDICT 0:\n", 0), 0u);
    }

    Cmd_SplitLine("edict -1");
    if (Cmd_ArgCount() != 2)
        GTEST_SKIP() << "commands are not built yet";
    ConsoleCapture c;
    ED_Edict_f();
    // 2 equals the number of edicts in use, so it is the first number past the valid 0 and 1.
    Cmd_SplitLine("edict 2");
    ED_Edict_f();
    EXPECT_EQ(c.Text(), "Bad edict number\nBad edict number\n");
}

TEST_F(EdictTest, OptionalFieldsAreFound)
{
    // The engine keeps these as byte offsets, four bytes to a word.
    EXPECT_EQ(pr_optional_fields.alpha, 4 * FieldWord("alpha"));
    EXPECT_EQ(pr_optional_fields.target[2], 4 * FieldWord("target3"));
    // An offset of 0 means the program does not define the field; target3 is found without target1
    // or target2 being there.
    EXPECT_EQ(pr_optional_fields.target[0], 0);
    EXPECT_EQ(pr_optional_fields.gravity, 0);
    EXPECT_EQ(pr_optional_fields.chat_time, 0);
}
