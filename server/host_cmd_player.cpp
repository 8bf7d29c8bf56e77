// The player's console commands: name, version, chat, private messages, colours, suicide,
// pause, kick and give, and the sign-on commands a client sends while it joins a map. A
// line typed here (cmd_origin 1) mostly goes on to the server; a line a client sent
// (cmd_origin 0) acts on host_client and its edict.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/dedicated.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/models.h"
#include "net/net.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

constexpr int SV_MAX_NAME = 15;       // characters of a player name
constexpr int SV_MAX_SAY = 254;       // characters of a chat line before its line end
constexpr int SV_MAX_TELL = 1022;     // characters of a private message before its line end

static int Host_SlotIndex(const ClientSlot* slot)
{
    return (int)(slot - server_session.clients);
}

// The text of a chat line: the arguments up to the end of the command's line (what follows
// a line end would show as a line of its own, a faked one), without the double quotes
// around them.
static const char* Host_ChatText(const char* text, char* out, size_t size)
{
    snprintf(out, size, "%s", text);
    if (char* end = strchr(out, '\n'))
        *end = 0;
    if (out[0] != '"')
        return out;
    char* inner = out + 1;
    const size_t length = strlen(inner);
    if (length)
        inner[length - 1] = 0;
    return inner;
}

// A chat line: the text formatted and cut to the limit, then the line end; out holds
// limit + 2 bytes.
static void Host_FormatLine(char* out, int limit, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static void Host_FormatLine(char* out, int limit, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out, (size_t)limit + 1, fmt, ap);
    va_end(ap);
    strcat(out, "\n");
}

// ---------------------------------------------------------------------------------------
// Name and version

void Host_Name_f()
{
    Con_DevMessage("\"name\" is \"%s\"\n", _cl_name.string);
    if (Cmd_ArgCount() == 1) {
        Con_Message("\"name\" is \"%s\"\n", _cl_name.string);
        return;
    }

    // Control characters would let a name end a chat line and fake another: they are left
    // out.
    const char* given = Cmd_ArgCount() == 2 ? Cmd_Arg(1) : Cmd_ArgsText();
    char name[SV_MAX_NAME + 1];
    int length = 0;
    for (const char* p = given; *p && length < SV_MAX_NAME; p++)
        if ((unsigned char)*p >= 32)
            name[length++] = *p;
    name[length] = 0;

    if (cmd_origin == 1) {
        if (!strcmp(_cl_name.string, name))
            return;
        Cvar_Set("_cl_name", name);
        if (client_session.state == 2)
            Cmd_SendToServer();
        return;
    }

    Con_DevMessage("host_client->name is '%s'\n", host_client->name);
    // The other clients know the name already: nothing to tell them. A change they cannot
    // be told of is not made.
    sizebuf* broadcast = &server_state.reliable_broadcast;
    if (!strcmp(host_client->name, name) || !SV_MessageTakes(broadcast, 2 + length + 1))
        return;
    if (host_client->name[0] && strcmp(host_client->name, "unconnected"))
        Con_Message("%s renamed to %s\n", host_client->name, name);
    strcpy(host_client->name, name);
    ED_Vars(host_client->edict)->player_name = PR_SetString(host_client->name);
    Con_DevMessage("Sending new name to server...\n");
    MSG_PutByte(broadcast, svc_updatename);
    MSG_PutByte(broadcast, Host_SlotIndex(host_client));
    MSG_PutString(broadcast, host_client->name);
}

void Host_Version_f()
{
    Con_Message("Version %4.2f\n", SV_VERSION);
    Host_PrintBuildLine();
}

// ---------------------------------------------------------------------------------------
// Chat

void Host_SayText(int team_only)
{
    int from_server = 0;
    if (cmd_origin == 1) {
        if (client_session.state != 0) {
            Cmd_SendToServer();
            return;
        }
        from_server = 1;
        team_only = 0;
    }
    if (Cmd_ArgCount() < 2)
        return;

    char quoted[2048];
    const char* text = Host_ChatText(Cmd_ArgsText(), quoted, sizeof quoted);
    char line[SV_MAX_SAY + 2];
    if (from_server)
        Host_FormatLine(line, SV_MAX_SAY, "%c<%s> %s", 1, hostname.string, text);
    else
        Host_FormatLine(line, SV_MAX_SAY, "%c%s: %s", 1, host_client->name, text);

    ClientSlot* const speaker = host_client;
    const float team = from_server ? 0 : ED_Vars(speaker->edict)->team_number;
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* slot = &server_session.clients[i];
        if (!slot->active || !slot->spawned)
            continue;
        if (teamplay.value && team_only && ED_Vars(slot->edict)->team_number != team)
            continue;
        host_client = slot;
        Host_ClientPrint("%s", line);
    }
    host_client = speaker;
    Sys_DedicatedPrint("%s", line + 1);
}

void Host_Say_f()
{
    Host_SayText(0);
}

void Host_SayTeam_f()
{
    Host_SayText(1);
}

void Host_Tell_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    if (Cmd_ArgCount() < 3)
        return;

    char quoted[2048];
    const char* text = Host_ChatText(Cmd_ArgsText(), quoted, sizeof quoted);
    char line[SV_MAX_TELL + 2];
    Host_FormatLine(line, SV_MAX_TELL, "%s: %s", host_client->name, text);

    ClientSlot* const speaker = host_client;
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* slot = &server_session.clients[i];
        if (!slot->active || !slot->spawned || COM_Strcasecmp(slot->name, Cmd_Arg(1)))
            continue;
        host_client = slot;
        Host_ClientPrint("%s", line);
        break;
    }
    host_client = speaker;
}

// ---------------------------------------------------------------------------------------
// Colours, suicide, pause

void Host_Color_f()
{
    if (Cmd_ArgCount() == 1) {
        const int colours = PR_FloatToInt(_cl_color.value);
        Con_Message("\"color\" is \"%i %i\"\n", colours / 16, colours & 15);
        Con_Message("color <0-13> [0-13]\n");
        return;
    }
    int top = COM_Atoi(Cmd_Arg(1));
    int bottom = Cmd_ArgCount() == 2 ? top : COM_Atoi(Cmd_Arg(2));
    top &= 15;
    bottom &= 15;
    if (top > 13)
        top = 13;
    if (bottom > 13)
        bottom = 13;
    const int colours = top * 16 + bottom;

    if (cmd_origin == 1) {
        Cvar_SetFloat("_cl_color", (float)colours);
        if (client_session.state == 2)
            Cmd_SendToServer();
        return;
    }
    sizebuf* broadcast = &server_state.reliable_broadcast;
    if (!SV_MessageTakes(broadcast, SvcFixedSize(svc_updatecolors)))
        return;  // a change the other clients cannot be told of is not made
    host_client->colours = colours;
    ED_Vars(host_client->edict)->team_number = (float)(bottom + 1);
    MSG_PutByte(broadcast, svc_updatecolors);
    MSG_PutByte(broadcast, Host_SlotIndex(host_client));
    MSG_PutByte(broadcast, colours);
}

void Host_Kill_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    if (ED_Vars(host_player_edict)->health_value <= 0) {
        Host_ClientPrint("Can't suicide -- allready dead!\n");
        return;
    }
    pr_engine_globals->game_time = (float)server_state.time;
    pr_engine_globals->this_entity = ED_Ref(host_player_edict);
    PR_ExecuteProgram(pr_engine_globals->on_client_kill);
}

void Host_Pause_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    if (!pausable.value) {
        Host_ClientPrint("Pause not allowed.\n");
        return;
    }
    sizebuf* broadcast = &server_state.reliable_broadcast;
    if (!SV_MessageTakes(broadcast, SvcFixedSize(svc_setpause)))
        return;  // the clients could not be told: the game goes on as it was
    server_state.paused = !server_state.paused;
    const char* who = PR_TryString(ED_Vars(host_player_edict)->player_name);
    if (!who)
        who = "";
    if (server_state.paused)
        Host_BroadcastPrint("%s paused the game\n", who);
    else
        Host_BroadcastPrint("%s unpaused the game\n", who);
    MSG_PutByte(broadcast, svc_setpause);
    MSG_PutByte(broadcast, server_state.paused);
}

// ---------------------------------------------------------------------------------------
// Sign-on

void Host_PreSpawn_f()
{
    if (cmd_origin == 1) {
        Con_Message("prespawn is not valid from the console\n");
        return;
    }
    if (host_client->spawned) {
        Con_Message("prespawn not valid -- allready spawned\n");
        return;
    }
    if (!SV_MessageTakes(&host_client->message, server_state.signon.cursize + SvcFixedSize(svc_signonnum)))
        return;
    SZ_Append(&host_client->message, server_state.signon.data, server_state.signon.cursize);
    MSG_PutByte(&host_client->message, svc_signonnum);
    MSG_PutByte(&host_client->message, SIGNON_PRESPAWN);
    host_client->signon_pending = 1;
}

// A map name can end the stuffed line it is sent in and add commands of its own: such a
// name is not sent.
static int Host_SafeInCommand(const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if (*p < 32 || *p == ';' || *p == '"')
            return 0;
    return 1;
}

void Host_Spawn_f()
{
    if (cmd_origin == 1) {
        Con_Message("spawn is not valid from the console\n");
        return;
    }
    if (host_client->spawned) {
        Con_Message("Spawn not valid -- allready spawned\n");
        return;
    }

    sizebuf* message = &host_client->message;
    SZ_Empty(message);

    Edict* player = host_client->edict;
    if (server_state.loading_saved_game) {
        server_state.paused = 0;  // the player's edict is the saved game's
    } else {
        ED_ResetEdict(player);
        EntityFields* v = ED_Vars(player);
        v->colour_map = (float)NUM_FOR_EDICT(player);
        v->team_number = (float)((host_client->colours & 15) + 1);
        v->player_name = PR_SetString(host_client->name);
        memcpy(pr_engine_globals->level_parm, host_client->level_parms, sizeof host_client->level_parms);
        pr_engine_globals->game_time = (float)server_state.time;
        pr_engine_globals->this_entity = ED_Ref(player);
        PR_ExecuteProgram(pr_engine_globals->on_client_connect);
        if (Sys_GetTime() - host_client->connection->connect_time <= server_state.time)
            Sys_DedicatedPrint("%s entered the game\n", host_client->name);
        PR_ExecuteProgram(pr_engine_globals->on_client_enter);
    }

    MSG_PutByte(message, svc_time);
    MSG_PutFloat(message, (float)server_state.time);

    for (int i = 0; i < server_session.maxclients; i++) {
        const ClientSlot* slot = &server_session.clients[i];
        MSG_PutByte(message, svc_updatename);
        MSG_PutByte(message, i);
        MSG_PutString(message, slot->name);
        MSG_PutByte(message, svc_updatefrags);
        MSG_PutByte(message, i);
        MSG_PutShort(message, slot->previous_frags);
        MSG_PutByte(message, svc_updatecolors);
        MSG_PutByte(message, i);
        MSG_PutByte(message, slot->colours);
    }

    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++) {
        if (!server_state.light_styles[i])
            continue;
        MSG_PutByte(message, svc_lightstyle);
        MSG_PutByte(message, i);
        MSG_PutString(message, server_state.light_styles[i]);
    }

    const float stats[4] = {pr_engine_globals->secrets_total, pr_engine_globals->monsters_total,
                            pr_engine_globals->secrets_found, pr_engine_globals->monsters_killed};
    for (int i = 0; i < 4; i++) {
        MSG_PutByte(message, svc_updatestat);
        MSG_PutByte(message, STAT_TOTAL_SECRETS + i);
        MSG_PutLong(message, PR_FloatToInt(stats[i]));
    }

    const EntityFields* view = ED_Vars(EDICT_NUM(Host_SlotIndex(host_client) + 1));
    MSG_PutByte(message, svc_setangle);
    MSG_PutAngle(message, view->angles[0]);
    MSG_PutAngle(message, view->angles[1]);
    MSG_PutAngle(message, 0);

    SV_WriteClientState(host_player_edict, message);

    MSG_PutByte(message, svc_signonnum);
    MSG_PutByte(message, SIGNON_SPAWN);
    host_client->signon_pending = 1;
    host_client->spawn_ran = 1;

    MSG_PutByte(message, svc_stufftext);
    MSG_PutString(message, impaim.value ? "impaim 1;echo improved aim enabled\n" : "echo improved aim disabled\n");

    const char* map = server_state.map_name;
    if (Host_SafeInCommand(map)) {
        char text[3 * SV_MAP_NAME_SIZE + 80];
        if (env_engine.value)
            snprintf(text, sizeof text, "OnConnect;set level %s;exec maps/cfgs/%s.cfg; loadenv maps/%s.raw\n", map,
                     map, map);
        else
            snprintf(text, sizeof text, "OnConnect;set level %s;exec maps/cfgs/%s.cfg;\n", map, map);
        MSG_PutByte(message, svc_stufftext);
        MSG_PutString(message, text);
    } else {
        Con_Message("Host_Spawn_f: the map name %s is not sent to a client\n", map);
    }
    if (env_engine.value) {
        char path[SV_MAP_NAME_SIZE + 16];
        snprintf(path, sizeof path, "maps/%s.raw", map);
        Env_Load(path);
    }
}

void Host_Begin_f()
{
    if (cmd_origin == 1) {
        Con_Message("begin is not valid from the console\n");
        return;
    }
    // The game logic makes the player in spawn: a slot that has not been through it stays
    // out of the game.
    if (!host_client->spawn_ran) {
        Con_DevMessage("begin not valid -- not spawned yet\n");
        return;
    }
    Con_DevMessage("Begin a game\n");
    host_client->spawned = 1;
}

// ---------------------------------------------------------------------------------------
// Kick and give

void Host_Kick_f()
{
    if (cmd_origin == 1) {
        if (!server_state.active) {
            Cmd_SendToServer();
            return;
        }
    } else if (pr_engine_globals->deathmatch_mode) {
        return;
    }

    ClientSlot* const sender = host_client;
    ClientSlot* target = nullptr;
    const int by_number = Cmd_ArgCount() > 2 && !strcmp(Cmd_Arg(1), "#");
    if (by_number) {
        const int index = PR_FloatToInt(COM_Atof(Cmd_Arg(2))) - 1;
        if (index < 0 || index >= server_session.maxclients || !server_session.clients[index].active)
            return;
        target = &server_session.clients[index];
    } else {
        for (int i = 0; i < server_session.maxclients && !target; i++)
            if (server_session.clients[i].active && !COM_Strcasecmp(server_session.clients[i].name, Cmd_Arg(1)))
                target = &server_session.clients[i];
        if (!target)
            return;
    }

    const char* who;
    if (cmd_origin == 1) {
        who = client_session.state == 0 ? "Console" : _cl_name.string;
    } else {
        if (target == sender)
            return;  // a client cannot kick itself
        who = sender->name;
    }

    // The reason: what follows the name, or the # and the number.
    const char* reason = nullptr;
    if (Cmd_ArgCount() > 2) {
        reason = COM_ParseToken(Cmd_ArgsText());
        if (reason && by_number)
            reason = COM_ParseToken(reason);
        if (reason)
            while (*reason == ' ')
                reason++;
    }

    host_client = target;
    if (reason && reason[0])
        Host_ClientPrint("Kicked by %s: %s\n", who, reason);
    else
        Host_ClientPrint("Kicked by %s\n", who);
    Host_DropClient(0);
    host_client = sender;
}

// Sets an optional field of the player when the program has it (offset 0: it has not).
static void Host_SetOptional(int offset, float value)
{
    if (offset) {
        ED_FieldArea(host_player_edict)[offset / 4].f = value;
        SV_AreaFieldsMayHaveChanged();  // a program may place an optional field anywhere
    }
}

// The ammunition letters of give: the count they set, and with the first mission pack its
// own field too, the count then only for the weapons of its set (the pack's second set is
// the weapon codes above 64).
struct GiveAmmo {
    char item;
    int OptionalFieldOffsets::*pack_field;
    float EntityFields::*count;
    enum { Any, First, Second } weapons;
    bool pack_only;  // nothing without the mission pack
};
static const GiveAmmo host_give_ammo[] = {
    {'s', &OptionalFieldOffsets::ammo_shells1, &EntityFields::ammo_count1, GiveAmmo::Any, false},
    {'n', &OptionalFieldOffsets::ammo_nails1, &EntityFields::ammo_count2, GiveAmmo::First, false},
    {'l', &OptionalFieldOffsets::ammo_lava_nails, &EntityFields::ammo_count2, GiveAmmo::Second, true},
    {'r', &OptionalFieldOffsets::ammo_rockets1, &EntityFields::ammo_count3, GiveAmmo::First, false},
    {'m', &OptionalFieldOffsets::ammo_multi_rockets, &EntityFields::ammo_count3, GiveAmmo::Second, true},
    {'c', &OptionalFieldOffsets::ammo_cells1, &EntityFields::ammo_count4, GiveAmmo::First, false},
    {'p', &OptionalFieldOffsets::ammo_plasma, &EntityFields::ammo_count4, GiveAmmo::Second, true},
};

void Host_Give_f()
{
    if (cmd_origin == 1) {
        Cmd_SendToServer();
        return;
    }
    if (pr_engine_globals->deathmatch_mode)
        return;

    const char* item = Cmd_Arg(1);
    const float value = (float)COM_Atoi(Cmd_Arg(2));
    EntityFields* v = ED_Vars(host_player_edict);
    const bool new_weapons = v->weapon_code > 64;  // a mission pack's second set of weapons

    switch (item[0]) {
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
        const int digit = item[0] - '0';
        int bit = 0;
        if (com_merrasin_pack && digit == 6)
            bit = item[1] == 'a' ? 65536 : 16;
        else if (com_merrasin_pack && digit == 9)
            bit = 8388608;
        else if (com_merrasin_pack && digit == 0)
            bit = 128;
        else if (digit >= 2)
            bit = 1 << (digit - 2);
        if (bit)
            v->item_bits = (float)(PR_FloatToInt(v->item_bits) | bit);
        break;
    }
    case 'h':
        v->health_value = value;
        break;
    default:
        for (const GiveAmmo& ammo : host_give_ammo) {
            if (ammo.item != item[0])
                continue;
            if (com_talvo_pack) {
                Host_SetOptional(pr_optional_fields.*ammo.pack_field, value);
                if (ammo.weapons == GiveAmmo::Any || (ammo.weapons == GiveAmmo::Second) == new_weapons)
                    v->*ammo.count = value;
            } else if (!ammo.pack_only) {
                v->*ammo.count = value;
            }
        }
        break;
    }
}
