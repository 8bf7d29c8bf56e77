// The menu commands, the menu toggle of the key dispatcher, and the save-slot scan the
// quick save and load menus share with the classic load and save screens. The program's main
// and single-player menus are the quick presets "main" and "single".
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "ui/ui.h"

int menu_entry_sound = 0;

char menu_save_comments[MENU_SAVE_SLOTS][MENU_SAVE_COMMENT_LENGTH + 1];
int menu_save_loadable[MENU_SAVE_SLOTS];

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
    Menu_FindMaps();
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
