// Third-generation alias models: the block (the file, then each surface's texture numbers
// and float vertices), the skin-file listing, the placeholder skin, reloading while the
// block lives, and the file listing the skin search uses.
#include "test_alias_setup.h"

#include "core/console.h"
#include "kit/pak.h"
#include "support/console_capture.h"

namespace {

using kit::Md3;

// Gives the block as it is now. Mod_Extradata loads an evicted model again, so the result holds
// only until the next flush; tests that flush call this again instead of keeping the pointer.
const K3AliasModelData* Data(Model* m) { return static_cast<const K3AliasModelData*>(Mod_Extradata(m)); }

// Surface i of a block.
const K3Surface* Surface(const K3AliasModelData* k3, int i)
{
    // Surfaces vary in size, so the only way to the i-th is through those before it: each ofs_end
    // counts from its own surface's start and leads to the next. Nothing is checked here, so i
    // must be below numsurfaces.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(k3) + k3->ofs_surfaces;
    for (; i > 0; i--)
        at += reinterpret_cast<const K3Surface*>(at)->ofs_end;
    return reinterpret_cast<const K3Surface*>(at);
}
// One texture number per skin slot. The loader rewrites ofs_shaders to count from the block's
// start, while ofs_tris still counts from the surface.
const int* Skins(const K3AliasModelData* k3, const K3Surface* s)
{
    return reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(k3) + s->ofs_shaders);
}
// Three floats per vertex, one whole frame after another, so vertex v of frame f starts at float
// (f * vertices + v) * 3. Like ofs_shaders, ofs_verts counts from the block's start.
const float* Verts(const K3AliasModelData* k3, const K3Surface* s)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(k3) + s->ofs_verts);
}

TEST_F(AliasTest, ThirdGenerationBlocksHoldTheFileThenTexturesAndFloatVertices)
{
    Md3 md3 = kit::OneSurfaceMd3();
    // The format's usual version is 15; a different number shows that the file's own value reaches
    // gen3_version.
    md3.version = 42;
    // The model needs as many frames as the surfaces below, which are built with two each.
    md3.frames.push_back(md3.frames[0]);
    md3.surfaces = {kit::OneTriangleMd3Surface("body", "models/body.tga", 2),
                    kit::OneTriangleMd3Surface("head", "", 2)};
    md3.surfaces[1].frames[1][2] = {-64, 32, 6400, 0};
    const kit::Bytes file = kit::BuildMd3(md3);
    Model* m = Load("progs/k3.md3", file);
    ASSERT_EQ(m->type, MOD_ALIAS3);
    EXPECT_EQ(m->gen3_version, 42);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_FLOAT_EQ(m->mins[1], -2);
    // The head has a vertex at z = 6400 / 64 = 100, yet the maximum is 6: unlike in
    // second-generation models, the box does not follow the vertices.
    EXPECT_FLOAT_EQ(m->maxs[2], 6);

    const K3AliasModelData* k3 = Data(m);
    EXPECT_EQ(k3->numsurfaces, 2);
    // The file is there as it was, but for three fields of each surface.
    EXPECT_EQ(memcmp(k3, file.data(), 108), 0);
    const K3Surface* head = Surface(k3, 1);
    EXPECT_STREQ(head->name, "head");
    EXPECT_EQ(head->numshaders, 1);  // one skin slot: no skin files
    EXPECT_EQ(Skins(k3, head)[0], 0);  // a shader without a name has no texture
    // The appended data starts at the next multiple of 4, as ints and floats need: a file of 1001
    // bytes would give 1004.
    const int file_area = (static_cast<int>(file.size()) + 3) & ~3;
    const K3Surface* body = Surface(k3, 0);
    EXPECT_EQ(body->ofs_shaders, file_area);
    EXPECT_EQ(body->ofs_verts, file_area + 4);
    // The body takes one 4-byte texture slot and 3 vertices * 2 frames * 12 bytes = 72, so the
    // head's slots begin 76 bytes past the file area.
    EXPECT_EQ(head->ofs_shaders, file_area + 4 + 3 * 2 * 12);
    const float* v = Verts(k3, head);
    // Frame 1, vertex 2: the 16-bit values over 64.
    EXPECT_FLOAT_EQ(v[3 * 5 + 0], -1);
    EXPECT_FLOAT_EQ(v[3 * 5 + 1], 0.5f);
    EXPECT_FLOAT_EQ(v[3 * 5 + 2], 100);
    EXPECT_FLOAT_EQ(v[3 * 1 + 0], 1);  // frame 0, vertex 1: 64 / 64
    // The triangles and texture coordinates stay where the file had them.
    const int* tris = reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(head) + head->ofs_tris);
    EXPECT_EQ(tris[1], 1);
}

TEST_F(AliasTest, ThirdGenerationSurfacesWithoutAShaderShowThePlaceholderSkin)
{
    Md3 md3 = kit::OneSurfaceMd3();
    md3.surfaces[0].has_shader = false;
    const kit::Bytes file = kit::BuildMd3(md3);
    // The particle texture is taken first, the detail texture when that is 0, and with neither the
    // slot stays empty.
    struct Case {
        int particle, detail, shown;
    } cases[] = {{77, 5, 77}, {0, 5, 5}, {0, 0, 0}};
    int n = 0;
    for (const Case& c : cases) {
        // Both numbers must be set before the load, which is when the slot is filled.
        particle_textures.particle = c.particle;
        particle_textures.detail = c.detail;
        // A new name for each case gives it a model of its own, so a block built with the earlier
        // numbers cannot answer.
        Model* m = Load("progs/placeholder" + std::to_string(n++) + ".md3", file);
        const K3AliasModelData* k3 = Data(m);
        EXPECT_EQ(Skins(k3, Surface(k3, 0))[0], c.shown) << c.particle;
    }
}

TEST_F(AliasTest, ThirdGenerationSurfacesNeedExactlyOneShader)
{
    // The count is signed, so -1 is reported as it stands and not as a huge number.
    for (int32_t count : {0, 2, -1}) {
        Md3 md3 = kit::OneSurfaceMd3();
        md3.surfaces[0].shader_count = count;
        EXPECT_EQ(ErrorOf([&] { Load("progs/shaders.md3", kit::BuildMd3(md3)); }),
                  "Unexpected number of skins (" + std::to_string(count) + ") in body");
    }
}

TEST_F(AliasTest, ThirdGenerationSkinFilesOfTheModelGiveItsSlots)
{
    const kit::Bytes file = kit::BuildMd3(kit::OneSurfaceMd3());
    // The part of the name after the model's own is an underscore and a skin name.
    // foobar_default.skin and foo.skin.old also begin with foo but lack that underscore, so three
    // files remain.
    PutText("progs/foo_default.skin", "body,models/a.tga\r\n");
    PutText("progs/foo_blue.skin", "body,models/b.tga\r\n");
    PutText("progs/foo_red.skin", "body,models/c.tga\r\n");
    // Skins of other models whose names begin the same way are not this model's.
    PutText("progs/foobar_default.skin", "body,models/d.tga\r\n");
    PutText("progs/foo.skin.old", "");
    developer.value = 1;
    Model* m = nullptr;
    std::string text = CaptureConsole([&] { m = Load("progs/foo.md3", file); });
    EXPECT_NE(text.find("Found 3 skins files...\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Procesing  1 meshes...\n"), std::string::npos);
    EXPECT_NE(text.find("Loading models/body.tga skin...\nLoad texture failed!\n"), std::string::npos);
    // Each of the three files has one line for the surface, which makes three loads. Searching on
    // from at + 1 keeps the same match from being counted twice.
    size_t loads = 0;
    for (size_t at = text.find("Loading new skin...\n"); at != std::string::npos; at = text.find("Loading new skin...\n", at + 1))
        loads++;
    EXPECT_EQ(loads, 3u);
    const K3AliasModelData* k3 = Data(m);
    // The slots come from the skin files alone: the model's own shader adds no fourth, and a
    // missing image takes none away.
    EXPECT_EQ(Surface(k3, 0)->numshaders, 3);
}

TEST_F(AliasTest, ThirdGenerationReloadsKeepALivingBlock)
{
    Model* m = Load("progs/keep.md3", kit::BuildMd3(kit::OneSurfaceMd3()));
    const K3AliasModelData* before = Data(m);
    // Written after the first load, so only a fresh read of the model can turn them into slots.
    PutText("progs/keep_default.skin", "body,x\n");
    PutText("progs/keep_red.skin", "body,y\n");
    Mod_MarkAllForReload();
    ASSERT_EQ(m->needs_load, 1);
    EXPECT_EQ(Mod_LoadModel(m, 1), m);
    EXPECT_EQ(Data(m), before);  // the block lives: it is kept as it was
    // Reading through the old pointer is allowed here only because nothing has evicted the block
    // yet.
    EXPECT_EQ(Surface(before, 0)->numshaders, 1);

    // Evicted, the model is read again, now with its two skin files.
    Cache_Flush_f();
    // The block must be fetched again, since the flush has left the earlier pointer without its
    // memory.
    EXPECT_EQ(Surface(Data(m), 0)->numshaders, 2);
}

TEST_F(AliasTest, ThirdGenerationFilesOutsideTheirBoundsAreRefused)
{
    kit::FileFields fields;
    Md3 md3 = kit::OneSurfaceMd3();
    const kit::Bytes file = kit::BuildMd3(md3, &fields);
    auto field = [&](const std::string& name) { return kit::FieldNamed(fields, name); };
    const std::string pre = "Mod_LoadAliasModelGen3: progs/bad.md3 has ";
    // The huge values also test the arithmetic: 1 << 30 vertices of 8 bytes, or triangles of 12,
    // come to exactly 0 in 32 bits and would pass a bounds check done in that width. With two
    // surfaces declared, the second would begin where the only one ends.
    struct Case {
        const char* field;
        int64_t value;
        std::string message;
    } cases[] = {
        {"frames", 0, pre + "0 frames"},
        {"frames", 1000, pre + "its frames outside the file"},
        {"surfaces", -1, pre + "-1 surfaces"},
        {"surfaces", 2, pre + "a surface outside the file"},
        {"surfaces offset", static_cast<int64_t>(file.size()), pre + "a surface outside the file"},
        {"surfaces offset", 2, pre + "a surface at an unaligned offset"},
        {"surface end offset", 4, pre + "a surface ending outside the file"},
        {"surface end offset", 1 << 20, pre + "a surface outside the file"},
        {"surface vertices", 1 << 30, pre + "a surface's texture coordinates outside the file"},
        {"surface triangles", 1 << 30, pre + "a surface's triangles outside the file"},
        {"surface frames", 0x7FFFFFFF, pre + "a surface's vertices outside the file"},
        {"surface frames", 0, "Mod_LoadAliasModelGen3: surface body of progs/bad.md3 has 0 of its 1 frames"},
        {"surface shaders offset", -1000, pre + "a surface's shader outside the file"},
        {"surface triangle 0 vertex", 3,
         "Mod_LoadAliasModelGen3: surface body of progs/bad.md3 has a triangle with vertex 3 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        // Messages are compared whole, so a file refused by a different check than the intended
        // one fails the test.
        EXPECT_EQ(ErrorOf([&] { Load("progs/bad.md3", kit::WithField(file, field(c.field), c.value)); }), c.message);
    }
}

// ---------------------------------------------------------------------------------------
// File listing
// ---------------------------------------------------------------------------------------

class FileListing : public AliasTest {
protected:
    // COM_ListMatchingFiles returns how many names it stored, and maximum is the only limit it is
    // given, so it must not exceed the 32 entries of the array.
    std::vector<std::string> List(const char* pattern, int maximum = 16)
    {
        char* names[32];
        int n = COM_ListMatchingFiles(pattern, names, maximum);
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) {
            // The text is copied before the name is freed; each returned name belongs to the
            // caller.
            out.push_back(names[i]);
            Z_Free(names[i]);
        }
        return out;
    }
};

TEST_F(FileListing, NamesMatchThePatternInSearchOrderAndByName)
{
    // Written out of order, so the sorted results below cannot come from the order of creation.
    PutText("progs/foo_b.skin", "x");
    PutText("progs/foo_a.skin", "x");
    PutText("progs/foo.mdl", "x");
    PutText("progs/.foo_hidden.skin", "x");
    PutText("progs/sub/foo_c.skin", "x");
    PutText("progs/foo_a.skin.bak", "x");
    // A pattern must cover the whole name, which keeps foo_a.skin.bak out of foo*.skin. A star
    // passes over names that begin with a dot, and a directory is listed but not entered. Names
    // sort by character code, so foo.mdl comes before foo_a.skin because the dot precedes the
    // underscore.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"progs/foo*.skin", {"progs/foo_a.skin", "progs/foo_b.skin"}},
        {"progs/*", {"progs/foo.mdl", "progs/foo_a.skin", "progs/foo_a.skin.bak", "progs/foo_b.skin", "progs/sub"}},
        {"progs/foo_a.skin", {"progs/foo_a.skin"}},
        {"progs/*_*.skin*", {"progs/foo_a.skin", "progs/foo_a.skin.bak", "progs/foo_b.skin"}},
        {"progs/none*", {}},
        {"nodir/*", {}},
        {"../progs/*", {}},  // the game tree is not left
        {"/progs/*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.pattern), c.names) << c.pattern;
    // The limit cuts the list after sorting: foo_a.skin is kept although foo_b.skin was written
    // first.
    EXPECT_EQ(List("progs/foo*.skin", 1), std::vector<std::string>{"progs/foo_a.skin"});
}

TEST_F(FileListing, LaterGameDirectoriesComeFirstAndPacksGiveNothing)
{
    PutText("skins/m_1.skin", "x");
    // Written by its full path, since this file belongs to the mod's directory and not to the base
    // game's.
    kit::WriteFile(base / "mod/skins/m_2.skin", std::string("x"));
    kit::WriteFile(base / "mod/pak0.pak", kit::BuildPak({{"skins/m_3.skin", kit::Bytes{1}}}));
    // Starting comes after the files are written, so the mod's directory and its pack are there
    // when the search path is built.
    Start({"-game", "mod"});
    // Directory order outranks name order: m_2.skin comes first because the mod is searched before
    // the base game. m_3.skin exists only in the pack, so it is missing.
    EXPECT_EQ(List("skins/m_*.skin"), (std::vector<std::string>{"skins/m_2.skin", "skins/m_1.skin"}));
    // With room for one name, the later directory's file wins.
    EXPECT_EQ(List("skins/m_*.skin", 1), std::vector<std::string>{"skins/m_2.skin"});
}

}  // namespace
