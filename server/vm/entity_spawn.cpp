// The spawn pass over a map's entity text: the world and the entities read, filtered by
// their spawn flags, given marker models, run through their spawn functions, handled by the
// engine when the game has no function for them, or handed to clogic.dat.
#include "server/vm/edict.h"

#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/console.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/model.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/world.h"

// ---------------------------------------------------------------------------------------
// Precaching and the static writers

// The engine's own names reach the precache builtins as texts of the level, where an
// offset reaches them: a name already held in a list, or a copy on the hunk.
static const char* ED_LevelText(const char* name, const char* const* list, int count)
{
    if (PR_TextInHeap(name))
        return name;
    for (int i = 0; i < count && list[i]; i++)
        if (!strcmp(list[i], name))
            return list[i];
    const size_t length = strlen(name) + 1;
    char* copy = (char*)Hunk_AllocName((int)length, "edstring");
    memcpy(copy, name, length);
    return copy;
}

void ED_PrecacheModelName(const char* name)
{
    PR_Param(0)->i = PR_SetString(ED_LevelText(name, server_state.model_names, SV_MAX_MODELS));
    PF_precache_model();
}

void ED_PrecacheSoundName(const char* name)
{
    PR_Param(0)->i = PR_SetString(ED_LevelText(name, server_state.sound_names, SV_MAX_SOUNDS));
    PF_precache_sound();
}

void ED_PutStaticEntity(Edict* ed, int message_number, int model_index)
{
    const EntityFields* v = ED_Vars(ed);
    sizebuf* signon = &server_state.signon;
    MSG_PutByte(signon, message_number);
    MSG_PutByte(signon, model_index);
    MSG_PutByte(signon, PR_FloatToInt(v->anim_frame));
    MSG_PutByte(signon, PR_FloatToInt(v->colour_map));
    MSG_PutByte(signon, PR_FloatToInt(v->skin_number));
    for (int i = 0; i < 3; i++) {
        MSG_PutCoord(signon, v->position[i]);
        MSG_PutAngle(signon, v->angles[i]);
    }
}

// False when the sign-on data has no room left for the message (after a console line).
static bool ED_WriteStatic(Edict* ed, int message_number, const char* model_name)
{
    ED_PrecacheModelName(model_name);
    const int model_index = SV_ModelIndex(model_name);
    if (!SV_MessageTakes(&server_state.signon, SvcFixedSize(message_number)))
        return false;
    ED_PutStaticEntity(ed, message_number, model_index);
    return true;
}

void ED_SpawnStaticModel(Edict* ed, const char* model_name)
{
    ED_WriteStatic(ed, svc_spawnstatic, model_name);
}

void ED_SpawnStaticModelAlpha(Edict* ed, const char* model_name, float default_alpha)
{
    if (!ED_WriteStatic(ed, svc_spawnstatic_alpha, model_name))
        return;
    const int alpha_field = pr_optional_fields.alpha;
    const int alpha = alpha_field ? PR_FloatToInt(ED_FieldArea(ed)[alpha_field / 4].f * 255)
                                  : PR_FloatToInt(default_alpha);
    MSG_PutByte(&server_state.signon, alpha);
}

void ED_SpawnAmbientSound(const float* position, const char* sound_name, float volume, float attenuation)
{
    int index = -1;
    for (int i = 0; i < SV_MAX_SOUNDS && server_state.sound_names[i]; i++) {
        if (!strcmp(server_state.sound_names[i], sound_name)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        Con_Message("no precache: %s\n", sound_name);
        return;
    }
    sizebuf* signon = &server_state.signon;
    MSG_PutByte(signon, svc_spawnstaticsound);
    for (int i = 0; i < 3; i++)
        MSG_PutCoord(signon, position[i]);
    MSG_PutByte(signon, index);
    MSG_PutByte(signon, SV_ScaledByte(volume, 255));
    MSG_PutByte(signon, SV_ScaledByte(attenuation, SOUND_ATTENUATION_SCALE));
}

// ---------------------------------------------------------------------------------------
// Classes the engine handles

// The text of a field of the entity ("" for none).
static const char* ED_Text(int32_t offset)
{
    return PR_GetString(offset);
}

// The entity takes the box of its model: model number from its model path, then the
// model's bounds.
static void ED_TakeModelBox(Edict* ed)
{
    EntityFields* v = ED_Vars(ed);
    const int index = SV_ModelIndex(ED_Text(v->model_path));
    v->model_number = (float)index;
    static const float zero[3] = {0, 0, 0};
    const Model* model = server_state.models[index];
    PF_SetBoxAndLink(ed, model ? model->mins : zero, model ? model->maxs : zero);
}

// What the engine does for a class the game has no spawn function for.
enum class ModelStep {
    Box,           // the box of the own model
    HiddenBox,     // the same, then no model shown
    OwnModelBox,   // the own model precached, then its box
    LaserBeam,     // the laser beam model, no box
    Spark,         // the glare model precached and written as a static entity, no box
    None,
};

struct EngineClass {
    const char* name;
    float motion_kind;  // -1: unchanged
    float solid_kind;   // -1: unchanged
    ModelStep model;
    bool think;         // function fields that get the self-call
    bool touch;
    int kind;           // the self-call kind (weapon_code); -1 for none
    bool delayed;       // thinks first 3 seconds from now
    int effect_code;    // 0 for none
};

constexpr float UNCHANGED = -1;

static const EngineClass engine_classes[] = {
    {"func_ladder", MOTION_PUSH, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 0, false, 0},
    {"func_healer", MOTION_PUSH, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 1, false, 0},
    {"func_ammo", MOTION_PUSH, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 2, false, 0},
    {"func_rotate", MOTION_PUSH, SOLID_BSP, ModelStep::HiddenBox, true, true, 3, true, 0},
    {"func_forcefield", MOTION_PUSH, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 4, false, 0},
    {"func_pushable", MOTION_BOUNCE, SOLID_SLIDE, ModelStep::Box, false, true, 5, false, 0},
    {"func_weakwall", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, true, 6, false, 0},
    {"func_floormirror", MOTION_NONE, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 7, false, 0},
    {"func_floor", MOTION_NONE, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 8, false, 0},
    {"misc_fan", MOTION_NONE, SOLID_BOX, ModelStep::OwnModelBox, true, false, 11, true, 0},
    {"decor_lasertoplayer", UNCHANGED, UNCHANGED, ModelStep::LaserBeam, true, false, 9, true, 0},
    {"misc_spark", UNCHANGED, UNCHANGED, ModelStep::Spark, true, false, 12, true, 0},
    {"func_conveyor", MOTION_NONE, SOLID_TOUCH, ModelStep::HiddenBox, false, true, 14, false, 0},
    {"func_vehicle1", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, true, 15, false, 55},
    {"func_floathing", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, false, -1, false, 55},
    {"decor_zumacar", MOTION_BOUNCE, SOLID_BOX, ModelStep::OwnModelBox, false, true, 17, false, 0},
    {"traffic_gen1", MOTION_FLY, SOLID_BOX, ModelStep::OwnModelBox, true, false, 18, true, 0},
    {"func_glass", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, false, -1, false, 56},
    {"func_ice", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, false, -1, false, 57},
    {"func_waterwall", MOTION_PUSH, SOLID_BSP, ModelStep::Box, false, false, -1, false, 58},
};

static void ED_SpawnEngineClass(Edict* ed, const EngineClass& c)
{
    EntityFields* v = ED_Vars(ed);
    if (c.motion_kind != UNCHANGED)
        v->motion_kind = c.motion_kind;
    if (c.solid_kind != UNCHANGED) {
        v->solid_kind = c.solid_kind;
        SV_AreaFieldsMayHaveChanged();
    }

    if (!strcmp(c.name, "func_weakwall"))
        ED_PrecacheModelName("progs/fx_glare.mdl");
    switch (c.model) {
    case ModelStep::Box: ED_TakeModelBox(ed); break;
    case ModelStep::HiddenBox:
        ED_TakeModelBox(ed);
        v->model_number = 0;
        break;
    case ModelStep::OwnModelBox:
        ED_PrecacheModelName(ED_Text(v->model_path));
        ED_TakeModelBox(ed);
        break;
    case ModelStep::LaserBeam:
        ED_PrecacheModelName("progs/fx_laserbeam.mdl");
        v->model_number = (float)SV_ModelIndex("progs/fx_laserbeam.mdl");
        break;
    case ModelStep::Spark:
        ED_PrecacheModelName("progs/fx_glare.mdl");
        ED_SpawnStaticModel(ed, "progs/fx_glare.mdl");
        break;
    case ModelStep::None: break;
    }

    if (c.think)
        v->think = PR_SELFCALL;
    if (c.touch)
        v->touch = PR_SELFCALL;
    if (c.kind >= 0)
        v->weapon_code = (float)c.kind;
    if (c.delayed)
        v->think_time = pr_engine_globals->game_time + 3;
    if (!strcmp(c.name, "func_vehicle1"))
        for (int i = 0; i < 3; i++)
            v->move_direction[i] = v->position[i];
    if (c.effect_code)
        ed->effect_code = c.effect_code;
}

// The classes written as static entities or sounds and then released. Returns false for
// a class not among them.
static bool ED_SpawnStaticClass(Edict* ed, const char* classname)
{
    EntityFields* v = ED_Vars(ed);
    struct StaticClass {
        const char* name;
        const char* model;  // null: the entity's own model path
    };
    static const StaticClass statics[] = {
        {"misc_model", nullptr},
        {"static_brush", nullptr},
        {"misc_staticsmoke", "progs/fx_fm.mdl"},
        {"light_environment", "progs/fx_lux.mdl"},
        {"env_glow", "progs/fx_glow.mdl"},
        {"light_glare", "progs/fx_glare.mdl"},
        {"func_water", nullptr},
    };
    for (const StaticClass& s : statics) {
        if (!strcmp(classname, s.name)) {
            ED_SpawnStaticModel(ed, s.model ? s.model : ED_Text(v->model_path));
            ED_Release(ed);
            return true;
        }
    }
    if (!strcmp(classname, "play_ambient")) {
        const char* noise = ED_Text(v->noise_path);
        ED_PrecacheSoundName(noise);
        if (SV_MessageTakes(&server_state.signon, SvcFixedSize(svc_spawnstaticsound)))
            ED_SpawnAmbientSound(v->position, noise, 1, 3);
    } else if (!strcmp(classname, "item_mdl")) {
        ED_SpawnStaticModel(ed, ED_Text(v->message_text));
    } else if (!strcmp(classname, "func_illusionary") || !strcmp(classname, "func_wall")) {
        ED_SpawnStaticModelAlpha(ed, ED_Text(v->model_path), 1);
    } else {
        return false;
    }
    ED_Release(ed);
    return true;
}

static void ED_RunSpawnFunction(Edict* ed, ProgramFunction* function)
{
    pr_engine_globals->this_entity = ED_Ref(ed);
    PR_ExecuteProgram(PR_FunctionNumber(function));
}

// The monster class a light becomes under mod_cityofangels.
static const char* ED_CityOfAngelsClass()
{
    int n = PR_FloatToInt(mod_cityofangels.value);
    if (n == 666)
        n = (int)(Sys_Random() * 0.00021362957 + 1);
    switch (n) {
    case 2: return "monster_demon1";
    case 3: return "monster_army";
    case 4: return "monster_hell_knight";
    case 5: return "monster_enforcer";
    case 6: return "monster_shambler";
    case 7: return "monster_dog";
    case 8: return temp1.string;
    default: return "monster_wizard";
    }
}

// The last chance of a class: a spawn function of clogic.dat, run on the entity as the
// game's own would be. Without one the entity goes.
static void ED_SpawnFromCompanion(Edict* ed, const char* classname)
{
    if (PR_SelectProgset(&progset_clogic)) {
        pr_engine_globals->this_entity = ED_Ref(ed);
        pr_engine_globals->game_time = (float)server_state.time;
    }
    if (PR_CallProgsetFunction(classname, &progset_clogic))
        return;
    if (developer.value || temp1.value == 666) {
        Con_Message("No spawn function for:\n");
        ED_Show(ed);
    }
    ED_Release(ed);
}

// Drops an entity the spawn flags exclude at this skill or in deathmatch.
static bool ED_Inhibited(const EntityFields* v)
{
    const int bits = PR_FloatToInt(v->spawn_bits);
    if (deathmatch.value)
        return bits & 0x800;
    if (sv_current_skill == 0)
        return bits & 0x100;
    if (sv_current_skill == 1)
        return bits & 0x200;
    return bits & 0x400;
}

// One entity after its block was read.
static void ED_SpawnEntity(Edict* ed)
{
    EntityFields* v = ED_Vars(ed);
    if (!v->classname) {
        if (developer.value) {
            Con_DevMessage("No classname for:\n");
            ED_Show(ed);
        }
        ED_Release(ed);
        return;
    }
    // The class name is kept as a pointer: calling into clogic.dat changes the string view.
    const char* classname = ED_Text(v->classname);
    ProgramFunction* function = PR_FunctionByName(classname);

    const bool light = !strcmp(classname, "light");
    if ((mod_showlight.value || mod_tenebrae.value) && light)
        ED_SpawnStaticModel(ed, "progs/fx_lux.mdl");
    if (mod_showlight.value == 2 && !strcmp(classname, "path_corner"))
        ED_SpawnStaticModel(ed, "progs/fx_sparkshower.mdl");
    if (mod_cityofangels.value && light)
        function = PR_FunctionByName(ED_CityOfAngelsClass());
    if (!strcmp(classname, "light_fluoro"))
        ED_SpawnStaticModel(ed, "progs/fx_lux.mdl");
    else if (!strcmp(classname, "light_fluorospark"))
        ED_SpawnStaticModel(ed, "progs/fx_xlux.mdl");
    else if (!strcmp(classname, "info_intermission"))
        ED_SpawnStaticModel(ed, "progs/fx_infocam.mdl");

    if (function) {
        ED_RunSpawnFunction(ed, function);
        if (mod_handicap.value && (PR_FloatToInt(v->solid_kind) & 0x2))
            v->health_value *= mod_handicap.value;
        return;
    }

    if (ED_SpawnStaticClass(ed, classname))
        return;

    if (!strcmp(classname, "light_drama")) {
        if (ProgramFunction* train = PR_FunctionByName("misc_teleporttrain")) {
            ED_PrecacheModelName("progs/fx_glare.mdl");
            ED_RunSpawnFunction(ed, train);
            v->model_number = (float)SV_ModelIndex("progs/fx_glare.mdl");
        } else {
            ED_SpawnStaticModel(ed, "progs/fx_glare.mdl");
            ED_Release(ed);
        }
        return;
    }

    // Classes that borrow another class's spawn function.
    const char* borrowed = nullptr;
    if (!strcmp(classname, "hostage_entity"))
        borrowed = Sys_Random() & 1 ? "monster_enforcer" : "monster_army";
    else if (!strcmp(classname, "env_sound"))
        borrowed = "light_fluoro";
    if (borrowed) {
        if (ProgramFunction* f = PR_FunctionByName(borrowed)) {
            v->skin_number = 0;
            ED_RunSpawnFunction(ed, f);
            return;
        }
        ED_SpawnFromCompanion(ed, classname);
        return;
    }

    for (const EngineClass& c : engine_classes) {
        if (!strcmp(classname, c.name)) {
            ED_SpawnEngineClass(ed, c);
            return;
        }
    }
    ED_SpawnFromCompanion(ed, classname);
}

void ED_LoadFromFile(const char* text)
{
    pr_engine_globals->game_time = (float)server_state.time;
    Edict* ed = nullptr;
    int inhibited = 0;
    for (;;) {
        text = COM_ParseToken(text);
        if (!text)
            break;
        if (com_parsed_token[0] != '{' || com_parsed_token[1])
            Sys_FatalError("ED_LoadFromFile: found %s when expecting {", com_parsed_token);

        ed = ed ? ED_Alloc() : EDICT_NUM(0);
        text = ED_ParseEdictFresh(text, ed);

        if (ED_Inhibited(ED_Vars(ed))) {
            ED_Release(ed);
            inhibited++;
            continue;
        }
        ED_SpawnEntity(ed);
    }
    Con_DevMessage("%i entities inhibited\n", inhibited);
}
