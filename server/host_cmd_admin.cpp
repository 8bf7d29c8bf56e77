// The host commands that administer the local server and the local client's connection: the
// status listing, the player cheats and the ping list, the game-function runner, the map
// listing, and the commands that start, change, restart or join a map.
//
// Several of them are player commands as well: a line typed here is forwarded to the server
// the client is connected to (cmd_origin 1), and the server runs it for the client that sent
// it (cmd_origin 0, host_client and host_player_edict naming that client).
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "ui/ui.h"

using PrintFunction = void (*)(const char* fmt, ...);

// ---------------------------------------------------------------------------------------
// Status and pings

void Host_ServerStatus_f()
{
    PrintFunction print;
    const int console = cmd_origin == 1;
    if (console) {
        if (!server_state.active) {
            Cmd_SendToServer();
            return;
        }
        print = Con_Message;
    } else {
        print = Host_ClientPrint;
    }

    print("host:    %s\n", hostname.string);
    print("version: %4.2f\n", SV_VERSION);
    if (tcpip_available)
        print("tcp/ip:  %s\n", net_tcpip_address);
    if (ipx_available)
        print("ipx:     %s\n", net_ipx_address);
    print("map:     %s\n", server_state.map_name);
    print("players: %i active (%i max)\n\n", net_live_connections, server_session.maxclients);

    unsigned number = 1;
    for (int i = 0; i < server_session.maxclients; i++) {
        const ClientSlot* slot = &server_session.clients[i];
        if (!slot->active)
            continue;
        const ksocket* connection = slot->connection;
        int seconds = connection ? COM_WrapToInt(net_clock - connection->connect_time) : 0;
        int minutes = seconds / 60;
        int hours = 0;
        if (minutes) {
            seconds -= 60 * minutes;
            hours = minutes / 60;
            if (hours)
                minutes -= 60 * hours;
        }
        const int frags = slot->edict ? PR_FloatToInt(ED_Vars(slot->edict)->score_count) : 0;
        print("#%-2u %-16.16s  %3i  %2i:%02i:%02i\n", number++, slot->name, frags, hours, minutes,
              seconds);
        // The players' network addresses are the server operator's to see, not every client's.
        if (console)
            print("   %s\n", connection ? connection->address_text : "");
    }
}

void Host_PingTimes_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    Host_ClientPrint("Client ping times:\n");
    for (int i = 0; i < server_session.maxclients; i++) {
        const ClientSlot* slot = &server_session.clients[i];
        if (!slot->active)
            continue;
        float total = 0;
        for (float ping : slot->ping_times)
            total += ping;
        Host_ClientPrint("%4i %s\n", COM_WrapToInt(total / SV_NUM_PING_TIMES * 1000), slot->name);
    }
}

// ---------------------------------------------------------------------------------------
// The game-function runner

// 1 when the client being served is this program's own, joined through the loopback: its
// lines were typed at this console.
static int Host_ClientIsLocal()
{
    return host_client && host_client->connection &&
           host_client->connection->driver == NET_LOOPBACK_DRIVER;
}

void Host_RunFunction_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    // Running any function of the game logic is a tool for the one at this console: the
    // line comes back from the local client. No remote client runs one.
    if (!developer.value || !Host_ClientIsLocal() || !server_state.active || !host_player_edict)
        return;
    ProgramFunction* function = PR_FunctionByName(Cmd_Arg(1));
    if (!function) {
        Con_Message("bad function\n");
        return;
    }
    pr_engine_globals->this_entity = ED_Ref(host_player_edict);
    PR_ExecuteProgram(PR_FunctionNumber(function));
}

// ---------------------------------------------------------------------------------------
// Player cheats

// The sending client's edict while cheats are allowed (outside deathmatch); null otherwise.
// A local line is forwarded to the server.
static EntityFields* Host_CheatingPlayer()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return nullptr;
    }
    if (!server_state.active || !host_player_edict || pr_engine_globals->deathmatch_mode != 0)
        return nullptr;
    return ED_Vars(host_player_edict);
}

// Flips one bit of the player's flag word and reports its new state.
static void Host_ToggleFlag(int bit, const char* on, const char* off)
{
    EntityFields* player = Host_CheatingPlayer();
    if (!player)
        return;
    const int flags = PR_FloatToInt(player->flag_bits) ^ bit;
    player->flag_bits = (float)flags;
    Host_ClientPrint("%s", flags & bit ? on : off);
}

void Host_ToggleGod_f()
{
    Host_ToggleFlag(64, "godmode ON\n", "godmode OFF\n");
}

void Host_ToggleNoTarget_f()
{
    Host_ToggleFlag(128, "notarget ON\n", "notarget OFF\n");
}

void Host_ToggleNoClip_f()
{
    EntityFields* player = Host_CheatingPlayer();
    if (!player)
        return;
    if (player->motion_kind != MOTION_NOCLIP) {
        player->motion_kind = MOTION_NOCLIP;
        noclip_angle_mode = 1;
        Host_ClientPrint("noclip ON\n");
    } else {
        player->motion_kind = MOTION_WALK;
        noclip_angle_mode = 0;
        Host_ClientPrint("noclip OFF\n");
    }
}

void Host_ToggleFly_f()
{
    EntityFields* player = Host_CheatingPlayer();
    if (!player)
        return;
    if (player->motion_kind != MOTION_FLY) {
        player->motion_kind = MOTION_FLY;
        Host_ClientPrint("flymode ON\n");
    } else {
        player->motion_kind = MOTION_WALK;
        Host_ClientPrint("flymode OFF\n");
    }
}

// ---------------------------------------------------------------------------------------
// The map listing

void Host_ListMaps_f()
{
    // The menu's maps in rows of three, each name padded to 18 columns.
    const int count = menu_map_count < MENU_MAX_MAPS ? menu_map_count : MENU_MAX_MAPS;
    for (int i = 0; i < count; i += 3) {
        char row[4 * MENU_MAP_NAME_SIZE + 64];
        int n = snprintf(row, sizeof row, "\n %s ", menu_map_list[i]);
        for (int k = i + 1; k < i + 3 && k < count; k++) {
            const int blanks = 18 - (int)strlen(menu_map_list[k - 1]);
            n += snprintf(row + n, sizeof row - n, "%*s%s", blanks > 0 ? blanks : 0, "",
                          menu_map_list[k]);
        }
        Con_Message("%s", row);
    }
    Con_Message("\nFound %i extra maps\n", menu_map_count);

    char pattern[sizeof com_game_dir + 16];
    snprintf(pattern, sizeof pattern, "%s/maps/*.bsp", com_game_dir);
    const int files = Host_ListFiles(pattern);
    Con_Message("\nFound %i extra maps in %s\n", files, com_game_dir);
}

// ---------------------------------------------------------------------------------------
// Starting, changing, restarting and joining maps

// Appends the arguments from first on, each followed by a blank, cut to the buffer.
static void Host_JoinArgs(char* out, size_t size, int first)
{
    size_t n = strlen(out);
    for (int i = first; i < Cmd_ArgCount(); i++) {
        for (const char* s = Cmd_Arg(i); *s && n + 1 < size; s++)
            out[n++] = *s;
        if (n + 1 < size)
            out[n++] = ' ';
    }
    out[n] = 0;
}

void Host_StartMap_f()
{
    if (cmd_origin != 1)
        return;

    client_session.start_demo_index = -1;
    CL_DropConnection();
    Host_ShutdownServer(0);
    key_dest = 0;
    SCR_ShowLoadingPlaque();

    client_session.map_command[0] = 0;
    Host_JoinArgs(client_session.map_command, sizeof client_session.map_command - 1, 0);
    strcat(client_session.map_command, "\n");

    // Taken before the spawn: the game logic it runs may execute commands of its own.
    char spawn_parms[sizeof client_session.spawn_parms] = "";
    Host_JoinArgs(spawn_parms, sizeof spawn_parms, 2);
    char name[256];
    snprintf(name, sizeof name, "%s", Cmd_Arg(1));

    server_session.level_change_queued = 0;
    SpawnServer(name);

    if (server_state.active && client_session.state != 0) {
        strcpy(client_session.spawn_parms, spawn_parms);
        Cmd_ExecuteLine("connect local", 1);
    }
}

void Host_NextLevel_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("changelevel <levelname> : continue game on a new level\n");
        return;
    }
    if (!server_state.active || client_session.playing_back) {
        Con_Message("Only the server may changelevel\n");
        return;
    }
    // A copy: the game logic run by keeping the parameters may execute commands.
    char name[256];
    snprintf(name, sizeof name, "%s", Cmd_Arg(1));
    SV_KeepSpawnParms();
    SpawnServer(name);
}

void Host_RestartMap_f()
{
    if (client_session.playing_back || !server_state.active || cmd_origin != 1)
        return;
    char name[sizeof server_state.map_name];
    memcpy(name, server_state.map_name, sizeof name);
    SpawnServer(name);
}

void Host_Rejoin_f()
{
    SCR_ShowLoadingPlaque();
    client_session.signon = 0;
}

void Host_ConnectTo_f()
{
    client_session.start_demo_index = -1;
    if (client_session.playing_back) {
        CL_EndDemoPlayback();
        CL_DropConnection();
    }
    // The line splits an address at its colons ("127.0.0.1:26001" is three words): the
    // arguments joined again are the address as typed.
    char host[256] = "";
    size_t length = 0;
    for (int i = 1; i < Cmd_ArgCount() && length < sizeof host - 1; i++)
        length += (size_t)snprintf(host + length, sizeof host - length, "%s", Cmd_Arg(i));
    CL_EstablishConnection(host);
    Host_Rejoin_f();
}
