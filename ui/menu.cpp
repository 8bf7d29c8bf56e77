// The classic menus' framework: the menu commands, the toggle of the key dispatcher, the one
// drawing entry point and the one key entry point that dispatch on the state, the drawing
// routines of the 320-pixel page, the slider, the help pages, the quit box, and the save-slot
// scan the quick save and load menus share with the classic load and save screens. The
// program's main and single-player menus are the quick presets "main" and "single".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "render/render.h"
#include "ui/menu.h"

int menu_state = MENU_NONE;
MenuReturn menu_return = {};
int menu_entry_sound = 0;
int menu_recursive_draw = 0;
int menu_help_page = 0;
int menu_quit_previous = 0, menu_quit_over_screen = 0, menu_quit_message = 0;
uint8_t menu_player_translation[256];

char menu_save_comments[MENU_SAVE_SLOTS][MENU_SAVE_COMMENT_LENGTH + 1];
int menu_save_loadable[MENU_SAVE_SLOTS];

char menu_map_list[MENU_MAX_MAPS][MENU_MAP_NAME_SIZE];
int menu_map_count = 0;

const char* const menu_quit_messages[8][4] = {
    {"  I pity the fool who   ", "   tries to quit this   ", "         game.          ",
     "                        "},
    {"                        ", "    There is no lame    ", "     excuses allowed    ",
     "                        "},
    {"                        ", "    Don't quit......    ", "    I don't suck.       ",
     "                        "},
    {"                        ", "      If you leave,     ", "   you'll be branded a  ",
     "       QUITTER!         "},
    {"                        ", "      if (y)            ", "     self.netname =     ",
     "       'loser'          "},
    {"                        ", "       Not enough!      ", "   Go kill some more!   ",
     "                        "},
    {"                        ", " I am not through with  ", "        you yet.        ",
     "                        "},
    {"      Poll results:     ", "      0% say yes        ", "      100% say no       ",
     "                        "},
};

// ---------------------------------------------------------------------------------------
// Start-up and the commands

void Menu_Init()
{
    Cmd_AddCommand("togglemenu", Menu_ToggleMenu_f);
    Cmd_AddCommand("menu_main", Menu_Main_f);
    Cmd_AddCommand("menu_singleplayer", Menu_SinglePlayer_f);
    Cmd_AddCommand("menu_load", Menu_Load_f);
    Cmd_AddCommand("menu_save", Menu_Save_f);
    Cmd_AddCommand("menu_multiplayer", Menu_Multiplayer_f);
    Cmd_AddCommand("menu_setup", Menu_Setup_f);
    Cmd_AddCommand("menu_options", Menu_Options_f);
    Cmd_AddCommand("menu_controls", Menu_Controls_f);
    Cmd_AddCommand("menu_keys", Menu_Keys_f);
    Cmd_AddCommand("menu_sound", Menu_Sound_f);
    Cmd_AddCommand("menu_video", Menu_Video_f);
    Cmd_AddCommand("menu_misc", Menu_Misc_f);
    Cmd_AddCommand("help", Menu_Help_f);
    Cmd_AddCommand("menu_quit", Menu_Quit_f);
    Cmd_AddCommand("menu_misc2", Menu_Misc2_f);
    Cmd_AddCommand("emenus", Menu_Emenus_f);
    Menu_FillMapList();
}

void Menu_ToggleMenu_f()
{
    Cbuf_AddText("toggle menu_mode;echo hello!\n");
}

void Menu_Main_f()
{
    Cbuf_AddText("qmenumode main\n");
}

void Menu_SinglePlayer_f()
{
    Cbuf_AddText("qmenumode single\n");
}

// Escape while the game or the console has the keys: the console closes or opens as
// toggleconsole does, the game opens the quick main menu.
void Menu_Toggle()
{
    menu_entry_sound = 1;
    if (key_dest == 1)
        Con_ToggleConsole_f();
    else
        Cbuf_AddText("qmenumode main\n");
}

void Menu_Open(int state)
{
    key_dest = 3;
    menu_state = state;
    menu_entry_sound = 1;
}

void Menu_Close()
{
    key_dest = 0;
    menu_state = MENU_NONE;
}

void Menu_Sound(const char* name)
{
    ui_draw.local_sound(name);
}

// ---------------------------------------------------------------------------------------
// The map list: the names of the maps of the base game's directory and of the mod directory,
// without their extension, sorted, each once.

namespace {

bool Menu_PlainMapName(const char* name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '+' || c == '.';
        if (!plain)
            return false;
    }
    return length > 0;
}

void Menu_AddMapsOf(const char* dir, std::vector<std::string>& names)
{
    char path[sizeof com_game_dir + 16];
    snprintf(path, sizeof path, "%s/maps", dir);
    DIR* listing = opendir(path);
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const size_t length = strlen(entry->d_name);
        if (length <= 4 || strcmp(entry->d_name + length - 4, ".bsp"))
            continue;
        // A name the list cannot hold whole is left out rather than cut into another map's,
        // and so is one that a map command line could not carry as one plain word.
        if (length - 4 >= MENU_MAP_NAME_SIZE || !Menu_PlainMapName(entry->d_name, length - 4))
            continue;
        names.emplace_back(entry->d_name, length - 4);
    }
    closedir(listing);
}

bool Menu_EndsWith(const char* text, const char* end)
{
    const size_t n = strlen(text), m = strlen(end);
    return n >= m && !strcmp(text + n - m, end);
}

}  // namespace

void Menu_FillMapList()
{
    std::vector<std::string> names;
    for (const SearchPath* s = com_search_list; s; s = s->next) {
        if (s->pack || !s->filename[0])
            continue;
        const bool base_game = Menu_EndsWith(s->filename, "/vy1") || !strcmp(s->filename, "vy1");
        const bool mod = com_mod_name[0] && !strcmp(s->filename, com_game_dir);
        if (base_game || mod)
            Menu_AddMapsOf(s->filename, names);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    menu_map_count = 0;
    for (const std::string& name : names) {
        if (menu_map_count == MENU_MAX_MAPS)
            break;
        snprintf(menu_map_list[menu_map_count++], MENU_MAP_NAME_SIZE, "%s", name.c_str());
    }
}

// ---------------------------------------------------------------------------------------
// The page and its drawing routines

int Menu_PageX(int x)
{
    return x + (vid_state.width - 320) / 2;
}

void Menu_PutChar(int x, int y, int num)
{
    ui_draw.character(Menu_PageX(x), y, num);
}

void Menu_PutText(int x, int y, const char* text)
{
    ui_draw.string(Menu_PageX(x), y, text, 0);
}

void Menu_PutAltText(int x, int y, const char* text)
{
    ui_draw.alt_string(Menu_PageX(x), y, text, 0);
}

void Menu_PutPic(int x, int y, const Picture* pic)
{
    if (pic)
        ui_draw.pic(Menu_PageX(x), y, pic);
}

void Menu_PutPlayerPic(int x, int y, const Picture* pic)
{
    if (pic)
        ui_draw.player_pic(Menu_PageX(x), y, pic, menu_player_translation);
}

Picture* Menu_CachePic(const char* path)
{
    return ui_draw.menu_pic(path);
}

void Menu_PutCentredPic(int y, const char* path)
{
    if (const Picture* pic = Menu_CachePic(path))
        Menu_PutPic((320 - pic->width) / 2, y, pic);
}

void Menu_PutPlaqueAndTitle(const char* title)
{
    Menu_PutPic(16, 4, Menu_CachePic("gfx/kplaque.lmp"));
    Menu_PutCentredPic(4, title);
}

void Menu_DrawTextBox(int x, int y, int width, int lines)
{
    auto put = [](int px, int py, const char* path) { Menu_PutPic(px, py, Menu_CachePic(path)); };
    // The left column.
    put(x, y, "gfx/box_tl.lmp");
    for (int k = 1; k <= lines; k++)
        put(x, y + 8 * k, "gfx/box_ml.lmp");
    put(x, y + 8 * (lines + 1), "gfx/box_bl.lmp");
    // The middle: one 16-pixel column per two units of width.
    int cx = x + 8;
    for (; width > 0; width -= 2, cx += 16) {
        put(cx, y, "gfx/box_tm.lmp");
        for (int k = 1; k <= lines; k++)
            put(cx, y + 8 * k, k == 1 ? "gfx/box_mm.lmp" : "gfx/box_mm2.lmp");
        put(cx, y + 8 * (lines + 1), "gfx/box_bm.lmp");
    }
    // The right column.
    put(cx, y, "gfx/box_tr.lmp");
    for (int k = 1; k <= lines; k++)
        put(cx, y + 8 * k, "gfx/box_mr.lmp");
    put(cx, y + 8 * (lines + 1), "gfx/box_br.lmp");
}

void Menu_DrawTintedTextBox(int x, int y, int width, int lines, float red, float green, float blue)
{
    ui_draw.modulate(1);
    ui_draw.colour(red, green, blue);
    Menu_DrawTextBox(x, y, width, lines);
    ui_draw.colour(1, 1, 1);
    ui_draw.modulate(0);
}

void Menu_DrawSlider(int x, int y, float fraction)
{
    // Held to 0 .. 1 before the knob's cell is worked out; NaN fails both tests and gives 0.
    if (!(fraction >= 0))
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    Menu_PutChar(x - 8, y, 128);
    for (int i = 0; i < 10; i++)
        Menu_PutChar(x + 8 * i, y, 129);
    Menu_PutChar(x + 80, y, 130);
    Menu_PutChar(x + (int)(fraction * 72), y, 131);
}

void Menu_DrawOnOff(int x, int y, int on)
{
    if (on)
        ui_draw.colour(0, 1, 0);
    else
        ui_draw.colour(1, 0, 0);
    Menu_PutAltText(x, y, on ? "on" : "off");
    ui_draw.colour(1, 1, 1);
}

int Menu_BlinkCursor()
{
    return 12 + ((int)std::fmod(host_real_clock * 4, 2.0) & 1);
}

int Menu_TextCursor()
{
    return 10 + ((int)std::fmod(host_real_clock * 4, 2.0) & 1);
}

void Menu_DrawMenuDot(int row)
{
    char path[32];
    snprintf(path, sizeof path, "gfx/menudot%i.lmp", (int)std::fmod(host_game_clock * 10, 6.0) + 1);
    Menu_PutPic(54, 32 + 20 * row, Menu_CachePic(path));
}

const char* Menu_SliderString(float maximum, float value)
{
    static char bar[11];
    bar[0] = (char)128;
    for (int i = 1; i < 9; i++)
        bar[i] = (char)129;
    bar[9] = (char)130;
    bar[10] = 0;
    // Clamped before the conversion: a maximum of 0 gives an infinite or undefined cell.
    float cell = value / (maximum / 10);
    int knob = cell >= 9 ? 9 : cell >= 0 ? (int)cell : 0;  // NaN fails both: cell 0
    bar[knob] = (char)131;
    return bar;
}

void Menu_BuildPlayerTranslation(int top, int bottom)
{
    for (int i = 0; i < 256; i++)
        menu_player_translation[i] = (uint8_t)i;
    // The bases are colour ranges of 16 entries: held to the palette's last range.
    top = std::clamp(top, 0, 240);
    bottom = std::clamp(bottom, 0, 240);
    for (int j = 0; j < 16; j++) {
        menu_player_translation[16 + j] = (uint8_t)(top < 128 ? top + j : top + 15 - j);
        menu_player_translation[96 + j] = (uint8_t)(bottom < 128 ? bottom + j : bottom + 15 - j);
    }
}

int Menu_QueueQuoted(const char* command, const char* argument)
{
    char line[1024];  // longer than any queued line
    const int n = snprintf(line, sizeof line, "%s \"%s\"", command, argument);
    const char* words[2] = {command, argument};
    if (n < 0 || (size_t)n >= sizeof line || !Cmd_ReadsBackAs(line, words, 2)) {
        Con_Message("Menu_QueueQuoted: %s not queued: its text would not read back\n", command);
        return 0;
    }
    Cbuf_AddText(line);
    Cbuf_AddText("\n");
    return 1;
}

int Menu_CvarInt(const char* name)
{
    return R_ClampToInt(Cvar_GetValue(name));
}

// ---------------------------------------------------------------------------------------
// Help (state 16)

void Menu_Help_f()
{
    Menu_Open(MENU_HELP);
    menu_help_page = 0;
}

static void Menu_DrawHelp()
{
    char path[32];
    snprintf(path, sizeof path, "gfx/help%i.lmp", menu_help_page);
    Menu_PutPic(0, 0, Menu_CachePic(path));
}

static void Menu_HelpKey(int key)
{
    enum { PAGES = 6 };
    switch (key) {
    case K_ESCAPE:
        Menu_Main_f();
        break;
    case K_UPARROW:
    case K_RIGHTARROW:
        menu_entry_sound = 1;
        menu_help_page = (menu_help_page + 1) % PAGES;
        break;
    case K_DOWNARROW:
    case K_LEFTARROW:
        menu_entry_sound = 1;
        menu_help_page = (menu_help_page + PAGES - 1) % PAGES;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The quit box (state 17)

void Menu_Quit_f()
{
    // Open only while it has the keys: a binding run inside the menus or stuffed text can
    // move the keys elsewhere and leave the state behind, and quit must still ask.
    if (menu_state == MENU_QUIT && key_dest == 3)
        return;
    menu_quit_over_screen = key_dest == 3 && menu_state != MENU_NONE && menu_state != MENU_QUIT;
    menu_quit_previous = menu_state;
    Menu_Open(MENU_QUIT);
    menu_quit_message = Sys_Random() & 7;
}

static void Menu_DrawQuit()
{
    if (menu_quit_over_screen) {
        menu_state = menu_quit_previous;
        menu_recursive_draw = 1;
        Menu_Draw();
        menu_state = MENU_QUIT;
    }
    Menu_DrawTextBox(56, 76, 24, 4);
    for (int i = 0; i < 4; i++)
        Menu_PutAltText(64, 84 + 8 * i, menu_quit_messages[menu_quit_message & 7][i]);
}

static void Menu_QuitKey(int key)
{
    switch (key) {
    case K_ESCAPE:
    case 'n':
    case 'N':
        if (menu_quit_over_screen)
            Menu_Open(menu_quit_previous);
        else
            Menu_Close();
        break;
    case 'y':
    case 'Y':
        key_dest = 1;
        Host_Quit_f();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Dispatch

namespace {

struct MenuScreen {
    void (*draw)();
    void (*key)(int key);
};

// By state; the states without a screen have neither.
const MenuScreen menu_screens[MENU_STATES] = {
    {nullptr, nullptr},                            // none
    {nullptr, nullptr},                            // main
    {nullptr, nullptr},                            // single player
    {Menu_DrawLoad, Menu_LoadKey},                 // load
    {Menu_DrawSave, Menu_SaveKey},                 // save
    {Menu_DrawMultiplayer, Menu_MultiplayerKey},   // multiplayer
    {Menu_DrawSetup, Menu_SetupKey},               // setup
    {Menu_DrawNet, Menu_NetKey},                   // network
    {Menu_DrawOptions, Menu_OptionsKey},           // options
    {Menu_DrawControls, Menu_ControlsKey},         // controls
    {Menu_DrawKeys, Menu_KeysKey},                 // keys
    {Menu_DrawSound, Menu_SoundKey},               // sound
    {Menu_DrawVideo, Menu_VideoKey},               // video
    {Menu_DrawMisc, Menu_MiscKey},                 // misc
    {Menu_DrawClass, Menu_ClassKey},               // class
    {Menu_DrawEditor, Menu_EditorKey},             // editor
    {Menu_DrawHelp, Menu_HelpKey},                 // help
    {Menu_DrawQuit, Menu_QuitKey},                 // quit
    {nullptr, nullptr},                            // serial configuration
    {nullptr, nullptr},                            // modem configuration
    {Menu_DrawLanConfig, Menu_LanConfigKey},       // LAN configuration
    {Menu_DrawGameOptions, Menu_GameOptionsKey},   // game options
    {Menu_DrawSearch, Menu_SearchKey},             // search
    {Menu_DrawServerList, Menu_ServerListKey},     // server list
};

const MenuScreen* Menu_Screen()
{
    return menu_state >= 0 && menu_state < MENU_STATES ? &menu_screens[menu_state] : nullptr;
}

}  // namespace

void Menu_Draw()
{
    if (menu_state == MENU_NONE || key_dest != 3)
        return;
    if (!menu_recursive_draw) {
        if (scr_con_current) {
            ui_draw.console_back(vid_state.height);
            ui_draw.mix_sound();
        } else {
            ui_draw.fade_screen();
        }
    } else {
        menu_recursive_draw = 0;
    }
    if (const MenuScreen* screen = Menu_Screen(); screen && screen->draw)
        screen->draw();
    if (menu_entry_sound) {
        Menu_Sound("misc/menu2.wav");
        menu_entry_sound = 0;
    }
    ui_draw.mix_sound();
}

void Menu_Keydown(int key)
{
    if (const MenuScreen* screen = Menu_Screen(); screen && screen->key)
        screen->key(key);
}

// ---------------------------------------------------------------------------------------
// The save slots

void Menu_ScanSaves()
{
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) {
        snprintf(menu_save_comments[i], sizeof menu_save_comments[i], "%s", "--- UNUSED SLOT ---");
        menu_save_loadable[i] = 0;

        char path[sizeof com_game_dir + 16];
        snprintf(path, sizeof path, "%s/s%i.sav", com_game_dir, i);
        FILE* file = fopen(path, "r");
        if (!file)
            continue;
        // A slot shows its comment only when both header lines were read: an empty or cut
        // file stays an unused slot.
        int version = 0;
        char word[80];
        if (fscanf(file, "%i\n", &version) == 1 && fscanf(file, "%79s\n", word) == 1) {
            snprintf(menu_save_comments[i], sizeof menu_save_comments[i], "%.*s", MENU_SAVE_COMMENT_LENGTH, word);
            for (char* c = menu_save_comments[i]; *c; c++)
                if (*c == '_')
                    *c = ' ';
            menu_save_loadable[i] = 1;
        }
        fclose(file);
    }
}
