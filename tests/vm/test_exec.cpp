// The interpreter: opcodes, calls and their limits, the statement budget, STATE, program
// errors and the checks of run-time values, listings and the profile.
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "core/cvar.h"
#include "vm_fixture.h"

using kit::Bytes;
using kit::Type;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

int32_t Bits(float f)
{
    int32_t i;
    memcpy(&i, &f, 4);
    return i;
}

// The cvar system stands in for the real one once it is built; until then the tests that
// set cvars are skipped.
bool SetCvar(CvarRecord* record, const char* value)
{
    Cvar_RegisterVariable(record);
    Cvar_Set(record->name, value);
    return Cvar_GetValue(record->name) == COM_Atof(value) && Cvar_Find(record->name);
}

}  // namespace

class ExecTest : public VmTest {
protected:
    // One statement of op on words x, y into r (vectors: three words each).
    float Op2(int op, float a, float b)
    {
        kit::ProgramBuilder p;
        int x = p.GlobalFloat("x", a), y = p.GlobalFloat("y", b), r = p.GlobalFloat("r", 12345);
        auto t = p.Function("t");
        t.Op(op, x, y, r);
        t.Done();
        Load(p.Build());
        Run("t");
        return F(r);
    }
    float OpS(int op, const char* a, const char* b)
    {
        kit::ProgramBuilder p;
        int x = p.GlobalString("x", a), y = p.GlobalString("y", b), r = p.GlobalFloat("r", 12345);
        auto t = p.Function("t");
        t.Op(op, x, y, r);
        t.Done();
        Load(p.Build());
        Run("t");
        return F(r);
    }
};

TEST_F(ExecTest, FloatAndStringOpcodes)
{
    struct Case {
        const char* name;
        int op;
        float a, b, expected;
    };
    const Case cases[] = {
        {"mul", kit::OP_MUL_F, 3, 4, 12},
        {"div by zero", kit::OP_DIV, 1, 0, INFINITY},
        {"add", kit::OP_ADD_F, 0.1f, 0.2f, 0.1f + 0.2f},
        {"sub", kit::OP_SUB_F, 1, 0.25f, 0.75f},
        {"eq nan", kit::OP_EQ_F, kNaN, kNaN, 0},
        {"eq", kit::OP_EQ_F, 2, 2, 1},
        {"ne nan", kit::OP_NE_F, kNaN, kNaN, 1},
        {"ne zeros", kit::OP_NE_F, 0.0f, -0.0f, 0},
        {"le", kit::OP_LE, 2, 2, 1},
        {"ge", kit::OP_GE, 2, 2, 1},
        {"ge nan", kit::OP_GE, kNaN, 1, 0},
        {"le nan", kit::OP_LE, 1, kNaN, 0},
        {"lt", kit::OP_LT, 1, 2, 1},
        {"gt nan", kit::OP_GT, kNaN, kNaN, 0},
        {"and nan", kit::OP_AND, kNaN, 1, 1},
        {"and zero", kit::OP_AND, 1, -0.0f, 0},
        {"or", kit::OP_OR, 0, 3, 1},
        {"or zeros", kit::OP_OR, 0, -0.0f, 0},
        {"bitand", kit::OP_BITAND, 7.9f, 3.2f, 3},
        {"bitor", kit::OP_BITOR, -1.5f, 2, -1},
        {"bitand nan", kit::OP_BITAND, kNaN, 7, 0},
        {"bitor huge", kit::OP_BITOR, 3e9f, 0, 2147483647.0f},
        {"bitand huge negative", kit::OP_BITAND, -3e9f, -1, -2147483648.0f},
        {"bitor flags", kit::OP_BITOR, 16777216, 1, 16777216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bits(Op2(c.op, c.a, c.b)), Bits(c.expected));
    }

    struct SCase {
        int op;
        const char *a, *b;
        float expected;
    };
    const SCase strings[] = {
        {kit::OP_NE_S, "abc", "abd", -1}, {kit::OP_NE_S, "abd", "abc", 1},
        {kit::OP_NE_S, "abc", "abc", 0},  {kit::OP_NE_S, "a\xE9", "az", 1},
        {kit::OP_EQ_S, "abc", "abc", 1},  {kit::OP_EQ_S, "abc", "ab", 0},
    };
    for (const SCase& c : strings) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(OpS(c.op, c.a, c.b), c.expected);
    }
}

TEST_F(ExecTest, NotIfAndEntityOpcodes)
{
    kit::ProgramBuilder p;
    int zero = p.GlobalFloat("negzero", -0.0f), nan = p.GlobalFloat("nan", kNaN);
    int r = p.Global("r", Type::Vector);
    int empty = p.GlobalString("empty", ""), text = p.GlobalString("text", "a");
    int nulls = p.Global("nulls", Type::String);
    int e1 = p.Global("e1", Type::Entity), e2 = p.Global("e2", Type::Entity);
    int v = p.GlobalVector("v", 0, -0.0f, 0), w = p.GlobalVector("w", 0, 1, 0);
    auto t = p.Function("t");
    t.Op(kit::OP_NOT_F, zero, 0, r);
    t.Op(kit::OP_NOT_F, nan, 0, r + 1);
    t.Op(kit::OP_NOT_V, v, 0, r + 2);
    t.Done();
    auto t2 = p.Function("t2");
    t2.Op(kit::OP_NOT_S, nulls, 0, r);
    t2.Op(kit::OP_NOT_S, empty, 0, r + 1);
    t2.Op(kit::OP_NOT_S, text, 0, r + 2);
    t2.Done();
    auto t3 = p.Function("t3");
    t3.Op(kit::OP_NOT_V, w, 0, r);
    t3.Op(kit::OP_EQ_E, e1, e2, r + 1);
    t3.Op(kit::OP_NE_FNC, e1, e2, r + 2);
    t3.Done();
    // IF on -0.0 jumps (its word is non-zero); IFNOT on it does not.
    auto t4 = p.Function("t4");
    t4.Op(kit::OP_STORE_F, p.Float(0), r);
    t4.Jump(kit::OP_IF, zero, "taken");
    t4.Op(kit::OP_STORE_F, p.Float(5), r);
    t4.Label("taken");
    t4.Jump(kit::OP_IFNOT, zero, "skip");
    t4.Op(kit::OP_ADD_F, r, p.Float(1), r);
    t4.Label("skip");
    t4.Done();
    Load(p.Build());

    Run("t");
    EXPECT_EQ(F(r), 1);
    EXPECT_EQ(F(r + 1), 0);
    EXPECT_EQ(F(r + 2), 1);
    Run("t2");
    EXPECT_EQ(F(r), 1);
    EXPECT_EQ(F(r + 1), 1);
    EXPECT_EQ(F(r + 2), 0);
    SetI(e1, 4 * server_edict_size);
    SetI(e2, 4 * server_edict_size);
    Run("t3");
    EXPECT_EQ(F(r), 0);
    EXPECT_EQ(F(r + 1), 1);
    EXPECT_EQ(F(r + 2), 0);
    Run("t4");
    EXPECT_EQ(F(r), 1);
}

// A comparison and a branch after it: the comparison's word is written, and the branch goes
// by that word when it tests it, by its own word when it tests another; each counts as one
// statement.
TEST_F(ExecTest, ComparisonThenBranch)
{
    struct Case {
        const char* name;
        int compare, branch;
        float a, b;
        bool tests_result;  // the branch tests the comparison's word, else the word "other"
        float other;
        float result;       // the comparison's word afterwards
        bool jumps;
    };
    const Case cases[] = {
        {"lt true, if", kit::OP_LT, kit::OP_IF, 1, 2, true, 0, 1, true},
        {"lt false, if", kit::OP_LT, kit::OP_IF, 2, 1, true, 0, 0, false},
        {"lt true, ifnot", kit::OP_LT, kit::OP_IFNOT, 1, 2, true, 0, 1, false},
        {"lt false, ifnot", kit::OP_LT, kit::OP_IFNOT, 2, 1, true, 0, 0, true},
        {"gt nan, ifnot", kit::OP_GT, kit::OP_IFNOT, kNaN, 1, true, 0, 0, true},
        {"le equal, if", kit::OP_LE, kit::OP_IF, 2, 2, true, 0, 1, true},
        {"ge nan, if", kit::OP_GE, kit::OP_IF, kNaN, kNaN, true, 0, 0, false},
        {"eq zeros, if", kit::OP_EQ_F, kit::OP_IF, 0.0f, -0.0f, true, 0, 1, true},
        {"ne nan, if", kit::OP_NE_F, kit::OP_IF, kNaN, kNaN, true, 0, 1, true},
        {"eq words, ifnot", kit::OP_EQ_E, kit::OP_IFNOT, 0.0f, -0.0f, true, 0, 0, true},
        {"ne words, if", kit::OP_NE_E, kit::OP_IF, 0.0f, -0.0f, true, 0, 1, true},
        {"eq fnc, if", kit::OP_EQ_FNC, kit::OP_IF, 3, 3, true, 0, 1, true},
        {"ne fnc, ifnot", kit::OP_NE_FNC, kit::OP_IFNOT, 3, 3, true, 0, 0, true},
        {"lt true, if on -0.0", kit::OP_LT, kit::OP_IF, 1, 2, false, -0.0f, 1, true},
        {"lt true, if on 0", kit::OP_LT, kit::OP_IF, 1, 2, false, 0.0f, 1, false},
        {"lt false, ifnot on 5", kit::OP_LT, kit::OP_IFNOT, 2, 1, false, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ProgramBuilder p;
        int x = p.GlobalFloat("x", c.a), y = p.GlobalFloat("y", c.b), r = p.GlobalFloat("r", 12345);
        int other = p.GlobalFloat("other", c.other), path = p.GlobalFloat("path", 0);
        auto t = p.Function("t");
        t.Op(c.compare, x, y, r);
        t.Jump(c.branch, c.tests_result ? r : other, "jumped");
        t.Op(kit::OP_STORE_F, p.Float(1), path);
        t.Done();
        t.Label("jumped");
        t.Op(kit::OP_STORE_F, p.Float(2), path);
        t.Done();
        Load(p.Build());
        Run("t");
        EXPECT_EQ(Bits(F(r)), Bits(c.result));
        EXPECT_EQ(F(path), c.jumps ? 2 : 1);
        EXPECT_EQ(PR_FunctionByName("t")->statement_tally, 4);
    }
}

// A loop of a comparison and a branch back stops with the budget on the branch: 9,999,999
// statements ran, the last of them a comparison.
TEST_F(ExecTest, RunawayLoopOfComparisonAndBranch)
{
    kit::ProgramBuilder p;
    int x = p.GlobalFloat("x", 1), t = p.GlobalFloat("t", 0);
    auto f = p.Function("loop");
    f.Label("top");
    f.Op(kit::OP_LT, x, p.Float(2), t);
    f.Jump(kit::OP_IF, t, "top");
    f.Done();
    Load(p.Build());

    ConsoleCapture c;
    EXPECT_HOST_ERROR(Run("loop"), "Program error");
    const std::string listing = c.Text();
    EXPECT_EQ(listing.rfind("IF ", 0), 0u) << listing;
    EXPECT_NE(listing.find("runaway loop error\n"), std::string::npos) << listing;
    EXPECT_EQ(PR_FunctionByName("loop")->statement_tally, 9999999);
}

TEST_F(ExecTest, VectorOpcodesAndReturnCopies)
{
    kit::ProgramBuilder p;
    int a = p.GlobalVector("a", 1, 2, 3), b = p.GlobalVector("b", 4, 5, 6);
    int big = p.GlobalVector("big", 1e8f, 1, -1e8f), ones = p.GlobalVector("ones", 1, 1, 1);
    int s = p.GlobalFloat("s", 2);
    int out = p.Global("out", Type::Vector), dot = p.GlobalFloat("dot", 0), dot2 = p.GlobalFloat("dot2", 0);
    int eq = p.GlobalFloat("eq", 0), ne = p.GlobalFloat("ne", 0);
    auto t = p.Function("t");
    t.Op(kit::OP_MUL_V, a, b, dot);
    t.Op(kit::OP_MUL_V, big, ones, dot2);  // summed in order: (1e8 + 1) - 1e8 = 0 in floats
    t.Op(kit::OP_ADD_V, a, b, out);
    t.Op(kit::OP_SUB_V, out, a, out);
    t.Op(kit::OP_MUL_VF, out, s, out);
    t.Op(kit::OP_MUL_FV, s, out, out);
    t.Op(kit::OP_EQ_V, a, a, eq);
    t.Op(kit::OP_NE_V, a, b, ne);
    t.Done();
    // DONE 0 copies word 0 three times; RETURN a copies in order, each copy seeing the last.
    auto d = p.Function("d");
    d.Done();
    auto rt = p.Function("rt");
    rt.Return(2);
    Load(p.Build());

    Run("t");
    EXPECT_EQ(F(dot), 32);
    EXPECT_EQ(F(dot2), 0);
    EXPECT_EQ(F(out), 16);
    EXPECT_EQ(F(out + 1), 20);
    EXPECT_EQ(F(out + 2), 24);
    EXPECT_EQ(F(eq), 1);
    EXPECT_EQ(F(ne), 1);

    SetI(0, 77);
    Run("d");
    EXPECT_EQ(I(1), 77);
    EXPECT_EQ(I(2), 77);
    EXPECT_EQ(I(3), 77);
    for (int wd = 1; wd <= 4; wd++)
        SetI(wd, 10 * wd);
    Run("rt");
    EXPECT_EQ(I(1), 20);
    EXPECT_EQ(I(2), 30);
    EXPECT_EQ(I(3), 40);
}

// STORE_V copies word by word in order: onto itself nothing changes, one or two words up
// each word copied is read again, one word down the copy shifts; apart, the vector moves.
TEST_F(ExecTest, VectorStoresCopyWordByWordWhereTheyOverlap)
{
    struct Case {
        int shift;
        int32_t want[5];
    } cases[] = {
        {0, {10, 20, 30, 40, 50}},  {1, {10, 10, 10, 10, 50}}, {2, {10, 20, 10, 20, 10}},
        {-1, {20, 30, 30, 40, 50}}, {3, {10, 20, 30, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        kit::ProgramBuilder p;
        const int base = p.GlobalVector("w0", 0, 0, 0);
        p.GlobalVector("w3", 0, 0, 0);
        p.GlobalVector("w6", 0, 0, 0);
        const int from = base + 1;
        auto f = p.Function("f");
        f.Op(kit::OP_STORE_V, from, from + c.shift);
        f.Done();
        Load(p.Build());
        for (int i = 0; i < 5; i++)
            SetI(from + i, 10 * (i + 1));
        Run("f");
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(I(from + i), c.want[i]) << i;
    }
}

TEST_F(ExecTest, FieldsPointersAndWorldAssignment)
{
    kit::ProgramBuilder p;
    int e = p.Global("e", Type::Entity), ptr = p.Global("ptr", Type::Pointer);
    int hp = p.FieldOf("health_value"), org = p.FieldOf("position");
    int got = p.GlobalFloat("got", 0), gv = p.Global("gv", Type::Vector);
    auto t = p.Function("t");
    t.Op(kit::OP_ADDRESS, e, hp, ptr);
    t.Op(kit::OP_STOREP_F, p.Float(75), ptr);
    t.Op(kit::OP_ADDRESS, e, org, ptr);
    t.Op(kit::OP_STOREP_V, p.Vector(1, 2, 3), ptr);
    t.Op(kit::OP_INDIRECT_F, e, hp, got);
    t.Op(kit::OP_INDIRECT_V, e, org, gv);
    t.Done();
    Load(p.Build());

    Edict* ed = EDICT_NUM(3);
    SetI(e, ED_Ref(ed));
    Run("t");
    EXPECT_EQ(ED_Vars(ed)->health_value, 75);
    EXPECT_EQ(ED_Vars(ed)->position[2], 3);
    EXPECT_EQ(F(got), 75);
    EXPECT_EQ(F(gv + 1), 2);
    EXPECT_EQ(I(ptr), ED_Ref(ed) + ED_ENGINE_SIZE + 4 * 10);

    // The world's fields can be assigned only while the map is being spawned.
    SetI(e, 0);
    EXPECT_PROGRAM_ERROR(Run("t"), "assignment to world entity");
    server_state.load_state = 0;
    Run("t");
    EXPECT_EQ(ED_Vars(server_state.edicts)->health_value, 75);
}

TEST_F(ExecTest, RecursionRestoresLocalsAndParameters)
{
    kit::ProgramBuilder p;
    // sum(n) = n + sum(n - 1), keeping n in a local across the call.
    auto f = p.Function("sum", {{"n", Type::Float}}, {{"keep", Type::Float}, {"t", Type::Float}});
    int n = f.Param(0), keep = f.Local(0), t = f.Local(1);
    f.Op(kit::OP_STORE_F, n, keep);
    f.Op(kit::OP_LT, n, p.Float(1), t);
    f.Jump(kit::OP_IFNOT, t, "more");
    f.Return(p.Float(0));
    f.Label("more");
    f.Op(kit::OP_SUB_F, n, p.Float(1), t);
    f.Call(f.Global(), {t});
    f.Op(kit::OP_ADD_F, kit::G_RETURN_VALUE, keep, t);
    f.Return(t);
    int result = p.GlobalFloat("result", 0);
    auto top = p.Function("top");
    top.Call(f.Global(), {p.Float(5)});
    top.Op(kit::OP_STORE_F, kit::G_RETURN_VALUE, result);
    top.Done();
    Load(p.Build());

    SetF(keep, 99);
    Run("top");
    EXPECT_EQ(F(result), 15);
    EXPECT_EQ(F(keep), 99);  // the top-level call's locals are restored too
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(locals_used, 0);
}

TEST_F(ExecTest, ThirtyOneFramesRunTheThirtySecondFails)
{
    kit::ProgramBuilder p;
    auto f = p.Function("deep", {{"n", Type::Float}}, {{"t", Type::Float}});
    f.Op(kit::OP_LT, f.Param(0), p.Float(1), f.Local(0));
    f.Jump(kit::OP_IFNOT, f.Local(0), "more");
    f.Done();
    f.Label("more");
    f.Op(kit::OP_SUB_F, f.Param(0), p.Float(1), f.Local(0));
    f.Call(f.Global(), {f.Local(0)});
    f.Done();
    Load(p.Build());

    SetF(kit::G_PARAM(0), 30);  // the top frame and 30 nested ones
    Run("deep");
    SetF(kit::G_PARAM(0), 31);
    EXPECT_PROGRAM_ERROR(Run("deep"), "stack overflow");
    EXPECT_EQ(call_depth, 0);

    // 2048 words of locals: a function whose locals do not fit fails on entry.
    kit::ProgramBuilder q;
    std::vector<kit::Var> locals(1100, kit::Var{"", Type::Float});
    auto big = q.Function("big", {{"n", Type::Float}}, locals);
    big.Op(kit::OP_LT, big.Param(0), q.Float(1), big.Local(0));
    big.Jump(kit::OP_IF, big.Local(0), "end");
    big.Call(big.Global(), {q.Float(0)});
    big.Label("end");
    big.Done();
    Load(q.Build());
    SetF(kit::G_PARAM(0), 1);
    EXPECT_PROGRAM_ERROR(Run("big"), "PR_ExecuteProgram: locals stack overflow\n");
}

TEST_F(ExecTest, RunawayLoopStopsAfterTheBudget)
{
    kit::ProgramBuilder p;
    int counter = p.GlobalFloat("counter", 0);
    auto f = p.Function("loop");
    f.Label("top");
    f.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
    f.Goto("top");
    Load(p.Build());

    EXPECT_PROGRAM_ERROR(Run("loop"), "runaway loop error");
    // 9,999,999 statements ran: 5,000,000 additions and 4,999,999 jumps.
    EXPECT_EQ(F(counter), 5000000);
    EXPECT_EQ(PR_FunctionByName("loop")->statement_tally, 9999999);
}

// The budget runs out on the very statement it would run out on were every statement charged
// on its own, wherever that falls: inside a long straight stretch, on a branch inside one,
// on the first statement after a branch or a jump, on a jump target reached by falling
// into it, and after a return. 9,999,999 statements run in each; the listing shows the one
// the budget ran out on.
TEST_F(ExecTest, RunawayTripsOnTheSameStatementWhereverItFalls)
{
    struct Case {
        const char* name;
        // Writes function "loop" (and any other) on counters c0..c5 and a zero word.
        std::function<void(kit::ProgramBuilder&, const int*, int)> build;
        std::vector<float> counters;  // c0.. after the error
        const char* listed;           // start of the listing: the statement not run
        int loop_tally;
    };
    auto adds = [](kit::ProgramBuilder::Func& f, kit::ProgramBuilder& p, const int* c, int from, int to) {
        for (int k = from; k < to; k++)
            f.Op(kit::OP_ADD_F, c[k], p.Float(1), c[k]);
    };
    const Case cases[] = {
        // 7 a turn: 1428571 turns, then c0 and c1.
        {"six additions and a jump back",
         [&](kit::ProgramBuilder& p, const int* c, int) {
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 6);
             f.Goto("top");
         },
         {1428572, 1428572, 1428571, 1428571, 1428571, 1428571}, "ADD_F      ", 9999999},
        // 9 a turn, 1111111 whole turns: the jump's target is not run.
        {"eight additions, out on the first",
         [&](kit::ProgramBuilder& p, const int* c, int) {
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 6);
             adds(f, p, c, 0, 2);
             f.Goto("top");
         },
         {2222222, 2222222, 1111111, 1111111, 1111111, 1111111}, "ADD_F      ", 9999999},
        // 5 a turn: 1999999 turns, then the four additions; the jump is not run.
        {"out on the jump",
         [&](kit::ProgramBuilder& p, const int* c, int) {
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 4);
             f.Goto("top");
         },
         {2000000, 2000000, 2000000, 2000000, 0, 0}, "GOTO       ", 9999999},
        // 6 a turn: 1666666 turns, then c0, c1 and the branch; out on the statement after it.
        {"a branch not taken, out after it",
         [&](kit::ProgramBuilder& p, const int* c, int zero) {
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 2);
             f.Jump(kit::OP_IF, zero, "top");
             adds(f, p, c, 2, 4);
             f.Goto("top");
         },
         {1666667, 1666667, 1666666, 1666666, 0, 0}, "ADD_F      ", 9999999},
        // 6 a turn: 1666666 turns, then c0, c1, c2; out on the branch.
        {"a branch not taken, out on it",
         [&](kit::ProgramBuilder& p, const int* c, int zero) {
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 3);
             f.Jump(kit::OP_IFNOT, c[0], "top");
             adds(f, p, c, 3, 4);
             f.Goto("top");
             (void)zero;
         },
         {1666667, 1666667, 1666667, 1666666, 0, 0}, "IFNOT      ", 9999999},
        // c0 once, falling into the jump target; then 5 a turn: 1999999 turns, c1 to c3.
        {"a jump into the middle of a stretch",
         [&](kit::ProgramBuilder& p, const int* c, int) {
             auto f = p.Function("loop");
             adds(f, p, c, 0, 1);
             f.Label("middle");
             adds(f, p, c, 1, 5);
             f.Goto("middle");
         },
         {1, 2000000, 2000000, 2000000, 1999999, 0}, "ADD_F      ", 9999999},
        // 5 a turn (c0, the call, c1 and the return in "step", the jump): 1999999 turns, then
        // all but the jump.
        {"a call inside the loop",
         [&](kit::ProgramBuilder& p, const int* c, int) {
             auto step = p.Function("step");
             adds(step, p, c, 1, 2);
             step.Done();
             auto f = p.Function("loop");
             f.Label("top");
             adds(f, p, c, 0, 1);
             f.Call(step.Global());
             f.Goto("top");
         },
         {2000000, 2000000, 0, 0, 0, 0}, "GOTO       ", 5999999},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kit::ProgramBuilder p;
        int c[6];
        for (int i = 0; i < 6; i++)
            c[i] = p.GlobalFloat(("c" + std::to_string(i)).c_str(), 0);
        const int zero = p.GlobalFloat("zero", 0);
        k.build(p, c, zero);
        Load(p.Build());

        ConsoleCapture capture;
        EXPECT_HOST_ERROR(Run("loop"), "Program error");
        const std::string listing = capture.Text();
        EXPECT_EQ(listing.rfind(k.listed, 0), 0u) << listing;
        EXPECT_NE(listing.find("runaway loop error\n"), std::string::npos) << listing;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(F(c[i]), k.counters[i]) << "c" << i;
        EXPECT_EQ(PR_FunctionByName("loop")->statement_tally, k.loop_tally);
    }
}

// A statement that fails inside a straight stretch leaves the tally with the statements run
// up to it, itself included, and none after it.
TEST_F(ExecTest, ErrorInsideAStretchLeavesTheTallyAtIt)
{
    kit::ProgramBuilder p;
    int c = p.GlobalFloat("c", 0), bad = p.GlobalFloat("bad", 1e9f), r = p.GlobalFloat("r", 0);
    auto f = p.Function("t");
    f.Op(kit::OP_ADD_F, c, p.Float(1), c);
    f.Op(kit::OP_ADD_F, c, p.Float(1), c);
    f.Op(kit::OP_EQ_S, bad, bad, r);
    f.Op(kit::OP_ADD_F, c, p.Float(1), c);
    f.Op(kit::OP_ADD_F, c, p.Float(1), c);
    f.Done();
    Load(p.Build());

    EXPECT_PROGRAM_ERROR(Run("t"), "PR_ExecuteProgram: bad string offset 1315859240");
    EXPECT_EQ(F(c), 2);
    EXPECT_EQ(PR_FunctionByName("t")->statement_tally, 3);
}

TEST_F(ExecTest, RunawayEscapeReturnsWithModPrydon)
{
    static CvarRecord prydon = CVAR("mod_prydon", "0", 0, 0);
    if (!SetCvar(&prydon, "1"))
        GTEST_SKIP() << "console variables are not built yet";
    kit::ProgramBuilder p;
    int counter = p.GlobalFloat("counter", 0), after = p.GlobalFloat("after", 0);
    auto inner = p.Function("inner", {}, {{"keep", Type::Float}});
    inner.Op(kit::OP_STORE_F, p.Float(3), inner.Local(0));
    inner.Label("top");
    inner.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
    inner.Goto("top");
    auto outer = p.Function("outer");
    outer.Call(inner.Global());
    outer.Op(kit::OP_STORE_F, p.Float(1), after);
    outer.Done();
    Load(p.Build());

    SetF(inner.Local(0), 42);
    ConsoleCapture c;
    Run("outer");
    EXPECT_EQ(c.Text(), "RUNAWAY ESCAPING!!\n");
    EXPECT_EQ(F(after), 0);  // the whole call ends
    EXPECT_EQ(F(inner.Local(0)), 42);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(locals_used, 0);
}

TEST_F(ExecTest, StateSetsThinkFrameAndTime)
{
    kit::ProgramBuilder p;
    auto think = p.Function("think2");
    think.Done();
    auto f = p.Function("anim");
    f.Op(kit::OP_STATE, p.Float(7), think.Global());
    f.Done();
    Load(p.Build());

    Edict* ed = EDICT_NUM(5);
    pr_engine_globals->this_entity = ED_Ref(ed);
    pr_engine_globals->game_time = 10.3f;
    Run("anim");
    EXPECT_EQ(ED_Vars(ed)->anim_frame, 7);
    EXPECT_EQ(ED_Vars(ed)->think, think.Index());
    EXPECT_EQ(Bits(ED_Vars(ed)->think_time), Bits(10.3f + 0.1f));

    if (!SetCvar(&mod_turbo, "1"))
        GTEST_SKIP() << "console variables are not built yet";
    Run("anim");
    EXPECT_EQ(Bits(ED_Vars(ed)->think_time), Bits(10.3f + 0.05f));
    Cvar_Set("mod_turbo", "2");
    Run("anim");
    EXPECT_EQ(Bits(ED_Vars(ed)->think_time), Bits(10.3f + 0.0001f));
}

TEST_F(ExecTest, CallErrorsAndRunTimeChecks)
{
    kit::ProgramBuilder p;
    int fnum = p.Global("fnum", Type::Function);
    int e = p.Global("e", Type::Entity), fld = p.Global("fld", Type::Field), ptr = p.Global("ptr", Type::Pointer);
    int str = p.Global("str", Type::String), r = p.GlobalFloat("r", 0);
    int far = p.Builtin("far", 440);
    int stub = p.Builtin("stub", 5);
    auto call = p.Function("call");
    call.Call(fnum);
    call.Done();
    p.Function("callfar").Call(far);
    p.Function("callstub").Call(stub);
    p.Function("badop").Op(66);
    p.Function("indirect").Op(kit::OP_INDIRECT_F, e, fld, r);
    p.Function("address").Op(kit::OP_ADDRESS, e, fld, ptr);
    p.Function("storep").Op(kit::OP_STOREP_V, r, ptr);
    p.Function("string").Op(kit::OP_EQ_S, str, str, r);
    p.Function("state").Op(kit::OP_STATE, r, r);
    Bytes b = p.Build();
    Load(b);
    const int functions = pr_header->functions_count;
    const int esize = server_edict_size;

    struct Case {
        const char* function;
        std::function<void()> setup;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"call", [&] { SetI(fnum, 0); }, "NULL function at OP_CALL"},
        {"call", [&] { SetI(fnum, functions); },
         "PR_ExecuteProgram: bad function number " + std::to_string(functions) + " at OP_CALL"},
        {"call", [&] { SetI(fnum, -440); }, "Bad builtin call number as '440'"},
        {"call", [&] { SetI(fnum, INT_MIN); }, "Bad builtin call number as '-2147483648'"},
        {"call", [&] { SetI(fnum, -300); }, "unimplemented builtin"},
        {"callfar", [] {}, "Bad builtin call number as '440'"},
        {"callstub", [] {}, "unimplemented builtin"},
        {"badop", [] {}, "Bad opcode 66"},
        {"indirect", [&] { SetI(e, MAX_EDICTS * esize); SetI(fld, 0); },
         "PR_ExecuteProgram: entity " + std::to_string(MAX_EDICTS * esize) + " has no field 0"},
        {"indirect", [&] { SetI(e, -esize); SetI(fld, 0); },
         "PR_ExecuteProgram: entity " + std::to_string(-esize) + " has no field 0"},
        {"indirect", [&] { SetI(e, esize); SetI(fld, 113); },
         "PR_ExecuteProgram: entity " + std::to_string(esize) + " has no field 113"},
        {"indirect", [&] { SetI(e, esize); SetI(fld, -150); },
         "PR_ExecuteProgram: entity " + std::to_string(esize) + " has no field -150"},
        {"address", [&] { SetI(e, 2); SetI(fld, 1); },
         "PR_ExecuteProgram: entity 2 has no field 1"},
        {"storep", [&] { SetI(ptr, esize + 4); }, "PR_ExecuteProgram: bad pointer " + std::to_string(esize + 4)},
        {"storep", [&] { SetI(ptr, esize + ED_ENGINE_SIZE + 4 * 111); },
         "PR_ExecuteProgram: bad pointer " + std::to_string(esize + ED_ENGINE_SIZE + 4 * 111)},
        {"storep", [&] { SetI(ptr, esize + ED_ENGINE_SIZE + 1); },
         "PR_ExecuteProgram: bad pointer " + std::to_string(esize + ED_ENGINE_SIZE + 1)},
        {"string", [&] { SetI(str, INT_MAX); }, "PR_ExecuteProgram: bad string offset 2147483647"},
        {"state", [&] { pr_engine_globals->this_entity = esize + 4; },
         "PR_ExecuteProgram: STATE on bad entity " + std::to_string(esize + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.setup();
        EXPECT_PROGRAM_ERROR(Run(c.function), c.message);
        EXPECT_EQ(call_depth, 0);
    }

    // Direct calls by number.
    EXPECT_HOST_ERROR(PR_ExecuteProgram(0), "PR_ExecuteProgram: NULL function");
    EXPECT_HOST_ERROR(PR_ExecuteProgram(functions), "PR_ExecuteProgram: NULL function");
    EXPECT_PROGRAM_ERROR(PR_ExecuteProgram(-440), "Bad builtin call number '440'");
    EXPECT_PROGRAM_ERROR(PR_ExecuteProgram(-300), "unimplemented builtin");
    // Before the null-function error the culprit is shown.
    pr_engine_globals->this_entity = ED_Ref(EDICT_NUM(1));
    ConsoleCapture c;
    EXPECT_HOST_ERROR(PR_ExecuteProgram(0), "PR_ExecuteProgram: NULL function");
    EXPECT_NE(c.Text().find("\nEDICT 1:\n"), std::string::npos);
}

// A statement whose opcode no statement has is refused when it is reached, by the number the
// file gave it, whatever that number (the dispatch masks nothing into a known opcode); the
// program loads, and what runs before it runs.
TEST_F(ExecTest, UnknownOpcodesAreRefusedByTheirOwnNumbers)
{
    const int opcodes[] = {66, 67, 127, 128, 129, 194, 1000, 65535};
    kit::ProgramBuilder p;
    int counter = p.GlobalFloat("counter", 0);
    for (int opcode : opcodes) {
        auto f = p.Function("op" + std::to_string(opcode));
        f.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
        f.Op(opcode);
        f.Done();
    }
    auto fine = p.Function("fine");
    fine.Op(kit::OP_ADD_F, counter, p.Float(10), counter);
    fine.Done();
    Load(p.Build());
    Run("fine");
    EXPECT_EQ(F(counter), 10);
    for (int opcode : opcodes) {
        SCOPED_TRACE(opcode);
        EXPECT_PROGRAM_ERROR(Run(("op" + std::to_string(opcode)).c_str()), "Bad opcode " + std::to_string(opcode));
    }
    EXPECT_EQ(F(counter), 10 + static_cast<int>(std::size(opcodes)));
}

// Host_Error inside a builtin abandons the frames; the next call still runs from an empty
// stack, however often it happens.
TEST_F(ExecTest, AbortInsideBuiltinLeavesNoFrames)
{
    UseBuiltin(200, [] { Host_Error("boom"); });
    kit::ProgramBuilder p;
    int boom = p.Builtin("boom", 200);
    int r = p.GlobalFloat("r", 0);
    auto inner = p.Function("inner", {}, {{"t", Type::Float}});
    inner.Call(boom);
    inner.Done();
    auto outer = p.Function("outer", {}, {{"t", Type::Float}});
    outer.Call(inner.Global());
    outer.Done();
    auto fine = p.Function("fine");
    fine.Op(kit::OP_ADD_F, r, p.Float(1), r);
    fine.Done();
    Load(p.Build());

    for (int i = 0; i < 40; i++)
        EXPECT_HOST_ERROR(Run("outer"), "boom");
    Run("fine");
    EXPECT_EQ(F(r), 1);
    EXPECT_EQ(call_depth, 0);
}

namespace {
int nested_result;
}

// A builtin may run game logic again: that call has its own exit depth and budget.
TEST_F(ExecTest, NestedCallsFromBuiltins)
{
    UseBuiltin(201, [] {
        ProgramFunction* f = PR_FunctionByName("inner");
        PR_ExecuteProgram(PR_FunctionNumber(f));
        nested_result = (int)pr_globals[OFS_RETURN].f;
    });
    kit::ProgramBuilder p;
    int again = p.Builtin("again", 201, {Type::Float});
    int counter = p.GlobalFloat("counter", 0), after = p.GlobalFloat("after", 0);
    auto inner = p.Function("inner");
    inner.Label("top");  // 6,000,001 statements
    inner.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
    inner.Op(kit::OP_LT, counter, p.Float(2000000), after);
    inner.Jump(kit::OP_IF, after, "top");
    inner.Return(counter);
    auto outer = p.Function("outer", {}, {{"keep", Type::Float}});
    outer.Op(kit::OP_STORE_F, p.Float(6), outer.Local(0));
    for (int i = 0; i < 3; i++) {
        outer.Op(kit::OP_STORE_F, p.Float(0), counter);
        outer.Call(again, {p.Float(1)});
    }
    outer.Op(kit::OP_ADD_F, outer.Local(0), p.Float(1), after);
    outer.Done();
    Load(p.Build());

    Run("outer");  // 18,000,003 statements in all: more than one budget holds
    EXPECT_EQ(nested_result, 2000000);
    EXPECT_EQ(F(after), 7);
    EXPECT_EQ(arg_count, 1);
}

TEST_F(ExecTest, BuiltinCallingIntoAnotherSetReturnsToItsOwn)
{
    // conproc.dat's hello stores 1 into its word w; fx.dat's handler calls the builtin that
    // calls hello, then stores 2 into its own word w.
    UseBuiltin(202, [] { PR_CallProgsetFunction("hello", &progset_conproc); });
    kit::ProgramBuilder cp;
    int cw = cp.GlobalFloat("w", 0);
    auto hello = cp.Function("hello");
    hello.Op(kit::OP_STORE_F, cp.Float(1), cw);
    hello.Done();
    kit::ProgramBuilder fp;
    int fw = fp.GlobalFloat("w", 0);
    int call = fp.Builtin("call", 202);
    auto te = fp.Function("Te_Test");
    te.Call(call);
    te.Op(kit::OP_STORE_F, fp.Float(2), fw);
    te.Done();

    // progs.dat: the same layout as fx.dat, without the store.
    kit::ProgramBuilder pp;
    pp.GlobalFloat("w", 0);
    pp.Builtin("call", 202);
    pp.Function("Te_Test").Done();
    Load(pp.Build());
    Load(cp.Build(), &progset_conproc, "conproc.dat");
    Load(fp.Build(), &progset_fx, "fx.dat");
    PR_SelectProgset(&progset_progs);
    const int32_t progs_word = pr_globals[fw].i;

    ASSERT_NE(PR_CallProgsetFunction("Te_Test", &progset_fx), nullptr);
    EXPECT_EQ(pr_current, &progset_progs);
    EXPECT_EQ(pr_globals[fw].i, progs_word);
    PR_SelectProgset(&progset_fx);
    EXPECT_EQ(pr_globals[fw].f, 2);
    PR_SelectProgset(&progset_conproc);
    EXPECT_EQ(pr_globals[cw].f, 1);
}

namespace {
kit::Bytes* reload_bytes;
}

// A builtin that loads the programs again (a map spawned by a command it ran) ends the call
// that was running in the old ones.
TEST_F(ExecTest, ReloadInsideBuiltinEndsTheCall)
{
    kit::ProgramBuilder p;
    int reload = p.Builtin("reload", 203);
    int w = p.GlobalFloat("w", 0);
    auto f = p.Function("f", {}, {{"t", Type::Float}});
    f.Call(reload);
    f.Op(kit::OP_STORE_F, p.Float(5), w);
    f.Done();
    Bytes b = p.Build();
    reload_bytes = &b;
    UseBuiltin(203, [] {
        PR_LoadProgsetFromMemory("progs.dat", reload_bytes->data(), (int)reload_bytes->size(),
                                 &progset_progs, 5927);
    });
    Load(b);
    PrWord* old_globals = pr_globals;
    Run("f");
    EXPECT_NE(pr_globals, old_globals);
    EXPECT_EQ(old_globals[w].f, 0);
    EXPECT_EQ(F(w), 0);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(locals_used, 0);
}

TEST_F(ExecTest, StatementListingAndCallStack)
{
    kit::ProgramBuilder p;
    int x = p.GlobalFloat("x", 2), y = p.GlobalFloat("y", 0.5f);
    int r = p.GlobalFloat("r", 0);
    int vec = p.GlobalVector("vec", 1, 2, 3);
    int stub = p.Builtin("stub", 5);
    auto inner = p.Function("inner");
    inner.Op(kit::OP_ADD_F, x, y, r);
    inner.Op(kit::OP_STORE_V, vec, kit::G_RETURN_VALUE);
    inner.Op(kit::OP_IF, x, 2);
    inner.Op(kit::OP_GOTO, 1);
    inner.Call(stub);
    auto outer = p.Function("outer");
    outer.Call(inner.Global());
    Load(p.Build());

    auto pad = [](std::string s) {
        s.resize(std::max<size_t>(s.size(), 20), ' ');
        return s + " ";
    };
    const std::string xs = std::to_string(x), ys = std::to_string(y), rs = std::to_string(r);
    const std::string vs = std::to_string(vec);
    ConsoleCapture c;
    const int first = PR_FunctionByName("inner")->entry_statement;
    for (int i = 0; i < 4; i++)
        PR_ShowStatement(&pr_statements[first + i]);
    std::string text = c.Text();
    auto name = [](std::string n) { return n + std::string(11 - n.size(), ' '); };
    const std::string expected =
        name("ADD_F") + pad(xs + "(x)  2.0") + pad(ys + "(y)  0.5") + pad(rs + "(r)") + "\n" +
        name("STORE_V") + pad(vs + "(vec)'  1.0   2.0   3.0'") + pad("1(return_value)") + "\n" +
        name("IF") + pad(xs + "(x)  2.0") + "branch 2\n" +
        name("GOTO") + "branch 1\n";
    EXPECT_EQ(text, expected);

    ConsoleCapture c2;
    EXPECT_HOST_ERROR(Run("outer"), "Program error");
    const std::string listing = c2.Text();
    const std::string stack = "      kit.kc : inner\n      kit.kc : outer\n<NULL FUNCTION>\n";
    EXPECT_NE(listing.find(stack + "unimplemented builtin\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.rfind("CALL0      ", 0), 0u) << listing;
}

TEST_F(ExecTest, ProfileListsTheBusiestAndClears)
{
    auto name = [](int i) {
        char n[8];
        snprintf(n, sizeof n, "f%d", i);
        return std::string(n);
    };
    kit::ProgramBuilder p;
    for (int i = 0; i < 12; i++) {
        auto f = p.Function(name(i));
        for (int k = 0; k < i; k++)
            f.Op(kit::OP_ADD_F, 0, 0, 0);
        f.Done();
    }
    Load(p.Build());
    for (int i = 0; i < 12; i++)
        Run(name(i).c_str());
    Run("f3");

    ConsoleCapture c;
    PR_Profile_f();
    // f<i> runs i + 1 statements; f3 ran twice and comes before f7 among the equal eights.
    std::string expected;
    for (int i : {11, 10, 9, 8, 3, 7, 6, 5, 4, 2}) {
        char line[32];
        snprintf(line, sizeof line, "%7i f%i\n", i == 3 ? 8 : i + 1, i);
        expected += line;
    }
    EXPECT_EQ(c.Text(), expected);
    for (int i = 0; i < pr_header->functions_count; i++)
        EXPECT_EQ(pr_functions[i].statement_tally, 0);
}

// A builtin turns the statement trace on; every later statement of the call is shown, and
// the next call starts without it.
TEST_F(ExecTest, StatementTraceFromABuiltin)
{
    UseBuiltin(204, [] { trace_statements = 1; });
    kit::ProgramBuilder p;
    int on = p.Builtin("traceon", 204);
    int x = p.GlobalFloat("x", 0);
    auto f = p.Function("f");
    f.Op(kit::OP_ADD_F, x, x, x);
    f.Call(on);
    f.Op(kit::OP_ADD_F, x, x, x);
    f.Op(kit::OP_LT, x, p.Float(1), x);
    f.Jump(kit::OP_IF, x, "end");
    f.Label("end");
    f.Done();
    Load(p.Build());
    {
        ConsoleCapture c;
        Run("f");
        const std::string text = c.Text();
        EXPECT_EQ(text.rfind("ADD_F", 0), 0u) << text;
        // A comparison and the branch on its result are listed one by one.
        EXPECT_NE(text.find("\nLT "), std::string::npos) << text;
        EXPECT_NE(text.find("\nIF "), std::string::npos) << text;
        EXPECT_NE(text.find("\nDONE"), std::string::npos) << text;
        EXPECT_EQ(text.find("CALL0"), std::string::npos) << text;
    }
    UseBuiltin(204, BuiltinNoOp);
    ConsoleCapture c;
    Run("f");
    EXPECT_EQ(c.Text(), "");
}
