// The server message parser: every game message of a received message applied to the
// client's records, the server information that starts a level, entity updates against their
// baselines, the client data, static entities and sounds, the scoreboard's colour
// translations, and the world entity's keys of every map loaded.
//
// Every message is outside input: its fields are read first and checked before anything
// uses them, and a message that runs short is the Host_Error "CL_ParseServerMessage: Bad
// server message".
#include <cmath>
#include <cstdio>
#include <cstring>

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
#include "core/wad.h"
#include "models/image.h"
#include "models/model.h"
#include "net/net.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/progs.h"
#include "sound/sound.h"
#include "ui/ui.h"

char model_names[CL_MAX_MODEL_NAMES][CL_MODEL_NAME_SIZE];
int model_name_count = 0;
char sound_names[CL_MAX_SOUND_NAMES][CL_MODEL_NAME_SIZE];
int sound_name_count = 0;
int message_counts[128];
int message_bytes[128];

const char* const cl_classic_light_styles[12] = {
    "m",
    "mmnmmommommnonmmonqnmmo",
    "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba",
    "mmmmmaaaaammmmmaaaaaabcdefgabcdefg",
    "mamamamamama",
    "jklmnopqrstuvwxyzyxwvutsrqponmlkj",
    "nmonqnmomnmomomno",
    "mmmaaaabcdefgmmmmaaaammmaamm",
    "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",
    "aaaaaaaazzzzzzzz",
    "mmamammmmammamamaaamammma",
    "abcdefghijklmnopqrrqponmlkjihgfedcba",
};

// The status hook of clhud.dat, looked up once.
static ProgramFunction* cl_stat_hook = nullptr;
static int cl_stat_hook_looked_up = 0;

[[noreturn]] static void CL_BadMessage()
{
    Host_Error("CL_ParseServerMessage: Bad server message");
}

// Every field read so far was in the message. The bad-read flag stays set once a read runs
// past the end, so a check after a message's last field covers all of its fields.
static void CL_CheckRead()
{
    if (msg_bad_read)
        CL_BadMessage();
}

// The next field, checked with all before it.
static int CL_ReadByte()
{
    const int value = MSG_GetByte();
    CL_CheckRead();
    return value;
}
static int CL_ReadShort()
{
    const int value = MSG_GetShort();
    CL_CheckRead();
    return value;
}
static const char* CL_ReadString()
{
    const char* text = MSG_GetString();
    CL_CheckRead();
    return text;
}

void CL_SkipMessageFields(const char* layout)
{
    for (const char* code = layout; *code && !msg_bad_read; code++) {
        switch (*code) {
        case 'b': MSG_GetByte(); break;
        case 'c': MSG_GetChar(); break;
        case 's': MSG_GetShort(); break;
        case 'l': MSG_GetLong(); break;
        case 'f': MSG_GetFloat(); break;
        case 'C': MSG_GetCoord(); break;
        case 'A': MSG_GetAngle(); break;
        case 'S': MSG_GetString(); break;
        case 'L':
            while (MSG_GetString()[0] && !msg_bad_read) {
            }
            break;
        default: break;
        }
    }
}

// Whole seconds of the client time, for the intermission's completed time.
static int CL_WholeSeconds(double time)
{
    return R_ClampToInt(time);
}

// ---------------------------------------------------------------------------------------
// Server information

// The separator printed above a level's title.
static void CL_PrintSeparator()
{
    char line[4 + 37 + 1];
    int n = 0;
    line[n++] = '\n';
    line[n++] = '\n';
    line[n++] = 0x1D;
    for (int i = 0; i < 35; i++)
        line[n++] = 0x1E;
    line[n++] = 0x1F;
    line[n++] = '\n';
    line[n++] = '\n';
    line[n] = 0;
    Con_Message("%s", line);
}

// The location file of a level's map, named by the map's path: "maps/<name>.bsp" gives
// "<name>.loc".
static void CL_LoadMapLocations(const char* map_path)
{
    CL_ClearLocations();
    if (strncmp(map_path, "maps/", 5))
        return;
    // The file system refuses a name that would leave the game tree.
    char name[CL_MODEL_NAME_SIZE + 8];
    COM_DropExtension(map_path + 5, name, sizeof name - 4);
    strcat(name, ".loc");
    CL_LoadLocFile(name, 1);
}

// Reads a precache list into names: 1 when it was read whole, 0 when it had too many names.
static int CL_ReadPrecacheNames(char (*names)[CL_MODEL_NAME_SIZE], int* count, const char* too_many,
                                int models)
{
    *count = 1;
    for (int i = 1;; i++) {
        const char* name = CL_ReadString();
        if (!name[0])
            return 1;
        if (i == PROTO_MAX_MODELS) {
            Con_Message("%s", too_many);
            return 0;
        }
        if (models && i == 1 && cl_loadlocs.value)
            CL_LoadMapLocations(name);
        snprintf(names[i], CL_MODEL_NAME_SIZE, "%s", name);
        *count = i + 1;
        if (models)
            Mod_KeepCached(names[i]);
        else
            S_KeepSoundCached(names[i]);
    }
}

void CL_ReadServerInfo()
{
    Con_DevMessage("Serverinfo packet received.\n");
    CL_ResetState();

    const int level = MSG_GetLong();
    CL_CheckRead();
    if (level != PROTOCOL_STANDARD && level != PROTOCOL_UPGRADED) {
        Con_Message("Server version %i, not %i compatible\n", level, PROTOCOL_STANDARD);
        return;
    }
    cl.protocol = level;

    // The player count is kept only when it is good: every slot number of later messages is
    // checked against it, and 0 refuses them all.
    const int maxclients = CL_ReadByte();
    if (maxclients < 1 || maxclients > PROTO_MAX_CLIENTS) {
        Con_Message("Bad maxclients (%u) from server\n", (unsigned)maxclients);
        return;
    }
    cl.scores = (ScoreboardEntry*)Hunk_AllocName(maxclients * (int)sizeof(ScoreboardEntry), "scores");
    cl.maxclients = maxclients;

    cl.game_type = MSG_GetByte();
    const char* title = CL_ReadString();
    snprintf(cl.level_name, sizeof cl.level_name, "%s", title);
    CL_PrintSeparator();
    Con_Message("%c%s\n", 2, cl.level_name);

    memset(cl.model_precache, 0, sizeof cl.model_precache);
    if (!CL_ReadPrecacheNames(model_names, &model_name_count, "Server sent too many model precaches\n", 1))
        return;
    if (cl_fxprog.value)
        PR_CallProgsetFunction("PrecacheClient", &progset_conproc);

    memset(cl.sound_precache, 0, sizeof cl.sound_precache);
    if (!CL_ReadPrecacheNames(sound_names, &sound_name_count, "Server sent too many sound precaches\n", 0))
        return;

    // A level whose models do not all load cannot be played: the client leaves it rather
    // than go on signing on without a world.
    for (int i = 1; i < model_name_count; i++) {
        cl.model_precache[i] = Mod_GetModel(model_names[i], 0);
        if (!cl.model_precache[i]) {
            Con_Message("Model %s not found\n", model_names[i]);
            Host_Error("CL_ReadServerInfo: the level's models did not load");
        }
        CL_KeepaliveMessage();
    }
    if (!cl.model_precache[1] || cl.model_precache[1]->type != MOD_BRUSH)
        Host_Error("CL_ReadServerInfo: the server sent no map");

    S_BeginSoundPrecache();
    for (int i = 1; i < sound_name_count; i++) {
        cl.sound_precache[i] = S_PrepareSound(sound_names[i]);
        CL_KeepaliveMessage();
    }
    S_EndSoundPrecache();

    cl.world_model = cl.model_precache[1];
    cl_entities[0].model = cl.world_model;
    R_PrepareNewMap();

    Con_Message("<-- protocol upgrade request\n");
    CL_QueueServerCommand(SIGNON_UPGRADE_REQUEST);

    Hunk_Check();
    noclip_angle_mode = 0;
}

// ---------------------------------------------------------------------------------------
// Entity updates

// The fields of one update as read, before any is applied.
struct EntityUpdateFields {
    int number;
    int model_index, frame, colour_map, skin, effects;
    float origin[3], angles[3];
    float alpha, scale;
    int has_glow_size;
    float glow_size, glow_red, glow_green, glow_blue;
    int has_glow_red;
    int frame_high;  // -1: the baseline's
};

// Reads the fields in wire order; those left out take the baseline's values.
static void CL_ReadUpdateFields(uint32_t bits, EntityUpdateFields* u)
{
    u->number = bits & ENT_LONG_NUMBER ? MSG_GetShort() : MSG_GetByte();
    CL_CheckRead();
    const EntityBaseline& base = CL_EntityNum(u->number)->baseline;

    u->model_index = bits & ENT_MODEL ? MSG_GetByte() : base.model_index;
    u->frame = bits & ENT_FRAME ? MSG_GetByte() : base.frame;
    u->colour_map = bits & ENT_COLOUR_MAP ? MSG_GetByte() : base.colormap;
    u->skin = bits & ENT_SKIN ? MSG_GetByte() : base.skin;
    u->effects = bits & ENT_EFFECTS ? MSG_GetByte() : base.effects;
    const uint32_t origin_bits[3] = {ENT_ORIGIN_X, ENT_ORIGIN_Y, ENT_ORIGIN_Z};
    const uint32_t angle_bits[3] = {ENT_PITCH, ENT_YAW, ENT_ROLL};
    for (int i = 0; i < 3; i++) {
        u->origin[i] = bits & origin_bits[i] ? MSG_GetCoord() : base.origin[i];
        u->angles[i] = bits & angle_bits[i] ? MSG_GetAngle() : base.angles[i];
    }
    u->alpha = bits & ENT_ALPHA ? MSG_GetFloat() : 1.0f;
    u->scale = bits & ENT_SCALE ? MSG_GetFloat() : 1.0f;
    u->has_glow_size = (bits & ENT_GLOW_SIZE) != 0;
    u->glow_size = u->has_glow_size ? MSG_GetFloat() : 0.0f;
    u->has_glow_red = (bits & ENT_GLOW_RED) != 0;
    u->glow_red = u->has_glow_red ? MSG_GetFloat() : 0.0f;
    u->glow_green = bits & ENT_GLOW_GREEN ? MSG_GetFloat() : 0.0f;
    u->glow_blue = bits & ENT_GLOW_BLUE ? MSG_GetFloat() : 0.0f;
    u->frame_high = bits & ENT_FRAME_HIGH ? MSG_GetByte() : -1;
    CL_CheckRead();
}

void CL_ParseModel(int first_bits)
{
    if (client_session.signon == SIGNON_SPAWN) {
        client_session.signon = SIGNON_INGAME;
        CL_SignonReply();
    }

    uint32_t bits = (uint32_t)first_bits;
    if (bits & ENT_MORE_BITS)
        bits |= (uint32_t)MSG_GetByte() << 8;
    if (bits & ENT_EXTEND1) {
        bits |= (uint32_t)MSG_GetByte() << 16;
        if (bits & ENT_EXTEND2)
            bits |= (uint32_t)MSG_GetByte() << 24;
    }
    CL_CheckRead();

    EntityUpdateFields u;
    CL_ReadUpdateFields(bits, &u);
    const int number = u.number;
    ClientEntity* e = CL_EntityNum(number);
    const int is_player = number >= 1 && number <= cl.maxclients;

    int is_new = 0;
    if (e->message_time != cl.message_times[1]) {
        e->trail_life = 9;
        e->trail_time = 0;
        e->trail_restart = 1;
        is_new = 1;
    }
    e->message_time = cl.message_times[0];

    if (u.model_index >= PROTO_MAX_MODELS)
        Host_Error("CL_ParseModel: bad modnum");
    Model* model = cl.model_precache[u.model_index];
    if (model != e->model) {
        e->model = model;
        if (!model)
            is_new = 1;
        else
            e->sync_base = model->sync_type == 1 ? (float)(Sys_Random() & SYS_RANDOM_MAX) / (float)SYS_RANDOM_MAX : 0.0f;
        if (is_player)
            R_TranslateSkin(number - 1);
    }

    e->frame = u.frame;
    e->colormap = CL_ColourMapOfNumber(&cl, u.colour_map);
    if (u.skin != e->skin) {
        e->skin = u.skin;
        if (is_player)
            R_TranslateSkin(number - 1);
    }
    e->effects = u.effects;

    for (int i = 0; i < 3; i++) {
        e->message_origins[1][i] = e->message_origins[0][i];
        e->message_angles[1][i] = e->message_angles[0][i];
        e->message_origins[0][i] = u.origin[i];
        e->message_angles[0][i] = u.angles[i];
    }

    e->alpha = u.alpha;
    e->scale = u.scale;
    if (u.has_glow_size && u.glow_size == ENT_GLOW_EFFECT_CODE) {
        // No light: the red field carries the effect code, the light's red stays as it was.
        e->glow_size = 0;
        if (u.has_glow_red)
            e->effect_code = R_ClampToInt(u.glow_red);
    } else {
        e->glow_size = u.glow_size;
        e->glow_colour[0] = u.glow_red;
    }
    e->glow_colour[1] = u.glow_green;
    e->glow_colour[2] = u.glow_blue;
    e->frame |= u.frame_high >= 0 ? u.frame_high << 8 : e->baseline.frame & 0xFF00;

    if (bits & ENT_NO_LERP)
        e->force_link = 1;
    if (is_new) {
        for (int i = 0; i < 3; i++) {
            e->message_origins[1][i] = e->origin[i] = e->message_origins[0][i];
            e->message_angles[1][i] = e->angles[i] = e->message_angles[0][i];
        }
        e->force_link = 1;
    }
}

void CL_ReadBaseline(ClientEntity* entity)
{
    EntityBaseline base = {};
    base.model_index = (uint16_t)MSG_GetByte();
    base.frame = (uint16_t)MSG_GetByte();
    base.colormap = (int8_t)MSG_GetByte();
    base.skin = (int8_t)MSG_GetByte();
    for (int i = 0; i < 3; i++) {
        base.origin[i] = MSG_GetCoord();
        base.angles[i] = MSG_GetAngle();
    }
    CL_CheckRead();
    entity->baseline = base;
    entity->alpha = 1;
    entity->scale = 1;
}

// ---------------------------------------------------------------------------------------
// Client data

// Stores a stat and calls the status hook when it changed.
static int CL_SetStat(int stat, int value)
{
    if (cl.stats[stat] == value)
        return 0;
    cl.stats[stat] = value;
    CL_StatChanged(stat);
    return 1;
}

void CL_ReadClientData(int bits)
{
    int values[CDF_COUNT] = {};  // the fields as the wire holds them; 0 for those left out
    for (int slot = 0; slot < CDF_COUNT; slot++) {
        const ProtoField& field = client_data_fields[slot];
        if (field.bit && !(bits & field.bit))
            continue;
        switch (field.code) {
        case 'c': values[slot] = MSG_GetChar(); break;
        case 'b': values[slot] = MSG_GetByte(); break;
        case 's': values[slot] = MSG_GetShort(); break;
        default: values[slot] = MSG_GetLong(); break;
        }
    }
    CL_CheckRead();

    cl.view_height = bits & CD_VIEW_HEIGHT ? (float)values[CDF_VIEW_HEIGHT] : CLIENT_DATA_DEFAULT_VIEW_HEIGHT;
    cl.ideal_pitch = (float)values[CDF_IDEAL_PITCH];

    const int punch_slots[3] = {CDF_PUNCH_PITCH, CDF_PUNCH_YAW, CDF_PUNCH_ROLL};
    const int velocity_slots[3] = {CDF_VELOCITY_X, CDF_VELOCITY_Y, CDF_VELOCITY_Z};
    for (int i = 0; i < 3; i++) {
        cl.message_velocity[1][i] = cl.message_velocity[0][i];
        cl.punch_angle[i] = (float)values[punch_slots[i]];
        cl.message_velocity[0][i] = (float)(values[velocity_slots[i]] * CLIENT_DATA_VELOCITY_SCALE);
    }

    const int items = values[CDF_ITEMS];
    if (items != cl.items) {
        for (int b = 0; b < CL_ITEM_BITS; b++)
            if (((uint32_t)items & (1u << b)) && !((uint32_t)cl.items & (1u << b)))
                cl.item_get_time[b] = (float)cl.time;
        cl.items = items;
    }
    cl.on_ground = (bits & CD_ON_GROUND) != 0;
    cl.in_water = (bits & CD_IN_WATER) != 0;

    if (bits & CD_WEAPON_FRAME) {
        cl.stats[STAT_WEAPON_FRAME] = values[CDF_WEAPON_FRAME];
        CL_StatChanged(STAT_WEAPON_FRAME);
    } else {
        cl.stats[STAT_WEAPON_FRAME] = 0;
    }
    CL_SetStat(STAT_ARMOUR, values[CDF_ARMOUR]);
    if (CL_SetStat(STAT_WEAPON_MODEL, values[CDF_WEAPON_MODEL]) && cl_autoswitch.value && last_weapon_impulse)
        Cmd_ExecuteLine(COM_TempFormat("impulse %i\n", last_weapon_impulse), 1);
    if (CL_SetStat(STAT_HEALTH, values[CDF_HEALTH]))
        CL_HealthChanged(values[CDF_HEALTH]);
    CL_SetStat(STAT_AMMO, values[CDF_AMMO]);
    CL_SetStat(STAT_SHELLS, values[CDF_AMMO1]);
    CL_SetStat(STAT_NAILS, values[CDF_AMMO2]);
    CL_SetStat(STAT_ROCKETS, values[CDF_AMMO3]);
    CL_SetStat(STAT_CELLS, values[CDF_AMMO4]);

    // A mission pack's weapon byte is the number of the weapon's bit; numbers past the word
    // (the "no weapon" value among them) give no weapon.
    int weapon = values[CDF_ACTIVE_WEAPON];
    if (com_talvo_pack || com_merrasin_pack)
        weapon = weapon >= 0 && weapon < 32 ? (int)(1u << weapon) : 0;
    CL_SetStat(STAT_ACTIVE_WEAPON, weapon);
}

void CL_StatChanged(int stat)
{
    if (!cl_stat_hook_looked_up) {
        cl_stat_hook_looked_up = 1;
        cl_stat_hook = PR_FindProgsetFunction("StatUpdate", &progset_clhud);
    }
    if (cl_stat_hook)
        PR_CallProgsetFunctionParm(cl_stat_hook, &progset_clhud, (float)stat);
}

// ---------------------------------------------------------------------------------------
// Static entities and sounds

// Steps shared by both static-entity messages: the next static entity, read and set from its
// baseline. A model index past the level's models gives an entity without a model.
static ClientEntity* CL_NewStaticEntity()
{
    if (cl.static_count >= CL_MAX_STATIC_ENTITIES)
        Host_Error("Too many static entities");
    ClientEntity* e = &cl_static_entities[cl.static_count];
    // Nothing of an earlier level's entity in this slot stays.
    memset(e, 0, sizeof *e);
    CL_ReadBaseline(e);
    cl.static_count++;

    e->model = cl.model_precache[e->baseline.model_index];
    e->frame = e->baseline.frame;
    e->skin = e->baseline.skin;
    e->effects = e->baseline.effects;
    e->colormap = host_colour_map;
    for (int i = 0; i < 3; i++) {
        e->origin[i] = e->baseline.origin[i];
        e->angles[i] = e->baseline.angles[i];
    }
    return e;
}

void CL_ReadStaticEntity()
{
    ClientEntity* e = CL_NewStaticEntity();
    if (!e->model)
        return;
    if (!strcmp(e->model->name, "progs/fx_infocam.mdl"))
        Chase_AddCameraPoint(e->origin, e->angles);
    if (e->model->effect == 24)
        e->angles[1] = (float)(Sys_Random() % 100);
    R_LinkEntityEfrags(e);
}

void CL_ReadStaticEntityAlpha()
{
    ClientEntity* e = CL_NewStaticEntity();
    const int alpha = CL_ReadByte();
    e->alpha = alpha ? (float)alpha / 255.0f : 1.0f;
    e->effects2 = 0;
    e->effect_code = 0;
    if (e->model)
        R_LinkEntityEfrags(e);
}

void CL_ReadStaticSound()
{
    float origin[3];
    for (float& v : origin)
        v = MSG_GetCoord();
    const int sound = MSG_GetByte();
    const int volume = MSG_GetByte();
    const int attenuation = CL_ReadByte();
    S_AddStaticSound(cl.sound_precache[sound], origin, volume, attenuation);
}

void CL_ParseStartSoundPacket(int compact)
{
    int entity = 0, channel = 0, volume = SOUND_DEFAULT_VOLUME;
    float attenuation = SOUND_DEFAULT_ATTENUATION;
    if (!compact) {
        const int mask = MSG_GetByte();
        if (mask & SOUND_HAS_VOLUME)
            volume = MSG_GetByte();
        if (mask & SOUND_HAS_ATTENUATION)
            attenuation = MSG_GetByte() / SOUND_ATTENUATION_SCALE;
        const int word = CL_ReadShort();
        entity = word >> 3;
        channel = word & 7;
        if (entity < 0 || entity >= PROTO_MAX_EDICTS)
            Host_Error("CL_ParseStartSoundPacket: ent = %i", entity);
    }
    const int sound = MSG_GetByte();
    float origin[3];
    for (float& v : origin)
        v = MSG_GetCoord();
    CL_CheckRead();
    S_PlaySoundAt(entity, channel, cl.sound_precache[sound], origin, volume / 255.0f, attenuation);
}

// ---------------------------------------------------------------------------------------
// The scoreboard

// A player slot of a scoreboard message; out of range it is the Host_Error given.
static ScoreboardEntry* CL_ScoreSlot(int slot, const char* error)
{
    if (slot < 0 || slot >= cl.maxclients || !cl.scores)
        Host_Error("%s", error);
    return &cl.scores[slot];
}

void CL_NewTranslation(int slot)
{
    if (slot < 0 || slot >= cl.maxclients || !cl.scores)
        Sys_FatalError("CL_NewTranslation: slot > cl.maxclients");
    ScoreboardEntry* entry = &cl.scores[slot];
    memcpy(entry->translation, host_colour_map, sizeof entry->translation);
    R_TranslateSkin(slot);

    const int top = entry->colours & 0xF0;
    const int bottom = (entry->colours & 0x0F) << 4;
    for (int r = 0; r < 64; r++) {
        uint8_t* row = entry->translation[r];
        const uint8_t* source = host_colour_map + r * 256;
        for (int j = 0; j < 16; j++) {
            row[16 + j] = source[top < 128 ? top + j : top + 15 - j];
            row[96 + j] = source[bottom < 128 ? bottom + j : bottom + 15 - j];
        }
    }
}

// ---------------------------------------------------------------------------------------
// The dispatcher

// A light style from the message's pattern: 63 characters kept.
static void CL_SetLightStyle(int style, const char* pattern)
{
    if (style < 0 || style >= CL_MAX_LIGHTSTYLES)
        Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
    ClientLightStyle* s = &cl_lightstyles[style];
    snprintf(s->pattern, sizeof s->pattern, "%s", pattern);
    s->length = (int)strlen(s->pattern);
}

// The intermission, finale and cut scene: the game stands still and the screen shows it.
static void CL_BeginIntermission(int kind)
{
    cl.intermission = kind;
    cl.completed_time = CL_WholeSeconds(cl.time);
    vid_state.recalculate_view = 1;
}

// A demo's clock follows its message times: a time that is not finite, or so far from the
// client's clock that a frame's time added to it changes nothing (a double at 1e15 moves in
// steps of 0.125 s), would hold playback on one frame for ever. A demo plays the times of a
// server's level, which a float carries to a frame's precision only below 2^20 s (12 days):
// a time more than 1e6 s away from the clock is no playing time.
constexpr double CL_DEMO_TIME_JUMP = 1e6;
static bool CL_IsPlayingTime(float time)
{
    return std::isfinite(time) && std::fabs((double)time - cl.time) <= CL_DEMO_TIME_JUMP;
}

// One message of the number; the number byte has been read.
static void CL_ParseMessage(int number)
{
    switch (number) {
    case svc_nop:
        if (client_session.signon < SIGNON_INGAME)
            Con_Message("<-- server to client keepalive\n");
        break;

    case svc_disconnect:
        Host_EndGame("Server disconnected\n");

    case svc_updatestat: {
        const int stat = MSG_GetByte();
        const int value = MSG_GetLong();
        CL_CheckRead();
        if (stat >= 0 && stat < CL_MAX_STATS) {
            cl.stats[stat] = value;
            CL_StatChanged(stat);
        }
        break;
    }

    case svc_version: {
        const int level = MSG_GetLong();
        CL_CheckRead();
        if (level == PROTOCOL_STANDARD) {
            Con_Message("--> Standard Server proto\n");
            cl.protocol = PROTOCOL_STANDARD;
        } else if (level == PROTOCOL_UPGRADED) {
            cl.protocol = PROTOCOL_UPGRADED;
            Con_Message("--> Server upgrade proto %d\n", level);
        }
        break;
    }

    case svc_setview: {
        const int entity = CL_ReadShort();
        if (entity < 0 || entity >= PROTO_MAX_EDICTS)
            Host_Error("svc_setview >= MAX_EDICTS\n");
        cl.view_entity = entity;
        if (!cl.first_view_entity)
            cl.first_view_entity = entity;
        break;
    }

    case svc_sound:
        CL_ParseStartSoundPacket(0);
        break;

    case svc_time: {
        const float time = MSG_GetFloat();
        CL_CheckRead();
        if (client_session.playing_back && !CL_IsPlayingTime(time)) {
            Con_Message("CL_ParseServerMessage: the demo's message time %g is no playing time; the demo is damaged\n",
                        (double)time);
            CL_EndDemoPlayback();
            break;
        }
        cl.message_times[1] = cl.message_times[0];
        cl.message_times[0] = time;
        break;
    }

    case svc_print: {
        const char* text = CL_ReadString();
        Con_Message("%s", text);
        if (cl_triggers.value)
            CL_CheckMessageTriggers(text);
        break;
    }

    case svc_stufftext: {
        // The server runs commands in the client's console by design; the game paths they
        // reach are checked where they are used.
        const char* text = CL_ReadString();
        Cbuf_AddText(text);
        break;
    }

    case svc_setangle: {
        float angles[3];
        for (float& a : angles)
            a = MSG_GetAngle();
        CL_CheckRead();
        for (int i = 0; i < 3; i++)
            cl.view_angles[i] = angles[i];
        break;
    }

    case svc_serverinfo:
        CL_ReadServerInfo();
        vid_state.recalculate_view = 1;
        break;

    case svc_lightstyle: {
        const int style = MSG_GetByte();
        const char* pattern = CL_ReadString();
        CL_SetLightStyle(style, pattern);
        break;
    }

    case svc_updatename: {
        const int slot = MSG_GetByte();
        const char* name = CL_ReadString();
        ScoreboardEntry* entry = CL_ScoreSlot(slot, "CL_ParseServerMessage: svc_updatename > cl.maxclients");
        snprintf(entry->name, sizeof entry->name, "%s", name);
        break;
    }

    case svc_updatefrags: {
        const int slot = MSG_GetByte();
        const int frags = CL_ReadShort();
        CL_ScoreSlot(slot, "CL_ParseServerMessage: svc_updatefrags > cl.maxclients")->frags = frags;
        break;
    }

    case svc_clientdata: {
        const int bits = CL_ReadShort();
        CL_ReadClientData(bits);
        break;
    }

    case svc_stopsound: {
        const int word = CL_ReadShort();
        S_StopEntitySound(word >> 3, word & 7);
        break;
    }

    case svc_updatecolors: {
        const int slot = MSG_GetByte();
        const int colours = CL_ReadByte();
        CL_ScoreSlot(slot, "CL_ParseServerMessage: svc_updatecolors > cl.maxclients")->colours = colours;
        CL_NewTranslation(slot);
        break;
    }

    case svc_particle:
        CL_ReadParticleMessage();
        break;

    case svc_damage:
        V_ReadDamage();
        break;

    case svc_spawnstatic:
        CL_ReadStaticEntity();
        break;

    case svc_spawnbaseline: {
        const int entity = CL_ReadShort();
        CL_ReadBaseline(CL_EntityNum(entity));
        break;
    }

    case svc_temp_entity:
        CL_ParseTEnt();
        break;

    case svc_setpause: {
        const int paused = CL_ReadByte();
        cl.paused = paused;
        break;
    }

    case svc_signonnum: {
        const int stage = CL_ReadByte();
        if (stage <= client_session.signon)
            Host_Error("Received signon %i when at %i", stage, client_session.signon);
        client_session.signon = stage;
        CL_SignonReply();
        if (stage == SIGNON_INGAME) {
            memset(message_counts, 0, sizeof message_counts);
            memset(message_bytes, 0, sizeof message_bytes);
        }
        break;
    }

    case svc_centerprint: {
        const char* text = CL_ReadString();
        SCR_CenterPrint(text);
        break;
    }

    case svc_killedmonster:
        cl.stats[STAT_MONSTERS] += dem_rewind.value && client_session.playing_back ? -1 : 1;
        break;

    case svc_foundsecret:
        cl.stats[STAT_SECRETS] += dem_rewind.value && client_session.playing_back ? -1 : 1;
        break;

    case svc_spawnstaticsound:
        CL_ReadStaticSound();
        break;

    case svc_intermission:
        CL_BeginIntermission(1);
        CL_RunTrigger("f_mapend");
        break;

    case svc_finale:
    case svc_cutscene: {
        const char* text = CL_ReadString();
        CL_BeginIntermission(number == svc_finale ? 2 : 3);
        SCR_CenterPrint(text);
        break;
    }

    case svc_cdtrack: {
        const int track = MSG_GetByte();
        const int loop = CL_ReadByte();
        cl.cd_track = track;
        cl.loop_track = loop;
        if ((client_session.recording || client_session.playing_back) && client_session.forced_cd_track != -1)
            CDAudio_PlayTrack(client_session.forced_cd_track, 1);
        else
            CDAudio_PlayTrack(cl.cd_track, 1);
        break;
    }

    case svc_sellscreen:
        Cmd_ExecuteLine("help", 1);
        break;

    case svc_showlmp:
        CL_ShowLmp(0);
        break;

    case svc_showlmp_anchored:
    case svc_showlmp_ex: {
        const int placement = CL_ReadByte();
        if (number == svc_showlmp_anchored)
            CL_ShowLmp(placement);
        else
            CL_ShowLmpEx(placement);
        break;
    }

    case svc_hidelmp:
        CL_HideLmp();
        break;

    case svc_skybox: {
        const char* name = CL_ReadString();
        R_SetSkyBox(name);
        break;
    }

    case svc_changefov: {
        const int value = CL_ReadByte();
        fov.value = (float)value;  // the text config.cfg saves stays
        break;
    }

    case svc_rexec: {
        char line[PROTO_STRING_LIMIT + 1];
        snprintf(line, sizeof line, "%s", MSG_GetString());
        CL_CheckRead();
        Cmd_ExecuteLine(line, 1);
        break;
    }

    case svc_movelmp:
        CL_MoveLmp();
        break;

    case svc_updatelmp:
        CL_UpdateLmp();
        break;

    case svc_spawnstatic_alpha:
        CL_ReadStaticEntityAlpha();
        break;

    case svc_sound_compact:
        CL_ParseStartSoundPacket(1);
        break;

    case svc_lightstyle_classic: {
        const int style = CL_ReadByte();
        if (style < 0 || style >= CL_MAX_LIGHTSTYLES)
            Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
        if (style < 12)
            CL_SetLightStyle(style, cl_classic_light_styles[style]);
        break;
    }

    default:
        Con_Message("CL_ParseServerMessage: Illegible server message\n");
        Con_Message("message: %i\n", number);
        break;
    }
}

void CL_ParseServerMessage()
{
    if (cl_shownet.value == 1)
        Con_Message("%i ", NetReceiveBuffer.cursize);
    else if (cl_shownet.value == 2)
        Con_Message("------------------\n");

    cl.on_ground = 0;
    MSG_StartReading();
    const int playing_back = client_session.playing_back;
    for (;;) {
        if (msg_bad_read)
            CL_BadMessage();
        const int number = MSG_GetByte();
        if (number == -1)
            return;
        if (number & ENT_UPDATE_MARK) {
            CL_ParseModel(number & 0x7F);
            continue;
        }
        const int start = msg_read_pos - 1;
        message_counts[number]++;
        CL_ParseMessage(number);
        message_bytes[number] += msg_read_pos - start;
        // The rest of a block belongs to a demo that no longer plays.
        if (playing_back && !client_session.playing_back)
            return;
    }
}

// ---------------------------------------------------------------------------------------
// The world entity's keys

// The fog colour from a key's numbers.
static void CL_SetFogColour(const char* red, float r, const char* green, float g, const char* blue, float b)
{
    Cvar_Set(red, COM_TempFormat("%f", r));
    Cvar_Set(blue, COM_TempFormat("%f", b));
    Cvar_Set(green, COM_TempFormat("%f", g));
}

// The texture WAD files of a map's "wad" key: each entry's file name in the theme folder.
static void CL_LoadMapWads(const char* list)
{
    char entry[MAX_GAME_PATH + 1];
    while (*list) {
        const char* end = strchr(list, ';');
        const size_t length = end ? (size_t)(end - list) : strlen(list);
        snprintf(entry, sizeof entry, "%.*s", (int)(length < sizeof entry ? length : sizeof entry - 1), list);
        list += length + (end ? 1 : 0);

        const char* file = entry;
        for (const char* p = entry; *p; p++)
            if (*p == '\\' || *p == '/' || *p == ':')
                file = p + 1;
        if (!*file)
            continue;
        // The theme folder comes from a cvar a server may set; the file system refuses a
        // path that leaves the game tree.
        const char* path = COM_TempFormat("%s/%s", gl_themefolder.string, file);
        Con_Message(" *Loading wad data '%s'  \n", path);
        W_LoadTextureWadFile(path, 0);
    }
}

void CL_ParseWorldspawnKeys(const char* text)
{
    sky_box_name[0] = 0;
    if (!text || text[0] != '{')
        return;
    text++;

    char key[sizeof com_parsed_token];
    for (;;) {
        text = COM_ParseToken(text);
        if (!text || com_parsed_token[0] == '}')
            return;
        snprintf(key, sizeof key, "%s", com_parsed_token);
        for (size_t n = strlen(key); n > 0 && key[n - 1] == ' ';)
            key[--n] = 0;
        text = COM_ParseToken(text);
        if (!text)
            return;
        const char* value = com_parsed_token;

        if (!strcmp(key, "sky") || !strcmp(key, "skyname") || !strcmp(key, "_skybox") || !strcmp(key, "klsky")) {
            R_SetSkyBox(value);
        } else if (!strcmp(key, "fog")) {
            float density = 0, r = 0, g = 0, b = 0;
            sscanf(value, "%f %f %f %f", &density, &r, &g, &b);
            CL_SetFogColour("gl_fogred", r, "gl_foggreen", g, "gl_fogblue", b);
        } else if (!strcmp(key, "_fog_color")) {
            float r = 0, g = 0, b = 0;
            sscanf(value, "%f %f %f", &r, &g, &b);
            CL_SetFogColour("gl_fogred", r / 100, "gl_foggreen", g / 100, "gl_fogblue", b / 100);
        } else if (!strcmp(key, "_fog_end")) {
            Cvar_Set("gl_fogend", COM_TempFormat("%f", COM_Atof(value)));
        } else if (!strcmp(key, "_fog_start")) {
            Cvar_Set("gl_fogstart", COM_TempFormat("%f", COM_Atof(value)));
        } else if (!strcmp(key, "fog_red")) {
            Cvar_Set("gl_fogred", COM_TempFormat("%f", COM_Atof(value)));
        } else if (!strcmp(key, "fog_green")) {
            Cvar_Set("gl_foggreen", COM_TempFormat("%f", COM_Atof(value)));
        } else if (!strcmp(key, "fog_blue")) {
            Cvar_Set("gl_fogblue", COM_TempFormat("%f", COM_Atof(value)));
        } else if (!strcmp(key, "wad")) {
            char list[sizeof com_parsed_token];
            snprintf(list, sizeof list, "%s", value);
            CL_LoadMapWads(list);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Message statistics

// The name the statistics print for a message number: the numbers 0 .. 39 by their own names,
// then the four later names the listing knows; "(null)" past them.
static const char* CL_StatisticsName(int number)
{
    static const int later[4] = {svc_movelmp, svc_updatelmp, svc_spawnstatic, svc_lightstyle_classic};
    if (number >= 0 && number < 40)
        return svc_names[number];
    if (number >= 40 && number < 44)
        return svc_names[later[number - 40]];
    return "(null)";
}

void CL_Messages_f()
{
    for (int i = 0; i <= 45; i++) {
        if (message_counts[i])
            Con_Message("%d:%s: %d msgs: %0.2fk\n", i, CL_StatisticsName(i), message_counts[i],
                        message_bytes[i] / 1024.0);
    }
}
