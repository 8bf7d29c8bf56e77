// Model skins and sprite frames from image files, under an OpenGL context: which image each
// skin slot and frame takes, and the skin files of third-generation models. Skipped without
// a display.
#include "test_alias_setup.h"

#include <cstdio>

#include "kit/image.h"
#include "support/console_capture.h"
#include "support/gl_context.h"

namespace {

class AliasGL : public AliasTest {
protected:
    void SetUp() override
    {
        if (!gl_.ready())
            GTEST_SKIP() << gl_.reason();
        AliasTest::SetUp();
        sys_dedicated_mode = 0;
    }

    void PutImage(const std::string& path, uint8_t shade = 90)
    {
        Put(path, kit::MakeTga(4, 4, kit::Bytes(64, shade)));
    }

    // The identifier of a texture number, "" for none.
    static std::string Identifier(int texnum)
    {
        const GLTexture* t = Cached(texnum);
        return t ? t->identifier : "";
    }

    GLTestContext gl_;
};

const K3AliasModelData* K3(Model* m) { return static_cast<const K3AliasModelData*>(Mod_Extradata(m)); }
const int* K3Skins(const K3AliasModelData* k3, int surface)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(k3) + k3->ofs_surfaces;
    for (; surface > 0; surface--)
        at += reinterpret_cast<const K3Surface*>(at)->ofs_end;
    return reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(k3) +
                                        reinterpret_cast<const K3Surface*>(at)->ofs_shaders);
}

TEST_F(AliasGL, AFirstGenerationSkinImageReplacesThePaletteSkin)
{
    PutImage("textures/progs/player_0.tga");
    kit::Mdl mdl = kit::OneTriangleMdl();
    mdl.skins.push_back(kit::MdlFlatSkin(8, 8, 2));
    const AliasModelHeader* h = Header(Load("progs/player.mdl", kit::BuildMdl(mdl)));
    EXPECT_EQ(Identifier(h->skin_textures[0][0]), "progs/player_0");
    EXPECT_EQ(Cached(h->skin_textures[0][0])->bytesperpixel, 4);
    EXPECT_EQ(h->skin_textures[0][3], h->skin_textures[0][0]);
    EXPECT_EQ(Identifier(h->skin_textures[1][0]), "progs/player_1");
    EXPECT_EQ(Cached(h->skin_textures[1][0])->bytesperpixel, 1);
    // The flag tells about the last single skin: the second had no image.
    EXPECT_EQ(h->external_skin, 0);

    mdl.skins.pop_back();
    EXPECT_EQ(Header(Load("progs/player.mdl", kit::BuildMdl(mdl)))->external_skin, 1);
}

TEST_F(AliasGL, SpriteFramesTakeTheirImageFilesFirst)
{
    PutImage("progs/s_light_0.tga");
    kit::Sprite spr;
    spr.frames = {kit::SpriteSingle(kit::SpriteFlatImage(4, 4, 1)), kit::SpriteSingle(kit::SpriteFlatImage(4, 4, 2))};
    const SpriteModelData* s = static_cast<const SpriteModelData*>(Load("progs/s_light.spr", kit::BuildSprite(spr))->cache.data);
    EXPECT_EQ(Identifier(s->frames[0].frame->texnum), "progs/s_light_0");
    EXPECT_EQ(Identifier(s->frames[1].frame->texnum), "progs/s_light.spr_1");
}

TEST_F(AliasGL, SecondGenerationSkinsTryTheirPathThenTheModelsName)
{
    PutImage("models/k2skin.tga");
    PutImage("progs/k2.tga", 40);
    kit::Md2 md2 = kit::OneTriangleMd2();
    md2.skins = {"models/k2skin.pcx", "missing"};
    Model* m = nullptr;
    std::string text = CaptureConsole([&] { m = Load("progs/k2.md2", kit::BuildMd2(md2)); });
    const K2AliasModelData* k2 = static_cast<const K2AliasModelData*>(Mod_Extradata(m));
    EXPECT_EQ(Identifier(k2->skin_textures[0]), "models/k2skin.pcx");
    EXPECT_EQ(Identifier(k2->skin_textures[1]), "progs/k2.md2.pcx");
    EXPECT_EQ(k2->skin_textures[2], 0);
    EXPECT_NE(text.find("'missing' external texture not found\n"), std::string::npos) << text;
}

TEST_F(AliasGL, ThirdGenerationShadersTryTheLastComponentTheNameAndProgs)
{
    struct Case {
        const char* image;
        const char* identifier;
    } cases[] = {
        {"body.tga", "body.tga"},
        {"models/body.tga", "models/body.tga"},
        {"progs/body.tga", "progs/body.tga"},
        {nullptr, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        if (c.image)
            PutImage(c.image);
        gl_texture_count = 0;
        Model* m = Load("progs/shader" + std::to_string(n++) + ".md3", kit::BuildMd3(kit::OneSurfaceMd3()));
        EXPECT_EQ(Identifier(K3Skins(K3(m), 0)[0]), c.identifier);
        if (c.image)
            std::remove((base / ("vy1/" + std::string(c.image))).c_str());
    }
}

TEST_F(AliasGL, ThirdGenerationSkinFilesRetextureSurfacesByName)
{
    for (const char* image : {"models/a.tga", "models/b.tga", "models/c.tga", "models/foo/head.tga", "models/body.tga"})
        PutImage(image);
    kit::Md3 md3 = kit::OneSurfaceMd3();
    md3.surfaces.push_back(kit::OneTriangleMd3Surface("head", ""));
    PutText("progs/foo_red.skin", "body,models/c.tga\r\nhead,models/foo/head.tga\n");
    PutText("progs/foo_default.skin", "head,models/foo/head.tga\r\nbody,models/a.tga\r\n");
    PutText("progs/foo_blue.skin", "nobody,models/c.tga\r\nbody,\r\nhead,\nbody,models/b.tga");
    Model* m = Load("progs/foo.md3", kit::BuildMd3(md3));
    const K3AliasModelData* k3 = K3(m);
    const int* body = K3Skins(k3, 0);
    const int* head = K3Skins(k3, 1);
    // Slot 0 from the default file, then the others in listing order (blue, red).
    EXPECT_EQ(Identifier(body[0]), "models/a.tga");
    EXPECT_EQ(Identifier(head[0]), "models/foo/head.tga");
    // Blue: an unknown surface and empty paths are passed over; the last line has no line
    // end, so its last byte is cut as a carriage return would be.
    EXPECT_EQ(Identifier(body[1]), "models/b.tg");
    EXPECT_EQ(head[1], 0);  // as the shader without a name left it
    // Red: a line ending in a bare line feed loses the path's last character, which the
    // image search drops with the extension.
    EXPECT_EQ(Identifier(body[2]), "models/c.tga");
    EXPECT_EQ(Identifier(head[2]), "models/foo/head.tg");
}

}  // namespace
