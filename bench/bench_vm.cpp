// The interpreter's statement rate on three loops: float arithmetic, field reads and writes
// on 500 edicts, and calls of a cheap builtin. Each reports statements per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/memory.h"
#include "kit/progs.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"

namespace {

using kit::Type;

constexpr int kHeap = 32 * 1024 * 1024;
constexpr int kEdicts = 500;

// One heap for the whole run, set up as start-up leaves it; each machine loads its program
// above that, as a level would.
int StartUp()
{
    static const int mark = [] {
        static void* heap = malloc(kHeap);
        Memory_Init(heap, kHeap);
        PR_RegisterCommands();
        return Hunk_LowMark();
    }();
    return mark;
}

struct Machine {
    explicit Machine(const kit::Bytes& program)
    {
        Hunk_FreeToLowMark(StartUp());
        server_edict_size = PR_LoadProgsetFromMemory("progs.dat", program.data(), (int)program.size(),
                                                     &progset_progs, 5927);
        server_state.edicts = (Edict*)Hunk_AllocName(MAX_EDICTS * server_edict_size, "edicts");
        server_state.edict_count = kEdicts + 2;
        server_state.load_state = 1;
    }
    // Runs the function and returns the statements it ran.
    int64_t Run(const char* name)
    {
        ProgramFunction* f = PR_FunctionByName(name);
        PR_ExecuteProgram(PR_FunctionNumber(f));
        int64_t n = 0;
        for (int i = 0; i < pr_header->functions_count; i++) {
            n += pr_functions[i].statement_tally;
            pr_functions[i].statement_tally = 0;
        }
        return n;
    }
};

// The loop shape shared by the three: i = 0; do { body } while (++i < n).
template <class Body>
void Loop(kit::ProgramBuilder& p, kit::ProgramBuilder::Func& f, float n, int i, int t, Body body)
{
    f.Op(kit::OP_STORE_F, p.Float(0), i);
    f.Label("top");
    body();
    f.Op(kit::OP_ADD_F, i, p.Float(1), i);
    f.Op(kit::OP_LT, i, p.Float(n), t);
    f.Jump(kit::OP_IF, t, "top");
    f.Done();
}

kit::Bytes FloatLoop()
{
    kit::ProgramBuilder p;
    int x = p.GlobalFloat("x", 1), y = p.GlobalFloat("y", 0), z = p.GlobalFloat("z", 0);
    auto f = p.Function("run", {}, {{"i", Type::Float}, {"t", Type::Float}});
    // x = x * 1.0000001 + 0.5; y = y + x / 3; z = y - x
    Loop(p, f, 500000, f.Local(0), f.Local(1), [&] {
        f.Op(kit::OP_MUL_F, x, p.Float(1.0000001f), x);
        f.Op(kit::OP_ADD_F, x, p.Float(0.5f), x);
        f.Op(kit::OP_DIV, x, p.Float(3), z);
        f.Op(kit::OP_ADD_F, y, z, y);
        f.Op(kit::OP_SUB_F, y, x, z);
    });
    return p.Build();
}

kit::Bytes FieldLoop()
{
    kit::ProgramBuilder p;
    int hp = p.FieldOf("health_value"), link = p.FieldOf("chain_link"), org = p.FieldOf("position");
    auto f = p.Function("run", {}, {{"i", Type::Float}, {"t", Type::Float}, {"e", Type::Entity},
                                    {"v", Type::Float}, {"ptr", Type::Pointer}, {"o", Type::Vector}});
    int e = f.Local(2), v = f.Local(3), ptr = f.Local(4), o = f.Local(5);
    auto first = p.Global("first", Type::Entity);
    // 1000 passes over the chain of 500 edicts: e.health += 1; e.position_x = e.health.
    Loop(p, f, 1000, f.Local(0), f.Local(1), [&] {
        f.Op(kit::OP_STORE_ENT, first, e);
        f.Label("walk");
        f.Op(kit::OP_INDIRECT_F, e, hp, v);
        f.Op(kit::OP_ADD_F, v, p.Float(1), v);
        f.Op(kit::OP_ADDRESS, e, hp, ptr);
        f.Op(kit::OP_STOREP_F, v, ptr);
        f.Op(kit::OP_INDIRECT_V, e, org, o);
        f.Op(kit::OP_STORE_F, v, o);
        f.Op(kit::OP_ADDRESS, e, org, ptr);
        f.Op(kit::OP_STOREP_V, o, ptr);
        f.Op(kit::OP_INDIRECT_ENT, e, link, e);
        f.Jump(kit::OP_IF, e, "walk");
    });
    return p.Build();
}

kit::Bytes BuiltinLoop()
{
    kit::ProgramBuilder p;
    int fx = p.Builtin("fx_focus", 121, {Type::Vector});
    int at = p.GlobalVector("at", 1, 2, 3);
    auto f = p.Function("run", {}, {{"i", Type::Float}, {"t", Type::Float}});
    Loop(p, f, 1000000, f.Local(0), f.Local(1), [&] { f.Call(fx, {at}); });
    return p.Build();
}

void Report(benchmark::State& state, int64_t statements)
{
    state.counters["statements/s"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

void BM_VmFloatLoop(benchmark::State& state)
{
    Machine m(FloatLoop());
    int64_t statements = 0;
    for (auto _ : state)
        statements += m.Run("run");
    Report(state, statements);
}
BENCHMARK(BM_VmFloatLoop)->Unit(benchmark::kMillisecond);

void BM_VmFieldLoop(benchmark::State& state)
{
    Machine m(FieldLoop());
    // Edicts 2 .. 501 chained through chain_link, the last one ending the chain.
    for (int n = 2; n < kEdicts + 2; n++)
        ED_Vars(EDICT_NUM(n))->chain_link = n + 1 < kEdicts + 2 ? ED_Ref(EDICT_NUM(n + 1)) : 0;
    pr_globals[PR_GlobalDefByName("first")->def_offset].i = ED_Ref(EDICT_NUM(2));
    int64_t statements = 0;
    for (auto _ : state)
        statements += m.Run("run");
    Report(state, statements);
}
BENCHMARK(BM_VmFieldLoop)->Unit(benchmark::kMillisecond);

void BM_VmBuiltinLoop(benchmark::State& state)
{
    Machine m(BuiltinLoop());
    int64_t statements = 0;
    for (auto _ : state)
        statements += m.Run("run");
    Report(state, statements);
}
BENCHMARK(BM_VmBuiltinLoop)->Unit(benchmark::kMillisecond);

}  // namespace
