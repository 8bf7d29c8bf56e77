// Writes the fuzz harnesses' seed corpora: make_fuzz_seeds DIR puts the seeds of harness H in
// DIR/H/. The test kit makes the files; a game the engine plays (fuzz/game_seeds.h) gives the
// demo it recorded, the game it saved and the messages each side sent. Run at build time;
// nothing here is committed as a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/protocol.h"
#include "fuzz/entity_program.h"
#include "fuzz/net_harness.h"
#include "fuzz/game_host.h"
#include "fuzz/game_seeds.h"
#include "fuzz/vis_map.h"
#include "kit/bsp.h"
#include "kit/datagram.h"
#include "kit/demo.h"
#include "kit/alias.h"
#include "kit/image.h"
#include "kit/kit.h"
#include "kit/messages.h"
#include "kit/pak.h"
#include "kit/progs.h"
#include "kit/sprite.h"
#include "kit/terrain.h"
#include "kit/sample_map.h"
#include "kit/sample_models.h"
#include "kit/sample_progs.h"
#include "kit/sample_sounds.h"
#include "kit/wad.h"
#include "net/net_dgrm.h"
#include "support/wire.h"

using kit::Bytes;

namespace {

// Root of the corpus tree, set once in main before the first Seed call; each seed's path is
// out_dir, the harness name and the seed name joined by slashes.
std::string out_dir;
// Goes up only after a write has succeeded. It counts writes, so a name used twice within one
// harness would count twice.
int written = 0;

// The one place where seeds reach the disk. Nothing in this program creates the harness
// directories after main has emptied the tree, so kit::WriteFile has to make them. A failed write
// throws, and since main catches nothing, the program ends there instead of leaving a partial
// corpus with a success status.
void Seed(const std::string& harness, const std::string& name, const Bytes& data)
{
    if (!kit::WriteFile(out_dir + "/" + harness + "/" + name, data))
        throw std::runtime_error("cannot write seed " + harness + "/" + name);
    written++;
}

// The text goes out byte for byte, with no terminator and no change of line endings. A literal
// given here becomes a std::string first, so it would stop at a zero byte; binary seeds have to
// use the Bytes overload.
void Seed(const std::string& harness, const std::string& name, const std::string& text)
{
    Seed(harness, name, Bytes(text.begin(), text.end()));
}

// For places that need Bytes inside an initializer, such as a pack file's contents. No closing
// zero is added, so "a" gives one byte.
Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A repeatable test picture: rows in order, channels interleaved, width * height * channels bytes.
// Values wrap at 256: x = 1, y = 1, c = 1 gives 37 + 11 + 70 = 118, while x = 7, y = 0, c = 0
// gives 259, stored as 3. With one channel the bytes also serve as palette indices.
Bytes Gradient(int width, int height, int channels)
{
    Bytes out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                out.push_back(static_cast<uint8_t>((x * 37 + y * 11 + c * 70) & 0xFF));
    return out;
}

// 256 entries of three equal bytes, 768 in total, so a palette index is also the brightness it
// shows.
Bytes GreyPalette()
{
    Bytes palette;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            palette.push_back(static_cast<uint8_t>(i));
    return palette;
}

// The packs range from several files through a single one to a directory with no entries. For
// pak_memory the 124 handed to BuildPak has to equal the length of the header the harness puts in
// front, or the pack's offsets would not fit its place in the combined buffer.
void Packs()
{
    const std::vector<kit::PakFile> files = {
        {"maps/start.cfg", TextBytes("echo hello\n")},
        {"progs/thing.mdl", Bytes(300, 7)},
        {"textures/wall.tga", kit::MakeTga(4, 4, Gradient(4, 4, 4))},
        {"gfx/palette.lmp", GreyPalette()},
    };
    Seed("pak", "four_files.pak", kit::BuildPak(files));
    Seed("pak", "one_file.pak", kit::BuildPak({{"a.txt", TextBytes("a")}}));
    Seed("pak", "empty.pak", kit::BuildPak({}));
    // The harness puts its input behind a 124-byte map header.
    Seed("pak_memory", "four_files.pak", kit::BuildPak(files, 124));
    Seed("pak_memory", "one_file.pak", kit::BuildPak({{"maps/a.ent", TextBytes("{ }")}}, 124));
}

void Wads()
{
    // MiptexLump takes the palette by pointer, so this object has to stay alive while the WAD3
    // lumps below are built; the three textures share it.
    const Bytes palette = kit::BspPalette30();
    Seed("wad2", "gfx.wad",
         kit::BuildWad("WAD2", {{"conchars", kit::kWadMiptex, Bytes(128 * 128, 1)},
                                {"num_0", kit::kWadPicture, kit::PictureLump(8, 8, Bytes(64, 3))},
                                {"palette", kit::kWadPalette, GreyPalette()}}));
    // face2 is the empty edge case: a picture of width and height 0 with no pixels behind its
    // header.
    Seed("wad2", "pictures.wad",
         kit::BuildWad("WAD2", {{"face1", kit::kWadPicture, kit::PictureLump(4, 2, Bytes(8, 9))},
                                {"face2", kit::kWadPicture, kit::PictureLump(0, 0, {})}}));
    // The second texture is filled with index 255, which WAD3 textures with a name starting with
    // "{" use by convention for see-through pixels. The first has varied indices.
    Seed("wad3", "textures.wad",
         kit::BuildWad("WAD3", {{"stone", kit::kWadMiptex3, kit::MiptexLump("stone", 16, 16, Gradient(16, 16, 1), &palette)},
                                {"{fence", kit::kWadMiptex3, kit::MiptexLump("{fence", 8, 8, Bytes(64, 255), &palette)}}));
    Seed("wad3", "one.wad",
         kit::BuildWad("WAD3", {{"LAVA1", kit::kWadMiptex3, kit::MiptexLump("LAVA1", 32, 16, Gradient(32, 16, 1), &palette)}}));
}

// Gives back the builder and not the finished file, so that a caller can add to the room before
// Build. The room is 512 by 512 units and 256 high with its floor at z 0, and the player starts 24
// units above that floor.
kit::MapBuilder RoomMap(int version)
{
    kit::MapBuilder map(version);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
    return map;
}

void Maps()
{
    // 29 is the BSP version of Quake and 30 that of Half-Life. Both get the same geometry and
    // entities, so the two files of a pair differ by what the format demands.
    for (int version : {29, 30}) {
        const std::string v = std::to_string(version);
        Seed("map", "room" + v + ".bsp", RoomMap(version).Build());

        kit::MapBuilder rich = RoomMap(version);
        // This room begins at x 256, exactly where the first one ends, so the two share part of a
        // wall plane.
        rich.Room({256, -64, 0}, {512, 64, 128}, "stone");
        rich.Box({-128, -128, 0}, {-64, -64, 32}, kit::Contents::Solid, "imaged");
        rich.Box({64, 64, 0}, {160, 160, 48}, kit::Contents::Water);
        rich.Box({-200, 100, 0}, {-150, 150, 16}, kit::Contents::Lava);
        rich.Box({-256, -256, 200}, {256, 256, 256}, kit::Contents::Sky);
        rich.Texture("imaged", 16, 16);
        // By Quake's naming rule, "+0" and "+1" before the same name are two frames of one
        // animated texture; the loader has to find both to link them. The func_plat below uses the
        // first.
        rich.Texture("+0lava", 16, 16);
        rich.Texture("+1lava", 16, 16);
        // Two further ways to store a texture, beside those kept whole in the map: one marked
        // Missing in the texture table, and one with a header but no pixels.
        rich.Texture("missing", 16, 16, {}, kit::TextureStore::Missing);
        rich.Texture("headeronly", 32, 32, {}, kit::TextureStore::HeaderOnly);
        rich.BrushEntity({{"classname", "func_door"}}, {{{-8, 200, 0}, {8, 240, 64}}});
        rich.BrushEntity({{"classname", "func_plat"}}, {{{100, -200, 0}, {164, -136, 8}, kit::Contents::Solid, "+0lava"}});
        rich.WorldKeys({{"wad", "textures/stone.wad"}, {"message", "fuzz"}});
        rich.PackFile("maps/rich.cfg", TextBytes("echo rich\n"));
        Seed("map", "rich" + v + ".bsp", rich.Build());
    }
    Seed("map", "sample.bsp", kit::SampleMap());
    Seed("vis", "vismap.vis", fuzz::VisInput(fuzz::VisMap()));
    // Unlike in the rich map, the second room starts at x 512 and leaves a gap of 256 units, so
    // the rooms do not touch.
    kit::MapBuilder all(29);
    all.Room({-256, -256, 0}, {256, 256, 256});
    all.Room({512, -64, 0}, {768, 64, 128});
    all.Visibility(kit::Vis::All);
    // Only the length of the harness input made from this map is used; its contents are replaced
    // by 0xFF bytes. That keeps the size fitting for a two-room map while each visibility bit is
    // set.
    Seed("vis", "all_visible.vis", Bytes(fuzz::VisInput(all.Build()).size(), 0xFF));
}

void Images()
{
    // In TGA, type 2 is plain true colour and type 10 the run-length form, which gives four files,
    // t2_24.tga to t10_32.tga. The source always has four channels; bits decides how many are
    // stored.
    for (int bits : {24, 32})
        for (int type : {2, 10}) {
            kit::TgaOptions o;
            o.bits = bits;
            o.type = type;
            // The id text sits between the TGA header and the pixels, so in the type 10 files the
            // pixels start three bytes later than without it.
            o.id = type == 10 ? "run" : "";
            const std::string name = "t" + std::to_string(type) + "_" + std::to_string(bits) + ".tga";
            Seed("tga", name, kit::MakeTga(12, 7, Gradient(12, 7, 4), o));
        }
    kit::TgaOptions top;
    // Descriptor 32 is bit 5, which tells a TGA reader that the top row comes first. The row order
    // chosen by top_first and this bit have to agree, or the picture would read upside down.
    top.top_first = true;
    top.descriptor = 32;
    Seed("tga", "top_first.tga", kit::MakeTga(5, 5, Gradient(5, 5, 4), top));

    Seed("pcx", "small.pcx", kit::MakePcx(7, 5, Gradient(7, 5, 1), GreyPalette()));
    // PCX marks a run by setting the top two bits of a byte. The pixel value 0xC5 has them set
    // itself, so it can only be stored as the value of a run, even for a single pixel. A run holds
    // at most 63 pixels, so a row of 64 needs more than one.
    Seed("pcx", "runs.pcx", kit::MakePcx(64, 4, Bytes(256, 0xC5), GreyPalette()));
    Seed("pcx", "rgb.pcx", kit::MakeTrueColourPcx(6, 4, Gradient(6, 4, 4), 3));

    Seed("jpeg", "rgb.jpg", kit::MakeJpeg(16, 12, 3, Gradient(16, 12, 3), 90));
    Seed("jpeg", "grey.jpg", kit::MakeJpeg(9, 9, 1, Gradient(9, 9, 1), 75));
    Seed("jpeg", "cmyk.jpg", kit::MakeJpeg(8, 8, 4, Gradient(8, 8, 4), 50));

    // The third and fourth numbers are PNG's colour type and bit depth, and the Gradient channel
    // count has to match the type: 4 for type 6, 3 for type 2, 1 for types 0 and 3, and 2 for type
    // 4.
    Seed("png", "rgba.png", kit::MakePng(6, 5, 6, 8, Gradient(6, 5, 4)));
    Seed("png", "rgb.png", kit::MakePng(6, 5, 2, 8, Gradient(6, 5, 3)));
    Seed("png", "grey.png", kit::MakePng(6, 5, 0, 8, Gradient(6, 5, 1)));
    Seed("png", "grey_alpha.png", kit::MakePng(6, 5, 4, 8, Gradient(6, 5, 2)));
    // The palette has 256 entries but only the first 8 get an alpha value. PNG treats entries
    // beyond the alpha list as opaque, so this picture can mix half-clear and solid pixels.
    Seed("png", "palette.png", kit::MakePng(4, 4, 3, 8, Gradient(4, 4, 1), Bytes(3 * 256, 40), Bytes(8, 128)));
    // Here the byte count follows from the depth: 8 pixels of 4 bits take 4 bytes a row, and two
    // rows make 8.
    Seed("png", "grey4.png", kit::MakePng(8, 2, 0, 4, Bytes(8, 0x5A)));
    // 2 * 2 pixels of three samples, two bytes each, come to 24 bytes.
    Seed("png", "rgb16.png", kit::MakePng(2, 2, 2, 16, Bytes(24, 0x11)));
}

void Programs()
{
    Seed("progs", "sample.dat", kit::SampleProgs());
    Seed("progs", "entities.dat", fuzz::EntityProgram());

    // The builder hands out numbers for globals and fields, and the instructions below use those
    // numbers as operands. Each one therefore has to be declared before the code that mentions it.
    kit::ProgramBuilder p;
    const int counter = p.GlobalFloat("counter", 0);
    const int name = p.GlobalString("name", "fuzz");
    const int health = p.FieldOf("health_value");
    const int helper_result = p.GlobalFloat("helper_result", 0);
    // Doubles its argument into the global helper_result and returns that. The function loop calls
    // it once its counting is done.
    auto helper = p.Function("helper", {{"x", kit::Type::Float}});
    helper.Op(kit::OP_MUL_F, helper.Param(0), p.Float(2), helper_result);
    helper.Return(helper_result);
    auto frame = p.Entry(kit::G_ON_FRAME_START);
    (void)frame;
    // Counts with a backward jump: counter starts at 0, goes up by 1 and is compared with 100, so
    // the jump is taken 99 times and the loop ends on pass 100 with counter at 100. The helper
    // then gets 100 and stores 200.
    auto loop = p.Function("loop", {}, {{"more", kit::Type::Float}});
    loop.Label("top");
    loop.Op(kit::OP_ADD_F, counter, p.Float(1), counter);
    loop.Op(kit::OP_LT, counter, p.Float(100), loop.Local(0));
    loop.Jump(kit::OP_IF, loop.Local(0), "top");
    loop.Call(helper.Global(), {counter});
    loop.Op(kit::OP_STORE_S, name, kit::G_MAP_NAME);
    // Local slot 0 held the result of the comparison until here. It is free once the loop has
    // ended, and now takes the address of the entity's field.
    loop.Op(kit::OP_ADDRESS, kit::G_THIS_ENTITY, health, loop.Local(0));
    loop.Done();
    p.CompleteEntryPoints();
    Seed("progs", "loop.dat", p.Build());
}

void EntityTexts()
{
    // Opens with an entity that has no keys at all. The doubled backslash in "bob\\n" puts a
    // backslash and an n in the file, so the entity parser meets the escape itself and not a line
    // break.
    Seed("entities", "map.ent",
         "{ }\n"
         "{ \"classname\" \"worldspawn\" \"message\" \"The Keep\" \"light\" \"300\" }\n"
         "{ \"classname\" \"info_player_start\" \"origin\" \"0 0 24\" \"angle\" \"90\" }\n"
         "{ \"classname\" \"monster\" \"owner_name\" \"bob\\n\" \"th_pain\" \"monster_think\" "
         "\"goal_field\" \"light_lev\" \"spot\" \"1 2 3\" \"enemy_ref\" \"1\" \"alpha\" \"0.5\" "
         "\"_comment\" \"x\" }\n");
    // The order follows a saved game: first a block of values without a classname, then the world,
    // then an entity.
    Seed("entities", "saved.ent",
         "{ \"total\" \"12\" \"motd\" \"hi\" \"gravity_dir\" \"0 0 -2\" \"hero\" \"1\" \"hook\" \"monster_think\" "
         "\"which_field\" \"spot\" }\n"
         "{ \"classname\" \"worldspawn\" }\n"
         "{ \"th_pain\" \"_SelfCall_\" \"light_lev\" \"_SelfCall_\" }\n");
    Seed("entities", "bad.ent", "{ } { \"enemy_ref\" \"5000\" }");
}

// Saved games: the one `save` wrote during the played game, and that file made old, cut,
// broken, of another line ending and of a level that does not exist.
void SavedGames(const fuzz::PlayedGame& game)
{
    // A string copy, so that the variants below can be made by text editing; the bytes stay as
    // they were, and played.sav is the file unchanged.
    const std::string saved(game.saved_game.begin(), game.saved_game.end());
    Seed("savegame", "played.sav", saved);
    // Each line feed gets a carriage return in front, so "5\n" becomes "5\r\n". Other characters
    // pass through.
    std::string crlf;
    for (char c : saved) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    Seed("savegame", "crlf.sav", crlf);
    // Two fixed lines that take nothing from the played game, so this seed is the same whatever
    // was saved.
    Seed("savegame", "old.sav", "4\nold\n");
    // The half is rounded down: 1001 characters leave 500. The cut ignores line and brace limits,
    // so the text can stop inside a value.
    Seed("savegame", "cut.sav", saved.substr(0, saved.size() / 2));
    // Adds a block after the last entity whose key has no value before the closing brace.
    Seed("savegame", "broken.sav", saved + "{ \"health_value\" }\n");
    std::string elsewhere = saved;
    // The line breaks on both sides make the search match a whole line, so the level's name inside
    // a longer line is left alone. Only the first such line changes; if there is none, the seed
    // equals played.sav.
    const std::string level = std::string("\n") + fuzz::kGameLevel + "\n";
    if (const size_t at = elsewhere.find(level); at != std::string::npos)
        elsewhere.replace(at, level.size(), "\nnowhere\n");
    Seed("savegame", "elsewhere.sav", elsewhere);
}

void Commands()
{
    // An alias is defined, run and removed in that order, as the later lines depend on the earlier
    // ones. The semicolons inside the quotes belong to the alias text and do not end the alias
    // command.
    Seed("commands", "basics.cfg",
         "echo hello; alias greet \"echo hi; wait; echo there\"\ngreet\nunalias greet\n"
         "set fuzz_a 3; inc fuzz_a; dec fuzz_a 2; mul fuzz_a 4; add fuzz_a fuzz_a\n"
         "exec fuzz.cfg\nfuzzed\ncvarlist fuzz\ncmdlist\n");
    Seed("commands", "scripts.cfg",
         "set t 1; toggle t; toggletext t on off; bound t 0 5; concat t \"a b\" c; showvar t\n"
         "slider t 0 10 1; combobox t a b c; link t developer; accum t 2; reset t\n"
         "trigger nothing; triggerlist; bindefault menu; decho \"x\"\n");
    // The body of a1 is a2 and the body of a2 is a1, so running a1 leads from one to the other and
    // back. The first line leaves a quote open at its end.
    Seed("commands", "quotes.cfg",
         "echo \"unterminated ; still quoted\necho \"a\";echo b // comment\n"
         "alias a1 \"a2\"\nalias a2 \"a1\"\na1\nwait;wait;echo late\nprinttxt kovra.rc\npath\nflush\n");
    Seed("commands", "network.cfg", "maxplayers 4\nlisten 1\nport 26001\nlisten 0\nslist\nmaxplayers\nport\n");
}

// Quick-menu files as players and mods write them: a menu of the player's own built with
// the item variables and additem, the presets driven from a file, and the numbers a file can
// set out of their ranges.
void QuickMenus()
{
    // Starts with menu_clear so that the items which follow are not mixed with an earlier menu,
    // then fills the menu in both ways, through additem and through the menu_ and xmenu_
    // variables.
    Seed("quickmenu", "own.menu.txt",
         "// my menu\nmenu_clear\nmenu_0 \"My Menu\"\nadditem \"Start\" \"map start\"\n"
         "additem \"Louder\" \"volume 1;echo loud\"\nmenu_3 Third; xmenu_3 \"menu_down;menu_exec\"\n"
         "menu_items 3\nmenu_select 1\nmenu_scale 3\nloadhud gfx/own.lmp 4 2000 2000 own\n");
    Seed("quickmenu", "presets.menu.txt",
         "qmenu eyecandy\nmenu_down\nmenu_down\nmenu_exec\nqmenu load\nmenu_big\nqmenumode lux\n"
         "qmenu save\nmenu_small\nqmodal\nqmenu hard\nlisthud\nunloadhud own\n");
    // Numbers outside a 32-bit integer: 99999999999 is above the largest, and -2147483649 is one
    // below the smallest. Beside them stand a fraction, a negative item count, an additem with no
    // arguments and two additems made after the count was set to 48.
    Seed("quickmenu", "ranges.menu.txt",
         "qmenu main\nmenu_select 3.7\nmenu_scale 99999999999\nmenu_items -5\nadditem\n"
         "menu_items 48\nadditem a b\nadditem c d\nmenu_select -2147483649\n"
         "loadhud gfx/x.lmp 3 99999999999 -99999999999\nmenu_0 \"&f900 red&r\"\n");
}

// Menu configuration files as savemenucfg writes them and as players edit them: the written
// form with items beyond the editor's nine, the tab form of the settings lines, texts with
// quotes, semicolons and escapes, comments and blank lines, and an item text that tries to end
// its quotes.
void MenuConfigs()
{
    // Item 60 is written with "set" in front, unlike the low-numbered ones, and the three settings
    // at the end have a tab between name and value.
    Seed("menucfg", "saved.txt",
         "// Autogenerated\n\n menu_mode 1\n menu_clear\nmenu_0 \"My Menu\"\nxmenu_0 \".\"\n"
         "menu_1 \"Start\"\nxmenu_1 \"map start\"\nmenu_2 \"Louder\"\nxmenu_2 \"volume 1;echo loud\"\n"
         "menu_3 \"it's mine\"\nxmenu_3 \"menu_down;menu_exec\"\nset menu_60 \"sixty\"\n"
         "menu_items\t\"3\"\nmenu_select\t\"1\"\nmenu_image\t\"gfx/menu.tga\"\n");
    // On the xmenu_1 line the quote comes after the text has begun, so fuzz_canary stands behind a
    // semicolon. The same name is then the body of an alias called menu_4, and the next line uses
    // that name with an argument.
    Seed("menucfg", "edited.txt",
         "\t// by hand\n menu_mode 1\n\n\tmenu_clear\nmenu_0 Title; menu_1 \"a \\\"b\\\" c\"\n"
         "xmenu_1 x\";fuzz_canary;\"\nmenu_9 \"&f900 red&r\"\nxmenu_9 \"" + std::string(60, 'z') + "\"\n"
         "menu_image \"\"\nmenu_items 9\nmenu_select 0\nalias menu_4 fuzz_canary\nmenu_4 four\n");
    Seed("menucfg", "ranges.txt",
         "menu_mode 1\nmenu_clear\nmenu_0 \"Ranges\"\nmenu_items 99999999999\nmenu_select -3\n"
         "set menu_199 last; set xmenu_199 \"echo last\"\nset menu_200 beyond\nqmenu main\nmenu_5 \"five;six\"\n");
}

// A mode byte, then messages in the records of fuzz/net_harness.h.
Bytes Records(int mode, const std::vector<std::pair<int, Bytes>>& records)
{
    // Joins the records straight after the mode byte, in the given order and with no count in
    // front; with an empty list the input is the mode byte alone. The mode has to fit in one byte.
    // What the mode and the flags mean is up to the harness that reads them.
    Bytes out = {(uint8_t)mode};
    for (const auto& [flags, bytes] : records) {
        const Bytes record = fuzz::PacketRecord(flags, bytes);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// The command byte, the text and a closing zero: "begin" takes 7 bytes. The zero lets several
// commands be joined into one message, and it keeps the search in SentRecords from matching a
// longer word that starts with "begin".
Bytes CommandMessage(const std::string& line)
{
    Bytes m = {clc_command};
    m.insert(m.end(), line.begin(), line.end());
    m.push_back(0);
    return m;
}

// What the local client sent its server, as records (flag bit 0: unreliable): all of it, or
// what came after its sign-on.
std::vector<std::pair<int, Bytes>> SentRecords(const fuzz::PlayedGame& game, bool after_signon)
{
    std::vector<std::pair<int, Bytes>> records;
    // When everything is wanted the gate is open from the start, so the search below changes
    // nothing.
    bool begun = !after_signon;
    const Bytes begin = CommandMessage("begin");
    for (const auto& [type, message] : game.client_messages) {
        // This test comes before the search on purpose: the message that carries "begin" is itself
        // part of the sign-on and is left out, and recording starts with the one after it. If
        // "begin" never turns up, the result is empty, which is why callers test for that before
        // they use front().
        if (begun)
            records.push_back({type == 2 ? 1 : 0, message});
        // Looks anywhere in the message, because a client can put several commands into one.
        if (std::search(message.begin(), message.end(), begin.begin(), begin.end()) != message.end())
            begun = true;
    }
    return records;
}

// Client message harness: bits 0-1 of the mode byte are the sign-on stage less one, bit 2 a
// one-player game.
void ClientMessages(const fuzz::PlayedGame& game)
{
    const std::vector<std::pair<int, Bytes>> played = SentRecords(game, true);
    Seed("client_messages", "signon.msg", Records(0, SentRecords(game, false)));
    // Mode 3 is sign-on stage 4, as the bits hold the stage less one; 3 | 4 in the next seed is 7,
    // the same stage with the one-player bit added.
    Seed("client_messages", "game.msg", Records(3, played));
    Seed("client_messages", "single_player.msg", Records(3 | 4, played));
    Seed("client_messages", "prespawn.msg", Records(1, {{0, CommandMessage("prespawn")}, {0, CommandMessage("prespawn")}}));
    // The name, colour and spawn commands travel in one message, which works because each ends in
    // its own zero; "begin" follows in a second message.
    Seed("client_messages", "spawn.msg",
         Records(2, {{0, kit::Join({CommandMessage("name \"fuzz\""), CommandMessage("color 3 4"), CommandMessage("spawn ")})},
                     {0, CommandMessage("begin")}}));
    // Each line becomes a reliable message of its own, so a command that is refused does not take
    // the rest of the list with it.
    std::vector<std::pair<int, Bytes>> chat;
    for (const char* line : {"say \"hello\"", "say_team x", "tell fuzz hi", "kill", "pause", "pause", "give h 50",
                             "give 3", "kick # 2 reason", "name two words", "color 13", "status", "ping", "god",
                             "notarget", "noclip", "fly", "upgrade ProtoUp1", "kcexec quit", "ban x", "sayhello x"})
        chat.push_back({0, CommandMessage(line)});
    Seed("client_messages", "chat.msg", Records(3, chat));
    // front() on an empty vector is undefined, so the seed is written only when the client sent
    // something after its sign-on. A real message comes first, then the disconnect as an
    // unreliable one.
    if (!played.empty())
        Seed("client_messages", "drop.msg", Records(3, {played.front(), {1, {clc_disconnect}}}));
    // The 9 follows a whole clc_nop, so the reader meets it in the middle of a message and not at
    // its start.
    Seed("client_messages", "unknown.msg", Records(3, {{0, {clc_nop, 9}}, {1, {0}}}));
}

void Models()
{
    Seed("models", "triangle.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    Seed("models", "triangle.md2", kit::BuildMd2(kit::OneTriangleMd2()));
    Seed("models", "surface.md3", kit::BuildMd3(kit::OneSurfaceMd3()));
    // One sprite with both kinds of frame: a single picture, and a group of two smaller ones.
    kit::Sprite sprite;
    sprite.frames.push_back(kit::SpriteSingle(kit::SpriteFlatImage(8, 8, 3)));
    sprite.frames.push_back(kit::SpriteGroup({kit::SpriteFlatImage(4, 4, 1), kit::SpriteFlatImage(4, 4, 2)}));
    Seed("models", "frames.spr", kit::BuildSprite(sprite));
    Seed("models", "player.mdl", kit::SamplePlayerModel());
    Seed("models", "monster.mdl", kit::SampleMonsterModel());
    Seed("models", "light.spr", kit::SampleLightSprite());
}

void Terrains()
{
    // Raises or lowers only the points on a grid of 7 by 5 and leaves the others at the starting
    // height, which makes steep steps. Heights are bytes, so a sum of 262 becomes 6.
    kit::Heightmap hills(20);
    for (int x = 0; x < kit::kTerrainGrid; x += 7)
        for (int y = 0; y < kit::kTerrainGrid; y += 5)
            hills.Set(x, y, static_cast<uint8_t>((x * 3 + y) & 0xFF));
    Seed("terrain", "hills.raw", hills.Build());
    // The placement the harness reads from the first bytes: origin 0, scale 1.
    Bytes placed = kit::Heightmap(9).Build();
    const float unit[3] = {1, 1, 1};
    // Twelve zero bytes are three floats of 0 for the origin, and the copy after them puts three
    // floats of 1 for the scale. Together they overwrite the first 24 bytes of the heights, which
    // the file therefore has to have.
    memset(placed.data(), 0, 12);
    memcpy(placed.data() + 12, unit, sizeof unit);
    Seed("terrain", "unit_scale.raw", placed);
    Seed("terrain", "short.raw", kit::Heightmap(200).Build(4000));
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    // The file ends up 64 bytes longer than one byte for each grid point.
    Seed("terrain", "long.raw", kit::Heightmap(1).Build(static_cast<size_t>(kit::kTerrainGrid) * kit::kTerrainGrid + 64));
}

void Scripts()
{
    // The last line has two entries that each name the other as their next stage, once in
    // capitals, so following the stages leads round in a circle if names are compared without
    // case.
    Seed("rscript", "textures.txt",
         "a { map b }\n"
         "c { anim 2 d e set animtime 0.5 }\n"
         "water1 {\n  scroll 0.5 -0.25\n  turb 20 4\n  turbvert 1 2 3 4\n  set alpha 0.5 set blendfunc 1\n"
         "  set texscale 2 set envmap 1 set other 3\n  stage c\n  water fullbrights islava issky\n}\n"
         "grass1 { grass progs/grass.mdl 0.5 grass2 progs/grass2.mdl 1 detail gfx/detail 8 smokefire 3 0.5 }\n"
         "loop1 { stage loop2 nodraw } loop2 { stage LOOP1 istele iswater fsnow frain flight ftele }\n");
    // Counts and values that do not fit their text: a set with nothing after it, a brace joined to
    // its number, 40 frames announced with three names given, and a negative frame count.
    Seed("rscript", "numbers.txt", "n { set alpha } m { scroll 1.5} x { anim 40 f0 f1 f2 } y { anim -3 set animtime 0 }");
    Seed("mscript", "models.txt",
         "progs/flame.mdl { use_FIRELAMP corona 32 }\n"
         "progs/player.mdl { use_FOOTSOUND use_GIB flags 8 flags 1 effects 1 2 3 }\n"
         "progs/glow.mdl { glow 1 0.5 0.25 24 fullbright noshadown use_GRASS2 use_FLIES1 use_WALLSMOKE }\n"
         "PROGS/MISSILE.MDL { USE_missile use_FIRE2 use_LUX use_VORE use_LIGHT }\n");
    // The entries are out of order and one has a letter where the others have a number, so a
    // reader cannot count on the sequence.
    Seed("crosshair", "crosshair.txt",
         "1 { set xsize 24 set ysize 8 set red 0.25 set green 0.5 set blue 0.75 set alpha 1 }\n"
         "3 { file gfx/cross3 set xsize 16 set ysize 16 set alpha 0.5 }\n"
         "10 { set xsize 5 } x { file y } 9 { set other 1 }\n");
    Seed("pointfile", "leak.pts", "1 2 3\n-4.5 5e1 6\n128.25 -0 1e-3\n");
    // The second point has two coordinates, so the file ends in the middle of a point.
    Seed("pointfile", "damaged.pts", "1 2 3\n4 5\n");
    // Words and forms that C's number parsing accepts, such as nan, inf and the hexadecimal 0x1p3,
    // which is 8, next to "1-2", where a number ends before its word does.
    Seed("pointfile", "words.pts", "16 32 48\nnan inf 0\n0x1p3 1-2\n");
    // The keys come in either order, and entry 1 gives its delay twice.
    Seed("skybox", "skybox.txt",
         "0 { file night delay 10 set red 0.5 }\n1 { delay 5 file day delay 20 }\n2 { file dusk delay 30 }\n"
         "99 { file last delay 1 } 100 { file none delay 2 }\n");
}

// Datagram harness: bit 0 of the mode byte signs the remote client on, bit 1 makes it
// acknowledge nothing; each record's flags
// (fuzz_datagram.cpp): bits 0-1 reliable, unreliable, raw, raw from elsewhere; bit 2 and bits
// 4-7 a sequence offset ((bits 4-7) - 8).
void Datagrams(const fuzz::PlayedGame& game)
{
    using kit::DatagramPacket;
    const std::vector<std::pair<int, Bytes>> played = SentRecords(game, true);
    // This seed and the next hold the same records; only bit 1 of the mode differs, so one set of
    // traffic is run with and without acknowledgements.
    Seed("datagram", "game", Records(1, played));
    Seed("datagram", "game_unacknowledged", Records(1 | 2, played));
    Seed("datagram", "signon", Records(0, SentRecords(game, false)));
    // A reliable message of two fragments.
    Bytes long_message(12000, clc_nop);
    // The padding messages carry no data, so the text command is what shows the effect. It lies at
    // the very end of 12018 bytes and is reached only when the fragments have been put together.
    const Bytes say = CommandMessage("say the long one");
    long_message.insert(long_message.end(), say.begin(), say.end());
    Seed("datagram", "fragments", Records(1, {{0, long_message}, {0, CommandMessage("status")}}));
    // Packs the kind, the bit that turns the offset on, and the offset raised by 8 so that it is
    // not negative. offset(1, -1) is 1 | 4 | (7 << 4) = 117, and the reader gets 7 - 8 = -1 back.
    // Only -8 to 7 fit in the four bits.
    auto offset = [](int kind, int by) { return kind | 4 | ((by + 8) << 4); };
    std::vector<std::pair<int, Bytes>> sequences;
    // Without a game message the list stays empty, and the seed below is just its mode byte.
    if (!played.empty()) {
        const Bytes& move = played.front().second;
        // The move is sent in turn, one behind, five ahead, seven behind and in turn again, so
        // that the last shows how the connection goes on after the odd numbers. The reliable
        // messages then go through the same kinds of step.
        sequences = {{1, move}, {offset(1, -1), move}, {offset(1, 5), move}, {offset(1, -7), move}, {1, move},
                     {0, CommandMessage("ping")}, {offset(0, -1), CommandMessage("ping")}, {offset(0, 3), CommandMessage("god")}};
    }
    Seed("datagram", "sequences", Records(1, sequences));
    // The flags of a reliable datagram that ends its message, so each packet using them is a whole
    // message by itself.
    const uint32_t last = DGRAM_DATA | DGRAM_EOM;
    Seed("datagram", "raw",
         Records(1, {{2, DatagramPacket(DGRAM_ACK, 0)}, {2, Bytes(5, 0)}, {2, DatagramPacket(last, 0, {clc_nop}, 4)},
                     {2, kit::ControlPacket(ctl_serverinfo).String("KOVRA").Byte(NET_CONTROL_VERSION).Build()},
                     {3, DatagramPacket(last, 0, CommandMessage("kill"))}, {2, DatagramPacket(DGRAM_UNRELIABLE, 99, {clc_nop})}}));
}

void ControlMessages()
{
    using kit::ControlPacket;
    // The opening shared by the search and connect requests: the game's name, then the protocol
    // version. The last connect request below is built by hand to carry version 2.
    auto request = [](int command) { return ControlPacket(command).String("KOVRA").Byte(NET_CONTROL_VERSION).Build(); };
    Seed("control", "requests",
         Records(0, {{0, request(ctl_serverinfo)}, {0, ControlPacket(ctl_playerinfo).Byte(0).Build()},
                       {0, ControlPacket(ctl_ruleinfo).String("").Build()}, {0, request(ctl_connect)},
                       {0, request(ctl_connect)}, {4, request(ctl_connect)}, {1, ControlPacket(ctl_connect).String("KOVRA").Byte(2).Build()}}));
    std::vector<std::pair<int, Bytes>> every_player = {{0, request(ctl_serverinfo)}};
    // Gives each query its own flags, 0, 4, 8, 12 and 16, and asks for player slots 0 to 4 in
    // turn.
    for (int player = 0; player < 5; player++)
        every_player.push_back({4 * player, ControlPacket(ctl_playerinfo).Byte(player).Build()});
    // A rule query names the rule before the one wanted. The empty name therefore asks for the
    // first rule, and an unknown name has no successor.
    for (const char* previous : {"", "sv_gravity", "teamplay", "no_such_rule"})
        every_player.push_back({1, ControlPacket(ctl_ruleinfo).String(previous).Build()});
    Seed("control", "players_and_rules", Records(0, every_player));
    Seed("control", "search",
         Records(1, {{1, ControlPacket(ctl_serverinfo_reply).String("fake2:26000").String("base").String("start").Byte(1).Byte(8).Byte(3).Build()},
                       {2, ControlPacket(ctl_serverinfo_reply).String("").String("base").String("e1m1").Byte(0).Byte(4).Byte(2).Build()}}));
    // The number in an accept reply is the port on which the client goes on talking to the server.
    Seed("control", "accept", Records(2, {{0, ControlPacket(ctl_accept).Long(31000).Build()}}));
    Seed("control", "reject", Records(2, {{0, ControlPacket(ctl_reject).String("Server is full.\n").Build()}}));
    Seed("control", "players",
         Records(3, {{1, ControlPacket(ctl_playerinfo_reply).Byte(0).String("player").Long(0x13).Long(7).Long(90).String("fake2:1").Build()},
                       {0, ControlPacket(ctl_playerinfo_reply).Byte(1).String("other").Long(0).Long(-1).Long(0).String("x").Build()}}));
    // The last reply has no name or value, which is how a server says that its list of rules is
    // over.
    Seed("control", "rules",
         Records(4, {{0, ControlPacket(ctl_ruleinfo_reply).String("sv_gravity").String("800").Build()},
                       {0, ControlPacket(ctl_ruleinfo_reply).String("teamplay").String("0").Build()},
                       {0, ControlPacket(ctl_ruleinfo_reply).Build()}}));
}

// Demo harness: a byte of play mode (bit 0 signed on first, bit 1 rewind, bit 2 timedemo,
// bit 3 paused a while), then the demo file: the one the client recorded, cut, and with one
// block of a clock that no game plays (it ends the playback as a damaged demo).
void Demos(const fuzz::PlayedGame& game)
{
    // The mode byte goes in front of the demo's own first byte, so the harness has to take it off
    // before it reads the track line.
    auto with_mode = [](uint8_t mode, const Bytes& demo) {
        Bytes input = {mode};
        input.insert(input.end(), demo.begin(), demo.end());
        return input;
    };
    for (uint8_t mode : {0, 1, 2, 3, 4, 8})
        Seed("demo", "played" + std::to_string(mode) + ".dem", with_mode(mode, game.demo));
    // Keeps the first three fifths; multiplying before dividing avoids rounding the fraction to 0.
    // For 1001 bytes that is 3003 / 5 = 600, wherever in a block this falls.
    Seed("demo", "cut.dem", with_mode(0, Bytes(game.demo.begin(), game.demo.begin() + (long)(game.demo.size() * 3 / 5))));
    std::vector<kit::DemoBlock> blocks = fuzz::DemoBlocks(game.demo);
    // With more than eight blocks the copied one is never the first. Of 20 blocks, number 12 is
    // copied, its message replaced by a time message with a huge clock, and the copy put in at
    // place 12. The original moves to 13, so normal blocks come both before and after it.
    if (blocks.size() > 8) {
        kit::DemoBlock frozen = blocks[blocks.size() - 8];
        frozen.message = Wire().B(svc_time).F(1e15f).bytes;
        blocks.insert(blocks.end() - 8, frozen);
        Seed("demo", "damaged_clock.dem", with_mode(0, kit::BuildDemo(blocks, "-1")));
    }
    // The shortest playable shape: a track line and one block with zero view angles and a single
    // message byte.
    Seed("demo", "track.dem", with_mode(0, kit::BuildDemo({{{0, 0, 0}, {1}}}, "12")));
}

// Server message harness: a byte of the game's mode (bit 0 the local server keeps running,
// bit 1 the chase camera, bit 2 one player), then records (flag bit 0 unreliable) of the
// messages the played game's demo holds after the sign-on, of its whole sign-on again, and
// of single messages of every number between two of the game's.
void ServerMessages(const fuzz::PlayedGame& game)
{
    const std::vector<kit::DemoBlock> blocks = fuzz::DemoBlocks(game.demo);
    // Becomes the index after the block with sign-on stage 3. The loop does not stop at a match,
    // so the last block holding those two bytes decides; if none does, it stays 0 and the whole
    // demo counts as game.
    size_t first_game = 0;
    const Bytes stage3 = {svc_signonnum, 3};
    for (size_t i = 0; i < blocks.size(); i++)
        if (std::search(blocks[i].message.begin(), blocks[i].message.end(), stage3.begin(), stage3.end()) !=
            blocks[i].message.end())
            first_game = i + 1;
    std::vector<std::pair<int, Bytes>> all, in_game;
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < blocks.size(); i++) {  // the last block is the disconnect
        // The same message goes into both lists with different flags: reliable for the whole demo,
        // unreliable for the game part.
        all.push_back({0, blocks[i].message});
        if (i >= first_game)
            in_game.push_back({1, blocks[i].message});
    }
    Seed("server_messages", "game", Records(0, in_game));
    Seed("server_messages", "game_listen", Records(1, in_game));
    Seed("server_messages", "game_chase_single", Records(2 | 4, in_game));
    Seed("server_messages", "signon_again", Records(0, all));
    // The seeds below put each single message between in_game[0] and in_game[1], so both have to
    // exist.
    if (in_game.size() < 2)
        return;
    // False asks for the full set, among them the messages that end or stop the game. The game
    // message that follows then meets the state the single one left behind.
    for (const auto& [name, message] : fuzz::ServerMessageSingles(false))
        Seed("server_messages", "single_" + name, Records(0, {in_game[0], {0, message}, in_game[1]}));
}

// A temporary-entity harness input is one byte of effect settings, then the messages.
void TempEntities()
{
    // Collects the messages of the whole loop behind one settings byte, while each type also gets
    // a file of its own with another settings byte.
    Bytes all = {0x07};
    for (int type : kit::TempEntityTypes()) {
        const Bytes message = kit::SampleTempEntity(type);
        Bytes input = {0x05};
        input.insert(input.end(), message.begin(), message.end());
        Seed("tempents", "type" + std::to_string(type), input);
        all.insert(all.end(), message.begin(), message.end());
    }
    // Added after the loop, so every_type ends with a message that is not a temporary entity.
    const Bytes damage = kit::ServerMessage(svc_damage, {10, 30, 64, 0, 16});
    all.insert(all.end(), damage.begin(), damage.end());
    Seed("tempents", "every_type", all);
    // Beams owned by the view entity, with the chase camera on.
    const Bytes beams = kit::Join({kit::TempEntityMessage(5, {1, 0, 0, 0, 300, 0, 0}),
                                   kit::TempEntityMessage(48, {1, 0, 0, 0, 0, 300, 0, 7, "progs/bolt2.mdl"}),
                                   kit::TempEntityMessage(49, {1, 0, 0, 0, 0, 0, 0, 11, 1, 10, 3, 0})});
    // The settings byte has to come first, as the harness takes it off before it reads the
    // messages.
    Bytes chase = {0x3B};
    chase.insert(chase.end(), beams.begin(), beams.end());
    Seed("tempents", "beams_chase", chase);
}

}  // namespace

// Every sound of the sample game, and a few the sample does not have: stereo, a marked loop
// longer than the data, a file cut inside its data.
void Sounds()
{
    for (const auto& [name, wav] : kit::SampleSounds()) {
        // Sound names can hold directories, and a slash would put the seed into a subdirectory of
        // its harness; "a/b.wav" becomes "a_b.wav".
        std::string file = name;
        for (char& c : file)
            if (c == '/')
                c = '_';
        Seed("wav", file, kit::BuildWav(wav));
    }
    kit::Wav stereo;
    stereo.channels = 2;
    // One run of samples serves both channels: WAV stereo is interleaved, so left and right take
    // them in turn.
    stereo.samples = kit::ToneSamples(11025, 0.05f, 440, 9000);
    Seed("wav", "stereo.wav", kit::BuildWav(stereo));
    kit::Wav marked;
    marked.bits = 8;
    marked.samples = kit::ToneSamples(11025, 0.05f, 440, 9000);
    marked.loop_start = 10;
    // The tone is 0.05 seconds at 11025 a second, about 551 samples, so a loop of 100000 ends far
    // behind the data.
    marked.loop_length = 100000;
    Seed("wav", "long_mark.wav", kit::BuildWav(marked));
    kit::Wav cut;
    cut.rate = 22050;
    cut.samples = kit::NoiseSamples(22050, 0.05f, 9000, 3, false);
    cut.loop_start = 500;
    Bytes bytes = kit::BuildWav(cut);
    // Cutting after the build leaves the lengths in the file's headers at their full values, so
    // they promise more than the file holds. The file has to be longer than 301 bytes, or the
    // unsigned subtraction would wrap.
    bytes.resize(bytes.size() - 301);
    Seed("wav", "cut.wav", bytes);
}

// Status 2 means wrong arguments. Status 0 is reached only after each write has succeeded, since a
// failed one ends the program through its exception and a failed game ends it inside
// PlayRecordedGame.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    out_dir = argv[1];
    std::error_code ec;
    // Deletes whatever DIR held, so seeds that are no longer made do not linger; DIR must be a
    // directory that holds nothing else of value. With the error code given, a failure here does
    // not throw.
    std::filesystem::remove_all(out_dir, ec);
    Packs();
    Wads();
    Maps();
    // Streams of whole server messages, as the server cuts a client's queued data into
    // pieces: every temporary entity with a layout, and the messages of a sign-on.
    {
        // These streams are messages joined end to end with no mode byte and no records, so the
        // length of each message is the only thing that tells where the next begins.
        std::vector<Bytes> parts;
        for (int type : kit::TempEntityTypes())
            parts.push_back(kit::SampleTempEntity(type));
        Seed("message_length", "tempents", kit::Join(parts));
        Seed("message_length", "signon",
             kit::Join({kit::ServerMessage(svc_print, {"welcome\n"}), kit::ServerMessage(svc_setview, {1}),
                        kit::ServerMessage(svc_signonnum, {1}),
                        kit::ServerMessage(svc_spawnbaseline, {300, 2, 0, 1, 0, 64, 0, 0, 90, 24, 0}),
                        kit::ServerMessage(svc_spawnstatic, {3, 0, 0, 0, 8, 0, 8, 0, 8, 0}),
                        kit::ServerMessage(svc_lightstyle, {0, "abcz"}), kit::ServerMessage(svc_signonnum, {2}),
                        Bytes{0x81, 0x90, 0x01, 5, 0, 0, 0x80, 0x3F}, kit::ServerMessage(svc_stufftext, {"begin\n"})}));
    }
    Images();
    Programs();
    EntityTexts();
    Commands();
    QuickMenus();
    MenuConfigs();
    Models();
    Terrains();
    Scripts();
    ControlMessages();
    TempEntities();
    Sounds();
    // Last: the game host takes the engine over.
    const fuzz::PlayedGame game = fuzz::PlayRecordedGame();
    // The game is played once and passed on as const, so the five groups below draw on the same
    // demo, save and messages. They do not depend on each other's order.
    SavedGames(game);
    ClientMessages(game);
    Datagrams(game);
    Demos(game);
    ServerMessages(game);
    printf("make_fuzz_seeds: %d seeds in %s\n", written, out_dir.c_str());
    return 0;
}
