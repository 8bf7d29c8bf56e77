// Console variables (placeholder: replaced by the real registry).
#include "core/cvar.h"

CvarRecord* cvar_list = nullptr;

void Cvar_RegisterVariable(CvarRecord*) {}
CvarRecord* Cvar_Find(const char*) { return nullptr; }
float Cvar_GetValue(const char*) { return 0; }
const char* Cvar_GetString(const char*) { return ""; }
void Cvar_Set(const char*, const char*) {}
void Cvar_SetFloat(const char*, float) {}
CvarRecord* Cvar_Create(const char*, const char*, int) { return nullptr; }
CvarRecord* Cvar_Assign(const char*, const char*, int) { return nullptr; }
CvarRecord* Cvar_SetUser(const char*, const char*) { return nullptr; }
int Cvar_IsInfoSafe(const char*) { return 1; }
void Cvar_ApplyFlags(CvarRecord*, int) {}
int Cvar_TryLine() { return 0; }
void Cvar_SaveArchived(FILE*) {}
const char* Cvar_FirstCompletion(const char*) { return nullptr; }
int Cvar_CountCompletions(const char*) { return 0; }
void Cvar_ListCompletions(const char*) {}
