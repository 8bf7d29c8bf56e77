// The main pool's lists and release rules, the -particles option, the spawners' guard and the
// point file.
#include "particle_fixture.h"

#include <cstring>

#include "kit/pak.h"
#include "support/console_capture.h"

namespace {

class PoolOfThree : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        R_BuildParticlePool(3);
    }
};

TEST_F(PoolOfThree, RecordsComeInPoolOrderNewestFirstUntilNoneIsFree)
{
    Particle* a = R_AllocParticle();
    Particle* b = R_AllocParticle();
    Particle* c = R_AllocParticle();
    EXPECT_EQ(a, &particle_pool[0]);
    EXPECT_EQ(b, &particle_pool[1]);
    EXPECT_EQ(c, &particle_pool[2]);
    EXPECT_EQ(R_AllocParticle(), nullptr);
    // The active list holds the newest first.
    EXPECT_EQ(active_particles, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(c->prev, nullptr);

    // A released record is the next one handed out, zeroed.
    b->kind = 0x4;
    b->alpha = 99;
    EXPECT_EQ(R_FreeParticle(b), a);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    Particle* again = R_AllocParticle();
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->alpha, 0);
    EXPECT_EQ(again->kind, 0);
    EXPECT_EQ(R_AllocParticle(), nullptr);

    // A reset in the middle of an effect: every record free, the first handed out first.
    R_ResetParticlePool();
    EXPECT_EQ(active_particles, nullptr);
    EXPECT_EQ(R_AllocParticle(), &particle_pool[0]);
}

TEST_F(PoolOfThree, StillAndColumnRecordsStayWhenReleased)
{
    Particle* a = R_AllocParticle();
    Particle* b = R_AllocParticle();
    Particle* c = R_AllocParticle();
    struct Case {
        Particle* p;
        int kind, kind_after;
        bool stays;
    };
    for (const Case& k : {Case{c, 0, 0, true}, Case{c, 0x100000, 0x20000, true}, Case{c, 0x200, 0, false}}) {
        k.p->kind = k.kind;
        EXPECT_EQ(R_FreeParticle(k.p), b) << k.kind;
        EXPECT_EQ(Active(k.p), k.stays) << k.kind;
        EXPECT_EQ(k.p->kind, k.kind_after) << k.kind;
    }
    EXPECT_EQ(R_FreeParticle(nullptr), nullptr);
    // Released whatever its kind (the simulation's release of a record faded away).
    a->kind = 0;
    EXPECT_EQ(R_ReleaseParticle(a), nullptr);
    EXPECT_FALSE(Active(a));
    EXPECT_EQ(free_particles, a);
}

TEST_F(ParticleTest, TheOptionIsReadAsADecimalCountWithinItsBounds)
{
    struct Case {
        std::vector<const char*> args;
        int count;
    };
    const Case cases[] = {
        {{""}, -1},
        {{"", "-particles", "100"}, 100},
        {{"", "-particles", "9000"}, 9000},
        {{"", "-particles"}, 0},  // the option given last
        {{"", "-particles", "-5"}, 0},
        {{"", "-particles", "lots"}, 0},
        {{"", "-particles", "12x"}, 12},
        {{"", "-particles", "99999999999999999999"}, PARTICLE_POOL_MAX},  // never wraps the block size
    };
    for (const Case& c : cases) {
        COM_InitArgs((int)c.args.size(), const_cast<const char**>(c.args.data()));
        EXPECT_EQ(R_ParticleOption(), c.count) << (c.args.size() > 2 ? c.args[2] : "");
    }
    COM_InitArgs(1, args);
}

TEST_F(ParticleTest, SpawnersNeedThePoolsAndAWorld)
{
    const float at[3] = {-100, -100, 64};
    cl.world_model = nullptr;
    R_GlowBlueBurst(at);
    EXPECT_EQ(GlowCount(glow_lists[0]), 0);
    R_PointFileCommand();  // no server, no world: nothing, quietly
}

class PointFile : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        server_state.active = 1;
        snprintf(server_state.map_name, sizeof server_state.map_name, "test");
        for (int i = 0; i < 16; i++)
            palette_rgba_table[i] = 0xFF000000u | (uint32_t)(i * 16) | (uint32_t)(i * 8) << 8 | (uint32_t)i << 16;
    }
    void TearDown() override
    {
        memset(palette_rgba_table, 0, sizeof palette_rgba_table);
        ParticleTest::TearDown();
    }
    std::string Show(const std::string& text)
    {
        kit::WriteFile(base / "vy1/maps/test.pts", text);
        return CaptureConsole([] { R_PointFileCommand(); });
    }
};

TEST_F(PointFile, PointsBecomeStillAdditiveParticlesColouredDownThePalette)
{
    const std::string log = Show("1 2 3\n-4.5 5e1 6\n");
    EXPECT_NE(log.find("Reading maps/test.pts...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2 points read\n"), std::string::npos) << log;
    ASSERT_EQ(ActiveCount(), 2);
    const Particle* second = active_particles;
    const Particle* first = second->next;
    EXPECT_EQ(first->origin[0], 1);
    EXPECT_EQ(second->origin[0], -4.5f);
    EXPECT_EQ(second->origin[1], 50);
    // Entry 15 for the first point, 14 for the second.
    EXPECT_EQ(first->red, 15 * 16);
    EXPECT_EQ(first->green, 15 * 8);
    EXPECT_EQ(second->red, 14 * 16);
    EXPECT_EQ(first->kind, 0);
    EXPECT_EQ(first->die_time, 99);
    EXPECT_EQ(first->alpha, 200);
    EXPECT_EQ(first->size, 2);
    EXPECT_EQ(first->additive, 1);
}

TEST_F(PointFile, TheListEndsAtTheFirstThreeThatAreNotFiniteNumbers)
{
    struct Case {
        const char* text;
        int points;
    };
    const Case cases[] = {
        {"1 2 3\nword 4 5\n6 7 8\n", 1},
        {"1 2 3\n4 5\n", 1},
        {"1 2 3\nnan 0 0\n7 8 9\n", 1},
        {"1 2 3\n0 inf 0\n7 8 9\n", 1},
        {"1 2 3\n0 0 1e39\n7 8 9\n", 1},  // past a float's range
        {"1-2-3 4 5 6", 2},               // as "%f" reads them
        {"", 0},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        const std::string log = Show(c.text);
        EXPECT_NE(log.find(std::to_string(c.points) + " points read\n"), std::string::npos) << c.text << log;
        EXPECT_EQ(ActiveCount(), c.points) << c.text;
    }
}

TEST_F(PointFile, AFileInAPackIsReadNoFurtherThanItsEntry)
{
    // The damaged entry's last line is cut short; the next entry's bytes follow it in the pack.
    const std::string pak = base / "vy1/pak0.pak";
    kit::WriteFile(pak, kit::BuildPak({{"maps/test.pts", kit::Bytes{'1', ' ', '2', ' ', '3', '\n', '4', ' ', '5'}},
                                       {"maps/next.pts", kit::Bytes{'6', '\n', '7', ' ', '8', ' ', '9', '\n'}}}));
    SearchPath* entry = static_cast<SearchPath*>(Hunk_AllocName(sizeof(SearchPath), "search"));
    entry->pack = COM_OpenPack(pak.c_str());
    ASSERT_NE(entry->pack, nullptr);
    entry->next = com_search_list;
    com_search_list = entry;
    const std::string log = CaptureConsole([] { R_PointFileCommand(); });
    EXPECT_NE(log.find("1 points read\n"), std::string::npos) << log;
    EXPECT_EQ(ActiveCount(), 1);
}

TEST_F(PointFile, MissingFilesAndAFullPool)
{
    EXPECT_EQ(CaptureConsole([] { R_PointFileCommand(); }), "couldn't open maps/test.pts\n");
    R_BuildParticlePool(3);
    // The pool holds three: the rest is not read and the count is not reported.
    const std::string log = Show("1 1 1 2 2 2 3 3 3 4 4 4 5 5 5");
    EXPECT_EQ(log.find("points read"), std::string::npos) << log;
    EXPECT_EQ(ActiveCount(), 3);
    EXPECT_EQ(R_ReadPointFile("maps/test.pts"), 0);
    // Without a running server the command does nothing.
    server_state.active = 0;
    EXPECT_EQ(Show("1 2 3"), "");
}

}  // namespace
