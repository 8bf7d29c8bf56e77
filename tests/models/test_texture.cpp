/*
 * Checks the texture loader at three depths. Plain tests call the size, resample and halving steps
 * directly on byte buffers. The table tests set sys_dedicated_mode, so GL_LoadTexture makes
 * records and hands out numbers without uploading, and the OpenGL tests load images into a context
 * and read levels and filters back. Records, counters, filters and the size cap are globals, so
 * both fixtures reset them in SetUp, and the exact numbers expected rest on that. A load may
 * rewrite the identifier buffer it is given, so tests copy a name in again before reusing the
 * buffer.
 */
#include "models/texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "support/console_capture.h"
#include "support/fatal.h"
#include "support/gl_context.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Setting the count to 0 is what empties the table; the old records stay in memory and are
// overwritten as new ones are made. Numbering restarts at 1, which leaves 0 free to mean that
// nothing was loaded.
void ResetTextureCache()
{
    gl_texture_count = 0;
    gl_next_texture_number = 1;
    gl_unnamed_texture_count = 0;
    gl_texture_rename_count = 0;
    gl_current_min_filter = GL_LINEAR_MIPMAP_LINEAR;
    gl_current_mag_filter = GL_LINEAR;
    gl_max_size.value = 2048;
}

Bytes Filled(int width, int height, int bytesperpixel, uint8_t value)
{
    // The cast comes first so that the whole product is computed in size_t and not in int.
    return Bytes(static_cast<size_t>(width) * height * bytesperpixel, value);
}

// RGBA pixels that differ in every channel from pixel to pixel.
Bytes Pattern(int width, int height)
{
    // Values wrap at 256. Pixel (3, 2) is 3 * 7 + 2 = 23, 2 * 13 = 26, 3 ^ 2 = 1 and 255 - 3 =
    // 252. Alpha falls from left to right, so a load that should keep this pattern whole has to
    // ask for alpha.
    Bytes out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out.insert(out.end(), {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13),
                                   static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(255 - x)});
    return out;
}

// The identifier is a writable buffer because GL_LoadTexture puts the name it settled on back into
// it, for example "wall_0" after a clash. The defaults stand for mipmapped RGBA without the alpha
// flag.
int Load(char* identifier, const Bytes& pixels, int width, int height, int bytesperpixel = 4,
         int mipmap = 1, int alpha = 0)
{
    return GL_LoadTexture(identifier, width, height, pixels.data(), mipmap, alpha, bytesperpixel);
}

// Records are made without uploading on a dedicated server: the table alone is tested.
class TextureTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextureCache();
        sys_dedicated_mode = 1;
    }
    // The mode is a global, so it is put back for the tests that upload.
    void TearDown() override { sys_dedicated_mode = 0; }
};

}  // namespace

// Each side is treated by itself: it is raised to a power of two, starting at 2 and stopping at
// 1024, then cut to the cap. 640 becomes 1024 and 480 becomes 512; under a cap of 256 both end at
// 256, so the proportions are not kept. The stop at 1024 is why 1025 comes out smaller than it
// went in, even with a cap of 4096.
TEST(TextureUpload, UploadSizeTable)
{
    struct Case {
        int width, height;
        float max_size;
        int upload_width, upload_height;
    };
    const Case cases[] = {
        {640, 480, 2048, 1024, 512},
        {640, 480, 256, 256, 256},
        {1, 1, 2048, 2, 2},
        {5, 1, 2048, 8, 2},
        {256, 64, 2048, 256, 64},
        {3, 3, 2048, 4, 4},
        {1025, 1, 4096, 1024, 2},
        {100, 100, 96, 96, 96},            // the cap is taken as it is, not rounded
        {64, 64, 0, 1, 1},                 // a cap below 1 still leaves a pixel
        {64, 64, -5, 1, 1},
        {64, 64, 1.5f, 1, 1},
        {2147483647, 3, 1e9f, 1024, 4},    // no overflow on the way up
    };
    for (const Case& c : cases) {
        // The last case leaves 1e9 in this global; the fixtures' SetUp puts 2048 back for the
        // tests that load images.
        gl_max_size.value = c.max_size;
        int w = 0, h = 0;
        GL_UploadSize(c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.upload_width) << c.width << "x" << c.height << " cap " << c.max_size;
        EXPECT_EQ(h, c.upload_height) << c.width << "x" << c.height << " cap " << c.max_size;
    }
}

TEST(TextureUpload, ResampleIsExactFixedPoint)
{
    // 3 x 3 to 4 x 4: steps of 0.75 in both directions. Red rises, green falls by odd
    // amounts, so a shift that truncated toward zero instead of rounding down would show.
    const int red[3][3] = {{0, 100, 200}, {40, 140, 240}, {80, 180, 255}};
    // The differences are -11 and -7, so steps of 3/4 and 1/2 give -8.25 and -3.5. Rounding down
    // yields 12 and 6, where truncation would yield 13 and 7.
    const int green[3] = {21, 10, 3};
    Bytes in;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            in.insert(in.end(), {static_cast<uint8_t>(red[y][x]), static_cast<uint8_t>(green[x]), 7, 255});

    // The filler 0xEE is 238, which is in none of the expected values, so a pixel left unwritten
    // fails the comparison.
    Bytes out(4 * 4 * 4, 0xEE);
    GL_ResampleTexture(in.data(), 3, 3, out.data(), 4, 4);

    // Output columns read the input at 0, 0.75, 1.5 and 2.25; the last lies past the final column
    // and repeats it. For the 203, the position is 1.5 in both directions: row 1 gives 140 + 50 =
    // 190, row 2 gives 180 + 37 = 217, and halfway between them is 190 + 13 = 203.
    const int want_red[4][4] = {
        {0, 75, 150, 200},
        {30, 105, 180, 230},   // row 0 + 3/4 of the way to row 1
        {60, 135, 203, 247},   // row 1 + 1/2 of the way to row 2
        {80, 155, 217, 255},   // the last row repeated
    };
    const int want_green[4] = {21, 12, 6, 3};  // 21 + floor(-8.25), 10 + floor(-3.5)
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const uint8_t* p = &out[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], want_red[y][x]) << x << "," << y;
            EXPECT_EQ(p[1], want_green[x]) << x << "," << y;
            EXPECT_EQ(p[2], 7);
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(TextureUpload, OneRowImageReadsOnlyItsRow)
{
    // An exactly sized heap copy: a read of a second row would be caught by the sanitizer.
    Bytes in = Pattern(5, 1);
    // Two output rows of 8 pixels, 32 bytes each. With a single input row there is nothing to
    // blend with below it, so both must come out the same.
    Bytes out(8 * 2 * 4, 0);
    GL_ResampleTexture(in.data(), 5, 1, out.data(), 8, 2);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 32, out.begin() + 32));
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 4, out.begin()));
    // The last output column repeats the last input column.
    EXPECT_TRUE(std::equal(in.end() - 4, in.end(), out.begin() + 28));
}

TEST(TextureUpload, MipHalvingAveragesAndStaysInsideTheLevel)
{
    Bytes square = {1, 10, 100, 255, 2, 20, 101, 255,
                    3, 30, 102, 255, 5, 40, 104, 0};
    // The halving works in place and leaves the smaller level at the start of the buffer. Each
    // channel is summed over the four pixels and divided rounding down: 1 + 2 + 3 + 5 = 11 gives
    // 2, 407 gives 101, and alpha 765 gives 191.
    GL_MipHalve(square.data(), 2, 2);
    EXPECT_EQ(Bytes(square.begin(), square.begin() + 4), (Bytes{2, 25, 101, 191}));

    // One pixel high or wide: pairs along the level, nothing outside it read.
    Bytes wide = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 41, 0, 0, 0};
    // With one side already 1, two pixels are averaged instead of four: (10 + 20) / 2 = 15 and (30
    // + 41) / 2 = 35 rounded down. The results are packed, so the second one starts at byte 4.
    GL_MipHalve(wide.data(), 4, 1);
    EXPECT_EQ(wide[0], 15);
    EXPECT_EQ(wide[4], 35);
    Bytes tall = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 41, 0, 0, 0};
    GL_MipHalve(tall.data(), 1, 4);
    EXPECT_EQ(tall[0], 15);
    EXPECT_EQ(tall[4], 35);
}

// A second load with the same name, size and pixels returns the first number, adds no record and
// leaves the caller's name alone.
TEST_F(TextureTable, SameIdentifierAndPixelsShareOneRecord)
{
    char id[64] = "wall";
    Bytes pixels = Pattern(64, 64);
    int first = Load(id, pixels, 64, 64);
    int second = Load(id, pixels, 64, 64);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(gl_texture_count, 1);
    EXPECT_STREQ(id, "wall");
    EXPECT_STREQ(gl_texture_table[0].identifier, "wall");
    EXPECT_EQ(gl_texture_table[0].width, 64);
    EXPECT_EQ(gl_texture_table[0].bytesperpixel, 4);
    EXPECT_EQ(gl_texture_table[0].mipmap, 1);
}

TEST_F(TextureTable, ClashesAreRenamedAndReloadsFindTheirRecord)
{
    Bytes a = Filled(64, 64, 4, 1), b = Filled(64, 64, 4, 2), c = Filled(64, 64, 4, 3);
    char id[64];

    // The name is copied in before each load because a clash overwrites it. Without that, the next
    // load would ask for "wall_0" instead of "wall".
    std::strcpy(id, "wall");
    int na = Load(id, a, 64, 64);
    std::strcpy(id, "wall");
    int nb = 0;
    // This stays 1 through the reload rounds below, so the empty output expected there is seen
    // under the same setting that showed the mismatch message.
    developer.value = 1;
    EXPECT_EQ(CaptureConsole([&] { nb = Load(id, b, 64, 64); }), "GL_LoadTexture: cache mismatch\n");
    EXPECT_STREQ(id, "wall_0");
    std::strcpy(id, "wall");
    int nc = Load(id, c, 64, 64);
    EXPECT_STREQ(id, "wall_1");
    EXPECT_EQ(gl_texture_count, 3);
    EXPECT_NE(na, nb);
    EXPECT_NE(nb, nc);

    // Loading the same images again (a map reloaded) finds the records made for them.
    for (int round = 0; round < 3; round++) {
        // The request is for "wall", whose first record holds other pixels. The search has to go
        // on to the renamed records, and do so without reporting a new clash.
        std::strcpy(id, "wall");
        EXPECT_EQ(CaptureConsole([&] { EXPECT_EQ(Load(id, b, 64, 64), nb); }), "");
        EXPECT_STREQ(id, "wall_0");
        std::strcpy(id, "wall");
        EXPECT_EQ(Load(id, c, 64, 64), nc);
        EXPECT_STREQ(id, "wall_1");
        std::strcpy(id, "wall");
        EXPECT_EQ(Load(id, a, 64, 64), na);
        EXPECT_STREQ(id, "wall");
    }
    EXPECT_EQ(gl_texture_count, 3);
    // Two renames were made, for b and c. Nine reloads have not moved the counter, which is why
    // the next clash gets the suffix _2.
    EXPECT_EQ(gl_texture_rename_count, 2);
    developer.value = 0;

    // Same pixel bytes, other size: a clash too.
    Bytes flat = Filled(32, 128, 4, 1);
    std::strcpy(id, "wall");
    Load(id, flat, 32, 128);
    EXPECT_STREQ(id, "wall_2");

    // A texture that merely has a name like a rename is not handed out for another name.
    std::strcpy(id, "floor");
    EXPECT_NE(Load(id, b, 64, 64), nb);
    EXPECT_STREQ(id, "floor");
}

TEST_F(TextureTable, EmptyIdentifierBecomesArgh)
{
    Bytes a = Filled(8, 8, 1, 1), b = Filled(8, 8, 1, 2);
    char id[64] = "";
    int first = 0;
    EXPECT_EQ(CaptureConsole([&] { first = Load(id, a, 8, 8, 1); }), "GL_LoadTexture: no identifier\n");
    EXPECT_STREQ(id, "argh_0");
    // The first load wrote "argh_0" into the buffer, so it must be emptied again to ask for
    // another generated name.
    id[0] = 0;
    int second = Load(id, b, 8, 8, 1);
    EXPECT_STREQ(id, "argh_1");
    EXPECT_NE(first, second);
    EXPECT_STREQ(gl_texture_table[1].identifier, "argh_1");
}

// A zero or negative side or a null pixel pointer is turned down before a record is made or a
// number taken, so the table and the counter stay as they were.
TEST_F(TextureTable, NothingToLoadGivesZero)
{
    char id[64] = "x";
    Bytes pixels = Filled(4, 4, 4, 9);
    EXPECT_EQ(GL_LoadTexture(id, 0, 4, pixels.data(), 1, 0, 4), 0);
    EXPECT_EQ(GL_LoadTexture(id, 4, 0, pixels.data(), 1, 0, 4), 0);
    EXPECT_EQ(GL_LoadTexture(id, 4, 4, nullptr, 1, 0, 4), 0);
    EXPECT_EQ(GL_LoadTexture(id, -4, 4, pixels.data(), 1, 0, 4), 0);
    EXPECT_EQ(gl_texture_count, 0);
    EXPECT_EQ(gl_next_texture_number, 1);
}

TEST_F(TextureTable, NumbersComeFromTheSharedCounter)
{
    char id[64] = "a";
    EXPECT_EQ(Load(id, Filled(2, 2, 4, 0), 2, 2), 1);
    // The first load moved the counter from 1 to 2, so adding 512 makes 514 the next number handed
    // out.
    gl_next_texture_number += 512;  // lightmap pages take a block
    std::strcpy(id, "b");
    EXPECT_EQ(Load(id, Filled(2, 2, 4, 0), 2, 2), 514);
    EXPECT_EQ(gl_next_texture_number, 515);
    // A dedicated server stores any pixel size without looking at it.
    std::strcpy(id, "c");
    // The same pixel size is a fatal error once uploads are on, as UnknownBytesPerPixelIsFatal
    // shows.
    EXPECT_EQ(Load(id, Filled(2, 2, 3, 0), 2, 2, 3), 515);
}

TEST_F(TextureTable, LongIdentifiersStayInsideTheirStorage)
{
    // The record holds 63 characters; renames are cut to fit them and the caller's 64.
    struct {
        char id[64];
        // Sits directly behind id, so a write past the 64 bytes changes it and is caught by the
        // check on 0x5A below.
        char guard[16];
    } buffer;
    std::memset(buffer.guard, 0x5A, sizeof buffer.guard);
    std::string base(63, 'q');

    std::strcpy(buffer.id, base.c_str());
    Load(buffer.id, Filled(4, 4, 4, 1), 4, 4);
    std::strcpy(buffer.id, base.c_str());
    Load(buffer.id, Filled(4, 4, 4, 2), 4, 4);
    // The base fills all 63 characters, so two are dropped from its end to make room for "_0" and
    // the terminator.
    EXPECT_EQ(std::string(buffer.id), std::string(61, 'q') + "_0");
    EXPECT_STREQ(gl_texture_table[1].identifier, buffer.id);

    // The same renamed image comes back under the cut name.
    std::strcpy(buffer.id, base.c_str());
    // The lookup has to shorten the name the same way as the rename did; otherwise each reload of
    // a long name would make another record.
    EXPECT_EQ(Load(buffer.id, Filled(4, 4, 4, 2), 4, 4), gl_texture_table[1].texnum);
    EXPECT_EQ(std::string(buffer.id), std::string(61, 'q') + "_0");
    for (char g : buffer.guard)
        EXPECT_EQ(g, 0x5A);

    // A longer identifier is known by its first 63 characters and left as it is.
    char longer[100];
    std::strcpy(longer, (base + "tail").c_str());
    // The name has 67 characters, but its first 63 and its pixels match record 0. No rename is
    // needed, so nothing is written back.
    EXPECT_EQ(Load(longer, Filled(4, 4, 4, 1), 4, 4), gl_texture_table[0].texnum);
    EXPECT_EQ(std::string(longer), base + "tail");
}

TEST_F(TextureTable, FullTableGivesZero)
{
    Bytes pixels = Filled(2, 2, 4, 0);
    char id[64];
    for (int i = 0; i < MAX_GL_TEXTURES; i++) {
        snprintf(id, sizeof id, "t%d", i);
        // The pixels are the same every time, so the differing names are what makes a new record
        // for each load.
        ASSERT_EQ(Load(id, pixels, 2, 2), i + 1);
    }
    std::strcpy(id, "one_more");
    EXPECT_EQ(CaptureConsole([&] { EXPECT_EQ(Load(id, pixels, 2, 2), 0); }),
              "GL_LoadTexture: too many textures, one_more not loaded\n");
    EXPECT_EQ(gl_texture_count, MAX_GL_TEXTURES);
    // What is there is still found.
    std::strcpy(id, "t7");
    // "t7" was the eighth load, hence 8. A full table must still be searched before a load is
    // refused, or textures already loaded would be lost to their callers.
    EXPECT_EQ(Load(id, pixels, 2, 2), 8);
}

// ---------------------------------------------------------------------------------------
// Uploads, read back from OpenGL

namespace {

// Loads real textures and reads them back. Without a usable context the tests are skipped, not
// failed.
class TextureGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the glPixelStorei call below, which needs a current context. The skip
        // returns from SetUp, and the test body is then not run.
        if (!gl_.ready())
            GTEST_SKIP() << gl_.reason();
        ResetTextureCache();
        sys_dedicated_mode = 0;
        // Rows are read back without padding, matching the width * height * 4 bytes that Level
        // sets aside.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    // Leaves the texture bound. The -1 shows that a query wrote nothing, while a level that was
    // never defined reports a width of 0.
    static int LevelParam(int texnum, int level, GLenum name)
    {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texnum));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
        return v;
    }

    static int Param(int texnum, GLenum name)
    {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texnum));
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    }

    // glGetTexImage reads whatever texture is bound, and the LevelParam calls have just bound
    // texnum. Keep them ahead of it.
    static Bytes Level(int texnum, int level)
    {
        int w = LevelParam(texnum, level, GL_TEXTURE_WIDTH);
        int h = LevelParam(texnum, level, GL_TEXTURE_HEIGHT);
        Bytes out(static_cast<size_t>(w) * h * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    GLTestContext gl_;
};

}  // namespace

TEST_F(TextureGL, MipChainOf256x64)
{
    char id[64] = "chain";
    Bytes pixels = Pattern(256, 64);
    int n = Load(id, pixels, 256, 64, 4, 1, 1);
    // Each side is halved until it reaches 1 and then stays there while the other goes on: the
    // height gets there at level 6, the width at level 8. Level 9 must not exist.
    const int sizes[][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                            {8, 2},    {4, 1},    {2, 1},   {1, 1}};
    for (int level = 0; level < 9; level++) {
        EXPECT_EQ(LevelParam(n, level, GL_TEXTURE_WIDTH), sizes[level][0]) << level;
        EXPECT_EQ(LevelParam(n, level, GL_TEXTURE_HEIGHT), sizes[level][1]) << level;
    }
    EXPECT_EQ(LevelParam(n, 9, GL_TEXTURE_WIDTH), 0);

    EXPECT_EQ(Level(n, 0), pixels);
    Bytes one = Level(n, 1);
    for (int k = 0; k < 4; k++) {
        // The first pixel of level 1 averages pixels 0 and 1 of the top two rows, at indices 0, 1,
        // 256 and 257. For red that is 0 + 7 + 1 + 8 = 16, giving 4; for alpha 255 + 254 + 255 +
        // 254 = 1018, giving 254.
        int sum = pixels[k] + pixels[4 + k] + pixels[256 * 4 + k] + pixels[257 * 4 + k];
        EXPECT_EQ(one[k], sum >> 2) << k;
    }
    EXPECT_EQ(Param(n, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Param(n, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_GT(LevelParam(n, 0, GL_TEXTURE_ALPHA_SIZE), 0);

    // A uniform image stays uniform down to its last level; without the alpha flag it has
    // three components, read back with alpha 255.
    std::strcpy(id, "flat");
    int flat = Load(id, Filled(64, 16, 4, 77), 64, 16, 4, 1, 0);
    // 64 x 16 reaches 1 x 1 at level 6. The source alpha is 77 too, but it is not stored, so 255
    // comes back.
    EXPECT_EQ(Level(flat, 6), (Bytes{77, 77, 77, 255}));
    EXPECT_EQ(LevelParam(flat, 0, GL_TEXTURE_ALPHA_SIZE), 0);
}

TEST_F(TextureGL, ImagesAreResampledToTheirUploadSize)
{
    char id[64] = "big";
    Bytes pixels = Pattern(640, 480);
    int n = Load(id, pixels, 640, 480, 4, 1, 1);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_WIDTH), 1024);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_HEIGHT), 512);
    Bytes want(1024 * 512 * 4);
    // The expected image is made by the function whose arithmetic ResampleIsExactFixedPoint
    // checks, so this compares the path through GL_LoadTexture with a direct call.
    GL_ResampleTexture(pixels.data(), 640, 480, want.data(), 1024, 512);
    EXPECT_EQ(Level(n, 0), want);

    gl_max_size.value = 256;
    // A new name keeps this load from finding the record of "big", which was made from the same
    // pixels under the larger cap.
    std::strcpy(id, "capped");
    n = Load(id, pixels, 640, 480, 4, 0);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_HEIGHT), 256);

    // One row high, without mipmaps: two equal rows.
    gl_max_size.value = 2048;
    Bytes row = Pattern(5, 1);
    std::strcpy(id, "row");
    n = Load(id, row, 5, 1, 4, 0, 1);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(LevelParam(n, 0, GL_TEXTURE_HEIGHT), 2);
    Bytes up = Level(n, 0);
    EXPECT_TRUE(std::equal(up.begin(), up.begin() + 32, up.begin() + 32));

    // A 1 x 1 image goes up as 2 x 2.
    std::strcpy(id, "dot");
    n = Load(id, Filled(1, 1, 4, 9), 1, 1, 4, 0, 1);
    EXPECT_EQ(Level(n, 0), Filled(2, 2, 4, 9));
}

TEST_F(TextureGL, EightBitPixelsGoThroughThePalette)
{
    for (int i = 0; i < 255; i++) {
        uint8_t rgba[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 3, 255};
        // Copying bytes fixes the order in memory as red, green, blue, alpha, whatever the byte
        // order of the machine.
        std::memcpy(&palette_rgba_table[i], rgba, 4);
    }
    palette_rgba_table[255] = 0;

    // 16 x 16 is uploaded at its own size, so each pixel read back is one palette entry with no
    // blending. Taking i modulo 200 keeps index 255 out until it is put in on purpose.
    Bytes indices(16 * 16);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = static_cast<uint8_t>(i % 200);

    // Alpha asked for, but no index 255: three components.
    char id[64] = "solid";
    int solid = Load(id, indices, 16, 16, 1, 0, 1);
    EXPECT_EQ(LevelParam(solid, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    Bytes up = Level(solid, 0);
    EXPECT_EQ(up[5 * 4 + 0], 5);
    EXPECT_EQ(up[5 * 4 + 1], 250);

    // One index 255: four components, that pixel transparent black.
    indices[17] = 255;
    std::strcpy(id, "holed");
    int holed = Load(id, indices, 16, 16, 1, 0, 1);
    EXPECT_GT(LevelParam(holed, 0, GL_TEXTURE_ALPHA_SIZE), 0);
    up = Level(holed, 0);
    EXPECT_EQ(Bytes(up.begin() + 17 * 4, up.begin() + 18 * 4), (Bytes{0, 0, 0, 0}));
    // The pixel to the left of the hole, index 16, is still opaque.
    EXPECT_EQ(up[16 * 4 + 3], 255);

    // Without the alpha flag index 255 shows black.
    std::strcpy(id, "black");
    int black = Load(id, indices, 16, 16, 1, 0, 0);
    EXPECT_EQ(LevelParam(black, 0, GL_TEXTURE_ALPHA_SIZE), 0);
}

TEST_F(TextureGL, LargeEightBitImagesAreExpandedWhole)
{
    // 1024 x 512 indices: twice what the static expansion area holds.
    for (int i = 0; i < 256; i++) {
        uint8_t rgba[4] = {static_cast<uint8_t>(i), 0, 0, 255};
        std::memcpy(&palette_rgba_table[i], rgba, 4);
    }
    // Every pixel holds its row number modulo 128, so index 255 does not occur. The two rows
    // checked, 511 (value 127) and 300 (value 44), both lie in the second half, beyond what the
    // static area could hold.
    Bytes indices(1024 * 512);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = static_cast<uint8_t>((i / 1024) & 0x7F);
    char id[64] = "huge";
    int n = Load(id, indices, 1024, 512, 1, 0);
    Bytes up = Level(n, 0);
    ASSERT_EQ(up.size(), 1024u * 512 * 4);
    EXPECT_EQ(up[(511 * 1024 + 1023) * 4], 511 & 0x7F);
    EXPECT_EQ(up[(300 * 1024) * 4], 300 & 0x7F);
}

TEST_F(TextureGL, DedicatedServerUploadsNothing)
{
    sys_dedicated_mode = 1;
    char id[64] = "server";
    int n = Load(id, Pattern(8, 8), 8, 8);
    sys_dedicated_mode = 0;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(gl_texture_count, 1);
    // glIsTexture does not bind anything. LevelParam would bind the number and so create the very
    // texture object whose absence is tested.
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(n)));

    std::strcpy(id, "client");
    int m = Load(id, Pattern(8, 8), 8, 8);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(m)));
}

TEST_F(TextureGL, UnknownBytesPerPixelIsFatal)
{
    char id[64] = "odd";
    Bytes pixels = Filled(4, 4, 3, 0);
    // The pixel size is looked at when uploading, so this needs the dedicated mode off, as the
    // fixture leaves it.
    EXPECT_FATAL(Load(id, pixels, 4, 4, 3), "GL_LoadTexture: unknown bytesperpixel\n");
}

TEST_F(TextureGL, TextureModeChangesMipmappedTexturesOnly)
{
    std::vector<uint8_t> heap(4 << 20);
    command_list = nullptr;  // records of an earlier test's heap
    cvar_list = nullptr;
    Memory_Init(heap.data(), static_cast<int>(heap.size()));

    char id[64] = "mip";
    int mip = Load(id, Pattern(8, 8), 8, 8, 4, 1);
    std::strcpy(id, "flat");
    int flat = Load(id, Pattern(8, 8), 8, 8, 4, 0);
    // Without mipmaps the magnification filter serves for both directions. A minifying filter that
    // reads mipmaps would leave a texture with a single level incomplete in OpenGL.
    EXPECT_EQ(Param(flat, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Param(flat, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    // The command function takes its argument from the line split just before. Filter names match
    // in either case, and the query below prints the capital form.
    Cmd_SplitLine("gl_texturemode gl_linear_mipmap_nearest");
    GL_TextureFilter_f();
    EXPECT_EQ(gl_current_min_filter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(Param(mip, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(Param(mip, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    Cmd_SplitLine("gl_texturemode");
    EXPECT_EQ(CaptureConsole(GL_TextureFilter_f), "GL_LINEAR_MIPMAP_NEAREST\n");

    Cmd_SplitLine("gl_texturemode GL_NEAREST");
    GL_TextureFilter_f();
    EXPECT_EQ(Param(mip, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Param(mip, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(Param(flat, GL_TEXTURE_MIN_FILTER), GL_LINEAR);  // kept from its upload
    std::strcpy(id, "later");
    int later = Load(id, Pattern(4, 4), 4, 4, 4, 0);
    // A texture loaded after the change takes the new filter, while flat, loaded before it, was
    // left alone.
    EXPECT_EQ(Param(later, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Param(later, GL_TEXTURE_MAG_FILTER), GL_NEAREST);

    Cmd_SplitLine("gl_texturemode GL_SHINY");
    EXPECT_EQ(CaptureConsole(GL_TextureFilter_f), "bad filter name\n");
    EXPECT_EQ(gl_current_min_filter, GL_NEAREST);
    Cmd_SplitLine("gl_texturemode");
    EXPECT_EQ(CaptureConsole(GL_TextureFilter_f), "GL_NEAREST\n");

    // resetTextures puts the current filters back on every mipmapped texture.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mip));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(flat));
    // Both textures are given filters that differ from the current ones. The reset must correct
    // mip and pass over flat, whose odd value surviving shows that it was not touched.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    GL_ResetTextures_f();
    EXPECT_EQ(Param(mip, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Param(flat, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
}
