// Empty hooks standing in for the cvar scripting commands while they are not built.
#include "core/cvarscript.h"

// Used by the host (core/host.cpp).
void Cvar_RegisterScriptCommands() {}
