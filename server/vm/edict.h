// Edicts: the engine part of every server entity followed by its game-logic fields, their
// allocation and release, definition lookups, the text forms of values, entity text read
// from maps and saved games, and the console listings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/common.h"
#include "server/vm/progs.h"

constexpr int MAX_EDICTS = 2048;  // the edict limit

// The engine part. The field area follows it (ED_FieldArea); one edict of the server's array
// takes server_edict_size bytes.
struct Edict {
    int32_t is_free;
    RingLink area_link;
    int32_t leaf_count;
    uint16_t leaf_numbers[256];
    float base_origin[3];
    float base_angles[3];
    uint16_t base_model;
    uint16_t base_frame;
    uint16_t base_effects;
    uint8_t base_colour_map;
    uint8_t base_skin;
    float free_time;
    float work_point1[3];
    float work_point2[3];
    float work_point3[3];
    int32_t work_word;
    int32_t effect_code;
};
constexpr int ED_ENGINE_SIZE = (int)((sizeof(Edict) + 7) & ~(size_t)7);

// The engine's fields, by fixed word number, as a view of the field area (floats, and 32-bit
// integers for texts, entities and functions).
struct EntityFields {
    float model_number;             // 0
    float abs_box_min[3];           // 1
    float abs_box_max[3];           // 4
    float mover_time;               // 7
    float motion_kind;              // 8
    float solid_kind;               // 9
    float position[3];              // 10
    float prior_position[3];        // 13
    float linear_velocity[3];       // 16
    float angles[3];                // 19
    float spin_velocity[3];         // 22
    float view_kick[3];             // 25
    int32_t classname;              // 28
    int32_t model_path;             // 29
    float anim_frame;               // 30
    float skin_number;              // 31
    float effect_bits;              // 32
    float box_min[3];               // 33
    float box_max[3];               // 36
    float box_size[3];              // 39
    int32_t touch;                  // 42
    int32_t use;                    // 43
    int32_t think;                  // 44
    int32_t blocked;                // 45
    float think_time;               // 46
    int32_t standing_on;            // 47
    float health_value;             // 48
    float score_count;              // 49
    float weapon_code;              // 50
    int32_t weapon_model_path;      // 51
    float weapon_anim_frame;        // 52
    float ammo_in_use;              // 53
    float ammo_count1;              // 54
    float ammo_count2;              // 55
    float ammo_count3;              // 56
    float ammo_count4;              // 57
    float item_bits;                // 58
    float damage_mode;              // 59
    int32_t chain_link;             // 60
    int32_t unused61;
    float eye_offset[3];            // 62
    float attack_button;            // 65
    int32_t unused66;
    float jump_button;              // 67
    float impulse_code;             // 68
    float fix_view;                 // 69
    float view_angles[3];           // 70
    float ideal_pitch_angle;        // 73
    int32_t player_name;            // 74
    int32_t enemy_entity;           // 75
    float flag_bits;                // 76
    float colour_map;               // 77
    float team_number;              // 78
    int32_t unused79;
    float teleport_until;           // 80
    int32_t unused81;
    float armour_points;            // 82
    float water_depth;              // 83
    float water_kind;               // 84
    float yaw_target;               // 85
    float yaw_rate;                 // 86
    int32_t follow_entity;          // 87
    int32_t move_goal;              // 88
    float spawn_bits;               // 89
    int32_t unused90[2];
    float damage_taken;             // 92
    float damage_absorbed;          // 93
    int32_t damage_source;          // 94
    int32_t owner_entity;           // 95
    float move_direction[3];        // 96
    int32_t message_text;           // 99
    float sound_number;             // 100
    int32_t noise_path;             // 101
    int32_t unused102[8];
    float vanish_code;              // 110
    float pull_factor;              // 111
};
constexpr int ED_ENGINE_FIELDS = 112;  // a program has at least this many field words
static_assert(sizeof(EntityFields) == 4 * ED_ENGINE_FIELDS);
// Word number of an engine field.
#define ED_FIELD_WORD(name) ((int)(offsetof(EntityFields, name) / 4))

// Motion kinds: the motion_kind field, truncated to an integer. 1, 2, 17 and 18 are unused.
constexpr int MOTION_NONE = 0;
constexpr int MOTION_WALK = 3;
constexpr int MOTION_STEP = 4;
constexpr int MOTION_FLY = 5;
constexpr int MOTION_TOSS = 6;  // 7 is MOTION_PUSH (server/world.h)
constexpr int MOTION_NOCLIP = 8;
constexpr int MOTION_FLYMISSILE = 9;
constexpr int MOTION_BOUNCE = 10;
constexpr int MOTION_BOUNCEMISSILE = 11;
constexpr int MOTION_FOLLOW = 12;
constexpr int MOTION_MAGNETIC = 13;
constexpr int MOTION_MAGNETICFOLLOW = 14;
constexpr int MOTION_RELATIVESTATIC = 15;
constexpr int MOTION_PLAYERMAGNET = 16;  // players only
constexpr int MOTION_HOP = 19;

inline PrWord* ED_FieldArea(Edict* ed) { return (PrWord*)((uint8_t*)ed + ED_ENGINE_SIZE); }
inline EntityFields* ED_Vars(Edict* ed) { return (EntityFields*)ED_FieldArea(ed); }

// Edict size for a program with this many field words: the engine part and the field area,
// rounded up to 8 bytes so that every edict of the array keeps its links aligned.
inline int ED_SizeForFields(int field_count)
{
    return (ED_ENGINE_SIZE + 4 * field_count + 7) & ~7;
}

Edict* EDICT_NUM(int n);
int NUM_FOR_EDICT(Edict* ed);
// Entity references: the edict's byte offset from the array start.
inline int32_t ED_Ref(const Edict* ed);
// The edict a reference names, or null when it names none of the array.
Edict* ED_TryRef(int32_t ref);
// The edict a reference names; a program error when it names none.
Edict* ED_OfRef(int32_t ref);

Edict* ED_Alloc();
void ED_ResetEdict(Edict* ed);
void ED_Release(Edict* ed);

// Definition lookups of the current program set.
ProgramDef* PR_FieldDefByName(const char* name);
ProgramDef* PR_GlobalDefByName(const char* name);
ProgramDef* PR_FieldDefAt(int word);
ProgramDef* PR_GlobalDefAt(int word);
int ED_FieldOffsetOf(const char* name);
int PR_TypeSize(int type);  // words of a value of a definition type

// Byte offsets into the field area of the optional fields of progs.dat; 0 when absent.
struct OptionalFieldOffsets {
    int chat_time;
    int target[5];  // target1 .. target5
    int button3, button4, button5, button6, button7, button8;
    int ammo_shells1, ammo_nails1, ammo_lava_nails, ammo_rockets1, ammo_multi_rockets,
        ammo_cells1, ammo_plasma;
    int nodrawtoclient, drawonlytoclient;
    int alpha, renderamt, scale;
    int glow_size, glow_red, glow_green, glow_blue;
    int items2;
    int gravity, gravityorg;
    int autoanimagic, autoanimagic_lowframe;
    int targetname;
    int th_die;
};
extern OptionalFieldOffsets pr_optional_fields;
void PR_FindExtensionFields();

// Text forms of values (type bit 15 ignored). Saved texts read back as the same value: floats
// in the fewest digits that give the same bits, fields as a name (or word number) the reader
// turns into the same word, texts cut to what the reader's tokenizer keeps.
const char* PR_ValueForPrint(int type, const PrWord* value);
const char* PR_ValueForSave(int type, const PrWord* value);
constexpr int ED_SAVE_TEXT_LIMIT = (int)sizeof com_parsed_token - 1;
// The key under which saved-game text keeps an edict's effect code, which is the engine's and
// no field of the game's; entity text passes over keys that begin with "_".
inline constexpr const char* ED_EFFECT_CODE_KEY = "_effect_code";
void PR_FloatForSave(float value, char* out, size_t size);

// Entity text. Blocks end at a "}" that does not stand in quotes.
int ED_AtClosingBrace();  // the token just read closes a block
const char* ED_ParseEdict(const char* text, Edict* ed, bool fresh);
const char* ED_ParseEdictFresh(const char* text, Edict* ed);
bool ED_StoreKeyValue(PrWord* base, const ProgramDef* def, const char* text);
char* ED_CopyValueString(const char* text);
const char* ED_ParseGlobals(const char* text);
void ED_Write(FILE* file, Edict* ed);
void ED_WriteSavedGlobals(FILE* file);

// The spawn pass over a map's entity text (entity_spawn.cpp): the first block is the world,
// every later one a new edict.
void ED_LoadFromFile(const char* text);
// Writes the static entity record (model, frame, colour map, skin, then origin and angles)
// of the entity into the signon buffer under the message number.
void ED_PutStaticEntity(Edict* ed, int message_number, int model_index);
// Precaches the model and writes a static entity of it into the signon buffer; the alpha
// form adds the entity's alpha (the default when the program has no alpha field).
void ED_SpawnStaticModel(Edict* ed, const char* model_name);
void ED_SpawnStaticModelAlpha(Edict* ed, const char* model_name, float default_alpha);
// Writes a static sound of a precached sound into the signon buffer.
void ED_SpawnAmbientSound(const float* position, const char* sound_name, float volume, float attenuation);
// Run the precache builtins for a name of the engine's own.
void ED_PrecacheModelName(const char* name);
void ED_PrecacheSoundName(const char* name);

// Console listings and commands.
void ED_Show(Edict* ed);
void ED_ShowNumber(int n);
void ED_Edict_f();
void ED_Edicts_f();
void ED_Edictcount_f();

// ---- inline ----
#include "server/server.h"

inline int32_t ED_Ref(const Edict* ed)
{
    return (int32_t)((const uint8_t*)ed - (const uint8_t*)server_state.edicts);
}
