// The effect spawners: what each leaves in the pool over seeded runs in open air and under
// water (counts, lifetimes, reach, finite fields), every one against every medium with no
// pool, a pool of one, an empty free list and a large pool; and the cases where outside
// values meet them (palette entries, colour floats, bounce, texture numbers, huge cvars).
#include "particle_fixture.h"
#include "spawner_table.h"

#include <climits>
#include <cmath>
#include <set>

#include "models/texture.h"

namespace {

// Calls the spawners at fixed points of the test map and reads the records they link into the
// active list. Two broad tests walk the rows of SpawnerRows, one for counts, lifetimes and reach,
// the other for every medium and pool size; the tests after them call single spawners with chosen
// arguments and compare exact results. Counts take in whatever is still active, so a test that
// makes several runs resets the pool it counts between them. The Spawners fixture swaps the global
// palette for one whose entries can be told from their colours, and puts the old one back
// afterwards.
constexpr Vec3 kAir = {-200, -200, 300};
// Its x must differ from that of kAir, because the air and water test tells the two points apart
// by x alone.
constexpr Vec3 kWater = {128, 128, 100};
constexpr Vec3 kSolid = {-200, -200, -8};
constexpr Vec3 kSky = {-448, -448, 960};
constexpr Vec3 kSlime = {-192, 192, 64};
constexpr Vec3 kLava = {192, -192, 64};

// True when no float of the record is NaN or infinite. Integer fields such as kind and texture are
// not looked at.
bool Finite(const Particle* p)
{
    const float* floats[] = {&p->die_time, &p->think_time, &p->alpha, &p->alpha_cap, &p->size, &p->bounce};
    for (const float* f : floats)
        if (!std::isfinite(*f))
            return false;
    for (const float* v : {p->scale, p->origin, p->velocity, p->second_point, p->second_velocity})
        for (int i = 0; i < 3; i++)
            if (!std::isfinite(v[i]))
                return false;
    return true;
}

float Distance(const float* a, const Vec3& b)
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

class Spawners : public ParticleTest {
protected:
    // Shared by the runs of a test; PlaceEntity sets it at the point again before each table call.
    ClientEntity entity;

    // The records of one call at the point, from a fresh pool and the seed.
    int SpawnAt(const SpawnerRow& row, const Vec3& at, uint32_t seed)
    {
        // Both pools are emptied because a row may use either, though only the main pool's records
        // are counted in the result.
        R_ResetParticlePool();
        R_ResetGlowParticles();
        cl.frame_time = 0;
        PlaceEntity(&entity, at.data());
        // Seeded directly before the call, so that nothing done in preparation can shift the
        // random numbers the spawner draws.
        Sys_SeedRandom(seed);
        row.call(at.data(), &entity);
        return ActiveCount();
    }

    // The palette made recognisable: entry i is (i, 255 - i, i ^ 0x5A).
    uint32_t saved_palette[256];
    void SetUp() override
    {
        // The base class sets up first, so the palette saved here is the one in place after its
        // set-up. Entry 10, for example, becomes (10, 245, 80).
        ParticleTest::SetUp();
        memcpy(saved_palette, palette_rgba_table, sizeof saved_palette);
        for (int i = 0; i < 256; i++) {
            // Writing through bytes fixes the order red, green, blue, alpha whatever the machine's
            // byte order.
            uint8_t* rgba = reinterpret_cast<uint8_t*>(&palette_rgba_table[i]);
            rgba[0] = (uint8_t)i, rgba[1] = (uint8_t)(255 - i), rgba[2] = (uint8_t)(i ^ 0x5A), rgba[3] = 255;
        }
    }
    void TearDown() override
    {
        // The table is global and outlives the test, so it has to be restored or later tests would
        // see the marked palette.
        memcpy(palette_rgba_table, saved_palette, sizeof saved_palette);
        ParticleTest::TearDown();
    }
    // The palette entries the active records are coloured with (-1 for a colour of none).
    static std::set<int> Entries()
    {
        std::set<int> entries;
        // Red gives the entry number, and green and blue must confirm it: red 10 counts as entry
        // 10 only with green 245 and blue 80. Any other colour adds -1, which no expected set
        // contains, so the comparison fails.
        for (const Particle* p = active_particles; p; p = p->next)
            entries.insert(p->green == 255 - p->red && p->blue == (p->red ^ 0x5A) ? p->red : -1);
        return entries;
    }
};

TEST_F(Spawners, EachMakesWhatItSaysInAirAndUnderWater)
{
    for (const SpawnerRow& row : SpawnerRows()) {
        for (const Vec3& at : {kAir, kWater}) {
            const bool air = at[0] == kAir[0];
            const int lo = air ? row.air_lo : row.water_lo, hi = air ? row.air_hi : row.water_hi;
            for (uint32_t seed = 1; seed <= 4; seed++) {
                SCOPED_TRACE(std::string(row.name) + (air ? " in air" : " under water") + " seed " +
                             std::to_string(seed));
                const int n = SpawnAt(row, at, seed);
                EXPECT_GE(n, lo);
                EXPECT_LE(n, hi);
                for (const Particle* p = active_particles; p; p = p->next) {
                    ASSERT_TRUE(Finite(p));
                    // A negative die_hi means the row makes no claim about lifetime, and a
                    // negative reach below does the same for distance. No frame runs in between,
                    // so both are measured on records as they were spawned.
                    if (row.die_hi >= 0) {
                        EXPECT_GE(p->die_time - cl.time, row.die_lo - 1e-3);
                        EXPECT_LE(p->die_time - cl.time, row.die_hi + 1e-3);
                    }
                    if (row.reach >= 0) {
                        EXPECT_LE(Distance(p->origin, at), row.reach);
                    }
                }
            }
        }
    }
}

TEST_F(Spawners, EverySpawnerInEveryMediumWithPoolsOfNoneOneEmptyAndMany)
{
    // Marks the hunk before any pool of this test is built. Freeing back to it at the start of
    // each round drops the previous round's pool, so the rounds do not pile up memory.
    const int mark = Hunk_LowMark();
    struct Pool {
        const char* what;
        int records;  // 0: no pool at all
        bool used_up;
    };
    const std::vector<SpawnerRow> rows = SpawnerRows();
    for (const Pool& pool : {Pool{"no pool", 0, false}, Pool{"one record", 1, false}, Pool{"none free", 8, true},
                             Pool{"many", kPool, false}}) {
        for (const Vec3& at : {kAir, kWater, kSolid, kSky, kSlime, kLava}) {
            Hunk_FreeToLowMark(mark);
            if (pool.records)
                R_BuildParticlePool(pool.records);
            else
                particle_pool = nullptr, particle_pool_count = 0, free_particles = active_particles = nullptr;
            // With no pool the pointers and the count are cleared together, so a spawner meets a
            // null pool and an empty free list at once.
            for (const SpawnerRow& row : rows) {
                SCOPED_TRACE(std::string(row.name) + ", " + pool.what + " at " + std::to_string(at[0]) + " " +
                             std::to_string(at[1]) + " " + std::to_string(at[2]));
                R_ResetParticlePool();
                // Spawn returns null once the free list is empty, which ends the loop with all 8
                // records active.
                if (pool.used_up)
                    while (Spawn(kAir, 0))
                        ;
                const int before = ActiveCount();
                PlaceEntity(&entity, at.data());
                // Unlike SpawnAt, this run gives the spawners a frame time above zero.
                cl.frame_time = 0.02;
                row.call(at.data(), &entity);
                EXPECT_LE(ActiveCount(), pool.records);
                if (pool.used_up) {
                    // A spawner that finds nothing free must neither add a record nor release an
                    // active one to make room.
                    EXPECT_EQ(ActiveCount(), before);
                }
                for (int frame = 0; frame < 3; frame++) {
                    // Looks at the records before each move, so the fresh ones are checked first
                    // and then those the simulation has already moved.
                    for (const Particle* p = active_particles; p; p = p->next)
                        ASSERT_TRUE(Finite(p));
                    Frame(0.05);
                }
            }
        }
    }
}

// The particle effect's colour is a palette entry: its low byte plus 0 .. 3, held to the
// palette's last entry.
TEST_F(Spawners, ParticleEffectColoursComeFromThePalette)
{
    struct Case {
        int colour;
        std::set<int> entries;
    };
    const float none[3] = {0, 0, 0};
    // -1 has the low byte 255, and 255 plus 0 to 3 is held at 255. 1000000000 is 0x3B9ACA00, whose
    // low byte is 0, so it gives the same entries as 256. Sixty records are enough for every
    // expected entry to turn up under the random choice.
    for (const Case& c : {Case{-1, {255}}, Case{255, {255}}, Case{256, {0, 1, 2, 3}},
                          Case{1000000000, {0, 1, 2, 3}}, Case{253, {253, 254, 255}}, Case{8, {8, 9, 10, 11}}}) {
        R_ResetParticlePool();
        R_ColourParticleEffect(kAir.data(), none, c.colour, 60);
        EXPECT_EQ(ActiveCount(), 60) << c.colour;
        EXPECT_EQ(Entries(), c.entries) << c.colour;
    }
}

TEST_F(Spawners, PaletteExplosionsStayInsideThePalette)
{
    struct Case {
        int first, length;
        std::set<int> entries;
    };
    // A length of zero or less still gives the first entry, as 254 with -7 shows. The range is
    // held at both ends: -5 with length 3 gives only entry 0, and 255 with length 10 only entry
    // 255.
    for (const Case& c : {Case{250, 0, {250}}, Case{255, 10, {255}}, Case{-5, 3, {0}}, Case{10, 3, {10, 11, 12}},
                          Case{254, -7, {254}}}) {
        R_ResetParticlePool();
        R_Explosion2Particles(kAir.data(), c.first, c.length);
        EXPECT_EQ(ActiveCount(), 384);
        EXPECT_EQ(Entries(), c.entries) << c.first << " " << c.length;
    }
    // In water the sparks are bubbles and the palette is not looked at.
    R_ResetParticlePool();
    R_Explosion2Particles(kWater.data(), 10, 0);
    for (const Particle* p = active_particles; p; p = p->next)
        EXPECT_EQ(p->kind, 2);
}

TEST_F(Spawners, ColoursGivenAsFloatsTakeTheLowByteOfTheirWholePart)
{
    struct Case {
        float value;
        uint8_t byte;
    };
    // 300 is 256 + 44 and gives 44; 511.7 loses its fraction and 511 has the low byte 255; -1
    // wraps to 255 while -0.5 becomes 0. Values too large for an integer, NaN and the infinities
    // must all give 0.
    const Case cases[] = {{128, 128}, {300, 44}, {44.9f, 44}, {-1, 255}, {-0.5f, 0},     {1e10f, 0},
                          {1e30f, 0}, {NAN, 0},  {INFINITY, 0}, {-INFINITY, 0}, {511.7f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float colour[3] = {c.value, c.value, c.value}, still[3] = {0, 0, 0};
        R_ResetParticlePool();
        const float end[3] = {0, 0, 10};
        Particle* line = R_ColouredLine(kAir.data(), end, colour);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->red, c.byte);
        R_CustomFXParticles(kAir.data(), colour, still, 1, 1, 0, 2, 1, 0);
        R_ParticleBlastParticles(kAir.data(), still, 1, colour, 0);
        // The grenade smoke's grey.
        cvars.Set(cl_grenclassic, c.value);
        ClientEntity e;
        PlaceEntity(&e, kAir.data());
        cl.frame_time = 0.05;
        float start[3] = {kAir[0], kAir[1], kAir[2]};
        R_ColouredBubbleTrail(start, e.trail_origin, &e);
        // The line, the burst, the blast and the trail together leave four records, so the loop
        // below covers every one of these spawners.
        ASSERT_EQ(ActiveCount(), 4);
        for (const Particle* p = active_particles; p; p = p->next)
            EXPECT_EQ(p->green, c.byte);
    }
}

TEST_F(Spawners, TheCustomBurstBoundsItsReboundAndItsTextureNumber)
{
    // A number that none of the valid cases ask for, so a record drawn with 7 shows that the
    // requested texture was refused.
    particle_textures.particle = 7;
    const int saved_next = gl_next_texture_number;
    gl_next_texture_number = 100;  // numbers 1 .. 99 name textures
    struct Case {
        int bounce;
        float rebound;
        int texture, drawn;
    };
    const float colour[3] = {10, 20, 30}, velocity[3] = {0, 0, -50};
    // Bounce bytes 3 and 255 are held to 2. Textures 1 and 99 pass, while 0, 100 and 255 name
    // nothing and fall back to 7.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{1, 1, 99, 99}, Case{2, 2, 1, 1}, Case{3, 2, 1, 1},
                          Case{255, 2, 0, 7}, Case{2, 2, 100, 7}, Case{2, 2, 255, 7}}) {
        R_ResetParticlePool();
        R_CustomFXParticles(kAir.data(), colour, velocity, 3, c.texture, c.bounce, 2, 30, 4);
        ASSERT_EQ(ActiveCount(), 3);
        EXPECT_EQ(active_particles->bounce, c.rebound) << c.bounce;
        EXPECT_EQ(active_particles->texture, c.drawn) << c.texture;
    }
    gl_next_texture_number = saved_next;
    // Dropped on the floor with the largest bounce byte, a record never comes back faster
    // than it fell.
    R_ResetParticlePool();
    const float above_floor[3] = {-200, -200, 20};
    R_CustomFXParticles(above_floor, colour, velocity, 1, 1, 255, 2, 30, 0x800);
    Particle* p = active_particles;
    float fastest = 0;
    // At 50 units a second the fall of 20 units takes 0.4 s, or 20 frames; the other 20 leave time
    // to see the rebound. A bounce of 2 turns -50 into +50, the full speed and no more.
    for (int i = 0; i < 40 && Active(p); i++) {
        Frame(0.02);
        fastest = std::max(fastest, std::fabs(p->velocity[2]));
    }
    // The pointer names a record in the pool's own memory, so its last velocity can still be read
    // even if the record was released in the loop.
    EXPECT_GT(p->velocity[2], 0);  // it did come back
    EXPECT_LE(fastest, 50.01f);
}

TEST_F(Spawners, TheColouredHazeTakesAnyLargestAlpha)
{
    for (int largest : {INT_MIN, -5, 0, 1, 10, 255, INT_MAX}) {
        R_ResetParticlePool();
        for (int i = 0; i < 20; i++)
            R_HazeColoured(kAir.data(), 25, 50, 75, largest);
        for (const Particle* p = active_particles; p; p = p->next) {
            ASSERT_TRUE(std::isfinite(p->alpha)) << largest;
            // The alpha lies between 10 and the given value in whichever order they come: -5 to 10
            // for -5, 10 to 255 for 255. The tolerance grows with the bound, because near INT_MAX
            // a float cannot hold every whole number.
            const float lo = std::min(10.0f, (float)largest), hi = std::max(10.0f, (float)largest);
            EXPECT_GE(p->alpha, lo - 1e-3 * std::fabs(lo)) << largest;
            EXPECT_LE(p->alpha, hi + 1e-3 * std::fabs(hi)) << largest;
        }
    }
}

TEST_F(Spawners, TheTeleportBurstsMiddleCellStandsStill)
{
    ClientEntity e;
    PlaceEntity(&e, kAir.data());
    R_EntityTeleportBurst(&e);
    ASSERT_EQ(ActiveCount(), 64);
    int still = 0;
    for (const Particle* p = active_particles; p; p = p->next) {
        // The middle cell has a direction of zero length, which would become NaN if it were
        // divided by its own length.
        ASSERT_TRUE(Finite(p));
        const float speed = std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                                      p->velocity[2] * p->velocity[2]);
        // Every other record must leave at 50 units a second or more; the 0.01 of slack is for
        // rounding.
        if (speed == 0)
            still++;
        else
            EXPECT_GE(speed, 49.99f);
    }
    EXPECT_EQ(still, 1);
}

TEST_F(Spawners, TheSpreadingGlowDriftsAwayFromItsPoint)
{
    R_SpreadingGlow(kAir.data());
    ASSERT_EQ(ActiveCount(), 32);
    for (const Particle* p = active_particles; p; p = p->next)
        for (int i = 0; i < 3; i++) {
            // A record 10 units from the point along an axis drifts outward at 1 unit a second on
            // that axis. The point itself is kept unchanged in second_point.
            EXPECT_FLOAT_EQ(p->velocity[i], 0.1f * (p->origin[i] - kAir[i]));
            EXPECT_EQ(p->second_point[i], kAir[i]);
        }
}

TEST_F(Spawners, ThePaletteBurstIsSeenForItsSecond)
{
    R_PaletteBurst(kAir.data());
    ASSERT_EQ(ActiveCount(), 384);
    Frame(0.02);
    // The simulation releases still records of no size or opacity in their first frame, so a full
    // count after one frame shows that all of them can be seen.
    EXPECT_EQ(ActiveCount(), 384);
    for (const Particle* p = active_particles; p; p = p->next) {
        EXPECT_GT(p->size, 0);
        EXPECT_GT(p->alpha, 0);
    }
    // A hundred frames of 0.02 s add two seconds, enough for the one-second life and the fade that
    // follows it.
    for (int i = 0; i < 100; i++)
        Frame(0.02);
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(Spawners, TheTarExplosionSmokesInEveryMedium)
{
    struct Case {
        Vec3 at;
        int smoke, sparks, bubbles;
    };
    // Water changes only the 256 sparks, which become bubbles of kind 2; the 64 smoke records are
    // the same in both mediums.
    for (const Case& c : {Case{kAir, 64, 256, 0}, Case{kWater, 64, 0, 256}}) {
        R_ResetParticlePool();
        R_TarExplosionParticles(c.at.data());
        int smoke = 0, sparks = 0, bubbles = 0;
        for (const Particle* p = active_particles; p; p = p->next) {
            smoke += p->kind == 0x2000;
            sparks += p->kind == 4;
            bubbles += p->kind == 2;
        }
        EXPECT_EQ(smoke, c.smoke);
        EXPECT_EQ(sparks, c.sparks);
        EXPECT_EQ(bubbles, c.bubbles);
    }
}

TEST_F(Spawners, ALineLivesItsHundredthOfASecond)
{
    const float end[3] = {kAir[0] + 50, kAir[1], kAir[2]};
    R_DebugLine(kAir.data(), end);
    Particle* line = active_particles;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->red, 255);
    EXPECT_EQ(line->green, 0);
    EXPECT_EQ(line->shape, 4);
    // 0.005 s is still within the hundredth. The next frame adds about 0.0167 s, which takes the
    // clock to about 0.0217 s, past the line's life and its release.
    Frame(1.0 / 200);
    EXPECT_TRUE(Active(line));
    Frame(1.0 / 60);
    EXPECT_FALSE(Active(line));
}

// A spiral of the rail trail joins every pair of neighbouring points with arcs, wherever
// its points lie; a line of 8 units or less has one point and no arc.
TEST_F(Spawners, TheRailSpiralJoinsItsPointsAnywhere)
{
    struct Case {
        Vec3 start, end;
        bool arcs;
    };
    const Case cases[] = {
        {{0, -300, 300}, {0, -290, 300}, true},       // every point at x = 0
        {{-200, -300, 300}, {-190, -300, 300}, true},
        {{-200, -300, 300}, {-192, -300, 300}, false},
        {{-200, -300, 300}, {-200, -300, 300}, false},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        // The spawner gets a writable copy of the start, so the constant case table stays as it
        // is.
        float start[3] = {c.start[0], c.start[1], c.start[2]}, angles[3] = {0, 0, 0};
        R_RailTrailParticles(start, c.end.data(), angles);
        EXPECT_EQ(ActiveCount() > 0, c.arcs) << c.start[0] << " to " << c.end[0] << " " << c.end[1];
        // The spiral's records come in threes, so a remainder would mean a join left partly made.
        EXPECT_EQ(ActiveCount() % 3, 0);
    }
}

// The puff trail spreads four puffs between an entity's last two positions; only an entity
// that has just come back into an update and jumped starts afresh at its origin, whatever
// its x.
TEST_F(Spawners, AnInterpolatedTrailStartsAfreshOnlyForAReturningEntity)
{
    struct Case {
        const char* what;
        Vec3 origin, trail;
        int restart;
        int records;  // two for each puff point
    };
    // Eight records are four puff points of two each. In the last row y does not change between
    // the two positions, and the trail then makes a single point, as it does for a returning
    // entity that jumped.
    const Case cases[] = {
        {"moving", {-170, -170, 320}, {-200, -200, 300}, 0, 8},
        {"moving from x 0", {30, -170, 320}, {0, -200, 300}, 0, 8},
        {"returning far away", {30, -170, 320}, {0, -200, 300}, 1, 2},
        {"returning nearby", {-198, -198, 302}, {-200, -200, 300}, 1, 8},
        {"moving along two axes", {-170, -200, 320}, {-200, -200, 300}, 0, 2},
    };
    for (const Case& c : cases) {
        R_ResetParticlePool();
        ClientEntity e;
        PlaceEntity(&e, c.origin.data());
        for (int i = 0; i < 3; i++)
            e.trail_origin[i] = c.trail[i];
        e.trail_restart = c.restart;
        R_EntityPuffTrail(&e);
        EXPECT_EQ(ActiveCount(), c.records) << c.what;
        // The flag is cleared by the call in every case, so a restart holds for one update only.
        EXPECT_EQ(e.trail_restart, 0) << c.what;
    }
}

// A swarm grows for 20 s after its trail time passed, then dwindles over the rest of the
// minute.
TEST_F(Spawners, TheFlySwarmWaxesAndWanes)
{
    ClientEntity e;
    PlaceEntity(&e, kAir.data());
    cl.time = 100.5;
    e.trail_time = 0;
    R_EntityFlySwarm(&e);  // starts the swarm: trail_time = 160.5, counted from 100
    // 100.5 plus the swarm's 60 s. All the rows below use the same entity and stay before 160.5,
    // so none of them starts a new swarm.
    EXPECT_FLOAT_EQ(e.trail_time, 160.5f);
    struct Case {
        double time;
        int flies;
    };
    // The peak of 16 comes about 20 s after the start. At 140.5 half of the remaining 40 s has
    // passed and 8 are left; just before the end there are none.
    for (const Case& c : {Case{101.5, 0}, Case{102.2, 1}, Case{103.2, 1}, Case{119.2, 8}, Case{120.3, 16},
                          Case{140.5, 8}, Case{160.2, 0}}) {
        R_ResetParticlePool();
        // The clock is set directly instead of run through Frame, so each row counts only the
        // flies made by its own call.
        cl.time = c.time;
        R_EntityFlySwarm(&e);
        EXPECT_EQ(ActiveCount(), c.flies) << c.time;
    }
}

TEST_F(Spawners, TheGlowBurstsTakeTheGlowPool)
{
    struct Case {
        void (*burst)(const float*);
        int records;
    };
    for (const Case& c : {Case{R_GlowBlueBurst, 128}, Case{R_GlowPaleBurst, 3}, Case{R_GlowLightBlueBurst, 12},
                          Case{R_GlowGreyBurst, 256}, Case{R_GlowSpark, 1}, Case{R_GlowWhiteBurst16, 16},
                          Case{R_GlowExplosion, 116}, Case{R_GlowWhiteBurst, 8}}) {
        R_ResetGlowParticles();
        c.burst(kAir.data());
        int n = 0;
        // The glow records are spread over several lists, so the total is taken over all of them.
        for (const GlowParticle* list : glow_lists)
            n += GlowCount(list);
        EXPECT_EQ(n, std::min(c.records, 256));
    }
}

}  // namespace
