// The cvar scripting commands: scripts, key bindings and the quick menus use cvars as
// variables through these. Targets are assigned with Cvar_Assign (no announcement, no
// deathmatch/coop rule, the plain decimal reading), which also clears their link; the
// arithmetic and bit commands put their result into temp2 as well.
//
// Numeric arguments that are not cvar names are read with the plain decimal reading, so a
// word that is no number counts as 0. Texts built here are cut to their buffers: concat and
// combobox to the 1999 characters of script_result_text, toggletext to a 999-character copy,
// showvar to a rotating format buffer.
#include "core/cvarscript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "ui/ui.h"

char script_result_text[2000];

namespace {

// ---------------------------------------------------------------------------------------
// Arguments and lookups shared by the commands

// Prints the usage text and returns 0 when the argument count is wrong.
int Script_CheckCount(int count_ok, const char* usage)
{
    if (!count_ok)
        Con_Message("%s", usage);
    return count_ok;
}

// The cvar of that name, or null after the not-found message.
CvarRecord* Script_Find(const char* name, int short_message = 0)
{
    CvarRecord* var = Cvar_Find(name);
    if (!var)
        Con_Message(short_message ? "'%s' not found\n" : "'%s' or not found\n", name);
    return var;
}

// The target of a command: the argument count checked, then the cvar named by argument 1.
CvarRecord* Script_Target(int count_ok, const char* usage, int short_message = 0)
{
    if (!Script_CheckCount(count_ok, usage))
        return nullptr;
    return Script_Find(Cmd_Arg(1), short_message);
}

// An operand that is a cvar's numeric value when the word names one, else the word read as
// a number.
float Script_Operand(const char* word)
{
    CvarRecord* var = Cvar_Find(word);
    return var ? var->value : Cvar_ReadDecimal(word);
}

// A text operand: a cvar's text when the word names one, else the word itself.
const char* Script_Text(const char* word)
{
    CvarRecord* var = Cvar_Find(word);
    return var ? var->string : word;
}

void Script_Assign(CvarRecord* var, const char* text)
{
    Cvar_Assign(var->name, text, 0);
}

// The result of an arithmetic or bit command: to the target and to temp2.
void Script_Result(CvarRecord* var, const char* text)
{
    Script_Assign(var, text);
    Cvar_Assign("temp2", text, 0);
}

// ---------------------------------------------------------------------------------------
// Commands

void Script_Nothing_f() {}

void Script_Decho_f()
{
    for (int i = 1; i < Cmd_ArgCount(); i++)
        Con_DevMessage("%s ", Cmd_Arg(i));
    Con_DevMessage("\n");
}

void Script_Set_f()
{
    const int count = Cmd_ArgCount();
    if (count == 3) {
        Cvar_SetUser(Cmd_Arg(1), Cmd_Arg(2));
        return;
    }
    if (!Script_CheckCount(count == 4, "usage: set <variable> <value> [u / s]\n"))
        return;
    int flags;
    if (!COM_Strcmp(Cmd_Arg(3), "a"))
        flags = CVAR_FLAG_ARCHIVE;
    else if (!COM_Strcmp(Cmd_Arg(3), "s"))
        flags = CVAR_FLAG_SERVER;
    else {
        Con_Message("flags can only be 'a' or 's'\n");
        return;
    }
    Cvar_Assign(Cmd_Arg(1), Cmd_Arg(2), flags);
}

// inc and dec: the value one step on, truncated toward zero; dec leaves an exact 0 alone.
void Script_Step(int up, const char* usage)
{
    CvarRecord* var = Script_Target(Cmd_ArgCount() == 2, usage, 1);
    if (!var)
        return;
    int result;
    if (up)
        result = PR_FloatToInt(var->value + 1);
    else
        result = var->value == 0 ? 0 : PR_FloatToInt(var->value - 1);
    Script_Result(var, COM_TempFormat("%d", result));
}

void Script_Inc_f()
{
    Script_Step(1, "usage: inc <variable>\n");
}

void Script_Dec_f()
{
    Script_Step(0, "usage: dec <variable>\n");
}

void Script_Mov_f()
{
    CvarRecord* dst = Script_Target(Cmd_ArgCount() == 3, "usage: mov <dst> <src>\n");
    if (!dst)
        return;
    CvarRecord* src = Script_Find(Cmd_Arg(2));
    if (src)
        Script_Result(dst, COM_TempFormat("%d", PR_FloatToInt(src->value)));
}

void Script_Arithmetic(int multiply, const char* usage)
{
    CvarRecord* dst = Script_Target(Cmd_ArgCount() == 3, usage);
    if (!dst)
        return;
    const float operand = Script_Operand(Cmd_Arg(2));
    const float result = multiply ? dst->value * operand : dst->value + operand;
    Script_Result(dst, COM_TempFormat("%f", result));
}

void Script_Add_f()
{
    Script_Arithmetic(0, "usage: add <dst> <src>\n");
}

void Script_Mul_f()
{
    Script_Arithmetic(1, "usage: mul <dst> <src>\n"
                         "       mul <dst> <value>\n"
                         " will be <dst> = <dst> * <src> \n");
}

void Script_Bound_f()
{
    const int count = Cmd_ArgCount();
    CvarRecord* var = Script_Target(count >= 2, "usage: bound <cvar> <min> <max>\n"
                                                "       bound <cvar> <min>\n"
                                                "       bound <cvar>\n"
                                                " Default <max> is 8192, default <min> is 0\n");
    if (!var)
        return;
    const float max = count > 3 ? Cvar_ReadDecimal(Cmd_Arg(3)) : 8192;
    const float min = count > 2 ? Cvar_ReadDecimal(Cmd_Arg(2)) : 0;
    float value = var->value;
    if (value < min)
        value = min;
    else if (value > max)
        value = max;
    Script_Result(var, COM_TempFormat("%f", value));
}

// accum and reset: one bit of the integer value set or cleared. The bit number is taken
// modulo 32 the way a 32-bit shift counts (so -1 is bit 31).
void Script_Bit(int set, const char* usage)
{
    CvarRecord* dst = Script_Target(Cmd_ArgCount() == 3, usage);
    if (!dst)
        return;
    const uint32_t bit = 1u << ((unsigned long long)strtoll(Cmd_Arg(2), nullptr, 10) & 31);
    uint32_t word = (uint32_t)PR_FloatToInt(dst->value);
    word = set ? word | bit : word & ~bit;
    Script_Result(dst, COM_TempFormat("%d", (int32_t)word));
}

void Script_Accum_f()
{
    Script_Bit(1, "usage: accum <dst> <bit>\n");
}

void Script_Reset_f()
{
    Script_Bit(0, "usage: reset <dst> <bit>\n");
}

void Script_Concat_f()
{
    CvarRecord* dst = Script_Target(Cmd_ArgCount() == 3, "usage: concat <cvar dst> <cvar value>\n"
                                                         "       concat <cvar dst> <string literal>\n");
    if (!dst)
        return;
    snprintf(script_result_text, sizeof script_result_text, "%s%s", dst->string,
             Script_Text(Cmd_Arg(2)));
    Script_Assign(dst, script_result_text);
}

void Script_Showvar_f()
{
    CvarRecord* dst = Script_Target(Cmd_ArgCount() == 3, "usage: showvar <cvar dst> <cvar from>\n");
    if (!dst)
        return;
    CvarRecord* from = Script_Find(Cmd_Arg(2));
    if (from)
        Script_Assign(dst, COM_TempFormat("%s %g", from->name, from->value));
}

void Script_Link_f()
{
    const int count = Cmd_ArgCount();
    // The usage does not stop the command: it goes on with whatever was given.
    Script_CheckCount(count == 2 || count == 3, "usage: link <cvar org> <cvar reflex>\n"
                                                "       link <cvar to actualize>\n");
    CvarRecord* org = Script_Find(Cmd_Arg(1));
    if (!org)
        return;
    if (count == 2) {
        if (org->link)
            Cvar_Set(org->link->name, org->string);
    } else if (count == 3) {
        if (CvarRecord* reflex = Script_Find(Cmd_Arg(2)))
            org->link = reflex;
    }
}

void Script_Toggle_f()
{
    const int count = Cmd_ArgCount();
    const char* name = Cmd_Arg(1);
    if (count == 2) {
        Cvar_Set(name, Cvar_GetValue(name) == 0 ? "1" : "0");
    } else if (count == 3) {
        const float max = Script_Operand(Cmd_Arg(2));
        float next = Cvar_GetValue(name) + 1;
        if (next > max)
            next = 0;
        Cvar_Set(name, COM_TempFormat("%f", next));
    } else {
        Con_Message("toggle <cvar> : toggle cvar\n");
    }
}

// Colours a text that begins with a character above '@' (the high bit on every character
// from 33 to 127), else takes the colour off (the high bit off every character from 161).
void Script_Toggletext_f()
{
    CvarRecord* var = Script_Target(Cmd_ArgCount() == 2, "usage: toggletext <cvar>\n");
    if (!var)
        return;
    char text[1000];
    snprintf(text, sizeof text, "%s", var->string);
    const int colour = (signed char)text[0] > 64;
    for (unsigned char* c = (unsigned char*)text; *c; c++) {
        if (colour && *c >= 33 && *c <= 127)
            *c |= 0x80;
        else if (!colour && *c >= 161)
            *c &= 0x7f;
    }
    Script_Assign(var, text);
}

void Script_Slider_f()
{
    const int count = Cmd_ArgCount();
    CvarRecord* dst = Script_Target(count >= 2, "usage: slider <cvar dst> <cvar value> <max>\n"
                                                "       slider <cvar dst> <cvar value>\n"
                                                "       slider <cvar dst>\n"
                                                " max default is 10, <cvar value> default is <cvar dst>\n");
    if (!dst)
        return;
    CvarRecord* source = count == 2 ? dst : Script_Find(Cmd_Arg(2));
    if (!source)
        return;
    const float max = count > 3 ? Cvar_ReadDecimal(Cmd_Arg(3)) : 10;
    Script_Assign(dst, Menu_SliderString(max, source->value));
}

// Item k of a list "a!b!c" (underscores shown as blanks); an index that names no item gives
// the empty text.
void Script_Combobox_f()
{
    const int count = Cmd_ArgCount();
    CvarRecord* dst = Script_Target(count == 3 || count == 4,
                                    "usage: combobox <cvar dst> <cvar string> <cvar index>\n");
    if (!dst)
        return;
    const char* list = Script_Text(Cmd_Arg(2));
    const float index = count == 4 ? Cvar_ReadDecimal(Script_Text(Cmd_Arg(3))) : 0;
    char* out = script_result_text;
    char* const end = script_result_text + sizeof script_result_text - 1;
    int item = 0;
    for (const char* c = list; *c; c++) {
        if (*c == '!')
            item++;
        else if ((float)item == index && out < end)
            *out++ = *c == '_' ? ' ' : *c;
    }
    *out = 0;
    Script_Assign(dst, script_result_text);
}

void Script_Cvarlist_f()
{
    int count = 0;
    for (CvarRecord* var = cvar_list; var; var = var->next, count++)
        Con_Message("%c%c%c %s \"%s\"\n", var->archive ? '*' : ' ', var->server ? 'S' : ' ',
                    var->user ? 'U' : ' ', var->name, var->string);
    Con_Message("%i cvars\n", count);
}

// Named game-logic entities: those after the client slots that are in use and whose
// targetname is set. Null when the entity has none (or is free: a removed entity keeps its
// fields until it is reused and must not answer any more).
const char* Script_TargetName(int number)
{
    Edict* ed = EDICT_NUM(number);
    if (ed->is_free)
        return nullptr;
    const int32_t offset = ED_FieldArea(ed)[pr_optional_fields.targetname / 4].i;
    return offset ? PR_TryString(offset) : nullptr;
}

int Script_HasNamedEntities()
{
    return SV_IsActive() && pr_engine_globals && pr_optional_fields.targetname;
}

void Script_Trigger_f()
{
    if (!SV_IsActive())
        return;
    if (!Script_CheckCount(Cmd_ArgCount() == 2, "usage: trigger <trig> \n") ||
        !Script_HasNamedEntities())
        return;
    // A copy: the touch functions may run commands of their own.
    char name[sizeof cmd_raw_line];
    snprintf(name, sizeof name, "%s", Cmd_Arg(1));
    for (int n = server_session.maxclients + 1; n < server_state.edict_count; n++) {
        const char* target = Script_TargetName(n);
        if (!target || COM_Strcmp(target, name))
            continue;
        // The player who asked (the client read last); the world before any was read.
        const int32_t player = host_player_edict ? ED_Ref(host_player_edict) : 0;
        pr_engine_globals->this_entity = ED_TryRef(player) ? player : 0;
        if (const int32_t touch = ED_Vars(EDICT_NUM(n))->touch) {
            PR_ExecuteProgram(touch);
            Con_Message("%d:%s Touch!\n", n, name);
        } else {
            Con_Message("%d:%s\n", n, name);
        }
    }
}

void Script_Triggerlist_f()
{
    if (!Script_HasNamedEntities())
        return;
    for (int n = server_session.maxclients + 1; n < server_state.edict_count; n++)
        if (const char* target = Script_TargetName(n))
            Con_Message("%d:%s\n", n, target);
}

void Script_Bindefault_f()
{
    static const struct {
        const char* name;
        const char* text;
    } profiles[] = {
        {"menu", "bind [ menu_up;bind ] menu_down;bind enter menu_exec\n"},
        {"xem",
         "bindefault menu;bind s \"impulse 10\""
         ";bind a +moveleft;bind f +moveright\n;sensitivity 44;bind SPACE +jump;bind MOUSE1 +forward;bind MOUSE2 +back;bind ` toggleconsole;bind d +attack;bind s \"impulse 10\"\n"},
        {"impulses", "bind 1 \"impulse 1\";bind 2 \"impulse 2\";bind 3 \"impulse 3\""
                     ";bind 4 \"impulse 4\";bind 5 \"impulse 5\";bind 6 \"impulse 6\""
                     ";bind 7 \"impulse 7\";bind 8 \"impulse 8\";bind 9 \"impulse 9\""
                     ";bind 0 \"impulse 10\";"},
    };
    if (!Script_CheckCount(Cmd_ArgCount() == 2, "usage: bindefault <default builtin profile>\n"
                                                "\tknow bindprofiles: menu, xem, impulses\n"))
        return;
    for (const auto& profile : profiles) {
        if (!COM_Strcmp(Cmd_Arg(1), profile.name)) {
            Cbuf_AddText(profile.text);
            return;
        }
    }
    Con_Message("unknow '%s' bindefault\n", Cmd_Arg(1));
}

}  // namespace

void Cvar_RegisterScriptCommands()
{
    static const struct {
        const char* name;
        CommandHandler handler;
    } commands[] = {
        {"#", Script_Nothing_f},
        {"//", Script_Nothing_f},
        {"decho", Script_Decho_f},
        {"set", Script_Set_f},
        {"dec", Script_Dec_f},
        {"mov", Script_Mov_f},
        {"inc", Script_Inc_f},
        {"add", Script_Add_f},
        {"mul", Script_Mul_f},
        {"bound", Script_Bound_f},
        {"concat", Script_Concat_f},
        {"showvar", Script_Showvar_f},
        {"link", Script_Link_f},
        {"accum", Script_Accum_f},
        {"reset", Script_Reset_f},
        {"trigger", Script_Trigger_f},
        {"triggerlist", Script_Triggerlist_f},
        {"toggle", Script_Toggle_f},
        {"toggletext", Script_Toggletext_f},
        {"slider", Script_Slider_f},
        {"combobox", Script_Combobox_f},
        {"cvarlist", Script_Cvarlist_f},
        {"bindefault", Script_Bindefault_f},
        {"eval", Script_Nothing_f},
    };
    for (const auto& command : commands)
        Cmd_AddCommand(command.name, command.handler);
}
