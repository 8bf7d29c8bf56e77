// Alias-model writers of the three generations: first ("VYPO", version 6), second ("VYP2",
// version 8) and third ("VYP3"). A model is described by plain tables; each Build writes the
// file and, when asked, lists its counts, offsets and indexes as FileFields for tests that
// break them on purpose.
//
//     kit::Mdl mdl = kit::OneTriangleMdl();
//     mdl.frames.push_back(kit::MdlSingle("walk1", {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
//     kit::FileFields fields;
//     kit::Bytes file = kit::BuildMdl(mdl, &fields);
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kit/fields.h"
#include "kit/kit.h"

namespace kit {

// ---- First generation ----

struct MdlVertex {
    uint8_t x = 0, y = 0, z = 0;
    uint8_t normal = 0;
};

struct MdlSkin {
    std::vector<Bytes> images;   // skin width x height palette indexes each
    std::vector<float> intervals;  // a group's (one per image); empty: 0.1 apart
    bool group = false;
    int32_t type = -1;  // the type word as written; -1: 0 for a single skin, 1 for a group
};

struct MdlTexVertex {
    int32_t onseam = 0;
    int32_t s = 0, t = 0;
};

struct MdlTriangle {
    int32_t faces_front = 1;
    std::array<int32_t, 3> v = {0, 1, 2};
};

struct MdlPose {
    std::string name;
    std::vector<MdlVertex> verts;  // one per vertex; the box is taken from them
};

struct MdlFrame {
    std::vector<MdlPose> poses;  // one for a single frame
    std::vector<float> intervals;  // a group's; empty: 0.1 apart
    bool group = false;
};

struct Mdl {
    std::array<float, 3> scale = {1, 1, 1};
    std::array<float, 3> origin = {0, 0, 0};
    float radius = 0;
    std::array<float, 3> eye = {0, 0, 0};
    int32_t skinwidth = 8, skinheight = 8;
    int32_t sync_type = 0, flags = 0;
    float size = 0;
    std::vector<MdlSkin> skins;
    std::vector<MdlTexVertex> texverts;  // their count is the vertex count
    std::vector<MdlTriangle> triangles;
    std::vector<MdlFrame> frames;
};

// Header fields.
constexpr size_t kMdlNumSkinsAt = 48, kMdlSkinWidthAt = 52, kMdlSkinHeightAt = 56,
                 kMdlNumVertsAt = 60, kMdlNumTrisAt = 64, kMdlNumFramesAt = 68;

MdlFrame MdlSingle(const std::string& name, const std::vector<MdlVertex>& verts);
MdlFrame MdlGroup(const std::vector<MdlPose>& poses, const std::vector<float>& intervals = {});
// One skin of width x height all of one index.
MdlSkin MdlFlatSkin(int width, int height, uint8_t index);
// One 8 x 8 skin of index 1, three vertices, one front-facing triangle, one frame.
Mdl OneTriangleMdl();

Bytes BuildMdl(const Mdl& mdl, FileFields* fields = nullptr);

// ---- Second generation ----

struct Md2Frame {
    std::array<float, 3> scale = {1, 1, 1};
    std::array<float, 3> translate = {0, 0, 0};
    std::string name;
    std::vector<MdlVertex> verts;  // the first frame's count is the vertex count
};

struct Md2Triangle {
    std::array<int16_t, 3> v = {0, 1, 2};
    std::array<int16_t, 3> st = {0, 1, 2};
};

struct Md2CommandVertex {
    float s = 0, t = 0;
    int32_t index = 0;
};

struct Md2Command {
    bool fan = false;
    std::vector<Md2CommandVertex> verts;
};

struct Md2 {
    int32_t skinwidth = 8, skinheight = 8;
    std::vector<std::string> skins;  // 64-character paths
    std::vector<std::array<int16_t, 2>> st;
    std::vector<Md2Triangle> triangles;
    std::vector<Md2Frame> frames;
    std::vector<Md2Command> commands;  // the list's ending 0 is written after them
};

// Header fields.
constexpr size_t kMd2FrameSizeAt = 16, kMd2NumSkinsAt = 20, kMd2NumVertsAt = 24,
                 kMd2NumStAt = 28, kMd2NumTrisAt = 32, kMd2NumCmdsAt = 36,
                 kMd2NumFramesAt = 40, kMd2OfsSkinsAt = 44, kMd2OfsStAt = 48,
                 kMd2OfsTrisAt = 52, kMd2OfsFramesAt = 56, kMd2OfsCmdsAt = 60,
                 kMd2OfsEndAt = 64;

// Three vertices, one triangle, one fan of the three, one frame, no skins.
Md2 OneTriangleMd2();

Bytes BuildMd2(const Md2& md2, FileFields* fields = nullptr);

// ---- Third generation ----

struct Md3Vertex {
    int16_t x = 0, y = 0, z = 0;  // 1/64 units
    int16_t normal = 0;
};

struct Md3Frame {
    std::array<float, 3> mins = {0, 0, 0}, maxs = {0, 0, 0}, origin = {0, 0, 0};
    float radius = 0;
    std::string name;
};

struct Md3Surface {
    std::string name;
    bool has_shader = true;  // false: shaders offset 0
    std::string shader;
    int32_t shader_count = 1;  // as written
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<float, 2>> st;     // one per vertex
    std::vector<std::vector<Md3Vertex>> frames;  // the vertices of each frame
};

struct Md3 {
    std::string name;
    int32_t version = 15;
    int32_t flags = 0;
    std::vector<Md3Frame> frames;
    std::vector<Md3Surface> surfaces;
};

// Header fields.
constexpr size_t kMd3NumFramesAt = 76, kMd3NumTagsAt = 80, kMd3NumSurfacesAt = 84,
                 kMd3NumSkinsAt = 88, kMd3OfsFramesAt = 92, kMd3OfsTagsAt = 96,
                 kMd3OfsSurfacesAt = 100, kMd3OfsEndAt = 104;
// Surface fields, from the surface's start.
constexpr size_t kMd3SurfNumFramesAt = 72, kMd3SurfNumShadersAt = 76, kMd3SurfNumVertsAt = 80,
                 kMd3SurfNumTrisAt = 84, kMd3SurfOfsTrisAt = 88, kMd3SurfOfsShadersAt = 92,
                 kMd3SurfOfsStAt = 96, kMd3SurfOfsVertsAt = 100, kMd3SurfOfsEndAt = 104;

// A surface of one triangle over three vertices, in each of `frames` frames.
Md3Surface OneTriangleMd3Surface(const std::string& name, const std::string& shader, int frames = 1);
// One frame with the box (-1, -2, -3) to (4, 5, 6) and one surface "body" with shader
// "models/body.tga".
Md3 OneSurfaceMd3();

Bytes BuildMd3(const Md3& md3, FileFields* fields = nullptr);

}  // namespace kit
