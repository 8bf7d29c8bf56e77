// make_sample <dir>: writes the sample game's base directory: vy1/gfx.wad with every picture
// the engine loads from it at start-up (the console font, the disc and backdrop pictures,
// the screen icons and the status bar), vy1/gfx/palette.lmp, vy1/gfx/colormap.lmp, the maps
// vy1/maps/start.bsp (with its point file vy1/maps/start.pts) and vy1/maps/hall.bsp, the models
// vy1/progs/player.mdl, vy1/progs/monster.mdl and vy1/progs/rocket.mdl, the beam models the
// client loads (vy1/progs/bolt.mdl, bolt2.mdl, bolt3.mdl, beam.mdl, star2.mdl), the sprite
// vy1/progs/s_light.spr, the game logic vy1/progs.dat, the sounds under vy1/sound/, the
// start-up script vy1/kovra.rc with the key bindings it runs (vy1/default.cfg), the dedicated
// server's script vy1/server.cfg, the menus' pictures and sounds (vy1/gfx/*.lmp and the class
// pictures vy1/gfx/mech/*.lmp, vy1/sound/misc/menu1-3.wav) with the HUD picture
// the game logic shows, and the program's own directory corvalen (empty), where the settings
// are saved.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/host.h"
#include "kit/kit.h"
#include "kit/sample_map.h"
#include "kit/sample_models.h"
#include "kit/sample_progs.h"
#include "kit/sample_sounds.h"
#include "kit/wad.h"
#include "kit/wav.h"

namespace {

// A 5 x 7 font for the characters 32 to 126: seven rows of five bits, bit 4 leftmost.
const uint8_t kFont[95][7] = {
    {0, 0, 0, 0, 0, 0, 0},                                 // space
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},            // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},            // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},            // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},            // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},            // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},            // &
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},            // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},            // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},            // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},            // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},            // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},            // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},            // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},            // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},            // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},            // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},            // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},            // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},            // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},            // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},            // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},            // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},            // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},            // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},            // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},            // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},            // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},            // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},            // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},            // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},            // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},            // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},            // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},            // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},            // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},            // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},            // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},            // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},            // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},            // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},            // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},            // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},            // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},            // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},            // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},            // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},            // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},            // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},            // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},            // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},            // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},            // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},            // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},            // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},            // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},            // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},            // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},            // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},            // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},            // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},            // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},            // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},            // _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00},            // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},            // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},            // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},            // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},            // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},            // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},            // f
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},            // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},            // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},            // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},            // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},            // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},            // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},            // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},            // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},            // o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},            // p
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},            // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},            // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},            // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},            // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},            // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},            // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},            // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},            // x
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},            // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},            // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},            // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},            // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},            // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},            // ~
};

// Palette indexes of the built-in palette: greys in row 0, colour ramps in rows 1-13.
constexpr uint8_t kWhite = 15;
constexpr uint8_t kDarkGrey = 4;
constexpr uint8_t kMidGrey = 8;
constexpr uint8_t kGold = 6 * 16 + 13;
constexpr uint8_t kRed = 4 * 16 + 12;
constexpr uint8_t kBrown = 1 * 16 + 6;
constexpr uint8_t kBlue = 2 * 16 + 10;
constexpr uint8_t kGreen = 3 * 16 + 11;

struct Image {
    int width, height;
    kit::Bytes pixels;
    Image(int w, int h, uint8_t fill) : width(w), height(h), pixels((size_t)(w * h), fill) {}
    void Set(int x, int y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[(size_t)(y * width + x)] = c;
    }
    void Frame(uint8_t c)
    {
        for (int x = 0; x < width; x++) {
            Set(x, 0, c);
            Set(x, height - 1, c);
        }
        for (int y = 0; y < height; y++) {
            Set(0, y, c);
            Set(width - 1, y, c);
        }
    }
    // One character of the font with its top left at (x, y), each dot scale x scale.
    void Glyph(int x, int y, char ch, uint8_t c, int scale = 1)
    {
        if (ch < 32 || ch > 126)
            return;
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (kFont[ch - 32][row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; dy++)
                        for (int dx = 0; dx < scale; dx++)
                            Set(x + col * scale + dx, y + row * scale + dy, c);
    }
    // Text centred in the picture, as large as fits.
    void Label(const std::string& text, uint8_t c)
    {
        if (text.empty())
            return;
        int n = (int)text.size();
        int scale = 1;
        while ((n * 6 - 1) * (scale + 1) <= width - 2 && 7 * (scale + 1) <= height - 2)
            scale++;
        int w = (n * 6 - 1) * scale;
        int x = (width - w) / 2, y = (height - 7 * scale) / 2;
        for (int i = 0; i < n; i++)
            Glyph(x + i * 6 * scale, y, text[(size_t)i], c, scale);
    }
};

// The classic menus' glyphs in the font: the slider's left end, bar, right end and knob
// (cells 128 to 131) and the text cursor (cell 11; cell 10 stays empty, so that it blinks).
void SliderGlyphs(Image& font)
{
    auto cell = [&](int c, int x, int y) { font.Set(c % 16 * 8 + x, c / 16 * 8 + y, kWhite); };
    for (int x = 0; x < 8; x++) {
        cell(128, x, 3);
        cell(128, x, 4);
        cell(129, x, 3);
        cell(129, x, 4);
        cell(130, x, 3);
        cell(130, x, 4);
    }
    for (int y = 1; y < 7; y++) {
        cell(128, 0, y);
        cell(130, 7, y);
        for (int x = 1; x < 7; x++)
            cell(131, x, y);
    }
    for (int y = 0; y < 7; y++)
        for (int x = 1; x < 6; x++)
            cell(11, x, y);
}

// The console font: 16 x 16 cells of 8 x 8, character c in cell c; the upper half is the
// same font in gold. Index 0 is see-through.
kit::Bytes ConsoleFont()
{
    Image font(128, 128, 0);
    for (int c = 32; c < 127; c++) {
        font.Glyph(c % 16 * 8 + 1, c / 16 * 8, (char)c, kWhite);
        int alt = c + 128;
        font.Glyph(alt % 16 * 8 + 1, alt / 16 * 8, (char)c, kGold);
    }
    // The menu cursors: a pointer in cell 13 (and 141 in gold), a smaller one in cell 12, the
    // other frame of the classic menus' blinking cursor.
    for (int row = 0; row < 7; row++) {
        const int reach = row < 4 ? row : 6 - row;
        for (int col = 0; col <= reach; col++) {
            font.Set(13 % 16 * 8 + 1 + col, 13 / 16 * 8 + row, kWhite);
            font.Set(141 % 16 * 8 + 1 + col, 141 / 16 * 8 + row, kGold);
            if (row >= 1 && row <= 5 && col < reach)
                font.Set(12 % 16 * 8 + 2 + col, 12 / 16 * 8 + row, kWhite);
        }
    }
    SliderGlyphs(font);
    return font.pixels;
}

kit::WadLump Picture(const std::string& name, int w, int h, uint8_t fill, uint8_t ink,
                     const std::string& label)
{
    Image pic(w, h, fill);
    pic.Frame(ink);
    pic.Label(label, ink);
    return {name, kit::kWadPicture, kit::PictureLump(w, h, pic.pixels)};
}

std::vector<kit::WadLump> GfxWadLumps()
{
    std::vector<kit::WadLump> lumps;
    lumps.push_back({"conchars", kit::kWadMiptex, ConsoleFont()});

    // 2D drawing and the screen.
    lumps.push_back(Picture("disc", 24, 24, kDarkGrey, kWhite, "D"));
    {
        Image tile(64, 64, kDarkGrey);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if ((x / 8 + y / 8) % 2)
                    tile.Set(x, y, kMidGrey);
        lumps.push_back({"backtile", kit::kWadPicture, kit::PictureLump(64, 64, tile.pixels)});
    }
    lumps.push_back(Picture("ram", 32, 32, kDarkGrey, kRed, "RAM"));
    lumps.push_back(Picture("net", 32, 32, kDarkGrey, kRed, "NET"));
    lumps.push_back(Picture("turtle", 32, 32, kDarkGrey, kGreen, "SLO"));

    // The status bar: digits in two colours, colon and slash.
    for (int set = 0; set < 2; set++) {
        const char* prefix = set ? "anum_" : "num_";
        uint8_t ink = set ? kRed : kGold;
        for (int i = 0; i < 10; i++) {
            Image digit(24, 24, 0);
            digit.Glyph(5, 2, (char)('0' + i), ink, 3);
            lumps.push_back({prefix + std::to_string(i), kit::kWadPicture,
                             kit::PictureLump(24, 24, digit.pixels)});
        }
        Image minus(24, 24, 0);
        minus.Glyph(5, 2, '-', ink, 3);
        lumps.push_back({std::string(prefix) + "minus", kit::kWadPicture,
                         kit::PictureLump(24, 24, minus.pixels)});
    }
    for (auto [name, ch] : {std::pair{"num_colon", ':'}, std::pair{"num_slash", '/'}}) {
        Image pic(24, 24, 0);
        pic.Glyph(5, 2, ch, kGold, 3);
        lumps.push_back({name, kit::kWadPicture, kit::PictureLump(24, 24, pic.pixels)});
    }

    // Weapons: owned, selected and five flash frames.
    struct Weapon {
        const char* name;
        const char* label;
        int width;
    };
    const Weapon weapons[] = {
        {"shotgun", "SG", 24}, {"sshotgun", "SSG", 24}, {"nailgun", "NG", 24},
        {"snailgun", "SNG", 24}, {"rlaunch", "RL", 24}, {"srlaunch", "GL", 24},
        {"lightng", "LG", 48},
    };
    const Weapon pack_weapons[] = {
        {"laser", "LZ", 24}, {"mjolnir", "MJ", 24}, {"gren_prox", "GP", 24},
        {"prox_gren", "PG", 24}, {"prox", "PX", 24},
    };
    auto add_weapons = [&](const Weapon* list, int count) {
        for (int i = 0; i < count; i++) {
            const Weapon& w = list[i];
            lumps.push_back(Picture(std::string("inv_") + w.name, w.width, 16, kDarkGrey, kMidGrey,
                                    w.label));
            lumps.push_back(Picture(std::string("inv2_") + w.name, w.width, 16, kDarkGrey, kWhite,
                                    w.label));
            for (int f = 1; f <= 5; f++)
                lumps.push_back(Picture("inva" + std::to_string(f) + "_" + w.name, w.width, 16,
                                        kGold, kWhite, w.label));
        }
    };
    add_weapons(weapons, 7);
    add_weapons(pack_weapons, 5);

    // Ammunition, armour, items and sigils.
    struct Icon {
        const char* name;
        int w, h;
        uint8_t ink;
        const char* label;
    };
    const Icon icons[] = {
        {"sb_shells", 24, 24, kBrown, "S"},  {"sb_nails", 24, 24, kBrown, "N"},
        {"sb_rocket", 24, 24, kBrown, "R"},  {"sb_cells", 24, 24, kBrown, "C"},
        {"sb_armor1", 24, 24, kGreen, "A"},  {"sb_armor2", 24, 24, kGold, "A"},
        {"sb_armor3", 24, 24, kRed, "A"},    {"sb_key1", 16, 16, kBlue, "K"},
        {"sb_key2", 16, 16, kGold, "K"},     {"sb_invis", 16, 16, kMidGrey, "I"},
        {"sb_invuln", 16, 16, kRed, "P"},    {"sb_suit", 16, 16, kGreen, "E"},
        {"sb_quad", 16, 16, kBlue, "Q"},     {"sb_sigil1", 8, 16, kRed, ""},
        {"sb_sigil2", 8, 16, kRed, ""},      {"sb_sigil3", 8, 16, kRed, ""},
        {"sb_sigil4", 8, 16, kRed, ""},      {"sb_wsuit", 16, 16, kBlue, "W"},
        {"sb_eshld", 16, 16, kGold, "E"},    {"t_shield1", 16, 16, kBlue, "S"},
        {"t_agrav1", 16, 16, kGreen, "G"},   {"t_ammolava", 24, 24, kRed, "L"},
        {"t_ammomulti", 24, 24, kBrown, "M"}, {"t_ammoplasma", 24, 24, kBlue, "P"},
        {"t_lava", 24, 16, kRed, "LN"},      {"t_superlava", 24, 16, kRed, "SL"},
        {"t_gren", 24, 16, kBrown, "MG"},    {"t_multirock", 24, 16, kBrown, "MR"},
        {"t_plasma", 24, 16, kBlue, "PG"},   {"t_teambord", 24, 24, kGold, ""},
    };
    for (const Icon& icon : icons)
        lumps.push_back(Picture(icon.name, icon.w, icon.h, kDarkGrey, icon.ink, icon.label));

    // Faces: five health levels, each also in pain, and the power-up faces.
    for (int level = 1; level <= 5; level++) {
        lumps.push_back(Picture("face" + std::to_string(level), 24, 24, kBrown, kWhite,
                                std::to_string(level)));
        lumps.push_back(Picture("face_p" + std::to_string(level), 24, 24, kRed, kWhite,
                                std::to_string(level)));
    }
    lumps.push_back(Picture("face_invis", 24, 24, kMidGrey, kWhite, "?"));
    lumps.push_back(Picture("face_invul2", 24, 24, kRed, kGold, "!"));
    lumps.push_back(Picture("face_inv2", 24, 24, kMidGrey, kGold, "!"));
    lumps.push_back(Picture("face_quad", 24, 24, kBlue, kWhite, "Q"));

    // The bars.
    for (const char* bar : {"sbar", "ibar", "scorebar", "t_invbar1", "t_invbar2"})
        lumps.push_back(Picture(bar, 320, 24, kDarkGrey, kMidGrey, ""));
    return lumps;
}

// The keys a player expects, run by the start-up script before the saved settings (which
// keep whatever the player rebound). The scripts hold no single quote: one would quote the
// rest of the file. Escape needs no binding: it always opens the menu, or
// closes the console when that is open.
const char kDefaultBindings[] =
    "// Key bindings of the sample game: arrows or W A S D to move (the arrows turn, A and D\n"
    "// step aside), Space to jump, Ctrl or a mouse button to attack, the number keys choose\n"
    "// by impulse, ` opens and closes the console.\n"
    "bind UPARROW +forward\n"
    "bind DOWNARROW +back\n"
    "bind LEFTARROW +left\n"
    "bind RIGHTARROW +right\n"
    "bind w +forward\n"
    "bind s +back\n"
    "bind a +moveleft\n"
    "bind d +moveright\n"
    "bind SPACE +jump\n"
    "bind CTRL +attack\n"
    "bind MOUSE1 +attack\n"
    "bind MOUSE2 +attack\n"
    "bind 1 \"impulse 1\"\n"
    "bind 2 \"impulse 2\"\n"
    "bind 3 \"impulse 3\"\n"
    "bind 4 \"impulse 4\"\n"
    "bind 5 \"impulse 5\"\n"
    "bind 6 \"impulse 6\"\n"
    "bind 7 \"impulse 7\"\n"
    "bind 8 \"impulse 8\"\n"
    "bind 9 \"impulse 9\"\n"
    "bind 0 \"impulse 10\"\n"
    "bind ` toggleconsole\n"
    "bind PAUSE pause\n"
    "bind F10 quit\n"
    "bind F12 screenshot\n"
    "bind PRINTSCR screenshot\n";

// The menus' loose pictures: the text box pieces, the screens' title plaques and the menu
// dots, and the HUD picture the sample's game logic shows at the top right.
std::vector<std::pair<std::string, kit::Bytes>> MenuPictures()
{
    std::vector<std::pair<std::string, kit::Bytes>> files;
    auto add = [&](const std::string& path, const Image& pic) {
        files.push_back({path, kit::PictureLump(pic.width, pic.height, pic.pixels)});
    };
    // The box: 8-pixel corners and edges around 16-pixel middle columns.
    for (const char* row : {"t", "m", "b"}) {
        for (const char* column : {"l", "m", "r"}) {
            const std::string piece = std::string(row) + column;
            const int width = column[0] == 'm' ? 16 : 8;
            Image pic(width, 8, kDarkGrey);
            for (int x = 0; x < width; x++) {
                if (row[0] == 't')
                    pic.Set(x, 1, kMidGrey);
                if (row[0] == 'b')
                    pic.Set(x, 6, kMidGrey);
            }
            for (int y = 0; y < 8; y++) {
                if (column[0] == 'l')
                    pic.Set(1, y, kMidGrey);
                if (column[0] == 'r')
                    pic.Set(6, y, kMidGrey);
            }
            add("gfx/box_" + piece + ".lmp", pic);
            if (piece == "mm")
                add("gfx/box_mm2.lmp", pic);
        }
    }
    const std::pair<const char*, const char*> plaques[] = {
        {"p_load", "LOAD"}, {"p_save", "SAVE"}, {"p_option", "OPTIONS"}, {"p_multi", "MULTI"},
        {"ttl_cstm", "KEYS"},
    };
    for (const auto& [name, label] : plaques) {
        Image pic(160, 24, 0);
        pic.Label(label, kGold);
        add(std::string("gfx/") + name + ".lmp", pic);
    }
    for (int i = 1; i <= 6; i++) {
        Image dot(16, 16, 0);
        for (int y = 8 - i; y < 8 + i; y++)
            for (int x = 8 - i; x < 8 + i; x++)
                dot.Set(x, y, kRed);
        add("gfx/menudot" + std::to_string(i) + ".lmp", dot);
    }
    Image badge(32, 16, kBlue);
    badge.Frame(kWhite);
    badge.Label("KV", kWhite);
    add("gfx/hud_badge.lmp", badge);
    return files;
}

// The classic menu screens' pictures: the plaque beside their titles, the multiplayer rows,
// the transports (lit and dimmed), the player setup's box and player (in the shirt and pants
// colour ranges 16-31 and 96-111 that the setup screen translates), the six help pages and
// the eight class pictures.
std::vector<std::pair<std::string, kit::Bytes>> ClassicMenuPictures()
{
    std::vector<std::pair<std::string, kit::Bytes>> files;
    auto add = [&](const std::string& path, const Image& pic) {
        files.push_back({path, kit::PictureLump(pic.width, pic.height, pic.pixels)});
    };
    // Text rows of the 5 x 7 font, one glyph cell 6 pixels wide, from (x, y).
    auto write = [](Image& pic, int x, int y, const std::string& text, uint8_t ink, int scale = 1) {
        for (size_t i = 0; i < text.size(); i++)
            pic.Glyph(x + (int)i * 6 * scale, y, text[i], ink, scale);
    };

    Image plaque(32, 144, kDarkGrey);
    plaque.Frame(kGold);
    for (int i = 0; i < 5; i++)
        plaque.Glyph(11, 12 + i * 26, "KOVRA"[i], kGold, 2);
    add("gfx/kplaque.lmp", plaque);

    Image rows(176, 60, 0);
    const char* const row_labels[3] = {"JOIN A GAME", "NEW GAME", "SETUP"};
    for (int r = 0; r < 3; r++)
        write(rows, 4, r * 20 + 3, row_labels[r], kGold, 2);
    add("gfx/mp_menu.lmp", rows);

    for (const auto& [lit, dim, label] : {std::tuple{"gfx/netmen3.lmp", "gfx/dim_ipx.lmp", "IPX"},
                                          std::tuple{"gfx/netmen4.lmp", "gfx/dim_tcp.lmp", "TCP/IP"}}) {
        Image on(176, 19, 0), off(176, 19, 0);
        write(on, 4, 2, label, kGold, 2);
        write(off, 4, 2, label, kMidGrey, 2);
        add(lit, on);
        add(dim, off);
    }

    Image box(72, 80, kDarkGrey);
    box.Frame(kMidGrey);
    add("gfx/bigbox.lmp", box);
    // The player: 48 x 56 (within the 4096 pixels kept for it), head, shirt and pants in the
    // colour ranges the translation replaces, the rest see-through (255).
    Image player(48, 56, 255);
    for (int y = 0; y < 56; y++)
        for (int x = 0; x < 48; x++) {
            const int dx = x - 24;
            if (y < 12 && dx * dx + (y - 6) * (y - 6) < 30)
                player.Set(x, y, (uint8_t)(1 * 16 + 10));  // the face
            else if (y >= 12 && y < 32 && dx > -14 && dx < 14)
                player.Set(x, y, (uint8_t)(16 + 4 + (y - 12) / 3));  // the shirt
            else if (y >= 32 && ((dx > -12 && dx < -2) || (dx > 2 && dx < 12)))
                player.Set(x, y, (uint8_t)(96 + 4 + (y - 32) / 3));  // the pants
        }
    add("gfx/menuplyr.lmp", player);

    // Each line fits the page: titles of at most 16 characters at three times the font's
    // size, lines of at most 24 at twice.
    const char* const help[6][4] = {
        {"KEYS", "KEYS ARE BOUND IN", "OPTIONS, BIND KEYS", "BINDLIST SHOWS THEM"},
        {"THE MENUS", "ESCAPE: THE MAIN MENU", "ARROWS MOVE, ENTER DOES", "SPACE CLOSES QUICK MENUS"},
        {"THE CONSOLE", "TOGGLECONSOLE OPENS IT", "TYPE COMMANDS AND CVARS", "TAB COMPLETES A NAME"},
        {"SAVING", "SINGLEPLAYER: SAVE, LOAD", "TWENTY SLOTS, S0 TO S19", "OR SAVE NAME IN CONSOLE"},
        {"PLAYING TOGETHER", "MULTIPLAYER, JOIN A GAME", "SEARCH FOR LOCAL GAMES", "OR TYPE AN ADDRESS"},
        {"A SERVER", "MULTIPLAYER, NEW GAME", "CHOOSE A LEVEL, THEN", "BEGIN GAME"},
    };
    for (int page = 0; page < 6; page++) {
        Image pic(320, 200, kDarkGrey);
        pic.Frame(kGold);
        write(pic, 16, 12, help[page][0], kGold, 3);
        for (int line = 1; line < 4; line++)
            write(pic, 16, 40 + 24 * line, help[page][line], kWhite, 2);
        write(pic, 16, 180, "PAGE " + std::to_string(page + 1) + " OF 6 - ARROWS TURN", kMidGrey);
        add("gfx/help" + std::to_string(page) + ".lmp", pic);
    }

    const std::pair<const char*, const char*> classes[8] = {
        {"mech", "MECH"},   {"spider", "SPIDER"}, {"fallen", "FALLEN"}, {"harv", "HARV"},
        {"zepe", "ZEPE"},   {"herc", "HERC"},     {"mamu", "MAMU"},     {"heav", "HEAVY"},
    };
    for (int i = 0; i < 8; i++) {
        Image pic(96, 96, (uint8_t)(16 * (i + 1) + 4));
        pic.Frame(kWhite);
        pic.Label(classes[i].second, kWhite);
        add(std::string("gfx/mech/") + classes[i].first + "3.lmp", pic);
    }
    return files;
}

// The menu sounds: a short high blip for moving (menu1), a lower one for choosing (menu2)
// and a falling chirp for what cannot be done (menu3).
std::vector<std::pair<std::string, kit::Bytes>> MenuSounds()
{
    kit::Wav move, choose, refuse;
    move.samples = kit::ToneSamples(move.rate, 0.06f, 880.0f, 9000);
    choose.samples = kit::ToneSamples(choose.rate, 0.12f, 523.0f, 10000);
    refuse.samples = kit::ChirpSamples(refuse.rate, 0.15f, 400.0f, 200.0f, 9000);
    return {{"sound/misc/menu1.wav", kit::BuildWav(move)},
            {"sound/misc/menu2.wav", kit::BuildWav(choose)},
            {"sound/misc/menu3.wav", kit::BuildWav(refuse)}};
}

// The map's point file (the pointfile command shows it): a ring of 64 points standing across
// the first room just ahead of the player's start, at eye height.
std::string PointFile()
{
    std::string text;
    for (int i = 0; i < 64; i++) {
        const double a = i * 2 * 3.14159265358979 / 64;
        char line[64];
        snprintf(line, sizeof line, "%.1f %.1f %.1f\n", 80.0, 24 * std::cos(a), 46 + 24 * std::sin(a));
        text += line;
    }
    return text;
}

const char kStartupScript[] =
    "// Start-up script of the sample game: the key bindings, the saved settings, then the\n"
    "// +commands of the command line.\n"
    "exec default.cfg\n"
    "exec config.cfg\n"
    "stuffcmds\n";

// What scripts/play -dedicated runs once the server is up: the first level, and how a
// client joins it (this machine's address in the status, the port after it).
const char kServerScript[] =
    "// The dedicated server of the sample game: the first level, then how clients join it.\n"
    "map start\n"
    "echo \"A client joins this server with the console command: connect <address>:<port>\"\n"
    "status\n"
    "port\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample <dir>\n");
        return 2;
    }
    const std::string game = std::string(argv[1]) + "/vy1";
    std::error_code error;
    std::filesystem::create_directories(std::string(argv[1]) + "/corvalen", error);

    uint8_t palette[HOST_PALETTE_SIZE];
    static uint8_t colour_map[HOST_COLOUR_MAP_SIZE];
    Host_MakeBuiltinPalette(palette);
    Host_MakeBuiltinColourMap(palette, colour_map);

    const bool ok =
        kit::WriteFile(game + "/gfx.wad", kit::BuildWad("WAD2", GfxWadLumps())) &&
        kit::WriteFile(game + "/gfx/palette.lmp", kit::Bytes(palette, palette + sizeof palette)) &&
        kit::WriteFile(game + "/gfx/colormap.lmp",
                       kit::Bytes(colour_map, colour_map + sizeof colour_map)) &&
        kit::WriteFile(game + "/maps/start.bsp", kit::SampleMap()) &&
        kit::WriteFile(game + "/maps/hall.bsp", kit::SampleHallMap()) &&
        kit::WriteFile(game + "/maps/start.pts", PointFile()) &&
        kit::WriteFile(game + "/progs/player.mdl", kit::SamplePlayerModel()) &&
        kit::WriteFile(game + "/progs/monster.mdl", kit::SampleMonsterModel()) &&
        kit::WriteFile(game + "/progs/rocket.mdl", kit::SampleRocketModel()) &&
        kit::WriteFile(game + "/progs/s_light.spr", kit::SampleLightSprite()) &&
        kit::WriteSampleBeamModels(game) &&
        kit::WriteFile(game + "/progs.dat", kit::SampleProgs()) &&
        kit::WriteSampleSounds(game) &&
        kit::WriteFile(game + "/kovra.rc", std::string(kStartupScript)) &&
        kit::WriteFile(game + "/default.cfg", std::string(kDefaultBindings)) &&
        kit::WriteFile(game + "/server.cfg", std::string(kServerScript)) && !error;
    bool menus_ok = true;
    for (const auto& list : {MenuPictures(), ClassicMenuPictures(), MenuSounds()})
        for (const auto& [path, bytes] : list)
            menus_ok = menus_ok && kit::WriteFile(game + "/" + path, bytes);
    if (!ok || !menus_ok) {
        fprintf(stderr, "make_sample: couldn't write %s\n", game.c_str());
        return 1;
    }
    return 0;
}
