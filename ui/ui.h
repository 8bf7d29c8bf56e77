// Menus, HUD and status bar: what the rest of the engine calls.
// The quick menus and their presets live in qmenu.cpp and qmenu_presets.cpp; the classic
// menus in menu.cpp (their framework, commands, toggle and the save-slot scan),
// menu_screens.cpp (settings, keys, class, load and save), menu_net.cpp (the network screens)
// and menu_editor.cpp (the quick-menu editor and savemenucfg), with what they share among
// themselves in menu.h; the HUD picture slots in hud.cpp, and the drawing calls they all use
// in ui_draw.cpp. What is not built yet (the status bar) is empty hooks in ui_hooks.cpp.
#pragma once

#include <cstdint>

#include "core/cvar.h"

struct Picture;
struct ClientEntity;

// ---------------------------------------------------------------------------------------
// The quick menu (qmenu.cpp): a one-column menu held in console variables. menu_<n> is the
// text and xmenu_<n> the command of item n (1 .. 49; 0 is the title and the command of no
// item); these are created at the client's start-up and always exist.

enum { QMENU_MAX_ITEMS = 49 };

// Non-zero while the quick menu is up; the menu command sets it after loading a menu file.
extern CvarRecord menu_mode;
extern CvarRecord menu_select, menu_items, menu_scale, menu_image;

// The client's start-up: the item variables, the quick-menu variables and commands and the
// HUD picture commands. The client clears the quick menu once it is in the game.
void QuickMenu_Init();
void QuickMenu_CreateItems();
void QuickMenu_Clear_f();
void QuickMenu_Up_f();
void QuickMenu_Down_f();
void QuickMenu_Bigger_f();
void QuickMenu_Smaller_f();
void QuickMenu_Exec_f();
void QuickMenu_AddItem_f();
void QuickMenu_Qmenu_f();
void QuickMenu_Qmodal_f();
void QuickMenu_Qmenumode_f();
void QuickMenu_Qclose_f();

// Used by the game-logic builtin that sets a quick-menu item (server/vm): the console
// variables holding the text (menu_<n>) and the command (xmenu_<n>) of item n, each null
// when it does not exist.
void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command);

// The key dispatcher (client/keys.cpp) hands the quick menu its keys while key_dest is 5
// and menu_mode is set; the screen update draws it while menu_mode is set.
void QuickMenu_Key(int key);
void QuickMenu_Draw();
// A text of the console font at a character size in a colour (position and size truncated).
void QuickMenu_DrawTintedString(float x, float y, const char* text, int count, float size, float red,
                                float green, float blue);

// The presets (qmenu_presets.cpp): builds the preset of that name; 0 when there is none.
int QuickMenu_BuildPreset(const char* name);

// ---------------------------------------------------------------------------------------
// The menu commands and the toggle (menu.cpp)

// Used by the host's start-up and the quit command (core/host.cpp).
void Menu_Init();
void Menu_Quit_f();
void Sbar_Init();
// Opened by toggleconsole when no game is connected (core/console.cpp): queues the quick
// main menu.
void Menu_Main_f();
void Menu_SinglePlayer_f();
void Menu_ToggleMenu_f();

// Used by the key dispatcher (client/keys.cpp): Escape and, during demo playback, the
// console keys toggle the menu; keys go to the classic menu while key_dest is 3.
void Menu_Toggle();
void Menu_Keydown(int key);
// Set when a menu opens; the classic menus play their entry sound for it.
extern int menu_entry_sound;

// The save slots s0.sav .. s19.sav of the game directory, read by the quick save and load
// menus and the classic load and save screens: a comment of at most 39 characters and
// whether the slot's header could be read.
enum { MENU_SAVE_SLOTS = 20, MENU_SAVE_COMMENT_LENGTH = 39 };
extern char menu_save_comments[MENU_SAVE_SLOTS][MENU_SAVE_COMMENT_LENGTH + 1];
extern int menu_save_loadable[MENU_SAVE_SLOTS];
void Menu_ScanSaves();

// The screens the menu commands open.
void Menu_Load_f();
void Menu_Save_f();
void Menu_Multiplayer_f();
void Menu_Setup_f();
void Menu_Options_f();
void Menu_Controls_f();
void Menu_Keys_f();
void Menu_Sound_f();
void Menu_Video_f();
void Menu_Misc_f();
void Menu_Help_f();
void Menu_Misc2_f();
void Menu_Emenus_f();

// Used by the cvar scripting command slider (core/cvarscript.cpp): a 10-character bar of
// font characters 128-131 with the knob in the cell value / (maximum / 10), clamped to 0-9.
// Static text, overwritten by the next call.
const char* Menu_SliderString(float maximum, float value);

// Used by the datagram connect (net/net_dgrm.cpp): the classic screen now shown (0 none), and
// where a failed network connection sends the user back.
enum MenuState {
    MENU_NONE = 0,
    MENU_MAIN = 1,          // no screen: the quick preset "main" serves
    MENU_SINGLEPLAYER = 2,  // no screen: the quick preset "single" serves
    MENU_LOAD = 3,
    MENU_SAVE = 4,
    MENU_MULTIPLAYER = 5,
    MENU_SETUP = 6,
    MENU_NET = 7,
    MENU_OPTIONS = 8,
    MENU_CONTROLS = 9,
    MENU_KEYS = 10,
    MENU_SOUND = 11,
    MENU_VIDEO = 12,
    MENU_MISC = 13,
    MENU_CLASS = 14,
    MENU_EDITOR = 15,
    MENU_HELP = 16,
    MENU_QUIT = 17,
    MENU_SERIAL_CONFIG = 18,  // no screen: serial transport is never available
    MENU_MODEM_CONFIG = 19,   // no screen, as 18
    MENU_LAN_CONFIG = 20,
    MENU_GAME_OPTIONS = 21,
    MENU_SEARCH = 22,
    MENU_SERVER_LIST = 23,
    MENU_STATES = 24,
};
extern int menu_state;
struct MenuReturn {
    int state;         // the screen to return to
    int on_error;      // return there when the connection fails; set together with state
    char reason[32];   // why the last connection failed, at most 31 characters
};
extern MenuReturn menu_return;

// Used by the host commands (server/host_cmd_admin.cpp, host_cmd_tools.cpp): the menu's list
// of map names without extension (maps), filled by Menu_Init from the maps of the base game
// and the mod directory, and the handler of savemenucfg, which writes its lines with
// Host_WriteCvarLine.
constexpr int MENU_MAX_MAPS = 256;
constexpr int MENU_MAP_NAME_SIZE = 32;
extern char menu_map_list[MENU_MAX_MAPS][MENU_MAP_NAME_SIZE];
extern int menu_map_count;
void Menu_SaveMenuCfg_f();

// The 2D layers of the screen update (render/screen.cpp). status_bar_lines (render/render.h)
// tells the status bar how much of the screen it has.
void Sbar_DrawStatusArea();
void Sbar_DrawIntermission();
void Sbar_DrawFinale();
void Menu_Draw();

// ---------------------------------------------------------------------------------------
// HUD picture slots (hud.cpp)

enum {
    LMP_SLOTS = 256,
    LMP_TAG_SIZE = 32,
    LMP_PICTURE_SIZE = 128,
    // The most copies a repeated picture draws: the count comes from the server.
    LMP_MAX_COPIES = 128,
    // Picture-cache entries the HUD's pictures leave free for the engine's own pictures: the
    // names come from the server.
    LMP_CACHE_KEEP_FREE = 64,
};

enum { LMP_PICTURE = 0, LMP_REPEATED = 1, LMP_TEXT = 2, LMP_PERCENT_ALPHA = 3, LMP_ALPHA = 4 };

struct LmpSlot {
    int in_use;
    int x, y;                        // 2D pixels, placed
    char tag[LMP_TAG_SIZE];          // one-frame slots have none
    char picture[LMP_PICTURE_SIZE];  // the picture's path, or the text of a text slot
    int draw_type;
    int count;                       // copies (repeated) or alpha in percent
    int x_step, y_step;              // between copies
    float alpha;                     // for the alpha type; 255 draws opaque
    int one_frame;                   // freed once drawn, and at the start of the next frame
};
extern LmpSlot lmp_slots[LMP_SLOTS];

// The two placements of a position: from the server (centred axes offset by 8000) and from
// this side (commands, game logic, one-frame slots: the picture's size pw x ph is taken into
// account and centred axes are offset by 2000).
void SCR_PlaceServerLmp(int code, int x, int y, int* out_x, int* out_y);
void SCR_PlaceLocalLmp(int code, double x, double y, int pw, int ph, int* out_x, int* out_y);
// The picture a HUD slot names, or null: only plain game paths are looked up, and a new one
// is cached only while LMP_CACHE_KEEP_FREE entries stay free for the engine.
Picture* SCR_LmpPicture(const char* path);

// The HUD picture messages, read whole by these readers for the client's message parser
// (client/cl_parse.cpp); the show messages' placement code is read by the parser first.
void CL_ShowLmp(int placement);
void CL_ShowLmpEx(int placement);
void CL_HideLmp();
void CL_MoveLmp();
void CL_UpdateLmp();

// One-frame slots: a picture of a picture entity (R_DrawPicEntity, called by the renderer
// for model type 3) and the view's speed display texts (client/view.cpp). The position's
// third component is the placement code; alpha is the entity's (0 .. 1) or 255.
void SCR_AddFramePicture(const float position[3], float alpha, const char* path);
void SCR_AddFrameText(const float position[3], float alpha, const char* text);
void R_DrawPicEntity(ClientEntity* entity);

// Builtin 183 of the game-logic machine (server/vm/builtins.cpp): loads a picture into the
// first free HUD picture slot (arguments: picture name, tag, placement code, x, y).
void PF_LoadHudPic();

// The commands loadhud, unloadhud and listhud (registered by QuickMenu_Init).
void SCR_LoadHud_f();
void SCR_UnloadHud_f();
void SCR_ListHud_f();

// Every new map empties the table (render/r_init.cpp); the screen update frees the one-frame
// slots at the start of every frame, drawn or not, and draws the slots in its normal layer.
void SCR_ClearLmps();
void SCR_FreeFrameLmps();
void SCR_DrawLmps();

// ---------------------------------------------------------------------------------------
// The drawing calls of the menus and the HUD (ui_draw.cpp): the renderer's 2D drawing and
// the sound calls of the menus, which tests replace with recorders.
struct UiDraw {
    Picture* (*cache_pic)(const char* path, int keep_free);
    void (*pic)(int x, int y, const Picture* pic);
    void (*alpha_pic)(int x, int y, const Picture* pic, float alpha);
    void (*string)(int x, int y, const char* text, int count);
    // Console-font text at a character size (Draw_ScaledString) in a colour.
    void (*tinted_string)(int x, int y, const char* text, int count, int size, const float colour[3]);
    void (*fade_screen)();
    // The classic menus: pictures by path (Draw_CachePic), one console-font character, text
    // from the font's alternate half, the colour-translated player picture, the console
    // background for a console that many lines high.
    Picture* (*menu_pic)(const char* path);
    void (*character)(int x, int y, int num);
    void (*alt_string)(int x, int y, const char* text, int count);
    void (*player_pic)(int x, int y, const Picture* header, const uint8_t translation[256]);
    void (*console_back)(int lines);
    // What the font and pictures drawn next are modulated by: the texture environment (1
    // modulate, 0 replace) and the colour.
    void (*modulate)(int on);
    void (*colour)(float red, float green, float blue);
    // The menu sounds (S_LocalSound) and a turn of the sound mixer (S_MixDuringLoad).
    void (*local_sound)(const char* name);
    void (*mix_sound)();
};
extern UiDraw ui_draw;
extern const UiDraw ui_draw_renderer;  // the renderer's own
