// What the terrain and the scripts draw, read back from a 640 x 480 framebuffer: the terrain
// mesh (drawn directly or from its display list), crosshairs, pictures through their texture
// scripts, and the rotating skybox's faces and tint. Skipped without a display.
#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "kit/image.h"
#include "support/gl_context.h"
#include "test_scripts_setup.h"
#include "test_terrain_setup.h"

namespace {

using kit::Bytes;

// An offscreen colour buffer of the size of the 2D screen, bound while the object lives.
class Framebuffer {
public:
    static constexpr int kWidth = 640, kHeight = 480;

    Framebuffer()
    {
        gen_fb_ = Proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        bind_fb_ = Proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        gen_rb_ = Proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
        bind_rb_ = Proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
        storage_ = Proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
        attach_ = Proc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
        status_ = Proc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        if (!gen_fb_ || !bind_fb_ || !gen_rb_ || !bind_rb_ || !storage_ || !attach_ || !status_)
            return;
        gen_fb_(1, &fb_);
        bind_fb_(GL_FRAMEBUFFER, fb_);
        gen_rb_(2, rb_);
        bind_rb_(GL_RENDERBUFFER, rb_[0]);
        storage_(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        attach_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
        bind_rb_(GL_RENDERBUFFER, rb_[1]);
        storage_(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        attach_(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
        ready_ = status_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    bool ready() const { return ready_; }

    // The 2D screen: pixels from the top left, y down.
    static void Screen2D()
    {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, kHeight, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        Clear();
    }

    static void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The pixel at (x, y) counted from the top left.
    static std::array<int, 4> At(int x, int y)
    {
        uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

private:
    template <class F>
    static F Proc(const char* name)
    {
        return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }

    PFNGLGENFRAMEBUFFERSPROC gen_fb_ = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_fb_ = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_rb_ = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_rb_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC storage_ = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach_ = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status_ = nullptr;
    GLuint fb_ = 0, rb_[2] = {};
    bool ready_ = false;
};

Bytes Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes out;
    for (int i = 0; i < width * height; i++)
        out.insert(out.end(), {r, g, b, 255});
    return out;
}

// A grey level as the blend of white at that alpha over black gives it (one step of
// rounding either way).
void ExpectGrey(const std::array<int, 4>& p, int level, const char* where)
{
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(p[c], level, 1) << where << " channel " << c;
}

// An OpenGL context with the framebuffer bound. Start gives why it cannot be had, or an
// empty text.
struct OffscreenGL {
    GLTestContext gl;
    std::unique_ptr<Framebuffer> fb;

    std::string Start()
    {
        if (!gl.ready())
            return gl.reason();
        fb = std::make_unique<Framebuffer>();
        return fb->ready() ? "" : "no framebuffer objects";
    }
};

class ScriptGL : public ScriptTest {
protected:
    OffscreenGL gl_;

    void SetUp() override
    {
        if (const std::string why = gl_.Start(); !why.empty())
            GTEST_SKIP() << why;
        ScriptTest::SetUp();
        sys_dedicated_mode = 0;
        vid_state.width = Framebuffer::kWidth;
        vid_state.height = Framebuffer::kHeight;
        Framebuffer::Screen2D();
    }

    void PutImage(const std::string& path, int width, int height, const Bytes& rgba)
    {
        Put(path, kit::MakeTga(width, height, rgba));
    }

    // A picture of size w x h whose texture is uploaded from the pixels, with the script index
    // in the bits of its s-start field.
    Picture MakePicture(int w, int h, const Bytes& rgba, int32_t script)
    {
        char identifier[64] = "testpic";
        Picture pic{};
        pic.width = w;
        pic.height = h;
        pic.texture = GL_LoadTexture(identifier, w, h, rgba.data(), 0, 1, 4);
        Picture_SetScriptIndex(&pic, script);
        pic.tl = 0;
        pic.sh = 1;
        pic.th = 1;
        return pic;
    }

    static GLint TexEnvMode()
    {
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        return mode;
    }
};

}  // namespace

TEST_F(ScriptGL, TheBuiltInCrosshairIsAWhitePlus)
{
    CaptureConsole([] { Draw_LoadCrosshairScript(); });
    ASSERT_NE(crosshair_textures[1], 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(crosshair_textures[1]));
    Bytes pixels(32 * 32 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (int row = 0; row < 32; row++)
        for (int column = 0; column < 32; column++) {
            const uint8_t* p = &pixels[4 * (row * 32 + column)];
            const bool plus = ((column == 15 || column == 16) && row >= 11 && row <= 20) ||
                              ((row == 15 || row == 16) && column >= 11 && column <= 20);
            EXPECT_EQ(p[3], plus ? 214 : 0) << row << "," << column;
            EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
            lit += p[3] != 0;
        }
    EXPECT_EQ(lit, 36);
}

TEST_F(ScriptGL, TheCrosshairIsDrawnCentredAt640By480)
{
    CaptureConsole([] { Draw_LoadCrosshairScript(); });  // no file: the built-in one
    Draw_ScriptCrosshair(4);
    // The quad's corner at (304, 224): the plus lies in its rows 11 to 20 and columns 15, 16.
    for (int row = 0; row < 32; row++)
        for (int column = 0; column < 32; column++) {
            const bool plus = ((column == 15 || column == 16) && row >= 11 && row <= 20) ||
                              ((row == 15 || row == 16) && column >= 11 && column <= 20);
            ExpectGrey(Framebuffer::At(304 + column, 224 + row), plus ? 214 : 0, "plus");
        }
    ExpectGrey(Framebuffer::At(303, 239), 0, "left of the quad");
    EXPECT_EQ(TexEnvMode(), GL_REPLACE);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 1);
}

TEST_F(ScriptGL, AScriptedCrosshairHasItsSizeAndAlpha)
{
    PutImage("gfx/cross3.tga", 4, 4, Solid(4, 4, 255, 255, 255));
    ReadCrosshairs("3 { file gfx/cross3 set xsize 16 set ysize 16 set alpha 0.5 set red 1 set green 1 set blue 1 }");
    ASSERT_NE(crosshair_textures[3], 0);
    Draw_ScriptCrosshair(3);
    ExpectGrey(Framebuffer::At(312, 232), 128, "upper left corner");
    ExpectGrey(Framebuffer::At(327, 247), 128, "lower right corner");
    ExpectGrey(Framebuffer::At(311, 240), 0, "left of it");
    ExpectGrey(Framebuffer::At(328, 240), 0, "right of it");
}

TEST_F(ScriptGL, PicturesThroughTheirScripts)
{
    ReadTextures(
        "halfred { set alpha 0.5 set blendfunc 1 }\n"
        "noblend { set alpha 0.5 }\n"
        "layered { stage green }\n"
        "green { map gfx/green set blendfunc 1 set alpha 1 }\n"
        "loopa { stage loopb }\n"
        "loopb { stage loopa }\n");
    PutImage("gfx/green.tga", 2, 2, Solid(2, 2, 0, 255, 0));
    for (const char* name : {"halfred", "noblend", "layered", "loopa"})
        ASSERT_NE(R_LookupTextureScript(name), 0) << name;
    const Bytes red = Solid(2, 2, 255, 0, 0);

    // The blended picture comes last: Mesa's llvmpipe (22.3) keeps the colour of the last
    // modulated drawing, not the white set after it, across a switch to replace and back.
    const struct {
        int script;
        std::array<int, 3> colour;
    } cases[] = {
        {0, {255, 0, 0}},    // no script: the picture alone
        {2, {255, 0, 0}},    // an alpha without blendfunc is not applied
        {3, {0, 255, 0}},    // the stage's image over the picture
        {5, {255, 0, 0}},    // a chain that comes back stops
        {512, {255, 0, 0}},  // no such script
        {1, {128, 0, 0}},    // blended at its alpha
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Framebuffer::Clear();
        Picture pic = MakePicture(2, 2, red, c.script);
        pic.width = pic.height = 16;
        Draw_PicWithScript(100, 50, &pic);
        const std::array<int, 4> p = Framebuffer::At(108, 58);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(p[i], c.colour[i], 1) << i;
        ExpectGrey(Framebuffer::At(99, 58), 0, "left of the picture");
        EXPECT_EQ(TexEnvMode(), GL_REPLACE);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[3], 1);
    }
}

// A picture whose left half is red and right half green, drawn 64 pixels wide: a third of
// the way across it shows red, unless its one-stage script scales the coordinates by 2 (the
// texture then repeats twice across the quad and that pixel falls in the green half).
TEST_F(ScriptGL, APicturesOneStageScriptTransformsItsCoordinates)
{
    ReadTextures("plain { set alpha 1 }\nscaled { set texscale 2 }\n");
    ASSERT_EQ(R_LookupTextureScript("plain"), 1);
    ASSERT_EQ(R_LookupTextureScript("scaled"), 2);
    Bytes halves;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const Bytes texel = x < 4 ? Bytes{255, 0, 0, 255} : Bytes{0, 255, 0, 255};
            halves.insert(halves.end(), texel.begin(), texel.end());
        }
    for (const auto& [script, green] : {std::pair{1, false}, {2, true}}) {
        SCOPED_TRACE(script);
        Framebuffer::Clear();
        Picture pic = MakePicture(8, 8, halves, script);
        pic.width = pic.height = 64;
        Draw_PicWithScript(100, 50, &pic);
        const std::array<int, 4> p = Framebuffer::At(100 + 19, 50 + 32);
        EXPECT_EQ(p[0], green ? 0 : 255);
        EXPECT_EQ(p[1], green ? 255 : 0);
    }
}

TEST_F(ScriptGL, APictureWithoutTextureDrawsOnlyItsScriptsImages)
{
    ReadTextures("green { map gfx/green }\n");
    PutImage("gfx/green.tga", 2, 2, Solid(2, 2, 0, 255, 0));
    ASSERT_EQ(R_LookupTextureScript("green"), 1);
    Picture pic{};
    pic.width = pic.height = 16;
    pic.sh = pic.th = 1;
    Draw_PicWithScript(100, 50, &pic);
    ExpectGrey(Framebuffer::At(108, 58), 0, "no script, no texture");
    Picture_SetScriptIndex(&pic, 1);
    Draw_PicWithScript(100, 50, &pic);
    const std::array<int, 4> p = Framebuffer::At(108, 58);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
}

TEST_F(ScriptGL, SkyboxFacesAndTint)
{
    const char* const faces[] = {"rt", "bk", "lf", "ft", "up", "dn"};
    for (const char* f : faces)
        PutImage(std::string("gfx/env/day") + f + ".tga", 2, 2, Solid(2, 2, 9, 9, 9));
    ReadSkyboxes("0 { file day set red 0.5 set green 0.25 set blue 0.125 }\n1 { file day delay 5 set red 0 }");
    for (int f = 0; f < 6; f++) {
        const GLTexture* t = Cached(rskybox_faces[0][f]);
        ASSERT_NE(t, nullptr) << f;
        EXPECT_EQ(std::string(t->identifier), std::string("gfx/env/day") + faces[f]);
    }
    R_RSkyboxColor();
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.125f);
    R_RSkyboxAdvanceAt(1);
    EXPECT_EQ(rskybox_index, 1);
    EXPECT_EQ(sky_face_textures[4], rskybox_faces[1][4]);
    R_RSkyboxColor();
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(colour[1], 1);
}

namespace {

class TerrainGL : public TerrainTest {
protected:
    OffscreenGL gl_;

    void SetUp() override
    {
        if (const std::string why = gl_.Start(); !why.empty())
            GTEST_SKIP() << why;
        TerrainTest::SetUp();
        sys_dedicated_mode = 0;
        // One cell a pixel, seen from above: cell (x, y) at pixel (x, y) of a 64 x 64 view.
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (CvarRecord* c : {&env_x, &env_y, &env_z})
            c->value = 0;
        for (CvarRecord* c : {&env_sx, &env_sy, &env_sz})
            c->value = 1;
        LoadWorld();
        Attach(kit::Heightmap(5), kOrigin0, kScale1);
        Framebuffer::Clear();
    }

    // The grey level at cell (x, y), pixel rows counted from the bottom.
    static int Level(int x, int y)
    {
        uint8_t p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0];
    }

    static constexpr float kOrigin0[3] = {0, 0, 0};
    static constexpr float kScale1[3] = {1, 1, 1};
};

}  // namespace

TEST_F(TerrainGL, TheMeshIsDrawnFromItsDisplayListAfterCompilingIt)
{
    env_compiled.value = 1;
    Env_Draw();
    // The first drawing compiles the list and draws nothing.
    EXPECT_EQ(Level(32, 32), 0);
    EXPECT_EQ(env_list_compiled, 1);
    EXPECT_TRUE(glIsList(ENV_DISPLAY_LIST));
    Env_Draw();
    EXPECT_EQ(Level(32, 32), 255);
    // Step 8: the mesh starts at row and column 8.
    EXPECT_EQ(Level(4, 32), 0);
    EXPECT_EQ(Level(32, 4), 0);
    EXPECT_EQ(Level(9, 9), 255);
}

// The next map applies a terrain of its own (textured green, named after that map): the
// list is compiled again from it, in place of the first map's untextured one.
TEST_F(TerrainGL, ALaterMapsTerrainIsCompiledAgain)
{
    env_compiled.value = 1;
    Env_Draw();
    Env_Draw();
    EXPECT_EQ(Level(32, 32), 255);

    Put("textures/terra/terra_second.tga", kit::MakeTga(2, 2, Solid(2, 2, 0, 255, 0)));
    // A detail of mid grey leaves the terrain's colour as it is (the detail pass doubles).
    Put("textures/terra/detail_second.tga", kit::MakeTga(2, 2, Solid(2, 2, 128, 128, 128)));
    LoadWorld("second");
    Attach(kit::Heightmap(9), kOrigin0, kScale1);
    // Texturing and blending on, as the renderer draws.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    Framebuffer::Clear();
    Env_Draw();  // compiles the second terrain and draws nothing
    EXPECT_EQ(Level(32, 32), 0);
    Env_Draw();
    const std::array<int, 4> p = Framebuffer::At(32, Framebuffer::kHeight - 1 - 32);
    EXPECT_LE(p[0], 2);
    EXPECT_GE(p[1], 250);
    EXPECT_LE(p[2], 2);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(TerrainGL, TheMeshDrawnDirectlyAtEveryStep)
{
    env_compiled.value = 0;
    for (float step : {8.0f, 1.0f, 0.0f, -3.0f, 1e9f}) {
        SCOPED_TRACE(step);
        env_dist.value = step;
        Framebuffer::Clear();
        Env_Draw();
        // A step below one cell draws the finest mesh, one above the grid draws nothing.
        const int first = step < 1 ? 1 : static_cast<int>(step);
        EXPECT_EQ(Level(32, 32), step > 514 ? 0 : 255);
        if (step <= 514) {
            EXPECT_EQ(Level(first - 1, 32), 0);
            EXPECT_EQ(Level(first + 1, 32), 255);
        }
    }
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(TerrainGL, DrawingCopiesTheCvarsIntoTheRecord)
{
    env_x.value = 12;
    env_sz.value = 2.5f;
    env_sdetail.value = 3;
    env_stex.value = 7;
    Env_Draw();
    EXPECT_EQ(env_terrain.origin[0], 12);
    EXPECT_EQ(env_terrain.scale[2], 2.5f);
    EXPECT_EQ(env_terrain.detail_scale, 3);
    EXPECT_EQ(env_terrain.texture_scale, 7);
}

TEST_F(TerrainGL, TheTerrainTexturesComeFromTheMapsName)
{
    Put("textures/terra/terra_start.tga", kit::MakeTga(2, 2, Solid(2, 2, 10, 20, 30)));
    Put("textures/terra/detail_start.tga", kit::MakeTga(2, 2, Solid(2, 2, 40, 50, 60)));
    world->terrain = nullptr;
    Put("maps/start.raw", kit::Heightmap(1).Build());
    CaptureConsole([] { Env_Load("maps/start.raw"); });
    ASSERT_EQ(world->terrain, &env_terrain);
    const GLTexture* terrain = Cached(env_terrain.terrain_texture);
    const GLTexture* detail = Cached(env_terrain.detail_texture);
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_STREQ(terrain->identifier, "terra/terra_start");
    EXPECT_STREQ(detail->identifier, "terra/detail_start");
}
