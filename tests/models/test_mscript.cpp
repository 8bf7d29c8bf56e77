// Model scripts: reading scripts/models.txt and what an entry copies into the model of its
// name, by hand and through the loaders.
#include "test_scripts_setup.h"

#include "kit/alias.h"

namespace {

// A model record as a loader leaves it before the script: its name and the presets.
Model Fresh(const char* name)
{
    // Value-initialised, so a field the presets leave alone starts at zero; the tests below count
    // on that when they expect 0 after a script.
    Model m{};
    snprintf(m.name, sizeof m.name, "%s", name);
    // The presets are chosen by the model's name, so the name has to be in place first:
    // progs/flame.mdl comes out with effect 2, progs/torch.mdl with none.
    Mod_ApplyEffectPresets(&m);
    return m;
}

}  // namespace

TEST_F(ScriptTest, FireLampCoronaAndTheDefaultEffectKind)
{
    EXPECT_EQ(ReadModels("progs/flame.mdl { use_FIRELAMP corona 32 }\nprogs/torch.mdl { corona 8 }\n"),
              " *Loaded mscript\n");
    Model flame = Fresh("progs/flame.mdl");
    ASSERT_EQ(flame.effect, 2);  // from the presets
    // The result is the index of the matching entry, counted from 1 in file order, which leaves 0
    // free to mean that no entry has this name.
    EXPECT_EQ(Mod_ApplyModelScript(flame.name, &flame), 1);
    EXPECT_EQ(flame.effect_switch[FX_FIRE_LAMP], 1);
    EXPECT_EQ(flame.flare_size, 32);
    EXPECT_EQ(flame.effect, 2);
    // The entry records the address of the model it was applied to. Here that is a local, so the
    // pointer is good only within this test.
    EXPECT_EQ(model_scripts[1].model, &flame);

    Model torch = Fresh("progs/torch.mdl");
    ASSERT_EQ(torch.effect, EF_KIND_NONE);
    EXPECT_EQ(Mod_ApplyModelScript(torch.name, &torch), 2);
    EXPECT_EQ(torch.flare_size, 8);
    // An entry gives the default kind only to a model that has none; the flame above kept its 2.
    EXPECT_EQ(torch.effect, EF_KIND_SCRIPT_DEFAULT);

    // No entry: nothing changes, the kind included.
    Model other = Fresh("progs/other.mdl");
    EXPECT_EQ(Mod_ApplyModelScript(other.name, &other), 0);
    EXPECT_EQ(other.effect, EF_KIND_NONE);
}

TEST_F(ScriptTest, EverySwitchKeywordReachesItsModelSwitch)
{
    // Each keyword string is pasted whole into an entry's body, so glow carries its four numbers
    // with it. Two keywords share FX_FIRE_TRAIL.
    const struct {
        const char* keyword;
        int effect_switch;
    } cases[] = {
        {"use_FIRE2", FX_FIRE_TRAIL},         {"use_MISSILE", FX_FIRE_TRAIL},     {"use_FIRELAMP", FX_FIRE_LAMP},
        {"use_BLUEFIRE2", FX_BLUE_FIRE2},     {"use_BLUEFIRE", FX_BLUE_FIRE},     {"use_DOWFIRE", FX_DOW_FIRE},
        {"use_ENGINEFIRE2", FX_ENGINE_FIRE2}, {"use_BIGFIRE", FX_BIG_FIRE},       {"use_FOGMAKER", FX_FOG_MAKER},
        {"use_FOGMAKERLITE", FX_FOG_MAKER_LITE}, {"use_WATERFALL", FX_WATERFALL}, {"use_SPARKSHOWER", FX_SPARK_SHOWER},
        {"use_ALIENBLOOD", FX_ALIEN_BLOOD},   {"use_BOLTFX", FX_BOLT},            {"use_SUN", FX_SUN},
        {"use_LASER", FX_LASER},              {"use_SPIKE", FX_SPIKE},            {"use_LUX", FX_LUX},
        {"use_GIB", FX_GIB},                  {"use_GRASS", FX_GRASS},            {"use_LUX2", FX_LUX2},
        {"use_LASERBEAM", FX_LASER_BEAM},     {"use_FOOTSOUND", FX_FOOTSTEPS},    {"use_LIGHT", FX_LIGHT},
        {"use_VORE", FX_VORE},                {"use_WALLSMOKE", FX_WALL_SMOKE},   {"glow 1 0.5 0.25 30", FX_GLOW},
    };
    std::string text;
    // The element's offset in the array numbers the entry, which works only while c is a reference
    // into cases; a copy would have an unrelated address. One entry per keyword keeps the switches
    // from mixing.
    for (const auto& c : cases)
        text += std::string("m_") + std::to_string(&c - cases) + " { " + c.keyword + " }\n";
    ReadModels(text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::string name = "m_" + std::to_string(&c - cases);
        // Names such as m_1 and m_10 also need a whole-name match: taking m_1's entry for m_10
        // would set the fire trail instead of the waterfall.
        Model m = Fresh(name.c_str());
        ASSERT_NE(Mod_ApplyModelScript(m.name, &m), 0);
        // The whole array is compared, so a keyword that sets a second switch, or that of a longer
        // keyword such as use_LUX2 for use_LUX, fails too.
        for (int s = 0; s < FX_SWITCH_COUNT; s++)
            EXPECT_EQ(m.effect_switch[s], s == c.effect_switch ? 1 : 0) << s;
        // These two are fields outside effect_switch, which the loop does not reach.
        EXPECT_EQ(m.use_grass2, 0);
        EXPECT_EQ(m.use_flies1, 0);
    }
}

TEST_F(ScriptTest, SwitchesOfTheirOwnGlowAndLightSwitches)
{
    ReadModels(
        "progs/a.mdl { use_GRASS2 use_FLIES1 glow 0.5 0.25 1 24 fullbright noshadown }\n"
        "progs/b.mdl { }\n");
    Model a = Fresh("progs/a.mdl");
    // Differs from the entry's glow size of 24, so a copied size would show.
    a.glow_radius = 3;
    Mod_ApplyModelScript(a.name, &a);
    EXPECT_EQ(a.use_grass2, 1);
    EXPECT_EQ(a.use_flies1, 1);
    EXPECT_EQ(a.effect_switch[FX_GRASS], 0);
    EXPECT_EQ(a.effect_switch[FX_GLOW], 1);
    // Only the glow switch reaches the model, not the entry's colour or size.
    EXPECT_EQ(a.glow_radius, 3);
    EXPECT_EQ(a.glow_colour[0], 0);
    EXPECT_FLOAT_EQ(model_scripts[1].glow_colour[0], 0.5f);
    EXPECT_EQ(model_scripts[1].glow_size, 24);
    EXPECT_EQ(a.fullbright, 1);
    EXPECT_EQ(a.noshadow, 1);

    // The entry's switches are copied as they are: a preset fullbright model with an entry
    // that names none loses it.
    Model laser = Fresh("progs/b.mdl");
    laser.fullbright = laser.noshadow = 1;
    Mod_ApplyModelScript(laser.name, &laser);
    EXPECT_EQ(laser.fullbright, 0);
    EXPECT_EQ(laser.noshadow, 0);
}

TEST_F(ScriptTest, FlagsAndEffectWords)
{
    // Repeated keywords combine within an entry: flags 8 and 1 give 9. For effects, the first word
    // gets 1 and then 4.9 cut to 4, making 5, and the second stays 2, but the third value is
    // replaced, so the final 0 wipes out 7.5.
    ReadModels(
        "progs/f.mdl { flags 8 flags 1 }\n"
        "progs/e.mdl { effects 1 2 7.5 effects 4.9 0 0 }\n"
        "progs/z.mdl { effects 0 0 6 }\n");
    Model f = Fresh("progs/f.mdl");
    f.flags = 64;
    Mod_ApplyModelScript(f.name, &f);
    EXPECT_EQ(model_scripts[1].flags, 9);
    // Nonzero flags replace the model's own: 9, not 64 and 9 together.
    EXPECT_EQ(f.flags, 9);
    // Flags alone are enough to turn this switch on; the entry has no effects keyword.
    EXPECT_EQ(f.effect_switch[FX_SCRIPT_EFFECTS], 1);
    EXPECT_EQ(model_scripts[1].script_effects, 1);

    Model e = Fresh("progs/e.mdl");
    e.flags = 64;
    // A nonzero start value, so that an overwrite by the entry's zero would be seen.
    e.script_effects[2] = 11;
    Mod_ApplyModelScript(e.name, &e);
    EXPECT_EQ(model_scripts[2].effect_words[0], 5);
    EXPECT_EQ(model_scripts[2].effect_words[1], 2);
    EXPECT_EQ(model_scripts[2].effect_value3, 0);
    EXPECT_EQ(e.script_effects[0], 5);
    EXPECT_EQ(e.script_effects[1], 2);
    EXPECT_EQ(e.script_effects[2], 11);  // a zero value leaves the model's word
    EXPECT_EQ(e.flags, 64);              // zero flags leave the model's
    EXPECT_EQ(e.effect_switch[FX_SCRIPT_EFFECTS], 1);

    // Effect value 3 alone is copied but does not count as an effect word.
    Model z = Fresh("progs/z.mdl");
    Mod_ApplyModelScript(z.name, &z);
    EXPECT_EQ(z.script_effects[2], 6);
    EXPECT_EQ(z.effect_switch[FX_SCRIPT_EFFECTS], 0);
}

TEST_F(ScriptTest, NamesAndKeywordsIgnoreCase)
{
    ReadModels("PROGS/Soldier.MDL { USE_footsound Use_Gib }\n");
    Model m = Fresh("progs/soldier.mdl");
    // The presets already give this name a kind, so the entry's default kind does not come into
    // play.
    ASSERT_EQ(m.effect, EF_KIND_FOOTSTEPS);
    developer.value = 1;
    std::string text = CaptureConsole([&] { EXPECT_EQ(Mod_ApplyModelScript(m.name, &m), 1); });
    // The message spells the name as the script file does, not as the model does.
    EXPECT_EQ(text, "Finishing mscript for PROGS/Soldier.MDL\n");
    EXPECT_EQ(m.effect_switch[FX_FOOTSTEPS], 1);
    EXPECT_EQ(m.effect_switch[FX_GIB], 1);
}

TEST_F(ScriptTest, MissingModelsFile)
{
    EXPECT_EQ(CaptureConsole([] { R_LoadMscripts(); }), " &f9000 *Failed to load mscript '/scripts/models.txt'&r\n");
    // The same name has an entry in the first test, so a table still holding that entry would
    // return 1 here.
    Model m = Fresh("progs/flame.mdl");
    EXPECT_EQ(Mod_ApplyModelScript(m.name, &m), 0);
}

TEST_F(ScriptTest, LoadersApplyTheScriptOfTheModelsName)
{
    // The script is read before either model is loaded, because the loaders look up the entry
    // while they load.
    ReadModels("progs/thing.mdl { use_SUN flags 4 }\nmaps/room.bsp { use_LIGHT }\n");
    Put("progs/thing.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    Model* thing = Mod_GetModel("progs/thing.mdl", 1);
    EXPECT_EQ(thing->effect_switch[FX_SUN], 1);
    EXPECT_EQ(thing->flags, 4);
    EXPECT_EQ(thing->effect, EF_KIND_SCRIPT_DEFAULT);

    kit::MapBuilder map = Room(29);
    // A brush entity gives the map a submodel, *1, which has no entry of its own; its switch can
    // only come from the map's entry.
    map.BrushEntity({{"classname", "func_door"}}, {{{-8, 100, 0}, {8, 164, 128}}});
    Model* room = LoadMap(map.Build(), "room");
    EXPECT_EQ(room->effect_switch[FX_LIGHT], 1);
    EXPECT_EQ(Mod_FindSlot("*1")->effect_switch[FX_LIGHT], 1);  // the submodels share it
}
