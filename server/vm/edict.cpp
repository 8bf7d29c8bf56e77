// Edicts: numbers and references, allocation and release, definition lookups, value texts,
// entity text, saved-game text and the console listings.
#include "server/vm/edict.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "server/server.h"
#include "server/world.h"
#include "server/vm/builtins.h"
#include "server/vm/lookup.h"
#include "server/vm/progs.h"

// Turns entity slots into numbers and references and back, hands slots out and takes them back,
// and converts entity fields and program globals between memory words and text. Entities sit in
// one block with a stride of server_edict_size, and edict_count is one past the highest slot
// handed out. Level and save text comes in through ED_ParseEdict and ED_ParseGlobals, which look
// up each key's definition and let ED_StoreKeyValue write the word. ED_Write and
// ED_WriteSavedGlobals go the other way, in a form those readers accept. Text conversion uses
// static buffers and the tokenizer's global token, so a result has to be used before the next
// call. Definition lookups need a loaded program, and their remembered answers are dropped when
// pr_lookup_epoch changes.
OptionalFieldOffsets pr_optional_fields;

// ---------------------------------------------------------------------------------------
// Numbers

Edict* EDICT_NUM(int n)
{
    // The limit is the table size, not edict_count: ED_Alloc addresses the slot just past the
    // count before raising it, and ED_StoreKeyValue may refer to an entity not read yet.
    if (n < 0 || n >= MAX_EDICTS)
        Sys_FatalError("EDICT_NUM: bad number %i", n);
    // The size of an entity is known only at run time, so indexing an Edict pointer directly would
    // use the wrong stride.
    return (Edict*)((uint8_t*)server_state.edicts + (size_t)n * server_edict_size);
}

int NUM_FOR_EDICT(Edict* ed)
{
    if (server_state.edict_count < 0) {
        Con_Message("NUM_FOR_EDICT Call before init!\n");
        return 0;
    }
    // The division rounds toward zero, so a pointer into the middle of an entity gives that
    // entity's number. It also turns an offset of -4 into 0, a valid number, which is why the sign
    // of bytes is tested separately.
    const ptrdiff_t bytes = (uint8_t*)ed - (uint8_t*)server_state.edicts;
    const int n = server_edict_size ? (int)(bytes / server_edict_size) : 0;
    if (bytes < 0 || n >= server_state.edict_count)
        Host_Error("NUM_FOR_EDICT: bad pointer %d/%d", bytes < 0 ? -1 : n, server_state.edict_count);
    return n;
}

// ---------------------------------------------------------------------------------------
// Allocation

void ED_ResetEdict(Edict* ed)
{
    // Only the field area is cleared. The engine's part of the entity keeps everything not reset
    // below, free_time for instance.
    memset(ED_FieldArea(ed), 0, (size_t)(server_edict_size - ED_ENGINE_SIZE));
    SV_AreaFieldsMayHaveChanged();
    ed->is_free = 0;
    memset(ed->work_point1, 0, sizeof ed->work_point1);
    memset(ed->work_point2, 0, sizeof ed->work_point2);
    memset(ed->work_point3, 0, sizeof ed->work_point3);
    ed->effect_code = 0;
}

static int ED_EffectBits(Edict* ed)
{
    // Programs keep their flags in a float field, so the value has to become an integer before
    // bits can be tested.
    return PR_FloatToInt(ED_Vars(ed)->effect_bits);
}

static Edict* ED_Take(Edict* ed)
{
    ED_ResetEdict(ed);
    return ed;
}

// The search starts behind the world (slot 0) and the client slots 1 .. maxclients, so those are
// never handed out. A rested free slot is preferred, then the table grows by one, and only a full
// table leads to the harsher passes. The slot returned has cleared fields and is marked in use.
Edict* ED_Alloc()
{
    const int first = server_session.maxclients + 1;
    for (int i = first; i < server_state.edict_count; i++) {
        Edict* ed = EDICT_NUM(i);
        // A freed slot rests for more than half a second before reuse: one freed at 10.0 is passed
        // over at 10.4 and taken at 10.6. Slots freed in the first two seconds of level time are
        // exempt.
        if (ed->is_free && (ed->free_time < 2.0f || server_state.time - ed->free_time > 0.5))
            return ED_Take(ed);
    }

    if (server_state.edict_count >= MAX_EDICTS) {
        for (int i = first; i < server_state.edict_count; i++) {
            Edict* ed = EDICT_NUM(i);
            // With the table full the same test is relaxed: slots freed before 32 seconds qualify
            // at once, others after 0.05 seconds.
            if (ed->is_free && (ed->free_time < 32.0f || server_state.time - ed->free_time > 0.05))
                return ED_Take(ed);
        }
        for (int i = first; i < server_state.edict_count; i++) {
            Edict* ed = EDICT_NUM(i);
            // From here on entities still in use can be taken, since is_free is no longer looked
            // at. Bit 0x10 in effect_bits marks those to give up first.
            if (ED_EffectBits(ed) & 0x10)
                return ED_Take(ed);
        }
        for (int i = first; i < server_state.edict_count; i++) {
            Edict* ed = EDICT_NUM(i);
            const float kind = ED_Vars(ed)->motion_kind;
            // The last resort is the first entity with a flying or bouncing motion kind; bit 0x8
            // in effect_bits protects an entity from this.
            if (!(ED_EffectBits(ed) & 0x8) &&
                (kind == MOTION_FLY || kind == MOTION_FLYMISSILE || kind == MOTION_BOUNCE ||
                 kind == MOTION_BOUNCEMISSILE)) {
                Con_DevMessage("Fly entity removed by engine, MAX_EDICTS error\n");
                return ED_Take(ed);
            }
        }
        // Control must not come back from this call: edict_count equals MAX_EDICTS here, a number
        // EDICT_NUM rejects.
        Host_Error("ED_Alloc: no free edicts");
    }

    Edict* ed = EDICT_NUM(server_state.edict_count);
    server_state.edict_count++;
    return ED_Take(ed);
}

// Unlinks the entity, then clears only the fields listed here. The other fields keep their old
// values until ED_Alloc hands the slot out again and ED_ResetEdict wipes them, so a stale
// reference still reads old data.
void ED_Release(Edict* ed)
{
    SV_AreaUnlink(ed);
    ed->is_free = 1;
    EntityFields* v = ED_Vars(ed);
    v->model_path = 0;
    v->damage_mode = 0;
    v->model_number = 0;
    v->colour_map = 0;
    v->skin_number = 0;
    v->anim_frame = 0;
    v->solid_kind = 0;
    for (int i = 0; i < 3; i++) {
        v->position[i] = 0;
        v->angles[i] = 0;
    }
    v->think_time = -1;
    // ED_Alloc measures the slot's rest period from this time.
    ed->free_time = (float)server_state.time;
}

// ---------------------------------------------------------------------------------------
// Definitions

int PR_TypeSize(int type)
{
    // The size is in 4-byte words. DEF_SAVEGLOBAL has to be masked off first, or a saved vector
    // would count as one word.
    return type == EV_VECTOR ? 3 : 1;
}

namespace {

// One remembered query per lookup, valid for the program set it was answered in.
NamedQuery<ProgramDef> field_by_name, global_by_name;
// A null result is remembered too, so a word without a definition is not searched for again. A
// zeroed entry matches word 0 at epoch 0, so the epoch must be nonzero once a program is loaded.
struct WordQuery {
    unsigned epoch;
    int word;
    ProgramDef* result;
};
WordQuery field_at, global_at;

// Scans the definitions in order and returns the first one at that word. When several share a
// word, as a vector and its first component do, the earlier one in the table wins.
ProgramDef* DefAt(WordQuery& q, ProgramDef* defs, int count, int word)
{
    if (!pr_header)
        return nullptr;
    if (q.epoch == pr_lookup_epoch && q.word == word)
        return q.result;
    ProgramDef* found = nullptr;
    for (int i = 0; i < count; i++) {
        if (defs[i].def_offset == word) {
            found = &defs[i];
            break;
        }
    }
    q.epoch = pr_lookup_epoch;
    q.word = word;
    q.result = found;
    return found;
}

}  // namespace

ProgramDef* PR_FieldDefByName(const char* name)
{
    if (!pr_header)
        return nullptr;
    return PR_FindByName(field_by_name, pr_fielddefs, pr_header->field_defs_count, name);
}

ProgramDef* PR_GlobalDefByName(const char* name)
{
    if (!pr_header)
        return nullptr;
    return PR_FindByName(global_by_name, pr_globaldefs, pr_header->global_defs_count, name);
}

ProgramDef* PR_FieldDefAt(int word)
{
    return DefAt(field_at, pr_fielddefs, pr_header ? pr_header->field_defs_count : 0, word);
}

ProgramDef* PR_GlobalDefAt(int word)
{
    return DefAt(global_at, pr_globaldefs, pr_header ? pr_header->global_defs_count : 0, word);
}

// The result is in bytes while definitions count words: a field at word 105 gives 420. 0 stands
// for a missing field, so a field at word 0 cannot be told from an absent one.
int ED_FieldOffsetOf(const char* name)
{
    const ProgramDef* def = PR_FieldDefByName(name);
    return def ? 4 * def->def_offset : 0;
}

// The offsets belong to the loaded program, so they have to be looked up again whenever another
// one is loaded. A field the program lacks gets offset 0.
void PR_FindExtensionFields()
{
    OptionalFieldOffsets& o = pr_optional_fields;
    PF_FindTargetFields();
// The macro uses one word both as the struct member and, through #f, as the field name to search
// for, so renaming a member changes which program field is found.
#define FIND(f) o.f = ED_FieldOffsetOf(#f)
    FIND(button3);
    FIND(button4);
    FIND(button5);
    FIND(button6);
    FIND(button7);
    FIND(button8);
    FIND(ammo_shells1);
    FIND(ammo_nails1);
    FIND(ammo_lava_nails);
    FIND(ammo_rockets1);
    FIND(ammo_multi_rockets);
    FIND(ammo_cells1);
    FIND(ammo_plasma);
    FIND(nodrawtoclient);
    FIND(drawonlytoclient);
    FIND(alpha);
    FIND(renderamt);
    FIND(scale);
    FIND(glow_size);
    FIND(glow_red);
    FIND(glow_green);
    FIND(glow_blue);
    FIND(items2);
    FIND(gravity);
    FIND(gravityorg);
    FIND(autoanimagic);
    FIND(autoanimagic_lowframe);
    FIND(targetname);
    FIND(th_die);
#undef FIND
}

// ---------------------------------------------------------------------------------------
// Value texts

static const char* DefName(const ProgramDef* def)
{
    return pr_strings + def->name_offset;  // checked when the program was loaded
}

static const char* FunctionName(int32_t number)
{
    // Negative numbers are not indexes into pr_functions; the self-call value is one of them,
    // which is why callers test for PR_SELFCALL first.
    if (number < 0 || !pr_header || number >= pr_header->functions_count)
        return nullptr;
    return pr_strings + pr_functions[number].name_offset;
}

// Produces text for people, not for reading back: floats are rounded to one decimal and strings
// are cut at 1023 characters. The static buffer is overwritten by the next call.
const char* PR_ValueForPrint(int type, const PrWord* value)
{
    static char text[1024];
    switch (type & ~DEF_SAVEGLOBAL) {
    case EV_VOID: snprintf(text, sizeof text, "void"); break;
    case EV_STRING: {
        const char* s = PR_TryString(value->i);
        snprintf(text, sizeof text, "%s", s ? s : "");
        break;
    }
    case EV_FLOAT: snprintf(text, sizeof text, "%5.1f", value->f); break;
    case EV_VECTOR:
        snprintf(text, sizeof text, "'%5.1f %5.1f %5.1f'", value[0].f, value[1].f, value[2].f);
        break;
    case EV_ENTITY:
        // An entity value is a byte offset into the table, so dividing by the stride gives the
        // number: three strides in is entity 3.
        snprintf(text, sizeof text, "entity %i", server_edict_size ? value->i / server_edict_size : 0);
        break;
    case EV_FIELD: {
        const ProgramDef* def = PR_FieldDefAt(value->i);
        snprintf(text, sizeof text, ".%s", def ? DefName(def) : "?");
        break;
    }
    case EV_FUNCTION: {
        if (value->i == PR_SELFCALL) {
            snprintf(text, sizeof text, "_SelfCall_");
            break;
        }
        const char* name = FunctionName(value->i);
        snprintf(text, sizeof text, "%s()", name ? name : "?");
        break;
    }
    case EV_POINTER: snprintf(text, sizeof text, "pointer"); break;
    default: snprintf(text, sizeof text, "bad type %i", type & ~DEF_SAVEGLOBAL); break;
    }
    return text;
}

// A text as entity text carries it: the reader turns a backslash and n into a line feed and
// a backslash and any other character into one backslash, and a double quote would end the
// value, so backslashes and line feeds are written as those pairs and double quotes as
// single quotes. The reader's tokenizer keeps ED_SAVE_TEXT_LIMIT characters of a value, so
// the written form is cut there (never inside a pair); returns 1 when it was cut.
static int ED_EscapeText(char* out, int size, const char* in)
{
    // One byte of the buffer is kept for the terminator, so the limit is the smaller of the
    // buffer's room and what the tokenizer keeps.
    const int limit = size - 1 < ED_SAVE_TEXT_LIMIT ? size - 1 : ED_SAVE_TEXT_LIMIT;
    int n = 0;
    for (; *in; in++) {
        const char* pair = *in == '\\' ? "\\\\" : *in == '\n' ? "\\n" : nullptr;
        if (n + (pair ? 2 : 1) > limit)
            break;
        if (pair) {
            out[n++] = pair[0];
            out[n++] = pair[1];
        } else {
            out[n++] = *in == '"' ? '\'' : *in;
        }
    }
    out[n] = 0;
    // The loop stops before the end of the input only when the next character or pair no longer
    // fits, so a remaining character means the text was cut.
    return *in != 0;
}

void PR_FloatForSave(float value, char* out, size_t size)
{
    // The shortest of the "%g" texts that read back (through the entity text reader's atof)
    // as the same bits; nine digits always do.
    char best[32] = "";
    // For 0.1f nine digits give 0.100000001, while eight digits and fewer give 0.1, which reads
    // back the same and is kept. For 100000 the five-digit form 1e+05 is shorter than 100000 and
    // replaces it.
    for (int digits = 9; digits >= 1; digits--) {
        char text[32];
        snprintf(text, sizeof text, "%.*g", digits, (double)value);
        const float back = (float)atof(text);
        // Comparing bits keeps -0 apart from 0, which == would not. A NaN never equals itself, so
        // for a NaN any text that reads back as a NaN is accepted.
        const bool same = memcmp(&back, &value, sizeof value) == 0 || (back != back && value != value);
        if (same && (!best[0] || strlen(text) <= strlen(best)))
            memcpy(best, text, sizeof best);
    }
    snprintf(out, size, "%s", best);
}

// The saved text of a value; *cut tells whether a string was cut to what the reader keeps.
static const char* ED_SaveText(int type, const PrWord* value, int* cut)
{
    // Each call overwrites the text of the one before, so a caller has to write it out before
    // converting another value.
    static char text[4096];
    *cut = 0;
    if (!value)
        Sys_FatalError("ERROR: No key value pointer\n");
    switch (type & ~DEF_SAVEGLOBAL) {
    case EV_VOID: snprintf(text, sizeof text, "void"); break;
    case EV_STRING: {
        const char* s = PR_TryString(value->i);
        *cut = ED_EscapeText(text, sizeof text, s ? s : "");
        break;
    }
    case EV_FLOAT: PR_FloatForSave(value->f, text, sizeof text); break;
    case EV_VECTOR: {
        char parts[3][32];
        for (int i = 0; i < 3; i++)
            PR_FloatForSave(value[i].f, parts[i], sizeof parts[i]);
        // Single blanks matter here, because ED_ParseVector treats each blank as the end of a
        // number.
        snprintf(text, sizeof text, "%s %s %s", parts[0], parts[1], parts[2]);
        break;
    }
    case EV_ENTITY:
        // The number is saved instead of the byte offset, so the text does not depend on
        // server_edict_size; ED_StoreKeyValue turns it back into a reference.
        snprintf(text, sizeof text, "%i", server_edict_size ? value->i / server_edict_size : 0);
        break;
    case EV_FIELD: {
        // The name of the field at that word, which the reader turns back into the word. A
        // word without a field definition is written as its number, which the reader takes
        // as well.
        const ProgramDef* def = PR_FieldDefAt(value->i);
        if (!def) {
            snprintf(text, sizeof text, "%i", value->i);
            break;
        }
        const char* name = DefName(def);
        int n = 0;
        for (; *name && n < (int)sizeof text - 1; name++) {
            if ((*name == '\n' || *name == '\r') && n + 2 <= (int)sizeof text - 1) {
                text[n++] = '\\';
                text[n++] = *name == '\n' ? 'n' : 'r';
            } else if (*name == '\n' || *name == '\r') {
                break;
            } else {
                text[n++] = *name;
            }
        }
        text[n] = 0;
        break;
    }
    case EV_FUNCTION: {
        // This has to come before the name lookup, which knows no name for the self-call.
        // ED_ParseEdict recognises the same word when it reads the value.
        if (value->i == PR_SELFCALL) {
            snprintf(text, sizeof text, "_SelfCall_");
            break;
        }
        const char* name = FunctionName(value->i);
        snprintf(text, sizeof text, "%s", name ? name : "");
        break;
    }
    default: snprintf(text, sizeof text, "bad type %i", type & ~DEF_SAVEGLOBAL); break;
    }
    return text;
}

const char* PR_ValueForSave(int type, const PrWord* value)
{
    int cut;
    return ED_SaveText(type, value, &cut);
}

// ---------------------------------------------------------------------------------------
// Entity text

char* ED_CopyValueString(const char* text)
{
    // Unescaping only shortens a text, so the length of the input plus its terminator is always
    // enough.
    const int length = (int)strlen(text) + 1;
    char* copy = (char*)Hunk_AllocName(length, "edstring");
    char* out = copy;
    for (const char* in = text; *in; in++) {
        if (in[0] == '\\' && in[1]) {
            in++;
            *out++ = *in == 'n' ? '\n' : '\\';
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
    return copy;
}

// Copies a text into a buffer, cut to the buffer.
static void ED_CopyCut(char* out, size_t size, const char* text)
{
    // One byte is reserved for the terminator, so size must be at least 1; with 0 the subtraction
    // would wrap around.
    const size_t n = strnlen(text, size - 1);
    memcpy(out, text, n);
    out[n] = 0;
}

// Three numbers separated by single blanks (so two blanks make an empty number, 0);
// missing numbers are 0.
static void ED_ParseVector(const char* text, PrWord out[3])
{
    char buffer[128];
    ED_CopyCut(buffer, sizeof buffer, text);
    char* p = buffer;
    // The text "1  2" with two blanks gives 1, 0, 2: the second number starts on a blank and is
    // therefore empty.
    for (int i = 0; i < 3; i++) {
        char* w = p;
        while (*p && *p != ' ')
            p++;
        // This is noted before the blank is overwritten by the terminator. At the end of the text
        // p stays where it is, so the remaining numbers read as empty, which atof turns into 0.
        const bool more = *p != 0;
        *p = 0;
        out[i].f = (float)atof(w);
        if (more)
            p++;
    }
}

// A field word written as its number: decimal digits naming a word of the field area; -1
// otherwise.
static int ED_FieldWordNumber(const char* text)
{
    // Nine digits at most keep atoi within the range of an int, and allowing only digits rules out
    // signs and blanks.
    if (!pr_header || !*text || strlen(text) > 9 || strspn(text, "0123456789") != strlen(text))
        return -1;
    const int word = atoi(text);
    return word < pr_header->entity_field_count ? word : -1;
}

// Converts the text by the definition's type and writes it at base, which must be the area the
// definition belongs to: an entity's field area or pr_globals. False means that a number or name
// could not be resolved and the target word is unchanged; both readers then raise a Host_Error.
bool ED_StoreKeyValue(PrWord* base, const ProgramDef* def, const char* text)
{
    PrWord* d = base + def->def_offset;
    switch (def->def_type & ~DEF_SAVEGLOBAL) {
    // The string needs its own copy because text is usually the tokenizer's buffer, which the next
    // token overwrites.
    case EV_STRING: d->i = PR_SetString(ED_CopyValueString(text)); break;
    case EV_FLOAT: d->f = (float)atof(text); break;
    case EV_VECTOR: ED_ParseVector(text, d); break;
    case EV_ENTITY: {
        errno = 0;
        // A number too large for a long comes back as the largest or smallest long, so the range
        // test below catches it. Text without a number gives 0, the world.
        const long n = strtol(text, nullptr, 10);
        if (n < 0 || n >= MAX_EDICTS) {
            Con_Message("ED_StoreKeyValue: bad entity number %s\n", text);
            return false;
        }
        d->i = ED_Ref(EDICT_NUM((int)n));
        break;
    }
    case EV_FIELD: {
        // A field value is the word of the named field (or a word number written for a word
        // that has no field definition).
        const ProgramDef* field = PR_FieldDefByName(text);
        if (field) {
            d->i = field->def_offset;
            break;
        }
        const int word = ED_FieldWordNumber(text);
        if (word < 0) {
            Con_Message("Can't find field %s\n", text);
            return false;
        }
        d->i = word;
        break;
    }
    case EV_FUNCTION: {
        const ProgramFunction* f = PR_FunctionByName(text);
        if (!f) {
            Con_Message("Can't find function %s\n", text);
            return false;
        }
        d->i = PR_FunctionNumber(f);
        break;
    }
    // Definitions of other types, such as void or pointer, store nothing and still count as
    // success, so they do not stop the reader.
    default: break;
    }
    return true;
}



int ED_AtClosingBrace()
{
    // The quoting test lets a value that consists of a quoted brace pass as data instead of ending
    // the block.
    return !com_token_quoted && com_parsed_token[0] == '}' && !com_parsed_token[1];
}

// The tokenizer keeps the first ED_SAVE_TEXT_LIMIT characters of a longer value; say so.
static void ED_NoteCutValue(const char* function, const char* key)
{
    // The flag describes the latest token, so this has to run before the next COM_ParseToken.
    if (com_token_cut)
        Con_Message("%s: the value of %s is cut to %i characters\n", function, key, ED_SAVE_TEXT_LIMIT);
}

// Reads key and value pairs up to the closing brace, the opening one having been consumed already,
// and returns the position behind it. With fresh set the fields are cleared first, except for the
// world's; without it, fields not named in the text keep their values.
const char* ED_ParseEdict(const char* text, Edict* ed, bool fresh)
{
    SV_AreaFieldsMayHaveChanged();  // any field of the entity may be written
    const bool world = ed == server_state.edicts;
    if (fresh && !world)
        memset(ED_FieldArea(ed), 0, (size_t)(server_edict_size - ED_ENGINE_SIZE));

    bool any = false;
    bool classname_seen = false;
    for (;;) {
        text = COM_ParseToken(text);
        if (!text)
            Sys_FatalError("ED_ParseEntity: EOF without closing brace");
        if (ED_AtClosingBrace())
            break;

        char key[256];
        bool yaw = false;
        // The key needs a copy because reading the value replaces com_parsed_token.
        ED_CopyCut(key, sizeof key, com_parsed_token);
        // The key angle carries a single number, the yaw, for the vector field angles: a value of
        // 90 is stored as "0 90 0".
        if (!strcmp(key, "angle")) {
            strcpy(key, "angles");
            yaw = true;
        } else if (!strcmp(key, "light")) {
            strcpy(key, "light_lev");
        }
        // Trailing blanks are removed, since the field lookup would not match a name that still
        // had them.
        for (int n = (int)strlen(key); n > 0 && key[n - 1] == ' '; n--)
            key[n - 1] = 0;

        text = COM_ParseToken(text);
        if (!text)
            Sys_FatalError("ED_ParseEntity: EOF without closing brace");
        if (ED_AtClosingBrace())
            Sys_FatalError("ED_ParseEntity: closing brace without data");
        ED_NoteCutValue("ED_ParseEdict", key);
        any = true;

        // The pair is skipped only after its value has been read; leaving earlier would make the
        // value look like the next key.
        if (key[0] == '_')
            continue;
        if (!strcmp(key, "classname")) {
            // The first classname wins and later ones are dropped with a message.
            if (classname_seen) {
                Con_Message("Double classname!\n");
                continue;
            }
            classname_seen = true;
        }
        const ProgramDef* def = PR_FieldDefByName(key);
        if (!def) {
            Con_DevMessage("'%s' is not a field\n", key);
            continue;
        }

        char value[128];
        if (yaw) {
            char angle[32];
            ED_CopyCut(angle, sizeof angle, com_parsed_token);
            snprintf(value, sizeof value, "0 %s 0", angle);
        }
        const char* v = yaw ? value : com_parsed_token;

        if (!strcmp(v, "_SelfCall_")) {
            // Function fields take the self-call itself and float fields the number -120;
            // a field of any other type has no self-call value and is left alone.
            const int type = def->def_type & ~DEF_SAVEGLOBAL;
            PrWord* d = ED_FieldArea(ed) + def->def_offset;
            if (type == EV_FUNCTION)
                d->i = PR_SELFCALL;
            else if (type == EV_FLOAT)
                d->f = (float)PR_SELFCALL;
            continue;
        }
        if (!ED_StoreKeyValue(ED_FieldArea(ed), def, v))
            Host_Error("ED_ParseEdict: parse error");
    }

    // A fresh block without a single pair, which is what ED_Write produces for a free slot, makes
    // the slot free again. Ignored pairs count as well, so a block with only unknown keys stays in
    // use. Nothing here clears is_free.
    if (!any && fresh)
        ed->is_free = 1;
    return text;
}

const char* ED_ParseEdictFresh(const char* text, Edict* ed)
{
    return ED_ParseEdict(text, ed, true);
}

// Works like ED_ParseEdict on pr_globals, but without key aliases, blank trimming or the self-call
// word. ED_WriteSavedGlobals writes only strings, floats and entities, so no function value is
// expected.
const char* ED_ParseGlobals(const char* text)
{
    for (;;) {
        text = COM_ParseToken(text);
        if (!text)
            Sys_FatalError("ED_ParseEntity: EOF without closing brace");
        if (ED_AtClosingBrace())
            break;

        char key[64];
        ED_CopyCut(key, sizeof key, com_parsed_token);

        text = COM_ParseToken(text);
        if (!text)
            Sys_FatalError("ED_ParseEntity: EOF without closing brace");
        if (ED_AtClosingBrace())
            Sys_FatalError("ED_ParseEntity: closing brace without data");
        ED_NoteCutValue("ED_ParseGlobals", key);

        if (key[0] == '_')
            continue;
        const ProgramDef* def = PR_GlobalDefByName(key);
        if (!def) {
            Con_Message("'%s' is not a global\n", key);
            continue;
        }
        if (!ED_StoreKeyValue(pr_globals, def, com_parsed_token))
            Host_Error("ED_ParseGlobals: parse error");
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Saved-game text

// Names of vector components end in "_x", "_y" or "_z".
static bool ED_IsComponentName(const char* name)
{
    const size_t n = strlen(name);
    // Only the underscore is tested, not the letter after it. A field named like "team_1" is
    // therefore treated as a component too, and is neither saved nor listed.
    return n >= 2 && name[n - 2] == '_';
}

static bool ED_AllZero(const PrWord* v, int type)
{
    // The raw words are tested, so a float of -0 has its sign bit set and counts as a value. The
    // type must come without DEF_SAVEGLOBAL, as for PR_TypeSize.
    for (int i = 0; i < PR_TypeSize(type); i++)
        if (v[i].i)
            return false;
    return true;
}

// One "key" "value" line of saved-game text.
static void ED_WritePair(FILE* file, const char* function, const char* name, int type, const PrWord* v)
{
    int cut;
    const char* text = ED_SaveText(type, v, &cut);
    if (cut)
        Con_Message("%s: the text of %s is cut to %i characters\n", function, name, ED_SAVE_TEXT_LIMIT);
    fprintf(file, "\"%s\" ", name);
    fprintf(file, "\"%s\"\n", text);
}

void ED_Write(FILE* file, Edict* ed)
{
    if (!file) {
        Con_Message("Error: null file to write\n");
        return;
    }
    if (!ed) {
        Con_Message("Error: null epointer in ED_Write\n");
        return;
    }
    // A free slot still gets a pair of braces, which ED_ParseEdict with fresh set reads back as a
    // free slot.
    fprintf(file, "{\n");
    if (ed->is_free) {
        fprintf(file, "}\n");
        return;
    }
    for (int i = 1; i < pr_header->field_defs_count; i++) {
        const ProgramDef* def = &pr_fielddefs[i];
        const char* name = DefName(def);
        if (ED_IsComponentName(name))
            continue;
        const PrWord* v = ED_FieldArea(ed) + def->def_offset;
        const int type = def->def_type & ~DEF_SAVEGLOBAL;
        // Zero values can be left out because the reader clears the field area of a fresh entity
        // other than the world before storing anything.
        if (ED_AllZero(v, type))
            continue;
        ED_WritePair(file, "ED_Write", name, type, v);
    }
    // effect_code lives outside the field area and has no field definition, so the loop above
    // cannot reach it and it gets a key of its own.
    if (ed->effect_code)
        fprintf(file, "\"%s\" \"%d\"\n", ED_EFFECT_CODE_KEY, ed->effect_code);
    fprintf(file, "}\n");
}

void ED_WriteSavedGlobals(FILE* file)
{
    fprintf(file, "{\n");
    for (int i = 0; i < pr_header->global_defs_count; i++) {
        const ProgramDef* def = &pr_globaldefs[i];
        if (!(def->def_type & DEF_SAVEGLOBAL))
            continue;
        const int type = def->def_type & ~DEF_SAVEGLOBAL;
        // Vectors and functions are passed over even when flagged. Component names are not
        // filtered here, unlike in ED_Write, so the float components of a vector are written if
        // they carry the flag themselves.
        if (type != EV_STRING && type != EV_FLOAT && type != EV_ENTITY)
            continue;
        ED_WritePair(file, "ED_WriteSavedGlobals", DefName(def), type, &pr_globals[def->def_offset]);
    }
    fprintf(file, "}\n");
}

// ---------------------------------------------------------------------------------------
// Listings

void ED_Show(Edict* ed)
{
    if (ed->is_free) {
        Con_Message("FREE\n");
        return;
    }
    // The text is flushed once it reaches 4096 characters. One field adds at most 256 + 1 + 256 +
    // 1 = 514, so from 4095 it ends at 4609, within the 600 spare bytes.
    char text[4096 + 600];
    int n = snprintf(text, sizeof text, "\nEDICT %i:\n", NUM_FOR_EDICT(ed));
    for (int i = 1; i < pr_header->field_defs_count; i++) {
        const ProgramDef* def = &pr_fielddefs[i];
        const char* name = DefName(def);
        if (ED_IsComponentName(name))
            continue;
        const PrWord* v = ED_FieldArea(ed) + def->def_offset;
        const int type = def->def_type & ~DEF_SAVEGLOBAL;
        if (ED_AllZero(v, type))
            continue;
        n += snprintf(text + n, sizeof text - n, "%.256s", name);
        // The width is capped at 256 like the printed name. Shorter names are padded to 14 columns
        // so that the values line up.
        int width = (int)strnlen(name, 256);
        for (; width < 14; width++)
            text[n++] = ' ';
        text[n++] = ' ';
        n += snprintf(text + n, sizeof text - n, "%.256s\n", PR_ValueForPrint(type, v));
        if (n >= 4096) {
            Con_Message("%s", text);
            n = 0;
            text[0] = 0;
        }
    }
    // Prints what has gathered since the last flush; n is 0 when the last field triggered one.
    if (n)
        Con_Message("%s", text);
}

void ED_ShowNumber(int n)
{
    ED_Show(EDICT_NUM(n));
}

void ED_Edict_f()
{
    const int n = COM_Atoi(Cmd_Arg(1));
    // This is stricter than EDICT_NUM, which accepts slots never handed out; for those
    // NUM_FOR_EDICT would raise a Host_Error in ED_Show.
    if (n < 0 || n >= server_state.edict_count) {
        Con_Message("Bad edict number\n");
        return;
    }
    ED_ShowNumber(n);
}

void ED_Edicts_f()
{
    Con_Message("%i entities\n", server_state.edict_count);
    for (int i = 0; i < server_state.edict_count; i++)
        ED_ShowNumber(i);
}

// The groups overlap: one entity can count as active, view, touch and step at once. Free slots
// appear only in num_edicts, so 10 slots with 3 free show 10 and 7 active.
void ED_Edictcount_f()
{
    int active = 0, models = 0, solid = 0, step = 0;
    for (int i = 0; i < server_state.edict_count; i++) {
        Edict* ed = EDICT_NUM(i);
        if (ed->is_free)
            continue;
        EntityFields* v = ED_Vars(ed);
        active++;
        if (v->model_path)
            models++;
        if (v->solid_kind != 0)
            solid++;
        if (v->motion_kind == 4)
            step++;
    }
    Con_Message("num_edicts:%3i\n", server_state.edict_count);
    Con_Message("active    :%3i\n", active);
    Con_Message("view      :%3i\n", models);
    Con_Message("touch     :%3i\n", solid);
    Con_Message("step      :%3i\n", step);
}
