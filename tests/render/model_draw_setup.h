// Models drawn in the 3D view under test: kit models written into the game directory and
// loaded through the registry, entities placed by hand in the client's tables and the
// visible-entity list (the relinking is not run), and what the drawers hand OpenGL caught
// in feedback mode. Skipped without a display.
#pragma once

#include "view3d_setup.h"

#include <functional>

#include "kit/alias.h"
#include "kit/sprite.h"
#include "models/alias.h"
#include "models/sprite.h"
#include "server/server.h"

// One vertex OpenGL received, in object units (the capture's matrices are the identity up to
// the offset and scale of its ortho view), with its colour and texture coordinates.
struct CapturedVertex {
    float x, y, z;
    float r, g, b, a;
    float s, t;
};
struct CapturedPolygon {
    std::vector<CapturedVertex> vertices;
};

class ModelDraw : public View3D {
protected:
    void SetUp() override
    {
        View3D::SetUp();
        if (IsSkipped())
            return;
        host_real_clock = 100;
        cl.time = 10;
        cl.maxclients = 1;
        key_dest = 0;
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            key_dest = 0;
            r_drawing_view_model = 0;
            cl.paused = 0;
            R_ClearFlares();
        }
        View3D::TearDown();
    }

    // Writes the file into the game directory and loads it through the registry.
    Model* LoadModel(const std::string& name, const kit::Bytes& file)
    {
        EXPECT_TRUE(kit::WriteFile(dir / ("vy1/" + name), file));
        Model* model = Mod_FindSlot(name.c_str());
        model->needs_load = 1;
        return Mod_LoadModel(model, 1);
    }

    // A skin of one index everywhere (the top-left pixel differs, so that the background fill
    // takes the skin's own colour there).
    static kit::MdlSkin PlainSkin(int width, int height, uint8_t index)
    {
        kit::MdlSkin skin = kit::MdlFlatSkin(width, height, index);
        skin.images[0][0] = (uint8_t)(index ^ 1);
        return skin;
    }

    // A square of side 64 centred on the model origin, drawn from both sides: upright facing
    // along x, or flat facing up.
    static kit::Mdl SquareMdl(uint8_t index, bool flat = false)
    {
        kit::Mdl mdl;
        mdl.skinwidth = mdl.skinheight = 8;
        mdl.skins = {PlainSkin(8, 8, index)};
        const float side = 64.0f / 255;
        if (flat) {
            mdl.scale = {side, side, 1};
            mdl.origin = {-32, -32, 0};
        } else {
            mdl.scale = {1, side, side};
            mdl.origin = {0, -32, -32};
        }
        mdl.texverts = {{0, 0, 0}, {0, 7, 0}, {0, 0, 7}, {0, 7, 7}};
        mdl.triangles = {{1, {0, 1, 2}}, {1, {1, 3, 2}}, {1, {2, 1, 0}}, {1, {2, 3, 1}}};
        std::vector<kit::MdlVertex> corners;
        for (int i = 0; i < 4; i++) {
            const uint8_t a = (i & 1) ? 255 : 0, b = (i & 2) ? 255 : 0;
            corners.push_back(flat ? kit::MdlVertex{a, b, 0, 0} : kit::MdlVertex{0, a, b, 0});
        }
        mdl.frames = {kit::MdlSingle("square", corners)};
        return mdl;
    }

    // A networked entity of the model at the origin, facing along the yaw.
    static ClientEntity* Place(int number, Model* model, const std::array<float, 3>& origin, float yaw = 0)
    {
        ClientEntity* e = &cl_entities[number];
        memset(e, 0, sizeof *e);
        e->model = model;
        for (int i = 0; i < 3; i++)
            e->origin[i] = origin[i];
        e->angles[1] = yaw;
        e->alpha = e->scale = 1;
        e->colormap = host_colour_map;
        return e;
    }

    static void Show(std::initializer_list<ClientEntity*> entities)
    {
        cl_visible_entities.count = 0;
        for (ClientEntity* e : entities)
            cl_visible_entities.entities[cl_visible_entities.count++] = e;
    }

    // One frame of the view with the entities in it.
    void RenderWith(std::initializer_list<ClientEntity*> entities)
    {
        Show(entities);
        Render();
    }

    // The polygons the statement hands OpenGL, caught in feedback mode: the modelview is the
    // identity and the view an ortho box of 1024 units around the origin, so positions come
    // back in the drawer's own units.
    static std::vector<CapturedPolygon> Capture(const std::function<void()>& draw)
    {
        static std::vector<float> buffer(1 << 16);
        glViewport(0, 0, 1024, 1024);
        glDepthRange(0, 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-512, 512, -512, 512, -512, 512);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const int n = glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();

        std::vector<CapturedPolygon> polygons;
        for (int i = 0; i < n;) {
            const int token = (int)buffer[i++];
            if (token != GL_POLYGON_TOKEN) {
                ADD_FAILURE() << "feedback token " << token;
                break;
            }
            CapturedPolygon polygon;
            const int count = (int)buffer[i++];
            for (int v = 0; v < count; v++, i += 11) {
                const float* f = &buffer[i];
                polygon.vertices.push_back({f[0] - 512, f[1] - 512, 512 * (1 - 2 * f[2]), f[3], f[4], f[5], f[6],
                                            f[7] / f[10], f[8] / f[10]});
            }
            polygons.push_back(polygon);
        }
        return polygons;
    }

    // The texture bound after the statement.
    static int BoundTexture()
    {
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        return texture;
    }
};
