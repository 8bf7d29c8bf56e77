// The polygons a drawer hands to OpenGL, caught in feedback mode: the position (taken back
// from the window) and texture coordinates of every vertex, under an orthographic view of x
// and y in -200..200 and z in -1000..1000 with the model-view matrix cleared. OpenGL may
// start a polygon at any of its vertices and hand a polygon of more than three back as a fan
// of triangles: find vertices by position.
// And a face made by hand for the drawers: its texture, projection and drawing polygons.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "models/model.h"

// A face of a texture of that name whose drawing polygons are given by their vertices (x, y,
// z, s, t each), first polygon first.
struct HandFace {
    using Vertex = std::array<float, 5>;
    BrushTexture texture = {};
    BrushTexinfo texinfo = {};
    BrushSurface surface = {};
    std::vector<std::unique_ptr<uint64_t[]>> storage;  // 8-byte words: the link is a pointer

    HandFace(const std::string& name, const std::vector<std::vector<Vertex>>& polygons)
    {
        snprintf(texture.name, sizeof texture.name, "%s", name.c_str());
        texinfo.texture = &texture;
        surface.texinfo = &texinfo;
        BrushPoly** link = &surface.polys;
        for (const std::vector<Vertex>& vertices : polygons) {
            const int n = (int)vertices.size();
            storage.emplace_back(new uint64_t[(size_t)BrushPolySize(n) / 8 + 1]());
            BrushPoly* p = reinterpret_cast<BrushPoly*>(storage.back().get());
            p->numverts = n;
            for (int i = 0; i < n; i++)
                memcpy(p->verts[i], vertices[(size_t)i].data(), sizeof(Vertex));
            *link = p;
            link = &p->next;
        }
    }
};

struct FeedbackVertex {
    float x, y, z;  // as the drawer gave it
    float s, t;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// The vertex of the polygon at that position (within a hundredth of a unit in x and y, a
// unit in z), null when none is.
inline const FeedbackVertex* VertexAt(const FeedbackPolygon& polygon, float x, float y, float z)
{
    for (const FeedbackVertex& v : polygon)
        if (std::fabs(v.x - x) < 0.01f && std::fabs(v.y - y) < 0.01f && std::fabs(v.z - z) < 1)
            return &v;
    return nullptr;
}
inline const FeedbackVertex* VertexAt(const std::vector<FeedbackPolygon>& polygons, float x, float y, float z)
{
    for (const FeedbackPolygon& polygon : polygons)
        if (const FeedbackVertex* v = VertexAt(polygon, x, y, z))
            return v;
    return nullptr;
}

template <class F>
std::vector<FeedbackPolygon> CaptureFeedback(F draw)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-200, 200, -200, 200, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDepthRange(0, 1);
    glDisable(GL_CULL_FACE);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int size = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    // Polygon tokens with their vertices: x, y, z, the colour (4) and the texture
    // coordinates (4).
    std::vector<FeedbackPolygon> polygons;
    for (int i = 0; i < size;) {
        const int token = (int)buffer[(size_t)i++];
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const int count = (int)buffer[(size_t)i++];
        FeedbackPolygon polygon;
        for (int v = 0; v < count; v++, i += 11) {
            const GLfloat* f = &buffer[(size_t)i];
            polygon.push_back({(f[0] - (float)viewport[0]) / (float)viewport[2] * 400 - 200,
                               (f[1] - (float)viewport[1]) / (float)viewport[3] * 400 - 200,
                               (1 - 2 * f[2]) * 1000, f[7], f[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}
