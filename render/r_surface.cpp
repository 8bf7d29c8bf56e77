// The map's surfaces: the visible set of the view leaf, the front-to-back walk of the world
// with its face drawers (one pass with two texture units, or two passes; opaque or
// translucent; through a texture script's stages), the sky, water and mirror chains, brush
// entities, and the animation of wall textures.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "models/model.h"
#include "models/scripts.h"
#include "render/render.h"

// Both lists are linked through the surface's own chain field, which the mirror list uses too, so
// a surface can be in one list at a time. R_WalkWorldNode pushes at the head; R_DrawWorldSurfaces
// empties the sky list and R_DrawWaterChain the water list.
BrushSurface* r_sky_chain = nullptr;
BrushSurface* r_water_chain = nullptr;

static bool R_EntityRotated(const ClientEntity* e)
{
    return e->angles[0] != 0 || e->angles[1] != 0 || e->angles[2] != 0;
}

// Undoes the entity's placing: subtracts its origin, then projects the rest on its axes. A null
// entity means world space and copies the point. With origin (100, 0, 0) and a yaw of 90 degrees,
// point (100, 10, 0) becomes (10, 0, 0), ten units ahead of the entity.
void R_ToModelSpace(const ClientEntity* e, const float* point, float* out)
{
    if (!e) {
        for (int i = 0; i < 3; i++)
            out[i] = point[i];
        return;
    }
    float local[3];
    for (int i = 0; i < 3; i++)
        local[i] = point[i] - e->origin[i];
    if (!R_EntityRotated(e)) {
        for (int i = 0; i < 3; i++)
            out[i] = local[i];
        return;
    }
    float forward[3], right[3], up[3];
    Angle_Vectors(e->angles, forward, right, up);
    out[0] = local[0] * forward[0] + local[1] * forward[1] + local[2] * forward[2];
    // The model's y axis points left while Angle_Vectors gives the right vector, hence the minus
    // sign.
    out[1] = -(local[0] * right[0] + local[1] * right[1] + local[2] * right[2]);
    out[2] = local[0] * up[0] + local[1] * up[1] + local[2] * up[2];
}

// ---------------------------------------------------------------------------------------
// The visible set

void R_MarkVisibleLeaves()
{
    // The marks of an earlier call stay valid while the view leaf is the same, because
    // vis_frame_count does not move. r_novis forces a new marking each time, and a mirror already
    // seen keeps the present marks.
    if ((r_frame.view_leaf == r_frame.old_view_leaf && !r_novis.value) || r_frame.mirror_seen)
        return;
    // Raising the counter outdates every older mark at once, with no pass to clear them. If there
    // is then no world or no view leaf, nothing carries the new count and the world walk stops at
    // its root.
    r_frame.vis_frame_count++;
    r_frame.old_view_leaf = r_frame.view_leaf;

    Model* world = cl.world_model;
    if (!world || !r_frame.view_leaf)
        return;
    static uint8_t all_visible[MOD_VIS_ROW_SIZE];
    const uint8_t* row;
    if (r_novis.value) {
        // One bit per leaf, rounded up to whole bytes: 10 leaves need (10 + 7) / 8 = 2 bytes.
        memset(all_visible, 0xFF, (size_t)(world->numleafs + 7) / 8);
        row = all_visible;
    } else {
        row = Mod_LeafVisibility(r_frame.view_leaf, world);
    }
    for (int i = 0; i < world->numleafs; i++) {
        // Bit i stands for leaf i + 1, as leaf 0 has no bit. For i = 10 that is bit 2 of byte 1,
        // which marks leafs[11].
        if (!(row[i >> 3] & (1 << (i & 7))))
            continue;
        // The parents are marked as well, since the world walk comes down from the root and enters
        // marked items only. The climb ends at the first item already marked in this round,
        // because whoever marked it went on to the root.
        for (BrushTreeItem* item = &world->leafs[i + 1]; item; item = item->parent) {
            if (item->visit_mark == r_frame.vis_frame_count)
                break;
            item->visit_mark = r_frame.vis_frame_count;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Texture animation

// The frame of an animation for tenths-of-a-second position r, or null when the chain breaks
// off (at most 100 steps).
static BrushTexture* R_AnimationFrame(BrushTexture* t, int r, const char** failure)
{
    int steps = 0;
    // A frame covers the positions from anim_min up to but not including anim_max. The step count
    // ends a ring in which no frame covers r, which would otherwise be followed for ever.
    while (t->anim_min > r || t->anim_max <= r) {
        t = t->anim_next;
        if (!t) {
            *failure = "R_TextureAnimation: broken cycle";
            return nullptr;
        }
        if (++steps > 100) {
            *failure = "R_TextureAnimation: infinite cycle";
            return nullptr;
        }
    }
    return t;
}

BrushTexture* R_TextureAnimation(BrushTexture* base)
{
    const ClientEntity* e = r_frame.current_entity;
    // An entity with a nonzero frame switches to the alternate chain first, so the length tested
    // and used below is that of the chain really shown.
    if (e && e->frame && base->anim_alternate)
        base = base->anim_alternate;
    if (!base->anim_total)
        return base;
    const double tenths = cl.time * 10;
    // A time that is negative, not a number or huge counts as 0, so the conversion is defined and
    // the remainder cannot be negative. At 3.47 seconds with anim_total 10, tenths is 34.7, k is
    // 34 and r is 4.
    const int64_t k = tenths > 0 && tenths < 1e15 ? (int64_t)tenths : 0;
    const int r = (int)(k % base->anim_total);
    const char* failure = "";
    BrushTexture* frame = R_AnimationFrame(base, r, &failure);
    if (!frame)
        Host_Error("%s", failure);
    return frame;
}

void R_CheckTextureAnimations(const Model* model)
{
    if (!model->textures)
        return;
    for (int i = 0; i < model->numtextures; i++) {
        BrushTexture* t = model->textures[i];
        if (!t || t->anim_total <= 0)
            continue;
        // Tries each position R_TextureAnimation could ask of this texture, so a broken chain is
        // reported here with the texture's and model's names and not in the middle of drawing.
        for (int r = 0; r < t->anim_total; r++) {
            const char* failure = "";
            if (!R_AnimationFrame(t, r, &failure))
                Host_Error("%s (%s in %s)", failure, t->name, model->name);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Face drawers

void R_EmitTexturedPolygons(const BrushSurface* s)
{
    // Each vertex holds its position in 0 to 2, the texture coordinates in 3 and 4 and the
    // lightmap coordinates in 5 and 6. R_EmitLightmapped sends the same positions with the other
    // pair, so its pass covers exactly the same pixels.
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            glTexCoord2f(p->verts[i][3], p->verts[i][4]);
            glVertex3fv(p->verts[i]);
        }
        glEnd();
    }
}

static void R_EmitLightmapped(const BrushSurface* s)
{
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            glTexCoord2f(p->verts[i][5], p->verts[i][6]);
            glVertex3fv(p->verts[i]);
        }
        glEnd();
    }
}

static void R_EmitMultitextured(const BrushSurface* s)
{
    const unsigned unit0 = (unsigned)gl_texture_unit0, unit1 = (unsigned)gl_texture_unit1;
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            // Both units' coordinates must be set before glVertex3fv, which takes the current ones
            // for the vertex it emits.
            gl_mtex_coord2f(unit0, v[3], v[4]);
            gl_mtex_coord2f(unit1, v[5], v[6]);
            glVertex3fv(v);
        }
        glEnd();
    }
}

// Unit 1 modulating with the face's lightmap page, and back to unit 0 alone.
static void R_BeginLightmapUnit(const BrushSurface* s)
{
    // Leaves unit 1 selected, so the base texture must be bound on unit 0 before this call. A bind
    // made before R_EndLightmapUnit would replace the lightmap page.
    gl_mtex_select((unsigned)gl_texture_unit1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    R_BindSurfaceLightmap(s);
}

static void R_EndLightmapUnit()
{
    // Texturing is switched off while unit 1 is still selected; unit 0 is selected last, so that
    // the single-texture passes that follow work on it.
    glDisable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl_mtex_select((unsigned)gl_texture_unit0);
}

static void R_Bind(int texture)
{
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
}

static bool R_HasFullbright(const BrushTexture* t)
{
    return t->fullbright_texture > 0 && gl_fbr.value;
}

void R_DrawSurfaceOutline(BrushSurface* s)
{
    // Without texturing the lines take the plain current colour. Texturing is enabled at the end
    // whatever it was before, so callers must expect it on.
    glDisable(GL_TEXTURE_2D);
    for (const BrushPoly* p = s->polys; p; p = p->next) {
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < p->numverts; i++)
            glVertex3fv(p->verts[i]);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}

void R_DrawSurfaceMultitexture(BrushSurface* s)
{
    BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
    // A scripted texture hands over the whole face: the stages draw their own base, lightmap and
    // layers, and nothing below runs for it.
    if (t->script_index) {
        R_DrawSurfaceStages(s);
        return;
    }
    if (gl_dither.value)
        glEnable(GL_DITHER);
    R_Bind(t->texture_number);
    R_BeginLightmapUnit(s);
    R_EmitMultitextured(s);
    R_EndLightmapUnit();

    // The layers are further passes blended over the finished face, so they must follow the base
    // pass and need unit 0 selected again. A caustics setting above 1 adds steam as well.
    if (gl_caustics.value && (s->flags & SURFACE_NON_EMPTY_LEAF)) {
        R_DrawCausticsLayer(s);
        if (gl_caustics.value > 1)
            R_EmitSurfaceSteam(s);
    }
    if (gl_geocaustics.value)
        R_DrawGeoCausticsLayer(s);
    if (s->flags & SURFACE_GRASS)
        R_PlantSurfaceGrass(s);
    if (s->flags & SURFACE_STEAM)
        R_EmitSurfaceSteam(s);
    if (gl_detail.value)
        R_DrawDetailLayer(s);

    // Drawn after the lightmap has been applied, so that the glowing texels are not darkened by
    // it.
    if (R_HasFullbright(t)) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        R_Bind(t->fullbright_texture);
        R_EmitTexturedPolygons(s);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
}

void R_DrawSurfaceStages(BrushSurface* s)
{
    const BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
    const float rt = (float)host_real_clock;
    // A chain of stages that comes back to itself is drawn once through.
    int stage = t->script_index;
    // Index 0 or one outside the table ends the chain, which also keeps the lookup in range. The
    // count n stops a chain that loops, after MAX_TEXTURE_SCRIPTS stages.
    for (int n = 0; n < MAX_TEXTURE_SCRIPTS && stage > 0 && stage < MAX_TEXTURE_SCRIPTS; n++) {
        const TextureScript& ts = texture_scripts[stage];
        int texture = t->texture_number;
        // A stage without a map of its own draws the face's own texture, in the frame
        // R_TextureAnimation chose.
        if (ts.map)
            texture = ts.anim ? R_ScriptAnimTexture(stage) : ts.base_texture;
        R_Bind(texture);
        if (gl_envmap.value)
            glDepthMask(GL_FALSE);

        R_BeginLightmapUnit(s);
        // Scrolling is speed times seconds in texture coordinates: a speed of 0.5 has moved the
        // texture two whole repeats after 4 seconds. The lightmap coordinates are left alone, so
        // the light stays in place.
        const float ds = ts.scroll ? ts.scroll_speed[0] * rt : 0;
        const float dt = ts.scroll ? ts.scroll_speed[1] * rt : 0;
        const float a = ts.turb_params[0] * 0.05f, divisor = ts.turb_params[1];
        const unsigned unit0 = (unsigned)gl_texture_unit0, unit1 = (unsigned)gl_texture_unit1;
        for (const BrushPoly* p = s->polys; p; p = p->next) {
            glBegin(GL_POLYGON);
            for (int i = 0; i < p->numverts; i++) {
                const float* v = p->verts[i];
                float sc = v[3], tc = v[4];
                if (ts.turb) {
                    // The product of two sines stays within -1 and 1, so the shift is at most 1 /
                    // divisor: a divisor of 20 moves a coordinate by no more than 0.05.
                    sc = std::sin((v[3] * 0.1f + rt) * a) * std::sin(v[4] * 0.1f + rt) / divisor + v[3];
                    tc = std::sin((v[4] * 0.1f + rt) * a) * std::sin(v[3] * 0.1f + rt) / divisor + v[4];
                }
                float x = v[0], y = v[1];
                if (ts.turbvert) {
                    const float amp = ts.turbvert_param;
                    // The sway depends only on the vertex's position, the clock and the amplitude.
                    // Neighbouring faces with the same script thus move a shared vertex alike and
                    // no gap opens between them. Height is not changed.
                    x = std::sin(v[1] * 0.1f + rt) * std::sin(v[2] * 0.1f + rt) * amp + v[0];
                    y = std::sin(v[0] * 0.1f + rt) * std::sin(v[2] * 0.1f + rt) * amp + v[1];
                }
                gl_mtex_coord2f(unit0, sc + ds, tc + dt);
                gl_mtex_coord2f(unit1, v[5], v[6]);
                glVertex3f(x, y, v[2]);
            }
            glEnd();
        }
        R_EndLightmapUnit();

        if (gl_envmap.value) {
            // Depends on the same setting as the switch-off above and not on ts.envmap, so a stage
            // without an environment map also gets depth writes back.
            glDepthMask(GL_TRUE);
            if (ts.envmap)
                R_DrawEnvMapLayer(s);
        }
        if (ts.grass)
            R_PlantScriptGrass(s, ts.grass_model, ts.grass_density);
        if (ts.grass2)
            R_PlantScriptGrass(s, ts.grass2_model, ts.grass2_density);
        if (ts.water)
            R_DrawCausticsLayer(s);
        if (ts.detail)
            R_DrawScriptDetailLayer(s, ts.detail_texture, R_ClampToInt(ts.detail_scale));
        if (ts.smokefire)
            R_EmitSurfaceSteam(s);
        // The next stage draws the whole face again over this one.
        stage = ts.stage_index;
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void R_DrawSurfaceTwoPass(BrushSurface* s)
{
    BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
    R_Bind(t->texture_number);
    R_EmitTexturedPolygons(s);
    R_BindSurfaceLightmap(s);
    // Multiplies what is on the screen by the lightmap: a base of 0.8 under a light of 0.5 gives
    // 0.4. The base pass must therefore come first.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    R_EmitLightmapped(s);
    if (R_HasFullbright(t)) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The texture's own brightness serves as its coverage: black texels leave the lit face as
        // it is, white ones replace it, and 0.5 over 0.4 gives 0.25 + 0.2 = 0.45.
        glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        R_Bind(t->fullbright_texture);
        R_EmitTexturedPolygons(s);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    // This blend is the resting state the other drawers count on, so each pass that changes it has
    // to put it back.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Version-30 maps test the alpha of their translucent faces.
static bool R_AlphaTested()
{
    // Relies on current_entity, which R_DrawWorldSurfaces and R_DrawBrushEntity set before they
    // draw any face.
    const ClientEntity* e = r_frame.current_entity;
    return e && e->model && e->model->bsp30;
}

void R_DrawSurfaceMultitextureAlpha(BrushSurface* s, float alpha)
{
    BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
    const bool tested = R_AlphaTested();
    glColor4f(1, 1, 1, alpha);
    // Under GL_MODULATE the colour's alpha multiplies the texture's; GL_REPLACE would ignore it.
    // Translucent faces get no script stages, extra layers or fullbright pass.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (tested)
        glEnable(GL_ALPHA_TEST);
    R_Bind(t->texture_number);
    R_BeginLightmapUnit(s);
    R_EmitMultitextured(s);
    R_EndLightmapUnit();
    if (tested)
        glDisable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void R_DrawSurfaceTwoPassAlpha(BrushSurface* s, float alpha)
{
    BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
    glColor4f(1, 1, 1, alpha);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    R_Bind(t->texture_number);
    R_EmitTexturedPolygons(s);
    R_BindSurfaceLightmap(s);
    // The light pass multiplies the already blended result, background included: a face of 0.8 at
    // alpha 0.5 over 0.4 gives 0.6, and a light of 0.5 turns that into 0.3.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    R_EmitLightmapped(s);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The opaque drawer of the available texture units.
static void R_DrawOpaqueSurface(BrushSurface* s)
{
    if (gl_multitexture)
        R_DrawSurfaceMultitexture(s);
    else
        R_DrawSurfaceTwoPass(s);
}

// One liquid face, translucent while r_wateralpha is below 1.
static void R_DrawWaterSurface(BrushSurface* s)
{
    const bool translucent = r_wateralpha.value < 1;
    if (translucent) {
        glColor4f(1, 1, 1, r_wateralpha.value);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    // Takes the texture straight from the texinfo, without R_TextureAnimation; liquids move by the
    // warp in R_DrawWarpedPolygons. No lightmap is applied.
    R_Bind(s->texinfo->texture->texture_number);
    R_DrawWarpedPolygons(s);
    if (translucent) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
    }
}

void R_DrawWaterChain()
{
    if (!r_water_chain)
        return;
    glMatrixMode(GL_MODELVIEW);
    // Chained faces are in world coordinates, so the view's matrix is loaded afresh whatever an
    // earlier drawer left behind.
    glLoadMatrixf(r_frame.world_matrix);
    for (BrushSurface* s = r_water_chain; s; s = s->chain)
        R_DrawWaterSurface(s);
    // The list must be empty before the next walk, or its pushes would link onto the faces of this
    // one.
    r_water_chain = nullptr;
}

// ---------------------------------------------------------------------------------------
// The world

void R_WalkWorldNode(BrushTreeItem* item)
{
    // Needs the marks of R_MarkVisibleLeaves: an item without the current count has no visible
    // leaf below it, and its whole subtree is skipped. The box holds the minimum corner followed
    // by the maximum one.
    if (item->contents == LEAF_SOLID || item->visit_mark != r_frame.vis_frame_count ||
        R_BoxOutsideFrustum(item->box, item->box + 3))
        return;

    // Negative contents mean a leaf. It draws nothing itself but stamps its surfaces with the
    // frame count, and the nodes above draw those that carry it.
    if (item->contents < 0) {
        BrushLeaf* leaf = static_cast<BrushLeaf*>(item);
        for (int i = 0; i < leaf->mark_surface_count; i++)
            leaf->first_mark_surface[i]->visit_frame = r_frame.frame_count;
        if (leaf->efrags)
            R_StoreEfrags(&leaf->efrags);
        return;
    }

    BrushNode* node = static_cast<BrushNode*>(item);
    const float dot = R_PlaneDistance(r_frame.model_eye, node->plane);
    const int side = dot >= 0 ? 0 : 1;
    // The eye's side goes first. Its leaves stamp the surfaces lying on this node's plane before
    // the loop below looks for the stamp, and near faces reach the depth buffer ahead of far ones.
    R_WalkWorldNode(node->children[side]);

    BrushSurface* s = cl.world_model->surfaces + node->firstsurface;
    for (int i = 0; i < node->numsurfaces; i++, s++) {
        if (s->visit_frame != r_frame.frame_count)
            continue;
        // A face is skipped when the eye is behind it: with dot -5 a face without
        // SURFACE_BACK_SIDE is dropped and one with it is kept. Faces flagged
        // SURFACE_NON_EMPTY_LEAF are kept from both sides.
        if (!(s->flags & SURFACE_NON_EMPTY_LEAF) && (dot < 0) != ((s->flags & SURFACE_BACK_SIDE) != 0))
            continue;
        // Outlines bypass the chains, so the second walk of the wireframe mode does not push sky,
        // water or mirror faces again.
        if (r_frame.wireframe_pass || gl_wireonly.value) {
            R_DrawSurfaceOutline(s);
            continue;
        }
        if (s->flags & SURFACE_SKY) {
            s->chain = r_sky_chain;
            r_sky_chain = s;
        } else if (s->flags & SURFACE_LIQUID) {
            s->chain = r_water_chain;
            r_water_chain = s;
        } else if ((s->flags & SURFACE_MIRROR) && r_mirroralpha.value < 1 && !r_frame.in_mirror_pass) {
            // Mirrors are only collected here, and skip the outline and the lightmap update below.
            // During the mirror pass, or with r_mirroralpha at 1 or more, they are drawn as
            // ordinary faces.
            s->chain = r_frame.mirror_chain;
            r_frame.mirror_chain = s;
            r_frame.mirror_seen = 1;
            continue;
        } else {
            R_DrawOpaqueSurface(s);
        }
        if (gl_showpolys.value)
            R_DrawSurfaceOutline(s);
        R_UpdateSurfaceLightmap(s);
    }

    R_WalkWorldNode(node->children[side ^ 1]);
}

void R_DrawWorldSurfaces()
{
    Model* world = cl.world_model;
    static ClientEntity scratch;
    memset(&scratch, 0, sizeof scratch);
    scratch.model = world;
    r_frame.current_entity = &scratch;
    // The world is not moved or turned, so the eye in model space is the view origin itself. The
    // walk's side tests use it.
    for (int i = 0; i < 3; i++)
        r_frame.model_eye[i] = r_frame.origin[i];

    const int head = world->hulls[0].first_clipnode;
    if (!world->nodes || head < 0 || head >= world->numnodes)
        return;
    // The pages on the unit the faces take them from.
    if (gl_multitexture)
        gl_mtex_select((unsigned)gl_texture_unit1);
    // Has to precede the walk, which draws opaque faces as it meets them and samples these pages.
    R_UploadLightmapPages();
    if (gl_multitexture)
        gl_mtex_select((unsigned)gl_texture_unit0);
    R_WalkWorldNode(&world->nodes[head]);
    // The marks and stamps still hold, so a second walk finds the same faces. With the depth test
    // off their outlines show through walls.
    if (gl_wireframe.value) {
        r_frame.wireframe_pass = 1;
        glDisable(GL_DEPTH_TEST);
        R_WalkWorldNode(&world->nodes[head]);
        glEnable(GL_DEPTH_TEST);
        r_frame.wireframe_pass = 0;
    }

    // Sky waits until the walk has gathered all its faces. The water chain is left standing for
    // R_DrawWaterChain.
    if (r_sky_chain) {
        if (sky_box_name[0])
            R_DrawSkyCube();
        if (r_dosky.value)
            R_DrawSkyLayersUnfogged(r_sky_chain);
        r_sky_chain = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Brush entities

void R_DrawBrushEntity(ClientEntity* e)
{
    Model* model = e->model;
    // Set before any face is drawn, because the texture animation and the alpha test read the
    // entity from here.
    r_frame.current_entity = e;
    const bool rotated = R_EntityRotated(e);
    float mins[3], maxs[3];
    for (int i = 0; i < 3; i++) {
        // A turned model can reach out of its own box, so a cube of its radius is used: origin 100
        // and radius 50 give 50 to 150 on that axis.
        mins[i] = rotated ? e->origin[i] - model->radius : e->origin[i] + model->mins[i];
        maxs[i] = rotated ? e->origin[i] + model->radius : e->origin[i] + model->maxs[i];
    }

    if (model->effect)
        R_EntityAutoEffects(e);
    if (R_EntityFadedOut(e))
        return;
    // Added before the frustum test, so a model outside the view still gets its flare, but a faded
    // one does not.
    if (model->flare_size)
        R_AddWhiteFlare(e->origin, (float)model->flare_size, 0, 50);
    if (R_BoxOutsideFrustum(mins, maxs))
        return;

    // Moving the eye into model space lets the faces' planes be tested as stored, without turning
    // each of them.
    R_ToModelSpace(e, r_frame.origin, r_frame.model_eye);

    const int head = model->hulls[0].first_clipnode;
    const bool has_tree = model->nodes && head >= 0 && head < model->numnodes;
    if (model->first_model_surface != 0 && has_tree) {
        // The lights in the model's own space: a moved or turned door is lit where it stands.
        for (int n = 0; n < CL_MAX_DLIGHTS; n++) {
            const DynamicLight* light = &cl_dlights[n];
            if (!R_DynamicLightLive(light))
                continue;
            float origin[3];
            R_ToModelSpace(e, light->origin, origin);
            // Each light marks surfaces with one bit, and the remainder keeps the shift within an
            // int: light 33 would use bit 1, the same as light 1.
            R_MarkLightNode(light, origin, 1 << (n % 32), model, &model->nodes[head]);
        }
    }

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL applies the last call first, so a vertex is rolled, pitched, yawed and then moved. This
    // must remain the inverse of R_ToModelSpace, or the facing tests and light marks would not
    // match what is drawn.
    glTranslatef(e->origin[0], e->origin[1], e->origin[2]);
    glRotatef(e->angles[1], 0, 0, 1);
    glRotatef(e->angles[0], 0, 1, 0);
    glRotatef(e->angles[2], 1, 0, 0);

    BrushSurface* s = model->surfaces + model->first_model_surface;
    for (int i = 0; i < model->model_surface_count; i++, s++) {
        const float dot = R_PlaneDistance(r_frame.model_eye, s->plane);
        // The margin drops faces seen edge-on: with the eye within 0.01 of the plane, neither side
        // is drawn.
        const bool facing = (s->flags & SURFACE_BACK_SIDE) ? dot < -0.01f : dot > 0.01f;
        if (!facing)
            continue;
        if (r_frame.wireframe_pass || gl_wireonly.value) {
            R_DrawSurfaceOutline(s);
            continue;
        }
        R_UpdateSurfaceLightmap(s);
        if (s->flags & (SURFACE_SKY | SURFACE_LIQUID)) {
            // No lightmap: the sky and liquid drawers, in the entity's place.
            if (s->flags & SURFACE_SKY) {
                // The sky drawer takes a chain, so the face is made a list of one; a link left
                // from earlier use would bring other faces along.
                s->chain = nullptr;
                if (r_dosky.value)
                    R_DrawSkyLayersUnfogged(s);
            } else {
                // Drawn at once and not put on r_water_chain, whose drawer loads the world matrix
                // and would lose the entity's place.
                R_DrawWaterSurface(s);
            }
        } else {
            // A texture flagged alpha takes the translucent path even when the entity's own alpha
            // is 1, so that its texels' alpha counts.
            const bool translucent = e->alpha != 1 || s->texinfo->texture->alpha;
            if (gl_multitexture) {
                if (translucent)
                    R_DrawSurfaceMultitextureAlpha(s, e->alpha);
                else
                    R_DrawSurfaceMultitexture(s);
            } else {
                if (translucent)
                    R_DrawSurfaceTwoPassAlpha(s, e->alpha);
                else
                    R_DrawSurfaceTwoPass(s);
            }
        }
        // These layers go over sky and liquid faces too, and need the entity's matrix still in
        // force.
        if (e->effect_code == 56)
            R_DrawSurfaceEffectLayer(s);
        else if (e->effect_code == 57)
            R_DrawEnvMapLayer(s);
        if (gl_showpolys.value)
            R_DrawSurfaceOutline(s);
    }
    // The loop above leaves a face only by continue, so the push is matched on every path.
    glPopMatrix();
}
