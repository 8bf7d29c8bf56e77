/*
 * Compiles integer, axis-aligned boxes into a version 29 or 30 map file, and offers helpers that
 * read or patch lumps of finished bytes. The MapBuilder calls check and record input; Build hands
 * the builder to a MapCompiler, where Compile has to run before Write. Compile sorts each model's
 * boxes into a KdTree, takes nodes, leaves and faces from it, and then builds trees of grown boxes
 * for the clip hulls. All models share the same tables, so planes, vertices and texture
 * projections are reused between them. Write turns the tables into lumps and patches their places
 * into the header. Rejected input and exceeded limits throw std::runtime_error through Fail.
 */
#include "kit/bsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace kit {

// Record sizes by lump number, which have to agree with what Write puts out. A leaf, for example,
// is 4 + 4 + 12 + 2 + 2 + 4 = 28 bytes, the step SetLeafAmbience uses.
const int kBspRecordSize[kLumpCount] = {0, 20, 0, 12, 0, 24, 40, 20, 0, 8, 28, 2, 4, 4, 64};

namespace {

// Far beyond kMaxCoord, so a box accepted by CheckBox lies strictly inside an unbounded region and
// each of its sides can become a splitting plane.
constexpr int kUnbounded = 1 << 24;  // stands for an infinite region
constexpr int kMaxCoord = 32000;      // node and leaf boxes are 16-bit
constexpr int kFaceGrid = 256;        // faces are cut on this world grid
constexpr int kClipMargin = 128;      // beyond the largest hull box

constexpr int kEmpty = -1, kSolid = -2, kSky = -6;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("kit::MapBuilder: " + what);
}

struct Box3 {
    int lo[3], hi[3];
};

Box3 ToBox(Vec3i a, Vec3i b)
{
    return {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
}

Box3 UnboundedBox()
{
    return {{-kUnbounded, -kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded, kUnbounded}};
}

// Interiors meet.
bool Overlaps(const Box3& a, const Box3& b)
{
    // Boxes that only share a side do not overlap: 0..64 and 64..128 fail here.
    for (int i = 0; i < 3; i++)
        if (a.lo[i] >= b.hi[i] || a.hi[i] <= b.lo[i])
            return false;
    return true;
}

bool Covers(const Box3& outer, const Box3& inner)
{
    // Equal sides count as covered, so a box covers itself.
    for (int i = 0; i < 3; i++)
        if (outer.lo[i] > inner.lo[i] || outer.hi[i] < inner.hi[i])
            return false;
    return true;
}

Box3 Intersect(const Box3& a, const Box3& b)
{
    Box3 r;
    // Boxes that lie apart give a result with lo above hi, so test Overlaps first where that can
    // happen.
    for (int i = 0; i < 3; i++) {
        r.lo[i] = std::max(a.lo[i], b.lo[i]);
        r.hi[i] = std::min(a.hi[i], b.hi[i]);
    }
    return r;
}

void Widen(Box3& a, const Box3& b)
{
    for (int i = 0; i < 3; i++) {
        a.lo[i] = std::min(a.lo[i], b.lo[i]);
        a.hi[i] = std::max(a.hi[i], b.hi[i]);
    }
}

// Which contents win where boxes overlap.
int Rank(int contents)
{
    // The ranking is also used to decide from which side the face between two viewable cells is
    // made.
    switch (contents) {
    case kSolid: return 6;
    case kSky: return 5;
    case -5: return 4;
    case -4: return 3;
    case -3: return 2;
    default: return 1;
    }
}

// Contents one can look out of: faces are made on their side of a boundary.
bool Viewable(int contents)
{
    return contents == kEmpty || contents == -3 || contents == -4 || contents == -5;
}

// One input box of a KdTree. Its position in the list matters, because of two boxes of equal rank
// the later one wins.
struct Item {
    Box3 box;
    int contents;
    int owner;  // texture number, -1 for none
};

// A partition of space by axial planes into boxes of uniform contents. Child references:
// zero or positive a node, negative the leaf -1 - ref. Front (child 0) is the side at or
// above the plane.
struct KdNode {
    // The plane is axis = dist. The region is the space the node divides and may reach out to the
    // unbounded limits.
    int axis, dist;
    int child[2];
    Box3 region;
};

struct KdLeaf {
    Box3 cell;
    int contents;
    int owner;
    int side_node[6];  // the node whose plane makes side 2 * axis + (0 low, 1 high); -1 none
};

class KdTree {
public:
    std::vector<KdNode> nodes;
    std::vector<KdLeaf> leaves;
    // Negative when the whole region turned out to be a single leaf.
    int root = 0;

    // Items that do not reach into the region are dropped, and cells that no item reaches get
    // fallback_contents. The list is held by reference, so it has to live until the constructor is
    // done.
    KdTree(const std::vector<Item>& items, const Box3& region, int fallback_contents)
        : items_(items), fallback_(fallback_contents)
    {
        std::vector<int> ids;
        for (int i = 0; i < static_cast<int>(items.size()); i++)
            if (Overlaps(items[i].box, region))
                ids.push_back(i);
        // The region's own sides belong to no node, so they start at -1 and are replaced as splits
        // close in on a cell.
        int sides[6] = {-1, -1, -1, -1, -1, -1};
        root = Build(region, sides, ids);
    }

private:
    const std::vector<Item>& items_;
    int fallback_;

    bool Stronger(int a, int b) const
    {
        // The tie rule makes a later box override an earlier one of the same contents, for
        // instance with another texture.
        int ra = Rank(items_[a].contents), rb = Rank(items_[b].contents);
        return ra != rb ? ra > rb : a > b;
    }

    int MakeLeaf(const Box3& region, const int sides[6], int winner)
    {
        KdLeaf leaf;
        leaf.cell = region;
        leaf.contents = winner >= 0 ? items_[winner].contents : fallback_;
        leaf.owner = winner >= 0 ? items_[winner].owner : -1;
        std::copy(sides, sides + 6, leaf.side_node);
        leaves.push_back(leaf);
        // Taken after the push, so it equals -1 - index: the first leaf, index 0, is returned as
        // -1.
        return -static_cast<int>(leaves.size());
    }

    // The plane that cuts the fewest boxes; among those one that leaves a side with only the
    // boxes spanning the region on that axis (a wall, floor or margin comes off whole); then
    // the one that divides the boxes most evenly.
    bool ChooseSplit(const Box3& region, const std::vector<int>& ids, int& axis, int& dist) const
    {
        // A negative best_cut means that no candidate has been seen yet.
        long best_cut = -1, best_shared = 0, best_imbalance = 0;
        std::vector<int> los, his, cands;
        for (int a = 0; a < 3; a++) {
            los.clear();
            his.clear();
            cands.clear();
            long spanning = 0;
            for (int id : ids) {
                const Box3& b = items_[id].box;
                if (b.lo[a] <= region.lo[a] && b.hi[a] >= region.hi[a]) {
                    spanning++;  // spans the region on this axis: every plane cuts it
                    continue;
                }
                los.push_back(b.lo[a]);
                his.push_back(b.hi[a]);
                // Only box sides strictly inside the region are candidates. Both parts are then
                // smaller than the region, which is what ends the recursion.
                if (b.lo[a] > region.lo[a])
                    cands.push_back(b.lo[a]);
                if (b.hi[a] < region.hi[a])
                    cands.push_back(b.hi[a]);
            }
            std::sort(los.begin(), los.end());
            std::sort(his.begin(), his.end());
            std::sort(cands.begin(), cands.end());
            cands.erase(std::unique(cands.begin(), cands.end()), cands.end());
            const long n = static_cast<long>(los.size());
            size_t lo_at = 0, hi_at = 0;
            for (int c : cands) {
                // The candidates are sorted, so both counters only move forward. hi_at counts the
                // boxes that end at or below c, lo_at those that start below it. With boxes 0..20
                // and 50..80 and c = 20, both are 1, which gives one box on each side and none
                // cut.
                while (hi_at < his.size() && his[hi_at] <= c)
                    hi_at++;
                while (lo_at < los.size() && los[lo_at] < c)
                    lo_at++;
                long left = static_cast<long>(hi_at), right = n - static_cast<long>(lo_at);
                // Boxes wholly on neither side are cut, and so is each box that spans the region.
                long cut = n - left - right + spanning;
                long shared = (left == 0 || right == 0) ? 0 : 1;
                long imbalance = std::labs(left - right);
                // Compares cut first, then shared, then imbalance. On a full tie the earlier
                // candidate stays, so the lower axis and then the lower coordinate win and the
                // same input gives the same tree.
                if (best_cut < 0 || std::tie(cut, shared, imbalance) < std::tie(best_cut, best_shared, best_imbalance)) {
                    best_cut = cut;
                    best_shared = shared;
                    best_imbalance = imbalance;
                    axis = a;
                    dist = c;
                }
            }
        }
        return best_cut >= 0;
    }

    int Build(const Box3& region, const int sides[6], const std::vector<int>& ids)
    {
        int winner = -1;
        for (int id : ids)
            if (winner < 0 || Stronger(id, winner))
                winner = id;
        // With no box here, or with the strongest one filling the region, the contents are
        // uniform. Otherwise the winner has a side inside the region, which gives ChooseSplit a
        // plane to choose.
        if (winner < 0 || Covers(items_[winner].box, region))
            return MakeLeaf(region, sides, winner);
        int axis = 0, dist = 0;
        if (!ChooseSplit(region, ids, axis, dist))
            return MakeLeaf(region, sides, winner);

        // The node is added before its children, so children have higher indexes than their
        // parent; the passes that run from the last node back to the first rely on it. It is
        // reached by index below, because the recursion grows the vector and can move its storage.
        const int index = static_cast<int>(nodes.size());
        nodes.push_back({axis, dist, {0, 0}, region});
        for (int side = 0; side < 2; side++) {
            Box3 part = region;
            int part_sides[6];
            std::copy(sides, sides + 6, part_sides);
            // The front part gets the plane as its low side and the back part as its high side. A
            // deeper split on the same side overwrites the entry, so a leaf remembers the node
            // that finally bounds it.
            if (side == 0) {
                part.lo[axis] = dist;
                part_sides[2 * axis] = index;
            } else {
                part.hi[axis] = dist;
                part_sides[2 * axis + 1] = index;
            }
            std::vector<int> part_ids;
            part_ids.reserve(ids.size());
            for (int id : ids)
                if (Overlaps(items_[id].box, part))
                    part_ids.push_back(id);
            int child = Build(part, part_sides, part_ids);
            nodes[index].child[side] = child;
        }
        return index;
    }
};

// Calls fn (piece, leaf) for every leaf met by a rectangle on the plane axis = c, looking
// just beyond the plane in direction dir (+1 or -1), starting at node ref.
template <class Fn>
void WalkBeyond(const KdTree& tree, int ref, int axis, int c, int dir, Box3 rect, Fn& fn)
{
    while (ref >= 0) {
        const KdNode& node = tree.nodes[ref];
        // The rectangle lies flat on this axis, so it goes to one child whole. When c equals the
        // node's plane, dir decides: looking up from 64 past a plane at 64 takes the front child,
        // looking down takes the back one.
        if (node.axis == axis) {
            bool front = dir > 0 ? c >= node.dist : c > node.dist;
            ref = node.child[front ? 0 : 1];
            continue;
        }
        const int s = node.axis, d = node.dist;
        if (rect.hi[s] <= d) {
            ref = node.child[1];
        } else if (rect.lo[s] >= d) {
            ref = node.child[0];
        } else {
            // The rectangle straddles the plane and is cut: 0..128 at 64 sends 64..128 into the
            // front child by recursion, while the loop goes on with 0..64 in the back child.
            Box3 upper = rect;
            upper.lo[s] = d;
            WalkBeyond(tree, node.child[0], axis, c, dir, upper, fn);
            rect.hi[s] = d;
            ref = node.child[1];
        }
    }
    // Turns the leaf reference back into an index: -1 is leaf 0.
    fn(rect, -1 - ref);
}

uint32_t NameHash(const std::string& s)
{
    // FNV-1a over the name's bytes. The cast keeps the result the same whether char is signed or
    // not, so generated texture colours do not depend on the platform.
    uint32_t h = 2166136261u;
    for (char ch : s)
        h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    return h;
}

bool SpecialTexture(const std::string& name)
{
    // Faces with these textures get no light samples in EmitFaces, and their projections are
    // flagged in Write.
    return (!name.empty() && name[0] == '*') || name.compare(0, 3, "sky") == 0;
}

std::string DefaultTexture(Contents c)
{
    switch (c) {
    case Contents::Water: return "*water";
    case Contents::Slime: return "*slime";
    case Contents::Lava: return "*lava";
    case Contents::Sky: return "sky";
    default: return "wall";
    }
}

void CheckBox(Vec3i a, Vec3i b, const char* what)
{
    // The limit keeps boxes within 16 bits and also lets VertexIndex pack a coordinate into 16
    // bits.
    const int lo[3] = {a.x, a.y, a.z}, hi[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; i++) {
        if (lo[i] >= hi[i])
            Fail(std::string(what) + " with no volume");
        if (lo[i] < -kMaxCoord || hi[i] > kMaxCoord)
            Fail(std::string(what) + " beyond +-32000");
    }
}

void CheckText(const std::string& s)
{
    // EntityText puts keys and values between quotes, one pair to a line and without escapes, so
    // either character would change the structure of the text.
    if (s.find_first_of("\"\n") != std::string::npos)
        Fail("entity text with a quote or newline: " + s);
}

}  // namespace

HullBox MapHullBox(int version, int hull)
{
    static const HullBox v29[4] = {
        {}, {{-16, -16, -24}, {16, 16, 32}}, {{-32, -32, -24}, {32, 32, 64}}, {{-16, -16, -24}, {16, 16, 32}}};
    static const HullBox v30[4] = {
        {}, {{-16, -16, -36}, {16, 16, 36}}, {{-32, -32, -32}, {32, 32, 32}}, {{-16, -16, -18}, {16, 16, 18}}};
    // Versions other than 30 get the first table. There hulls 1 and 3 are the same box, which
    // CompileClipHulls uses to share one set of nodes.
    if (hull < 0 || hull > 3)
        Fail("no hull " + std::to_string(hull));
    return version == 30 ? v30[hull] : v29[hull];
}

Bytes BspPalette30()
{
    // The low three bits of an index set red, the next three green and the top two blue. Index 75
    // has the parts 3, 1 and 1, which gives 108, 36, 85.
    Bytes pal;
    for (int i = 0; i < 256; i++) {
        pal.push_back(static_cast<uint8_t>((i & 7) * 36));
        pal.push_back(static_cast<uint8_t>(((i >> 3) & 7) * 36));
        pal.push_back(static_cast<uint8_t>((i >> 6) * 85));
    }
    return pal;
}

Bytes LitFile(const Bytes& rgb, int32_t version)
{
    Bytes out = {'K', 'L', 'I', 'T'};
    PutI32(out, version);
    PutBytes(out, rgb.data(), rgb.size());
    return out;
}

Bytes MapLit(const Bytes& map, uint8_t red, uint8_t green, uint8_t blue)
{
    Bytes rgb;
    // One colour triple for each byte of the light lump, so 289 bytes of light give 867 bytes of
    // colour.
    for (int32_t i = 0; i < GetLump(map, kLumpLight).length; i++)
        rgb.insert(rgb.end(), {red, green, blue});
    return LitFile(rgb);
}

MapBuilder::MapBuilder(int version) : version_(version)
{
    if (version != 29 && version != 30)
        Fail("version " + std::to_string(version) + " is neither 29 nor 30");
    // Model 0 is the world. Box adds to it, and brush entities count from 1.
    models_.emplace_back();
}

void MapBuilder::Room(Vec3i min, Vec3i max, const std::string& texture)
{
    CheckBox(min, max, "room");
    // A room is a box of empty contents in a world that is solid by default; its texture is what
    // WallTexture gives the bare solid seen from inside.
    rooms_.push_back({min, max, Contents::Empty, texture.empty() ? "wall" : texture});
}

void MapBuilder::Box(Vec3i min, Vec3i max, Contents contents, const std::string& texture)
{
    CheckBox(min, max, "box");
    if (contents == Contents::Empty)
        Fail("a box of empty contents (rooms carve open space)");
    models_[0].boxes.push_back({min, max, contents, texture.empty() ? DefaultTexture(contents) : texture});
}

int MapBuilder::BrushEntity(const KeyValues& keys, const std::vector<Brush>& brushes)
{
    if (brushes.empty())
        Fail("a brush entity without boxes");
    // The model is put together on the side, so a rejected brush leaves the list of models as it
    // was.
    ModelDef model;
    for (const Brush& b : brushes) {
        CheckBox(b.min, b.max, "brush");
        if (b.contents == Contents::Empty)
            Fail("a brush of empty contents");
        model.boxes.push_back({b.min, b.max, b.contents, b.texture.empty() ? DefaultTexture(b.contents) : b.texture});
    }
    // Taken before the push, so the first brush entity is model 1 and its entity gets the key
    // "model_path" with the value "*1".
    const int number = static_cast<int>(models_.size());
    models_.push_back(std::move(model));
    KeyValues with_model = keys;
    with_model.emplace_back("model_path", "*" + std::to_string(number));
    Entity(with_model);
    return number;
}

void MapBuilder::Entity(const KeyValues& keys)
{
    // All pairs are checked before the entity is recorded, so a rejected one adds nothing.
    // Repeated keys are kept in their order.
    for (const auto& [k, v] : keys) {
        CheckText(k);
        CheckText(v);
    }
    entities_.push_back(keys);
}

void MapBuilder::WorldKeys(const KeyValues& keys)
{
    for (const auto& [k, v] : keys) {
        CheckText(k);
        CheckText(v);
        world_keys_.emplace_back(k, v);
    }
}

void MapBuilder::Texture(const std::string& name, int width, int height, const Bytes& pixels,
                         TextureStore store)
{
    // Names are written into 16-byte fields, and 15 characters leave room for a closing zero.
    if (name.empty() || name.size() > 15)
        Fail("texture name '" + name + "' not 1 to 15 characters");
    // Four levels are stored, each half the size of the last in both directions. A side of 16 goes
    // 16, 8, 4, 2, so each level comes out whole.
    if (width <= 0 || height <= 0 || width % 16 || height % 16)
        Fail("texture " + name + " size not a positive multiple of 16");
    if (!pixels.empty() && pixels.size() != static_cast<size_t>(width) * height)
        Fail("texture " + name + " pixels do not match its size");
    // A second texture of the same name replaces the first in its place, so names stay unique and
    // the order stays as it was.
    for (TextureDef& t : textures_)
        if (t.name == name) {
            t = {name, width, height, pixels, store};
            return;
        }
    textures_.push_back({name, width, height, pixels, store});
}

void MapBuilder::Light(uint8_t level) { light_ = level; }

void MapBuilder::Visibility(Vis mode) { vis_ = mode; }

void MapBuilder::PackFile(const std::string& name, const Bytes& data)
{
    // The name field in the pack directory has 56 bytes, one of them left for a closing zero.
    if (name.empty() || name.size() > 55)
        Fail("pack file name '" + name + "' not 1 to 55 characters");
    pack_.push_back({name, data});
}

// One build: the tables of the file as they are filled.
struct MapCompiler {
    // The normal points along the positive axis; a face that looks the other way says so with side
    // = 1.
    struct Plane {
        int axis, dist;
    };
    // light is the offset of the face's samples in the light lump, or -1 for none.
    struct Face {
        int plane, side, first_edge, edge_count, projection;
        uint8_t styles[4];
        int light;
    };
    // vis is the offset of the leaf's row in the visibility lump, or -1 for none.
    struct Leaf {
        int contents, vis;
        Box3 box;
        int first_mark, mark_count;
    };
    // A child is a node index, or -1 - leaf for a leaf.
    struct Node {
        int plane;
        int child[2];
        Box3 box;
        int first_face, face_count;
    };
    // Unlike in Node, a negative child is the contents itself, since clip hulls have no leaves.
    struct ClipNode {
        int plane;
        int child[2];
    };
    struct Projection {
        int texture, axis;
    };
    // head[0] is a draw node, head[1] to head[3] are clip nodes.
    struct Submodel {
        Box3 box;
        int head[4];
        int first_face, face_count;
    };
    // A face before it is cut on the grid: a rectangle on the plane axis = coord, looking
    // along sign (+1 or -1) of that axis.
    struct FacePlan {
        int node, axis, coord, sign;
        Box3 rect;
        int texture;
        std::vector<int> leaves;             // the cells that list it
        int first_face = 0, face_count = 0;  // the file faces it became
    };

    const MapBuilder& mb;
    const int version;
    // A copy of the builder's list, because TextureIndex adds default textures while the builder
    // stays const.
    std::vector<MapBuilder::TextureDef> textures;
    std::map<std::pair<int, int>, int> plane_index;
    std::vector<Plane> planes;
    std::unordered_map<uint64_t, int> vertex_index;
    std::vector<std::array<int, 3>> vertices;
    std::unordered_map<uint64_t, int> open_edges;  // edges used once, by their direction
    // Edge 0 is a filler. Surface edges show their direction by sign, and 0 has none, so real
    // edges start at 1.
    std::vector<std::array<int, 2>> edges{{0, 0}};
    std::vector<int> surface_edges;
    std::map<std::pair<int, int>, int> projection_index;
    std::vector<Projection> projections;
    std::vector<Face> faces;
    std::vector<int> marks;
    std::vector<Leaf> leaves;
    std::vector<Node> nodes;
    std::vector<ClipNode> clip_nodes;
    std::vector<Submodel> submodels;
    Bytes light;
    Bytes vis;
    int world_leaf_count = 0;

    explicit MapCompiler(const MapBuilder& b) : mb(b), version(b.version_), textures(b.textures_)
    {
        // Leaf 0 stands for all solid space. A child reference of -1 means this leaf, which is why
        // EmitNode returns -1 for solid, and the world's other leaves start at 1.
        Leaf outside{};
        outside.contents = kSolid;
        outside.vis = -1;
        leaves.push_back(outside);
    }

    int TextureIndex(const std::string& name)
    {
        // Faces and projections store the index, so entries are only ever appended. A name not
        // found gets a texture of 64 x 64, or 256 x 128 for sky, without pixels of its own.
        for (size_t i = 0; i < textures.size(); i++)
            if (textures[i].name == name)
                return static_cast<int>(i);
        if (name.size() > 15)
            Fail("texture name '" + name + "' longer than 15 characters");
        bool sky = name.compare(0, 3, "sky") == 0;
        textures.push_back({name, sky ? 256 : 64, sky ? 128 : 64, {}});
        return static_cast<int>(textures.size() - 1);
    }

    int PlaneIndex(int axis, int dist)
    {
        // The new index is the current table size, which only counts if the key was not there yet.
        // Map and vector therefore grow together.
        auto [it, added] = plane_index.emplace(std::make_pair(axis, dist), static_cast<int>(planes.size()));
        if (added)
            planes.push_back({axis, dist});
        return it->second;
    }

    int VertexIndex(const std::array<int, 3>& v)
    {
        // Coordinates within +-32000 become 768 to 64768, so each fits its own 16 bits and two
        // different points never share a key.
        uint64_t key = (static_cast<uint64_t>(v[0] + 32768) << 32) | (static_cast<uint64_t>(v[1] + 32768) << 16) |
                       static_cast<uint64_t>(v[2] + 32768);
        auto [it, added] = vertex_index.emplace(key, static_cast<int>(vertices.size()));
        if (added)
            vertices.push_back(v);
        return it->second;
    }

    // An edge from a to b: the reverse of an edge used once before, or a new one.
    int SurfaceEdge(int a, int b)
    {
        // If edge 5 runs from vertex 2 to 7, a later face going from 7 to 2 gets -5. The edge is
        // then removed from the open ones, so no more than two faces share it.
        auto reverse = open_edges.find((static_cast<uint64_t>(b) << 32) | static_cast<uint64_t>(a));
        if (reverse != open_edges.end()) {
            int e = reverse->second;
            open_edges.erase(reverse);
            return -e;
        }
        int e = static_cast<int>(edges.size());
        edges.push_back({a, b});
        // If an edge of the same direction is still open, emplace leaves that one in place and the
        // new edge is not offered for sharing.
        open_edges.emplace((static_cast<uint64_t>(a) << 32) | static_cast<uint64_t>(b), e);
        return e;
    }

    int ProjectionIndex(int texture, int axis)
    {
        auto [it, added] = projection_index.emplace(std::make_pair(texture, axis), static_cast<int>(projections.size()));
        if (added)
            projections.push_back({texture, axis});
        return it->second;
    }

    // Texture vectors along the world axes: s then t, for a face on a plane of this axis.
    static void ProjectionVectors(int axis, float s[4], float t[4])
    {
        // Planes across x use y and -z, planes across y use x and -z, planes across z use x and
        // -y. With unit vectors and no shift, texture coordinates equal world coordinates up to
        // sign, so neighbouring faces line up. EmitFaces sizes the light from the same vectors
        // that Write stores.
        static const float vs[3][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
        static const float vt[3][3] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}};
        for (int i = 0; i < 3; i++) {
            s[i] = vs[axis][i];
            t[i] = vt[axis][i];
        }
        s[3] = t[3] = 0;
    }

    // The cuts of [lo, hi] on the face grid.
    static std::vector<int> GridCuts(int lo, int hi)
    {
        std::vector<int> cuts{lo};
        // The first grid line above lo. Integer division rounds towards zero, so negative values
        // need their own form: -300 to 300 gives the cuts -300, -256, 0, 256, 300.
        int g = (lo >= 0 ? lo / kFaceGrid + 1 : -((-lo) / kFaceGrid)) * kFaceGrid;
        // A negative lo that lies on the grid comes out as itself and has to move one line up, or
        // the first piece would be empty.
        if (g <= lo)
            g += kFaceGrid;
        for (; g < hi; g += kFaceGrid)
            cuts.push_back(g);
        cuts.push_back(hi);
        return cuts;
    }

    void EmitFaces(FacePlan& plan)
    {
        // u and v follow a in cyclic order, so going from u to v turns counter-clockwise around
        // +a. The winding of the corners below depends on it.
        const int a = plan.axis, u = (a + 1) % 3, v = (a + 2) % 3;
        const int texture = plan.texture;
        const bool special = SpecialTexture(textures[texture].name);
        const int projection = ProjectionIndex(texture, a);
        float sv[4], tv[4];
        ProjectionVectors(a, sv, tv);
        plan.first_face = static_cast<int>(faces.size());
        const std::vector<int> us = GridCuts(plan.rect.lo[u], plan.rect.hi[u]);
        const std::vector<int> vs = GridCuts(plan.rect.lo[v], plan.rect.hi[v]);
        for (size_t i = 0; i + 1 < us.size(); i++) {
            for (size_t j = 0; j + 1 < vs.size(); j++) {
                // Counter-clockwise around +axis; reversed for a face looking along +axis so
                // that it is clockwise seen from its front.
                int corner[4][2] = {{us[i], vs[j]}, {us[i + 1], vs[j]}, {us[i + 1], vs[j + 1]}, {us[i], vs[j + 1]}};
                if (plan.sign > 0) {
                    std::swap(corner[1][0], corner[3][0]);
                    std::swap(corner[1][1], corner[3][1]);
                }
                int vert[4];
                // The start values lie outside the range of allowed coordinates, so the first
                // corner replaces them.
                float smin = 999999, smax = -99999, tmin = 999999, tmax = -99999;
                for (int k = 0; k < 4; k++) {
                    std::array<int, 3> p;
                    p[a] = plan.coord;
                    p[u] = corner[k][0];
                    p[v] = corner[k][1];
                    vert[k] = VertexIndex(p);
                    float s = p[0] * sv[0] + p[1] * sv[1] + p[2] * sv[2] + sv[3];
                    float t = p[0] * tv[0] + p[1] * tv[1] + p[2] * tv[2] + tv[3];
                    smin = std::min(smin, s);
                    smax = std::max(smax, s);
                    tmin = std::min(tmin, t);
                    tmax = std::max(tmax, t);
                }
                Face f;
                f.plane = PlaneIndex(a, plan.coord);
                f.side = plan.sign < 0 ? 1 : 0;
                f.first_edge = static_cast<int>(surface_edges.size());
                f.edge_count = 4;
                for (int k = 0; k < 4; k++)
                    surface_edges.push_back(SurfaceEdge(vert[k], vert[(k + 1) % 4]));
                f.projection = projection;
                // Four styles of 255 and a light offset of -1 mean that the face has no light
                // samples.
                if (special) {
                    std::memset(f.styles, 255, 4);
                    f.light = -1;
                } else {
                    f.styles[0] = 0;
                    f.styles[1] = f.styles[2] = f.styles[3] = 255;
                    // One sample for every 16 units, with both ends rounded outwards. From 0 to
                    // 256 that is 16 - 0 + 1 = 17, so a full 256 x 256 piece has 289 samples: 289
                    // bytes in version 29, 867 in version 30 with three bytes each. Because of the
                    // grid cuts no piece exceeds 17 in a direction.
                    int ws = static_cast<int>(std::ceil(smax / 16) - std::floor(smin / 16)) + 1;
                    int wt = static_cast<int>(std::ceil(tmax / 16) - std::floor(tmin / 16)) + 1;
                    const int samples = ws * wt;
                    const int per_sample = version == 30 ? 3 : 1;
                    f.light = static_cast<int>(light.size());
                    light.insert(light.end(), static_cast<size_t>(samples * per_sample), mb.light_);
                }
                faces.push_back(f);
            }
        }
        plan.face_count = static_cast<int>(faces.size()) - plan.first_face;
    }

    // Hull 0 of one model: nodes, leaves and faces. Returns the head node.
    int CompileDrawHull(const std::vector<Item>& items, int fallback, const Box3& bounds, bool world,
                        int& first_face, int& face_count)
    {
        // The tree covers all space, and fallback decides what lies outside the boxes: solid for
        // the world, empty for a brush entity.
        KdTree tree(items, UnboundedBox(), fallback);
        const int leaf_total = static_cast<int>(tree.leaves.size());

        // Faces, as pieces of cell sides, and for the world which leaves reach one another.
        std::vector<std::vector<FacePlan>> node_plans(tree.nodes.size());
        // A union-find over the tree's leaves: each starts as its own group, and find shortens the
        // chains it walks.
        std::vector<int> group(tree.leaves.size());
        for (int i = 0; i < leaf_total; i++)
            group[i] = i;
        auto find = [&](int x) {
            while (group[x] != x)
                x = group[x] = group[group[x]];
            return x;
        };
        for (int ci = 0; ci < leaf_total; ci++) {
            const KdLeaf& cell = tree.leaves[ci];
            if (cell.contents == kSolid)
                continue;
            const bool viewable = Viewable(cell.contents);
            // A sky cell gets no faces on its own side, but in the world it is still walked so
            // that it joins the visibility groups.
            if (!viewable && !world)
                continue;
            for (int side = 0; side < 6; side++) {
                const int node = cell.side_node[side];
                if (node < 0)
                    continue;
                const int a = side / 2, dir = (side & 1) ? 1 : -1;
                const int c = (side & 1) ? cell.cell.hi[a] : cell.cell.lo[a];
                Box3 rect = cell.cell;
                // The cell's side as a flat rectangle, with both ends of this axis on the plane.
                rect.lo[a] = rect.hi[a] = c;
                auto visit = [&](const Box3& piece, int ni) {
                    const KdLeaf& other = tree.leaves[ni];
                    // Cells that touch are joined unless one is solid, so visibility passes
                    // through liquids and sky, and only solid separates groups.
                    if (world && other.contents != kSolid)
                        group[find(ci)] = find(ni);
                    if (!viewable || other.contents == cell.contents)
                        return;
                    // Between two viewable cells the face is made once, from the weaker side: a
                    // water surface comes from the empty cell above it, not from the water.
                    const bool both = Viewable(other.contents);
                    if (both && Rank(cell.contents) > Rank(other.contents))
                        return;  // made from the other side
                    FacePlan plan;
                    plan.node = node;
                    plan.axis = a;
                    plan.coord = c;
                    // The walk looks out of the cell, so the face looks back into it.
                    plan.sign = -dir;
                    plan.rect = piece;
                    // The box behind the face gives the texture. Bare solid has no owner, and
                    // there the cell's room decides.
                    plan.texture = other.owner >= 0 ? other.owner : WallTexture(cell);
                    plan.leaves.push_back(ci);
                    // A boundary one can see through belongs to both cells, so both leaves list
                    // it.
                    if (both)
                        plan.leaves.push_back(ni);
                    node_plans[node].push_back(std::move(plan));
                };
                // The walk can start at the node that makes this side, since the space just beyond
                // the side lies under that node's other child.
                WalkBeyond(tree, node, a, c, dir, rect, visit);
            }
        }
        for (auto& plans : node_plans)
            MergePlans(plans);

        // Subtrees that are all solid become the outside leaf.
        std::vector<char> solid(tree.nodes.size(), 0);
        auto is_solid = [&](int ref) { return ref < 0 ? tree.leaves[-1 - ref].contents == kSolid : solid[ref] != 0; };
        for (int n = static_cast<int>(tree.nodes.size()) - 1; n >= 0; n--)  // children come after parents
            solid[n] = is_solid(tree.nodes[n].child[0]) && is_solid(tree.nodes[n].child[1]);
        // The head of a draw hull has to be a node, and neither a single leaf nor an all-solid
        // tree leaves one to emit.
        if (tree.root < 0 || solid[tree.root])
            Fail("a model with nothing but solid or nothing at all");

        std::vector<int> file_leaf(tree.leaves.size(), -1);
        first_face = static_cast<int>(faces.size());
        // This also cuts the plans into file faces. Their first_face and face_count are valid only
        // from here on, so the leaf lists are made afterwards.
        const int head = EmitNode(tree, tree.root, bounds, solid, node_plans, file_leaf);
        face_count = static_cast<int>(faces.size()) - first_face;

        // Mark surfaces: every leaf lists the faces it looks at.
        std::vector<std::vector<int>> listed(tree.leaves.size());
        for (const auto& plans : node_plans)
            for (const FacePlan& plan : plans)
                for (int ci : plan.leaves)
                    for (int f = 0; f < plan.face_count; f++)
                        listed[ci].push_back(plan.first_face + f);
        for (int i = 0; i < leaf_total; i++) {
            if (file_leaf[i] < 0)
                continue;
            std::vector<int>& list = listed[i];
            std::sort(list.begin(), list.end());
            // A merged plan can name the same cell more than once, but a leaf should list each
            // face once.
            list.erase(std::unique(list.begin(), list.end()), list.end());
            Leaf& leaf = leaves[file_leaf[i]];
            leaf.first_mark = static_cast<int>(marks.size());
            leaf.mark_count = static_cast<int>(list.size());
            marks.insert(marks.end(), list.begin(), list.end());
        }

        if (world) {
            // Leaf 0 is left out. The count is right only because the world is compiled before the
            // brush entities, so its leaves are 1 to N.
            world_leaf_count = static_cast<int>(leaves.size()) - 1;
            std::vector<int> leaf_group(leaves.size(), -1);
            for (int i = 0; i < leaf_total; i++)
                if (file_leaf[i] >= 0)
                    leaf_group[file_leaf[i]] = find(i);
            WriteVisibility(leaf_group);
        }
        return head;
    }

    // Joins the pieces of one node's plane that look the same way with the same texture into
    // larger rectangles, where two share a whole edge.
    static void MergePlans(std::vector<FacePlan>& plans)
    {
        if (plans.size() < 2)
            return;
        // The plans of one node share its plane, so axis and coordinate are equal throughout and
        // only side and texture need comparing.
        const int a = plans[0].axis, u = (a + 1) % 3, v = (a + 2) % 3;
        auto merge_along = [&](int along, int across) {
            // Sorting puts the pieces of one strip next to each other in order of position, so
            // comparing with the last kept piece is enough to find neighbours.
            std::sort(plans.begin(), plans.end(), [&](const FacePlan& x, const FacePlan& y) {
                return std::tie(x.sign, x.texture, x.rect.lo[across], x.rect.hi[across], x.rect.lo[along]) <
                       std::tie(y.sign, y.texture, y.rect.lo[across], y.rect.hi[across], y.rect.lo[along]);
            });
            size_t out = 0;
            bool merged = false;
            for (size_t i = 1; i < plans.size(); i++) {
                FacePlan& last = plans[out];
                FacePlan& next = plans[i];
                // Pieces 0..64 and 64..128 of equal width across become one piece 0..128, which
                // keeps the leaves of both.
                if (last.sign == next.sign && last.texture == next.texture &&
                    last.rect.lo[across] == next.rect.lo[across] && last.rect.hi[across] == next.rect.hi[across] &&
                    last.rect.hi[along] == next.rect.lo[along]) {
                    last.rect.hi[along] = next.rect.hi[along];
                    last.leaves.insert(last.leaves.end(), next.leaves.begin(), next.leaves.end());
                    merged = true;
                } else if (++out != i) {
                    // Kept plans are packed towards the front. The test above skips a plan that is
                    // already in place, so it is never moved onto itself.
                    plans[out] = std::move(next);
                }
            }
            plans.resize(out + 1);
            return merged;
        };
        bool again = true;
        // A join in one direction can give two pieces equal edges in the other, so both passes
        // repeat until neither changes anything. Each join removes a plan, so the loop ends.
        while (again) {
            bool by_u = merge_along(u, v);
            bool by_v = merge_along(v, u);
            again = by_u || by_v;
        }
    }

    // The wall texture seen from an open or liquid cell: its room's.
    int WallTexture(const KdLeaf& cell)
    {
        // An open cell knows its room as owner. A liquid cell is owned by the liquid's box, so the
        // first room that contains the whole cell is used, and "wall" if no single room does.
        if (cell.contents == kEmpty && cell.owner >= 0)
            return cell.owner;
        for (const auto& room : mb.rooms_)
            if (Covers(ToBox(room.min, room.max), cell.cell))
                return TextureIndex(room.texture);
        return TextureIndex("wall");
    }

    // Emits a subtree, parent before children, and returns the reference a parent stores: a node
    // index, -1 for solid, or -1 - leaf.
    int EmitNode(const KdTree& tree, int ref, const Box3& bounds, const std::vector<char>& solid,
                 std::vector<std::vector<FacePlan>>& node_plans, std::vector<int>& file_leaf)
    {
        if (ref < 0) {
            const KdLeaf& kl = tree.leaves[-1 - ref];
            if (kl.contents == kSolid)
                return -1;
            Leaf leaf{};
            leaf.contents = kl.contents;
            leaf.vis = -1;
            // Cells at the edge of the tree reach out to the unbounded limits; cutting them to the
            // model's bounds gives a box that fits 16 bits.
            leaf.box = Intersect(kl.cell, bounds);
            file_leaf[-1 - ref] = static_cast<int>(leaves.size());
            leaves.push_back(leaf);
            return -static_cast<int>(leaves.size());
        }
        if (solid[ref])
            return -1;
        const KdNode& kn = tree.nodes[ref];
        const int index = static_cast<int>(nodes.size());
        Node node{};
        node.plane = PlaneIndex(kn.axis, kn.dist);
        node.box = Intersect(kn.region, bounds);
        node.first_face = static_cast<int>(faces.size());
        nodes.push_back(node);
        // The node's faces are emitted before its children add theirs, so first_face and
        // face_count describe one unbroken run.
        for (FacePlan& plan : node_plans[ref])
            EmitFaces(plan);
        nodes[index].face_count = static_cast<int>(faces.size()) - nodes[index].first_face;
        for (int side = 0; side < 2; side++) {
            int child = EmitNode(tree, kn.child[side], bounds, solid, node_plans, file_leaf);
            nodes[index].child[side] = child;
        }
        return index;
    }

    // Rows for the world leaves 1..N; leaves of one group see each other.
    void WriteVisibility(const std::vector<int>& leaf_group)
    {
        const int n = world_leaf_count;
        // One bit for each world leaf, rounded up: 10 leaves need 2 bytes. Bit j stands for leaf j
        // + 1, as leaf 0 has no bit.
        const size_t row_bytes = static_cast<size_t>(n + 7) / 8;
        std::map<int, Bytes> rows;
        for (int leaf = 1; leaf <= n; leaf++) {
            // Leaves of one group share a row. With Vis::All there is a single row 0 with all bits
            // set.
            int g = mb.vis_ == Vis::All ? 0 : leaf_group[leaf];
            Bytes& row = rows[g];
            row.resize(row_bytes, 0);
            if (mb.vis_ == Vis::All) {
                for (int j = 0; j < n; j++)
                    row[j >> 3] |= static_cast<uint8_t>(1 << (j & 7));
            } else {
                // Each leaf sets its own bit in the group's row, so the row is complete only after
                // the last leaf.
                row[(leaf - 1) >> 3] |= static_cast<uint8_t>(1 << ((leaf - 1) & 7));
            }
        }
        std::map<int, int> offsets;
        for (const auto& [g, row] : rows) {
            offsets[g] = static_cast<int>(vis.size());
            for (size_t i = 0; i < row.size(); i++) {
                // Bytes other than zero are copied; a run of zeros becomes a 0 and its length, at
                // most 255 to fit a byte. The row 5, 0, 0, 0, 1 is stored as 5, 0, 3, 1.
                if (row[i]) {
                    vis.push_back(row[i]);
                    continue;
                }
                size_t run = 1;
                while (i + run < row.size() && row[i + run] == 0 && run < 255)
                    run++;
                vis.push_back(0);
                vis.push_back(static_cast<uint8_t>(run));
                i += run - 1;
            }
        }
        // A second pass, because the offsets exist only once all rows are complete and compressed.
        for (int leaf = 1; leaf <= n; leaf++)
            leaves[leaf].vis = offsets[mb.vis_ == Vis::All ? 0 : leaf_group[leaf]];
    }

    // A clip hull of one model. Returns its head clip node.
    int CompileClipHull(const std::vector<Item>& items, int fallback)
    {
        KdTree tree(items, UnboundedBox(), fallback);
        // uniform[n]: the contents of a subtree that is all one, else 0.
        std::vector<int> uniform(tree.nodes.size(), 0);
        auto contents_of = [&](int ref) { return ref < 0 ? tree.leaves[-1 - ref].contents : uniform[ref]; };
        for (int n = static_cast<int>(tree.nodes.size()) - 1; n >= 0; n--) {
            int c0 = contents_of(tree.nodes[n].child[0]), c1 = contents_of(tree.nodes[n].child[1]);
            uniform[n] = (c0 != 0 && c0 == c1) ? c0 : 0;
        }
        const int root_contents = contents_of(tree.root);
        if (root_contents != 0) {
            // The head of a clip hull has to be a node index, so a hull of one contents gets a
            // node with the same contents on both sides; which plane it uses makes no difference.
            clip_nodes.push_back({PlaneIndex(0, 0), {root_contents, root_contents}});
            return static_cast<int>(clip_nodes.size()) - 1;
        }
        return EmitClipNode(tree, tree.root, uniform);
    }

    int EmitClipNode(const KdTree& tree, int ref, const std::vector<int>& uniform)
    {
        if (ref < 0)
            return tree.leaves[-1 - ref].contents;
        // A subtree of one contents collapses into that contents, which saves its nodes.
        if (uniform[ref] != 0)
            return uniform[ref];
        const KdNode& kn = tree.nodes[ref];
        const int index = static_cast<int>(clip_nodes.size());
        clip_nodes.push_back({PlaneIndex(kn.axis, kn.dist), {0, 0}});
        for (int side = 0; side < 2; side++) {
            int child = EmitClipNode(tree, kn.child[side], uniform);
            clip_nodes[index].child[side] = child;
        }
        return index;
    }

    static Item Grown(const Item& item, const HullBox& hb)
    {
        Item g = item;
        const int cmin[3] = {hb.min.x, hb.min.y, hb.min.z}, cmax[3] = {hb.max.x, hb.max.y, hb.max.z};
        for (int i = 0; i < 3; i++) {
            // Growing a box lets a moving box be tested as a point, its origin. The low side moves
            // by the hull's maximum and the high side by its minimum. A floor whose top is at 0
            // and a hull reaching 24 down give a top of 24, the height at which the origin rests.
            g.box.lo[i] -= cmax[i];
            g.box.hi[i] -= cmin[i];
        }
        return g;
    }

    // The contents values are used directly as the codes written to the file and compared with
    // kEmpty, kSolid and kSky.
    Item BoxItem(const MapBuilder::BoxDef& b) { return {ToBox(b.min, b.max), static_cast<int>(b.contents), TextureIndex(b.texture)}; }

    void Compile()
    {
        if (mb.rooms_.empty())
            Fail("a map without a room");

        // The world.
        Box3 world_box = ToBox(mb.rooms_[0].min, mb.rooms_[0].max);
        std::vector<Item> world_items;
        // Rooms go in first and boxes after them. The room list for the clip hulls is later cut
        // from the front of this one, so the order has to stay.
        for (const auto& room : mb.rooms_) {
            world_items.push_back(BoxItem(room));
            // Only rooms widen the world's bounds; a box that sticks out into the solid does not.
            Widen(world_box, world_items.back().box);
        }
        std::vector<Item> world_boxes;
        for (const auto& b : mb.models_[0].boxes)
            world_boxes.push_back(BoxItem(b));
        world_items.insert(world_items.end(), world_boxes.begin(), world_boxes.end());

        Submodel world{};
        world.box = world_box;
        // The world goes first, as its leaves have to be 1 to N for the visibility rows.
        world.head[0] = CompileDrawHull(world_items, kSolid, world_box, true, world.first_face, world.face_count);

        // The solid around the rooms as boxes, within a margin wider than any hull box, so
        // that growing each of them gives the solid of a clip hull.
        Box3 outer = world_box;
        for (int i = 0; i < 3; i++) {
            outer.lo[i] -= kClipMargin;
            outer.hi[i] += kClipMargin;
        }
        // Rooms only: the boxes inside them are grown separately and must not count as solid
        // around the rooms.
        std::vector<Item> room_items(world_items.begin(), world_items.begin() + static_cast<long>(mb.rooms_.size()));
        KdTree around(room_items, outer, kSolid);
        std::vector<Item> solid_around;
        for (const KdLeaf& leaf : around.leaves)
            if (leaf.contents == kSolid)
                solid_around.push_back({leaf.cell, kSolid, -1});

        CompileClipHulls(world, world_boxes, &solid_around, outer, world_box);
        submodels.push_back(world);

        // Brush entities.
        for (size_t m = 1; m < mb.models_.size(); m++) {
            Submodel sub{};
            std::vector<Item> items;
            for (const auto& b : mb.models_[m].boxes)
                items.push_back(BoxItem(b));
            // BrushEntity refuses an empty list, so there is a first box to start from.
            sub.box = items[0].box;
            for (const Item& it : items)
                Widen(sub.box, it.box);
            // Space around a brush entity is empty, and world is false, so its leaves get no
            // visibility rows.
            sub.head[0] = CompileDrawHull(items, kEmpty, sub.box, false, sub.first_face, sub.face_count);
            CompileClipHulls(sub, items, nullptr, Box3{}, Box3{});
            submodels.push_back(sub);
        }

        // These tables are addressed by signed 16-bit fields, while vertex numbers are written as
        // unsigned and may go up to 65535. The checks come before Write narrows the numbers.
        if (faces.size() > 32767)
            Fail("too many faces (" + std::to_string(faces.size()) + ")");
        if (nodes.size() > 32767)
            Fail("too many nodes (" + std::to_string(nodes.size()) + ")");
        if (leaves.size() > 32767)
            Fail("too many leaves (" + std::to_string(leaves.size()) + ")");
        if (clip_nodes.size() > 32767)
            Fail("too many clip nodes (" + std::to_string(clip_nodes.size()) + ")");
        if (marks.size() > 32767)
            Fail("too many mark surfaces (" + std::to_string(marks.size()) + ")");
        if (vertices.size() > 65535)
            Fail("too many vertices (" + std::to_string(vertices.size()) + ")");
        if (projections.size() > 32767)
            Fail("too many texture projections");
    }

    // Hulls 1-3: boxes grown by the hull box; for the world also the solid around the rooms,
    // inside an open outer box beyond which all is solid.
    void CompileClipHulls(Submodel& model, const std::vector<Item>& boxes, const std::vector<Item>* around,
                          const Box3& outer, const Box3& world_open)
    {
        // Hulls with the same box share their nodes: in version 29 head[3] becomes head[1] without
        // another tree.
        std::map<std::array<int, 6>, int> done;
        for (int h = 1; h <= 3; h++) {
            const HullBox hb = MapHullBox(version, h);
            std::array<int, 6> key = {hb.min.x, hb.min.y, hb.min.z, hb.max.x, hb.max.y, hb.max.z};
            auto found = done.find(key);
            if (found != done.end()) {
                model.head[h] = found->second;
                continue;
            }
            std::vector<Item> items;
            if (around) {
                // Empty contents has the lowest rank, so the grown solids override this box
                // wherever they reach into it, whatever the order.
                items.push_back({outer, kEmpty, -1});
                for (const Item& it : *around)
                    items.push_back(Grown(it, hb));
            }
            // Where the hull box's origin can be in the open at all: the rooms' bounds shrunk by
            // the hull box. Only that part of a grown box matters, and cut to it a box standing
            // on a floor ends on the floor's plane instead of reaching below it.
            Box3 open = world_open;
            const int cmin[3] = {hb.min.x, hb.min.y, hb.min.z}, cmax[3] = {hb.max.x, hb.max.y, hb.max.z};
            for (int i = 0; i < 3; i++) {
                // A room from 0 to 256 and a hull from -16 to 16 leave 16 to 240 for the origin.
                open.lo[i] -= cmin[i];
                open.hi[i] -= cmax[i];
            }
            for (const Item& it : boxes) {
                Item grown = Grown(it, hb);
                if (around) {
                    if (!Overlaps(grown.box, open))
                        continue;
                    grown.box = Intersect(grown.box, open);
                }
                items.push_back(grown);
            }
            // Beyond the outer box the world is solid, while a brush entity is surrounded by open
            // space.
            model.head[h] = CompileClipHull(items, around ? kSolid : kEmpty);
            done[key] = model.head[h];
        }
    }

    Bytes TextureLump() const
    {
        Bytes out;
        const int n = static_cast<int>(textures.size());
        // The count is followed by one offset for each texture. The offsets are placeholders until
        // the position of each texture is known, and they count from the start of the lump.
        PutI32(out, n);
        for (int i = 0; i < n; i++)
            PutI32(out, 0);
        const Bytes palette = BspPalette30();
        for (int i = 0; i < n; i++) {
            const auto& t = textures[i];
            // A missing texture keeps its number, with -1 as its offset and no data.
            if (t.store == TextureStore::Missing) {
                PatchI32(out, 4 + 4 * static_cast<size_t>(i), -1);
                continue;
            }
            PatchI32(out, 4 + 4 * static_cast<size_t>(i), static_cast<int32_t>(out.size()));
            const size_t start = out.size();
            PutName(out, t.name, 16);
            PutI32(out, t.width);
            PutI32(out, t.height);
            // Only name and size are stored; four zero offsets mean that no pixels follow.
            if (t.store == TextureStore::HeaderOnly) {
                for (int level = 0; level < 4; level++)
                    PutI32(out, 0);
                continue;
            }
            const size_t area = static_cast<size_t>(t.width) * t.height;
            // 16 bytes of name, 8 of size and 16 of level offsets come before the pixels. Offsets
            // count from the texture's own start: a 64 x 64 texture has its levels at 40, 4136,
            // 5160 and 5416.
            int32_t offset = 40;
            for (int level = 0; level < 4; level++) {
                PutI32(out, offset);
                offset += static_cast<int32_t>(area >> (2 * level));
            }
            Bytes base = t.pixels;
            // Without pixels a checkerboard of 8 x 8 squares is made. The name's hash picks one
            // index from 1 to 110 and the other 110 above it, so the two always differ.
            if (base.empty()) {
                const uint32_t h = NameHash(t.name);
                const uint8_t a = static_cast<uint8_t>(1 + h % 110), b = static_cast<uint8_t>(a + 110);
                base.resize(area);
                for (int y = 0; y < t.height; y++)
                    for (int x = 0; x < t.width; x++)
                        base[static_cast<size_t>(y) * t.width + x] = ((x / 8 + y / 8) & 1) ? a : b;
            }
            // Smaller levels take every second, fourth or eighth pixel. Averaging would make no
            // sense, since pixels are palette indexes.
            for (int level = 0; level < 4; level++) {
                const int w = t.width >> level, hgt = t.height >> level;
                for (int y = 0; y < hgt; y++)
                    for (int x = 0; x < w; x++)
                        out.push_back(base[static_cast<size_t>(y << level) * t.width + (x << level)]);
            }
            // Version 30 carries a palette in each texture: a 16-bit count of 256 and then 768
            // bytes of colour.
            if (version == 30) {
                PutI16(out, 256);
                PutBytes(out, palette.data(), palette.size());
            }
            while ((out.size() - start) % 4)
                out.push_back(0);
        }
        return out;
    }

    std::string EntityText() const
    {
        // The world's block comes first, with the world keys inside it; the entities follow in the
        // order they were added.
        std::string text = "{\n\"classname\" \"worldspawn\"\n";
        for (const auto& [k, v] : mb.world_keys_)
            text += "\"" + k + "\" \"" + v + "\"\n";
        text += "}\n";
        for (const auto& e : mb.entities_) {
            text += "{\n";
            for (const auto& [k, v] : e)
                text += "\"" + k + "\" \"" + v + "\"\n";
            text += "}\n";
        }
        return text;
    }

    static void PutBox16(Bytes& out, const Box3& b)
    {
        // The clamp keeps values in range for the 16-bit cast.
        for (int i = 0; i < 3; i++)
            PutI16(out, static_cast<int16_t>(std::clamp(b.lo[i], -kMaxCoord, kMaxCoord)));
        for (int i = 0; i < 3; i++)
            PutI16(out, static_cast<int16_t>(std::clamp(b.hi[i], -kMaxCoord, kMaxCoord)));
    }

    // Only reads the tables that Compile has filled. Each record is written field by field, so
    // order and widths here are the file layout.
    Bytes Write() const
    {
        Bytes lumps[kLumpCount];
        {
            std::string text = EntityText();
            lumps[kLumpEntities].assign(text.begin(), text.end());
            // The entity text ends with a zero byte, which counts towards the lump's length.
            lumps[kLumpEntities].push_back(0);
        }
        for (const Plane& p : planes) {
            Bytes& out = lumps[kLumpPlanes];
            for (int i = 0; i < 3; i++)
                PutF32(out, i == p.axis ? 1.0f : 0.0f);
            PutF32(out, static_cast<float>(p.dist));
            // The plane's type word is simply its axis, 0 to 2, as planes are never slanted.
            PutI32(out, p.axis);
        }
        lumps[kLumpTextures] = TextureLump();
        for (const auto& v : vertices)
            for (int i = 0; i < 3; i++)
                PutF32(lumps[kLumpVertices], static_cast<float>(v[i]));
        lumps[kLumpVisibility] = vis;
        for (const Node& n : nodes) {
            Bytes& out = lumps[kLumpNodes];
            PutI32(out, n.plane);
            PutI16(out, static_cast<int16_t>(n.child[0]));
            PutI16(out, static_cast<int16_t>(n.child[1]));
            PutBox16(out, n.box);
            // The detour through uint16_t keeps the bit pattern, as for a field read back as
            // unsigned.
            PutI16(out, static_cast<int16_t>(static_cast<uint16_t>(n.first_face)));
            PutI16(out, static_cast<int16_t>(static_cast<uint16_t>(n.face_count)));
        }
        for (const Projection& p : projections) {
            Bytes& out = lumps[kLumpProjections];
            float s[4], t[4];
            ProjectionVectors(p.axis, s, t);
            for (float f : s)
                PutF32(out, f);
            for (float f : t)
                PutF32(out, f);
            PutI32(out, p.texture);
            // Marks the textures whose faces were given no light samples.
            PutI32(out, SpecialTexture(textures[p.texture].name) ? 1 : 0);
        }
        for (const Face& f : faces) {
            Bytes& out = lumps[kLumpFaces];
            PutI16(out, static_cast<int16_t>(f.plane));
            PutI16(out, static_cast<int16_t>(f.side));
            PutI32(out, f.first_edge);
            PutI16(out, static_cast<int16_t>(f.edge_count));
            PutI16(out, static_cast<int16_t>(f.projection));
            PutBytes(out, f.styles, 4);
            PutI32(out, f.light);
        }
        lumps[kLumpLight] = light;
        for (const ClipNode& c : clip_nodes) {
            Bytes& out = lumps[kLumpClipNodes];
            PutI32(out, c.plane);
            PutI16(out, static_cast<int16_t>(c.child[0]));
            PutI16(out, static_cast<int16_t>(c.child[1]));
        }
        for (const Leaf& l : leaves) {
            Bytes& out = lumps[kLumpLeaves];
            PutI32(out, l.contents);
            PutI32(out, l.vis);
            PutBox16(out, l.box);
            PutI16(out, static_cast<int16_t>(l.first_mark));
            PutI16(out, static_cast<int16_t>(l.mark_count));
            PutI32(out, 0);  // ambient sound levels
        }
        for (int m : marks)
            PutI16(lumps[kLumpMarkSurfaces], static_cast<int16_t>(m));
        for (const auto& e : edges) {
            PutI16(lumps[kLumpEdges], static_cast<int16_t>(static_cast<uint16_t>(e[0])));
            PutI16(lumps[kLumpEdges], static_cast<int16_t>(static_cast<uint16_t>(e[1])));
        }
        for (int se : surface_edges)
            PutI32(lumps[kLumpSurfaceEdges], se);
        for (size_t m = 0; m < submodels.size(); m++) {
            const Submodel& s = submodels[m];
            Bytes& out = lumps[kLumpSubmodels];
            for (int i = 0; i < 3; i++)
                PutF32(out, static_cast<float>(s.box.lo[i]));
            for (int i = 0; i < 3; i++)
                PutF32(out, static_cast<float>(s.box.hi[i]));
            for (int i = 0; i < 3; i++)
                PutF32(out, 0.0f);
            for (int h = 0; h < 4; h++)
                PutI32(out, s.head[h]);
            // Only the world has visibility rows, so only its record carries a leaf count.
            PutI32(out, m == 0 ? world_leaf_count : 0);
            PutI32(out, s.first_face);
            PutI32(out, s.face_count);
        }

        Bytes file;
        PutI32(file, version);
        // Offset and length of each lump stay zero until the lump has been placed and can be
        // patched in.
        for (int i = 0; i < kLumpCount; i++) {
            PutI32(file, 0);
            PutI32(file, 0);
        }
        // The pack header sits directly behind the lump table, so its space has to be reserved
        // before the first lump is written.
        if (!mb.pack_.empty()) {
            PutBytes(file, "PACK", 4);
            PutI32(file, 0);
            PutI32(file, 0);
        }
        for (int i = 0; i < kLumpCount; i++) {
            // Lumps start on multiples of four. The length is the true one, without the padding
            // that follows.
            PatchI32(file, 4 + 8 * static_cast<size_t>(i), static_cast<int32_t>(file.size()));
            PatchI32(file, 8 + 8 * static_cast<size_t>(i), static_cast<int32_t>(lumps[i].size()));
            PutBytes(file, lumps[i].data(), lumps[i].size());
            while (file.size() % 4)
                file.push_back(0);
        }
        if (!mb.pack_.empty()) {
            // The packed files come first and their directory last, so each position is remembered
            // while the data goes out.
            std::vector<size_t> at;
            for (const auto& p : mb.pack_) {
                at.push_back(file.size());
                PutBytes(file, p.data.data(), p.data.size());
                while (file.size() % 4)
                    file.push_back(0);
            }
            // The two words after "PACK" are the directory's offset and its size, 64 bytes an
            // entry: 56 of name, 4 of position and 4 of length.
            PatchI32(file, 128, static_cast<int32_t>(file.size()));
            PatchI32(file, 132, static_cast<int32_t>(64 * mb.pack_.size()));
            for (size_t i = 0; i < mb.pack_.size(); i++) {
                PutName(file, mb.pack_[i].name, 56);
                PutI32(file, static_cast<int32_t>(at[i]));
                PutI32(file, static_cast<int32_t>(mb.pack_[i].data.size()));
            }
        }
        return file;
    }
};

Bytes MapBuilder::Build() const
{
    // Each call starts from a fresh compiler and leaves the builder unchanged, so a test can
    // build, add more and build again.
    MapCompiler compiler(*this);
    compiler.Compile();
    return compiler.Write();
}

LumpRef GetLump(const Bytes& map, int lump)
{
    // Only the lump number and the header's presence are checked. The returned range can lie
    // outside the file; LumpData tests that.
    if (lump < 0 || lump >= kLumpCount || map.size() < kBspHeaderSize)
        Fail("no lump " + std::to_string(lump) + " in this file");
    auto word = [&](size_t at) {
        // Bytes are joined with the lowest first, widened to unsigned beforehand so that shifting
        // the top byte cannot overflow.
        return static_cast<int32_t>(static_cast<uint32_t>(map[at]) | static_cast<uint32_t>(map[at + 1]) << 8 |
                                    static_cast<uint32_t>(map[at + 2]) << 16 | static_cast<uint32_t>(map[at + 3]) << 24);
    };
    return {word(4 + 8 * static_cast<size_t>(lump)), word(8 + 8 * static_cast<size_t>(lump))};
}

void SetLump(Bytes& map, int lump, LumpRef ref)
{
    if (lump < 0 || lump >= kLumpCount || map.size() < kBspHeaderSize)
        Fail("no lump " + std::to_string(lump) + " in this file");
    // The range is written unchecked, so a test can point a lump wherever it likes.
    PatchI32(map, 4 + 8 * static_cast<size_t>(lump), ref.offset);
    PatchI32(map, 8 + 8 * static_cast<size_t>(lump), ref.length);
}

Bytes LumpData(const Bytes& map, int lump)
{
    LumpRef ref = GetLump(map, lump);
    // Negative values are refused before the casts, and the sum is made in size_t so that two
    // large values do not overflow 32 bits.
    if (ref.offset < 0 || ref.length < 0 || static_cast<size_t>(ref.offset) + static_cast<size_t>(ref.length) > map.size())
        Fail("lump " + std::to_string(lump) + " lies outside the file");
    return Bytes(map.begin() + ref.offset, map.begin() + ref.offset + ref.length);
}

void SetLeafAmbience(Bytes& map, Vec3i min, Vec3i max, const uint8_t levels[4])
{
    const LumpRef ref = GetLump(map, kLumpLeaves);
    LumpData(map, kLumpLeaves);  // checks that the lump lies inside the file
    const int lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    // The cast brings back the sign of the 16-bit box coordinates.
    auto i16 = [&](size_t at) { return static_cast<int16_t>(map[at] | map[at + 1] << 8); };
    for (int32_t at = ref.offset; at + kBspRecordSize[kLumpLeaves] <= ref.offset + ref.length;
         at += kBspRecordSize[kLumpLeaves]) {
        const size_t leaf = static_cast<size_t>(at);
        if (static_cast<int32_t>(map[leaf] | map[leaf + 1] << 8 | map[leaf + 2] << 16 | map[leaf + 3] << 24) ==
            static_cast<int32_t>(Contents::Solid))
            continue;
        bool inside = true;
        // The leaf's box has its minimum at byte 8 and its maximum at 14, and the ambient levels
        // start at 24. The whole leaf has to lie within the given range; one that only overlaps it
        // keeps its levels.
        for (int i = 0; i < 3; i++)
            inside = inside && i16(leaf + 8 + 2 * i) >= lo[i] && i16(leaf + 14 + 2 * i) <= hi[i];
        if (inside)
            for (int i = 0; i < 4; i++)
                map[leaf + 24 + i] = levels[i];
    }
}

void ReplaceLump(Bytes& map, int lump, const Bytes& data)
{
    // Called for its checks, so a wrong lump number throws before the map is touched.
    GetLump(map, lump);
    while (map.size() % 4)
        map.push_back(0);
    // The new data goes to the end and the header is pointed at it. The old bytes stay where they
    // are, so the offsets of the other lumps remain right.
    const int32_t at = static_cast<int32_t>(map.size());
    PutBytes(map, data.data(), data.size());
    SetLump(map, lump, {at, static_cast<int32_t>(data.size())});
}

}  // namespace kit
