// Map textures under an OpenGL context: image files in place of the map's pixels, sky images,
// _luma images and fullbright masks, and what the uploads hold when read back. Skipped
// without a display.
#include "test_maptex_setup.h"

#include <GL/gl.h>
#include <png.h>

#include "kit/image.h"
#include "support/gl_context.h"

namespace {

using kit::Bytes;

// Loads maps from the kit's builder with a live OpenGL context and compares what the driver holds
// with the bytes that went in. SetUp gives the palette known colours. A test then puts image files
// in the textures folder, declares textures of the same names in a map and loads it. Tex finds the
// loaded texture by name, and Pixels reads its upload back through the number it holds. Images
// have to be put before LoadMap, since the search for them is part of loading.
class MapTexGL : public MapTexTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so nothing below runs without a context.
        if (!gl_.ready())
            GTEST_SKIP() << gl_.reason();
        MapTexTest::SetUp();
        // Cleared after the base set-up, because in dedicated mode the cache makes records without
        // uploading and there would be nothing to read back.
        sys_dedicated_mode = 0;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Each index from 0 to 254 gets its own opaque colour, so a wrong index shows as a wrong
        // pixel: 200 becomes 200, 55, 40, 255. Copying bytes keeps red first in memory on any byte
        // order.
        for (int i = 0; i < 255; i++) {
            uint8_t rgba[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40, 255};
            memcpy(&palette_rgba_table[i], rgba, 4);
        }
        // Index 255 is black with alpha 0, the one transparent entry.
        palette_rgba_table[255] = 0;
    }

    // Leaves the texture bound, which Pixels relies on. The value starts at -1, so a query that
    // fails is not taken for a real size of 0.
    static int LevelParam(int texnum, GLenum name)
    {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texnum));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
        return v;
    }

    // Level 0 of a texture as RGBA.
    static Bytes Pixels(int texnum)
    {
        int w = LevelParam(texnum, GL_TEXTURE_WIDTH), h = LevelParam(texnum, GL_TEXTURE_HEIGHT);
        Bytes out(static_cast<size_t>(w) * h * 4);
        // The call names no texture: it reads the one LevelParam has just bound.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // A gradient in which position decides colour: pixel (1, 1) is 8, 16, 77. Red repeats after 32
    // columns and green after 16 rows, so a 32 x 16 image has no two pixels alike and a flipped or
    // shifted upload is noticed.
    static Bytes Rgba(int width, int height, uint8_t alpha)
    {
        Bytes out;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                out.insert(out.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 16), 77, alpha});
        return out;
    }

    GLTestContext gl_;
};

TEST_F(MapTexGL, ImagesReplaceTheMapsPixels)
{
    Bytes opaque = Rgba(32, 16, 255);
    Bytes glass = Rgba(16, 16, 255);
    // Byte 71 is the alpha of pixel 17, at (1, 1) in a row of 16. One translucent pixel is enough
    // to make the whole texture count as having alpha.
    glass[4 * 17 + 3] = 128;
    Put("textures/wall.tga", kit::MakeTga(32, 16, opaque));
    Put("textures/glass.tga", kit::MakeTga(16, 16, glass));
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        kit::MapBuilder map = Room(version);
        map.Texture("glass", 64, 32);
        Model* m = LoadMap(map.Build(), "img" + std::to_string(version));

        const BrushTexture* wall = Tex(m, "wall");
        EXPECT_EQ(wall->width, 64);  // the map's size stays
        EXPECT_EQ(wall->height, 64);
        EXPECT_EQ(wall->alpha, 0);
        EXPECT_EQ(Cached(wall->texture_number)->bytesperpixel, 4);
        EXPECT_EQ(LevelParam(wall->texture_number, GL_TEXTURE_WIDTH), 32);
        EXPECT_EQ(LevelParam(wall->texture_number, GL_TEXTURE_HEIGHT), 16);
        // The opaque image is stored without an alpha channel. OpenGL returns 255 for a missing
        // alpha, so the comparison with the source bytes still holds.
        EXPECT_EQ(LevelParam(wall->texture_number, GL_TEXTURE_ALPHA_SIZE), 0);
        EXPECT_EQ(Pixels(wall->texture_number), opaque);

        const BrushTexture* g = Tex(m, "glass");
        EXPECT_EQ(g->alpha, 1);
        EXPECT_GT(LevelParam(g->texture_number, GL_TEXTURE_ALPHA_SIZE), 0);
        EXPECT_EQ(Pixels(g->texture_number), glass);
    }
}

TEST_F(MapTexGL, SkyImagesOf256x128BecomeLayers)
{
    Put("textures/skyrain1.tga", kit::MakeTga(256, 128, Rgba(256, 128, 255)));
    Put("textures/skysnow.tga", kit::MakeTga(128, 128, Rgba(128, 128, 255)));
    kit::MapBuilder map = Room(29);
    map.Texture("skyrain1", 64, 64);
    map.Texture("skysnow", 256, 128);
    Model* m = LoadMap(map.Build());

    const BrushTexture* rain = Tex(m, "skyrain1");
    EXPECT_EQ(rain->texture_number, 0);
    // Unlike the wall, which keeps the map's size, the sky takes the image's: 64 x 64 becomes 256
    // x 128.
    EXPECT_EQ(rain->width, 256);
    EXPECT_EQ(rain->height, 128);
    EXPECT_EQ(rain->sky_rain, 1);
    // An image of another size is an ordinary texture, whatever the map's size.
    const BrushTexture* snow = Tex(m, "skysnow");
    EXPECT_NE(snow->texture_number, 0);
    EXPECT_EQ(snow->sky_snow, 0);
    EXPECT_EQ(LevelParam(snow->texture_number, GL_TEXTURE_WIDTH), 128);
}

TEST_F(MapTexGL, LumaImagesBecomeFullbrightTextures)
{
    // Sums of red, green and blue: 30, 32 (both transparent), 33 and 300 (kept).
    const Bytes luma = {10, 10, 10, 255, 0, 0, 32, 255, 11, 11, 11, 255, 200, 100, 0, 255};
    Put("textures/wall.tga", kit::MakeTga(2, 2, Rgba(2, 2, 255)));
    Put("textures/wall_luma.tga", kit::MakeTga(2, 2, luma));
    Put("textures/skyrain1.tga", kit::MakeTga(256, 128, Rgba(256, 128, 255)));
    Put("textures/skyrain1_luma.tga", kit::MakeTga(2, 2, luma));
    Put("textures/snowy.tga", kit::MakeTga(2, 2, Rgba(2, 2, 255)));
    Put("textures/snowy_luma.tga", kit::MakeTga(2, 2, luma));
    kit::MapBuilder map = Room(29);
    map.Texture("skyrain1", 256, 128);
    map.Texture("snowy", 16, 16);
    Model* m = LoadMap(map.Build());

    const BrushTexture* wall = Tex(m, "wall");
    ASSERT_NE(wall->fullbright_texture, -1);
    EXPECT_STREQ(Cached(wall->fullbright_texture)->identifier, "fbrm_wall");
    // Only the alpha of the first two pixels changes, at bytes 3 and 7; their colours stay as in
    // the file.
    Bytes want = luma;
    want[3] = want[7] = 0;
    EXPECT_EQ(Pixels(wall->fullbright_texture), want);
    EXPECT_GT(LevelParam(wall->fullbright_texture, GL_TEXTURE_ALPHA_SIZE), 0);
    EXPECT_NE(Tex(m, "skyrain1")->fullbright_texture, -1);  // sky images take one too
    EXPECT_EQ(Tex(m, "snowy")->fullbright_texture, -1);

    // Version 30 has no fullbright textures.
    kit::MapBuilder v30 = Room(30);
    // The wall_luma image is still in place, so the version alone accounts for the missing
    // texture.
    m = LoadMap(v30.Build(), "v30");
    EXPECT_EQ(Tex(m, "wall")->fullbright_texture, -1);
}

TEST_F(MapTexGL, PaletteTexturesAndTheirMasksReadBack)
{
    // The indices run across 224, where the fullbright range starts: pixel 23 holds 223 and is
    // masked out, pixel 24 holds 224 and is kept.
    Bytes lamp(16 * 16);
    for (size_t i = 0; i < lamp.size(); i++)
        lamp[i] = static_cast<uint8_t>(200 + i % 40);  // 200 to 239
    kit::MapBuilder map = Room(29);
    map.Texture("lamp", 16, 16, lamp);
    // Declared without pixels, so it is drawn with the checkerboard that the base fixture made.
    map.Texture("blank", 16, 16, {}, kit::TextureStore::HeaderOnly);
    Model* m = LoadMap(map.Build());

    const BrushTexture* t = Tex(m, "lamp");
    Bytes base = Pixels(t->texture_number), mask = Pixels(t->fullbright_texture);
    ASSERT_EQ(base.size(), 16u * 16 * 4);
    ASSERT_EQ(mask.size(), base.size());
    for (size_t i = 0; i < lamp.size(); i++) {
        SCOPED_TRACE(i);
        Bytes colour(4);
        memcpy(colour.data(), &palette_rgba_table[lamp[i]], 4);
        EXPECT_EQ(Bytes(base.begin() + 4 * i, base.begin() + 4 * i + 4), colour);
        if (lamp[i] >= 224)
            EXPECT_EQ(Bytes(mask.begin() + 4 * i, mask.begin() + 4 * i + 4), colour);
        else
            EXPECT_EQ(mask[4 * i + 3], 0);
    }

    // The checkerboard: index 255 shows black, as its upload asks for no alpha.
    Bytes checker = Pixels(Tex(m, "blank")->texture_number);
    EXPECT_EQ(Bytes(checker.begin(), checker.begin() + 4), (Bytes{0, 255, 40, 255}));
    EXPECT_EQ(Bytes(checker.begin() + 4 * 8, checker.begin() + 4 * 9), (Bytes{0, 0, 0, 255}));
}

TEST_F(MapTexGL, TheMapInTheScratchBlockOutlivesTheImageSearch)
{
    const Bytes grey = [] {
        Bytes p;
        for (int i = 0; i < 256; i++)
            p.insert(p.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
        return p;
    }();
    // The four names use four file formats, and one has a luma image as well, so each kind of
    // image is read while the map still lies in the scratch block.
    Put("textures/a.tga", kit::MakeTga(4, 4, Rgba(4, 4, 255)));
    Put("textures/b.jpg", kit::MakeJpeg(4, 4, 3, Bytes(4 * 4 * 3, 90)));
    Put("textures/c.pcx", kit::MakePcx(4, 4, Bytes(16, 7), grey));
    Put("textures/d.png", kit::MakePng(4, 4, PNG_COLOR_TYPE_RGBA, 8, Rgba(4, 4, 200)));
    Put("textures/a_luma.png", kit::MakePng(4, 4, PNG_COLOR_TYPE_RGBA, 8, Rgba(4, 4, 255)));
    ExpectScratchMapSurvives({"a", "b", "c", "d"});
}

}  // namespace
