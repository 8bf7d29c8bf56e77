// The client's connection: start-up with its variables and commands, connecting and
// disconnecting, the answers to the server's sign-on stages, the two client steps of every
// host frame, the keep-alive during a long load, and the three client-side programs.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/progs.h"
#include "sound/sound.h"
#include "ui/ui.h"

// Takes the client through one connection, with client_session as the state shared by all the
// steps. CL_EstablishConnection sets state 2 and signon 0; as the parser raises signon,
// CL_SignonReply queues the answer to each stage in client_session.message. In each frame
// CL_ReadFromServer parses what has arrived and CL_WriteToServer sends what is queued, until
// CL_DropConnection returns the state to 1. CL_Startup has to run before these, because it
// allocates the message buffer and the argument buffers of the program commands.
CvarRecord _cl_name = CL_CVAR("_cl_name", "player", 0.0f, 1);
// Each default is given twice, as text and as number, and the two agree; a text that is no number,
// such as a file name, goes with 0.
CvarRecord _cl_color = CL_CVAR("_cl_color", "0", 0.0f, 1);
CvarRecord cl_shownet = CL_CVAR("cl_shownet", "0", 0.0f, 0);
CvarRecord cl_nolerp = CL_CVAR("cl_nolerp", "0", 0.0f, 0);
CvarRecord cl_grenclassic = CL_CVAR("cl_grenclassic", "0", 0.0f, 1);
CvarRecord lookspring = CL_CVAR("lookspring", "0", 0.0f, 1);
CvarRecord lookstrafe = CL_CVAR("lookstrafe", "0", 0.0f, 1);
CvarRecord sensitivity = CL_CVAR("sensitivity", "3", 3.0f, 1);
CvarRecord in_mlook = CL_CVAR("in_mlook", "1", 1.0f, 1);
CvarRecord m_pitch = CL_CVAR("m_pitch", "0.022", 0.022f, 1);
CvarRecord m_yaw = CL_CVAR("m_yaw", "0.022", 0.022f, 1);
CvarRecord m_forward = CL_CVAR("m_forward", "1", 1.0f, 1);
CvarRecord m_side = CL_CVAR("m_side", "0.8", 0.8f, 1);
CvarRecord autofovmax = CL_CVAR("autofovmax", "50", 50.0f, 1);
CvarRecord mod_predator = CL_CVAR("mod_predator", "0", 0.0f, 0);
CvarRecord r_efflies = CL_CVAR("r_efflies", "2", 2.0f, 1);
CvarRecord mod_hdigits = CL_CVAR("mod_hdigits", "3", 3.0f, 0);
CvarRecord mod_kiu = CL_CVAR("mod_kiu", "0", 0.0f, 0);
CvarRecord mod_prydon = CL_CVAR("mod_prydon", "0", 0.0f, 0);
CvarRecord mod_tenebrae = CL_CVAR("mod_tenebrae", "0", 0.0f, 0);
CvarRecord mod_handicap = CL_CVAR("mod_handicap", "0", 0.0f, 0);
CvarRecord mod_lsig = CL_CVAR("mod_lsig", "0", 0.0f, 0);
CvarRecord mod_showbbox = CL_CVAR("mod_showbbox", "0", 0.0f, 0);
CvarRecord mod_showspeed = CL_CVAR("mod_showspeed", "0", 0.0f, 0);
CvarRecord mousehud = CL_CVAR("mousehud", "0", 0.0f, 0);
CvarRecord mod_mousehud = CL_CVAR("mod_mousehud", "0", 0.0f, 0);
CvarRecord centerprint_blend = CL_CVAR("centerprint_blend", "1", 1.0f, 0);
CvarRecord center_newfont = CL_CVAR("center_newfont", "1", 1.0f, 0);
CvarRecord r_aspect = CL_CVAR("r_aspect", "0", 0.0f, 0);
CvarRecord r_cloudplane = CL_CVAR("r_cloudplane", "0", 0.0f, 0);
CvarRecord r_cloudimage = CL_CVAR("r_cloudimage", "textures/clouds.tga", 0.0f, 0);
CvarRecord r_cloudz = CL_CVAR("r_cloudz", "0", 0.0f, 0);
CvarRecord r_cloudscale = CL_CVAR("r_cloudscale", "32000", 32000.0f, 0);
CvarRecord mod_focus = CL_CVAR("mod_focus", "0", 0.0f, 0);
CvarRecord mod_extendedparticle = CL_CVAR("mod_extendedparticle", "1", 1.0f, 1);
CvarRecord mod_showlight = CL_CVAR("mod_showlight", "0", 0.0f, 0);
CvarRecord mod_cityofangels = CL_CVAR("mod_cityofangels", "0", 0.0f, 0);
CvarRecord r_autofluor = CL_CVAR("r_autofluor", "2", 2.0f, 0);
CvarRecord mod_progs = CL_CVAR("mod_progs", "game.dat", 0.0f, 0);
CvarRecord cl_fxprog = CL_CVAR("cl_fxprog", "0", 0.0f, 1);

// In registration order.
static CvarRecord* const cl_cvars[] = {
    &_cl_name, &_cl_color, &cl_upspeed, &cl_forwardspeed, &cl_backspeed, &cl_sidespeed,
    &cl_movespeedkey, &cl_yawspeed, &cl_pitchspeed, &cl_anglespeedkey, &cl_shownet, &cl_nolerp,
    &cl_grenclassic, &lookspring, &lookstrafe, &sensitivity, &in_mlook, &m_pitch, &m_yaw,
    &m_forward, &m_side, &autofovmax, &mod_predator, &r_efflies, &mod_hdigits, &mod_kiu,
    &mod_prydon, &mod_tenebrae, &mod_handicap, &mod_lsig, &mod_showbbox, &mod_showspeed,
    &mousehud, &mod_mousehud, &centerprint_blend, &center_newfont, &r_aspect, &r_cloudplane,
    &r_cloudimage, &r_cloudz, &r_cloudscale, &mod_focus, &mod_extendedparticle, &mod_showlight,
    &mod_cityofangels, &r_autofluor, &mod_progs, &timedemo_profile, &cl_autoimpulse, &cl_fxprog,
    &dem_rewind,
};
// A variable added to or taken from the list needs this count changed too, or the build stops
// here.
static_assert(sizeof cl_cvars / sizeof cl_cvars[0] == 51);

// 1 only when the latest CL_LoadClientPrograms call loaded fx.dat; each call first sets it back to
// 0.
int fx_program_loaded = 0;
// The Sys_GetTime seconds of the last keep-alive sent, which spaces them at least 5 seconds apart.
float last_keepalive_time = 0;
// Changes whenever a connection is made or dropped, so a remembered value shows whether the
// connection is still the same one. A successful connect adds 2, one from the drop it begins with
// and one of its own.
int cl_connection_serial = 0;

// The arguments a console command of conproc.dat hands its function, one buffer per
// parameter; on the hunk, where the program's text offsets reach them.
enum { CL_PROGRAM_ARGS = 6, CL_PROGRAM_ARG_SIZE = 200 };
static char* cl_program_args[CL_PROGRAM_ARGS];

// Sizes both the outgoing message and the line buffer of CL_SignonReply.
enum { CL_MESSAGE_SIZE = 1024 };

// ---------------------------------------------------------------------------------------
// Start-up

void CL_Startup()
{
    SZ_AllocStorage(&client_session.message, CL_MESSAGE_SIZE);
    // One block of 6 * 200 = 1200 bytes serves all the parameters; the buffer of parameter 3
    // starts at byte 600.
    char* args = (char*)Hunk_AllocName(CL_PROGRAM_ARGS * CL_PROGRAM_ARG_SIZE, "clargs");
    for (int i = 0; i < CL_PROGRAM_ARGS; i++)
        cl_program_args[i] = args + i * CL_PROGRAM_ARG_SIZE;

    CL_RegisterButtons();
    CL_InitTempEntities();
    for (CvarRecord* var : cl_cvars)
        Cvar_RegisterVariable(var);

    Cmd_AddCommand("entities", CL_Entities_f);
    Cmd_AddCommand("disconnect", CL_DropConnection_f);
    Cmd_AddCommand("record", CL_Record_f);
    Cmd_AddCommand("stop", CL_Stop_f);
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    Cmd_AddCommand("timedemo", CL_TimeDemo_f);
    Cmd_AddCommand("fog", CL_Fog_f);
    Cmd_AddCommand("saveloc", CL_SaveLoc_f);
    Cmd_AddCommand("mapname", CL_MapName_f);
    Cmd_AddCommand("setcrono", CL_SetCrono_f);
    Cmd_AddCommand("cl_messages", CL_Messages_f);

    CL_InitTeamplay();
    QuickMenu_Init();
    // Comes after the registration loop because it reads cl_fxprog, and it may already run program
    // code.
    CL_LoadClientPrograms();
}

// ---------------------------------------------------------------------------------------
// The client-side programs

void CL_LoadClientPrograms()
{
    for (Progset* progset : {&progset_fx, &progset_clhud, &progset_conproc}) {
        // The table is set after the clear, so the clear cannot undo it, and before any program
        // below is loaded or called.
        PR_ClearProgset(progset);
        progset->builtins = BuiltinTable;
    }
    fx_program_loaded = 0;

    // With cl_fxprog at 0 none of the three programs is loaded. Only fx.dat has a flag for its
    // success; for conproc.dat a set file_image is the sign, both below and in
    // CL_ClientProgramCommand_f.
    if (!progset_fx.file_image && cl_fxprog.value && PR_LoadProgset("fx.dat", &progset_fx, 5927))
        fx_program_loaded = 1;
    if (!progset_clhud.file_image && cl_fxprog.value)
        PR_LoadProgset("clhud.dat", &progset_clhud, 5927);
    if (!progset_conproc.file_image && cl_fxprog.value)
        PR_LoadProgset("conproc.dat", &progset_conproc, 5927);
    // Runs after all three load attempts, so the function finds the other programs in their final
    // state.
    if (progset_conproc.file_image)
        PR_CallProgsetFunction("Loaded", &progset_conproc);
}

// Parameter 0 is the new command's name. All such commands share one handler, which looks the
// function up by the command word, so command and function must have the same name.
void PF_AddClientCommand()
{
    // The command keeps the name by pointer: it gets a copy of its own.
    Cmd_AddCommand(Z_StrDup(PR_ParamString(0)), CL_ClientProgramCommand_f);
}

void CL_ClientProgramCommand_f()
{
    if (!progset_conproc.file_image)
        return;
    // PR_Param and PR_SetString take no program argument, so the program they work on has to be
    // chosen before the loop.
    PR_SelectProgset(&progset_conproc);
    for (int i = 0; i < CL_PROGRAM_ARGS; i++) {
        // Argument 1 goes to parameter 0 and so on up to argument 6, each cut to 199 characters.
        // The next program command reuses the buffers, so their text lasts only until then.
        snprintf(cl_program_args[i], CL_PROGRAM_ARG_SIZE, "%s", Cmd_Arg(i + 1));
        PR_Param(i)->i = PR_SetString(cl_program_args[i]);
    }
    // The name is copied: the function may run command lines of its own.
    char name[CL_PROGRAM_ARG_SIZE];
    snprintf(name, sizeof name, "%s", Cmd_Arg(0));
    PR_CallProgsetFunction(name, &progset_conproc);
}

// Runs the user's alias for a game event, such as "f_mapend" from the parser at an intermission.
// The name is compared exactly, and without such an alias nothing is queued, so the console gets
// no unknown command.
void CL_RunTrigger(const char* name)
{
    if (!cl_triggers.value || client_session.playing_back)
        return;
    for (const AliasRecord* alias = alias_list; alias; alias = alias->next) {
        if (!strcmp(alias->name, name)) {
            // Queued rather than run at once, so the alias does not act in the middle of the
            // message being parsed.
            Cbuf_AddText(COM_TempFormat("%s\n", name));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Connecting and disconnecting

void CL_EstablishConnection(const char* host)
{
    if (client_session.state == 0 || client_session.playing_back)
        return;
    // Leaves state at 1 and signon at 0. State becomes 2 only once the new connection exists, so a
    // failed connect leaves the client disconnected.
    CL_DropConnection();
    cl_connection_serial++;

    client_session.connection = NET_ConnectToHost(host);
    if (!client_session.connection)
        Host_Error("CL_Connect: connect failed\n");
    Con_DevMessage("CL_EstablishConnection: connected to %s\n", host);

    // Ends the cycle of start demos: CL_PlayNextStartDemo returns at once on -1.
    client_session.start_demo_index = -1;
    client_session.state = 2;
    // The parser accepts only a stage higher than the current one, so a value left from an earlier
    // server would make it refuse the first stage.
    client_session.signon = 0;
}

void CL_DropConnection()
{
    S_SilenceAll(1);
    cl_connection_serial++;

    // A demo has no server to notify, so playback takes its own branch and leaves any local server
    // running.
    if (client_session.playing_back) {
        CL_EndDemoPlayback();
    } else if (client_session.state == 2) {
        if (client_session.recording)
            CL_StopRecording();
        Con_DevMessage("Sending clc_disconnect\n");
        sizebuf* message = &client_session.message;
        // Drops commands still queued, so the packet holds nothing but the disconnect byte. The
        // second emptying keeps that byte out of the next connection's first message.
        SZ_Empty(message);
        MSG_PutByte(message, clc_disconnect);
        // Sent once without waiting for an answer, since the connection is closed right after it.
        NET_SendUnreliable(client_session.connection, message);
        SZ_Empty(message);
        NET_CloseKSocket(client_session.connection);
        client_session.connection = nullptr;
        client_session.state = 1;
        // A client playing on its own server takes the server down with it. State is already 1
        // here, so a nested CL_DropConnection would not enter this branch again.
        if (SV_IsActive())
            Host_ShutdownServer(0);
    }

    client_session.timedemo = 0;
    client_session.playing_back = 0;
    client_session.signon = 0;
}

void CL_DropConnection_f()
{
    CL_DropConnection();
    // CL_DropConnection stops the server only when it leaves state 2; this covers a server still
    // running after a demo or without a connected client.
    if (SV_IsActive())
        Host_ShutdownServer(0);
}

// ---------------------------------------------------------------------------------------
// Sign-on

void CL_QueueServerCommand(const char* text)
{
    sizebuf* message = &client_session.message;
    // With 1000 of 1024 bytes used, room is 22: a 30 character text is cut to 22, and 1 + 22 + 1
    // bytes fill the buffer exactly.
    const int room = message->maxsize - message->cursize - 2;  // the command byte and the end
    if (room < 0) {
        Con_Message("CL_QueueServerCommand: no room for a command\n");
        return;
    }
    int length = (int)strlen(text);
    if (length > room) {
        Con_Message("CL_QueueServerCommand: command cut to %i characters\n", room);
        length = room;
    }
    MSG_PutByte(message, clc_command);
    // Appended without a terminator, because a cut text has none at that point; the zero byte is
    // written separately.
    SZ_Append(message, text, length);
    MSG_PutByte(message, 0);
}

// Answers the stage in client_session.signon, which the caller has just set: the parser on
// svc_signonnum, or CL_ParseModel when the first entity update completes the sign-on. The answers
// are only queued; CL_WriteToServer sends them.
void CL_SignonReply()
{
    char line[CL_MESSAGE_SIZE];
    scr_fps.frame_count = 0;

    switch (client_session.signon) {
    case 1:
        CL_QueueServerCommand(SIGNON_PRESPAWN_COMMAND);
        break;
    case 2: {
        snprintf(line, sizeof line, SIGNON_NAME_FORMAT, _cl_name.string);
        CL_QueueServerCommand(line);
        // One number packs two colours, the first in its upper four bits: 77 is sent as 4 and 13.
        const int colour = R_ClampToInt(_cl_color.value);
        snprintf(line, sizeof line, SIGNON_COLOR_FORMAT, colour / 16, colour % 16);
        CL_QueueServerCommand(line);
        // Queued after name and colours, so the server reads both before the spawn command.
        snprintf(line, sizeof line, SIGNON_SPAWN_FORMAT, client_session.spawn_parms);
        CL_QueueServerCommand(line);
        break;
    }
    case 3:
        CL_QueueServerCommand(SIGNON_BEGIN_COMMAND);
        Cache_ReportSize();
        break;
    case 4:
        // The last stage sends nothing: the level is ready, so the loading plaque comes down.
        QuickMenu_Clear_f();
        SCR_HideLoadingPlaque();
        break;
    default:
        break;
    }
}

void CL_PlayNextStartDemo()
{
    if (client_session.start_demo_index == -1)
        return;
    SCR_ShowLoadingPlaque();
    const int count = (int)(sizeof client_session.start_demos / sizeof client_session.start_demos[0]);
    // An index past the list or on an empty slot starts the cycle again. With demos in slots 0 to
    // 2 and slot 3 empty, the call at index 3 plays slot 0.
    if (client_session.start_demo_index < 0 || client_session.start_demo_index >= count ||
        !client_session.start_demos[client_session.start_demo_index][0]) {
        client_session.start_demo_index = 0;
        if (!client_session.start_demos[0][0]) {
            Con_Message("No demos listed with startdemos\n");
            client_session.start_demo_index = -1;
            return;
        }
    }
    // Put ahead of the commands already waiting. The index has moved on to the next demo by the
    // time playdemo runs.
    Cbuf_PrependText(COM_TempFormat("playdemo %s\n", client_session.start_demos[client_session.start_demo_index]));
    client_session.start_demo_index++;
}

// ---------------------------------------------------------------------------------------
// The client frame

void CL_ReadFromServer()
{
    cl.old_time = cl.time;
    if (dem_rewind.value && client_session.playing_back)
        cl.time -= host_frame_interval;
    else
        cl.time += host_frame_interval;

    // Takes every message that is waiting, not one per frame; 0 means none is left and -1 that the
    // connection is lost.
    for (;;) {
        const int result = CL_GetMessage();
        if (result == -1)
            Host_Error("CL_ReadFromServer: lost server connection");
        if (result == 0)
            break;
        cl.last_message_time = (float)host_real_clock;
        CL_ParseServerMessage();
        // A parsed message can end the connection, and then there is nothing more to read from.
        if (client_session.state != 2)
            break;
    }

    // Runs after the loop to work from the newest message, and also in frames in which none came.
    CL_UpdateEntityPositions();
    CL_BuildBeamEntities();
}

void CL_WriteToServer()
{
    // The host calls it every frame; it has something to do only while connected.
    if (client_session.state != 2)
        return;

    // Moves start only at the last sign-on stage; before it just the queued answers go out. Keys
    // fill the move first and the devices add to it.
    if (client_session.signon == 4) {
        MoveCommand move = {};
        CL_BuildKeyMove(&move);
        IN_AddDeviceMove(&move);
        CL_SendMove(&move);
    }

    sizebuf* message = &client_session.message;
    // During a demo nothing is sent, but the buffer is still emptied below, so queued commands do
    // not pile up.
    if (!client_session.playing_back) {
        if (!message->cursize)
            return;
        // The message stays in the buffer on this return, and goes out in a later frame with
        // whatever is added until then.
        if (!NET_CanSend(client_session.connection)) {
            Con_DevMessage("CL_WriteToServer: can't send\n");
            return;
        }
        if (NET_SendMessage(client_session.connection, message) == -1)
            Host_Error("CL_WriteToServer: lost server connection");
    }
    SZ_Empty(message);
}

// Called by CL_ReadServerInfo after each model and sound, because a long load keeps the normal
// client frame from running. A local server or a demo needs no such sign of life.
void CL_KeepaliveMessage()
{
    if (SV_IsActive() || client_session.playing_back)
        return;

    // The message being parsed lies in the receive buffer, which reading overwrites: it is
    // put back afterwards together with the place the parse had reached.
    static uint8_t saved_data[NET_MAX_MESSAGE];
    sizebuf* buffer = &NetReceiveBuffer;
    const int saved_size = buffer->cursize < (int)sizeof saved_data ? buffer->cursize : (int)sizeof saved_data;
    memcpy(saved_data, buffer->data, (size_t)saved_size);
    const int saved_read_pos = msg_read_pos;
    const int saved_bad_read = msg_bad_read;

    // Half-way through a load no game message can be applied, so only a datagram that starts with
    // svc_nop is accepted; anything else is an error.
    for (int result; (result = CL_GetMessage()) != 0;) {
        if (result == -1)
            Host_Error("CL_KeepaliveMessage: CL_GetMessage failed");
        if (result == 1)
            Host_Error("CL_KeepaliveMessage: received a message");
        // Starts a new parse in the shared buffer, which is why the read position and the bad-read
        // flag were saved as well.
        MSG_StartReading();
        if (MSG_GetByte() != svc_nop)
            Host_Error("CL_KeepaliveMessage: datagram wasn't a nop");
    }

    // Restored before the returns below, so the caller's parse goes on at the same byte whether or
    // not a keep-alive is sent.
    SZ_Empty(buffer);
    SZ_Append(buffer, saved_data, saved_size);
    msg_read_pos = saved_read_pos;
    msg_bad_read = saved_bad_read;

    const float time = (float)Sys_GetTime();
    if (time - last_keepalive_time < 5)
        return;
    // A reliable message still on its way leaves the keep-alive to a later call.
    if (!NET_CanSend(client_session.connection))
        return;
    // Set only when a keep-alive goes out, so a call that could not send is tried again at the
    // next one.
    last_keepalive_time = time;
    Con_Message("--> client to server keepalive\n");
    sizebuf* message = &client_session.message;
    // Added behind any commands already queued, which leave in the same message.
    MSG_PutByte(message, clc_nop);
    NET_SendMessage(client_session.connection, message);
    SZ_Empty(message);
}

// ---------------------------------------------------------------------------------------
// Commands

void CL_MapName(char* out, int size)
{
    // An empty result tells callers that no map is loaded.
    out[0] = 0;
    if (!cl.world_model)
        return;
    const char* name = cl.world_model->name;
    const size_t length = strlen(name);
    // Skips the five characters of "maps/" without comparing them: "maps/e1m1.bsp" gives "e1m1". A
    // name of five characters or fewer gives an empty text.
    COM_DropExtension(name + (length > 5 ? 5 : length), out, (size_t)size);
}

void CL_Entities_f()
{
    for (int i = 0; i < cl.entity_count; i++) {
        const ClientEntity* e = &cl_entities[i];
        Con_Message("%3i:", i);
        if (!e->model) {
            Con_Message("EMPTY\n");
            continue;
        }
        Con_Message("%s:%2i  (%5.1f,%5.1f,%5.1f) [%5.1f %5.1f %5.1f]\n", e->model->name, e->frame,
                    e->origin[0], e->origin[1], e->origin[2], e->angles[0], e->angles[1], e->angles[2]);
    }
}

void CL_Fog_f()
{
    // The count includes the command word, so 1 means no arguments, and the colour is only
    // printed.
    if (Cmd_ArgCount() == 1) {
        Con_Message("\"fog\" is \"%f %f %f\"\n", gl_fogred.value, gl_foggreen.value, gl_fogblue.value);
        return;
    }
    // Only the numbers change: the texts config.cfg saves stay as they were.
    gl_fogenable.value = 1;
    gl_fogred.value = COM_Atof(Cmd_Arg(1));
    gl_foggreen.value = COM_Atof(Cmd_Arg(2));
    gl_fogblue.value = COM_Atof(Cmd_Arg(3));
}

void CL_SaveLoc_f()
{
    char map[MAX_MODEL_NAME];
    CL_MapName(map, sizeof map);
    if (!map[0]) {
        Con_Message("CL_SaveLoc_f: no map is loaded\n");
        return;
    }
    // The map name came from the server, so the path is checked before a file is opened with it.
    if (!COM_CheckGamePath(COM_TempFormat("locs/%s.loc", map))) {
        Con_Message("CL_SaveLoc_f: refused map name %s\n", map);
        return;
    }

    // The name is what the line holds after the command word and its blank.
    const char* name = strlen(cmd_raw_line) > 8 ? cmd_raw_line + 8 : "";
    // Location files hold world coordinates times 8, which is how their reader takes them.
    const float* origin = cl_entities[cl.view_entity].origin;
    // An origin of 100.5 -20 24 is written as "804 -160 192" before the name; the 64 extra bytes
    // hold the three numbers and their blanks.
    char text[sizeof cmd_raw_line + 64];
    snprintf(text, sizeof text, "%i %i %i %s", R_ClampToInt(origin[0] * 8.0), R_ClampToInt(origin[1] * 8.0),
             R_ClampToInt(origin[2] * 8.0), name);

    char path[sizeof com_game_dir + MAX_MODEL_NAME + 16];
    snprintf(path, sizeof path, "%s/locs/%s.loc", com_game_dir, map);
    // Append mode keeps earlier locations and creates a missing file, but not a missing locs
    // folder; the command then ends without writing.
    FILE* file = fopen(path, "a");
    if (!file)
        return;
    fprintf(file, "%s\n", text);
    fclose(file);
    Con_Message("'%s' append to %s.loc\n", text, map);
}

void CL_MapName_f()
{
    char map[MAX_MODEL_NAME];
    // Without a map the text is empty and the line below prints empty quotes.
    CL_MapName(map, sizeof map);
    Con_Message("\"mapname\" is \"%s\"\n", map);
}
