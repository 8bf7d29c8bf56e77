// What the temporary-entity and beam tests start from: the model registry with the beam
// models in the game directory, the temporary entities' assets loaded, empty effect tables,
// a seeded random generator, and messages fed to the readers as the parser would.
#pragma once

#include "server/test_world_fixture.h"

#include <vector>

#include "core/sys.h"
#include "kit/messages.h"
#include "kit/sample_models.h"
#include "net/net.h"
#include "particles/particles.h"
#include "render/render.h"
#include "support/console_capture.h"
#include "support/cvar_values.h"

class TempEntityTest : public MapTest {
protected:
    CvarValues cvars;
    std::vector<uint8_t> receive;
    sizebuf saved_receive = {};

    void SetUp() override
    {
        MapTest::SetUp();
        ASSERT_TRUE(kit::WriteSampleBeamModels(base / "vy1"));
        CL_InitTempEntities();
        memset(cl_beams, 0, sizeof cl_beams);
        memset(cl_dlights, 0, sizeof cl_dlights);
        memset(cl_temp_entities, 0, sizeof cl_temp_entities);
        CL_ClearStaticFX();
        cl_temp_entity_count = 0;
        cl_visible_entities.count = 0;
        cl.time = cl.old_time = 1;
        key_dest = 0;
        client_session = {};
        client_session.state = 2;
        Sys_SeedRandom(7);
        cvars.Set(extra_fx, 1);
        cvars.Set(r_staticfx, 1);
        cvars.Set(gl_xrayblast, 0);
        cvars.Set(r_beamadjust, 0);
        cvars.Set(chase_active, 0);
        saved_receive = NetReceiveBuffer;
    }
    void TearDown() override
    {
        NetReceiveBuffer = saved_receive;
        client_session = {};
        MapTest::TearDown();
    }

    // Puts the bytes in the receive buffer and starts reading them.
    void Feed(const kit::Bytes& bytes)
    {
        receive.assign(bytes.begin(), bytes.end());
        receive.resize(receive.size() + 1);  // never an empty block
        NetReceiveBuffer = {0, 0, receive.data(), (int)receive.size(), (int)bytes.size()};
        MSG_StartReading();
    }
    // Reads one svc_temp_entity from the current read position as the parser does.
    void ParseOne()
    {
        ASSERT_EQ(MSG_GetByte(), svc_temp_entity);
        CL_ParseTEnt();
    }
    void Parse(const kit::Bytes& bytes)
    {
        Feed(bytes);
        ParseOne();
    }

    int ActiveEmitters() const
    {
        int n = 0;
        for (const StaticFX& fx : cl_static_fx)
            n += fx.active;
        return n;
    }
    int LiveLights() const
    {
        int n = 0;
        for (const DynamicLight& l : cl_dlights)
            n += l.radius > 0;
        return n;
    }
    // The client frame: time moves on, the beams and emitters run.
    void Frame(double dt = 0.01)
    {
        cl.old_time = cl.time;
        cl.time += dt;
        CL_BuildBeamEntities();
    }
};
