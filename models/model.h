// The model registry: one fixed table of models (maps and their submodels, alias models,
// sprites, pictures) shared by the server, the client, the renderer, effects and sound,
// found by exact name and loaded on demand; the point-in-leaf walk and the visibility rows
// of map models; the effect presets that every loader applies from the model's name.
#pragma once

#include <array>
#include <cstdint>

#include "core/cvar.h"
#include "core/memory.h"
#include "models/brush.h"

struct Picture;     // a 2D picture of the picture cache (Draw_CachePic)
struct EnvTerrain;  // the heightmap terrain attached to a map

enum ModelType {
    MOD_BRUSH = 0,   // a map or a map submodel
    MOD_SPRITE = 1,
    MOD_ALIAS = 2,   // alias model of the first or second generation
    MOD_PICTURE = 3,
    MOD_ALIAS3 = 4,  // alias model of the third generation
};

// Effect kinds given by the presets and the model scripts (numbers 1 to 43); the
// renderer's automatic effects and the client's entity effects give each kind its effect.
enum EffectKind : int {
    EF_KIND_NONE = 0,
    EF_KIND_FOOTSTEPS = 27,       // footstep sounds by monster kind
    EF_KIND_SCRIPT_DEFAULT = 29,  // given by a matching model script to a model without one
};

// Footstep sounds of effect kind 27 by model.
enum MonsterKind {
    MONSTER_PLAYER = 0,
    MONSTER_SOLDIER = 1,
    MONSTER_ENFORCER = 2,
    MONSTER_DEMON = 3,
    MONSTER_OGRE = 4,
    MONSTER_KNIGHT = 5,
    MONSTER_SHAMBLER = 6,
};

// Effect switches, each set by one keyword of the model script (mscript) and read by the
// renderer's automatic effects together with one effect kind: the effect runs when the
// switch is set or the model has that kind.
enum EffectSwitch {
    FX_FIRE_TRAIL,
    FX_FIRE_LAMP,
    FX_BLUE_FIRE2,
    FX_BLUE_FIRE,
    FX_DOW_FIRE,
    FX_ENGINE_FIRE2,
    FX_BIG_FIRE,
    FX_FOG_MAKER,
    FX_FOG_MAKER_LITE,
    FX_WATERFALL,
    FX_SPARK_SHOWER,
    FX_ALIEN_BLOOD,
    FX_BOLT,
    FX_SUN,
    FX_LASER,
    FX_SPIKE,
    FX_GLOW,
    FX_LUX,
    FX_GIB,
    FX_GRASS,
    FX_LUX2,
    FX_LASER_BEAM,
    FX_FOOTSTEPS,
    FX_VORE,
    FX_LIGHT,
    FX_SCRIPT_EFFECTS,
    FX_WALL_SMOKE,
    FX_SWITCH_COUNT
};

// Which model-script keyword sets which switch, and the effect kind the switch stands with
// (0: the switch alone).
struct EffectSwitchKeyword {
    const char* keyword;
    EffectSwitch effect_switch;
    int kind;
};
enum { MOD_EFFECT_SWITCH_KEYWORDS = 29 };
extern const EffectSwitchKeyword mod_effect_switch_keywords[MOD_EFFECT_SWITCH_KEYWORDS];

enum { MAX_MODEL_NAME = 256 };

struct Model {
    char name[MAX_MODEL_NAME];
    int needs_load;
    ModelType type;
    int generation;  // 1 or 2 for type-2 models
    int numframes;   // map models 2
    int sync_type;
    float glow_radius;  // 0 for none
    float glow_colour[3];
    int noshadow;
    int fullbright;
    int mesh_drawn;  // 0: the renderer draws only the model's effects
    int flags;       // the alias file's flag word
    float mins[3], maxs[3];
    float radius;
    EffectKind effect;
    int script_effects[3];  // from the model script
    int flare_size;         // 0 for none
    int placeholder;        // loaded from mod_placeholder_model
    int gen3_version;
    int effect_switch[FX_SWITCH_COUNT];
    int use_grass2;  // set by the model script's use_GRASS2 and use_FLIES1; no effect reads them
    int use_flies1;
    MonsterKind monster;  // with effect kind 27
    Picture* picture;     // picture models
    int bsp30;            // a map of version 30
    EnvTerrain* terrain;

    // Map data. Submodel slots are copies of this record and share every table.
    int first_model_surface, model_surface_count;
    int numsubmodels;
    BrushSubmodel* submodels;
    int numplanes;
    BrushPlane* planes;
    int numleafs;  // the visible-leaf count of the (sub)model after loading
    BrushLeaf* leafs;
    int numvertices;  // -1: a map of an unknown version
    BrushVertex* vertices;
    int numedges;
    BrushEdge* edges;
    int numnodes;
    BrushNode* nodes;
    int numtexinfo;
    BrushTexinfo* texinfo;
    int numsurfaces;
    BrushSurface* surfaces;
    int numsurfedges;
    int* surfedges;
    int numclipnodes;
    BrushClipnode* clipnodes;
    int nummarksurfaces;
    BrushSurface** marksurfaces;
    BrushHull hulls[MAP_HULLS];
    int numtextures;
    BrushTexture** textures;
    uint8_t* visdata;
    int visdata_size;
    uint8_t* lightdata;  // three bytes (red, green, blue) a sample
    int lightdata_size;
    char* entities;  // zero-terminated

    CacheUser cache;  // alias models: their cache block; sprites: the sprite data itself
};

enum { MAX_MOD_KNOWN = 2048 };
enum { MOD_VIS_ROW_SIZE = 4096 };

extern Model mod_slots[MAX_MOD_KNOWN];
extern int mod_numknown;
extern Model* loadmodel;
// Model loaders running now (0 outside every load): a texture script looked up by a map's
// textures leaves its grass models until the load is over.
extern int mod_load_depth;
extern char mod_block_name[32];
extern uint8_t mod_vis_row[MOD_VIS_ROW_SIZE];
extern uint8_t mod_all_visible_row[MOD_VIS_ROW_SIZE];
enum { MOD_PLACEHOLDER_MODEL_SIZE = 244 };
// A built-in first-generation alias model file: a triangle about 0.6 units across at the
// model origin, loaded for "progs/fx_" names without reading a file.
extern const std::array<uint8_t, MOD_PLACEHOLDER_MODEL_SIZE> mod_placeholder_model;

// Grid size of the renderer's warp-surface subdivision.
extern CvarRecord gl_subdivide_size;

// Registers gl_subdivide_size and fills mod_all_visible_row; once, at start-up.
void Mod_InitRegistry();

// The slot of that name, registered when absent. Never null.
Model* Mod_FindSlot(const char* name);
// The slot, loaded when it needs loading; null when the file is missing and fatal is 0.
Model* Mod_LoadModel(Model* model, int fatal);
Model* Mod_GetModel(const char* name, int fatal);
// The file a model is read from: its name, or for a submodel name "*n" the file n in the
// folder gl_decalfolder names. 0 when that does not fit the buffer.
int Mod_FileName(const Model* model, char* out, int size);
// Touches the cache data of a loaded alias model so eviction keeps it.
void Mod_KeepCached(const char* name);
// The model's cache data, reloading the model when the cache lost it.
void* Mod_Extradata(Model* model);
// Every registered slot but type-2 ones needs loading again (at each new level).
void Mod_MarkAllForReload();

// The leaf of a map model that holds the point; null for a model without nodes.
BrushLeaf* Mod_PointInLeaf(const float* point, Model* model);
// The visibility row of a leaf, valid until the next call.
uint8_t* Mod_LeafVisibility(BrushLeaf* leaf, Model* model);
// mod_vis_row expanded from a compressed row of the model's visibility data (null: all
// visible).
uint8_t* Mod_ExpandVisibilityRow(const uint8_t* compressed, Model* model);

// The preset fields from the model's name; every loader calls it once its data is in place.
void Mod_ApplyEffectPresets(Model* model);
// 1 when any of the palette indices is a fullbright colour (above 223).
int Mod_HasFullbrightPixels(const uint8_t* pixels, int count);

// Handler of the console command mcache (registered with the host commands).
void Mod_PrintCached();

// The model script of that name applied to the model; returns its index, 0 for none.
int Mod_ApplyModelScript(const char* name, Model* model);

// The loaders Mod_LoadModel hands a file to: the whole file is in memory.
void Mod_LoadAliasModel(Model* model, uint8_t* data, int length);
void Mod_LoadAliasModelGen2(Model* model, uint8_t* data, int length);
void Mod_LoadAliasModelGen3(Model* model, uint8_t* data, int length);
void Mod_LoadSpriteModel(Model* model, uint8_t* data, int length);
void Mod_LoadPictureModel(Model* model, uint8_t* data, int length);
