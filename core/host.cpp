// The host: start-up in its fixed order, the frame under its abort point, the throttle,
// recoverable errors, the operations both halves of the game share, and shutdown.
#include "core/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/cvarscript.h"
#include "core/dedicated.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/sys.h"
#include "core/wad.h"
#include "models/model.h"
#include "models/models.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "sound/sound.h"
#include "ui/ui.h"

// Host_Init's copy of the caller's parameters, taken after -minmemory has lowered heap_size, so it
// holds the size really in use.
HostParams host_start_params;
// Set to 1 as the last state change of Host_Init; Host_SaveConfig writes nothing until then.
int host_ready = 0;
// Nonzero while a Host_FrameBody on the stack can catch a HostAbort. Once the host has started,
// Host_Error and Host_EndGame throw only when it is set, and otherwise end in Sys_FatalError.
int host_abort_point = 0;
// Set when Host_Init begins. Before that there is no host to stop or end: parts of the
// engine used on their own (in tests) get the abort thrown straight to them.
static int host_started = 0;
// Nonzero while Host_Error cleans up, so that an error raised by the clean-up itself is
// recognised.
int host_error_active = 0;
// Sum of the seconds handed to Host_ThrottleFrame, including those of calls it refused.
double host_real_clock = 0;
double host_previous_clock = 0;
// Seconds the current frame advances the game, after slowmo, host_framerate and the limits have
// been applied.
double host_frame_interval = 0;
double host_game_clock = 0;
int host_frame_number = 0;
// Low hunk mark to which Host_FreeLevelMemory releases; 0 means that no mark has been set yet and
// nothing is released.
int host_hunk_mark = 0;
int host_minimum_memory = 0x550000;
uint8_t* host_palette = nullptr;
uint8_t* host_colour_map = nullptr;

CvarRecord show_fps = CVAR("show_fps", "0", 1, 0);
CvarRecord max_fps = CVAR("max_fps", "800", 1, 0);
CvarRecord host_framerate = CVAR("host_framerate", "0", 0, 0);
CvarRecord slowmo = CVAR("slowmo", "1.0", 0, 0);
CvarRecord host_speeds = CVAR("host_speeds", "0", 0, 0);
CvarRecord sys_ticrate = CVAR("sys_ticrate", "0.05", 0, 0);
CvarRecord serverprofile = CVAR("serverprofile", "0", 0, 0);
CvarRecord fraglimit = CVAR("fraglimit", "0", 0, 1);
CvarRecord timelimit = CVAR("timelimit", "0", 0, 1);
CvarRecord teamplay = CVAR("teamplay", "0", 0, 1);
CvarRecord samelevel = CVAR("samelevel", "0", 0, 0);
CvarRecord noexit = CVAR("noexit", "0", 0, 1);
CvarRecord skill = CVAR("skill", "1", 0, 0);
CvarRecord mod_turbo = CVAR("mod_turbo", "0", 0, 0);
CvarRecord developer = CVAR("developer", "0", 0, 0);
CvarRecord debug_textures_open = CVAR("debug_textures_open", "0", 0, 0);
CvarRecord debug_textures_fail = CVAR("debug_textures_fail", "0", 0, 0);
CvarRecord deathmatch = CVAR("deathmatch", "0", 0, 0);
CvarRecord coop = CVAR("coop", "0", 0, 0);
CvarRecord pausable = CVAR("pausable", "1", 0, 0);
CvarRecord temp1 = CVAR("temp1", "0", 0, 0);
CvarRecord temp2 = CVAR("temp2", "0", 0, 0);

// Host_RegisterVariables registers what is listed here, so a cvar added above needs an entry in
// this table too.
static CvarRecord* const host_cvars[] = {
    &show_fps,  &max_fps,    &host_framerate, &slowmo,     &host_speeds,
    &sys_ticrate, &serverprofile, &fraglimit, &timelimit,  &teamplay,
    &samelevel, &noexit,     &skill,          &mod_turbo,  &developer,
    &debug_textures_open,    &debug_textures_fail,         &deathmatch,
    &coop,      &pausable,   &temp1,          &temp2,
};

// ---------------------------------------------------------------------------------------
// Start-up

static int HasArgument(const HostParams* params, const char* name)
{
    // Reads the caller's own list, because Host_Init asks before com_arg_list is filled. Index 0
    // is skipped as the program name.
    for (int i = 1; i < params->arg_count; i++)
        if (params->arg_list[i] && !strcmp(params->arg_list[i], name))
            return 1;
    return 0;
}

// Works out the number of players and allocates their slots. No option gives 1, "-listen 12" gives
// 12, and "-dedicated" as the last argument gives 8. Client state 0 marks a dedicated server,
// which the rest of the host tests for; 1 is a client without a connection.
void Host_InitClientSlots()
{
    int count = 1;
    int p = COM_FindArg("-dedicated");
    if (p) {
        client_session.state = 0;
        // The option may be the last argument, with no number behind it to read.
        count = p != com_arg_count - 1 ? COM_Atoi(com_arg_list[p + 1]) : 8;
    } else {
        client_session.state = 1;
    }
    p = COM_FindArg("-listen");
    if (p) {
        if (client_session.state == 0)
            Sys_FatalError("Only one of -dedicated or -listen can be specified");
        count = p != com_arg_count - 1 ? COM_Atoi(com_arg_list[p + 1]) : 8;
    }
    // Counts are forced into 1 to 16: a 0 or a negative number becomes 8, and 40 becomes 16.
    if (count < 1)
        count = 8;
    if (count > 16)
        count = 16;

    server_session.maxclients = count;
    // At least 8 slots are allocated even for one player: a count of 1 gives a limit of 8, a count
    // of 12 gives 12. Loops over the players run to maxclients, while clearing the array has to
    // cover maxclientslimit.
    server_session.maxclientslimit = count < 8 ? 8 : count;
    server_session.clients = (ClientSlot*)Hunk_AllocName(
        server_session.maxclientslimit * (int)sizeof(ClientSlot), "clients");
    Cvar_SetFloat("deathmatch", count > 1 ? 1.0f : 0.0f);
}

void Host_RegisterVariables()
{
    // Commands and cvars are registered first; Host_InitClientSlots then sets deathmatch by name,
    // so it has to come after the loop. It also needs the hunk and com_arg_list to be ready.
    Host_RegisterCommands();
    for (CvarRecord* var : host_cvars)
        Cvar_RegisterVariable(var);
    Host_InitClientSlots();
    host_game_clock = 1.0;
}

// The palette and colour map of a client: the game's files, else the built-in tables.
static void Host_LoadColourTables()
{
    static uint8_t builtin_palette[HOST_PALETTE_SIZE];
    static uint8_t builtin_colour_map[HOST_COLOUR_MAP_SIZE];

    // com_loaded_length describes the latest load only, so each file's length is tested before the
    // next one is loaded.
    host_palette = COM_LoadFileToHunk("gfx/palette.lmp");
    if (host_palette && com_loaded_length < HOST_PALETTE_SIZE)
        host_palette = nullptr;  // too short to be a palette
    if (!host_palette) {
        Host_MakeBuiltinPalette(builtin_palette);
        builtin_palette[0] = 0;
        host_palette = builtin_palette;
        Con_Message("Couldn't load gfx/palette.lmp.\n Builtin loaded from %x\n",
                    (unsigned)(uintptr_t)builtin_palette);
    }

    // The 64 rows are what is read; the byte behind them (the count of full-bright colours)
    // is not, and files written by other tools often leave it out. (A loaded file ends in a
    // 0 byte there.)
    host_colour_map = COM_LoadFileToHunk("gfx/colormap.lmp");
    // The length means something only when the load succeeded, hence the pointer test first. A
    // short file gets its own message and is then replaced just like a missing one.
    const bool too_short = host_colour_map && com_loaded_length < HOST_COLOUR_MAP_ROWS_SIZE;
    if (too_short)
        Con_Message("Host_LoadColourTables: gfx/colormap.lmp is too short (%d bytes, 64 rows of 256 needed)\n",
                    com_loaded_length);
    if (!host_colour_map || too_short) {
        // Built from host_palette, whichever palette was chosen above, so the palette has to be
        // settled first.
        Host_MakeBuiltinColourMap(host_palette, builtin_colour_map);
        host_colour_map = builtin_colour_map;
        if (!too_short)
            Con_Message("Couldn't load gfx/colormap.lmp\n");
    }
}

void Host_RunStartupScript()
{
    // The level mark goes down before the script runs, so that a map the script (or a +map
    // of the command line) starts is level memory like any other and is released at the
    // next level change.
    Hunk_AllocName(0, "-HOST_HUNKLEVEL-");
    host_hunk_mark = Hunk_LowMark();

    Cbuf_PrependText("exec kovra.rc\n");
    for (int i = 0; i < 4; i++)
        Cbuf_Run();

    // Without a running map, whatever the script left on the hunk stays for the whole run.
    if (!server_state.active)
        host_hunk_mark = Hunk_LowMark();
}

void Host_PrintBuildLine()
{
    Con_Message("Exe: %s %s\n", __TIME__, __DATE__);
}

// The order matters: memory comes before whatever allocates from it, the command buffer and base
// commands before the modules that register more, and the cvars before the client block, because
// Host_RegisterVariables decides client_session.state. The startup script comes last, since it may
// start a map and so use any subsystem.
void Host_Init(HostParams* params)
{
    host_started = 1;
    // The minimum is 5.3125 megabytes with com_standard_game set and 6.3125 without it. A smaller
    // heap is fatal below.
    host_minimum_memory = com_standard_game ? 0x550000 : 0x650000;
    // Exactly the minimum is handed on, as long as the block holds it.
    if (HasArgument(params, "-minmemory") && params->heap_size > host_minimum_memory)
        params->heap_size = host_minimum_memory;

    host_start_params = *params;
    if (params->heap_size < host_minimum_memory)
        Sys_FatalError("Only %4.1f megs of memory available, can't execute game",
                       params->heap_size / 1048576.0);

    // Nothing is copied when the caller already passes com_arg_list itself.
    if (params->arg_list != com_arg_list) {
        int count = params->arg_count;
        // One element is held back for the " " stored behind the last argument. Arguments beyond
        // the room are dropped, and com_arg_count does not count the " ".
        const int room = (int)(sizeof com_arg_list / sizeof com_arg_list[0]) - 1;
        if (count > room)
            count = room;
        for (int i = 0; i < count; i++)
            com_arg_list[i] = params->arg_list[i];
        com_arg_list[count] = " ";
        com_arg_count = count;
    }

    Memory_Init(params->heap_base, params->heap_size);
    Cbuf_Setup();
    Cmd_RegisterBaseCommands();
    V_Init();
    Chase_Init();
    COM_Setup();
    Host_RegisterVariables();
    W_LoadWadFile("gfx.wad");
    Key_Init();
    Con_Setup();
    Menu_Init();
    PR_RegisterCommands();
    Mod_InitRegistry();
    NET_Init();
    SV_RegisterServerCvars();
    Cvar_RegisterScriptCommands();

    Host_PrintBuildLine();
    if (params->heap_size)
        Con_Message("%4.1f megabyte heap\n", params->heap_size / 1048576.0);

    // Stands outside the client block, so a dedicated server runs it as well.
    R_CreateNoTexture();

    // Skipped on a dedicated server, which therefore keeps host_palette and host_colour_map null.
    // Inside, the colour tables go first because VID_InitVideo is handed the palette.
    if (client_session.state != 0) {
        Host_LoadColourTables();
        VID_InitVideo(host_palette);
        Draw_Init();
        SCR_InitScreen();
        R_InitRenderer();
        S_InitSystem();
        CDAudio_Init();
        Sbar_Init();
        CL_Startup();
        IN_Init();
    }

    Env_Init();

    Host_RunStartupScript();
    host_ready = 1;
    Sys_DedicatedPrint("========Kovra Initialized=========\n");
}

// ---------------------------------------------------------------------------------------
// The frame

int Host_ThrottleFrame(float seconds)
{
    // Time is added even when the frame is refused, so short calls add up. With max_fps 800 a
    // frame is due after 1.25 ms: calls of 0.5 ms are refused twice, and the third runs with an
    // interval of 1.5 ms.
    host_real_clock += seconds;

    // Also keeps a 0 from reaching the division below.
    if (max_fps.value < 1)
        Cvar_SetFloat("max_fps", 80);

    // Timed demos and demo captures run a frame on every call, whatever max_fps says.
    if (!client_session.timedemo && !capture_demo_active &&
        host_real_clock - host_previous_clock < 1.0 / max_fps.value)
        return 0;

    host_frame_interval = host_real_clock - host_previous_clock;
    // A slowmo of 0 counts as no scaling; it does not stop the game.
    if (slowmo.value)
        host_frame_interval *= slowmo.value;
    host_previous_clock = host_real_clock;

    // A fixed host_framerate replaces the measured interval, so neither slowmo nor the limits
    // below affect it.
    if (host_framerate.value > 0) {
        host_frame_interval = host_framerate.value;
    } else {
        // The limits come after slowmo. A stall of half a second advances the game by only 0.1,
        // and a 5 ms frame at slowmo 0.1 is raised from 0.0005 to 0.001.
        if (host_frame_interval > 0.1)
            host_frame_interval = 0.1;
        if (host_frame_interval < 0.001)
            host_frame_interval = 0.001;
    }
    return 1;
}

// Tells how long the caller may wait before Host_ThrottleFrame would accept a frame, without
// changing the clocks. With max_fps 800 and 0.5 ms passed it gives 0.75 ms; 0 means a frame is due
// now. Any change to the throttle's test has to be made here too.
double Host_SecondsUntilFrame(float seconds)
{
    // The throttle's own test, as Host_ThrottleFrame would make it (a frame rate below 1 is
    // set to 80 by the next frame, which is left to run).
    if (client_session.timedemo || capture_demo_active || max_fps.value < 1)
        return 0;
    const double passed = host_real_clock + seconds - host_previous_clock;
    const double period = 1.0 / max_fps.value;
    return passed < period ? period - passed : 0;
}

void Host_ReadConsoleInput()
{
    // Each line is queued with its own end, so that two lines of one frame stay apart.
    char line[SYS_CONSOLE_LINE + 2];
    // Takes lines until Sys_ConsoleInput gives null. The buffer's two extra bytes hold the newline
    // and the terminator.
    for (const char* text; (text = Sys_ConsoleInput());) {
        snprintf(line, sizeof line, "%s\n", text);
        Cbuf_AddText(line);
    }
}

// One server step: new clients are accepted and client input is handled before physics, and the
// results are sent last, so what is sent reflects this frame's input.
void Host_RunServerFrame()
{
    // The game program's globals may be absent; when present they get the interval before any code
    // of this frame runs.
    if (pr_engine_globals)
        pr_engine_globals->frame_interval = (float)host_frame_interval;
    SV_ResetDatagram();
    Host_CheckForNewClients();
    SV_ServeClients();
    // With a single player the world also stands still while key_dest is not 0; with more players
    // only the paused flag stops it. Clients are still sent to in both cases.
    if (!server_state.paused && (server_session.maxclients > 1 || key_dest == 0))
        SV_Physics();
    SV_SendAllClients();
}

// Runs one frame if the throttle allows it, and is where a HostAbort thrown by Host_Error or
// Host_EndGame lands. An abort skips the remaining steps, so the next call starts afresh.
void Host_FrameBody(float seconds)
{
    static double time3 = 0;  // end of the previous frame's sound step
    static const float zero[3] = {0, 0, 0};

    // Kept and put back on every way out, so that a frame run inside another does not clear the
    // outer frame's abort point.
    const int outer_abort_point = host_abort_point;
    host_abort_point = 1;
    try {
        Sys_Random();
        if (!Host_ThrottleFrame(seconds)) {
            // This return bypasses the restore at the end of the function, so it has to be done
            // here.
            host_abort_point = outer_abort_point;
            return;
        }

        Sys_PumpMessages();
        IN_JoystickButtons();
        Cbuf_Run();
        NET_RunPollQueue();
        // With a local server the client's input goes out before the server step, which can then
        // use it in the same frame. Without one it is sent after the console input has been read.
        if (server_state.active)
            CL_WriteToServer();
        Host_ReadConsoleInput();
        if (server_state.active)
            Host_RunServerFrame();
        if (!server_state.active)
            CL_WriteToServer();

        // Moves on after the server step and before the client reads, so the server still sees the
        // old time.
        host_game_clock += host_frame_interval;
        if (client_session.state == 2)
            CL_ReadFromServer();

        double time1 = 0, time2 = 0;
        if (host_speeds.value)
            time1 = Sys_GetTime();
        SCR_RefreshScreen();
        if (host_speeds.value)
            time2 = Sys_GetTime();

        // Only at signon 4 is the view used as the listening position; before that the sound step
        // gets zero vectors.
        if (client_session.signon == 4) {
            S_FrameUpdate(view_origin, view_forward, view_right, view_up);
            CL_FadeDynamicLights();
        } else {
            S_FrameUpdate(zero, zero, zero, zero);
        }
        CDAudio_FollowVolume();

        if (host_speeds.value) {
            // The "server" figure covers everything from the end of the previous sound step to the
            // screen refresh, including time spent between frames.
            int server = COM_WrapToInt((time1 - time3) * 1000);
            time3 = Sys_GetTime();
            int gfx = COM_WrapToInt((time2 - time1) * 1000);
            int snd = COM_WrapToInt((time3 - time2) * 1000);
            Con_Message("%3i tot %3i server %3i gfx %3i snd\n", server + gfx + snd, server, gfx,
                        snd);
        }
        // Frames that were refused or abandoned are not counted.
        host_frame_number++;
    } catch (const HostAbort&) {
        // The rest of the frame is abandoned; whatever error was being handled is over.
        host_error_active = 0;
    }
    host_abort_point = outer_abort_point;
}

// Passes straight through to Host_FrameBody unless serverprofile is set. Then it adds up the time
// of 1000 calls, refused ones included, and prints the average: 2 seconds in total gives 2 msec.
void Host_RunFrame(float seconds)
{
    static double total = 0;
    static int count = 0;

    if (!serverprofile.value) {
        Host_FrameBody(seconds);
        return;
    }
    double start = Sys_GetTime();
    Host_FrameBody(seconds);
    total += Sys_GetTime() - start;
    if (++count < 1000)
        return;

    int milliseconds = COM_WrapToInt(total * 1000 / count);
    int clients = 0;
    for (int i = 0; i < server_session.maxclients; i++)
        if (server_session.clients && server_session.clients[i].active)
            clients++;
    Con_Message("serverprofile: %2i clients %2i msec\n", clients, milliseconds);
    total = 0;
    count = 0;
}

// ---------------------------------------------------------------------------------------
// Recoverable errors

void Host_Error(const char* fmt, ...)
{
    // The clean-up below can fail in its own right; a second error at that point is fatal instead
    // of going round again.
    if (host_error_active)
        Sys_FatalError("Host_Error: recursively entered");
    host_error_active = 1;

    SCR_HideLoadingPlaque();

    // The text is formatted before the server is shut down, because an argument may point into
    // server_state or the client slots, which that clears.
    HostAbort abort;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(abort.text, sizeof abort.text, fmt, ap);
    va_end(ap);
    Con_Message("Host_Error: %s\n", abort.text);
    // No clean-up is due before Host_Init. The flag is cleared by hand because no Host_FrameBody
    // need be there to do it.
    if (!host_started) {
        host_error_active = 0;
        throw abort;
    }

    if (server_state.active)
        Host_ShutdownServer(0);
    // A dedicated server has no client side to fall back to, so the error ends the program.
    if (client_session.state == 0)
        Sys_FatalError("Host_Error: %s\n", abort.text);

    CL_DropConnection();
    // Stops the start-up demo loop, which Host_EndGame would otherwise carry on.
    client_session.start_demo_index = -1;
    host_error_active = 0;

    // Outside a frame (start-up, shutdown) there is nothing to return to.
    if (!host_abort_point || sys_exit_in_progress)
        Sys_FatalError("Host_Error: %s\n", abort.text);
    throw abort;
}

// Ends the current game without treating it as an error: the message is for developers only, there
// is no recursion guard, and the demo loop goes on with its next demo. Like Host_Error it does not
// return: it throws to the frame, or is fatal on a dedicated server or outside a frame.
void Host_EndGame(const char* fmt, ...)
{
    HostAbort abort;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(abort.text, sizeof abort.text, fmt, ap);
    va_end(ap);
    Con_DevMessage("Host_EndGame: %s\n", abort.text);
    if (!host_started)
        throw abort;

    if (server_state.active)
        Host_ShutdownServer(0);
    if (client_session.state == 0)
        Sys_FatalError("Host_EndGame: %s\n", abort.text);

    if (client_session.start_demo_index != -1)
        CL_PlayNextStartDemo();
    else
        CL_DropConnection();

    if (!host_abort_point || sys_exit_in_progress)
        Sys_FatalError("Host_EndGame: %s\n", abort.text);
    throw abort;
}

// ---------------------------------------------------------------------------------------
// The server and its clients

void Host_ShutdownServer(int crashed)
{
    // Makes the call harmless without a running server, which Host_Quit_f relies on.
    if (!server_state.active)
        return;
    // Cleared before anything else, so a nested call returns at the test above. It also keeps
    // Host_DropClient from running the game program's leave function during the shutdown.
    server_state.active = 0;

    if (client_session.state == 2)
        CL_DropConnection();

    // Flush what each client still has queued, for at most 3 seconds.
    double start = Sys_GetTime();
    int waiting;
    // Each pass offers every client with queued data one piece, so a message of three pieces needs
    // three passes. The loop ends when nothing is left or the time is up.
    do {
        waiting = 0;
        for (int i = 0; i < server_session.maxclients; i++) {
            host_client = &server_session.clients[i];
            if (!host_client->active || !host_client->message.cursize)
                continue;
            if (NET_CanSend(host_client->connection)) {
                // A failed send empties the queue, so a broken connection does not hold up the
                // others.
                if (SV_SendReliablePiece(host_client) == -1)
                    SZ_Empty(&host_client->message);
                waiting += host_client->message.cursize != 0;
            } else {
                // The connection cannot take more yet, so it counts as waiting for the next pass;
                // the result of the read is ignored.
                NET_GetMessage(host_client->connection);
                waiting++;
            }
        }
    } while (waiting && Sys_GetTime() - start <= 3.0);

    uint8_t data[4];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    MSG_PutByte(&message, svc_disconnect);
    int missed = NET_SendToAll(&message, 5.0);
    if (missed)
        Con_Message("Host_ShutdownServer: NET_SendToAll failed for %u clients\n", missed);

    for (int i = 0; i < server_session.maxclients; i++) {
        // Host_DropClient works on host_client, so the global has to be set for each slot.
        host_client = &server_session.clients[i];
        if (host_client->active)
            Host_DropClient(crashed);
    }

    memset(&server_state, 0, sizeof server_state);
    // Clears all allocated slots, not just the first maxclients, so no unused one keeps old data.
    memset(server_session.clients, 0,
           (size_t)server_session.maxclientslimit * sizeof(ClientSlot));
}

// Frees the slot host_client points at. A nonzero crashed skips the farewell message and the game
// program, and only closes the connection and tells the others.
void Host_DropClient(int crashed)
{
    ClientSlot* client = host_client;

    if (!crashed) {
        if (NET_CanSend(client->connection)) {
            // What is still queued goes along when one reliable message holds it all.
            if (client->message.cursize + 1 > NET_MAX_RELIABLE)
                SZ_Empty(&client->message);
            MSG_PutByte(&client->message, svc_disconnect);
            NET_SendMessage(client->connection, &client->message);
        }
        if (server_state.active && client->edict && client->spawned && pr_engine_globals) {
            int32_t saved = pr_engine_globals->this_entity;
            // this_entity holds an offset, not a number: with a server_edict_size of 600, entity 3
            // is stored as 1800. The old value is put back afterwards, so a program already
            // running when the client is dropped keeps its own.
            pr_engine_globals->this_entity = NUM_FOR_EDICT(client->edict) * server_edict_size;
            PR_ExecuteProgram(pr_engine_globals->on_client_leave);
            pr_engine_globals->this_entity = saved;
        }
        Sys_DedicatedPrint("Client %s removed\n", client->name);
    }

    NET_CloseKSocket(client->connection);
    client->connection = nullptr;
    // Cleared before the loop below, which thereby passes over the slot itself.
    client->active = 0;
    client->name[0] = 0;
    client->previous_frags = -999999;
    net_live_connections--;

    // Everyone else forgets the slot.
    const int number = (int)(client - server_session.clients);
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* other = &server_session.clients[i];
        // The name message of an empty name, the frags and the colours.
        const int length = 3 + SvcFixedSize(svc_updatefrags) + SvcFixedSize(svc_updatecolors);
        // The space for all three messages is tested at once, so a client gets the whole update or
        // none of it. The 3 is the command, the slot number and the 0 byte of the empty name.
        if (!other->active || !SV_MessageTakes(&other->message, length))
            continue;
        MSG_PutByte(&other->message, svc_updatename);
        MSG_PutByte(&other->message, number);
        MSG_PutString(&other->message, "");
        MSG_PutByte(&other->message, svc_updatefrags);
        MSG_PutByte(&other->message, number);
        MSG_PutShort(&other->message, 0);
        MSG_PutByte(&other->message, svc_updatecolors);
        MSG_PutByte(&other->message, number);
        MSG_PutByte(&other->message, 0);
    }
}

static char host_client_print_text[1024];
static char host_broadcast_text[1024];

// Appends a print or stuff-text message to a client's reliable message.
static void Host_QueueText(ClientSlot* client, int command, const char* text)
{
    // The size is the command byte, the text and its 0 byte, so "hi" needs 4. A text that does not
    // fit is dropped whole, and so is one for a null client.
    if (!client || !SV_MessageTakes(&client->message, 1 + (int)strlen(text) + 1))
        return;
    MSG_PutByte(&client->message, command);
    MSG_PutString(&client->message, text);
}

// Prints to the client in host_client, which the caller must have set. Without a network server
// the text goes to the local console. Texts are cut at 1023 characters.
void Host_ClientPrint(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(host_client_print_text, sizeof host_client_print_text, fmt, ap);
    va_end(ap);
    if (!SV_IsNetworked()) {
        // Goes through "%s" so that a percent sign in the finished text is not taken as a format.
        Con_Message("%s", host_client_print_text);
        return;
    }
    Host_QueueText(host_client, svc_print, host_client_print_text);
}

void Host_BroadcastPrint(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(host_broadcast_text, sizeof host_broadcast_text, fmt, ap);
    va_end(ap);
    if (!SV_IsNetworked()) {
        Con_Message("%s", host_broadcast_text);
        return;
    }
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* client = &server_session.clients[i];
        // Clients that are connected but not yet spawned get no broadcasts.
        if (client->active && client->spawned)
            Host_QueueText(client, svc_print, host_broadcast_text);
    }
}

// Has host_client's machine run the text as console commands; without a network server it is
// queued in the local command buffer instead.
void Host_ClientStuffText(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (!SV_IsNetworked()) {
        Cbuf_AddText(text);
        return;
    }
    Host_QueueText(host_client, svc_stufftext, text);
}

// ---------------------------------------------------------------------------------------
// Configuration, level memory, shutdown

void Host_SaveConfig()
{
    // Before start-up is complete the saved settings may not have been read yet, and writing then
    // would replace them with defaults.
    if (host_ready != 1 || sys_dedicated_mode)
        return;
    // The 16 extra bytes hold the slash and a file name of up to 15 characters behind the longest
    // directory.
    char path[sizeof com_game_dir + 16];
    snprintf(path, sizeof path, "%s/%s", com_game_dir, HOST_CONFIG_NAME);
    FILE* file = Sys_OpenTextFile(path);
    if (!file) {
        Con_Message("Couldn't write config.cfg.\n");
        return;
    }
    Key_SaveBindings(file);
    Cvar_SaveArchived(file);
    fclose(file);
}

void Host_FreeLevelMemory()
{
    Con_DevMessage("Clearing memory\n");
    Mod_MarkAllForReload();
    // The records of memory packs lie in level memory, so they must leave the search path before
    // the hunk is released, or lookups would follow dangling pointers.
    COM_RemoveMemoryPacks();
    if (host_hunk_mark)
        Hunk_FreeToLowMarkNoZero(host_hunk_mark);
    client_session.signon = 0;
    // The server and client states describe the level just released, so both are cleared with it.
    memset(&server_state, 0, sizeof server_state);
    memset(&cl, 0, sizeof cl);
}

void Host_ShutdownSubsystems()
{
    static int done = 0;
    // The flag is never cleared, so the steps below run once at most, even when one of them fails
    // and leads back here.
    if (done) {
        Con_Message("recursive shutdown\n");
        return;
    }
    done = 1;

    screen_updates_disabled = 1;
    // The settings are written while the subsystems are still up.
    Host_SaveConfig();
    Capture_Shutdown();  // a capture running now is finished: its file stays readable
    CDAudio_Shutdown();
    NET_Shutdown();
    S_ShutdownSystem();
    IN_Shutdown();
    if (!sys_dedicated_mode)
        VID_ShutdownGL();
}

void Host_Quit_f()
{
    // Asks through the menu unless key_dest is 1 or the server is dedicated; those quit at once.
    if (key_dest != 1 && !sys_dedicated_mode) {
        Menu_Quit_f();
        return;
    }
    CL_DropConnection();
    Host_ShutdownServer(0);
    Sys_ExitProgram();
}

void Host_ObsoleteWarning()
{
    Con_Message("Mod use obsolete stuff.\n");
}

// ---------------------------------------------------------------------------------------
// The built-in colour tables

void Host_MakeBuiltinPalette(uint8_t palette[HOST_PALETTE_SIZE])
{
    // Row 0 is grey; rows 1-13 ramp from dark to bright towards these colours.
    static const uint8_t ramps[13][3] = {
        {143, 99, 59},  {123, 139, 183}, {95, 143, 63},  {191, 63, 47},  {223, 131, 47},
        {219, 191, 87}, {231, 167, 139}, {163, 95, 199}, {215, 95, 167}, {199, 171, 135},
        {71, 163, 151}, {243, 227, 91},  {63, 79, 215},
    };
    // The last 32 colours are full-bright: yellows, oranges, reds, blues and one more.
    static const uint8_t bright[8][3] = {
        {255, 255, 127}, {255, 191, 63}, {255, 127, 0}, {255, 31, 0},
        {127, 127, 255}, {63, 255, 63},  {255, 63, 255}, {255, 255, 255},
    };
    // Steps of 17 run exactly from 0 to 255.
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++)
            palette[i * 3 + c] = (uint8_t)(i * 17);
    for (int row = 0; row < 13; row++) {
        for (int shade = 0; shade < 16; shade++) {
            for (int c = 0; c < 3; c++) {
                // Shade 10 is the listed colour itself (12/12), shade 0 a sixth of it and shade 15
                // 17/12 of it. A component of 143 runs from 23 to 202; 243 would reach 344 and is
                // held at 255.
                int v = ramps[row][c] * (shade + 2) / 12;
                // The 13 rows fill entries 16 to 223, right up to the full-bright ones.
                palette[((row + 1) * 16 + shade) * 3 + c] = (uint8_t)(v > 255 ? 255 : v);
            }
        }
    }
    for (int i = 0; i < 32; i++) {
        // Each colour gives four entries at about 5/8, 6/8, 7/8 and full strength: 255 becomes
        // 160, 192, 224 and 255.
        const uint8_t* base = bright[i / 4];
        for (int c = 0; c < 3; c++)
            palette[(224 + i) * 3 + c] = (uint8_t)(base[c] - (3 - i % 4) * base[c] / 8);
    }
}

// For each of 64 light rows and each colour, finds the palette entry nearest to that colour at
// that brightness. Row 0 is twice as bright, row 32 unchanged and row 63 a 32nd. A component of
// 200 is wanted as 255 in row 0 and as 100 in row 48.
void Host_MakeBuiltinColourMap(const uint8_t palette[HOST_PALETTE_SIZE],
                               uint8_t colour_map[HOST_COLOUR_MAP_SIZE])
{
    enum { FULLBRIGHT_START = 224 };
    for (int row = 0; row < 64; row++) {
        const int scale = 64 - row;  // in 32nds
        for (int index = 0; index < 256; index++) {
            uint8_t* out = &colour_map[row * 256 + index];
            // Full-bright colours keep their own index in every row, so light does not change
            // them.
            if (index >= FULLBRIGHT_START) {
                *out = (uint8_t)index;
                continue;
            }
            int want[3];
            for (int c = 0; c < 3; c++) {
                int v = palette[index * 3 + c] * scale / 32;
                want[c] = v > 255 ? 255 : v;
            }
            int best = 0, best_distance = 1 << 30;
            // Full-bright entries are no candidates, since a shaded colour mapped to one would
            // stop responding to light.
            for (int candidate = 0; candidate < FULLBRIGHT_START; candidate++) {
                int distance = 0;
                for (int c = 0; c < 3; c++) {
                    int d = palette[candidate * 3 + c] - want[c];
                    distance += d * d;
                }
                // On a tie the lowest index stays. The largest possible distance, 3 * 255 * 255 =
                // 195075, is far below the starting value, so a candidate is always taken.
                if (distance < best_distance) {
                    best_distance = distance;
                    best = candidate;
                }
            }
            *out = (uint8_t)best;
        }
    }
    // The byte behind the 64 rows holds the number of full-bright colours, here 32.
    colour_map[64 * 256] = 256 - FULLBRIGHT_START;
}
