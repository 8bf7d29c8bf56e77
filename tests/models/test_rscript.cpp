// Texture scripts: reading scripts/textures.txt, the case-insensitive lookup and what it
// resolves, animation frames over time, the texture-coordinate transforms, and a map whose
// texture names a script with a grass model.
#include "test_scripts_setup.h"

#include <cmath>

#include "kit/alias.h"

namespace {

std::string Many(int count, const std::string& prefix)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += prefix + std::to_string(i) + " { map img" + std::to_string(i) + " }\n";
    return text;
}

}  // namespace

TEST_F(ScriptTest, EntriesFromIndexOne)
{
    EXPECT_EQ(ReadTextures("a { map b }\nc { anim 2 d e set animtime 0.5 }\n"), " *Loaded Rscript\n");
    EXPECT_STREQ(Entry(0).name, "");
    EXPECT_STREQ(Entry(1).name, "a");
    EXPECT_STREQ(Entry(1).base_image, "b");
    EXPECT_EQ(Entry(1).map, 1);
    EXPECT_EQ(Entry(1).alpha, 1);
    EXPECT_EQ(Entry(1).texscale, 1);
    EXPECT_EQ(Entry(1).animtime, 1);
    EXPECT_STREQ(Entry(2).name, "c");
    EXPECT_EQ(Entry(2).anim, 1);
    EXPECT_EQ(Entry(2).frame_count, 2);
    EXPECT_STREQ(Entry(2).frame_images[0], "d");
    EXPECT_STREQ(Entry(2).frame_images[1], "e");
    EXPECT_FLOAT_EQ(Entry(2).animtime, 0.5f);
    EXPECT_STREQ(Entry(3).name, "");
}

TEST_F(ScriptTest, LookupIgnoresCaseAndResolvesTheBaseImage)
{
    ReadTextures("a { map b }\nWall2 { }\nC { set texscale 3 }\n");
    EXPECT_EQ(R_LookupTextureScript("A"), 1);
    EXPECT_EQ(R_LookupTextureScript("wall2"), 2);
    EXPECT_EQ(R_LookupTextureScript("c"), 3);
    EXPECT_EQ(R_LookupTextureScript("nothing"), 0);
    EXPECT_EQ(R_LookupTextureScript(""), 0);
    // Without "map" an entry's own name is its base image.
    EXPECT_STREQ(Entry(2).base_image, "Wall2");
    EXPECT_STREQ(Entry(1).base_image, "b");
}

TEST_F(ScriptTest, TheNameBeforeTheBraceWinsAndOutsideTokensNameTheEntry)
{
    ReadTextures("first second { map x } } third { }");
    EXPECT_STREQ(Entry(1).name, "second");
    // Outside a body "}" is a name like any other, and the last one before "{" wins.
    EXPECT_STREQ(Entry(2).name, "third");
}

TEST_F(ScriptTest, KeywordsAndTheirArguments)
{
    ReadTextures(
        "s {\n"
        "  SCROLL 0.25 -2\n"
        "  Turb 3 4\n"
        "  turbvert 5 6 7 8 water\n"
        "  grass progs/grass.mdl 0.75\n"
        "  grass2 progs/grass2.mdl 0.5\n"
        "  detail textures/detail 9\n"
        "  smokefire 12.9 1.5\n"
        "  stage other\n"
        "  set alpha 0.5 set blendfunc 1.9 set envmap 2 set color 77 set texscale 2\n"
        "  nodraw fullbrights istele issky islava fsnow frain flight ftele\n"
        "  unknown words { are ignored\n"
        "}\n"
        "t { iswater }\n");
    const TextureScript& e = Entry(1);
    EXPECT_EQ(e.scroll, 1);
    EXPECT_FLOAT_EQ(e.scroll_speed[0], 0.25f);
    EXPECT_FLOAT_EQ(e.scroll_speed[1], -2);
    EXPECT_EQ(e.turb, 1);
    EXPECT_EQ(e.turb_params[0], 3);
    EXPECT_EQ(e.turb_params[1], 4);
    EXPECT_EQ(e.turbvert, 1);
    EXPECT_EQ(e.turbvert_param, 5);
    EXPECT_EQ(e.water, 1);  // read after the three numbers turbvert drops
    EXPECT_EQ(e.grass, 1);
    EXPECT_STREQ(e.grass_model_name, "progs/grass.mdl");
    EXPECT_FLOAT_EQ(e.grass_density, 0.75f);
    EXPECT_EQ(e.grass2, 1);
    EXPECT_STREQ(e.grass2_model_name, "progs/grass2.mdl");
    EXPECT_FLOAT_EQ(e.grass2_density, 0.5f);
    EXPECT_EQ(e.detail, 1);
    EXPECT_STREQ(e.detail_image, "textures/detail");
    EXPECT_EQ(e.detail_scale, 9);
    EXPECT_EQ(e.smokefire, 1);
    EXPECT_EQ(e.smokefire_amount, 12);
    EXPECT_FLOAT_EQ(e.smokefire_value, 1.5f);
    EXPECT_STREQ(e.stage_name, "other");
    EXPECT_FLOAT_EQ(e.alpha, 0.5f);
    EXPECT_EQ(e.blendfunc, 1);
    EXPECT_EQ(e.envmap, 2);
    EXPECT_EQ(e.texscale, 2);  // the unknown property's value was read all the same
    for (int flag : {e.nodraw, e.fullbrights, e.istele, e.issky, e.lava_or_water, e.fsnow, e.frain, e.flight, e.ftele})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(Entry(2).lava_or_water, 1);
    EXPECT_EQ(Entry(2).water, 0);
}

TEST_F(ScriptTest, NumbersThatAreNotNumbers)
{
    // "set alpha }": no number, alpha 0, and the "}" still closes the body.
    ReadTextures("a { set alpha } b { scroll 1.5} c { set animtime 0.25x map y }");
    EXPECT_EQ(Entry(1).alpha, 0);
    EXPECT_STREQ(Entry(2).name, "b");
    // What follows a number inside its token is read as the next token.
    EXPECT_FLOAT_EQ(Entry(2).scroll_speed[0], 1.5f);
    EXPECT_EQ(Entry(2).scroll_speed[1], 0);
    EXPECT_STREQ(Entry(3).name, "c");
    EXPECT_FLOAT_EQ(Entry(3).animtime, 0.25f);
    EXPECT_STREQ(Entry(3).base_image, "y");
}

TEST_F(ScriptTest, AnimationCountsAreBounded)
{
    std::string names;
    for (int i = 0; i < 22; i++)
        names += " f" + std::to_string(i);
    ReadTextures("a { anim 22" + names + " map last }\nb { anim 0 }\nc { anim -5 map z }\nd { anim 1e30 q }");
    EXPECT_EQ(Entry(1).frame_count, 20);
    EXPECT_STREQ(Entry(1).frame_images[19], "f19");
    EXPECT_STREQ(Entry(1).base_image, "last");  // the surplus names were read as tokens
    EXPECT_EQ(Entry(2).frame_count, 0);
    EXPECT_EQ(Entry(3).frame_count, 0);
    EXPECT_STREQ(Entry(3).base_image, "z");
    EXPECT_EQ(Entry(4).frame_count, 20);
}

TEST_F(ScriptTest, LongNamesAreCutAndTheTableEndsAt511Entries)
{
    const std::string longname(300, 'n');
    ReadTextures(longname + " { map " + longname + " stage " + longname + " grass " + longname + " 1 }\n" +
                 Many(600, "e"));
    EXPECT_EQ(std::string(Entry(1).name), std::string(55, 'n'));
    EXPECT_EQ(std::string(Entry(1).base_image), std::string(55, 'n'));
    EXPECT_EQ(std::string(Entry(1).stage_name), std::string(59, 'n'));
    EXPECT_EQ(std::string(Entry(1).grass_model_name), std::string(254, 'n'));
    EXPECT_STREQ(Entry(2).name, "e0");
    EXPECT_STREQ(Entry(511).name, "e509");
    EXPECT_EQ(R_LookupTextureScript("e509"), 511);
    EXPECT_EQ(R_LookupTextureScript("e510"), 0);
    EXPECT_EQ(R_LookupTextureScript("e599"), 0);
}

TEST_F(ScriptTest, MissingFileAndTheGameDirectoryFirst)
{
    EXPECT_EQ(CaptureConsole([] { R_LoadRscripts(); }), " &f9000 *Failed to load Rscript &r\n");
    EXPECT_EQ(R_LookupTextureScript("a"), 0);

    PutText("scripts/textures.txt", "base { }");
    PutText("mymod/scripts/textures.txt", "modded { }");
    Start({"-game", "mymod"});
    ResetTextureCache();
    EXPECT_EQ(CaptureConsole([] { R_LoadRscripts(); }), " *Loaded Rscript\n");
    EXPECT_STREQ(Entry(1).name, "modded");
}

TEST_F(ScriptTest, AnimationFramesOverTime)
{
    ReadTextures("a { anim 4 f0 f1 f2 f3 set animtime 1 }");
    ASSERT_EQ(R_LookupTextureScript("a"), 1);
    for (int i = 0; i < 4; i++)
        texture_scripts[1].frame_textures[i] = 100 + i;

    // From a switch time of 0: frame 0 for the first second, then one frame a second, wrapping
    // after frame 3; sampling at two frames a second changes nothing.
    const struct {
        double clock;
        int frame;
    } steps[] = {{0.5, 0}, {1.0, 0}, {1.5, 1}, {2.0, 1}, {2.5, 2}, {3.0, 2}, {3.5, 3}, {4.0, 3}, {4.5, 0}, {5.5, 1}};
    for (const auto& s : steps) {
        host_game_clock = s.clock;
        EXPECT_EQ(R_ScriptAnimTexture(1), 100 + s.frame) << s.clock;
    }
    // A long pause advances by its whole periods at once.
    host_game_clock = 5.5 + 10;
    EXPECT_EQ(R_ScriptAnimTexture(1), 100 + (1 + 10) % 4);
    // The clock going back (a new game) restarts the switch time at 0.
    host_game_clock = 0.5;
    EXPECT_EQ(R_ScriptAnimTexture(1), 100 + (1 + 10) % 4);
    EXPECT_EQ(texture_scripts[1].switch_time, 0);
    host_game_clock = 1.25;
    EXPECT_EQ(R_ScriptAnimTexture(1), 100 + (2 + 10) % 4);
}

TEST_F(ScriptTest, AnimationsWithoutFramesOrPeriodStayPut)
{
    ReadTextures("none { anim 0 }\nzero { anim 2 a b set animtime 0 }\nback { anim 2 a b set animtime -1 }\n");
    for (int i = 1; i <= 3; i++)
        R_LookupTextureScript(Entry(i).name);
    texture_scripts[1].base_texture = 55;
    texture_scripts[2].frame_textures[0] = 7;
    texture_scripts[3].frame_textures[0] = 9;
    for (double clock : {1.0, 50.0, 1e9}) {
        host_game_clock = clock;
        EXPECT_EQ(R_ScriptAnimTexture(1), 55);
        EXPECT_EQ(R_ScriptAnimTexture(2), 7);
        EXPECT_EQ(R_ScriptAnimTexture(3), 9);
    }
    EXPECT_EQ(R_ScriptAnimTexture(-1), 0);
    EXPECT_EQ(R_ScriptAnimTexture(512), 0);
}

TEST_F(ScriptTest, TextureCoordinateTransforms)
{
    ReadTextures("plain { }\nscaled { set texscale 2 }\nscrolled { scroll 0.5 -0.25 }\nwavy { turb 20 4 }\n");
    host_real_clock = 2;
    EXPECT_EQ(R_ScriptTexCoordS(0.75f, 0), 0.75f);
    EXPECT_EQ(R_ScriptTexCoordS(0.75f, 1), 0.75f);
    EXPECT_EQ(R_ScriptTexCoordT(0.75f, 2), 1.5f);
    EXPECT_FLOAT_EQ(R_ScriptTexCoordS(0.75f, 3), 1.75f);
    EXPECT_FLOAT_EQ(R_ScriptTexCoordT(0.75f, 3), 0.25f);
    const double phase = 0.75 * 0.1 + 2;
    EXPECT_FLOAT_EQ(R_ScriptTexCoordS(0.75f, 4), static_cast<float>(0.75 + std::sin(phase) * std::sin(phase * 1.0) / 4));
    EXPECT_FLOAT_EQ(R_ScriptTexCoordT(0.75f, 4), R_ScriptTexCoordS(0.75f, 4));
    // Indexes outside the table are no script: 512 included.
    strcpy(texture_scripts[511].name, "last");
    texture_scripts[511].texscale = 5;
    for (int index : {512, 513, 100000, -1})
        EXPECT_EQ(R_ScriptTexCoordS(0.75f, index), 0.75f) << index;
    EXPECT_EQ(R_ScriptTexCoordS(0.75f, 511), 3.75f);
}

TEST_F(ScriptTest, StageChainsThatComeBackStop)
{
    ReadTextures("a { stage b }\nb { stage A }\nself { stage self }\nlone { stage nowhere }\n");
    EXPECT_EQ(R_LookupTextureScript("a"), 1);
    EXPECT_EQ(Entry(1).stage_index, 2);
    EXPECT_EQ(Entry(2).stage_index, 1);
    EXPECT_EQ(R_LookupTextureScript("self"), 3);
    EXPECT_EQ(Entry(3).stage_index, 3);
    EXPECT_EQ(R_LookupTextureScript("lone"), 4);
    EXPECT_EQ(Entry(4).stage_index, 0);
}

TEST_F(ScriptTest, GrassModelsAndDetailImages)
{
    Put("progs/grass.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    ReadTextures("g { grass progs/grass.mdl 2 grass2 progs/none.mdl 1 detail gfx/none 4 }\nh { grass");
    EXPECT_EQ(R_LookupTextureScript("g"), 1);
    ASSERT_NE(Entry(1).grass_model, nullptr);
    EXPECT_STREQ(Entry(1).grass_model->name, "progs/grass.mdl");
    EXPECT_EQ(Entry(1).grass_model->type, MOD_ALIAS);
    EXPECT_EQ(Entry(1).grass, 1);
    EXPECT_EQ(Entry(1).grass2, 0);  // the model is missing
    EXPECT_EQ(Entry(1).grass2_model, nullptr);
    EXPECT_EQ(Entry(1).detail, 0);  // no image (no image is read on a dedicated server)
    // A grass keyword at the end of the file names no model.
    EXPECT_EQ(R_LookupTextureScript("h"), 2);
    EXPECT_EQ(Entry(2).grass, 0);
}

TEST_F(ScriptTest, AMapsGrassModelIsLoadedOnceTheMapIsRead)
{
    // A grass model larger than the loader's own buffer goes through the scratch block, which
    // holds the map while its textures are read.
    kit::Mdl mdl = kit::OneTriangleMdl();
    mdl.skinwidth = mdl.skinheight = 64;
    mdl.skins = {kit::MdlFlatSkin(64, 64, 3)};
    const kit::Bytes grass = kit::BuildMdl(mdl);
    ASSERT_GT(grass.size(), 1024u);
    Put("progs/grass.mdl", grass);
    ReadTextures("lawn { grass progs/grass.mdl 3 }\n");

    kit::MapBuilder builder = Room(29);
    builder.Texture("lawn", 16, 16);
    builder.Box({-32, -32, 0}, {32, 32, 16}, kit::Contents::Solid, "lawn");
    builder.BrushEntity({{"classname", "func_door"}}, {{{100, 100, 0}, {120, 120, 64}}});
    const kit::Bytes file = builder.Build();
    ASSERT_GT(file.size(), 1024u);
    Model* m = nullptr;
    {
        FatalTrap trap;
        EXPECT_NO_THROW(m = LoadMap(file, "garden"));
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numsurfaces, kit::GetLump(file, kit::kLumpFaces).length / 20);
    EXPECT_EQ(m->numplanes, kit::GetLump(file, kit::kLumpPlanes).length / 20);
    ASSERT_NE(Tex(m, "lawn"), nullptr);
    EXPECT_EQ(Tex(m, "lawn")->script_index, 1);
    // The grass model is loaded, and the registry's loader state is the map's again.
    ASSERT_NE(Entry(1).grass_model, nullptr);
    EXPECT_EQ(Entry(1).grass_model->needs_load, 0);
    EXPECT_EQ(Entry(1).grass_model->type, MOD_ALIAS);
    EXPECT_EQ(Entry(1).grass, 1);
    EXPECT_EQ(loadmodel, Mod_FindSlot("*1"));
    EXPECT_STREQ(mod_block_name, "garden");
    EXPECT_EQ(mod_load_depth, 0);
}

TEST_F(ScriptTest, MapsAsGrassModelsOfEachOther)
{
    // Each map's texture names a script whose grass model is the other map (and itself).
    ReadTextures("ta { grass maps/b.bsp 1 grass2 maps/a.bsp 1 }\ntb { grass maps/a.bsp 1 }\n");
    kit::MapBuilder a = Room(29), b = Room(30);
    a.Box({0, 0, 0}, {16, 16, 16}, kit::Contents::Solid, "ta");
    b.Box({0, 0, 0}, {16, 16, 16}, kit::Contents::Solid, "tb");
    Put("maps/b.bsp", b.Build());
    Model* ma = LoadMap(a.Build(), "a");
    Model* mb = Mod_FindSlot("maps/b.bsp");
    EXPECT_EQ(mb->needs_load, 0);
    EXPECT_EQ(mb->bsp30, 1);
    EXPECT_EQ(ma->bsp30, 0);
    EXPECT_EQ(Entry(1).grass_model, mb);
    EXPECT_EQ(Entry(1).grass2_model, ma);
    EXPECT_EQ(Entry(2).grass_model, ma);
    EXPECT_EQ(Tex(mb, "tb")->script_index, 2);
}

TEST_F(ScriptTest, ABrokenGrassModelFailsTheLoadThatAskedAndLeavesNothingPending)
{
    Put("progs/bad.mdl", kit::Bytes{'V', 'Y', 'P', 'O', 6, 0, 0, 0, 1});
    ReadTextures("lawn { grass progs/bad.mdl 1 }\n");
    kit::MapBuilder builder = Room(29);
    builder.Box({0, 0, 0}, {16, 16, 16}, kit::Contents::Solid, "lawn");
    EXPECT_NE(HostErrorOf([&] { LoadMap(builder.Build(), "bad"); }), "<none>");
    EXPECT_EQ(mod_load_depth, 0);
    // Nothing is left over for the next load.
    Put("progs/bad.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    Model* other = LoadMap(Room(29).Build(), "other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Mod_FindSlot("progs/bad.mdl")->needs_load, 1);
}
