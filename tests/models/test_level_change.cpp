// A level change releases the level's hunk memory without clearing it. The next level's map,
// and the models that the cache takes into the released space, must come out as they do
// after a release that clears it.
#include "test_brush_setup.h"

#include "kit/alias.h"
#include "particles/particles.h"

namespace {

using kit::Contents;
using kit::MapBuilder;

class LevelChangeTest : public BrushTest {
protected:
    void SetUp() override
    {
        BrushTest::SetUp();
        Restart();
    }
    void TearDown() override
    {
        sys_dedicated_mode = 0;
        particle_textures = {};
    }

    // Memory, registry and texture cache as at start-up, in the same heap block (so that the
    // pointers the level memory holds are the same from one run to the next).
    void Restart()
    {
        Start({});
        ResetTextureCache();
        particle_textures = {};
        host_hunk_mark = Hunk_LowMark();
    }

    // The bytes of the cache block behind a model's handle.
    static std::vector<uint8_t> CacheBytes(Model* m)
    {
        const uint8_t* data = static_cast<const uint8_t*>(Cache_Get(&m->cache));
        if (!data)
            return {};
        const CacheBlock* block = reinterpret_cast<const CacheBlock*>(data) - 1;
        return std::vector<uint8_t>(data, data + block->size - static_cast<int>(sizeof(CacheBlock)));
    }
};

enum class Release { Cleared, AsLeft, Garbage };

struct LevelSnapshot {
    std::vector<uint8_t> level;                // the level memory above the host's mark
    std::vector<std::vector<uint8_t>> cached;  // each alias model's cache block
    std::vector<const void*> cache_at;         // and where it lies
    const uint8_t* released_end = nullptr;     // the end of the first level's memory
    bool left_bytes = false;                   // the release left non-zero bytes behind
};

TEST_F(LevelChangeTest, TheNextLevelIsTheSameWhateverTheReleaseLeft)
{
    MapBuilder first(29);
    first.Room({-512, -512, 0}, {512, 512, 256});
    for (int i = 0; i < 6; i++)
        first.Box({-400 + 120 * i, -64, 0}, {-340 + 120 * i, 64, 40 + 16 * i});
    first.Box({100, 200, 0}, {300, 400, 40}, Contents::Water);
    first.BrushEntity({{"classname", "func_door"}}, {{{-8, 300, 0}, {8, 364, 128}}});
    MapBuilder second(30);
    second.Room({-256, -256, 0}, {256, 256, 256});
    second.Box({-64, -64, 0}, {64, 64, 48});
    second.Box({-200, 100, 200}, {-100, 200, 256}, Contents::Sky);
    second.BrushEntity({{"classname", "func_plat"}}, {{{100, -32, 0}, {164, 32, 16}}});
    const kit::Bytes first_map = first.Build(), second_map = second.Build();
    Put("progs/one.mdl", kit::BuildMdl(kit::OneTriangleMdl()));
    Put("progs/two.md2", kit::BuildMd2(kit::OneTriangleMd2()));
    Put("progs/three.md3", kit::BuildMd3(kit::OneSurfaceMd3()));
    const char* const models[] = {"progs/one.mdl", "progs/two.md2", "progs/three.md3"};

    auto play = [&](Release release) {
        Restart();
        LevelSnapshot shot;
        // The first level: its map, and one model that stays cached across the change.
        LoadMap(first_map, "first");
        Mod_GetModel(models[0], 1);
        const int level_end = Hunk_LowMark();
        Host_FreeLevelMemory();
        EXPECT_EQ(Hunk_LowMark(), host_hunk_mark);
        uint8_t* const released = hunk_block + host_hunk_mark;
        const size_t released_bytes = static_cast<size_t>(level_end - host_hunk_mark);
        shot.released_end = released + released_bytes;
        for (size_t i = 0; i < released_bytes && !shot.left_bytes; i++)
            shot.left_bytes = released[i] != 0;
        if (release == Release::Cleared)
            memset(released, 0, released_bytes);
        else if (release == Release::Garbage)
            memset(released, 0xA5, released_bytes);

        // The next level: its map over the released memory, then models new to the cache,
        // which takes them into the gap the map left below the cached model.
        LoadMap(second_map, "second");
        for (const char* name : models)
            Mod_GetModel(name, 1);
        shot.level.assign(released, hunk_block + Hunk_LowMark());
        for (const char* name : models) {
            Model* m = Mod_FindSlot(name);
            shot.cached.push_back(CacheBytes(m));
            shot.cache_at.push_back(m->cache.data);
        }
        return shot;
    };

    const LevelSnapshot cleared = play(Release::Cleared);
    ASSERT_FALSE(cleared.level.empty());
    for (const auto& block : cleared.cached)
        ASSERT_FALSE(block.empty());
    // At least one new cache block lies in memory the first level used.
    bool cache_in_released = false;
    for (const void* at : cleared.cache_at)
        cache_in_released |= static_cast<const uint8_t*>(at) < cleared.released_end;
    EXPECT_TRUE(cache_in_released);

    for (Release release : {Release::AsLeft, Release::Garbage}) {
        SCOPED_TRACE(release == Release::AsLeft ? "as left" : "garbage");
        const LevelSnapshot shot = play(release);
        EXPECT_TRUE(shot.left_bytes) << "the release cleared the level's memory";
        ASSERT_EQ(shot.level.size(), cleared.level.size());
        EXPECT_EQ(memcmp(shot.level.data(), cleared.level.data(), shot.level.size()), 0);
        EXPECT_EQ(shot.cache_at, cleared.cache_at);
        for (size_t i = 0; i < shot.cached.size(); i++)
            EXPECT_EQ(shot.cached[i], cleared.cached[i]) << models[i];
    }
}

}  // namespace
