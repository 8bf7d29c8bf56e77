/*
 * Swaps the fatal-error hook for one that throws, restoring the previous one on destruction.
 */
#include "support/fatal.h"

#include "core/sys.h"

static void ThrowFatal(const char* text)
{
    throw FatalErrorThrown(text);
}

FatalTrap::FatalTrap() : previous_(sys_fatal_hook)
{
    sys_fatal_hook = ThrowFatal;
}

FatalTrap::~FatalTrap()
{
    sys_fatal_hook = previous_;
}
