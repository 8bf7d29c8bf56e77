// Builtins that place, size, model, make, remove, find, chain, count and copy entities, that
// register the models and sounds of a map while it is spawned, and that stop a program with
// an error or show the entities.
#include "server/vm/builtins.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/mathlib.h"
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

// The game error that ends a server or object error: the message with the running
// function's name, the entity the program acts for (released too for an object error), then
// "Program error".
static void PF_RaiseError(const char* format, const char* text, bool release)
{
    const char* function = current_function ? PR_TryString(current_function->name_offset) : nullptr;
    Con_Message(format, function ? function : "?", text);
    if (Edict* ed = ED_TryRef(pr_engine_globals->this_entity)) {
        ED_Show(ed);
        if (release)
            ED_Release(ed);
    }
    Host_Error("Program error");
}

void PF_FreeEntity()
{
    Edict* ed = PR_ParamEdict(0);
    if (ed == server_state.edicts) {
        Con_Message("Tries to remove world!\n");
        PF_RaiseError("======SERVER ERROR in %s:\n%s\n", "", false);
    }
    ED_Release(ed);
}

// A field number of the program's entity fields; a program error naming the builtin when it
// is not one.
static int PF_FieldNumber(int param, const char* builtin)
{
    const int field = PR_ParamInt(param);
    if (field < 0 || field >= pr_header->entity_field_count)
        PR_ProgramError("%s: bad field %i", builtin, field);
    return field;
}

// 1 when the text field of the edict holds exactly the text.
static bool PF_TextFieldIs(Edict* ed, int field, const char* text)
{
    const char* value = PR_TryString(ED_FieldArea(ed)[field].i);
    return value && !strcmp(value, text);
}

void PF_Find()
{
    Edict* start = PR_ParamEdict(0);
    const char* text = PR_TryString(PR_ParamInt(2));
    if (!text)
        PR_ProgramError("PF_Find: bad search string");
    const int field = PF_FieldNumber(1, "PF_Find");

    for (int e = NUM_FOR_EDICT(start) + 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (!ed->is_free && PF_TextFieldIs(ed, field, text)) {
            PR_ReturnEdict(ed);
            return;
        }
    }
    PR_ReturnEdict(server_state.edicts);
}

void PF_BoxCentre(Edict* ed, float* centre)
{
    const EntityFields* v = ED_Vars(ed);
    for (int i = 0; i < 3; i++)
        centre[i] = v->position[i] + (v->box_min[i] + v->box_max[i]) * 0.5f;
}

void PF_EntitiesInRadius()
{
    float point[3];
    PR_ParamVector(0, point);
    const float radius = PR_ParamFloat(1);
    int32_t head = 0;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        EntityFields* v = ED_Vars(ed);
        if (ed->is_free || v->solid_kind == 0)
            continue;
        float centre[3], offset[3];
        PF_BoxCentre(ed, centre);
        for (int i = 0; i < 3; i++)
            offset[i] = point[i] - centre[i];
        if (Vec_Length(offset) > radius)
            continue;
        v->chain_link = head;
        head = ED_Ref(ed);
    }
    pr_globals[OFS_RETURN].i = head;
}

void PF_NextEntity()
{
    for (int e = NUM_FOR_EDICT(PR_ParamEdict(0)) + 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (!ed->is_free) {
            PR_ReturnEdict(ed);
            return;
        }
    }
    PR_ReturnEdict(server_state.edicts);
}

void PF_EntityCount()
{
    const int selector = PR_FloatToInt(PR_ParamFloat(0));
    if (selector == 0) {
        PR_ReturnFloat((float)server_state.edict_count);
        return;
    }
    int count = 0;
    for (int e = 0; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->is_free)
            continue;
        const EntityFields* v = ED_Vars(ed);
        bool counted;
        switch (selector) {
        case 1: counted = true; break;
        case 2: {
            const char* model = PR_TryString(v->model_path);
            counted = model && model[0];
            break;
        }
        case 3: counted = v->solid_kind != 0; break;
        default: counted = v->motion_kind == 4; break;
        }
        count += counted;
    }
    PR_ReturnFloat((float)count);
}

void PF_CopyFields()
{
    Edict* from = PR_ParamEdict(0);
    Edict* to = PR_ParamEdict(1);
    // The world's fields hold the map itself.
    if (to == server_state.edicts) {
        Con_Message("PF_CopyFields: cannot copy over the world\n");
        return;
    }
    memmove(ED_FieldArea(to), ED_FieldArea(from), 4 * (size_t)pr_header->entity_field_count);
}

void PF_FindChain()
{
    const int field = PF_FieldNumber(0, "PF_FindChain");
    const char* text = PR_ParamString(1);
    int32_t head = 0;
    if (text[0]) {
        for (int e = 1; e < server_state.edict_count; e++) {
            Edict* ed = EDICT_NUM(e);
            if (ed->is_free || !PF_TextFieldIs(ed, field, text))
                continue;
            ED_Vars(ed)->chain_link = head;
            head = ED_Ref(ed);
        }
    }
    pr_globals[OFS_RETURN].i = head;
}

void PF_FindChainNumber()
{
    const int field = PF_FieldNumber(0, "PF_FindChainNumber");
    const float number = PR_ParamFloat(1);
    int32_t head = 0;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->is_free || ED_FieldArea(ed)[field].f != number)
            continue;
        ED_Vars(ed)->chain_link = head;
        head = ED_Ref(ed);
    }
    pr_globals[OFS_RETURN].i = head;
}

void PF_FindTargetFields()
{
    OptionalFieldOffsets& o = pr_optional_fields;
    o.chat_time = ED_FieldOffsetOf("chat_time");
    for (int i = 0; i < 5; i++) {
        char name[16];
        snprintf(name, sizeof name, "target%d", i + 1);
        o.target[i] = ED_FieldOffsetOf(name);
    }
}

// A word of the field area by its byte offset (an optional field's).
static PrWord* PF_OptionalField(Edict* ed, int offset)
{
    return (PrWord*)((uint8_t*)ED_FieldArea(ed) + offset);
}

void PF_TargetFlagCheck()
{
    Edict* e = PR_ParamEdict(0);
    Edict* other = PR_ParamEdict(1);
    PR_ReturnFloat(0);
    if (e == other || e == server_state.edicts || other == server_state.edicts)
        return;
    const OptionalFieldOffsets& o = pr_optional_fields;
    for (int k = 1; k <= 4; k++) {
        const int offset = o.target[k - 1];
        if (!offset || PF_OptionalField(e, offset)->i != ED_Ref(other))
            continue;
        const int bits = o.chat_time ? PR_FloatToInt(PF_OptionalField(e, o.chat_time)->f) : 0;
        PR_ReturnFloat(bits & (1 << (k - 1)) ? 2.0f : 1.0f);
        return;
    }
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

// The text a list entry keeps for the level: a text of the program's string block as it is,
// any other (a temporary text that the rotation reuses, a kept text that may be released) as a
// copy in level memory.
static const char* PF_ListedName(const char* name)
{
    if (name >= pr_strings && name < pr_strings + pr_strings_size)
        return name;
    const size_t length = strlen(name) + 1;
    char* copy = (char*)Hunk_AllocName((int)length, "precache");
    memcpy(copy, name, length);
    return copy;
}

void PF_precache_sound()
{
    const char* name = PF_PrecacheName();
    for (int i = 0; i < SV_MAX_SOUNDS; i++) {
        if (!server_state.sound_names[i]) {
            server_state.sound_names[i] = PF_ListedName(name);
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
            server_state.model_names[i] = PF_ListedName(name);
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

// ---------------------------------------------------------------------------------------
// Errors and inspection

void PF_DebugBreak()
{
    // A stop for debugging only: the program goes on.
    Con_Message("break statement\n");
}

void PF_ServerError()
{
    PF_RaiseError("======SERVER ERROR in %s:\n%s\n", PR_JoinArgs(0), false);
}

void PF_ObjectError()
{
    PF_RaiseError("======OBJECT ERROR in %s:\n%s\n", PR_JoinArgs(0), true);
}

void PF_PrintAllEntities()
{
    ED_Edicts_f();
}

void PF_StatementTraceOn()
{
    trace_statements = 1;
}

void PF_StatementTraceOff()
{
    trace_statements = 0;
}

void PF_PrintEntity()
{
    ED_ShowNumber(NUM_FOR_EDICT(PR_ParamEdict(0)));
}
