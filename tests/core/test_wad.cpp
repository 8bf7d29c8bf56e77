/*
 * Checks how WAD archives are loaded: a WAD2 file read whole and searched by lump name, and WAD3
 * files indexed by texture name and read when a texture is asked for. Test files are built in
 * memory, written under a temporary base directory and reached through the mounted file system, so
 * path lookup and packs take part too. Engine state is global, so a test mounts with Start before
 * it loads anything. Pixel values encode their own palette index, which lets a comparison tell
 * which file and which offset an image came from.
 */
#include "core/cmd.h"
#include "core/common.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/wad.h"
#include "kit/kit.h"
#include "kit/pak.h"
#include "kit/wad.h"
#include "support/fatal.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A base directory with vy1/ and corvalen/, mounted with no options.
class Wad : public testing::Test {
protected:
    TempDir base;
    // Backs the engine's memory after Start hands its address to Memory_Init, so it must not be
    // resized or freed while engine data is in use.
    std::vector<unsigned char> heap;

    // Works before or after Start: loose files written after mounting are still found, which
    // several tests rely on.
    void Put(const std::string& relative, const kit::Bytes& bytes) { kit::WriteFile(base / relative, bytes); }

    void Start()
    {
        const char* argv[] = {""};
        COM_InitArgs(1, argv);
        // 8 << 20 is 8 MiB. Starting again clears the block and sets up memory anew in it, so
        // pointers obtained from an earlier start must not be used.
        heap.assign(8 << 20, 0);
        Memory_Init(heap.data(), static_cast<int>(heap.size()));
        host_start_params.base_dir = base.path().c_str();
        com_search_list = nullptr;  // a test may start more than once
        command_list = nullptr;     // the records were on the old hunk
        COM_MountFileSystem();
    }

    // Builds 768 bytes, three per index, with a different colour for each index. Index 250, for
    // example, gives 250, 5, 125, so a converted pixel reveals the index it came from.
    static kit::Bytes Palette()
    {
        kit::Bytes p;
        for (int i = 0; i < 256; i++) {
            p.push_back(static_cast<uint8_t>(i));
            p.push_back(static_cast<uint8_t>(255 - i));
            p.push_back(static_cast<uint8_t>(i / 2));
        }
        return p;
    }

    // An 8 x 8 texture whose pixel i has index first + i (mod 256).
    static kit::Bytes Texture(const std::string& name, int first)
    {
        kit::Bytes pixels;
        // The cast wraps past 255: with first = 250, pixel 5 has index 255 and pixel 6 has index
        // 0.
        for (int i = 0; i < 64; i++)
            pixels.push_back(static_cast<uint8_t>(first + i));
        kit::Bytes palette = Palette();
        return kit::MiptexLump(name, 8, 8, pixels, &palette);
    }

    // The RGBA the test palette gives an index.
    static std::vector<uint8_t> Colour(int index)
    {
        // Expects an index from 0 to 255, so callers reduce it first. 313 would give a third byte
        // of 156, while the wrapped index 57 gives 28.
        return {static_cast<uint8_t>(index), static_cast<uint8_t>(255 - index), static_cast<uint8_t>(index / 2), 255};
    }

    static std::vector<uint8_t> Pixel(const unsigned char* rgba, int i)
    {
        // Copies the four bytes of pixel i without a bounds check; i must lie within the image.
        return std::vector<uint8_t>(rgba + i * 4, rgba + i * 4 + 4);
    }
};

// ---------------------------------------------------------------------------------------
// gfx.wad
// ---------------------------------------------------------------------------------------

static kit::Bytes GfxWad()
{
    // The second lump's data starts at 12 + 128 * 128, after the header and the first lump. The
    // picture is width, height and six pixels, 14 bytes in all, and the last name fills its
    // 16-byte field completely.
    return kit::BuildWad("WAD2", {
        {"CONCHARS", kit::kWadMiptex, kit::Bytes(128 * 128, 7)},
        {"Num_0", kit::kWadPicture, kit::PictureLump(2, 3, {1, 2, 3, 4, 5, 6})},
        {"abcdefghijklmnop", kit::kWadPalette, kit::Bytes(4, 9)},
    });
}

TEST_F(Wad, GfxLumpsAreFoundByNameInAnyCase)
{
    Put("vy1/gfx.wad", GfxWad());
    Start();
    W_LoadWadFile("gfx.wad");
    EXPECT_EQ(wad_lump_count, 3);

    WadLumpInfo* conchars = W_GetLumpinfo("conchars");
    EXPECT_EQ(conchars->size, 128 * 128);
    EXPECT_EQ(static_cast<unsigned char*>(W_LumpByName("CONCHARS"))[0], 7);

    const unsigned char* pic = static_cast<unsigned char*>(W_LumpByName("NUM_0"));
    // The lump is plain bytes, so the two sizes are copied out rather than read through a cast
    // pointer, which would need suitable alignment.
    int32_t w, h;
    memcpy(&w, pic, 4);
    memcpy(&h, pic + 4, 4);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    // Eight bytes of width and height come first, so offset 13 is the last of the 2 x 3 pixels.
    EXPECT_EQ(pic[8 + 5], 6);

    // A 16-character name has no terminator in the table; it still matches.
    EXPECT_EQ(W_GetLumpinfo("ABCDEFGHIJKLMNOP")->size, 4);
    EXPECT_FATAL(W_GetLumpinfo("nothere"), "W_GetLumpinfo: nothere not found");
}

TEST_F(Wad, NormalizedNamesAreSixteenLowercaseBytesPaddedWithZero)
{
    // The 17th byte is a guard: it must still hold '#' after a name longer than 16 letters, which
    // shows that no terminator is written past the field.
    char out[17];
    out[16] = '#';
    W_NormalizeName("AbC", out);
    EXPECT_EQ(std::string(out, 16), std::string("abc") + std::string(13, '\0'));
    W_NormalizeName("ABCDEFGHIJKLMNOPQRST", out);
    EXPECT_EQ(std::string(out, 16), "abcdefghijklmnop");
    EXPECT_EQ(out[16], '#');
}

TEST_F(Wad, MissingOrMalformedGfxWadIsFatal)
{
    kit::Bytes good = GfxWad();
    // Gives a variant of the valid file with one 32-bit field changed, so each case differs from
    // it in a single respect.
    auto patched = [&](size_t at, int32_t v) { return kit::WithI32(good, at, v); };
    kit::Bytes wrong_id = good;
    wrong_id[3] = '3';
    kit::Bytes tall_picture = good;
    // 12 bytes of header, the 16384 bytes of the first lump and 4 bytes of width lead to the
    // height. At 2 x 1048576 the picture claims far more pixels than the file holds.
    kit::PatchI32(tall_picture, 12 + 128 * 128 + 4, 1 << 20);  // Num_0's height
    // Damage to the header or table is reported for the file, damage to one lump by that lump's
    // lowercase name. The table ends the file, so losing the last byte cuts the table. In an
    // entry, offset 0 is the lump's position and offset 8 its size.
    struct Case {
        const char* what;
        kit::Bytes bytes;
        const char* error;
    } cases[] = {
        {"wrong id", wrong_id, "Wad file gfx.wad doesn't have WAD2 id\n"},
        {"three bytes", kit::Bytes(good.begin(), good.begin() + 3), "Wad file gfx.wad doesn't have WAD2 id\n"},
        {"header cut", kit::Bytes(good.begin(), good.begin() + 8), "W_LoadWadFile: bad lump table in gfx.wad"},
        {"negative count", patched(kit::kWadCountAt, -1), "W_LoadWadFile: bad lump table in gfx.wad"},
        {"huge count", patched(kit::kWadCountAt, 0x7FFFFFFF), "W_LoadWadFile: bad lump table in gfx.wad"},
        {"table past the end", patched(kit::kWadTableOffsetAt, 0x7FFFFFF0), "W_LoadWadFile: bad lump table in gfx.wad"},
        {"truncated", kit::Bytes(good.begin(), good.end() - 1), "W_LoadWadFile: bad lump table in gfx.wad"},
        {"lump past the end", patched(kit::WadEntryAt(good, 0), 0x7FFFFFF0), "W_LoadWadFile: bad lump conchars in gfx.wad"},
        {"negative size", patched(kit::WadEntryAt(good, 0) + 8, -1), "W_LoadWadFile: bad lump conchars in gfx.wad"},
        {"picture header at the end", patched(kit::WadEntryAt(good, 1), static_cast<int32_t>(good.size() - 4)),
         "W_LoadWadFile: bad lump num_0 in gfx.wad"},
        {"picture taller than the file", tall_picture, "W_LoadWadFile: bad lump num_0 in gfx.wad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("vy1/gfx.wad", c.bytes);
        // The trapped error leaves the load by an exception partway through, so the next case
        // begins from a fresh heap and mount.
        Start();
        EXPECT_FATAL(W_LoadWadFile("gfx.wad"), c.error);
    }
    fs::remove(base / "vy1/gfx.wad");
    Start();
    EXPECT_FATAL(W_LoadWadFile("gfx.wad"), "W_LoadWadFile: couldn't load gfx.wad. Its the workdir set?");
}

// ---------------------------------------------------------------------------------------
// WAD3 texture files
// ---------------------------------------------------------------------------------------

TEST_F(Wad, TexturesConvertWithTheirOwnPalette)
{
    // Starting at 250 puts index 255 at pixel 5 in both named textures, so the same index can be
    // compared in an ordinary texture and in one whose name starts with a brace.
    Put("vy1/textures.wad", kit::BuildWad("WAD3", {{"", kit::kWadMiptex3, Texture("", 1)},
                                                   {"Brick", kit::kWadMiptex3, Texture("Brick", 250)},
                                                   {"{fence", kit::kWadMiptex3, Texture("{fence", 250)}}));
    Start();
    W_LoadTextureWadFile("textures.wad", 1);
    EXPECT_STREQ(TextureLumpIndex[0].name, "brick");  // a lump without a name takes no slot

    // The returned RGBA buffer belongs to the caller and is released with free; the image size
    // comes back through two globals.
    unsigned char* brick = W_GetTexture("BRICK");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(loaded_image_width, 8);
    EXPECT_EQ(loaded_image_height, 8);
    EXPECT_EQ(Pixel(brick, 0), Colour(250));
    EXPECT_EQ(Pixel(brick, 5), Colour(255));  // opaque in an ordinary texture
    EXPECT_EQ(Pixel(brick, 63), Colour((250 + 63) % 256));
    free(brick);

    unsigned char* fence = W_GetTexture("{FENCE");
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(Pixel(fence, 4), Colour(254));
    // The colour bytes are cleared along with alpha, so the palette's entry for 255 does not show
    // through.
    EXPECT_EQ(Pixel(fence, 5), (std::vector<uint8_t>{0, 0, 0, 0}));  // index 255 is transparent
    free(fence);

    // Nonzero values are planted first to prove that a failed lookup resets both sizes instead of
    // leaving those of the last image.
    loaded_image_width = loaded_image_height = 99;
    EXPECT_EQ(W_GetTexture("missing"), nullptr);
    EXPECT_EQ(loaded_image_width, 0);
    EXPECT_EQ(loaded_image_height, 0);
}

TEST_F(Wad, LaterFileSuppliesATextureBothName)
{
    Put("vy1/one.wad", kit::BuildWad("WAD3", {{"shared", kit::kWadMiptex3, Texture("shared", 10)},
                                              {"onlyone", kit::kWadMiptex3, Texture("onlyone", 20)}}));
    // The same name in other letter case must replace the earlier entry, not take a second one.
    // The 16-letter name checks a table field with no room for a terminator.
    Put("vy1/two.wad", kit::BuildWad("WAD3", {{"SHARED", kit::kWadMiptex3, Texture("shared", 30)},
                                              {"sixteen_chars_xx", kit::kWadMiptex3, Texture("sixteen_chars_xx", 40)}}));
    Start();
    W_LoadTextureWadFile("one.wad", 1);
    W_LoadTextureWadFile("two.wad", 1);
    // The first pixel index identifies the source: 30 means two.wad answered for the shared name,
    // 10 would mean one.wad did.
    struct Case {
        const char* name;
        int first;
    } cases[] = {{"shared", 30}, {"onlyone", 20}, {"Sixteen_Chars_XX", 40}};
    for (const Case& c : cases) {
        unsigned char* rgba = W_GetTexture(c.name);
        ASSERT_NE(rgba, nullptr) << c.name;
        EXPECT_EQ(Pixel(rgba, 0), Colour(c.first)) << c.name;
        free(rgba);
    }
}

TEST_F(Wad, TextureFileInsideAPackReadsFromItsOwnStart)
{
    kit::Bytes wad = kit::BuildWad("WAD3", {{"inpack", kit::kWadMiptex3, Texture("inpack", 77)}});
    // The 333-byte file ahead of it moves the WAD away from the start of the pack. Lump positions
    // count from the start of the WAD, so reading them as positions in the pack would fetch the
    // wrong bytes.
    Put("vy1/pak0.pak", kit::BuildPak({{"padding.bin", kit::Bytes(333, 1)}, {"tex/inpack.wad", wad}}));
    Start();
    W_LoadTextureWadFile("tex/inpack.wad", 1);
    unsigned char* rgba = W_GetTexture("inpack");
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(Pixel(rgba, 0), Colour(77));
    free(rgba);
}

// Counts the process's open descriptors through Linux's /proc. The directory scan's own descriptor
// is included, but equally in each count, so comparing two results is still exact.
static int OpenDescriptors()
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

TEST_F(Wad, IndexingTheSameFileAgainKeepsOneStreamOpen)
{
    Put("vy1/a.wad", kit::BuildWad("WAD3", {{"t1", kit::kWadMiptex3, Texture("t1", 1)}}));
    Put("vy1/bad.wad", kit::BuildWad("WAD2", {{"t1", kit::kWadMiptex3, Texture("t1", 1)}}));
    Start();
    W_LoadTextureWadFile("a.wad", 1);
    // Measured after the first load, because the stream kept for later texture reads is part of
    // the expected count.
    int after_first = OpenDescriptors();
    // A single descriptor left open per pass would raise the count by 300.
    for (int i = 0; i < 300; i++) {
        W_LoadTextureWadFile("a.wad", 1);
        W_LoadTextureWadFile("bad.wad", 1);  // refused files are closed too
    }
    EXPECT_EQ(OpenDescriptors(), after_first);
    unsigned char* rgba = W_GetTexture("t1");
    ASSERT_NE(rgba, nullptr);
    free(rgba);
}

TEST_F(Wad, LumpCountLimits)
{
    std::vector<kit::WadLump> lumps;
    // The lumps are empty, since only names and slots matter here. The names t0 to t16383 fill the
    // slots in order, so slot n holds tn.
    for (int i = 0; i < TEXTURE_LUMP_SLOTS; i++)
        lumps.push_back({"t" + std::to_string(i), kit::kWadMiptex3, {}});
    Put("vy1/full.wad", kit::BuildWad("WAD3", lumps));
    lumps.push_back({"one_more", kit::kWadMiptex3, {}});
    Put("vy1/over.wad", kit::BuildWad("WAD3", lumps));
    Start();

    // The oversized file goes first, while the index is empty, so an empty slot 0 proves that not
    // even its first lumps were taken.
    W_LoadTextureWadFile("over.wad", 1);
    EXPECT_EQ(TextureLumpIndex[0].name[0], 0);  // refused: nothing indexed
    W_LoadTextureWadFile("full.wad", 1);
    EXPECT_STREQ(TextureLumpIndex[0].name, "t0");
    EXPECT_STREQ(TextureLumpIndex[TEXTURE_LUMP_SLOTS - 1].name, "t16383");

    // The index is full: a new name is not indexed, an indexed one is replaced.
    Put("vy1/late.wad", kit::BuildWad("WAD3", {{"t5", kit::kWadMiptex3, Texture("t5", 50)},
                                               {"brand_new", kit::kWadMiptex3, Texture("brand_new", 60)},
                                               {"t6", kit::kWadMiptex3, Texture("t6", 70)}}));
    W_LoadTextureWadFile("late.wad", 1);
    unsigned char* t5 = W_GetTexture("t5");
    ASSERT_NE(t5, nullptr);
    EXPECT_EQ(Pixel(t5, 0), Colour(50));
    free(t5);
    EXPECT_EQ(W_GetTexture("brand_new"), nullptr);
    // Indexing stopped at the first name without a slot: t6 still comes from full.wad.
    EXPECT_NE(TextureLumpIndex[5].stream, TextureLumpIndex[7].stream);
    // Slot 7 is the reference for full.wad, because late.wad has no t7. Slot 6 sharing its stream
    // shows that t6 was not replaced, although late.wad offers it after brand_new.
    EXPECT_EQ(TextureLumpIndex[6].stream, TextureLumpIndex[7].stream);
}

TEST_F(Wad, MalformedTextureFilesAreRefusedOrSkipped)
{
    kit::Bytes good = kit::BuildWad("WAD3", {{"one", kit::kWadMiptex3, Texture("one", 1)},
                                             {"two", kit::kWadMiptex3, Texture("two", 2)}});
    auto patched = [&](size_t at, int32_t v) { return kit::WithI32(good, at, v); };
    kit::Bytes wrong_id = good;
    wrong_id[3] = '2';
    // A bad header or table loses both textures, while a bad lump loses only itself and leaves its
    // neighbour usable. The first lump starts at byte 12, with its width at +16, height at +20 and
    // pixel offset at +24. In a table entry, +4 is the stored size.
    struct Case {
        const char* what;
        kit::Bytes bytes;
        bool one, two;  // textures that come out
    } cases[] = {
        {"good", good, true, true},
        {"wrong id", wrong_id, false, false},
        {"header cut", kit::Bytes(good.begin(), good.begin() + 6), false, false},
        {"zero lumps", patched(kit::kWadCountAt, 0), false, false},
        {"negative lumps", patched(kit::kWadCountAt, -3), false, false},
        {"table past the end", patched(kit::kWadTableOffsetAt, static_cast<int32_t>(good.size())), false, false},
        {"negative table", patched(kit::kWadTableOffsetAt, -32), false, false},
        {"table cut", kit::Bytes(good.begin(), good.end() - 1), false, false},
        {"lump past the end", patched(kit::WadEntryAt(good, 0), 0x7FFFFFF0), false, true},
        {"lump size past the end", patched(kit::WadEntryAt(good, 0) + 4, 100000), false, true},
        {"negative lump size", patched(kit::WadEntryAt(good, 1) + 4, -1), true, false},
        {"lump too small for a texture", patched(kit::WadEntryAt(good, 1) + 4, 20), true, false},
        {"huge width", patched(12 + 16, 0x40000000), false, true},
        {"width times height wraps", [&] {
             // 0x10000 times 0x10000 is 2^32, which becomes 0 in 32 bits, so a size check on the
             // wrapped product would accept the texture. Both fields have to change, hence the
             // second patch.
             kit::Bytes b = patched(12 + 16, 0x10000);
             kit::PatchI32(b, 12 + 20, 0x10000);
             return b;
         }(),
         false, true},
        {"zero height", patched(12 + 20, 0), false, true},
        {"pixels past the lump", patched(12 + 24, 0x7FFFFFF0), false, true},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case under names of its own, so earlier cases cannot answer.
        kit::Bytes bytes = c.bytes;
        std::string suffix = std::to_string(i);
        for (int lump = 0; lump < 2; lump++) {
            // Skips the 16 bytes before the name in the entry and the three letters of "one" or
            // "two", so case 7 holds one7 and two7. The position comes from the valid file because
            // a damaged one may have an unusable table offset.
            size_t at = kit::WadEntryAt(good, lump) + 16 + 3;
            // The file cut to six bytes has no table to rename, so nothing is written beyond its
            // end.
            if (at + suffix.size() <= bytes.size())
                memcpy(bytes.data() + at, suffix.data(), suffix.size());
        }
        std::string file = "case" + suffix + ".wad";
        Put("vy1/" + file, bytes);
        // One mount serves the whole loop, so the texture index keeps growing from case to case.
        if (i == 0)
            Start();
        W_LoadTextureWadFile(file.c_str(), 1);
        for (int lump = 0; lump < 2; lump++) {
            std::string name = (lump ? "two" : "one") + suffix;
            unsigned char* rgba = W_GetTexture(name.c_str());
            EXPECT_EQ(rgba != nullptr, lump ? c.two : c.one) << name;
            // A refused texture gives a null pointer, which free accepts, so no branch is needed.
            free(rgba);
        }
    }
    // There is nothing to compare here: a missing file passes if both calls return without a fatal
    // error, whichever value the second argument has.
    W_LoadTextureWadFile("missing.wad", 1);
    W_LoadTextureWadFile("missing.wad", 0);
}

TEST(WadMiptex, ConversionChecksTheLumpItIsGiven)
{
    kit::Bytes palette(768, 0);
    // Three bytes per entry make this the red byte of index 9, the index used by all 128 pixels.
    palette[3 * 9] = 200;
    kit::Bytes lump = kit::MiptexLump("x", 16, 8, kit::Bytes(128, 9), &palette);
    unsigned char* rgba = W_MiptexToRGBA(lump.data(), static_cast<int>(lump.size()));
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(loaded_image_width, 16);
    EXPECT_EQ(loaded_image_height, 8);
    EXPECT_EQ(rgba[0], 200);
    // Byte 511 is the alpha of the last of 16 x 8 pixels, so the conversion must have reached the
    // end of the image.
    EXPECT_EQ(rgba[127 * 4 + 3], 255);
    free(rgba);

    // Palette cut by one byte, header only, nothing.
    EXPECT_EQ(W_MiptexToRGBA(lump.data(), static_cast<int>(lump.size()) - 3), nullptr);
    EXPECT_EQ(W_MiptexToRGBA(lump.data(), 40), nullptr);
    EXPECT_EQ(W_MiptexToRGBA(lump.data(), 0), nullptr);
}
