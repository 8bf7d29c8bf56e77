// Frames of the sample map in a 640 x 480 window: the screen update's two stacked views as
// the engine draws them, against a plain OpenGL loop of this benchmark's own that draws the
// same faces with the same textures and lightmaps from the same places, in the same run.
// Needs a display (run it under xvfb-run); without one it reports an error, which fails the run.
//
// The engine starts once for the whole process, so this benchmark runs on its own:
//     xvfb-run -a -s "-screen 0 1024x768x24" kovra_bench --benchmark_filter=SampleMap
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/host.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "kit/sample_map.h"
#include "kit/sample_models.h"
#include "kit/wad.h"
#include "models/model.h"
#include "render/render.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One of the two views as the engine set it up: where it draws, its matrices, and the faces
// of the world and the door it drew.
struct DrawnView {
    int viewport[4];
    float projection[16];
    float world[16];
    std::vector<const BrushSurface*> faces;
    std::vector<const BrushSurface*> door_faces;
    float door_matrix[16];
};

struct SampleView {
    kit::TempBaseDir temp;
    std::vector<std::string> args = {"", "-window", "-width", std::to_string(kWidth), "-height",
                                     std::to_string(kHeight)};
    std::vector<const char*> argv;
    void* heap = nullptr;
    bool ready = false;
    const char* problem = "no display";  // why it is not ready
    Model* world = nullptr;
    ClientEntity* door = nullptr;
    DrawnView views[2];

    SampleView()
    {
        if (!getenv("DISPLAY"))
            return;
        const std::string base = temp.path;
        kit::Bytes font(128 * 128, 15);
        std::vector<kit::WadLump> lumps = {{"conchars", kit::kWadMiptex, font}};
        for (const char* name : {"disc", "backtile", "ram", "net", "turtle"})
            lumps.push_back({name, kit::kWadPicture, kit::PictureLump(4, 4, kit::Bytes(16, 3))});
        // The client loads the beam models as it starts.
        if (!kit::WriteFile(base + "/vy1/gfx.wad", kit::BuildWad("WAD2", lumps)) ||
            !kit::WriteFile(base + "/vy1/kovra.rc", std::string()) ||
            !kit::WriteFile(base + "/vy1/maps/start.bsp", kit::SampleMap()) ||
            !kit::WriteSampleBeamModels(base + "/vy1") || mkdir((base + "/corvalen").c_str(), 0777) != 0) {
            problem = "couldn't write the game";
            return;
        }
        problem = "no OpenGL";

        for (const std::string& a : args)
            argv.push_back(a.c_str());
        COM_InitArgs((int)argv.size(), argv.data());
        const int heap_size = 64 << 20;
        heap = malloc(heap_size);
        HostParams params = {temp.path.c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
        Host_Init(&params);
        if (!gl_state_ready)
            return;

        CL_ResetState();
        world = Mod_GetModel("maps/start.bsp", 1);
        cl.world_model = world;
        cl.model_precache[1] = world;
        cl.model_precache[2] = Mod_GetModel("*1", 1);
        R_PrepareNewMap();
        door = &cl_entities[1];
        door->model = cl.model_precache[2];
        door->alpha = door->scale = 1;
        client_session.signon = 4;
        Cvar_Set("chase_angle", "70");
        for (int i = 0; i < 3; i++)
            EngineFrame();  // the lightmaps settle
        RecordViews();
        ready = true;
    }

    void PlaceView()
    {
        view_def.origin[0] = 0, view_def.origin[1] = 0, view_def.origin[2] = 46;
        view_def.angles[0] = 0, view_def.angles[1] = 0, view_def.angles[2] = 0;
        cl_visible_entities.entities[0] = door;
        cl_visible_entities.count = 1;
    }

    void EngineFrame()
    {
        PlaceView();
        vid_skip_swap = 1;
        SCR_RefreshScreen();
        vid_skip_swap = 0;
        glFinish();
    }

    // Each view drawn once more through the scene pass alone, noting what it drew.
    void RecordViews()
    {
        PlaceView();
        SCR_ComputeViewRect();
        for (int v = 0; v < 2; v++) {
            DrawnView& view = views[v];
            GL_GetRenderRect(&scr_render_rect.x, &scr_render_rect.y, &scr_render_rect.width,
                             &scr_render_rect.height);
            scr_render_rect.height /= 2;
            if (v == 1) {
                scr_render_rect.y = scr_render_rect.height;
                view_def.angles[1] = 70;
            }
            cl_visible_entities.count = 1;
            R_RenderView();
            glGetIntegerv(GL_VIEWPORT, view.viewport);
            glGetFloatv(GL_PROJECTION_MATRIX, view.projection);
            for (int i = 0; i < 16; i++)
                view.world[i] = r_frame.world_matrix[i];
            for (int i = 0; i < world->numsurfaces; i++) {
                const BrushSurface* s = &world->surfaces[i];
                if (s->visit_frame != r_frame.frame_count || !s->polys || i >= door->model->first_model_surface)
                    continue;
                const float dot = R_PlaneDistance(r_frame.origin, s->plane);
                if (!(s->flags & SURFACE_NON_EMPTY_LEAF) && (dot < 0) != ((s->flags & SURFACE_BACK_SIDE) != 0))
                    continue;
                view.faces.push_back(s);
            }
            const Model* m = door->model;
            for (int i = 0; i < m->model_surface_count; i++) {
                const BrushSurface* s = &m->surfaces[m->first_model_surface + i];
                const float dot = R_PlaneDistance(r_frame.origin, s->plane);
                if ((s->flags & SURFACE_BACK_SIDE) ? dot < -0.01f : dot > 0.01f)
                    view.door_faces.push_back(s);
            }
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(view.world);
            glTranslatef(door->origin[0], door->origin[1], door->origin[2]);
            glGetFloatv(GL_MODELVIEW_MATRIX, view.door_matrix);
        }
    }

    static void DrawFaces(const std::vector<const BrushSurface*>& faces)
    {
        const unsigned unit0 = (unsigned)gl_texture_unit0, unit1 = (unsigned)gl_texture_unit1;
        for (const BrushSurface* s : faces) {
            glBindTexture(GL_TEXTURE_2D, (GLuint)s->texinfo->texture->texture_number);
            gl_mtex_select(unit1);
            glBindTexture(GL_TEXTURE_2D, R_LightmapTexture(s->lightmap_page));
            gl_mtex_select(unit0);
            // Every polygon: the liquid and sky faces are cut into pieces.
            for (const BrushPoly* p = s->polys; p; p = p->next) {
                glBegin(GL_POLYGON);
                for (int i = 0; i < p->numverts; i++) {
                    gl_mtex_coord2f(unit0, p->verts[i][3], p->verts[i][4]);
                    gl_mtex_coord2f(unit1, p->verts[i][5], p->verts[i][6]);
                    glVertex3fv(p->verts[i]);
                }
                glEnd();
            }
        }
    }

    // The plain loop: the same faces in the same two views, two texture units, nothing else.
    void PlainFrame()
    {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthRange(0, 1);
        gl_mtex_select((unsigned)gl_texture_unit1);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        gl_mtex_select((unsigned)gl_texture_unit0);
        for (const DrawnView& view : views) {
            glViewport(view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(view.projection);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(view.world);
            DrawFaces(view.faces);
            glLoadMatrixf(view.door_matrix);
            DrawFaces(view.door_faces);
        }
        gl_mtex_select((unsigned)gl_texture_unit1);
        glDisable(GL_TEXTURE_2D);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl_mtex_select((unsigned)gl_texture_unit0);
        glFinish();
    }
};

SampleView& View()
{
    static SampleView view;
    return view;
}

// Seconds of one frame.
template <class F>
double FrameSeconds(F frame)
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

// Engine frames and plain frames taken in turns, so that both meet the same load of the
// machine; the frame rates are those of the median frames.
void BM_SampleMapEngineAgainstPlainGL(benchmark::State& state)
{
    SampleView& v = View();
    if (!v.ready) {
        state.SkipWithError(v.problem);
        return;
    }
    std::vector<double> engine, plain;
    for (auto _ : state) {
        engine.push_back(FrameSeconds([&] { v.EngineFrame(); }));
        plain.push_back(FrameSeconds([&] { v.PlainFrame(); }));
    }
    const double engine_fps = 1 / Median(engine), plain_fps = 1 / Median(plain);
    state.counters["engine_fps"] = engine_fps;
    state.counters["plain_fps"] = plain_fps;
    state.counters["engine_per_plain"] = engine_fps / plain_fps;
    size_t faces = 0;
    for (const DrawnView& view : v.views)
        faces += view.faces.size() + view.door_faces.size();
    state.counters["faces"] = (double)faces;
    // The benchmarks after this one start their own parts of the engine over.
    host_ready = 0;
}
BENCHMARK(BM_SampleMapEngineAgainstPlainGL)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
