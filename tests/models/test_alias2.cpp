// Second-generation alias models: the block's layout, skins, triangles, frames and their
// bounds, the command list, and the fatal errors of a bad file.
#include "test_alias_setup.h"

#include <cmath>

namespace {

using kit::Md2;

// Every test reaches the loaded block through here. Mod_Extradata is asked anew each time, so
// after a cache flush the call brings the model back and returns its new block; a pointer taken
// before the flush must not be read again.
const K2AliasModelData* Data(Model* m) { return static_cast<const K2AliasModelData*>(Mod_Extradata(m)); }
// Offsets inside the block count in bytes from the block's own start, not from the start of the
// file.
const uint8_t* At(const K2AliasModelData* k2, int offset) { return reinterpret_cast<const uint8_t*>(k2) + offset; }

// A model with one frame of the given vertices under the given scale and translation.
Md2 Frame(std::array<float, 3> scale, std::array<float, 3> translate, const std::vector<kit::MdlVertex>& verts)
{
    // Starts from a complete model and replaces only the first frame's data. Callers pass three
    // vertices, because the triangle and the command list still refer to indexes 0 to 2.
    Md2 md2 = kit::OneTriangleMd2();
    md2.frames[0].scale = scale;
    md2.frames[0].translate = translate;
    md2.frames[0].verts = verts;
    return md2;
}

TEST_F(AliasTest, SecondGenerationPartsSitBehindTheSkinTable)
{
    Md2 md2 = kit::OneTriangleMd2();
    md2.st = {{0, 0}};  // one texture coordinate: the triangles start at file offset 72
    // With a single coordinate in the table, 0 is the one index the corners may use; any other
    // would end in the invalid index error.
    md2.triangles[0].st = {0, 0, 0};
    // The copy is taken before the renaming and rescaling below, so both frames share their
    // vertices but differ in name and scale.
    md2.frames.push_back(md2.frames[0]);
    md2.frames[1].name = "second";
    md2.frames[1].scale = {2, 2, 2};
    const kit::Bytes file = kit::BuildMd2(md2);
    Model* m = Load("progs/k2.md2", file);
    ASSERT_EQ(m->type, MOD_ALIAS);
    EXPECT_EQ(m->generation, 2);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->sync_type, 1);
    EXPECT_EQ(m->flags, 0);

    const K2AliasModelData* k2 = Data(m);
    EXPECT_EQ(k2->version, 8);
    EXPECT_EQ(k2->numverts, 3);
    // 12 bytes of scale, 12 of translation and 16 of name make 40, and three vertices of 4 bytes
    // bring it to 52.
    EXPECT_EQ(k2->framesize, 52);
    // The file's contents follow the block's own header, which ends with the skin table, so each
    // offset from the file grows by that header's size.
    const int shift = static_cast<int>(sizeof(K2AliasModelData));
    EXPECT_EQ(k2->ofs_tris, 72 + shift);
    EXPECT_EQ(k2->ofs_end, static_cast<int>(file.size()) + shift);
    for (int slot : k2->skin_textures)
        EXPECT_EQ(slot, 0);  // no skins: every slot empty, none overwritten by the triangles

    const K2Triangle* tri = reinterpret_cast<const K2Triangle*>(At(k2, k2->ofs_tris));
    EXPECT_EQ(tri->vertex[0], 0);
    EXPECT_EQ(tri->vertex[2], 2);
    // Frames are stepped over by framesize in bytes; sizeof(K2Frame) would not follow the vertex
    // count.
    const K2Frame* second = reinterpret_cast<const K2Frame*>(At(k2, k2->ofs_frames + k2->framesize));
    EXPECT_STREQ(second->name, "second");
    EXPECT_FLOAT_EQ(second->scale[1], 2);
    // Vertices stay as packed bytes: the scale of 2 is kept beside them and not multiplied in.
    EXPECT_EQ(second->verts[1].v[0], 255);
    EXPECT_EQ(second->verts[2].normal, 2);

    // A command is a count followed by three words per vertex: s, t and the vertex index. Here the
    // count is word 0, the second vertex takes words 4 to 6, and the zero that ends the list is
    // word 10. A negative count means a triangle fan.
    const int* cmds = reinterpret_cast<const int*>(At(k2, k2->ofs_cmds));
    EXPECT_EQ(cmds[0], -3);
    float s;
    // The coordinates are floats stored among ints, so the bits are copied rather than converted.
    memcpy(&s, &cmds[4], 4);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_EQ(cmds[6], 1);  // the second vertex's index
    EXPECT_EQ(cmds[10], 0);
}

TEST_F(AliasTest, SecondGenerationBoundsComeFromEachModelsOwnVertices)
{
    // Bounds are byte * scale + translation: x reaches 100 * 4 + 10 = 410, y 200 * 4 + 20 = 820
    // and z 50 * 4 + 30 = 230. The lowest x among the vertices is 10.
    Model* big = Load("progs/big.md2", kit::BuildMd2(Frame({4, 4, 4}, {10, 20, 30},
                                                          {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 200, 50, 0}})));
    EXPECT_FLOAT_EQ(big->mins[0], 0);  // the box holds the origin
    EXPECT_FLOAT_EQ(big->maxs[0], 410);
    EXPECT_FLOAT_EQ(big->maxs[1], 820);
    EXPECT_FLOAT_EQ(big->maxs[2], 230);

    // Loaded second, so bounds left over from the bigger model would show. The highest x is 3 *
    // 0.5 - 3.75 = -2.25, which leaves the maximum at the origin's 0; y reaches 5 * 0.5 - 1 = 1.5,
    // cut to 1, and z 4.5, cut to 4.
    Model* small = Load("progs/small.md2", kit::BuildMd2(Frame({0.5f, 0.5f, 0.5f}, {-3.75f, -1, 0},
                                                              {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 5, 9, 0}})));
    // Truncated toward zero: -3.75 is -3, 1.5 - 1 is 0.
    EXPECT_FLOAT_EQ(small->mins[0], -3);
    EXPECT_FLOAT_EQ(small->mins[1], -1);
    EXPECT_FLOAT_EQ(small->maxs[0], 0);
    EXPECT_FLOAT_EQ(small->maxs[1], 1);
    EXPECT_FLOAT_EQ(small->maxs[2], 4);

    // Huge or not-a-number scales give ends of the int range, never undefined conversions.
    Model* odd = Load("progs/odd.md2", kit::BuildMd2(Frame({1e30f, NAN, 1}, {0, 0, -1e30f},
                                                            {{0, 0, 0, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}})));
    EXPECT_FLOAT_EQ(odd->maxs[0], 2147483647.0f);
    // Even 0 * NAN is not a number, so no vertex has a usable y and the upper bound stays at the
    // origin's 0.
    EXPECT_FLOAT_EQ(odd->maxs[1], 0);
    EXPECT_FLOAT_EQ(odd->mins[2], -2147483648.0f);
}

TEST_F(AliasTest, SecondGenerationIndexesOutsideTheirTablesAreFatal)
{
    Md2 md2 = kit::OneTriangleMd2();
    kit::FileFields fields;
    const kit::Bytes file = kit::BuildMd2(md2, &fields);
    auto field = [&](const std::string& name) { return kit::FieldNamed(fields, name); };
    const char* bad = "progs/bad.md2 has invalid vertex indices";
    // Each case breaks one field of a sound file. The command list has 11 words, so a count of -4
    // would need 12 after the first word where 10 remain; INT32_MIN has no positive counterpart in
    // 32 bits. The first end offset makes the block one byte larger than K2_MAX_BLOCK, the second
    // makes its size zero.
    struct Case {
        const char* field;
        int64_t value;
        std::string message;
    } cases[] = {
        {"triangle 0 vertex", -1, bad},
        {"triangle 0 vertex", 3, bad},
        {"triangle 0 texture coordinate", 3, bad},
        {"triangle 0 texture coordinate", -1, bad},
        {"command 0 vertex", 3, bad},
        {"command 0 vertex", -1, bad},
        {"command 0 count", -4, "Mod_LoadAliasModelGen2: progs/bad.md2 has a command list without its end"},
        {"command 0 count", INT32_MIN, "Mod_LoadAliasModelGen2: progs/bad.md2 has a command list without its end"},
        {"frame 0 normal", 162, "Mod_LoadAliasModelGen2: progs/bad.md2 has a vertex with normal 162 of 162"},
        {"frame size", 56, "Mod_LoadAliasModelGen2: progs/bad.md2 has frames of 56 bytes (52 for 3 vertices)"},
        {"triangles", 0, "progs/bad.md2 has invalid number of triangles: 0"},
        {"triangles", 4097, "progs/bad.md2 has invalid number of triangles: 4097"},
        {"vertices", 2049, "progs/bad.md2 has invalid number of vertices: 2049"},
        {"frames", 1025, "progs/bad.md2 has invalid number of frames: 1025"},
        {"skins", 33, "progs/bad.md2 has invalid number of skins: 33"},
        {"skins", -1, "progs/bad.md2 has invalid number of skins: -1"},
        {"skins offset", 0, "progs/bad.md2 is not a valid model"},
        {"commands offset", static_cast<int64_t>(file.size()), "progs/bad.md2 is not a valid model"},
        {"end offset", K2_MAX_BLOCK - K2_BLOCK_EXTRA + 1, "progs/bad.md2 is not a valid model"},
        {"end offset", -K2_BLOCK_EXTRA, "progs/bad.md2 is not a valid model"},
        // A part that runs past the end offset would be copied past the block.
        {"frames", 2, "Mod_LoadAliasModelGen2: progs/bad.md2 has its frames outside the file"},
        {"command words", 1000, "Mod_LoadAliasModelGen2: progs/bad.md2 has its commands outside the file"},
        {"triangles offset", 71, "Mod_LoadAliasModelGen2: progs/bad.md2 has its triangles at an unaligned offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        // The change goes into a copy of the file, so cases do not add up.
        EXPECT_EQ(ErrorOf([&] { Load("progs/bad.md2", kit::WithField(file, field(c.field), c.value)); }), c.message);
    }
    // The version is the integer at byte 4, right after the identifier, which stays intact so that
    // the file still reaches this loader.
    EXPECT_EQ(ErrorOf([&] { Load("progs/bad.md2", kit::WithI32(file, 4, 6)); }),
              "progs/bad.md2 has wrong version number (6 should be 8)");
    // 60 bytes end inside the 68-byte file header, so not all of its fields are there to be read.
    EXPECT_EQ(ErrorOf([&] { Load("progs/bad.md2", kit::Bytes(file.begin(), file.begin() + 60)); }),
              "progs/bad.md2 is not a valid model");
}

TEST_F(AliasTest, SecondGenerationEvictionReadsTheFileAgain)
{
    Model* m = Load("progs/again.md2", kit::BuildMd2(kit::OneTriangleMd2()));
    // Copied out because the flush gives up the block. The model has no skins, so its texture
    // slots are 0 in both loads and cannot make the bytes differ.
    const std::string before(reinterpret_cast<const char*>(Data(m)), sizeof(K2AliasModelData));
    Cache_Flush_f();
    const K2AliasModelData* k2 = Data(m);
    ASSERT_NE(k2, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k2), sizeof(K2AliasModelData)), before);
}

}  // namespace
