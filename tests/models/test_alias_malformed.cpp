// Broken model files of every kind, under AddressSanitizer: every count, offset and index
// the writers list set to negative, zero, one, huge and just past the end, and every file cut
// short at every length. Each is handed to its loader from a copy of exactly its length, so a
// read past the file is caught; each must load or end in its loader's error, leaving the
// hunk sound.
#include "test_alias_setup.h"

namespace {

struct Subject {
    const char* name;
    kit::Bytes file;
    kit::FileFields fields;
};

std::vector<Subject> Subjects()
{
    std::vector<Subject> out;

    kit::Mdl mdl = kit::OneTriangleMdl();
    kit::MdlSkin group;
    group.group = true;
    group.images = {kit::Bytes(64, 3), kit::Bytes(64, 4)};
    mdl.skins.push_back(group);
    mdl.texverts.push_back({1, 4, 4});
    mdl.triangles.push_back({0, {2, 1, 3}});
    std::vector<kit::MdlVertex> verts = {{0, 0, 0, 0}, {9, 0, 0, 1}, {0, 9, 0, 2}, {9, 9, 9, 3}};
    mdl.frames = {kit::MdlSingle("a", verts), kit::MdlGroup({{"b", verts}, {"c", verts}})};
    Subject k1{"progs/broken.mdl", {}, {}};
    k1.file = kit::BuildMdl(mdl, &k1.fields);
    out.push_back(k1);

    kit::Md2 md2 = kit::OneTriangleMd2();
    md2.skins = {"models/skin.pcx", std::string(64, 'x')};
    md2.frames.push_back(md2.frames[0]);
    md2.commands.push_back({false, {{0, 0, 2}, {1, 1, 1}, {0, 1, 0}}});
    Subject k2{"progs/broken.md2", {}, {}};
    k2.file = kit::BuildMd2(md2, &k2.fields);
    out.push_back(k2);

    kit::Md3 md3 = kit::OneSurfaceMd3();
    md3.frames.push_back(md3.frames[0]);
    md3.surfaces = {kit::OneTriangleMd3Surface("body", "models/body.tga", 2),
                    kit::OneTriangleMd3Surface("head", std::string(64, 'y'), 2)};
    md3.surfaces[1].has_shader = false;
    Subject k3{"progs/broken.md3", {}, {}};
    k3.file = kit::BuildMd3(md3, &k3.fields);
    out.push_back(k3);

    kit::Sprite spr;
    spr.frames = {kit::SpriteSingle(kit::SpriteFlatImage(3, 2, 1)),
                  kit::SpriteGroup({kit::SpriteFlatImage(2, 2, 2), kit::SpriteFlatImage(4, 1, 3)})};
    Subject sprite{"progs/broken.spr", {}, {}};
    sprite.file = kit::BuildSprite(spr, &sprite.fields);
    out.push_back(sprite);
    return out;
}

class MalformedModels : public AliasTest {
protected:
    // Loads one variant; returns the error text or "<none>".
    std::string Try(const Subject& s, const kit::Bytes& file)
    {
        Cache_Flush_f();
        gl_texture_count = 0;
        std::string error = ErrorOf([&] { LoadDirect(s.name, file); });
        {
            FatalTrap trap;
            EXPECT_NO_THROW(Hunk_Check());
        }
        if (error != "<none>") {
            // The loader's own error: one of the formats' messages, or one that names the
            // function that refused the file.
            bool known = error.rfind("Mod_", 0) == 0 || error.rfind("model ", 0) == 0 ||
                         error.rfind(s.name, 0) == 0 || error.rfind("Unexpected number of skins", 0) == 0;
            EXPECT_TRUE(known) << error;
        }
        return error;
    }
};

TEST_F(MalformedModels, EveryFieldSetToABreakingValue)
{
    for (const Subject& s : Subjects()) {
        ASSERT_EQ(Try(s, s.file), "<none>") << s.name;
        ASSERT_FALSE(s.fields.empty());
        int refused = 0, cases = 0;
        for (const kit::FileField& field : s.fields)
            for (int64_t value : kit::BreakingValues(field, s.file.size())) {
                SCOPED_TRACE(std::string(s.name) + ": " + field.name + " = " + std::to_string(value));
                refused += Try(s, kit::WithField(s.file, field, value)) != "<none>";
                cases++;
            }
        // Most breaking values are refused; a few are sound by chance (a count of one, an
        // index that stays inside its table).
        EXPECT_GT(refused, cases / 2) << s.name;
    }
}

TEST_F(MalformedModels, EveryFileCutShort)
{
    for (const Subject& s : Subjects())
        for (size_t length = 0; length < s.file.size(); length++) {
            SCOPED_TRACE(std::string(s.name) + " cut to " + std::to_string(length));
            EXPECT_NE(Try(s, kit::Bytes(s.file.begin(), s.file.begin() + static_cast<long>(length))), "<none>");
        }
}

}  // namespace
