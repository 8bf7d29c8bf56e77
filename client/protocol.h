// The game protocol between server and client: message numbers and names, the protocol
// levels and the sign-on sequence, the layouts of the fixed messages, the bits and field
// order of the entity update and the client data, and the temporary-entity payloads. The
// server's writers, the client's parser and the tests' decoder all read these definitions,
// so the two sides cannot drift apart.
//
// Field codes of a layout (all little-endian):
//   b byte, c char (signed byte), s short, l long, f float,
//   C coord (value x 8 truncated, as a short), A angle (256ths of a turn, one byte),
//   S text ended by a zero byte, L a run of texts ended by an empty one.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Protocol levels: every server announces the standard level; a client that asks for the
// upgrade is moved to the upgraded one, at which it sends its moves with float angles and the
// server may send the compact sound.
enum {
    PROTOCOL_STANDARD = 15,
    PROTOCOL_UPGRADED = 16,
};

// Limits both sides keep.
enum {
    PROTO_MAX_EDICTS = 2048,      // entity numbers below this
    PROTO_MAX_MODELS = 256,       // model and sound names per level, index 0 unused
    PROTO_MAX_SOUNDS = 256,
    PROTO_MAX_LIGHTSTYLES = 255,  // style indexes 0 .. 254
    PROTO_MAX_CLIENTS = 16,
    PROTO_MAX_STATS = 255,        // stat indexes 0 .. 254
    PROTO_MAX_DATAGRAM = 8000,    // an unreliable frame datagram
    PROTO_STRING_LIMIT = 2047,    // characters a reader keeps of a text
};

// ---------------------------------------------------------------------------------------
// Server-to-client messages: the first byte of each. A first byte of 128 or above is an
// entity update instead; 0, 21, 40 and 48 .. 127 are not used.
enum ServerMessage {
    svc_bad = 0,
    svc_nop = 1,
    svc_disconnect = 2,
    svc_updatestat = 3,
    svc_version = 4,
    svc_setview = 5,
    svc_sound = 6,
    svc_time = 7,
    svc_print = 8,
    svc_stufftext = 9,           // console text the client runs
    svc_setangle = 10,
    svc_serverinfo = 11,
    svc_lightstyle = 12,
    svc_updatename = 13,
    svc_updatefrags = 14,
    svc_clientdata = 15,
    svc_stopsound = 16,
    svc_updatecolors = 17,
    svc_particle = 18,
    svc_damage = 19,
    svc_spawnstatic = 20,
    svc_spawnbinary = 21,        // obsolete, not used
    svc_spawnbaseline = 22,
    svc_temp_entity = 23,
    svc_setpause = 24,
    svc_signonnum = 25,
    svc_centerprint = 26,
    svc_killedmonster = 27,
    svc_foundsecret = 28,
    svc_spawnstaticsound = 29,
    svc_intermission = 30,
    svc_finale = 31,
    svc_cdtrack = 32,
    svc_sellscreen = 33,         // the client runs its help command
    svc_cutscene = 34,
    svc_showlmp = 35,
    svc_hidelmp = 36,
    svc_skybox = 37,
    svc_changefov = 38,
    svc_rexec = 39,              // a command line the client runs at once
    svc_showlmp_anchored = 41,
    svc_showlmp_ex = 42,
    svc_movelmp = 43,
    svc_updatelmp = 44,
    svc_spawnstatic_alpha = 45,
    svc_sound_compact = 46,      // upgraded level only
    svc_lightstyle_classic = 47, // the built-in pattern of that style index
    SVC_MESSAGE_COUNT = 48,
};

// The name of every message number, by number (what the client's message statistics print).
inline constexpr const char* svc_names[SVC_MESSAGE_COUNT] = {
    "svc_bad",
    "svc_nop",
    "svc_disconnect",
    "svc_updatestat",
    "svc_version",
    "svc_setview",
    "svc_sound",
    "svc_time",
    "svc_print",
    "svc_stufftext",
    "svc_setangle",
    "svc_serverinfo",
    "svc_lightstyle",
    "svc_updatename",
    "svc_updatefrags",
    "svc_clientdata",
    "svc_stopsound",
    "svc_updatecolors",
    "svc_particle",
    "svc_damage",
    "svc_spawnstatic",
    "OBSOLETE svc_spawnbinary",
    "svc_spawnbaseline",
    "svc_temp_entity",
    "svc_setpause",
    "svc_signonnum",
    "svc_centerprint",
    "svc_killedmonster",
    "svc_foundsecret",
    "svc_spawnstaticsound",
    "svc_intermission",
    "svc_finale",
    "svc_cdtrack",
    "svc_sellscreen",
    "svc_cutscene",
    "svc_showlmp",
    "svc_hidelmp",
    "svc_skybox",
    "svc_changefov",
    "svc_rexec",
    "(unused 40)",
    "svc_showlmp_anchored",
    "svc_showlmp_ex",
    "svc_movelmp",
    "svc_updatelmp",
    "svc_spawnstatic_alpha",
    "svc_sound_compact",
    "svc_lightstyle_classic",
};

// The layout of the static entity and baseline records: model, frame, colour map, skin, then
// per axis the origin coordinate and the angle (x with pitch, y with yaw, z with roll).
#define PROTO_STATIC_ENTITY_LAYOUT "bbbbCACACA"

// Layouts of the messages after their number byte. Null: a number not in use. The three
// messages whose fields depend on bits they carry (sound, client data, temporary entity)
// have PROTO_VARIABLE_LAYOUT and are read by their own rules below.
#define PROTO_VARIABLE_LAYOUT "*"
inline constexpr const char* svc_layouts[SVC_MESSAGE_COUNT] = {
    nullptr,                        // 0
    "",                             // svc_nop
    "",                             // svc_disconnect
    "bl",                           // svc_updatestat: stat index, value
    "l",                            // svc_version: protocol level
    "s",                            // svc_setview: entity
    PROTO_VARIABLE_LAYOUT,          // svc_sound
    "f",                            // svc_time: server time
    "S",                            // svc_print
    "S",                            // svc_stufftext
    "AAA",                          // svc_setangle: pitch, yaw, roll
    "lbbSLL",                       // svc_serverinfo: level, slots, game type, title, models, sounds
    "bS",                           // svc_lightstyle: style, pattern
    "bS",                           // svc_updatename: slot, name
    "bs",                           // svc_updatefrags: slot, frags
    PROTO_VARIABLE_LAYOUT,          // svc_clientdata
    "s",                            // svc_stopsound: entity x 8 + channel
    "bb",                           // svc_updatecolors: slot, top x 16 + bottom
    "CCCcccbb",                     // svc_particle: origin, direction x 16, count, colour
    "bbCCC",                        // svc_damage: armour, health, source
    PROTO_STATIC_ENTITY_LAYOUT,     // svc_spawnstatic
    nullptr,                        // 21
    "s" PROTO_STATIC_ENTITY_LAYOUT, // svc_spawnbaseline: entity, then the record
    PROTO_VARIABLE_LAYOUT,          // svc_temp_entity
    "b",                            // svc_setpause
    "b",                            // svc_signonnum: stage
    "S",                            // svc_centerprint
    "",                             // svc_killedmonster
    "",                             // svc_foundsecret
    "CCCbbb",                       // svc_spawnstaticsound: origin, sound, volume x 255, attenuation x 64
    "",                             // svc_intermission
    "S",                            // svc_finale
    "bb",                           // svc_cdtrack: track, loop track
    "",                             // svc_sellscreen
    "S",                            // svc_cutscene
    "SSss",                         // svc_showlmp: tag, picture, x, y
    "S",                            // svc_hidelmp: tag
    "S",                            // svc_skybox: sky name
    "b",                            // svc_changefov
    "S",                            // svc_rexec
    nullptr,                        // 40
    "bSSss",                        // svc_showlmp_anchored: anchor 0 .. 8, then as svc_showlmp
    "bSSssbsss",                    // svc_showlmp_ex: anchor, tag, picture, x, y, draw type, count, x step, y step
    "Sbss",                         // svc_movelmp: tag, anchor, x, y
    "SS",                           // svc_updatelmp: tag, picture
    PROTO_STATIC_ENTITY_LAYOUT "b", // svc_spawnstatic_alpha: the record, alpha x 255
    "bCCC",                         // svc_sound_compact: sound, origin
    "b",                            // svc_lightstyle_classic: style
};

// Bytes of a message of a fixed layout: its number and the fields (no texts among them).
constexpr int SvcFixedSize(int number)
{
    int size = 1;
    for (const char* c = svc_layouts[number]; *c; c++)
        size += *c == 's' || *c == 'C' ? 2 : *c == 'l' || *c == 'f' ? 4 : 1;
    return size;
}

// ---------------------------------------------------------------------------------------
// Sounds (svc_sound): a field mask byte, the optional volume and attenuation bytes, the
// entity x 8 + channel as a short, the sound index byte and the origin. The compact sound
// (svc_sound_compact) stands for entity 0, channel 0 with both defaults.
enum {
    SOUND_HAS_VOLUME = 0x1,       // a volume byte follows; absent means 255
    SOUND_HAS_ATTENUATION = 0x2,  // an attenuation x 64 byte follows; absent means 1.0
    SOUND_DEFAULT_VOLUME = 255,
    SOUND_CHANNELS = 8,           // channel 0 .. 7 in the low 3 bits of the entity word
};
inline constexpr float SOUND_DEFAULT_ATTENUATION = 1.0f;
inline constexpr float SOUND_MAX_ATTENUATION = 4.0f;
inline constexpr float SOUND_ATTENUATION_SCALE = 64.0f;

// ---------------------------------------------------------------------------------------
// Entity updates. The first byte is the low byte of the update bits with 0x80 set; the
// chaining bits ask for the next byte of bits. Then the entity number (a short with
// ENT_LONG_NUMBER, else a byte), then the fields whose bits are set, in the order of
// entity_update_fields. A field left out takes the baseline's value on the client (alpha and
// scale 1, glow 0).
enum EntityUpdateBit : uint32_t {
    ENT_MORE_BITS = 0x1,          // bits 8 .. 15 follow
    ENT_ORIGIN_X = 0x2,
    ENT_ORIGIN_Y = 0x4,
    ENT_ORIGIN_Z = 0x8,
    ENT_YAW = 0x10,
    ENT_NO_LERP = 0x20,           // the entity moves in steps: no interpolation
    ENT_FRAME = 0x40,             // low 8 bits of the frame
    ENT_UPDATE_MARK = 0x80,       // marks the first byte as an entity update
    ENT_PITCH = 0x100,
    ENT_ROLL = 0x200,
    ENT_MODEL = 0x400,
    ENT_COLOUR_MAP = 0x800,
    ENT_SKIN = 0x1000,
    ENT_EFFECTS = 0x2000,
    ENT_LONG_NUMBER = 0x4000,     // the entity number is a short
    ENT_EXTEND1 = 0x8000,         // bits 16 .. 23 follow
    ENT_SCALE = 0x10000,
    ENT_ALPHA = 0x20000,
    ENT_GLOW_SIZE = 0x40000,      // -1: no glow, the glow-red float carries an effect code
    ENT_GLOW_RED = 0x80000,
    ENT_GLOW_GREEN = 0x100000,
    ENT_GLOW_BLUE = 0x200000,
    ENT_FRAME_HIGH = 0x400000,    // bits 8 .. 15 of the frame
    ENT_EXTEND2 = 0x800000,       // bits 24 .. 31 follow (no defined bit needs them)
};
inline constexpr uint32_t ENT_GLOW_BITS = ENT_GLOW_SIZE | ENT_GLOW_RED | ENT_GLOW_GREEN | ENT_GLOW_BLUE;
// A glow size that means "no glow, an effect code instead".
inline constexpr float ENT_GLOW_EFFECT_CODE = -1.0f;

// The update bits with their chaining bits set: every byte of bits that carries a set bit
// is announced by the byte before it.
constexpr uint32_t EntityUpdateChainBits(uint32_t bits)
{
    if (bits >= 0x100)
        bits |= ENT_MORE_BITS;
    if (bits >= 0x10000)
        bits |= ENT_EXTEND1;
    if (bits >= 0x1000000)
        bits |= ENT_EXTEND2;
    return bits;
}

// The fields of an entity update in wire order.
enum EntityUpdateSlot {
    EUF_MODEL,
    EUF_FRAME,
    EUF_COLOUR_MAP,
    EUF_SKIN,
    EUF_EFFECTS,
    EUF_ORIGIN_X,
    EUF_PITCH,
    EUF_ORIGIN_Y,
    EUF_YAW,
    EUF_ORIGIN_Z,
    EUF_ROLL,
    EUF_ALPHA,
    EUF_SCALE,
    EUF_GLOW_SIZE,
    EUF_GLOW_RED,
    EUF_GLOW_GREEN,
    EUF_GLOW_BLUE,
    EUF_FRAME_HIGH,
    EUF_COUNT,
};
struct ProtoField {
    uint32_t bit;  // 0: always present
    char code;     // field code of the layouts above
};
inline constexpr ProtoField entity_update_fields[EUF_COUNT] = {
    {ENT_MODEL, 'b'},     {ENT_FRAME, 'b'},     {ENT_COLOUR_MAP, 'b'}, {ENT_SKIN, 'b'},
    {ENT_EFFECTS, 'b'},   {ENT_ORIGIN_X, 'C'},  {ENT_PITCH, 'A'},      {ENT_ORIGIN_Y, 'C'},
    {ENT_YAW, 'A'},       {ENT_ORIGIN_Z, 'C'},  {ENT_ROLL, 'A'},       {ENT_ALPHA, 'f'},
    {ENT_SCALE, 'f'},     {ENT_GLOW_SIZE, 'f'}, {ENT_GLOW_RED, 'f'},   {ENT_GLOW_GREEN, 'f'},
    {ENT_GLOW_BLUE, 'f'}, {ENT_FRAME_HIGH, 'b'},
};
// The longest update: four bytes of bits, a short number and every field.
enum { ENTITY_UPDATE_MAX_SIZE = 4 + 2 + 5 * 1 + 3 * 2 + 3 * 1 + 6 * 4 + 1 };

// ---------------------------------------------------------------------------------------
// Client data (svc_clientdata): a short of bits, then the fields in the order of
// client_data_fields; those of bit 0 are always present.
enum ClientDataBit : uint32_t {
    CD_VIEW_HEIGHT = 0x1,     // absent: 22
    CD_IDEAL_PITCH = 0x2,
    CD_PUNCH_PITCH = 0x4,     // view kick, component 0 .. 2: CD_PUNCH_PITCH << axis
    CD_PUNCH_YAW = 0x8,
    CD_PUNCH_ROLL = 0x10,
    CD_VELOCITY_X = 0x20,     // velocity / 16, component 0 .. 2: CD_VELOCITY_X << axis
    CD_VELOCITY_Y = 0x40,
    CD_VELOCITY_Z = 0x80,
    CD_ITEMS = 0x200,         // always set; the items long is always sent
    CD_ON_GROUND = 0x400,
    CD_IN_WATER = 0x800,
    CD_WEAPON_FRAME = 0x1000,
    CD_ARMOUR = 0x2000,
    CD_WEAPON_MODEL = 0x4000, // always set
};
enum ClientDataSlot {
    CDF_VIEW_HEIGHT,
    CDF_IDEAL_PITCH,
    CDF_PUNCH_PITCH,
    CDF_VELOCITY_X,
    CDF_PUNCH_YAW,
    CDF_VELOCITY_Y,
    CDF_PUNCH_ROLL,
    CDF_VELOCITY_Z,
    CDF_ITEMS,
    CDF_WEAPON_FRAME,
    CDF_ARMOUR,
    CDF_WEAPON_MODEL,
    CDF_HEALTH,
    CDF_AMMO,
    CDF_AMMO1,
    CDF_AMMO2,
    CDF_AMMO3,
    CDF_AMMO4,
    CDF_ACTIVE_WEAPON,
    CDF_COUNT,
};
inline constexpr ProtoField client_data_fields[CDF_COUNT] = {
    {CD_VIEW_HEIGHT, 'c'}, {CD_IDEAL_PITCH, 'c'}, {CD_PUNCH_PITCH, 'c'},  {CD_VELOCITY_X, 'c'},
    {CD_PUNCH_YAW, 'c'},   {CD_VELOCITY_Y, 'c'},  {CD_PUNCH_ROLL, 'c'},   {CD_VELOCITY_Z, 'c'},
    {0, 'l'},              {CD_WEAPON_FRAME, 'b'}, {CD_ARMOUR, 'b'},      {CD_WEAPON_MODEL, 'b'},
    {0, 's'},              {0, 'b'},              {0, 'b'},               {0, 'b'},
    {0, 'b'},              {0, 'b'},              {0, 'b'},
};
inline constexpr int CLIENT_DATA_DEFAULT_VIEW_HEIGHT = 22;
inline constexpr int CLIENT_DATA_VELOCITY_SCALE = 16;
// The items long carries the server flags in its top bits, or the second item word from this
// bit on when the game defines one.
inline constexpr int CLIENT_DATA_SERVER_FLAGS_SHIFT = 28;
inline constexpr int CLIENT_DATA_ITEMS2_SHIFT = 23;
// The active-weapon byte of a mission pack is the number of the weapon's lowest set bit; this
// value stands for a weapon word with no bit set, which the client turns back into 0.
inline constexpr int CLIENT_DATA_NO_WEAPON_BIT = 32;

// Stat indexes the engine gives meaning to; the others are passed to the status hook.
enum Stat {
    STAT_HEALTH = 0,
    STAT_WEAPON_MODEL = 2,
    STAT_AMMO = 3,
    STAT_ARMOUR = 4,
    STAT_WEAPON_FRAME = 5,
    STAT_SHELLS = 6,
    STAT_NAILS = 7,
    STAT_ROCKETS = 8,
    STAT_CELLS = 9,
    STAT_ACTIVE_WEAPON = 10,
    STAT_TOTAL_SECRETS = 11,
    STAT_TOTAL_MONSTERS = 12,
    STAT_SECRETS = 13,
    STAT_MONSTERS = 14,
};

// ---------------------------------------------------------------------------------------
// Temporary entities (svc_temp_entity): a type byte and the payload of the type. Types
// without a line are handed to the client's effects program.
struct TempEntityPayload {
    int type;
    const char* layout;
};
#define PROTO_POINT "CCC"
#define PROTO_BEAM "s" PROTO_POINT PROTO_POINT  // owner entity, start, end
inline constexpr TempEntityPayload temp_entity_payloads[] = {
    {0, PROTO_POINT},  {1, PROTO_POINT},  {2, PROTO_POINT},  {3, PROTO_POINT},
    {4, PROTO_POINT},  {5, PROTO_BEAM},   {6, PROTO_BEAM},   {7, PROTO_POINT},
    {8, PROTO_POINT},  {9, PROTO_BEAM},   {10, PROTO_POINT}, {11, PROTO_POINT},
    {12, PROTO_POINT "bb"},                        // colour start, colour length
    {13, PROTO_BEAM},                              // drawn with the beam model
    {14, PROTO_POINT PROTO_POINT "s"},             // box minimum, maximum, count
    {15, PROTO_POINT PROTO_POINT "s"},
    {16, PROTO_POINT},
    {17, PROTO_POINT PROTO_POINT PROTO_POINT},     // start, end, angles
    {18, PROTO_POINT PROTO_POINT PROTO_POINT "bbbbbb"},  // position, colour, velocity, count, texture, bounce, size, life, kind
    {19, PROTO_POINT}, {20, PROTO_POINT}, {21, PROTO_POINT}, {22, PROTO_POINT},
    {46, PROTO_POINT PROTO_POINT PROTO_POINT},     // position, start, end
    {47, PROTO_BEAM},
    {48, PROTO_BEAM "bS"},                         // flags, model name
    {49, "b" PROTO_POINT PROTO_POINT "bbbbb"},     // version, start, end, kind, lifetime mode, duration, parameter x 100, extra
    {50, PROTO_POINT}, {51, PROTO_POINT},
    {52, PROTO_POINT PROTO_POINT PROTO_POINT "bb"},  // position, velocity, colour, count, spread
};
// The only format version of the static-emitter payload (type 49).
inline constexpr int TEMP_ENTITY_EMITTER_VERSION = 1;
inline constexpr const char* TEMP_ENTITY_BEAM_MODEL = "progs/beam.mdl";    // type 13
inline constexpr const char* TEMP_ENTITY_STAR_MODEL = "progs/star2.mdl";   // type 47

// The payload layout of a type, null when the client's effects program reads it.
constexpr const char* TempEntityLayout(int type)
{
    for (const TempEntityPayload& p : temp_entity_payloads)
        if (p.type == type)
            return p.layout;
    return nullptr;
}

// The length in bytes of the server-to-client message at the start of the bytes, as the
// client's parser reads it (a number it finds illegible is one byte long); 0 when it cannot
// be told: the message runs past the bytes, or it is a temporary entity the client's effects
// program reads.
int ProtoMessageLength(const uint8_t* data, int size);

// ---------------------------------------------------------------------------------------
// Client-to-server messages.
enum ClientMessage {
    clc_bad = 0,
    clc_nop = 1,
    clc_disconnect = 2,
    clc_usermove = 3,   // float time, angle x 3 (floats with impaim), short x 3 moves, byte buttons, byte impulse
    clc_command = 4,    // string: a command line
    clc_usermovef = 5,  // as clc_usermove with float angles
};

// Buttons byte of a move: attack, jump, then buttons 3 to 8.
enum {
    MOVE_BUTTON_ATTACK = 0x1,
    MOVE_BUTTON_JUMP = 0x2,
    MOVE_BUTTON_3 = 0x4,  // button n: MOVE_BUTTON_3 << (n - 3)
};

// One move: the view angles are part of the record but not filled by the move's builder or
// its reader; forward, side and up are speeds in units per second.
struct MoveCommand {
    float angles[3];
    float forward_move;
    float side_move;
    float up_move;
};

// ---------------------------------------------------------------------------------------
// Sign-on. The client counts the stages; each is announced by svc_signonnum (the last by the
// first entity update after stage 3), and the client answers with command lines sent as
// clc_command:
//   connect   server: welcome (svc_print, svc_serverinfo, svc_cdtrack, svc_setview, svc_signonnum 1)
//             client, on svc_serverinfo: the upgrade request; server: svc_version 16
//   stage 1   client: prespawn; server: the signon buffer, svc_signonnum 2
//   stage 2   client: name, color, spawn; server: time, scoreboard, light styles, stats 11 .. 14,
//             svc_setangle, the client data, svc_signonnum 3, the sign-on texts
//   stage 3   client: begin; server: the slot is spawned and gets frame datagrams
//   stage 4   the client reads its first entity update
enum SignonStage {
    SIGNON_CONNECTED = 0,
    SIGNON_SERVERINFO = 1,
    SIGNON_PRESPAWN = 2,
    SIGNON_SPAWN = 3,
    SIGNON_INGAME = 4,
};
inline constexpr const char* SIGNON_UPGRADE_REQUEST = "upgrade ProtoUp1\n";
inline constexpr const char* SIGNON_UPGRADE_WORD = "ProtoUp1";
inline constexpr const char* SIGNON_PRESPAWN_COMMAND = "prespawn";
inline constexpr const char* SIGNON_NAME_FORMAT = "name \"%s\"\n";
inline constexpr const char* SIGNON_COLOR_FORMAT = "color %i %i\n";  // top, bottom
inline constexpr const char* SIGNON_SPAWN_FORMAT = "spawn %s";        // the spawn parameters
inline constexpr const char* SIGNON_BEGIN_COMMAND = "begin";
