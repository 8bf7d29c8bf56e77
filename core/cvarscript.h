// The cvar scripting commands: assignment with flags, arithmetic and bit operations on cvars,
// bounds, counters, text joining, menu sliders and lists, links, the cvar listing, game-logic
// triggers by name and the built-in key-binding profiles.
#pragma once

// The text combobox and concat build before they assign it: at most 1999 characters.
extern char script_result_text[2000];

// Registers the commands (called once by the host's start-up).
void Cvar_RegisterScriptCommands();
