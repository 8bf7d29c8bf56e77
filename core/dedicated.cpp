// The dedicated console. Until it exists, dedicated output is dropped.
#include "core/dedicated.h"

void Sys_DedicatedPrint(const char* fmt, ...)
{
    (void)fmt;
}
