// Console variables: named text values with their numeric reading.
#include "core/cvar.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "core/memory.h"
#include "server/server.h"

// Keeps every cvar in one linked list, newest first, with each record's text and number held in
// step. Static records join through Cvar_RegisterVariable, run-time ones are allocated by
// Cvar_Create, and no function here unlinks either kind. Changes take two routes: Cvar_Set reads
// numbers with COM_Atof, announces server cvars and applies the deathmatch/coop rule, while
// Cvar_Assign and Cvar_SetUser do neither and read with Cvar_ReadDecimal.
CvarRecord* cvar_list = nullptr;

// The checks come first because strtod would also accept hexadecimal, "inf" and "nan". So "-0x10"
// and "nan" give 0, "-.5e1" gives -5, and "12abc" gives 12 because reading stops at the first
// character that does not fit.
float Cvar_ReadDecimal(const char* text)
{
    const char* start = text;
    while (isspace(static_cast<unsigned char>(*start)))
        start++;
    const char* digits = start;
    if (*digits == '+' || *digits == '-')
        digits++;
    // Only decimal numbers: no hexadecimal, no infinity or NaN words.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return 0;
    int digit_first = isdigit(static_cast<unsigned char>(digits[0])) ||
                      (digits[0] == '.' && isdigit(static_cast<unsigned char>(digits[1])));
    if (!digit_first)
        return 0;
    // Made once and kept; the "C" locale keeps '.' as the decimal point whatever locale the
    // process uses.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return static_cast<float>(strtod_l(start, nullptr, c_locale));
}

// Replaces a cvar's text by a zone copy of the new one. The copy is made before the old text
// is freed, so the new text may come from the old.
static void Cvar_ReplaceText(CvarRecord* var, const char* text)
{
    char* copy = Z_StrDup(text);
    Z_Free(var->string);
    var->string = copy;
}

void Cvar_RegisterVariable(CvarRecord* record)
{
    if (!record)
        return;
    if (Cvar_Find(record->name)) {
        Con_Message("Can't register variable %s, allready defined\n", record->name);
        return;
    }
    if (Cmd_IsCommand(record->name)) {
        Con_Message("Cvar_RegisterVariable: %s is a command\n", record->name);
        return;
    }
    // The default may be a string literal, so it must become a zone copy before Cvar_Set writes
    // into it or Cvar_ReplaceText frees it. A record refused above keeps its original text.
    record->string = Z_StrDup(record->string);
    record->value = COM_Atof(record->string);
    record->next = cvar_list;
    cvar_list = record;
}

CvarRecord* Cvar_Find(const char* name)
{
    for (CvarRecord* var = cvar_list; var; var = var->next)
        if (!COM_Strcmp(name, var->name))
            return var;
    return nullptr;
}

// Reads the text afresh with COM_Atof, so the result can differ from the value field of a cvar
// last written through Cvar_ReadDecimal. An unknown name gives 0, just like a cvar set to 0.
float Cvar_GetValue(const char* name)
{
    CvarRecord* var = Cvar_Find(name);
    return var ? COM_Atof(var->string) : 0;
}

// Returns the cvar's own text, not a copy: a later change may overwrite or free it.
const char* Cvar_GetString(const char* name)
{
    CvarRecord* var = Cvar_Find(name);
    return var ? var->string : "";
}

void Cvar_Set(const char* name, const char* text)
{
    CvarRecord* var = Cvar_Find(name);
    if (!var) {
        Con_Message("Cvar_Set: variable %s not found\n", name);
        return;
    }
    if (!COM_Strcmp(var->string, text))
        return;

    // Text of equal length is overwritten in place: "800" to "600" keeps the block, "800" to
    // "1000" gets a new one.
    if (strlen(text) != strlen(var->string))
        Cvar_ReplaceText(var, text);
    else
        memcpy(var->string, text, strlen(text) + 1);
    var->value = COM_Atof(var->string);

    if (var->server && SV_IsActive())
        Host_BroadcastPrint("\"%s\" changed to \"%s\"\n", var->name, var->string);

    // The two modes exclude each other. Setting deathmatch to "1" sets coop to "0"; that inner
    // call ends with value 0, so it does not come back here.
    if (var->value != 0) {
        if (!COM_Strcmp(var->name, "deathmatch"))
            Cvar_Set("coop", "0");
        else if (!COM_Strcmp(var->name, "coop"))
            Cvar_Set("deathmatch", "0");
    }
}

void Cvar_SetFloat(const char* name, float value)
{
    // Wide enough for "%f" of every float (the largest has 39 digits before the point).
    char text[64];
    // Whole 0 and 1 get short texts; other values keep six decimals, so 0.5 becomes "0.500000".
    if (value == 0)
        strcpy(text, "0");
    else if (value == 1)
        strcpy(text, "1");
    else
        snprintf(text, sizeof text, "%f", value);
    Cvar_Set(name, text);
}

// Flags only switch marks on, never off, and the link is dropped even when flags is 0.
void Cvar_ApplyFlags(CvarRecord* record, int flags)
{
    if (flags & CVAR_FLAG_SERVER)
        record->server = 1;
    if (flags & CVAR_FLAG_ARCHIVE)
        record->archive = 1;
    if (flags & CVAR_FLAG_USER)
        record->user = 1;
    record->link = nullptr;
}

int Cvar_IsInfoSafe(const char* text)
{
    return !strpbrk(text, "\\\";");
}

CvarRecord* Cvar_Create(const char* name, const char* text, int flags)
{
    if (CvarRecord* var = Cvar_Find(name)) {
        // An existing cvar keeps its text, and the user bit is masked so that it does not gain a
        // set line in the saved config.
        Cvar_ApplyFlags(var, flags & ~CVAR_FLAG_USER);
        return var;
    }
    if (!text)
        return nullptr;
    if ((flags & (CVAR_FLAG_INFO | CVAR_FLAG_SERVER)) && !Cvar_IsInfoSafe(text)) {
        Con_Message("invalid info cvar value\n");
        return nullptr;
    }
    CvarRecord* var = static_cast<CvarRecord*>(Z_Malloc(sizeof(CvarRecord)));
    memset(var, 0, sizeof *var);
    // The name is copied so the record does not depend on the caller's buffer; Cvar_SaveArchived
    // also tells created cvars by this zone copy.
    var->name = Z_StrDup(name);
    var->string = Z_StrDup(text);
    var->value = Cvar_ReadDecimal(var->string);
    var->next = cvar_list;
    cvar_list = var;
    Cvar_ApplyFlags(var, flags);
    return var;
}

CvarRecord* Cvar_Assign(const char* name, const char* text, int flags)
{
    CvarRecord* var = Cvar_Find(name);
    if (!var || !text)
        return Cvar_Create(name, text, flags);
    Cvar_ApplyFlags(var, flags);
    Cvar_ReplaceText(var, text);
    var->value = Cvar_ReadDecimal(var->string);
    return var;
}

// Only a new cvar gets the user mark. A refused text returns the existing cvar unchanged, so a
// non-null result does not prove the text was taken.
CvarRecord* Cvar_SetUser(const char* name, const char* text)
{
    CvarRecord* var = Cvar_Find(name);
    if (!var)
        return Cvar_Create(name, text, CVAR_FLAG_USER);
    if ((var->server || var->archive) && !Cvar_IsInfoSafe(text)) {
        Con_Message("invalid info cvar value\n");
        return var;
    }
    if (COM_Strcmp(var->string, text)) {
        Cvar_ReplaceText(var, text);
        var->value = Cvar_ReadDecimal(var->string);
    }
    return var;
}

// Returns 1 whenever the first word names a cvar, whether it was printed or set; words after the
// second are ignored.
int Cvar_TryLine()
{
    CvarRecord* var = Cvar_Find(Cmd_Arg(0));
    if (!var)
        return 0;
    if (Cmd_ArgCount() == 1)
        Con_Message("\"%s\" is \"%s\"\n", var->name, var->string);
    else
        Cvar_Set(var->name, Cmd_Arg(1));
    return 1;
}

void Cvar_SaveArchived(FILE* file)
{
    for (CvarRecord* var = cvar_list; var; var = var->next) {
        if (var->archive) {
            const int created = Z_TagOf(const_cast<char*>(var->name)) > 0;
            // The bare line runs a command of that name instead of setting the cvar.
            if (Cmd_FindCommand(var->name))
                Con_Message("Cvar_SaveArchived: %s not saved: a command has that name\n",
                            var->name);
            // A cvar created at run time with the archive flag (set name text a) does not
            // exist at the next start until something creates it: its bare line would be an
            // unknown command, so it is written as that set line.
            else if (!Cmd_WriteReadableLine(file, created ? "set" : nullptr, var->name,
                                            var->string, created ? "a" : nullptr))
                Con_Message("Cvar_SaveArchived: %s not saved: its text cannot be read back\n",
                            var->name);
        }
        // Independent of the archive branch: after "set x 1" and then "set x 1 a" both marks are
        // on, and both lines are written.
        if (var->user && !Cmd_WriteReadableLine(file, "set", var->name, var->string))
            Con_Message("Cvar_SaveArchived: %s not saved: its text cannot be read back\n",
                        var->name);
    }
}

const char* Cvar_FirstCompletion(const char* prefix)
{
    return Cmd_FirstMatch(cvar_list, prefix);
}

int Cvar_CountCompletions(const char* prefix)
{
    return Cmd_CountMatches(cvar_list, prefix);
}

void Cvar_ListCompletions(const char* prefix)
{
    Cmd_ListMatches(cvar_list, prefix);
}
