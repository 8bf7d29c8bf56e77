#include "kit/sample_models.h"

#include <algorithm>
#include <cmath>

#include "kit/alias.h"
#include "kit/sprite.h"

namespace kit {

namespace {

uint8_t Shade(int row, int shade)
{
    shade = std::clamp(shade, 0, 15);
    return static_cast<uint8_t>(row * 16 + shade);
}

struct Box {
    float min[3], max[3];
};

// A model of boxes in model units, each a closed mesh of 8 corners and 12 triangles, with
// its texture coordinates spread over a skin of width x height: the side of a corner (x
// below or above the box's middle) picks the skin's left or right half. Each frame moves
// the boxes by its offsets.
class BoxModel {
public:
    BoxModel(std::vector<Box> boxes, int skin_width, int skin_height)
        : boxes_(std::move(boxes)), width_(skin_width), height_(skin_height)
    {
        // Packed units cover the union of the boxes, with room for the frames' movement.
        for (int j = 0; j < 3; j++) {
            lo_[j] = 1e9f;
            hi_[j] = -1e9f;
            for (const Box& b : boxes_) {
                lo_[j] = std::min(lo_[j], b.min[j] - 8);
                hi_[j] = std::max(hi_[j], b.max[j] + 8);
            }
        }
    }

    Mdl Build(const std::vector<std::pair<std::string, std::vector<std::array<float, 3>>>>& frames) const
    {
        Mdl mdl;
        mdl.skinwidth = width_;
        mdl.skinheight = height_;
        for (int j = 0; j < 3; j++) {
            mdl.scale[static_cast<size_t>(j)] = (hi_[j] - lo_[j]) / 255.0f;
            mdl.origin[static_cast<size_t>(j)] = lo_[j];
        }
        float radius = 0;
        for (const Box& b : boxes_)
            for (int c = 0; c < 8; c++) {
                float p[3];
                Corner(b, c, p);
                radius = std::max(radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
            }
        mdl.radius = radius;
        mdl.eye = {0, 0, 22};

        // Two triangles for each face of a box; corners are numbered by bits (x, y, z).
        static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (size_t b = 0; b < boxes_.size(); b++) {
            const int base = static_cast<int>(8 * b);
            for (int c = 0; c < 8; c++) {
                float p[3];
                Corner(boxes_[b], c, p);
                float u = (p[1] - lo_[1]) / (hi_[1] - lo_[1]);
                float v = 1 - (p[2] - lo_[2]) / (hi_[2] - lo_[2]);
                int half = (c & 1) ? width_ / 2 : 0;
                mdl.texverts.push_back({0, half + static_cast<int32_t>(u * (width_ / 2 - 1)),
                                        static_cast<int32_t>(v * (height_ - 1))});
            }
            for (const auto& f : faces) {
                mdl.triangles.push_back({1, {base + f[0], base + f[1], base + f[2]}});
                mdl.triangles.push_back({1, {base + f[0], base + f[2], base + f[3]}});
            }
        }
        for (const auto& [name, offsets] : frames) {
            std::vector<MdlVertex> verts;
            for (size_t b = 0; b < boxes_.size(); b++)
                for (int c = 0; c < 8; c++) {
                    float p[3];
                    Corner(boxes_[b], c, p);
                    MdlVertex v;
                    uint8_t* out[3] = {&v.x, &v.y, &v.z};
                    for (int j = 0; j < 3; j++) {
                        float packed = (p[j] + offsets[b][static_cast<size_t>(j)] - lo_[j]) / mdl.scale[static_cast<size_t>(j)];
                        *out[j] = static_cast<uint8_t>(std::clamp(std::lround(packed), 0L, 255L));
                    }
                    v.normal = static_cast<uint8_t>(c * 20);  // one of the table's normals per corner
                    verts.push_back(v);
                }
            mdl.frames.push_back(MdlSingle(name, verts));
        }
        return mdl;
    }

private:
    static void Corner(const Box& b, int c, float p[3])
    {
        for (int j = 0; j < 3; j++)
            p[j] = (c >> j) & 1 ? b.max[j] : b.min[j];
    }

    std::vector<Box> boxes_;
    int width_, height_;
    float lo_[3], hi_[3];
};

// A skin of two halves (front, back), each a body colour with a lighter band.
Bytes TwoToneSkin(int width, int height, int row, int band_row)
{
    Bytes skin(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            bool band = y > height / 4 && y < height / 3;
            int shade = 6 + ((x / 4 + y / 4) & 1) + (x >= width / 2 ? -2 : 0);
            skin[static_cast<size_t>(y) * width + x] = band ? Shade(band_row, 12) : Shade(row, shade);
        }
    return skin;
}

}  // namespace

Bytes SamplePlayerModel()
{
    // Legs, body and head inside the player's box (-16 -16 -24) to (16 16 32).
    BoxModel model({{{-8, -10, -24}, {8, 10, 4}}, {{-10, -14, 4}, {10, 14, 22}}, {{-6, -6, 22}, {6, 6, 32}}}, 64, 32);
    using Offsets = std::vector<std::array<float, 3>>;
    std::vector<std::pair<std::string, Offsets>> frames = {{"stand1", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    for (int i = 0; i < 4; i++) {
        float bob = (i % 2) ? 2.0f : 0.0f, lean = 2.0f + static_cast<float>(i % 2);
        frames.push_back({"run" + std::to_string(i + 1), {{0, 0, bob}, {lean, 0, bob}, {lean + 1, 0, bob}}});
    }
    Mdl mdl = model.Build(frames);
    mdl.skins = {MdlSkin{{TwoToneSkin(64, 32, 2, 6)}, {}, false, -1}};
    return BuildMdl(mdl);
}

Bytes SampleMonsterModel()
{
    // A squat body with a big head, standing (two poses that breathe) and walking.
    BoxModel model({{{-16, -16, -24}, {16, 16, 16}}, {{-12, -10, 16}, {12, 10, 36}}}, 64, 64);
    Mdl mdl = model.Build({{"stand1", {{0, 0, 0}, {0, 0, 0}}},
                           {"stand2", {{0, 0, 0}, {0, 0, 2}}},
                           {"walk1", {{2, 0, 0}, {4, 0, 1}}}});
    // The two standing poses become one frame group.
    MdlFrame stand = MdlGroup({mdl.frames[0].poses[0], mdl.frames[1].poses[0]}, {0.5f, 1.0f});
    mdl.frames = {stand, mdl.frames[2]};
    mdl.skins = {MdlSkin{{TwoToneSkin(64, 64, 3, 4)}, {}, false, -1}};
    return BuildMdl(mdl);
}

Bytes SampleLightSprite()
{
    // A soft round glow, bright in the middle; index 255 (see-through) outside it.
    const int size = 32;
    SpriteImage image = SpriteFlatImage(size, size, 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            float d = std::sqrt(dx * dx + dy * dy) / 16.0f;
            if (d < 1)
                image.pixels[static_cast<size_t>(y) * size + x] = Shade(12, 15 - static_cast<int>(d * 12));
        }
    Sprite sprite;
    sprite.frames = {SpriteSingle(image)};
    return BuildSprite(sprite);
}

Bytes SampleRocketModel()
{
    // A body 12 units long along x and a finned tail; the trail flag of the first model word.
    BoxModel model({{{-6, -1.5f, -1.5f}, {6, 1.5f, 1.5f}}, {{-6, -3, -0.5f}, {-3, 3, 0.5f}}}, 16, 8);
    Mdl mdl = model.Build({{"fly", {{0, 0, 0}, {0, 0, 0}}}});
    mdl.flags = 1;
    Bytes skin(16 * 8, Shade(0, 4));  // a dark grey
    mdl.skins = {MdlSkin{{skin}, {}, false, -1}};
    return BuildMdl(mdl);
}

Bytes SampleBeamModel()
{
    BoxModel model({{{0, -1, -1}, {30, 1, 1}}}, 8, 8);
    Mdl mdl = model.Build({{"bolt", {{0, 0, 0}}}});
    Bytes skin(64, Shade(13, 15));  // a bright blue
    mdl.skins = {MdlSkin{{skin}, {}, false, -1}};
    return BuildMdl(mdl);
}

// The models the client loads at start-up or on first use of a beam.
const char* const kSampleBeamModelNames[5] = {"progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl",
                                              "progs/beam.mdl", "progs/star2.mdl"};

bool WriteSampleBeamModels(const std::string& game_dir)
{
    const Bytes beam = SampleBeamModel();
    for (const char* name : kSampleBeamModelNames)
        if (!WriteFile(game_dir + "/" + name, beam))
            return false;
    return true;
}

}  // namespace kit
