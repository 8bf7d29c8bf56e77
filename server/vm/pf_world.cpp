// Builtins that look into the world and act in it: traces and sight, the search for a visible
// player, automatic aim, monster steps, sounds, the level change, spawn parameters and blast
// damage.
#include "server/vm/builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "server/server.h"
#include "server/world.h"
#include "sound/sound.h"

// Lets game programs look into the world and act in it. The builtins take their arguments from the
// parameter slots, work on edicts and server state, and answer through the return value or, for
// the segment trace, through the engine globals. The search for a visible client shares a time, a
// client number and the row below: PF_NextCheckClient refills the row and PF_VisibleClient tests a
// bit in it. The monster step and blast damage can run program code in the middle of a builtin, so
// they compare pr_load_count afterwards and stop if a new program was loaded.
uint8_t check_visibility_row[MOD_VIS_ROW_SIZE];

static const float kZero[3] = {0, 0, 0};

static int PF_FlagBits(const EntityFields* v)
{
    return PR_FloatToInt(v->flag_bits);
}

// ---------------------------------------------------------------------------------------
// Traces and sight

void PF_TraceSegment()
{
    float start[3], end[3];
    PR_ParamVector(0, start);
    PR_ParamVector(1, end);
    const int kind = PR_FloatToInt(PR_ParamFloat(2));
    Edict* ignored = PR_ParamEdict(3);
    // Two zero boxes make this a point trace.
    const trace tr = SV_TraceMove(start, kZero, kZero, end, kind, ignored);

    // The results replace those of the previous trace, so a program has to read them before it
    // traces again.
    GameGlobals* g = pr_engine_globals;
    g->tr_all_solid = (float)tr.all_solid;
    g->tr_start_solid = (float)tr.start_solid;
    g->tr_fraction = tr.fraction;
    for (int i = 0; i < 3; i++) {
        g->tr_end[i] = tr.end[i];
        g->tr_normal[i] = tr.normal[i];
    }
    g->tr_plane_distance = tr.plane_distance;
    g->tr_entity = tr.ent ? ED_Ref(tr.ent) : 0;
    g->tr_in_open = (float)tr.in_open;
    g->tr_in_water = (float)tr.in_water;
}

// The eye of an entity: its position raised by its eye offset.
static void PF_EyeOf(Edict* ed, float* eye)
{
    const EntityFields* v = ED_Vars(ed);
    for (int i = 0; i < 3; i++)
        eye[i] = v->position[i] + v->eye_offset[i];
}

// Walks round the client slots, beginning after last, and stops at the first living client without
// the notarget flag. With 4 clients and last 3 the order is 4, 1, 2, 3. On coming back to last it
// returns that slot untested, so the result may be a dead or free client and the caller has to
// test it again.
int PF_NextCheckClient(int last)
{
    const int maxclients = server_session.maxclients;
    if (last < 1)
        last = 1;
    if (last > maxclients)
        last = maxclients;

    // With a single client the start equals last, so the loop ends at once.
    int i = last == maxclients ? 1 : last + 1;
    for (;; i++) {
        if (i == maxclients + 1)
            i = 1;
        if (i == last)
            break;
        Edict* ed = EDICT_NUM(i);
        const EntityFields* v = ED_Vars(ed);
        if (!ed->is_free && v->health_value > 0 && !(PF_FlagBits(v) & FLAG_NOTARGET))
            break;
    }

    // The row of the leaf that holds the chosen client's eye.
    memset(check_visibility_row, 0, sizeof check_visibility_row);
    Model* world = server_state.world_model;
    float eye[3];
    PF_EyeOf(EDICT_NUM(i), eye);
    // Without a world or a leaf the row stays all zero, and nobody sees the client until the next
    // refresh.
    if (BrushLeaf* leaf = world ? Mod_PointInLeaf(eye, world) : nullptr) {
        // One bit per leaf, rounded up to whole bytes: 100 leafs take (100 + 7) / 8 = 13 bytes.
        // The clamp keeps the copy inside the row.
        int bytes = (world->numleafs + 7) / 8;
        if (bytes > MOD_VIS_ROW_SIZE)
            bytes = MOD_VIS_ROW_SIZE;
        if (bytes > 0)
            memcpy(check_visibility_row, Mod_LeafVisibility(leaf, world), (size_t)bytes);
    }
    return i;
}

// All callers share one candidate, which changes at most once in 0.1 seconds of server time. The
// costly part, fetching the row for the candidate's eye, is done at that change; a call in between
// only finds the leaf of its own eye and tests one bit.
void PF_VisibleClient()
{
    if (server_state.time - server_state.check_client_time >= 0.1) {
        server_state.check_client = PF_NextCheckClient(server_state.check_client);
        server_state.check_client_time = server_state.time;
    }
    // The first edict is set as the answer in advance, so each early return below reports that no
    // client is visible.
    PR_ReturnEdict(server_state.edicts);

    const int client = server_state.check_client;
    if (client < 1 || client > server_session.maxclients)
        return;
    // The client may have died or left since it was chosen, or may have been returned untested.
    Edict* ed = EDICT_NUM(client);
    if (ed->is_free || ED_Vars(ed)->health_value <= 0)
        return;

    Model* world = server_state.world_model;
    Edict* self = ED_TryRef(pr_engine_globals->this_entity);
    if (!world || !self)
        return;
    float eye[3];
    PF_EyeOf(self, eye);
    BrushLeaf* leaf = Mod_PointInLeaf(eye, world);
    if (!leaf)
        return;
    // Leaf 0 has no bit, so leaf 1 uses bit 0. Leaf 10 gives bit 9, which is byte 1 with mask 2;
    // leaf 0 gives -1 and is turned away below.
    const long bit = (long)(leaf - world->leafs) - 1;
    if (bit < 0 || bit >= 8L * MOD_VIS_ROW_SIZE)
        return;
    if (check_visibility_row[bit >> 3] & (1 << (bit & 7)))
        PR_ReturnEdict(ed);
}

void PF_OnSolidGround()
{
    PR_ReturnFloat(SV_StandsOnGround(PR_ParamEdict(0)) ? 1.0f : 0.0f);
}

void PF_ContentsAt()
{
    float point[3];
    PR_ParamVector(0, point);
    PR_ReturnFloat((float)CL_PointContents(point));
}

// An entity the shooter's automatic aim may choose: aimable, and not of the shooter's team
// while teamplay is on.
static bool PF_Aimable(const EntityFields* shooter, const EntityFields* target)
{
    // A team number of zero or less counts as no team, so such a shooter may aim at any target
    // with damage_mode 2 even in teamplay.
    return target->damage_mode == 2 &&
           (teamplay.value == 0 || shooter->team_number <= 0 || shooter->team_number != target->team_number);
}

// Returns the direction for a shot. If the line straight ahead already hits an aimable entity,
// forward comes back unchanged. Otherwise the aimable entity nearest to that line, within the
// sv_aim limit and reached by a trace, is chosen, and the aim is bent towards it in height only.
void PF_AutoAim()
{
    Edict* shooter = PR_ParamEdict(0);
    const EntityFields* sv = ED_Vars(shooter);
    const float* forward = pr_engine_globals->dir_forward;
    float start[3] = {sv->position[0], sv->position[1], sv->position[2] + 20}, end[3];
    for (int i = 0; i < 3; i++)
        end[i] = start[i] + forward[i] * 2048;

    trace tr = SV_TraceMove(start, kZero, kZero, end, TRACE_NORMAL, shooter);
    if (tr.ent && PF_Aimable(sv, ED_Vars(tr.ent))) {
        PR_ReturnVector(forward);
        return;
    }

    // This is the cosine of an angle when forward has length 1, so larger means nearer to straight
    // ahead. An sv_aim of 0.93 admits targets up to about 21 degrees off; a value above 1 admits
    // none.
    float best_distance = sv_aim.value;
    Edict* chosen = nullptr;
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* check = EDICT_NUM(e);
        if (check == shooter || !PF_Aimable(sv, ED_Vars(check)))
            continue;
        float dir[3];
        PF_BoxCentre(check, end);
        for (int i = 0; i < 3; i++)
            dir[i] = end[i] - start[i];
        Vec_Normalize(dir);
        const float dist = dir[0] * forward[0] + dir[1] * forward[1] + dir[2] * forward[2];
        // The cheap angle test comes before the trace, so only candidates at least as good as the
        // best so far are traced. On a tie the later edict wins.
        if (dist < best_distance)
            continue;
        tr = SV_TraceMove(start, kZero, kZero, end, TRACE_NORMAL, shooter);
        if (tr.ent == check) {
            best_distance = dist;
            chosen = check;
        }
    }

    if (!chosen) {
        PR_ReturnVector(forward);
        return;
    }
    const EntityFields* cv = ED_Vars(chosen);
    float d[3], r[3];
    for (int i = 0; i < 3; i++)
        d[i] = cv->position[i] - sv->position[i];
    // The horizontal direction stays that of forward and only the height comes from the target.
    // With forward (1, 0, 0) and a target offset of (100, 30, 50), along is 100 and r becomes
    // (100, 0, 50), or about (0.89, 0, 0.45) once normalized.
    const float along = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
    for (int i = 0; i < 3; i++)
        r[i] = forward[i] * along;
    r[2] = d[2];
    Vec_Normalize(r);
    PR_ReturnVector(r);
}

// 1 when a bsp-only point trace from the viewer to the target reaches it.
static float PF_Sees(Edict* target, Edict* viewer)
{
    const trace tr = SV_TraceMove(ED_Vars(viewer)->position, kZero, kZero, ED_Vars(target)->position,
                                  TRACE_BSPONLY, target);
    // A line that passes through both open space and water counts as blocked, even if nothing
    // solid stops it.
    if (tr.in_open && tr.in_water)
        return 0;
    return tr.ent == target || tr.fraction > 0.99999f ? 1.0f : 0.0f;
}

void PF_EntityCanSee()
{
    PR_ReturnFloat(PF_Sees(PR_ParamEdict(0), PR_ParamEdict(1)));
}

void PF_SelfCanSee()
{
    PR_ReturnFloat(PF_Sees(PR_ParamEdict(0), ED_OfRef(pr_engine_globals->this_entity)));
}

// ---------------------------------------------------------------------------------------
// Movement

void PF_StepSelf()
{
    Edict* ed = ED_OfRef(pr_engine_globals->this_entity);
    // An entity that neither flies, swims nor stands on the ground has nothing to step from, so it
    // reports failure without moving.
    if (!(PF_FlagBits(ED_Vars(ed)) & (FLAG_FLYING | FLAG_SWIMMING | FLAG_ON_GROUND))) {
        PR_ReturnFloat(0);
        return;
    }
    float move[3];
    SV_YawStep(PR_ParamFloat(0), PR_ParamFloat(1), move);

    // The step may run touch functions.
    ProgramFunction* const function = current_function;
    // Program code run by the step can change this_entity and the current function. Both are saved
    // here and put back below, so that the calling program goes on as the same entity.
    const int32_t self = pr_engine_globals->this_entity;
    const unsigned loads = pr_load_count;
    const int moved = SV_MonsterStep(ed, move, 1);
    if (pr_load_count != loads)
        return;  // a touch spawned a new map: this program is gone
    current_function = function;
    pr_engine_globals->this_entity = self;
    PR_ReturnFloat(moved ? 1.0f : 0.0f);
}

void PF_SettleOnFloor()
{
    Edict* ed = ED_OfRef(pr_engine_globals->this_entity);
    EntityFields* v = ED_Vars(ed);
    float end[3] = {v->position[0], v->position[1], v->position[2] - 256};
    const trace tr = SV_TraceMove(v->position, v->box_min, v->box_max, end, TRACE_NORMAL, ed);
    // A fraction of 1 means no floor within 256 units, and all_solid means the box is stuck.
    // Either way the entity stays where it was.
    if (tr.fraction == 1 || tr.all_solid) {
        PR_ReturnFloat(0);
        return;
    }
    for (int i = 0; i < 3; i++)
        v->position[i] = tr.end[i];
    // The position was written directly, so the entity must be linked again for the area lists to
    // match it.
    SV_AreaLink(ed, 0);
    v->flag_bits = (float)(PF_FlagBits(v) | FLAG_ON_GROUND);
    v->standing_on = tr.ent ? ED_Ref(tr.ent) : 0;
    PR_ReturnFloat(1);
}

void PF_TurnTowardIdealYaw()
{
    EntityFields* v = ED_Vars(ED_OfRef(pr_engine_globals->this_entity));
    // The yaw is wrapped only for the comparison; an entity already on target keeps its stored
    // angle.
    if (Angle_Mod(v->angles[1]) == v->yaw_target)
        return;
    v->angles[1] = SC_ApproachAngle(v->yaw_target, v->yaw_rate, v->angles[1]);
}

// ---------------------------------------------------------------------------------------
// Sound

int PF_SoundChannel(float channel)
{
    return PR_FloatToInt(channel) % 8;
}

int PF_SoundVolume(float volume)
{
    // A volume of 1 gives 255. Larger values wrap: 2 gives 510 and then 254.
    return PR_FloatToInt(volume * 255) % 256;
}

void PF_EntitySound()
{
    Edict* ed = PR_ParamEdict(0);
    const int channel = PF_SoundChannel(PR_ParamFloat(1));
    const char* sample = PR_ParamString(2);
    const int volume = PF_SoundVolume(PR_ParamFloat(3));
    const float attenuation = PR_ParamFloat(4);
    const int networked = SV_IsNetworked();
    // The range is tested before the paths part, so both enforce the same limits and differ only
    // in the name in the message.
    if (attenuation < 0 || attenuation > 4) {
        if (networked)
            Sys_FatalError("SV_StartSound: attenuation = %f", attenuation);
        Sys_FatalError("S_StartSound: attenuation = %f", attenuation);
    }
    if (networked) {
        SV_StartSound(ed, channel, sample, volume, attenuation);
        return;
    }

    // The direct path of a lone local client.
    int index = 0;
    // The search starts at 1 and ends at the first empty slot, which leaves index 0 free to mean
    // not found.
    for (int i = 1; i < SV_MAX_SOUNDS && server_state.sound_names[i]; i++) {
        if (!strcmp(server_state.sound_names[i], sample)) {
            index = i;
            break;
        }
    }
    if (!index) {
        Con_Message("S_StartSound: %s not precacheed\n", sample);
        return;
    }
    float origin[3];
    PF_BoxCentre(ed, origin);
    if (sp_nofarsound.value != 0) {
        const int view = cl.view_entity;
        // A view entity outside the table makes the listener stand at the world origin.
        const float* listener = view >= 0 && view < CL_MAX_EDICTS ? cl_entities[view].origin : kZero;
        float offset[3];
        for (int i = 0; i < 3; i++)
            offset[i] = origin[i] - listener[i];
        if (Vec_Length(offset) > 1000)
            return;
    }
    // The index was found in the server's names but is used in the client's table, so both lists
    // must keep the same order.
    S_PlaySoundAt(NUM_FOR_EDICT(ed), channel, cl.sound_precache[index], origin, volume / 255.0f, attenuation);
}

// ---------------------------------------------------------------------------------------
// Levels, clients and combat

void PF_QueueLevelChange()
{
    // Once a change is queued, further requests are ignored until the flag is cleared, so the
    // first one wins.
    if (server_session.level_change_queued)
        return;
    const char* map = PR_ParamString(0);
    // The name goes into command text.
    if (!PF_IsPlainWord(map)) {
        Con_Message("PF_QueueLevelChange: refused the map name \"%s\"\n", map);
        return;
    }
    char line[1024];
    // snprintf returns the length the whole text needs, so a name that would be cut is refused
    // instead of naming another map.
    if (snprintf(line, sizeof line, "changelevel %s\n", map) >= (int)sizeof line) {
        Con_Message("PF_QueueLevelChange: refused the map name \"%s\"\n", map);
        return;
    }
    server_session.level_change_queued = 1;
    Cbuf_AddText(line);
}

void PF_LoadSpawnParms()
{
    // Clients hold edicts 1 to maxclients while their slots count from 0, so edict 1 reads
    // clients[0].
    const int n = NUM_FOR_EDICT(PR_ParamEdict(0));
    if (n < 1 || n > server_session.maxclients)
        PR_ProgramError("Entity is not a client");
    const ClientSlot* slot = &server_session.clients[n - 1];
    for (int i = 0; i < SV_NUM_LEVEL_PARMS; i++)
        pr_engine_globals->level_parm[i] = slot->level_parms[i];
}

int PF_DamageLineClear(Edict* target, Edict* inflictor)
{
    const EntityFields* tv = ED_Vars(target);
    const float* from = tv->position;
    const float* to = ED_Vars(inflictor)->position;
    Edict* ignored = ED_TryRef(pr_engine_globals->this_entity);
    // A pushing mover gets a point trace first, which also succeeds when it stops on the mover
    // itself. If that fails, the box trace below still decides.
    if (tv->motion_kind == MOTION_PUSH) {
        const trace tr = SV_TraceMove(from, kZero, kZero, to, TRACE_BSPONLY, ignored);
        if (tr.fraction == 1 || tr.ent == target)
            return 1;
    }
    // The target's own box is moved along the line, so a gap narrower than the box shields it.
    const trace tr = SV_TraceMove(from, tv->box_min, tv->box_max, to, TRACE_BSPONLY, ignored);
    return tr.fraction == 1;
}

void PF_RadiusDamage()
{
    Edict* inflictor = PR_ParamEdict(0);
    Edict* attacker = PR_ParamEdict(1);
    const int damage = PR_FloatToInt(PR_ParamFloat(2));
    const float function = PR_ParamFloat(4);
    // The sum is made in double, so a very large damage value cannot overflow an int.
    const double limit = (double)damage + 40;
    float centre[3];
    // The centre is copied once, so all distances are measured from the same point even if a
    // damage function moves the inflictor.
    for (int i = 0; i < 3; i++)
        centre[i] = ED_Vars(inflictor)->position[i];

    const unsigned loads = pr_load_count;
    int32_t head = 0;
    // The edict count is read anew on each pass, so entities spawned by a damage function are
    // visited too.
    for (int e = 1; e < server_state.edict_count; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->is_free || ED_Vars(ed)->solid_kind == 0)
            continue;
        float box_centre[3], offset[3];
        PF_BoxCentre(ed, box_centre);
        for (int i = 0; i < 3; i++)
            offset[i] = centre[i] - box_centre[i];
        const int distance = PR_FloatToInt(Vec_Length(offset));
        if (distance > limit)
            continue;

        // Half the distance is taken off. Damage 130 at distance 100 gives 80 points, 40 if the
        // entity is the attacker, and 20 if it is also a shambler.
        int points = COM_WrapToInt(damage - distance * 0.5);
        if (ed == attacker)
            points = COM_WrapToInt(points * 0.5);
        if (points > 0 && PF_DamageLineClear(ed, inflictor)) {
            const char* classname = PR_TryString(ED_Vars(ed)->classname);
            if (classname && !strcmp(classname, "monster_shambler"))
                points = COM_WrapToInt(points * 0.5);
            Con_Message("T_Damage %f\n", function);
            // These writes replace the builtin's own arguments, which is why they were all read
            // into locals before the loop.
            PR_Param(0)->i = ED_Ref(ed);
            PR_Param(1)->i = ED_Ref(inflictor);
            PR_Param(2)->i = ED_Ref(attacker);
            PR_Param(3)->f = (float)points;
            PR_ExecuteProgram(PR_FloatToInt(function));
            if (pr_load_count != loads)
                return;  // the damage spawned a new map: these edicts are gone
        }
        // Each entity in range is linked to the one before it, damaged or not, and the first holds
        // 0 to end the chain. The link is written after the damage call, so that call still sees
        // the old value.
        ED_Vars(ed)->chain_link = head;
        head = ED_Ref(ed);
    }
}
