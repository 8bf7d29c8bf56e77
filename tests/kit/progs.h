// Program builder: an assembler for game-logic program files (version 6).
//
// A test writes game logic as a few lines:
//
//     kit::ProgramBuilder p;
//     int counter = p.GlobalFloat("counter", 0);
//     int health  = p.FieldOf("health_value");          // an engine field (its field global)
//     int bprint  = p.Builtin("bprint", 23, {kit::Type::String});
//     auto fn = p.Function("main", {}, {{"hp", kit::Type::Float}, {"more", kit::Type::Float}});
//     fn.Op(kit::OP_INDIRECT_F, kit::G_THIS_ENTITY, health, fn.Local(0));   // hp = self.health
//     fn.Label("loop");
//     fn.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
//     fn.Op(kit::OP_LT, counter, fn.Local(0), fn.Local(1));
//     fn.Jump(kit::OP_IF, fn.Local(1), "loop");                 // backward jump
//     fn.Call(bprint, {p.String("done\n")});
//     fn.Done();
//     p.CompleteEntryPoints();                           // empty functions for the engine's hooks
//     kit::Bytes bytes = p.Build();
//
// What the builder writes:
// - Header: fifteen little-endian 32-bit words: version 6, system CRC 5927 (the value every
//   loader call expects; 65093 marks an enhanced file and is accepted too), then offset and count
//   of the statements, global definitions, field definitions and functions, offset and size of the
//   string block, offset and word count of the globals, and the entity field word count. The file's
//   own CRC-16 (over all its bytes) is only reported by the engine, never checked, so nothing here
//   depends on it; tests that need it compute it with CRC_OfBlock.
// - Sections follow the header in this order: statements (8 bytes: uint16 opcode, three int16
//   operands), global definitions, field definitions (8 bytes: uint16 type with bit 15 marking a
//   saved global, uint16 word, int32 name offset), functions (36 bytes, see ProgFunctionField),
//   globals (32-bit words), then the string block, so every table sits on a 4-byte boundary.
// - Placeholders: statement 0 is a DONE, function 0 is an all-zero record (function number 0 is
//   the null function), global definition 0 and field definition 0 are void definitions of word
//   0 with the empty name, and the string block starts with the empty string at offset 0.
// - Globals: word 0 is unused; words 1-91 are the engine's fixed globals (FixedGlobals(), with
//   definitions under their names; words 30, 37 and 82 stay undefined). Then one global of type
//   field for every fixed field (holding the field's word number), then whatever the test adds, in
//   the order it adds it: named globals, immediates, function globals, parameters and locals.
// - Fields: words 0-111 are the engine's fixed fields (FixedFields()); fields a test adds, the
//   optional ones included, take words from 112 on. Every field has a field definition and a
//   global of type field under the same name.
// - Vectors: every vector definition (global or field) is followed by float definitions of its
//   three components named <name>_x, <name>_y, <name>_z; for fields these get field globals too.
// - Saved globals (bit 15): every global a test declares with Global*/GlobalFloat/... and the
//   engine globals deathmatch_mode, coop_mode, server_flag_bits, secrets_total, monsters_total,
//   secrets_found, monsters_killed and level_parm1..16. Immediates, parameters, locals, function
//   and field globals are not saved.
// - Functions: each game-logic function has a record (entry statement, parameter base, word count
//   of parameters and locals, name, source file "kit.kc", parameter count and sizes) and a global
//   of type function under its name holding its number; a builtin's record has entry -number.
//
// The engine calls its hooks through the function globals on_frame_start .. on_change_parms
// (Entry(), CompleteEntryPoints()); everything else it calls by name: spawn functions by class
// name, and on the client side "Loaded", "NewMap", "PrecacheClient", "FrameSounds", "StatUpdate"
// (one float parameter) and the "Te_*" handlers, and "RestoreGame" after a saved game is loaded.
// Those are ordinary Function()s with that name.
//
// Mistakes in using the builder (a name defined twice, an unknown name or label, a jump too far,
// an operand outside 16 bits) throw std::logic_error. Deliberately malformed files are made with
// RawDef(), SetWord(), any opcode or operand in Op(), and the Patch* functions on the built bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// Definition types; bit 15 of a global definition's type marks a saved global.
enum class Type : uint16_t { Void = 0, String, Float, Vector, Entity, Field, Function, Pointer };
constexpr uint16_t kDefSaveGlobal = 0x8000;

constexpr int32_t kProgVersion = 6;
constexpr int32_t kSystemCrcStandard = 5927;
constexpr int32_t kSystemCrcEnhanced = 65093;

constexpr int kProgHeaderSize = 60;
constexpr int kProgStatementSize = 8;
constexpr int kProgDefSize = 8;
constexpr int kProgFunctionSize = 36;
constexpr int kProgMaxParams = 8;

// Byte positions inside a function record.
enum ProgFunctionField : int {
    FN_ENTRY = 0,
    FN_PARAM_BASE = 4,
    FN_LOCAL_COUNT = 8,
    FN_TALLY = 12,
    FN_NAME = 16,
    FN_FILE = 20,
    FN_PARAM_COUNT = 24,
    FN_PARAM_SIZES = 28,  // 8 bytes
};

// Opcodes. Operands a, b, c are global word numbers unless said otherwise.
enum Opcode : uint16_t {
    OP_DONE = 0,      // leave the function (return word a, usually 0)
    OP_MUL_F,         // c = a * b
    OP_MUL_V,         // c = dot(a, b)
    OP_MUL_FV,        // c = a * vector b
    OP_MUL_VF,        // c = vector a * b
    OP_DIV,           // c = a / b
    OP_ADD_F,
    OP_ADD_V,
    OP_SUB_F,
    OP_SUB_V,
    OP_EQ_F,          // comparisons: c = a op b
    OP_EQ_V,
    OP_EQ_S,
    OP_EQ_E,
    OP_EQ_FNC,
    OP_NE_F,
    OP_NE_V,
    OP_NE_S,
    OP_NE_E,
    OP_NE_FNC,
    OP_LE,
    OP_GE,
    OP_LT,
    OP_GT,
    OP_INDIRECT_F,    // c = field b of entity a
    OP_INDIRECT_V,
    OP_INDIRECT_S,
    OP_INDIRECT_ENT,
    OP_INDIRECT_FLD,
    OP_INDIRECT_FNC,
    OP_ADDRESS,       // c = pointer to field b of entity a
    OP_STORE_F,       // b = a
    OP_STORE_V,
    OP_STORE_S,
    OP_STORE_ENT,
    OP_STORE_FLD,
    OP_STORE_FNC,
    OP_STOREP_F,      // *b = a (b holds a pointer from OP_ADDRESS)
    OP_STOREP_V,
    OP_STOREP_S,
    OP_STOREP_ENT,
    OP_STOREP_FLD,
    OP_STOREP_FNC,
    OP_RETURN,        // return word(s) a
    OP_NOT_F,         // c = !a
    OP_NOT_V,
    OP_NOT_S,
    OP_NOT_ENT,
    OP_NOT_FNC,
    OP_IF,            // if a: jump b statements (relative to this one)
    OP_IFNOT,
    OP_CALL0,         // call the function whose number is in word a; CALLn passes n arguments
    OP_CALL1,
    OP_CALL2,
    OP_CALL3,
    OP_CALL4,
    OP_CALL5,
    OP_CALL6,
    OP_CALL7,
    OP_CALL8,
    OP_STATE,         // animation step: frame a, think function b
    OP_GOTO,          // jump a statements
    OP_AND,
    OP_OR,
    OP_BITAND,
    OP_BITOR,
    OP_COUNT          // 66: the first opcode the interpreter rejects
};

// The engine's fixed global words.
enum GlobalWord : int {
    G_RETURN_VALUE = 1,
    G_PARAM0 = 4,
    G_THIS_ENTITY = 28,
    G_OTHER_ENTITY = 29,
    G_GAME_TIME = 31,
    G_FRAME_INTERVAL = 32,
    G_RETOUCH_COUNT = 33,
    G_MAP_NAME = 34,
    G_DEATHMATCH_MODE = 35,
    G_COOP_MODE = 36,
    G_SERVER_FLAG_BITS = 38,
    G_SECRETS_TOTAL = 39,
    G_MONSTERS_TOTAL = 40,
    G_SECRETS_FOUND = 41,
    G_MONSTERS_KILLED = 42,
    G_LEVEL_PARM1 = 43,  // .. 58
    G_DIR_FORWARD = 59,
    G_DIR_UP = 62,
    G_DIR_RIGHT = 65,
    G_TR_ALL_SOLID = 68,
    G_TR_START_SOLID = 69,
    G_TR_FRACTION = 70,
    G_TR_END = 71,
    G_TR_NORMAL = 74,
    G_TR_PLANE_DISTANCE = 77,
    G_TR_ENTITY = 78,
    G_TR_IN_OPEN = 79,
    G_TR_IN_WATER = 80,
    G_MESSAGE_TARGET = 81,
    G_ON_FRAME_START = 83,
    G_ON_PLAYER_PRE = 84,
    G_ON_PLAYER_POST = 85,
    G_ON_CLIENT_KILL = 86,
    G_ON_CLIENT_CONNECT = 87,
    G_ON_CLIENT_ENTER = 88,
    G_ON_CLIENT_LEAVE = 89,
    G_ON_NEW_PARMS = 90,
    G_ON_CHANGE_PARMS = 91,
    G_FIXED_COUNT = 92  // first word after the engine's globals
};
constexpr int G_PARAM(int i) { return G_PARAM0 + 3 * i; }
constexpr int G_LEVEL_PARM(int n) { return G_LEVEL_PARM1 + n - 1; }  // n = 1 .. 16

constexpr int kFixedFieldWords = 112;  // words 0-111 of the field area are the engine's

struct FixedDef {
    const char* name;
    Type type;
    int word;  // -1 for the optional fields, which get their word when a test asks for them
};
// The engine's globals and fields in word order, and the optional fields it looks up by name.
const std::vector<FixedDef>& FixedGlobals();
const std::vector<FixedDef>& FixedFields();
const std::vector<FixedDef>& OptionalFields();

// A parameter or local: a named one gets a global definition (not saved).
struct Var {
    std::string name;
    Type type;
};

enum class DefTable { Globals, Fields };

class ProgramBuilder {
public:
    // A game-logic function being written. Statements of one function must be contiguous:
    // once another function has emitted, adding to an earlier one throws.
    class Func {
    public:
        int Index() const { return index_; }   // function number
        int Global() const;                    // word holding the function number (call operand)
        int Param(int i) const;                // first word of parameter i
        int Local(int i) const;                // first word of local i

        // Each returns the absolute index of the statement it wrote.
        int Op(int opcode, int a = 0, int b = 0, int c = 0);
        int Jump(int opcode, int cond, const std::string& label);  // OP_IF / OP_IFNOT
        int Goto(const std::string& label);
        // Copies each argument into its parameter words (a vector store for vector words),
        // then CALLn with n = number of arguments.
        int Call(int callee, const std::vector<int>& args = {});
        int Return(int word);                  // OP_RETURN word
        int Done();                            // OP_DONE 0 0 0
        // Names the next statement; labels are per function, jumps to them are resolved in Build.
        void Label(const std::string& name);

    private:
        friend class ProgramBuilder;
        Func(ProgramBuilder* b, int index) : b_(b), index_(index) {}
        ProgramBuilder* b_;
        int index_;
    };

    ProgramBuilder();

    // Named globals after the engine's (saved, see above); each returns its first word.
    int Global(const std::string& name, Type type);
    int GlobalFloat(const std::string& name, float value);
    int GlobalVector(const std::string& name, float x, float y, float z);
    int GlobalString(const std::string& name, const std::string& text);
    // Word of any named global: engine global, field global, function global or test global.
    int GlobalOf(const std::string& name) const;

    // Immediates: unnamed, shared between equal values (floats by bit pattern).
    int Float(float v);
    int Vector(float x, float y, float z);
    int String(const std::string& text);
    // Offset of a text in the string block (added when new).
    int StringOffset(const std::string& text);

    // Fields: each returns the field's global (the operand of INDIRECT and ADDRESS).
    int Field(const std::string& name, Type type);
    int OptionalField(const std::string& name);  // one of OptionalFields(), with its type
    int FieldOf(const std::string& name) const;  // any field defined so far
    int FieldWord(const std::string& name) const;  // its word in the entity field area

    // Functions. Builtin number n becomes entry -n; it returns the function's global.
    int Builtin(const std::string& name, int number, const std::vector<Type>& params = {});
    Func Function(const std::string& name, const std::vector<Var>& params = {},
                  const std::vector<Var>& locals = {});

    // The engine's hook functions: Entry makes (once) the function that one of the globals
    // G_ON_FRAME_START .. G_ON_CHANGE_PARMS names, called after the global without its "on_"
    // ("frame_start"), and stores its number there. CompleteEntryPoints gives every such global
    // still 0 an empty function, so the program is one a server can run.
    Func Entry(int global_word);
    void CompleteEntryPoints();

    // Raw access to the globals area and the definition tables.
    void SetWord(int word, int32_t value);
    void SetFloat(int word, float value);
    int32_t Word(int word) const;
    // Appends a definition as given (type with any flag bits, any word), defining nothing else.
    void RawDef(DefTable table, uint16_t type, uint16_t word, const std::string& name);

    int GlobalCount() const { return static_cast<int>(words_.size()); }
    int FieldCount() const { return field_words_; }

    Bytes Build() const;

private:
    struct Def {
        uint16_t type;
        uint16_t word;
        int32_t name;
    };
    struct Statement {
        uint16_t op;
        int16_t a, b, c;
    };
    struct Function_ {
        std::string name;
        int entry = 0;  // builtins: -number; game logic: set by the first statement
        bool builtin = false;
        bool started = false;
        int param_base = 0;
        int local_count = 0;
        std::vector<int> param_sizes;
        std::vector<int> local_words;
        int global = 0;
        std::map<std::string, int> labels;
    };
    struct Fixup {
        int statement;
        int slot;  // 1 = operand a, 2 = operand b
        int function;
        std::string label;
    };
    struct FieldInfo {
        int word;
        int global;
    };

    int Alloc(Type type);
    void DefineGlobal(const std::string& name, Type type, int word, bool saved);
    void DefineField(const std::string& name, Type type, int word);
    void Register(const std::string& name, Type type, int word);
    int AddFunction(const std::string& name, bool builtin, int entry,
                    const std::vector<int>& param_sizes);
    void Claim(int function);
    int Emit(int function, int opcode, int a, int b, int c);
    Type TypeOfWord(int word) const;

    std::vector<Statement> statements_;
    std::vector<Def> global_defs_;
    std::vector<Def> field_defs_;
    std::vector<Function_> functions_;
    std::vector<int32_t> words_;
    std::map<int, Type> word_types_;
    std::string strings_;
    std::map<std::string, int> string_offsets_;
    std::map<std::string, int> globals_by_name_;
    std::map<std::string, FieldInfo> fields_by_name_;
    std::map<uint32_t, int> float_immediates_;
    std::map<std::array<uint32_t, 3>, int> vector_immediates_;
    std::map<std::string, int> string_immediates_;
    std::vector<Fixup> fixups_;
    int field_words_ = kFixedFieldWords;
    int emitting_ = -1;  // function that wrote the last statement
    int file_name_ = 0;
};

// Patching built program bytes (for malformed files). Header words in file order.
enum class ProgHeader : int {
    Version = 0,
    SystemCrc,
    StatementsOffset,
    StatementsCount,
    GlobalDefsOffset,
    GlobalDefsCount,
    FieldDefsOffset,
    FieldDefsCount,
    FunctionsOffset,
    FunctionsCount,
    StringsOffset,
    StringsSize,
    GlobalsOffset,
    GlobalsCount,
    EntityFieldCount
};
enum class ProgTable { Statements, GlobalDefs, FieldDefs, Functions, Strings, Globals };

int32_t ProgHeaderWord(const Bytes& file, ProgHeader which);
void PatchProgHeader(Bytes& file, ProgHeader which, int32_t value);
// Byte position of record `index` of a table, from the offsets in the file's header: strings
// count in bytes, globals in words.
size_t ProgRecordPos(const Bytes& file, ProgTable table, int index);
// part 0 = opcode (16 bits unsigned), 1..3 = operands a, b, c (16 bits signed).
void PatchProgStatement(Bytes& file, int index, int part, int value);

}  // namespace kit
