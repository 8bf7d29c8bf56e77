// The model registry: slots by name, loading by magic word, the placeholder model, reload
// marks, effect presets and visibility rows.
#include "test_model_setup.h"

#include <cmath>

#include "core/sys.h"
#include "kit/alias.h"
#include "kit/sprite.h"
#include "support/console_capture.h"
#include "render/render.h"

namespace {

// Drives the model registry through its public calls and checks the slots and globals it leaves
// behind. Loading tests put small files in the game folder, ask for them by name, then look at the
// type, flags and cache data of the slot. Slots are handed out in order of first request, so tests
// that name an index in mod_slots count on an empty table at the start. The preset and leaf tests
// need no files, only a Model filled in by hand. Visibility tests share one output row,
// mod_vis_row, which the next expansion overwrites.
kit::Bytes Magic(const char* magic, size_t size = 64)
{
    kit::Bytes b(size, 0);
    // The size must be at least the length of the word, as the copy does not check it. The
    // terminator is left out and the rest of the block stays 0.
    memcpy(b.data(), magic, strlen(magic));
    return b;
}

kit::Sprite OneFrameSprite()
{
    kit::Sprite spr;
    spr.frames.push_back(kit::SpriteSingle(kit::SpriteFlatImage(4, 4, 1)));
    return spr;
}

// ---------------------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------------------

TEST_F(ModelTest, SlotsAreFoundByExactNameAndRegisteredOnce)
{
    Model* a = Mod_FindSlot("progs/player.mdl");
    EXPECT_EQ(a, &mod_slots[0]);
    // Finding a slot only claims it; the file is read by a later load.
    EXPECT_EQ(a->needs_load, 1);
    EXPECT_EQ(Mod_FindSlot("progs/player.mdl"), a);
    Model* b = Mod_FindSlot("progs/Player.mdl");  // names are case-sensitive
    EXPECT_EQ(b, &mod_slots[1]);
    EXPECT_EQ(mod_numknown, 2);
}

// An empty name gives back the next free slot without claiming it, so the count stays at 1 and the
// next new name would take the same slot. With the table full there is no free slot, and a spare
// one outside the table is returned instead.
TEST_F(ModelTest, EmptyNameIsTheUnclaimedSlotUntilTheTableIsFull)
{
    Mod_FindSlot("a");
    Model* empty = Mod_FindSlot("");
    EXPECT_EQ(empty, &mod_slots[1]);
    EXPECT_EQ(mod_numknown, 1);
    // It reads as a loaded map model without data: nothing is read.
    EXPECT_EQ(Mod_LoadModel(empty, 1), empty);
    EXPECT_EQ(empty->type, MOD_BRUSH);
    EXPECT_EQ(empty->numvertices, 0);

    // Starts at 1 because "a" already holds a slot: one and MAX_MOD_KNOWN - 1 more fill the table
    // exactly.
    for (int i = 1; i < MAX_MOD_KNOWN; i++)
        Mod_FindSlot(("m" + std::to_string(i)).c_str());
    ASSERT_EQ(mod_numknown, MAX_MOD_KNOWN);
    Model* spare = Mod_FindSlot("");
    EXPECT_TRUE(spare < mod_slots || spare >= mod_slots + MAX_MOD_KNOWN);
    EXPECT_EQ(spare->name[0], 0);
    EXPECT_EQ(mod_numknown, MAX_MOD_KNOWN);
}

TEST_F(ModelTest, TheTwoThousandFortyNinthNameIsFatalButKnownNamesAreStillFound)
{
    for (int i = 0; i < MAX_MOD_KNOWN; i++)
        Mod_FindSlot(("m" + std::to_string(i)).c_str());
    // The names were added in order, so m2047 sits at index 2047, the last. The search comes
    // before the check for a full table, which is why a known name still works here.
    EXPECT_EQ(Mod_FindSlot("m2047"), &mod_slots[2047]);
    EXPECT_FATAL(Mod_FindSlot("one too many"), "mod_numknown == MAX_MOD_KNOWN");
}

TEST_F(ModelTest, NamesOfTwoHundredFiftySixCharactersAreRefused)
{
    // With its closing zero this name takes 256 bytes, the longest that is accepted. One character
    // more is refused with a host error.
    std::string longest(255, 'x');
    EXPECT_STREQ(Mod_FindSlot(longest.c_str())->name, longest.c_str());
    std::string too_long(256, 'x');
    // A result of 0 from rfind with start 0 means the message begins with this text.
    EXPECT_EQ(HostErrorOf([&] { Mod_FindSlot(too_long.c_str()); }).rfind("Mod_FindSlot: ", 0), 0u);
    // Only the 255-character name holds a slot; the refused one was turned away before claiming
    // any.
    EXPECT_EQ(mod_numknown, 1);
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

TEST_F(ModelTest, NullAndMissingModels)
{
    EXPECT_EQ(Mod_LoadModel(nullptr, 1), nullptr);

    // The second argument decides what a missing file does: 0 returns null, 1 is fatal. The slot
    // is claimed either way and still needs loading, so the same slot succeeds once the file
    // exists.
    EXPECT_EQ(Mod_GetModel("progs/none.mdl", 0), nullptr);
    Model* slot = Mod_FindSlot("progs/none.mdl");
    EXPECT_EQ(slot->needs_load, 1);  // the next request tries again
    Put("progs/none.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    EXPECT_EQ(Mod_GetModel("progs/none.mdl", 0), slot);
    EXPECT_EQ(slot->needs_load, 0);

    EXPECT_FATAL(Mod_GetModel("progs/gone.mdl", 1), "Mod_NumForName: progs/gone.mdl not found");
}

TEST_F(ModelTest, TheMagicWordChoosesTheLoader)
{
    struct Case {
        const char* name;
        kit::Bytes data;
        ModelType type;
        // Tells the two alias formats apart, 1 for MDL and 2 for MD2, since both give MOD_ALIAS.
        // The other kinds in the table leave it at 0.
        int generation;
    } cases[] = {
        {"progs/a.mdl", kit::BuildMdl(kit::OneTriangleMdl()), MOD_ALIAS, 1},
        {"progs/b.mdl", kit::BuildMd2(kit::OneTriangleMd2()), MOD_ALIAS, 2},
        {"progs/c.spr", kit::BuildSprite(OneFrameSprite()), MOD_SPRITE, 0},
        {"progs/d.mdl", kit::BuildMd3(kit::OneSurfaceMd3()), MOD_ALIAS3, 0},
        {"pics/e.tga", Magic("VYPO"), MOD_PICTURE, 0},  // by the name, whatever the bytes
    };
    for (const Case& c : cases) {
        Put(c.name, c.data);
        Model* m = Mod_GetModel(c.name, 1);
        EXPECT_EQ(m->type, c.type) << c.name;
        EXPECT_EQ(m->generation, c.generation) << c.name;
        // The global still points at the slot loaded last.
        EXPECT_STREQ(loadmodel->name, c.name);
    }
    // Left by the last case, pics/e.tga: the name without folder and extension.
    EXPECT_STREQ(mod_block_name, "e");
}

TEST_F(ModelTest, FilesWithoutAKnownMagicGoToTheMapLoader)
{
    // Shorter than the magic word, and an unknown version: the version message, and the
    // slot is loaded with vertex count -1.
    for (size_t size : {0, 3, 4, 200}) {
        std::string name = "maps/junk" + std::to_string(size) + ".bsp";
        // Magic copies four bytes whatever the size, so short files are built with four and cut
        // afterwards; a size of 3 leaves "JUN".
        kit::Bytes data = Magic("JUNK", size < 4 ? 4 : size);
        data.resize(size);
        Put(name, data);
        Model* m = nullptr;
        std::string printed = CaptureConsole([&] { m = Mod_GetModel(name.c_str(), 1); });
        EXPECT_EQ(m->type, MOD_BRUSH);
        EXPECT_EQ(m->numvertices, -1);
        // A map that failed on its version counts as loaded, so it is not read again at the next
        // request.
        EXPECT_EQ(m->needs_load, 0);
        // The four letters read as a little-endian number: J is 0x4A in the lowest byte and K is
        // 0x4B in the highest. Files too short to hold the word report 0.
        int version = size >= 4 ? 0x4B4E554A : 0;
        EXPECT_EQ(printed, "Mod_LoadBrushModel: " + name + " has wrong version number (" +
                               std::to_string(version) + " should be 29 (K1) or 30 (HL))");
    }
}

TEST_F(ModelTest, SubmodelNamesReadTheDecalFolderBeforeAnyMapMadeThem)
{
    EXPECT_EQ(Mod_GetModel("*5", 0), nullptr);
    // The asterisk is replaced by the mapmodel folder, so "*5" reads mapmodel/5. The lookup above
    // failed only because nothing was there yet.
    Put("mapmodel/5", kit::BuildSprite(OneFrameSprite()));
    Model* m = Mod_GetModel("*5", 1);
    EXPECT_EQ(m->type, MOD_SPRITE);
    EXPECT_STREQ(mod_block_name, "?model?");
}

TEST_F(ModelTest, EffectNamesLoadThePlaceholderWithoutAFile)
{
    // Nothing was put under this name or the waterfall's, yet both load as alias models. With
    // mesh_drawn at 0 the placeholder's triangle is not drawn; the slot only carries the effect,
    // if the name has one.
    Model* torch = Mod_GetModel("progs/fx_torch.mdl", 1);
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->type, MOD_ALIAS);
    EXPECT_EQ(torch->placeholder, 1);
    EXPECT_EQ(torch->mesh_drawn, 0);
    EXPECT_EQ(torch->noshadow, 1);
    EXPECT_EQ(torch->effect, 0);

    Model* falls = Mod_GetModel("progs/fx_waterfall.mdl", 1);
    EXPECT_EQ(falls->effect, 13);
    EXPECT_EQ(falls->mesh_drawn, 0);
    EXPECT_EQ(falls->noshadow, 1);

    // The flag belongs to the last load: a later lookup that finds the model loaded (with
    // its cache data) clears it.
    ASSERT_NE(falls->cache.data, nullptr);
    Mod_LoadModel(falls, 1);
    EXPECT_EQ(falls->placeholder, 0);
}

TEST_F(ModelTest, ThePlaceholderIsASmallTriangleModelFile)
{
    // Fields are copied out by byte offset, as a cast to int or float could break alignment and
    // aliasing rules.
    const uint8_t* f = mod_placeholder_model.data();
    auto i32 = [&](int at) {
        int32_t v;
        memcpy(&v, f + at, 4);
        return v;
    };
    auto f32 = [&](int at) {
        float v;
        memcpy(&v, f + at, 4);
        return v;
    };
    EXPECT_EQ(memcmp(f, "VYPO", 4), 0);
    EXPECT_EQ(i32(4), 6);
    EXPECT_FLOAT_EQ(f32(8), 0.0023529413f);
    EXPECT_FLOAT_EQ(f32(20), -0.5f);
    EXPECT_FLOAT_EQ(f32(32), 0.61644143f);
    EXPECT_EQ(i32(48), 1);   // skins
    EXPECT_EQ(i32(52), 8);   // 8 x 8
    EXPECT_EQ(i32(60), 3);   // vertices
    EXPECT_EQ(i32(64), 1);   // triangles
    EXPECT_EQ(i32(68), 1);   // frames
    EXPECT_EQ(i32(84), 0);   // a single skin ...
    // The skin fills 64 bytes for its 8 x 8 pixels, from 88 to 151.
    for (int i = 88; i < 152; i++)
        EXPECT_EQ(f[i], 0);  // ... of palette index 0
    // The offset follows from the parts before it: 152 where the skin ends, 36 for three texture
    // coordinates, 16 for one triangle, 4 for the frame type and 8 for the two corners of its box
    // make 216. The name takes 16 bytes, so the vertices start at 232.
    EXPECT_STREQ(reinterpret_cast<const char*>(f + 216), "skin");

    // The radius reaches the farthest vertex; the triangle is about 0.6 units across.
    float farthest = 0, xmin = 1e9f, xmax = -1e9f;
    for (int v = 0; v < 3; v++) {
        float p[3];
        for (int j = 0; j < 3; j++)
            p[j] = f[232 + 4 * v + j] * f32(8 + 4 * j) + f32(20 + 4 * j);
        // A vertex is four bytes, the first three its packed coordinates. Each is unpacked as byte
        // * scale + origin, with the scales from offset 8 and the origins from offset 20.
        farthest = std::max(farthest, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
    }
    EXPECT_NEAR(farthest, f32(32), 1e-5);
    // The full byte range gives this width: 255 * 0.0023529413 is 0.6.
    EXPECT_NEAR(xmax - xmin, 0.6f, 1e-5);
}

TEST_F(ModelTest, ANewLevelMarksEverySlotButFirstAndSecondGenerationAliasModels)
{
    const char* names[] = {"progs/a.mdl", "progs/b.spr", "maps/c.bsp", "progs/d.mdl", "pics/e"};
    ModelType types[] = {MOD_ALIAS, MOD_SPRITE, MOD_BRUSH, MOD_ALIAS3, MOD_PICTURE};
    // The slots are filled in by hand as if loaded, since only the type matters to the marking.
    // MOD_ALIAS stays unmarked because its data may still be in the cache; the next test covers
    // what happens when it is not.
    for (int i = 0; i < 5; i++) {
        Model* m = Mod_FindSlot(names[i]);
        m->type = types[i];
        m->needs_load = 0;
    }
    Mod_MarkAllForReload();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(mod_slots[i].needs_load, types[i] == MOD_ALIAS ? 0 : 1) << names[i];
}

TEST_F(ModelTest, AliasModelsAreKeptOnlyWhileTheirCacheDataLives)
{
    Put("progs/a.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    Model* m = Mod_GetModel("progs/a.mdl", 1);
    ASSERT_EQ(m->type, MOD_ALIAS);
    ASSERT_NE(m->cache.data, nullptr);
    // With the file gone, a model that is returned can only have come from the cache.
    std::remove((base / "vy1/progs/a.mdl").c_str());
    EXPECT_EQ(Mod_LoadModel(m, 0), m);  // the cache data lives: no file is read
    Cache_Free(&m->cache);
    EXPECT_EQ(Mod_LoadModel(m, 0), nullptr);  // evicted: read again, and now missing
    // Mod_Extradata reloads an evicted model and treats a missing file as fatal, unlike the load
    // with 0 above.
    EXPECT_FATAL(Mod_Extradata(m), "Mod_NumForName: progs/a.mdl not found");
}

TEST_F(ModelTest, ExtradataWithoutCacheDataIsFatal)
{
    // A picture model keeps nothing in the cache.
    Put("pics/a.tga", Magic("TGA?"));
    // The load itself succeeds, as the pics folder makes it a picture whatever its bytes, so the
    // error comes from Mod_Extradata finding no cache data after loading.
    EXPECT_FATAL(Mod_Extradata(Mod_GetModel("pics/a.tga", 1)), "Mod_Extradata: caching failed");
}

TEST_F(ModelTest, FullbrightPixelsAreIndicesAbove223)
{
    uint8_t pixels[] = {0, 100, 223, 224, 255};
    // The second argument is the pixel count. Three pixels stop at 223 and find nothing, the
    // fourth adds 224, and a count of 0 has nothing to find.
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 3), 0);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 4), 1);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels + 4, 1), 1);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 0), 0);
}

TEST_F(ModelTest, StartUpRegistersTheSubdivideSize)
{
    // The lookup returns the variable itself and not a copy, so a change made by name is seen by
    // the code that reads the global.
    EXPECT_EQ(Cvar_Find("gl_subdivide_size"), &gl_subdivide_size);
    EXPECT_STREQ(gl_subdivide_size.string, "128");
    EXPECT_EQ(gl_subdivide_size.value, 128);
    EXPECT_EQ(gl_subdivide_size.archive, 1);
}

TEST_F(ModelTest, McacheListsEverySlot)
{
    // Neither name is ever loaded: the list goes by slots, not by what is in memory.
    Mod_FindSlot("progs/a.mdl");
    Mod_FindSlot("maps/b.bsp");
    std::string text = CaptureConsole([] { Mod_PrintCached(); });
    EXPECT_EQ(text.rfind("Cached models:\n", 0), 0u);
    EXPECT_NE(text.find(" : progs/a.mdl\n"), std::string::npos);
    EXPECT_NE(text.find(" : maps/b.bsp\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Effect presets
// ---------------------------------------------------------------------------------------

struct Preset {
    const char* name;
    int effect, flare;
    float radius;
    float colour[3];
    int noshadow, fullbright, mesh_drawn;
    // Rows that leave this out expect 0, no monster.
    int monster = 0;
};

TEST(EffectPresets, ByModelName)
{
    // Near names sit side by side to show that the whole name counts: flame.mdl is kind 2 without
    // a flare, while flame2.mdl is kind 4 with a flare of 90. Only the fx_ rows expect mesh_drawn
    // 0.
    const Preset cases[] = {
        {"progs/nothing.mdl", 0, 0, 0, {0, 0, 0}, 0, 0, 1},
        {"progs/missile.mdl", 1, 0, 6, {0.7f, 0.49f, 0.28f}, 1, 0, 1},
        {"progs/multimisil.mdl", 7, 0, 6, {0, 0, 0}, 0, 0, 1},
        {"progs/plasma.mdl", 0, 0, 6, {0, 0.7f, 0}, 0, 0, 1},
        {"progs/glow_red.mdl", 15, 0, 24, {0, 0, 0}, 0, 0, 1},
        {"progs/bolt.mdl", 3, 10, 24, {0.2f, 0.06f, 0.06f}, 1, 1, 1},
        {"progs/bolt2.mdl", 17, 0, 24, {0.06f, 0.06f, 0.2f}, 1, 1, 1},
        {"progs/bolt3.mdl", 0, 0, 24, {0.06f, 0.06f, 0.2f}, 1, 1, 1},
        {"progs/laser.mdl", 19, 0, 24, {0.2f, 0.06f, 0.06f}, 1, 1, 1},
        {"progs/floater.mdl", 6, 0, 94, {0.06f, 0.06f, 0.2f}, 0, 0, 1},
        {"progs/star2.mdl", 6, 0, 10, {0.06f, 0.06f, 0.2f}, 1, 0, 1},
        {"progs/gexp.mdl", 0, 0, 20, {0.7f, 0.49f, 0.28f}, 1, 1, 1},
        {"progs/fire.spr", 2, 0, 0, {0, 0, 0}, 1, 0, 1},  // flare 90 taken back by kind 2
        {"progs/flame.mdl", 2, 0, 0, {0, 0, 0}, 1, 1, 1},
        {"progs/flame2.mdl", 4, 90, 0, {0, 0, 0}, 1, 1, 1},
        {"progs/fire2.spr", 4, 90, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/quaddama.mdl", 0, 90, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/lavaball.mdl", 9, 220, 0, {0, 0, 0}, 1, 1, 1},
        {"progs/k_spike.mdl", 3, 40, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/spike.mdl", 20, 0, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/s_light.spr", 42, 100, 20, {0.8f, 0.8f, 0.8f}, 1, 0, 1},
        {"progs/gib1.mdl", 23, 0, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/grx_fern.mdl", 24, 0, 0, {0, 0, 0}, 0, 0, 1},
        {"progs/lantern.mdl", 25, 0, 0, {0, 0, 0}, 0, 0, 1},
        {"progs/player.mdl", 27, 0, 0, {0, 0, 0}, 0, 0, 1, MONSTER_PLAYER},
        {"progs/ogre.mdl", 27, 0, 0, {0, 0, 0}, 0, 0, 1, MONSTER_OGRE},
        {"progs/shambler.mdl", 27, 0, 0, {0, 0, 0}, 0, 0, 1, MONSTER_SHAMBLER},
        {"progs/cursor.spr", 43, 0, 0, {0, 0, 0}, 0, 0, 1},
        {"progs/v_spike.mdl", 6, 0, 10, {0.8f, 0.2f, 0.8f}, 1, 0, 1},
        {"progs/v_shot.mdl", 0, 0, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/h_zombie.mdl", 0, 0, 0, {0, 0, 0}, 1, 0, 1},
        {"progs/flare.spr", 0, 0, 40, {0.7f, 0.7f, 0.7f}, 0, 0, 1},
        {"progs/bigflare.spr", 0, 0, 40, {0.7f, 0.7f, 0.7f}, 0, 0, 1},
        {"progs/fx_enginefire.mdl", 8, 0, 30, {0.2f, 0.06f, 0.06f}, 1, 0, 0},
        {"progs/fx_fm.mdl", 11, 0, 0, {0, 0, 0}, 1, 0, 0},
        {"progs/fx_glare2.mdl", 42, 0, 0, {0, 0, 0}, 1, 0, 0},
        {"progs/fx_torch.mdl", 0, 0, 0, {0, 0, 0}, 1, 0, 0},
        {"progs/fx_gib.mdl", 0, 0, 0, {0, 0, 0}, 1, 0, 0},  // effect models skip the gib line
        {"progs/Player.mdl", 0, 0, 0, {0, 0, 0}, 0, 0, 1},  // case-sensitive
        {"maps/start.bsp", 0, 0, 0, {0, 0, 0}, 0, 0, 1},
    };
    for (const Preset& c : cases) {
        // A zeroed model for each row, because kind, flare and monster are not reset by the call
        // and would leak from one row into the next.
        Model m{};
        strcpy(m.name, c.name);
        Mod_ApplyEffectPresets(&m);
        EXPECT_EQ(m.effect, c.effect) << c.name;
        EXPECT_EQ(m.flare_size, c.flare) << c.name;
        EXPECT_FLOAT_EQ(m.glow_radius, c.radius) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(m.glow_colour[i], c.colour[i]) << c.name;
        EXPECT_EQ(m.noshadow, c.noshadow) << c.name;
        EXPECT_EQ(m.fullbright, c.fullbright) << c.name;
        EXPECT_EQ(m.mesh_drawn, c.mesh_drawn) << c.name;
        EXPECT_EQ(m.monster, c.monster) << c.name;
    }
}

TEST(EffectPresets, KindFlareAndMonsterAreNotResetButGlowIs)
{
    Model m{};
    strcpy(m.name, "progs/nothing.mdl");
    // The name matches no preset, so what remains after the call was there before it and what
    // changed was reset. A slot used again for another name would therefore keep its old kind,
    // flare and monster.
    m.effect = static_cast<EffectKind>(5);
    m.flare_size = 7;
    m.monster = MONSTER_KNIGHT;
    m.glow_radius = 3;
    m.glow_colour[1] = 1;
    m.mesh_drawn = 0;
    Mod_ApplyEffectPresets(&m);
    EXPECT_EQ(m.effect, 5);
    EXPECT_EQ(m.flare_size, 7);
    EXPECT_EQ(m.monster, MONSTER_KNIGHT);
    EXPECT_EQ(m.noshadow, 1);  // a flare casts no shadow
    EXPECT_EQ(m.glow_radius, 0);
    EXPECT_EQ(m.glow_colour[1], 0);
    // Set back to 1, so a model once hidden by an effect name is drawn again.
    EXPECT_EQ(m.mesh_drawn, 1);
}

TEST(EffectPresets, EverySwitchHasItsKeyword)
{
    int keywords[FX_SWITCH_COUNT] = {};
    // Several keywords may share a switch, so the table is counted by switch and not by position.
    // A switch added without a keyword leaves its count at 0 and fails below.
    for (const EffectSwitchKeyword& k : mod_effect_switch_keywords)
        keywords[k.effect_switch]++;
    for (int i = 0; i < FX_SWITCH_COUNT; i++)
        EXPECT_GE(keywords[i], 1) << i;
    EXPECT_EQ(keywords[FX_FIRE_TRAIL], 2);
    EXPECT_EQ(keywords[FX_SCRIPT_EFFECTS], 2);
}

// ---------------------------------------------------------------------------------------
// Visibility rows
// ---------------------------------------------------------------------------------------

class VisibilityRow : public ModelTest {
protected:
    Model model{};
    // Holds the bytes that model.visdata points at, so it must outlive the call.
    kit::Bytes vis;

    uint8_t* Expand(const kit::Bytes& data, int leaves)
    {
        vis = data;
        model.visdata = vis.data();
        model.visdata_size = static_cast<int>(vis.size());
        model.numleafs = leaves;
        // The buffer is filled with 0xAA first, so a byte the expansion did not write can be told
        // from a 0 or 0xFF that it did.
        memset(mod_vis_row, 0xAA, sizeof mod_vis_row);
        return Mod_ExpandVisibilityRow(vis.data(), &model);
    }
};

TEST_F(VisibilityRow, ZeroRunsExpandUntilTheRowIsFull)
{
    // A zero byte is followed by a count: 0x00, 0x03 stands for three zero bytes. Other bytes are
    // copied as they are.
    kit::Bytes data = {0x05, 0x00, 0x03, 0xFF};
    for (int i = 0; i < 200; i++)
        data.push_back(static_cast<uint8_t>(i + 1));
    // One bit for each leaf: 1000 leaves take 125 bytes, and byte 125 must stay untouched though
    // the data goes on.
    uint8_t* row = Expand(data, 1000);
    ASSERT_EQ(row, mod_vis_row);
    EXPECT_EQ(row[0], 0x05);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(row[4], 0xFF);
    EXPECT_EQ(row[124], 120);  // 125 bytes: 5 from the first four, then 1..120
    EXPECT_EQ(row[125], 0xAA);
}

TEST_F(VisibilityRow, NoDataIsAllVisibleForTheRowLength)
{
    // Nine leaves need two bytes, as the row length is rounded up.
    model.numleafs = 9;
    memset(mod_vis_row, 0xAA, sizeof mod_vis_row);
    uint8_t* row = Mod_ExpandVisibilityRow(nullptr, &model);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0xAA);
}

TEST_F(VisibilityRow, RunsAndRowsStayInsideTheBufferAndTheData)
{
    // A zero run passing the end of a full-size row stops there.
    uint8_t* row = Expand({0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                           0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
                          MAP_MAX_VISIBLE_LEAVES);
    EXPECT_EQ(row[0], 1);
    // The seventeen runs ask for 4335 zeros after the first byte, more than the row holds.
    EXPECT_EQ(row[MOD_VIS_ROW_SIZE - 1], 0);
    // More leaves than a row can hold are cut to the buffer.
    kit::Bytes ones(5000, 0x0F);
    // 40000 leaves would take 5000 bytes, just what the data supplies, so the buffer's size is the
    // limit that stops the copy.
    row = Expand(ones, 40000);
    EXPECT_EQ(row[MOD_VIS_ROW_SIZE - 1], 0x0F);
    // Data that ends inside a row, or inside a zero run's count, leaves the rest unseen.
    row = Expand({0x07, 0x07}, 64);
    EXPECT_EQ(row[1], 0x07);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[7], 0);
    EXPECT_EQ(row[8], 0xAA);
    row = Expand({0x07, 0x00}, 64);
    EXPECT_EQ(row[0], 0x07);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[7], 0);
}

TEST_F(VisibilityRow, LeafZeroSeesEverything)
{
    BrushLeaf leaves[2] = {};
    model.leafs = leaves;
    model.numleafs = 8;
    // Leaf 0 gets a constant row of its own, not the shared buffer, so a later expansion does not
    // change it.
    uint8_t* row = Mod_LeafVisibility(&leaves[0], &model);
    EXPECT_EQ(row, mod_all_visible_row);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[MOD_VIS_ROW_SIZE - 2], 0xFF);
    // The visible bytes stop one short of the row's size.
    EXPECT_EQ(row[MOD_VIS_ROW_SIZE - 1], 0);
    // A leaf without a row of its own sees everything too.
    row = Mod_LeafVisibility(&leaves[1], &model);
    // The zeroed leaf has no data pointer, so the row is made in the shared buffer, one byte long
    // for 8 leaves.
    EXPECT_EQ(row, mod_vis_row);
    EXPECT_EQ(row[0], 0xFF);
}

TEST(PointInLeaf, NeedsAModelAndNodes)
{
    float p[3] = {0, 0, 0};
    EXPECT_FATAL(Mod_PointInLeaf(p, nullptr), "Mod_PointInLeaf: bad model");
    Model m{};
    // Having no nodes is not an error, so the caller gets null and has to check for it.
    EXPECT_EQ(Mod_PointInLeaf(p, &m), nullptr);
}

TEST(PointInLeaf, APointOnAPlaneGoesToTheFirstChild)
{
    // The first plane is z = 8, marked as axis 2. The second is 0.5x + 0.5y = 5, which lies along
    // no axis and has type 3, so both ways of measuring distance are used.
    BrushPlane planes[2] = {};
    planes[0].normal[2] = 1;
    planes[0].dist = 8;
    planes[0].type = 2;
    planes[1].normal[0] = planes[1].normal[1] = 0.5f;
    planes[1].dist = 5;
    planes[1].type = 3;
    BrushLeaf leaves[3] = {};
    leaves[0].contents = leaves[1].contents = leaves[2].contents = LEAF_EMPTY;
    // In front of the first plane the walk goes on to the second node, behind it ends in leaf 0.
    // The second node splits the front side into leaves 1 and 2.
    BrushNode nodes[2] = {};
    nodes[0].plane = &planes[0];
    nodes[0].children[0] = &nodes[1];
    nodes[0].children[1] = &leaves[0];
    nodes[1].plane = &planes[1];
    nodes[1].children[0] = &leaves[1];
    nodes[1].children[1] = &leaves[2];
    Model m{};
    m.nodes = nodes;
    m.numnodes = 2;

    float on_both[3] = {5, 5, 8};  // 0.5 * 5 + 0.5 * 5 = 5
    float below[3] = {5, 5, 7.5f};
    float beside[3] = {4, 5, 9};
    // A distance of 0 counts as in front on both planes. The next point is at 7.5 - 8 = -0.5 and
    // falls behind the first plane; the last is above it but at 4.5 - 5 = -0.5 on the second.
    EXPECT_EQ(Mod_PointInLeaf(on_both, &m), &leaves[1]);
    EXPECT_EQ(Mod_PointInLeaf(below, &m), &leaves[0]);
    EXPECT_EQ(Mod_PointInLeaf(beside, &m), &leaves[2]);
    m.hulls[0].first_clipnode = 1;  // a submodel starts at its own head node
    // Starting at the second node leaves out the height test, so the point below z = 8 now lands
    // in leaf 1, on the second plane.
    EXPECT_EQ(Mod_PointInLeaf(below, &m), &leaves[1]);
    EXPECT_EQ(Mod_PointInLeaf(beside, &m), &leaves[2]);
}

}  // namespace
