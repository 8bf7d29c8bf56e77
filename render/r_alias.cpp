// Alias models of the three generations: smooth movement and turning between updates, the
// pose blend of the first generation and the frame blend of the second, directional shading
// from the light under the model and the dynamic lights, fullbright and coloured player
// skins, and the planar shadows. The automatic model effects are in r_autofx.cpp.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "models/alias.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/world.h"

// ---------------------------------------------------------------------------------------
// The shade-dot table

float r_shade_dots[SHADE_DOT_ROWS][SHADE_DOT_ENTRIES];
// Both row pointers start at row 0 with fraction 0, so R_VertexShade has a row to read even before
// R_SelectShadeRows has run.
AliasShading r_alias_shading = {{1, 1, 1}, r_shade_dots[0], r_shade_dots[0], 0, 0};

namespace {

// The vertex normals: the 162 corners of an icosahedron whose faces are cut into sixteen,
// pushed out onto the unit sphere, in the order the faces give them.
struct VertexNormals {
    float n[ALIAS_VERTEX_NORMALS][3];
    // Grows with each new normal that Add accepts; entries of n at or past it hold no normal and
    // must not be used.
    int count = 0;

    // Each face is walked with three weights that add up to 4, which gives 15 points. The 20 faces
    // give 300 points, many of them shared; Add keeps the 12 corners, 3 points on each of 30 edges
    // and 3 inside each face: 12 + 90 + 60 = 162.
    VertexNormals()
    {
        const double g = (1 + std::sqrt(5.0)) / 2;
        const double corners[12][3] = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0},
                                       {0, -1, g}, {0, 1, g},  {0, -1, -g}, {0, 1, -g},
                                       {g, 0, -1}, {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
        const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        for (const auto& face : faces)
            for (int i = 0; i <= 4; i++)
                for (int j = 0; i + j <= 4; j++) {
                    // The walk starts at i = j = 0, so k = 4 and the first point is the face's
                    // third corner. For face 0 that is corner 5, which normalises to (0, 0.526,
                    // 0.851). Reordering the loops or the face table would renumber the normals
                    // that model vertices refer to.
                    const int k = 4 - i - j;
                    double p[3], length = 0;
                    for (int a = 0; a < 3; a++) {
                        p[a] = i * corners[face[0]][a] + j * corners[face[1]][a] + k * corners[face[2]][a];
                        length += p[a] * p[a];
                    }
                    length = std::sqrt(length);
                    Add((float)(p[0] / length), (float)(p[1] / length), (float)(p[2] / length));
                }
    }

    // Neighbouring faces give the same point with slightly different rounding, hence the
    // tolerance. The first appearance fixes the index, and a later duplicate is dropped.
    void Add(float x, float y, float z)
    {
        for (int i = 0; i < count; i++)
            if (std::fabs(n[i][0] - x) < 1e-4f && std::fabs(n[i][1] - y) < 1e-4f && std::fabs(n[i][2] - z) < 1e-4f)
                return;
        if (count < ALIAS_VERTEX_NORMALS) {
            n[count][0] = x, n[count][1] = y, n[count][2] = z;
            count++;
        }
    }
};

// Each row lights the model from above and to one side, turned by the row's yaw; the shade
// runs from 0.70 facing away to 1.99 facing the light. Entries past the normals are 1.
struct ShadeDotTable {
    // Fills r_shade_dots while static objects are being constructed. Rows are later picked by
    // R_SelectShadeRows and read by R_VertexShade through the normal index of a vertex.
    ShadeDotTable()
    {
        static const VertexNormals normals;
        for (int row = 0; row < SHADE_DOT_ROWS; row++) {
            // The rows step clockwise by 22.5 degrees, so row 4 has yaw -90 and its light is (0,
            // -0.707, 0.707). The vector has length 1, which keeps the dot product between -1 and
            // 1.
            const double yaw = -row * 22.5 * M_PI / 180;
            const double light[3] = {std::cos(yaw) / std::sqrt(2.0), std::sin(yaw) / std::sqrt(2.0),
                                     1 / std::sqrt(2.0)};
            for (int i = 0; i < SHADE_DOT_ENTRIES; i++) {
                // A normal index past the last one built then leaves the light colour unscaled
                // instead of reading an empty normal.
                if (i >= normals.count) {
                    r_shade_dots[row][i] = 1;
                    continue;
                }
                const double dot = normals.n[i][0] * light[0] + normals.n[i][1] * light[1] + normals.n[i][2] * light[2];
                // Rounded to two decimals: a dot of 1 gives 1.99 and a dot of -1 gives 0.70.
                r_shade_dots[row][i] = (float)std::round((1.345 + 0.645 * dot) * 100) / 100;
            }
        }
        // The reference shades of the first normals of the front, side and back rows.
        const float row0[] = {1.23f, 1.30f, 1.47f, 1.35f, 1.56f, 1.71f};
        const float row4[] = {1.60f, 1.44f, 1.68f, 1.22f};
        const float row8[] = {1.97f, 1.92f, 1.88f, 1.79f};
        // These copies replace the first entries of three rows, so they have to follow the loop,
        // which would otherwise overwrite them.
        memcpy(r_shade_dots[0], row0, sizeof row0);
        memcpy(r_shade_dots[4], row4, sizeof row4);
        memcpy(r_shade_dots[8], row8, sizeof row8);
    }
};
// This object exists for its constructor. Code that runs during the static initialisation of
// another source file cannot count on the table being filled yet.
const ShadeDotTable shade_dot_table;

}  // namespace

// Maps a step count of any size or sign to 0..n-1. Returns 0 when n is below 1 or the count is not
// finite, so a caller dividing by zero still gets an index.
int R_CycleIndex(double steps, int n)
{
    if (n < 1 || !std::isfinite(steps))
        return 0;
    // The wrap is done in double before the cast, because a large count would overflow an int. For
    // steps -0.5 and n 4, floor gives -1, fmod keeps -1, and adding n gives 3.
    double r = std::fmod(std::floor(steps), (double)n);
    if (r < 0)
        r += n;
    const int i = (int)r;
    return i < n ? i : n - 1;
}

// Picks the two table rows on either side of the yaw and the weight between them. A yaw of 100
// gives w = 4.44, so the rows are 5 and 4 and the fraction 0.56 is the weight of row 4.
void R_SelectShadeRows(float yaw)
{
    double w = (double)yaw * 16 / 360;
    // The remainder keeps the sign of the yaw, and R_CycleIndex handles that: -10 degrees gives w
    // = -0.44, whose ceiling is row 0 and whose floor, -1, wraps to the last row.
    w = std::isfinite(w) ? std::fmod(w, 16.0) : 0;
    const double c = std::ceil(w);
    r_alias_shading.row_ceil = r_shade_dots[R_CycleIndex(c, SHADE_DOT_ROWS)];
    r_alias_shading.row_floor = r_shade_dots[R_CycleIndex(std::floor(w), SHADE_DOT_ROWS)];
    r_alias_shading.fraction = (float)(c - w);
}

// The shade of one vertex between its normals in the two poses blended.
static inline float R_VertexShade(int from_normal, int to_normal, float blend)
{
    // Blends between the two poses within each row first, then between the rows. On an exact row
    // angle both pointers are equal and the fraction is 0, so the second blend changes nothing.
    const AliasShading& s = r_alias_shading;
    const float c = s.row_ceil[from_normal] + blend * (s.row_ceil[to_normal] - s.row_ceil[from_normal]);
    const float f = s.row_floor[from_normal] + blend * (s.row_floor[to_normal] - s.row_floor[from_normal]);
    return c + s.fraction * (f - c);
}

// ---------------------------------------------------------------------------------------
// Transforms

// The blend of a smooth move by real time: over a tenth of a second (divided by slowmo).
static float R_SmoothBlend(double now, float start)
{
    // While paused the move counts as finished, so the entity stands at its target.
    if (cl.paused)
        return 1;
    // With slowmo at 1, 0.05 seconds after the start gives 0.5; with slowmo at 0.5 the same moment
    // gives 0.25.
    const float blend = (float)((now - start) * 10 * slowmo.value);
    return blend > 1 ? 1 : blend;
}

// One smooth-movement channel (position or angles): restarts after a gap of a second, then
// slides from the previous target to the new one whenever the value changes.
static float R_SmoothChannel(const float* value, float* start, float* from, float* to, double now)
{
    // A start of 0 marks a channel that has not been used. An entity that was not drawn for over a
    // second snaps to its value instead of sliding across the map from an old one. One that is
    // drawn steadily and stands still is merely restamped here, with from and to already equal.
    if (*start == 0 || now - *start > 1) {
        *start = (float)now;
        for (int i = 0; i < 3; i++)
            from[i] = to[i] = value[i];
    }
    if (value[0] == to[0] && value[1] == to[1] && value[2] == to[2])
        return R_SmoothBlend(now, *start);
    *start = (float)now;
    // The old target must move to from before it is overwritten. The 0 returned below makes this
    // drawing show that old target, and the slide begins with the next one.
    for (int i = 0; i < 3; i++) {
        from[i] = to[i];
        to[i] = value[i];
    }
    return 0;
}

// Multiplies the smoothed placement onto the current matrix, so callers push and pop around it. It
// also advances the entity's two channels, position and angles, which run on separate start times.
// A second call in the same frame, as for the shadow, finds the target already set and does not
// restart the slide.
void R_InterpolatedTransform(ClientEntity* e, int yaw_only)
{
    const double now = host_real_clock;
    const float move = R_SmoothChannel(e->origin, &e->translate_start_time, e->lerp_origin_from,
                                       e->lerp_origin_to, now);
    const float turn = R_SmoothChannel(e->angles, &e->rotate_start_time, e->lerp_angles_from,
                                       e->lerp_angles_to, now);
    float position[3], angles[3];
    for (int i = 0; i < 3; i++) {
        position[i] = e->lerp_origin_from[i] + move * (e->lerp_origin_to[i] - e->lerp_origin_from[i]);
        float d = e->lerp_angles_to[i] - e->lerp_angles_from[i];
        // Turns the short way round: from 350 to 10 the difference is -340, which becomes 20, so
        // halfway the angle is 360 and not 180.
        if (d > 180)
            d -= 360;
        else if (d < -180)
            d += 360;
        angles[i] = e->lerp_angles_from[i] + turn * d;
    }
    glTranslatef(position[0], position[1], position[2]);
    glRotatef(angles[1], 0, 0, 1);
    // The first-generation shadow asks for yaw alone, because pitch or roll would tilt the
    // flattened shape out of the floor.
    if (!yaw_only) {
        glRotatef(-angles[0], 0, 1, 0);
        glRotatef(angles[2], 1, 0, 0);
    }
    glScalef(e->scale, e->scale, e->scale);
}

// Places the entity exactly where its record says, without touching the smoothing channels.
// R_DrawAliasEntity uses it for the view model unless the effect code is 51.
void R_PlainTransform(ClientEntity* e, int yaw_only)
{
    glTranslatef(e->origin[0], e->origin[1], e->origin[2]);
    glRotatef(e->angles[1], 0, 0, 1);
    if (!yaw_only) {
        glRotatef(-e->angles[0], 0, 1, 0);
        glRotatef(e->angles[2], 1, 0, 0);
    }
    if (e->scale != 1)
        glScalef(e->scale, e->scale, e->scale);
}

// ---------------------------------------------------------------------------------------
// Entity state

int R_EntityFadedOut(const ClientEntity* e)
{
    // Either mark hides the entity: the effect code or the one R_DistanceFade keeps. The draw
    // functions therefore ask here after the steps that may fade it.
    return e->effect_code == 54 || e->faded_out;
}

// The fade keeps to its own mark: the effect code the server gave stays as it is.
void R_DistanceFade(ClientEntity* e)
{
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = e->origin[i] - r_frame.eye[i];
    // Fully opaque up to 800 units from the eye, 0.5 at 1000 and 0 at 1200; beyond that the entity
    // is marked as faded out.
    const float alpha = 3 - std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 400;
    if (alpha < 0) {
        e->alpha = 0.1f;
        e->faded_out = 1;
    } else {
        e->alpha = alpha > 1 ? 1 : alpha;
        // Clearing the mark here lets an entity reappear once the eye comes close enough again.
        e->faded_out = 0;
    }
}

// A trace of hull 0 of the client's world model straight down 4096 units from the point.
static trace R_TraceDown(const float* start)
{
    // The result is prepared as a miss: fraction 1, a zero normal and the end 4096 units down.
    // Without a world model this is what the caller gets, and the shadow alpha worked out from it
    // falls far below 0.
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    const float end[3] = {start[0], start[1], start[2] - 4096};
    for (int i = 0; i < 3; i++)
        tr.end[i] = end[i];
    if (Model* world = cl.world_model)
        SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].first_clipnode, 0, 1, start, end, &tr);
    return tr;
}

// The shade colour of the entity: the light under it and the dynamic lights reaching it,
// averaged with its last drawing's, and the shade rows of its yaw.
static void R_ShadeEntity(ClientEntity* e, const Model* model)
{
    AliasShading& s = r_alias_shading;
    // The shade rows and the entity's stored colour stay as they were, since the drawing code uses
    // plain white for such a model.
    if (model->fullbright) {
        s.colour[0] = s.colour[1] = s.colour[2] = 1;
        s.light_sum = 0;  // the shadow keeps its alpha
        return;
    }
    // Leaves its result in the global r_light_colour, so it has to be copied before another sample
    // is taken.
    R_SampleLightColour(e->origin);
    for (int i = 0; i < 3; i++)
        s.colour[i] = r_light_colour[i];
    for (const DynamicLight& light : cl_dlights) {
        if (light.die_time < cl.time)
            continue;
        float d[3];
        for (int i = 0; i < 3; i++)
            d[i] = e->origin[i] - light.origin[i];
        // The light falls off linearly: a radius of 300 at a distance of 100 adds 200 times the
        // light's colour, and at 300 or more it adds nothing.
        const float add = light.radius - std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (add > 0)
            for (int i = 0; i < 3; i++)
                s.colour[i] += add * light.colour[i];
    }
    R_SelectShadeRows(e->angles[1]);
    // Brings the light to the scale of a GL colour, where 200 becomes 1.
    for (float& c : s.colour)
        c *= 0.005f;
    // Taken before the averaging below, so the soft shadow follows the present light and not the
    // smoothed one.
    s.light_sum = s.colour[0] + s.colour[1] + s.colour[2];
    // Averaging halves the gap to the new light at each drawing: from 0 towards 1 it goes 0.5,
    // 0.75, 0.875. An entity in complete darkness skips this and turns black at once.
    if (s.colour[0] != 0 || s.colour[1] != 0 || s.colour[2] != 0)
        for (int i = 0; i < 3; i++)
            s.colour[i] = (s.colour[i] + e->shade_colour[i]) / 2;
    for (int i = 0; i < 3; i++)
        e->shade_colour[i] = s.colour[i];
}

// The entity's number among the networked entities, 0 for any other record.
static int R_NetworkedNumber(const ClientEntity* e)
{
    // The record is identified by its address, so a copy of a networked entity yields 0. So does
    // entry 0 of the array itself, and callers treat that as not networked.
    if (e >= cl_entities && e < cl_entities + CL_MAX_EDICTS)
        return (int)(e - cl_entities);
    return 0;
}

// Gives each group of records its own number range, so that entries with the same index do not
// share a light: static entity 5 gets 100005 and temporary entity 5 gets 200005. Records outside
// the three arrays share 300000.
int R_EntityLightKey(const ClientEntity* e)
{
    if (int n = R_NetworkedNumber(e))
        return n;
    if (e >= cl_static_entities && e < cl_static_entities + CL_MAX_STATIC_ENTITIES)
        return 100000 + (int)(e - cl_static_entities);
    if (e >= cl_temp_entities && e < cl_temp_entities + CL_MAX_TEMP_ENTITIES)
        return 200000 + (int)(e - cl_temp_entities);
    return 300000;  // the view model, or a record of the caller's
}

// ---------------------------------------------------------------------------------------
// First generation

// A pose the entity keeps from an earlier drawing is one of this model's, else the pose now.
static int R_KnownPose(const AliasModelHeader* header, int pose, int fallback)
{
    // A record may have been drawn with another model before, and its old pose number could then
    // point past the end of this model's pose data.
    return pose >= 0 && pose < header->numposes ? pose : fallback;
}

// Finds the pose a frame shows at the given time and how long the blend into a pose lasts. A frame
// with one pose reports 0.1 seconds, which becomes the blend time between such frames.
int R_AliasPoseAt(const AliasFrameDesc* frame, double time, float* interval)
{
    if (frame->pose_count < 2) {
        *interval = 0.1f;
        return frame->first_pose;
    }
    // A group interval from the file that is not above 0 would stop the cycle on its pose.
    *interval = frame->interval > 0 && std::isfinite(frame->interval) ? frame->interval : 0.1f;
    // For example, at time 2.35 with an interval of 0.1 and 4 poses the step is 23, and 23 modulo
    // 4 selects the fourth pose of the group.
    return frame->first_pose + R_CycleIndex(time / *interval, frame->pose_count);
}

// Advances the entity's pose blend and draws the mesh with it. R_DrawAliasEntity may call it twice
// in one frame, for the skin and for the fullbright texture; the second call finds the pose
// already set as target and so does not start the blend again. The first-generation shadow reuses
// the blend fields left here.
void GL_DrawAliasBlendedFrameShell(int frame, const AliasModelHeader* header, ClientEntity* e)
{
    if (e->effect_code == 20)
        return;
    if (frame < 0 || frame >= header->numframes) {
        Con_DevMessage("GL_DrawAliasBlendedFrameShell: no such frame %d\n", frame);
        frame = 0;
    }
    float interval;
    const int pose = R_AliasPoseAt(&header->frames[frame], cl.time, &interval);

    e->blend_interval = interval;
    // Both stored poses are checked before use as offsets. When neither belongs to this model,
    // both become the present pose and there is nothing to blend.
    e->blend_pose_to = R_KnownPose(header, e->blend_pose_to, pose);
    e->blend_pose_from = R_KnownPose(header, e->blend_pose_from, pose);
    float blend;
    if (pose == e->blend_pose_to) {
        // Runs on real time scaled by slowmo, while the pose itself was chosen by cl.time.
        blend = cl.paused ? 1 : (float)((host_real_clock - e->blend_start_time) * slowmo.value / interval);
        if (blend > 1)
            blend = 1;
    } else {
        e->blend_start_time = (float)host_real_clock;
        // The old target becomes the start of the new blend, so this line must come before the
        // next one.
        e->blend_pose_from = e->blend_pose_to;
        e->blend_pose_to = pose;
        blend = 0;
    }

    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    const AliasPackedVertex* poses = reinterpret_cast<const AliasPackedVertex*>(base + header->posedata);
    // The poses lie one after another, poseverts vertices each. The multiplication is done in
    // size_t so that a large model does not overflow an int.
    const AliasPackedVertex* from = poses + (size_t)e->blend_pose_from * header->poseverts;
    const AliasPackedVertex* to = poses + (size_t)e->blend_pose_to * header->poseverts;
    const int* commands = reinterpret_cast<const int*>(base + header->commands);
    const bool fullbright = e->model && e->model->fullbright;
    const AliasShading& s = r_alias_shading;
    // A skin of no height has no texels to reach: its coordinates are all 0.
    const bool flat = header->skinheight < 1;

    // The command list is a run of counts, positive for a strip, negative for a fan and 0 for the
    // end. Each count is followed by two values per vertex.
    for (int count; (count = *commands++) != 0;) {
        if (count < 0) {
            count = -count;
            glBegin(GL_TRIANGLE_FAN);
        } else {
            glBegin(GL_TRIANGLE_STRIP);
        }
        // A pose stores its vertices in the order of the commands, so there is no vertex index:
        // from and to step along with the list and must advance once for every vertex, across all
        // strips and fans.
        for (; count > 0; count--, commands += 2, from++, to++) {
            if (fullbright) {
                glColor4f(1, 1, 1, e->alpha);
            } else {
                const float d = R_VertexShade(from->normal, to->normal, blend);
                glColor4f(d * s.colour[0], d * s.colour[1], d * s.colour[2], e->alpha);
            }
            float st[2];
            // The list is typed as int but holds the bits of two floats here; copying the bytes
            // reads them without converting the value.
            memcpy(st, commands, sizeof st);
            glTexCoord2f(flat ? 0 : st[0], flat ? 0 : st[1]);
            // These are still packed coordinates. The translate and scale from the header, set by
            // the caller, bring them to model size.
            glVertex3f(from->v[0] + blend * (to->v[0] - from->v[0]), from->v[1] + blend * (to->v[1] - from->v[1]),
                       from->v[2] + blend * (to->v[2] - from->v[2]));
        }
        glEnd();
    }
    // The colour is GL state that outlasts this call, so it goes back to white and opaque for
    // whatever is drawn next.
    glColor4f(1, 1, 1, 1);
}

// Draws the blended mesh flattened onto the floor plane. The caller has set the colour and a
// yaw-only transform, and the blend timing comes from the fields that the frame shell left in the
// entity.
void R_DrawK1AliasShadow(const AliasModelHeader* header, int previous_pose, int pose, ClientEntity* e)
{
    float blend = e->blend_interval > 0 ? (float)((host_real_clock - e->blend_start_time) / e->blend_interval) : 1;
    if (blend > 1)
        blend = 1;
    // The trace starts 5 units up, so an origin resting on the floor does not begin inside it.
    const float start[3] = {e->origin[0], e->origin[1], e->origin[2] + 5};
    const trace tr = R_TraceDown(start);
    const float yaw = e->angles[1] * (float)(M_PI / 180);
    const float s = std::sin(yaw), c = std::cos(yaw);
    // Lifts the shadow on slopes: a flat floor has normal z 1 and gives 0, while a normal z of 0.8
    // gives 4 units.
    const float height = (1 - tr.normal[2]) * 20;
    // The floor's height relative to the entity, since the matrix already places the origin: 24
    // units above the floor gives -24.
    const float zoff = tr.end[2] - e->origin[2];

    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    const AliasPackedVertex* poses = reinterpret_cast<const AliasPackedVertex*>(base + header->posedata);
    const int current = R_KnownPose(header, pose, 0);
    const AliasPackedVertex* from = poses + (size_t)R_KnownPose(header, previous_pose, current) * header->poseverts;
    const AliasPackedVertex* to = poses + (size_t)current * header->poseverts;
    const int* commands = reinterpret_cast<const int*>(base + header->commands);

    for (int count; (count = *commands++) != 0;) {
        if (count < 0) {
            count = -count;
            glBegin(GL_TRIANGLE_FAN);
        } else {
            glBegin(GL_TRIANGLE_STRIP);
        }
        for (; count > 0; count--, commands += 2, from++, to++) {
            float v[3];
            for (int i = 0; i < 3; i++) {
                // The vertices are unpacked here, because the shadow's matrix lacks the header's
                // translate and scale.
                const float p = from->v[i] * header->scale[i] + header->scale_origin[i];
                const float u = to->v[i] * header->scale[i] + header->scale_origin[i];
                v[i] = p + blend * (u - p);
            }
            // The x and y are turned by the yaw into world directions before they meet the floor
            // normal, which is in world space. On a flat floor both products are 0 and the
            // vertices all land at zoff.
            v[2] = -tr.normal[0] * (c * v[0] - s * v[1]) - tr.normal[1] * (s * v[0] + c * v[1]) + zoff + height;
            glVertex3fv(v);
        }
        glEnd();
    }
}

// The planar shadow of a first-generation model, darker the nearer the model is to the floor.
static void R_DrawK1Shadow(ClientEntity* e, const AliasModelHeader* header)
{
    glPushMatrix();
    R_InterpolatedTransform(e, 1);
    const trace tr = R_TraceDown(e->origin);
    glDisable(GL_TEXTURE_2D);
    // The shadow is still tested against depth but does not write it, so it cannot hide what is
    // drawn on the floor afterwards.
    glDepthMask(GL_FALSE);
    // Fades with the height of the model's lowest point: at alpha 1, 15 units above the floor
    // gives 0.75 and 60 units gives 0.
    float a = e->alpha - (e->origin[2] + e->model->mins[2] - tr.end[2]) / 60;
    if (softshadow.value) {
        const float sum = r_alias_shading.light_sum;
        if (a < 0)
            a = 0;  // high above the floor: no shadow
        else if (sum > 0 && sum < 1)
            a *= sum;
        else if (sum > 1)
            a /= sum * 2;
    }
    // Flattened triangles overlap, and blending would darken those pixels repeatedly. The test
    // passes where the lowest stencil bit is 0, and drawing increments it, so a pixel is darkened
    // once. This relies on the stencil buffer having been cleared beforehand.
    if (gl_stencilshadows.value) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    glColor4f(0, 0, 0, a);
    R_DrawK1AliasShadow(header, e->blend_pose_from, e->blend_pose_to, e);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
}

// The skin of a first-generation entity: its own skin, its animation step by the client
// time, or the translated skin of the player it is.
static int R_K1SkinTexture(const ClientEntity* e, const AliasModelHeader* header, int* step_out, int* skin_out)
{
    int skin = e->skin;
    if (skin < 0 || skin >= header->numskins || skin >= MAX_ALIAS_SKINS)
        skin = 0;  // a skin the model lacks (a server's number, a static entity's signed byte)
    // Ten steps a second through four textures. The step and skin also go back to the caller,
    // which needs them to find the matching fullbright texture even when a translated player skin
    // is returned.
    const int step = R_CycleIndex(cl.time * 10, 4);
    *step_out = step;
    *skin_out = skin;
    const int n = R_NetworkedNumber(e);
    if (e->colormap && e->colormap != host_colour_map && !gl_nocolors.value && n >= 1 && n <= cl.maxclients &&
        n <= MAX_PLAYER_SKINS)
        return player_skin_base_texture + n - 1;  // entity n is player slot n - 1
    return header->skin_textures[skin][step];
}

// ---------------------------------------------------------------------------------------
// Second generation

static int K2Skin(const ClientEntity* e, const K2AliasModelData* data)
{
    const int skin = e->skin;
    return skin >= 0 && skin < data->numskins && skin < K2_MAX_SKINS ? skin : 0;
}

// Frames are framesize bytes apart, because the vertex array at their end varies with the model;
// ordinary indexing by type would miss them. The frame number is not checked here.
static const K2Frame* K2FrameOf(const K2AliasModelData* data, int frame)
{
    return reinterpret_cast<const K2Frame*>(reinterpret_cast<const uint8_t*>(data) + data->ofs_frames +
                                            (size_t)frame * data->framesize);
}

// The position of vertex i between frames a and b.
static inline void K2Position(const K2Frame* a, const K2Frame* b, int i, float x, float* out)
{
    // Each frame has its own scale and translation, so both positions must be unpacked before they
    // are blended; the packed values of two frames cannot be compared directly.
    for (int j = 0; j < 3; j++)
        out[j] = (1 - x) * (a->verts[i].v[j] * a->scale[j] + a->translate[j]) +
                 x * (b->verts[i].v[j] * b->scale[j] + b->translate[j]);
}

// Draws the mesh between two frames, with x = 0 showing previous_frame and x = 1 showing frame.
// Both numbers must be within the model's range, which R_SetupK2AliasFrame sees to.
void R_DrawK2AliasFrame(ClientEntity* e, const K2AliasModelData* data, int previous_frame, int frame, float x)
{
    const K2Frame* a = K2FrameOf(data, previous_frame);
    const K2Frame* b = K2FrameOf(data, frame);
    const int* commands = reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(data) + data->ofs_cmds);
    const bool fullbright = e->model && e->model->fullbright;
    const AliasShading& s = r_alias_shading;
    // Scales lit colours but not fullbright ones or the alpha.
    const float ambient = r_ambient2.value;
    for (int count; (count = *commands++) != 0;) {
        if (count < 0) {
            count = -count;
            glBegin(GL_TRIANGLE_FAN);
        } else {
            glBegin(GL_TRIANGLE_STRIP);
        }
        // Here a vertex takes three values, two texture coordinates and a vertex index, so the
        // same vertex can be used by several strips.
        for (; count > 0; count--, commands += 3) {
            float st[2];
            memcpy(st, commands, sizeof st);
            const int i = commands[2];
            if (fullbright) {
                glColor4f(1, 1, 1, e->alpha);
            } else {
                const float d = R_VertexShade(a->verts[i].normal, b->verts[i].normal, x);
                glColor4f(ambient * d * s.colour[0], ambient * d * s.colour[1], ambient * d * s.colour[2], e->alpha);
            }
            glTexCoord2f(st[0], st[1]);
            float p[3];
            K2Position(a, b, i, x, p);
            glVertex3fv(p);
        }
        glEnd();
    }
    glColor4f(1, 1, 1, 1);
}

// Flattens the mesh inside the entity's full transform, which is still on the matrix stack, pitch,
// roll and scale included.
void R_DrawK2AliasShadow(ClientEntity* e, const K2AliasModelData* data, int previous_frame, int frame, float x)
{
    const K2Frame* a = K2FrameOf(data, previous_frame);
    const K2Frame* b = K2FrameOf(data, frame);
    const int* commands = reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(data) + data->ofs_cmds);
    // Depends on r_light_spot still belonging to this entity, so no other light sample may come
    // between its shading and this call.
    const float lh = e->origin[2] - r_light_spot[2];
    for (int count; (count = *commands++) != 0;) {
        if (count < 0) {
            count = -count;
            glBegin(GL_TRIANGLE_FAN);
        } else {
            glBegin(GL_TRIANGLE_STRIP);
        }
        for (; count > 0; count--, commands += 3) {
            float p[3];
            K2Position(a, b, commands[2], x, p);
            // Puts the shadow 1 unit above the light spot: an origin 24 units higher gives -23.
            // The pitch and roll terms then tilt it, at 0.02 per degree and unit.
            p[2] = (1 - lh) - p[0] * e->angles[0] * 0.02f - p[1] * e->angles[2] * 0.02f;
            glVertex3fv(p);
        }
        glEnd();
    }
}

// Advances the frame blend, then draws the mesh and its shadow with the same pair of frames and
// fraction. It expects the caller to have bound the skin and set the entity's transform.
void R_SetupK2AliasFrame(int frame, const K2AliasModelData* data, ClientEntity* e)
{
    if (frame < 0 || frame >= data->numframes) {
        Con_DevMessage("R_SetupK2AliasFrame: no such frame %d\n", frame);
        frame = 0;
    }
    float fraction;
    // After a change of model the old frame number means nothing in the new mesh, so both frames
    // become the present one and no blend is shown.
    if (e->model != e->k2_frame_model) {
        e->k2_frame_model = e->model;
        e->k2_previous_frame = e->k2_current_frame = frame;
        e->k2_frame_start_time = (float)cl.time;
        fraction = 0;
    } else if (frame == e->k2_current_frame) {
        // A blend lasts a tenth of a second of client time: 0.05 seconds gives 0.5.
        fraction = (float)((cl.time - e->k2_frame_start_time) * 10);
    } else {
        e->k2_previous_frame = e->k2_current_frame;
        e->k2_current_frame = frame;
        e->k2_frame_start_time = (float)cl.time;
        fraction = 0;
    }
    if (fraction > 1)
        fraction = 1;
    // The blend of a record that was last drawn with this model is of its frames.
    if (e->k2_previous_frame < 0 || e->k2_previous_frame >= data->numframes)
        e->k2_previous_frame = frame;

    // Modulation multiplies the skin by the vertex colours, without which the shading would not
    // show.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    R_DrawK2AliasFrame(e, data, e->k2_previous_frame, frame, fraction);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    if (r_shadows.value && !e->model->noshadow) {
        glPushMatrix();
        const trace tr = R_TraceDown(e->origin);
        glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        // This shadow fades faster than the first generation's: at alpha 1, 5 units above the
        // floor gives 0.75 and 20 units gives 0.
        glColor4f(0, 0, 0, e->alpha - (e->origin[2] + e->model->mins[2] - tr.end[2]) / 20);
        R_DrawK2AliasShadow(e, data, e->k2_previous_frame, frame, fraction);
        glDepthMask(GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glPopMatrix();
    }
}

// ---------------------------------------------------------------------------------------
// The entity

// Bubbles, fire and smoke by the liquid the entity stands in, now and then.
static void R_ContentsEffects(ClientEntity* e)
{
    // The setting is a percentage per drawing: at 5, about one drawing in twenty goes on, so the
    // rate rises with the frame rate. 0 turns the effects off.
    if (!r_autosteam.value || R_RandomUnit() * 100 >= r_autosteam.value)
        return;
    switch (e->leaf_contents) {
    case LEAF_WATER:
        R_UnderwaterBubble(e->origin);
        break;
    case LEAF_LAVA:
        R_FireTrail(e, 0);
        break;
    case LEAF_SLIME:
        R_SlimeSmoke(e->origin, 100);
        break;
    }
}

// Runs the effects, fade and flare first, then culls, shades and draws by generation. Shading must
// come before the mesh, which reads r_alias_shading, and the mesh before the first-generation
// shadow, which reads the blend it leaves behind.
void R_DrawAliasEntity(ClientEntity* e, int cull)
{
    Model* model = e->model;
    float mins[3], maxs[3];
    for (int i = 0; i < 3; i++) {
        mins[i] = e->origin[i] + model->mins[i];
        maxs[i] = e->origin[i] + model->maxs[i];
    }
    // Comes before the frustum test, so a model out of view still gives off its effects, and
    // before the fade test, since an effect may itself fade the entity.
    if (model->effect)
        R_EntityAutoEffects(e);
    if (gl_fademodels.value)
        R_DistanceFade(e);
    if (R_EntityFadedOut(e))
        return;
    if (model->flare_size)
        R_AddWhiteFlare(e->origin, (float)model->flare_size, 0, 50);
    R_ContentsEffects(e);
    // A placeholder has no mesh to draw; its effects, flare and glow are all that appears.
    if (model->placeholder) {
        if (model->glow_radius)
            R_DrawEntityGlow(e);
        return;
    }
    if (cull && R_BoxOutsideFrustum(mins, maxs))
        return;
    for (int i = 0; i < 3; i++)
        r_frame.model_eye[i] = r_frame.eye[i] - e->origin[i];

    R_ShadeEntity(e, model);
    void* data = Mod_Extradata(model);

    glPushMatrix();
    if (r_drawing_view_model && e->effect_code != 51)
        R_PlainTransform(e, 0);
    else
        R_InterpolatedTransform(e, 0);

    // The second generation draws its own shadow while the matrix is still set, and returns before
    // the glow and the first-generation shadow.
    if (model->generation == 2) {
        const K2AliasModelData* k2 = static_cast<const K2AliasModelData*>(data);
        r_frame.alias_polys += k2->numtris;
        glBindTexture(GL_TEXTURE_2D, (GLuint)k2->skin_textures[K2Skin(e, k2)]);
        R_SetupK2AliasFrame(e->frame, k2, e);
        glPopMatrix();
        return;
    }

    const AliasModelHeader* header = static_cast<const AliasModelHeader*>(data);
    r_frame.alias_polys += header->numtris;
    // GL applies the last call first, so packed coordinates are scaled and then shifted, before
    // the entity's own transform.
    glTranslatef(header->scale_origin[0], header->scale_origin[1], header->scale_origin[2]);
    glScalef(header->scale[0], header->scale[1], header->scale[2]);
    int step, skin;
    glBindTexture(GL_TEXTURE_2D, (GLuint)R_K1SkinTexture(e, header, &step, &skin));
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (model->effect != 5 && model->mesh_drawn) {
        GL_DrawAliasBlendedFrameShell(e->frame, header, e);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // A second pass over the same mesh. The texture mode is now replace, so the vertex shading
        // has no effect on these texels. A texture number of 0 means the skin has no such layer.
        if (const int fullbright = header->fullbright_textures[skin][step]; fullbright && gl_fbr.value) {
            glBindTexture(GL_TEXTURE_2D, (GLuint)fullbright);
            GL_DrawAliasBlendedFrameShell(e->frame, header, e);
        }
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPopMatrix();

    if (gl_glows.value && model->glow_radius)
        R_DrawEntityGlow(e);
    // Follows the matrix pop, because the shadow builds its own yaw-only transform.
    if (r_shadows.value && !model->noshadow && model->mesh_drawn)
        R_DrawK1Shadow(e, header);
}

// ---------------------------------------------------------------------------------------
// Third generation

void R_DrawK3AliasEntity(ClientEntity* e)
{
    Model* model = e->model;
    const uint8_t* block = static_cast<const uint8_t*>(Mod_Extradata(model));
    const K3AliasModelData* header = reinterpret_cast<const K3AliasModelData*>(block);
    if (model->effect)
        R_EntityAutoEffects(e);
    if (model->flare_size)
        R_AddWhiteFlare(e->origin, (float)model->flare_size, 0, 50);
    if (R_EntityFadedOut(e))
        return;

    glColor4f(1, 1, 1, e->alpha);
    glPushMatrix();
    R_InterpolatedTransform(e, 0);
    // The unsigned comparison catches negative numbers as well, since they turn into very large
    // ones. Either way the last frame is shown.
    const int frame = (unsigned)e->frame >= (unsigned)header->numframes ? header->numframes - 1 : e->frame;
    const uint8_t* at = block + header->ofs_surfaces;
    for (int n = 0; n < header->numsurfaces; n++) {
        const K3Surface* surface = reinterpret_cast<const K3Surface*>(at);
        // Offsets have two bases: shaders and vertices count from the start of the model block,
        // triangles and texture coordinates from the start of the surface. Mixing them up reads
        // the wrong data.
        const int* textures = reinterpret_cast<const int*>(block + surface->ofs_shaders);
        // A skin number beyond the surface's shaders wraps round: skin 3 with 2 shaders uses
        // shader 1.
        glBindTexture(GL_TEXTURE_2D, (GLuint)textures[R_CycleIndex(e->skin, surface->numshaders)]);
        const int* triangles = reinterpret_cast<const int*>(at + surface->ofs_tris);
        const float* st = reinterpret_cast<const float*>(at + surface->ofs_st);
        // Vertices are plain floats, three to a vertex, with all vertices of one frame before
        // those of the next.
        const float* verts = reinterpret_cast<const float*>(block + surface->ofs_verts) +
                             (size_t)frame * surface->numverts * 3;
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3 * surface->numtris; i++) {
            const int v = triangles[i];
            glTexCoord2f(st[2 * v], st[2 * v + 1]);
            glVertex3fv(verts + 3 * v);
        }
        glEnd();
        // Surfaces vary in size, so the next one is found through this offset and not by indexing.
        at += surface->ofs_end;
    }
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}
