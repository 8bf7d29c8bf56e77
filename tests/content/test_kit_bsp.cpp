// The map builder of the content kit: the files it writes are read back here by a small reader
// that walks them the way the engine does (point in leaf, clip-hull contents, hull traces,
// visibility rows, face extents and light offsets).
#include "kit/bsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kit::Bytes;
using kit::Contents;
using V3 = std::array<float, 3>;

// Assembles the four bytes lowest first as unsigned values, so the shift by 24 cannot overflow a
// signed int. Every byte goes through at(), so a read past the end throws std::out_of_range and
// fails the test instead of returning rubbish.
int32_t I32(const Bytes& b, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
                                static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24);
}
int16_t I16(const Bytes& b, size_t at)
{
    // The casts keep the low 16 bits and then read them as signed: bytes FE FF give 0xFFFE, which
    // becomes -2. Child links and contents rely on that sign.
    return static_cast<int16_t>(static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8));
}
// Goes through I16 and casts back, which restores the same 16 bits: FF FF is -1 there and 65535
// here.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(I16(b, at)); }
float F32(const Bytes& b, size_t at)
{
    // Copies the bit pattern with memcpy, because reading an int through a float pointer would
    // break the aliasing rules.
    int32_t i = I32(b, at);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

// Contents are negative numbers, which lets one child field hold either a node index (zero or
// more) or contents. In these tests -1 is open space, -3 water and -6 sky.
constexpr int kSolid = -2;

// A map file read back into tables.
struct MapView {
    // A type below 3 is the index of the axis the plane is square to. The walks then compare that
    // one coordinate with dist and do not look at the normal.
    struct Plane {
        V3 normal;
        float dist;
        int type;
    };
    // A child of zero or more is another node; a negative child c means leaf -1 - c. The box is
    // stored in whole units.
    struct Node {
        int plane;
        int child[2];
        int mins[3], maxs[3];
        int first_face, face_count;
    };
    // contents has the same negative codes as the clip nodes. vis is a byte offset into the
    // visibility lump, or negative when the leaf has no row.
    struct Leaf {
        int contents, vis;
        int mins[3], maxs[3];
        int first_mark, mark_count;
    };
    // Unlike in Node, a negative child here is the contents value itself, not a leaf number.
    struct ClipNode {
        int plane;
        int child[2];
    };
    // Entries 0 to 2 of s and t are the texture axis and entry 3 is the shift added after the dot
    // product.
    struct Projection {
        float s[4], t[4];
        int texture, flags;
    };
    // A non-zero side means the face looks against its plane's normal. first_edge counts into
    // surface_edges, not into edges, and light is a byte offset into the light lump or -1 for
    // none.
    struct Face {
        int plane, side, first_edge, edge_count, projection;
        uint8_t styles[4];
        int light;
    };
    // head[0] is an index into nodes, while head[1] to head[3] are indexes into clip_nodes. Mixing
    // them up walks the wrong tree.
    struct Submodel {
        V3 mins, maxs, origin;
        int head[4];
        int vis_leaves, first_face, face_count;
    };
    struct Texture {
        std::string name;
        int width, height;
        uint32_t offsets[4];
        size_t at;  // position in the texture lump
    };

    int version;
    Bytes file;
    std::string entities;
    std::vector<Plane> planes;
    std::vector<V3> vertices;
    std::vector<Node> nodes;
    std::vector<Leaf> leaves;
    std::vector<ClipNode> clip_nodes;
    std::vector<Projection> projections;
    std::vector<Face> faces;
    std::vector<int> marks;
    std::vector<std::array<int, 2>> edges;
    std::vector<int> surface_edges;
    std::vector<Submodel> submodels;
    std::vector<Texture> textures;
    Bytes texture_lump, vis, light;

    // Decodes the whole file at once. A damaged file therefore fails while the view is being made,
    // and the tests can index the tables afterwards.
    explicit MapView(const Bytes& data) : file(data)
    {
        version = I32(file, 0);
        // All lumps are checked before any is decoded, because Read trusts both the range and the
        // record size.
        for (int l = 0; l < kit::kLumpCount; l++) {
            kit::LumpRef ref = kit::GetLump(file, l);
            if (ref.offset < 0 || ref.length < 0 || static_cast<size_t>(ref.offset + ref.length) > file.size())
                throw std::runtime_error("lump " + std::to_string(l) + " outside the file");
            // A record size of zero marks a lump of plain bytes; testing it first also keeps the
            // remainder from dividing by zero.
            if (kit::kBspRecordSize[l] && ref.length % kit::kBspRecordSize[l])
                throw std::runtime_error("funny lump size " + std::to_string(l));
        }
        // The text is copied whole, so the zero byte that ends it in the file stays part of the
        // string. EntityTextAndEmbeddedPack compares against that.
        Bytes e = kit::LumpData(file, kit::kLumpEntities);
        entities.assign(e.begin(), e.end());
        Read(kit::kLumpPlanes, [&](size_t at) {
            planes.push_back({{F32(file, at), F32(file, at + 4), F32(file, at + 8)}, F32(file, at + 12), I32(file, at + 16)});
        });
        Read(kit::kLumpVertices, [&](size_t at) { vertices.push_back({F32(file, at), F32(file, at + 4), F32(file, at + 8)}); });
        Read(kit::kLumpNodes, [&](size_t at) {
            // Children are read signed because their sign tells nodes from leaves; the face range
            // is read unsigned.
            Node n{I32(file, at), {I16(file, at + 4), I16(file, at + 6)}, {}, {}, U16(file, at + 20), U16(file, at + 22)};
            for (int i = 0; i < 3; i++) {
                n.mins[i] = I16(file, at + 8 + 2 * i);
                n.maxs[i] = I16(file, at + 14 + 2 * i);
            }
            nodes.push_back(n);
        });
        Read(kit::kLumpLeaves, [&](size_t at) {
            // Takes only the first 24 bytes of each record; what follows them plays no part in
            // these tests.
            Leaf l{I32(file, at), I32(file, at + 4), {}, {}, I16(file, at + 20), I16(file, at + 22)};
            for (int i = 0; i < 3; i++) {
                l.mins[i] = I16(file, at + 8 + 2 * i);
                l.maxs[i] = I16(file, at + 14 + 2 * i);
            }
            leaves.push_back(l);
        });
        Read(kit::kLumpClipNodes, [&](size_t at) { clip_nodes.push_back({I32(file, at), {I16(file, at + 4), I16(file, at + 6)}}); });
        Read(kit::kLumpProjections, [&](size_t at) {
            Projection p;
            for (int i = 0; i < 4; i++) {
                p.s[i] = F32(file, at + 4 * i);
                p.t[i] = F32(file, at + 16 + 4 * i);
            }
            p.texture = I32(file, at + 32);
            p.flags = I32(file, at + 36);
            projections.push_back(p);
        });
        Read(kit::kLumpFaces, [&](size_t at) {
            // The four style bytes sit at 12 to 15, between the projection index and the light
            // offset, and are filled in by the loop below.
            Face f{I16(file, at), I16(file, at + 2), I32(file, at + 4), I16(file, at + 8), I16(file, at + 10), {}, I32(file, at + 16)};
            for (int i = 0; i < 4; i++)
                f.styles[i] = file.at(at + 12 + i);
            faces.push_back(f);
        });
        Read(kit::kLumpMarkSurfaces, [&](size_t at) { marks.push_back(I16(file, at)); });
        // Vertex numbers are unsigned, so an edge can reach vertex 65535, twice as far as the
        // signed indexes of faces and leaves.
        Read(kit::kLumpEdges, [&](size_t at) { edges.push_back({U16(file, at), U16(file, at + 2)}); });
        // Signed on purpose of the format: the sign gives the direction in which the edge is
        // walked (see FaceVertex).
        Read(kit::kLumpSurfaceEdges, [&](size_t at) { surface_edges.push_back(I32(file, at)); });
        Read(kit::kLumpSubmodels, [&](size_t at) {
            Submodel s;
            for (int i = 0; i < 3; i++) {
                s.mins[i] = F32(file, at + 4 * i);
                s.maxs[i] = F32(file, at + 12 + 4 * i);
                s.origin[i] = F32(file, at + 24 + 4 * i);
            }
            for (int h = 0; h < 4; h++)
                s.head[h] = I32(file, at + 36 + 4 * h);
            s.vis_leaves = I32(file, at + 52);
            s.first_face = I32(file, at + 56);
            s.face_count = I32(file, at + 60);
            submodels.push_back(s);
        });
        vis = kit::LumpData(file, kit::kLumpVisibility);
        light = kit::LumpData(file, kit::kLumpLight);
        texture_lump = kit::LumpData(file, kit::kLumpTextures);
        // A map without textures may have an empty lump, and reading the count from it would
        // throw.
        if (!texture_lump.empty()) {
            const int n = I32(texture_lump, 0);
            for (int i = 0; i < n; i++) {
                // The lump opens with a count, followed by one offset per texture measured from
                // the start of the lump: texture 2 has its offset at byte 4 + 4 * 2 = 12.
                const size_t at = static_cast<size_t>(I32(texture_lump, 4 + 4 * static_cast<size_t>(i)));
                Texture t;
                t.at = at;
                // The name field is 16 bytes and may be full with no zero at the end, so the
                // length search is capped at 16.
                t.name.assign(reinterpret_cast<const char*>(&texture_lump.at(at)), strnlen(reinterpret_cast<const char*>(&texture_lump.at(at)), 16));
                t.width = I32(texture_lump, at + 16);
                t.height = I32(texture_lump, at + 20);
                // The level offsets are relative to the texture's own header, so pixels are found
                // at t.at + offsets[m].
                for (int m = 0; m < 4; m++)
                    t.offsets[m] = static_cast<uint32_t>(I32(texture_lump, at + 24 + 4 * static_cast<size_t>(m)));
                textures.push_back(t);
            }
        }
    }

    // Calls fn with the position in the file, not in the lump, of each record in turn. It is meant
    // for lumps with a non-zero record size, since that size is the loop's step.
    template <class Fn>
    void Read(int lump, Fn fn)
    {
        kit::LumpRef ref = kit::GetLump(file, lump);
        for (int at = 0; at < ref.length; at += kit::kBspRecordSize[lump])
            fn(static_cast<size_t>(ref.offset + at));
    }

    // The leaf holding a point, walked from a model's head node (first child at or above).
    int LeafAt(int model, const V3& p) const
    {
        // head[0] can be negative when a model has no nodes; the loop is then skipped and the
        // value is decoded as a leaf directly.
        int n = submodels.at(model).head[0];
        while (n >= 0) {
            const Node& node = nodes.at(n);
            const Plane& pl = planes.at(node.plane);
            // Both forms give the distance along the normal; for an axial plane that is simply one
            // coordinate, with the normal taken as pointing up that axis.
            float d = pl.type < 3 ? p[pl.type] : pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2];
            n = node.child[d >= pl.dist ? 0 : 1];
        }
        // Undoes the leaf coding: -1 is leaf 0, the shared solid leaf, and -4 is leaf 3.
        return -1 - n;
    }

    // Signed distance from the plane: positive in front, zero on it, negative behind. ClipContents
    // and HullCheck both use it, so they agree on which side a point lies.
    float PlaneDiff(int plane, const V3& p) const
    {
        const Plane& pl = planes.at(plane);
        if (pl.type < 3)
            return p[pl.type] - pl.dist;
        return pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2] - pl.dist;
    }

    // Contents through the clip nodes from a head node (back child when below the plane).
    int ClipContents(int n, const V3& p) const
    {
        // A head node that is already negative is returned as the contents, so an empty tree needs
        // no special case.
        while (n >= 0) {
            const ClipNode& c = clip_nodes.at(n);
            // A distance of exactly zero goes to the front child, the same choice that LeafAt
            // makes.
            n = c.child[PlaneDiff(c.plane, p) < 0 ? 1 : 0];
        }
        return n;
    }

    // Lets tests ask about all four hulls in one way: hull 0 finds a leaf and reads its contents,
    // the others read contents straight out of the clip nodes.
    int Contents(int model, int hull, const V3& p) const
    {
        if (hull == 0)
            return leaves.at(LeafAt(model, p)).contents;
        return ClipContents(submodels.at(model).head[hull], p);
    }

    // The expanded row of a leaf: leaf 0 and leaves without a row see everything.
    std::vector<bool> VisRow(int leaf) const
    {
        // The count leaves out leaf 0, so a row has one bit for each of the leaves 1 to n.
        const int n = submodels.at(0).vis_leaves;
        // Rounded up to whole bytes: 9 leaves need (9 + 7) / 8 = 2.
        const size_t row_bytes = static_cast<size_t>(n + 7) / 8;
        Bytes row;
        if (leaf == 0 || leaves.at(leaf).vis < 0) {
            row.assign(row_bytes, 0xFF);
        } else {
            // Rows carry no length; decoding stops once enough bytes have been produced. A damaged
            // row that runs off the lump throws from at().
            size_t at = static_cast<size_t>(leaves.at(leaf).vis);
            while (row.size() < row_bytes) {
                uint8_t b = vis.at(at++);
                if (b) {
                    row.push_back(b);
                } else {
                    // A zero byte is followed by how many zeros it stands for: 05 00 03 expands to
                    // 05 00 00 00.
                    uint8_t count = vis.at(at++);
                    row.insert(row.end(), count, 0);
                }
            }
        }
        // Shifts the bits so that the result can be indexed by leaf number: bit 0 is leaf 1, and
        // leaf 9 is bit 0 of the second byte. Entry 0 stays false.
        std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
        for (int i = 0; i < n; i++)
            seen[static_cast<size_t>(i) + 1] = (row.at(static_cast<size_t>(i) / 8) >> (i % 8)) & 1;
        return seen;
    }

    int FaceVertex(const Face& f, int i) const
    {
        // A positive entry walks the edge from its first vertex, a negative one from its second,
        // so neighbouring faces can share one edge in opposite directions. Edge 0 has no negative
        // form, which is why the face test refuses it.
        int e = surface_edges.at(static_cast<size_t>(f.first_edge + i));
        return e >= 0 ? edges.at(static_cast<size_t>(e))[0] : edges.at(static_cast<size_t>(-e))[1];
    }

    // Texture minimum and extent on s and t as the loader computes them.
    void Extents(const Face& f, int mins[2], int extents[2]) const
    {
        // The starting values lie outside the coordinates these maps use, so the first corner
        // replaces both.
        float lo[2] = {999999, 999999}, hi[2] = {-99999, -99999};
        const Projection& p = projections.at(static_cast<size_t>(f.projection));
        for (int i = 0; i < f.edge_count; i++) {
            const V3& v = vertices.at(static_cast<size_t>(FaceVertex(f, i)));
            const float* vec[2] = {p.s, p.t};
            for (int k = 0; k < 2; k++) {
                // Projects the corner onto the texture axis and adds the shift, which gives its
                // position in texels.
                float val = v[0] * vec[k][0] + v[1] * vec[k][1] + v[2] * vec[k][2] + vec[k][3];
                lo[k] = std::min(lo[k], val);
                hi[k] = std::max(hi[k], val);
            }
        }
        for (int k = 0; k < 2; k++) {
            // Widens the range outwards to multiples of 16. With lo 5 and hi 70, low is 0 and high
            // is 5, so the minimum is 0 and the extent 80.
            int low = static_cast<int>(std::floor(lo[k] / 16)), high = static_cast<int>(std::ceil(hi[k] / 16));
            mins[k] = low * 16;
            extents[k] = (high - low) * 16;
        }
    }

    const std::string& FaceTexture(const Face& f) const
    {
        return textures.at(static_cast<size_t>(projections.at(static_cast<size_t>(f.projection)).texture)).name;
    }

    V3 FrontNormal(const Face& f) const
    {
        // Works on a copy, because the plane is shared by faces looking both ways and must not be
        // turned round itself.
        V3 n = planes.at(static_cast<size_t>(f.plane)).normal;
        if (f.side)
            for (float& c : n)
                c = -c;
        return n;
    }

    V3 FaceCentre(const Face& f) const
    {
        // The mean of the corners, not the true centre of area. For a convex face it still lies
        // inside, which is all that the probe in front of the face needs.
        V3 c{0, 0, 0};
        for (int i = 0; i < f.edge_count; i++)
            for (int k = 0; k < 3; k++)
                c[k] += vertices.at(static_cast<size_t>(FaceVertex(f, i)))[k] / static_cast<float>(f.edge_count);
        return c;
    }

    double FaceArea(const Face& f) const
    {
        // Splits the face into triangles around its first corner and adds up their cross products,
        // each twice a triangle's area along the normal. The result is signed, so a face wound the
        // wrong way comes out negative and fails the test.
        V3 sum{0, 0, 0};
        const V3& o = vertices.at(static_cast<size_t>(FaceVertex(f, 0)));
        for (int i = 1; i + 1 < f.edge_count; i++) {
            const V3& a = vertices.at(static_cast<size_t>(FaceVertex(f, i)));
            const V3& b = vertices.at(static_cast<size_t>(FaceVertex(f, i + 1)));
            V3 u{a[0] - o[0], a[1] - o[1], a[2] - o[2]}, w{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
            sum[0] += u[1] * w[2] - u[2] * w[1];
            sum[1] += u[2] * w[0] - u[0] * w[2];
            sum[2] += u[0] * w[1] - u[1] * w[0];
        }
        V3 n = FrontNormal(f);
        // Clockwise seen from the front: the winding's normal points away from the front.
        return -(sum[0] * n[0] + sum[1] * n[1] + sum[2] * n[2]) / 2;
    }

    // The model whose face range holds a face.
    int FaceModel(int face) const
    {
        // Each range includes its first face and excludes first_face + face_count. A face in no
        // range gives -1, which callers must check before using it as a model index.
        for (size_t m = 0; m < submodels.size(); m++)
            if (face >= submodels[m].first_face && face < submodels[m].first_face + submodels[m].face_count)
                return static_cast<int>(m);
        return -1;
    }
};

// Contents of a point for a box placed at it, straight from a one-room layout: outside the room
// shrunk by the hull box it is solid; otherwise the strongest box that the hull box reaches.
struct Layout {
    // This is the reference answer for the hull tests, worked out from the boxes alone with no
    // planes or trees, so that a fault in the builder cannot hide in both.
    kit::Vec3i room_min, room_max;
    struct Item {
        kit::Vec3i min, max;
        Contents contents;
    };
    std::vector<Item> boxes;

    // Orders contents by which one wins where boxes overlap. Open space ranks 1, solid 6 and sky
    // 5; the last branch turns -3, -4 and -5 into 2, 3 and 4.
    static int Rank(int c) { return c == kSolid ? 6 : c == -6 ? 5 : c == -1 ? 1 : 2 - (c + 3); }

    int Expected(int version, int hull, const V3& p) const
    {
        // Hull 0 is a bare point and keeps the default box; the other hulls depend on the map
        // version.
        const kit::HullBox hb = hull ? kit::MapHullBox(version, hull) : kit::HullBox{};
        const int cmin[3] = {hb.min.x, hb.min.y, hb.min.z}, cmax[3] = {hb.max.x, hb.max.y, hb.max.z};
        const int rlo[3] = {room_min.x, room_min.y, room_min.z}, rhi[3] = {room_max.x, room_max.y, room_max.z};
        // The room test comes first and overrides every box: with a hull reaching 16 to the side,
        // x = 500 touches 516, past the wall at 512, and is solid.
        for (int i = 0; i < 3; i++)
            if (p[i] + cmin[i] < rlo[i] || p[i] + cmax[i] > rhi[i])
                return kSolid;
        int best = -1;
        for (const Item& b : boxes) {
            const int lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
            // The boxes overlap only if they do so on all three axes. The comparisons are strict,
            // so merely touching a face does not count.
            bool in = true;
            for (int i = 0; i < 3; i++)
                in = in && p[i] + cmax[i] > lo[i] && p[i] + cmin[i] < hi[i];
            // Replaces the best only when strictly stronger, so the order of the boxes in the list
            // makes no difference.
            int c = static_cast<int>(b.contents);
            if (in && Rank(c) > Rank(best))
                best = c;
        }
        return best;
    }

    // Hands back the builder before Build is called, so a test can add rooms, entities or light to
    // the same layout first.
    kit::MapBuilder Builder(int version) const
    {
        kit::MapBuilder map(version);
        map.Room(room_min, room_max);
        for (const Item& b : boxes)
            map.Box(b.min, b.max, b.contents);
        return map;
    }
};

// Boxes of every contents, overlapping one another and the room's wall.
Layout MixedLayout()
{
    Layout l;
    l.room_min = {-512, -512, -64};
    l.room_max = {512, 512, 256};
    // At (180, -180, -30) both the pool and the pillar hold the point and solid must win. The
    // corner box runs out to 600, past the wall at 512, so the builder also has to cope with boxes
    // that leave the room.
    l.boxes = {
        {{0, 0, -64}, {64, 64, -46}, Contents::Solid},         // a step
        {{128, -256, -64}, {384, 0, 0}, Contents::Water},       // a pool
        {{160, -200, -64}, {200, -160, 128}, Contents::Solid},  // a pillar standing in it
        {{300, -100, -64}, {420, 50, -20}, Contents::Slime},    // overlaps the pool
        {{-384, 128, -64}, {-128, 256, -32}, Contents::Lava},
        {{-512, -512, 224}, {512, 512, 256}, Contents::Sky},    // the ceiling
        {{400, 400, -100}, {600, 600, 100}, Contents::Solid},   // through the corner
        {{-300, -300, 40}, {-200, -200, 80}, Contents::Solid},  // floating
    };
    return l;
}

// The defaults describe a move that has met nothing yet: all_solid holds until the first leaf that
// is not solid clears it, and fraction 1 means that the whole move was made.
struct Trace {
    bool all_solid = true, start_solid = false, in_open = false, in_water = false;
    float fraction = 1;
    V3 end{};
    V3 normal{};
};

// The recursive hull check of the collision code, over a map's clip nodes.
bool HullCheck(const MapView& m, int num, float p1f, float p2f, V3 p1, V3 p2, Trace& t)
{
    // A negative number is the contents of the space that this piece of the move lies in. It
    // returns true to tell the caller to go on with the rest of the move.
    if (num < 0) {
        if (num != kSolid) {
            t.all_solid = false;
            (num == -1 ? t.in_open : t.in_water) = true;
        } else {
            t.start_solid = true;
        }
        return true;
    }
    const MapView::ClipNode& node = m.clip_nodes.at(static_cast<size_t>(num));
    const float t1 = m.PlaneDiff(node.plane, p1), t2 = m.PlaneDiff(node.plane, p2);
    // Both ends on one side of the plane: the piece goes down that child whole, with nothing to
    // split. Zero counts as the front, as in ClipContents.
    if (t1 >= 0 && t2 >= 0)
        return HullCheck(m, node.child[0], p1f, p2f, p1, p2, t);
    if (t1 < 0 && t2 < 0)
        return HullCheck(m, node.child[1], p1f, p2f, p1, p2, t);
    // Puts the split 1/32 unit short of the plane, on the side where the piece starts, so that the
    // stopping point is not judged to be inside the solid. For t1 = 10 and t2 = -10 this gives
    // 9.96875 / 20 = 0.4984. The ends lie on opposite sides here, so the divisor cannot be zero.
    float frac = t1 < 0 ? (t1 + 0.03125f) / (t1 - t2) : (t1 - 0.03125f) / (t1 - t2);
    // A start closer than 1/32 to the plane would give a negative share: t1 = 0.01 and t2 = -1
    // give about -0.02, which becomes 0.
    frac = std::clamp(frac, 0.0f, 1.0f);
    // frac belongs to this piece alone, while midf is measured over the whole move: a piece from
    // 0.5 to 1 split at frac 0.5 gives 0.75.
    float midf = p1f + (p2f - p1f) * frac;
    V3 mid;
    for (int i = 0; i < 3; i++)
        mid[i] = p1[i] + frac * (p2[i] - p1[i]);
    const int side = t1 < 0 ? 1 : 0;
    // The half nearer the start is walked first. If it returns false the move has ended there, and
    // looking further could overwrite the earlier hit.
    if (!HullCheck(m, node.child[side], p1f, midf, p1, mid, t))
        return false;
    // Looks at the far side just at the crossing point. If that is open, the move passes through
    // the plane and the second half is walked.
    if (m.ClipContents(node.child[1 - side], mid) != kSolid)
        return HullCheck(m, node.child[1 - side], midf, p2f, mid, p2, t);
    // The move has been in solid all the way so far, so there is no surface to report; fraction
    // and end keep their earlier values.
    if (t.all_solid)
        return false;
    // The normal must face the side the move came from, so it is reversed for a move that started
    // behind the plane.
    const MapView::Plane& pl = m.planes.at(static_cast<size_t>(node.plane));
    for (int i = 0; i < 3; i++)
        t.normal[i] = side ? -pl.normal[i] : pl.normal[i];
    t.fraction = midf;
    t.end = mid;
    return false;
}

Trace TraceHull(const MapView& m, int model, int hull, V3 start, V3 end)
{
    // HullCheck writes end only on a hit, so it is set to the full move beforehand. hull must be 1
    // to 3, since head[0] belongs to the drawing nodes and not to the clip nodes.
    Trace t;
    t.end = end;
    HullCheck(m, m.submodels.at(static_cast<size_t>(model)).head[hull], 0, 1, start, end, t);
    return t;
}

// The parameter is the map version. Each TEST_P below runs once for 29 and once for 30; the plain
// TEST cases pick their own version.
class KitBsp : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Versions, KitBsp, testing::Values(29, 30));

TEST_P(KitBsp, ContentsOfEveryHullFollowTheBoxesGrownByTheHullBox)
{
    const int version = GetParam();
    const Layout layout = MixedLayout();
    const MapView m(layout.Builder(version).Build());
    ASSERT_EQ(m.version, version);
    ASSERT_EQ(m.submodels.size(), 1u);
    // Many checks below take leaf 0 to be the one solid leaf.
    ASSERT_EQ(m.leaves.at(0).contents, kSolid);

    // Counts the comparisons, so that a changed loop bound cannot leave the test passing with
    // nothing checked.
    int checked = 0;
    // Half-unit offsets keep every point off the (whole-unit) box faces.
    for (float x = -599.5f; x < 620; x += 23)
        for (float y = -600.5f; y < 620; y += 29)
            for (float z = -120.5f; z < 300; z += 11) {
                const V3 p{x, y, z};
                for (int hull = 0; hull < 4; hull++) {
                    ASSERT_EQ(m.Contents(0, hull, p), layout.Expected(version, hull, p))
                        << "hull " << hull << " at " << x << " " << y << " " << z;
                    checked++;
                }
                // Every solid place in the drawing hull is the one outside leaf.
                const int leaf = m.LeafAt(0, p);
                // Compares the two statements with each other, so it fails both for a solid leaf
                // other than 0 and for a leaf 0 that is not solid.
                EXPECT_EQ(leaf == 0, m.leaves.at(static_cast<size_t>(leaf)).contents == kSolid);
            }
    // The grid has 54 * 43 * 39 = 90558 points, each tried in four hulls, which makes 362232
    // comparisons.
    EXPECT_GT(checked, 100000);
}

TEST_P(KitBsp, HullsOfJoinedRoomsFollowTheWholeOpenSpace)
{
    // Two rooms joined by a low corridor; hull boxes that straddle a joint stay open.
    const int version = GetParam();
    // The rooms only touch, at x = 512 and x = 1024. A builder that grew each room's walls
    // separately would leave a solid band at these joints.
    kit::MapBuilder map(version);
    map.Room({0, 0, 0}, {512, 512, 256});
    map.Room({512, 192, 0}, {1024, 320, 128});
    map.Room({1024, 0, 0}, {1536, 512, 256});
    const MapView m(map.Build());

    const int E = -1, S = kSolid;
    // Expected contents are given for each version, because hulls 2 and 3 differ in size between
    // them. For hull 1 at x = 495 the box ends at 495 + 16 = 511, just short of the corridor, so
    // the corridor's side walls do not count yet; at 520 they do.
    struct Case {
        V3 p;
        int hull;
        int v29, v30;
    } cases[] = {
        {{256, 256, 100}, 1, E, E},    // middle of the first room
        {{520, 256, 60}, 0, E, E},     // just inside the corridor
        {{520, 256, 60}, 1, E, E},     // the box reaches back into the room
        {{520, 256, 60}, 2, E, E},
        {{520, 200, 60}, 0, E, E},
        {{520, 200, 60}, 1, S, S},     // the box meets the corridor's side wall
        {{495, 200, 60}, 1, E, E},     // still in the room
        {{768, 256, 100}, 1, S, S},    // too close to the corridor's ceiling
        {{768, 256, 100}, 3, S, E},    // the short hull of version 30 fits
        {{768, 256, 70}, 2, S, E},
        {{768, 256, 40}, 1, E, E},
        {{1016, 310, 40}, 1, S, S},    // reaches past the corridor's side into the wall
        {{1041, 310, 40}, 1, E, E},
        {{768, 100, 60}, 0, S, S},     // in the wall beside the corridor
        {{2000, 0, 0}, 1, S, S},       // far outside
        {{-1, 256, 100}, 0, S, S},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.Contents(0, c.hull, c.p), version == 29 ? c.v29 : c.v30)
            << "hull " << c.hull << " at " << c.p[0] << " " << c.p[1] << " " << c.p[2];
}

TEST_P(KitBsp, TracesStopWhereTheHullBoxMeetsSolid)
{
    const int version = GetParam();
    const Layout layout = MixedLayout();
    const MapView m(layout.Builder(version).Build());
    const kit::HullBox player = kit::MapHullBox(version, 1);
    // The hull's lowest point lies below its origin, so the origin rests that much above the
    // floor. A hull reaching down 24 stops on the step at -46 + 24 = -22.
    const float stand = static_cast<float>(-player.min.z);  // origin above the floor

    struct Case {
        V3 start, end;
        int axis;
        float stop;   // where the origin stops on that axis; NAN: not stopped
        bool water;
    } cases[] = {
        {{32, 32, 100}, {32, 32, -200}, 2, -46 + stand, false},            // onto the step
        {{-100, 0, 100}, {-100, 0, -200}, 2, -64 + stand, false},          // onto the floor
        {{-100, -300, 50}, {-100, 600, 50}, 1, 512.0f - player.max.y, false},  // into a wall
        {{250, -50, 60}, {250, -50, -200}, 2, -64 + stand, true},          // through the pool
        {{-100, 0, 100}, {-100, 0, 110}, 2, NAN, false},                   // a free move
    };
    for (const Case& c : cases) {
        // Hull 1 is used throughout, to match the player box from which the stops are worked out.
        Trace t = TraceHull(m, 0, 1, c.start, c.end);
        EXPECT_FALSE(t.start_solid);
        EXPECT_FALSE(t.all_solid);
        EXPECT_EQ(t.in_water, c.water);
        if (std::isnan(c.stop)) {
            EXPECT_EQ(t.fraction, 1.0f);
        } else {
            EXPECT_LT(t.fraction, 1.0f);
            // The tolerance has to cover the 1/32 (0.03125) by which HullCheck stops short of the
            // surface.
            EXPECT_NEAR(t.end[c.axis], c.stop, 0.04f) << "axis " << c.axis;
            // The surface must face against the move: falling gives dir -1, so the floor's normal
            // is +1 on z.
            const float dir = c.end[c.axis] > c.start[c.axis] ? 1.0f : -1.0f;
            EXPECT_EQ(t.normal[c.axis], -dir);
        }
    }
    // A move that starts inside solid.
    Trace t = TraceHull(m, 0, 1, {32, 32, -50}, {32, 32, -40});
    // At z = -50 the origin itself lies inside the step, whose top is at -46.
    EXPECT_TRUE(t.start_solid);
}

TEST_P(KitBsp, BrushEntitiesBecomeSubmodelsWithTheirOwnTreesAndHulls)
{
    const int version = GetParam();
    kit::MapBuilder map(version);
    map.Room({-512, -512, 0}, {512, 512, 256});
    int door = map.BrushEntity({{"classname", "func_door"}, {"angle", "90"}},
                               {{{40, 192, 0}, {56, 256, 128}, Contents::Solid, "door"}});
    int lift = map.BrushEntity({{"classname", "func_plat"}},
                               {{{128, 128, 0}, {256, 256, 16}}, {{128, 128, 16}, {256, 256, 64}, Contents::Solid, "lift"}});
    map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
    // Submodel 0 is the world, so brush entities are numbered from 1 in the order in which they
    // are added.
    EXPECT_EQ(door, 1);
    EXPECT_EQ(lift, 2);
    const MapView m(map.Build());
    ASSERT_EQ(m.submodels.size(), 3u);

    const MapView::Submodel& d = m.submodels[1];
    EXPECT_EQ(d.mins, (V3{40, 192, 0}));
    EXPECT_EQ(d.maxs, (V3{56, 256, 128}));
    // The bounds stay in world coordinates, so the origin is left at zero.
    EXPECT_EQ(d.origin, (V3{0, 0, 0}));
    const MapView::Submodel& l = m.submodels[2];
    EXPECT_EQ(l.mins, (V3{128, 128, 0}));
    EXPECT_EQ(l.maxs, (V3{256, 256, 64}));

    // The world does not hold the brush entities; each submodel holds only its own boxes.
    EXPECT_EQ(m.Contents(0, 0, {48, 224, 64}), -1);
    EXPECT_EQ(m.Contents(0, 1, {192, 192, 40}), -1);
    for (int hull = 0; hull < 4; hull++) {
        const kit::HullBox hb = hull ? kit::MapHullBox(version, hull) : kit::HullBox{};
        // Inside the door grown by the hull box, just within and just beyond its reach.
        EXPECT_EQ(m.Contents(1, hull, {48, 224, 64}), kSolid) << hull;
        // Puts the hull's low x edge at 55.5, just within the door's face at 56; the next check
        // moves it to 56.5, just clear. This works for any hull size.
        EXPECT_EQ(m.Contents(1, hull, {56.5f - hb.min.x - 1, 224, 64}), kSolid) << hull;
        EXPECT_EQ(m.Contents(1, hull, {56.5f - hb.min.x, 224, 64}), -1) << hull;
        EXPECT_EQ(m.Contents(1, hull, {48, 224, 127.5f - hb.min.z}), kSolid) << hull;
        EXPECT_EQ(m.Contents(1, hull, {48, 224, 128.5f - hb.min.z}), -1) << hull;
        // The top of the hull is at z = -0.5, under the door. It must be open there although the
        // world is solid below its floor, because a submodel knows nothing of the room.
        EXPECT_EQ(m.Contents(1, hull, {48, 224, -hb.max.z - 0.5f}), -1) << hull;
        // Far from the door the submodel is open, where the world would be solid.
        EXPECT_EQ(m.Contents(1, hull, {3000, -3000, 64}), -1) << hull;
        EXPECT_EQ(m.Contents(2, hull, {192, 192, 40}), kSolid) << hull;
        EXPECT_EQ(m.Contents(2, hull, {48, 224, 64}), -1) << hull;
        EXPECT_EQ(m.Contents(2, hull, {192, 192, 64.5f - hb.min.z}), -1) << hull;
    }

    // Faces: the door's six sides; the lift's two stacked boxes make one block of ten.
    std::map<std::string, int> door_faces, lift_faces;
    for (int f = d.first_face; f < d.first_face + d.face_count; f++)
        door_faces[m.FaceTexture(m.faces[static_cast<size_t>(f)])]++;
    for (int f = l.first_face; f < l.first_face + l.face_count; f++)
        lift_faces[m.FaceTexture(m.faces[static_cast<size_t>(f)])]++;
    EXPECT_EQ(door_faces, (std::map<std::string, int>{{"door", 6}}));
    // The lower box has no texture of its own and gets "wall". The two faces where the boxes meet
    // are dropped, so the lower keeps its bottom and four sides, and the upper its top and four
    // sides.
    EXPECT_EQ(lift_faces, (std::map<std::string, int>{{"lift", 5}, {"wall", 5}}));
    // The models' face ranges must follow one another without gaps, world first.
    EXPECT_EQ(d.first_face, m.submodels[0].face_count);
    EXPECT_EQ(l.first_face, d.first_face + d.face_count);
    EXPECT_EQ(d.vis_leaves, 0);

    // The builder adds the model key after the entity's own keys; the number after the star is the
    // submodel's.
    EXPECT_NE(m.entities.find("{\n\"classname\" \"func_door\"\n\"angle\" \"90\"\n\"model_path\" \"*1\"\n}\n"), std::string::npos);
    EXPECT_NE(m.entities.find("{\n\"classname\" \"func_plat\"\n\"model_path\" \"*2\"\n}\n"), std::string::npos);
}

TEST_P(KitBsp, FacesAreClosedOnTheirPlanesAndWithinTheLoadersLimits)
{
    const int version = GetParam();
    kit::MapBuilder map = MixedLayout().Builder(version);
    map.Room({512, -64, -64}, {2000, 64, 100});  // a long corridor: faces cut on the grid
    map.BrushEntity({{"classname", "func_door"}}, {{{-8, 192, -64}, {8, 256, 128}}});
    // Fills the light lump with one recognisable value, which the end of this test checks for.
    map.Light(77);
    const MapView m(map.Build());
    ASSERT_FALSE(m.faces.empty());

    // Inverts the nodes' face ranges; -1 means that no node has claimed the face yet.
    std::vector<int> node_of(m.faces.size(), -1);
    for (size_t n = 0; n < m.nodes.size(); n++)
        for (int f = m.nodes[n].first_face; f < m.nodes[n].first_face + m.nodes[n].face_count; f++) {
            ASSERT_LT(static_cast<size_t>(f), m.faces.size());
            EXPECT_EQ(node_of[static_cast<size_t>(f)], -1) << "face " << f << " in two nodes";
            node_of[static_cast<size_t>(f)] = static_cast<int>(n);
        }
    // A set for each face, because more than one leaf may list the same face.
    std::vector<std::set<int>> listed_by(m.faces.size());
    for (size_t leaf = 0; leaf < m.leaves.size(); leaf++)
        for (int i = 0; i < m.leaves[leaf].mark_count; i++) {
            int f = m.marks.at(static_cast<size_t>(m.leaves[leaf].first_mark + i));
            ASSERT_GE(f, 0);
            ASSERT_LT(static_cast<size_t>(f), m.faces.size());
            listed_by[static_cast<size_t>(f)].insert(static_cast<int>(leaf));
        }

    for (size_t fi = 0; fi < m.faces.size(); fi++) {
        SCOPED_TRACE("face " + std::to_string(fi));
        const MapView::Face& f = m.faces[fi];
        ASSERT_GE(f.edge_count, 3);
        ASSERT_LE(static_cast<size_t>(f.first_edge + f.edge_count), m.surface_edges.size());
        ASSERT_LT(static_cast<size_t>(f.projection), m.projections.size());
        ASSERT_LT(static_cast<size_t>(f.plane), m.planes.size());
        for (int i = 0; i < f.edge_count; i++) {
            const int e = m.surface_edges[static_cast<size_t>(f.first_edge + i)];
            // The direction is held in the sign, and zero has none.
            ASSERT_NE(e, 0);
            ASSERT_LT(static_cast<size_t>(std::abs(e)), m.edges.size());
            // The remainder wraps the last edge round to the first, so the closing corner is
            // checked too.
            const int next = m.surface_edges[static_cast<size_t>(f.first_edge + (i + 1) % f.edge_count)];
            // For the edge {7, 9} stored as number 5, an entry of 5 ends at vertex 9 and an entry
            // of -5 at vertex 7. The next entry's start is read the opposite way.
            const int end = e > 0 ? m.edges[static_cast<size_t>(e)][1] : m.edges[static_cast<size_t>(-e)][0];
            const int start = next > 0 ? m.edges[static_cast<size_t>(next)][0] : m.edges[static_cast<size_t>(-next)][1];
            EXPECT_EQ(end, start) << "open at edge " << i;
            const V3& v = m.vertices.at(static_cast<size_t>(m.FaceVertex(f, i)));
            // Compared exactly: a corner that is merely close to the plane fails.
            EXPECT_EQ(m.PlaneDiff(f.plane, v), 0.0f);
        }
        EXPECT_GT(m.FaceArea(f), 0.0) << "not clockwise seen from the front";

        // One node holds it, on the face's own plane, with the face inside the node's box.
        const int n = node_of[fi];
        ASSERT_GE(n, 0) << "in no node";
        // Equal plane numbers are required, not just equal planes, so the builder must not hand
        // faces a duplicate plane.
        EXPECT_EQ(m.nodes[static_cast<size_t>(n)].plane, f.plane);
        for (int i = 0; i < f.edge_count; i++) {
            const V3& v = m.vertices[static_cast<size_t>(m.FaceVertex(f, i))];
            for (int k = 0; k < 3; k++) {
                EXPECT_GE(v[k], m.nodes[static_cast<size_t>(n)].mins[k]);
                EXPECT_LE(v[k], m.nodes[static_cast<size_t>(n)].maxs[k]);
            }
        }

        // The leaf in front of it lists it.
        const int model = m.FaceModel(static_cast<int>(fi));
        ASSERT_GE(model, 0);
        V3 front = m.FaceCentre(f);
        const V3 normal = m.FrontNormal(f);
        // Half a unit off the surface puts the probe clearly in the space the face looks into. On
        // the plane itself LeafAt would pick the front child whichever way the face looks.
        for (int k = 0; k < 3; k++)
            front[k] += normal[k] * 0.5f;
        const int leaf = m.LeafAt(model, front);
        EXPECT_NE(leaf, 0);
        EXPECT_TRUE(listed_by[fi].count(leaf)) << "not listed by the leaf in front of it";

        // Extents within the loader's limit (and the lightmap's), light inside the lump.
        int mins[2], extents[2];
        m.Extents(f, mins, extents);
        // Liquid names start with '*' and sky names with "sky". Such faces carry flag 1 and have
        // no light.
        const bool special = m.FaceTexture(f)[0] == '*' || m.FaceTexture(f).compare(0, 3, "sky") == 0;
        EXPECT_EQ(m.projections[static_cast<size_t>(f.projection)].flags & 1, special ? 1 : 0);
        EXPECT_LE(extents[0], 256);
        EXPECT_LE(extents[1], 256);
        if (special) {
            EXPECT_EQ(f.light, -1);
        } else {
            ASSERT_GE(f.light, 0);
            EXPECT_EQ(f.styles[0], 0);
            // Style 255 marks an unused slot, so each lit face has a single light map.
            EXPECT_EQ(f.styles[1], 255);
            // There is a sample at both ends of every 16-texel step: extents of 80 by 48 give 6 *
            // 4 = 24 samples, which take 24 bytes in version 29 and 72 in version 30.
            const size_t samples = static_cast<size_t>((extents[0] / 16 + 1) * (extents[1] / 16 + 1));
            const size_t bytes = version == 30 ? 3 * samples : samples;
            EXPECT_LE(static_cast<size_t>(f.light) + bytes, m.light.size());
        }
    }
    for (uint8_t b : m.light)
        ASSERT_EQ(b, 77);
}

TEST_P(KitBsp, FacesCoverExactlyTheVisibleSurfaces)
{
    // Areas by texture: a room whose ceiling is sky, a step on the floor and a pool.
    const int version = GetParam();
    kit::MapBuilder map(version);
    map.Room({-512, -512, -64}, {512, 512, 256});
    map.Box({0, 0, -64}, {64, 64, -46}, Contents::Solid, "step");
    map.Box({128, -256, -64}, {384, 0, 0}, Contents::Water);
    map.Box({-512, -512, 240}, {512, 512, 256}, Contents::Sky);
    const MapView m(map.Build());

    std::map<std::string, double> area;
    std::map<std::string, std::set<int>> leaf_contents;
    for (size_t leaf = 0; leaf < m.leaves.size(); leaf++)
        for (int i = 0; i < m.leaves[leaf].mark_count; i++) {
            const auto& f = m.faces[static_cast<size_t>(m.marks[static_cast<size_t>(m.leaves[leaf].first_mark + i)])];
            leaf_contents[m.FaceTexture(f)].insert(m.leaves[leaf].contents);
        }
    // Areas are summed over the face list and not over the leaves' lists, where a face listed by
    // two leaves would count twice.
    for (const auto& f : m.faces)
        area[m.FaceTexture(f)] += m.FaceArea(f);
    const double floor = 1024.0 * 1024.0;
    // The top plus four sides 18 high: 4096 + 4608 = 8704. The underside lies on the floor and has
    // no face.
    EXPECT_EQ(area["step"], 64 * 64 + 4 * 64 * 18);
    // The walls run from -64 up to the underside of the sky at 240, hence 304. Only the step's
    // footprint is taken off the floor.
    EXPECT_EQ(area["wall"], floor - 64 * 64 + 4 * 1024 * 304);  // the floor runs on under the pool
    EXPECT_EQ(area["*water"], 256 * 256 + 4 * 256 * 64);       // one surface, seen from both sides
    EXPECT_EQ(area["sky"], floor);
    // The lookups above have already created their four keys, so a larger count means that faces
    // turned up with an unexpected texture.
    EXPECT_EQ(area.size(), 4u);
    EXPECT_EQ(leaf_contents["*water"], (std::set<int>{-1, -3}));
    EXPECT_EQ(leaf_contents["sky"], (std::set<int>{-1}));  // nobody looks out of the sky
}

TEST_P(KitBsp, VisibilityRowsSeeTheReachableLeaves)
{
    const int version = GetParam();
    // Two rooms, sealed from each other or joined by a corridor, with boxes to make leaves.
    for (int joined = 0; joined < 2; joined++)
        for (kit::Vis mode : {kit::Vis::Reach, kit::Vis::All}) {
            SCOPED_TRACE(std::string(joined ? "joined" : "sealed") + (mode == kit::Vis::All ? ", all" : ", reach"));
            kit::MapBuilder map(version);
            map.Room({-1024, -512, 0}, {-64, 512, 256});
            map.Room({64, -512, 0}, {1024, 512, 256});
            // Fills the gap of 128 units between the rooms. Without it nothing connects them.
            if (joined)
                map.Room({-64, -32, 0}, {64, 32, 96});
            for (int i = 0; i < 6; i++) {
                map.Box({-900 + 120 * i, -200, 0}, {-850 + 120 * i, 200, 40 + 20 * i});
                map.Box({150 + 120 * i, -300 + 50 * i, 0}, {200 + 120 * i, 300, 64}, Contents::Water);
            }
            map.Visibility(mode);
            const MapView m(map.Build());

            const int n = m.submodels[0].vis_leaves;
            // With no brush entities, every leaf but leaf 0 belongs to the world and must be
            // counted.
            ASSERT_EQ(n + 1, static_cast<int>(m.leaves.size()));
            ASSERT_GT(n, 30);
            EXPECT_EQ(m.leaves[0].vis, -1);
            int seen_across = 0;
            for (int i = 1; i <= n; i++) {
                ASSERT_GE(m.leaves[static_cast<size_t>(i)].vis, 0);
                const std::vector<bool> row = m.VisRow(i);
                // Every leaf of the west room ends at or before x = -64. The corridor's leaves may
                // fall on either side, which does no harm because joined maps expect everything to
                // be seen.
                const bool west = m.leaves[static_cast<size_t>(i)].maxs[0] <= 0;
                for (int j = 1; j <= n; j++) {
                    const bool same_room = (m.leaves[static_cast<size_t>(j)].maxs[0] <= 0) == west;
                    // In a sealed map no leaf may lie in the gap, since it is solid all through.
                    const bool corridor = m.leaves[static_cast<size_t>(j)].mins[0] >= -64 && m.leaves[static_cast<size_t>(j)].maxs[0] <= 64;
                    if (mode == kit::Vis::All || joined) {
                        EXPECT_TRUE(row[static_cast<size_t>(j)]) << i << " sees " << j;
                    } else {
                        EXPECT_FALSE(corridor);
                        EXPECT_EQ(row[static_cast<size_t>(j)], same_room) << i << " sees " << j;
                    }
                    // Counts pairs of leaves on opposite sides that see each other, so the check
                    // after the loops would notice if the maps held no such pairs.
                    seen_across += row[static_cast<size_t>(j)] && !same_room;
                }
            }
            EXPECT_EQ(seen_across > 0, mode == kit::Vis::All || joined);
            // Rows that are alike are stored once.
            std::set<int> offsets;
            for (int i = 1; i <= n; i++)
                offsets.insert(m.leaves[static_cast<size_t>(i)].vis);
            // One shared row when everything is seen, otherwise one for each sealed room.
            EXPECT_EQ(offsets.size(), (mode == kit::Vis::All || joined) ? 1u : 2u);
            // Sealed rooms' rows hold runs of zero bytes, coded as 0 and a count.
            if (mode == kit::Vis::Reach && !joined) {
                EXPECT_NE(std::find(m.vis.begin(), m.vis.end(), 0), m.vis.end());
            }
        }
}

TEST_P(KitBsp, TextureLumpHoldsMipLevelsAndTheVersionsPalette)
{
    const int version = GetParam();
    kit::MapBuilder map(version);
    Bytes pixels(32 * 16);
    // The values wrap at 256, and as 7 is odd any 256 pixels in a row all differ, so a shifted or
    // misread row shows up. Pixel 70, for example, holds 490 - 256 = 234.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    map.Texture("brick", 32, 16, pixels);
    map.Room({0, 0, 0}, {256, 256, 256}, "brick");
    map.Box({0, 0, 200}, {256, 256, 256}, Contents::Sky, "skyrain1");
    map.Box({64, 64, 0}, {128, 128, 32}, Contents::Lava);
    const MapView m(map.Build());

    // Only textures in use are written: the default wall texture is missing here, and the lava box
    // brings in its own default name.
    ASSERT_EQ(m.textures.size(), 3u);
    std::map<std::string, const MapView::Texture*> by_name;
    for (const auto& t : m.textures) {
        by_name[t.name] = &t;
        EXPECT_EQ(t.width % 16, 0);
        EXPECT_EQ(t.height % 16, 0);
        const uint32_t area = static_cast<uint32_t>(t.width * t.height);
        EXPECT_EQ(t.offsets[0], 40u);
        // The header takes 40 bytes, and each level has a quarter of the pixels of the one before.
        // For the 32 by 16 brick the offsets are 40, 552, 680 and 712.
        EXPECT_EQ(t.offsets[1], 40 + area);
        EXPECT_EQ(t.offsets[2], 40 + area + area / 4);
        EXPECT_EQ(t.offsets[3], 40 + area + area / 4 + area / 16);
        if (version == 30) {
            // 85/64 is 1 + 1/4 + 1/16 + 1/64, the size of all four levels together: 680 bytes for
            // the brick's 512 pixels. The palette follows directly, as a 16-bit count and then 256
            // * 3 = 768 bytes.
            const size_t count_at = t.at + t.offsets[0] + area * 85 / 64;
            EXPECT_EQ(I16(m.texture_lump, count_at), 256);
            EXPECT_EQ(Bytes(m.texture_lump.begin() + static_cast<long>(count_at) + 2,
                            m.texture_lump.begin() + static_cast<long>(count_at) + 2 + 768),
                      kit::BspPalette30());
        } else if (t.name != "brick") {
            // Keeps the textures the builder makes itself out of the last 32 colours, which Quake
            // draws at full brightness. The brick is left out because its pixels come from the
            // test and use the whole range.
            for (uint32_t i = 0; i < area; i++)
                ASSERT_LT(m.texture_lump.at(t.at + 40 + i), 224) << t.name;
        }
    }
    // Must come before the lookups below, since operator[] on a missing name would insert a null
    // pointer that is then followed.
    ASSERT_TRUE(by_name.count("brick") && by_name.count("skyrain1") && by_name.count("*lava"));
    const MapView::Texture& brick = *by_name["brick"];
    EXPECT_EQ(brick.width, 32);
    EXPECT_EQ(brick.height, 16);
    EXPECT_EQ(Bytes(m.texture_lump.begin() + static_cast<long>(brick.at) + 40,
                    m.texture_lump.begin() + static_cast<long>(brick.at) + 40 + 512),
              pixels);
    // Level 1 samples every other pixel of every other row.
    EXPECT_EQ(m.texture_lump.at(brick.at + brick.offsets[1] + 16 + 3), pixels[(2 * 1) * 32 + 2 * 3]);
    EXPECT_EQ(by_name["skyrain1"]->width, 256);
    EXPECT_EQ(by_name["skyrain1"]->height, 128);
    EXPECT_EQ(by_name["*lava"]->width, 64);
    // The cast turns a negative index into a huge one, so a single comparison catches both ends of
    // the range.
    for (const auto& p : m.projections)
        EXPECT_LT(static_cast<size_t>(p.texture), m.textures.size());
}

TEST_P(KitBsp, EntityTextAndEmbeddedPack)
{
    const int version = GetParam();
    kit::MapBuilder map(version);
    map.Room({0, 0, 0}, {256, 256, 256});
    map.WorldKeys({{"wad", "gfx/base.wad"}, {"message", "The Test"}});
    map.Entity({{"classname", "info_player_start"}, {"position", "32 32 24"}});
    map.Entity({{"classname", "light"}, {"position", "128 128 200"}, {"light", "300"}});
    // Build is called again on the same builder further down, so it must leave the builder
    // unchanged and usable.
    const Bytes plain = map.Build();
    const Bytes readme = {'h', 'e', 'l', 'l', 'o'};
    const Bytes sound(1001, 0x5A);
    map.PackFile("readme.txt", readme);
    map.PackFile("sound/extra/hum.wav", sound);
    const Bytes packed = map.Build();

    for (const Bytes* file : {&plain, &packed}) {
        const MapView m(*file);
        // The world comes first, then the entities in the order added, with their keys in the
        // order given and one zero byte at the end.
        EXPECT_EQ(m.entities, std::string("{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n\"message\" \"The Test\"\n}\n"
                                          "{\n\"classname\" \"info_player_start\"\n\"position\" \"32 32 24\"\n}\n"
                                          "{\n\"classname\" \"light\"\n\"position\" \"128 128 200\"\n\"light\" \"300\"\n}\n") +
                                  std::string(1, '\0'));
        EXPECT_EQ(m.Contents(0, 0, {100, 100, 100}), -1);
    }
    EXPECT_NE(std::string(plain.begin() + 124, plain.begin() + 128), "PACK");
    ASSERT_EQ(std::string(packed.begin() + 124, packed.begin() + 128), "PACK");
    // The pack header takes 12 bytes from 124: the four letters, then the position and the length
    // of its directory. That is why no lump may start before 136.
    const int32_t dir = I32(packed, 128), dir_length = I32(packed, 132);
    // Two entries of 64 bytes each.
    ASSERT_EQ(dir_length, 128);
    for (int l = 0; l < kit::kLumpCount; l++)
        EXPECT_GE(kit::GetLump(packed, l).offset, 136);
    const Bytes* contents[2] = {&readme, &sound};
    const char* names[2] = {"readme.txt", "sound/extra/hum.wav"};
    for (int i = 0; i < 2; i++) {
        // An entry has 56 bytes of name, then the file's position and length. The last name byte
        // must be zero for the string comparison to end inside the entry.
        const size_t at = static_cast<size_t>(dir) + 64 * static_cast<size_t>(i);
        EXPECT_STREQ(reinterpret_cast<const char*>(&packed.at(at)), names[i]);
        EXPECT_EQ(packed.at(at + 55), 0);
        const int32_t pos = I32(packed, at + 56), len = I32(packed, at + 60);
        ASSERT_EQ(len, static_cast<int32_t>(contents[i]->size()));
        ASSERT_LE(static_cast<size_t>(pos + len), packed.size());
        EXPECT_EQ(Bytes(packed.begin() + pos, packed.begin() + pos + len), *contents[i]);
    }
}

TEST(KitBsp, LumpsCanBeRepointedAndReplaced)
{
    kit::MapBuilder map(29);
    map.Room({0, 0, 0}, {256, 256, 256});
    Bytes file = map.Build();
    const Bytes planes = kit::LumpData(file, kit::kLumpPlanes);
    const kit::LumpRef faces = kit::GetLump(file, kit::kLumpFaces);
    EXPECT_EQ(planes.size() % 20, 0u);

    // One byte short of whole records: the lump functions must accept any bytes, while MapView has
    // to refuse the result.
    Bytes odd(planes.begin(), planes.end() - 1);
    kit::ReplaceLump(file, kit::kLumpPlanes, odd);
    EXPECT_EQ(kit::LumpData(file, kit::kLumpPlanes), odd);
    EXPECT_EQ(kit::GetLump(file, kit::kLumpPlanes).offset % 4, 0);
    // Replacing one lump must not move the others.
    EXPECT_EQ(kit::GetLump(file, kit::kLumpFaces).offset, faces.offset);
    EXPECT_THROW(MapView{file}, std::runtime_error);

    // Only the directory entry changes and no data is copied, so the planes lump now reads the
    // first 40 bytes of the faces.
    kit::SetLump(file, kit::kLumpPlanes, {faces.offset, 40});
    EXPECT_EQ(kit::GetLump(file, kit::kLumpPlanes).length, 40);
    EXPECT_EQ(kit::LumpData(file, kit::kLumpPlanes),
              Bytes(file.begin() + faces.offset, file.begin() + faces.offset + 40));
}

TEST(KitBsp, UnusableInputIsRefused)
{
    // Each lambda holds exactly one bad input, so it is clear which one was refused when a check
    // below fails.
    const auto no_room = [] { kit::MapBuilder(29).Build(); };
    const auto flat_box = [] { kit::MapBuilder(29).Box({0, 0, 0}, {64, 64, 0}); };
    const auto empty_box = [] { kit::MapBuilder(30).Box({0, 0, 0}, {64, 64, 64}, Contents::Empty); };
    // The name has 17 characters and the field only 16 bytes.
    const auto long_name = [] { kit::MapBuilder(29).Texture("a_name_of_sixteen", 16, 16); };
    // 72 is not a multiple of 16; the height is valid, so only the width can be at fault.
    const auto odd_size = [] { kit::MapBuilder(29).Texture("odd", 72, 64); };
    const auto bad_version = [] { kit::MapBuilder m(28); };
    // A quote inside a value would end it early in the quoted entity text.
    const auto quote = [] { kit::MapBuilder(29).Entity({{"message", "say \"hi\""}}); };
    EXPECT_THROW(no_room(), std::runtime_error);
    EXPECT_THROW(flat_box(), std::runtime_error);
    EXPECT_THROW(empty_box(), std::runtime_error);
    EXPECT_THROW(long_name(), std::runtime_error);
    EXPECT_THROW(odd_size(), std::runtime_error);
    EXPECT_THROW(bad_version(), std::runtime_error);
    EXPECT_THROW(quote(), std::runtime_error);
}

TEST_P(KitBsp, LargeMapStaysWithinTheFormatsLimits)
{
    // A field of pillars and crates: about 20000 faces.
    const int version = GetParam();
    kit::MapBuilder map(version);
    map.Room({-4096, -4096, 0}, {4096, 4096, 512});
    for (int i = 0; i < 48; i++)
        for (int j = 0; j < 48; j++) {
            // The last box starts at -4000 + 166 * 47 = 3802 and is at most 80 wide, so it stays
            // inside the room. Gaps of at least 86 keep the boxes apart.
            const int x = -4000 + 166 * i, y = -4000 + 166 * j;
            map.Box({x, y, 0}, {x + 48 + (i % 3) * 16, y + 48, 64 + 16 * ((i + j) % 5)},
                    (i + j) % 7 == 0 ? Contents::Water : Contents::Solid, (i % 2) ? "crate" : "pillar");
        }
    const auto start = std::chrono::steady_clock::now();
    const Bytes file = map.Build();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const MapView m(file);
    // The time is recorded in the test report and not checked, so a slow machine does not fail the
    // test.
    RecordProperty("build_seconds", std::to_string(seconds));
    EXPECT_GT(m.faces.size(), 20000u);
    // Faces, nodes, leaves and clip nodes are referred to by signed 16-bit numbers in the file,
    // hence 32767. Vertices are referred to by unsigned ones and may reach 65535.
    EXPECT_LE(m.faces.size(), 32767u);
    EXPECT_LE(m.nodes.size(), 32767u);
    EXPECT_LE(m.leaves.size(), 32767u);
    EXPECT_LE(m.clip_nodes.size(), 32767u);
    EXPECT_LE(m.vertices.size(), 65535u);
    // The box at i = 0, j = 0 is water because 0 % 7 is 0; the next one, at j = 1, starts at y =
    // -3834 and is solid.
    EXPECT_EQ(m.Contents(0, 0, {-3990, -3990, 10}), -3);
    EXPECT_EQ(m.Contents(0, 0, {-3990, -3800, 10}), kSolid);
    // The pillar's side is at x = -4000 and the hull reaches 16 out: -4016.5 + 16 = -4000.5 is
    // still clear, -3999.5 in the next check is not.
    EXPECT_EQ(m.Contents(0, 1, {-4016.5f, -3800, 40}), -1);
    EXPECT_EQ(m.Contents(0, 1, {-4015.5f, -3800, 40}), kSolid);
}

}  // namespace
