// Malformed maps: a good map with one thing broken at a time, truncated, or with a count or
// index set outside what it names. Every one is refused through the loader's error path and
// nothing is read or written outside the file or the tables (the tests run under ASan).
#include "test_brush_setup.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "client/client.h"
#include "server/world.h"

namespace {

using kit::Bytes;
using kit::Contents;

// kGameError stands for a HostAbort caught by RunAll, kFatal for a FatalErrorThrown, and kLoads
// for neither of them.
enum Outcome { kGameError, kFatal, kLoads };

// One way to damage the good map. RunAll hands apply a fresh copy, so damages do not add up, and
// outcome says how the load of that copy must end.
struct Mutation {
    std::string what;
    std::function<void(Bytes&)> apply;
    Outcome outcome = kGameError;
};

// Build has to run before anything else here: the helpers and Mutations read record positions and
// counts out of good, which is empty until then.
class MalformedMap : public BrushTest {
protected:
    Bytes good;
    int version = 29;

    // Lays out a small map that has something in the tables the mutations aim at. The func_door
    // brush becomes submodel 1 beside the world's submodel 0, and the submodel mutations damage
    // that record.
    void Build(int v)
    {
        version = v;
        kit::MapBuilder map(v);
        map.Room({-256, -256, 0}, {256, 256, 256});
        map.Room({512, -256, 0}, {768, 256, 256});
        map.Box({-64, -64, 0}, {64, 64, 32}, Contents::Water);
        map.Box({-256, -256, 224}, {256, 256, 256}, Contents::Sky);
        map.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
        map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
        good = map.Build();
    }

    // A length in bytes, for offsets into lumps that are not tables of fixed records (light,
    // visibility, textures). N counts records instead, so N(lump) is the first index outside a
    // table.
    int Lumplen(int lump) const { return kit::GetLump(good, lump).length; }
    size_t At(int lump, int i) const { return Record(good, lump, i); }
    int N(int lump) const { return Count(good, lump); }

    // The first face with light samples, and the first surface edge of face 0.
    int LitFace() const
    {
        // The light offset sits at byte 16 of a face record, and a negative one means the face has
        // no samples. The result is -1 when no face is lit.
        for (int i = 0; i < N(kit::kLumpFaces); i++)
            if (I32(good, At(kit::kLumpFaces, i) + 16) >= 0)
                return i;
        return -1;
    }
    int FirstEdgeOfFace0() const { return I32(good, At(kit::kLumpFaces, 0) + 4); }

    // Builds the list without touching good. Offsets and values are computed now and captured by
    // value, except that the node faces case also captures this and so needs the fixture alive
    // when it is applied.
    std::vector<Mutation> Mutations() const
    {
        std::vector<Mutation> list;
        // Both return a closure that overwrites one field at a fixed file offset, 32 or 16 bits
        // wide. The width must match the field, or the neighbouring field is damaged too.
        auto i32 = [](size_t at, int32_t v) { return [at, v](Bytes& b) { kit::PatchI32(b, at, v); }; };
        auto i16 = [](size_t at, int16_t v) { return [at, v](Bytes& b) { PutI16(b, at, v); }; };

        // The file and its header.
        size_t end = 0;
        // The end of the lump that reaches furthest into the file. Cutting to end - 1 is then sure
        // to take a byte from a lump, even if the file has padding behind it.
        for (int i = 0; i < kit::kLumpCount; i++)
            end = std::max(end, static_cast<size_t>(kit::GetLump(good, i).offset + kit::GetLump(good, i).length));
        // The header fills bytes 0 to 123. So 123 cuts its last byte, while 124 keeps the header
        // whole but leaves nothing of the lumps it points to.
        for (size_t size : {size_t{4}, size_t{100}, size_t{123}, size_t{124}, size_t{200}, good.size() / 2, end - 1})
            list.push_back({"truncated to " + std::to_string(size), [size](Bytes& b) { b.resize(size); }});
        for (int lump = 0; lump < kit::kLumpCount; lump++) {
            std::string name = "lump " + std::to_string(lump);
            // The directory follows the 4-byte version and holds an offset and a length of 4 bytes
            // each per lump. Lump 2 has its offset at byte 20 and its length at byte 24.
            size_t at = 4 + 8 * static_cast<size_t>(lump);
            int size = static_cast<int>(good.size());
            list.push_back({name + " offset -1", i32(at, -1)});
            list.push_back({name + " length -1", i32(at + 4, -1)});
            list.push_back({name + " length INT_MAX", i32(at + 4, INT_MAX)});
            // The offset alone equals the file size, which an empty lump could have. The length of
            // 4 makes the lump claim bytes behind the end.
            list.push_back({name + " past the end", [at, size](Bytes& b) {
                                kit::PatchI32(b, at, size);
                                kit::PatchI32(b, at + 4, 4);
                            }});
        }

        // Faces (record 0, or the first with light).
        size_t face = At(kit::kLumpFaces, 0);
        list.push_back({"face plane -1", i16(face, -1)});
        // Indexes run from 0 to count - 1, so the count itself is the nearest bad value. The same
        // boundary is used for most tables below.
        list.push_back({"face plane count", i16(face, static_cast<int16_t>(N(kit::kLumpPlanes)))});
        list.push_back({"face projection -1", i16(face + 10, -1)});
        list.push_back({"face projection count", i16(face + 10, static_cast<int16_t>(N(kit::kLumpProjections)))});
        list.push_back({"face first edge -1", i32(face + 4, -1)});
        list.push_back({"face first edge count", i32(face + 4, N(kit::kLumpSurfaceEdges))});
        // Adding the face's edge count to this first edge overflows a 32-bit int, so a range check
        // on a plain int sum could come out negative and pass.
        list.push_back({"face first edge INT_MAX", i32(face + 4, INT_MAX)});
        list.push_back({"face edge count -1", i16(face + 8, -1)});
        list.push_back({"face edge count 30000", i16(face + 8, 30000)});
        // With no edges there are no vertices to take extents from. The load ends with "Bad
        // surface extents", the one message RunAll accepts without a function name in front.
        list.push_back({"face without edges", i16(face + 8, 0)});
        size_t lit = At(kit::kLumpFaces, LitFace()) + 16;
        int light = Lumplen(kit::kLumpLight);
        // The format marks an unlit face with -1, so -2 is the nearest negative that has no
        // meaning.
        list.push_back({"light offset -2", i32(lit, -2)});
        list.push_back({"light offset INT_MIN", i32(lit, INT_MIN)});
        list.push_back({"light offset past the lump", i32(lit, version == 29 ? light : light)});
        // 3 * 0x55555556 is 0x100000002, which is 2 in 32 bits. A check made after such a
        // multiplication would see a small offset inside the lump.
        list.push_back({"light offset times 3 wraps", i32(lit, 0x55555556)});
        // Version 29 stores one byte per light sample and version 30 three. Either way the offset
        // is inside the lump but leaves room for a single sample.
        list.push_back({"light block past the lump", i32(lit, version == 29 ? light - 1 : light - 3)});

        // Surface edges, edges and vertices that face 0 follows.
        size_t surfedge = At(kit::kLumpSurfaceEdges, FirstEdgeOfFace0());
        int edges = N(kit::kLumpEdges);
        list.push_back({"surface edge count", i32(surfedge, edges)});
        list.push_back({"surface edge -count", i32(surfedge, -edges)});
        // INT_MIN has no positive counterpart in an int, so negating it to get the edge number
        // would overflow.
        list.push_back({"surface edge INT_MIN", i32(surfedge, INT_MIN)});
        int edge = std::abs(I32(good, surfedge));
        // An edge record is two 16-bit vertex numbers. A face starts at the first for a positive
        // surface edge and at the second for a negative one: for -5 this is byte 2 of edge 5, the
        // vertex face 0 really uses.
        size_t vertex_field = At(kit::kLumpEdges, edge) + (I32(good, surfedge) >= 0 ? 0 : 2);
        list.push_back({"edge vertex count", i16(vertex_field, static_cast<int16_t>(N(kit::kLumpVertices)))});
        // Vertex numbers are unsigned, so the cast keeps those above 32767 from turning negative.
        int vertex = static_cast<uint16_t>(I16(good, vertex_field));
        size_t position = At(kit::kLumpVertices, vertex);
        list.push_back({"vertex at infinity", [position](Bytes& b) { PutF32(b, position, std::numeric_limits<float>::infinity()); }});
        // Finite, but far outside what an int can hold, so a test for infinity alone would let it
        // through to the integer extents.
        list.push_back({"vertex far away", [position](Bytes& b) { PutF32(b, position, 3e30f); }});
        // A coordinate that is not a number takes no part in the extents.
        list.push_back({"vertex not a number", [position](Bytes& b) { PutF32(b, position + 4, std::nanf("")); }, kLoads});

        // Projections and textures.
        size_t projection = At(kit::kLumpProjections, 0) + 32;
        list.push_back({"miptex -1", i32(projection, -1)});
        // The texture lump opens with its count, which is read here as the first number without a
        // texture. This one ends in a fatal error and not in a game error.
        list.push_back({"miptex count", i32(projection, I32(good, kit::GetLump(good, kit::kLumpTextures).offset)), kFatal});
        size_t textures = static_cast<size_t>(kit::GetLump(good, kit::kLumpTextures).offset);
        list.push_back({"texture count -1", i32(textures, -1)});
        // 2^28 textures would need an offset table of 1 GiB, far more than the lump holds.
        list.push_back({"texture count huge", i32(textures, 0x10000000)});
        // An offset of -1 is the format's mark for an absent texture, so a different negative is
        // needed to get a bad one.
        list.push_back({"texture offset -5", i32(textures + 4, -5)});
        // A texture header takes 40 bytes, and this offset leaves 39 before the end of the lump.
        list.push_back({"texture offset past the lump", i32(textures + 4, Lumplen(kit::kLumpTextures) - 39)});

        // Mark surfaces.
        size_t mark = At(kit::kLumpMarkSurfaces, 0);
        list.push_back({"mark surface -1", i16(mark, -1)});
        list.push_back({"mark surface count", i16(mark, static_cast<int16_t>(N(kit::kLumpFaces))), kFatal});

        // Leaves (leaf 1 has mark surfaces and a row).
        size_t leaf = At(kit::kLumpLeaves, 1);
        list.push_back({"leaf contents 0", i32(leaf, 0)});
        list.push_back({"leaf contents 5", i32(leaf, 5)});
        // Cut down to 16 bits, -70000 becomes -4464, still negative like real contents. The value
        // has to be checked before it is narrowed.
        list.push_back({"leaf contents beyond 16 bits", i32(leaf, -70000)});
        // A visibility offset of -1 means the leaf has no row, so the bad negative starts at -2.
        list.push_back({"leaf visibility -2", i32(leaf + 4, -2)});
        list.push_back({"leaf visibility past the lump", i32(leaf + 4, Lumplen(kit::kLumpVisibility))});
        list.push_back({"leaf first mark -1", i16(leaf + 20, -1)});
        list.push_back({"leaf first mark count", i16(leaf + 20, static_cast<int16_t>(N(kit::kLumpMarkSurfaces)))});
        list.push_back({"leaf mark count -1", i16(leaf + 22, -1)});
        // One more than the whole table, so the run is too long wherever it starts.
        list.push_back({"leaf mark count past the table", i16(leaf + 22, static_cast<int16_t>(N(kit::kLumpMarkSurfaces) + 1))});

        // Nodes.
        size_t node = At(kit::kLumpNodes, 0);
        size_t node1 = At(kit::kLumpNodes, 1);
        list.push_back({"node plane -1", i32(node, -1)});
        list.push_back({"node plane count", i32(node, N(kit::kLumpPlanes))});
        list.push_back({"node child count", i16(node + 4, static_cast<int16_t>(N(kit::kLumpNodes)))});
        // A negative child c names leaf -1 - c. With 10 leaves this writes -11, which is leaf 10,
        // one past the last.
        list.push_back({"node leaf count", i16(node + 6, static_cast<int16_t>(-1 - N(kit::kLumpLeaves)))});
        // The next three keep all child numbers inside the table, so a range check passes them.
        // What they break is the tree: a walk would not end, or would reach a node by two ways.
        list.push_back({"node is its own child", i16(node1 + 4, 1)});
        list.push_back({"node loops to the root", i16(node1 + 6, 0)});
        list.push_back({"node with two parents", [node](Bytes& b) {
                            PutI16(b, node + 4, 1);
                            PutI16(b, node + 6, 1);
                        }});
        list.push_back({"node faces past the table", [node, this](Bytes& b) {
                            PutI16(b, node + 20, static_cast<int16_t>(N(kit::kLumpFaces)));
                            PutI16(b, node + 22, 1);
                        }});
        // The offset stays valid and the length becomes 0, while the submodels still name head
        // nodes.
        list.push_back({"no nodes", [](Bytes& b) {
                            kit::LumpRef nodes = kit::GetLump(b, kit::kLumpNodes);
                            kit::SetLump(b, kit::kLumpNodes, {nodes.offset, 0});
                        }});

        // Clip nodes.
        size_t clip = At(kit::kLumpClipNodes, 0);
        list.push_back({"clip node plane -1", i32(clip, -1)});
        list.push_back({"clip node plane count", i32(clip, N(kit::kLumpPlanes))});
        list.push_back({"clip node child count", i16(clip + 4, static_cast<int16_t>(N(kit::kLumpClipNodes)))});
        list.push_back({"clip node is its own child", i16(clip + 6, 0)});

        // Submodels (the door).
        size_t model = At(kit::kLumpSubmodels, 1);
        list.push_back({"head node -1", i32(model + 36, -1)});
        list.push_back({"head node count", i32(model + 36, N(kit::kLumpNodes))});
        list.push_back({"clip head node count", i32(model + 40, N(kit::kLumpClipNodes))});
        list.push_back({"clip head node huge", i32(model + 48, INT_MAX)});
        list.push_back({"visible leaves -1", i32(model + 52, -1)});
        list.push_back({"visible leaves count", i32(model + 52, N(kit::kLumpLeaves))});
        list.push_back({"visible leaves beyond a row", i32(model + 52, MAP_MAX_VISIBLE_LEAVES + 1)});
        list.push_back({"first face -1", i32(model + 56, -1)});
        list.push_back({"face count past the table", i32(model + 60, N(kit::kLumpFaces) + 1)});

        // The pack behind the header.
        auto pack = [](int32_t dirofs, int32_t dirlen) {
            return [dirofs, dirlen](Bytes& b) {
                memcpy(&b[124], "PACK", 4);
                kit::PatchI32(b, 128, dirofs);
                kit::PatchI32(b, 132, dirlen);
            };
        };
        int size = static_cast<int>(good.size());
        list.push_back({"pack directory length negative", pack(0, -64)});
        list.push_back({"pack directory offset negative", pack(-1, 64)});
        list.push_back({"pack directory past the end", pack(size - 32, 64)});
        list.push_back({"pack directory huge", pack(0, INT_MAX)});
        // The entry is appended at the old end, so the directory itself is valid: the file grows
        // to size + 64. The 8 bytes it names begin at size + 100, which is 36 past the new end.
        list.push_back({"pack entry past the end", [size](Bytes& b) {
                            memcpy(&b[124], "PACK", 4);
                            kit::PatchI32(b, 128, size);  // one entry, appended
                            kit::PatchI32(b, 132, 64);
                            kit::PutName(b, "gfx/x.lmp", 56);
                            kit::PutI32(b, size + 100);
                            kit::PutI32(b, 8);
                        }});
        return list;
    }

    // Loads one damaged copy per mutation under the same name and checks how the load ended and
    // what it left behind.
    void RunAll()
    {
        for (const Mutation& m : Mutations()) {
            Bytes map = good;
            m.apply(map);
            // Taken before the load and restored after the checks, so what a load put on the low
            // hunk, finished or not, does not pile up over the list.
            int mark = Hunk_LowMark();
            SearchPath* search = com_search_list;
            bool game_error = false, fatal = false;
            {
                // The inner block ends the trap's life before the expectations run.
                FatalTrap trap;
                try {
                    LoadMap(map, "bad");
                } catch (const HostAbort& e) {
                    game_error = true;
                    // The message names the function that refused the map.
                    std::string text = e.text;
                    // rfind with position 0 can match at the start only, so this is a prefix test.
                    EXPECT_TRUE(text.rfind("Mod_", 0) == 0 || text.rfind("COM_", 0) == 0 ||
                                text == "Bad surface extents")
                        << m.what << ": " << text;
                } catch (const FatalErrorThrown&) {
                    fatal = true;
                }
            }
            // The two flags are compared separately, so kLoads demands that both stayed false.
            EXPECT_EQ(game_error, m.outcome == kGameError) << version << ": " << m.what;
            EXPECT_EQ(fatal, m.outcome == kFatal) << version << ": " << m.what;
            // LoadMap sets needs_load to 1 before loading. A refused map must leave it so, or the
            // half-read model would count as loaded.
            EXPECT_EQ(Mod_FindSlot("maps/bad.bsp")->needs_load, m.outcome == kLoads ? 0 : 1) << m.what;
            // A refused pack must not stay on the search list, where later file lookups would go
            // through it.
            EXPECT_EQ(com_search_list, search) << m.what;
            Hunk_FreeToLowMark(mark);
        }
    }
};

TEST_F(MalformedMap, EveryDamageIsRefusedVersion29)
{
    Build(29);
    // Shows that the undamaged map loads, so the refusals that follow come from the damage. The
    // two submodels are the world and the door.
    EXPECT_EQ(LoadMap(good, "good")->numsubmodels, 2);
    RunAll();
}

TEST_F(MalformedMap, EveryDamageIsRefusedVersion30)
{
    // The same list again, with light offsets counted for three bytes per sample.
    Build(30);
    EXPECT_EQ(LoadMap(good, "good")->numsubmodels, 2);
    RunAll();
}

// A face's light block holds one lightmap per style before the first 255: placed so that
// exactly that many fit at the end of the light data, the face loads, and with one style
// more it runs past the lump.
TEST_F(MalformedMap, TheLightBlockCountsTheStylesBeforeTheFirst255)
{
    // In version 29 a sample is one byte, so the sample count below is also the size of a lightmap
    // in bytes.
    Build(29);
    const int lit = LitFace();
    ASSERT_GE(lit, 0);
    const size_t face = At(kit::kLumpFaces, lit);
    Model* m = LoadMap(good, "styles");
    const BrushSurface& s = m->surfaces[lit];
    // There is a sample every 16 units, and one more to close the row. Extents of 256 by 128 give
    // 17 * 9 = 153.
    const int samples = ((s.extents[0] >> 4) + 1) * ((s.extents[1] >> 4) + 1);
    const int light = Lumplen(kit::kLumpLight);
    // Without room for four lightmaps, light - samples * 4 would be a negative offset and be
    // refused for another reason.
    ASSERT_LE(samples * 4, light);

    // used is the number of styles before the first 255. Styles after it do not count, and values
    // such as 0x80 or 0xFE are ordinary styles, though negative as signed bytes.
    struct Case {
        uint8_t styles[4];
        int used;
    } cases[] = {
        {{255, 255, 255, 255}, 0}, {{255, 0, 1, 2}, 0},       {{0, 255, 255, 255}, 1}, {{7, 255, 3, 4}, 1},
        {{0, 1, 255, 255}, 2},     {{254, 1, 255, 0}, 2},     {{0, 1, 2, 255}, 3},     {{1, 2, 3, 4}, 4},
        {{254, 254, 254, 254}, 4}, {{0, 0x7F, 0x80, 0xFE}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        // Room for exactly the used lightmaps must load, and room for one fewer must not. With no
        // styles in use there is no smaller case.
        for (int fit : {c.used, c.used - 1}) {
            if (fit < 0)
                continue;
            Bytes map = good;
            for (int j = 0; j < 4; j++)
                map[face + 12 + j] = c.styles[j];
            // With 153 samples and room for 2, the offset is 306 bytes before the end. For 0 it is
            // the last byte: a valid offset with too little behind it for even one lightmap.
            kit::PatchI32(map, face + 16, fit ? light - samples * fit : light - 1);
            const int mark = Hunk_LowMark();
            const std::string error = HostErrorOf([&] { LoadMap(map, "styles"); });
            if (fit == c.used)
                EXPECT_EQ(error, "<none>") << fit << " lightmaps fit";
            else
                EXPECT_EQ(error, "Mod_ReadFaceLump: the light of face " + std::to_string(lit) +
                                     " of maps/styles.bsp runs past its lump")
                    << fit << " lightmaps fit";
            Hunk_FreeToLowMark(mark);
        }
    }
}

// Two faces damaged, each in one of several ways: the load names the first, whether the two
// share a block of the loader's faces or not.
TEST_F(MalformedMap, TheFirstDamagedFaceIsNamed)
{
    kit::MapBuilder builder(29);
    builder.Room({-512, -512, 0}, {512, 512, 256});
    // The boxes are there to raise the number of faces: the pairs below go up to face 63.
    for (int i = 0; i < 6; i++)
        builder.Box({-480 + 160 * i, -32, 0}, {-420 + 160 * i, 32, 64});
    const Bytes map = builder.Build();
    ASSERT_GT(Count(map, kit::kLumpFaces), 70);
    const int edges = Count(map, kit::kLumpEdges);

    // apply gets the file position of the face record, and text gives the message expected when
    // that face is the one reported.
    struct Damage {
        const char* what;
        std::function<void(Bytes&, size_t face)> apply;
        std::function<std::string(int face)> text;
    };
    auto face_text = [](const char* fault) {
        return [fault](int face) { return "Mod_ReadFaceLump: face " + std::to_string(face) + " of maps/two.bsp " + fault; };
    };
    // The edge case damages the face's second surface edge, and its message names the edge number.
    // That text and the one for no edges ignore the face passed in.
    const Damage damages[] = {
        {"plane", [](Bytes& b, size_t face) { PutI16(b, face, -1); }, face_text("has a bad plane number")},
        {"projection", [](Bytes& b, size_t face) { PutI16(b, face + 10, -1); }, face_text("has a bad texture projection")},
        {"surface edges", [](Bytes& b, size_t face) { kit::PatchI32(b, face + 4, -1); }, face_text("has bad surface edges")},
        {"light", [](Bytes& b, size_t face) { kit::PatchI32(b, face + 16, -2); }, face_text("has a bad light offset")},
        {"edge", [edges](Bytes& b, size_t face) { kit::PatchI32(b, Record(b, kit::kLumpSurfaceEdges, I32(b, face + 4) + 1), -edges); },
         [edges](int) { return "Mod_FaceExtents: bad edge number " + std::to_string(-edges) + " in maps/two.bsp"; }},
        {"no edges", [](Bytes& b, size_t face) { PutI16(b, face + 8, 0); }, [](int) { return std::string("Bad surface extents"); }},
    };
    const std::pair<int, int> places[] = {{33, 40}, {30, 33}, {0, 63}};
    // Runs through all pairs of damages, including the same one twice, so the face reported cannot
    // depend on which kind of fault is looked for first.
    for (const auto& [first, second] : places)
        for (const Damage& a : damages)
            for (const Damage& b : damages) {
                Bytes damaged = map;
                // The later face is damaged first, but the two records are separate, so the order
                // of these two calls has no effect on the load.
                b.apply(damaged, Record(damaged, kit::kLumpFaces, second));
                a.apply(damaged, Record(damaged, kit::kLumpFaces, first));
                int mark = Hunk_LowMark();
                EXPECT_EQ(HostErrorOf([&] { LoadMap(damaged, "two"); }), a.text(first))
                    << a.what << " at " << first << ", " << b.what << " at " << second;
                Hunk_FreeToLowMark(mark);
            }
}

// A tree lump that is one chain of `length` records on plane 0: record i has the next record
// as its back child and, in front, solid (or, with `shared`, the next record too). The last
// record's back child is open space. Every submodel's head for that tree is record 0.
// A chain of records, each the child of the one before it (both of its children when
// shared). Stored head first, or with the head last (each child before its parent).
Bytes WithChain(const Bytes& good, int lump, int length, bool shared, bool reversed)
{
    const bool clip = lump == kit::kLumpClipNodes;
    // Clip nodes hold contents; nodes hold leaves as -1 - leaf (leaf 0 is the solid outside,
    // leaf 1 open).
    const int16_t solid = clip ? LEAF_SOLID : -1, open = clip ? LEAF_EMPTY : -2;
    // Turns a place in the chain into a record number. Reversed with length 3, places 0, 1, 2 are
    // records 2, 1, 0. The longest chain used, 16000, fits the 16-bit child fields.
    auto record_of = [&](int place) { return static_cast<int16_t>(reversed ? length - 1 - place : place); };
    Bytes records;
    // Records are written in file order. For length 3 their front and back children are (solid,
    // 1), (solid, 2), (solid, open), or reversed (solid, open), (solid, 0), (solid, 1) with record
    // 2 as the head.
    for (int r = 0; r < length; r++) {
        const int i = reversed ? length - 1 - r : r;  // the place in the chain of record r
        const int16_t next = i + 1 < length ? record_of(i + 1) : open;
        kit::PutI32(records, 0);
        // The last record keeps solid in front even when shared, since it has no next record to
        // name.
        kit::PutI16(records, shared && i + 1 < length ? next : solid);
        kit::PutI16(records, next);
        if (!clip)
            records.resize(records.size() + 16, 0);  // box and faces: none
    }
    Bytes map = good;
    kit::ReplaceLump(map, lump, records);
    // Read from map after the replacement and not from good, because a lump of another size may
    // move the ones behind it.
    const size_t models = static_cast<size_t>(kit::GetLump(map, kit::kLumpSubmodels).offset);
    // Heads still pointing into the old tree could be outside the new table. A clip chain sets
    // heads 1 and up, a node chain head 0 alone.
    for (int n = 0; n < kit::GetLump(map, kit::kLumpSubmodels).length / 64; n++)
        for (int h = clip ? 1 : 0; h < (clip ? MAP_HULLS : 1); h++)
            kit::PatchI32(map, models + 64 * static_cast<size_t>(n) + 36 + 4 * static_cast<size_t>(h), record_of(0));
    return map;
}

struct ChainCase {
    int lump;
    int length;
    bool shared;
    std::string error;  // "<none>": the map loads
    bool reversed = false;
};

TEST_F(MalformedMap, TreesMayNotBeDeeperThanTheWalksAllowOrShareRecords)
{
    const std::string deep = " are more than " + std::to_string(MAP_MAX_TREE_DEPTH) + " deep";
    // The shared chains name the lowest record that has two parents. Stored head first, record 0
    // is the head and has none, so it is 1. Reversed, record 0 is the chain's end and is reached
    // twice.
    const ChainCase cases[] = {
        {kit::kLumpClipNodes, MAP_MAX_TREE_DEPTH, false, "<none>"},
        {kit::kLumpClipNodes, MAP_MAX_TREE_DEPTH + 1, false, "Mod_ReadClipNodeLump: the nodes of maps/chain.bsp" + deep},
        // Deep enough to overflow the stack of a recursive walk.
        {kit::kLumpClipNodes, 16000, false, "Mod_ReadClipNodeLump: the nodes of maps/chain.bsp" + deep},
        // Front and back child the same record: a walk would visit 2^40 paths.
        {kit::kLumpClipNodes, 40, true, "Mod_ReadClipNodeLump: node 1 of maps/chain.bsp has two parents"},
        {kit::kLumpNodes, MAP_MAX_TREE_DEPTH, false, "<none>"},
        {kit::kLumpNodes, 16000, false, "Mod_ReadNodeLump: the nodes of maps/chain.bsp" + deep},
        {kit::kLumpNodes, 40, true, "Mod_ReadNodeLump: node 1 of maps/chain.bsp has two parents"},
        // Children stored before their parents.
        {kit::kLumpClipNodes, MAP_MAX_TREE_DEPTH, false, "<none>", true},
        {kit::kLumpClipNodes, MAP_MAX_TREE_DEPTH + 1, false, "Mod_ReadClipNodeLump: the nodes of maps/chain.bsp" + deep, true},
        {kit::kLumpClipNodes, 40, true, "Mod_ReadClipNodeLump: node 0 of maps/chain.bsp has two parents", true},
        {kit::kLumpNodes, MAP_MAX_TREE_DEPTH, false, "<none>", true},
        {kit::kLumpNodes, MAP_MAX_TREE_DEPTH + 1, false, "Mod_ReadNodeLump: the nodes of maps/chain.bsp" + deep, true},
        {kit::kLumpNodes, 40, true, "Mod_ReadNodeLump: node 0 of maps/chain.bsp has two parents", true},
    };
    Build(29);
    // Plane 0 of the map, and points 16 units behind and in front of it.
    const size_t plane = static_cast<size_t>(kit::GetLump(good, kit::kLumpPlanes).offset);
    float normal[3], behind[3], front[3];
    for (int i = 0; i < 3; i++)
        normal[i] = F32(good, plane + 4 * static_cast<size_t>(i));
    // A plane record is three floats of normal and then the distance, at byte 12.
    const float dist = F32(good, plane + 12);
    // Both points lie along the normal through the origin. For normal (1, 0, 0) and distance 100
    // they are (84, 0, 0) and (116, 0, 0).
    for (int i = 0; i < 3; i++) {
        behind[i] = normal[i] * (dist - 16);
        front[i] = normal[i] * (dist + 16);
    }

    for (const ChainCase& c : cases) {
        SCOPED_TRACE((c.lump == kit::kLumpNodes ? "nodes " : "clip nodes ") + std::to_string(c.length) +
                     (c.shared ? " shared" : "") + (c.reversed ? " reversed" : ""));
        const Bytes map = WithChain(good, c.lump, c.length, c.shared, c.reversed);
        int mark = Hunk_LowMark();
        // Stays null when the load is refused, which skips the walks for those cases.
        Model* m = nullptr;
        ASSERT_EQ(HostErrorOf([&] { m = LoadMap(map, "chain"); }), c.error);
        if (m && !c.reversed) {  // (the walks take clip nodes below the head to come after it)
            // The deepest chain allowed: a walk from behind plane 0 to its front recurses
            // through every record and stops on the solid in front.
            const BrushHull* hull = &m->hulls[c.lump == kit::kLumpNodes ? 0 : 1];
            trace tr;
            Trace_Reset(&tr, front);
            // The start is behind plane 0 at all depths, so the walk follows the back children to
            // the open end and meets solid when it crosses to the front.
            SV_RecursiveHullCheck(hull, hull->first_clipnode, 0, 1, behind, front, &tr);
            EXPECT_LT(tr.fraction, 1.0f);
            EXPECT_EQ(SV_HullPointContents(hull, hull->first_clipnode, front), LEAF_SOLID);
            const float zero[3] = {0, 0, 0};
            const float point[3] = {0, 0, 0};
            // The box size picks the hull in the client's trace: a point uses the node tree, and
            // this 32 by 32 by 56 box uses the first clip hull, the same ones as hull above.
            const float box[3] = {16, 16, 32}, box_min[3] = {-16, -16, -24};
            ClientEntity entity{};
            // The client has its own walk, which must get through the deepest chain as well.
            CL_TraceModel(&tr, &entity, m, zero, zero, nullptr, nullptr, behind,
                          c.lump == kit::kLumpNodes ? point : box_min, c.lump == kit::kLumpNodes ? point : box, front);
            EXPECT_LT(tr.fraction, 1.0f);
        }
        Hunk_FreeToLowMark(mark);
    }
}

}  // namespace
