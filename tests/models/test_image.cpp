/*
 * Tests the decoding of TGA, PCX, PNG and JPEG files into RGBA pixels and the search that turns a
 * texture name into one of those files. The format tests build a file in memory, write it to a
 * temporary directory and hand the open stream with its length to a decoder; the pixels, with a
 * size read from globals, come back as a Decoded. The search tests fill a game tree, mount it and
 * call loadimage, telling the files apart by image width. Console variables, the mounted search
 * path and the texture table are process-wide, so fixtures reset them and tests switch off what
 * they switched on.
 */
#include "models/image.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/image.h"
#include "kit/pak.h"
#include "models/texture.h"
#include "support/console_capture.h"
#include "support/gl_context.h"
#include "support/tempdir.h"

using kit::Bytes;

namespace {

using Decoder = uint8_t* (*)(FILE*, int, const char*);

// Result of one decode. When the decoder returns null, ok stays false, the size stays 0 and rgba
// stays empty; otherwise rgba holds width * height * 4 bytes.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes rgba;
};

// Decodes a file lying between other bytes, as a file inside a pack archive does: the
// stream starts at the file and the decoder is told its length only.
Decoded DecodeEmbedded(Decoder decode, const Bytes& file, const Bytes& before = {},
                       const Bytes& after = {})
{
    TempDir dir;
    Bytes all = before;
    all.insert(all.end(), file.begin(), file.end());
    all.insert(all.end(), after.begin(), after.end());
    std::string path = dir / "container";
    EXPECT_TRUE(kit::WriteFile(path, all));
    FILE* stream = fopen(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    // The decoder has to read from the current position and not from offset 0: with 100 bytes in
    // front, the file's first byte is at 100.
    fseek(stream, static_cast<long>(before.size()), SEEK_SET);

    // Preset to a size no image has, so a decoder that returns pixels without storing their size
    // cannot pass on the values of an earlier decode.
    loaded_image_width = -1;
    loaded_image_height = -1;
    Decoded out;
    uint8_t* pixels = decode(stream, static_cast<int>(file.size()), "test/image");
    if (pixels) {
        out.ok = true;
        out.width = loaded_image_width;
        out.height = loaded_image_height;
        // Four bytes per pixel whatever the file held, because the decoders expand to RGBA. The
        // size is read from the globals here, before another decode can overwrite them.
        out.rgba.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height * 4);
        // The caller owns the returned buffer and releases it with free, here after the copy.
        free(pixels);
    }
    return out;
}

Decoded Decode(Decoder decode, const Bytes& file)
{
    return DecodeEmbedded(decode, file);
}

// Decodes a good file between neighbours in a pack. First the same file cut in half, with
// its missing half right behind the entry: that must give nothing, since a file ends
// where its entry ends.
Decoded DecodeInsidePack(Decoder decode, const Bytes& good)
{
    // An odd size gives the extra byte to the tail: 101 bytes split into 50 and 51. Head and tail
    // joined are the good file again, so a decoder that ignored its length would succeed and fail
    // this check.
    Bytes head(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes tail(good.begin() + static_cast<long>(good.size() / 2), good.end());
    EXPECT_FALSE(DecodeEmbedded(decode, head, Bytes(100, 1), tail).ok);
    return DecodeEmbedded(decode, good, Bytes(100, 1), Bytes(100, 2));
}

// Pixels that differ from each other in every channel; alpha varies too.
Bytes Pattern(int width, int height, bool opaque = false)
{
    // Pixel (2, 1) is 70, 60, 13, 103. Larger images wrap at 256: for x = 9 red is 280, stored as
    // 24. Rows, columns and channels swapped by mistake therefore show up as different bytes.
    Bytes out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out.insert(out.end(), {static_cast<uint8_t>(10 + x * 30), static_cast<uint8_t>(20 + y * 40),
                                   static_cast<uint8_t>(x * 3 + y * 7),
                                   static_cast<uint8_t>(opaque ? 255 : 100 + x + y)});
    return out;
}

Bytes FlipRows(const Bytes& rgba, int width, int height)
{
    // Copies whole rows, last row first. Row y covers the bytes from y * width * 4 up to (y + 1) *
    // width * 4, so with width 3 row 1 is bytes 12 to 23.
    Bytes out;
    for (int y = height - 1; y >= 0; y--)
        out.insert(out.end(), rgba.begin() + static_cast<long>(y) * width * 4,
                   rgba.begin() + static_cast<long>(y + 1) * width * 4);
    return out;
}

Bytes GreyPalette()
{
    // 768 bytes, three per index. The channels differ on purpose for the comparison: entry 200 is
    // 200, 55, 100, so a decoder that mixes up channel order is noticed.
    Bytes palette;
    for (int i = 0; i < 256; i++)
        palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i / 2)});
    return palette;
}

Bytes Expand(const Bytes& indices, const Bytes& palette)
{
    // Builds the RGBA a decoder should return for palette indices, with alpha fixed at 255. With
    // GreyPalette, index 1 becomes 1, 254, 0, 255. The palette must hold three bytes for the
    // highest index used.
    Bytes out;
    for (uint8_t i : indices)
        out.insert(out.end(), {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255});
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TGA

TEST(ImageTGA, DecodesEveryLayout)
{
    // Rows with repeats, so run-length packets of both kinds occur and cross rows.
    Bytes rgba = Pattern(5, 3);
    // Pixels 5 to 9, the whole middle row, take the colour of pixel 5; pixel 10, the first of the
    // next row, then takes it too. That leaves six equal neighbours in the array while the other
    // pixels differ.
    for (int x = 0; x < 5; x++)
        std::memcpy(&rgba[(5 + x) * 4], &rgba[5 * 4], 4);
    std::memcpy(&rgba[10 * 4], &rgba[9 * 4], 4);

    struct Case {
        int type, bits;
        std::string id;
    };
    // Type 2 is uncompressed and type 10 run-length coded. The id text lies between the header and
    // the pixels, so a decoder that does not skip it reads shifted pixels.
    const Case cases[] = {{2, 32, ""}, {2, 24, "made by hand"}, {10, 32, "x"}, {10, 24, ""}};
    for (const Case& c : cases) {
        kit::TgaOptions options;
        options.type = c.type;
        options.bits = c.bits;
        options.id = c.id;
        Decoded d = Decode(LoadTGA, kit::MakeTga(5, 3, rgba, options));
        ASSERT_TRUE(d.ok) << c.type << "/" << c.bits;
        EXPECT_EQ(d.width, 5);
        EXPECT_EQ(d.height, 3);
        // A 24-bit file stores no alpha, so the decoder must fill in 255 where the pattern had
        // other values.
        Bytes want = rgba;
        if (c.bits == 24)
            for (size_t i = 3; i < want.size(); i += 4)
                want[i] = 255;
        EXPECT_EQ(d.rgba, want) << c.type << "/" << c.bits;
    }
}

// The files here store their top row first. They come out upright only with r_texfix set and a
// descriptor of exactly 32. Descriptor 40 is 32 + 8, so it has the same bit set, yet its image
// stays upside down: the comparison is with the whole byte, not with the bit.
TEST(ImageTGA, TopFirstFilesFlipOnlyWithTexfixAndDescriptor32)
{
    Bytes rgba = Pattern(3, 4);
    Bytes upside_down = FlipRows(rgba, 3, 4);
    struct Case {
        int descriptor;
        float texfix;
        bool upright;
    };
    const Case cases[] = {{32, 0, false}, {32, 1, true}, {40, 1, false}, {40, 0, false}, {8, 1, false}};
    for (const Case& c : cases) {
        kit::TgaOptions options;
        options.descriptor = c.descriptor;
        options.top_first = true;
        // The cvar is global and read during the decode, so it is set before each case and put
        // back to 0 after the loop.
        r_texfix.value = c.texfix;
        Decoded d;
        std::string said = CaptureConsole([&] { d = Decode(LoadTGA, kit::MakeTga(3, 4, rgba, options)); });
        EXPECT_EQ(said, c.upright ? "test/image is inverted!\n" : "");
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rgba, c.upright ? rgba : upside_down)
            << "descriptor " << c.descriptor << " r_texfix " << c.texfix;
    }
    r_texfix.value = 0;
}

TEST(ImageTGA, RefusesWhatItCannotRead)
{
    Bytes rgba = Pattern(4, 4);
    // Builds a 4x4 file with one option changed from the defaults, so that each refusal has a
    // single cause.
    auto make = [&](auto change) {
        kit::TgaOptions options;
        change(options);
        return kit::MakeTga(4, 4, rgba, options);
    };
    Bytes raw = make([](kit::TgaOptions&) {});
    Bytes rle = make([](kit::TgaOptions& o) { o.type = 10; });

    const std::string type = "LoadTGA: test/image Only type 2 and 10 targa RGB images supported\n";
    const std::string bits = "LoadTGA: test/image Only 32 or 24 bit images supported (no colormaps)\n";
    const std::string cut = "LoadTGA: test/image is truncated\n";
    struct Case {
        const char* what;
        Bytes file;
        std::string message;  // a developer message
    };
    // A file too short for its header, pixel data that lacks one byte and an image of width 0 end
    // in the same truncation message; wrong types and wrong depths have messages of their own.
    const Case cases[] = {
        {"colour-mapped type 1", make([](kit::TgaOptions& o) { o.type = 1; }), type},
        {"grey type 3", make([](kit::TgaOptions& o) { o.type = 3; }), type},
        {"colour map present", make([](kit::TgaOptions& o) { o.colormap_type = 1; }), bits},
        {"16 bits", make([](kit::TgaOptions& o) { o.bits = 16; }), bits},
        {"shorter than its header", Bytes(raw.begin(), raw.begin() + 10), cut},
        {"empty", Bytes(), cut},
        {"uncompressed, last byte missing", Bytes(raw.begin(), raw.end() - 1), cut},
        {"run-length, last byte missing", Bytes(rle.begin(), rle.end() - 1), cut},
        {"no pixels", kit::MakeTga(0, 4, Bytes(), kit::TgaOptions()), cut},
    };
    // The refusals are developer messages, so developer is on while they are compared and goes
    // back to 0 afterwards.
    developer.value = 1;
    for (const Case& c : cases) {
        std::string said = CaptureConsole([&] { EXPECT_FALSE(Decode(LoadTGA, c.file).ok) << c.what; });
        EXPECT_EQ(said, c.message) << c.what;
    }
    developer.value = 0;
}

TEST(ImageTGA, RunPastTheTopRowStopsAtTheImageEnd)
{
    kit::TgaOptions options;
    options.type = 10;
    Bytes file = kit::TgaHeader(2, 2, options);
    // The high bit marks a run and the low seven bits hold the count less one, so 0x80 | 6 is a
    // run of 7. The pixel bytes are stored blue, green, red, alpha: 1, 2, 3, 4 comes out as 3, 2,
    // 1, 4.
    file.insert(file.end(), {0x80 | 6, 1, 2, 3, 4});  // 7 pixels of one value for 4
    file.insert(file.end(), {0x02, 9, 9, 9, 9});       // a raw packet beyond the image
    Decoded d = Decode(LoadTGA, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, (Bytes{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}));

    // A raw packet running past the end is cut the same way; the file need not hold the rest.
    file = kit::TgaHeader(1, 2, options);
    // 0x05 announces 6 raw pixels, but the 1x2 image needs 2, and just those two are stored. Rows
    // are stored bottom first, so the pixel of twos, second in the file, ends up on top.
    file.insert(file.end(), {0x05, 1, 1, 1, 1, 2, 2, 2, 2});
    d = Decode(LoadTGA, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, (Bytes{2, 2, 2, 2, 1, 1, 1, 1}));
}

// ---------------------------------------------------------------------------------------
// PCX

TEST(ImagePCX, RowsFollowBytesPerLine)
{
    Bytes palette = GreyPalette();
    struct Case {
        int width, height, bytes_per_line;
    };
    // Odd widths carry a pad byte in every row; an explicit wider line drops more.
    const Case cases[] = {{5, 3, 0}, {4, 2, 0}, {7, 4, 0}, {3, 3, 8}, {1, 2, 0}};
    for (const Case& c : cases) {
        // In the case {3, 3, 8} each stored row has 8 bytes, of which 3 are pixels and 5 must be
        // dropped. A decoder that took width bytes per row would start the second row in the
        // padding.
        Bytes indices;
        // The values run 200, 237, 18 and so on, wrapping at 256. A byte of 192 or more has its
        // two top bits set like a run count, so it cannot be stored plainly and needs a run of one
        // in front.
        for (int i = 0; i < c.width * c.height; i++)
            indices.push_back(static_cast<uint8_t>(i * 37 + 200));  // some need escapes
        Decoded d = Decode(LoadPCXImage, kit::MakePcx(c.width, c.height, indices, palette, c.bytes_per_line));
        ASSERT_TRUE(d.ok) << c.width << "x" << c.height;
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.rgba, Expand(indices, palette)) << c.width << "x" << c.height;
    }

    // A run reaching past the end of its line is cut there; the next line starts afresh.
    Bytes file = kit::MakePcx(3, 2, Bytes(6, 0), palette, 4);
    // 0xC8 is a run of 8 sevens and 0xC4 a run of 4 nines. A line has 4 bytes, so the first run
    // would fill both lines if it were allowed to go on; cut at the line end, it leaves the second
    // line to the nines.
    Bytes body = {0xC8, 7, 0xC4, 9};
    // The first 128 bytes are the header and the last 769 are a marker byte with the 768-byte
    // palette. Just the pixel data between them is replaced.
    file.erase(file.begin() + 128, file.end() - 769);
    file.insert(file.begin() + 128, body.begin(), body.end());
    Decoded d = Decode(LoadPCXImage, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, Expand(Bytes{7, 7, 7, 9, 9, 9}, palette));
}

// PCX has a lower limit than the 4096 that the other formats are tested against: a width of 1025
// loads, while 1026 is refused as width and as height.
TEST(ImagePCX, WidthLimit)
{
    Bytes palette = GreyPalette();
    Decoded d = Decode(LoadPCXImage, kit::MakePcx(1025, 1, Bytes(1025, 3), palette));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1025);
    EXPECT_FALSE(Decode(LoadPCXImage, kit::MakePcx(1026, 1, Bytes(1026, 3), palette)).ok);
    EXPECT_FALSE(Decode(LoadPCXImage, kit::MakePcx(1, 1026, Bytes(1026, 3), palette)).ok);
}

TEST(ImagePCX, EverythingIsReadInsideTheFile)
{
    Bytes palette = GreyPalette();
    Bytes indices = {1, 2, 3, 4, 250, 251};
    Bytes file = kit::MakePcx(3, 2, indices, palette);
    Bytes other(2000, 0x42);  // neighbours in the pack
    // The palette is found from the end of the file. With 2000 bytes behind the entry, a decoder
    // that counted back from the end of the stream would take the neighbour's bytes for colours.
    Decoded d = DecodeEmbedded(LoadPCXImage, file, other, other);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, Expand(indices, palette));

    // A file too short for a palette never takes one from the bytes before it.
    Bytes tiny(file.begin(), file.begin() + 300);
    EXPECT_FALSE(DecodeEmbedded(LoadPCXImage, tiny, other).ok);
    // Image data that ends early is not filled from the palette.
    Bytes cut = file;
    // Leaves the header, one byte of pixel data and the palette. The rows need more than that
    // byte, and a decoder that did not stop where the palette begins would go on reading colours
    // as pixels.
    cut.erase(cut.begin() + 129, cut.end() - 769);
    EXPECT_FALSE(DecodeEmbedded(LoadPCXImage, cut, other, other).ok);
}

TEST(ImagePCX, RefusesBadHeaders)
{
    Bytes good = kit::MakePcx(2, 2, Bytes(4, 1), GreyPalette());
    // Byte 65 is the plane count: one plane of palette indices only.
    const std::pair<int, uint8_t> changes[] = {{0, 11}, {1, 4}, {2, 0}, {3, 4}, {65, 0}, {65, 3}, {65, 4}};
    // Each pair is a header offset and the wrong value written there. Every pass starts from a
    // fresh copy of the good file, so the changes do not add up and each byte is shown to be
    // checked by itself.
    for (const auto& change : changes) {
        const int offset = change.first;
        Bytes file = good;
        file[offset] = change.second;
        EXPECT_EQ(CaptureConsole([&] { EXPECT_FALSE(Decode(LoadPCXImage, file).ok) << "byte " << offset; }),
                  "test/image Bad pcx file\n");
    }
}

TEST(ImagePCX, TrueColourFilesAreRefused)
{
    // What image editors write for more than 256 colours: three or four planes, no palette.
    for (int planes : {3, 4}) {
        // The header is consistent here, unlike the patched ones above; the plane count alone has
        // to lead to the same refusal.
        Bytes file = kit::MakeTrueColourPcx(40, 30, Pattern(40, 30), planes);
        EXPECT_EQ(CaptureConsole([&] { EXPECT_FALSE(Decode(LoadPCXImage, file).ok) << planes; }),
                  "test/image Bad pcx file\n");
    }
}

// ---------------------------------------------------------------------------------------
// Sizes from the header

// A small PNG whose header is rewritten to another size (its CRC made good again).
Bytes PngClaiming(uint32_t width, uint32_t height)
{
    // Width and height are big-endian at offsets 16 and 20, behind the 8-byte signature, the
    // 4-byte chunk length and the 4-byte chunk name. 16384 is written as 00 00 40 00.
    Bytes file = kit::MakePng(1, 1, 6, 8, Bytes(4, 0));
    for (int i = 0; i < 4; i++) {
        file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk name and its 13 data bytes, 17 bytes from offset 12, and is
    // stored at 29. Left as it was, the file would be refused for its CRC and the size check would
    // not be reached.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; i++)
        file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return file;
}

// A small JPEG whose frame header is rewritten to another size.
Bytes JpegClaiming(uint16_t width, uint16_t height)
{
    Bytes file = kit::MakeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
    // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, so
    // height is at i + 5 and width at i + 7, both big-endian: 24929 becomes 61 61 in hex. The
    // bound i + 8 keeps the writes inside the file.
    for (size_t i = 0; i + 8 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            return file;
        }
    // Without a frame header the size cannot be changed. The failure is recorded, so a case built
    // on the unchanged file does not pass unnoticed.
    ADD_FAILURE() << "no frame header";
    return file;
}

// One row of the size table. The decoder is part of the row because the table mixes formats;
// message is left empty and not compared where the file is expected to load.
struct SizeCase {
    const char* what;
    Decoder decode;
    Bytes file;
    bool loads;
    std::string message;  // developer text of a refusal
};

TEST(ImageSize, EveryFormatRefusesImagesBeyondTheLimitFromItsHeader)
{
    const int max = IMAGE_MAX_SIDE;
    const std::string limit = ", larger than 4096x4096\n";
    // The messages below spell out 4096 and 4097 as text, so a changed limit must stop the test
    // here and not show up as a series of odd mismatches.
    ASSERT_EQ(max, 4096);
    kit::TgaOptions rle;
    rle.type = 10;
    // The files one pixel over the limit contain their full pixel data, so a refusal cannot come
    // from missing data. The ones that merely claim a size do lack it, and the size message they
    // must give shows that the check comes before the pixels are read.
    const SizeCase cases[] = {
        {"TGA at the limit", LoadTGA, kit::MakeTga(max, 2, Bytes(max * 2 * 4, 7)), true, ""},
        {"TGA one wider", LoadTGA, kit::MakeTga(max + 1, 1, Bytes((max + 1) * 4, 7)), false,
         "LoadTGA: test/image is 4097x1" + limit},
        {"TGA one taller", LoadTGA, kit::MakeTga(1, max + 1, Bytes((max + 1) * 4, 7), rle), false,
         "LoadTGA: test/image is 1x4097" + limit},
        // A header alone that claims the largest size the format can give.
        {"TGA header of 65535 x 65535", LoadTGA, kit::TgaHeader(65535, 65535, rle), false,
         "LoadTGA: test/image is 65535x65535" + limit},
        {"JPEG at the limit", LoadJPEGImage, kit::MakeJpeg(max, 8, 1, Bytes(max * 8, 50)), true, ""},
        {"JPEG one wider", LoadJPEGImage, kit::MakeJpeg(max + 1, 8, 1, Bytes((max + 1) * 8, 50)), false,
         "LoadJPEGImage: test/image is 4097x8" + limit},
        // A file of about a hundred bytes claiming 24929 x 24929 pixels.
        {"JPEG claiming 24929 x 24929", LoadJPEGImage, JpegClaiming(24929, 24929), false,
         "LoadJPEGImage: test/image is 24929x24929" + limit},
        {"PNG at the limit", LoadPNGImage, kit::MakePng(1, max, 6, 8, Bytes(max * 4, 0)), true, ""},
        {"PNG one wider", LoadPNGImage, kit::MakePng(max + 1, 1, 6, 8, Bytes((max + 1) * 4, 0)), false,
         "LoadPNGImage: test/image: Image width exceeds user limit in IHDR\n"},
        // An all-zero 16384 x 16384 RGBA image compresses to about a megabyte; its header
        // alone is refused before a row is decoded.
        {"PNG claiming 16384 x 16384", LoadPNGImage, PngClaiming(16384, 16384), false,
         "LoadPNGImage: test/image: Image width exceeds user limit in IHDR\n"},
    };
    developer.value = 1;
    for (const SizeCase& c : cases) {
        std::string text = CaptureConsole([&] {
            Decoded d = Decode(c.decode, c.file);
            EXPECT_EQ(d.ok, c.loads) << c.what;
        });
        // Only the beginning is compared, so further text after the expected line does no harm.
        // What is printed for a file that loads is not looked at.
        if (!c.loads) {
            EXPECT_EQ(text.substr(0, c.message.size()), c.message) << c.what;
        }
    }
    developer.value = 0;
}

// ---------------------------------------------------------------------------------------
// PNG

TEST(ImagePNG, EveryColourTypeComesOutRGBA)
{
    const int w = 3, h = 2;
    Bytes rgba = Pattern(w, h);
    Bytes rgb, grey, grey_alpha, indices;
    // Splits one RGBA pattern into the channel layouts of the other colour types. The index list
    // simply numbers the six pixels 0 to 5, one palette entry each.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        grey.push_back(rgba[i]);
        grey_alpha.insert(grey_alpha.end(), {rgba[i], rgba[i + 3]});
        indices.push_back(static_cast<uint8_t>(i / 4));
    }
    Bytes palette;
    for (int i = 0; i < 6; i++)
        palette.insert(palette.end(), {static_cast<uint8_t>(i * 40), 7, static_cast<uint8_t>(250 - i)});

    // Gives the expected RGBA for n channels per pixel: 1 is grey, 2 grey with alpha, 3 colour.
    // Grey is copied to three channels and a missing alpha becomes 255, so grey 40 turns into 40,
    // 40, 40, 255. The size of channels must be a multiple of n.
    auto rgba_of = [&](const Bytes& channels, int n) {
        Bytes out;
        for (size_t i = 0; i < channels.size(); i += n) {
            uint8_t g = channels[i];
            if (n == 1)
                out.insert(out.end(), {g, g, g, 255});
            else if (n == 2)
                out.insert(out.end(), {g, g, g, channels[i + 1]});
            else
                out.insert(out.end(), {channels[i], channels[i + 1], channels[i + 2], 255});
        }
        return out;
    };
    Bytes paletted, paletted_alpha;
    // The tRNS data has two entries, 0 and 100, and i * 100 yields the same for indices 0 and 1.
    // PNG treats palette entries beyond the end of tRNS as opaque, hence 255 for indices 2 to 5.
    for (uint8_t i : indices) {
        paletted.insert(paletted.end(), {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255});
        paletted_alpha.insert(paletted_alpha.end(),
                              {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2],
                               static_cast<uint8_t>(i < 2 ? i * 100 : 255)});
    }

    struct Case {
        const char* what;
        Bytes file;
        Bytes want;
    };
    const Case cases[] = {
        {"rgba", kit::MakePng(w, h, PNG_COLOR_TYPE_RGBA, 8, rgba), rgba},
        {"rgb", kit::MakePng(w, h, PNG_COLOR_TYPE_RGB, 8, rgb), rgba_of(rgb, 3)},
        {"grey", kit::MakePng(w, h, PNG_COLOR_TYPE_GRAY, 8, grey), rgba_of(grey, 1)},
        {"grey alpha", kit::MakePng(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, grey_alpha), rgba_of(grey_alpha, 2)},
        {"palette", kit::MakePng(w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, palette), paletted},
        {"palette with tRNS", kit::MakePng(w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, palette, Bytes{0, 100}),
         paletted_alpha},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(LoadPNGImage, c.file);
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_EQ(d.rgba, c.want) << c.what;
    }
}

TEST(ImagePNG, OnlyDepthEightIsAccepted)
{
    struct Case {
        int color_type, depth;
        Bytes rows;
    };
    // The row data is packed as each depth needs it: 16-bit RGB takes 6 bytes per pixel, depth 4
    // puts two pixels in a byte and depth 1 fits a row into one. The files are well formed, so the
    // depth is the reason for the refusal.
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGB, 16, Bytes(2 * 2 * 6, 0x80)},
        {PNG_COLOR_TYPE_GRAY, 16, Bytes(2 * 2 * 2, 0x80)},
        {PNG_COLOR_TYPE_GRAY, 4, Bytes{0x12, 0x34}},
        {PNG_COLOR_TYPE_GRAY, 1, Bytes{0x80, 0x40}},
        {PNG_COLOR_TYPE_PALETTE, 4, Bytes{0x01, 0x10}},
    };
    // Two entries of three bytes, enough for the indices 0 and 1 used by the 4-bit palette rows.
    Bytes palette(2 * 3, 9);
    for (const Case& c : cases) {
        Bytes file = kit::MakePng(2, 2, c.color_type, c.depth, c.rows,
                                  c.color_type == PNG_COLOR_TYPE_PALETTE ? palette : Bytes());
        std::string said = CaptureConsole([&] { EXPECT_FALSE(Decode(LoadPNGImage, file).ok); });
        EXPECT_EQ(said, "Bad png color depth: test/image\n") << c.color_type << "/" << c.depth;
    }
}

TEST(ImagePNG, BrokenFilesGiveNothingAndDecodingGoesOn)
{
    Bytes good = kit::MakePng(16, 16, PNG_COLOR_TYPE_RGBA, 8, Pattern(16, 16));
    Bytes corrupt = good;
    // Flips bits in 16 bytes from the middle on. The length and the header stay as they were, so
    // the damage is met only once decoding has begun.
    for (size_t i = good.size() / 2; i < good.size() / 2 + 16; i++)
        corrupt[i] ^= 0x5A;
    Bytes bad_header = good;
    bad_header[20] ^= 0xFF;  // inside IHDR: its CRC no longer matches

    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"cut after the signature", Bytes(good.begin(), good.begin() + 8)},
        {"cut inside the signature", Bytes(good.begin(), good.begin() + 3)},
        {"empty", Bytes()},
        {"corrupt data", corrupt},
        {"corrupt header", bad_header},
        {"not a PNG", Bytes(64, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode(LoadPNGImage, c.file).ok) << c.what;

    // Follows seven failed decodes in the same process, so state left behind by an aborted one
    // would show in this result.
    Decoded d = DecodeInsidePack(LoadPNGImage, good);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, Pattern(16, 16));
}

// ---------------------------------------------------------------------------------------
// JPEG

namespace {

Bytes RgbGradient(int width, int height)
{
    // Red runs from 0 to 255 across and green from 0 to 255 down; with width 16, x = 1 gives 17.
    // Both sides must be at least 2, since the code divides by width - 1 and height - 1. Smooth
    // changes keep the loss from JPEG compression small.
    Bytes out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out.insert(out.end(), {static_cast<uint8_t>(x * 255 / (width - 1)),
                                   static_cast<uint8_t>(y * 255 / (height - 1)), 128});
    return out;
}

// JPEG is lossy, so colours may differ by the tolerance, while alpha must be exactly 255. A
// failing ASSERT leaves just this function: the calling test is marked as failed but carries on.
void ExpectNear(const Bytes& rgba, const Bytes& rgb, int tolerance)
{
    ASSERT_EQ(rgba.size() / 4, rgb.size() / 3);
    for (size_t i = 0; i < rgb.size() / 3; i++) {
        for (int k = 0; k < 3; k++)
            ASSERT_NEAR(rgba[4 * i + k], rgb[3 * i + k], tolerance) << "pixel " << i;
        ASSERT_EQ(rgba[4 * i + 3], 255);
    }
}

}  // namespace

TEST(ImageJPEG, DecodesColourAndGrey)
{
    Bytes rgb = RgbGradient(16, 8);
    Decoded d = Decode(LoadJPEGImage, kit::MakeJpeg(16, 8, 3, rgb));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    ExpectNear(d.rgba, rgb, 8);

    Bytes grey(16 * 8);
    for (size_t i = 0; i < grey.size(); i++)
        grey[i] = static_cast<uint8_t>(i * 2);
    d = Decode(LoadJPEGImage, kit::MakeJpeg(16, 8, 1, grey));
    ASSERT_TRUE(d.ok);
    // The three channels must be exactly equal, because they are copies of one grey value; only
    // the distance from the source values, which run from 0 to 254, gets a tolerance.
    for (size_t i = 0; i < grey.size(); i++) {
        EXPECT_EQ(d.rgba[4 * i], d.rgba[4 * i + 1]);
        EXPECT_EQ(d.rgba[4 * i], d.rgba[4 * i + 2]);
        EXPECT_NEAR(d.rgba[4 * i], grey[i], 6);
    }
}

TEST(ImageJPEG, BrokenFilesGiveNothingAndDecodingGoesOn)
{
    Bytes rgb = RgbGradient(32, 32);
    Bytes good = kit::MakeJpeg(32, 32, 3, rgb);

    // The first two bytes, the start marker, are kept, so the file is still taken for a JPEG and
    // the error arises further inside the decoder.
    Bytes garbage = good;
    for (size_t i = 2; i < garbage.size(); i++)
        garbage[i] = static_cast<uint8_t>(i * 7);
    Bytes bad_precision = good;
    // The precision byte follows the two marker bytes and two length bytes, hence offset 4 from
    // the marker. The loop stops at the first frame header found.
    for (size_t i = 0; i + 4 < bad_precision.size(); i++) {
        if (bad_precision[i] == 0xFF && bad_precision[i + 1] == 0xC0) {
            bad_precision[i + 4] = 12;  // sample precision
            break;
        }
    }
    Bytes cmyk(8 * 8 * 4, 0x40);

    struct Case {
        const char* what;
        Bytes file;
    };
    // Losing no more than the two bytes of the end marker is enough for a refusal, although the
    // compressed pixels are complete.
    const Case cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"cut before its end marker", Bytes(good.begin(), good.end() - 2)},
        {"cut in the header", Bytes(good.begin(), good.begin() + 40)},
        {"garbage after the start marker", garbage},
        {"unsupported precision", bad_precision},
        {"CMYK", kit::MakeJpeg(8, 8, 4, cmyk)},
        {"empty", Bytes()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode(LoadJPEGImage, c.file).ok) << c.what;

    Decoded d = DecodeInsidePack(LoadJPEGImage, good);
    ASSERT_TRUE(d.ok);
    ExpectNear(d.rgba, rgb, 8);
}

// ---------------------------------------------------------------------------------------
// The search

namespace {

// A game tree under a temporary base directory, mounted as start-up mounts it; files go
// into vy1/.
class ImageSearch : public ::testing::Test {
protected:
    // Sets up a new heap for each test. The command and cvar lists may still point into the
    // previous heap and are dropped before Memory_Init, and the search list is emptied so that
    // Mount does not add to an earlier test's directories.
    void SetUp() override
    {
        const char* argv[] = {""};
        COM_InitArgs(1, argv);
        heap_.assign(8 << 20, 0);
        command_list = nullptr;  // records of an earlier test's heap
        cvar_list = nullptr;
        Memory_Init(heap_.data(), static_cast<int>(heap_.size()));
        host_start_params.base_dir = base_.path().c_str();
        host_start_params.cache_dir = nullptr;
        com_search_list = nullptr;
    }

    // Not part of SetUp, so that a test can write its files, a pack above all, before the mount.
    // Loose files may also be put or removed afterwards, and the next search sees the change.
    void Mount() { COM_MountFileSystem(); }

    // An image whose width tells which file was found.
    static Bytes Marked(int width, const std::string& format)
    {
        // Width is used as the mark because it survives in all four formats, while JPEG would
        // alter pixel values. A format other than tga, pcx or png falls through to JPEG, which is
        // how "jpg" is handled.
        Bytes rgba(static_cast<size_t>(width) * 4, 200);
        if (format == "tga")
            return kit::MakeTga(width, 1, rgba);
        if (format == "pcx")
            return kit::MakePcx(width, 1, Bytes(static_cast<size_t>(width), 1), GreyPalette());
        if (format == "png")
            return kit::MakePng(width, 1, PNG_COLOR_TYPE_RGBA, 8, rgba);
        return kit::MakeJpeg(width, 1, 3, Bytes(static_cast<size_t>(width) * 3, 200));
    }

    void Put(const std::string& game_path, const Bytes& data) { kit::WriteFile(base_ / ("vy1/" + game_path), data); }
    void Remove(const std::string& game_path) { std::remove((base_ / ("vy1/" + game_path)).c_str()); }

    // The width of the image found for the name, 0 when none.
    static int Found(const char* name)
    {
        // The 0 turns off the report for a missing image. The width is a global, so it can still
        // be read after the pixels are freed. Marked images are at least 1 wide, which leaves 0
        // free to mean nothing found.
        uint8_t* pixels = loadimage(name, 0);
        if (!pixels)
            return 0;
        free(pixels);
        return loaded_image_width;
    }

    TempDir base_;
    std::vector<uint8_t> heap_;
};

}  // namespace

TEST_F(ImageSearch, PlacesAreTriedInOrder)
{
    // Every place the search for progs/player tries, in the order it first tries it (with no
    // map running, the map folder is the theme folder itself: "textures//...").
    const char* places[] = {
        "textures/progs/player",          // the tail in the theme folder's progs/
        "textures/player",                // the tail in the theme folder
        "player",                         // the tail alone
        "textures/progs/progs/player",    // via "textures//progs/progs/player"
        "progs/player",                   // the name alone
        "textures/models/progs/progs/player",
        "textures/models/progs/player",
    };
    int count = static_cast<int>(std::size(places));
    for (int i = 0; i < count; i++)
        Put(std::string(places[i]) + ".tga", Marked(i + 1, "tga"));
    Mount();

    // All seven files exist at first and file i is i + 1 wide. Each pass expects the first place
    // still filled and then removes it, so the next pass has to fall through to the following one.
    // When the list is used up the result must be 0.
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(Found("progs/player.mdl"), i + 1) << places[i];
        Remove(std::string(places[i]) + ".tga");
    }
    EXPECT_EQ(Found("progs/player.mdl"), 0);
}

TEST_F(ImageSearch, TracesShowEveryTry)
{
    Mount();
    // With no map running the map folder is "textures/".
    const char* tries[] = {
        "textures/progs/player", "textures/player", "player",
        "textures//progs/progs/player", "textures//progs/player", "progs/player",
        "textures/progs/progs/player", "textures/progs/player", "progs/player",
        "textures/models//progs/progs/player", "textures/models//progs/player", "progs/player",
    };
    // Four groups of three tries, one group per folder: the name under the folder's progs/, in the
    // folder itself, and alone. The first group uses the tail "player" and the others the full
    // name, so "progs/player" is tried alone three times.
    std::string want;
    for (const char* t : tries)
        want += std::string("LoadIMAGE?: '") + t + "'\n";
    // Level 3 prints a line per place, level 2 one per folder and level 1 one per call, always for
    // the same missing texture.
    debug_textures_open.value = 3;
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(loadimage("progs/player.mdl", 0), nullptr); }), want);

    debug_textures_open.value = 2;
    EXPECT_EQ(CaptureConsole([] { loadimage("progs/player.mdl", 0); }),
              "SearchIMAGE: 'textures/player'\n"
              "SearchIMAGE: 'textures//progs/player'\n"
              "SearchIMAGE: 'textures/progs/player'\n"
              "SearchIMAGE: 'textures/models//progs/player'\n");
    debug_textures_open.value = 1;
    EXPECT_EQ(CaptureConsole([] { loadimage("progs/player.mdl", 0); }), "loadimage: 'progs/player.mdl'\n");
    debug_textures_open.value = 0;

    // Failures: the report flag or level 1 at the end, level 2 per folder, level 3 per place.
    EXPECT_EQ(CaptureConsole([] { loadimage("progs/player.mdl", 1); }),
              "'progs/player' external texture not found\n");
    EXPECT_EQ(CaptureConsole([] { loadimage("progs/player.mdl", 0); }), "");
    debug_textures_fail.value = 1;
    EXPECT_EQ(CaptureConsole([] { loadimage("*lava", 0); }), "'#lava' external texture not found\n");
    // "progs/player" gave four folder lines above; "lava" has no folder part, so there is no
    // separate tail to look for and three lines remain.
    debug_textures_fail.value = 2;
    EXPECT_EQ(CaptureConsole([] { loadimage("lava", 0); }),
              "SearchIMAGE: 'textures//lava' not found has corvalen_ , classic_ , etc..\n"
              "SearchIMAGE: 'textures/lava' not found has corvalen_ , classic_ , etc..\n"
              "SearchIMAGE: 'textures/models//lava' not found has corvalen_ , classic_ , etc..\n");
    debug_textures_fail.value = 3;
    std::string said = CaptureConsole([] { loadimage("lava", 0); });
    // Finding the text at position 0 means the output begins with it; the lines for the later
    // places are not compared.
    EXPECT_EQ(said.find("LoadIMAGE: 'textures//progs/lava' failed open\n"), 0u) << said;
    debug_textures_fail.value = 0;
}

TEST_F(ImageSearch, CvarsAreReadAsTheyStandNow)
{
    cvar_list = nullptr;
    // Cvar_Set and Cvar_Find work by name, so the variables have to be registered before the test
    // can change them that way.
    Cvar_RegisterVariable(&debug_textures_open);
    Cvar_RegisterVariable(&debug_textures_fail);
    Image_RegisterRendererCvars();
    Image_RegisterServerCvars();
    Put("hd/stone.tga", Marked(3, "tga"));
    Mount();
    EXPECT_EQ(Found("stone"), 0);
    // The new folder counts from the next call on, without mounting again: the same name gave 0
    // before and now finds the image of width 3.
    Cvar_Set("gl_themefolder", "hd");
    EXPECT_EQ(Found("stone"), 3);
    Cvar_Set("debug_textures_open", "1");
    EXPECT_EQ(CaptureConsole([] { free(loadimage("stone", 0)); }), "loadimage: 'stone'\n");
    Cvar_Set("debug_textures_open", "0");
    Cvar_Set("gl_themefolder", "textures");
    EXPECT_NE(Cvar_Find("r_texfix"), nullptr);
    EXPECT_STREQ(Cvar_GetString("debug_textures_fail"), "0");

    // The registered texts live on this test's heap: back to the static records.
    gl_themefolder = CVAR("gl_themefolder", "textures", 0, 0);
    debug_textures_open = CVAR("debug_textures_open", "0", 0, 0);
    debug_textures_fail = CVAR("debug_textures_fail", "0", 0, 0);
    r_texfix = CVAR("r_texfix", "0", 0, 0);
    // The records just overwritten were linked into this list, so the list is dropped with them.
    cvar_list = nullptr;
}

TEST_F(ImageSearch, FormatsAreTriedInOrderAndTheFirstFileDecides)
{
    const char* formats[] = {"tga", "jpg", "pcx", "png"};
    // The four files share one name and differ in format, each with its own width. Removing the
    // winner after each pass uncovers the format that is tried next.
    for (int i = 0; i < 4; i++)
        Put(std::string("textures/wall.") + formats[i], Marked(i + 1, formats[i]));
    Mount();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Found("wall"), i + 1) << formats[i];
        Remove(std::string("textures/wall.") + formats[i]);
    }

    // An x.tga that cannot be decoded blocks the x.png beside it; the search goes on to
    // the next place (the name alone) and finds the PCX there.
    kit::TgaOptions colour_mapped;
    colour_mapped.type = 1;
    Put("textures/x.tga", kit::MakeTga(2, 2, Bytes(16, 1), colour_mapped));
    Put("textures/x.png", Marked(5, "png"));
    Put("x.pcx", Marked(7, "pcx"));
    EXPECT_EQ(Found("x"), 7);
    // With the PCX gone the result is 0 although textures/x.png is intact. Once the TGA is removed
    // too, that same PNG loads, so it was the mere presence of the TGA that hid it.
    Remove("x.pcx");
    EXPECT_EQ(Found("x"), 0);
    Remove("textures/x.tga");
    EXPECT_EQ(Found("x"), 5);
}

TEST_F(ImageSearch, NamesAreCleaned)
{
    Put("textures/#water1.tga", Marked(3, "tga"));
    Put("textures/progs/eyes.png", Marked(4, "png"));
    Mount();
    // The star is replaced by '#' before the search, which is why the file is stored as #water1.
    // The model extension is dropped, so the next two names lead to the same file.
    EXPECT_EQ(Found("*water1"), 3);
    EXPECT_EQ(Found("progs/eyes.mdl"), 4);
    EXPECT_EQ(Found("progs/eyes"), 4);
    // Too long to search: nothing is tried.
    EXPECT_EQ(Found(std::string(200, 'n').c_str()), 0);
}

TEST_F(ImageSearch, PackFilesLoadLikeLooseFiles)
{
    Bytes pcx = Marked(6, "pcx");
    Bytes png = Marked(9, "png");
    // The filler entries have different sizes and stand between the images, so the images lie at
    // offsets inside the pack and have foreign bytes next to them.
    kit::WriteFile(base_ / "vy1/pak0.pak",
                   kit::BuildPak({{"filler/a.bin", Bytes(3000, 0x11)},
                                  {"textures/stone.pcx", pcx},
                                  {"filler/b.bin", Bytes(1000, 0x22)},
                                  {"textures/moss.png", png},
                                  {"filler/c.bin", Bytes(500, 0x33)},
                                  {"textures/models/progs/orb.tga", Marked(2, "tga")}}));
    Mount();
    uint8_t* pixels = loadimage("stone", 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(loaded_image_width, 6);
    // The PCX consists of palette index 1, which GreyPalette maps to 1, 254, 0. Checking a pixel
    // shows that the palette came from the end of the entry and not from the filler behind it.
    EXPECT_EQ(Bytes(pixels, pixels + 4), (Bytes{1, 254, 0, 255}));
    free(pixels);
    EXPECT_EQ(Found("moss"), 9);

    // The models folder is searched with "//" in the name, which no pack entry carries.
    EXPECT_EQ(Found("progs/orb"), 0);
    // The same file outside the pack is found, because the file system treats a doubled slash as a
    // single one, whereas pack entries are matched by their text.
    Put("textures/models/progs/orb.tga", Marked(2, "tga"));
    EXPECT_EQ(Found("progs/orb"), 2);
}

TEST_F(ImageSearch, DedicatedServerReadsNoImages)
{
    Put("textures/wall.tga", Marked(3, "tga"));
    Mount();
    sys_dedicated_mode = 1;
    developer.value = 1;
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(loadimage("wall", 1), nullptr); }),
              "Dedicated mode avoid to load wall image\n");
    developer.value = 0;
    // This fixture has no GL context, so the call has to return 0 without getting as far as an
    // upload.
    EXPECT_EQ(GL_LoadTextureFile("wall", 1, 1), 0);
    sys_dedicated_mode = 0;
    // The same name loads once the mode is off, which shows that the null results came from the
    // mode and not from a missing file.
    EXPECT_EQ(Found("wall"), 3);
}

namespace {

// Adds a GL context to the game tree and empties the texture table, so that a test can address its
// textures by slot, starting at 0. Numbering begins at 1 because 0 is what a failed load returns.
class ImageTexture : public ImageSearch {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so machines that cannot provide
        // a context report a skip and not a failure.
        if (!gl_.ready())
            GTEST_SKIP() << gl_.reason();
        ImageSearch::SetUp();
        gl_texture_count = 0;
        gl_next_texture_number = 1;
        gl_texture_rename_count = 0;
        gl_max_size.value = 2048;
    }
    GLTestContext gl_;
};

}  // namespace

TEST_F(ImageTexture, LoadTextureFileMakesATextureNamedByThePath)
{
    Bytes opaque = Pattern(4, 4, true);
    Bytes clear = Pattern(4, 4, false);
    Put("textures/gfx/opaque.tga", kit::MakeTga(4, 4, opaque));
    Put("textures/gfx/clear.tga", kit::MakeTga(4, 4, clear));
    Mount();

    // The search drops the extension and finds textures/gfx/opaque.tga, but the record keeps the
    // name exactly as requested, with .lmp. Loading the same path with the same pixels again must
    // return the same number.
    int a = GL_LoadTextureFile("gfx/opaque.lmp", 0, 1);
    ASSERT_NE(a, 0);
    EXPECT_STREQ(gl_texture_table[0].identifier, "gfx/opaque.lmp");
    EXPECT_EQ(gl_texture_table[0].bytesperpixel, 4);
    EXPECT_EQ(GL_LoadTextureFile("gfx/opaque.lmp", 0, 1), a);

    GLint alpha = -1;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(a));
    // Asks the driver how many alpha bits the texture has. The loader delivers four channels in
    // both cases, so 0 for the opaque image means that its pixels were examined and a format
    // without alpha was chosen.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    EXPECT_EQ(alpha, 0);
    int b = GL_LoadTextureFile("gfx/clear", 0, 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(b));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    EXPECT_GT(alpha, 0);

    // Other pixels under the same path: a renamed record, while the caller's text (here a
    // constant) is left alone.
    Put("textures/gfx/opaque.tga", kit::MakeTga(4, 4, clear));
    // Slots 0 and 1 hold the opaque and the clear image, so the changed file goes into slot 2 and
    // the old texture keeps its number. The missing file below adds no record, which leaves the
    // count at 3.
    int c = GL_LoadTextureFile("gfx/opaque.lmp", 0, 1);
    EXPECT_NE(c, a);
    EXPECT_STREQ(gl_texture_table[2].identifier, "gfx/opaque.lmp_0");

    EXPECT_EQ(GL_LoadTextureFile("gfx/missing", 0, 1), 0);
    EXPECT_EQ(gl_texture_count, 3);
}
