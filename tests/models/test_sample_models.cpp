// The sample game's models load through their loaders with what the game needs of them.
#include "test_alias_setup.h"

#include "kit/sample_models.h"

namespace {

// Each row of the table is loaded under its own name and compared with the loaded model and its
// header. The monster has 2 frames but 3 poses, so one of its frames holds two poses.
TEST_F(AliasTest, TheSamplePlayerMonsterAndRocketAreFirstGenerationModels)
{
    struct Case {
        const char* name;
        kit::Bytes file;
        int frames, poses;
        float min_z, max_z;
    } cases[] = {
        {"progs/player.mdl", kit::SamplePlayerModel(), 5, 5, -24, 34},
        {"progs/monster.mdl", kit::SampleMonsterModel(), 2, 3, -24, 38},
        {"progs/rocket.mdl", kit::SampleRocketModel(), 1, 1, -1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model* m = Load(c.name, c.file);
        // A failed assertion leaves the whole test, so the header is not read from a model of
        // another type.
        ASSERT_EQ(m->type, MOD_ALIAS);
        EXPECT_EQ(m->generation, 1);
        EXPECT_EQ(m->numframes, c.frames);
        const AliasModelHeader* h = Header(m);
        EXPECT_EQ(h->numposes, c.poses);
        EXPECT_EQ(h->numskins, 1);
        EXPECT_NE(h->skin_textures[0][0], 0);
        EXPECT_NE(h->skin_pixels[0], 0);  // kept for colour translation
        // Every triangle is drawn: the command lists cover them all.
        int triangles = 0;
        // A strip or fan of n vertices makes n - 2 triangles, and the count's sign does not change
        // its size: 4 and -5 add 2 and 3.
        for (const Command& command : Commands(h))
            triangles += (command.count < 0 ? -command.count : command.count) - 2;
        EXPECT_EQ(triangles, h->numtris);
        EXPECT_NEAR(m->mins[2], c.min_z, 0.5f);
        EXPECT_NEAR(m->maxs[2], c.max_z, 0.5f);
    }
    // These lookups by name rely on the loop having loaded both models.
    EXPECT_EQ(Mod_FindSlot("progs/player.mdl")->effect, EF_KIND_FOOTSTEPS);
    EXPECT_EQ(Mod_FindSlot("progs/rocket.mdl")->flags, 1);  // the smoke trail
}

TEST_F(AliasTest, TheSampleLightSpriteIsOneSeeThroughFrame)
{
    Model* m = Load("progs/s_light.spr", kit::SampleLightSprite());
    // The cast below holds only for sprite data, as the cache pointer carries no type.
    ASSERT_EQ(m->type, MOD_SPRITE);
    const SpriteModelData* s = static_cast<const SpriteModelData*>(m->cache.data);
    ASSERT_EQ(s->numframes, 1);
    EXPECT_EQ(s->frames[0].frame->width, 32);
    EXPECT_FLOAT_EQ(s->frames[0].frame->up, 16);
    EXPECT_EQ(m->effect, 42);  // the light's preset
    // The bounds reach half the sprite's width from its origin: 32 / 2 = 16.
    EXPECT_FLOAT_EQ(m->maxs[0], 16);
}

}  // namespace
