// Map textures and light without a display: texture records, flags and colours by name,
// fullbright masks, the checkerboard, textures of version 30 from their own palette and from
// WAD3 files, animation cycles, light of both versions with coloured .lit files, and
// malformed texture lumps. The texture cache makes records without uploading, so the pixels
// handed to it are checked through the CRC it keeps.
#include "test_maptex_setup.h"

#include <climits>
#include <functional>
#include <set>

#include "kit/sample_map.h"
#include "kit/wad.h"
#include "support/console_capture.h"

namespace {

using kit::Bytes;
using kit::TextureStore;

// ---------------------------------------------------------------------------------------
// Names, flags and colours

TEST_F(MapTexTest, FlagsAndFluidColoursByName)
{
    struct Case {
        const char* name;
        int width, height;
        int water, lava, tele, sky_light, sky_rain, sky_snow, no_draw;
        int colour[3];
        bool uploaded;
    };
    const Case cases[] = {
        {"*waterfx948", 64, 64, 1, 0, 0, 0, 0, 0, 0, {225, 100, 200}, true},
        {"*waterfx", 64, 64, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},
        {"*waterfx94", 64, 64, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},     // no eleventh character
        {"*waterfx9a8", 64, 64, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},    // not three digits
        {"*waterfx-48", 64, 64, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},
        {"*lava_fx123", 64, 64, 0, 1, 0, 0, 0, 0, 0, {25, 50, 75}, true},
        {"*tele_fx000", 64, 64, 0, 0, 1, 0, 0, 0, 0, {0, 0, 0}, true},
        {"*no_draw999", 64, 64, 0, 0, 0, 0, 0, 0, 1, {225, 225, 225}, true},
        {"*water948", 64, 64, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},      // not an effect name
        {"*lava", 64, 64, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},
        {"skyrain1", 256, 128, 0, 0, 0, 0, 1, 0, 0, {0, 0, 0}, false},
        {"skylight", 256, 128, 0, 0, 0, 1, 0, 0, 0, {0, 0, 0}, false},
        {"skysnow2", 256, 128, 0, 0, 0, 0, 0, 1, 0, {0, 0, 0}, false},
        {"skyplain", 256, 128, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, false},
        {"sky2", 128, 128, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},         // uploaded like any texture
        {"skyrain3", 256, 64, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, true},
    };
    kit::MapBuilder map = Room(29);
    for (const Case& c : cases)
        map.Texture(c.name, c.width, c.height, Flat(c.width, c.height, 7));
    Model* m = LoadMap(map.Build());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrushTexture* t = Tex(m, c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);
        EXPECT_EQ(t->water_fx, c.water);
        EXPECT_EQ(t->lava_fx, c.lava);
        EXPECT_EQ(t->tele_fx, c.tele);
        EXPECT_EQ(t->sky_light, c.sky_light);
        EXPECT_EQ(t->sky_rain, c.sky_rain);
        EXPECT_EQ(t->sky_snow, c.sky_snow);
        EXPECT_EQ(t->no_draw, c.no_draw);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(t->fluid_colour[k], c.colour[k]);
        EXPECT_EQ(t->texture_number != 0, c.uploaded);
        EXPECT_EQ(t->fullbright_texture, -1);
        EXPECT_EQ(t->alpha, 0);
        EXPECT_EQ(t->anim_next, nullptr);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(t->mip_offsets[k], 0);
        if (c.uploaded) {
            const GLTexture* g = Cached(t->texture_number);
            ASSERT_NE(g, nullptr);
            EXPECT_STREQ(g->identifier, c.name);
            EXPECT_EQ(g->bytesperpixel, 1);
            EXPECT_EQ(g->mipmap, 1);
            EXPECT_EQ(g->crc, Crc(Flat(c.width, c.height, 7)));
        }
    }
}

TEST_F(MapTexTest, NamesAreLoweredAndCutAndSizesAlignedTo16)
{
    kit::MapBuilder map = Room(29);
    map.Texture("WALL1_A", 64, 64);
    kit::Bytes file = map.Build();
    // Give the second texture a name of all sixteen characters (no terminator).
    kit::Bytes lump = kit::LumpData(file, kit::kLumpTextures);
    ASSERT_EQ(I32(lump, 0), 2);
    const size_t second = static_cast<size_t>(I32(lump, 8));
    memcpy(&lump[second], "ABCDEFGHIJKLMNOP", 16);
    kit::ReplaceLump(file, kit::kLumpTextures, lump);

    Model* m = LoadMap(file);
    ASSERT_EQ(m->numtextures, 2);
    EXPECT_STREQ(m->textures[0]->name, "wall1_a");
    EXPECT_STREQ(m->textures[1]->name, "abcdefghijklmno");
    EXPECT_STREQ(m->textures[0]->name + 7, "");  // padded with zeros
    EXPECT_EQ(m->textures[0]->name[15], 0);

    // Width 72 is refused with the file's name; 64 was accepted above.
    kit::PatchI32(lump, second + 16, 72);
    kit::ReplaceLump(file, kit::kLumpTextures, lump);
    EXPECT_EQ(HostErrorOf([&] { LoadMap(file, "wide"); }), "Texture ABCDEFGHIJKLMNOP is not 16 aligned");
    kit::PatchI32(lump, second + 16, 64);
    kit::PatchI32(lump, second + 20, 8);
    kit::ReplaceLump(file, kit::kLumpTextures, lump);
    EXPECT_EQ(HostErrorOf([&] { LoadMap(file, "low"); }), "Texture ABCDEFGHIJKLMNOP is not 16 aligned");
}

TEST_F(MapTexTest, RenamedIdentifiersStayInsideTheRecordName)
{
    // An earlier texture of the same identifier with other pixels: the cache renames this
    // one, and the record keeps the new name cut to 15 characters.
    char earlier[64] = "abcdefghijklmno";
    GL_LoadTexture(earlier, 16, 16, Flat(16, 16, 1).data(), 1, 0, 1);
    gl_texture_rename_count = 12;
    kit::MapBuilder map = Room(29);
    map.Texture("abcdefghijklmno", 16, 16, Flat(16, 16, 2));
    Model* m = LoadMap(map.Build());
    const BrushTexture* t = m->textures[0];
    EXPECT_STREQ(t->name, "abcdefghijklmno");  // "abcdefghijklmno_12" cut to 15
    EXPECT_STREQ(Cached(t->texture_number)->identifier, "abcdefghijklmno_12");

    char short_earlier[64] = "slab";
    GL_LoadTexture(short_earlier, 16, 16, Flat(16, 16, 3).data(), 1, 0, 1);
    kit::MapBuilder other = Room(29);
    other.Texture("slab", 16, 16, Flat(16, 16, 4));
    m = LoadMap(other.Build(), "other");
    EXPECT_STREQ(m->textures[0]->name, "slab_13");
}

TEST_F(MapTexTest, DebugLineReportsThePathItWouldSearch)
{
    debug_textures_open.value = 1;
    kit::MapBuilder v29 = Room(29);
    EXPECT_EQ(CaptureConsole([&] { LoadMap(v29.Build(), "a"); }), "Loading textures/wall for K1\n");
    kit::MapBuilder v30 = Room(30);
    EXPECT_EQ(CaptureConsole([&] { LoadMap(v30.Build(), "b"); }), "textures/wall\n");
}

// ---------------------------------------------------------------------------------------
// Fullbright masks and the shot1sid row

TEST_F(MapTexTest, FullbrightMasksHoldIndicesFrom224)
{
    Bytes lamp = Flat(16, 16, 100);
    lamp[5] = 224;
    lamp[200] = 254;
    lamp[201] = 223;
    kit::MapBuilder map = Room(29);
    for (const char* name : {"lamp", "nofbr_lamp", "nofbx", "snowlamp"})
        map.Texture(name, 16, 16, lamp);
    map.Texture("dim", 16, 16, Flat(16, 16, 223));
    Model* m = LoadMap(map.Build());

    const BrushTexture* t = Tex(m, "lamp");
    ASSERT_NE(t->fullbright_texture, -1);
    const GLTexture* mask = Cached(t->fullbright_texture);
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(mask->identifier, "fbrm_lamp");
    EXPECT_EQ(mask->bytesperpixel, 1);
    Bytes want(256, 255);
    want[5] = 224;
    want[200] = 254;
    EXPECT_EQ(mask->crc, Crc(want));
    EXPECT_EQ(Cached(t->texture_number)->crc, Crc(lamp));

    EXPECT_EQ(Tex(m, "nofbr_lamp")->fullbright_texture, -1);
    EXPECT_EQ(Tex(m, "nofbx")->fullbright_texture, -1);  // the first four characters decide
    EXPECT_EQ(Tex(m, "snowlamp")->fullbright_texture, -1);
    EXPECT_EQ(Tex(m, "dim")->fullbright_texture, -1);
    // Masks made: lamp's and snowlamp's (whose number is then dropped).
    int masks = 0;
    for (int i = 0; i < gl_texture_count; i++)
        masks += strncmp(gl_texture_table[i].identifier, "fbrm_", 5) == 0;
    EXPECT_EQ(masks, 2);
}

// 1024 bytes whose CRC is the one the shot1sid repair looks for, with a distinct first row.
Bytes Shot1sidPixels()
{
    Bytes pixels(1024);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i < 32 ? 250 : 16 + i % 64);
    uint16_t start;
    CRC_Start(&start);
    for (size_t i = 0; i < 1022; i++)
        CRC_AddByte(&start, pixels[i]);
    for (int v = 0; v < 65536; v++) {
        uint16_t crc = start;
        CRC_AddByte(&crc, static_cast<uint8_t>(v >> 8));
        CRC_AddByte(&crc, static_cast<uint8_t>(v));
        if (crc == 0xFF71) {
            pixels[1022] = static_cast<uint8_t>(v >> 8);
            pixels[1023] = static_cast<uint8_t>(v);
            return pixels;
        }
    }
    return {};
}

TEST_F(MapTexTest, Shot1sidGetsItsLastRowOnTop)
{
    Bytes broken = Shot1sidPixels();
    ASSERT_EQ(CRC_OfBlock(broken.data(), 1024), 0xFF71);
    Bytes fixed = broken;
    std::copy(fixed.begin() + 992, fixed.end(), fixed.begin());
    Bytes other = broken;
    other[500] ^= 1;

    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        kit::MapBuilder map = Room(version);
        map.Texture("shot1sid", 32, 32, broken);
        map.Texture("shot2sid", 32, 32, broken);
        Model* m = LoadMap(map.Build(), "shot" + std::to_string(version));
        const GLTexture* g = Cached(m->textures[0]->texture_number);
        if (version == 29) {
            EXPECT_EQ(g->crc, Crc(fixed));
            EXPECT_EQ(Cached(m->textures[1]->texture_number)->crc, Crc(broken));
        } else {
            EXPECT_EQ(g->bytesperpixel, 4);  // version 30 has no repair: converted as it is
        }
    }
    kit::MapBuilder map = Room(29);
    map.Texture("shot1sid", 32, 32, other);
    Model* m = LoadMap(map.Build(), "othershot");
    EXPECT_EQ(Cached(m->textures[0]->texture_number)->crc, Crc(other));
}

// ---------------------------------------------------------------------------------------
// The checkerboard, and version 30

TEST_F(MapTexTest, TexturesWithoutPixelsGetTheCheckerboard)
{
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        gl_texture_count = 0;
        kit::MapBuilder map = Room(version);
        map.Texture("blank", 64, 32, {}, TextureStore::HeaderOnly);
        map.Texture("{fence", 64, 64, {}, TextureStore::HeaderOnly);
        map.Texture("skyrain1", 256, 128, {}, TextureStore::HeaderOnly);
        map.Texture("gone", 64, 64, {}, TextureStore::Missing);
        map.Box({-32, -32, 0}, {32, 32, 32}, kit::Contents::Solid, "gone");
        Model* m = LoadMap(map.Build(), "blank" + std::to_string(version));

        const BrushTexture* blank = Tex(m, "blank");
        EXPECT_EQ(blank->width, 16);
        EXPECT_EQ(blank->height, 16);
        const GLTexture* g = Cached(blank->texture_number);
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->identifier, "notexture");
        EXPECT_EQ(g->bytesperpixel, 1);
        EXPECT_EQ(g->crc, Crc(CheckerPixels()));
        EXPECT_STREQ(blank->name, "blank");
        EXPECT_EQ(blank->alpha, 0);

        // Every one shares that texture; a "{" name keeps its alpha flag in version 30, and a
        // sky texture without pixels has no layers and no sky kind.
        const BrushTexture* fence = Tex(m, "{fence");
        EXPECT_EQ(fence->texture_number, blank->texture_number);
        EXPECT_EQ(fence->alpha, version == 30 ? 1 : 0);
        const BrushTexture* sky = Tex(m, "skyrain1");
        EXPECT_EQ(sky->texture_number, blank->texture_number);
        EXPECT_EQ(sky->sky_rain, 0);
        EXPECT_EQ(gl_texture_count, 2);  // wall and notexture

        // A missing entry leaves its pointer null; its faces are drawn with the checkerboard.
        ASSERT_EQ(m->numtextures, 5);
        EXPECT_EQ(m->textures[3], nullptr);
        EXPECT_EQ(Tex(m, "gone"), nullptr);
        int checkered = 0;
        for (int i = 0; i < m->numtexinfo; i++)
            checkered += m->texinfo[i].texture == r_checker_texture;
        EXPECT_GT(checkered, 0);
    }

    // Before the renderer has made the checkerboard: no texture, its size all the same.
    r_checker_texture = nullptr;
    kit::MapBuilder map = Room(29);
    map.Texture("blank", 64, 32, {}, TextureStore::HeaderOnly);
    Model* m = LoadMap(map.Build(), "nochecker");
    EXPECT_EQ(Tex(m, "blank")->texture_number, 0);
    EXPECT_EQ(Tex(m, "blank")->width, 16);
}

// The RGBA pixels of palette indices, through the palette the kit writes into version-30
// textures; index 255 transparent where the name begins "{".
Bytes Rgba30(const Bytes& indices, bool holes)
{
    const Bytes palette = kit::BspPalette30();
    Bytes out;
    for (uint8_t i : indices) {
        if (holes && i == 255)
            out.insert(out.end(), {0, 0, 0, 0});
        else
            out.insert(out.end(), {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255});
    }
    return out;
}

TEST_F(MapTexTest, Version30TexturesUseTheirOwnPalette)
{
    Bytes crate(32 * 16);
    for (size_t i = 0; i < crate.size(); i++)
        crate[i] = static_cast<uint8_t>(i * 5);
    kit::MapBuilder map = Room(30);
    map.Texture("CRATE", 32, 16, crate);
    map.Texture("{grate", 32, 16, crate);
    map.Texture("*lava_fx948", 16, 16, Flat(16, 16, 230));
    map.Texture("skyrain1", 256, 128);
    Model* m = LoadMap(map.Build());

    const BrushTexture* t = Tex(m, "crate");
    EXPECT_EQ(t->width, 32);
    EXPECT_EQ(t->height, 16);
    EXPECT_EQ(t->alpha, 0);
    const GLTexture* g = Cached(t->texture_number);
    EXPECT_STREQ(g->identifier, "crate");
    EXPECT_EQ(g->bytesperpixel, 4);
    EXPECT_EQ(g->crc, Crc(Rgba30(crate, false)));

    const BrushTexture* grate = Tex(m, "{grate");
    EXPECT_EQ(grate->alpha, 1);
    EXPECT_EQ(Cached(grate->texture_number)->crc, Crc(Rgba30(crate, true)));

    // No effects, colours, fullbrights or sky layers in version 30.
    const BrushTexture* lava = Tex(m, "*lava_fx948");
    EXPECT_EQ(lava->lava_fx, 0);
    EXPECT_EQ(lava->fluid_colour[0], 0);
    EXPECT_EQ(lava->fullbright_texture, -1);
    const BrushTexture* sky = Tex(m, "skyrain1");
    EXPECT_NE(sky->texture_number, 0);
    EXPECT_EQ(sky->sky_rain, 0);
}

TEST_F(MapTexTest, Version30TexturesFromWad3Files)
{
    const Bytes palette = kit::BspPalette30();
    Bytes stone(32 * 32), fence(16 * 16, 255);
    for (size_t i = 0; i < stone.size(); i++)
        stone[i] = static_cast<uint8_t>(i % 251);
    fence[0] = 9;
    Put("textures/stone.wad", kit::BuildWad("WAD3", {{"STONE", kit::kWadMiptex3, kit::MiptexLump("STONE", 32, 32, stone, &palette)},
                                                     {"{bars", kit::kWadMiptex3, kit::MiptexLump("{bars", 16, 16, fence, &palette)}}));
    W_LoadTextureWadFile("textures/stone.wad", 1);

    kit::MapBuilder map = Room(30);
    map.Texture("Stone", 64, 64, {}, TextureStore::HeaderOnly);
    map.Texture("{BARS", 64, 64, {}, TextureStore::HeaderOnly);
    map.Texture("absent", 64, 64, {}, TextureStore::HeaderOnly);
    Model* m = LoadMap(map.Build());

    const BrushTexture* t = Tex(m, "stone");
    EXPECT_EQ(t->width, 32);  // the WAD's size
    EXPECT_EQ(t->height, 32);
    const GLTexture* g = Cached(t->texture_number);
    EXPECT_STREQ(g->identifier, "stone");
    EXPECT_EQ(g->crc, Crc(Rgba30(stone, false)));
    EXPECT_EQ(t->alpha, 0);

    const BrushTexture* bars = Tex(m, "{bars");
    EXPECT_EQ(bars->width, 16);
    EXPECT_EQ(bars->alpha, 1);
    EXPECT_EQ(Cached(bars->texture_number)->crc, Crc(Rgba30(fence, true)));

    EXPECT_STREQ(Cached(Tex(m, "absent")->texture_number)->identifier, "notexture");
}

// ---------------------------------------------------------------------------------------
// Animation cycles

struct Frame {
    const char* name;
    int total, min, max;
    const char* next;       // "" for null
    const char* alternate;  // "" for null
};

TEST_F(MapTexTest, AnimationCyclesLinkTheirFrames)
{
    struct Case {
        std::vector<const char*> textures;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {{"+0lava", "+1lava", "+2lava"},
         {{"+0lava", 6, 0, 2, "+1lava", ""}, {"+1lava", 6, 2, 4, "+2lava", ""}, {"+2lava", 6, 4, 6, "+0lava", ""}}},
        {{"+0lava", "+1lava", "+2lava", "+alava"},
         {{"+0lava", 6, 0, 2, "+1lava", "+alava"},
          {"+1lava", 6, 2, 4, "+2lava", "+alava"},
          {"+2lava", 6, 4, 6, "+0lava", "+alava"},
          {"+alava", 2, 0, 2, "+alava", "+0lava"}}},
        // A gap: the frame before it links to nothing.
        {{"+0lava", "+2lava"}, {{"+0lava", 6, 0, 2, "", ""}, {"+2lava", 6, 4, 6, "+0lava", ""}}},
        // Listed in any order, in either letter case.
        {{"+2SLIME", "+1slime", "+0Slime"},
         {{"+0slime", 6, 0, 2, "+1slime", ""}, {"+1slime", 6, 2, 4, "+2slime", ""}, {"+2slime", 6, 4, 6, "+0slime", ""}}},
        // Alternate frames alone, and a main cycle without its frame 0.
        {{"+afan", "+cfan"}, {{"+afan", 6, 0, 2, "", ""}, {"+cfan", 6, 4, 6, "+afan", ""}}},
        // The other cycle's link goes to its frame 0, here missing in both.
        {{"+1gear", "+bgear"}, {{"+1gear", 4, 2, 4, "", ""}, {"+bgear", 4, 2, 4, "", ""}}},
        // Different tails make different cycles; a single frame links to itself.
        {{"+0lava", "+1lavb", "plain"},
         {{"+0lava", 2, 0, 2, "+0lava", ""}, {"+1lavb", 4, 2, 4, "", ""}, {"plain", 0, 0, 0, "", ""}}},
        // A frame left without a link starts a cycle again with the textures after it.
        {{"+9pump", "+0pump"}, {{"+0pump", 2, 0, 2, "+0pump", ""}, {"+9pump", 20, 18, 20, "+0pump", ""}}},
        {{"+0pump", "+9pump"}, {{"+0pump", 20, 0, 2, "", ""}, {"+9pump", 20, 18, 20, "+0pump", ""}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        kit::MapBuilder map = Room(29);
        std::string names;
        for (const char* name : c.textures) {
            map.Texture(name, 16, 16);
            names += std::string(name) + " ";
        }
        SCOPED_TRACE(names);
        Model* m = LoadMap(map.Build(), "anim" + std::to_string(n++));
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(f.name);
            const BrushTexture* t = Tex(m, f.name);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->anim_total, f.total);
            EXPECT_EQ(t->anim_min, f.min);
            EXPECT_EQ(t->anim_max, f.max);
            EXPECT_EQ(t->anim_next, *f.next ? Tex(m, f.next) : nullptr);
            EXPECT_EQ(t->anim_alternate, *f.alternate ? Tex(m, f.alternate) : nullptr);
        }
    }
}

// Two maps whose animated textures have the same names but other pixels: the texture cache
// renames the second map's records, and yet each map's cycle walks its own three frames,
// whichever map is loaded first.
TEST_F(MapTexTest, CyclesOfTwoMapsWithTheSameNamesWalkTheirOwnFrames)
{
    const char* const frames[] = {"+0lava", "+1lava", "+2lava"};
    auto build = [&](uint8_t first_index) {
        kit::MapBuilder map = Room(29);
        for (int k = 0; k < 3; k++)
            map.Texture(frames[k], 16, 16, Flat(16, 16, static_cast<uint8_t>(first_index + k)));
        return map.Build();
    };
    const kit::Bytes maps[2] = {build(40), build(80)};
    for (const bool b_first : {false, true}) {
        SCOPED_TRACE(b_first ? "anim_b first" : "anim_a first");
        ResetTextureCache();
        for (int n = 0; n < 2; n++) {
            const int which = b_first ? 1 - n : n;
            SCOPED_TRACE(which);
            Model* m = LoadMap(maps[which], which ? "anim_b" : "anim_a");
            // The frames in the order the map lists them, after its walls' texture.
            std::vector<const BrushTexture*> own;
            for (int i = 0; i < m->numtextures; i++)
                if (m->textures[i] && m->textures[i]->name[0] == '+')
                    own.push_back(m->textures[i]);
            ASSERT_EQ(own.size(), 3u);
            // The second map's records carry the cache's new names.
            if (n == 1) {
                EXPECT_STRNE(own[1]->name, "+1lava");
            }
            for (int k = 0; k < 3; k++) {
                SCOPED_TRACE(k);
                EXPECT_EQ(own[k]->anim_total, 6);
                EXPECT_EQ(own[k]->anim_min, 2 * k);
                EXPECT_EQ(own[k]->anim_max, 2 * k + 2);
                EXPECT_EQ(own[k]->anim_next, own[(k + 1) % 3]);
                // Each frame shows its own map's pixels.
                const GLTexture* cached = Cached(own[k]->texture_number);
                ASSERT_NE(cached, nullptr);
                EXPECT_EQ(cached->crc, CRC_OfBlock(Flat(16, 16, static_cast<uint8_t>((which ? 80 : 40) + k)).data(), 256));
            }
        }
    }
}

TEST_F(MapTexTest, BrokenCyclesAreFatal)
{
    struct Case {
        std::vector<const char*> textures;
        const char* text;
    };
    const Case cases[] = {
        {{"+klava"}, "Bad animating texture +klava"},
        {{"+0lava", "+xlava"}, "Bad animating texture +0lava"},  // named after the first frame
        {{"+"}, "Bad animating texture +"},
        {{"+ lava"}, "Bad animating texture + lava"},
    };
    int n = 0;
    for (const Case& c : cases) {
        kit::MapBuilder map = Room(29);
        for (const char* name : c.textures)
            map.Texture(name, 16, 16);
        EXPECT_FATAL(LoadMap(map.Build(), "bad" + std::to_string(n++)), c.text);
    }
}

// ---------------------------------------------------------------------------------------
// Light

TEST_F(MapTexTest, Version29LightIsGreyAndVersion30LightIsCopied)
{
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        kit::MapBuilder map = Room(version);
        map.Light(77);
        kit::Bytes file = map.Build();
        Bytes lump = kit::LumpData(file, kit::kLumpLight);
        lump[0] = 5;
        kit::ReplaceLump(file, kit::kLumpLight, lump);
        std::string name = "light" + std::to_string(version);
        if (version == 30)  // not read for version 30
            Put("maps/" + name + ".lit", kit::LitFile(Bytes(lump.size() * 3, 9)));
        Model* m = LoadMap(file, name);
        if (version == 29) {
            ASSERT_EQ(m->lightdata_size, 3 * static_cast<int>(lump.size()));
            EXPECT_EQ(Bytes(m->lightdata, m->lightdata + 6), (Bytes{5, 5, 5, 77, 77, 77}));
        } else {
            ASSERT_EQ(m->lightdata_size, static_cast<int>(lump.size()));
            EXPECT_EQ(Bytes(m->lightdata, m->lightdata + m->lightdata_size), lump);
        }
        for (int i = 0; i < m->numsurfaces; i++)
            if (m->surfaces[i].light) {
                EXPECT_EQ((m->surfaces[i].light - m->lightdata) % 3, 0);
            }

        // No light at all.
        kit::ReplaceLump(file, kit::kLumpLight, {});
        for (int i = 0; i < kit::GetLump(file, kit::kLumpFaces).length / 20; i++)
            kit::PatchI32(file, Record(file, kit::kLumpFaces, i) + 16, -1);
        m = LoadMap(file, "dark" + std::to_string(version));
        EXPECT_EQ(m->lightdata, nullptr);
        EXPECT_EQ(m->lightdata_size, 0);
    }
}

TEST_F(MapTexTest, LitFilesColourVersion29Maps)
{
    kit::MapBuilder map = Room(29);
    const kit::Bytes file = map.Build();
    const int samples = kit::GetLump(file, kit::kLumpLight).length;
    ASSERT_GT(samples, 0);
    Bytes rgb;
    for (int i = 0; i < samples; i++)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i), 200, 10});

    struct Case {
        const char* what;
        Bytes lit;
        std::string text;  // what the console shows (developer on)
        bool coloured;
    };
    Bytes longer = rgb;
    longer.insert(longer.end(), {1, 2, 3, 4});
    const Case cases[] = {
        {"version 1", kit::LitFile(rgb), "maps/lit.lit loaded", true},
        {"version 1, longer", kit::LitFile(longer), "maps/lit.lit loaded", true},
        {"version 2", kit::LitFile(rgb, 2), "Unknown .lit file version (2)\n", false},
        {"no KLIT", kit::WithI32(kit::LitFile(rgb), 0, 0x54494C4B + 1), "Corrupt .lit file (old version?), ignoring\n", false},
        {"five bytes", {'K', 'L', 'I', 'T', 1}, "Corrupt .lit file (old version?), ignoring\n", false},
        {"just the tag", {'K', 'L', 'I', 'T'}, "Corrupt .lit file (old version?), ignoring\n", false},
        {"empty", {}, "Corrupt .lit file (old version?), ignoring\n", false},
        {"one sample short", kit::LitFile(Bytes(rgb.begin(), rgb.end() - 3)),
         "Mod_ReadLightLump29: maps/lit.lit holds " + std::to_string(samples - 1) + " samples, the map " +
             std::to_string(samples) + "; ignoring\n",
         false},
        {"header only", kit::LitFile({}),
         "Mod_ReadLightLump29: maps/lit.lit holds 0 samples, the map " + std::to_string(samples) + "; ignoring\n", false},
    };
    developer.value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("maps/lit.lit", c.lit);
        Model* m = nullptr;
        std::string text = CaptureConsole([&] { m = LoadMap(file, "lit"); });
        EXPECT_EQ(text.substr(text.size() < c.text.size() ? 0 : text.size() - c.text.size()), c.text) << text;
        ASSERT_EQ(m->lightdata_size, static_cast<int>(c.coloured ? c.lit.size() - 8 : 3 * samples));
        if (c.coloured) {
            EXPECT_EQ(Bytes(m->lightdata, m->lightdata + 3 * samples), rgb);
        } else {
            EXPECT_EQ(m->lightdata[0], m->lightdata[1]);
            EXPECT_EQ(m->lightdata[1], m->lightdata[2]);
        }
    }

    // Named as the map up to the first dot of its name.
    Put("maps/twin.lit", kit::MapLit(file, 1, 2, 3));
    Model* m = LoadMap(file, "twin.v2");
    EXPECT_EQ(Bytes(m->lightdata, m->lightdata + 3), (Bytes{1, 2, 3}));
}

// What a load found missing on disk is asked again by the next one, whether the first loaded
// or gave up part way (after its light was read).
TEST_F(MapTexTest, EachLoadLooksForItsLitFileAfresh)
{
    const kit::Bytes file = Room(29).Build();
    kit::Bytes broken = file;
    PutI16(broken, Record(broken, kit::kLumpFaces, 0), -1);  // no such plane
    EXPECT_EQ(HostErrorOf([&] { LoadMap(broken, "later"); }), "Mod_ReadFaceLump: face 0 of maps/later.bsp has a bad plane number");
    Put("maps/later.lit", kit::MapLit(file, 1, 2, 3));
    Model* m = LoadMap(file, "later");
    EXPECT_EQ(Bytes(m->lightdata, m->lightdata + 3), (Bytes{1, 2, 3}));

    Put("maps/later.lit", kit::MapLit(file, 4, 5, 6));
    m = LoadMap(file, "later");
    EXPECT_EQ(Bytes(m->lightdata, m->lightdata + 3), (Bytes{4, 5, 6}));
    Model* dark = LoadMap(file, "unlit");
    EXPECT_EQ(dark->lightdata[0], dark->lightdata[1]);
    Put("maps/unlit.lit", kit::MapLit(file, 7, 8, 9));
    Model* lit = LoadMap(file, "unlit");
    EXPECT_EQ(Bytes(lit->lightdata, lit->lightdata + 3), (Bytes{7, 8, 9}));
}

// ---------------------------------------------------------------------------------------
// Malformed texture lumps

enum Outcome { kLoads, kGameError };

struct LumpDamage {
    std::string what;
    std::function<void(Bytes&)> apply;
    Outcome v29, v30;
    std::string text;  // the game error, "%v" standing for the version
    bool checker30 = false;  // version 30 cannot convert it and takes the checkerboard
};

TEST_F(MapTexTest, MalformedTextureLumpsAreRefusedOrSkipped)
{
    // The good lump: one texture "wall" of 64 x 64 at offset 8, its level 0 at 40 behind it.
    auto i32 = [](size_t at, int64_t v) {
        return [at, v](Bytes& b) { kit::PatchI32(b, at, static_cast<int32_t>(static_cast<uint32_t>(v))); };
    };
    const std::string count = "Mod_ReadTextureLump%v: maps/bad.bsp has a bad texture count";
    const std::string outside = "Mod_ReadTextureLump%v: texture 0 of maps/bad.bsp lies outside its lump";
    const std::string pixels = "Mod_ReadTextureLump%v: the pixels of texture wall lie outside the lump of maps/bad.bsp";
    std::vector<LumpDamage> damages = {
        {"two bytes", [](Bytes& b) { b.resize(2); }, kGameError, kGameError, count},
        {"count -1", i32(0, -1), kGameError, kGameError, count},
        {"count huge", i32(0, 0x10000000), kGameError, kGameError, count},
        {"count INT_MIN", i32(0, INT_MIN), kGameError, kGameError, count},
        {"count past the offsets", [](Bytes& b) { kit::PatchI32(b, 0, static_cast<int32_t>((b.size() - 4) / 4 + 1)); },
         kGameError, kGameError, count},
        {"offset -5", i32(4, -5), kGameError, kGameError, outside},
        {"offset INT_MIN", i32(4, INT_MIN), kGameError, kGameError, outside},
        {"offset INT_MAX", i32(4, INT_MAX), kGameError, kGameError, outside},
        {"header cut by the lump end", [](Bytes& b) { kit::PatchI32(b, 4, static_cast<int32_t>(b.size() - 39)); },
         kGameError, kGameError, outside},
        {"offset -1: missing", i32(4, -1), kLoads, kLoads, ""},
        {"width 72", i32(8 + 16, 72), kGameError, kGameError, "Texture wall is not 16 aligned"},
        {"height 4", i32(8 + 20, 4), kGameError, kGameError, "Texture wall is not 16 aligned"},
        {"height 4096", i32(8 + 20, 4096), kGameError, kLoads, pixels, true},
        {"width 0xFFFFFFF0", i32(8 + 16, 0xFFFFFFF0), kGameError, kLoads, pixels, true},
        {"64K x 64K wraps 32 bits", [](Bytes& b) {
             kit::PatchI32(b, 8 + 16, 65536);
             kit::PatchI32(b, 8 + 20, 65536);
         }, kGameError, kLoads, pixels, true},
        {"mip offset 0xFFFFFFF0", i32(8 + 24, 0xFFFFFFF0), kGameError, kLoads, pixels, true},
        {"mip offset near the end", [](Bytes& b) { kit::PatchI32(b, 8 + 24, static_cast<int32_t>(b.size() - 8 - 100)); },
         kGameError, kLoads, pixels, true},
        // Level 0 whole but the rest cut off: version 30 loses its palette.
        {"cut after level 0", [](Bytes& b) { b.resize(8 + 40 + 64 * 64); }, kLoads, kLoads, "", true},
        {"cut one byte short of level 0", [](Bytes& b) { b.resize(8 + 40 + 64 * 64 - 1); }, kGameError, kLoads, pixels, true},
        {"width 0", i32(8 + 16, 0), kLoads, kLoads, "", true},
    };

    for (int version : {29, 30}) {
        kit::MapBuilder map = Room(version);
        const kit::Bytes good = map.Build();
        const Bytes lump = kit::LumpData(good, kit::kLumpTextures);
        ASSERT_EQ(I32(lump, 0), 1);
        ASSERT_EQ(I32(lump, 4), 8);
        ASSERT_EQ(I32(lump, 8 + 24), 40);
        for (const LumpDamage& d : damages) {
            SCOPED_TRACE(std::to_string(version) + ": " + d.what);
            kit::Bytes file = good;
            Bytes damaged = lump;
            d.apply(damaged);
            kit::ReplaceLump(file, kit::kLumpTextures, damaged);
            int mark = Hunk_LowMark();
            std::string error;
            std::string console = CaptureConsole([&] { error = HostErrorOf([&] { LoadMap(file, "bad"); }); });
            Outcome outcome = version == 29 ? d.v29 : d.v30;
            if (outcome == kGameError) {
                std::string want = d.text;
                size_t v = want.find("%v");
                if (v != std::string::npos)
                    want.replace(v, 2, std::to_string(version));
                EXPECT_EQ(error, want);
                EXPECT_EQ(Mod_FindSlot("maps/bad.bsp")->needs_load, 1);
            } else {
                EXPECT_EQ(error, "<none>");
                const Model* m = Mod_FindSlot("maps/bad.bsp");
                EXPECT_EQ(m->needs_load, 0);
                EXPECT_EQ(m->numtextures, 1);
                // A version-30 texture it cannot convert is the checkerboard.
                if (version == 30 && d.checker30) {
                    ASSERT_NE(m->textures[0], nullptr);
                    EXPECT_STREQ(Cached(m->textures[0]->texture_number)->identifier, "notexture");
                    EXPECT_EQ(console.rfind("W_MiptexToRGBA: bad texture wall\n", 0), 0u) << console;
                }
            }
            Hunk_FreeToLowMark(mark);
        }
    }
}

// A texture lump whose entries all point at one texture header: the lump of Room() (one
// texture "wall" at offset 8) with `entries` offsets.
Bytes OneHeaderManyEntries(const Bytes& lump, int entries)
{
    Bytes out;
    kit::PutI32(out, entries);
    const int32_t header = 4 + 4 * entries;
    for (int i = 0; i < entries; i++)
        kit::PutI32(out, header);
    out.insert(out.end(), lump.begin() + 8, lump.end());
    return out;
}

// Counts the image searches of a map load by their per-file trace lines.
int ImageTries(const std::string& console)
{
    int tries = 0;
    for (size_t at = console.find("LoadIMAGE?: "); at != std::string::npos; at = console.find("LoadIMAGE?: ", at + 1))
        tries++;
    return tries;
}

TEST_F(MapTexTest, EntriesOfOneNameShareOneRecordAndOneImageSearch)
{
    // The searches run as on a client (no OpenGL context here: uploads do nothing).
    sys_dedicated_mode = 0;
    debug_textures_open.value = 3;
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        gl_texture_count = 0;  // the other version's "wall" holds other pixels
        const kit::Bytes good = Room(version).Build();
        const Bytes lump = kit::LumpData(good, kit::kLumpTextures);
        const int single = ImageTries(CaptureConsole([&] { LoadMap(good, "single" + std::to_string(version)); }));
        ASSERT_GT(single, 0);

        // 25,000 entries naming one header: one record, one search.
        kit::Bytes many = good;
        kit::ReplaceLump(many, kit::kLumpTextures, OneHeaderManyEntries(lump, 25000));
        Model* m = nullptr;
        const std::string console = CaptureConsole([&] { m = LoadMap(many, "many" + std::to_string(version)); });
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ImageTries(console), single);
        ASSERT_EQ(m->numtextures, 25000);
        ASSERT_NE(m->textures[0], nullptr);
        EXPECT_STREQ(m->textures[0]->name, "wall");
        int shared = 0;
        for (int i = 0; i < m->numtextures; i++)
            shared += m->textures[i] == m->textures[0];
        EXPECT_EQ(shared, 25000);

        // Two headers of one name (compared lowered): the second entry takes the first's
        // record, and its own pixels are never read.
        Bytes twice;
        const Bytes texture(lump.begin() + 8, lump.end());
        kit::PutI32(twice, 2);
        kit::PutI32(twice, 12);
        kit::PutI32(twice, 12 + static_cast<int32_t>(texture.size()));
        twice.insert(twice.end(), texture.begin(), texture.end());
        twice.insert(twice.end(), texture.begin(), texture.end());
        memcpy(&twice[12 + texture.size()], "WALL", 4);
        kit::PatchI32(twice, 12 + texture.size() + 24, -1);  // its pixels lie nowhere
        kit::Bytes two = good;
        kit::ReplaceLump(two, kit::kLumpTextures, twice);
        m = LoadMap(two, "two" + std::to_string(version));
        ASSERT_EQ(m->numtextures, 2);
        EXPECT_EQ(m->textures[1], m->textures[0]);
        // Its header is still checked.
        kit::PatchI32(twice, 12 + texture.size() + 16, 72);
        kit::ReplaceLump(two, kit::kLumpTextures, twice);
        EXPECT_EQ(HostErrorOf([&] { LoadMap(two, "bad" + std::to_string(version)); }), "Texture WALL is not 16 aligned");
    }
}

TEST_F(MapTexTest, TheSampleMapHasTexturesOfItsOwn)
{
    Model* m = LoadMap(kit::SampleMap(), "start");
    ASSERT_EQ(m->numtextures, 6);
    // The sky goes to the renderer's cloud layers, not to a texture record.
    const BrushTexture* sky = Tex(m, "skyrain1");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->sky_rain, 1);  // its faces rain
    EXPECT_EQ(sky->width, 256);
    EXPECT_EQ(sky->height, 128);
    for (const char* name : {"wall", "step", "door", "exit", "*water"}) {
        SCOPED_TRACE(name);
        const BrushTexture* t = Tex(m, name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 64);
        EXPECT_EQ(t->fullbright_texture, -1);
        EXPECT_STREQ(Cached(t->texture_number)->identifier, name);
    }
    // Patterns, not flat colours: every texture uses a good number of palette entries.
    const Bytes lump = kit::LumpData(kit::SampleMap(), kit::kLumpTextures);
    for (int i = 0; i < 4; i++) {
        const size_t at = static_cast<size_t>(I32(lump, 4 + 4 * static_cast<size_t>(i)));
        const size_t pixels = at + static_cast<size_t>(I32(lump, at + 24));
        std::set<uint8_t> used(lump.begin() + static_cast<long>(pixels), lump.begin() + static_cast<long>(pixels) + 64 * 64);
        EXPECT_GE(used.size(), 5u) << i;
    }
}

// ---------------------------------------------------------------------------------------
// The map's bytes in the scratch block

TEST_F(MapTexTest, TheMapInTheScratchBlockOutlivesItsTextureAndLightReading)
{
    ExpectScratchMapSurvives();
}

}  // namespace
