// The cvar scripting commands.
// Until they are built, an empty hook (defined in cvarscript_hooks.cpp).
#pragma once

// Used by the host's start-up (core/host.cpp).
void Cvar_RegisterScriptCommands();
