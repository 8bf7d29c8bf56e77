// Builtins called by their slot, in a fixture with an empty program of the kit's builder
// loaded: its globals are the ones the builtins read and write.
#pragma once

#include "support/builtin_call.h"
#include "vm_fixture.h"

class BuiltinCallTest : public BuiltinCalls<VmTest> {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        Load(kit::ProgramBuilder().Build());
    }
};
