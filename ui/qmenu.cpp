// The quick menu: a scripted one-column menu whose whole content is console variables (the
// title and item texts menu_0 .. menu_49, their commands xmenu_0 .. xmenu_49, the current
// item, a show flag, the item count and a size factor), its commands, drawing and keys.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "render/render.h"
#include "ui/ui.h"

CvarRecord menu_mode = CVAR("menu_mode", "0", 0, 0);
CvarRecord menu_select = CVAR("menu_select", "0", 0, 0);
CvarRecord menu_items = CVAR("menu_items", "0", 0, 0);
CvarRecord menu_scale = CVAR("menu_scale", "2", 0, 0);
CvarRecord menu_image = CVAR("menu_image", "gfx/menu.tga", 0, 0);

namespace {

// The text an item variable holds, or null when the variable does not exist.
const char* QuickMenu_ItemText(const char* format, int item)
{
    char name[32];
    snprintf(name, sizeof name, format, item);
    const CvarRecord* var = Cvar_Find(name);
    return var ? var->string : nullptr;
}

// The current item: stuffed text can set menu_select to anything, so it is clamped before
// it becomes an integer.
int QuickMenu_Selected()
{
    return R_ClampToInt(menu_select.value);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up

void QuickMenu_CreateItems()
{
    char name[32];
    for (int n = 0; n <= QMENU_MAX_ITEMS; n++) {
        for (const char* format : {"menu_%d", "xmenu_%d"}) {
            snprintf(name, sizeof name, format, n);
            CvarRecord* var = Cvar_SetUser(name, "");
            if (var) {
                var->user = 0;
                var->archive = 0;
            }
        }
    }
}

void QuickMenu_Init()
{
    QuickMenu_CreateItems();
    for (CvarRecord* var : {&menu_select, &menu_mode, &menu_items, &menu_scale, &menu_image})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("menu_up", QuickMenu_Up_f);
    Cmd_AddCommand("menu_down", QuickMenu_Down_f);
    Cmd_AddCommand("menu_big", QuickMenu_Bigger_f);
    Cmd_AddCommand("menu_small", QuickMenu_Smaller_f);
    Cmd_AddCommand("menu_exec", QuickMenu_Exec_f);
    Cmd_AddCommand("menu_clear", QuickMenu_Clear_f);
    Cmd_AddCommand("additem", QuickMenu_AddItem_f);
    Cmd_AddCommand("qmodal", QuickMenu_Qmodal_f);
    Cmd_AddCommand("qmenumode", QuickMenu_Qmenumode_f);
    Cmd_AddCommand("qclose", QuickMenu_Qclose_f);
    Cmd_AddCommand("loadhud", SCR_LoadHud_f);
    Cmd_AddCommand("unloadhud", SCR_UnloadHud_f);
    Cmd_AddCommand("listhud", SCR_ListHud_f);
    Cmd_AddCommand("qmenu", QuickMenu_Qmenu_f);
}

void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command)
{
    char name[32];
    snprintf(name, sizeof name, "menu_%d", item);
    *text = Cvar_Find(name);
    snprintf(name, sizeof name, "xmenu_%d", item);
    *command = Cvar_Find(name);
}

// ---------------------------------------------------------------------------------------
// Commands

void QuickMenu_Up_f()
{
    float select = menu_select.value - 1;
    if (select < 1)
        select = menu_items.value;
    Cvar_SetFloat(menu_select.name, select);
}

void QuickMenu_Down_f()
{
    float select = menu_select.value + 1;
    if (select > menu_items.value)
        select = 1;
    Cvar_SetFloat(menu_select.name, select);
}

void QuickMenu_Bigger_f()
{
    Cvar_SetFloat(menu_scale.name, menu_scale.value + 1);
}

void QuickMenu_Smaller_f()
{
    if (menu_scale.value > 1)
        Cvar_SetFloat(menu_scale.name, menu_scale.value - 1);
}

void QuickMenu_Exec_f()
{
    if (!menu_mode.value)
        return;
    const int n = QuickMenu_Selected();
    const char* command = QuickMenu_ItemText("xmenu_%d", n);
    if (!command) {
        Con_Message("No xmenu_%d\n", n);
        return;
    }
    Cbuf_AddText(command);
    Cbuf_AddText("\n");
}

void QuickMenu_Clear_f()
{
    char name[32];
    for (int n = 0; n <= QMENU_MAX_ITEMS; n++) {
        snprintf(name, sizeof name, "menu_%d", n);
        Cvar_Set(name, "");
        snprintf(name, sizeof name, "xmenu_%d", n);
        Cvar_Set(name, "");
    }
}

void QuickMenu_AddItem_f()
{
    // Clamped before the conversion: stuffed text can set menu_items to anything.
    const int count = R_ClampToInt(std::trunc((double)menu_items.value + 1));
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    Cvar_Set(menu_items.name, text);

    const int n = R_ClampToInt(menu_items.value);
    CvarRecord* item = nullptr;
    CvarRecord* command = nullptr;
    QuickMenu_GetItem(n, &item, &command);
    if (!item || !command) {
        // Beyond the last item that exists: nothing is written.
        Con_Message("QuickMenu_AddItem_f: no item %d\n", n);
        return;
    }
    Cvar_Set(item->name, Cmd_Arg(1));
    Cvar_Set(command->name, Cmd_Arg(2));
}

void QuickMenu_Qmodal_f()
{
    key_dest = key_dest == 5 ? 0 : 5;
}

void QuickMenu_Qmenu_f()
{
    const char* name = Cmd_Arg(1);
    if (strlen(name) > 254)
        return;
    if (QuickMenu_BuildPreset(name))
        return;
    Con_Message("Available QuickMenus:\n");
    Con_Message(" dmmaps\n");
    Con_Message(" wendbots\n");
    Con_Message(" eyecandy\n");
    Con_Message(" hard\n");
    Con_Message(" lux\n");
}

void QuickMenu_Qmenumode_f()
{
    QuickMenu_Qmenu_f();
    key_dest = 5;
}

void QuickMenu_Qclose_f()
{
    key_dest = 0;
    Cvar_Set(menu_mode.name, "0");
}

// ---------------------------------------------------------------------------------------
// Keys and drawing

void QuickMenu_Key(int key)
{
    switch (key) {
    case K_ENTER:
        QuickMenu_Exec_f();
        break;
    case K_SPACE:
        Cvar_Set(menu_mode.name, "0");
        key_dest = 0;
        break;
    case K_UPARROW:
    case K_RIGHTARROW:
        QuickMenu_Up_f();
        break;
    case K_DOWNARROW:
    case K_LEFTARROW:
        QuickMenu_Down_f();
        break;
    default:
        break;
    }
}

void QuickMenu_DrawTintedString(float x, float y, const char* text, int count, float size, float red,
                                float green, float blue)
{
    // Held to a million pixels either way before the conversion (NaN giving 0): a scale set
    // by a script must not overflow the cells' positions while the text is laid out.
    const float colour[3] = {red, green, blue};
    ui_draw.tinted_string(R_ClampTexelDistance(x), R_ClampTexelDistance(y), text, count,
                          R_ClampTexelDistance(size), colour);
}

void QuickMenu_Draw()
{
    enum { MAX_TEXT = 100 };
    // Positions are worked in floats and clamped where they become integers: menu_scale
    // comes from scripts and stuffed text.
    const float s = menu_scale.value;
    const float step = 6 * s;
    const float size = 4 * s;
    const float x = std::trunc(s * 32.5f);

    if (key_dest == 5 && !client_session.playing_back)
        ui_draw.fade_screen();

    if (const char* title = QuickMenu_ItemText("menu_%d", 0))
        QuickMenu_DrawTintedString(x, 20, title, MAX_TEXT, size, 0.5f, 1.0f, 0.5f);

    float y = 20;
    y = std::trunc(y + step);
    y = std::trunc(y + step);
    for (int n = 1; n <= QMENU_MAX_ITEMS; n++) {
        if (const char* text = QuickMenu_ItemText("menu_%d", n))
            QuickMenu_DrawTintedString(x, y, text, MAX_TEXT, size, 0.4f, 1.0f, 0.4f);
        y = std::trunc(y + step);
    }

    if (!menu_select.value)
        return;
    y = std::trunc(step * (menu_select.value + 1) + 20);
    const char* selected = QuickMenu_ItemText("menu_%d", QuickMenu_Selected());
    QuickMenu_DrawTintedString(x, y, selected ? selected : "", MAX_TEXT, size, 1, 1, 1);
    static const char cursor[2] = {(char)141, 0};
    QuickMenu_DrawTintedString(x - 4 * s, y, cursor, MAX_TEXT, size, 1, 1, 1);
}
