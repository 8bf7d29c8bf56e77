// Monster movement: the ground test under a box, the monster step with its step-up and
// step-down (and the flying and swimming step), the step along a yaw, the reach test, the
// choice of a chase direction, the route memory that heads a monster for where it last saw
// a player, and the goal step of builtin 67.
//
// Nothing here allocates: traces and points live on the stack.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/models.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

namespace {

constexpr float kNoDirection = -1;
const float kZero[3] = {0, 0, 0};

inline EntityFields* V(Edict* ent)
{
    return ED_Vars(ent);
}

inline int Flags(Edict* ent)
{
    return PR_FloatToInt(V(ent)->flag_bits);
}

inline void SetFlags(Edict* ent, int flags)
{
    V(ent)->flag_bits = (float)flags;
}

inline void Copy(const float* from, float* to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// A random whole number scaled as the route choices read it.
inline float RandomPercent()
{
    return (float)Sys_Random() * 0.0030518509f;  // 0 .. 100
}

// The segment traced straight down for the ground test; with the terrain clip on, the
// terrain's answer too. False when either finds nothing within reach; the hit height
// otherwise.
bool GroundBelow(Edict* ent, const float* start, const float* stop, float* height)
{
    const trace tr = SV_TraceMove(start, kZero, kZero, stop, TRACE_BSPONLY, ent);
    if (tr.fraction == 1)
        return false;
    *height = tr.end[2];
    return true;
}

bool TerrainBelow(Edict* ent, const float* start, const float* stop, float* height)
{
    trace land;
    memset(&land, 0, sizeof land);
    land.fraction = 1;
    Copy(stop, land.end);
    Env_ClipMove(ent, start, kZero, kZero, stop, &land);
    if (land.fraction == 1)
        return false;
    *height = land.end[2];
    return true;
}

// A line is clear when a point trace through the world's hull meets nothing.
bool LineClear(const float* from, const float* to)
{
    return Chase_TraceLine(from, to, nullptr, nullptr) == 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The ground test

int SV_StandsOnGround(Edict* ent)
{
    const EntityFields* v = V(ent);
    float mins[3], maxs[3];
    for (int i = 0; i < 3; i++) {
        mins[i] = v->position[i] + v->box_min[i];
        maxs[i] = v->position[i] + v->box_max[i];
    }

    // Solid just below all four corners: standing on a floor, no trace needed.
    bool solid = true;
    for (int x = 0; x < 2 && solid; x++)
        for (int y = 0; y < 2 && solid; y++) {
            const float corner[3] = {x ? maxs[0] : mins[0], y ? maxs[1] : mins[1], mins[2] - 1};
            if (CL_PointContents(corner) != LEAF_SOLID)
                solid = false;
        }
    if (solid)
        return 1;

    // The middle, then every corner, must find ground no deeper than a step below it.
    const float depth = 2 * sv_stepheight.value;
    const bool terrain = SV_TerrainClipping();
    float start[3] = {(mins[0] + maxs[0]) * 0.5f, (mins[1] + maxs[1]) * 0.5f, mins[2]};
    float stop[3] = {start[0], start[1], start[2] - depth};
    float mid, height;
    if (!GroundBelow(ent, start, stop, &mid))
        return 0;
    if (terrain && !TerrainBelow(ent, start, stop, &height))
        return 0;

    static const int corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& c : corners) {
        start[0] = stop[0] = c[0] ? maxs[0] : mins[0];
        start[1] = stop[1] = c[1] ? maxs[1] : mins[1];
        if (!GroundBelow(ent, start, stop, &height) || mid - height > sv_stepheight.value)
            return 0;
        if (terrain && (!TerrainBelow(ent, start, stop, &height) || mid - height > sv_stepheight.value))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Steps

void SV_YawStep(float yaw, float distance, float* move)
{
    const float r = (float)(yaw * 6.283186307179586 / 360);
    move[0] = (float)(std::cos((double)r) * distance);
    move[1] = (float)(std::sin((double)r) * distance);
    move[2] = 0;
}

int SV_MonsterStep(Edict* ent, const float* move, int relink)
{
    EntityFields* v = V(ent);
    // The route goal is worked out first in every case: it keeps the route bits and draws
    // its random numbers.
    float goal[3];
    Copy(v->position, goal);
    SV_RouteGoal(ent, goal);

    float old[3], next[3];
    Copy(v->position, old);
    const int flags = Flags(ent);

    if (flags & (FLAG_FLYING | FLAG_SWIMMING)) {
        for (int attempt = 0; attempt < 2; attempt++) {
            for (int i = 0; i < 3; i++)
                next[i] = v->position[i] + move[i];
            if (attempt == 0 && v->enemy_entity != 0) {
                // Toward the goal's height.
                const float dz = v->position[2] - goal[2];
                if (dz > 40)
                    next[2] -= 8;
                if (dz < 30)
                    next[2] += 8;
            }
            const trace tr = SV_TraceMove(v->position, v->box_min, v->box_max, next, TRACE_NORMAL, ent);
            if (tr.fraction == 1) {
                if ((flags & FLAG_SWIMMING) && CL_PointContents(tr.end) == LEAF_EMPTY)
                    return 0;  // it would leave the liquid
                Copy(tr.end, v->position);
                if (relink)
                    SV_AreaLink(ent, 1);
                return 1;
            }
            if (v->enemy_entity == 0)
                break;
        }
        return 0;
    }

    // Walking: from a step above the new place down to a step below it.
    for (int i = 0; i < 3; i++)
        next[i] = v->position[i] + move[i];
    next[2] += sv_stepheight.value;
    const float end[3] = {next[0], next[1], next[2] - 2 * sv_stepheight.value};
    trace tr = SV_TraceMove(next, v->box_min, v->box_max, end, TRACE_NORMAL, ent);
    if (tr.all_solid)
        return 0;
    if (tr.start_solid) {
        next[2] -= sv_stepheight.value;
        tr = SV_TraceMove(next, v->box_min, v->box_max, end, TRACE_NORMAL, ent);
        if (tr.all_solid || tr.start_solid)
            return 0;
    }

    if (tr.fraction == 1) {
        // No ground within reach: only a monster already partly off an edge walks off.
        if (!(flags & FLAG_PART_GROUND))
            return 0;
        for (int i = 0; i < 3; i++)
            v->position[i] += move[i];
        if (relink)
            SV_AreaLink(ent, 1);
        SetFlags(ent, Flags(ent) & ~FLAG_ON_GROUND);
        return 1;
    }

    Copy(tr.end, v->position);
    if (!SV_StandsOnGround(ent)) {
        if (flags & FLAG_PART_GROUND) {
            if (relink)
                SV_AreaLink(ent, 1);
            return 1;
        }
        Copy(old, v->position);
        return 0;
    }

    if (flags & FLAG_PART_GROUND)
        SetFlags(ent, Flags(ent) & ~FLAG_PART_GROUND);
    v->standing_on = tr.ent ? ED_Ref(tr.ent) : 0;
    if (relink)
        SV_AreaLink(ent, 1);
    return 1;
}

int SV_StepToward(Edict* ent, float yaw, float distance)
{
    EntityFields* v = V(ent);
    v->yaw_target = yaw;
    PF_TurnTowardIdealYaw();

    float move[3], old[3];
    SV_YawStep(yaw, distance, move);
    Copy(v->position, old);
    const int stepped = SV_MonsterStep(ent, move, 0);
    if (stepped) {
        // Not yet facing far enough round: the step is taken back.
        const float delta = v->angles[1] - v->yaw_target;
        if (delta > 45 && delta < 315)
            Copy(old, v->position);
    }

    // Probing a direction touches the triggers there too. When a touch released the monster or
    // started a new map, the step counts as taken, so that nothing more is tried.
    const unsigned loads = pr_load_count;
    SV_AreaLink(ent, 1);
    if (pr_load_count != loads || ent->is_free)
        return 1;
    return stepped;
}

int SV_WithinReach(Edict* ent, Edict* goal, float distance)
{
    const EntityFields* v = V(ent);
    const EntityFields* g = V(goal);
    for (int i = 0; i < 3; i++) {
        if (g->abs_box_min[i] > v->abs_box_max[i] + distance)
            return 0;
        if (g->abs_box_max[i] < v->abs_box_min[i] - distance)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Route memory

int SV_RouteRemember(Edict* monster)
{
    EntityFields* m = V(monster);
    Edict* enemy = m->enemy_entity ? ED_TryRef(m->enemy_entity) : nullptr;
    if (!enemy)
        return 0;
    EntityFields* e = V(enemy);
    if (AI_ClearLine(monster, enemy)) {
        Copy(e->position, monster->work_point1);
        Copy(m->position, monster->work_point2);
        Copy(e->position, enemy->work_point3);
        return 1;
    }
    if (monster->work_point1[0] != 0) {
        Copy(e->position, monster->work_point1);
        Copy(m->position, monster->work_point2);
    }
    return 0;
}

int SV_RouteGoal(Edict* monster, float* point)
{
    EntityFields* m = V(monster);
    Edict* enemy = m->enemy_entity ? ED_TryRef(m->enemy_entity) : nullptr;
    if (!enemy)
        return 0;
    const EntityFields* e = V(enemy);
    const int random = Sys_Random();

    // Where it last saw the enemy, then where it stood then.
    if (LineClear(monster->work_point1, e->position)) {
        Copy(monster->work_point1, point);
        monster->work_word |= 1;
        return 1;
    }
    monster->work_word &= ~1;
    if (LineClear(monster->work_point2, e->position)) {
        Copy(monster->work_point2, point);
        monster->work_word |= 2;
        return 1;
    }
    monster->work_word &= ~2;

    if (LineClear(monster->work_point1, m->position) && (float)random * 0.0030518509f < 50) {
        Copy(monster->work_point1, point);
        return 1;
    }

    // A point ahead of it, then one past the last sighting, from which the enemy is in view.
    float distance = 100 + (float)random * 0.021362957f;  // 100 .. 800
    float forward[3], probe[3];
    Angle_Vectors(m->angles, forward, nullptr, nullptr);
    for (int i = 0; i < 3; i++)
        probe[i] = m->position[i] + distance * forward[i];
    if (CL_PointContents(probe) == LEAF_EMPTY && LineClear(probe, e->position)) {
        Copy(probe, point);
        return 1;
    }

    float toward[3];
    for (int i = 0; i < 3; i++)
        toward[i] = monster->work_point1[i] - m->position[i];
    distance += Vec_Normalize(toward);
    for (int i = 0; i < 3; i++)
        probe[i] = m->position[i] + distance * toward[i];
    if (CL_PointContents(probe) == LEAF_EMPTY && LineClear(probe, e->position)) {
        Copy(probe, point);
        return 1;
    }
    if (LineClear(m->position, enemy->work_point3)) {
        Copy(probe, point);
        return 1;
    }

    Copy(e->position, point);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Chasing

int SV_ChooseChaseDir(Edict* monster, Edict* goal, float distance)
{
    EntityFields* m = V(monster);
    const EntityFields* g = V(goal);

    float target[3];
    Copy(g->position, target);
    const char* classname = PR_TryString(g->classname);
    if (mod_smartroute.value != 0 && classname && !strcmp(classname, "player")) {
        if (AI_ClearLine(monster, goal)) {
            SV_RouteRemember(monster);
        } else {
            // The goal's own place stands when the route knows nothing better.
            SV_RouteGoal(monster, target);
            if (RandomPercent() < 5) {
                const float toward[3] = {target[0] - m->position[0], target[1] - m->position[1],
                                         target[2] - m->position[2]};
                m->yaw_target = VectorToYaw(toward);
            }
        }
    }

    // The yaw comes from game logic or a saved game: any float, converted without overflow.
    const float old = Angle_Mod((float)PR_FloatToInt(m->yaw_target / 45) * 45);
    const float back = Angle_Mod(old - 180);

    const float dx = target[0] - m->position[0];
    const float dy = target[1] - m->position[1];
    float d1 = dx > 10 ? 0 : dx < -10 ? 180 : kNoDirection;
    float d2 = dy < -10 ? 270 : dy > 10 ? 90 : kNoDirection;

    auto tries = [&](float yaw) { return yaw != back && SV_StepToward(monster, yaw, distance); };

    if (d1 != kNoDirection && d2 != kNoDirection) {
        if (mod_smartroute.value > 2) {
            const float near_diagonal = d1 == 0 ? (d2 == 90 ? 23 : 337) : (d2 == 90 ? 157 : 203);
            if (tries(near_diagonal))
                return 1;
        }
        const float diagonal = d1 == 0 ? (d2 == 90 ? 45 : 315) : (d2 == 90 ? 135 : 225);
        if (tries(diagonal))
            return 1;
    }

    // The main axis first; by chance the other.
    if ((Sys_Random() & 1) || std::fabs(std::trunc(dy)) > std::fabs(std::trunc(dx))) {
        const float t = d1;
        d1 = d2;
        d2 = t;
    }
    if (d1 != kNoDirection && tries(d1))
        return 1;
    if (d2 != kNoDirection && tries(d2))
        return 1;

    if (SV_StepToward(monster, old, distance))
        return 1;

    // Every direction in turn, in either order.
    if (Sys_Random() & 1) {
        for (int t = 0; t <= 315; t += 22)
            if (tries((float)t))
                return 1;
    } else {
        for (int t = 315; t >= 0; t -= 22)
            if (tries((float)t))
                return 1;
    }

    if (SV_StepToward(monster, back, distance))
        return 1;

    // Stuck: it keeps its direction and, over an edge, may walk off.
    m->yaw_target = old;
    if (!SV_StandsOnGround(monster))
        SetFlags(monster, Flags(monster) | FLAG_PART_GROUND);
    return 0;
}

void SV_AdvanceToGoal()
{
    Edict* monster = ED_OfRef(pr_engine_globals->this_entity);
    EntityFields* m = V(monster);
    Edict* goal = ED_OfRef(m->move_goal);
    const float distance = PR_ParamFloat(0);

    if (!(Flags(monster) & (FLAG_ON_GROUND | FLAG_FLYING | FLAG_SWIMMING))) {
        PR_ReturnFloat(0);
        return;
    }
    if (m->enemy_entity != 0 && SV_WithinReach(monster, goal, distance))
        return;

    // The steps run trigger touches, which may run game logic.
    ProgramFunction* const function = current_function;
    const int32_t self = pr_engine_globals->this_entity;
    const unsigned loads = pr_load_count;

    if ((Sys_Random() % 4) == 1 || !SV_StepToward(monster, m->yaw_target, distance)) {
        // A second choice only when the first found no way at all: one step per think.
        if (!SV_ChooseChaseDir(monster, goal, distance) && mod_smartroute.value != 0 &&
            !SV_StepToward(monster, m->yaw_target, distance))
            SV_ChooseChaseDir(monster, goal, distance);
    }
    if (pr_load_count != loads)
        return;  // a touch started a new map: this program is gone
    current_function = function;
    pr_engine_globals->this_entity = self;
}
