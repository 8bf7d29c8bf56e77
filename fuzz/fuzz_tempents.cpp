// Temporary-entity and damage messages from a server, read as the client's parser hands them
// on, then a few client frames that draw the beams, run the emitters and compute the view
// and its blend. The input's first byte sets the effects (bits 0-1 extra_fx, bits 2-3
// gl_xrayblast, bit 4 r_beamadjust, bits 5-6 chase_active); the rest is the message stream:
// svc_temp_entity and svc_damage messages, any other byte ending it.
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "kit/sample_models.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"

namespace {

uint8_t receive_storage[NET_MAX_MESSAGE];
constexpr int kFrames = 8;

void Frame()
{
    cl.old_time = cl.time;
    cl.time += 0.05;
    host_frame_interval = 0.05;
    cl_visible_entities.count = 0;
    CL_BuildBeamEntities();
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
        fuzz::SetUp("writing the beam models", [] {
            const kit::Bytes beam = kit::SampleBeamModel();
            for (const char* name : kit::kSampleBeamModelNames)
                fuzz::WriteGameFile(name, beam.data(), beam.size());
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

    fuzz::Guarded([&] {
        CL_InitTempEntities();
        MSG_StartReading();
        int messages = 0;
        while (msg_read_pos < NetReceiveBuffer.cursize) {
            const int number = MSG_GetByte();
            if (number == svc_temp_entity) {
                CL_ParseTEnt();
                if (!msg_bad_read && messages == 0)
                    fuzz::Reached("CL_ParseTEnt");
            }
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
    return 0;
}
