// The host. Until the frame loop exists, Host_Error and Host_EndGame only unwind.
#include "core/host.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

int host_ready = 0;
HostParams host_start_params;

void Host_Error(const char* fmt, ...)
{
    HostAbort abort;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(abort.text, sizeof abort.text, fmt, ap);
    va_end(ap);
    Con_Message("Host_Error: %s\n", abort.text);
    throw abort;
}

void Host_EndGame(const char* fmt, ...)
{
    HostAbort abort;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(abort.text, sizeof abort.text, fmt, ap);
    va_end(ap);
    Con_DevMessage("Host_EndGame: %s\n", abort.text);
    throw abort;
}

void Host_BroadcastPrint(const char* fmt, ...)
{
    (void)fmt;
}
