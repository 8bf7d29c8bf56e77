// Temporary-entity and damage messages from a server, read as the client's parser hands them
// on, then a few client frames that draw the beams, run the emitters and compute the view
// and its blend. The input's first byte sets the effects (bits 0-1 extra_fx, bits 2-3
// gl_xrayblast, bit 4 r_beamadjust, bits 5-6 chase_active); the rest is the message stream:
// svc_temp_entity and svc_damage messages, any other byte ending it. The client has a small
// world (a hall with a pool of water) and both particle pools, so that the effects reach
// the spawners.
//
// An input reaches the reader when its messages leave particles in the pools: the parser
// handed them to the spawners.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "kit/bsp.h"
#include "kit/sample_models.h"
#include "models/model.h"
#include "particles/particles.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"

namespace {

uint8_t receive_storage[NET_MAX_MESSAGE];
constexpr int kFrames = 8;
constexpr char kWorld[] = "maps/fx.bsp";

// The world the effects fall in: a hall around the origin with a pool in one corner.
kit::Bytes World()
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {512, 512, 512});
    map.Box({0, 0, 0}, {256, 256, 128}, kit::Contents::Water);
    return map.Build();
}

// The world loaded and both pools built on this input's hunk.
void StartClientWorld()
{
    Model* world = Mod_FindSlot(kWorld);
    world->needs_load = 1;
    cl.world_model = Mod_LoadModel(world, 1);
    R_BuildGlowPool(256);
    R_BuildParticlePool(2048);
}

int ParticlesLeft()
{
    int n = 0;
    for (const Particle* p = active_particles; p; p = p->next)
        n++;
    for (const GlowParticle* list : glow_lists)
        for (const GlowParticle* g = list; g; g = g->next)
            n++;
    return n;
}

// The pools lived on the input's hunk.
void DropPools()
{
    particle_pool = nullptr, particle_pool_count = 0, free_particles = active_particles = nullptr;
    glow_pool = nullptr, glow_pool_count = 0, glow_free = glow_trails = nullptr;
    for (GlowParticle*& list : glow_lists)
        list = nullptr;
    cl.world_model = nullptr;
}

void Frame()
{
    cl.old_time = cl.time;
    cl.time += 0.05;
    host_frame_interval = 0.05;
    cl.frame_time = 0.05;
    cl_visible_entities.count = 0;
    CL_BuildBeamEntities();
    R_MoveParticles();
    R_MoveGlowParticles();
    V_ComputeView();
    V_UpdateBlend();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    if (size < 1 || size > sizeof receive_storage)
        return 0;
    const uint8_t mode = data[0];
    static bool models_written = false;
    if (!models_written) {
        fuzz::SetUp("writing the beam models and the world", [] {
            const kit::Bytes beam = kit::SampleBeamModel();
            for (const char* name : kit::kSampleBeamModelNames)
                fuzz::WriteGameFile(name, beam.data(), beam.size());
            const kit::Bytes world = World();
            fuzz::WriteGameFile(kWorld, world.data(), world.size());
        });
        models_written = true;
    }

    memcpy(receive_storage, data + 1, size - 1);
    NetReceiveBuffer = {0, 0, receive_storage, (int)sizeof receive_storage, (int)size - 1};
    cl = ClientState{};
    cl.time = cl.old_time = 1;
    cl.view_entity = 1;
    cl.stats[STAT_HEALTH] = 100;
    memset(cl_beams, 0, sizeof cl_beams);
    memset(cl_dlights, 0, sizeof cl_dlights);
    CL_ClearStaticFX();
    Chase_ClearCameraPoints();
    cl_temp_entity_count = 0;
    client_session = {};
    client_session.state = 2;
    extra_fx.value = (float)(mode & 3);
    gl_xrayblast.value = (float)((mode >> 2) & 3);
    r_beamadjust.value = (float)((mode >> 4) & 1);
    chase_active.value = (float)((mode >> 5) & 3);
    r_staticfx.value = 1;
    Sys_SeedRandom(size);

    key_dest = 0;
    fuzz::Guarded([&] {
        StartClientWorld();
        CL_InitTempEntities();
        MSG_StartReading();
        int messages = 0;
        while (msg_read_pos < NetReceiveBuffer.cursize) {
            const int number = MSG_GetByte();
            if (number == svc_temp_entity)
                CL_ParseTEnt();
            else if (number == svc_damage)
                V_ReadDamage();
            else
                break;
            if (msg_bad_read)
                break;
            if (++messages % 16 == 0)
                Frame();
        }
        for (int i = 0; i < kFrames; i++)
            Frame();
    });
    if (ParticlesLeft() > 0)
        fuzz::Reached("CL_ParseTEnt");
    DropPools();
    return 0;
}
