// Temporary entities: the one-shot events the server announces (impacts, explosions, beams,
// weather in a box, custom bursts). Each type's payload is read whole, then its particles,
// lights, sounds, flares and emitters are made, and the client effects program gets the same
// vectors when it is in use. Also the per-frame temporary entity records beams are drawn with.
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "server/vm/progs.h"
#include "sound/sound.h"

TempEntitySounds cl_tent_sounds = {};
sfx_t* cl_impact_sounds[4] = {};  // tink1, ric1, ric2, ric3
Model* cl_bolt_models[3] = {};

void CL_InitTempEntities()
{
    cl_tent_sounds.wizard_hit = S_PrepareSound("wizard/hit.wav");
    cl_tent_sounds.knight_hit = S_PrepareSound("hknight/hit.wav");
    cl_impact_sounds[0] = S_PrepareSound("weapons/tink1.wav");
    cl_impact_sounds[1] = S_PrepareSound("weapons/ric1.wav");
    cl_impact_sounds[2] = S_PrepareSound("weapons/ric2.wav");
    cl_impact_sounds[3] = S_PrepareSound("weapons/ric3.wav");
    cl_tent_sounds.explosion = S_PrepareSound("weapons/r_exp3.wav");
    cl_tent_sounds.lightning_hit = S_PrepareSound("weapons/lhit.wav");
    cl_tent_sounds.lightning_start = S_PrepareSound("weapons/lstart.wav");
    cl_tent_sounds.thunder = S_PrepareSound("ambience/thunder1.wav");
    cl_tent_sounds.land = S_PrepareSound("demon/dland2.wav");
    cl_tent_sounds.boss_out = S_PrepareSound("boss1/out1.wav");
    cl_tent_sounds.footsteps[0] = S_PrepareSound("autofoot.wav");
    cl_tent_sounds.footsteps[1] = S_PrepareSound("autofot2.wav");
    cl_tent_sounds.heart_beat = S_PrepareSound("beat1.wav");
    static const char* const bolts[3] = {"progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl"};
    for (int i = 0; i < 3; i++)
        cl_bolt_models[i] = Mod_GetModel(bolts[i], 1);
    static const char* const sparks[4] = {"spark1.wav", "spark2.wav", "spark3.wav", "spark4.wav"};
    for (int i = 0; i < 4; i++)
        cl_tent_sounds.sparks[i] = S_PrepareSound(sparks[i]);
}

ClientEntity* CL_AllocTempEntity()
{
    if (cl_visible_entities.count >= CL_MAX_VISIBLE_ENTITIES || cl_temp_entity_count >= CL_MAX_TEMP_ENTITIES)
        return nullptr;
    ClientEntity* e = &cl_temp_entities[cl_temp_entity_count++];
    memset(e, 0, sizeof *e);
    cl_visible_entities.entities[cl_visible_entities.count++] = e;
    e->colormap = host_colour_map;
    return e;
}

void CL_ReadPoint(float* point)
{
    for (int i = 0; i < 3; i++)
        point[i] = MSG_GetCoord();
}

void CL_ClampPaletteRange(int* first, int* length)
{
    // The sparks take entries first + (n mod length): a length of 0 would divide by zero and
    // a range past entry 255 would read beyond the palette.
    if (*first < 0)
        *first = 0;
    if (*first > 255)
        *first = 255;
    if (*length > 256 - *first)
        *length = 256 - *first;
    if (*length < 1)
        *length = 1;
}

namespace {

const float kZero[3] = {0, 0, 0};

// One event sound at the position (entity -1, channel 0, full volume, normal attenuation).
void EventSound(sfx_t* sfx, const float* at)
{
    if (sfx)
        S_PlaySoundAt(-1, 0, sfx, at, 1, 1);
}

void RicochetSound(const float* at)
{
    if (Sys_Random() % 5) {
        EventSound(cl_impact_sounds[0], at);
        return;
    }
    const int pick = Sys_Random() & 3;
    EventSound(cl_impact_sounds[pick == 1 ? 1 : pick == 2 ? 2 : 3], at);
}

// A chance of the given percent, with a fresh random value each.
bool Percent(float threshold)
{
    return CL_RandomUpTo(100) < threshold;
}

// The spark emitter an impact leaves with extra_fx.
void ImpactEmitter(const float* at, int kind)
{
    CL_AddStaticFX(at, at, kind, 3, 43, 1, 2);
}

// The client effects program takes part while it is loaded and cl_fxprog is set.
bool FxProgramInUse()
{
    return progset_fx.file_image && cl_fxprog.value;
}

}  // namespace

void CL_ParseTEnt()
{
    // The three vectors of one message: the effects program's parameters 0 .. 2 while it is
    // in use (its handler finds them there), else local.
    Progset* const previous = pr_current;
    const bool fx = FxProgramInUse();
    float local[3][3] = {};
    float *v1 = local[0], *v2 = local[1], *v3 = local[2];
    if (fx) {
        PR_SelectProgset(&progset_fx);
        v1 = pr_engine_globals->param[0];
        v2 = pr_engine_globals->param[1];
        v3 = pr_engine_globals->param[2];
    }
    const bool extra = extra_fx.value != 0;
    const char* handler = nullptr;  // the effects program's function for this type
    // One message's effects take at most their share of the particle pool.
    const ParticleMessageShare share;

    const int type = MSG_GetByte();
    switch (type) {
    case 0:  // spike
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        if (extra) {
            CL_ImpactLight(v1);
            ImpactEmitter(v1, 10);
        }
        R_GlowBurst(v1, 3, 100, 1, 0);
        CL_ImpactDirection(v1, v2);
        R_SpikeParticles(v1, v2);
        if (Percent(10))
            R_FocusSparks(v1);
        if (Percent(4))
            R_SmokingDebris(v1);
        RicochetSound(v1);
        handler = "Te_Spike";
        break;
    case 1:  // super spike
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        CL_ImpactDirection(v1, v2);
        R_SpikeParticles(v1, v2);
        R_FocusSparks(v1);
        if (extra)
            ImpactEmitter(v1, 10);
        R_GlowBurst(v1, 32, 100, 1, 0);
        if (extra)
            CL_ImpactLight(v1);
        if (Percent(5))
            R_FocusImplodeLarge(v1);
        RicochetSound(v1);
        handler = "Te_SuperSpike";
        break;
    case 2:  // gunshot
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        if (extra)
            CL_ImpactLight(v1);
        CL_ImpactDirection(v1, v2);
        R_GunShotParticles(v1, v2);
        for (int i = 0; i < 3; i++)
            R_ImpactChip(v1);
        if (Percent(5))
            R_GlowBurst(v1, 4, 100, 1, 0);
        if (Percent(4))
            R_FocusSparks(v1);
        handler = "Te_GunShot";
        break;
    case 3:  // explosion
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_GlowExplosion(v1);
        R_ExplosionSmall2Particles(v1);
        R_GlowWhiteBurst(v1);
        if (extra_fx.value > 1) {
            cl.punch_angle[0] += 1;
            ColourShift& bonus = cl.colour_shifts[CSHIFT_BONUS];
            bonus.red = 215;
            bonus.green = 126;
            bonus.blue = 112;
            // A percent stays within its byte range however many explosions come at once.
            bonus.percent = bonus.percent + 10 > 255 ? 255 : bonus.percent + 10;
        }
        if (extra)
            ImpactEmitter(v1, 10);
        CL_PlaceLight(0, v1, 500, 0.5f, 200);
        EventSound(cl_tent_sounds.explosion, v1);
        R_ExplosionParticles(v1);
        R_AddWhiteFlare(v1, 300, 0, 320);
        handler = "Te_Explosion";
        break;
    case 4: {  // tar explosion
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_TarExplosionParticles(v1);
        DynamicLight* light = CL_PlaceLight(0, v1, 300, 0.5f, 300);
        light->colour[1] = 0;
        EventSound(cl_tent_sounds.explosion, v1);
        handler = "Te_TarExplosion";
        break;
    }
    case 5:
    case 6:
    case 9:  // lightning bolts
        CL_ReadBeam(cl_bolt_models[type == 5 ? 0 : type == 6 ? 1 : 2]);
        break;
    case 7:  // wizard spike
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_ColourParticleEffect(v1, kZero, 20, 30);
        EventSound(cl_tent_sounds.wizard_hit, v1);
        if (extra)
            CL_ImpactLight(v1);
        handler = "Te_WizSpike";
        break;
    case 8:  // knight spike
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_ColourParticleEffect(v1, kZero, 226, 20);
        EventSound(cl_tent_sounds.knight_hit, v1);
        if (extra)
            CL_ImpactLight(v1);
        handler = "Te_KnightWizSpike";
        break;
    case 10:  // lava splash
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_LavaSplashParticles(v1);
        if (extra) {
            CL_AddLavaFirePair(v1);
            EventSound(cl_tent_sounds.boss_out, v1);
        }
        handler = "Te_LavaSplash";
        break;
    case 11:  // teleport
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        R_TeleportParticles(v1);
        R_AddWhiteFlare(v1, 2000, 0, 100);
        if (extra) {
            CL_ImpactLight(v1);
            ImpactEmitter(v1, 11);
        }
        R_GlowWhiteBurst(v1);
        handler = "Te_Teleport";
        break;
    case 12: {  // palette explosion
        CL_ReadPoint(v1);
        int first = MSG_GetByte();
        int length = MSG_GetByte();
        if (msg_bad_read)
            break;
        CL_ClampPaletteRange(&first, &length);
        R_Explosion2Particles(v1, first, length);
        CL_PlaceLight(0, v1, 300, 0.5f, 300);
        EventSound(cl_tent_sounds.explosion, v1);
        handler = "Te_Explosion2";
        break;
    }
    case 13:
        CL_ReadBeam(Mod_GetModel(TEMP_ENTITY_BEAM_MODEL, 1));
        break;
    case 14:  // snow and rain in a box
    case 15: {
        CL_ReadPoint(v1);
        CL_ReadPoint(v2);
        const int count = MSG_GetShort();
        if (msg_bad_read)
            break;
        if (type == 14) {
            R_SnowParticles(v1, v2, count);
            handler = "Te_Snow";
        } else {
            R_RainParticles(v1, v2, count);
            handler = "Te_Rain";
        }
        break;
    }
    case 16:  // plasma
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        EventSound(cl_tent_sounds.wizard_hit, v1);
        if (extra)
            CL_ImpactLight(v1);
        handler = "Te_Plasma";
        break;
    case 17: {  // rail trail: start, end, angles
        CL_ReadPoint(v1);
        CL_ReadPoint(v2);
        CL_ReadPoint(v3);
        if (msg_bad_read)
            break;
        // The spiral walks its start and turns its angles: copies, so that the effects
        // program sees the message's vectors.
        float start[3], angles[3];
        memcpy(start, v1, sizeof start);
        memcpy(angles, v3, sizeof angles);
        R_RailTrailParticles(start, v2, angles);
        handler = "Te_RailTrail";
        break;
    }
    case 18: {  // custom effect: position, colour, velocity and six bytes
        CL_ReadPoint(v1);
        CL_ReadPoint(v2);
        CL_ReadPoint(v3);
        int bytes[6];
        for (int& b : bytes)
            b = MSG_GetByte();
        if (msg_bad_read)
            break;
        R_CustomFXParticles(v1, v2, v3, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
        handler = "Te_CustomFX";
        break;
    }
    case 19:
    case 20:
    case 21:
    case 22: {  // the small explosions
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        struct Small {
            void (*spawner)(const float*);
            float radius, life, decay;
            const char* handler;
        };
        static const Small smalls[4] = {
            {R_ExplosionSmallParticles, 20, 0.1f, 100, "Te_ExplosionSmall"},
            {R_ExplosionSmall2Particles, 80, 0.1f, 200, "Te_ExplosionSmall2"},
            {R_ExplosionSmall3Particles, 280, 0.3f, 200, "Te_ExplosionSmall3"},
            {R_AlienExplosionParticles, 80, 0.1f, 200, "Te_AlienExplosion"},
        };
        const Small& s = smalls[type - 19];
        s.spawner(v1);
        CL_PlaceLight(0, v1, s.radius, s.life, s.decay);
        EventSound(cl_tent_sounds.explosion, v1);
        handler = s.handler;
        break;
    }
    case 46: {  // flame ribbon: position, start, end
        CL_ReadPoint(v1);
        CL_ReadPoint(v2);
        CL_ReadPoint(v3);
        if (msg_bad_read)
            break;
        // The ribbon runs from the start to the end, turning about that line: its angles
        // are the line's own.
        float start[3], line[3], angles[3];
        for (int i = 0; i < 3; i++) {
            start[i] = v2[i];
            line[i] = v3[i] - v2[i];
        }
        VectorToAngles(line, angles);
        R_TrailsParticles(start, v3, angles);
        handler = "Te_Trails";
        break;
    }
    case 47:
        CL_ReadBeam(Mod_GetModel(TEMP_ENTITY_STAR_MODEL, 1));
        break;
    case 48:
        CL_ReadModelBeam();
        break;
    case 49:
        CL_ReadStaticFX();
        break;
    case 50:
    case 51:
        CL_ReadPoint(v1);
        if (msg_bad_read)
            break;
        if (type == 50) {
            R_ImplosionFXParticles(v1);
            handler = "Te_ImplosionFX";
        } else {
            R_StaticFogParticles(v1);
            handler = "Te_StaticFog";
        }
        break;
    case 52: {  // particle blast: position, velocity, colour, count, spread
        CL_ReadPoint(v1);
        CL_ReadPoint(v2);
        CL_ReadPoint(v3);
        const int count = MSG_GetByte();
        const int spread = MSG_GetByte();
        if (msg_bad_read)
            break;
        R_ParticleBlastParticles(v1, v2, count, v3, spread);
        handler = "Te_ParticleBlast";
        break;
    }
    default:
        // A type of the effects program reads its own payload; without its handler the rest
        // of the message cannot be read, so the message is broken (the parser reports a
        // message that ended before the type).
        if (msg_bad_read)
            break;
        if (fx && PR_CallProgsetFunction("Te_NetworkMessage", &progset_fx))
            break;
        if (fx && previous == &progset_progs)
            PR_SelectProgset(&progset_progs);
        Host_Error("CL_ParseTEnt: bad type");
    }

    if (fx && handler && !msg_bad_read)
        PR_CallProgsetFunction(handler, &progset_fx);
    if (fx && previous == &progset_progs)
        PR_SelectProgset(&progset_progs);
}
