#include "vm_fixture.h"

#include "support/console_capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/sys.h"
#include "support/tempdir.h"
#include "support/vm_reset.h"

namespace {

// The console variables' texts as first registered in this process. A registered record's
// text lives in the zone of the test's heap, which goes when the test ends; the next test in
// the same process registers the record again from its first text, as a fresh process would.
std::map<CvarRecord*, std::string> first_texts;

void KeepFirstTexts()
{
    for (CvarRecord* var = cvar_list; var; var = var->next)
        first_texts.try_emplace(var, var->string);
}

}  // namespace

void VmTest::SetUp()
{
    // The machine's state as a fresh process has it (the tests may share one process).
    ResetGameLogicMachine();
    cvar_list = nullptr;
    command_list = nullptr;

    heap_ = malloc(kHeapSize);
    Memory_Init(heap_, kHeapSize);
    PR_RegisterCommands();
    KeepFirstTexts();
    level_mark_ = Hunk_LowMark();
    std::memcpy(table_, BuiltinTable, sizeof table_);
    pr_builtin_table = BuiltinTable;
    server_session.maxclients = 1;
    server_state.load_state = 1;
    server_state.time = 1.0;
}

void VmTest::TearDown()
{
    pr_builtin_table = BuiltinTable;
    server_state.edicts = nullptr;
    pr_current = nullptr;
    pr_header = nullptr;
    KeepFirstTexts();  // records a test registered itself keep their text of now
    for (CvarRecord* var = cvar_list; var; var = var->next)
        var->string = first_texts[var].data();
    free(heap_);
}

void VmTest::Load(const kit::Bytes& program, Progset* set, const char* path)
{
    if (set == &progset_progs) {
        // A new level: what the last one loaded goes.
        Hunk_FreeToLowMark(level_mark_);
        server_state.edicts = nullptr;
    }
    int size = PR_LoadProgsetFromMemory(path, program.data(), (int)program.size(), set, 5927);
    ASSERT_GT(size, 0);
    set->edict_size = size;
    set->builtins = BuiltinTable;
    if (set == &progset_progs) {
        server_edict_size = size;
        server_state.edicts = (Edict*)Hunk_AllocName(MAX_EDICTS * size, "edicts");
        server_state.edict_count = server_session.maxclients + 1;
        PR_FindExtensionFields();
    }
}

void VmTest::Run(const char* name)
{
    ProgramFunction* f = PR_FunctionByName(name);
    ASSERT_NE(f, nullptr) << name;
    PR_ExecuteProgram(PR_FunctionNumber(f));
}

void VmTest::UseBuiltin(int number, BuiltinFunction f)
{
    table_[number] = f;
    pr_builtin_table = table_;
}

ConsoleCapture::ConsoleCapture()
{
    was_dedicated_ = sys_dedicated_mode;
    sys_dedicated_mode = 1;  // no console text ring: messages go out only
    previous_sink_ = console_capture::sink;
    previous_hook_ = con_print_hook;
    console_capture::sink = &text_;
    con_print_hook = console_capture::Collect;
}

ConsoleCapture::~ConsoleCapture()
{
    Text();
}

std::string ConsoleCapture::Text()
{
    if (!open_)
        return text_;
    open_ = false;
    sys_dedicated_mode = was_dedicated_;
    console_capture::sink = previous_sink_;
    con_print_hook = previous_hook_;
    return text_;
}
