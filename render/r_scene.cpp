// The scene pass: one 3D view from the view definition — the frame setup, the frustum and
// the projection, the visible set, the world, the terrain and the extras, the entities far to
// near around the particles and the water, the flares and the fog; then the mirrors, the
// weapon model and the full-screen blend. The screen update clears once a frame and renders
// its two stacked views through here.
#include <GL/gl.h>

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
#include "models/models.h"
#include "models/terrain.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/world.h"
#include "sound/sound.h"
#include "ui/ui.h"

// Renders a 3D view by copying the view definition into r_frame and running R_DrawScene on it.
// Nearly every function here reads or writes r_frame, so the order of calls matters:
// R_BeginSceneFrame derives the eye, direction vectors and leaf before the frustum is built from
// them. When a mirror was seen, R_DrawMirrors puts a reflected origin and angles into r_frame and
// runs R_DrawScene again for each mirror surface, so code in the scene pass can run several times
// a frame. The weapon model and the blend come last and reuse the depth range chosen in
// R_ClearBuffers.
RenderFrame r_frame;
static ClientEntity r_world_entity_record;
ClientEntity* r_world_entity = &r_world_entity_record;
int r_drawing_view_model = 0;
float view_origin[3], view_forward[3], view_right[3], view_up[3];

// Not archived: a server can set them with the command text it sends, and a command text it
// set must not come back in every later session from config.cfg.
CvarRecord crono = CVAR("crono", "0", 0, 0);
CvarRecord cronostep = CVAR("cronostep", "0.1", 0, 0);
CvarRecord cronocmd = CVAR("cronocmd", "0", 0, 0);
CvarRecord cronotime = CVAR("cronotime", "0", 0, 0);

void R_InitCrono()
{
    Cvar_RegisterVariable(&crono);
    Cvar_RegisterVariable(&cronostep);
    Cvar_RegisterVariable(&cronocmd);
    Cvar_RegisterVariable(&cronotime);
}

static float R_DistanceSquared(const float* a, const float* b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The networked entity the player sees from; null while the number is out of range.
static ClientEntity* R_ViewEntity()
{
    if (cl.view_entity < 0 || cl.view_entity >= CL_MAX_EDICTS)
        return nullptr;
    return &cl_entities[cl.view_entity];
}

static void R_AppendVisibleEntity(ClientEntity* entity)
{
    // A null entity or a full list is silently ignored, so callers may pass the result of
    // R_ViewEntity directly.
    if (entity && cl_visible_entities.count < CL_MAX_VISIBLE_ENTITIES)
        cl_visible_entities.entities[cl_visible_entities.count++] = entity;
}

// ---------------------------------------------------------------------------------------
// One view

void R_RenderView()
{
    if (!r_world_entity->model || !cl.world_model)
        Host_Error("R_RenderView: NULL worldmodel");

    if (r_mirroralpha.value >= 1)
        r_mirroralpha.value = 1;
    else if (r_mirroralpha.value <= 0)
        r_mirroralpha.value = 0;

    // R_SetupProjection flips the image and swaps the culled side whenever mirror_seen is set, so
    // the flag must be 0 before the main scene is drawn.
    r_frame.mirror_seen = 0;
    r_frame.in_mirror_pass = 0;
    if (gl_finish.value)
        glFinish();

    for (int i = 0; i < 3; i++) {
        r_frame.origin[i] = view_def.origin[i];
        r_frame.angles[i] = view_def.angles[i];
    }
    r_frame.fov_x = view_def.fov_x;
    r_frame.fov_y = view_def.fov_y;

    if (firstperson.value && !cl.intermission)
        R_AppendVisibleEntity(R_ViewEntity());

    R_DrawScene();
    // With the refresh off nothing of the 3D view is drawn: no mirror, weapon or blend either.
    if (r_norefresh.value)
        return;
    if (r_frame.mirror_seen)
        R_DrawMirrors();
    R_DrawWeaponModel();
    R_DrawScreenBlend();
}

// The liquid fog of the eye's leaf.
static void R_SetLiquidFog(int contents)
{
    float colour[4];
    switch (contents) {
    case LEAF_LAVA:
        colour[0] = 1.0f, colour[1] = 0.314f, colour[2] = 0, colour[3] = 0.5f;
        break;
    case LEAF_SLIME:
        colour[0] = 0.039f, colour[1] = 0.738f, colour[2] = 0.333f, colour[3] = 0.5f;
        break;
    // Out of liquid the fog is only switched off when gl_fogenable is 0. Otherwise the linear fog
    // set at the end of the previous R_DrawScene stays in force for this pass.
    case LEAF_EMPTY:
    case LEAF_SOLID:
        if (!gl_fogenable.value)
            glDisable(GL_FOG);
        return;
    default:
        colour[0] = 0.439f, colour[1] = 0.284f, colour[2] = 0.0088f, colour[3] = 0.5f;
        break;
    }
    glFogfv(GL_FOG_COLOR, colour);
    // With GL_EXP a surface keeps e^(-density x distance) of its own colour: at 1000 units that is
    // e^-0.9, about 41 percent.
    glFogf(GL_FOG_DENSITY, 0.0009f);
    glFogi(GL_FOG_MODE, GL_EXP);
    glEnable(GL_FOG);
}

static void R_RunCrono()
{
    // cronotime holds the client time after which the next run is due. With a step such as 0.1 it
    // lies ahead of cl.time once the command has run, so the mirror passes of the same frame do
    // not run it again.
    if (cl.paused || !crono.value || !(cronotime.value < cl.time))
        return;
    Cbuf_AddText(cronocmd.string);
    Cbuf_AddText("\n");
    char text[64];
    snprintf(text, sizeof text, "%f", cl.time + cronostep.value);
    Cvar_Set("cronotime", text);
    // crono counts the runs left: 3 gives three runs and then 0 stops it. The value -1 is not
    // counted down and repeats without end.
    if (crono.value != -1) {
        snprintf(text, sizeof text, "%f", crono.value - 1);
        Cvar_Set("crono", text);
    }
}

void R_DrawScene()
{
    R_RunCrono();
    if (gl_sun.value) {
        r_frame.sun_position[0] = gl_sun_x.value;
        r_frame.sun_position[1] = gl_sun_y.value;
        r_frame.sun_position[2] = gl_sun_z.value;
    }
    if (zone_enable.value)
        R_FadeFogZone();
    // The timed command and the fog fade above still advance with the refresh off; only the
    // drawing is skipped.
    if (r_norefresh.value)
        return;

    double start_time = 0;
    if (r_speeds.value) {
        // Waits for GL work issued earlier, so that it is not counted in the time of this scene.
        glFinish();
        start_time = Sys_GetTime();
        r_frame.brush_polys = r_frame.alias_polys = 0;
    }

    R_BeginSceneFrame();
    if (!env_hiddenworld.value)
        R_MarkDynamicLights();
    // Needs the eye and the direction vectors that R_BeginSceneFrame has just set. In a mirror
    // pass those are the reflected ones, so the frustum follows the mirrored view.
    R_BuildViewFrustum();
    R_SetupProjection();
    R_MarkVisibleLeaves();
    if (!env_hiddenworld.value)
        R_DrawWorldSurfaces();
    if (env_engine.value)
        Env_Draw();
    if (mod_lsig.value)
        R_DrawLaserSight();
    if (mod_focus.value)
        R_FocusLight();
    if (volume.value)
        S_MixDuringLoad();
    // Clears drawn_this_pass on every listed entity, so it must come before both calls of
    // R_DrawSortedEntities; without it a mirror pass would find the entities already marked by the
    // main view.
    R_PrepareVisibleEntities();
    // Mirror passes redraw the same moment, so particles move only in the main pass; otherwise
    // each visible mirror would speed them up.
    if (!r_frame.in_mirror_pass)
        R_MoveParticles();
    if (gl_sun.value)
        R_DrawSun();
    if (r_cloudplane.value)
        R_DrawCloudPlane();

    // m is 1 while the first colour shift has no strength. With r_wateralpha 0, pass 1 takes
    // entities outside empty leaves and pass 0 those in empty ones, so an untinted view draws the
    // submerged side, then the water, then the open side, and a tinted view the reverse. With
    // another r_wateralpha the first call takes both groups and the second finds them marked as
    // drawn.
    const int m = cl.colour_shifts[0].percent == 0 ? 1 : 0;
    R_DrawSortedEntities(m);
    if (gl_particles.value)
        R_RenderParticles(m);
    R_DrawWaterChain();
    if (!r_frame.in_mirror_pass && m == 1)
        R_DrawFlares();
    R_DrawSortedEntities(1 - m);
    R_DrawGlowParticles();

    if (r_speeds.value) {
        const int ms = R_ClampToInt((Sys_GetTime() - start_time) * 1000);
        Con_Message("%3i ms  %4i wpoly %4i epoly\n", ms, r_frame.brush_polys, r_frame.alias_polys);
    }

    // Replaces the liquid's exponential fog that R_BeginSceneFrame may have set. The state
    // outlives this function: the weapon model is drawn under it, and so is the next scene pass
    // unless its eye is in a liquid.
    if (gl_fogenable.value) {
        const float colour[4] = {gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 1};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, colour);
        glFogf(GL_FOG_START, gl_fogstart.value);
        glFogf(GL_FOG_END, gl_fogend.value);
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

// One step of the fade of the fog towards the fog zone's values.
void R_FadeFogZone()
{
    const float s = zone_speed.value;
    struct Channel {
        float value, target, step, snap;
    };
    Channel channels[5] = {
        {gl_fogred.value, zone_fogred.value, s * 0.01f, s * 0.05f},
        {gl_foggreen.value, zone_foggreen.value, s * 0.01f, s * 0.05f},
        {gl_fogblue.value, zone_fogblue.value, s * 0.01f, s * 0.05f},
        {gl_fogstart.value, zone_start.value, s, s * 2},
        {gl_fogend.value, zone_end.value, s, s * 2},
    };
    int arrived = 0;
    for (int i = 0; i < 5; i++) {
        Channel& c = channels[i];
        c.value += c.value < c.target ? c.step : -c.step;
        // The snap distance is wider than the step, so a channel cannot swing around its target.
        // With speed 4, a fog start going from 100 to 200 moves by 4 and, at 192, is within 8 and
        // jumps to 200. A channel already there moves one step off and snaps straight back, so it
        // holds while the others catch up.
        if (std::fabs(c.value - c.target) <= c.snap) {
            c.value = c.target;
            arrived |= 1 << i;
        }
    }
    Cvar_SetFloat("gl_fogend", channels[4].value);
    Cvar_SetFloat("gl_fogstart", channels[3].value);
    Cvar_SetFloat("gl_fogred", channels[0].value);
    Cvar_SetFloat("gl_foggreen", channels[1].value);
    Cvar_SetFloat("gl_fogblue", channels[2].value);
    // 31 is all five channel bits. Only when every channel is at its target in the same step does
    // the zone switch itself off, which ends the calls from R_DrawScene.
    if (arrived == 31)
        zone_enable.value = 0;
}

void R_BeginSceneFrame()
{
    R_AnimateLightStyles();
    r_frame.frame_count++;
    for (int i = 0; i < 3; i++)
        r_frame.eye[i] = r_frame.origin[i];
    Angle_Vectors(r_frame.angles, r_frame.forward, r_frame.right, r_frame.up);
    for (int i = 0; i < 3; i++) {
        view_origin[i] = r_frame.eye[i];
        view_forward[i] = r_frame.forward[i];
        view_right[i] = r_frame.right[i];
        view_up[i] = r_frame.up[i];
    }
    // The old leaf has to be saved before the lookup below overwrites it.
    r_frame.old_view_leaf = r_frame.view_leaf;
    r_frame.view_leaf = Mod_PointInLeaf(r_frame.eye, cl.world_model);
    // A missing leaf counts as solid, which R_SetLiquidFog treats like open air.
    const int contents = r_frame.view_leaf ? r_frame.view_leaf->contents : LEAF_SOLID;
    V_ContentsShift(contents);
    R_SetLiquidFog(contents);
    V_ComputeBlend();
    r_frame.brush_polys = r_frame.alias_polys = 0;
}

// ---------------------------------------------------------------------------------------
// Frustum and projection

int R_PlaneSignBits(const float* normal)
{
    // Bit j is set when component j is negative; zero counts as positive. A normal of (-1, 0,
    // -0.5) gives 1 + 4 = 5.
    int bits = 0;
    for (int j = 0; j < 3; j++)
        if (normal[j] < 0)
            bits |= 1 << j;
    return bits;
}

void R_BuildViewFrustum()
{
    BrushPlane* f = r_frame.frustum;
    // At 90 degrees the side planes stand 45 degrees from the view direction, so adding or
    // subtracting the vectors gives the normals without a rotation. These have length sqrt(2), but
    // dist below is made from the same normal, so the side a point falls on is still right.
    if (r_frame.fov_x == 90) {
        for (int j = 0; j < 3; j++) {
            f[0].normal[j] = r_frame.forward[j] + r_frame.right[j];
            f[1].normal[j] = r_frame.forward[j] - r_frame.right[j];
            f[2].normal[j] = r_frame.forward[j] + r_frame.up[j];
            f[3].normal[j] = r_frame.forward[j] - r_frame.up[j];
        }
    } else {
        // Each normal is perpendicular to its edge of the view and points inward. For fov_x 110
        // the edge lies 55 degrees off the view direction, so the normal is turned 90 - 55 = 35
        // degrees the other way.
        Vec_RotateAroundAxis(f[0].normal, r_frame.up, r_frame.forward, -(90 - r_frame.fov_x / 2));
        Vec_RotateAroundAxis(f[1].normal, r_frame.up, r_frame.forward, 90 - r_frame.fov_x / 2);
        Vec_RotateAroundAxis(f[2].normal, r_frame.right, r_frame.forward, 90 - r_frame.fov_y / 2);
        Vec_RotateAroundAxis(f[3].normal, r_frame.right, r_frame.forward, -(90 - r_frame.fov_y / 2));
    }
    for (int i = 0; i < 4; i++) {
        f[i].type = 5;
        // The dot product of eye and normal makes each plane pass through the eye. Both dist and
        // signbits depend on the normal and must be set again whenever it changes.
        f[i].dist = r_frame.eye[0] * f[i].normal[0] + r_frame.eye[1] * f[i].normal[1] +
                    r_frame.eye[2] * f[i].normal[2];
        f[i].signbits = (uint8_t)R_PlaneSignBits(f[i].normal);
    }
}

int R_BoxOutsideFrustum(const float* mins, const float* maxs)
{
    // Result 2 is taken as wholly behind the plane, and one such plane is enough to reject the
    // box. A box that is off screen but not wholly behind a single plane is kept, so the test errs
    // towards drawing. There is no near or far plane in the set.
    for (const BrushPlane& plane : r_frame.frustum)
        if (BoxOnPlaneSide(mins, maxs, &plane) == 2)
            return 1;
    return 0;
}

void R_SetPerspective(double fov_y, double aspect, double z_near, double z_far)
{
    // Dividing by 360 turns the full angle in degrees into half of it in radians. For 90 degrees
    // and a near plane of 4, ymax is 4 x tan(45) = 4, and an aspect of 1.5 gives xmax 6.
    const double ymax = z_near * tan(fov_y * M_PI / 360.0);
    const double ymin = -ymax;
    const double xmin = ymin * aspect, xmax = ymax * aspect;
    // r_aspect is added in units on the near plane, equally on both sides, so the frustum stays
    // symmetric. R_DrawMirrors relies on that symmetry when it undoes the flip.
    glFrustum(xmin - r_aspect.value, xmax + r_aspect.value, ymin, ymax, z_near, z_far);
}

// The mirror's flip of the projection: sideways for an upright mirror, else upside down.
static void R_MirrorFlip()
{
    if (r_frame.mirror_plane && r_frame.mirror_plane->normal[2] != 0)
        glScalef(1, -1, 1);
    else
        glScalef(-1, 1, 1);
}

void R_SetupProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Flipping one axis reverses the winding of every polygon on screen, so the culled side has to
    // change with it.
    if (r_frame.mirror_seen) {
        R_MirrorFlip();
        glCullFace(GL_BACK);
    } else {
        glCullFace(GL_FRONT);
    }

    // The view rectangle of the 2D screen mapped into the window's render rectangle, in the
    // unsigned arithmetic of the screen sizes.
    const uint32_t W = (uint32_t)vid_state.width, H = (uint32_t)vid_state.height;
    const uint32_t gw = (uint32_t)scr_render_rect.width, gh = (uint32_t)scr_render_rect.height;
    const uint32_t rx = (uint32_t)view_def.vrect_x, ry = (uint32_t)view_def.vrect_y;
    const uint32_t rw = (uint32_t)view_def.vrect_width, rh = (uint32_t)view_def.vrect_height;
    int x = 0, x2 = 0, y = 0, y2 = 0;
    if (W && H) {
        // GL counts y from the bottom, so the vertical edges are taken from H. A 320 x 152 view at
        // the top of a 320 x 200 screen in a 640 x 400 window gives x 0 to 640 and y 96 to 400.
        x = (int)(rx * gw / W);
        x2 = (int)((rx + rw) * gw / W);
        y = (int)((H - ry) * gh / H);
        y2 = (int)((H - (ry + rh)) * gh / H);
    }
    // The divisions round down, so edges inside the window are pushed out by a pixel to leave no
    // gap at the border of the view.
    if (x > 0)
        x--;
    if (x2 < (int)gw)
        x2++;
    if (y2 < 0)
        y2--;
    if (y < (int)gh)
        y++;
    glViewport(scr_render_rect.x + x, scr_render_rect.y + y2, x2 - x, y - y2);

    const float aspect = view_def.vrect_height ? (float)view_def.vrect_width / view_def.vrect_height : 1.0f;
    R_SetPerspective(r_frame.fov_y, aspect, 4, gl_far.value);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // These two turns bring the world's axes, x forward and z up, to GL's, which look down -z with
    // y up. The angles follow negated and the translation comes last, so a vertex is first moved
    // relative to the eye and then rotated.
    glRotatef(-90, 1, 0, 0);
    glRotatef(90, 0, 0, 1);
    glRotatef(-r_frame.angles[2], 1, 0, 0);
    glRotatef(-r_frame.angles[0], 0, 1, 0);
    glRotatef(-r_frame.angles[1], 0, 0, 1);
    glTranslatef(-r_frame.origin[0], -r_frame.origin[1], -r_frame.origin[2]);
    // R_DrawMirrors saves this matrix before its own passes overwrite it, to place the mirror
    // surfaces in the main view.
    glGetFloatv(GL_MODELVIEW_MATRIX, r_frame.world_matrix);

    if (gl_cull.value)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    const GLenum hint = extra_fx.value ? GL_NICEST : GL_FASTEST;
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, hint);
    glHint(GL_FOG_HINT, hint);
    glEnable(GL_DEPTH_TEST);
}

void R_ClearBuffers()
{
    if (gl_clear.value) {
        if (env_hiddenworld.value || !r_dosky.value)
            glClearColor(gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 0.5f);
        else
            glClearColor(0, 0, 0, 1);
    }
    // With mirrors on, the main view gets only the near half of the depth range. The mirrored
    // scenes go into 0.5 to 1, so a reflection cannot cover anything of the main view.
    if (r_mirroralpha.value < 1) {
        glClear(gl_clear.value ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
        if (gl_clear.value == 2)
            glClearColor(gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 0.5f);
        r_frame.depth_min = 0;
        r_frame.depth_max = 0.5f;
    } else {
        glClear(gl_clear.value || gl_wireonly.value ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
                                                    : GL_DEPTH_BUFFER_BIT);
        r_frame.depth_min = 0;
        r_frame.depth_max = 1;
    }
    glDepthFunc(GL_LEQUAL);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthRange(r_frame.depth_min, r_frame.depth_max);
}

// ---------------------------------------------------------------------------------------
// Entities

static int R_LeafContentsAt(const float* point)
{
    const BrushLeaf* leaf = Mod_PointInLeaf(point, cl.world_model);
    return leaf ? leaf->contents : LEAF_SOLID;
}

static float R_ClampUnit(float value, float high)
{
    // A value outside the range becomes 1, not the nearest limit: an unset alpha of 0 means
    // opaque, and a scale of 5 with a limit of 4 gives 1.
    return value > 0 && value <= high ? value : 1;
}

void R_PrepareVisibleEntities()
{
    const ClientEntity* view = R_ViewEntity();
    for (int i = 0; i < cl_visible_entities.count; i++) {
        ClientEntity* e = cl_visible_entities.entities[i];
        e->leaf_contents = R_LeafContentsAt(e->origin);
        if (e == view && e->model && e->model->type == MOD_ALIAS)
            e->angles[0] *= 0.3f;
        e->alpha = R_ClampUnit(e->alpha, 1);
        e->scale = R_ClampUnit(e->scale, 4);
        e->drawn_this_pass = 0;
        e->faded_out = 0;
    }
}

// Draws the current entity by its model type.
static void R_DrawCurrentEntity(int alias_cull)
{
    // The model must not be null; both callers check that first. A model type without a case draws
    // nothing.
    ClientEntity* e = r_frame.current_entity;
    switch (e->model->type) {
    case MOD_BRUSH:
        R_DrawBrushEntity(e);
        if (gl_wireframe.value) {
            // The second draw happens with the depth test off, so the lines also show through
            // whatever lies in front. The flag has to be cleared again or later brush entities
            // would be drawn in wireframe mode too.
            r_frame.wireframe_pass = 1;
            glDisable(GL_DEPTH_TEST);
            R_DrawBrushEntity(e);
            glEnable(GL_DEPTH_TEST);
            r_frame.wireframe_pass = 0;
        }
        break;
    case MOD_SPRITE:
        R_DrawSpriteEntity(e);
        break;
    case MOD_ALIAS:
        R_DrawAliasEntity(e, alias_cull);
        break;
    case MOD_PICTURE:
        R_DrawPicEntity(e);
        break;
    case MOD_ALIAS3:
        R_DrawK3AliasEntity(e);
        break;
    }
}

void R_DrawSortedEntities(int pass)
{
    // Each round picks the farthest entity not yet drawn, so nearer translucent ones blend over
    // those behind. The cost grows with the square of the list length. Squared distances give the
    // same order without a root.
    for (;;) {
        ClientEntity* best = nullptr;
        float best_distance = 0;
        for (int i = 0; i < cl_visible_entities.count; i++) {
            ClientEntity* e = cl_visible_entities.entities[i];
            if (e->drawn_this_pass || !e->model)
                continue;
            if (r_wateralpha.value == 0) {
                if (pass == 0 && e->leaf_contents != LEAF_EMPTY)
                    continue;
                if (pass == 1 && e->leaf_contents == LEAF_EMPTY)
                    continue;
            }
            const float d = R_DistanceSquared(e->origin, r_frame.origin);
            // The comparison is strict and starts at 0, so an entity exactly at the view origin is
            // never picked.
            if (d > best_distance) {
                best_distance = d;
                best = e;
            }
        }
        if (!best)
            return;
        // The mark is what ends the loop, and it also keeps an entity listed twice from being
        // drawn twice in a pass.
        best->drawn_this_pass = 1;
        r_frame.current_entity = best;
        R_DrawCurrentEntity(1);
    }
}

void R_DrawWeaponModel()
{
    const ClientEntity* view = R_ViewEntity();
    if (!r_drawviewmodel.value || chase_active.value || (cl.items & (1 << 19)) || cl.stats[0] <= 0 ||
        !cl.view_model.model || !view)
        return;
    ClientEntity* weapon = &cl.view_model;
    // The weapon takes its alpha and scale from the player's entity, so a faded or resized player
    // holds a matching weapon.
    weapon->alpha = R_ClampUnit(view->alpha, 1);
    weapon->scale = R_ClampUnit(view->scale, 4);

    // The weapon is squeezed into the nearest 30 percent of the scene's depth range, 0 to 0.3 or 0
    // to 0.15 with mirrors on, so that it does not sink into a wall close by. The full range is
    // restored afterwards.
    glDepthRange(r_frame.depth_min, r_frame.depth_min + (r_frame.depth_max - r_frame.depth_min) * 0.3);
    r_drawing_view_model = 1;
    r_frame.current_entity = weapon;
    R_DrawCurrentEntity(0);
    r_drawing_view_model = 0;
    glDepthRange(r_frame.depth_min, r_frame.depth_max);
}

// ---------------------------------------------------------------------------------------
// Full-screen blend and brightness

static void R_ScreenQuad(float x, float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x, 100, 100);
    glVertex3f(x, -100, 100);
    glVertex3f(x, -100, -100);
    glVertex3f(x, 100, -100);
    glEnd();
}

void R_DrawScreenBlend()
{
    if (brightness.value == 1.0f && view_blend.alpha == 0)
        return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    // Only the axis turn is loaded, without view angles or position, so x points straight ahead of
    // the eye. A quad 10 units away reaching 100 to each side fills even a very wide view.
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    glRotatef(90, 0, 0, 1);
    if (view_blend.alpha != 0)
        R_ScreenQuad(10, view_blend.red, view_blend.green, view_blend.blue, view_blend.alpha);
    if (brightness.value != 1.0f) {
        if (brightness.value < 0.2f)
            brightness.value = 0.2f;
        if (brightness.value >= 1) {
            brightness.value = 1;
        } else {
            // With a white quad this blend gives screen x (2 - a), so a lower brightness value
            // makes a brighter picture. Two quads apply it twice: at a = 0.5 the screen is
            // multiplied by 1.5 x 1.5 = 2.25, cut off at full white.
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            const float a = brightness.value + dbrightness.value;
            R_ScreenQuad(10, 1, 1, 1, a);
            R_ScreenQuad(11, 1, 1, 1, a);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------------------
// Mirrors

void R_DrawMirrors()
{
    r_frame.in_mirror_pass = 1;
    R_AppendVisibleEntity(R_ViewEntity());
    memcpy(r_frame.saved_world_matrix, r_frame.world_matrix, sizeof r_frame.world_matrix);
    // Copies of the main view are needed because the loop overwrites origin and angles in r_frame,
    // and each R_DrawScene recomputes forward from them. Every mirror must reflect the original
    // view, not the previous reflection.
    float origin[3], angles[3], forward[3];
    for (int i = 0; i < 3; i++) {
        origin[i] = r_frame.origin[i];
        angles[i] = r_frame.angles[i];
        forward[i] = r_frame.forward[i];
    }
    const float alpha = r_mirroralpha.value * 2 / 3;

    for (BrushSurface* s = r_frame.mirror_chain; s; s = s->chain) {
        const BrushPlane* plane = s->plane;
        r_frame.mirror_plane = plane;
        const float d = R_PlaneDistance(origin, plane);
        float e = 0;
        for (int i = 0; i < 3; i++)
            e += forward[i] * plane->normal[i];
        float reflected[3];
        // Moving back by twice the distance along the normal reflects the point. For a mirror at x
        // = 100 facing -x and an eye at x = 40, d is 60 and the new x is 40 + 120 = 160. The view
        // direction is reflected likewise, without the plane's distance.
        for (int i = 0; i < 3; i++) {
            r_frame.origin[i] = origin[i] - 2 * d * plane->normal[i];
            reflected[i] = forward[i] - 2 * e * plane->normal[i];
        }
        // Rounding can push the component slightly past 1, where asin would return NaN and spoil
        // the whole view.
        const float z = reflected[2] < -1 ? -1 : reflected[2] > 1 ? 1 : reflected[2];
        r_frame.angles[0] = -std::asin(z) * 180 / (float)M_PI;
        r_frame.angles[1] = std::atan2(reflected[1], reflected[0]) * 180 / (float)M_PI;
        r_frame.angles[2] = -angles[2];

        // The reflection goes into the far half of the depth range, behind the main view. The
        // mirror's own surface is then drawn over it in the near half.
        glDepthRange(0.5, 1);
        glDepthFunc(GL_LEQUAL);
        R_DrawScene();

        glDepthRange(0, 0.5);
        glMatrixMode(GL_PROJECTION);
        // R_SetupProjection left the projection flipped for this mirror. A second flip on the same
        // axis cancels it, which requires mirror_plane to be unchanged; the culled side goes back
        // to normal with it.
        R_MirrorFlip();
        glCullFace(GL_FRONT);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(r_frame.saved_world_matrix);
        glColor4f(1, 1, 1, alpha);
        glBindTexture(GL_TEXTURE_2D, (GLuint)s->texinfo->texture->texture_number);
        R_EmitTexturedPolygons(s);
        glColor4f(1, 1, 1, 1);
    }
    r_frame.mirror_chain = nullptr;
    r_frame.mirror_seen = 0;
    r_frame.in_mirror_pass = 0;
    r_frame.mirror_plane = nullptr;
}

// ---------------------------------------------------------------------------------------
// Traces and the scene extras

float R_TraceFraction(const float* start, const float* end)
{
    trace tr;
    // The result is primed as an unobstructed trace, so 1 is returned when there is no world to
    // trace through.
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    for (int i = 0; i < 3; i++)
        tr.end[i] = end[i];
    if (Model* world = cl.world_model)
        SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].first_clipnode, 0, 1, start, end, &tr);
    return tr.fraction;
}

int R_SunVisible(const float* from, const float* sun_point)
{
    if (gl_sun.value == 1) {
        trace tr;
        memset(&tr, 0, sizeof tr);
        tr.fraction = 1;
        for (int i = 0; i < 3; i++)
            tr.end[i] = sun_point[i];
        if (Model* world = cl.world_model)
            SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].first_clipnode, 0, 1, from,
                                  sun_point, &tr);
        // In mode 1 the trace may stop at a surface, and the sun counts as visible if the spot 3
        // units above the stop is sky. Other modes need the whole line to be free.
        const float above[3] = {tr.end[0], tr.end[1], tr.end[2] + 3};
        return CL_PointContents(above) == LEAF_SKY;
    }
    return Chase_TraceLine(from, sun_point, nullptr, nullptr) == 1.0f;
}

void R_DrawSun()
{
    if (client_session.state != 2 || client_session.playing_back || coop.value || deathmatch.value)
        return;
    float point[3];
    // The sun's position is an offset from the eye, so it keeps the same direction wherever the
    // player goes.
    for (int i = 0; i < 3; i++)
        point[i] = r_frame.eye[i] + r_frame.sun_position[i];
    const int visible = R_SunVisible(r_frame.origin, point);
    if (visible) {
        R_AddWhiteFlare(point, 1800, 2, 40);
        R_AddWhiteFlare(point, 400, 2, 80);
        R_AddWhiteFlare(point, 2000, 2, 10);
        if (gl_sun.value == 2)
            R_AddWhiteFlare(point, 100, 2, 90);
    }
    // In mode 2 dbrightness drifts by 0.001 per scene pass, down to about -0.2 while the sun is
    // seen and back towards 0 when it is not, some 200 passes for the full way. R_DrawScreenBlend
    // adds it to brightness, where a lower sum brightens the picture.
    if (gl_sun.value == 2) {
        if (visible && dbrightness.value > -0.2f)
            dbrightness.value -= 0.001f;
        else if (!visible && dbrightness.value < 0)
            dbrightness.value += 0.001f;
    }
}

void R_DrawLaserSight()
{
    float forward[3], right[3], up[3];
    Angle_Vectors(cl.view_angles, forward, right, up);
    float end[3], start[3];
    for (int i = 0; i < 3; i++) {
        // The end lies on the line of sight while the start sits 16 units right and 8 below the
        // eye, so the beam runs in towards the aim point. Nothing is traced: it is always about
        // 4096 units long.
        end[i] = r_frame.origin[i] + forward[i] * 4096;
        start[i] = r_frame.origin[i] + right[i] * 16;
    }
    start[2] -= 8;
    R_AddFlare(end, 80, 2, 155, 250, 100, 100);
    if (mod_lsig.value == 1) {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.7f, 0, 0);
        glBegin(GL_LINES);
        glVertex3fv(start);
        glVertex3fv(end);
        glEnd();
        glColor3f(1, 1, 1);
        glEnable(GL_TEXTURE_2D);
    }
}

void R_FocusLight()
{
    float forward[3], right[3], up[3];
    Angle_Vectors(cl.view_angles, forward, right, up);
    float end[3], stop[3];
    for (int i = 0; i < 3; i++)
        end[i] = r_frame.origin[i] + forward[i] * 4096;
    const float fraction = Chase_TraceLine(r_frame.origin, end, stop, nullptr);
    DynamicLight* light = CL_GetDynamicLight(4000);
    // Pulled 5 units back from the hit point, so the light does not sit in the surface it should
    // light.
    for (int i = 0; i < 3; i++)
        light->origin[i] = stop[i] - forward[i] * 5;
    // The light widens with distance: a hit at a quarter of the 4096 units gives 0.25 x 400 + 100
    // = 200.
    light->radius = fraction * 400 + 100;
    light->die_time = (float)cl.time + 0.1f;
    light->decay = 200;
    // The extra lights along the beam number one fewer than a whole mod_focus: 1 leaves only the
    // spot, 4 adds three with radii 124, 128 and 132.
    for (int i = 1; i < mod_focus.value; i++) {
        light = CL_GetDynamicLight(421621 + i);
        for (int k = 0; k < 3; k++)
            light->origin[k] = r_frame.origin[k] + forward[k] * 32 * i + 32;
        light->radius = 120 + 4.0f * i;
        light->die_time = (float)cl.time + 0.1f;
        light->decay = 100;
    }
}

void R_DrawCloudPlane()
{
    if (!particle_textures.cloud) {
        Con_Message("no cloud tex\n");
        return;
    }
    if (gl_fogenable.value)
        glDisable(GL_FOG);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The plane writes no depth, so things drawn later are not hidden behind it.
    glDepthMask(GL_FALSE);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)particle_textures.cloud);
    const float s = r_cloudscale.value, z = r_cloudz.value;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(-s, -s, z);
    glTexCoord2f(0, 0);
    glVertex3f(s, -s, z);
    glTexCoord2f(1, 0);
    glVertex3f(s, s, z);
    glTexCoord2f(1, 1);
    glVertex3f(-s, s, z);
    glEnd();
    glDepthMask(GL_TRUE);
    if (gl_fogenable.value)
        glEnable(GL_FOG);
}
