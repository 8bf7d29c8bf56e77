// Builtins that place, size, model, make, remove and find entities, and that register the
// models and sounds of a map while it is spawned.
#include "server/vm/builtins.h"

#include <cstring>

#include "core/console.h"
#include "core/host.h"
#include "models/model.h"
#include "render/render.h"
#include "server/server.h"
#include "server/world.h"

// ---------------------------------------------------------------------------------------
// Placing and sizing

void PF_SetBoxAndLink(Edict* ed, const float* min, const float* max)
{
    for (int i = 0; i < 3; i++)
        if (min[i] > max[i])
            PR_ProgramError("backwards mins/maxs");
    EntityFields* v = ED_Vars(ed);
    for (int i = 0; i < 3; i++) {
        v->box_min[i] = min[i];
        v->box_max[i] = max[i];
        v->box_size[i] = max[i] - min[i];
    }
    SV_AreaLink(ed, 0);
}

void SetEntityOriginLinked(Edict* ed, const float* origin)
{
    EntityFields* v = ED_Vars(ed);
    for (int i = 0; i < 3; i++)
        v->position[i] = origin[i];
    SV_AreaLink(ed, 0);
}

void PF_SetEntityOrigin()
{
    Edict* ed = PR_ParamEdict(0);
    float origin[3];
    PR_ParamVector(1, origin);
    SetEntityOriginLinked(ed, origin);
}

void PF_SetEntityBox()
{
    Edict* ed = PR_ParamEdict(0);
    float min[3], max[3];
    PR_ParamVector(1, min);
    PR_ParamVector(2, max);
    PF_SetBoxAndLink(ed, min, max);
}

// The position of a name in the model list (entry 0 up to the first empty entry), -1 when
// it is not there.
static int PF_FindModel(const char* name)
{
    for (int i = 0; i < SV_MAX_MODELS && server_state.model_names[i]; i++)
        if (!strcmp(server_state.model_names[i], name))
            return i;
    return -1;
}

// With particle fire on, a flame model is replaced by the fire model that stands for it
// when that one is registered already.
static const char* PF_FireReplacement(const char* name)
{
    if (!gl_particle_fire.value)
        return name;
    const char* fire = nullptr;
    if (!strcmp(name, "progs/flame.mdl"))
        fire = "progs/fire.mdl";
    else if (!strcmp(name, "progs/flame2.mdl") || !strcmp(name, "progs/flame3.mdl"))
        fire = "progs/fire2.mdl";
    const int index = fire ? PF_FindModel(fire) : -1;
    return index >= 0 ? server_state.model_names[index] : name;
}

void PF_SetEntityModel()
{
    Edict* ed = PR_ParamEdict(0);
    const char* name = PF_FireReplacement(PR_ParamString(1));
    const int index = PF_FindModel(name);
    if (index < 0)
        PR_ProgramError("no precache: %s\n", name);

    EntityFields* v = ED_Vars(ed);
    v->model_path = PR_SetString(server_state.model_names[index]);
    v->model_number = (float)index;
    static const float zero[3] = {0, 0, 0};
    const Model* model = server_state.models[index];
    if (model)
        PF_SetBoxAndLink(ed, model->mins, model->maxs);
    else
        PF_SetBoxAndLink(ed, zero, zero);
}

// ---------------------------------------------------------------------------------------
// Making, removing and finding entities

void PF_NewEntity()
{
    PR_ReturnEdict(ED_Alloc());
}

// The game error that ends a server error: the message, the entity the program acts for,
// then "Program error".
static void PF_RaiseServerError(const char* text)
{
    const char* function = current_function ? PR_TryString(current_function->name_offset) : nullptr;
    Con_Message("======SERVER ERROR in %s:\n%s\n", function ? function : "?", text);
    if (Edict* ed = ED_TryRef(pr_engine_globals->this_entity))
        ED_Show(ed);
    Host_Error("Program error");
}

void PF_FreeEntity()
{
    Edict* ed = PR_ParamEdict(0);
    if (ed == server_state.edicts) {
        Con_Message("Tries to remove world!\n");
        PF_RaiseServerError("");
    }
    ED_Release(ed);
}

void PF_Find()
{
    Edict* start = PR_ParamEdict(0);
    const int field = PR_ParamInt(1);
    const char* text = PR_TryString(PR_ParamInt(2));
    if (!text)
        PR_ProgramError("PF_Find: bad search string");
    if (field < 0 || field >= pr_header->entity_field_count)
        PR_ProgramError("PF_Find: bad field %i", field);

    for (int e = NUM_FOR_EDICT(start) + 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->is_free)
            continue;
        const char* value = PR_TryString(ED_FieldArea(ed)[field].i);
        if (value && !strcmp(value, text)) {
            PR_ReturnEdict(ed);
            return;
        }
    }
    PR_ReturnEdict(server_state.edicts);
}

// ---------------------------------------------------------------------------------------
// Registering models and sounds

// The name a precache builtin registers: the argument, checked, as the program holds it.
static const char* PF_PrecacheName()
{
    if (server_state.load_state != 0)
        PR_ProgramError("PF_Precache_*: Precache can only be done in spawn functions");
    pr_globals[OFS_RETURN].i = PR_ParamInt(0);
    const char* name = PR_ParamString(0);
    if (!name[0] || (signed char)name[0] <= 32)
        PR_ProgramError("Bad string");
    return name;
}

void PF_precache_sound()
{
    const char* name = PF_PrecacheName();
    for (int i = 0; i < SV_MAX_SOUNDS; i++) {
        if (!server_state.sound_names[i]) {
            server_state.sound_names[i] = name;
            return;
        }
        if (!strcmp(server_state.sound_names[i], name))
            return;
    }
    PR_ProgramError("PF_precache_sound: overflow");
}

void PF_precache_model()
{
    const char* name = PF_FireReplacement(PF_PrecacheName());
    for (int i = 0; i < SV_MAX_MODELS; i++) {
        if (!server_state.model_names[i]) {
            server_state.model_names[i] = name;
            server_state.models[i] = Mod_GetModel(name, 1);
            return;
        }
        if (!strcmp(server_state.model_names[i], name))
            return;
    }
    PR_ProgramError("PF_precache_model: overflow");
}

void PF_PrecacheFileNoOp()
{
    pr_globals[OFS_RETURN].i = PR_ParamInt(0);
}
