// The 3D view under test: a client host in a 320 x 240 window on the test display, a kit map
// set up as the client's world the way the client's new-map step does it, views placed by
// hand (the screen update's views through a view entity of their own standing below the
// eye), and pixels read back from the window. Skipped without a display.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "kit/bsp.h"
#include "kit/kit.h"
#include "models/model.h"
#include "render/render.h"
#include "support/host_error.h"
#include "core/filesys.h"
#include "support/host_fixture.h"

using Rgb = std::array<int, 3>;

// Palette indexes of the walls of ColouredRoom: distinct colours of the built-in palette, none
// of them fullbright.
enum : uint8_t { kEast = 4 * 16 + 12, kNorth = 11 * 16 + 12, kWest = 2 * 16 + 13, kSouth = 1 * 16 + 13, kFloor = 5 };

class View3D : public HostFixture {
protected:
    int window_width = 0, window_height = 0;

    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no display";
        ASSERT_EQ(gl_state_ready, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        int x, y;
        GL_GetRenderRect(&x, &y, &window_width, &window_height);
        CL_ResetState();
    }

    void TearDown() override
    {
        cl.world_model = nullptr;
        client_session.signon = 0;
        HostFixture::TearDown();
    }

    // A room of 512 x 512 x 256 whose four walls are solid boxes of one colour each (east +x,
    // north +y, west, south), with every light sample at the level.
    static kit::MapBuilder ColouredRoom(int version = 29, uint8_t light = 64)
    {
        kit::MapBuilder map(version);
        map.Room({-256, -256, 0}, {256, 256, 256}, "floor");
        map.Box({192, -256, 0}, {256, 256, 256}, kit::Contents::Solid, "east");
        map.Box({-256, 192, 0}, {256, 256, 256}, kit::Contents::Solid, "north");
        map.Box({-256, -256, 0}, {-192, 256, 256}, kit::Contents::Solid, "west");
        map.Box({-256, -256, 0}, {256, -192, 256}, kit::Contents::Solid, "south");
        for (auto [name, index] : {std::pair{"east", kEast}, {"north", kNorth}, {"west", kWest},
                                   {"south", kSouth}, {"floor", kFloor}})
            map.Texture(name, 64, 64, kit::Bytes(64 * 64, index));
        map.Light(light);
        return map;
    }

    // Writes and loads the map, makes it the client's world with its submodels in the model
    // list, and prepares the renderer for it.
    Model* LoadWorld(const kit::Bytes& file, const std::string& name = "test")
    {
        const std::string path = "maps/" + name + ".bsp";
        EXPECT_TRUE(kit::WriteFile(dir / ("vy1/" + path), file));
        Model* world = Mod_FindSlot(path.c_str());
        world->needs_load = 1;
        Mod_LoadModel(world, 1);
        cl.world_model = world;
        cl.model_precache[1] = world;
        for (int i = 1; i < world->numsubmodels; i++)
            cl.model_precache[i + 1] = Mod_GetModel(("*" + std::to_string(i)).c_str(), 1);
        R_PrepareNewMap();
        return world;
    }

    // The whole 2D screen as the view, looking from the origin.
    static void SetView(const std::array<float, 3>& origin, float yaw, float pitch = 0)
    {
        view_def.vrect_x = view_def.vrect_y = 0;
        view_def.vrect_width = vid_state.width;
        view_def.vrect_height = vid_state.height;
        for (int i = 0; i < 3; i++)
            view_def.origin[i] = origin[i];
        view_def.angles[0] = pitch;
        view_def.angles[1] = yaw;
        view_def.angles[2] = 0;
        view_def.fov_x = 90;
        view_def.fov_y = SCR_VerticalFov(90, (float)vid_state.width, (float)vid_state.height);
    }

    // One frame of one view over the whole window.
    void Render()
    {
        scr_render_rect = {0, 0, window_width, window_height};
        R_ClearBuffers();
        R_RenderView();
        glFinish();
    }
    // Two frames: a face's lightmap is rebuilt after the face is drawn (the new map builds
    // them with every style at 264) and uploaded when its page is next bound, so the second
    // frame shows the light of the first.
    void RenderSettled()
    {
        Render();
        Render();
    }

    // One frame of the screen update, its two views stacked, left in the back buffer. The
    // screen update computes the view from the view entity and the view angles: the last
    // entity slot stands the view height below the eye (the view adds 1/32 of a unit).
    static void RefreshScreen(float yaw, const std::array<float, 3>& eye = {0, 0, 128})
    {
        SCR_ComputeViewRect();
        SetView(eye, yaw);
        cl.view_entity = CL_MAX_EDICTS - 1;
        ClientEntity* view = &cl_entities[cl.view_entity];
        for (int i = 0; i < 3; i++) {
            view->origin[i] = eye[i] - 1.0f / 32;
            cl.view_angles[i] = view_def.angles[i];
        }
        view->origin[2] -= cl.view_height;
        cl.stats[0] = 100;  // a living player's view (a dead one's rolls over)
        Con_ResetNotifyTimes();
        cl.last_message_time = (float)host_real_clock;
        vid_skip_swap = 1;
        SCR_RefreshScreen();
        vid_skip_swap = 0;
        glFinish();
    }

    // The window pixel x, y (from the bottom left).
    static Rgb Pixel(int x, int y)
    {
        uint8_t rgb[3];
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
    Rgb Centre() const { return Pixel(window_width / 2, window_height / 2); }

    std::vector<uint8_t> Frame() const
    {
        std::vector<uint8_t> rgb((size_t)window_width * window_height * 3);
        glReadPixels(0, 0, window_width, window_height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // The game error a statement raises, as inside a frame.
    template <class F>
    static std::string GameError(F statement)
    {
        host_abort_point = 1;
        std::string text = HostErrorOf(statement);
        host_abort_point = 0;
        return text;
    }

    // A palette colour lit by a lightmap value (0..255).
    static Rgb Lit(uint8_t index, int light)
    {
        uint8_t rgba[4];
        memcpy(rgba, &palette_rgba_table[index], 4);
        return {rgba[0] * light / 255, rgba[1] * light / 255, rgba[2] * light / 255};
    }
};

// Each channel within the tolerance.
inline testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not within "
                   << tolerance << " of (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
    return testing::AssertionSuccess();
}
