// The server's records and console variables, new connections and their greeting, and map
// spawning: the world model found, the game logic loaded, the edicts made, the entity text
// run, two physics frames and the baselines.
#include "server/server.h"

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush.h"
#include "models/image.h"
#include "models/model.h"
#include "net/net.h"
#include "render/render.h"
#include "server/vm/vm.h"
#include "server/world.h"

// server_state describes one level: SpawnServer wipes it whole and fills it again. server_session
// outlasts levels, so the client slots, the client limit and server_flags pass from one map to the
// next. SV_KeepSpawnParms saves into the session what SpawnServer and the game logic take up again
// in the new level. host_client is a cursor over the slots, and the loops here that move it put
// the old value back when done.
ServerState server_state = {};
ServerSession server_session = {};
ClientSlot* host_client = nullptr;
Edict* host_player_edict = nullptr;
int sv_current_skill = 0;
// Entry i points to the text "*i". The table is filled once at start-up, and SpawnServer puts
// these pointers straight into model_names without copying the text.
const char* sv_submodel_names[SV_MAX_MODELS];

CvarRecord sv_maxvelocity = CVAR("sv_maxvelocity", "2000", 0, 0);
CvarRecord sv_gravity = CVAR("sv_gravity", "800", 1, 1);
CvarRecord sv_friction = CVAR("sv_friction", "4", 0, 1);
CvarRecord edgefriction = CVAR("edgefriction", "2", 0, 0);
CvarRecord sv_stopspeed = CVAR("sv_stopspeed", "100", 0, 0);
CvarRecord sv_maxspeed = CVAR("sv_maxspeed", "320", 1, 1);
CvarRecord sv_accelerate = CVAR("sv_accelerate", "10", 0, 0);
CvarRecord sv_idealpitchscale = CVAR("sv_idealpitchscale", "0.8", 0, 0);
CvarRecord sv_aim = CVAR("sv_aim", "1000", 0, 0);
CvarRecord sv_nostep = CVAR("sv_nostep", "0", 0, 0);
CvarRecord mod_smartroute = CVAR("mod_smartroute", "1", 0, 1);
CvarRecord sp_nofarsound = CVAR("sp_nofarsound", "0", 1, 0);
CvarRecord impaim = CVAR("impaim", "0", 1, 0);
CvarRecord sv_stepheight = CVAR("sv_stepheight", "18", 0, 0);
CvarRecord sv_jumpstep = CVAR("sv_jumpstep", "1", 0, 0);
CvarRecord sv_skyvalue = CVAR("sv_skyvalue", "1", 0, 0);
CvarRecord sv_skydim = CVAR("sv_skydim", "32", 0, 0);
CvarRecord sv_skyspeedscale = CVAR("sv_skyspeedscale", "2", 0, 0);
CvarRecord sv_skyflattern = CVAR("sv_skyflattern", "16", 0, 0);
CvarRecord r_autolava = CVAR("r_autolava", "2", 0, 0);
CvarRecord r_autohell = CVAR("r_autohell", "0", 0, 0);
CvarRecord r_autotele = CVAR("r_autotele", "1", 0, 0);
CvarRecord r_autosnow = CVAR("r_autosnow", "0", 0, 0);
CvarRecord r_autorain = CVAR("r_autorain", "0", 0, 0);
CvarRecord r_autometeor = CVAR("r_autometeor", "0", 0, 0);
CvarRecord r_autofogwater = CVAR("r_autofogwater", "1", 0, 0);
CvarRecord r_autofogfog = CVAR("r_autofogfog", "0", 0, 0);
CvarRecord r_autowindx = CVAR("r_autowindx", "0", 0, 0);
CvarRecord r_autowindy = CVAR("r_autowindy", "0", 0, 0);
CvarRecord r_autowindz = CVAR("r_autowindz", "0", 0, 0);
CvarRecord r_autobubbleglobal = CVAR("r_autobubbleglobal", "1", 0, 0);
CvarRecord r_autolightday = CVAR("r_autolightday", "0", 0, 0);
CvarRecord r_autozing = CVAR("r_autozing", "0", 0, 0);
CvarRecord r_autosteam = CVAR("r_autosteam", "40", 0, 0);
CvarRecord r_autofoot = CVAR("r_autofoot", "2", 0, 0);
CvarRecord r_beamadjust = CVAR("r_beamadjust", "2", 0, 0);
CvarRecord r_autograss = CVAR("r_autograss", "1", 0, 0);
CvarRecord r_grassdensity = CVAR("r_grassdensity", "0.8", 0, 0);
CvarRecord r_grasspeed = CVAR("r_grasspeed", "10", 0, 0);
CvarRecord r_hearthbeat = CVAR("r_hearthbeat", "0", 0, 0);
CvarRecord gamedir = CVAR("gamedir", "vy1", 0, 0);

// Every cvar before r_texfix, which the image loader owns; gamedir comes after it.
static CvarRecord* const sv_cvars[] = {
    &sv_maxvelocity, &sv_gravity,     &sv_friction,      &edgefriction,   &sv_stopspeed,
    &sv_maxspeed,    &sv_accelerate,  &sv_idealpitchscale, &sv_aim,       &sv_nostep,
    &mod_smartroute, &sp_nofarsound,  &impaim,           &sv_stepheight,  &sv_jumpstep,
    &sv_skyvalue,    &sv_skydim,      &sv_skyspeedscale, &sv_skyflattern, &r_autolava,
    &r_autohell,     &r_autotele,     &r_autosnow,       &r_autorain,     &r_autometeor,
    &r_autofogwater, &r_autofogfog,   &r_autowindx,      &r_autowindy,    &r_autowindz,
    &r_autobubbleglobal, &r_autolightday, &r_autozing,   &r_autosteam,    &r_autofoot,
    &r_beamadjust,   &r_autograss,    &r_grassdensity,   &r_grasspeed,    &r_hearthbeat,
};

// A map bigger than the model list cannot be spawned; the map loader refuses it already.
static_assert(MAP_MAX_SUBMODELS + 1 <= SV_MAX_MODELS);

int SV_IsActive()
{
    return server_state.active;
}

const char* SV_LocalMapName()
{
    return server_state.map_name;
}

// ---------------------------------------------------------------------------------------
// Start-up

void SV_RegisterServerCvars()
{
    for (CvarRecord* var : sv_cvars)
        Cvar_RegisterVariable(var);
    Image_RegisterServerCvars();
    // gamedir has to be registered before it is set by name. Its default then gives way to the
    // game directory in use.
    Cvar_RegisterVariable(&gamedir);
    Cvar_Set("gamedir", com_game_dir);

    // The names live below the host's mark for the whole run, where game logic can see them.
    char* names = (char*)Hunk_AllocName(SV_MAX_MODELS * 5, "submodels");
    // Each name has five bytes: the star, up to three digits and the closing zero. Entry 12 starts
    // at byte 60 and reads "*12".
    for (int i = 0; i < SV_MAX_MODELS; i++) {
        snprintf(names + 5 * i, 5, "*%i", i);
        sv_submodel_names[i] = names + 5 * i;
    }
}

// ---------------------------------------------------------------------------------------
// Connections

void Host_CheckForNewClients()
{
    // Takes every waiting connection in one call and stops when none is left.
    for (;;) {
        ksocket* connection = NET_AcceptConnection();
        if (!connection)
            return;
        // The lowest inactive slot is taken, so the slot number, and with it the player's edict
        // number, is reused after a client leaves.
        int i = 0;
        while (i < server_session.maxclients && server_session.clients[i].active)
            i++;
        if (i == server_session.maxclients)
            Sys_FatalError("Host_CheckForNewClients: no free clients");
        // The connection goes into the slot first because SV_InitClientSlot reads it from there
        // and carries it over its own wipe.
        server_session.clients[i].connection = connection;
        SV_InitClientSlot(i);
        net_live_connections++;
    }
}

// Makes a slot ready for a new client and queues its welcome. The slot's connection must already
// be set, and a level must be loaded, since the edict, the game logic's globals and the precache
// lists are all used here.
void SV_InitClientSlot(int index)
{
    ClientSlot* slot = &server_session.clients[index];
    ksocket* connection = slot->connection;
    Con_DevMessage("Client %s connected\n", connection ? connection->address_text : "");

    // Edict 0 is the world, so slot 0 owns edict 1, slot 1 owns edict 2, and so on.
    Edict* edict = EDICT_NUM(index + 1);
    // When a saved game is being loaded, the parms already in the slot must survive the memset
    // below. Otherwise they are made afresh by the game logic.
    float kept_parms[SV_NUM_LEVEL_PARMS];
    if (server_state.loading_saved_game)
        memcpy(kept_parms, slot->level_parms, sizeof kept_parms);

    memset(slot, 0, sizeof *slot);
    slot->connection = connection;
    strcpy(slot->name, "unconnected");
    slot->active = 1;
    slot->spawned = 0;
    slot->edict = edict;
    // The message buffer lies inside the slot itself. The memset has cleared the pointer and the
    // size, so both are set again before anything is written.
    slot->message.data = slot->message_data;
    slot->message.maxsize = SV_CLIENT_MESSAGE_SIZE;
    slot->message.allowoverflow = 1;

    if (server_state.loading_saved_game) {
        memcpy(slot->level_parms, kept_parms, sizeof kept_parms);
    } else {
        // The program leaves its results in the level_parm globals, which the next call may
        // overwrite, so they are copied into the slot at once.
        PR_ExecuteProgram(pr_engine_globals->on_new_parms);
        memcpy(slot->level_parms, pr_engine_globals->level_parm, sizeof slot->level_parms);
    }
    SV_SendWelcome(slot);
}

// Appends the whole greeting to the client's message without emptying it first; a caller with old
// data queued has to clear it, as SpawnServer does. It serves new clients and those carried over
// from the last level alike.
void SV_SendWelcome(ClientSlot* slot)
{
    sizebuf* message = &slot->message;
    char text[256];
    snprintf(text, sizeof text, "%c\n Corvalen Server  - Standar %4.2f( Progs %i CRC)\n", 2, SV_VERSION,
             (int)progs_file_crc);
    MSG_PutByte(message, svc_print);
    MSG_PutString(message, text);

    const EntityFields* world = ED_Vars(EDICT_NUM(0));
    MSG_PutByte(message, svc_serverinfo);
    MSG_PutLong(message, PROTOCOL_STANDARD);
    MSG_PutByte(message, server_session.maxclients);
    // The byte is 1 only with deathmatch on and coop off. With both set, coop wins and 0 is sent.
    MSG_PutByte(message, !coop.value && deathmatch.value ? 1 : 0);
    const char* title = PR_TryString(world->message_text);
    MSG_PutString(message, title ? title : "");
    // Names are sent without numbers: a name's place in the list is its index, starting at 1
    // because entry 0 is the empty name. The lists must therefore have no gaps, as the first null
    // entry ends them. The zero byte afterwards reads as an empty string and marks the end.
    for (int i = 1; i < SV_MAX_MODELS && server_state.model_names[i]; i++)
        MSG_PutString(message, server_state.model_names[i]);
    MSG_PutByte(message, 0);
    for (int i = 1; i < SV_MAX_SOUNDS && server_state.sound_names[i]; i++)
        MSG_PutString(message, server_state.sound_names[i]);
    MSG_PutByte(message, 0);

    const int track = PR_FloatToInt(world->sound_number);
    MSG_PutByte(message, svc_cdtrack);
    // The message has two track bytes, one for the track and one for the loop; both get the same
    // number.
    MSG_PutByte(message, track);
    MSG_PutByte(message, track);

    MSG_PutByte(message, svc_setview);
    MSG_PutShort(message, NUM_FOR_EDICT(slot->edict));

    MSG_PutByte(message, svc_signonnum);
    MSG_PutByte(message, 1);

    // A client carried over from the last level has not had its slot wiped, so its sign-on
    // progress is reset here and it goes through the sign-on again.
    slot->signon_pending = 1;
    slot->spawned = 0;
    slot->spawn_ran = 0;
    // The welcome announces the standard level, which the client takes: the two agree on
    // the upgrade again for every level.
    slot->protocol_level = 0;
}

// ---------------------------------------------------------------------------------------
// The precache lists

int SV_ModelIndex(const char* name)
{
    // No name means no model, which is index 0. Entry 0 holds the empty text, so the search below
    // cannot match it.
    if (!name || !name[0])
        return 0;
    for (int i = 0; i < SV_MAX_MODELS && server_state.model_names[i]; i++)
        if (!strcmp(server_state.model_names[i], name))
            return i;
    // Host_Error does not return here: a model missing from the list ends the call instead of
    // giving an index.
    Host_Error("SV_ModelIndex: model %s not precached\n", name);
}

// Unlike SV_ModelIndex, an unknown name is no error: it gives 0, the place of the empty name, and
// the caller has to treat that as no sound.
int SV_SoundIndex(const char* name)
{
    for (int i = 1; i < SV_MAX_SOUNDS && server_state.sound_names[i]; i++)
        if (!strcmp(server_state.sound_names[i], name))
            return i;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Level changes

void SV_BroadcastReconnect()
{
    uint8_t data[128];
    // The buffer may not overflow, and need not: the command byte, ten characters and the closing
    // zero take 12 of its 128 bytes.
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    MSG_PutByte(&message, svc_stufftext);
    MSG_PutString(&message, "reconnect\n");
    NET_SendToAll(&message, 5.0);
    // A client in this same process is told directly, by running the command at once.
    if (client_session.state != 0)
        Cmd_ExecuteLine("reconnect\n", 1);
}

// Must run while the old level is still loaded, since it calls that level's game logic on that
// level's edicts. The results go into the session and the slots, which SpawnServer does not wipe.
void SV_KeepSpawnParms()
{
    server_session.server_flags = PR_FloatToInt(pr_engine_globals->server_flag_bits);
    ClientSlot* const previous = host_client;
    for (int i = 0; i < server_session.maxclients; i++) {
        host_client = &server_session.clients[i];
        if (!host_client->active)
            continue;
        // The program works on the entity named here, so it is set for each client before the
        // call.
        pr_engine_globals->this_entity = ED_Ref(host_client->edict);
        PR_ExecuteProgram(pr_engine_globals->on_change_parms);
        memcpy(host_client->level_parms, pr_engine_globals->level_parm, sizeof host_client->level_parms);
    }
    host_client = previous;
}

// Records each entity's starting state twice: in the edict, where SV_BuildEntityUpdate compares
// against it, and in the signon buffer for the clients. The two must agree, or a field judged
// unchanged would be left out while the client holds another value.
void SV_WriteBaselines()
{
    for (int e = 0; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->is_free)
            continue;
        const EntityFields* v = ED_Vars(ed);
        // The world and the player edicts pass even without a model. Any other entity without one
        // gets no baseline.
        if (e > server_session.maxclients && v->model_number == 0)
            continue;

        for (int i = 0; i < 3; i++) {
            ed->base_origin[i] = v->position[i];
            ed->base_angles[i] = v->angles[i];
        }
        // The baseline holds what the client receives: the message carries one byte of the
        // frame, and the entity updates send the high byte whenever it differs from this.
        ed->base_frame = (uint16_t)(PR_FloatToInt(v->anim_frame) & 0xFF);
        // The update code reads this back as a signed byte. Skin -1 is stored as 255 and compares
        // equal as -1, while skin 200 reads back as -56, so it differs and is sent in each update.
        ed->base_skin = (uint8_t)PR_FloatToInt(v->skin_number);
        // Every player edict gets the player model and its own number as colour map, whether or
        // not a client holds the slot. The game logic must have precached progs/player.mdl, or
        // SV_ModelIndex raises its error.
        if (e >= 1 && e <= server_session.maxclients) {
            ed->base_colour_map = (uint8_t)e;
            ed->base_model = (uint16_t)SV_ModelIndex("progs/player.mdl");
        } else {
            ed->base_colour_map = 0;
            ed->base_model = (uint16_t)SV_ModelIndex(PR_GetString(v->model_path));
        }

        sizebuf* signon = &server_state.signon;
        // The room is checked for the whole message, so a baseline is never written in part. It
        // takes 16 bytes: the command, a short for the number, four single bytes, and three pairs
        // of a two-byte coord and a one-byte angle.
        if (!SV_MessageTakes(signon, SvcFixedSize(svc_spawnbaseline))) {
            // Without its baseline the client holds one of zeros; the updates are made
            // against the same.
            memset(ed->base_origin, 0, sizeof ed->base_origin);
            memset(ed->base_angles, 0, sizeof ed->base_angles);
            ed->base_model = ed->base_frame = 0;
            ed->base_colour_map = ed->base_skin = 0;
            // The loop goes on, because the entities after this one need their stored baselines
            // zeroed too.
            continue;
        }
        MSG_PutByte(signon, svc_spawnbaseline);
        MSG_PutShort(signon, e);
        MSG_PutByte(signon, ed->base_model);
        // Frame 300 goes out as 44. The update code then finds high byte 1 against 0 and sets
        // ENT_FRAME_HIGH as well.
        MSG_PutByte(signon, ed->base_frame);
        MSG_PutByte(signon, ed->base_colour_map);
        MSG_PutByte(signon, ed->base_skin);
        for (int i = 0; i < 3; i++) {
            MSG_PutCoord(signon, ed->base_origin[i]);
            MSG_PutAngle(signon, ed->base_angles[i]);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Spawning a map

// The texts of a level that game logic reads by offset: they must lie inside the heap.
struct LevelTexts {
    char empty[1];
    char map_path[SV_MAP_NAME_SIZE];
    char map_name[SV_MAP_NAME_SIZE];
};

// A map picture of the loading screen, or the blank one when the map has none.
static int SV_LoadMapPicture(const char* name, const char* suffix, const char* blank)
{
    // The folder, the longest suffix in use ("name") and the closing zero add 18 bytes to the map
    // name, which the extra 32 cover.
    char path[SV_MAP_NAME_SIZE + 32];
    snprintf(path, sizeof path, "gfx/mapshots/%s%s", name, suffix);
    int texture = GL_LoadTextureFile(path, 0, 0);
    if (!texture)
        texture = GL_LoadTextureFile(blank, 0, 0);
    return texture;
}

// The folders a map is looked for in, in order.
static const char* const sv_map_folders[] = {"maps/", "maps/cs/", "maps/tfc/", "maps/hl/"};

// A spawn that found no map: the clients of the level it replaced have nothing to sign on to,
// and their slots let go of the connections.
static void SV_DropClientsWithoutMap()
{
    Con_Message("Couldn't spawn server %s\n", server_state.map_path);
    // The level is marked inactive before the clients are dropped.
    server_state.active = 0;
    ClientSlot* const previous = host_client;
    // The slots may not exist yet when no session has been set up. Host_DropClient acts on
    // host_client, which is why the loop moves it.
    for (int i = 0; server_session.clients && i < server_session.maxclients; i++) {
        host_client = &server_session.clients[i];
        if (host_client->active)
            Host_DropClient(0);
    }
    host_client = previous;
}

// Replaces the running level with the named map. A name refused by the first checks leaves the old
// level running; once level memory is freed there is no way back, and a missing map drops the
// clients instead.
void SpawnServer(const char* requested)
{
    // The name may live in the command arguments, which the reconnect below replaces.
    char name[SV_MAP_NAME_SIZE];
    if (!COM_CheckGamePath(requested)) {
        Con_Message("SpawnServer: refused map name %s\n", requested);
        return;
    }
    // This limit is what lets the name be copied with plain strcpy, here and into map_name.
    if (strlen(requested) > (size_t)SV_MAX_MAP_NAME) {
        Con_Message("SpawnServer: map name too long: %s\n", requested);
        return;
    }
    strcpy(name, requested);

    if (mapshots.value) {
        mapshot_texture = SV_LoadMapPicture(name, "", "gfx/mapshots/blankpic");
        r_hell_emitter_count = 0;
        mapname_texture = SV_LoadMapPicture(name, "name", "gfx/mapshots/blankname");
    }
    if (!hostname.string[0])
        Cvar_Set("hostname", "UNNAMED");
    scr_center_left = 0;

    Con_DevMessage("SpawnServer: %s\n", name);
    server_session.level_change_queued = 0;
    // This has to come before server_state is cleared, since the wipe also forgets that a level
    // was active.
    if (server_state.active)
        SV_BroadcastReconnect();

    if (coop.value)
        Cvar_SetFloat("deathmatch", 0);
    // Adding a half and truncating rounds to the nearest skill: 1.6 becomes 2. The result is held
    // to 0 to 3, with mod_turbo lifting only the upper bound, and is written back so the variable
    // shows the skill in force.
    sv_current_skill = PR_FloatToInt(skill.value + 0.5f);
    if (sv_current_skill < 0)
        sv_current_skill = 0;
    if (sv_current_skill > 3 && !mod_turbo.value)
        sv_current_skill = 3;
    Cvar_SetFloat("skill", (float)sv_current_skill);

    COM_RemoveMemoryPacks();
    Host_FreeLevelMemory();
    // The old level's pointers in here, such as edicts and models, lead into memory just freed, so
    // they are all cleared before anything new is stored.
    memset(&server_state, 0, sizeof server_state);

    strcpy(server_state.map_name, name);
    Model* world = nullptr;
    // The first folder that has the map wins, and map_path keeps the path that worked. For e1m1
    // that is maps/e1m1.bsp, then maps/cs/e1m1.bsp, and so on.
    for (const char* folder : sv_map_folders) {
        snprintf(server_state.map_path, sizeof server_state.map_path, "%s%s.bsp", folder, name);
        world = Mod_GetModel(server_state.map_path, 0);
        if (world)
            break;
    }
    if (!world) {
        // map_path still holds the last folder tried, so it is set to the bare file name for the
        // message.
        snprintf(server_state.map_path, sizeof server_state.map_path, "%s.bsp", name);
        SV_DropClientsWithoutMap();
        return;
    }
    server_state.world_model = world;
    // The world is model 1 because 0 stands for no model.
    server_state.models[1] = world;

    CL_ClearStaticFX();
    R_ClearFlares();

    PR_LoadServerProgsets();

    server_state.edict_limit = MAX_EDICTS;
    server_state.edicts = (Edict*)Hunk_AllocName(MAX_EDICTS * server_edict_size, "edicts");
    memset(server_state.edicts, 0, (size_t)MAX_EDICTS * server_edict_size);

    server_state.datagram = {0, 0, server_state.datagram_data, SV_DATAGRAM_SIZE, 0};
    server_state.reliable_broadcast = {0, 0, server_state.reliable_broadcast_data, SV_DATAGRAM_SIZE, 0};
    server_state.signon = {0, 0, server_state.signon_data, SV_SIGNON_SIZE, 0};

    // The world and one edict per client are set aside in advance: with four clients the count
    // starts at 5. Player edicts thus keep their fixed numbers.
    server_state.edict_count = server_session.maxclients + 1;
    // The edict array is new, so each slot needs a new pointer. The loop runs to the limit rather
    // than the current maximum, so slots not in use now are also covered.
    for (int i = 0; server_session.clients && i < server_session.maxclientslimit; i++)
        server_session.clients[i].edict = EDICT_NUM(i + 1);

    server_state.load_state = 0;
    server_state.paused = 0;
    server_state.time = 1.0;

    if (world->numvertices == -1) {
        SV_DropClientsWithoutMap();
        return;
    }

    SV_ResetWorld();

    // The names are copied because server_state lies outside the heap that game logic offsets can
    // reach.
    LevelTexts* texts = (LevelTexts*)Hunk_AllocName((int)sizeof(LevelTexts), "maptexts");
    texts->empty[0] = 0;
    strcpy(texts->map_path, server_state.map_path);
    strcpy(texts->map_name, server_state.map_name);
    server_state.sound_names[0] = texts->empty;
    server_state.model_names[0] = texts->empty;
    server_state.model_names[1] = texts->map_path;
    // Submodel 0 is the world itself, already at index 1, so submodel i goes to index i + 1. With
    // three submodels, "*1" is model 2 and "*2" is model 3.
    const int submodels = world->numsubmodels < MAP_MAX_SUBMODELS ? world->numsubmodels : MAP_MAX_SUBMODELS;
    for (int i = 1; i < submodels; i++) {
        server_state.model_names[i + 1] = sv_submodel_names[i];
        server_state.models[i + 1] = Mod_GetModel(sv_submodel_names[i], 0);
    }

    Edict* world_edict = EDICT_NUM(0);
    ED_ResetEdict(world_edict);
    EntityFields* w = ED_Vars(world_edict);
    w->model_path = PR_SetString(texts->map_path);
    w->model_number = 1;
    w->solid_kind = SOLID_BSP;
    w->motion_kind = MOTION_PUSH;

    // Only one of the two globals is set: coop takes precedence, and the other keeps the value it
    // had after the progs were loaded.
    if (coop.value)
        pr_engine_globals->coop_mode = coop.value;
    else
        pr_engine_globals->deathmatch_mode = deathmatch.value;
    pr_engine_globals->map_name = PR_SetString(texts->map_name);
    pr_engine_globals->server_flag_bits = (float)server_session.server_flags;

    // The entity text runs game logic, so the world edict and the globals above have to be filled
    // in first.
    ED_LoadFromFile(world->entities);

    // The entity text may have given the world angles, but the world must stay unrotated.
    for (int i = 0; i < 3; i++)
        w->angles[i] = 0;
    server_state.active = 1;
    server_state.load_state = 1;

    // Two frames of a tenth of a second let entities drop and settle, so the baselines below
    // record where they come to rest and later updates stay small.
    host_frame_interval = 0.1;
    SV_Physics();
    SV_Physics();

    SV_WriteBaselines();

    ClientSlot* const previous = host_client;
    // Clients are welcomed last, because the welcome sends the model and sound lists that the
    // entity text and the two frames may have filled.
    for (int i = 0; i < server_session.maxclients; i++) {
        host_client = &server_session.clients[i];
        if (!host_client->active)
            continue;
        // What was queued belongs to the level before (its welcome among it, when two spawns
        // come in one frame): the new level starts with its own welcome.
        SZ_Empty(&host_client->message);
        // An overflow left from the old level must not count against the new one.
        host_client->message.overflowed = 0;
        SV_SendWelcome(host_client);
    }
    host_client = previous;

    Con_DevMessage("Server spawned.\n");
}
