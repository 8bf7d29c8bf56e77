// The client's collision answers: point contents (shared with the server), and the segment
// tracer through the world model and the brush entities, in double precision.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "models/model.h"
#include "models/models.h"
#include "server/server.h"
#include "server/world.h"

// Answers two questions for client code: what a point lies in, and how far a segment gets before
// something solid stops it. A segment query runs through the world model first and then, on
// request, through the listed brush entities, reusing one trace record and copying out the result
// that wins. Each model is reduced to a clip hull, the segment is moved into that hull's space,
// and a recursive walk finds the impact, which is then moved back to world space. The entity list
// must be built before segments are traced against entities, and the shared box hull must be set
// up before a model without brush hulls is traced.
ClientEntity* cl_brush_entities[MAX_BRUSH_ENTITIES];
// Entries at or past this count are leftovers of earlier builds and must not be read.
int cl_brush_entity_count;

// The client's twin of the server's box hull.
static EntityBoxHull cl_box_hull;

static const float kZero[3] = {0, 0, 0};

// Distance kept from a plane that stops a segment.
constexpr double WALK_EPSILON = 0.03125;

// ---------------------------------------------------------------------------------------
// Point contents

int CL_TerrainSolid(const float* point)
{
    // The test is a move of a zero-size box from the point to itself. The fraction is set to 1
    // beforehand, so a value below 1 afterwards means that the terrain stopped the move.
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    Env_ClipMove(nullptr, point, kZero, kZero, point, &tr);
    if (tr.all_solid || tr.fraction < 1)
        return LEAF_SOLID;
    // LEAF_EMPTY is itself nonzero, so it is turned into 0 here: the caller tests the result as
    // true or false.
    return tr.start_contents == LEAF_EMPTY ? 0 : tr.start_contents;
}

// Terrain is asked first, and only when the server's world has one. Otherwise the point goes down
// hull 0 from node 0 of the client's world or, while that is not set, of the server's. With
// neither world the answer is empty.
int CL_PointContents(const float* point)
{
    if (server_state.world_model && server_state.world_model->terrain && CL_TerrainSolid(point))
        return LEAF_SOLID;
    Model* model = cl.world_model ? cl.world_model : server_state.world_model;
    if (!model)
        return LEAF_EMPTY;
    return SV_HullPointContents(&model->hulls[0], 0, point);
}

// ---------------------------------------------------------------------------------------
// Hulls

void CL_SetupTraceBox()
{
    // CL_BoxHull only resizes this hull, so the building has to come first.
    Hull_BuildBox(&cl_box_hull);
}

// Grows the box by the mover's extents so that the mover can be traced as a point. A box of -16 ..
// 16 met by a mover of -16 .. 16 becomes -32 .. 32. The one shared hull is resized on each call,
// so a hull returned earlier takes the new size too.
BrushHull* CL_BoxHull(const float* origin, const float* box_min, const float* box_max,
                      const float* mover_min, const float* mover_max, double* offset)
{
    float mins[3], maxs[3];
    for (int i = 0; i < 3; i++) {
        offset[i] = origin[i];
        mins[i] = box_min[i] - mover_max[i];
        maxs[i] = box_max[i] - mover_min[i];
    }
    return Hull_SizeBox(&cl_box_hull, mins, maxs);
}

// Picks one of the model's ready-made hulls by the mover's x size: below 3 gives hull 0, up to 32
// hull 1 (or 3), anything wider hull 2. The y size is not looked at.
BrushHull* CL_BrushHull(Model* model, const float* origin, const float* mover_min,
                        const float* mover_max, double* offset)
{
    const float size[3] = {mover_max[0] - mover_min[0], mover_max[1] - mover_min[1], mover_max[2] - mover_min[2]};
    int h;
    if (size[0] < 3)
        h = 0;
    else if (size[0] <= 32)
        // Version-30 maps have the crouching hull (hull 3, 36 units tall).
        h = model->bsp30 && size[2] < 54 ? 3 : 1;
    else
        h = 2;

    BrushHull* hull = &model->hulls[h];
    // Lines up the mover's lower corner with the one the hull was made for. With clip_mins z of
    // -24, a mover whose mins z is -24 gets just the origin; one whose mins z is 0 gets the origin
    // less 24, so its start is raised by 24 in hull space.
    for (int i = 0; i < 3; i++)
        offset[i] = (double)hull->clip_mins[i] - mover_min[i] + origin[i];
    return hull;
}

// ---------------------------------------------------------------------------------------
// The walk

static inline double PlaneDistance(const BrushPlane* plane, const double* p)
{
    // Types 0 .. 2 are planes square to that axis, so one coordinate replaces the dot product.
    if (plane->type < 3)
        return p[plane->type] - plane->dist;
    return plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] - plane->dist;
}

// Walks the piece p1 .. p2 of the segment, where f1 and f2 are its ends as fractions of the whole
// segment. Returns 0 when the piece ends in a non-solid leaf, 1 when it ends in solid, and 2 once
// an impact is written to the trace; a 2 is passed straight up. The near side is visited before
// the far side, and the leaf flags rely on that order.
int CL_WalkHull(ClientHullWalk* walk, int num, double f1, double f2, const double* p1, const double* p2)
{
    trace* tr = walk->tr;
    const BrushHull* hull = walk->hull;

    for (;;) {
        // A negative number is a leaf's contents, not a node index, so it must be handled before
        // the range check below.
        if (num < 0) {
            tr->end_contents = num;
            if (num != LEAF_SOLID) {
                tr->all_solid = 0;
                if (num == LEAF_EMPTY)
                    tr->in_open = 1;
                else
                    tr->in_water = 1;
                return 0;
            }
            // all_solid begins as 1 and the first non-solid leaf clears it. Still set here, it
            // means the segment has met nothing but solid so far, so its start is in solid.
            if (tr->all_solid)
                tr->start_solid = 1;
            return 1;
        }
        if (num < hull->first_clipnode || num > hull->last_clipnode || !hull->clipnodes)
            Host_Error("CL_WalkHull: bad node number");

        const BrushClipnode* node = &hull->clipnodes[num];
        const BrushPlane* plane = &hull->planes[node->plane_number];
        const double t1 = PlaneDistance(plane, p1);
        const double t2 = PlaneDistance(plane, p2);
        // A distance of exactly 0 counts as the front. A piece wholly on one side moves down in
        // the loop with its fractions unchanged; only a crossing recurses.
        if (!(t1 < 0) && !(t2 < 0)) {
            num = node->children[0];
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            num = node->children[1];
            continue;
        }

        // The crossing, on the whole segment.
        const int side = t1 < 0 ? 1 : 0;
        // Measuring from the whole segment rather than from p1 and p2 keeps the rounding of
        // earlier midpoints out of the result. A start 48 in front and an end 16 behind give 48 /
        // 64 = 0.75, which is then held within f1 .. f2.
        const double whole1 = PlaneDistance(plane, walk->start);
        const double whole2 = PlaneDistance(plane, walk->end);
        const double d = whole1 / (whole1 - whole2);
        double fm;
        if (!(d >= f1))
            fm = f1;
        else if (d > f2)
            fm = f2;
        else
            fm = d;
        double mid[3];
        for (int i = 0; i < 3; i++)
            mid[i] = walk->start[i] + fm * walk->delta[i];

        int result = CL_WalkHull(walk, node->children[side], f1, fm, p1, mid);
        if (result != 0 && result != 1)
            return result;
        // A segment that got here through open space stops where the far side is solid; a
        // thin wall has no open leaf behind the crossing on its own side.
        const int far = node->children[side ^ 1];
        // After a 1 the far side is walked without a contents test, since the segment may still
        // come out of the solid there.
        if (result == 1 || Hull_PointContentsAt(hull, far, mid, "CL_WalkHull: bad node number") != LEAF_SOLID) {
            result = CL_WalkHull(walk, far, fm, f2, mid, p2);
            if (result != 1)
                return result;
        }

        // The far side is solid: the impact, kept off the plane on the start's side.
        float normal[3];
        double dist;
        // The normal has to face the side the segment came from, so a start behind the plane flips
        // both the normal and the distance.
        if (!side) {
            normal[0] = plane->normal[0];
            normal[1] = plane->normal[1];
            normal[2] = plane->normal[2];
            dist = plane->dist;
        } else {
            normal[0] = 0 - plane->normal[0];
            normal[1] = 0 - plane->normal[1];
            normal[2] = 0 - plane->normal[2];
            dist = -plane->dist;
        }
        // Both distances are taken to a plane moved WALK_EPSILON towards the start. For 48 in
        // front and 16 behind they are 47.96875 and -16.03125, so the fraction is 47.96875 / 64,
        // about 0.7495, and the stop lies 0.03125 off the real plane.
        const double at_start = normal[0] * walk->start[0] + normal[1] * walk->start[1] + normal[2] * walk->start[2] -
                                (dist + WALK_EPSILON);
        const double at_end = normal[0] * walk->end[0] + normal[1] * walk->end[1] + normal[2] * walk->end[2] -
                              (dist + WALK_EPSILON);
        double fraction = at_start / (at_start - at_end);
        // A start already closer than WALK_EPSILON gives a negative fraction; 0 keeps the stop
        // from landing behind the start. Written this way, the test also catches a NaN.
        if (!(fraction >= 0))
            fraction = 0;
        if (fraction > 1)
            fraction = 1;

        tr->normal[0] = normal[0];
        tr->normal[1] = normal[1];
        tr->normal[2] = normal[2];
        tr->plane_distance = static_cast<float>(dist);
        tr->fraction = static_cast<float>(fraction);
        // This point is still in hull space; CL_TraceModel moves it to world space.
        for (int i = 0; i < 3; i++)
            tr->end[i] = static_cast<float>(walk->start[i] + fraction * walk->delta[i]);
        return 2;
    }
}

// ---------------------------------------------------------------------------------------
// Segments

// (v·f, -(v·r), v·u) in double precision.
static inline void TurnPoint(double* v, const float* forward, const float* right, const float* up)
{
    // The copy is needed because v is overwritten while its old components are still being read.
    const double t[3] = {v[0], v[1], v[2]};
    v[0] = t[0] * forward[0] + t[1] * forward[1] + t[2] * forward[2];
    v[1] = -(t[0] * right[0] + t[1] * right[1] + t[2] * right[2]);
    v[2] = t[0] * up[0] + t[1] * up[1] + t[2] * up[2];
}

// Traces one model and returns the entity given when the segment was stopped or began in solid,
// else null. The world is traced with a null entity, so for it the trace record must be read
// instead of the return value. Brush models use their own hulls and ignore box_min and box_max;
// anything else, a null model included, is traced as that box and never turned.
ClientEntity* CL_TraceModel(trace* tr, ClientEntity* entity, Model* model, const float* origin,
                            const float* angles, const float* box_min, const float* box_max,
                            const float* start, const float* mover_min, const float* mover_max,
                            const float* end)
{
    // CL_WalkHull relies on these starting values: it clears all_solid but never sets it, and
    // writes the fraction only at an impact.
    memset(tr, 0, sizeof *tr);
    tr->fraction = 1;
    tr->all_solid = 1;

    const bool brush = model && model->type == MOD_BRUSH;
    double offset[3];
    const BrushHull* hull = brush ? CL_BrushHull(model, origin, mover_min, mover_max, offset)
                                  : CL_BoxHull(origin, box_min, box_max, mover_min, mover_max, offset);

    ClientHullWalk walk;
    walk.hull = hull;
    walk.tr = tr;
    for (int i = 0; i < 3; i++) {
        // The offset comes off before the turn, so on the way back it is added after the turn.
        walk.start[i] = start[i] - offset[i];
        walk.end[i] = end[i] - offset[i];
    }
    const bool turned = brush && (angles[0] != 0 || angles[1] != 0 || angles[2] != 0);
    if (turned) {
        float forward[3], right[3], up[3];
        Angle_VectorsPrecise(angles, forward, right, up);
        TurnPoint(walk.start, forward, right, up);
        TurnPoint(walk.end, forward, right, up);
    }
    for (int i = 0; i < 3; i++) {
        walk.delta[i] = walk.end[i] - walk.start[i];
        tr->end[i] = static_cast<float>(walk.end[i]);
    }

    CL_WalkHull(&walk, hull->first_clipnode, 0, 1, walk.start, walk.end);

    if (tr->fraction < 1) {
        double stop[3] = {tr->end[0], tr->end[1], tr->end[2]};
        if (turned) {
            const float back[3] = {-angles[0], -angles[1], -angles[2]};
            float forward[3], right[3], up[3];
            Angle_VectorsPrecise(back, forward, right, up);
            TurnPoint(stop, forward, right, up);
            // The normal is a direction, so it is turned but takes no offset.
            double normal[3] = {tr->normal[0], tr->normal[1], tr->normal[2]};
            TurnPoint(normal, forward, right, up);
            for (int i = 0; i < 3; i++)
                tr->normal[i] = static_cast<float>(normal[i]);
        }
        for (int i = 0; i < 3; i++)
            tr->end[i] = static_cast<float>(stop[i] + offset[i]);
    } else {
        // Unobstructed: the segment's own end, in world coordinates like every result.
        for (int i = 0; i < 3; i++)
            tr->end[i] = end[i];
    }

    if (tr->fraction < 1 || tr->all_solid || tr->start_solid)
        return entity;
    return nullptr;
}

// Collects the entities CL_TraceSegment tests and refreshes their world bounds. Index 0, the
// world, is skipped because it is traced on its own. Names starting with '*' are the map's own
// submodels, so brush models loaded from separate files stay out. Once MAX_BRUSH_ENTITIES are
// listed, the remaining entities are left out.
void CL_BuildBrushEntityList()
{
    cl_brush_entity_count = 0;
    for (int i = 1; i < CL_MAX_EDICTS && cl_brush_entity_count < MAX_BRUSH_ENTITIES; i++) {
        ClientEntity* e = &cl_entities[i];
        const Model* m = e->model;
        if (!m || m->type != MOD_BRUSH || m->name[0] != '*')
            continue;

        // The model's bounds: plain, covering any yaw, or covering any rotation.
        float mins[3], maxs[3];
        // With pitch or roll the box becomes a cube of the model's radius, whatever the yaw.
        if (e->angles[0] != 0 || e->angles[2] != 0) {
            for (int j = 0; j < 3; j++) {
                mins[j] = -m->radius;
                maxs[j] = m->radius;
            }
        } else if (e->angles[1] != 0) {
            // Yaw leaves z alone and sweeps the farthest corner round a circle. For x -10 .. 30
            // and y -40 .. 20 the larger sides are 30 and 40, so r is 50.
            const float x = std::fabs(m->mins[0]) > std::fabs(m->maxs[0]) ? std::fabs(m->mins[0]) : std::fabs(m->maxs[0]);
            const float y = std::fabs(m->mins[1]) > std::fabs(m->maxs[1]) ? std::fabs(m->mins[1]) : std::fabs(m->maxs[1]);
            const float r = sqrtf(x * x + y * y);
            mins[0] = mins[1] = -r;
            maxs[0] = maxs[1] = r;
            mins[2] = m->mins[2];
            maxs[2] = m->maxs[2];
        } else {
            for (int j = 0; j < 3; j++) {
                mins[j] = m->mins[j];
                maxs[j] = m->maxs[j];
            }
        }
        for (int j = 0; j < 3; j++) {
            e->abs_min[j] = e->origin[j] + mins[j];
            e->abs_max[j] = e->origin[j] + maxs[j];
        }
        cl_brush_entities[cl_brush_entity_count++] = e;
    }
}

// Either output may be null and is then skipped. The normal is zero when nothing was hit, as the
// trace record starts cleared.
void CL_CopyTraceResult(const trace& tr, float* end_out, float* normal_out)
{
    if (end_out) {
        end_out[0] = tr.end[0];
        end_out[1] = tr.end[1];
        end_out[2] = tr.end[2];
    }
    if (normal_out) {
        normal_out[0] = tr.normal[0];
        normal_out[1] = tr.normal[1];
        normal_out[2] = tr.normal[2];
    }
}

// Returns the fraction of the segment travelled, 1 when it is unobstructed. Without a world model
// it returns 1 and leaves both outputs unwritten, so callers must not rely on them then. The
// zero-size mover selects hull 0.
float CL_TraceSegment(const float* start, const float* end, float* end_out, float* normal_out,
                      int include_entities)
{
    if (!cl.world_model)
        return 1;

    trace tr;
    CL_TraceModel(&tr, nullptr, cl.world_model, kZero, kZero, kZero, kZero, start, kZero, kZero, end);
    CL_CopyTraceResult(tr, end_out, normal_out);
    float best = tr.fraction;

    if (include_entities) {
        for (int i = 0; i < cl_brush_entity_count; i++) {
            ClientEntity* e = cl_brush_entities[i];
            CL_TraceModel(&tr, e, e->model, e->origin, e->angles, e->abs_min, e->abs_max, start, kZero, kZero, end);
            // Between plain impacts the smaller fraction wins. The comparison is strict, so a tie
            // keeps the earlier result, with the world ahead of the entities.
            if (tr.all_solid || tr.start_solid || tr.fraction < best) {
                best = tr.fraction;
                CL_CopyTraceResult(tr, end_out, normal_out);
            }
        }
    }
    return best;
}
