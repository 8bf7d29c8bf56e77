// The quick menus built into the program (the main menu, single player, save, load,
// difficulty, lighting, the effects choice, deathmatch maps, bot control) and the six
// settings bundles of the effects menu, selected by name with qmenu and qmenumode.
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "ui/ui.h"

namespace {

struct PresetItem {
    const char* text;
    const char* command;
};

// menu_<n> then xmenu_<n> of item n.
void QuickMenu_SetItem(int n, const char* text, const char* command)
{
    char name[32];
    snprintf(name, sizeof name, "menu_%d", n);
    Cvar_Set(name, text);
    snprintf(name, sizeof name, "xmenu_%d", n);
    Cvar_Set(name, command);
}

// The first steps every menu preset shares: an empty menu with its title.
void QuickMenu_BeginMenu(const char* title)
{
    QuickMenu_Clear_f();
    QuickMenu_SetItem(0, title, ".");
}

// The last steps: shown, with its item count and the cursor on the first item.
void QuickMenu_EndMenu(int count)
{
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    Cvar_Set(menu_mode.name, "1");
    Cvar_Set(menu_items.name, text);
    Cvar_Set(menu_select.name, "1");
    Cvar_Set(menu_image.name, "");
}

template <int N>
void QuickMenu_BuildMenu(const char* title, const PresetItem (&items)[N])
{
    QuickMenu_BeginMenu(title);
    for (int i = 0; i < N; i++)
        QuickMenu_SetItem(i + 1, items[i].text, items[i].command);
    QuickMenu_EndMenu(N);
}

const PresetItem main_items[] = {
    {"Singleplayer", "menu_mode 0;menu_singleplayer"},
    {"Multiplayer", "menu_mode 0;menu_multiplayer"},
    {"Options", "menu_mode 0;menu_options"},
    {"Keys", "menu_mode 0;menu_keys"},
    {"Sound", "menu_mode 0;menu_sound"},
    {"Video", "menu_mode 0;menu_video"},
    {"Toggle", "menu_mode 0;qmodal"},
    {"Quit", "menu_mode 0;quit"},
};

const PresetItem single_items[] = {
    {"New Game", "maxplayers 1;menu_mode 0;map start"},
    {"Load", "qmenu load"},
    {"Save", "qmenu save"},
};

const PresetItem eyecandy_items[] = {
    {"All Off", "qmenu fxOff"},       {"Ultra Fast", "qmenu fxufast"}, {"Fast", "qmenu fxfast"},
    {"Normal", "qmenu fxnormal"},     {"Eyecandy", "qmenu fxeyecandy"},
    {"Ultra Eye", "qmenu fxueye"},    {"[Exit]", "menu_mode 0"},
};

const PresetItem hard_items[] = {
    {"Lame Easy", "skill 0;mod_handicap 0;slowmo 0.95;mod_cityofangels 0;qclose;restart"},
    {"Very Easy", "skill 1;mod_handicap 0;qclose;slowmo 1;mod_cityofangels 0;restart"},
    {"Normal", "skill 2;mod_handicap 0;qclose;slowmo 1;mod_cityofangels 0;restart"},
    {"Normal Hard", "skill 3;mod_handicap 0;slowmo 1;qclose;mod_cityofangels 0;restart"},
    {"Nigthmare", "skill 3;mod_turbo 0.4;slowmo 1;mod_handicap 2;qclose;mod_cityofangels 0;restart"},
    {"Pain and Hell", "skill 3;mod_turbo 0.4;slowmo 1.2;mod_handicap 0;qclose;mod_cityofangels 0;restart"},
    {"Painfull Horror Alive",
     "skill 3;mod_turbo 0.4;slowmo 1.2;mod_handicap 0.5;qclose;mod_cityofangels 1;restart;"},
    {"Nosense Total Gibberist Battleground",
     "skill 3;mod_turbo 0.4;slowmo 1.5;mod_handicap 0.5;mod_cityofangels 666;qclose;restart"},
};

const PresetItem lux_items[] = {
    {"Normal Lux", "r_ambient 32; gl_geocaustics 0;r_baselight 0;brightness 0;"},
    {"Toggle Geo", "toggle gl_geocaustics"},
    {"+Baseligth", "add r_baselight 100"},
    {"-Baseligth", "add r_baselight -100"},
    {"+ModelLight", "add r_ambient 1"},
    {"-ModelLight", "add r_ambient -1"},
    {"High Lux", "r_ambient 16;gl_geocaustics 1;r_baselight 150;brightness 0.8;"},
    {"[close]", "qclose"},
};

const PresetItem wendbots_items[] = {
    {"Spawn a bot", "i 100"},
    {"Remove a bot", "i 102"},
    {"Chase cam", "toggle chase_active"},
};

// The deathmatch maps dm1 .. dm4, each named by its own map name.
const PresetItem dmmaps_items[] = {
    {"dm1", "menu_mode 0;map dm1"},
    {"dm2", "menu_mode 0;map dm2"},
    {"dm3", "menu_mode 0;map dm3"},
    {"dm4", "menu_mode 0;map dm4"},
};

// The save and load menus: the 20 slots of the game directory, each item saving or loading
// its slot after closing the menu. Slots whose header cannot be read are offered too.
void QuickMenu_BuildSlots(const char* title, const char* command_format)
{
    QuickMenu_BeginMenu(title);
    Menu_ScanSaves();
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) {
        char command[32];
        snprintf(command, sizeof command, command_format, i);
        QuickMenu_SetItem(i + 1, menu_save_comments[i], command);
    }
    QuickMenu_EndMenu(MENU_SAVE_SLOTS);
}

// The settings bundles: each row is a cvar and its text in "fxOff", "fxufast", "fxfast",
// "fxnormal", "fxeyecandy" and "fxueye"; null leaves the cvar alone. They touch no quick-menu
// variable, so the effects menu stays open after a choice.
enum { FX_PRESETS = 6 };
const char* const fx_names[FX_PRESETS] = {"fxOff", "fxufast", "fxfast", "fxnormal", "fxeyecandy", "fxueye"};

struct FxRow {
    const char* cvar;
    const char* value[FX_PRESETS];
};

const FxRow fx_rows[] = {
    {"r_autofluor", {"0", "0", "0", "2", "3", "3"}},
    {"mod_extendedparticle", {"0", "0", "0", "0", "0", "0"}},
    {"gl_geocaustics", {"0", "0", "0", "0", "1", "1"}},
    {"extra_fx", {"0", "0", "0", "1", "1", "1"}},
    {"gl_detail", {"0", "0", "0", "0", "1", "1"}},
    {"gl_xrayblast", {"0", "0", "1", "1", "1", "2"}},
    {"gl_sun", {"0", "0", "0", "0", "0", "1"}},
    {"r_staticfx", {"0", "0", "0", "0", "0", "0"}},
    {"gl_caustics", {"0", "0", "0", "1", "1", "1"}},
    {"r_drawflares", {"0", "0", "0", "1", "1", "1"}},
    {"r_dynamic", {"0", "0", "1", "1", "1", "1"}},
    {"r_autobubbles", {"0", "0", "0", "1", "1", "1"}},
    {"r_autofoot", {"0", "0", "0", "2", "2", "2"}},
    {"r_autograss", {"0", "0", "0", "0", "0", "0"}},
    {"r_autofogwater", {"0", "0", "0", "1", "1", "1"}},
    {"r_autotele", {"0", "0", "0", "1", "1", "2"}},
    {"r_autolava", {"0", "0", "0", "1", "1", "1"}},
    {"r_autobubbleglobal", {"0", "0", "0", "1", "1", "1"}},
    {"gl_rocketStyle", {"0", "0", "0", "1", "1", "1"}},
    {"gl_particles", {"0", "0", "1", "1", "1", "1"}},
    {"r_autolightday", {"0", "0", "0", "0", nullptr, nullptr}},
    {"r_autohell", {"0", "0", "0", nullptr, nullptr, nullptr}},
    {"r_autosnow", {"0", "0", nullptr, nullptr, nullptr, nullptr}},
    {"r_efflies", {"0", "0", "0", "2", nullptr, nullptr}},
    {"gl_bounceparticles", {"0", "0", "0", "1", nullptr, nullptr}},
    {"r_shadows", {"0", "0", "0", "1", "1", "1"}},
    {"r_dosky", {"0", "1", "1", "1", "1", "1"}},
    {"gl_fogenable", {"0", "0", "0", nullptr, nullptr, "1"}},
    {"sv_triggers", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_triggers", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_fxprog", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_parsesay", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_loadlocs", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"env_engine", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"crosshair", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_stepsound", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_bobk2", {"0", "0", "2", "2", nullptr, nullptr}},
    {"mod_smartroute", {"0", "0", "1", "1", nullptr, nullptr}},
    {"r_wave", {"0", "0", "8", "8", "8", "8"}},
    {"gl_far", {"2000", "2500", "4000", "7000", "8000", "9000"}},
};

void QuickMenu_ApplySettings(int preset)
{
    for (const FxRow& row : fx_rows)
        if (row.value[preset])
            Cvar_Set(row.cvar, row.value[preset]);
}

}  // namespace

int QuickMenu_BuildPreset(const char* name)
{
    // The names in the order they are compared.
    if (!strcmp(name, "dmmaps")) {
        QuickMenu_BuildMenu("Select DM Map", dmmaps_items);
        return 1;
    }
    if (!strcmp(name, "wendbots")) {
        QuickMenu_BuildMenu("Wendbots Menu", wendbots_items);
        return 1;
    }
    if (!strcmp(name, "eyecandy")) {
        QuickMenu_BuildMenu("Eyecandy Menu", eyecandy_items);
        return 1;
    }
    for (int i = 0; i < FX_PRESETS; i++) {
        if (!strcmp(name, fx_names[i])) {
            QuickMenu_ApplySettings(i);
            return 1;
        }
    }
    if (!strcmp(name, "main")) {
        QuickMenu_BuildMenu("Corvalen Main Menu", main_items);
        return 1;
    }
    if (!strcmp(name, "single")) {
        QuickMenu_BuildMenu("Singleplayer", single_items);
        return 1;
    }
    if (!strcmp(name, "hard")) {
        QuickMenu_BuildMenu("Dificult Setup", hard_items);
        return 1;
    }
    if (!strcmp(name, "lux")) {
        QuickMenu_BuildMenu("Lux Settup", lux_items);
        return 1;
    }
    if (!strcmp(name, "save")) {
        QuickMenu_BuildSlots("Save Menu", "qclose;save s%d.sav");
        return 1;
    }
    if (!strcmp(name, "load")) {
        QuickMenu_BuildSlots("Load Menu", "qclose;load s%d.sav");
        return 1;
    }
    return 0;
}
