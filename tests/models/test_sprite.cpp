// Sprites and picture models: the sprite data and bounds, frame textures, group timing, and
// the errors of a bad file.
#include "test_alias_setup.h"

namespace {

using kit::Sprite;

const SpriteModelData* Data(const Model* m) { return static_cast<const SpriteModelData*>(m->cache.data); }

TEST_F(AliasTest, ASpriteHoldsItsFramesAndBoundsFromItsLargestSize)
{
    Sprite spr;
    spr.orientation = 3;
    spr.beamlength = 12.5f;
    spr.sync_type = 1;
    spr.maxwidth = 33;
    spr.maxheight = 21;
    kit::SpriteImage image = kit::SpriteFlatImage(8, 6, 4);
    image.origin_x = -3;
    image.origin_y = 5;
    spr.frames = {kit::SpriteSingle(image), kit::SpriteGroup({image, image}, {0.5f, 1})};
    Model* m = Load("progs/s_light.spr", kit::BuildSprite(spr));
    ASSERT_EQ(m->type, MOD_SPRITE);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->sync_type, 1);
    const float mins[3] = {-16, -16, -10}, maxs[3] = {16, 16, 10};
    for (int j = 0; j < 3; j++) {
        EXPECT_FLOAT_EQ(m->mins[j], mins[j]);
        EXPECT_FLOAT_EQ(m->maxs[j], maxs[j]);
    }
    // The presets and then the model script, as for every loader.
    EXPECT_EQ(m->effect, 42);
    EXPECT_EQ(m->flare_size, 100);

    const SpriteModelData* s = Data(m);
    EXPECT_EQ(s->orientation, 3);
    EXPECT_EQ(s->maxwidth, 33);
    EXPECT_FLOAT_EQ(s->beamlength, 12.5f);
    ASSERT_EQ(s->numframes, 2);
    EXPECT_EQ(s->frames[0].kind, 0);
    const SpriteFrame* f = s->frames[0].frame;
    EXPECT_EQ(f->width, 8);
    EXPECT_FLOAT_EQ(f->up, 5);
    EXPECT_FLOAT_EQ(f->down, -1);
    EXPECT_FLOAT_EQ(f->left, -3);
    EXPECT_FLOAT_EQ(f->right, 5);
    ASSERT_NE(s->frames[1].kind, 0);
    EXPECT_EQ(s->frames[1].group->numframes, 2);
    EXPECT_FLOAT_EQ(s->frames[1].group->intervals[1], 1);

    // Without image files the palette pixels are uploaded, named after the whole model name
    // and the frame (groups count by hundreds).
    EXPECT_EQ(f->texnum, TextureNamed("progs/s_light.spr_0"));
    EXPECT_NE(f->texnum, 0);
    EXPECT_EQ(s->frames[1].group->frames[1]->texnum, TextureNamed("progs/s_light.spr_101"));
    EXPECT_EQ(Cached(f->texnum)->bytesperpixel, 1);

    // The sprite's data is no cache block, yet Mod_Extradata hands it out like one.
    EXPECT_EQ(Mod_Extradata(m), s);
    Mod_MarkAllForReload();
    EXPECT_NE(Mod_Extradata(m), nullptr);  // read again for the new level
    EXPECT_EQ(m->needs_load, 0);
}

TEST_F(AliasTest, SpriteGroupsShowTheFrameWhoseIntervalEndsAfterTheTime)
{
    Sprite spr;
    kit::SpriteImage a = kit::SpriteFlatImage(2, 2, 1), b = kit::SpriteFlatImage(2, 2, 2), c = kit::SpriteFlatImage(2, 2, 3);
    spr.frames = {kit::SpriteSingle(a), kit::SpriteSingle(b), kit::SpriteGroup({a, b, c}, {0.1f, 0.2f, 0.3f})};
    Model* m = Load("progs/timing.spr", kit::BuildSprite(spr));
    const SpriteModelData* s = Data(m);
    const SpriteFrameGroup* g = s->frames[2].group;
    struct Case {
        int frame;
        float time;
        const SpriteFrame* shown;
    } cases[] = {
        {2, 0.45f, g->frames[1]},  // 0.15 into the cycle
        {2, 0.25f, g->frames[2]},
        {2, 0.2f, g->frames[2]},   // the interval must end after the time
        {2, 0.05f, g->frames[0]},
        {2, 3.0f, g->frames[0]},
        {5, 0.25f, g->frames[2]},  // frame 5 of 3 is frame 2
        {0, 7.0f, s->frames[0].frame},
        {4, 0, s->frames[1].frame},
        {-1, 0.25f, g->frames[2]},  // negative frames wrap too
        {-3, 0, s->frames[0].frame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sprite_FrameAt(s, c.frame, c.time), c.shown) << c.frame << " at " << c.time;
}

TEST_F(AliasTest, BadSpritesEndTheLoad)
{
    Sprite spr;
    spr.frames = {kit::SpriteGroup({kit::SpriteFlatImage(2, 2, 1), kit::SpriteFlatImage(2, 2, 1)})};
    kit::FileFields fields;
    const kit::Bytes file = kit::BuildSprite(spr, &fields);
    auto field = [&](const std::string& name) { return kit::FieldNamed(fields, name); };
    // The first interval follows the group's count.
    const size_t interval = field("frame 0 images").at + 4;
    struct Case {
        const char* what;
        kit::Bytes file;
        std::string message;
    } cases[] = {
        {"no frames", kit::WithField(file, field("frames"), 0), "Mod_LoadSpriteModel: Invalid # of frames: 0\n"},
        {"negative frames", kit::WithField(file, field("frames"), -7), "Mod_LoadSpriteModel: Invalid # of frames: -7\n"},
        {"too many frames", kit::WithField(file, field("frames"), 1 << 28), "Mod_LoadSpriteModel: progs/bad.spr is truncated"},
        {"a group of none", kit::WithField(file, field("frame 0 images"), 0),
         "Mod_LoadSpriteGroup: progs/bad.spr has a group of 0 frames"},
        {"a group of too many", kit::WithField(file, field("frame 0 images"), 1 << 20),
         "Mod_LoadSpriteGroup: progs/bad.spr is truncated"},
        {"a zero interval", kit::WithI32(file, interval, 0), "Mod_LoadSpriteGroup: interval<=0"},
        {"a negative interval", kit::WithI32(file, interval, static_cast<int32_t>(0xBF800000)), "Mod_LoadSpriteGroup: interval<=0"},
        {"a NaN interval", kit::WithI32(file, interval, 0x7FC00000), "Mod_LoadSpriteGroup: interval<=0"},
        {"a negative width", kit::WithField(file, field("image width"), -2),
         "Mod_LoadSpriteFrame: progs/bad.spr has a frame of -2 x 2"},
        {"a frame past the end", kit::WithField(file, field("image height"), 1000), "Mod_LoadSpriteFrame: progs/bad.spr is truncated"},
        {"cut short", kit::Bytes(file.begin(), file.end() - 1), "Mod_LoadSpriteFrame: progs/bad.spr is truncated"},
        {"no header", kit::Bytes(file.begin(), file.begin() + 20), "Mod_LoadSpriteModel: progs/bad.spr is truncated"},
        {"wrong version", kit::WithI32(file, kit::kSpriteVersionAt, 2), "progs/bad.spr has wrong version number (2 should be 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int mark = Hunk_LowMark();
        EXPECT_EQ(ErrorOf([&] { Load("progs/bad.spr", c.file); }), c.message);
        EXPECT_EQ(Hunk_LowMark(), mark);
    }
}

TEST_F(AliasTest, PictureModelsAreTheirPictureAndNothingElse)
{
    Model* m = Load("pics/hud.tga", {1, 2, 3});
    EXPECT_EQ(m->type, MOD_PICTURE);
    EXPECT_EQ(m->picture, nullptr);  // the picture cache is not built yet
    EXPECT_EQ(m->mesh_drawn, 0);     // no presets
}

TEST_F(AliasTest, ASlotReadAsAnotherKindGivesUpWhatItHeld)
{
    // The same name read as a third-generation model, then (its file replaced) as a sprite,
    // and then as a first-generation model: each loader takes the slot's cache user over.
    Model* m = Load("progs/shape.mdl", kit::BuildMd3(kit::OneSurfaceMd3()));
    ASSERT_NE(m->cache.data, nullptr);
    Mod_MarkAllForReload();
    Sprite spr;
    spr.frames = {kit::SpriteSingle(kit::SpriteFlatImage(2, 2, 1))};
    m = Load("progs/shape.mdl", kit::BuildSprite(spr));
    EXPECT_EQ(m->type, MOD_SPRITE);
    Cache_Flush_f();  // the old block is no longer the slot's
    EXPECT_EQ(Data(m)->numframes, 1);
    m = Load("progs/shape.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    EXPECT_EQ(m->type, MOD_ALIAS);
    EXPECT_EQ(Header(m)->numverts, 3);
}

}  // namespace
