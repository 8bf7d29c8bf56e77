// The interpreter: the statement loop, function entry and exit, program errors, listings
// and the profile command.
//
// The loader has checked every operand, jump and function record of the file, so the loop
// checks only what run-time values decide: entity references, field numbers and pointers
// (against the server's edict array), text offsets, function numbers and this_entity.
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "server/world.h"

CallFrame call_stack[PR_CALL_STACK_FRAMES + 1];
int call_depth = 0;
int32_t locals_stack[PR_LOCALS_STACK_WORDS];
int locals_used = 0;
ProgramFunction* current_function = nullptr;
int current_statement = 0;
int trace_statements = 0;
int arg_count = 0;

const BuiltinFunction* pr_builtin_table = BuiltinTable;

enum Opcode : uint16_t {
    OP_DONE, OP_MUL_F, OP_MUL_V, OP_MUL_FV, OP_MUL_VF, OP_DIV, OP_ADD_F, OP_ADD_V, OP_SUB_F,
    OP_SUB_V, OP_EQ_F, OP_EQ_V, OP_EQ_S, OP_EQ_E, OP_EQ_FNC, OP_NE_F, OP_NE_V, OP_NE_S,
    OP_NE_E, OP_NE_FNC, OP_LE, OP_GE, OP_LT, OP_GT, OP_INDIRECT_F, OP_INDIRECT_V,
    OP_INDIRECT_S, OP_INDIRECT_ENT, OP_INDIRECT_FLD, OP_INDIRECT_FNC, OP_ADDRESS, OP_STORE_F,
    OP_STORE_V, OP_STORE_S, OP_STORE_ENT, OP_STORE_FLD, OP_STORE_FNC, OP_STOREP_F,
    OP_STOREP_V, OP_STOREP_S, OP_STOREP_ENT, OP_STOREP_FLD, OP_STOREP_FNC, OP_RETURN,
    OP_NOT_F, OP_NOT_V, OP_NOT_S, OP_NOT_ENT, OP_NOT_FNC, OP_IF, OP_IFNOT, OP_CALL0, OP_CALL1,
    OP_CALL2, OP_CALL3, OP_CALL4, OP_CALL5, OP_CALL6, OP_CALL7, OP_CALL8, OP_STATE, OP_GOTO,
    OP_AND, OP_OR, OP_BITAND, OP_BITOR, OP_COUNT
};

static const char* const pr_opnames[OP_COUNT] = {
    "DONE", "MUL_F", "MUL_V", "MUL_FV", "MUL_VF", "DIV", "ADD_F", "ADD_V", "SUB_F", "SUB_V",
    "EQ_F", "EQ_V", "EQ_S", "EQ_E", "EQ_FNC", "NE_F", "NE_V", "NE_S", "NE_E", "NE_FNC", "LE",
    "GE", "LT", "GT", "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT",
    "ADDRESS", "STORE_F", "STORE_V", "STORE_S", "STORE_ENT", "STORE_FLD", "STORE_FNC",
    "STOREP_F", "STOREP_V", "STOREP_S", "STOREP_ENT", "STOREP_FLD", "STOREP_FNC", "RETURN",
    "NOT_F", "NOT_V", "NOT_S", "NOT_ENT", "NOT_FNC", "IF", "IFNOT", "CALL0", "CALL1", "CALL2",
    "CALL3", "CALL4", "CALL5", "CALL6", "CALL7", "CALL8", "STATE", "GOTO", "AND", "OR",
    "BITAND", "BITOR",
};

// ---------------------------------------------------------------------------------------
// The server's edict array as the field checks see it. An address is a byte offset from the
// array start; it names a field word when it falls inside the field area of one of the
// MAX_EDICTS edicts. The remainder by the edict size is taken by multiplication (the array
// is below 2^31 bytes, so every candidate fits 32 bits).

namespace {

struct EdictLayout {
    uint8_t* base;
    uint32_t size;
    uint32_t limit;  // MAX_EDICTS * size; 0 while there is no array
    uint64_t magic;  // 2^64 / size, rounded up
};

EdictLayout CurrentLayout()
{
    EdictLayout l{};
    if (server_state.edicts && server_edict_size > ED_ENGINE_SIZE) {
        l.base = (uint8_t*)server_state.edicts;
        l.size = (uint32_t)server_edict_size;
        l.limit = (uint32_t)((uint64_t)MAX_EDICTS * l.size);
        l.magic = UINT64_MAX / l.size + 1;
    }
    return l;
}

inline uint32_t Remainder(uint32_t n, const EdictLayout& l)
{
    const uint64_t low = l.magic * n;
    return (uint32_t)(((unsigned __int128)low * l.size) >> 64);
}

// Whether `words` field words from byte offset `at` lie inside one edict's field area.
inline bool WordsOK(uint64_t at, int words, const EdictLayout& l)
{
    if (at >= l.limit || (at & 3))
        return false;
    const uint32_t rem = Remainder((uint32_t)at, l);
    return rem >= (uint32_t)ED_ENGINE_SIZE && rem + 4u * words <= l.size;
}

// The byte offset of field `field` of entity `ref` (INDIRECT, ADDRESS); -1 when it and the
// words after it do not lie inside one edict's field area.
inline int64_t FieldAddress(int32_t ref, int32_t field, int words, const EdictLayout& l)
{
    const uint64_t at = (uint64_t)(uint32_t)ref + ED_ENGINE_SIZE + 4 * (uint64_t)(uint32_t)field;
    return WordsOK(at, words, l) ? (int64_t)at : -1;
}

// A pointer made by ADDRESS (STOREP): the byte of the field area it points at, -1 when it
// and the words after it do not lie inside one edict's field area.
inline int64_t PointerInto(int32_t ptr, int words, const EdictLayout& l)
{
    const uint32_t at = (uint32_t)ptr;
    if (at >= l.limit || (at & 3))
        return -1;
    const uint32_t rem = Remainder(at, l);
    return rem >= (uint32_t)ED_ENGINE_SIZE && rem + 4u * words <= l.size ? (int64_t)(rem - ED_ENGINE_SIZE) : -1;
}

// A multiple of the edict size: below 2^32, n is one exactly when magic * n wraps below magic.
inline bool EdictOK(int32_t ref, const EdictLayout& l)
{
    return (uint32_t)ref < l.limit && l.magic * (uint32_t)ref < l.magic;
}

// The edict the loop last found an entity reference to name (the world's to start), so that
// the check of a field of it comes down to two compares; a reference anywhere else takes the
// full checks, and names the known edict when it is one. It lives in memory, read and written
// there by the statements that use it; its words are 64 bits wide, so that the compiler need
// not take a store to a program word (32 bits) for a store to it.
struct KnownEdict {
    uint64_t at;         // byte offset of the edict
    uint64_t area;       // byte offset of its field area: at + ED_ENGINE_SIZE
    uint64_t below[4];   // [w]: the field words from which w words fit in an edict (1 and 3
                         // used); 0 while there is no array
};
KnownEdict pr_known_edict;

inline void KnowFirstEdict(const EdictLayout& l)
{
    const uint64_t fields = l.limit ? (uint64_t)(l.size - ED_ENGINE_SIZE) / 4 : 0;
    pr_known_edict = {0, ED_ENGINE_SIZE, {0, fields, fields >= 2 ? fields - 1 : 0, fields >= 3 ? fields - 2 : 0}};
}

// Whether `words` words from field `field` of the known edict are its fields; the byte
// offset of the field then.
inline __attribute__((always_inline)) bool KnownField(int32_t ref, int32_t field, int words, uint64_t* at)
{
    const KnownEdict& k = pr_known_edict;
    *at = (uint64_t)(uint32_t)ref + ED_ENGINE_SIZE + 4 * (uint64_t)(uint32_t)field;
    return ((uint32_t)ref == k.at) & ((uint32_t)field < k.below[words]);  // one branch on both
}

// Makes the edict at byte offset `ref` the known one when `ref` is an edict's start.
inline __attribute__((always_inline)) bool KnowEdict(int32_t ref, const EdictLayout& l)
{
    if (!EdictOK(ref, l))
        return false;
    pr_known_edict.at = (uint32_t)ref;
    pr_known_edict.area = (uint64_t)(uint32_t)ref + ED_ENGINE_SIZE;
    return true;
}

// FieldAddress out of line, for a reference that is no edict's start.
__attribute__((noinline)) int64_t AnyFieldAddress(int32_t ref, int32_t field, int words, const EdictLayout& l)
{
    return FieldAddress(ref, field, words, l);
}

// The byte of the field area a pointer into the known edict points at, when `words` words
// from it are fields: below `words` fields from the area's start and a multiple of 4 (the
// rotation takes the two low bits to the top, past every count of fields).
inline __attribute__((always_inline)) bool KnownPointer(int32_t ptr, int words, uint32_t* into)
{
    const KnownEdict& k = pr_known_edict;
    *into = (uint32_t)ptr - (uint32_t)k.area;
    return (uint64_t)((*into >> 2) | (*into << 30)) < k.below[words];
}

// Whether a store of `words` words at byte `into` of an edict's field area writes a field the
// area walk copies: the absolute box (words 1 to 6) or the solid kind (word 9).
inline bool StoreReachesAreaFields(uint32_t into, int words)
{
    const uint32_t first = into / 4, last = first + (uint32_t)words - 1;
    return first <= 9 && (last >= 9 || (last >= 1 && first <= 6));
}

// The edict array changed since the layout was taken (a builtin may have loaded a program).
inline bool LayoutStale(const EdictLayout& l)
{
    return (l.base != (uint8_t*)server_state.edicts) | (l.size != (uint32_t)server_edict_size);
}

// Three words from src to dst, as the word-by-word copy leaves them. The words go as one
// 8-byte and one 4-byte move, so that a reader taking the vector in those two pieces (a
// builtin reading its vector argument) is served from the stores; only a destination one or
// two words above its source, where each word copied is read again, goes word by word.
inline void CopyVector(PrWord* dst, const PrWord* src)
{
    const uintptr_t above = (uintptr_t)dst - (uintptr_t)src;
    if (above == 4 || above == 8) {
        dst[0].i = src[0].i;
        dst[1].i = src[1].i;
        dst[2].i = src[2].i;
        return;
    }
    uint64_t low;
    int32_t high;
    memcpy(&low, src, 8);
    memcpy(&high, src + 2, 4);
    memcpy(dst, &low, 8);
    memcpy(dst + 2, &high, 4);
}

// Three words from src to dst one by one, for a destination apart from its source (a field
// from the globals). A vector in the globals is often just written a word at a time (one
// element set, then the vector stored into a field); a wider read of it could not be served
// from those stores and would wait for them.
inline void CopyWords(PrWord* dst, const PrWord* src)
{
    int32_t x = src[0].i, y = src[1].i, z = src[2].i;
    __asm__("" : "+r"(x), "+r"(y), "+r"(z));  // three reads, not merged into wider ones
    dst[0].i = x;
    dst[1].i = y;
    dst[2].i = z;
}

// The value of a cvar registered elsewhere, its record found once; 0 while it is not there.
float CvarValue(CvarRecord** record, const char* name)
{
    if (!*record)
        *record = Cvar_Find(name);
    return *record ? (*record)->value : 0.0f;
}
CvarRecord* mod_prydon = nullptr;  // registered by the client

// Counts the calls of PR_ExecuteProgram that are running; unwinding by an abort counts too.
int exec_nesting = 0;
struct ExecNesting {
    ExecNesting() { exec_nesting++; }
    ~ExecNesting() { exec_nesting--; }
};

// A builtin may write any field of any entity (the area walk's copy of boxes and kinds is
// then out of date).
void RunBuiltin(int n)
{
    pr_builtin_table[n]();
    SV_AreaFieldsMayHaveChanged();
}

}  // namespace

Edict* ED_TryRef(int32_t ref)
{
    const EdictLayout l = CurrentLayout();
    return EdictOK(ref, l) ? (Edict*)(l.base + (uint32_t)ref) : nullptr;
}

Edict* ED_OfRef(int32_t ref)
{
    Edict* ed = ED_TryRef(ref);
    if (!ed)
        PR_ProgramError("ED_OfRef: bad entity reference %i", ref);
    return ed;
}

// ---------------------------------------------------------------------------------------
// Entering and leaving functions

int PR_EnterFunction(ProgramFunction* f)
{
    if (!f)
        Host_Error("PR_EnterFunction: NULL function\n");
    call_stack[call_depth].statement = current_statement;
    call_stack[call_depth].function = current_function;
    call_depth++;
    if (call_depth >= PR_CALL_STACK_FRAMES)
        PR_ProgramError("stack overflow");

    const int count = f->local_count;
    if (locals_used + count > PR_LOCALS_STACK_WORDS)
        PR_ProgramError("PR_ExecuteProgram: locals stack overflow\n");
    PrWord* g = pr_globals;
    for (int i = 0; i < count; i++)
        locals_stack[locals_used + i] = g[f->param_base + i].i;
    locals_used += count;

    int o = f->param_base;
    for (int p = 0; p < f->param_count; p++)
        for (int j = 0; j < f->param_sizes[p]; j++)
            g[o++].i = g[OFS_PARM0 + 3 * p + j].i;

    current_function = f;
    return f->entry_statement - 1;
}

int PR_ExitFunction()
{
    if (call_depth <= 0)
        Host_Error("prog stack underflow");
    ProgramFunction* f = current_function;
    const int count = f->local_count;
    locals_used -= count;
    if (locals_used < 0)
        PR_ProgramError("PR_ExecuteProgram: locals stack underflow\n");
    PrWord* g = pr_globals;
    for (int i = 0; i < count; i++)
        g[f->param_base + i].i = locals_stack[locals_used + i];
    call_depth--;
    current_function = call_stack[call_depth].function;
    return call_stack[call_depth].statement;
}

// ---------------------------------------------------------------------------------------
// The statement loop
//
// Each statement ends by dispatching the next one itself through a table of label
// addresses, so that every opcode has a jump of its own to predict. While the trace is on,
// the table in use sends every opcode through the listing first. The loader has checked every
// operand and branch target; what is checked here is what only run-time values decide.

// The dispatch table entry of a statement's opcode. A loaded image gives every statement
// whose opcode is unknown the number OP_COUNT (PR_OPCODES), which its entry refuses, so that
// every opcode is below 256 and its low byte is the whole of it; dispatch reads that byte
// alone, and the tables have an entry for each of its values, all past OP_COUNT refusing
// too, so that no opcode reads outside them.
static_assert(OP_COUNT == PR_OPCODES, "the loader's opcodes are the interpreter's");
static_assert(std::endian::native == std::endian::little && offsetof(ProgramStatement, opcode) == 0);
constexpr int kDispatch = 256;
static inline __attribute__((always_inline)) uint32_t OpcodeEntry(const ProgramStatement* st)
{
    return *(const uint8_t*)st;  // the opcode's low byte
}

// g++ would merge the statements' identical dispatch tails back into one shared jump.
#if defined(__GNUC__) && !defined(__clang__)
#define PR_RUN_KEEPS_TAILS __attribute__((optimize("no-crossjumping", "no-tree-tail-merge")))
#else
#define PR_RUN_KEEPS_TAILS
#endif

PR_RUN_KEEPS_TAILS static void PR_Run(ProgramFunction* entry)
{
    Progset* const set = pr_current;
    const unsigned loads = pr_load_count;
    const int exit_depth = call_depth;
    const int exit_locals = locals_used;
    EdictLayout layout = CurrentLayout();
    KnowFirstEdict(layout);

    trace_statements = 0;
    const ProgramStatement* statements = pr_statements;
    PrWord* g = pr_globals;
    int functions_count = pr_header->functions_count;
    int globals_count = pr_header->globals_count;

    // One entry more than there are opcodes: every opcode above the last comes to it. A
    // comparison followed by a branch on its result runs the branch too; the statements
    // listed one by one while the trace is on run alone (kAlone).
#define OP_TABLE(COMPARE)                                                                      \
    {                                                                                          \
        &&op_done, &&op_mul_f, &&op_mul_v, &&op_mul_fv, &&op_mul_vf, &&op_div,                 \
            &&op_add_f, &&op_add_v, &&op_sub_f, &&op_sub_v, COMPARE(eq_f), &&op_eq_v,          \
            &&op_eq_s, COMPARE(eq_e), COMPARE(eq_e), COMPARE(ne_f), &&op_ne_v,                 \
            &&op_ne_s, COMPARE(ne_e), COMPARE(ne_e), COMPARE(le), COMPARE(ge),                 \
            COMPARE(lt), COMPARE(gt), &&op_indirect_f, &&op_indirect_v, &&op_indirect_s,       \
            &&op_indirect_e, &&op_indirect_fld, &&op_indirect_fnc, &&op_address,               \
            &&op_store, &&op_store_v, &&op_store, &&op_store, &&op_store, &&op_store,          \
            &&op_storep_f, &&op_storep_v, &&op_storep_s, &&op_storep_e, &&op_storep_fld,       \
            &&op_storep_fnc, &&op_done, &&op_not_f, &&op_not_v, &&op_not_s, &&op_not_e,        \
            &&op_not_e, &&op_if, &&op_ifnot, &&op_call, &&op_call, &&op_call, &&op_call,       \
            &&op_call, &&op_call, &&op_call, &&op_call, &&op_call, &&op_state,                 \
            &&op_goto, &&op_and, &&op_or, &&op_bitand, &&op_bitor, BAD189                      \
    }
#define BAD4 &&bad_opcode, &&bad_opcode, &&bad_opcode, &&bad_opcode
#define BAD16 BAD4, BAD4, BAD4, BAD4
#define BAD64 BAD16, BAD16, BAD16, BAD16
#define BAD189 BAD64, BAD64, BAD16, BAD16, BAD16, BAD4, BAD4, BAD4, &&bad_opcode
#define FUSED(name) &&op_##name
#define ALONE(name) &&op_##name##_alone
    static const void* const kRun[kDispatch] = OP_TABLE(FUSED);
    static const void* const kAlone[kDispatch] = OP_TABLE(ALONE);
    static_assert(sizeof kRun / sizeof kRun[0] == kDispatch && OP_COUNT + 1 + 189 == kDispatch, "every entry filled");
#undef ALONE
#undef FUSED
#undef OP_TABLE
#undef BAD189
#undef BAD64
#undef BAD16
#undef BAD4
#define TRACED4 &&traced, &&traced, &&traced, &&traced
#define TRACED16 TRACED4, TRACED4, TRACED4, TRACED4
#define TRACED64 TRACED16, TRACED16, TRACED16, TRACED16
    static const void* const kTraced[kDispatch] = {TRACED64, TRACED64, TRACED64, TRACED64};
#undef TRACED64
#undef TRACED16
#undef TRACED4
    const void* const* ops = kRun;

    const ProgramStatement* st = statements + PR_EnterFunction(entry) + 1;
    int budget = PR_STATEMENT_BUDGET;
    int tally_mark = budget;  // budget when the running function last started counting

#define INDEX() ((int)(st - statements))
// The running function is current_function throughout: entry and exit set it, and a builtin
// that runs programs leaves it as it found it (or loads new ones, which ends this call).
#define FLUSH_TALLY() (current_function->statement_tally += tally_mark - budget, tally_mark = budget)
#define FAIL(...)                    \
    do {                             \
        current_statement = INDEX(); \
        FLUSH_TALLY();               \
        PR_ProgramError(__VA_ARGS__); \
    } while (0)
// Runs the statement at st: one from the budget, then its opcode's code (an unknown one's
// entry refuses it). The jump stays a block of its own that every statement repeats.
#define DISPATCH()                                   \
    do {                                             \
        if (--budget == 0) [[unlikely]]              \
            goto runaway;                            \
        goto* ops[OpcodeEntry(st)];                  \
    } while (0)
#define NEXT()      \
    do {            \
        ++st;       \
        DISPATCH(); \
    } while (0)
#define A (g + st->operand_a)
#define B (g + st->operand_b)
#define C (g + st->operand_c)

    DISPATCH();

traced:
    current_statement = INDEX();
    PR_ShowStatement(st);
    goto* kAlone[OpcodeEntry(st)];

runaway: {
    // The budget ran out (reached 0) on this statement, which does not run. (The barrier keeps
    // the compiler from working out the tally in every statement that could come here.)
    __asm__("" : "+r"(tally_mark));
    budget = 1;
    FLUSH_TALLY();
    current_statement = INDEX();
    if (CvarValue(&mod_prydon, "mod_prydon") != 0) {
        Con_Message("RUNAWAY ESCAPING!!\n");
        int a = st->operand_a;
        if (a < 0 || a >= globals_count)
            a = 0;
        g[1].i = g[a].i;
        g[2].i = g[a + 1].i;
        g[3].i = g[a + 2].i;
        while (call_depth > exit_depth)
            PR_ExitFunction();
        return;
    }
    PR_ProgramError("runaway loop error");
}

bad_opcode:
    FAIL("Bad opcode %i", PR_FileOpcode(INDEX()));

op_done:
    g[1].i = A[0].i;
    g[2].i = A[1].i;
    g[3].i = A[2].i;
    FLUSH_TALLY();
    {
        const int back = PR_ExitFunction();
        if (call_depth == exit_depth)
            return;
        st = statements + back;
    }
    NEXT();

op_mul_f: C->f = A->f * B->f; NEXT();
op_mul_v: C->f = A[0].f * B[0].f + A[1].f * B[1].f + A[2].f * B[2].f; NEXT();
op_mul_fv:
    C[0].f = A->f * B[0].f;
    C[1].f = A->f * B[1].f;
    C[2].f = A->f * B[2].f;
    NEXT();
op_mul_vf:
    C[0].f = B->f * A[0].f;
    C[1].f = B->f * A[1].f;
    C[2].f = B->f * A[2].f;
    NEXT();
op_div: C->f = A->f / B->f; NEXT();
op_add_f: C->f = A->f + B->f; NEXT();
op_add_v:
    C[0].f = A[0].f + B[0].f;
    C[1].f = A[1].f + B[1].f;
    C[2].f = A[2].f + B[2].f;
    NEXT();
op_sub_f: C->f = A->f - B->f; NEXT();
op_sub_v:
    C[0].f = A[0].f - B[0].f;
    C[1].f = A[1].f - B[1].f;
    C[2].f = A[2].f - B[2].f;
    NEXT();

// The word a comparison writes: 1 or 0 as a float.
#define TRUTH(result) ((result) ? (int32_t)0x3f800000 : 0)
// The first four bytes of a statement: its opcode, then operand a.
static_assert(std::endian::native == std::endian::little && offsetof(ProgramStatement, operand_a) == 2);
// A comparison, and the branch after it when that tests the word it wrote: the two
// statements as they would run one after the other (the branch counts in the budget, and is
// left to run alone when the budget would run out on the two).
// The branch at `branch` run with the comparison: two statements from the budget, then on
// to its target when `taken`, else to the statement after it. (Each way keeps its own jump.)
#define BRANCH_RUN_WITH(taken)                   \
    do {                                         \
        budget -= 2;                             \
        if (taken) {                             \
            st = branch + branch->operand_b;     \
            goto* ops[OpcodeEntry(st)];          \
        }                                        \
        st = branch + 1;                         \
        goto* ops[OpcodeEntry(st)];              \
    } while (0)
#define COMPARE(name, test)                                                              \
    op_##name##_alone : C->i = TRUTH(test);                                              \
    NEXT();                                                                              \
    op_##name : {                                                                        \
        const bool result = test;                                                        \
        C->i = TRUTH(result);                                                            \
        const ProgramStatement* const branch = st + 1;                                   \
        uint32_t head;                                                                   \
        memcpy(&head, branch, 4);                                                        \
        const uint32_t on_result = (uint32_t)(uint16_t)st->operand_c << 16 | OP_IF;      \
        if (budget > 2) {                                                                \
            if (head == on_result)                                                       \
                BRANCH_RUN_WITH(result);                                                 \
            if (head == (on_result ^ (OP_IF ^ OP_IFNOT)))                                \
                BRANCH_RUN_WITH(!result);                                                \
        }                                                                                \
        NEXT();                                                                          \
    }
COMPARE(eq_f, A->f == B->f)
COMPARE(ne_f, !(A->f == B->f))
COMPARE(eq_e, A->i == B->i)
COMPARE(ne_e, A->i != B->i)
COMPARE(le, A->f <= B->f)
COMPARE(ge, A->f >= B->f)
COMPARE(lt, A->f < B->f)
COMPARE(gt, A->f > B->f)
#undef COMPARE
#undef BRANCH_RUN_WITH
#undef TRUTH
op_eq_v: C->f = (float)(A[0].f == B[0].f && A[1].f == B[1].f && A[2].f == B[2].f); NEXT();
op_eq_s:
op_ne_s: {
    const char* x = PR_TryString(A->i);
    const char* y = PR_TryString(B->i);
    if (!x || !y)
        FAIL("PR_ExecuteProgram: bad string offset %i", !x ? A->i : B->i);
    const int r = strcmp(x, y);
    if (st->opcode == OP_EQ_S)
        C->f = (float)(r == 0);
    else
        C->f = r < 0 ? -1.0f : r > 0 ? 1.0f : 0.0f;
    NEXT();
}
op_ne_v: C->f = (float)!(A[0].f == B[0].f && A[1].f == B[1].f && A[2].f == B[2].f); NEXT();

// A field of the known edict takes two compares; a field of another edict's start makes that
// one the known edict; any other reference takes the full checks.
#define FIELD_AT(at, words)                                                        \
    const int32_t ref = A->i, field = B->i;                                        \
    uint64_t at;                                                                   \
    if (!KnownField(ref, field, words, &at)) [[unlikely]] {                        \
        if (!KnowEdict(ref, layout) || !KnownField(ref, field, words, &at)) {      \
            const int64_t other = AnyFieldAddress(ref, field, words, layout);      \
            if (other < 0)                                                         \
                FAIL("PR_ExecuteProgram: entity %i has no field %i", ref, field);  \
            at = (uint64_t)other;                                                  \
        }                                                                          \
    }
// The one-word reads each have code of their own, so that the read of each kind of field has
// a place of its own in the code for the processor to learn the steps of (a walk over a chain
// of entities reads each link at one stride, and a float of each at another).
#define INDIRECT(name)                               \
    op_indirect_##name : {                           \
        FIELD_AT(at, 1)                              \
        C->i = ((PrWord*)(layout.base + at))->i;     \
        NEXT();                                      \
    }
INDIRECT(f)
INDIRECT(s)
INDIRECT(e)
INDIRECT(fld)
INDIRECT(fnc)
#undef INDIRECT
op_indirect_v: {
    FIELD_AT(at, 3)
    const PrWord* p = (const PrWord*)(layout.base + at);
    C[0].i = p[0].i;
    C[1].i = p[1].i;
    C[2].i = p[2].i;
    NEXT();
}
op_address: {
    if (A->i == 0 && server_state.load_state == 1)
        FAIL("assignment to world entity");
    FIELD_AT(at, 1)
    C->i = (int32_t)at;
    NEXT();
}
#undef FIELD_AT

op_store: B->i = A->i; NEXT();
op_store_v: CopyVector(B, A); NEXT();
// A pointer into the known edict takes two compares; any other the full checks.
#define POINTER_AT(into, words)                                                    \
    const int32_t ptr = B->i;                                                      \
    uint32_t into;                                                                 \
    if (!KnownPointer(ptr, words, &into)) [[unlikely]] {                           \
        const int64_t other = PointerInto(ptr, words, layout);                     \
        if (other < 0)                                                             \
            FAIL("PR_ExecuteProgram: bad pointer %i", ptr);                        \
        into = (uint32_t)other;                                                    \
    }                                                                              \
    if (StoreReachesAreaFields(into, words)) [[unlikely]]                          \
        SV_AreaFieldsMayHaveChanged();
// The one-word stores each have code of their own, as the reads have.
#define STOREP(name)                                           \
    op_storep_##name : {                                       \
        POINTER_AT(into, 1)                                    \
        ((PrWord*)(layout.base + (uint32_t)ptr))->i = A->i;    \
        NEXT();                                                \
    }
STOREP(f)
STOREP(s)
STOREP(e)
STOREP(fld)
STOREP(fnc)
#undef STOREP
op_storep_v: {
    POINTER_AT(into, 3)
    CopyWords((PrWord*)(layout.base + (uint32_t)ptr), A);
    NEXT();
}
#undef POINTER_AT

op_not_f: C->f = (float)(A->f == 0.0f); NEXT();
op_not_v: C->f = (float)(A[0].f == 0.0f && A[1].f == 0.0f && A[2].f == 0.0f); NEXT();
op_not_s:
    if (A->i == 0) {
        C->f = 1;
    } else {
        const char* x = PR_TryString(A->i);
        if (!x)
            FAIL("PR_ExecuteProgram: bad string offset %i", A->i);
        C->f = (float)(*x == 0);
    }
    NEXT();
op_not_e: C->f = (float)(A->i == 0); NEXT();

// The loader has checked that every branch lands inside the statements.
op_if:
    if (A->i) {
        st += st->operand_b;
        DISPATCH();
    }
    NEXT();
op_ifnot:
    if (!A->i) {
        st += st->operand_b;
        DISPATCH();
    }
    NEXT();
op_goto:
    st += st->operand_a;
    DISPATCH();

op_call: {
    arg_count = st->opcode - OP_CALL0;
    const int32_t number = A->i;
    int builtin;
    // The statement and the tally as a builtin or the callee finds them.
    const int at = INDEX();
    current_statement = at;
    FLUSH_TALLY();
    if ((uint32_t)number - 1u < (uint32_t)functions_count - 1u) [[likely]] {  // 1 .. count - 1
        ProgramFunction* callee = &pr_functions[number];
        if (callee->entry_statement >= 0) {
            st = statements + PR_EnterFunction(callee) + 1;
            DISPATCH();
        }
        builtin = (int)(0u - (uint32_t)callee->entry_statement);
    } else if (number < 0) {
        builtin = (int)(0u - (uint32_t)number);  // a function value of -n: builtin n
    } else if (number == 0) {
        FAIL("NULL function at OP_CALL");
    } else {
        FAIL("PR_ExecuteProgram: bad function number %i at OP_CALL", number);
    }
    if (builtin < 0 || builtin >= BuiltinCount)
        FAIL("Bad builtin call number as '%d'", builtin);
    RunBuiltin(builtin);
    // A builtin may have run a command that spawned a new map: the programs this call ran
    // are gone, and so is the rest of the call.
    if (pr_load_count != loads) [[unlikely]] {
        call_depth = exit_depth;
        locals_used = exit_locals;
        current_function = nullptr;
        return;
    }
    // A builtin that called into another program set leaves progs.dat current; this function
    // goes on in its own set. Without a load in between, the set's tables are where they were.
    if (pr_current != set) [[unlikely]] {
        PR_SelectProgset(set);
        statements = pr_statements;
        g = pr_globals;
        functions_count = pr_header->functions_count;
        globals_count = pr_header->globals_count;
        st = statements + at;
    }
    if (LayoutStale(layout)) [[unlikely]] {
        layout = CurrentLayout();
        KnowFirstEdict(layout);
    }
    ops = trace_statements ? kTraced : kRun;
    tally_mark = budget;
    NEXT();
}

op_state: {
    const int32_t self = g[28].i;
    if (!EdictOK(self, layout))
        FAIL("PR_ExecuteProgram: STATE on bad entity %i", self);
    EntityFields* v = ED_Vars((Edict*)(layout.base + (uint32_t)self));
    const float turbo = mod_turbo.value;
    float step = 0.1f;
    if (turbo != 0) {
        step = (float)(0.1 - (double)turbo / 20.0);
        if (!(step > 0))
            step = 0.0001f;
    }
    v->think_time = g[31].f + step;
    if (A->f != v->anim_frame)
        v->anim_frame = A->f;
    v->think = B->i;
    NEXT();
}

op_and: C->f = (float)(A->f != 0.0f && B->f != 0.0f); NEXT();
op_or: C->f = (float)(A->f != 0.0f || B->f != 0.0f); NEXT();
op_bitand: C->f = (float)(PR_FloatToInt(A->f) & PR_FloatToInt(B->f)); NEXT();
op_bitor: C->f = (float)(PR_FloatToInt(A->f) | PR_FloatToInt(B->f)); NEXT();

#undef INDEX
#undef FLUSH_TALLY
#undef FAIL
#undef DISPATCH
#undef NEXT
#undef A
#undef B
#undef C
}

void PR_ExecuteProgram(int number)
{
    ExecNesting nesting;
    if (exec_nesting == 1) {
        // An abort that ended an earlier call left its frames behind; a top-level call
        // starts with empty stacks.
        call_depth = 0;
        locals_used = 0;
    }

    if (number < 0) {
        const int n = (int)(0u - (uint32_t)number);
        if (n < 0 || n >= BuiltinCount)
            PR_ProgramError("Bad builtin call number '%d'", n);
        RunBuiltin(n);
        return;
    }
    if (!pr_header || number == 0 || number >= pr_header->functions_count) {
        if (pr_engine_globals && pr_engine_globals->this_entity) {
            if (Edict* ed = ED_TryRef(pr_engine_globals->this_entity))
                ED_Show(ed);
        }
        Host_Error("PR_ExecuteProgram: NULL function");
    }
    ProgramFunction* f = &pr_functions[number];
    if (f->entry_statement < 0) {
        // A builtin's own record, given by number (a think of a builtin function).
        const int n = (int)(0u - (uint32_t)f->entry_statement);
        if (n < 0 || n >= BuiltinCount)
            PR_ProgramError("Bad builtin call number '%d'", n);
        RunBuiltin(n);
        return;
    }
    PR_Run(f);
}

// ---------------------------------------------------------------------------------------
// Errors and listings

void PR_ProgramError(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    if (pr_header && current_statement >= 0 && current_statement <= pr_header->statements_count)
        PR_ShowStatement(&pr_statements[current_statement]);
    PR_ShowCallStack();
    Con_Message("%s\n", text);
    call_depth = 0;
    locals_used = 0;
    Host_Error("Program error");
}

// Text of an operand: "word(name)value" or, without the value, "word(name)"; padded to 20
// characters and followed by one blank.
static int OperandText(char* out, int word, bool with_value)
{
    char text[128];
    const ProgramDef* def = word >= 0 ? PR_GlobalDefAt(word) : nullptr;
    const char* name = def ? PR_TryString(def->name_offset) : nullptr;
    if (!def || !name)
        snprintf(text, sizeof text, "%i(?]", word);
    else if (with_value)
        snprintf(text, sizeof text, "%i(%s)%s", word, name, PR_ValueForPrint(def->def_type, &pr_globals[word]));
    else
        snprintf(text, sizeof text, "%i(%s)", word, name);
    return sprintf(out, "%-20s ", text);
}

void PR_ShowStatement(const ProgramStatement* st)
{
    char line[1024];
    int n = 0;
    if (st->opcode < OP_COUNT) {
        const char* name = pr_opnames[st->opcode];
        n += sprintf(line + n, "%s ", name);
        for (int pad = (int)strlen(name); pad < 10; pad++)
            line[n++] = ' ';
    }
    if (st->opcode == OP_IF || st->opcode == OP_IFNOT) {
        char text[160];
        OperandText(text, st->operand_a, true);
        n += sprintf(line + n, "%sbranch %i", text, st->operand_b);
    } else if (st->opcode == OP_GOTO) {
        n += sprintf(line + n, "branch %i", st->operand_a);
    } else if (st->opcode >= OP_STORE_F && st->opcode <= OP_STORE_FNC) {
        n += OperandText(line + n, st->operand_a, true);
        n += OperandText(line + n, st->operand_b, false);
    } else {
        if (st->operand_a)
            n += OperandText(line + n, st->operand_a, true);
        if (st->operand_b)
            n += OperandText(line + n, st->operand_b, true);
        if (st->operand_c)
            n += OperandText(line + n, st->operand_c, false);
    }
    line[n++] = '\n';
    line[n] = 0;
    Con_Message("%s", line);
}

static const char* FunctionText(int32_t offset)
{
    const char* text = PR_TryString(offset);
    return text ? text : "?";
}

void PR_ShowCallStack()
{
    if (call_depth == 0) {
        Con_Message("<NO STACK>\n");
        return;
    }
    call_stack[call_depth].function = current_function;
    for (int i = call_depth; i >= 0; i--) {
        const ProgramFunction* f = call_stack[i].function;
        if (!f)
            Con_Message("<NULL FUNCTION>\n");
        else
            Con_Message("%12s : %s\n", FunctionText(f->file_offset), FunctionText(f->name_offset));
    }
}

// Lists the ten busiest functions of the current set and clears every tally.
void PR_Profile_f()
{
    if (!pr_header)
        return;
    for (int listed = 0;; listed++) {
        ProgramFunction* best = nullptr;
        for (int i = 0; i < pr_header->functions_count; i++) {
            ProgramFunction* f = &pr_functions[i];
            if (f->statement_tally > 0 && (!best || f->statement_tally > best->statement_tally))
                best = f;
        }
        if (!best)
            return;
        if (listed < 10)
            Con_Message("%7i %s\n", best->statement_tally, FunctionText(best->name_offset));
        best->statement_tally = 0;
    }
}
