// Menus, HUD and status bar: what the rest of the engine calls.
// Until the subsystem is built, these are empty hooks (defined in ui_hooks.cpp).
#pragma once

#include <cstdint>

// Used by the menu command (core/cmd.cpp).
#include "core/cvar.h"

// Non-zero while the quick menu is up; the menu command sets it after loading a menu file.
extern CvarRecord menu_mode;

// Opened by toggleconsole when no game is connected (core/console.cpp).
void Menu_Main_f();

// Used by the key dispatcher (client/keys.cpp): Escape and, during demo playback, the
// console keys toggle the menu; keys go to the classic menu (key_dest 3) and the quick menu
// (key_dest 5); qmodal hands the keys between the quick menu and the game.
void Menu_Toggle();
void Menu_Keydown(int key);
void QuickMenu_Qmodal_f();
void QuickMenu_Key(int key);

// Used by the host's start-up and the quit command (core/host.cpp).
void Menu_Init();
void Menu_Quit_f();
void Sbar_Init();

// Used by the cvar scripting command slider (core/cvarscript.cpp): a 10-character bar of
// font characters 128-131 with the knob in the cell value / (maximum / 10), clamped to 0-9.
// Static text, overwritten by the next call.
const char* Menu_SliderString(float maximum, float value);

// The 2D layers of the screen update (render/screen.cpp). status_bar_lines (render/render.h)
// tells the status bar how much of the screen it has.
void Sbar_DrawStatusArea();
void Sbar_DrawIntermission();
void Sbar_DrawFinale();
void SCR_DrawLmps();  // the HUD pictures
// Used by the renderer: the HUD pictures go at each new map; a picture entity (model type 3)
// shows its picture as a HUD picture for one frame.
struct ClientEntity;
void SCR_ClearLmps();
void R_DrawPicEntity(ClientEntity* entity);
void Menu_Draw();
void QuickMenu_Draw();

// Used by the game-logic builtin that sets a quick-menu item (server/vm): the console
// variables holding the text (menu_<n>) and the command (xmenu_<n>) of item n, each null
// when it does not exist.
void QuickMenu_GetItem(int item, CvarRecord** text, CvarRecord** command);

// Builtin 183 of the game-logic machine (server/vm/builtins.cpp): loads a picture into the
// first free HUD picture slot (arguments: picture name, tag, placement code, x, y).
void PF_LoadHudPicture();

// Used by the datagram connect (net/net_dgrm.cpp): the classic screen now shown (0 none), and
// where a failed network connection sends the user back.
extern int menu_state;
struct MenuReturn {
    int state;         // the screen to return to
    int on_error;      // return there when the connection fails; set together with state
    char reason[32];   // why the last connection failed, at most 31 characters
};
extern MenuReturn menu_return;

// Used by the host commands (server/host_cmd_admin.cpp, host_cmd_tools.cpp): the menu's list
// of map names without extension (maps), and the handler of savemenucfg, which writes its
// lines with Host_WriteCvarLine.
constexpr int MENU_MAX_MAPS = 256;
constexpr int MENU_MAP_NAME_SIZE = 32;
extern char menu_map_list[MENU_MAX_MAPS][MENU_MAP_NAME_SIZE];
extern int menu_map_count;
// Fills the list at start-up: the maps of the base game's directory (vy1/maps/*.bsp), then
// those of the mod directory (-game), each without its extension.
void Menu_FindMaps();
void Menu_SaveMenuCfg_f();

// One-frame HUD text (the view's speed display, client/view.cpp): position x, y and the
// placement code in the third component; alpha 0 .. 255.
void SCR_AddFrameText(const float position[3], float alpha, const char* text);
// Used by the client's start-up and sign-on (client/cl_main.cpp): the quick menus start, and
// the quick menu is cleared once the client is in the game.
void QuickMenu_Init();
void QuickMenu_Clear_f();

// The HUD picture messages, read whole by these readers for the client's message parser
// (client/cl_parse.cpp); the show messages' placement code is read by the parser first.
void CL_ShowLmp(int placement);
void CL_ShowLmpEx(int placement);
void CL_HideLmp();
void CL_MoveLmp();
void CL_UpdateLmp();
