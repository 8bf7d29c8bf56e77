// Beams and static effect emitters: the two client effects that outlive their message. A
// beam is a segment the server re-sends while it lasts, drawn every frame as a chain of
// temporary entities with sparks and crackling arcs; an emitter is a point that produces
// particles every frame until its lifetime mode ends it. Also the small effect operations
// others call: the spark burst, the lightning arcs, the impact light and direction, and a
// debug line.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

StaticFX cl_static_fx[CL_MAX_STATIC_FX];

namespace {

const float kZero[3] = {0, 0, 0};

// Particles from the client's own effects stop while the keys are elsewhere or the game is
// paused.
bool EffectsRun()
{
    return !cl.paused && key_dest == 0;
}

void StoreBeam(int owner, Model* model, int flags, const float* start, const float* end)
{
    Beam* slot = nullptr;
    for (Beam& b : cl_beams) {
        if (b.entity == owner) {
            slot = &b;
            break;
        }
    }
    if (!slot) {
        for (Beam& b : cl_beams) {
            if (!b.model || b.end_time < cl.time) {
                slot = &b;
                slot->entity = owner;
                break;
            }
        }
    }
    if (!slot) {
        Con_Message("beam list overflow!\n");
        return;
    }
    slot->model = model;
    slot->end_time = (float)(cl.time + 0.2);
    slot->flags = flags;
    for (int i = 0; i < 3; i++) {
        slot->start[i] = start[i];
        slot->end[i] = end[i];
    }
}

// Arcs along a segment: random steps of 2 .. 160 units, an arc back to the previous arc's
// point at one step in ten, and a last one to where the walk ended.
void ArcWalk(const float* start, const float* end, bool only_while_effects_run)
{
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = end[i] - start[i];
    float length = Vec_Length(d);
    Vec_Normalize(d);
    float at[3], previous[3];
    for (int i = 0; i < 3; i++)
        at[i] = previous[i] = start[i];
    const bool allowed = !only_while_effects_run || EffectsRun();
    while (length > 0) {
        const int step = 2 + Sys_Random() % 159;
        for (int i = 0; i < 3; i++)
            at[i] += d[i] * (float)step;
        length -= (float)step;
        if (allowed && Sys_Random() % 10 == 0) {
            R_ZingArc(at, previous);
            for (int i = 0; i < 3; i++)
                previous[i] = at[i];
        }
    }
    if (allowed)
        R_ZingArc(previous, at);
}

// Pitch and yaw of a direction in whole degrees, each in [0, 360).
void BeamAngles(const float* d, float* pitch, float* yaw)
{
    if (d[0] == 0 && d[1] == 0) {
        *yaw = 0;
        *pitch = d[2] > 0 ? 90 : 270;
        return;
    }
    float y = std::trunc((float)(std::atan2(d[1], d[0]) * 180 / M_PI));
    if (y < 0)
        y += 360;
    const float forward = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    float p = std::trunc((float)(std::atan2(d[2], forward) * 180 / M_PI));
    if (p < 0)
        p += 360;
    *yaw = y;
    *pitch = p;
}

// The step of one live beam; false when the temporary entities ran out (the frame's beam
// step ends).
bool BuildBeam(int index, Beam* b)
{
    if (r_beamadjust.value && !chase_active.value && b->entity == cl.view_entity &&
        cl.view_entity >= 0 && cl.view_entity < CL_MAX_EDICTS) {
        const float* view = cl_entities[cl.view_entity].origin;
        float shift[3];
        for (int i = 0; i < 3; i++)
            shift[i] = view[i] - b->start[i];
        if (r_beamadjust.value == 1)
            shift[2] = 0;
        for (int i = 0; i < 3; i++) {
            b->start[i] += shift[i];
            b->end[i] += shift[i];
        }
    }

    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = b->end[i] - b->start[i];
    const float length = Vec_Length(d);
    float unit[3] = {d[0], d[1], d[2]};
    Vec_Normalize(unit);
    // The beam creeps along while it lasts.
    const float creep = (float)(1 + Sys_Random() % 8);
    for (int i = 0; i < 3; i++)
        b->start[i] += unit[i] * creep;

    if (EffectsRun()) {
        const float frame = (float)(cl.time - cl.old_time);
        R_SparkShower(b->end, kZero);
        if (extra_fx.value && CL_RandomUpTo(100) * frame > 55)
            R_GlowPaleBurst(b->end);
        if (gl_xrayblast.value) {
            R_FocusSparkFlash(b->end);
            R_ZingSparkles(b->end);
            DynamicLight* light = CL_PlaceLight(9000 + index, b->end, 300, 0.5f, 200);
            light->colour[0] = 0.1f;
            light->colour[1] = 0.5f;
            light->colour[2] = 1;
            if (gl_xrayblast.value > 1) {
                const bool every_frame = client_session.state != 2 || client_session.playing_back;
                if (every_frame || CL_RandomUpTo(100) * frame > 98)
                    CL_AddStaticFX(b->end, b->end, 9, 3, 43, 1, 2);
            }
        }
    }

    float pitch, yaw;
    BeamAngles(d, &pitch, &yaw);

    if (Sys_Random() & 1) {
        float at[3] = {b->start[0], b->start[1], b->start[2]};
        float left = length;
        while (left > 0) {
            ClientEntity* e = CL_AllocTempEntity();
            if (!e)
                return false;
            for (int i = 0; i < 3; i++)
                e->origin[i] = at[i];
            e->model = b->model;
            e->angles[0] = pitch;
            e->angles[1] = yaw;
            e->angles[2] = (b->flags & 0x4) ? 0 : (float)(Sys_Random() % 360);
            const float advance = (b->flags & 0x1) ? (float)(13 + Sys_Random() % 8) : 30;
            for (int i = 0; i < 3; i++)
                at[i] += unit[i] * advance;
            left -= (b->flags & 0x2) ? 20 : 30;
        }
    }

    float end[3];
    for (int i = 0; i < 3; i++)
        end[i] = b->start[i] + d[i];
    ArcWalk(b->start, end, true);
    return true;
}

// Stores an emitter; the parameter is kept as given.
void StoreStaticFX(const float* origin, int kind, int lifetime_mode, int duration, float parameter)
{
    for (StaticFX& fx : cl_static_fx) {
        if (fx.active)
            continue;
        memset(&fx, 0, sizeof fx);
        fx.kind = kind;
        fx.lifetime_mode = lifetime_mode;
        for (int i = 0; i < 3; i++)
            fx.origin[i] = origin[i];
        fx.parameter = parameter;
        fx.end_time = (float)(cl.time + duration);
        fx.active = 1;
        return;
    }
    Con_Message("OVERFLOW: PRJ flood\n");
}

// Kind 11: arcs from the origin to random points within R of it, R a whole number 10 ..
// 100 x parameter (10 when the parameter is below 0.1 and the range is empty).
void RunArcEmitter(const StaticFX& fx, float frame)
{
    float top = fx.parameter * 100;
    if (!(top >= 10))
        top = 10;
    if (top > 100000)
        top = 100000;
    const int range = (int)top - 10 + 1;
    for (int n = 0; n < 3 * frame; n++) {
        const float reach = (float)(10 + Sys_Random() % range);
        float point[3];
        for (int i = 0; i < 3; i++)
            point[i] = fx.origin[i] + (CL_RandomUpTo(1) * 2 - 1) * reach;
        R_ZingArc(fx.origin, point);
        if (Sys_Random() % 100 < 2)
            CL_LightningSparks(fx.origin, point);
    }
}

void RunEmitterKind(StaticFX& fx, float frame)
{
    switch (fx.kind) {
    case 1:
        R_FireEmitter(fx.origin, fx.parameter);
        break;
    case 2:
        R_FlameEmitter(fx.origin, fx.parameter);
        break;
    case 4:
        R_RingEmitter(fx.origin, fx.parameter);
        break;
    case 5:
        R_RingEmitterSized(fx.origin, fx.parameter);
        break;
    case 7:
        R_SmokeColumnEmitter(fx.origin, fx.parameter);
        break;
    case 8:
        if (Sys_Random() & 1)
            R_SmokeSparkExplosion(fx.origin);
        break;
    case 9:
        if ((109 * CL_RandomUpTo(1) + 1) * frame > 90)
            R_ZingSparkles(fx.origin);
        if ((999 * CL_RandomUpTo(1) + 1) * frame > 990)
            R_FocusSparks(fx.origin);
        if (1000 * CL_RandomUpTo(1) * frame > 998)
            R_GlowLightBlueBurst(fx.origin);
        break;
    case 10:
        if ((999 * CL_RandomUpTo(1) + 1) * frame > 980)
            R_GunShotParticles(fx.origin, kZero);
        break;
    case 11:
        RunArcEmitter(fx, frame);
        break;
    default:
        break;
    }
}

// The emitter's lifetime rule after it ran this frame; false when it ends.
bool AgeEmitter(StaticFX& fx)
{
    const float left = (float)std::fabs(cl.time - fx.end_time) + 0.001f;
    switch (fx.lifetime_mode) {
    case 2:
        return !(cl.time > fx.end_time);
    case 3:
        fx.parameter -= fx.parameter / left;
        return !(fx.parameter < 0.1f);
    case 4:
        fx.parameter -= 0.1f;
        return !(fx.parameter < 0.1f);
    case 5:
        return false;
    case 6:
        fx.parameter -= 0.1f * fx.parameter / left;
        return !(fx.parameter < 0.1f);
    default:
        return true;
    }
}

}  // namespace

float CL_FrameSeconds()
{
    const double d = cl.time - cl.old_time;
    if (!(d > 0))
        return 0;
    return d > 0.1 ? 0.1f : (float)d;
}

float CL_RandomUpTo(float n)
{
    return (float)(Sys_Random() & SYS_RANDOM_MAX) * n / (float)SYS_RANDOM_MAX;
}

// ---------------------------------------------------------------------------------------
// Beams

void CL_ReadBeam(Model* model)
{
    const int owner = MSG_GetShort();
    float start[3], end[3];
    CL_ReadPoint(start);
    CL_ReadPoint(end);
    if (msg_bad_read)
        return;
    StoreBeam(owner, model, 0, start, end);
}

void CL_ReadModelBeam()
{
    const int owner = MSG_GetShort();
    float start[3], end[3];
    CL_ReadPoint(start);
    CL_ReadPoint(end);
    const int flags = MSG_GetByte();
    const char* name = MSG_GetString();
    if (msg_bad_read)
        return;
    // A model the server names but this client lacks draws no beam; it does not end the
    // program.
    Model* model = Mod_GetModel(name, 0);
    if (!model) {
        Con_DevMessage("CL_ReadModelBeam: no model %s\n", name);
        return;
    }
    StoreBeam(owner, model, flags, start, end);
}

void CL_BuildBeamEntities()
{
    cl_temp_entity_count = 0;
    for (int i = 0; i < CL_MAX_BEAMS; i++) {
        Beam* b = &cl_beams[i];
        if (!b->model || b->end_time < cl.time)
            continue;
        if (!BuildBeam(i, b))
            return;
    }
    CL_RunStaticFX();
}

// ---------------------------------------------------------------------------------------
// Static effect emitters

void CL_AddStaticFX(const float* origin, const float*, int kind, int lifetime_mode, int duration, int parameter,
                    int)
{
    StoreStaticFX(origin, kind, lifetime_mode, duration, (float)parameter);
}

void CL_ReadStaticFX()
{
    const int version = MSG_GetByte();
    if (msg_bad_read)
        return;
    if (version != TEMP_ENTITY_EMITTER_VERSION)
        Host_Error("StaticFX proto unsuported version %d \n", version);
    float start[3], end[3];
    CL_ReadPoint(start);
    CL_ReadPoint(end);
    const int kind = MSG_GetByte();
    const int mode = MSG_GetByte();
    const int duration = MSG_GetByte();
    const int parameter = MSG_GetByte();
    MSG_GetByte();  // the extra byte is not kept
    if (msg_bad_read)
        return;
    StoreStaticFX(start, kind, mode, duration, parameter * 0.01f);
}

void CL_ClearStaticFX()
{
    memset(cl_static_fx, 0, sizeof cl_static_fx);
}

void CL_RunStaticFX()
{
    if (!r_staticfx.value || !EffectsRun())
        return;
    // The frame's own seconds: a time that jumped (a snap to the server's time) cannot make
    // one frame's emitters fire without end.
    const float frame = CL_FrameSeconds();
    for (StaticFX& fx : cl_static_fx) {
        if (!fx.active)
            continue;
        RunEmitterKind(fx, frame);
        if (!AgeEmitter(fx))
            fx.active = 0;
    }
}

void CL_AddFireEmitterPair(const float* point)
{
    CL_AddStaticFX(point, point, 1, 1, 43, 1, 2);
    CL_AddStaticFX(point, point, 1, 2, 43, 1, 2);
}

void CL_AddLavaFirePair(const float* point)
{
    CL_AddStaticFX(point, point, 1, 6, 43, 1, 2);
    CL_AddStaticFX(point, point, 1, 6, 43, 1, 2);
}

// ---------------------------------------------------------------------------------------
// Small effects

void CL_SparkBurst(const float* point)
{
    sfx_t* sound = cl_tent_sounds.sparks[Sys_Random() & 3];
    if (sound)
        S_PlaySoundAt(-1, 0, sound, point, 1, 1);
    R_GlowBurst(point, 32, 100, 5, 0);
}

void CL_LightningSparks(const float* start, const float* end)
{
    ArcWalk(start, end, false);
}

DynamicLight* CL_PlaceLight(int key, const float* point, float radius, float life, float decay)
{
    DynamicLight* light = CL_GetDynamicLight(key);
    for (int i = 0; i < 3; i++)
        light->origin[i] = point[i];
    light->radius = radius;
    light->die_time = (float)(cl.time + life);
    light->decay = decay;
    return light;
}

void CL_ImpactLight(const float* point)
{
    CL_PlaceLight(0, point, 32, 0.5f, 10);
}

void CL_ImpactDirection(const float* point, float* direction)
{
    for (int i = 0; i < 3; i++)
        direction[i] = 0;
    if (client_session.playing_back)
        return;
    const float distance = (float)(5 + Sys_Random() % 21);
    const float jitter = (float)(Sys_Random() % 41 - 20);
    // Each solid probe pushes the direction away from its side.
    struct Probe {
        int axis;
        float side;
    };
    static const Probe probes[6] = {{2, -1}, {2, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}};
    for (const Probe& p : probes) {
        float at[3] = {point[0], point[1], point[2]};
        at[p.axis] += p.side * distance;
        if (CL_PointContents(at) != -2)
            continue;
        // The vertical probes add the jitter on their own side, the horizontal ones on the
        // other side.
        const float push = p.axis == 2 ? jitter : -jitter;
        direction[p.axis] += p.side * push;
    }
}

void CL_DrawDebugLine(const float* from, const float* to, float red, float green, float blue)
{
    glDisable(GL_TEXTURE_2D);
    glColor3f(red, green, blue);
    glBegin(GL_LINES);
    glVertex3fv(from);
    glVertex3fv(to);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}
