// The network screens: multiplayer (join, new game, setup), the player setup, the choice of
// transport, the LAN configuration (port, search or address), the options of a new game, the
// server search and the list of servers found. They drive the connection interface directly
// (the search, its poll queue, the list of found servers, the port) and queue console
// commands; a failed connection brings the user back through menu_return.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/menu.h"

// Walks the user from the multiplayer page to a running game or a connection, each screen pairing
// a draw function with a key function over the globals below. The two picture-menu cursors outlive
// their screens and serve as the choices made there: the LAN and game code reads them back to tell
// joining from hosting and IPX from TCP/IP. From the LAN screen the path goes on to the game
// options, to the search and its server list, or straight to a connect. The search is moved along
// by its own draw function. Before a connect is queued, menu_return must hold the screen to come
// back to.
int menu_multiplayer_cursor = 0;
MenuSetup menu_setup = {};
int menu_net_cursor = 0, menu_net_items = 4;
MenuLanConfig menu_lan = {-1, 0, "", "", 0};
MenuGameOptions menu_game = {};
int menu_search_complete = 0;
double menu_search_time = 0;
int menu_list_cursor = 0, menu_list_sorted = 0;

namespace {

constexpr int kMenuMaxColour = 13;

// The inner remainder can be negative in C++, so count is added and the remainder taken again:
// cursor 0, step -1, count 3 gives -1, then 2, then 2. count must not be 0; the server list, whose
// count can be, checks before calling.
void Menu_MoveWrapped(int* cursor, int step, int count)
{
    Menu_Sound("misc/menu1.wav");
    *cursor = ((*cursor + step) % count + count) % count;
}

// A character typed into a text field: the printable ones but the double quote, which no
// command line can carry inside its quotes.
bool Menu_Typeable(int key)
{
    return key >= 32 && key <= 126 && key != '"';
}

// limit counts characters without the terminator, so callers pass the array size less one. With
// the 6-byte port text limit is 5: after four digits the new one goes to index 4 and the
// terminator to index 5. Once the text is full, further keys are dropped.
void Menu_Append(char* text, int limit, int key)
{
    const size_t n = strlen(text);
    if ((int)n < limit) {
        text[n] = (char)key;
        text[n + 1] = 0;
    }
}

void Menu_RemoveLast(char* text)
{
    // An empty text is left as it is, since n - 1 would wrap round to a huge index.
    const size_t n = strlen(text);
    if (n)
        text[n - 1] = 0;
}

bool Menu_TransportAvailable()
{
    return ipx_available || tcpip_available;
}

// Works after the multiplayer screen is left because nothing resets its cursor on the way: row 0
// joins, row 1 starts a new game, row 2 is the player setup.
bool Menu_Joining()
{
    return menu_multiplayer_cursor == 0;
}

bool Menu_NewGame()
{
    return menu_multiplayer_cursor == 1;
}

// Item 2 is IPX, as in Menu_NetItemAvailable; callers take any other item for TCP/IP.
bool Menu_OverIpx()
{
    return menu_net_cursor == 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Multiplayer (state 5)

void Menu_Multiplayer_f()
{
    Menu_Open(MENU_MULTIPLAYER);
}

void Menu_DrawMultiplayer()
{
    Menu_PutPlaqueAndTitle("gfx/p_multi.lmp");
    Menu_PutPic(72, 32, Menu_CachePic("gfx/mp_menu.lmp"));
    Menu_DrawMenuDot(menu_multiplayer_cursor);
    if (!Menu_TransportAvailable())
        Menu_PutText(52, 148, "No Communications Available");
}

void Menu_MultiplayerKey(int key)
{
    switch (key) {
    case K_ENTER:
        menu_entry_sound = 1;
        // The player setup needs no network and opens regardless; the other two rows lead on only
        // when a transport is available.
        if (menu_multiplayer_cursor == 2)
            Menu_Setup_f();
        else if (Menu_TransportAvailable())
            Menu_OpenNet();
        break;
    case K_ESCAPE:
        Menu_Main_f();
        break;
    case K_UPARROW:
        Menu_MoveWrapped(&menu_multiplayer_cursor, -1, 3);
        break;
    case K_DOWNARROW:
        Menu_MoveWrapped(&menu_multiplayer_cursor, 1, 3);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Setup (state 6)

namespace {

// A colour outside 0 .. 13 wraps: above to 0, below to 13.
int Menu_WrapColour(int colour)
{
    // This jumps to the far end instead of taking a remainder: 14 and 200 both become 0, and -1
    // and -9 both become 13.
    if (colour > kMenuMaxColour)
        return 0;
    if (colour < 0)
        return kMenuMaxColour;
    return colour;
}

// Indexed by the setup cursor: hostname, name, shirt, pants, accept. The values must match the
// text rows in Menu_DrawSetup.
const int setup_cursor_y[5] = {40, 56, 80, 104, 140};

// Sends on just what differs: the two texts are compared with their cvars, the colours with what
// the screen opened with. Until this runs the edits live in menu_setup alone, so leaving with
// ESCAPE changes no cvar.
void Menu_ApplySetup()
{
    if (strcmp(menu_setup.name, Cvar_GetString("_cl_name")))
        Menu_QueueQuoted("name", menu_setup.name);
    if (strcmp(menu_setup.hostname, Cvar_GetString("hostname")))
        Cvar_Set("hostname", menu_setup.hostname);
    // The opening colours were stored after wrapping, so a cvar holding an out-of-range colour
    // does not by itself cause a color command; the user has to change one.
    if (menu_setup.top != menu_setup.opening_top || menu_setup.bottom != menu_setup.opening_bottom) {
        char line[32];
        snprintf(line, sizeof line, "color %i %i\n", menu_setup.top, menu_setup.bottom);
        Cbuf_AddText(line);
    }
    menu_entry_sound = 1;
    Menu_Multiplayer_f();
}

// LEFTARROW and RIGHTARROW on the colour rows (the sound alone on the accept row).
void Menu_SetupColour(int step)
{
    if (menu_setup.cursor < 2)
        return;
    Menu_Sound("misc/menu3.wav");
    // The result may be -1 or 14 for a moment; Menu_SetupKey wraps both colours before it returns.
    if (menu_setup.cursor == 2)
        menu_setup.top += step;
    else if (menu_setup.cursor == 3)
        menu_setup.bottom += step;
}

}  // namespace

// Refills the texts and colours from the cvars at each opening, which discards edits abandoned
// earlier. The cursor row is kept.
void Menu_Setup_f()
{
    Menu_Open(MENU_SETUP);
    // The precision of 15 leaves room for the terminator in the 16-byte fields, cutting longer
    // values.
    snprintf(menu_setup.hostname, sizeof menu_setup.hostname, "%.15s", Cvar_GetString("hostname"));
    snprintf(menu_setup.name, sizeof menu_setup.name, "%.15s", Cvar_GetString("_cl_name"));
    // The colour cvar can hold any number: converted held in range, and each colour brought
    // into 0 .. 13 as the keys would, so that the translation stays inside the palette.
    const int colours = Menu_CvarInt("_cl_color");
    // The cvar packs both colours as top * 16 + bottom: 77 gives 4 and 13. For 300 the quotient 18
    // wraps to 0 and the remainder is 12; for -1 the quotient is 0 and the remainder -1 wraps to
    // 13.
    menu_setup.top = Menu_WrapColour(colours / 16);
    menu_setup.bottom = Menu_WrapColour(colours % 16);
    menu_setup.opening_top = menu_setup.top;
    menu_setup.opening_bottom = menu_setup.bottom;
}

void Menu_DrawSetup()
{
    Menu_PutPlaqueAndTitle("gfx/p_multi.lmp");
    Menu_PutText(64, 40, "Hostname");
    Menu_DrawTextBox(160, 32, 16, 1);
    Menu_PutText(168, 40, menu_setup.hostname);
    Menu_PutText(64, 56, "Your name");
    Menu_DrawTextBox(160, 48, 16, 1);
    Menu_PutText(168, 56, menu_setup.name);
    Menu_PutText(64, 80, "Shirt color");
    Menu_PutText(64, 104, "Pants color");
    Menu_DrawTextBox(64, 132, 14, 1);
    Menu_PutText(72, 140, "Accept Changes");
    Menu_PutPic(160, 64, Menu_CachePic("gfx/bigbox.lmp"));
    // Built anew at each draw from the colours being edited, so the figure shows them before they
    // are accepted. Colour 4 gives palette index 64, and the highest, 13, gives 208.
    Menu_BuildPlayerTranslation(menu_setup.top * 16, menu_setup.bottom * 16);
    Menu_PutPlayerPic(172, 72, Menu_CachePic("gfx/menuplyr.lmp"));

    const int row = std::clamp(menu_setup.cursor, 0, 4);
    Menu_PutChar(56, setup_cursor_y[row], Menu_BlinkCursor());
    // Characters are 8 pixels wide, so the text cursor stands just past the last one: a 5-letter
    // hostname puts it at 168 + 40 = 208.
    if (row == 0)
        Menu_PutChar(168 + 8 * (int)strlen(menu_setup.hostname), 40, Menu_TextCursor());
    if (row == 1)
        Menu_PutChar(168 + 8 * (int)strlen(menu_setup.name), 56, Menu_TextCursor());
}

void Menu_SetupKey(int key)
{
    MenuSetup& s = menu_setup;
    // Null on the colour and accept rows, which both keeps typed characters out of the texts and
    // makes BACKSPACE do nothing there.
    char* text = s.cursor == 0 ? s.hostname : s.cursor == 1 ? s.name : nullptr;
    if (text && Menu_Typeable(key)) {
        Menu_Append(text, MENU_NAME_TEXT - 1, key);
    } else {
        switch (key) {
        case K_ESCAPE:
            Menu_Multiplayer_f();
            break;
        case K_UPARROW:
            Menu_MoveWrapped(&s.cursor, -1, 5);
            break;
        case K_DOWNARROW:
            Menu_MoveWrapped(&s.cursor, 1, 5);
            break;
        case K_LEFTARROW:
        case K_RIGHTARROW:
            Menu_SetupColour(key == K_LEFTARROW ? -1 : 1);
            break;
        case K_ENTER:
            // ENTER accepts on the last row, acts as RIGHTARROW on a colour row and does nothing
            // on the text rows.
            if (s.cursor == 4)
                Menu_ApplySetup();
            else if (s.cursor >= 2)
                Menu_SetupColour(1);
            break;
        case K_BACKSPACE:
            if (text)
                Menu_RemoveLast(text);
            break;
        default:
            break;
        }
    }
    // Done after each key, so the next draw and a later color command find both colours within 0
    // .. 13.
    s.top = Menu_WrapColour(s.top);
    s.bottom = Menu_WrapColour(s.bottom);
}

// ---------------------------------------------------------------------------------------
// Network (state 7): the choice of transport. Items 0 and 1 (modem, direct connect) are
// serial and never available.

namespace {

bool Menu_NetItemAvailable(int item)
{
    return (item == 2 && ipx_available) || (item == 3 && tcpip_available);
}

// Steps over unavailable items in the given direction. With TCP/IP alone and the cursor on 3, a
// step of 1 visits 0, 1 and 2 and comes back to rest on 3 at the fourth try.
void Menu_NetMove(int step)
{
    Menu_Sound("misc/menu1.wav");
    // At most once round the items: the screen opens only while one is available.
    for (int tries = 0; tries < menu_net_items; tries++) {
        menu_net_cursor = ((menu_net_cursor + step) % menu_net_items + menu_net_items) % menu_net_items;
        if (Menu_NetItemAvailable(menu_net_cursor))
            break;
    }
}

// Indexed by the network cursor less 2, so the first row is for IPX and the second for TCP/IP.
// Each line is 24 characters, the width given to the box it is drawn in.
const char* const net_help[2][4] = {
    {" Novell network LANs    ", " or Windows 95 DOS-box. ", "                        ",
     "(LAN=Local Area Network)"},
    {" Commonly used to play  ", " over the Internet, but ", " also used on a Local   ",
     " Area Network.          "},
};

}  // namespace

void Menu_OpenNet()
{
    Menu_Open(MENU_NET);
    menu_net_items = 4;
    if (menu_net_cursor > 3)
        menu_net_cursor = 0;
    // Stepping back one and then forward makes Menu_NetMove test the remembered item first: from 3
    // the cursor goes to 2 and returns to 3 if TCP/IP is available, otherwise it moves on. From 0
    // it passes through -1, which the wrapping there accepts.
    menu_net_cursor--;
    Menu_NetMove(1);
}

void Menu_DrawNet()
{
    Menu_PutPlaqueAndTitle("gfx/p_multi.lmp");
    Menu_PutPic(72, 70, Menu_CachePic(ipx_available ? "gfx/netmen3.lmp" : "gfx/dim_ipx.lmp"));
    Menu_PutPic(72, 89, Menu_CachePic(tcpip_available ? "gfx/netmen4.lmp" : "gfx/dim_tcp.lmp"));
    Menu_DrawTextBox(56, 134, 24, 4);
    if (menu_net_cursor == 2 || menu_net_cursor == 3)
        for (int i = 0; i < 4; i++)
            Menu_PutText(64, 142 + 8 * i, net_help[menu_net_cursor - 2][i]);
    Menu_DrawMenuDot(menu_net_cursor);
}

void Menu_NetKey(int key)
{
    switch (key) {
    case K_ENTER:
        menu_entry_sound = 1;
        if (menu_net_cursor == 2 || menu_net_cursor == 3)
            Menu_OpenLanConfig();
        break;
    case K_ESCAPE:
        Menu_Multiplayer_f();
        break;
    case K_UPARROW:
        Menu_NetMove(-1);
        break;
    case K_DOWNARROW:
        Menu_NetMove(1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// LAN configuration (state 20)

namespace {

// Port, then OK or search, then the address to join. The last row exists only when joining.
const int lan_cursor_y[3] = {72, 92, 124};

// The left edge of the centred title picture, from which the screen's text is laid out: a width of
// 200 gives 60. Without the picture the width counts as 0 and the result is 160.
int Menu_LanLeft()
{
    const Picture* title = Menu_CachePic("gfx/p_multi.lmp");
    return (320 - (title ? title->width : 0)) / 2;
}

// The port text after a key: a number of 1 .. 65535 becomes the port and the text is written
// afresh; a larger one is refused and the port shown again. An empty text (or a 0) leaves the
// port as it was and stays as typed, so that a new port can be typed in its place.
void Menu_ReadPortText()
{
    MenuLanConfig& l = menu_lan;
    const unsigned long value = strtoul(l.port_text, nullptr, 10);
    // The port follows the text key by key, so erasing "4500" passes through 450, 45 and 4, and
    // the empty text then leaves the port at 4.
    if (!l.port_text[0] || value == 0)
        return;
    if (value <= 65535)
        l.port = (int)value;
    // Writing the number back also strips leading zeros ("080" becomes "80"). A port has at most
    // five digits, so it fits the six bytes.
    snprintf(l.port_text, sizeof l.port_text, "%u", (unsigned)l.port);
}

// net_port is set at once, while stopdemo is only queued and so runs ahead of whatever the caller
// queues next. Call this before starting a search or queuing a connect, so that the chosen port is
// in place.
void Menu_StartTransport()
{
    Cbuf_AddText("stopdemo\n");
    net_port = menu_lan.port;
}

}  // namespace

// Puts the port back to the default at each opening, undoing an earlier entry, but keeps the typed
// address and, after the first time, the cursor.
void Menu_OpenLanConfig()
{
    Menu_Open(MENU_LAN_CONFIG);
    MenuLanConfig& l = menu_lan;
    // The first opening starts on the address row when joining over TCP/IP, and on row 1
    // otherwise.
    if (l.cursor == -1)
        l.cursor = Menu_Joining() && !Menu_OverIpx() ? 2 : 1;
    // The cursor may still stand on the address row from an earlier join, a row a new game does
    // not have.
    if (Menu_NewGame() && l.cursor == 2)
        l.cursor = 1;
    l.port = net_default_port;
    snprintf(l.port_text, sizeof l.port_text, "%u", (unsigned)l.port);
    l.connecting = 0;
    // Otherwise Menu_DrawLanConfig would go on showing the text of an earlier failure at y 148.
    menu_return.reason[0] = 0;
}

void Menu_DrawLanConfig()
{
    const MenuLanConfig& l = menu_lan;
    const int a = Menu_LanLeft();
    Menu_PutPlaqueAndTitle("gfx/p_multi.lmp");
    char title[64];
    snprintf(title, sizeof title, "%s - %s", Menu_NewGame() ? "New Game" : "Join Game",
             Menu_OverIpx() ? "IPX" : "TCP/IP");
    Menu_PutText(a, 32, title);
    Menu_PutText(a + 8, 52, "Address:");
    Menu_PutText(a + 80, 52, Menu_OverIpx() ? net_ipx_address : net_tcpip_address);
    Menu_PutText(a + 8, 72, "Port");
    Menu_DrawTextBox(a + 72, 64, 6, 1);
    Menu_PutText(a + 80, 72, l.port_text);
    // Row 1 means OK here and the local search when joining; Menu_LanConfigKey makes the same
    // distinction on ENTER.
    if (Menu_NewGame()) {
        Menu_DrawTextBox(a + 8, 84, 2, 1);
        Menu_PutText(a + 16, 92, "OK");
    } else {
        Menu_PutText(a + 8, 92, "Search for local games...");
        Menu_PutText(a + 8, 108, "Join game at:");
        Menu_DrawTextBox(a + 16, 116, 22, 1);
        Menu_PutText(a + 24, 124, l.address);
    }
    const int row = std::clamp(l.cursor, 0, 2);
    Menu_PutChar(a, lan_cursor_y[row], Menu_BlinkCursor());
    if (row == 0)
        Menu_PutChar(a + 80 + 8 * (int)strlen(l.port_text), 72, Menu_TextCursor());
    if (row == 2)
        Menu_PutChar(a + 24 + 8 * (int)strlen(l.address), 124, Menu_TextCursor());
    if (menu_return.reason[0])
        Menu_PutText(a + 8, 148, menu_return.reason);
}

void Menu_LanConfigKey(int key)
{
    MenuLanConfig& l = menu_lan;
    // The port row takes digits alone, the address row any typeable character; other keys, and
    // typing on row 1, go to the switch.
    if (l.cursor == 0 && key >= '0' && key <= '9') {
        Menu_Append(l.port_text, MENU_PORT_TEXT - 1, key);
    } else if (l.cursor == 2 && Menu_Typeable(key)) {
        Menu_Append(l.address, MENU_ADDRESS_TEXT - 1, key);
    } else {
        switch (key) {
        case K_BACKSPACE:
            if (l.cursor == 0)
                Menu_RemoveLast(l.port_text);
            else if (l.cursor == 2)
                Menu_RemoveLast(l.address);
            break;
        case K_UPARROW:
            Menu_MoveWrapped(&l.cursor, -1, 3);
            break;
        case K_DOWNARROW:
            Menu_MoveWrapped(&l.cursor, 1, 3);
            break;
        case K_ESCAPE:
            Menu_OpenNet();
            break;
        case K_ENTER:
            // ENTER does nothing on the port row. This break leaves just the switch, so the two
            // closing steps of the function still run.
            if (l.cursor == 0)
                break;
            menu_entry_sound = 1;
            Menu_StartTransport();
            if (l.cursor == 1) {
                if (Menu_NewGame())
                    Menu_OpenGameOptions();
                else
                    Menu_OpenSearch();
                break;
            }
            // The way back is recorded before the connect is queued, because the command runs
            // later and can fail when this screen is already closed.
            menu_return.state = MENU_LAN_CONFIG;
            menu_return.on_error = 1;
            Menu_Close();
            Menu_QueueQuoted("connect", l.address);
            break;
        default:
            break;
        }
    }
    // The cursor moves over three rows but a new game has two. UPARROW from row 0 wraps to 2 and
    // is put on 1; DOWNARROW from row 1 reaches 2 and is put on 0.
    if (Menu_NewGame() && l.cursor == 2)
        l.cursor = key == K_UPARROW ? 1 : 0;
    // Run after each key, so the port already matches the text when ENTER hands it to
    // Menu_StartTransport.
    Menu_ReadPortText();
}

// ---------------------------------------------------------------------------------------
// The level tables: the standard set, -merrasin's and -talvo's. Each episode is a run of
// levels named after it; the standard set ends with the maps of the map list.

namespace {

// The short form in which the tables below are written; Menu_BuildSet expands it into single
// levels.
struct EpisodeSource {
    const char* title;
    const char* prefix;  // a single level's map name, or the prefix of numbered ones
    int levels;          // -1: the map list
};

// The order of rows fixes the episode numbers kept in menu_game.episode. A row needs at least one
// level, or -1 for the map list, because Menu_Level clamps to levels - 1.
const EpisodeSource standard_set[] = {
    {"Welcome", "start", 1},          {"The Iron Works", "iron", 8},  {"The Drowned Vaults", "vault", 7},
    {"The Ember Reach", "ember", 7},  {"The Old Kingdom", "old", 8},  {"The Last Gate", "gate", 1},
    {"Deathmatch Arenas", "dm", 6},   {"Extra Maps", "", -1},
};
const EpisodeSource merrasin_set[] = {
    {"Welcome to Merrasin", "mstart", 1}, {"The Salt Mines", "salt", 5}, {"The Glass Halls", "glass", 6},
    {"The Hollow Deep", "hollow", 4},     {"The Crown", "crown", 1},     {"The Pit", "pit", 1},
};
const EpisodeSource talvo_set[] = {
    {"Welcome to Talvo", "tstart", 1},
    {"The Marsh", "marsh", 7},
    {"The High Keep", "keep", 8},
    {"The End of Talvo", "tend", 1},
};

// names and titles are parallel, with the levels of all episodes end to end; an episode is the run
// of levels entries from first_level. In the standard set "start" is entry 0, the iron maps are 1
// to 8 and the vault maps begin at 9. map_list_episode stays -1 in a set without a map list.
struct LevelSet {
    std::vector<MenuEpisode> episodes;
    std::vector<std::string> names, titles;
    int map_list_episode = -1;
};

LevelSet Menu_BuildSet(const EpisodeSource* sources, int count)
{
    LevelSet set;
    for (int e = 0; e < count; e++) {
        const EpisodeSource& source = sources[e];
        if (source.levels < 0) {
            set.map_list_episode = e;
            // The count is stored as 0 because the map list can be refilled later; Menu_LevelCount
            // and Menu_Level ask menu_map_count instead.
            set.episodes.push_back({source.title, (int)set.names.size(), 0});
            continue;
        }
        set.episodes.push_back({source.title, (int)set.names.size(), source.levels});
        for (int i = 1; i <= source.levels; i++) {
            // A single level uses the prefix unchanged as its map name, so "gate" stays "gate".
            // Longer episodes are numbered from 1: "iron" with 8 levels gives iron1 to iron8, the
            // third titled "The Iron Works, level 3".
            if (source.levels == 1) {
                set.names.push_back(source.prefix);
                set.titles.push_back(source.title);
            } else {
                set.names.push_back(source.prefix + std::to_string(i));
                set.titles.push_back(std::string(source.title) + ", level " + std::to_string(i));
            }
        }
    }
    return set;
}

// The first call builds all three sets, and they then stay unchanged until the program ends, so
// the text pointers given out by Menu_Level stay valid. The pack flags are read at each call, and
// -talvo's set wins if both are set.
const LevelSet& Menu_LevelSet()
{
    static const LevelSet standard = Menu_BuildSet(standard_set, (int)std::size(standard_set));
    static const LevelSet merrasin = Menu_BuildSet(merrasin_set, (int)std::size(merrasin_set));
    static const LevelSet talvo = Menu_BuildSet(talvo_set, (int)std::size(talvo_set));
    if (com_talvo_pack)
        return talvo;
    if (com_merrasin_pack)
        return merrasin;
    return standard;
}

// The episode must already be in range, as nothing is clamped here. The result is 0 for the map
// list when no maps were found.
int Menu_LevelCount(int episode)
{
    const LevelSet& set = Menu_LevelSet();
    if (episode == set.map_list_episode)
        return menu_map_count;
    return set.episodes[(size_t)episode].levels;
}

}  // namespace

int Menu_EpisodeCount()
{
    return (int)Menu_LevelSet().episodes.size();
}

// A number outside the set gives the nearest episode, so a stored choice can be shown even if the
// set in use is shorter.
const MenuEpisode& Menu_Episode(int episode)
{
    const LevelSet& set = Menu_LevelSet();
    return set.episodes[(size_t)std::clamp(episode, 0, (int)set.episodes.size() - 1)];
}

MenuLevel Menu_Level(int episode, int level)
{
    const LevelSet& set = Menu_LevelSet();
    episode = std::clamp(episode, 0, (int)set.episodes.size() - 1);
    if (episode == set.map_list_episode) {
        // Without maps of its own the episode shows one level with no name.
        if (level < 0 || level >= menu_map_count)
            return {"", "Extra Map"};
        // These pointers lead into the map list itself, so they show other names once it is
        // refilled.
        return {menu_map_list[level], menu_map_list[level]};
    }
    const MenuEpisode& e = set.episodes[(size_t)episode];
    // The level is numbered from 0 within its episode: level 3 of episode 2 in the standard set is
    // 9 + 3 = 12, the map "vault4".
    const int index = e.first_level + std::clamp(level, 0, e.levels - 1);
    return {set.names[(size_t)index].c_str(), set.titles[(size_t)index].c_str()};
}

// ---------------------------------------------------------------------------------------
// Game options (state 21)

namespace {

// Indexed by the game options cursor, whose numbers are also the cases of Menu_ChangeGameRow:
// begin game, players, type, teamplay, skill, frags, time, episode, level.
const int game_cursor_y[9] = {40, 56, 64, 72, 80, 88, 96, 112, 120};

// A cvar moved by a step and wrapped: above the top it becomes the low value and below the
// low one the top. Worked in doubles from the held int value, so that no number a script set
// overflows.
void Menu_StepWrapped(const char* cvar, int step, int low, int high)
{
    double value = (double)Menu_CvarInt(cvar) + step;
    // Passing an end lands on the opposite end, not on the remainder: with 5 * d a time limit of
    // 60 goes to 0 and 0 goes back to 60, and a frag limit of 95 plus 10 also becomes 0.
    if (value > high)
        value = low;
    if (value < low)
        value = high;
    Cvar_SetFloat(cvar, (float)value);
}

// d is -1 or 1, and each row scales it to its own step. Row 0 holds no value and falls to the
// default.
void Menu_ChangeGameRow(int row, int d)
{
    MenuGameOptions& g = menu_game;
    switch (row) {
    case 1:
        g.max_players += d;
        // Going past the server's limit is refused and starts the warning, stamped with the clock
        // so that Menu_DrawGameOptions can take it down after five seconds.
        if (g.max_players > server_session.maxclientslimit) {
            g.max_players = server_session.maxclientslimit;
            g.warning = 1;
            g.warning_time = host_real_clock;
        }
        if (g.max_players < 2)
            g.max_players = 2;
        break;
    case 2:
        // A switch between two values whichever way the key points; any non-zero value counts as
        // cooperative and goes to 0.
        Cvar_SetFloat("coop", Cvar_GetValue("coop") == 0 ? 1 : 0);
        break;
    case 3:
        Menu_StepWrapped("teamplay", d, 0, com_talvo_pack ? 6 : 2);
        break;
    case 4:
        // Skill stops at 0 and 3, where the limits and teamplay wrap round.
        Cvar_SetFloat("skill", (float)std::clamp(Menu_CvarInt("skill") + d, 0, 3));
        break;
    case 5:
        Menu_StepWrapped("fraglimit", 10 * d, 0, 100);
        break;
    case 6:
        Menu_StepWrapped("timelimit", 5 * d, 0, 60);
        break;
    case 7: {
        const int count = Menu_EpisodeCount();
        g.episode = ((g.episode + d) % count + count) % count;
        // Episodes differ in length, so the old level number might not exist in the new one.
        g.level = 0;
        break;
    }
    case 8: {
        const int count = Menu_LevelCount(std::clamp(g.episode, 0, Menu_EpisodeCount() - 1));
        // An empty map list gives a count of 0, which must not reach the remainder.
        g.level = count > 0 ? ((g.level + d) % count + count) % count : 0;
        break;
    }
    default:
        break;
    }
}

// Values 3 to 6 have names only with the -talvo pack. Without it they read "Off", as does any
// other number a script may have set.
const char* Menu_TeamplayText(int teamplay)
{
    switch (teamplay) {
    case 1:
        return "No Friendly Fire";
    case 2:
        return "Friendly Fire";
    default:
        break;
    }
    if (com_talvo_pack) {
        switch (teamplay) {
        case 3:
            return "Tag";
        case 4:
            return "Capture the Flag";
        case 5:
            return "One Flag CTF";
        case 6:
            return "Three Team CTF";
        default:
            break;
        }
    }
    return "Off";
}

const char* Menu_SkillText(int skill)
{
    switch (skill) {
    case 0:
        return "Easy difficulty";
    case 1:
        return "Normal difficulty";
    case 2:
        return "Hard difficulty";
    // Skill 3 lands here, and so does any number outside 0 .. 3, negative ones included.
    default:
        return "Nightmare difficulty";
    }
}

void Menu_PutGameLabel(int y, const char* words)
{
    char label[32];
    // Right-aligned in 18 characters of 8 pixels, so each label ends at x 144, where the cursor
    // column begins; the values start at 160.
    snprintf(label, sizeof label, "%18s", words);
    Menu_PutText(0, y, label);
}

// Queues the commands in the order they must run: leave a running server, stop listening, set the
// player count, then load the map. The loading plaque is asked for at once, while the map command
// still waits in the queue.
void Menu_BeginGame()
{
    if (server_state.active)
        Cbuf_AddText("disconnect\n");
    Cbuf_AddText("listen 0\n");
    char line[64];
    snprintf(line, sizeof line, "maxplayers %u\n", (unsigned)menu_game.max_players);
    Cbuf_AddText(line);
    SCR_ShowLoadingPlaque();
    // The map list holds plain names only, which need no quotes.
    char map[MENU_MAP_NAME_SIZE + 16];
    snprintf(map, sizeof map, "map %s\n", Menu_Level(menu_game.episode, menu_game.level).name);
    Cbuf_AddText(map);
}

}  // namespace

void Menu_OpenGameOptions()
{
    Menu_Open(MENU_GAME_OPTIONS);
    MenuGameOptions& g = menu_game;
    // Seeded once, from the server's current count, or from its limit when that count is below 2:
    // a count of 1 with a limit of 4 gives 4. Later openings keep the user's number, since the row
    // never goes below 2.
    if (g.max_players == 0) {
        g.max_players = server_session.maxclients;
        if (g.max_players < 2)
            g.max_players = server_session.maxclientslimit;
    }
}

void Menu_DrawGameOptions()
{
    MenuGameOptions& g = menu_game;
    char text[64];
    Menu_PutPlaqueAndTitle("gfx/p_multi.lmp");
    Menu_DrawTextBox(152, 32, 10, 1);
    Menu_PutText(160, 40, "begin game");

    Menu_PutGameLabel(56, "Max players");
    snprintf(text, sizeof text, "%i", g.max_players);
    Menu_PutAltText(160, 56, text);
    Menu_PutGameLabel(64, "Game Type");
    Menu_PutAltText(160, 64, Cvar_GetValue("coop") == 0 ? "Deathmatch" : "Cooperative");
    Menu_PutGameLabel(72, "Teamplay");
    Menu_PutAltText(160, 72, Menu_TeamplayText(Menu_CvarInt("teamplay")));
    Menu_PutGameLabel(80, "Skill");
    Menu_PutAltText(160, 80, Menu_SkillText(Menu_CvarInt("skill")));
    Menu_PutGameLabel(88, "Frag Limit");
    // A limit of 0 means no limit and is shown as "none"; the time limit below is treated the same
    // way.
    if (const int frags = Menu_CvarInt("fraglimit")) {
        snprintf(text, sizeof text, "%i frags", frags);
        Menu_PutAltText(160, 88, text);
    } else {
        Menu_PutAltText(160, 88, "none");
    }
    Menu_PutGameLabel(96, "Time Limit");
    if (const int minutes = Menu_CvarInt("timelimit")) {
        snprintf(text, sizeof text, "%i minutes", minutes);
        Menu_PutAltText(160, 96, text);
    } else {
        Menu_PutAltText(160, 96, "none");
    }
    Menu_PutGameLabel(112, "Episode");
    Menu_PutAltText(160, 112, Menu_Episode(g.episode).title);
    Menu_PutGameLabel(120, "Level");
    const MenuLevel level = Menu_Level(g.episode, g.level);
    Menu_PutAltText(160, 120, level.title);
    // The short map name sits below the title and is no row of its own, which is why the cursor
    // table ends at y 120.
    Menu_PutAltText(160, 128, level.name);

    Menu_PutChar(144, game_cursor_y[std::clamp(g.cursor, 0, 8)], Menu_BlinkCursor());

    if (g.warning) {
        // Each further refused step stamps the time again, so the five seconds count from the
        // latest one.
        if (host_real_clock - g.warning_time < 5) {
            static const char* const lines[4] = {"  More than 4 players   ", " requires using command ",
                                                 "line parameters; please ", "   see techinfo.txt.    "};
            Menu_DrawTextBox(56, 138, 24, 4);
            for (int i = 0; i < 4; i++)
                Menu_PutText(64, 146 + 8 * i, lines[i]);
        } else {
            g.warning = 0;
        }
    }
}

void Menu_GameOptionsKey(int key)
{
    MenuGameOptions& g = menu_game;
    switch (key) {
    case K_UPARROW:
        Menu_MoveWrapped(&g.cursor, -1, 9);
        break;
    case K_DOWNARROW:
        Menu_MoveWrapped(&g.cursor, 1, 9);
        break;
    case K_LEFTARROW:
    case K_RIGHTARROW:
        // Begin game has no value to change, so the arrows make no sound on it.
        if (g.cursor == 0)
            break;
        Menu_Sound("misc/menu3.wav");
        Menu_ChangeGameRow(g.cursor, key == K_LEFTARROW ? -1 : 1);
        break;
    case K_ESCAPE:
        // Goes back to the choice of transport, passing over the LAN screen that led here.
        Menu_OpenNet();
        break;
    case K_ENTER:
        Menu_Sound("misc/menu2.wav");
        if (g.cursor == 0)
            Menu_BeginGame();
        else
            Menu_ChangeGameRow(g.cursor, 1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Search (state 22)

void Menu_OpenSearch()
{
    // The state is set by hand here, not through Menu_Open, so the screen does not itself ask for
    // the entry sound.
    key_dest = 3;
    menu_state = MENU_SEARCH;
    // The search flags are set before NET_Slist_f starts the search, so that it begins with them.
    search_silent = 1;
    search_local = 0;
    menu_search_complete = 0;
    NET_Slist_f();
}

// Also drives the search: while it runs, each draw works the poll queue once. When it ends, found
// servers lead to the list at once; with none, the message stays for three seconds and the LAN
// screen returns.
void Menu_DrawSearch()
{
    Menu_PutCentredPic(4, "gfx/p_multi.lmp");
    Menu_DrawTextBox(108, 32, 12, 1);
    Menu_PutText(116, 40, "Searching...");
    if (search_running) {
        NET_RunPollQueue();
        return;
    }
    // The flag lets the end time be taken once; taken at each draw, it would keep the three
    // seconds from ever passing.
    if (!menu_search_complete) {
        menu_search_complete = 1;
        menu_search_time = host_real_clock;
    }
    if (host_cache_used) {
        Menu_OpenServerList();
        return;
    }
    Menu_PutText(72, 64, "No Kovra servers found");
    if (host_real_clock - menu_search_time >= 3)
        Menu_OpenLanConfig();
}

// Keys do nothing during a search, ESCAPE included; Menu_DrawSearch leaves the screen by itself.
void Menu_SearchKey(int) {}

// ---------------------------------------------------------------------------------------
// Server list (state 23)

void Menu_OpenServerList()
{
    Menu_Open(MENU_SERVER_LIST);
    menu_list_cursor = 0;
    // A failure recorded for an earlier attempt no longer applies; ENTER on an entry sets the way
    // back again.
    menu_return.on_error = 0;
    menu_return.reason[0] = 0;
    menu_list_sorted = 0;
}

namespace {

// Held to the array size, so that the loops and the cursor stay inside host_cache.
int Menu_ListCount()
{
    return std::clamp(host_cache_used, 0, HOST_CACHE_SIZE);
}

// Each entry against every later one, swapped when the later one's name is smaller.
void Menu_SortServers()
{
    // Whole entries are swapped, so map, user counts and connect text stay with their name. The
    // comparison is by byte, which puts capitals before small letters.
    const int count = Menu_ListCount();
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (strcmp(host_cache[j].name, host_cache[i].name) < 0)
                std::swap(host_cache[i], host_cache[j]);
}

// The entry's name when a connect by it runs as one word that the connection interface
// finds in the list; else its connect text, which the interface finds after a search.
const char* Menu_ConnectTarget(const HostCacheEntry& entry)
{
    char line[64];
    snprintf(line, sizeof line, "connect \"%s\"", entry.name);
    const char* words[2] = {"connect", entry.name};
    // An empty name, the name "local" and one that would not read back from its quotes as a single
    // word all fall back to the connect text.
    if (entry.name[0] && COM_Strcasecmp(entry.name, "local") && Cmd_ReadsBackAs(line, words, 2))
        return entry.name;
    return entry.connect_text;
}

}  // namespace

void Menu_DrawServerList()
{
    const int count = Menu_ListCount();
    // Sorted at the first draw after opening and after a connect attempt, not at each draw, so the
    // entries keep their places under the cursor.
    if (!menu_list_sorted) {
        if (count > 1)
            Menu_SortServers();
        menu_list_sorted = 1;
    }
    Menu_PutCentredPic(4, "gfx/p_multi.lmp");
    for (int n = 0; n < count; n++) {
        const HostCacheEntry& e = host_cache[n];
        char line[64];
        // An entry with no maximum is shown without user counts. A full line is 15 + 1 + 15 + 1 +
        // 5 = 37 characters, or 296 pixels, which from x 16 ends at 312 on the 320-pixel page.
        if (e.max_users)
            snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u", e.name, e.map, (unsigned)e.users,
                     (unsigned)e.max_users);
        else
            snprintf(line, sizeof line, "%-15.15s %-15.15s", e.name, e.map);
        Menu_PutText(16, 32 + 8 * n, line);
    }
    Menu_PutChar(0, 32 + 8 * menu_list_cursor, Menu_BlinkCursor());
    if (menu_return.reason[0])
        Menu_PutText(16, 148, menu_return.reason);
}

void Menu_ServerListKey(int key)
{
    // The list may have shrunk since the cursor moved (a failed connect searches again).
    const int count = Menu_ListCount();
    // Comes before the switch so that ENTER indexes a real entry: cursor 5 with 3 servers becomes
    // 2, and with none it becomes 0.
    if (menu_list_cursor >= count)
        menu_list_cursor = count ? count - 1 : 0;
    switch (key) {
    case K_ENTER: {
        if (!count)
            break;
        Menu_Sound("misc/menu2.wav");
        menu_return.state = MENU_SERVER_LIST;
        menu_return.on_error = 1;
        // The list may be filled again before the user returns here, so its next draw has to sort
        // it afresh.
        menu_list_sorted = 0;
        Menu_Close();
        Menu_QueueQuoted("connect", Menu_ConnectTarget(host_cache[menu_list_cursor]));
        break;
    }
    case K_ESCAPE:
        Menu_OpenLanConfig();
        break;
    case K_SPACE:
        Menu_OpenSearch();
        break;
    case K_UPARROW:
    case K_LEFTARROW:
        // With an empty list the wrapping would divide by 0.
        if (count)
            Menu_MoveWrapped(&menu_list_cursor, -1, count);
        break;
    case K_DOWNARROW:
    case K_RIGHTARROW:
        if (count)
            Menu_MoveWrapped(&menu_list_cursor, 1, count);
        break;
    default:
        break;
    }
}
