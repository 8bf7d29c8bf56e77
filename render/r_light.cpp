// Light styles, dynamic lights and light sampling: the style values that scale the map's
// light samples, the marks that tell which faces a live dynamic light touches (their
// lightmaps are rebuilt), and the light under a point that models are shaded with.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "models/model.h"
#include "render/render.h"

// Turns the style patterns into numeric scales, stamps faces that dynamic lights reach, and finds
// the light below a point. The scales feed both the sampling here and the lightmap builder, so
// they must be animated before either reads them. Marking goes through leaf visibility, or down
// the node tree when the light's leaf has no visibility data, and ends in a frame stamp and bit
// mask on the face that the lightmap update reads later in the same frame. Sampling walks the
// world tree along a downward segment and leaves its results in the shared colour, spot and plane
// variables.
LightStyleValues r_light_style_values;
int r_light_walk_count = 0;
float r_light_colour[3];
float r_light_spot[3];
// Holds, like the spot, the last plane crossing tried, so after a walk that found no face it can
// name a plane where nothing was hit. Without a world or light data both keep their earlier
// values.
const BrushPlane* r_light_plane = nullptr;

static float R_TexCoord(const float* point, const float* vec)
{
    return point[0] * vec[0] + point[1] * vec[1] + point[2] * vec[2] + vec[3];
}

// ---------------------------------------------------------------------------------------
// Light styles

void R_AnimateLightStyles()
{
    double tenths = cl.time * 10;
    // The range check keeps the cast defined and k non-negative, so k % length is a valid index;
    // time 1.27 gives step 12.
    const int64_t k = tenths > 0 && tenths < 1e15 ? (int64_t)tenths : 0;
    // Style values stay within what the light sums can hold whatever the base light is set to.
    const int limit = 1 << 20;
    // With base at most 2^20, four styles of 255 samples sum to about 1.07e9, which still fits an
    // int.
    int base = R_ClampToInt(r_baselight.value);
    base = base < -limit ? -limit : base > limit ? limit : base;
    // Style number 255 ends a face's style list, so it never needs a value.
    for (int i = 0; i < CL_MAX_LIGHTSTYLES && i < 255; i++) {
        const ClientLightStyle& style = cl_lightstyles[i];
        int length = style.length;
        if (length > (int)sizeof style.pattern)
            length = (int)sizeof style.pattern;
        if (length <= 0) {
            // A style without a pattern gets 256, which the sampler divides by 256 to give a scale
            // of exactly 1.
            r_light_style_values[i] = 256;
            continue;
        }
        // A letter outside a .. z (a server's text) counts as the nearer end of the range.
        int c = (signed char)style.pattern[k % length];
        c = c < 'a' ? 'a' : c > 'z' ? 'z' : c;
        // With a base of 0, 'a' gives 0, 'm' gives 300 and 'z' gives 625.
        r_light_style_values[i] = (c - 'a') * 25 + base;
    }
}

// ---------------------------------------------------------------------------------------
// Dynamic lights

int R_DynamicLightLive(const DynamicLight* light)
{
    // A light whose die_time equals the current time still counts as live.
    return !(light->die_time < cl.time) && light->radius != 0;
}

void R_MarkDynamicLights()
{
    if (!cl.world_model)
        return;
    for (int i = 0; i < CL_MAX_DLIGHTS; i++)
        if (R_DynamicLightLive(&cl_dlights[i]))
            R_MarkLightThroughVis(&cl_dlights[i], 1 << (i % 32), cl.world_model);
}

static void R_MarkSurface(BrushSurface* s, int bit)
{
    // The first mark in a frame drops the bits of earlier frames, so no separate pass has to clear
    // them; later marks in the frame add to the mask.
    if (s->dlight_frame != r_frame.frame_count) {
        s->dlight_bits = 0;
        s->dlight_frame = r_frame.frame_count;
    }
    s->dlight_bits |= bit;
}

// The squared distance, beyond the face's texture range, of a texel offset.
static double R_OutsideRange(int offset, int extent)
{
    if (offset < 0)
        return (double)offset * offset;
    // With an extent of 32 the range ends at 48, so an offset of 60 is 12 outside and gives 144.
    if (offset > extent + 16)
        return (double)(offset - (extent + 16)) * (offset - (extent + 16));
    return 0;
}

void R_MarkLightThroughVis(const DynamicLight* light, int bit, Model* model)
{
    BrushLeaf* leaf = Mod_PointInLeaf(light->origin, model);
    if (!leaf)
        return;
    // Without visibility data the tree walk takes over, from the model's head node once its index
    // is known to be in range.
    if (!leaf->visibility) {
        const int head = model->hulls[0].first_clipnode;
        if (head >= 0 && head < model->numnodes)
            R_MarkLightNode(light, light->origin, bit, model, &model->nodes[head]);
        return;
    }

    // A face can be listed by several leaves. A fresh number for this call lets it be tested once
    // per light, while stamps left by earlier lights don't match.
    const int walk = ++r_light_walk_count;
    // Faces are taken out to twice the radius, so a marked face may gain no light; the lightmap
    // builder applies the real falloff.
    const float reach = 2 * light->radius;
    const double limit = (double)reach * reach;
    const float* o = light->origin;

    // The registry's decoder, bounded by the map's visibility data.
    const uint8_t* row = Mod_LeafVisibility(leaf, model);
    for (int index = 0; index < model->numleafs; index++) {
        if (!(row[index >> 3] & (1 << (index & 7))))
            continue;
        // Visibility bits start at leaf 1: index 10 is bit 2 of byte 1 and stands for leafs[11].
        BrushLeaf* l = &model->leafs[index + 1];
        // Leaves without the current visibility stamp are passed over, so the stamps must be set
        // before lights are marked.
        if (l->visit_mark != r_frame.vis_frame_count || l->contents == LEAF_SOLID)
            continue;
        bool apart = false;
        for (int j = 0; j < 3; j++)
            if (l->box[j] > o[j] + reach || l->box[3 + j] < o[j] - reach)
                apart = true;
        if (apart)
            continue;

        for (int m = 0; m < l->mark_surface_count; m++) {
            BrushSurface* s = l->first_mark_surface[m];
            if (s->light_walk == walk)
                continue;
            s->light_walk = walk;
            const BrushPlane* plane = s->plane;
            float dist = R_PlaneDistance(o, plane);
            if (s->flags & SURFACE_BACK_SIDE)
                dist = -dist;
            // Faces turned away from the light fail here, with a quarter unit of slack for a light
            // lying almost on the plane. The negated form also rejects a NaN distance.
            if (!(dist >= -0.25f && dist < reach))
                continue;
            float impact[3];
            for (int j = 0; j < 3; j++)
                impact[j] = o[j] - plane->normal[j] * dist;
            const BrushTexinfo* tex = s->texinfo;
            double sum = (double)dist * dist;
            const int ls = R_ClampTexelDistance(R_TexCoord(impact, tex->vecs[0]) - s->texture_min[0]);
            sum += R_OutsideRange(ls, s->extents[0]);
            // For radius 100 the limit is 40000: a distance of 120 and 160 texels outside sum to
            // 14400 + 25600, which just fails. Testing after one axis can spare the second.
            if (sum >= limit)
                continue;
            const int lt = R_ClampTexelDistance(R_TexCoord(impact, tex->vecs[1]) - s->texture_min[1]);
            sum += R_OutsideRange(lt, s->extents[1]);
            if (sum >= limit)
                continue;
            R_MarkSurface(s, bit);
        }
    }
}

// One axis of the distance from the light's foot point to the nearest texel of the face.
static int R_NearestTexelOffset(float position, int extent)
{
    int nearest = R_ClampTexelDistance(position + 0.5);
    // Inside the face the nearest texel is the position itself, leaving almost nothing; at
    // position 50 with extent 32 it is 32, leaving 18.
    nearest = nearest < 0 ? 0 : nearest > extent ? extent : nearest;
    return R_ClampTexelDistance(position - nearest);
}

// Descends by looping and recurses only when both children are nodes. Distances are measured from
// origin, not light->origin, so origin must be in the space of the model's planes.
void R_MarkLightNode(const DynamicLight* light, const float* origin, int bit, Model* model,
                     BrushNode* node)
{
    const double radius2 = (double)light->radius * light->radius;
    for (;;) {
        const BrushPlane* plane = node->plane;
        const float dist = R_PlaneDistance(origin, plane);
        // The light's sphere lies wholly on one side, so the node's own faces and the other child
        // can't be reached.
        if (dist > light->radius || dist < -light->radius) {
            BrushTreeItem* next = node->children[dist > light->radius ? 0 : 1];
            // Nonzero contents mean a leaf, which has no children; the cast to BrushNode is valid
            // only for zero.
            if (next->contents != 0)
                return;
            node = static_cast<BrushNode*>(next);
            continue;
        }

        // A node's faces lie on its plane, so the one distance serves for them all.
        BrushSurface* s = model->surfaces + node->firstsurface;
        for (int i = 0; i < node->numsurfaces; i++, s++) {
            float impact[3];
            for (int j = 0; j < 3; j++)
                impact[j] = origin[j] - s->plane->normal[j] * dist;
            const BrushTexinfo* tex = s->texinfo;
            const int ds = R_NearestTexelOffset(R_TexCoord(impact, tex->vecs[0]) - s->texture_min[0], s->extents[0]);
            const int dt = R_NearestTexelOffset(R_TexCoord(impact, tex->vecs[1]) - s->texture_min[1], s->extents[1]);
            if ((double)ds * ds + (double)dt * dt + (double)dist * dist < radius2)
                R_MarkSurface(s, bit);
        }

        BrushTreeItem* front = node->children[0];
        BrushTreeItem* back = node->children[1];
        if (front->contents == 0 && back->contents == 0) {
            R_MarkLightNode(light, origin, bit, model, static_cast<BrushNode*>(front));
            node = static_cast<BrushNode*>(back);
        } else if (front->contents == 0) {
            node = static_cast<BrushNode*>(front);
        } else if (back->contents == 0) {
            node = static_cast<BrushNode*>(back);
        } else {
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Light sampling

int R_SampleLightColour(const float* point)
{
    Model* world = cl.world_model;
    if (!world || !world->lightdata) {
        r_light_colour[0] = r_light_colour[1] = r_light_colour[2] = 255;
        return 255;
    }
    const float end[3] = {point[0], point[1], point[2] - 2048};
    // The walk adds to this start value, so a point with no lit face below it returns the ambient
    // level.
    r_light_colour[0] = r_light_colour[1] = r_light_colour[2] = r_ambient.value;
    const int head = world->hulls[0].first_clipnode;
    if (head >= 0 && head < world->numnodes)
        R_SampleLightOnNode(r_light_colour, &world->nodes[head], point, end);
    return (int)((r_light_colour[0] + r_light_colour[1] + r_light_colour[2]) * 0.33333334f);
}

// The light sample sums of a face at a grid position, through all of its styles: three
// channels for each of the four corners (0,0), (+1,0), (0,+1), (+1,+1).
static void R_FaceSampleSums(const BrushSurface* s, int gs, int gt, int sums[4][3])
{
    const int smax = (s->extents[0] >> 4) + 1, tmax = (s->extents[1] >> 4) + 1;
    // A neighbour past the last column or row has no weight: the edge sample stands in.
    const int gs1 = gs + 1 < smax ? gs + 1 : gs, gt1 = gt + 1 < tmax ? gt + 1 : gt;
    const int at[4] = {gt * smax + gs, gt * smax + gs1, gt1 * smax + gs, gt1 * smax + gs1};
    memset(sums, 0, sizeof(int) * 12);
    const uint8_t* block = s->light;
    for (int style = 0; style < 4 && s->styles[style] != 255; style++) {
        const double scale = r_light_style_values[s->styles[style]] / 256.0f;
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 3; k++)
                sums[c][k] = R_ClampToInt(scale * block[at[c] * 3 + k] + sums[c][k]);
        // The samples of successive styles lie one after another: extents of 32 by 16 make 3 by 2
        // samples, 18 bytes for one style.
        block += smax * tmax * 3;
    }
}

// Returns 1 once a face settles the light and 0 when the segment runs out. The nodes must belong
// to cl.world_model, since its surfaces are indexed.
int R_SampleLightOnNode(float* colour, BrushTreeItem* item, const float* start, const float* end)
{
    float from[3] = {start[0], start[1], start[2]};
    for (;;) {
        if (item->contents != 0)
            return 0;
        BrushNode* node = static_cast<BrushNode*>(item);
        const BrushPlane* plane = node->plane;
        const float front = R_PlaneDistance(from, plane);
        const float back = R_PlaneDistance(end, plane);
        const int side = front < 0;
        if ((front < 0) == (back < 0)) {
            item = node->children[side];
            continue;
        }

        // The ends lie on opposite sides, so the divisor isn't zero; distances of 30 and -10 put
        // the crossing at 0.75.
        const float frac = front / (front - back);
        float mid[3];
        for (int j = 0; j < 3; j++)
            mid[j] = from[j] + (end[j] - from[j]) * frac;
        // The nearer part is searched first, so the first face along the segment wins, and its
        // spot and plane are not overwritten on the way back.
        if (R_SampleLightOnNode(colour, node->children[side], from, mid))
            return 1;

        for (int j = 0; j < 3; j++)
            r_light_spot[j] = mid[j];
        r_light_plane = plane;

        const BrushSurface* s = cl.world_model->surfaces + node->firstsurface;
        for (int i = 0; i < node->numsurfaces; i++, s++) {
            if (s->flags & SURFACE_TILED)
                continue;
            const BrushTexinfo* tex = s->texinfo;
            const int ts = R_ClampTexelDistance(R_TexCoord(mid, tex->vecs[0]));
            const int tt = R_ClampTexelDistance(R_TexCoord(mid, tex->vecs[1]));
            if (ts < s->texture_min[0] || tt < s->texture_min[1])
                continue;
            const int ds = ts - s->texture_min[0], dt = tt - s->texture_min[1];
            // Offsets up to the extent itself pass, which keeps the sample column and row within
            // the face's grid.
            if (ds > s->extents[0] || dt > s->extents[1])
                continue;
            // A face without samples still stops the walk, adding nothing to the colour.
            if (!s->light)
                return 1;

            // Samples are 16 texels apart: an offset of 40 is column 2 with fraction 8, so
            // neighbours of 100 and 132 blend to 116.
            const int fs = ds & 15, ft = dt & 15;
            int sums[4][3];
            R_FaceSampleSums(s, ds >> 4, dt >> 4, sums);
            for (int k = 0; k < 3; k++) {
                const int a = sums[0][k], b = sums[1][k], c = sums[2][k], d = sums[3][k];
                const int top = a + (((b - a) * fs) >> 4);
                const int bottom = c + (((d - c) * fs) >> 4);
                colour[k] += (float)(top + (((bottom - top) * ft) >> 4));
            }
            return 1;
        }

        // No face of the node holds the crossing: the walk goes on beyond the plane, from the
        // crossing to the end of the segment.
        item = node->children[side ^ 1];
        for (int j = 0; j < 3; j++)
            from[j] = mid[j];
    }
}
