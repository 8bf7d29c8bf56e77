// The program builder: its output read back by a reader of the file format written here.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "kit/progs.h"

namespace {

using kit::Bytes;
using kit::ProgHeader;
using kit::Type;

// ---- a small reader of program files ----

struct RStatement {
    // One 8-byte statement record: an unsigned 16-bit opcode followed by three signed 16-bit
    // operands. The operands are signed because jumps store backward distances in them, such as
    // -1.
    int op, a, b, c;
};
// A definition as stored in both the global and the field table. For a global, word is its
// position in the globals block; for a field, it is the position inside an entity. Bit 0x8000 of
// type marks a saved global, so comparisons either mask it off or expect it explicitly.
struct RDef {
    int type, word;
    std::string name;
};
// A 36-byte function record. A positive entry is the number of the first statement, a negative one
// is a builtin's number negated (builtin 23 has entry -23), and 0 belongs to the null function.
// local_count includes the words of the parameters, and sizes holds the words per parameter, 1 or
// 3 in these tests.
struct RFunction {
    int entry, param_base, local_count, tally;
    std::string name, file;
    int param_count;
    int sizes[8];
};

// Decodes a whole file on construction, by byte arithmetic of its own, so that a layout mistake in
// the builder is not mirrored here. Reads go through file.at, so a position outside the file
// throws std::out_of_range instead of returning stray bytes.
struct Reader {
    Bytes file;
    int32_t header[15];
    std::vector<RStatement> statements;
    std::vector<RDef> global_defs, field_defs;
    std::vector<RFunction> functions;
    std::vector<int32_t> globals;

    explicit Reader(const Bytes& b) : file(b)
    {
        // The header has to be decoded first: H() answers from this array, and the loops below,
        // like Str(), take their offsets and counts from H().
        for (int i = 0; i < 15; i++)
            header[i] = I32(4 * i);
        for (int i = 0; i < H(ProgHeader::StatementsCount); i++) {
            // A negative section offset becomes a huge size_t here, which file.at then rejects.
            size_t at = H(ProgHeader::StatementsOffset) + 8 * i;
            // Braced initialisers are evaluated left to right, and the opcode is read unsigned
            // while the operands keep their sign.
            statements.push_back({U16(at), I16(at + 2), I16(at + 4), I16(at + 6)});
        }
        ReadDefs(global_defs, ProgHeader::GlobalDefsOffset, ProgHeader::GlobalDefsCount);
        ReadDefs(field_defs, ProgHeader::FieldDefsOffset, ProgHeader::FieldDefsCount);
        for (int i = 0; i < H(ProgHeader::FunctionsCount); i++) {
            size_t at = H(ProgHeader::FunctionsOffset) + 36 * i;
            // The two texts are stored as offsets into the string block, at bytes 16 and 20, and
            // are resolved at once. The trailing empty braces zero sizes before the loop fills it
            // from the eight single bytes at 28 to 35.
            RFunction f{I32(at), I32(at + 4), I32(at + 8), I32(at + 12), Str(I32(at + 16)),
                        Str(I32(at + 20)), I32(at + 24), {}};
            for (int p = 0; p < 8; p++)
                f.sizes[p] = file.at(at + 28 + p);
            functions.push_back(f);
        }
        for (int i = 0; i < H(ProgHeader::GlobalsCount); i++)
            globals.push_back(I32(H(ProgHeader::GlobalsOffset) + 4 * i));
    }

    int32_t H(ProgHeader w) const { return header[static_cast<int>(w)]; }
    int32_t I32(size_t at) const
    {
        // The bytes are assembled low byte first, so the result does not depend on the byte order
        // of the machine running the test. Shifting is done unsigned, because the top byte may set
        // the sign bit.
        uint32_t u = 0;
        for (int i = 0; i < 4; i++)
            u |= static_cast<uint32_t>(file.at(at + i)) << (8 * i);
        return static_cast<int32_t>(u);
    }
    int U16(size_t at) const { return file.at(at) | (file.at(at + 1) << 8); }
    // The cast to 16 bits restores the sign: the bytes FF FF give 65535 from U16 and -1 here.
    int I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    float F32(int word) const
    {
        // Globals are kept as raw 32-bit words, so the bits are copied into a float rather than
        // converted by value. globals.at throws for a word outside the block.
        float f;
        int32_t v = globals.at(word);
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A text of the string block, which must end inside the block.
    std::string Str(int32_t offset) const
    {
        size_t begin = H(ProgHeader::StringsOffset), size = H(ProgHeader::StringsSize);
        // These checks are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function returning a string cannot do. After a failure the loop still
        // runs, and file.at stops it at the end of the file if no terminator turns up.
        EXPECT_GE(offset, 0);
        EXPECT_LT(static_cast<size_t>(offset), size);
        std::string s;
        for (size_t at = begin + offset; file.at(at) != 0; at++) {
            EXPECT_LT(at, begin + size);
            s.push_back(static_cast<char>(file.at(at)));
        }
        return s;
    }
    // The caller names the two header words of the table, so one loop serves both globals and
    // fields. Type and word are read unsigned: a word of 60000 must stay 60000 and not turn into
    // -5536.
    void ReadDefs(std::vector<RDef>& out, ProgHeader offset, ProgHeader count)
    {
        for (int i = 0; i < H(count); i++) {
            size_t at = H(offset) + 8 * i;
            out.push_back({U16(at), U16(at + 2), Str(I32(at + 4))});
        }
    }
    // First definition by name, as the engine's lookups find it.
    const RDef* Global(const std::string& name) const { return Find(global_defs, name); }
    const RDef* Field(const std::string& name) const { return Find(field_defs, name); }
    // Returns a pointer into the Reader's own vector, valid as long as that Reader lives, or null
    // if the name is absent. Tests therefore mostly assert non-null before following it.
    static const RDef* Find(const std::vector<RDef>& defs, const std::string& name)
    {
        for (const RDef& d : defs)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    const RFunction* Function(const std::string& name) const
    {
        for (const RFunction& f : functions)
            if (f.name == name)
                return &f;
        return nullptr;
    }
};

// Gives the plain number of a type, so that it can be compared with a stored definition or
// combined with the 0x8000 flag.
int TypeOf(Type t) { return static_cast<int>(t); }

// ---- header and layout ----

TEST(KitProgs, HeaderAndSectionsTileTheFile)
{
    // The program puts something of its own into each section: a string, a field, a function with
    // a parameter and a local, and immediates. The tiling check below thus does not run on the
    // builder's defaults alone.
    kit::ProgramBuilder p;
    p.GlobalString("greeting", "hello");
    p.Field("speed", Type::Float);
    auto fn = p.Function("main", {{"a", Type::Vector}}, {{"t", Type::Float}});
    fn.Op(kit::OP_ADD_F, p.Float(1), p.Float(2), fn.Local(0));
    fn.Done();
    p.CompleteEntryPoints();
    Bytes b = p.Build();
    Reader r(b);

    EXPECT_EQ(r.H(ProgHeader::Version), 6);
    EXPECT_EQ(r.H(ProgHeader::SystemCrc), 5927);
    EXPECT_EQ(r.H(ProgHeader::GlobalsCount), p.GlobalCount());
    // The engine's own fields take 112 words, and the float added above takes one more.
    EXPECT_EQ(r.H(ProgHeader::EntityFieldCount), 113);

    // The sections follow the header back to back, each on a 4-byte boundary, and the string
    // block runs to the end of the file.
    struct Section {
        ProgHeader offset, count;
        int size;
    } sections[] = {
        {ProgHeader::StatementsOffset, ProgHeader::StatementsCount, 8},
        {ProgHeader::GlobalDefsOffset, ProgHeader::GlobalDefsCount, 8},
        {ProgHeader::FieldDefsOffset, ProgHeader::FieldDefsCount, 8},
        {ProgHeader::FunctionsOffset, ProgHeader::FunctionsCount, 36},
        {ProgHeader::GlobalsOffset, ProgHeader::GlobalsCount, 4},
        {ProgHeader::StringsOffset, ProgHeader::StringsSize, 1},
    };
    // The header is 15 words of 4 bytes, so the first section must start at byte 60. Each pass
    // moves the expected position on by count times record size, which catches both gaps and
    // overlaps.
    int32_t at = 60;
    for (const Section& s : sections) {
        EXPECT_EQ(r.H(s.offset), at);
        EXPECT_EQ(r.H(s.offset) % 4, 0);
        at += r.H(s.count) * s.size;
    }
    // StringsSize counts bytes, so after the last section the running position has to equal the
    // file size exactly.
    EXPECT_EQ(static_cast<size_t>(at), b.size());

    // The string block opens with the empty string and every text in it is terminated.
    EXPECT_EQ(b[r.H(ProgHeader::StringsOffset)], 0);
    EXPECT_EQ(b.back(), 0);

    // Placeholders for the null entries of each table.
    EXPECT_EQ(r.statements[0].op, kit::OP_DONE);
    const RFunction& f0 = r.functions[0];
    // The bitwise OR is zero only if all four numbers are zero, so one check covers them.
    EXPECT_EQ(f0.entry | f0.param_base | f0.local_count | f0.param_count, 0);
    EXPECT_EQ(f0.name, "");
    for (const auto* defs : {&r.global_defs, &r.field_defs}) {
        EXPECT_EQ((*defs)[0].type, 0);
        EXPECT_EQ((*defs)[0].word, 0);
        EXPECT_EQ((*defs)[0].name, "");
    }

    // Building twice gives the same bytes.
    EXPECT_EQ(p.Build(), b);
}

// ---- the engine's globals and fields ----

TEST(KitProgs, EngineGlobalsAreDefinedAtTheirWords)
{
    // An untouched builder already carries the engine's definitions; nothing has to be added
    // before Build().
    kit::ProgramBuilder p;
    Reader r(p.Build());

    for (const kit::FixedDef& g : kit::FixedGlobals()) {
        SCOPED_TRACE(g.name);
        const RDef* d = r.Global(g.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->word, g.word);
        // The saved flag is masked off here, since this loop compares against the table's type
        // alone. The sample further down checks the flag itself.
        EXPECT_EQ(d->type & 0x7FFF, TypeOf(g.type));
        EXPECT_EQ(p.GlobalOf(g.name), g.word);
        if (g.type == Type::Vector)
            for (int i = 0; i < 3; i++) {
                // A vector is also defined as three floats named with _x, _y and _z at consecutive
                // words, and these must agree with the vector on being saved.
                const RDef* c = r.Global(std::string(g.name) + "_" + "xyz"[i]);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->word, g.word + i);
                EXPECT_EQ(c->type & 0x7FFF, TypeOf(Type::Float));
                EXPECT_EQ(c->type & 0x8000, d->type & 0x8000);
            }
    }

    // Words 30, 37 and 82 are left without a definition.
    for (const RDef& d : r.global_defs)
        EXPECT_TRUE(d.word != 30 && d.word != 37 && d.word != 82) << d.name;

    // Cross-check a sample against the engine's numbering, typed independently of the table.
    struct {
        const char* name;
        int word;
        Type type;
        bool saved;
    } sample[] = {
        {"return_value", 1, Type::Vector, false},
        {"param0", 4, Type::Vector, false},
        {"param7", 25, Type::Vector, false},
        {"this_entity", 28, Type::Entity, false},
        {"other_entity", 29, Type::Entity, false},
        {"game_time", 31, Type::Float, false},
        {"map_name", 34, Type::String, false},
        {"coop_mode", 36, Type::Float, true},
        {"server_flag_bits", 38, Type::Float, true},
        {"monsters_killed", 42, Type::Float, true},
        {"level_parm1", 43, Type::Float, true},
        {"level_parm16", 58, Type::Float, true},
        {"dir_right", 65, Type::Vector, false},
        {"tr_end", 71, Type::Vector, false},
        {"tr_plane_distance", 77, Type::Float, false},
        {"tr_entity", 78, Type::Entity, false},
        {"tr_in_water", 80, Type::Float, false},
        {"message_target", 81, Type::Entity, false},
        {"on_frame_start", 83, Type::Function, false},
        {"on_client_leave", 89, Type::Function, false},
        {"on_change_parms", 91, Type::Function, false},
    };
    for (const auto& s : sample) {
        SCOPED_TRACE(s.name);
        const RDef* d = r.Global(s.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->word, s.word);
        // The full type is compared, flag included: coop_mode has to be Float with 0x8000 set,
        // while game_time must be Float without it.
        EXPECT_EQ(d->type, TypeOf(s.type) | (s.saved ? 0x8000 : 0));
    }
    // Parameters are three words apart whatever they hold, so parameter 7 sits at 4 + 3 * 7 = 25.
    // Level parms are single words counted from 1, so number 16 sits at 43 + 15 = 58.
    EXPECT_EQ(kit::G_PARAM(7), 25);
    EXPECT_EQ(kit::G_LEVEL_PARM(16), 58);
}

TEST(KitProgs, EngineFieldsAreDefinedWithFieldGlobals)
{
    kit::ProgramBuilder p;
    Reader r(p.Build());
    // The highest engine field in the sample below is a float at word 111, which gives a count of
    // 112 words.
    EXPECT_EQ(r.H(ProgHeader::EntityFieldCount), 112);

    for (const kit::FixedDef& f : kit::FixedFields()) {
        SCOPED_TRACE(f.name);
        // Each field is expanded into the names that must exist: itself and, for a vector, its
        // three components. A vector at word 10 also yields components at 10, 11 and 12.
        std::vector<std::pair<std::string, int>> parts = {{f.name, f.word}};
        if (f.type == Type::Vector)
            for (int i = 0; i < 3; i++)
                parts.push_back({std::string(f.name) + "_" + "xyz"[i], f.word + i});
        for (const auto& [name, word] : parts) {
            const RDef* d = r.Field(name);
            ASSERT_NE(d, nullptr) << name;
            EXPECT_EQ(d->word, word);
            // Only the whole field carries the table's type; its components are floats. There is
            // no masking, so a saved flag on a field would fail here.
            EXPECT_EQ(d->type, name == f.name ? TypeOf(f.type) : TypeOf(Type::Float));
            // The global of the same name is of type field and holds the field's word.
            const RDef* g = r.Global(name);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->type, TypeOf(Type::Field));
            EXPECT_EQ(r.globals.at(g->word), word);
            // Two different numbers belong to a field: FieldOf gives the word of the global that
            // refers to it, which is what statements use as an operand, and FieldWord gives its
            // position inside an entity.
            EXPECT_EQ(p.FieldOf(name), g->word);
            EXPECT_EQ(p.FieldWord(name), word);
        }
    }

    struct {
        const char* name;
        int word;
        Type type;
    } sample[] = {
        {"model_number", 0, Type::Float},    {"abs_box_max", 4, Type::Vector},
        {"position", 10, Type::Vector},      {"angles", 19, Type::Vector},
        {"classname", 28, Type::String},     {"model_path", 29, Type::String},
        {"box_size", 39, Type::Vector},      {"touch", 42, Type::Function},
        {"blocked", 45, Type::Function},     {"think_time", 46, Type::Float},
        {"standing_on", 47, Type::Entity},   {"health_value", 48, Type::Float},
        {"ammo_count4", 57, Type::Float},    {"chain_link", 60, Type::Entity},
        {"eye_offset", 62, Type::Vector},    {"jump_button", 67, Type::Float},
        {"view_angles", 70, Type::Vector},   {"player_name", 74, Type::String},
        {"flag_bits", 76, Type::Float},      {"teleport_until", 80, Type::Float},
        {"armour_points", 82, Type::Float},  {"move_goal", 88, Type::Entity},
        {"spawn_bits", 89, Type::Float},     {"damage_taken", 92, Type::Float},
        {"owner_entity", 95, Type::Entity},  {"move_direction", 96, Type::Vector},
        {"message_text", 99, Type::String},  {"noise_path", 101, Type::String},
        {"vanish_code", 110, Type::Float},   {"pull_factor", 111, Type::Float},
    };
    for (const auto& s : sample) {
        SCOPED_TRACE(s.name);
        const RDef* d = r.Field(s.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->word, s.word);
        EXPECT_EQ(d->type, TypeOf(s.type));
    }
    // The first field definition is the placeholder, so the engine's by-word lookup of 0
    // still sees model_number right after it.
    EXPECT_EQ(r.field_defs[1].name, "model_number");
}

TEST(KitProgs, AddedAndOptionalFieldsTakeWordsAfterTheEngines)
{
    kit::ProgramBuilder p;
    // Words are handed out in the order of these calls, so reordering them changes the expected
    // numbers below. Field returns the word of the global that refers to the field, not the
    // field's own word.
    int speed = p.Field("speed", Type::Float);
    int push = p.Field("push", Type::Vector);
    // No type is passed for an optional field. The expectations below show which one each name
    // brings: float for alpha, entity for target1 and vector for gravityorg.
    int alpha = p.OptionalField("alpha");
    int target1 = p.OptionalField("target1");
    p.OptionalField("gravityorg");
    Reader r(p.Build());

    struct {
        const char* name;
        int word;
        Type type;
        int global;
    } expect[] = {
        {"speed", 112, Type::Float, speed},
        {"push", 113, Type::Vector, push},
        {"push_z", 115, Type::Float, p.FieldOf("push_z")},
        {"alpha", 116, Type::Float, alpha},
        {"target1", 117, Type::Entity, target1},
        {"gravityorg", 118, Type::Vector, p.FieldOf("gravityorg")},
    };
    for (const auto& e : expect) {
        SCOPED_TRACE(e.name);
        const RDef* d = r.Field(e.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->word, e.word);
        EXPECT_EQ(d->type, TypeOf(e.type));
        EXPECT_EQ(r.globals.at(e.global), e.word);
        EXPECT_EQ(r.Global(e.name)->word, e.global);
    }
    // 112 engine words plus 1 for speed, 3 for push, 1 each for alpha and target1 and 3 for
    // gravityorg make 121.
    EXPECT_EQ(r.H(ProgHeader::EntityFieldCount), 121);
    EXPECT_EQ(p.FieldCount(), 121);

    // Every optional field the engine looks for can be asked for, each once.
    kit::ProgramBuilder all;
    for (const kit::FixedDef& f : kit::OptionalFields())
        all.OptionalField(f.name);
    Reader ra(all.Build());
    for (const kit::FixedDef& f : kit::OptionalFields()) {
        const RDef* d = ra.Field(f.name);
        ASSERT_NE(d, nullptr) << f.name;
        EXPECT_GE(d->word, 112);
    }
    EXPECT_THROW(all.OptionalField("alpha"), std::logic_error);
    EXPECT_THROW(all.OptionalField("light_lev"), std::logic_error);
}

// ---- globals, immediates and strings ----

TEST(KitProgs, GlobalsImmediatesAndStrings)
{
    kit::ProgramBuilder p;
    int counter = p.GlobalFloat("counter", 2.5f);
    int where = p.GlobalVector("where", 1, 2, 3);
    int title = p.GlobalString("title", "Test Hall");
    int who = p.Global("who", Type::Entity);
    int one = p.Float(1);
    // Negative zero compares equal to zero as a float, so a search for an existing immediate by
    // value would wrongly merge the two.
    int neg_zero = p.Float(-0.0f);
    int zero = p.Float(0.0f);
    int vec = p.Vector(4, 5, 6);
    // The same text as the title global, but asked for as an immediate: it must get a word of its
    // own while sharing the stored characters.
    int text = p.String("Test Hall");
    // Added globals must come after the words the engine reserves, or writing them would change
    // engine state.
    EXPECT_GE(counter, kit::G_FIXED_COUNT);

    // Equal immediates share a word; -0 and 0 differ by their bits.
    EXPECT_EQ(p.Float(1), one);
    EXPECT_NE(neg_zero, zero);
    EXPECT_EQ(p.Vector(4, 5, 6), vec);
    EXPECT_NE(p.Vector(4, 5, 7), vec);
    EXPECT_EQ(p.String("Test Hall"), text);
    // A string global holds an offset into the string block, and StringOffset returns that offset
    // directly.
    EXPECT_EQ(p.StringOffset("Test Hall"), p.Word(text));

    Reader r(p.Build());
    EXPECT_EQ(r.F32(counter), 2.5f);
    EXPECT_EQ(r.F32(where + 2), 3.0f);
    EXPECT_EQ(r.Str(r.globals.at(title)), "Test Hall");
    EXPECT_EQ(r.globals.at(title), r.globals.at(text));  // one copy of the text
    EXPECT_EQ(r.F32(one), 1.0f);
    EXPECT_EQ(static_cast<uint32_t>(r.globals.at(neg_zero)), 0x80000000u);
    EXPECT_EQ(r.F32(vec + 1), 5.0f);

    // Declared globals are saved, with their vector components; immediates have no definition.
    struct {
        const char* name;
        int word;
        int type;
    } defs[] = {
        {"counter", counter, TypeOf(Type::Float) | 0x8000},
        {"where", where, TypeOf(Type::Vector) | 0x8000},
        {"where_y", where + 1, TypeOf(Type::Float) | 0x8000},
        {"title", title, TypeOf(Type::String) | 0x8000},
        {"who", who, TypeOf(Type::Entity) | 0x8000},
    };
    for (const auto& d : defs) {
        const RDef* g = r.Global(d.name);
        ASSERT_NE(g, nullptr) << d.name;
        EXPECT_EQ(g->word, d.word) << d.name;
        EXPECT_EQ(g->type, d.type) << d.name;
    }
    // An immediate may be shared by several statements, so it must not be reachable under a name.
    // The loop checks one float, one vector and one string word against the whole table.
    for (const RDef& d : r.global_defs)
        EXPECT_TRUE(d.word != one && d.word != vec && d.word != text) << d.name;
    EXPECT_EQ(p.GlobalOf("where_z"), where + 2);
}

// ---- functions and statements ----

TEST(KitProgs, FunctionRecordsAndBuiltins)
{
    kit::ProgramBuilder p;
    // Builtins become function records as well, but they add no statements. That is why helper
    // starts at statement 1 although two builtins come before it.
    int bprint = p.Builtin("bprint", 23, {Type::String});
    int setorigin = p.Builtin("setorigin", 2, {Type::Entity, Type::Vector});
    // The second local has no name: it still takes its three words, as the layout checks below
    // show.
    auto helper = p.Function("helper", {{"a", Type::Float}, {"v", Type::Vector}},
                             {{"t", Type::Float}, {"", Type::Vector}});
    helper.Op(kit::OP_ADD_F, helper.Param(0), helper.Param(0), helper.Local(0));
    helper.Return(helper.Local(0));
    auto main = p.Function("main");
    main.Call(helper.Global(), {p.Float(3), p.Vector(1, 2, 3)});
    main.Call(bprint, {p.String("hi\n")});
    main.Call(setorigin, {kit::G_THIS_ENTITY, p.GlobalOf("dir_up")});
    main.Done();
    Reader r(p.Build());

    const RFunction* b = r.Function("bprint");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entry, -23);
    EXPECT_EQ(b->param_count, 1);
    EXPECT_EQ(b->sizes[0], 1);
    EXPECT_EQ(r.Function("setorigin")->sizes[1], 3);
    EXPECT_EQ(r.globals.at(bprint), 1);  // function number 1, after the null function
    EXPECT_EQ(r.Global("bprint")->type, TypeOf(Type::Function));

    // Parameters then locals, contiguous from param_base; named ones get unsaved definitions.
    const RFunction* h = r.Function("helper");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->entry, 1);
    EXPECT_EQ(h->param_count, 2);
    EXPECT_EQ(h->sizes[0], 1);
    EXPECT_EQ(h->sizes[1], 3);
    EXPECT_EQ(h->sizes[2], 0);
    // Parameters 1 + 3 and locals 1 + 3 make 8 words. Counting only the locals would give 4.
    EXPECT_EQ(h->local_count, 8);
    EXPECT_EQ(h->param_base, helper.Param(0));
    EXPECT_EQ(helper.Param(1), h->param_base + 1);
    // The first local follows the float and the vector, at 1 + 3 = 4 words from param_base; the
    // unnamed vector comes one word later.
    EXPECT_EQ(helper.Local(0), h->param_base + 4);
    EXPECT_EQ(helper.Local(1), h->param_base + 5);
    EXPECT_EQ(h->file, "kit.kc");
    EXPECT_EQ(h->tally, 0);
    EXPECT_EQ(r.Global("t")->word, helper.Local(0));
    EXPECT_EQ(r.Global("t")->type, TypeOf(Type::Float));
    EXPECT_EQ(r.Global("v_z")->word, helper.Param(1) + 2);
    // A function's global holds the function's number, and a call names that global rather than
    // the number.
    EXPECT_EQ(r.globals.at(helper.Global()), helper.Index());
    EXPECT_EQ(r.statements[1].op, kit::OP_ADD_F);
    EXPECT_EQ(r.statements[2].op, kit::OP_RETURN);
    EXPECT_EQ(r.statements[2].a, helper.Local(0));

    // Calls: each argument stored into its parameter words by a store of its type, then CALLn.
    const RFunction* m = r.Function("main");
    ASSERT_NE(m, nullptr);
    // Statement 0 is the placeholder and helper takes 1 and 2. Return ends helper by itself, with
    // no OP_DONE added behind it.
    EXPECT_EQ(m->entry, 3);
    // Asking for the immediates again after Build() is fine here, because equal ones return the
    // word they already have. The second argument goes to G_PARAM(1), three words after the first,
    // even when the first is a float.
    struct {
        int op, a, b;
    } calls[] = {
        {kit::OP_STORE_F, p.Float(3), kit::G_PARAM(0)},
        {kit::OP_STORE_V, p.Vector(1, 2, 3), kit::G_PARAM(1)},
        {kit::OP_CALL2, helper.Global(), 0},
        {kit::OP_STORE_S, p.String("hi\n"), kit::G_PARAM(0)},
        {kit::OP_CALL1, bprint, 0},
        {kit::OP_STORE_ENT, kit::G_THIS_ENTITY, kit::G_PARAM(0)},
        {kit::OP_STORE_V, kit::G_DIR_UP, kit::G_PARAM(1)},
        {kit::OP_CALL2, setorigin, 0},
        {kit::OP_DONE, 0, 0},
    };
    for (size_t i = 0; i < std::size(calls); i++) {
        SCOPED_TRACE(i);
        const RStatement& s = r.statements.at(m->entry + i);
        EXPECT_EQ(s.op, calls[i].op);
        EXPECT_EQ(s.a, calls[i].a);
        EXPECT_EQ(s.b, calls[i].b);
        EXPECT_EQ(s.c, 0);
    }
    // Nothing may follow the last call sequence: entry 3 plus the 9 expected statements gives 12
    // in total.
    EXPECT_EQ(r.statements.size(), m->entry + std::size(calls));
}

TEST(KitProgs, JumpsResolveToRelativeDistances)
{
    kit::ProgramBuilder p;
    int flag = p.GlobalFloat("flag", 1);
    auto other = p.Function("other");
    other.Label("top");      // a label before the first statement marks the entry
    other.Goto("top");
    auto fn = p.Function("loop");
    fn.Label("start");
    // Op, Jump, Goto and Done return the statement's number in the whole program, not within the
    // function. The function "other" takes statement 1, so this is statement 2 and the distances
    // below can be checked against the file directly.
    int s_back_if = fn.Op(kit::OP_NOT_F, flag, 0, flag);
    int jump_back = fn.Jump(kit::OP_IF, flag, "start");
    // The label is not defined yet at this point, so the distance can only be filled in later.
    // This covers the forward case, while the jump above covers the backward one.
    int jump_fwd = fn.Jump(kit::OP_IFNOT, flag, "end");
    int goto_mid = fn.Goto("mid");
    fn.Op(kit::OP_ADD_F, flag, flag, flag);
    fn.Label("mid");
    int mid = fn.Op(kit::OP_SUB_F, flag, flag, flag);
    int goto_start = fn.Goto("start");
    fn.Label("end");
    int end = fn.Done();
    Reader r(p.Build());

    // The interpreter continues at branch + distance: operand b for IF/IFNOT, a for GOTO.
    struct {
        // The slot is the operand that holds the distance, 1 for a and 2 for b.
        int branch, target, slot;
    } jumps[] = {
        {jump_back, s_back_if, 2},
        {jump_fwd, end, 2},
        {goto_mid, mid, 1},
        {goto_start, s_back_if, 1},
    };
    for (const auto& j : jumps) {
        const RStatement& s = r.statements.at(j.branch);
        int distance = j.slot == 1 ? s.a : s.b;
        // For example, the jump to "end" stands at 4 and its target at 9, so it stores 5. The last
        // goto stands at 8 and returns to 2 with -6.
        EXPECT_EQ(j.branch + distance, j.target) << "branch " << j.branch;
        // The operand that does not hold the distance is checked too: it is 0 for a GOTO and the
        // tested global for IF and IFNOT.
        EXPECT_EQ(j.slot == 1 ? s.b : s.a, j.slot == 1 ? 0 : flag);
    }
    EXPECT_EQ(r.statements.at(jump_back).b, -1);
    EXPECT_EQ(r.Function("loop")->entry, s_back_if);
    const RFunction* o = r.Function("other");
    EXPECT_EQ(r.statements.at(o->entry).op, kit::OP_GOTO);
    EXPECT_EQ(r.statements.at(o->entry).a, 0);  // jumps to itself
}

TEST(KitProgs, JumpLimits)
{
    // The farthest jump that fits 16 bits works; one statement more is refused.
    for (int filler : {32766, 32767}) {
        kit::ProgramBuilder p;
        auto fn = p.Function("far");
        int at = fn.Goto("end");
        for (int i = 0; i < filler; i++)
            fn.Op(kit::OP_ADD_F, 0, 0, 0);
        fn.Label("end");
        fn.Done();
        if (filler == 32766) {
            Reader r(p.Build());
            EXPECT_EQ(r.statements.at(at).a, 32767);
        } else {
            // The limit shows up in Build(), since the statements are added outside the
            // expectation and have to succeed.
            EXPECT_THROW(p.Build(), std::logic_error);
        }
    }
}

TEST(KitProgs, MisuseIsRefused)
{
    // Each case creates its own builder, so a refused call cannot affect the next case. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*run)();
    } cases[] = {
        {"unknown label", [] {
             kit::ProgramBuilder p;
             p.Function("f").Goto("nowhere");
             p.Build();
         }},
        {"label of another function", [] {
             // Labels belong to one function: the same name in an earlier function must not
             // satisfy the goto.
             kit::ProgramBuilder p;
             auto a = p.Function("a");
             a.Label("x");
             a.Done();
             p.Function("b").Goto("x");
             p.Build();
         }},
        {"label twice", [] {
             kit::ProgramBuilder p;
             auto f = p.Function("f");
             f.Label("x");
             f.Label("x");
         }},
        {"interleaved functions", [] {
             // A function record stores just its entry, so its statements have to be contiguous.
             // The last call would put a statement of a behind one of b.
             kit::ProgramBuilder p;
             auto a = p.Function("a");
             auto b = p.Function("b");
             a.Done();
             b.Done();
             a.Done();
         }},
        {"operand above 16 bits", [] { kit::ProgramBuilder().Function("f").Op(kit::OP_ADD_F, 40000); }},
        {"entry word that is no hook", [] { kit::ProgramBuilder().Entry(kit::G_GAME_TIME); }},
        {"builtin named like a function", [] {
             // Builtins and ordinary functions share one set of names.
             kit::ProgramBuilder p;
             p.Function("f");
             p.Builtin("f", 1);
         }},
        {"global named like an engine global", [] { kit::ProgramBuilder().GlobalFloat("game_time", 0); }},
        {"field named like an engine field", [] { kit::ProgramBuilder().Field("position", Type::Vector); }},
        {"function named like a field", [] { kit::ProgramBuilder().Function("health_value"); }},
        {"vector component clash", [] {
             // Declaring the vector would also define v_x, v_y and v_z, and the first of these is
             // already taken by the float.
             kit::ProgramBuilder p;
             p.GlobalFloat("v_x", 0);
             p.Global("v", Type::Vector);
         }},
        {"nine parameters", [] {
             // A function record has room for eight parameter sizes, and the engine has parameter
             // globals 0 to 7.
             kit::ProgramBuilder().Builtin("b", 1, std::vector<Type>(9, Type::Float));
         }},
        {"unknown global", [] { kit::ProgramBuilder().GlobalOf("nothing"); }},
        {"unknown field", [] { kit::ProgramBuilder().FieldOf("nothing"); }},
        {"word outside the globals", [] {
             // Valid words run from 0 to GlobalCount() - 1, so this is the first one outside.
             kit::ProgramBuilder p;
             p.SetWord(p.GlobalCount(), 1);
         }},
        {"local out of range", [] { kit::ProgramBuilder().Function("f", {}, {{"a", Type::Float}}).Local(1); }},
    };
    // The expectation also accepts exceptions derived from std::logic_error, such as
    // std::out_of_range. The text in what tells which case failed.
    for (const Case& c : cases)
        EXPECT_THROW(c.run(), std::logic_error) << c.what;
}

// ---- entry points ----

TEST(KitProgs, EntryPointsMakeARunnableProgram)
{
    kit::ProgramBuilder p;
    // Entry creates the function for a hook and puts its number into the hook's global, and a
    // second request returns the same function.
    auto frame = p.Entry(kit::G_ON_FRAME_START);
    frame.Op(kit::OP_ADD_F, kit::G_GAME_TIME, p.Float(1), kit::G_GAME_TIME);
    frame.Done();
    EXPECT_EQ(p.Entry(kit::G_ON_FRAME_START).Index(), frame.Index());  // made once
    auto mine = p.Function("my_connect");
    mine.Done();
    // A hook can also be pointed at an ordinary function by writing its number. This has to happen
    // before CompleteEntryPoints, which fills the hooks still unset and leaves this one alone.
    p.SetWord(kit::G_ON_CLIENT_CONNECT, mine.Index());
    p.CompleteEntryPoints();
    Reader r(p.Build());

    for (int w = kit::G_ON_FRAME_START; w <= kit::G_ON_CHANGE_PARMS; w++) {
        SCOPED_TRACE(w);
        int32_t number = r.globals.at(w);
        // Number 0 is the null function, so a hook holding 0 has nothing to run.
        ASSERT_GT(number, 0);
        ASSERT_LT(number, r.H(ProgHeader::FunctionsCount));
        const RFunction& f = r.functions[number];
        // An entry below 1 would be a builtin or the placeholder statement, not a body of
        // statements.
        ASSERT_GE(f.entry, 1);
        // A filled-in hook is expected to finish at its first statement. The frame hook was given
        // an addition above, so its end is one statement further on.
        const RStatement* last = &r.statements.at(f.entry);
        if (w == kit::G_ON_FRAME_START)
            last = &r.statements.at(f.entry + 1);
        EXPECT_EQ(last->op, kit::OP_DONE);
    }
    EXPECT_EQ(r.functions[r.globals[kit::G_ON_FRAME_START]].name, "frame_start");
    EXPECT_EQ(r.functions[r.globals[kit::G_ON_CHANGE_PARMS]].name, "change_parms");
    EXPECT_EQ(r.globals[kit::G_ON_CLIENT_CONNECT], mine.Index());
    // No default function may be created for a hook that was already set.
    EXPECT_EQ(r.Function("client_connect"), nullptr);
}

// ---- deliberately malformed files ----

TEST(KitProgs, PatchHooksChangeExactlyWhatTheySay)
{
    kit::ProgramBuilder p;
    auto fn = p.Function("main");
    // The three operands differ from each other, so a patch landing on the wrong operand is
    // noticed.
    int st = fn.Op(kit::OP_ADD_F, 1, 2, 3);
    fn.Done();
    const Bytes good = p.Build();

    struct {
        ProgHeader word;
        int32_t value;
    } header_cases[] = {
        {ProgHeader::Version, 7},
        {ProgHeader::SystemCrc, kit::kSystemCrcEnhanced},
        {ProgHeader::SystemCrc, 12345},
        {ProgHeader::FunctionsCount, 1000},
        {ProgHeader::GlobalsOffset, -4},
        {ProgHeader::EntityFieldCount, 0},
    };
    // These cases compare raw bytes instead of using Reader, which would follow the changed
    // header: a globals offset of -4, for instance, would make it throw.
    for (const auto& c : header_cases) {
        Bytes b = good;
        kit::PatchProgHeader(b, c.word, c.value);
        EXPECT_EQ(kit::ProgHeaderWord(b, c.word), c.value);
        size_t at = 4 * static_cast<size_t>(c.word);
        for (size_t i = 0; i < b.size(); i++) {
            if (i < at || i >= at + 4) {
                // ASSERT stops at the first differing byte, where EXPECT could report thousands.
                ASSERT_EQ(b[i], good[i]) << "byte " << i;
            }
        }
    }

    // A statement's opcode and operands, each alone.
    struct {
        // Part 0 is the opcode and parts 1 to 3 are the operands a, b and c.
        int part, value;
    } statement_cases[] = {{0, 70}, {1, -5}, {2, 32767}, {3, -32768}};
    for (const auto& c : statement_cases) {
        Bytes b = good;
        kit::PatchProgStatement(b, st, c.part, c.value);
        Reader r(b);
        int got[4] = {r.statements[st].op, r.statements[st].a, r.statements[st].b, r.statements[st].c};
        int want[4] = {kit::OP_ADD_F, 1, 2, 3};
        // Just the patched part is replaced in the expectation, so a change to any of the other
        // three fails as well.
        want[c.part] = c.value;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(got[i], want[i]) << "part " << c.part;
        EXPECT_EQ(r.statements[st + 1].op, kit::OP_DONE);
    }

    // Raw positions of records, e.g. for a function's parameter count.
    Bytes b = good;
    int main_index = fn.Index();
    // The builder refuses nine parameters, so a record claiming them has to be made by patching
    // the finished file.
    kit::PatchI32(b, kit::ProgRecordPos(b, kit::ProgTable::Functions, main_index) + kit::FN_PARAM_COUNT, 9);
    EXPECT_EQ(Reader(b).functions[main_index].param_count, 9);
    // Globals are 4 bytes each, so number 5 lies 5 * 4 = 20 bytes into its section.
    EXPECT_EQ(kit::ProgRecordPos(b, kit::ProgTable::Globals, 5),
              static_cast<size_t>(kit::ProgHeaderWord(b, ProgHeader::GlobalsOffset) + 20));
    // For the string block the index is a byte offset, which is what StringOffset returns.
    EXPECT_EQ(b[kit::ProgRecordPos(b, kit::ProgTable::Strings, p.StringOffset("main"))], 'm');
}

TEST(KitProgs, MalformedContentThroughTheBuilder)
{
    kit::ProgramBuilder p;
    // RawDef writes the given type and word as they are. Word 5 already belongs to an engine
    // field, and the saved flag does not otherwise appear on fields here.
    p.RawDef(kit::DefTable::Fields, kit::kDefSaveGlobal | TypeOf(Type::Float), 5, "saved_field");
    p.RawDef(kit::DefTable::Globals, TypeOf(Type::Float), 60000, "far_away");
    int bad = p.Builtin("too_far", 440);
    auto fn = p.Function("main");
    // Op refuses operands that do not fit 16 signed bits, but -1 fits and is stored unchanged, as
    // is the unknown opcode.
    fn.Op(66, -1, 0, 0);  // an opcode the interpreter rejects, an operand below the globals
    fn.Call(bad);
    fn.Done();
    // SetWord checks the word's position but not the value, so a function number beyond the table
    // can be planted.
    p.SetWord(kit::G_ON_FRAME_START, 9999);  // no such function
    Reader r(p.Build());

    const RDef* f = r.Field("saved_field");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 0x8000 | TypeOf(Type::Float));
    EXPECT_EQ(f->word, 5);
    EXPECT_EQ(r.H(ProgHeader::EntityFieldCount), 112);  // a raw definition takes no words
    EXPECT_EQ(r.Global("far_away")->word, 60000);
    EXPECT_EQ(r.Function("too_far")->entry, -440);
    const RFunction* m = r.Function("main");
    EXPECT_EQ(r.statements.at(m->entry).op, 66);
    EXPECT_EQ(r.statements.at(m->entry).a, -1);
    // A call without arguments needs no stores, so it stands directly after the bad statement.
    EXPECT_EQ(r.statements.at(m->entry + 1).op, kit::OP_CALL0);
    EXPECT_EQ(r.globals[kit::G_ON_FRAME_START], 9999);
}

}  // namespace
