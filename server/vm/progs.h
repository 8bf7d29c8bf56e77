// The game-logic machine: program files and program sets, the interpreter, strings.
//
// A program file (version 6) is checked as a whole when it is loaded and kept on the hunk in
// host order, in an image of our own layout: the header (its offsets rewritten to point into
// the image), the statements with one DONE after the last, the global and field definitions,
// the functions with room for the appended self-call record, the globals with three spare
// zero words after the last, and the string block with a terminator after it. What the file
// itself proves (operands, jump targets, function records, definitions, names) is therefore
// checked once; the interpreter checks only what values computed at run time can break.
//
// Game-logic values are 32-bit words. A text is an offset from the current program's string
// block; texts made by the engine must lie inside the heap block (hunk or zone), where a
// 32-bit offset reaches them (PR_SetString). An entity is the byte offset of its edict from
// the start of the server's edict array.
#pragma once

#include <cstdint>

// One word of the globals or of an entity's field area: read as a float or as an integer
// (string offset, entity reference, field number, function number). The interpreter reads
// and writes every word through this union, so it may mix the two views of a word freely;
// engine code uses the typed views (GameGlobals, EntityFields).
union PrWord {
    float f;
    int32_t i;
};
static_assert(sizeof(PrWord) == 4);

using BuiltinFunction = void (*)();

// ---- The file's records, in host order ----

struct ProgramHeader {
    int32_t format_version;      // 6
    int32_t system_crc;          // 5927 standard, 65093 enhanced
    int32_t statements_offset;   // in the loaded image: offsets from the header
    int32_t statements_count;
    int32_t global_defs_offset;
    int32_t global_defs_count;
    int32_t field_defs_offset;
    int32_t field_defs_count;
    int32_t functions_offset;
    int32_t functions_count;     // one more than the file's: the self-call record
    int32_t strings_offset;
    int32_t strings_size;
    int32_t globals_offset;
    int32_t globals_count;
    int32_t entity_field_count;
};

struct ProgramStatement {
    uint16_t opcode;
    int16_t operand_a, operand_b, operand_c;
};

constexpr uint16_t DEF_SAVEGLOBAL = 0x8000;  // bit 15 of def_type: kept by saved games

struct ProgramDef {
    uint16_t def_type;    // type code in bits 0-14
    uint16_t def_offset;  // global word, or word inside the entity field area
    int32_t name_offset;
};

// Definition type codes.
enum : int { EV_VOID = 0, EV_STRING, EV_FLOAT, EV_VECTOR, EV_ENTITY, EV_FIELD, EV_FUNCTION, EV_POINTER };

struct ProgramFunction {
    int32_t entry_statement;  // first statement; -n: builtin n
    int32_t param_base;       // first global word of the parameters and locals
    int32_t local_count;      // words saved and restored around a call
    int32_t statement_tally;  // statements run, for the profile command
    int32_t name_offset;
    int32_t file_offset;
    int32_t param_count;      // at most 8
    uint8_t param_sizes[8];   // words of each parameter
};

constexpr int PR_SELFCALL = -120;  // function value of the engine's self-call (builtin 120)

// One loaded program file.
struct Progset {
    ProgramHeader* file_image;  // null: not loaded
    int32_t selfcall_function;
    int32_t edict_size;         // stored by the caller of the loader
    const BuiltinFunction* builtins;  // stored by the caller; the interpreter uses BuiltinTable
    ProgramFunction* cached_function;
    char cached_name[80];
};

// The six program sets: the server's three, loaded at every map spawn, and the client's.
extern Progset progset_progs;    // progs.dat
extern Progset progset_clogic;   // clogic.dat
extern Progset progset_svhud;    // svhud.dat
extern Progset progset_fx;       // fx.dat
extern Progset progset_clhud;    // clhud.dat
extern Progset progset_conproc;  // conproc.dat

// The engine's globals, by fixed word number, as a view of the globals area (floats, and
// 32-bit integers for texts, entities and functions).
struct GameGlobals {
    int32_t unused0;
    float return_value[3];      // 1-3
    float param[8][3];          // param0 .. param7: words 4, 7, .. 25
    int32_t this_entity;        // 28
    int32_t other_entity;       // 29
    int32_t unused30;
    float game_time;            // 31
    float frame_interval;       // 32
    float retouch_count;        // 33
    int32_t map_name;           // 34
    float deathmatch_mode;      // 35
    float coop_mode;            // 36
    int32_t unused37;
    float server_flag_bits;     // 38
    float secrets_total;        // 39
    float monsters_total;       // 40
    float secrets_found;        // 41
    float monsters_killed;      // 42
    float level_parm[16];       // level_parm1 .. level_parm16: words 43-58
    float dir_forward[3];       // 59
    float dir_up[3];            // 62
    float dir_right[3];         // 65
    float tr_all_solid;         // 68
    float tr_start_solid;       // 69
    float tr_fraction;          // 70
    float tr_end[3];            // 71
    float tr_normal[3];         // 74
    float tr_plane_distance;    // 77
    int32_t tr_entity;          // 78
    float tr_in_open;           // 79
    float tr_in_water;          // 80
    int32_t message_target;     // 81
    int32_t unused82;
    int32_t on_frame_start;     // 83
    int32_t on_player_pre;      // 84
    int32_t on_player_post;     // 85
    int32_t on_client_kill;     // 86
    int32_t on_client_connect;  // 87
    int32_t on_client_enter;    // 88
    int32_t on_client_leave;    // 89
    int32_t on_new_parms;       // 90
    int32_t on_change_parms;    // 91
};
constexpr int PR_ENGINE_GLOBALS = 92;  // a program has at least this many globals
static_assert(sizeof(GameGlobals) == 4 * PR_ENGINE_GLOBALS);

constexpr int OFS_RETURN = 1;
constexpr int OFS_PARM0 = 4;  // parameter i starts at OFS_PARM0 + 3 * i

// ---- Views of the current program set (replaced by PR_SelectProgset) ----
extern Progset* pr_current;
extern ProgramHeader* pr_header;
extern ProgramFunction* pr_functions;
extern char* pr_strings;
extern int pr_strings_size;
extern ProgramDef* pr_globaldefs;
extern ProgramDef* pr_fielddefs;
extern ProgramStatement* pr_statements;
extern PrWord* pr_globals;
extern GameGlobals* pr_engine_globals;  // null while no program set is current

extern int server_edict_size;    // edict size of the server's array (set by PR_LoadServerProgsets)
extern uint16_t progs_file_crc;  // CRC-16 of the file last loaded
extern float old_progsdat;       // 1 for a file of an older system CRC
// Counts every load of a program file; running calls compare it.
extern unsigned pr_load_count;
// Changes with every load and every change of the current set; the lookups that remember
// their last query answer from it only while it is unchanged.
extern unsigned pr_lookup_epoch;

// A game-logic float as a 32-bit integer (bit operations, flag words): toward zero, clamped
// to the integer range, NaN giving 0.
inline int32_t PR_FloatToInt(float f)
{
    if (f >= -2147483648.0f && f < 2147483648.0f)
        return (int32_t)f;
    if (f != f)
        return 0;
    return f < 0 ? INT32_MIN : INT32_MAX;
}

// ---- Loading and selecting ----
int PR_LoadProgset(const char* path, Progset* progset, int expected_crc);
// The loader proper, for a file already in memory (the bytes are not kept).
int PR_LoadProgsetFromMemory(const char* path, const uint8_t* data, int length, Progset* progset,
                             int expected_crc);
int PR_SelectProgset(Progset* progset);
void PR_ClearProgset(Progset* progset);
void PR_LoadServerProgsets();
void PR_RegisterCommands();

// ---- Named calls ----
ProgramFunction* PR_FunctionByName(const char* name);
bool PR_CallFunctionByName(const char* name);
ProgramFunction* PR_CallProgsetFunction(const char* name, Progset* progset);
ProgramFunction* PR_FindProgsetFunction(const char* name, Progset* progset);
bool PR_CallProgsetFunctionParm(ProgramFunction* function, Progset* progset, float value);
// The number of a function record of the current set.
inline int PR_FunctionNumber(const ProgramFunction* f) { return (int)(f - pr_functions); }

// ---- Interpreter ----
constexpr int PR_CALL_STACK_FRAMES = 32;
constexpr int PR_LOCALS_STACK_WORDS = 2048;
constexpr int PR_STATEMENT_BUDGET = 10000000;

struct CallFrame {
    int statement;
    ProgramFunction* function;
};
extern CallFrame call_stack[PR_CALL_STACK_FRAMES + 1];
extern int call_depth;
extern int32_t locals_stack[PR_LOCALS_STACK_WORDS];
extern int locals_used;
extern ProgramFunction* current_function;
extern int current_statement;
extern int trace_statements;
extern int arg_count;

// The builtin table the interpreter calls: BuiltinTable; tests may point it at their own.
extern const BuiltinFunction* pr_builtin_table;

void PR_ExecuteProgram(int function_number);
int PR_EnterFunction(ProgramFunction* function);
int PR_ExitFunction();
[[noreturn]] void PR_ProgramError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PR_ShowStatement(const ProgramStatement* statement);
// The opcodes a statement can have are 0 to PR_OPCODES - 1; a loaded image gives a statement
// with any other the number PR_OPCODES. The number the file gave the statement of the current
// program set; -1 for no such statement.
constexpr int PR_OPCODES = 66;
int PR_FileOpcode(int statement);
void PR_ShowCallStack();
void PR_Profile_f();

// ---- Texts ----
// The text at an offset from the current string block; a program error when the offset
// does not name a terminated text inside the heap block.
const char* PR_GetString(int32_t offset);
// The same without the error: null for a bad offset (listings and saved games).
const char* PR_TryString(int32_t offset);
// The offset of a text the engine holds; the text must lie inside the heap block.
int32_t PR_SetString(const char* text);
// 1 when the text lies inside the heap block, where an offset reaches it.
bool PR_TextInHeap(const char* text);
