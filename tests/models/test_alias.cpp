// First-generation alias models: the header and limits, skins and skin groups, the skin
// background fill, frames and frame groups, the strips and fans of the command list, and the
// cache block that is rebuilt after an eviction.
#include "test_alias_setup.h"

#include "core/console.h"
#include "support/console_capture.h"

namespace {

using kit::Mdl;
using kit::MdlVertex;

// Three vertices with the given texture coordinates and seam flags.
Mdl TriangleWith(int32_t faces_front, const std::vector<kit::MdlTexVertex>& texverts)
{
    // The template's vertex indexes and frame stay as they are, so exactly three texture vertices
    // are expected here.
    Mdl mdl = kit::OneTriangleMdl();
    mdl.texverts = texverts;
    mdl.triangles[0].faces_front = faces_front;
    return mdl;
}

// A model of the given triangles over n vertices, one frame.
Mdl Mesh(int n, const std::vector<kit::MdlTriangle>& triangles)
{
    Mdl mdl = kit::OneTriangleMdl();
    mdl.texverts.clear();
    std::vector<MdlVertex> verts;
    for (int i = 0; i < n; i++) {
        // Vertex i carries i as both texture coordinates and as its normal, so a test can tell
        // from the loaded data which file vertex it is looking at. That works only while n stays
        // small: the coordinates should lie within the 8-pixel skin, and the loader refuses
        // normals from 162 up.
        mdl.texverts.push_back({0, i, i});
        verts.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 0, static_cast<uint8_t>(i)});
    }
    mdl.triangles = triangles;
    mdl.frames = {kit::MdlSingle("f", verts)};
    return mdl;
}

// Pins the smallest mesh: one command list, its texture coordinates and its pose. In the command
// list a negative count marks a fan and a positive one a strip, with the size giving the number of
// vertices.
TEST_F(AliasTest, AOneTriangleModelIsOneFanOfThreeVertices)
{
    Mdl mdl = kit::OneTriangleMdl();
    mdl.texverts = {{0, 0, 0}, {0, 7, 0}, {0, 0, 7}};
    Model* m = Load("progs/tri.mdl", kit::BuildMdl(mdl));
    ASSERT_EQ(m->type, MOD_ALIAS);
    EXPECT_EQ(m->generation, 1);
    const AliasModelHeader* h = Header(m);

    // A fan wins the tie with the strips: fans are tried first.
    std::vector<Command> commands = Commands(h);
    // Stops the test here if the list is missing, since the lines below index into it.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].count, -3);
    // Coordinates point at texel centres, so half a texel is added before dividing by the skin
    // size: column 7 of 8 gives 7.5 / 8.
    const std::pair<float, float> st[] = {{0.5f / 8, 0.5f / 8}, {7.5f / 8, 0.5f / 8}, {0.5f / 8, 7.5f / 8}};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(commands[0].st[static_cast<size_t>(i)].first, st[i].first) << i;
        EXPECT_FLOAT_EQ(commands[0].st[static_cast<size_t>(i)].second, st[i].second) << i;
    }
    EXPECT_EQ(h->poseverts, 3);
    EXPECT_EQ(h->numposes, 1);
    // The pose vertices follow the command order (here the file's order).
    const AliasPackedVertex* pose = Pose(h, 0);
    EXPECT_EQ(pose[1].v[0], 255);
    EXPECT_EQ(pose[1].normal, 1);
    EXPECT_EQ(pose[2].v[1], 255);
    EXPECT_EQ(pose[2].normal, 2);
}

// Checks how triangles are grouped. A list of t joined triangles needs t + 2 vertices, so two make
// 4, three make 5 and four make 6. Triangles join only when they share an edge and have the same
// facing flag; in the strip case the four have no common vertex, so no fan can take them all.
TEST_F(AliasTest, TrianglesSharingEdgesMergeIntoStripsAndFans)
{
    struct Case {
        const char* what;
        int verts;
        std::vector<kit::MdlTriangle> triangles;
        std::vector<int> counts;
    } cases[] = {
        {"two facing the same way become one list", 4, {{1, {0, 1, 2}}, {1, {2, 1, 3}}}, {-4}},
        {"facing different ways they stay apart", 4, {{1, {0, 1, 2}}, {0, {2, 1, 3}}}, {-3, -3}},
        {"without a shared edge they stay apart", 6, {{1, {0, 1, 2}}, {1, {3, 4, 5}}}, {-3, -3}},
        {"a strip longer than any fan", 6,
         {{1, {0, 1, 2}}, {1, {2, 1, 3}}, {1, {2, 3, 4}}, {1, {4, 3, 5}}}, {6}},
        {"a fan around one vertex", 5, {{1, {0, 1, 2}}, {1, {0, 2, 3}}, {1, {0, 3, 4}}}, {-5}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model* m = Load("progs/mesh" + std::to_string(n++) + ".mdl", kit::BuildMdl(Mesh(c.verts, c.triangles)));
        const AliasModelHeader* h = Header(m);
        EXPECT_EQ(Counts(h), c.counts);
        // A pose stores one vertex for each command vertex, so shared vertices are repeated: the
        // second case has 4 file vertices but counts of -3 and -3, hence 6 pose vertices.
        int order = 0;
        for (int count : c.counts)
            order += count < 0 ? -count : count;
        EXPECT_EQ(h->poseverts, order);
    }
}

TEST_F(AliasTest, TheStripsVertexOrderIsThePosesOrder)
{
    // The strip 0 1 2 3 4 5: its vertices are emitted in that order, and every pose lists
    // its vertices so.
    Model* m = Load("progs/strip.mdl",
                    kit::BuildMdl(Mesh(6, {{1, {0, 1, 2}}, {1, {2, 1, 3}}, {1, {2, 3, 4}}, {1, {4, 3, 5}}})));
    const AliasModelHeader* h = Header(m);
    // The loop below reads six pose vertices, so a shorter pose has to end the test before it.
    ASSERT_EQ(h->poseverts, 6);
    const AliasPackedVertex* pose = Pose(h, 0);
    std::vector<Command> commands = Commands(h);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(pose[i].normal, i) << i;  // the kit numbers each vertex's normal by the vertex
        EXPECT_FLOAT_EQ(commands[0].st[static_cast<size_t>(i)].first, (i + 0.5f) / 8) << i;
    }
}

// Loads the same texture vertices once front-facing and once back-facing. Only a vertex that is on
// the seam and belongs to a back-facing triangle moves: vertex 0 goes from 1.5 to 1 + 4 + 0.5 =
// 5.5, while vertex 1, off the seam, stays at 2.5 in both cases.
TEST_F(AliasTest, ABackFacingTrianglesSeamVerticesAreShiftedByHalfTheSkin)
{
    const std::vector<kit::MdlTexVertex> texverts = {{1, 1, 0}, {0, 2, 0}, {1, 3, 2}};
    struct Case {
        int32_t faces_front;
        float s[3];
    } cases[] = {
        {1, {1.5f / 8, 2.5f / 8, 3.5f / 8}},
        {0, {5.5f / 8, 2.5f / 8, 7.5f / 8}},  // 4 more for the seam vertices 0 and 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faces_front);
        Model* m = Load("progs/seam" + std::to_string(c.faces_front) + ".mdl", kit::BuildMdl(TriangleWith(c.faces_front, texverts)));
        std::vector<Command> commands = Commands(Header(m));
        ASSERT_EQ(commands.size(), 1u);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(commands[0].st[static_cast<size_t>(i)].first, c.s[i]) << i;
        // The shift applies to s alone; t is the same for both facings.
        EXPECT_FLOAT_EQ(commands[0].st[2].second, 2.5f / 8);
    }
}

// Gives the header fields values that differ from one another where a mix-up could hide, and
// checks where they end up. The bounds are the packed box over both frames, scaled and moved by
// the origin.
TEST_F(AliasTest, TheHeaderComesFromTheFileAndTheBoundsFromTheFrameBoxes)
{
    Mdl mdl = kit::OneTriangleMdl();
    mdl.scale = {2, 0.5f, 1};
    mdl.origin = {-10, 4, 0.25f};
    mdl.radius = 33;
    mdl.eye = {0, 0, 22};
    mdl.size = 11;
    mdl.flags = 8;
    mdl.sync_type = 1;
    // Neither frame holds the whole box: the least x (5) is in the second frame, the least y (20)
    // and z (30) are in the first. Bounds taken from one frame alone would fail below.
    mdl.frames = {kit::MdlSingle("stand1", {{10, 20, 30, 0}, {40, 50, 60, 0}, {20, 30, 40, 0}}),
                  kit::MdlSingle("stand2", {{5, 25, 35, 0}, {45, 55, 65, 0}, {20, 30, 40, 0}})};
    Model* m = Load("progs/box.mdl", kit::BuildMdl(mdl));
    const AliasModelHeader* h = Header(m);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->flags, 8);
    EXPECT_EQ(m->sync_type, 1);
    // The file's size is scaled by about 1/11, so 11 comes out as 1.
    EXPECT_FLOAT_EQ(h->size, 11 * 0.0909090909f);
    EXPECT_FLOAT_EQ(h->bounding_radius, 33);
    EXPECT_FLOAT_EQ(h->eye_position[2], 22);
    EXPECT_EQ(h->numskins, 1);
    EXPECT_EQ(h->skinwidth, 8);
    EXPECT_EQ(h->numverts, 3);
    EXPECT_EQ(h->numtris, 1);
    EXPECT_STREQ(h->frames[0].name, "stand1");
    EXPECT_STREQ(h->frames[1].name, "stand2");
    EXPECT_EQ(h->frames[1].first_pose, 1);
    EXPECT_EQ(h->frames[1].pose_count, 1);
    // Packed box 5..45, 20..55, 30..65 over both frames.
    const float mins[3] = {5 * 2 - 10, 20 * 0.5f + 4, 30 + 0.25f};
    const float maxs[3] = {45 * 2 - 10, 55 * 0.5f + 4, 65 + 0.25f};
    for (int j = 0; j < 3; j++) {
        EXPECT_FLOAT_EQ(m->mins[j], mins[j]) << j;
        EXPECT_FLOAT_EQ(m->maxs[j], maxs[j]) << j;
    }
}

// Poses are numbered straight through the file, groups included: the single frame is pose 0, the
// group takes 1 to 3 and the last frame is 4, five in all. A group keeps only its first interval
// and has an empty name.
TEST_F(AliasTest, FrameGroupsHoldTheirPosesAndTheirFirstInterval)
{
    Mdl mdl = kit::OneTriangleMdl();
    std::vector<MdlVertex> a = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}};
    std::vector<MdlVertex> b = {{9, 9, 9, 0}, {8, 8, 8, 0}, {7, 7, 7, 0}};
    mdl.frames = {kit::MdlSingle("one", a), kit::MdlGroup({{"g1", a}, {"g2", b}, {"g3", a}}, {0.25f, 0.5f, 0.75f}),
                  kit::MdlSingle("last", b)};
    Model* m = Load("progs/group.mdl", kit::BuildMdl(mdl));
    const AliasModelHeader* h = Header(m);
    EXPECT_EQ(h->numposes, 5);
    EXPECT_EQ(h->frames[1].first_pose, 1);
    EXPECT_EQ(h->frames[1].pose_count, 3);
    EXPECT_FLOAT_EQ(h->frames[1].interval, 0.25f);
    EXPECT_STREQ(h->frames[1].name, "");
    EXPECT_EQ(h->frames[2].first_pose, 4);
    EXPECT_EQ(Pose(h, 2)[0].v[0], 9);  // the group's second pose
    EXPECT_EQ(Pose(h, 4)[2].v[0], 7);
}

// Image i of a group goes to slot i modulo 4. With six images, 4 and 5 replace 0 and 1, which
// leaves 4, 5, 2, 3. With fewer than four, the slots left over start again from image 0, so three
// images give 0, 1, 2, 0.
TEST_F(AliasTest, SkinGroupsFillTheirFourSlotsInOrder)
{
    struct Case {
        int images;
        int slots[4];  // which image each slot shows
    } cases[] = {{1, {0, 0, 0, 0}}, {2, {0, 1, 0, 1}}, {3, {0, 1, 2, 0}}, {4, {0, 1, 2, 3}}, {6, {4, 5, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        Mdl mdl = kit::OneTriangleMdl();
        kit::MdlSkin group;
        group.group = true;
        for (int i = 0; i < c.images; i++)
            group.images.push_back(kit::Bytes(64, static_cast<uint8_t>(10 + i)));
        mdl.skins = {kit::MdlFlatSkin(8, 8, 1), group};
        std::string name = "progs/skins" + std::to_string(c.images) + ".mdl";
        const AliasModelHeader* h = Header(Load(name, kit::BuildMdl(mdl)));
        for (int k = 0; k < 4; k++) {
            // A group image's texture is named by the full file name, the skin's number (1, the
            // second skin) and the image's number.
            std::string id = name + "_1_" + std::to_string(c.slots[k]);
            EXPECT_EQ(h->skin_textures[1][k], TextureNamed(id)) << k;
            // Two zeros would satisfy the comparison above, so the number must also be nonzero.
            EXPECT_NE(h->skin_textures[1][k], 0) << k;
        }
        // A single skin takes one number in all four slots, named without the extension.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(h->skin_textures[0][k], TextureNamed(name.substr(0, name.size() - 4) + "_0"));
        EXPECT_EQ(h->external_skin, 0);
    }
}

// The copies are found through skin_pixels, a byte offset from the header where 0 means that no
// copy was kept. The first skin decides for all of them: with a type 1 group in front, the single
// skin behind it has no copy either.
TEST_F(AliasTest, EightBitSkinCopiesAreKeptUnlessTheFirstSkinIsAGroupOfTypeOne)
{
    kit::MdlSkin group;
    group.group = true;
    group.images = {kit::Bytes(64, 3), kit::Bytes(64, 4)};
    struct Case {
        const char* what;
        std::vector<kit::MdlSkin> skins;
        bool copies;
    } cases[] = {
        {"single first", {kit::MdlFlatSkin(8, 8, 3), group}, true},
        {"group first", {group, kit::MdlFlatSkin(8, 8, 3)}, false},
    };
    // A type other than 0 and 1 still loads as a group, but does not turn the copies off, as the
    // last check shows.
    kit::MdlSkin group2 = group;
    group2.type = 2;  // a group all the same
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mdl mdl = kit::OneTriangleMdl();
        mdl.skins = c.skins;
        const AliasModelHeader* h = Header(Load("progs/copy" + std::to_string(n++) + ".mdl", kit::BuildMdl(mdl)));
        for (int i = 0; i < 2; i++) {
            if (!c.copies) {
                EXPECT_EQ(h->skin_pixels[i], 0);
                continue;
            }
            ASSERT_NE(h->skin_pixels[i], 0);
            // The skins' top-left colour fills the whole skin, so the fill leaves index 0.
            const uint8_t* pixels = reinterpret_cast<const uint8_t*>(h) + h->skin_pixels[i];
            EXPECT_EQ(pixels[0], 0);
            EXPECT_EQ(pixels[63], 0);
        }
    }
    Mdl mdl = kit::OneTriangleMdl();
    mdl.skins = {group2};
    EXPECT_NE(Header(Load("progs/copy2.mdl", kit::BuildMdl(mdl)))->skin_pixels[0], 0);
}

// Patches one header field at a time in an otherwise valid file. The upper bound in the message is
// itself refused: 2048 frames fail although the text reads 1 - 2048. The lower bound is allowed,
// so 0 fails for frames only because their range starts at 1.
TEST_F(AliasTest, TheLimitsAreCheckedBeforeAnythingIsSizedFromThem)
{
    struct Case {
        size_t at;
        int32_t value;
        const char* message;
    } cases[] = {
        {kit::kMdlNumFramesAt, 2048, "(2048 exceeds 1 - 2048)"},
        {kit::kMdlNumFramesAt, 0, "(0 exceeds 1 - 2048)"},
        // A negative count is the limit's message, not a failed allocation.
        {kit::kMdlNumFramesAt, -5, "(-5 exceeds 1 - 2048)"},
        {kit::kMdlSkinHeightAt, 1024, "(1024 exceeds 0 - 1024)"},
        {kit::kMdlNumVertsAt, 4096, "(4096 exceeds 0 - 4096)"},
        {kit::kMdlNumTrisAt, 8192, "(8192 exceeds 0 - 8192)"},
        {kit::kMdlNumTrisAt, -1, "(-1 exceeds 0 - 8192)"},
    };
    const kit::Bytes file = kit::BuildMdl(kit::OneTriangleMdl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string text = ErrorOf([&] { Load("progs/limit.mdl", kit::WithI32(file, c.at, c.value)); });
        EXPECT_EQ(text, std::string("model progs/limit.mdl has an invalid VALUE ") + c.message + "\n");
    }
}

// Unlike the range limits above, these faults have messages of their own. Each case changes a
// single value of a valid one-triangle file, so the expected message can only come from that
// value.
TEST_F(AliasTest, BadCountsAndIndexesEndTheLoad)
{
    const kit::Bytes file = kit::BuildMdl(kit::OneTriangleMdl());
    struct Case {
        const char* what;
        kit::Bytes file;
        std::string message;
    } cases[] = {
        {"wrong version", kit::WithI32(file, 4, 7), "progs/bad.mdl has wrong version number (7 should be 6)"},
        {"no skins", kit::WithI32(file, kit::kMdlNumSkinsAt, 0), "Mod_LoadAliasModel: Invalid # of skins: 0\n"},
        {"1025 skins", kit::WithI32(file, kit::kMdlNumSkinsAt, 1025), "Mod_LoadAliasModel: Invalid # of skins: 1025\n"},
        {"skin width 0", kit::WithI32(file, kit::kMdlSkinWidthAt, 0), "Mod_LoadAliasModel: progs/bad.mdl has a skin width of 0"},
        {"a vertex index past the vertices", kit::WithI32(file, 84 + 4 + 64 + 36 + 4, 3),
         "Mod_LoadAliasModel: progs/bad.mdl has a triangle with vertex 3 of 3"},
        {"a negative vertex index", kit::WithI32(file, 84 + 4 + 64 + 36 + 8, -1),
         "Mod_LoadAliasModel: progs/bad.mdl has a triangle with vertex -1 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before each load, so a case that leaks fails by itself and does not upset the next
        // one.
        int mark = Hunk_LowMark();
        EXPECT_EQ(ErrorOf([&] { Load("progs/bad.mdl", c.file); }), c.message);
        EXPECT_EQ(Hunk_LowMark(), mark);  // what the load allocated is given back
    }
}

// Both files are valid when built, with one image and one pose in their groups; only the patched
// count makes them bad. The negative counts check that the test is for less than one, not just for
// zero.
TEST_F(AliasTest, SkinAndFrameGroupsNeedOneImageOrPoseAtLeast)
{
    Mdl skins = kit::OneTriangleMdl();
    kit::MdlSkin group;
    group.group = true;
    group.images = {kit::Bytes(64, 1)};
    skins.skins = {group};
    kit::FileFields fields;
    const kit::Bytes skin_file = kit::BuildMdl(skins, &fields);
    const size_t skin_images = kit::FieldNamed(fields, "skin 0 images").at;

    Mdl frames = kit::OneTriangleMdl();
    frames.frames = {kit::MdlGroup({{"a", {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}}}})};
    // Starts an empty list for the second file; the first file's offset has already been copied
    // out.
    fields.clear();
    const kit::Bytes frame_file = kit::BuildMdl(frames, &fields);
    const size_t frame_poses = kit::FieldNamed(fields, "frame 0 poses").at;

    for (int32_t count : {0, -1, -4}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ErrorOf([&] { Load("progs/g.mdl", kit::WithI32(skin_file, skin_images, count)); }),
                  "Mod_ReadAliasSkins: progs/g.mdl has a skin group of " + std::to_string(count) + " images");
        EXPECT_EQ(ErrorOf([&] { Load("progs/g.mdl", kit::WithI32(frame_file, frame_poses, count)); }),
                  "Mod_ReadAliasFrameGroup: progs/g.mdl has a frame group of " + std::to_string(count) + " frames");
    }
}

TEST_F(AliasTest, VertexNormalsMustBeInTheTable)
{
    Mdl mdl = kit::OneTriangleMdl();
    mdl.frames[0].poses[0].verts[1].normal = 161;
    EXPECT_EQ(ErrorOf([&] { Load("progs/n.mdl", kit::BuildMdl(mdl)); }), "<none>");
    mdl.frames[0].poses[0].verts[1].normal = 162;
    EXPECT_EQ(ErrorOf([&] { Load("progs/n.mdl", kit::BuildMdl(mdl)); }),
              "Mod_ReadAliasFrame: progs/n.mdl has a vertex with normal 162 of 162");
}

// Empties the cache and asks for the model again. The rebuilt block must agree with the first one
// in its texture numbers and command counts, and reading it again must not add texture records.
TEST_F(AliasTest, AnEvictedModelIsReadAgainWithTheSameTextureNumbers)
{
    Mdl mdl = kit::OneTriangleMdl();
    kit::MdlSkin group;
    group.group = true;
    group.images = {kit::Bytes(64, 5), kit::Bytes(64, 6)};
    mdl.skins = {kit::MdlFlatSkin(8, 8, 1), group};
    // The path matters here: the effect and monster checked below are the presets of the player
    // model.
    Model* m = Load("progs/player.mdl", kit::BuildMdl(mdl));
    AliasModelHeader* h = Header(m);
    int before[2][4];
    // The header lives in the cache block that the flush drops, so what is compared later is
    // copied out first. The array covers two skins of four slots.
    memcpy(before, h->skin_textures, sizeof before);
    const int records = gl_texture_count;
    std::vector<int> counts = Counts(h);

    Cache_Flush_f();
    ASSERT_EQ(m->cache.data, nullptr);
    // The old pointer is dead after the flush and has to be fetched anew.
    h = Header(m);  // read from its file again
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(memcmp(before, h->skin_textures, sizeof before), 0);
    EXPECT_EQ(gl_texture_count, records);
    EXPECT_EQ(Counts(h), counts);
    EXPECT_EQ(m->effect, EF_KIND_FOOTSTEPS);  // the presets again
    EXPECT_EQ(m->monster, MONSTER_PLAYER);

    // A new level keeps the slot loaded; the cache data still answers.
    Mod_MarkAllForReload();
    EXPECT_EQ(m->needs_load, 0);
    // The same address shows that the block was not rebuilt this time.
    EXPECT_EQ(Header(m), h);
}

// The 8 command words are the list's count, three pairs of s and t, and the closing zero: 1 + 6 +
// 1.
TEST_F(AliasTest, TheMeshMessageCountsTrianglesVerticesAndCommandWords)
{
    // Set before the load, as the message is printed while the model is being loaded.
    developer.value = 1;
    std::string text = CaptureConsole([&] { Load("progs/tri.mdl", kit::BuildMdl(kit::OneTriangleMdl())); });
    EXPECT_NE(text.find("  1 tri   3 vert   8 cmd\n"), std::string::npos) << text;
}

// Asks for the model by name without building a file for it first, and expects the same shape as
// the one-triangle model: three vertices in one fan.
TEST_F(AliasTest, ThePlaceholderModelLoadsThroughTheLoader)
{
    Model* m = Mod_GetModel("progs/fx_torch.mdl", 1);
    const AliasModelHeader* h = Header(m);
    EXPECT_EQ(h->numverts, 3);
    EXPECT_EQ(Counts(h), std::vector<int>{-3});
    // Both bounds are rounded floats, so their difference is compared with a small tolerance.
    EXPECT_NEAR(m->maxs[0] - m->mins[0], 0.6f, 1e-5);
}

// ---------------------------------------------------------------------------------------
// The skin background fill
// ---------------------------------------------------------------------------------------

TEST(SkinBackgroundFill, TheRegionTakesTheColourAroundIt)
{
    // Pixels already filled count as neighbours too. In the 3 x 2 case the top middle pixel meets
    // 0 on its left, 9 on its right and 8 below, and takes 8. The lower left one meets 8 on its
    // right, then the filled 0 above, and takes 0.
    struct Case {
        int width, height;
        kit::Bytes in, out;
    } cases[] = {
        // The top-left region becomes the last bordering colour met (left, right, up,
        // down), or index 0 where none borders a pixel.
        {3, 1, {5, 5, 7}, {0, 7, 7}},
        {3, 2, {5, 5, 9, 5, 8, 9}, {0, 8, 9, 0, 8, 9}},
        // Index 0 and 255 at the top left are left alone.
        {2, 1, {0, 3}, {0, 3}},
        {2, 1, {255, 255}, {255, 255}},
        // A single pixel.
        {1, 1, {5}, {0}},
    };
    for (const Case& c : cases) {
        // The fill works in place, so it gets a copy and the case keeps its input.
        kit::Bytes skin = c.in;
        Mod_FillSkinBackground(skin.data(), c.width, c.height);
        EXPECT_EQ(skin, c.out) << c.width << " x " << c.height;
    }
}

TEST(SkinBackgroundFill, AFrontOfMoreThan4096PixelsIsFilledWhole)
{
    // A region shaped as a balanced binary tree: every leaf lies at the same distance from
    // the top-left pixel, so the fill's queue holds all 8192 leaves at once.
    const int width = 16384 + 4, height = 40;
    // Index 9 is the surround and 5 the region; the fill starts from the top-left pixel, so the
    // region has to include it.
    kit::Bytes skin(static_cast<size_t>(width) * height, 9);
    auto set = [&](int x, int y) { skin[static_cast<size_t>(y) * width + x] = 5; };
    // The trunk: along the top row to the middle column, then one pixel down to the root of the
    // tree at row 2.
    for (int x = 0; x <= 8192; x++)
        set(x, 0);
    set(8192, 1);
    struct Node {
        int x, y, half;
    };
    // A list of nodes still to draw takes the place of recursion. The order does not matter, since
    // drawing only sets pixels to 5.
    std::vector<Node> nodes = {{8192, 2, 4096}};
    while (!nodes.empty()) {
        Node n = nodes.back();
        nodes.pop_back();
        // Half goes from 4096 down to 1 in 13 levels of branches, which gives 2^13 = 8192 leaves.
        // They start at row 2 + 13 x 2 = 28 and run down to the last row.
        if (n.half == 0) {
            for (int y = n.y; y < height; y++)
                set(n.x, y);
            continue;
        }
        // A bar reaches out to both sides and drops one pixel at each end, where the children
        // start. Halving the reach keeps neighbouring branches apart: leaves stand on odd columns
        // from 1 to 16383 with one pixel of 9 between them. If branches touched, the fill could
        // take short cuts and the leaves would no longer be reached together.
        for (int x = n.x - n.half; x <= n.x + n.half; x++)
            set(x, n.y);
        set(n.x - n.half, n.y + 1);
        set(n.x + n.half, n.y + 1);
        nodes.push_back({n.x - n.half, n.y + 2, n.half / 2});
        nodes.push_back({n.x + n.half, n.y + 2, n.half / 2});
    }
    // Counted before the fill, which overwrites the region.
    size_t region = 0;
    for (uint8_t p : skin)
        region += p == 5;

    Mod_FillSkinBackground(skin.data(), width, height);
    size_t left = 0, visited = 0;
    for (uint8_t p : skin) {
        left += p == 5;
        visited += p == 255;
    }
    // Guards the picture itself: the leaves alone cover 8192 x 12 = 98304 pixels, so a tree drawn
    // wrongly small would show up here and not pass as an easy fill.
    EXPECT_GT(region, 8192u * 10);
    // A 5 left over would be a part of the region that the fill never reached.
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(visited, 0u);  // every queued pixel was taken from the queue
}

}  // namespace
