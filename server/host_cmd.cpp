// The host console commands: their table, and the commands that start a map.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/host.h"
#include "render/render.h"
#include "server/server.h"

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

void Host_RegisterCommands()
{
    Cmd_AddCommand("quit", Host_Quit_f);
    Cmd_AddCommand("map", Host_StartMap_f);
    Cmd_AddCommand("connect", Host_ConnectTo_f);
    Cmd_AddCommand("reconnect", Host_Rejoin_f);
}
