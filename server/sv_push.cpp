// Pushers: doors, platforms, trains and rotating brush entities. A pusher keeps a clock of
// its own (mover_time, advanced only while it moves), moves by its velocity or turns by its
// spin velocity, carries what stands on it, pushes what it would bury, and when something
// cannot be pushed puts everything back and calls its blocked function.
//
// Nothing here allocates: the list of entities one push moved is a static table with room
// for every edict (the physics frame runs one push at a time, and game logic cannot start
// another from inside it).
#include <cstring>

#include "core/host.h"
#include "core/mathlib.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

namespace {

struct MovedEntity {
    Edict* ent;
    float position[3];  // before the push
    bool turned;        // the turn was added to its angles
};
MovedEntity sv_moved[MAX_EDICTS];

inline EntityFields* V(Edict* ent)
{
    return ED_Vars(ent);
}

inline int Flags(Edict* ent)
{
    return PR_FloatToInt(V(ent)->flag_bits);
}

inline void Copy(const float* from, float* to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

inline bool IsZero(const float* v)
{
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// Pushers, resting things, followers and free movers are never pushed.
inline bool Unpushable(Edict* check)
{
    const int kind = PR_FloatToInt(V(check)->motion_kind);
    return kind == (int)MOTION_PUSH || kind == MOTION_NONE || kind == MOTION_FOLLOW || kind == MOTION_NOCLIP;
}

inline bool RidesOn(Edict* check, Edict* mover)
{
    return (Flags(check) & FLAG_ON_GROUND) && V(check)->standing_on == ED_Ref(mover);
}

// Boxes overlap when they share volume; boxes that only touch do not.
inline bool BoxesOverlap(const EntityFields* v, const float* mins, const float* maxs)
{
    for (int i = 0; i < 3; i++)
        if (v->abs_box_min[i] >= maxs[i] || v->abs_box_max[i] <= mins[i])
            return false;
    return true;
}

// What stays in the mover's way after the shove and cannot block it: a point-sized entity is
// left where the push put it, and a trigger or a non-solid thing shrinks to a point at its
// lowest height. False when the entity blocks the mover.
bool GivesWay(Edict* check)
{
    EntityFields* v = V(check);
    if (v->box_min[0] == v->box_max[0])
        return true;
    if (v->solid_kind == SOLID_NONE || v->solid_kind == SOLID_TOUCH) {
        v->box_min[0] = v->box_min[1] = 0;
        Copy(v->box_min, v->box_max);
        return true;
    }
    return false;
}

// The mover was blocked by the entity: the entity goes back, then the mover (to its place, or
// its angles for a turn), the clock steps back, the mover's blocked function runs, and every
// entity moved so far goes back too (a turn taken off those that turned with the mover).
void SV_PushBlocked(Edict* mover, Edict* blocker, const float* blocker_position, const float* mover_position,
                    const float* mover_angles, const float* turn, int moved_count, float clock)
{
    EntityFields* m = V(mover);
    Copy(blocker_position, V(blocker)->position);
    SV_AreaLink(blocker, 1);
    if (mover_position)
        Copy(mover_position, m->position);
    if (mover_angles)
        Copy(mover_angles, m->angles);
    SV_AreaLink(mover, 0);
    m->mover_time = clock;  // exactly where it was, to retry from there
    if (m->blocked) {
        const unsigned loads = pr_load_count;
        pr_engine_globals->this_entity = ED_Ref(mover);
        pr_engine_globals->other_entity = ED_Ref(blocker);
        PR_ExecuteProgram(m->blocked);
        if (pr_load_count != loads)
            return;  // it started a new map: these entities are gone
    }
    for (int i = 0; i < moved_count; i++) {
        MovedEntity& e = sv_moved[i];
        if (e.ent->is_free)
            continue;
        EntityFields* v = V(e.ent);
        Copy(e.position, v->position);
        if (e.turned)
            for (int k = 0; k < 3; k++)
                v->angles[k] -= turn[k];
        SV_AreaLink(e.ent, 0);
    }
}

}  // namespace

void SV_PushLinear(Edict* mover, double seconds)
{
    EntityFields* m = V(mover);
    if (IsZero(m->linear_velocity)) {
        m->mover_time = (float)(m->mover_time + seconds);
        return;
    }

    float move[3], mins[3], maxs[3];
    for (int i = 0; i < 3; i++) {
        move[i] = (float)(m->linear_velocity[i] * seconds);
        mins[i] = m->abs_box_min[i] + move[i];
        maxs[i] = m->abs_box_max[i] + move[i];
    }

    float mover_position[3];
    Copy(m->position, mover_position);
    const float clock = m->mover_time;
    for (int i = 0; i < 3; i++)
        m->position[i] += move[i];
    m->mover_time = (float)(m->mover_time + seconds);
    SV_AreaLink(mover, 0);

    const unsigned loads = pr_load_count;
    int moved_count = 0;
    // Touches during the push may spawn entities: the count is read again every step.
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* check = EDICT_NUM(e);
        if (check->is_free || Unpushable(check))
            continue;
        EntityFields* v = V(check);
        if (!RidesOn(check, mover)) {
            if (!BoxesOverlap(v, mins, maxs))
                continue;
            if (!SV_TestEntityPos(check))
                continue;  // clear of the mover where it went
        }

        if (PR_FloatToInt(v->motion_kind) != MOTION_WALK)
            v->flag_bits = (float)(Flags(check) & ~FLAG_ON_GROUND);
        MovedEntity& entry = sv_moved[moved_count++];
        entry.ent = check;
        Copy(v->position, entry.position);
        entry.turned = false;

        Edict* block = nullptr;
        const int solid = PR_FloatToInt(m->solid_kind);
        if (solid == 4 || solid == 2 || solid == 3 || solid == 5) {
            const float kept = m->solid_kind;
            m->solid_kind = SOLID_NONE;
            SV_AreaFieldsMayHaveChanged();
            SV_ShoveEntity(check, move);
            // A touch of the shove started a new map or released the mover: this push is
            // over.
            if (pr_load_count != loads || mover->is_free)
                return;
            m->solid_kind = kept;
            SV_AreaFieldsMayHaveChanged();
            block = SV_TestEntityPos(check);
        }
        if (!block || GivesWay(check))
            continue;

        SV_PushBlocked(mover, check, entry.position, mover_position, nullptr, nullptr, moved_count, clock);
        return;
    }
}

void SV_PushTurn(Edict* mover, double seconds)
{
    EntityFields* m = V(mover);
    if (IsZero(m->spin_velocity)) {
        m->mover_time = (float)(m->mover_time + seconds);
        return;
    }

    float turn[3], back[3];
    for (int i = 0; i < 3; i++) {
        turn[i] = (float)(m->spin_velocity[i] * seconds);
        back[i] = -turn[i];
    }
    float forward[3], right[3], up[3];
    Angle_Vectors(back, forward, right, up);

    float mover_angles[3];
    Copy(m->angles, mover_angles);
    const float clock = m->mover_time;
    for (int i = 0; i < 3; i++)
        m->angles[i] += turn[i];
    m->mover_time = (float)(m->mover_time + seconds);
    SV_AreaLink(mover, 0);

    const unsigned loads = pr_load_count;
    int moved_count = 0;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* check = EDICT_NUM(e);
        if (check->is_free || Unpushable(check))
            continue;
        EntityFields* v = V(check);
        if (!RidesOn(check, mover)) {
            if (!BoxesOverlap(v, m->abs_box_min, m->abs_box_max))
                continue;
            if (!SV_TestEntityPos(check))
                continue;
        }

        if (PR_FloatToInt(v->motion_kind) != MOTION_WALK)
            v->flag_bits = (float)(Flags(check) & ~FLAG_ON_GROUND);
        MovedEntity& entry = sv_moved[moved_count++];
        entry.ent = check;
        Copy(v->position, entry.position);
        entry.turned = false;

        // Where the turn takes the entity's place around the mover's origin.
        float offset[3], move[3];
        for (int i = 0; i < 3; i++)
            offset[i] = v->position[i] - m->position[i];
        const float turned[3] = {offset[0] * forward[0] + offset[1] * forward[1] + offset[2] * forward[2],
                                 -(offset[0] * right[0] + offset[1] * right[1] + offset[2] * right[2]),
                                 offset[0] * up[0] + offset[1] * up[1] + offset[2] * up[2]};
        for (int i = 0; i < 3; i++)
            move[i] = turned[i] - offset[i];

        // The mover keeps its own solid kind: one that is not a brush model has no hulls.
        const float kept = m->solid_kind;
        m->solid_kind = SOLID_NONE;
        SV_AreaFieldsMayHaveChanged();
        SV_ShoveEntity(check, move);
        if (pr_load_count != loads || mover->is_free)
            return;
        m->solid_kind = kept;
        SV_AreaFieldsMayHaveChanged();

        if (!SV_TestEntityPos(check)) {
            // Riders turn with the mover.
            for (int i = 0; i < 3; i++)
                v->angles[i] += turn[i];
            entry.turned = true;
            continue;
        }
        if (GivesWay(check))
            continue;

        SV_PushBlocked(mover, check, entry.position, nullptr, mover_angles, turn, moved_count, clock);
        return;
    }
}

void SV_Physics_mover(Edict* mover)
{
    EntityFields* m = V(mover);
    const float old = m->mover_time;
    const float think_at = m->think_time;

    // Movement stops at the think time: a mover whose think time is 0 or past does not move
    // along its velocity.
    double move_time;
    if ((double)m->mover_time + host_frame_interval <= think_at) {
        move_time = host_frame_interval;
    } else {
        move_time = (double)think_at - m->mover_time;
        if (move_time < 0)
            move_time = 0;
    }

    const char* classname = PR_TryString(m->classname);
    const bool train = classname && !strcmp(classname, "misc_teleporttrain");
    if (!train && !IsZero(m->spin_velocity))
        SV_PushTurn(mover, host_frame_interval);
    else if (move_time != 0)
        SV_PushLinear(mover, move_time);

    if (mover->is_free)
        return;
    // The clock has just passed the think time.
    if (think_at > old && think_at <= m->mover_time) {
        m->think_time = 0;
        pr_engine_globals->game_time = (float)server_state.time;
        pr_engine_globals->this_entity = ED_Ref(mover);
        pr_engine_globals->other_entity = 0;
        PR_ExecuteProgram(m->think);
    }
}
