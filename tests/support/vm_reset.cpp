/*
 * Sets the machine's globals back one by one, so a global added to the machine later needs its own
 * line here.
 */
#include "support/vm_reset.h"

#include <initializer_list>

#include "server/vm/vm.h"

void ResetGameLogicMachine()
{
    // The list holds addresses, so the globals themselves are cleared and not copies.
    for (Progset* set : {&progset_progs, &progset_clogic, &progset_svhud, &progset_fx,
                         &progset_clhud, &progset_conproc})
        *set = Progset{};
    pr_current = nullptr;
    pr_header = nullptr;
    pr_globals = nullptr;
    pr_engine_globals = nullptr;
    pr_strings = nullptr;
    call_depth = 0;
    locals_used = 0;
    current_function = nullptr;
    current_statement = 0;
    trace_statements = 0;
    old_progsdat = 0;
    pr_optional_fields = {};
}
