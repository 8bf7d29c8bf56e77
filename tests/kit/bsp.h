// Brush-map builder: compiles a world of axis-aligned boxes into a map file of version 29
// or 30, the format the engine's map loader reads.
//
//     kit::MapBuilder map(29);                                   // or 30
//     map.Room({-512, -512, -64}, {512, 512, 256});              // carve open space
//     map.Box({0, 0, 0}, {64, 64, 18}, kit::Contents::Solid, "step");
//     map.Box({128, 0, -64}, {256, 128, 0}, kit::Contents::Water);
//     int door = map.BrushEntity({{"classname", "func_door"}},
//                                {{{-8, 200, -64}, {8, 264, 64}}});   // 1: model_path "*1"
//     map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
//     kit::Bytes bsp = map.Build();
//
// The world: everything outside the rooms is solid; rooms (which may overlap or touch, to make
// corridors and L-shapes) are open space; boxes give their contents to the space they cover.
// Where things overlap, the stronger contents win: solid, then sky, lava, slime, water, and
// open room space last; between equals the box given later wins (that matters only for the
// texture). Coordinates are whole units. A point on a box face belongs to the box when it is
// on the box's minimum face and to the outside when it is on its maximum face.
//
// What Build() makes:
// - a node tree of axial planes whose leaves have uniform contents; every solid region is
//   leaf 0, the shared outside leaf; the world's open and liquid leaves are 1..N, then the
//   open leaves of the submodels;
// - faces where open or liquid space meets other contents: a face looks into the open or
//   liquid side and carries the texture of the other side (the room's texture for the solid
//   around a room). Between two different non-solid contents there is one face, looking into
//   the weaker side with the stronger side's texture, listed by the leaves of both sides (sky
//   counts as not visible from inside, so a sky face is listed by the open leaf only).
//   Pieces on one node's plane that look the same way with one texture are joined into
//   rectangles; faces are quads wound clockwise seen from the front, cut on a 256-unit world
//   grid so that no extent exceeds 256 texels (17 light samples on a side);
// - texture projections along the world axes, one texel per unit, no offset; projections of
//   textures named "*..." or "sky..." carry flag bit 0;
// - light: style 0, one sample per 16 texels plus one on each axis, all of one level (white:
//   one byte per sample for version 29, three equal bytes for version 30); faces of "*..." and
//   "sky..." textures have no light (offset -1, styles 255);
// - visibility rows for the world leaves: by default each leaf sees every leaf it can reach
//   through open, liquid or sky space (two sealed rooms do not see each other); with
//   Visibility(Vis::All) every leaf sees every leaf. Identical rows are stored once;
//   leaf 0 and submodel leaves have no row (offset -1);
// - clip hulls 1 to 3 for the version's hull boxes (MapHullBox): each box and the solid around
//   the rooms grown by the hull box, so that a point is solid in hull h exactly when the hull
//   box placed at that point reaches solid; liquid and sky boxes grow the same way;
// - submodels: 0 is the world; each brush entity's boxes (open space around them) become the
//   next submodel with its own node tree, leaves, faces and hulls, and the entity text gets
//   "model_path" "*n". Submodel origins are 0 and their visible-leaf count is 0;
// - entity text: the world entity ("classname" "worldspawn" and WorldKeys), then the entities
//   in the order they were added, NUL-terminated;
// - optionally a pack archive behind the header (PackFile): "PACK", directory position and
//   length at 124; the files and the directory follow the lumps; positions count from the
//   start of the map file.
//
// The builder throws std::runtime_error when the input is unusable (no room, a box without
// volume, a name too long, a quote in entity text) or the map exceeds a limit of the format
// (32767 faces, nodes, leaves, clip nodes or mark surfaces; 65535 vertices). A free-standing
// box costs about three nodes in every tree and five faces, so a map holds some thousands of
// boxes; version 30 has three distinct clip hulls, version 29 two (hull 3 is hull 1).
//
// Building is fast: a field of 2300 boxes (22000 faces) takes about a tenth of a second.
#pragma once

#include "kit/kit.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

enum class Contents : int32_t { Empty = -1, Solid = -2, Water = -3, Slime = -4, Lava = -5, Sky = -6 };

struct Vec3i {
    int x = 0, y = 0, z = 0;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// A box of a brush entity. An empty texture takes the default for the contents: "wall" for
// solid, "*water", "*slime", "*lava", "sky".
struct Brush {
    Vec3i min, max;
    Contents contents = Contents::Solid;
    std::string texture = {};
};

enum class Vis { Reach, All };

// The collision box of hull 1..3 of a map version (hull 0 is the point, all zero).
// How a declared texture is stored in the texture lump.
enum class TextureStore {
    Pixels,      // header, four mip levels and, for version 30, the palette
    HeaderOnly,  // name and size with mip offsets 0: the engine takes it from an image or a WAD
    Missing,     // offset -1 in the lump's table: faces drawn with it get the checkerboard
};

struct HullBox {
    Vec3i min, max;
};
HullBox MapHullBox(int version, int hull);

class MapBuilder {
public:
    explicit MapBuilder(int version = 29);

    // Open space; its walls, floor and ceiling are drawn with the texture (default "wall").
    void Room(Vec3i min, Vec3i max, const std::string& texture = "");
    // A world box; Contents::Empty is not allowed (rooms carve open space).
    void Box(Vec3i min, Vec3i max, Contents contents = Contents::Solid, const std::string& texture = "");
    // A brush entity: its boxes become the next submodel; returns its number (1, 2, ...).
    int BrushEntity(const KeyValues& keys, const std::vector<Brush>& brushes);
    // A point entity.
    void Entity(const KeyValues& keys);
    // Keys of the world entity, after its "classname" "worldspawn".
    void WorldKeys(const KeyValues& keys);
    // Declares a texture's size (multiples of 16; names up to 15 characters) and optionally its
    // level-0 pixels (width x height palette indexes; smaller levels are sampled from it).
    // Textures not declared are 64 x 64 ("sky..." 256 x 128) with a checker of indexes below 224.
    // Version-30 textures carry a fixed palette of 256 colours (BspPalette30).
    void Texture(const std::string& name, int width, int height, const Bytes& pixels = {},
                 TextureStore store = TextureStore::Pixels);
    // The light level of every sample (default 128).
    void Light(uint8_t level);
    void Visibility(Vis mode);
    // A file of the embedded pack archive (names up to 55 characters).
    void PackFile(const std::string& name, const Bytes& data);

    Bytes Build() const;

private:
    struct BoxDef {
        Vec3i min, max;
        Contents contents;
        std::string texture;
    };
    struct ModelDef {
        std::vector<BoxDef> boxes;
    };
    struct TextureDef {
        std::string name;
        int width, height;
        Bytes pixels;
        TextureStore store = TextureStore::Pixels;
    };
    struct PackEntry {
        std::string name;
        Bytes data;
    };

    int version_;
    std::vector<BoxDef> rooms_;
    std::vector<ModelDef> models_;  // [0] holds the world's boxes
    std::vector<KeyValues> entities_;
    KeyValues world_keys_;
    std::vector<TextureDef> textures_;
    std::vector<PackEntry> pack_;
    uint8_t light_ = 128;
    Vis vis_ = Vis::Reach;

    friend struct MapCompiler;
};

// The palette written behind every version-30 texture: 256 RGB triples.
Bytes BspPalette30();

// A coloured light file (.lit, beside a version-29 map): "KLIT", the version, then red, green
// and blue for each sample.
Bytes LitFile(const Bytes& rgb, int32_t version = 1);
// The .lit of a built version-29 map with every sample of its light lump in one colour.
Bytes MapLit(const Bytes& map, uint8_t red, uint8_t green, uint8_t blue);

// The lumps of a map file, in header order, and their record sizes (0: bytes or text).
enum BspLump {
    kLumpEntities,
    kLumpPlanes,
    kLumpTextures,
    kLumpVertices,
    kLumpVisibility,
    kLumpNodes,
    kLumpProjections,
    kLumpFaces,
    kLumpLight,
    kLumpClipNodes,
    kLumpLeaves,
    kLumpMarkSurfaces,
    kLumpEdges,
    kLumpSurfaceEdges,
    kLumpSubmodels,
    kLumpCount
};
extern const int kBspRecordSize[kLumpCount];
constexpr int kBspHeaderSize = 124;

// Sets the four ambient sound levels (water, sky, slime, lava) of every open or liquid leaf
// of a built map whose box lies inside min .. max (the builder leaves them 0).
void SetLeafAmbience(Bytes& map, Vec3i min, Vec3i max, const uint8_t levels[4]);

// Access to a built file for tests that damage it on purpose.
struct LumpRef {
    int32_t offset, length;
};
LumpRef GetLump(const Bytes& map, int lump);
void SetLump(Bytes& map, int lump, LumpRef ref);
Bytes LumpData(const Bytes& map, int lump);
// Appends new contents for a lump at the end of the file (4-aligned) and points the lump at it.
void ReplaceLump(Bytes& map, int lump, const Bytes& data);

}  // namespace kit
