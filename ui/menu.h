// What the classic menu screens share: the framework of menu.cpp (opening and closing, the
// sounds, the drawing routines of the 320-pixel page, the slider, the cursors, the player
// translation) and each screen's drawing and key handler, dispatched on menu_state.
#pragma once

#include <cstdint>

#include "ui/ui.h"

// ---------------------------------------------------------------------------------------
// The framework (menu.cpp)

// Keys to the classic menu, the state, and the entry sound at the next draw.
void Menu_Open(int state);
// Keys to the game and no screen.
void Menu_Close();
// A menu sound, played on the listener.
void Menu_Sound(const char* name);

// The page: x is a page coordinate (the 320 pixels centred on the screen), y a screen one.
int Menu_PageX(int x);
void Menu_PutChar(int x, int y, int num);
void Menu_PutText(int x, int y, const char* text);
void Menu_PutAltText(int x, int y, const char* text);
void Menu_PutPic(int x, int y, const Picture* pic);
void Menu_PutPlayerPic(int x, int y, const Picture* pic);
// A picture by its path; null when it cannot be had.
Picture* Menu_CachePic(const char* path);
// A picture centred on the page at y.
void Menu_PutCentredPic(int y, const char* path);
// The screens' plaque at the left, and their title picture centred at y 4.
void Menu_PutPlaqueAndTitle(const char* title);
void Menu_DrawTextBox(int x, int y, int width, int lines);
// The same box tinted (the font and pictures modulated by the colour, then white again).
void Menu_DrawTintedTextBox(int x, int y, int width, int lines, float red, float green, float blue);
void Menu_DrawSlider(int x, int y, float fraction);
void Menu_DrawOnOff(int x, int y, int on);
// The blinking cursor (font character 12 or 13) and the blinking text cursor (10 or 11).
int Menu_BlinkCursor();
int Menu_TextCursor();
// The spinning cursor of the picture menus, beside the row.
void Menu_DrawMenuDot(int row);

// The player translation table, built from two palette indexes of the form colour x 16.
extern uint8_t menu_player_translation[256];
void Menu_BuildPlayerTranslation(int top, int bottom);

// Set by the quit box while it draws the screen beneath it: that draw fades nothing.
extern int menu_recursive_draw;
// The help page, 0 .. 5.
extern int menu_help_page;
// The quit box: the state it was opened from, whether a classic screen was open then, the
// message shown.
extern int menu_quit_previous, menu_quit_over_screen, menu_quit_message;
// The four lines of each quit message.
extern const char* const menu_quit_messages[8][4];

// A command line of one command and one quoted argument, queued only when it runs as just
// those two words (no text may end the quotes and add commands); 0 and a console line when
// it would not.
int Menu_QueueQuoted(const char* command, const char* argument);
// A value of a cvar converted to an int with the conversion held inside the int range (a
// script can set any number, NaN gives 0).
int Menu_CvarInt(const char* name);
// The map list filled from the maps of the game directories.
void Menu_FillMapList();

// ---------------------------------------------------------------------------------------
// The screens: one drawing and one key handler per state.

// Settings, keys, class, load and save (menu_screens.cpp).
void Menu_DrawLoad();
void Menu_LoadKey(int key);
void Menu_DrawSave();
void Menu_SaveKey(int key);
void Menu_DrawOptions();
void Menu_OptionsKey(int key);
void Menu_DrawControls();
void Menu_ControlsKey(int key);
void Menu_DrawKeys();
void Menu_KeysKey(int key);
void Menu_DrawSound();
void Menu_SoundKey(int key);
void Menu_DrawVideo();
void Menu_VideoKey(int key);
void Menu_DrawMisc();
void Menu_MiscKey(int key);
void Menu_DrawClass();
void Menu_ClassKey(int key);

// The keys screen's rows: the command each binds and its label.
enum { MENU_KEY_ROWS = 28 };
struct MenuKeyRow {
    const char* command;
    const char* label;
};
extern const MenuKeyRow menu_key_rows[MENU_KEY_ROWS];
// The first two keys (ascending numbers) whose binding begins with the command, -1 for none.
void Menu_FindKeys(const char* command, int keys[2]);

// The cursors the screens keep between openings.
extern int menu_options_cursor, menu_controls_cursor, menu_keys_cursor, menu_sound_cursor,
    menu_video_cursor, menu_misc_cursor, menu_class_cursor, menu_slot_cursor;
// The keys screen waits for the key to bind.
extern int menu_keys_waiting;

// The network screens (menu_net.cpp).
void Menu_DrawMultiplayer();
void Menu_MultiplayerKey(int key);
void Menu_DrawSetup();
void Menu_SetupKey(int key);
void Menu_DrawNet();
void Menu_NetKey(int key);
void Menu_DrawLanConfig();
void Menu_LanConfigKey(int key);
void Menu_DrawGameOptions();
void Menu_GameOptionsKey(int key);
void Menu_DrawSearch();
void Menu_SearchKey(int key);
void Menu_DrawServerList();
void Menu_ServerListKey(int key);
void Menu_OpenNet();
void Menu_OpenLanConfig();
void Menu_OpenGameOptions();
void Menu_OpenSearch();
void Menu_OpenServerList();

// The network screens' state.
enum { MENU_NAME_TEXT = 16, MENU_PORT_TEXT = 6, MENU_ADDRESS_TEXT = 22 };
extern int menu_multiplayer_cursor;
struct MenuSetup {
    char hostname[MENU_NAME_TEXT];
    char name[MENU_NAME_TEXT];
    int top, bottom;                // colours 0 .. 13
    int opening_top, opening_bottom;
    int cursor;                     // 0 .. 4
};
extern MenuSetup menu_setup;
extern int menu_net_cursor, menu_net_items;
struct MenuLanConfig {
    int cursor;  // -1 before the first opening
    int port;
    char port_text[MENU_PORT_TEXT];
    char address[MENU_ADDRESS_TEXT];
    int connecting;
};
extern MenuLanConfig menu_lan;
struct MenuGameOptions {
    int cursor;
    int max_players;  // 0 before the first opening
    int episode, level;
    int warning;
    double warning_time;
};
extern MenuGameOptions menu_game;
extern int menu_search_complete;
extern double menu_search_time;
extern int menu_list_cursor, menu_list_sorted;

// The level tables of the game options: episodes of levels of the set in use (the standard
// one, -merrasin's, -talvo's). The standard set's last episode offers the maps of the map
// list.
struct MenuEpisode {
    const char* title;
    int first_level;
    int levels;
};
struct MenuLevel {
    const char* name;   // the short map name
    const char* title;
};
int Menu_EpisodeCount();
const MenuEpisode& Menu_Episode(int episode);
// The level of an episode: its name and title (for the map list's episode, both the name).
MenuLevel Menu_Level(int episode, int level);

// The menu editor (menu_editor.cpp).
void Menu_DrawEditor();
void Menu_EditorKey(int key);
enum { MENU_EDITOR_ROWS = 22, MENU_EDIT_TEXT_SIZE = 8192, MENU_EDIT_TYPED = 40 };
struct MenuEditor {
    int row;
    char text[MENU_EDIT_TEXT_SIZE];
    int editing;
    char current[32];  // the cvar of the last ENTER on a cvar row, "" for none
};
extern MenuEditor menu_editor;
