// The cutting of liquid faces into warp polygons when a map loads: the grid of
// gl_subdivide_size, the sizes that give no grid, the vertex limits of a face and of its
// pieces, bad edges, and the texture coordinates the pieces carry. No display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "kit/bsp.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "models/model.h"
#include "render/render.h"
#include "support/fatal.h"
#include "support/host_error.h"

namespace {

class WarpSubdivision : public testing::Test {
protected:
    kit::TempBaseDir base;
    std::vector<unsigned char> heap;
    const char* args[1] = {""};

    void SetUp() override
    {
        COM_InitArgs(1, args);
        heap.assign(32 << 20, 0);
        sys_dedicated_mode = 1;  // texture records without uploads
        kit::StartModelRegistry(heap.data(), (int)heap.size(), base.path.c_str());
    }
    void TearDown() override { sys_dedicated_mode = 0; }

    Model* Load(const kit::Bytes& map, const std::string& name)
    {
        const std::string path = "maps/" + name + ".bsp";
        EXPECT_TRUE(kit::WriteFile(base.path + "/vy1/" + path, map));
        Model* m = Mod_FindSlot(path.c_str());
        m->needs_load = 1;
        return Mod_LoadModel(m, 1);
    }

    // The liquid face of the world on the plane z = height.
    static const BrushSurface* TopFace(const Model* m, float height)
    {
        for (int i = 0; i < m->numsurfaces; i++) {
            const BrushSurface* s = &m->surfaces[i];
            if ((s->flags & SURFACE_LIQUID) && s->plane->type == 2 && s->plane->dist == height)
                return s;
        }
        return nullptr;
    }

    static std::vector<const BrushPoly*> Polys(const BrushSurface* s)
    {
        std::vector<const BrushPoly*> polys;
        for (const BrushPoly* p = s->polys; p; p = p->next)
            polys.push_back(p);
        return polys;
    }

    // Twice the area of a polygon in the plane z = constant.
    static double Area(const BrushPoly* p)
    {
        double twice = 0;
        for (int i = 0; i < p->numverts; i++) {
            const float* a = p->verts[i];
            const float* b = p->verts[(i + 1) % p->numverts];
            twice += (double)a[0] * b[1] - (double)b[0] * a[1];
        }
        return std::fabs(twice) / 2;
    }
};

// A face of the model being loaded, given by its corners: one surface edge per corner.
struct LooseFace {
    std::vector<BrushVertex> vertices;
    std::vector<BrushEdge> edges;
    std::vector<int> surfedges;
    BrushTexture texture = {};
    BrushTexinfo texinfo = {};
    BrushSurface surface = {};
    Model model = {};

    explicit LooseFace(const std::vector<std::array<float, 3>>& corners)
    {
        const int n = (int)corners.size();
        for (const auto& c : corners)
            vertices.push_back({{c[0], c[1], c[2]}});
        edges.push_back({{0, 0}, 0});  // edge 0 is never used by a face
        for (int i = 0; i < n; i++) {
            edges.push_back({{(uint16_t)i, (uint16_t)((i + 1) % n)}, 0});
            surfedges.push_back(i + 1);
        }
        strcpy(texture.name, "*water");
        texinfo.vecs[0][0] = 1;
        texinfo.vecs[1][1] = 1;
        texinfo.texture = &texture;
        surface.texinfo = &texinfo;
        surface.numedges = n;
        surface.flags = SURFACE_LIQUID | SURFACE_TILED;
        strcpy(model.name, "loose");
        model.vertices = vertices.data();
        model.numvertices = (int)vertices.size();
        model.edges = edges.data();
        model.numedges = (int)edges.size();
        model.surfedges = surfedges.data();
        model.numsurfedges = (int)surfedges.size();
    }

    void Subdivide()
    {
        loadmodel = &model;
        R_SubdivideWarpSurface(&surface);
        loadmodel = nullptr;
    }
};

std::vector<std::array<float, 3>> RegularPolygon(int n, float radius)
{
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < n; i++) {
        const double a = -2 * M_PI * i / n;
        corners.push_back({(float)(128 + radius * std::cos(a)), (float)(128 + radius * std::sin(a)), 0});
    }
    return corners;
}

TEST_F(WarpSubdivision, TheGridOfTheSizeCutsTheTopOfAPool)
{
    struct Case {
        const char* size;
        int width;   // the pool reaches from x = 0 to x = width, y 0 to 256
        int pieces;  // polygons of its top face
    };
    const Case cases[] = {
        {"128", 256, 4},    // cut at 128 on x and on y
        {"64", 256, 16},
        {"-128", 256, 4},   // a negative size rounds to the same grid
        {"128", 130, 2},    // 130: the rounded midpoint 128 lies 2 from the edge, x not cut
        {"128", 136, 4},    // 136: 8 from the edge, cut
        {"0", 256, 1},      // no grid: kept whole
        {"nan", 256, 1},
        {"100000", 256, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + std::to_string(c.width));
        Cvar_Set("gl_subdivide_size", c.size);
        kit::MapBuilder map(29);
        map.Room({-512, -512, -64}, {512, 512, 256});
        map.Box({0, 0, 0}, {c.width, 256, 24}, kit::Contents::Water);
        const Model* m = Load(map.Build(), "pool" + std::to_string(n++));
        const BrushSurface* top = TopFace(m, 24);
        ASSERT_NE(top, nullptr);
        const std::vector<const BrushPoly*> polys = Polys(top);
        EXPECT_EQ((int)polys.size(), c.pieces);
        // The pieces cover the face once.
        double area = 0;
        for (const BrushPoly* p : polys)
            area += Area(p);
        EXPECT_NEAR(area, (double)c.width * 256, 1e-3);
    }
}

TEST_F(WarpSubdivision, PiecesAreTheCellsOfTheGrid)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, -64}, {512, 512, 256});
    map.Box({0, 0, 0}, {256, 256, 24}, kit::Contents::Water);
    const BrushSurface* top = TopFace(Load(map.Build(), "cells"), 24);
    ASSERT_NE(top, nullptr);
    std::vector<std::array<float, 2>> corners;
    for (const BrushPoly* p : Polys(top)) {
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (int i = 0; i < p->numverts; i++) {
            for (int j = 0; j < 2; j++) {
                lo[j] = std::min(lo[j], p->verts[i][j]);
                hi[j] = std::max(hi[j], p->verts[i][j]);
            }
            // Texture coordinates from the projection, no lightmap coordinates.
            EXPECT_FLOAT_EQ(p->verts[i][3], p->verts[i][0]);
            EXPECT_EQ(p->verts[i][5], 0);
            EXPECT_EQ(p->verts[i][6], 0);
            EXPECT_EQ(p->verts[i][2], 24);
        }
        EXPECT_EQ(hi[0] - lo[0], 128);
        EXPECT_EQ(hi[1] - lo[1], 128);
        corners.push_back({lo[0], lo[1]});
    }
    std::sort(corners.begin(), corners.end());
    const std::vector<std::array<float, 2>> expected = {{0, 0}, {0, 128}, {128, 0}, {128, 128}};
    EXPECT_EQ(corners, expected);
}

TEST_F(WarpSubdivision, TextureCoordinatesLeaveTheOffsetsOut)
{
    LooseFace face({{10, 20, 0}, {30, 20, 0}, {30, 40, 0}});
    face.texinfo.vecs[0][3] = 100;
    face.texinfo.vecs[1][3] = 50;
    face.Subdivide();
    ASSERT_NE(face.surface.polys, nullptr);
    const BrushPoly* p = face.surface.polys;
    ASSERT_EQ(p->numverts, 3);
    EXPECT_EQ(p->next, nullptr);
    const float* last = &p->verts[0][0] + 2 * BRUSH_POLY_VERTEX_FLOATS;
    EXPECT_EQ(p->verts[0][3], 10);
    EXPECT_EQ(p->verts[0][4], 20);
    EXPECT_EQ(last[3], 30);
    EXPECT_EQ(last[4], 40);
}

// A face of the most vertices allowed still cuts: the pieces take up to six vertices more
// than the face where the grid lines cross it.
TEST_F(WarpSubdivision, AFaceOfSixtyVerticesIsCutAndOneOfSixtyOneIsRefused)
{
    LooseFace sixty(RegularPolygon(WARP_FACE_MAX_VERTS, 300));
    sixty.Subdivide();
    double area = 0;
    int pieces = 0, widest = 0;
    for (const BrushPoly* p = sixty.surface.polys; p; p = p->next) {
        area += WarpSubdivision::Area(p);
        widest = std::max(widest, p->numverts);
        pieces++;
    }
    EXPECT_GT(pieces, 4);
    EXPECT_LE(widest, WARP_POLY_MAX_VERTS);
    const double n = WARP_FACE_MAX_VERTS;
    const double expected = 0.5 * n * 300.0 * 300.0 * std::sin(2 * M_PI / n);
    EXPECT_NEAR(area, expected, expected * 1e-5);

    LooseFace sixty_one(RegularPolygon(WARP_FACE_MAX_VERTS + 1, 300));
    EXPECT_FATAL(sixty_one.Subdivide(), "numverts = 61");
}

// A face that is not convex crosses a grid line many times: the piece that gets too many
// vertices is refused before any list runs over.
TEST_F(WarpSubdivision, AZigzagFaceIsRefusedWithoutOverrunningItsPieces)
{
    std::vector<std::array<float, 3>> zigzag;
    for (int i = 0; i < WARP_FACE_MAX_VERTS; i++)
        zigzag.push_back({i % 2 ? 256.0f : 0.0f, (float)(i * 4), 0});
    LooseFace face(zigzag);
    // Cut at x = 128: the 30 vertices at x = 256 and a crossing on each of the 60 edges.
    EXPECT_FATAL(face.Subdivide(), "numverts = 90");
}

// A pool beyond 9999 on an axis is cut on the same grid as one near the origin.
TEST_F(WarpSubdivision, APoolFarFromTheOriginIsCutOnTheGrid)
{
    kit::MapBuilder map(29);
    map.Room({9728, -20480, -64}, {10752, -19456, 256});
    map.Box({10240, -20224, 0}, {10496, -19968, 24}, kit::Contents::Water);
    const BrushSurface* top = TopFace(Load(map.Build(), "far"), 24);
    ASSERT_NE(top, nullptr);
    const std::vector<const BrushPoly*> polys = Polys(top);
    EXPECT_EQ(polys.size(), 4u);
    for (const BrushPoly* p : polys)
        EXPECT_DOUBLE_EQ(Area(p), 128.0 * 128);
}

TEST_F(WarpSubdivision, ABadVertexOfEdgeZeroIsAGameError)
{
    LooseFace face({{0, 0, 0}, {64, 0, 0}, {64, 64, 0}});
    face.surfedges[1] = 0;  // the second vertex of edge 0
    face.edges[0].v[1] = 999;
    loadmodel = &face.model;
    EXPECT_EQ(HostErrorOf([&] { R_SubdivideWarpSurface(&face.surface); }),
              "R_SubdivideWarpSurface: bad vertex number 999 in loose");
    face.surfedges[1] = -70;
    EXPECT_EQ(HostErrorOf([&] { R_SubdivideWarpSurface(&face.surface); }),
              "R_SubdivideWarpSurface: bad edge number -70 in loose");
    loadmodel = nullptr;
}

}  // namespace
