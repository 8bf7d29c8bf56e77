// The polygons a drawer hands to OpenGL, caught in feedback mode: window position and
// texture coordinates of every vertex, under an orthographic view of x and y in -200..200
// and z in -1000..1000 (window z = (1 - z / 1000) / 2) with the model-view matrix cleared.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <vector>

struct FeedbackVertex {
    float x, y, z;  // window
    float s, t;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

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
            polygon.push_back({f[0], f[1], f[2], f[7], f[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// The window z of a point at height z in the view of CaptureFeedback.
inline float FeedbackDepth(float z)
{
    return (1 - z / 1000) / 2;
}
