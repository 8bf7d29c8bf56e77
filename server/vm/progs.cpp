// Program files: loading with the whole-file checks, the six program sets, selection,
// calls of named functions, texts, and the VM's commands and cvars.
#include "server/vm/progs.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/lookup.h"

// Turns program files into checked images on the hunk and points the shared pr_ globals at one of
// them. A load checks the table bounds, decodes the records into an image, checks what they refer
// to, stores the image in a Progset and selects it. Lookups, calls and texts work on the selected
// set, so a call into another set selects it first and then goes back to progset_progs.
// PR_RegisterCommands has to run before PR_LoadServerProgsets, because it clears two of the sets.
Progset progset_progs;
Progset progset_clogic;
Progset progset_svhud;
Progset progset_fx;
Progset progset_clhud;
Progset progset_conproc;

// PR_SelectProgset sets this pointer and the table pointers below together, so they describe the
// same image. They are null until the first selection.
Progset* pr_current = nullptr;
ProgramHeader* pr_header = nullptr;
ProgramFunction* pr_functions = nullptr;
char* pr_strings = nullptr;
int pr_strings_size = 0;
ProgramDef* pr_globaldefs = nullptr;
ProgramDef* pr_fielddefs = nullptr;
ProgramStatement* pr_statements = nullptr;
PrWord* pr_globals = nullptr;
// The same memory as pr_globals, seen as a struct, so a write through either one shows in the
// other.
GameGlobals* pr_engine_globals = nullptr;

// Taken from progs.dat and used for the other server sets too.
int server_edict_size = 0;
uint16_t progs_file_crc = 0;
// Becomes 1 when a header checksum differs from the expected one and 0 again for 65093. A file
// with the expected checksum leaves it as it was.
float old_progsdat = 0;
// Raised by each completed load. Code that runs a program compares it before and after, to learn
// whether its edicts and functions are gone.
unsigned pr_load_count = 0;

static CvarRecord nomonsters = CVAR("nomonsters", "0", 0, 0);
static CvarRecord gamecfg = CVAR("gamecfg", "0", 0, 0);
static CvarRecord scratch1 = CVAR("scratch1", "0", 0, 0);
static CvarRecord scratch2 = CVAR("scratch2", "0", 0, 0);
static CvarRecord scratch3 = CVAR("scratch3", "0", 0, 0);
static CvarRecord scratch4 = CVAR("scratch4", "0", 0, 0);
static CvarRecord savedgamecfg = CVAR("savedgamecfg", "0", 1, 0);
static CvarRecord saved1 = CVAR("saved1", "0", 1, 0);
static CvarRecord saved2 = CVAR("saved2", "0", 1, 0);
static CvarRecord saved3 = CVAR("saved3", "0", 1, 0);
static CvarRecord saved4 = CVAR("saved4", "0", 1, 0);

// ---------------------------------------------------------------------------------------
// Reading the file

namespace {

// Record sizes as they lie in the file, apart from the structs in memory: a header is 15 words of
// 4 bytes, a statement four 16-bit numbers, a definition two 16-bit numbers and one word, a
// function seven words and eight size bytes.
constexpr int kHeaderBytes = 60;
constexpr int kStatementBytes = 8;
constexpr int kDefBytes = 8;
constexpr int kFunctionBytes = 36;
constexpr int kMaxFieldWords = 65536;  // field numbers are 16-bit

// The copy allows any address, since the table offsets come from the file and need not be aligned.
int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return LE_Long(v);
}

int16_t ReadI16(const uint8_t* p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return LE_Short(v);
}

// The cast restores the unsigned value: the bytes FF FF read as -1 and become 65535.
uint16_t ReadU16(const uint8_t* p) { return (uint16_t)ReadI16(p); }

// How each opcode uses its operands a, b, c: '-' not at all, '1' one global word, '3' three
// words (a vector), 'j' a jump distance. DONE and RETURN copy three words from a; the globals
// carry spare words after the last, so a single word is checked there.
const char kOperandShapes[PR_OPCODES][4] = {
    "1--", "111", "331", "133", "313", "111", "111", "333", "111", "333",  //  0- 9
    "111", "331", "111", "111", "111", "111", "331", "111", "111", "111",  // 10-19
    "111", "111", "111", "111", "111", "113", "111", "111", "111", "111",  // 20-29
    "111", "11-", "33-", "11-", "11-", "11-", "11-", "11-", "31-", "11-",  // 30-39
    "11-", "11-", "11-", "1--", "1-1", "3-1", "1-1", "1-1", "1-1", "1j-",  // 40-49
    "1j-", "1--", "1--", "1--", "1--", "1--", "1--", "1--", "1--", "1--",  // 50-59
    "11-", "j--", "111", "111", "111", "111",                              // 60-65
};

[[noreturn]] void Refuse(const char* path, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Refuse(const char* path, const char* fmt, ...)
{
    // A longer message is cut to fit. The caller never gets control back, so the checks need no
    // error path.
    char what[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    Sys_FatalError("PR_LoadProgset: %s: %s", path, what);
}

// A table of count records of size bytes at offset must lie inside the file.
void CheckTable(const char* path, const char* what, int32_t offset, int32_t count, int size,
                int length)
{
    // The product is made in 64 bits. A count of 600000000 records of 8 bytes is 4800000000, which
    // would wrap in 32 bits and could pass as a small table.
    if (offset < 0 || count < 0 || (int64_t)offset + (int64_t)count * size > length)
        Refuse(path, "the %s lie outside the file", what);
}

bool InStrings(int32_t offset, int32_t strings_size)
{
    // An empty string block refuses every offset, even 0.
    return offset >= 0 && offset < strings_size;
}

// Checks every record of the decoded image against the tables it refers to.
void CheckImage(const char* path, const ProgramHeader* h, const ProgramStatement* statements,
                const ProgramDef* globaldefs, const ProgramDef* fielddefs,
                const ProgramFunction* functions)
{
    // The bounds tested here are the file's own counts, without the spare globals and the closing
    // statement that the image adds.
    const int globals = h->globals_count;
    const int count = h->statements_count;

    for (int s = 0; s < count; s++) {
        const ProgramStatement& st = statements[s];
        if (st.opcode >= PR_OPCODES)
            continue;  // the interpreter refuses it when it is reached
        const int operands[3] = {st.operand_a, st.operand_b, st.operand_c};
        for (int k = 0; k < 3; k++) {
            const char shape = kOperandShapes[st.opcode][k];
            const int v = operands[k];
            if (shape == '1' || shape == '3') {
                const int words = shape == '3' ? 3 : 1;
                // The whole operand has to fit: with 100 globals a vector may start at 97 at the
                // latest.
                if (v < 0 || v + words > globals)
                    Refuse(path, "statement %i: operand %c (%i) lies outside the globals", s,
                           'a' + k, v);
            } else if (shape == 'j') {
                // Jumps count from their own statement, so -4 in statement 10 leads to 6. A jump
                // to the closing DONE, one past the file's last statement, is refused.
                const int target = s + v;
                if (target < 0 || target >= count)
                    Refuse(path, "statement %i jumps outside the statements", s);
            }
        }
    }

    for (int i = 0; i < h->functions_count; i++) {
        const ProgramFunction& f = functions[i];
        if (!InStrings(f.name_offset, h->strings_size) || !InStrings(f.file_offset, h->strings_size))
            Refuse(path, "function %i names a text outside the string block", i);
        if (f.entry_statement < 0)
            continue;  // a builtin: no statements, parameters or locals of its own
        if (f.entry_statement >= count)
            Refuse(path, "function %i starts outside the statements", i);
        if (f.param_count < 0 || f.param_count > 8)
            Refuse(path, "function %i has %i parameters", i, f.param_count);
        if (f.param_base < 0 || f.local_count < 0 ||
            (int64_t)f.param_base + f.local_count > globals)
            Refuse(path, "function %i has locals outside the globals", i);
        // Parameters are checked in two places. In the shared slots each begins three words after
        // the one before, while in the function's locals they are packed: sizes 1, 3 and 1 take
        // five words from param_base.
        int64_t words = 0;
        for (int p = 0; p < f.param_count; p++) {
            if (OFS_PARM0 + 3 * p + f.param_sizes[p] > globals)
                Refuse(path, "function %i has parameters outside the globals", i);
            words += f.param_sizes[p];
        }
        if (f.param_base + words > globals)
            Refuse(path, "function %i has parameters outside the globals", i);
    }

    for (int i = 0; i < h->global_defs_count; i++) {
        const ProgramDef& d = globaldefs[i];
        // The save flag shares the type number and has to be masked off before the size is looked
        // up.
        if (d.def_offset + PR_TypeSize(d.def_type & ~DEF_SAVEGLOBAL) > globals)
            Refuse(path, "global definition %i lies outside the globals", i);
        if (!InStrings(d.name_offset, h->strings_size))
            Refuse(path, "global definition %i names a text outside the string block", i);
    }
    for (int i = 0; i < h->field_defs_count; i++) {
        const ProgramDef& d = fielddefs[i];
        // A field may not carry the save flag. Since this stops the load, the size lookup below
        // can use the type without a mask.
        if (d.def_type & DEF_SAVEGLOBAL)
            Sys_FatalError("PR_LoadProgset: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
        if (d.def_offset + PR_TypeSize(d.def_type) > h->entity_field_count)
            Refuse(path, "field definition %i lies outside the entity fields", i);
        if (!InStrings(d.name_offset, h->strings_size))
            Refuse(path, "field definition %i names a text outside the string block", i);
    }
}

void ReadDefs(ProgramDef* out, const uint8_t* in, int count)
{
    for (int i = 0; i < count; i++, in += kDefBytes) {
        out[i].def_type = ReadU16(in);
        out[i].def_offset = ReadU16(in + 2);
        out[i].name_offset = ReadI32(in + 4);
    }
}

// Rounds up to a multiple of 4: 13 becomes 16 and 12 stays 12.
int32_t Align4(int64_t n) { return (int32_t)((n + 3) & ~(int64_t)3); }

}  // namespace

// Raised when a program is loaded or another set is selected, so that a lookup remembered for
// earlier tables can be told from a current one.
unsigned pr_lookup_epoch = 1;

// Builds the image from data, which is only read and not kept, so a temporary buffer will do. The
// Progset is touched only after all checks have passed, and a bad file ends in a fatal error
// instead of a return. The result is the edict size for this program's fields, as PR_SelectProgset
// reports it.
int PR_LoadProgsetFromMemory(const char* path, const uint8_t* data, int length, Progset* progset,
                             int expected_crc)
{
    // Each load overwrites this, so after PR_LoadServerProgsets it belongs to progs.dat, the last
    // one loaded.
    progs_file_crc = CRC_OfBlock(data, length);

    if (length < kHeaderBytes)
        Refuse(path, "the file holds %i bytes, less than a header", length);
    // The words are put in host order and then copied as a block, so ProgramHeader has to keep the
    // field order of the file.
    int32_t hw[15];
    for (int i = 0; i < 15; i++)
        hw[i] = ReadI32(data + 4 * i);
    ProgramHeader fh;
    memcpy(&fh, hw, sizeof fh);

    if (fh.format_version != 6)
        Sys_FatalError("%s has wrong version number (%i should be %i)", path, fh.format_version, 6);

    // This compares the number written in the header, not the checksum of the file's bytes
    // computed above.
    if (fh.system_crc == expected_crc) {
        Con_Message(" *Loaded %s occupy %iK.\n", path, length / 1024);
    } else {
        // Two other header numbers are accepted as well, whatever the caller expected. Any further
        // number stops the program.
        old_progsdat = 1;
        if (fh.system_crc == 5927) {
            Con_Message("PelkoKovra or Standard Kovra Compatible Mod. CRC is %i\n", fh.system_crc);
        } else if (fh.system_crc == 65093) {
            old_progsdat = 0;
            Con_Message("Enhanced Corvalen Mod found. CRC is %i.\n", fh.system_crc);
        } else {
            Sys_FatalError("Unknowm mod.");
        }
    }

    // Every table inside the file, and the counts the engine relies on.
    CheckTable(path, "statements", fh.statements_offset, fh.statements_count, kStatementBytes, length);
    CheckTable(path, "global definitions", fh.global_defs_offset, fh.global_defs_count, kDefBytes, length);
    CheckTable(path, "field definitions", fh.field_defs_offset, fh.field_defs_count, kDefBytes, length);
    CheckTable(path, "functions", fh.functions_offset, fh.functions_count, kFunctionBytes, length);
    CheckTable(path, "globals", fh.globals_offset, fh.globals_count, 4, length);
    CheckTable(path, "strings", fh.strings_offset, fh.strings_size, 1, length);
    // The engine reaches its globals through the GameGlobals struct, so a shorter table would let
    // it read and write past the end.
    if (fh.globals_count < PR_ENGINE_GLOBALS)
        Refuse(path, "%i globals, fewer than the engine's %i", fh.globals_count, PR_ENGINE_GLOBALS);
    if (fh.entity_field_count < ED_ENGINE_FIELDS || fh.entity_field_count > kMaxFieldWords)
        Refuse(path, "%i entity field words (the engine needs %i to %i)", fh.entity_field_count,
               ED_ENGINE_FIELDS, kMaxFieldWords);

    // The statements whose opcode no statement has: the image gives them all the one number
    // past the last opcode, for the interpreter to refuse when it reaches them, and keeps their
    // own numbers in a table of its own for the message.
    int32_t unknown_opcodes = 0;
    for (int i = 0; i < fh.statements_count; i++)
        unknown_opcodes += ReadU16(data + fh.statements_offset + kStatementBytes * i) >= PR_OPCODES;

    // The image: header, statements + a closing DONE, definitions, functions + the self-call
    // record, globals + three spare words, strings + a terminator, the unknown opcodes (their
    // count, then statement number and opcode of each).
    ProgramHeader h = fh;
    // The first table starts at 64, past the 60 bytes of the header. Each offset below is the end
    // of the table before it, so the order of these lines is the layout of the image.
    int64_t at = 64;
    h.statements_offset = (int32_t)at;
    at += (int64_t)(fh.statements_count + 1) * sizeof(ProgramStatement);
    h.global_defs_offset = (int32_t)at;
    at += (int64_t)fh.global_defs_count * sizeof(ProgramDef);
    h.field_defs_offset = (int32_t)at;
    at += (int64_t)fh.field_defs_count * sizeof(ProgramDef);
    h.functions_offset = (int32_t)at;
    at += (int64_t)(fh.functions_count + 1) * sizeof(ProgramFunction);
    h.globals_offset = (int32_t)at;
    // The spare words serve DONE and RETURN, which copy three words though only one is checked.
    // With 1000 globals, operand 999 reads words 999 to 1001.
    at += (int64_t)(fh.globals_count + 3) * sizeof(PrWord);
    h.strings_offset = (int32_t)at;
    // The string block may have any length, so the end is rounded up for the 32-bit table behind
    // it: strings at 1000 with size 21 end at 1022, and the table starts at 1024.
    at = Align4(at + fh.strings_size + 1);
    at += 4 + 8 * (int64_t)unknown_opcodes;
    // The allocation below takes its size as an int.
    if (at > INT_MAX - 64)
        Refuse(path, "the program is too large");

    char block_name[16];
    COM_BaseName(path, block_name, sizeof block_name);
    uint8_t* image = (uint8_t*)Hunk_AllocName((int)at, block_name);
    ProgramHeader* ih = (ProgramHeader*)image;
    *ih = h;

    ProgramStatement* statements = (ProgramStatement*)(image + h.statements_offset);
    // PR_FileOpcode works out the same address from the header, so the two expressions must change
    // together.
    int32_t* unknown = (int32_t*)(image + Align4((int64_t)h.strings_offset + h.strings_size + 1));
    unknown[0] = unknown_opcodes;
    for (int i = 0, n = 0; i < fh.statements_count; i++) {
        const uint8_t* p = data + fh.statements_offset + kStatementBytes * i;
        statements[i] = {ReadU16(p), ReadI16(p + 2), ReadI16(p + 4), ReadI16(p + 6)};
        if (statements[i].opcode >= PR_OPCODES) {
            // Each entry is a pair behind the count: the first uses words 1 and 2, the second
            // words 3 and 4.
            unknown[1 + 2 * n] = i;
            unknown[2 + 2 * n] = statements[i].opcode;
            statements[i].opcode = PR_OPCODES;
            n++;
        }
    }
    // Opcode 0 is DONE, so a function whose code runs past the file's last statement ends there.
    statements[fh.statements_count] = {0, 0, 0, 0};

    ProgramDef* globaldefs = (ProgramDef*)(image + h.global_defs_offset);
    ProgramDef* fielddefs = (ProgramDef*)(image + h.field_defs_offset);
    ReadDefs(globaldefs, data + fh.global_defs_offset, fh.global_defs_count);
    ReadDefs(fielddefs, data + fh.field_defs_offset, fh.field_defs_count);

    ProgramFunction* functions = (ProgramFunction*)(image + h.functions_offset);
    for (int i = 0; i < fh.functions_count; i++) {
        const uint8_t* p = data + fh.functions_offset + kFunctionBytes * i;
        ProgramFunction& f = functions[i];
        f.entry_statement = ReadI32(p);
        f.param_base = ReadI32(p + 4);
        f.local_count = ReadI32(p + 8);
        // The file's word at offset 12 is skipped and the tally starts from zero.
        f.statement_tally = 0;
        f.name_offset = ReadI32(p + 16);
        f.file_offset = ReadI32(p + 20);
        f.param_count = ReadI32(p + 24);
        memcpy(f.param_sizes, p + 28, 8);
    }

    PrWord* globals = (PrWord*)(image + h.globals_offset);
    for (int i = 0; i < fh.globals_count; i++)
        globals[i].i = ReadI32(data + fh.globals_offset + 4 * i);

    memcpy(image + h.strings_offset, data + fh.strings_offset, fh.strings_size);

    // Has to run before the self-call record is counted in below, as that record does not come
    // from the file and its entry is a special number.
    CheckImage(path, ih, statements, globaldefs, fielddefs, functions);

    // The self-call record follows the file's last function and shares its name, so a search
    // by name finds the file's own function first.
    ProgramFunction& self = functions[fh.functions_count];
    memset(&self, 0, sizeof self);
    self.entry_statement = PR_SELFCALL;
    if (fh.functions_count > 0) {
        const ProgramFunction& last = functions[fh.functions_count - 1];
        self.param_base = last.param_base;
        self.name_offset = last.name_offset;
        self.file_offset = last.file_offset;
    }
    ih->functions_count = fh.functions_count + 1;

    PR_ClearProgset(progset);
    progset->file_image = ih;
    progset->selfcall_function = fh.functions_count;
    // The remembered function points into the old image, so name and pointer are dropped together.
    progset->cached_name[0] = 0;
    progset->cached_function = nullptr;
    pr_load_count++;
    pr_lookup_epoch++;
    current_function = nullptr;  // the records it named went with the old programs
    return PR_SelectProgset(progset);
}

// A missing file gives 0, which the caller may accept, while a file that is found but bad is
// fatal. The length comes from a global of the file system, so no other file may be loaded between
// the two calls.
int PR_LoadProgset(const char* path, Progset* progset, int expected_crc)
{
    const uint8_t* data = COM_LoadFileToTemp(path);
    if (!data) {
        Con_Message("Can't load %s gamelogic\n", path);
        return 0;
    }
    return PR_LoadProgsetFromMemory(path, data, com_loaded_length, progset, expected_crc);
}

// Makes a set current by working out the table addresses from the offsets in its image. A set
// without an image gives 0 and leaves the earlier selection in place.
int PR_SelectProgset(Progset* progset)
{
    if (!progset || !progset->file_image)
        return 0;
    // Selecting the same set again keeps the epoch, so remembered lookups stay valid.
    if (progset != pr_current)
        pr_lookup_epoch++;
    ProgramHeader* h = progset->file_image;
    uint8_t* base = (uint8_t*)h;
    pr_current = progset;
    pr_header = h;
    pr_functions = (ProgramFunction*)(base + h->functions_offset);
    pr_strings = (char*)(base + h->strings_offset);
    pr_strings_size = h->strings_size;
    pr_globaldefs = (ProgramDef*)(base + h->global_defs_offset);
    pr_fielddefs = (ProgramDef*)(base + h->field_defs_offset);
    pr_statements = (ProgramStatement*)(base + h->statements_offset);
    pr_globals = (PrWord*)(base + h->globals_offset);
    pr_engine_globals = (GameGlobals*)pr_globals;
    return ED_SizeForFields(h->entity_field_count);
}

void PR_ClearProgset(Progset* progset)
{
    // Only the reference is dropped: the hunk memory is not freed here, and the pr_ pointers keep
    // their values if this set was selected.
    progset->file_image = nullptr;
}

// Loads progs.dat last, so that it is the selected set on return. The other two are optional and
// only leave a developer message when their files are missing.
void PR_LoadServerProgsets()
{
    progset_clogic.builtins = BuiltinTable;
    progset_svhud.builtins = BuiltinTable;
    progset_progs.builtins = BuiltinTable;

    if (!PR_LoadProgset("clogic.dat", &progset_clogic, 5927))
        Con_DevMessage("Can't load clogic.dat file!\n");
    if (!PR_LoadProgset("svhud.dat", &progset_svhud, 5927))
        Con_DevMessage("Can't load svhud.dat file!\n");
    int size = PR_LoadProgset("progs.dat", &progset_progs, 5927);
    if (!size)
        Sys_FatalError("PR_LoadProgset: couldn't load progs.dat");
    // One size, that of progs.dat, goes to all three sets, so each of them steps through the
    // edicts in the same way. The sizes returned by the other two loads serve only to show
    // success.
    progset_progs.edict_size = size;
    progset_clogic.edict_size = size;
    progset_svhud.edict_size = size;
    server_edict_size = size;
    PR_FindExtensionFields();
}

// ---------------------------------------------------------------------------------------
// Functions by name

static NamedQuery<ProgramFunction> function_query;

ProgramFunction* PR_FunctionByName(const char* name)
{
    if (!pr_header)
        return nullptr;
    return PR_FindByName(function_query, pr_functions, pr_header->functions_count, name);
}

// The result tells whether the name was found, not how the run went. The search covers only the
// selected set.
bool PR_CallFunctionByName(const char* name)
{
    ProgramFunction* f = PR_FunctionByName(name);
    if (!f)
        return false;
    PR_ExecuteProgram(PR_FunctionNumber(f));
    return true;
}

// The set's own remembered name (at most 79 characters; longer names are looked up anew).
static ProgramFunction* PR_ProgsetLookup(const char* name, Progset* progset, bool* hit)
{
    *hit = false;
    // An empty name marks an empty cache. On a miss the selected tables are searched, so the
    // caller has to select this set first. Only finds are remembered; a name that does not exist
    // is searched for again on each call.
    if (progset->cached_name[0] && !strcmp(progset->cached_name, name)) {
        *hit = true;
        return progset->cached_function;
    }
    ProgramFunction* f = PR_FunctionByName(name);
    // The strict comparison leaves room for the terminator.
    if (f && strlen(name) < sizeof progset->cached_name) {
        strcpy(progset->cached_name, name);
        progset->cached_function = f;
    }
    return f;
}

static void PR_SetConprocTime(Progset* progset)
{
    // This set takes its time from the client clock before each run; the other sets keep the value
    // they have. It writes through pr_engine_globals, so the set must already be selected.
    if (progset == &progset_conproc)
        pr_engine_globals->game_time = (float)CL_Time();
}

// Runs a named function of any loaded set and returns its record, or null if the set has no image
// or no such function. The record belongs to that set, not to the one selected on return.
ProgramFunction* PR_CallProgsetFunction(const char* name, Progset* progset)
{
    if (!progset || !progset->file_image)
        return nullptr;
    if (progset != pr_current)
        PR_SelectProgset(progset);
    bool hit;
    ProgramFunction* f = PR_ProgsetLookup(name, progset, &hit);
    if (f) {
        PR_SetConprocTime(progset);
        PR_ExecuteProgram(PR_FunctionNumber(f));
    }
    // Goes back to progset_progs, not to the set that was selected before the call.
    PR_SelectProgset(&progset_progs);
    return f;
}

// On success the given set stays selected, and the record can be passed to
// PR_CallProgsetFunctionParm with the same set. On failure the selection goes back to
// progset_progs.
ProgramFunction* PR_FindProgsetFunction(const char* name, Progset* progset)
{
    if (!progset || !progset->file_image) {
        Con_Message("No game!\n");
        return nullptr;
    }
    if (progset != pr_current)
        PR_SelectProgset(progset);
    Con_Message("Search for %s function, cache is %s.\n", name, progset->cached_name);
    bool hit;
    ProgramFunction* f = PR_ProgsetLookup(name, progset, &hit);
    if (hit)
        Con_Message("%s already know %d!\n", name, f ? PR_FunctionNumber(f) : 0);
    if (f) {
        Con_Message("Search %s-%d Sucesfull.\n", name, PR_FunctionNumber(f));
        return f;
    }
    Con_Message("Search %s failed.\n", name);
    PR_SelectProgset(&progset_progs);
    return nullptr;
}

bool PR_CallProgsetFunctionParm(ProgramFunction* function, Progset* progset, float value)
{
    if (!progset || !progset->file_image)
        return false;
    if (progset != pr_current)
        PR_SelectProgset(progset);
    if (!function)
        return false;
    PR_SetConprocTime(progset);
    // Has to follow the selection, since the parameter slots are part of each set's own globals.
    // The value goes into the first word of the first slot.
    pr_engine_globals->param[0][0] = value;
    PR_ExecuteProgram(PR_FunctionNumber(function));
    PR_SelectProgset(&progset_progs);
    return true;
}

// ---------------------------------------------------------------------------------------
// Texts

static bool PR_InHeap(uintptr_t p)
{
    return hunk_block && p >= (uintptr_t)hunk_block && p < (uintptr_t)hunk_block + (uintptr_t)hunk_total;
}

// Turns a text number into a pointer, or gives null if it leads to no usable text. Numbers inside
// the string block are the file's own texts; others, negative ones included, are distances to
// texts elsewhere in the heap, as PR_SetString makes them.
const char* PR_TryString(int32_t offset)
{
    if (!pr_strings)
        return nullptr;
    // The unsigned comparison turns away negative numbers too: -1 becomes 4294967295.
    if ((uint32_t)offset < (uint32_t)pr_strings_size)
        return pr_strings + offset;
    const uintptr_t p = (uintptr_t)pr_strings + (uintptr_t)(intptr_t)offset;
    if (!PR_InHeap(p))
        return nullptr;
    // A terminator has to be found before the heap ends, or a reader would run past it.
    const size_t room = (uintptr_t)hunk_block + (uintptr_t)hunk_total - p;
    if (!memchr((const void*)p, 0, room))
        return nullptr;
    return (const char*)p;
}

// For callers that cannot go on without a text: a bad number becomes a program error. The first
// test answers the common case without a further call.
const char* PR_GetString(int32_t offset)
{
    if (pr_strings && (uint32_t)offset < (uint32_t)pr_strings_size)
        return pr_strings + offset;
    const char* text = PR_TryString(offset);
    if (!text)
        PR_ProgramError("PR_GetString: bad string offset %i", offset);
    return text;
}

bool PR_TextInHeap(const char* text)
{
    return PR_InHeap((uintptr_t)text);
}

// Stores a text as its distance from the selected set's string block. The text is not copied, so
// it has to stay in place while a program holds the number, and the number means something else
// under another set. Null becomes 0.
int32_t PR_SetString(const char* text)
{
    if (!text)
        return 0;
    if (!pr_strings)
        Sys_FatalError("PR_SetString: no program is loaded");
    // PR_TryString accepts only addresses in the heap, so a text from elsewhere could not be read
    // back.
    if (!PR_InHeap((uintptr_t)text))
        Sys_FatalError("PR_SetString: text outside the heap block");
    return (int32_t)((intptr_t)text - (intptr_t)pr_strings);
}

// Gives the opcode as the file had it. Loading replaced unknown ones by PR_OPCODES, so for those
// the number is looked up in the table behind the strings.
int PR_FileOpcode(int statement)
{
    // The number equal to the count is allowed, because the closing DONE stands there. A number
    // out of range, or no selected program, gives -1.
    if (!pr_header || statement < 0 || statement > pr_header->statements_count)
        return -1;
    const int opcode = pr_statements[statement].opcode;
    if (opcode < PR_OPCODES)
        return opcode;
    const int32_t* unknown =
        (const int32_t*)((const uint8_t*)pr_header + Align4((int64_t)pr_header->strings_offset + pr_header->strings_size + 1));
    for (int n = 0; n < unknown[0]; n++)
        if (unknown[1 + 2 * n] == statement)
            return unknown[2 + 2 * n];
    return opcode;
}

// ---------------------------------------------------------------------------------------
// Start-up

void PR_RegisterCommands()
{
    PR_ClearProgset(&progset_clogic);
    PR_ClearProgset(&progset_progs);
    Cmd_AddCommand("edict", ED_Edict_f);
    Cmd_AddCommand("edicts", ED_Edicts_f);
    Cmd_AddCommand("edictcount", ED_Edictcount_f);
    Cmd_AddCommand("profile", PR_Profile_f);
    for (CvarRecord* cvar : {&nomonsters, &gamecfg, &scratch1, &scratch2, &scratch3, &scratch4,
                             &savedgamecfg, &saved1, &saved2, &saved3, &saved4})
        Cvar_RegisterVariable(cvar);
    PR_AllocateTextBuffers();
}
