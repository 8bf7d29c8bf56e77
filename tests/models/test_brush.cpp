// The map loader on maps from the kit's builder: hulls, submodel slots, projections, face
// flags, extents, visibility, the pack behind the header and the loader's error texts.
#include "test_brush_setup.h"

#include <cmath>
#include <random>
#include <set>

#include "core/sys.h"
#include "support/console_capture.h"
#include "kit/sample_map.h"
#include "render/render.h"

namespace {

using kit::Contents;
using kit::MapBuilder;

// The builder is handed back unbuilt, so a test can still add boxes, brush entities or pack files
// before it calls Build. The room is 512 by 512 units and 256 high with its floor at z 0, which
// puts the start 24 units above the floor.
MapBuilder OneRoom(int version)
{
    MapBuilder map(version);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
    return map;
}

TEST_F(BrushTest, HullBoxesByVersion)
{
    // Indexed as hull, then mins, maxs or size, then axis. Hull 0 is a point and has no box. In
    // version 29 clip_size stays zero in all four hulls although the boxes are not empty.
    const float v29[4][3][3] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}},
                                {{-32, -32, -24}, {32, 32, 64}, {0, 0, 0}},
                                {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}}};
    // Version 30 does fill in clip_size, and it equals maxs minus mins: hull 1 reaches from -36 to
    // 36 in z, which gives 72.
    const float v30[4][3][3] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                {{-16, -16, -36}, {16, 16, 36}, {32, 32, 72}},
                                {{-32, -32, -32}, {32, 32, 32}, {64, 64, 64}},
                                {{-16, -16, -18}, {16, 16, 18}, {32, 32, 36}}};
    for (int version : {29, 30}) {
        Model* m = LoadMap(OneRoom(version).Build(), "v" + std::to_string(version));
        const auto& boxes = version == 29 ? v29 : v30;
        EXPECT_EQ(m->type, MOD_BRUSH);
        EXPECT_EQ(m->bsp30, version == 30 ? 1 : 0);
        EXPECT_EQ(m->numframes, 2);
        for (int h = 0; h < 4; h++) {
            const BrushHull& hull = m->hulls[h];
            for (int j = 0; j < 3; j++) {
                EXPECT_EQ(hull.clip_mins[j], boxes[h][0][j]) << version << " hull " << h;
                EXPECT_EQ(hull.clip_maxs[j], boxes[h][1][j]) << version << " hull " << h;
                EXPECT_EQ(hull.clip_size[j], boxes[h][2][j]) << version << " hull " << h;
            }
            EXPECT_EQ(hull.planes, m->planes);
            // Hulls 1 to 3 walk the clip node table that the map file supplies. Hull 0 is left out
            // because its clip nodes are an array of their own, made from the drawing nodes and
            // checked further down.
            if (h > 0) {
                EXPECT_EQ(hull.clipnodes, m->clipnodes);
                EXPECT_EQ(hull.last_clipnode, m->numclipnodes - 1);
            }
        }
        // Hull 0: one clip node per node, children the node numbers or the leaves' contents.
        EXPECT_EQ(m->nodes[0].parent, nullptr);
        for (int i = 0; i < m->numnodes; i++)
            for (const BrushTreeItem* child : m->nodes[i].children) {
                if (child != &m->leafs[0]) {  // the shared outside leaf keeps the last parent
                    EXPECT_EQ(child->parent, &m->nodes[i]);
                }
            }
        const BrushHull& h0 = m->hulls[0];
        EXPECT_EQ(h0.last_clipnode, m->numnodes - 1);
        // Hull 0 must mirror the node tree index for index, so its length is numnodes and not
        // numclipnodes. Planes are compared as numbers, by subtracting the start of the plane
        // table from the node's pointer.
        for (int i = 0; i < m->numnodes; i++) {
            const BrushNode& node = m->nodes[i];
            EXPECT_EQ(h0.clipnodes[i].plane_number, node.plane - m->planes);
            for (int j = 0; j < 2; j++) {
                const BrushTreeItem* child = node.children[j];
                // Contents of 0 mark a child that is a node, and just then is the cast to
                // BrushNode valid. A child at nodes + 5 must appear as 5 in the clip node; a leaf
                // must appear as its own contents value, which is not 0.
                int expected = child->contents == 0 ? static_cast<int>(static_cast<const BrushNode*>(child) - m->nodes)
                                                    : child->contents;
                EXPECT_EQ(h0.clipnodes[i].children[j], expected);
            }
        }
    }
}

// Two brush entities plus the world make three submodels. The world stays in the map's own slot,
// and the loader creates slots *1 and *2 for the others while it loads the map.
TEST_F(BrushTest, ThreeSubmodelsFillTheMapSlotAndTwoStarSlots)
{
    MapBuilder builder = OneRoom(30);
    builder.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    builder.BrushEntity({{"classname", "func_plat"}}, {{{100, -32, 0}, {164, 32, 16}, Contents::Solid, "plat"}});
    kit::Bytes map = builder.Build();
    ASSERT_EQ(Count(map, kit::kLumpSubmodels), 3);

    Model* world = LoadMap(map);
    // This must stop the test on failure, because the loop below indexes mod_slots by submodel
    // number and relies on the registry holding just these three models in this order.
    ASSERT_EQ(mod_numknown, 3);
    Model* second = Mod_FindSlot("*2");
    EXPECT_EQ(second, &mod_slots[2]);
    EXPECT_EQ(Mod_FindSlot("*1"), &mod_slots[1]);
    // The loader moves loadmodel along as it fills the submodel slots and leaves it on the last
    // one, not on the map.
    EXPECT_EQ(loadmodel, second);

    for (int n = 0; n < 3; n++) {
        Model* m = n == 0 ? world : &mod_slots[n];
        // Offsets used in the submodel record: mins at 0, maxs at 12, the four hull start nodes at
        // 36, 40, 44 and 48, the leaf count at 52, the first face at 56 and the face count at 60.
        size_t at = Record(map, kit::kLumpSubmodels, n);
        EXPECT_EQ(m->needs_load, 0);
        EXPECT_EQ(m->type, MOD_BRUSH);
        EXPECT_EQ(m->hulls[0].first_clipnode, I32(map, at + 36)) << n;
        for (int h = 1; h < 4; h++) {
            EXPECT_EQ(m->hulls[h].first_clipnode, I32(map, at + 36 + 4 * h)) << n;
            EXPECT_EQ(m->hulls[h].last_clipnode, m->numclipnodes - 1) << n;
        }
        // The loader widens the file's bounds by one unit on each side. The platform's mins x of
        // 100 becomes 99, and its maxs z of 16 becomes 17.
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(m->mins[j], F32(map, at + 4 * j) - 1) << n;
            EXPECT_EQ(m->maxs[j], F32(map, at + 12 + 4 * j) + 1) << n;
        }
        EXPECT_EQ(m->numleafs, I32(map, at + 52)) << n;
        EXPECT_EQ(m->first_model_surface, I32(map, at + 56)) << n;
        EXPECT_EQ(m->model_surface_count, I32(map, at + 60)) << n;
        EXPECT_FLOAT_EQ(m->radius, Mod_BoundsRadius(m->mins, m->maxs));
        // Every slot shares the map's tables.
        EXPECT_EQ(m->planes, world->planes);
        EXPECT_EQ(m->surfaces, world->surfaces);
        EXPECT_EQ(m->hulls[1].clipnodes, world->clipnodes);
    }
    EXPECT_STREQ(second->name, "*2");
    EXPECT_EQ(world->numleafs, 1);  // the one room's leaf; the submodels' leaves have no rows
    EXPECT_EQ(second->numleafs, 0);
    EXPECT_EQ(second->mins[0], 100 - 1);
    EXPECT_EQ(second->maxs[2], 16 + 1);
    // The test gave the entity no model_path key. The builder adds it when it numbers the brush
    // entities, and this text is what ties the entity to its slot.
    EXPECT_NE(std::string(world->entities).find("\"model_path\" \"*2\""), std::string::npos);

    // A point in the platform is in the platform's own tree.
    float in_plat[3] = {130, 0, 8};
    // Passing the submodel instead of the world makes the search begin at the platform's own root
    // node. The point lies inside its box (x 100 to 164, z 0 to 16), while the later one at z 40
    // is above it.
    BrushLeaf* leaf = Mod_PointInLeaf(in_plat, second);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->contents, LEAF_SOLID);
    float above[3] = {130, 0, 40};
    EXPECT_EQ(Mod_PointInLeaf(above, second)->contents, LEAF_EMPTY);
}

TEST_F(BrushTest, ALevelChangeReadsTheMapAgainAndOverwritesItsSubmodelSlots)
{
    MapBuilder one = OneRoom(29);
    one.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    Model* world = LoadMap(one.Build(), "one");
    Model* door = Mod_FindSlot("*1");
    // Kept for comparing addresses after the second load; it is not read through.
    BrushPlane* old_planes = door->planes;

    // The star slot is flagged along with the map. Loading map two then has to clear the door's
    // flag as well, since nothing loads "*1" by itself.
    Mod_MarkAllForReload();
    EXPECT_EQ(world->needs_load, 1);
    EXPECT_EQ(door->needs_load, 1);
    MapBuilder two = OneRoom(29);
    two.BrushEntity({{"classname", "func_door"}}, {{{-8, -164, 0}, {8, -100, 64}}});
    Model* next = LoadMap(two.Build(), "two");
    // The slot is found by name and reused, so a pointer to "*1" taken on the first level still
    // points at the slot, but now describes the second map's door. Its maxs y goes from 164 + 1 to
    // -100 + 1.
    EXPECT_EQ(Mod_FindSlot("*1"), door);
    EXPECT_EQ(door->needs_load, 0);
    EXPECT_EQ(door->planes, next->planes);
    EXPECT_NE(door->planes, old_planes);
    EXPECT_EQ(door->maxs[1], -100 + 1);
}

// The loader writes every byte of the level memory it takes: a map read where that memory
// held other bytes leaves it as a map read into cleared memory does.
TEST_F(BrushTest, LevelMemoryIsTheSameWhateverItHeldBefore)
{
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        MapBuilder map = OneRoom(version);
        // A solid box, water, sky and a door are added so that the comparison also covers liquid
        // and sky faces and a second submodel, not just plain walls.
        map.Box({-64, -64, 0}, {64, 64, 48});
        map.Box({100, 100, 0}, {160, 160, 40}, Contents::Water);
        map.Box({-200, 100, 200}, {-100, 200, 256}, Contents::Sky);
        map.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
        const kit::Bytes bytes = map.Build();

        const int mark = Hunk_LowMark();
        LoadMap(bytes);
        // Copies what the load took from the low end of the hunk, from the mark to the new low
        // mark. Both loads start at the same mark, so pointers stored in the map's tables have
        // equal values and the raw bytes can be compared.
        const std::vector<uint8_t> clean(hunk_block + mark, hunk_block + Hunk_LowMark());
        Hunk_FreeToLowMark(mark);
        // The fill stops where the high end of the hunk begins. Running to hunk_total would
        // overwrite blocks that are still in use there.
        memset(hunk_block + mark, 0xA5, static_cast<size_t>(hunk_total - hunk_high_bytes - mark));
        LoadMap(bytes);
        // The sizes must agree before memcmp, which would otherwise read beyond the end of the
        // saved copy.
        ASSERT_EQ(static_cast<size_t>(Hunk_LowMark() - mark), clean.size());
        EXPECT_EQ(memcmp(hunk_block + mark, clean.data(), clean.size()), 0);
        Hunk_FreeToLowMark(mark);
    }
}

TEST_F(BrushTest, MipAdjustmentFromTheProjectionLength)
{
    // The pairs sit on both sides of the limits: 0.3 gives 4 but 0.32 gives 3, 0.4 gives 3 but
    // 0.49 gives 2, 0.98 gives 2 but 0.99 gives 1. The pair 0.2 and 0.4 gives 4 where 0.4 and 0.4
    // gives 3, so the longer vector does not decide alone.
    struct Case {
        float s, t;
        float mip;
    } cases[] = {{0.3f, 0.3f, 4}, {0.2f, 0.4f, 4}, {0.32f, 0.32f, 3}, {0.4f, 0.4f, 3},
                 {0.49f, 0.49f, 2}, {0.5f, 0.5f, 2}, {0.98f, 0.98f, 2}, {0.99f, 0.99f, 1},
                 {1, 1, 1}, {4, 4, 1}};
    kit::Bytes lump;
    for (const Case& c : cases) {
        // Builds one 40-byte record: the s vector along y with offset 5, the t vector along z with
        // offset -5, then the texture number at byte 32 and the flags at byte 36. With one
        // non-zero component, a vector's length is simply the value in the table.
        const float s[4] = {0, c.s, 0, 5}, t[4] = {0, 0, c.t, -5};
        for (float v : s)
            kit::PutF32(lump, v);
        for (float v : t)
            kit::PutF32(lump, v);
        kit::PutI32(lump, 0);
        kit::PutI32(lump, TEXINFO_ANY_SIZE);
    }
    BrushTexture checker{};
    // The lump reader works on the globals, so a checkerboard and a model on the stack are enough,
    // with no map around them. The checkerboard pointer has to be cleared at the end, before the
    // local it points to goes away.
    r_checker_texture = &checker;
    Model model{};
    loadmodel = &model;
    Mod_ReadProjectionLump(lump.data(), static_cast<int>(lump.size()));
    ASSERT_EQ(model.numtexinfo, 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(model.texinfo[i].mip_adjust, cases[i].mip) << cases[i].s << " " << cases[i].t;
        EXPECT_EQ(model.texinfo[i].vecs[0][3], 5);
        EXPECT_EQ(model.texinfo[i].vecs[1][3], -5);
        // Without a texture table every projection gets the checkerboard and no flags.
        EXPECT_EQ(model.texinfo[i].texture, &checker);
        EXPECT_EQ(model.texinfo[i].flags, 0);
    }

    // With a table: its entry and the file's flags; a missing entry is the checkerboard.
    BrushTexture wall{};
    BrushTexture* table[2] = {&wall, nullptr};
    model.textures = table;
    model.numtextures = 2;
    // Byte 72 is the texture number of record 1. Record 0 keeps number 0 and finds the wall;
    // record 1 now selects the null entry, gets the checkerboard and loses the flag that the file
    // gives it.
    kit::PatchI32(lump, 40 + 32, 1);
    Mod_ReadProjectionLump(lump.data(), static_cast<int>(lump.size()));
    EXPECT_EQ(model.texinfo[0].texture, &wall);
    EXPECT_EQ(model.texinfo[0].flags, TEXINFO_ANY_SIZE);
    EXPECT_EQ(model.texinfo[1].texture, &checker);
    EXPECT_EQ(model.texinfo[1].flags, 0);
    r_checker_texture = nullptr;
}

TEST_F(BrushTest, FaceFlagsByTextureName)
{
    MapBuilder builder(29);
    builder.Room({-512, -512, 0}, {512, 512, 512});
    builder.Box({-512, -512, 0}, {-256, -256, 16}, Contents::Solid, "grx_moss");
    builder.Box({256, 256, 0}, {512, 512, 64}, Contents::Solid, "mirror_a");
    builder.Box({256, -512, 0}, {512, -256, 64}, Contents::Solid, "window02_1b");
    builder.Box({-128, -128, 0}, {128, 128, 32}, Contents::Water);
    builder.Box({-512, -512, 480}, {512, 512, 512}, Contents::Sky, "sky1");
    // The counter-case to "window02_1b": without the "_1" the name must not make a mirror, so this
    // face gets no flag from its name.
    builder.Box({-512, 256, 0}, {-256, 512, 64}, Contents::Solid, "window02");
    kit::Bytes map = builder.Build();
    Model* m = LoadMap(map);

    // Collects the faces named by at least one leaf whose contents are not LEAF_EMPTY. A face may
    // be listed by several leaves, and a single non-empty one is enough for the flag.
    std::set<const BrushSurface*> listed_by_non_empty;
    for (int i = 0; i < Count(map, kit::kLumpLeaves); i++) {
        const BrushLeaf& leaf = m->leafs[i];
        if (leaf.contents != LEAF_EMPTY)
            for (int j = 0; j < leaf.mark_surface_count; j++)
                listed_by_non_empty.insert(leaf.first_mark_surface[j]);
    }

    std::set<std::string> seen;
    for (int i = 0; i < m->numsurfaces; i++) {
        const BrushSurface& s = m->surfaces[i];
        std::string name = s.texinfo->texture->name;
        seen.insert(name);
        // The 16-bit side field at byte 2 of the face record decides the back-side flag; any
        // non-zero value sets it.
        int expected = I16(map, Record(map, kit::kLumpFaces, i) + 2) ? SURFACE_BACK_SIDE : 0;
        // rfind with position 0 can match just at the start of the name, so these are prefix
        // tests. The order of the branches does not matter, as no name has two of the prefixes.
        if (name.rfind("sky", 0) == 0)
            expected |= SURFACE_SKY | SURFACE_TILED;
        else if (name.rfind("window02_1", 0) == 0 || name.rfind("mirror", 0) == 0)
            expected |= SURFACE_MIRROR;
        else if (name.rfind("grx_", 0) == 0)
            expected |= SURFACE_GRASS;
        else if (name[0] == '*')
            expected |= SURFACE_LIQUID | SURFACE_TILED;
        if (listed_by_non_empty.count(&s))
            expected |= SURFACE_NON_EMPTY_LEAF;
        EXPECT_EQ(s.flags, expected) << name << " face " << i;
        // Liquid faces get fixed extents, from -8192 to 8192 on both axes, whatever their vertices
        // are. The other faces, sky included, are measured, and the builder's faces span at most
        // 256 texels.
        if (name[0] == '*') {
            EXPECT_EQ(s.texture_min[0], -8192);
            EXPECT_EQ(s.texture_min[1], -8192);
            EXPECT_EQ(s.extents[0], 16384);
            EXPECT_EQ(s.extents[1], 16384);
        } else {
            EXPECT_GT(s.extents[0], 0);
            EXPECT_LE(s.extents[0], 256);
        }
    }
    // Proves that each name branch above was reached by a face. Without it a texture missing from
    // the map would go unnoticed; "wall" and "window02" cover the case without a name flag.
    EXPECT_EQ(seen, (std::set<std::string>{"grx_moss", "mirror_a", "window02_1b", "window02", "*water",
                                           "sky1", "wall"}));
    EXPECT_FALSE(listed_by_non_empty.empty());
}

TEST_F(BrushTest, FacesPointIntoTheLightDataByVersion)
{
    for (int version : {29, 30}) {
        kit::Bytes map = OneRoom(version).Build();
        Model* m = LoadMap(map, "light" + std::to_string(version));
        int lump = kit::GetLump(map, kit::kLumpLight).length;
        // A version 29 light lump holds one byte per sample, which the loader expands to three, so
        // sizes and offsets triple: offset 10 in the file becomes 30 in lightdata. Version 30
        // already stores three bytes per sample and is taken as it is.
        EXPECT_EQ(m->lightdata_size, version == 29 ? 3 * lump : lump);
        for (int i = 0; i < m->numsurfaces; i++) {
            int offset = I32(map, Record(map, kit::kLumpFaces, i) + 16);
            const BrushSurface& s = m->surfaces[i];
            // An offset of -1 means the face has no light. It must become a null pointer and not
            // be scaled or added to lightdata.
            if (offset == -1) {
                EXPECT_EQ(s.light, nullptr);
                continue;
            }
            EXPECT_EQ(s.light - m->lightdata, version == 29 ? 3 * offset : offset) << i;
            EXPECT_EQ(s.light[0], 128);
            EXPECT_EQ(s.light[2], 128);
        }
    }
}

// Every projection scaled by 16: the builder's 256-unit faces then span 4096 texels.
kit::Bytes WideTexels(kit::Bytes map, bool special)
{
    size_t base = static_cast<size_t>(kit::GetLump(map, kit::kLumpProjections).offset);
    int projections = kit::GetLump(map, kit::kLumpProjections).length / 40;
    for (int i = 0; i < projections; i++) {
        size_t at = base + 40 * static_cast<size_t>(i);
        // Components 3 and 7 are the offsets of the two vectors and stay as they are; scaling the
        // other six stretches the texture. The values go through memcpy because the file bytes
        // need not be aligned for a float.
        for (int k : {0, 1, 2, 4, 5, 6}) {
            float v;
            memcpy(&v, &map[at + 4 * k], 4);
            v *= 16;
            memcpy(&map[at + 4 * k], &v, 4);
        }
        if (special)
            kit::PatchI32(map, at + 36, TEXINFO_ANY_SIZE);
    }
    // No light: a lightmap of that size would not fit the light lump.
    size_t faces = static_cast<size_t>(kit::GetLump(map, kit::kLumpFaces).offset);
    for (int i = 0; i < kit::GetLump(map, kit::kLumpFaces).length / 20; i++)
        kit::PatchI32(map, faces + 20 * static_cast<size_t>(i) + 16, -1);
    return map;
}

TEST_F(BrushTest, ExtentsAbove4095NeedTheSpecialFlag)
{
    kit::Bytes map = OneRoom(29).Build();
    Model* m = LoadMap(map);
    int widest = 0;
    for (int i = 0; i < m->numsurfaces; i++)
        widest = std::max(widest, static_cast<int>(m->surfaces[i].extents[0]));
    EXPECT_EQ(widest, 256);

    // 256 units times 16 give 4096 texels, one more than the limit of 4095. The same map with
    // TEXINFO_ANY_SIZE on its projections loads, and the extents keep the full 4096.
    EXPECT_EQ(HostErrorOf([&] { LoadMap(WideTexels(map, false), "wide"); }), "Bad surface extents");
    Model* wide = LoadMap(WideTexels(map, true), "special");
    widest = 0;
    for (int i = 0; i < wide->numsurfaces; i++)
        widest = std::max(widest, static_cast<int>(wide->surfaces[i].extents[0]));
    EXPECT_EQ(widest, 4096);
}

// Every face's extents against the texel bounds worked out directly: the least and greatest
// texture coordinate of its vertices in double precision (x * v[0] + y * v[1] + z * v[2] +
// v[3]; a value that is not a number ignored), floor and ceiling in texels of 16. Vertices
// moved off the grid by a little and by a lot, some onto texel boundaries, and one not a
// number; projections of many scales and offsets.
TEST_F(BrushTest, ExtentsAreTheTexelBoundsOfEveryFace)
{
    MapBuilder builder(29);
    builder.Room({-512, -512, 0}, {512, 512, 256});
    for (int i = 0; i < 12; i++)
        builder.Box({-480 + 80 * i, -40 * (i % 3), 0}, {-440 + 80 * i, 40 + 16 * i, 16 + 8 * i});
    kit::Bytes map = builder.Build();
    const int faces = Count(map, kit::kLumpFaces);
    // The loader handles faces in blocks, so the map needs more than 96 of them for several blocks
    // of 32 to be filled.
    ASSERT_GT(faces, 3 * 32);  // several blocks of the loader's face pass

    // A fixed seed repeats the same sequence of engine values, so a failing face can be found
    // again on the next run.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0, 1);
    const size_t vertices = static_cast<size_t>(kit::GetLump(map, kit::kLumpVertices).offset);
    // Vertices are moved in the finished file. Planes and nodes stay as built, and what changes is
    // the input from which the extents are worked out.
    for (int v = 0; v < Count(map, kit::kLumpVertices); v++)
        for (int j = 0; j < 3; j++) {
            const size_t at = vertices + 12 * static_cast<size_t>(v) + 4 * static_cast<size_t>(j);
            const float x = F32(map, at);
            switch (rng() % 4) {
            case 0: break;                                                    // on the grid
            case 1: PutF32(map, at, x + (unit(rng) - 0.5f) / 64); break;    // just off it
            case 2: PutF32(map, at, x + (unit(rng) - 0.5f) * 40); break;    // well off it
            default: PutF32(map, at, std::round(x / 16 + unit(rng)) * 16);  // on a texel boundary
            }
        }
    // The y of vertex 0. Multiplying it by a zero component still gives NaN, so a face that uses
    // this vertex gets no value from it on either axis.
    PutF32(map, vertices + 4, std::nanf(""));
    const float scales[] = {1, 0.5f, 2, 1.0f / 3, 0.7071f, -1, 0.999f, 1.25f};
    const size_t projections = static_cast<size_t>(kit::GetLump(map, kit::kLumpProjections).offset);
    for (int p = 0; p < Count(map, kit::kLumpProjections); p++) {
        const size_t at = projections + 40 * static_cast<size_t>(p);
        // A factor is drawn for each component, so the two vectors of a projection may differ in
        // scale, and -1 swaps which vertex gives the least and which the greatest value.
        for (int k : {0, 1, 2, 4, 5, 6})
            PutF32(map, at + 4 * static_cast<size_t>(k), F32(map, at + 4 * static_cast<size_t>(k)) * scales[rng() % 8]);
        // The s offset is any value from -64 to 64, while the t offset is a multiple of 16 in the
        // same range. The latter leaves vertices that lie on texel boundaries there as long as the
        // scale allows it.
        PutF32(map, at + 12, (unit(rng) - 0.5f) * 128);
        PutF32(map, at + 28, std::round((unit(rng) - 0.5f) * 8) * 16);
        kit::PatchI32(map, at + 36, TEXINFO_ANY_SIZE);
    }
    for (int i = 0; i < faces; i++)
        kit::PatchI32(map, Record(map, kit::kLumpFaces, i) + 16, -1);  // no light to fit

    Model* m = LoadMap(map, "texels");
    ASSERT_EQ(m->numsurfaces, faces);
    int off_grid = 0;
    for (int i = 0; i < faces; i++) {
        const size_t face = Record(map, kit::kLumpFaces, i);
        const int first = I32(map, face + 4), count = I16(map, face + 8);
        const size_t projection = Record(map, kit::kLumpProjections, I16(map, face + 10));
        double mins[2] = {999999, 999999}, maxs[2] = {-99999, -99999};
        for (int e = 0; e < count; e++) {
            // A negative surface edge walks its edge backwards, so the corner is the edge's second
            // vertex, 2 bytes further on. For -7 this reads edge 7 at byte 2.
            const int surfedge = I32(map, Record(map, kit::kLumpSurfaceEdges, first + e));
            const size_t edge = Record(map, kit::kLumpEdges, std::abs(surfedge)) + (surfedge < 0 ? 2 : 0);
            // Vertex numbers are unsigned 16-bit values, but I16 returns a signed one. Without the
            // cast, vertex 40000 would come out as -25536.
            const size_t vertex = Record(map, kit::kLumpVertices, static_cast<uint16_t>(I16(map, edge)));
            for (int j = 0; j < 2; j++) {
                const size_t vecs = projection + 16 * static_cast<size_t>(j);
                // The product of two floats is exact in double, so the reference is more precise
                // than single-precision arithmetic and can show a rounding slip near a texel
                // boundary.
                const double value = static_cast<double>(F32(map, vertex)) * F32(map, vecs) +
                                     static_cast<double>(F32(map, vertex + 4)) * F32(map, vecs + 4) +
                                     static_cast<double>(F32(map, vertex + 8)) * F32(map, vecs + 8) + F32(map, vecs + 12);
                // Comparisons with NaN are false, so such a value changes neither bound. Writing
                // the test the other way round, as a negated comparison, would let it in.
                if (value < mins[j])
                    mins[j] = value;
                if (value > maxs[j])
                    maxs[j] = value;
            }
        }
        for (int j = 0; j < 2; j++) {
            // Bounds of -10 and 37 give floor(-0.625) = -1 and ceil(2.3125) = 3, so texture_min is
            // -16 and the extents are 64.
            const double low = std::floor(mins[j] / 16), high = std::ceil(maxs[j] / 16);
            off_grid += low * 16 != mins[j];
            EXPECT_EQ(m->surfaces[i].texture_min[j], static_cast<int16_t>(low * 16)) << "face " << i << " axis " << j;
            EXPECT_EQ(m->surfaces[i].extents[j], static_cast<int16_t>((high - low) * 16)) << "face " << i << " axis " << j;
        }
    }
    // Counts the lower bounds that are not multiples of 16, up to two per face. If nearly all were
    // multiples, a loader that did not round down would still pass.
    EXPECT_GT(off_grid, faces / 2);
}

TEST_F(BrushTest, VisibilityRowsOfABuiltMap)
{
    // Two sealed rooms do not see each other; each sees itself.
    MapBuilder builder(29);
    builder.Room({0, 0, 0}, {256, 256, 128});
    builder.Room({512, 0, 0}, {768, 256, 128});
    Model* m = LoadMap(builder.Build());
    float a[3] = {128, 128, 64}, b[3] = {640, 128, 64};
    BrushLeaf* leaf_a = Mod_PointInLeaf(a, m);
    BrushLeaf* leaf_b = Mod_PointInLeaf(b, m);
    ASSERT_NE(leaf_a, nullptr);
    ASSERT_NE(leaf_b, nullptr);
    ASSERT_NE(leaf_a, leaf_b);
    // Visibility bits leave out leaf 0, hence the minus one. Leaf 10 has bit 9, which is bit 1 of
    // byte 1.
    int ia = static_cast<int>(leaf_a - m->leafs) - 1, ib = static_cast<int>(leaf_b - m->leafs) - 1;
    const uint8_t* row = Mod_LeafVisibility(leaf_a, m);
    EXPECT_TRUE(row[ia >> 3] & (1 << (ia & 7)));
    EXPECT_FALSE(row[ib >> 3] & (1 << (ib & 7)));
    // The first row has been checked in full before this call, so the test does not depend on the
    // two rows having separate memory.
    row = Mod_LeafVisibility(leaf_b, m);
    EXPECT_TRUE(row[ib >> 3] & (1 << (ib & 7)));
    EXPECT_FALSE(row[ia >> 3] & (1 << (ia & 7)));

    // Leaf 0 (the outside) and leaves without a row see everything.
    EXPECT_EQ(Mod_LeafVisibility(&m->leafs[0], m), mod_all_visible_row);
    // Done last because it takes away the leaf's own row. The bit for the other room, clear a
    // moment ago, must now be set.
    leaf_a->visibility = nullptr;
    row = Mod_LeafVisibility(leaf_a, m);
    EXPECT_EQ(row[ib >> 3] & (1 << (ib & 7)), 1 << (ib & 7));
}

TEST_F(BrushTest, MaphackGivesSkyToLeavesUnderSkyNodes)
{
    MapBuilder builder(29);
    builder.Room({-256, -256, 0}, {256, 256, 256});
    builder.Box({-256, -256, 224}, {256, 256, 256}, Contents::Sky);
    kit::Bytes map = builder.Build();

    for (bool hack : {false, true}) {
        // The argument list must be in place before LoadMap, because the loader looks for the
        // switch while it builds hull 0.
        SetArgs(hack ? std::vector<std::string>{"-maphack"} : std::vector<std::string>{});
        Model* m = LoadMap(map);
        int sky_nodes = 0;
        for (int i = 0; i < m->numnodes; i++) {
            const BrushNode& node = m->nodes[i];
            // The bound is tested first because a node without faces may carry a first surface
            // equal to numsurfaces, and reading that entry would go past the table.
            bool sky = node.firstsurface < m->numsurfaces &&
                       strncmp(m->surfaces[node.firstsurface].texinfo->texture->name, "sky", 3) == 0;
            sky_nodes += sky;
            for (int j = 0; j < 2; j++) {
                if (node.children[j]->contents == 0)
                    continue;
                // With the switch, a leaf child of a sky node becomes LEAF_SKY in the clip node
                // whatever it holds, solid included. The leaf itself is not the place to look for
                // the change, so the clip node is compared.
                int expected = hack && sky ? LEAF_SKY : node.children[j]->contents;
                EXPECT_EQ(m->hulls[0].clipnodes[i].children[j], expected) << hack << " node " << i;
            }
        }
        // Without at least one sky node both passes would compare the same plain contents and
        // prove nothing.
        EXPECT_GT(sky_nodes, 0);
    }
}

TEST_F(BrushTest, EntityTextIsCopiedAndAlwaysTerminated)
{
    kit::Bytes map = OneRoom(29).Build();
    Model* m = LoadMap(map);
    ASSERT_NE(m->entities, nullptr);
    EXPECT_EQ(std::string(m->entities).rfind("{\n\"classname\" \"worldspawn\"", 0), 0u) << m->entities;

    const std::string text = "{ \"classname\" \"worldspawn\" }";
    kit::ReplaceLump(map, kit::kLumpEntities, kit::Bytes(text.begin(), text.end()));  // no 0 byte
    // A non-zero byte at the very end of the file. The text must end at the lump's length, with a
    // terminator supplied by the loader, and not run on to whatever follows.
    map.push_back('X');
    m = LoadMap(map, "cut");
    EXPECT_EQ(std::string(m->entities), text);

    // An empty lump gives a null pointer and not an empty string, so code that reads entities has
    // to check for it.
    kit::ReplaceLump(map, kit::kLumpEntities, {});
    EXPECT_EQ(LoadMap(map, "none")->entities, nullptr);
}

TEST_F(BrushTest, AtMost255Submodels)
{
    kit::Bytes map = OneRoom(29).Build();
    kit::Bytes one = kit::LumpData(map, kit::kLumpSubmodels);
    kit::Bytes many;
    // Copies of the world's record are valid submodels, as they refer to nodes and faces that
    // exist. The world counts as number 0, so 255 records end at the name "*254".
    for (int i = 0; i < 255; i++)
        many.insert(many.end(), one.begin(), one.end());
    kit::ReplaceLump(map, kit::kLumpSubmodels, many);
    LoadMap(map, "full");
    EXPECT_STREQ(mod_slots[mod_numknown - 1].name, "*254");

    many.insert(many.end(), one.begin(), one.end());
    kit::ReplaceLump(map, kit::kLumpSubmodels, many);
    EXPECT_EQ(HostErrorOf([&] { LoadMap(map, "over"); }),
              "Mod_ReadSubmodelLump: maps/over.bsp has 256 submodels (at most 255)");
}

// ---------------------------------------------------------------------------------------
// The pack behind the header
// ---------------------------------------------------------------------------------------

std::string Loaded(const char* name)
{
    // The length comes from com_loaded_length, so a 0 byte inside a file does not cut the result.
    // A file that is not found gives "<missing>", which keeps it apart from an empty one.
    unsigned char* data = COM_LoadFile(name, LOAD_HUNK);
    return data ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(com_loaded_length)) : "<missing>";
}

TEST_F(BrushTest, AnEmbeddedPackIsSearchedFirstUntilTheNextLevel)
{
    // The same name exists loose and in the map's pack with different contents, so the bytes that
    // come back show which of the two was found first.
    Put("sound/door.wav", kit::Bytes{'l', 'o', 'o', 's', 'e'});
    MapBuilder builder = OneRoom(29);
    builder.PackFile("sound/door.wav", {'p', 'a', 'c', 'k'});
    builder.PackFile("gfx/extra.lmp", {'x'});
    kit::Bytes map = builder.Build();
    // The pack starts right behind the header: 4 bytes of version and 15 lump entries of 8 bytes
    // make 124.
    ASSERT_EQ(memcmp(&map[124], "PACK", 4), 0);

    Model* m = nullptr;
    std::string printed = CaptureConsole([&] { m = LoadMap(map); });
    EXPECT_EQ(printed, "adding sound/door.wav (4)\nadding gfx/extra.lmp (1)\n");
    EXPECT_GT(m->numsurfaces, 0);
    ASSERT_NE(com_search_list->pack, nullptr);
    EXPECT_STREQ(com_search_list->pack->filename, "maps/test.bsp");
    EXPECT_EQ(Loaded("sound/door.wav"), "pack");
    EXPECT_EQ(Loaded("gfx/extra.lmp"), "x");

    COM_RemoveMemoryPacks();  // what the next level does first
    EXPECT_EQ(Loaded("sound/door.wav"), "loose");
    EXPECT_EQ(Loaded("gfx/extra.lmp"), "<missing>");
}

TEST_F(BrushTest, ARefusedMapTakesItsPackAlong)
{
    MapBuilder builder = OneRoom(29);
    builder.PackFile("gfx/extra.lmp", {'x'});
    kit::Bytes map = builder.Build();
    kit::PatchI32(map, Record(map, kit::kLumpNodes, 0), 99999);  // a bad plane number
    // The head of the search list is compared by address. After the error it has to be the same
    // entry as before, or later file lookups would still reach into the refused map.
    SearchPath* before = com_search_list;
    EXPECT_EQ(HostErrorOf([&] { LoadMap(map); }), "Mod_ReadNodeLump: node 0 of maps/test.bsp has a bad plane number");
    EXPECT_EQ(com_search_list, before);
    EXPECT_EQ(Loaded("gfx/extra.lmp"), "<missing>");
    // The slot stays flagged, so the next request for this map tries to load it again instead of
    // using a half-read model.
    EXPECT_EQ(Mod_FindSlot("maps/test.bsp")->needs_load, 1);
}

TEST_F(BrushTest, PackEntryNamesWithoutTerminatorAreCut)
{
    MapBuilder builder = OneRoom(29);
    std::string name(55, 'n');
    builder.PackFile(name, {'x'});
    kit::Bytes map = builder.Build();
    // The pack header follows its four-letter mark at 124 with the directory offset at 128. That
    // offset is used here from the start of the map file, so dir is where the first entry's name
    // begins.
    size_t dir = static_cast<size_t>(I32(map, 128));
    // Overwrites the last byte of the 56-byte name field, which held the terminator. A reader that
    // looked for a 0 byte would run on into the entry's next field.
    map[dir + 55] = 'n';  // 56 characters, no 0 byte
    CaptureConsole([&] { LoadMap(map); });
    EXPECT_EQ(Loaded((name + "n").c_str()), "x");
}

// ---------------------------------------------------------------------------------------
// The loader's error texts
// ---------------------------------------------------------------------------------------

TEST_F(BrushTest, ErrorTexts)
{
    kit::Bytes good = OneRoom(29).Build();

    kit::Bytes old = good;
    // An unknown version is reported on the console and does not stop the program. The model is
    // marked by numvertices -1, and its load flag is cleared, so it counts as loaded.
    kit::PatchI32(old, 0, 28);
    Model* m = nullptr;
    EXPECT_EQ(CaptureConsole([&] { m = LoadMap(old, "old"); }),
              "Mod_LoadBrushModel: maps/old.bsp has wrong version number (28 should be 29 (K1) or 30 (HL))");
    EXPECT_EQ(m->numvertices, -1);
    EXPECT_EQ(m->type, MOD_BRUSH);
    EXPECT_EQ(m->needs_load, 0);

    kit::Bytes funny = good;
    kit::LumpRef planes = kit::GetLump(funny, kit::kLumpPlanes);
    // One byte less leaves a length that is not a whole number of plane records.
    kit::SetLump(funny, kit::kLumpPlanes, {planes.offset, planes.length - 1});
    EXPECT_FATAL(LoadMap(funny, "funny"), "MOD_LoadBmodel: funny lump size in maps/funny.bsp");

    kit::Bytes miptex = good;
    kit::PatchI32(miptex, Record(miptex, kit::kLumpProjections, 0) + 32, 1000);
    EXPECT_FATAL(LoadMap(miptex, "miptex"), "miptex >= loadmodel->numtextures");

    kit::Bytes mark = good;
    // Valid face numbers end at the count minus one, so the count itself is the smallest number
    // that must be refused.
    PutI16(mark, Record(mark, kit::kLumpMarkSurfaces, 0), static_cast<int16_t>(Count(mark, kit::kLumpFaces)));
    EXPECT_FATAL(LoadMap(mark, "mark"), "Mod_ParseMarksurfaces: bad surface number");

    EXPECT_EQ(HostErrorOf([&] { LoadMap(WideTexels(good, false), "wide"); }), "Bad surface extents");
}

}  // namespace

namespace {

TEST_F(BrushTest, TheSampleMapLoadsWithItsDoorAndStart)
{
    Model* m = LoadMap(kit::SampleMap(), "start");
    EXPECT_EQ(m->numsubmodels, 4);  // the world, the door, the lift and the exit
    for (const char* name : {"*1", "*2", "*3"})
        EXPECT_STREQ(Mod_FindSlot(name)->name, name);
    std::string text = m->entities;
    EXPECT_NE(text.find("\"classname\" \"info_player_start\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"position\" \"0 0 24\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"model_path\" \"*1\""), std::string::npos) << text;
    // The three keys are matched as one run of text, which ties the exit's target map and its
    // submodel "*3" to the same entity and not just to the same file.
    EXPECT_NE(text.find("\"classname\" \"trigger_changelevel\"\n\"map\" \"hall\"\n\"model_path\" \"*3\""),
              std::string::npos)
        << text;
    // The start is in open space above the floor; the ledge is solid.
    float start[3] = {0, 0, 24}, ledge[3] = {-200, 0, 8};
    EXPECT_EQ(Mod_PointInLeaf(start, m)->contents, LEAF_EMPTY);
    EXPECT_EQ(Mod_PointInLeaf(ledge, m)->contents, LEAF_SOLID);
}

}  // namespace
