// The text of the Host_Error (or Host_EndGame) a piece of code raises.
#pragma once

#include <string>

#include "core/host.h"

// The text the statement's game error carries, or "<none>" when it raises none.
template <class F>
std::string HostErrorOf(F statement)
{
    try {
        statement();
    } catch (const HostAbort& abort) {
        return abort.text;
    }
    return "<none>";
}
