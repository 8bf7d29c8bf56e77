// The self-call (builtin 120): the behaviour of the map entities the engine drives itself.
// Their think, touch, use or blocked function holds -120 and their weapon_code the kind:
// ladders, healers, ammunition dispensers, rotating and pushable brushes, force fields, weak
// walls, floor mirrors and floors, fans, laser and spark emitters, conveyors and vehicles.
// Here too are the helpers the kinds share and the line-of-sight test of monster movement.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/world.h"
#include "sound/sound.h"

namespace {

const float kZero[3] = {0, 0, 0};

inline int Flags(const EntityFields* v)
{
    return PR_FloatToInt(v->flag_bits);
}

// Off the ground, through a mask of the low 16 bits of the flag word.
inline void ClearOnGround(EntityFields* v)
{
    v->flag_bits = (float)(Flags(v) & 0xFDFF);
}

// The centre of a brush model's bounds on x and y; false when the model is not a loaded brush
// model.
bool BrushCentre(const Model* model, float* centre)
{
    if (!model || model->type != MOD_BRUSH)
        return false;
    centre[0] = (model->mins[0] + model->maxs[0]) * 0.5f;
    centre[1] = (model->mins[1] + model->maxs[1]) * 0.5f;
    return true;
}

const Model* ServerModelNamed(const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 1; i < SV_MAX_MODELS && server_state.model_names[i]; i++)
        if (!strcmp(server_state.model_names[i], name))
            return server_state.models[i];
    return nullptr;
}

const Model* ServerModelNumbered(float number)
{
    const int index = PR_FloatToInt(number);
    return index > 0 && index < SV_MAX_MODELS ? server_state.models[index] : nullptr;
}

// Runs a function of the current program set by name; false when it has none.
bool RunNamed(const char* name)
{
    ProgramFunction* f = PR_FunctionByName(name);
    if (!f)
        return false;
    PR_ExecuteProgram(PR_FunctionNumber(f));
    return true;
}

void Forward(const float* angles, float* forward)
{
    Angle_Vectors(angles, forward, nullptr, nullptr);
}

// Kinds 15 and 17: the vehicle moves along the driver's heading by its speed (score_count)
// and takes the driver along, as long as the ten points of its box stay in the open.
void Drive(Edict* vehicle, EntityFields* car, Edict* driver, EntityFields* other, int kind)
{
    if (!(Flags(other) & FLAG_ON_GROUND))
        return;
    if (!SC_BoxIsClear(vehicle, nullptr)) {
        for (int i = 0; i < 3; i++)
            car->position[i] = car->prior_position[i];
        SV_AreaLink(vehicle, 0);
        return;
    }

    float forward[3];
    if (kind == 17) {
        car->angles[1] = SC_ApproachAngle(Angle_Mod(other->view_angles[1]), 1, car->angles[1]);
        Forward(car->angles, forward);
    } else {
        Forward(other->view_angles, forward);
    }
    forward[2] = 0;
    if (!SC_BoxIsClear(vehicle, forward))
        return;

    for (int i = 0; i < 3; i++) {
        forward[i] *= car->score_count;
        car->position[i] += forward[i];
    }
    SV_AreaLink(vehicle, 0);
    for (int i = 0; i < 3; i++)
        other->position[i] += forward[i];
    SV_AreaLink(driver, 0);

    if (!SC_BoxIsClear(vehicle, nullptr)) {
        for (int i = 0; i < 3; i++)
            other->position[i] = other->prior_position[i];
        SV_AreaLink(driver, 0);
    } else {
        for (int i = 0; i < 3; i++)
            car->prior_position[i] = car->position[i];
    }
}

// Kind 12: a short-lived spark flying off in a random direction within the emitter's angles.
void SpawnSpark(const EntityFields* e)
{
    Edict* spark = ED_Alloc();
    EntityFields* s = ED_Vars(spark);
    for (int i = 0; i < 3; i++)
        s->position[i] = e->position[i];
    // The spark carries the glare's path with its number: the emitter has no model of its own
    // to pass on, and an entity without a model path goes to no client.
    const int model = SV_ModelIndex("progs/fx_glare.mdl");
    s->model_number = (float)model;
    s->model_path = PR_SetString(server_state.model_names[model]);
    s->motion_kind = MOTION_BOUNCE;
    s->solid_kind = SOLID_BOX;
    for (int i = 0; i < 3; i++) {
        const float half = e->angles[i] * 0.5f;
        s->linear_velocity[i] = -half + PF_Random() * 2 * half;
    }
    Vec_Normalize(s->linear_velocity);
    spark->effect_code = 53;
    SV_AreaLink(spark, 0);
    R_DebugLine(e->position, s->position);
    Con_Message("hello! %d\n", PR_FloatToInt(s->model_number));
    PR_ScheduleSelfCall(spark, 13, 2.5f);
}

// Kind 20: a sound of the local client's list at the entity, then the entity goes. The sound
// number comes from the entity's own fields: one outside the list plays nothing.
void PlayLocalSound(Edict* ed, EntityFields* v)
{
    const int number = PR_FloatToInt(v->ammo_count2);
    if (number >= 0 && number < CL_MAX_SOUND_PRECACHE)
        S_PlaySoundAt(NUM_FOR_EDICT(ed), 0, cl.sound_precache[number], v->position,
                      v->ammo_count4 / 255 * sound_ecovol.value, 1);
    ED_Release(ed);
}

// The behaviour of one kind, for this entity and the other one. The kinds that act on the
// other entity leave the world alone (as a think, the other is the world).
void RunKind(int kind, Edict* self, Edict* other_ed)
{
    EntityFields* v = ED_Vars(self);
    EntityFields* other = ED_Vars(other_ed);
    const bool real_other = other_ed != server_state.edicts;

    switch (kind) {
    case 1:  // healer
        if (!RunNamed("touch_func_healer") && real_other && other->health_value < v->health_value)
            other->health_value += 1;
        return;
    case 2: {  // ammunition
        if (!real_other)
            return;
        float* const counts[4][2] = {{&other->ammo_count2, &v->ammo_count2},
                                     {&other->ammo_count3, &v->ammo_count3},
                                     {&other->ammo_count4, &v->ammo_count4},
                                     {&other->ammo_count1, &v->ammo_count1}};
        for (auto& c : counts)
            if (*c[0] < *c[1]) {
                *c[0] += 1;
                return;
            }
        return;
    }
    case 3: {  // rotating brush
        v->angles[1] += 1;
        float forward[3], right[3], up[3];
        Angle_Vectors(v->angles, forward, right, up);
        for (int i = 0; i < 3; i++)
            v->position[i] += v->view_angles[0] * forward[i] - v->view_angles[1] * right[i] +
                              v->view_angles[2] * up[i];
        return;
    }
    case 4: {  // force field: away from its centre
        float centre[2];
        if (!real_other || !BrushCentre(ServerModelNamed(PR_TryString(v->model_path)), centre))
            return;
        v->view_angles[0] = centre[0];
        v->view_angles[1] = centre[1];
        v->view_angles[2] = other->position[2] * 0.5f;
        for (int i = 0; i < 3; i++)
            other->linear_velocity[i] += other->position[i] - v->view_angles[i];
        other->position[2] += 0.1f;
        ClearOnGround(other);
        Con_Message("hola!\n");
        return;
    }
    case 5: {  // pushable block: away from the one who pushes
        float centre[3];
        if (!BrushCentre(ServerModelNumbered(v->model_number), centre))
            return;
        centre[2] = other->position[2] * 0.5f;
        for (int i = 0; i < 3; i++)
            v->linear_velocity[i] += centre[i] - other->position[i];
        if (v->linear_velocity[0] > 100)
            v->linear_velocity[0] = 100;
        if (v->linear_velocity[1] > 100)
            v->linear_velocity[1] = 100;
        if (v->linear_velocity[2] > 5)
            v->linear_velocity[2] = 5;
        if (Flags(v) & FLAG_ON_GROUND) {
            v->position[2] += 0.1f;
            ClearOnGround(v);
        }
        return;
    }
    case 6:  // weak wall: a few touches, then a pushable block
        if (v->health_value > 0) {
            v->health_value -= 1;
            Con_Message("touch!\n");
        } else {
            v->motion_kind = MOTION_BOUNCE;
            v->solid_kind = SOLID_SLIDE;
            SV_AreaFieldsMayHaveChanged();
            v->touch = PR_SELFCALL;
            v->weapon_code = 5;
        }
        return;
    case 7:  // floor mirror: the other's image below the floor
        if (RunNamed("touch_func_floormirror"))
            return;
        v->motion_kind = MOTION_NONE;
        v->solid_kind = SOLID_NONE;
        SV_AreaFieldsMayHaveChanged();
        v->model_number = other->model_number;
        for (int i = 0; i < 3; i++)
            v->position[i] = other->position[i];
        v->angles[2] = 180;
        v->position[2] = other->position[2] - (other->abs_box_max[2] - other->abs_box_min[2]);
        return;
    case 8:  // floor
        if (!real_other)
            return;
        other->flag_bits = (float)(Flags(other) | FLAG_ON_GROUND);
        if (other->position[2] < v->abs_box_max[2]) {
            other->position[2] = v->abs_box_max[2];
            if (other->linear_velocity[2] < 0)
                other->linear_velocity[2] = 0;
        }
        return;
    case 9: {  // laser emitter: lightning to a random point nearby
        SC_SetThinkDelay(self, 0.1f);
        float point[3];
        for (int i = 0; i < 3; i++)
            point[i] = v->position[i] - 300 + PF_Random() * 600;
        CL_LightningSparks(v->position, point);
        return;
    }
    case 11:  // fan
        v->angles[1] = Angle_Mod(v->angles[1] + v->spin_velocity[1] / 100);
        SC_SetThinkDelay(self, 0.1f);
        return;
    case 12:  // spark emitter
        SpawnSpark(v);
        SC_SetThinkDelay(self, 1 + PF_Random());
        return;
    case 13:  // a spark at the end of its life
        ED_Release(self);
        return;
    case 14:  // conveyor
        if (!real_other || other->jump_button != 0 || !(Flags(other) & FLAG_ON_GROUND))
            return;
        other->flag_bits = (float)(Flags(other) & ~FLAG_ON_GROUND);
        for (int i = 0; i < 3; i++)
            other->linear_velocity[i] += v->move_direction[i];
        other->position[2] += 0.1f;
        return;
    case 15:
    case 17:  // vehicles
        if (real_other)
            Drive(self, v, other_ed, other, kind);
        return;
    case 16:  // floating thing
        SC_SetThinkDelay(self, 0.05f);
        v->position[2] = (float)(v->move_direction[2] + std::sin(server_state.time * 0.2) * temp1.value);
        SV_AreaLink(self, 0);
        Con_Message("zis :%f\n", v->position[2]);
        return;
    case 20:
        PlayLocalSound(self, v);
        return;
    default:  // 0 ladder, and every kind without a behaviour of its own: the other climbs
        if (real_other)
            other->motion_kind = MOTION_HOP;
        return;
    }
}

}  // namespace

void PF_SelfCall()
{
    const int32_t self = pr_engine_globals->this_entity;
    const int32_t other = pr_engine_globals->other_entity;
    PR_SelectProgset(&progset_clogic);
    pr_engine_globals->this_entity = self;
    pr_engine_globals->other_entity = other;
    pr_engine_globals->game_time = (float)server_state.time;

    Edict* self_ed = ED_OfRef(self);
    Edict* other_ed = ED_TryRef(other);
    RunKind(PR_FloatToInt(ED_Vars(self_ed)->weapon_code), self_ed, other_ed ? other_ed : server_state.edicts);
    PR_SelectProgset(&progset_progs);
}

void PR_ScheduleSelfCall(Edict* ed, int kind, float delay)
{
    EntityFields* v = ED_Vars(ed);
    v->think = PR_SELFCALL;
    v->weapon_code = (float)kind;
    SC_SetThinkDelay(ed, delay);
}

void SC_SetThinkDelay(Edict* ed, float delay)
{
    ED_Vars(ed)->think_time = pr_engine_globals->game_time + delay;
}

bool SC_BoxIsClear(Edict* ed, const float* offset)
{
    const EntityFields* v = ED_Vars(ed);
    const float* mn = v->abs_box_min;
    const float* mx = v->abs_box_max;
    const float* off = offset ? offset : kZero;
    const float md[3] = {(mn[0] + mx[0]) / 2, (mn[1] + mx[1]) / 2, (mn[2] + mx[2]) / 2};
    const float points[10][3] = {
        {mx[0] + off[0], mx[1] + off[1], mx[2] + off[2]},
        {mn[0] + off[0], mn[1] + off[1], mn[2] + off[2]},
        {mx[0], mn[1], mn[2]},
        {mn[0], mx[1], mn[2]},
        {mx[0], mn[1], mx[2]},
        {mn[0], mx[1], mx[2]},
        {md[0], md[1], mn[2]},
        {md[0], mx[1], md[2]},
        {md[0], mx[1], mn[2]},
        {mx[0], mx[1], mn[2]},
    };
    bool clear = true;
    for (const auto& p : points)
        if (CL_PointContents(p) != LEAF_EMPTY)
            clear = false;
    return clear;
}

float SC_ApproachAngle(float target, float speed, float current)
{
    current = Angle_Mod(current);
    if (current == target)
        return current;
    float move = target - current;
    if (target > current) {
        if (move >= 180)
            move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    if (move > speed)
        move = speed;
    else if (move < -speed)
        move = -speed;
    return Angle_Mod(current + move);
}

bool AI_ClearLine(Edict* a, Edict* b)
{
    const EntityFields* va = ED_Vars(a);
    const EntityFields* vb = ED_Vars(b);
    const float height = va->eye_offset[2];
    const float start[3] = {va->position[0], va->position[1], va->position[2] + height};
    const float end[3] = {vb->position[0], vb->position[1], vb->position[2] + height};
    return SV_TraceMove(start, kZero, kZero, end, TRACE_BSPONLY, a).fraction == 1;
}
