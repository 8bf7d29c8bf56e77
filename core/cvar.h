// Console variables: named text values with their numeric reading.
#pragma once

#include <cstdio>

struct CvarRecord {
    const char* name;
    char* string;      // zone text owned by the cvar system once registered (the default before)
    int archive;       // written to config.cfg as: name "text"
    int server;        // changes announced to all clients while a server runs
    int user;          // created at run time; written to config.cfg as a set line
    CvarRecord* link;  // target of the link command
    float value;
    CvarRecord* next;
};

// Declares a static record: CvarRecord sv_gravity = CVAR("sv_gravity", "800", 0, 1);
#define CVAR(name, text, archive, server) \
    CvarRecord { name, const_cast<char*>(text), archive, server, 0, nullptr, 0.0f, nullptr }

// Flag bits for Cvar_Create, Cvar_Assign and Cvar_ApplyFlags.
enum { CVAR_FLAG_ARCHIVE = 1, CVAR_FLAG_INFO = 2, CVAR_FLAG_SERVER = 4, CVAR_FLAG_USER = 16 };

extern CvarRecord* cvar_list;

void Cvar_RegisterVariable(CvarRecord* record);
CvarRecord* Cvar_Find(const char* name);
float Cvar_GetValue(const char* name);
const char* Cvar_GetString(const char* name);
void Cvar_Set(const char* name, const char* text);
void Cvar_SetFloat(const char* name, float value);
CvarRecord* Cvar_Create(const char* name, const char* text, int flags);
CvarRecord* Cvar_Assign(const char* name, const char* text, int flags);
CvarRecord* Cvar_SetUser(const char* name, const char* text);
int Cvar_IsInfoSafe(const char* text);
void Cvar_ApplyFlags(CvarRecord* record, int flags);
int Cvar_TryLine();
void Cvar_SaveArchived(FILE* file);

const char* Cvar_FirstCompletion(const char* prefix);
int Cvar_CountCompletions(const char* prefix);
void Cvar_ListCompletions(const char* prefix);

// The plain decimal reading of created and assigned cvars: leading white space, an optional
// sign, digits with an optional point and exponent; no hexadecimal or character forms; a
// text without a number gives 0.
float Cvar_ReadDecimal(const char* text);
