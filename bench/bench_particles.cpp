// One frame of a full default particle pool (40,960 records) in a 640 x 480 window: the
// engine's simulation and drawing of the pool, against a plain OpenGL loop of this
// benchmark's own that draws the same quads (the same texture, colours, blending runs and
// corners) in the same run, frames taken in turns.
// Needs a display (run it under xvfb-run); without one both report an error and do nothing.
//
// The engine starts once for the whole process, so this benchmark runs on its own:
//     xvfb-run -a -s "-screen 0 1024x768x24" kovra_bench --benchmark_filter=ParticlePool
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "kit/bsp.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "kit/sample_models.h"
#include "kit/wad.h"
#include "models/model.h"
#include "particles/particles.h"
#include "render/render.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct ParticleFrame {
    kit::TempBaseDir temp;
    std::vector<std::string> args = {"", "-window", "-width", std::to_string(kWidth), "-height",
                                     std::to_string(kHeight)};
    std::vector<const char*> argv;
    void* heap = nullptr;
    bool ready = false;
    float projection[16], modelview[16];

    ParticleFrame()
    {
        if (!getenv("DISPLAY"))
            return;
        const std::string base = temp.path;
        kit::Bytes font(128 * 128, 15);
        std::vector<kit::WadLump> lumps = {{"conchars", kit::kWadMiptex, font}};
        for (const char* name : {"disc", "backtile", "ram", "net", "turtle"})
            lumps.push_back({name, kit::kWadPicture, kit::PictureLump(4, 4, kit::Bytes(16, 3))});
        kit::WriteFile(base + "/vy1/gfx.wad", kit::BuildWad("WAD2", lumps));
        kit::WriteFile(base + "/vy1/kovra.rc", std::string());
        kit::WriteSampleBeamModels(base + "/vy1");
        kit::MapBuilder map(29);
        map.Room({-2048, -2048, 0}, {2048, 2048, 2048});
        kit::WriteFile(base + "/vy1/maps/hall.bsp", map.Build());
        mkdir((base + "/corvalen").c_str(), 0777);

        for (const std::string& a : args)
            argv.push_back(a.c_str());
        COM_InitArgs((int)argv.size(), argv.data());
        const int heap_size = 64 << 20;
        heap = malloc(heap_size);
        HostParams params = {temp.path.c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
        Host_Init(&params);
        if (!gl_state_ready || particle_pool_count != PARTICLE_POOL_DEFAULT)
            return;

        CL_ResetState();
        Model* world = Mod_GetModel("maps/hall.bsp", 1);
        cl.world_model = world;
        cl.model_precache[1] = world;
        R_PrepareNewMap();
        key_dest = 0;
        cl.time = cl.old_time = 1;
        Fill();
        SetView();
        ready = true;
    }

    // Every record of the pool in front of the eye, drifting slowly: runs of 64 of one
    // blending, sizes 2 to 4, within the limiter's distances.
    static void Fill()
    {
        Sys_SeedRandom(5);
        auto unit = [] { return (float)Sys_Random() / (float)SYS_RANDOM_MAX; };
        for (int i = 0; Particle* p = R_AllocParticle(); i++) {
            p->origin[0] = -1800 + 200 + 700 * unit();
            p->origin[1] = (unit() - 0.5f) * 800;
            p->origin[2] = 1000 + (unit() - 0.5f) * 600;
            for (float& v : p->velocity)
                v = (unit() - 0.5f) * 8;
            p->texture = particle_textures.particle;
            p->alpha = 60 + 150 * unit();
            p->size = 2 + 2 * unit();
            p->red = (uint8_t)(150 + 100 * unit()), p->green = (uint8_t)(100 * unit()), p->blue = 40;
            p->kind = 0x800;
            p->additive = (i / 64) & 1;
            p->die_time = 1e9f;
        }
    }

    // The eye at (-1800, 0, 1000) looking along +x, a 90 degree view over the window.
    void SetView()
    {
        const float origin[3] = {-1800, 0, 1000}, angles[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++) {
            r_frame.origin[i] = origin[i];
            r_frame.angles[i] = angles[i];
        }
        Angle_Vectors(r_frame.angles, r_frame.forward, r_frame.right, r_frame.up);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        R_SetPerspective(SCR_VerticalFov(90, kWidth, kHeight), (float)kWidth / kHeight, 4, 4096);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-90, 1, 0, 0);
        glRotatef(90, 0, 0, 1);
        glTranslatef(-origin[0], -origin[1], -origin[2]);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    }

    void Begin() const
    {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }

    // The engine: the pool's frame of simulation, then its drawing.
    void EngineFrame() const
    {
        Begin();
        cl.old_time = cl.time;
        cl.time += 1.0 / 60;
        R_MoveParticles();
        R_RenderParticles(1);
        glFinish();
    }

    // The plain loop: the same quads from the records as they stand, nothing else.
    void PlainFrame() const
    {
        Begin();
        float corners[4][3];
        for (int i = 0; i < 3; i++) {
            const float u = 0.75f * r_frame.up[i], r = 0.75f * r_frame.right[i];
            corners[0][i] = u + r, corners[1][i] = r - u, corners[2][i] = -u - r, corners[3][i] = u - r;
        }
        static const float kTexCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        glBindTexture(GL_TEXTURE_2D, (GLuint)particle_textures.particle);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDepthMask(GL_FALSE);
        int blend = -1;
        bool open = false;
        for (const Particle* p = active_particles; p; p = p->next) {
            if (p->additive != blend) {
                if (open)
                    glEnd();
                blend = p->additive;
                glBlendFunc(GL_SRC_ALPHA, blend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
                glBegin(GL_QUADS);
                open = true;
            }
            glColor4ub(p->red, p->green, p->blue, (uint8_t)p->alpha);
            for (int k = 0; k < 4; k++) {
                glTexCoord2fv(kTexCoords[k]);
                glVertex3f(p->origin[0] + p->size * corners[k][0], p->origin[1] + p->size * corners[k][1],
                           p->origin[2] + p->size * corners[k][2]);
            }
        }
        if (open)
            glEnd();
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glFinish();
    }
};

ParticleFrame& Frame()
{
    static ParticleFrame frame;
    return frame;
}

template <class F>
double Seconds(F frame)
{
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Engine frames and plain frames in turns, so that both meet the same load of the machine.
void BM_ParticlePoolEngineAgainstPlainGL(benchmark::State& state)
{
    ParticleFrame& f = Frame();
    if (!f.ready) {
        state.SkipWithError("no display, no OpenGL or no full pool");
        return;
    }
    std::vector<double> engine, plain;
    for (auto _ : state) {
        engine.push_back(Seconds([&] { f.EngineFrame(); }));
        plain.push_back(Seconds([&] { f.PlainFrame(); }));
    }
    int live = 0;
    for (const Particle* p = active_particles; p; p = p->next)
        live++;
    state.counters["particles"] = live;
    state.counters["engine_ms"] = Median(engine) * 1000;
    state.counters["plain_ms"] = Median(plain) * 1000;
    state.counters["ratio_median"] = Median(engine) / Median(plain);
    state.counters["ratio_min"] = *std::min_element(engine.begin(), engine.end()) /
                                  *std::min_element(plain.begin(), plain.end());
    // The benchmarks after this one start their own parts of the engine over.
    host_ready = 0;
}
BENCHMARK(BM_ParticlePoolEngineAgainstPlainGL)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
