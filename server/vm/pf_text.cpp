// Builtins of text handling (numbers and vectors as text and back, joining, slicing, kept
// texts, numbered globals), console variables and the command buffer, and the client-side
// services (a sound at the listener, a console print, a client stat, a quick-menu item, the
// model slot print).
#include "server/vm/builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "sound/sound.h"
#include "ui/ui.h"

// The zone tag of the texts PF_StringKeep makes: release takes no other block.
static constexpr int PF_KEPT_TEXT_TAG = 0x4B54;

bool PF_IsPlainWord(const char* text)
{
    if (!text[0])
        return false;
    for (const char* c = text; *c; c++)
        if ((signed char)*c <= 32 || *c == '"' || *c == '\'' || *c == ';')
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Numbers and vectors as text

void PF_NumberText()
{
    const float x = PR_ParamFloat(0);
    char* text = PR_TempText();
    if (x >= -2147483648.0f && x < 2147483648.0f && x == (float)(int32_t)x)
        snprintf(text, PR_TEMP_TEXT_SIZE, "%i", (int32_t)x);
    else
        snprintf(text, PR_TEMP_TEXT_SIZE, "%f", x);
    PR_ReturnString(text);
}

void PF_VectorText()
{
    float v[3];
    PR_ParamVector(0, v);
    char* text = PR_TempText();
    snprintf(text, PR_TEMP_TEXT_SIZE, "'%5.1f %5.1f %5.1f'", v[0], v[1], v[2]);
    PR_ReturnString(text);
}

void PF_StringToNumber()
{
    // The longest leading decimal number; 0 when there is none.
    PR_ReturnFloat(Cvar_ReadDecimal(PR_ParamString(0)));
}

static bool PF_IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void PR_ParseVectorText(const char* text, float* v)
{
    v[0] = v[1] = v[2] = 0;
    const char* p = text;
    if (*p == '\'')
        p++;
    for (int i = 0; i < 3; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        v[i] = Cvar_ReadDecimal(p);
        if (v[i] == 0 && *p != '-' && *p != '+' && !PF_IsDigit(*p))
            return;
        while (*p && *p != ' ' && *p != '\t' && *p != '\'')
            p++;
        if (*p == '\'')
            return;
    }
}

void PF_StringToVector()
{
    char* joined = PR_TempText();
    PR_JoinArgsBounded(0, joined, PR_TEMP_TEXT_SIZE);
    float v[3];
    PR_ParseVectorText(joined, v);
    PR_ReturnVector(v);
}

// ---------------------------------------------------------------------------------------
// Texts

void PF_StringKeep()
{
    const char* text = PR_ParamString(0);
    const size_t size = strlen(text) + 1;
    char* copy = (char*)Z_TagMalloc((int)size, PF_KEPT_TEXT_TAG);
    if (!copy)
        PR_ProgramError("PF_StringKeep: no room for %zu bytes", size);
    memcpy(copy, text, size);
    PR_ReturnString(copy);
}

void PF_StringRelease()
{
    char* text = const_cast<char*>(PR_ParamString(0));
    // Only a kept text still held: a program text, a temporary text, a variable's own text or
    // a kept text released before stay as they are.
    if (Z_TagOf(text) != PF_KEPT_TEXT_TAG) {
        Con_DevMessage("PF_StringRelease: not a kept text\n");
        return;
    }
    Z_Free(text);
}

void PF_StringLength()
{
    PR_ReturnFloat((float)strlen(PR_ParamString(0)));
}

void PF_StringJoin()
{
    char* text = PR_TempText();
    PR_JoinArgsBounded(0, text, PR_TEMP_TEXT_SIZE);
    PR_ReturnString(text);
}

void PF_StringSlice()
{
    const char* text = PR_ParamString(0);
    const int start = PR_FloatToInt(PR_ParamFloat(1));
    const int length = PR_FloatToInt(PR_ParamFloat(2));
    for (int i = 0; i < start && *text; i++)
        text++;
    char* slice = PR_TempText();
    int n = 0;
    while (n < length && n < PR_TEMP_TEXT_SIZE - 1 && text[n]) {
        slice[n] = text[n];
        n++;
    }
    slice[n] = 0;
    PR_ReturnString(slice);
}

void PF_TextBeginsWith()
{
    const char* text = PR_ParamString(0);
    const char* prefix = PR_ParamString(1);
    while (*text == ' ' || *text == '\t')
        text++;
    for (; *prefix; prefix++, text++) {
        if (*text != *prefix) {  // the end of the text differs from every prefix character
            PR_ReturnFloat(0);
            return;
        }
    }
    PR_ReturnFloat(1);
}

void PF_TextColumn()
{
    const char* text = PR_ParamString(0);
    char* column = PR_TempText();
    int n = 0;
    for (int i = 0; i < (PR_TEMP_TEXT_SIZE - 1) / 2 && text[i]; i++) {
        column[n++] = text[i];
        column[n++] = '\n';
    }
    column[n] = 0;
    PR_ReturnString(column);
}

void PF_SetNumberedGlobal()
{
    const char* name = PR_ParamString(0);
    const int n = PR_FloatToInt(std::floor(PR_ParamFloat(1)));
    const char* value = PR_ParamString(2);

    char* global = PR_TempText();
    size_t length = strlen(name);
    if (length > PR_TEMP_TEXT_SIZE - 3)
        length = PR_TEMP_TEXT_SIZE - 3;
    memcpy(global, name, length);
    global[length] = (char)('0' + (n / 10) % 10);
    global[length + 1] = (char)('0' + n % 10);
    global[length + 2] = 0;

    const ProgramDef* def = PR_GlobalDefByName(global);
    if (def)
        ED_StoreKeyValue(pr_globals, def, value);
    PR_ReturnFloat(def ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------------------------------
// Console variables and commands

void PF_CvarValue()
{
    PR_ReturnFloat(Cvar_GetValue(PR_ParamString(0)));
}

void PF_CvarString()
{
    char* text = PR_TempText();
    snprintf(text, PR_TEMP_TEXT_SIZE, "%s", Cvar_GetString(PR_ParamString(0)));
    PR_ReturnString(text);
}

void PF_CvarSet()
{
    Cvar_Set(PR_ParamString(0), PR_ParamString(1));
}

void PF_CvarSetNumber()
{
    Cvar_SetFloat(PR_ParamString(0), PR_ParamFloat(1));
}

void PF_RegisterCvar()
{
    const char* name = PR_ParamString(0);
    const char* value = PR_ParamString(1);
    // The line must set exactly this variable: a name of one word, a value that stays inside
    // its quotes and on its line.
    char line[1024];
    const int length = snprintf(line, sizeof line - 1, "set %s \"%s\"", name, value);
    if (!PF_IsPlainWord(name) || strchr(value, '"') || length >= (int)sizeof line - 1 || !Cbuf_IsWholeLine(line)) {
        Con_Message("PF_RegisterCvar: refused the variable %s\n", name);
        return;
    }
    line[length] = '\n';
    line[length + 1] = 0;
    Cbuf_AddText(line);
}

void PF_QueueCommand()
{
    Cbuf_AddText(PR_ParamString(0));
}

// Commands that spawn a new level or end the local server: they release the memory of the
// program that is running, so they wait for the frame's own run of the buffer.
static int PF_HoldLevelCommand(const char* line)
{
    static const char* const kLevelCommands[] = {
        "map", "changelevel", "restart", "load", "disconnect", "connect", "reconnect", "playdemo", "timedemo", "demos",
    };
    Cmd_SplitLine(line);
    const char* word = Cmd_Arg(0);
    for (const char* command : kLevelCommands)
        if (!COM_Strcasecmp(word, command))
            return 1;
    return 0;
}

void PF_RunCommandNow()
{
    // A copy: the commands run first may hand out the temporary text it lies in.
    char text[PR_TEMP_TEXT_SIZE];
    snprintf(text, sizeof text, "%s", PR_ParamString(0));
    struct HoldGuard {
        int (*previous)(const char*) = cbuf_hold_line;
        HoldGuard() { cbuf_hold_line = PF_HoldLevelCommand; }
        ~HoldGuard() { cbuf_hold_line = previous; }
    } guard;
    Cbuf_Run();
    Cbuf_AddText(text);
    Cbuf_Run();
}

void PF_ConsolePrint()
{
    Con_Message("%s", PR_ParamString(0));
}

// ---------------------------------------------------------------------------------------
// Client-side services

void PF_LocalSound()
{
    sfx_t* sfx = S_PrepareSound(PR_ParamString(0));
    if (sfx)
        S_PlaySoundAt(cl.view_entity, PR_FloatToInt(PR_ParamFloat(1)), sfx, snd_listener_origin, PR_ParamFloat(2), 0);
}

void PF_ClientStat()
{
    const int index = PR_FloatToInt(PR_ParamFloat(0));
    PR_ReturnFloat(index >= 0 && index < CL_MAX_STATS ? (float)cl.stats[index] : 0.0f);
}

void PF_PrintModelSlot()
{
    char name[CL_MODEL_NAME_SIZE] = "";
    const int slot = model_name_count;
    if (slot >= 0 && slot < CL_MAX_MODEL_NAMES)
        snprintf(name, sizeof name, "%.*s", CL_MODEL_NAME_SIZE - 1, model_names[slot]);
    Con_Message("Actual precache is: %s \n", name);
}

void PF_SetMenuItem()
{
    CvarRecord* text = nullptr;
    CvarRecord* command = nullptr;
    QuickMenu_GetItem(PR_FloatToInt(PR_ParamFloat(2)), &text, &command);
    if (!text || !command)
        return;
    Cvar_Set(text->name, PR_ParamString(0));
    Cvar_Set(command->name, PR_ParamString(1));
}
