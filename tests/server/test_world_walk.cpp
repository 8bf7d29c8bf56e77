// The clip walk's entity arrays and its clear-box test: the same traces as clipping every
// entity the sweep meets, in list order, whatever links and unlinks came before.
#include "test_world_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

bool SameTrace(const trace& a, const trace& b)
{
    return a.all_solid == b.all_solid && a.start_solid == b.start_solid && a.in_open == b.in_open &&
           a.in_water == b.in_water && memcmp(&a.fraction, &b.fraction, sizeof a.fraction) == 0 &&
           memcmp(a.end, b.end, sizeof a.end) == 0 && memcmp(a.normal, b.normal, sizeof a.normal) == 0 &&
           memcmp(&a.plane_distance, &b.plane_distance, sizeof a.plane_distance) == 0 && a.ent == b.ent &&
           a.start_contents == b.start_contents && a.end_contents == b.end_contents;
}

class WorldWalkTest : public WorldTest {
protected:
    // The trace as the walk's rules give it from the entities in the given order (each
    // list's order, node by node as the walk visits them, is the caller's): the world,
    // then each entity the sweep box meets, clipped in full.
    static trace Reference(const std::vector<Edict*>& order, const float* start, const float* mins,
                           const float* maxs, const float* end, int kind = TRACE_NORMAL)
    {
        trace result = SV_ClipToEntity(World(), start, mins, maxs, end);
        // A missile's move meets monsters with its box grown by 15 all round, and sweeps
        // that box.
        const bool missile = kind == TRACE_MISSILE;
        float missile_mins[3], missile_maxs[3];
        for (int i = 0; i < 3; i++) {
            missile_mins[i] = missile ? mins[i] - 15 : mins[i];
            missile_maxs[i] = missile ? maxs[i] + 15 : maxs[i];
        }
        float sweep_min[3], sweep_max[3];
        for (int i = 0; i < 3; i++) {
            sweep_min[i] = (end[i] > start[i] ? start[i] : end[i]) + missile_mins[i] - 1;
            sweep_max[i] = (end[i] > start[i] ? end[i] : start[i]) + missile_maxs[i] + 1;
        }
        for (Edict* e : order) {
            if (result.all_solid)
                break;
            const EntityFields* v = V(e);
            if (v->solid_kind == SOLID_NONE)
                continue;
            bool apart = false;
            for (int i = 0; i < 3; i++)
                apart = apart || sweep_min[i] > v->abs_box_max[i] || sweep_max[i] < v->abs_box_min[i];
            if (apart)
                continue;
            const bool monster = missile && (static_cast<int>(v->flag_bits) & FLAG_MONSTER);
            trace t = SV_ClipToEntity(e, start, monster ? missile_mins : mins, monster ? missile_maxs : maxs, end);
            if (t.all_solid) {
                result = t;
                break;
            }
            if (t.start_solid || t.fraction < result.fraction) {
                const int was = result.start_solid;
                result = t;
                if (was)
                    result.start_solid = 1;
            }
        }
        return result;
    }

    // The clip of the entity as the general hull walk gives it, in the steps of the clip.
    static trace GeneralWalk(Edict* e, const float* start, const float* mins, const float* maxs, const float* end)
    {
        trace want;
        Trace_Reset(&want, end);
        float offset[3], from[3], to[3];
        const BrushHull* hull = SV_EntityHull(e, mins, maxs, offset);
        for (int i = 0; i < 3; i++) {
            from[i] = start[i] - offset[i];
            to[i] = end[i] - offset[i];
        }
        SV_RecursiveHullCheck(hull, hull->first_clipnode, 0, 1, from, to, &want);
        if (want.fraction != 1)
            for (int i = 0; i < 3; i++)
                want.end[i] += offset[i];
        if (want.fraction < 1 || want.start_solid)
            want.ent = e;
        return want;
    }

    // What a move with a value that is not a finite number gives.
    static trace NonFinite(const float* start)
    {
        trace t;
        Trace_Reset(&t, start);
        t.fraction = 0;
        t.start_solid = 1;
        t.ent = World();
        return t;
    }

    // Every filed entity in the order the walk reads them: a node's list, then the nodes
    // behind its split, then those in front. (The entities of a node the walk does not reach
    // lie apart from its sweep.)
    static std::vector<Edict*> WalkOrder()
    {
        std::vector<Edict*> order;
        std::function<void(AreaTreeNode*)> collect = [&](AreaTreeNode* node) {
            for (RingLink* l = node->solid_edicts.next; l != &node->solid_edicts; l = l->next)
                order.push_back(reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(l) - offsetof(Edict, area_link)));
            if (node->axis == -1)
                return;
            collect(node->children[1]);
            collect(node->children[0]);
        };
        collect(sv_areanodes);
        return order;
    }
};

// One box entity and moves that pass it at every distance from touching to a few units
// clear, at every angle, near and far from the origin: the trace through the walk is the
// full clip's to the bit, hit or miss.
TEST_F(WorldWalkTest, ClearBoxTestGivesTheFullClipsTrace)
{
    kit::MapBuilder map(29);
    map.Room({-8000, -8000, -1000}, {8000, 8000, 1000});
    UseWorld(map.Build());

    std::mt19937 rng(20240614);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float centres[][3] = {{0, 0, 100}, {1000.25f, -3000.5f, 20}, {7000, -7300, 500}, {-7200.75f, 7100.5f, -500}};
    const float boxes[][2][3] = {{{-16, -16, -24}, {16, 16, 32}}, {{-0.5f, -8, 0}, {0.5f, 8, 3}}, {{0, 0, 0}, {0, 0, 0}}};
    int hits = 0, misses = 0;
    for (const auto& centre : centres)
        for (const auto& box : boxes) {
            Edict* e = Box(SOLID_BOX, {centre[0], centre[1], centre[2]}, {-16, -16, -16}, {16, 16, 16});
            for (int n = 0; n < 4000; n++) {
                float start[3], end[3];
                for (int i = 0; i < 3; i++) {
                    // Ends around the entity, some within a unit or two of its hull's faces.
                    const float reach = n % 3 == 0 ? 40 : n % 3 == 1 ? 20 : 600;
                    start[i] = centre[i] + unit(rng) * reach;
                    end[i] = n % 7 == 0 ? start[i] : centre[i] + unit(rng) * reach;
                    if (n % 5 == 0)
                        start[i] = centre[i] + 16 - box[0][i] + unit(rng) * 2.5f;  // by the max face
                }
                const trace got = SV_TraceMove(start, box[0], box[1], end, TRACE_NORMAL, nullptr);
                const trace want = Reference({e}, start, box[0], box[1], end);
                ASSERT_TRUE(SameTrace(got, want)) << "move " << n << " near " << centre[0];
                (want.ent == e ? hits : misses)++;
            }
            ED_Release(e);
        }
    // Both kinds of move were tried.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// Box entities along moves past a first one that stops them: some the move meets just
// past that hit, some a tenth of the move or more past it, some it passes within a unit or
// two of, at every length of move and near and far from the origin. The walk leaves out
// those that cannot beat the best hit, and gives the full clip's trace to the bit.
TEST_F(WorldWalkTest, EntitiesPastTheBestHitGiveTheFullClipsTrace)
{
    kit::MapBuilder map(29);
    map.Room({-8000, -8000, -1000}, {8000, 8000, 1000});
    UseWorld(map.Build());

    std::mt19937 rng(20240701);
    std::uniform_real_distribution<float> unit(0, 1);
    auto signed_unit = [&] { return unit(rng) * 2 - 1; };
    const float lengths[] = {0.25f, 3, 40, 300, 2500};
    const float spans[] = {0, 0.5f, 4, 16};
    const float movers[][2][3] = {{{0, 0, 0}, {0, 0, 0}}, {{-16, -16, -24}, {16, 16, 32}}, {{-1, -2, -3}, {3, 2, 1}}};
    int hits_behind = 0, beaten = 0;
    for (int n = 0; n < 3000; n++) {
        const float* mins = movers[n % 3][0];
        const float* maxs = movers[n % 3][1];
        const float reach = n % 4 == 0 ? 6500 : 300;
        float start[3], dir[3], end[3];
        float norm = 0;
        for (int i = 0; i < 3; i++) {
            start[i] = signed_unit() * reach;
            dir[i] = signed_unit();
            norm += dir[i] * dir[i];
        }
        const float length = lengths[rng() % 5] * (0.5f + unit(rng)) / std::sqrt(norm);
        for (int i = 0; i < 3; i++) {
            start[i] = i == 2 ? std::clamp(start[i], -900.0f, 900.0f) : start[i];
            end[i] = start[i] + dir[i] * length;
        }
        auto along = [&](float f, float side) {
            std::array<float, 3> p;
            for (int i = 0; i < 3; i++)
                p[i] = start[i] + (end[i] - start[i]) * f + side * signed_unit();
            return p;
        };
        // The first: across the move at a fraction from 0.05 to 0.8. The others from there to
        // a third of the move further, across it or off to the side by up to twice their size.
        std::vector<Edict*> boxes;
        const float first = 0.05f + unit(rng) * 0.75f;
        const float half = spans[1 + rng() % 3];
        boxes.push_back(Box(SOLID_BOX, along(first, 0), {-half, -half, -half}, {half, half, half}));
        for (int k = 0; k < 7; k++) {
            const float size = spans[rng() % 4];
            const float side = (unit(rng) * 2) * (size + 16);
            boxes.push_back(Box(k % 2 ? SOLID_SLIDE : SOLID_BOX, along(first + unit(rng) * 0.35f, side),
                                {-size, -size * 0.5f, -size}, {size, size, size * 0.5f}));
        }
        // Some moves are a missile's, and some of the entities monsters.
        const int kind = n % 5 == 4 ? TRACE_MISSILE : TRACE_NORMAL;
        for (size_t k = 1; k < boxes.size(); k += 3)
            V(boxes[k])->flag_bits = FLAG_MONSTER;
        const trace got = SV_TraceMove(start, mins, maxs, end, kind, nullptr);
        const trace want = Reference(WalkOrder(), start, mins, maxs, end, kind);
        ASSERT_TRUE(SameTrace(got, want)) << "move " << n;
        if (kind == TRACE_MISSILE) {
            for (Edict* e : boxes)
                ED_Release(e);
            continue;
        }
        for (Edict* e : boxes) {
            const trace own = SV_ClipToEntity(e, start, mins, maxs, end);
            if (e != want.ent && own.fraction < 1 && !own.start_solid && !want.start_solid) {
                hits_behind++;
                beaten += own.fraction < want.fraction;
            }
            ED_Release(e);
        }
    }
    // Many entities were hit behind the best hit (those the walk may leave out); none of them
    // before it where no entity holds the start.
    EXPECT_GT(hits_behind, 3000);
    EXPECT_EQ(beaten, 0);
}

// The clip of a box entity walks the box hull by its own code: for every kind of move (ends
// on the hull's planes, inside, outside, standing still, across the box, far out) it gives
// the trace the general hull walk gives on the same hull, to the bit; a move with a value
// that is not a finite number is not walked and goes nowhere.
TEST_F(WorldWalkTest, BoxHullWalkGivesTheGeneralWalksTrace)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, -512}, {512, 512, 512});
    UseWorld(map.Build());

    std::mt19937 rng(20240615);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> pick(0, 15);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float special[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-40f, -0.0f};
    // A coordinate near the hull's planes (whole, half and off by a rounding), inside, or far.
    auto coordinate = [&](float low, float high) {
        switch (pick(rng)) {
        case 0: return low;
        case 1: return high;
        case 2: return std::nextafter(low, -inf);
        case 3: return std::nextafter(high, inf);
        case 4: return low - 0.03125f;
        case 5: return high + 0.03125f;
        case 6: return std::round(unit(rng) * 64) / 2;
        case 7: return special[std::uniform_int_distribution<int>(0, 6)(rng)];
        case 8: return unit(rng) * 5000;
        default: return unit(rng) * 80;
        }
    };
    const float boxes[][2][3] = {{{-16, -16, -24}, {16, 16, 32}}, {{0, 0, 0}, {0, 0, 0}}, {{-32, -32, -24}, {32, 32, 64}}};
    const float sizes[][2][3] = {{{-16, -16, -16}, {16, 16, 16}}, {{-0.5f, -8, 0}, {0.5f, 8, 3}}, {{3, 3, 3}, {3, 3, 3}}};
    int hits = 0, stuck = 0, clear = 0;
    for (const auto& size : sizes)
        for (const auto& box : boxes) {
            const std::array<float, 3> at = {unit(rng) * 100, unit(rng) * 100, unit(rng) * 100};
            Edict* e = Box(SOLID_SLIDE, at, {size[0][0], size[0][1], size[0][2]}, {size[1][0], size[1][1], size[1][2]});
            for (int n = 0; n < 20000; n++) {
                float start[3], end[3];
                for (int i = 0; i < 3; i++) {
                    // The hull's planes in world coordinates.
                    const float low = at[i] + (size[0][i] - box[1][i]), high = at[i] + (size[1][i] - box[0][i]);
                    start[i] = coordinate(low, high);
                    end[i] = n % 11 == 0 ? start[i] : coordinate(low, high);
                }
                bool finite = true;
                for (int i = 0; i < 3; i++)
                    finite = finite && std::isfinite(start[i]) && std::isfinite(end[i]);
                const trace want = finite ? GeneralWalk(e, start, box[0], box[1], end) : NonFinite(start);

                const trace got = SV_ClipToEntity(e, start, box[0], box[1], end);
                ASSERT_TRUE(SameTrace(got, want)) << "move " << n << " from " << start[0] << " " << start[1] << " "
                                                  << start[2] << " to " << end[0] << " " << end[1] << " " << end[2];
                (want.start_solid ? stuck : want.fraction < 1 ? hits : clear)++;
            }
            ED_Release(e);
        }
    EXPECT_GT(hits, 10000);
    EXPECT_GT(stuck, 1000);
    EXPECT_GT(clear, 10000);
}

// Box entities whose position or box holds a value that is not a finite number (a finite
// move then reaches the walk with such points or planes): the box hull's walk gives the
// general walk's trace, to the bit.
TEST_F(WorldWalkTest, BoxEntitiesOfNonFiniteFieldsWalkAsTheGeneralWalk)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, -512}, {512, 512, 512});
    UseWorld(map.Build());

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 0, 20};
    const float box[2][3] = {{-16, -16, -24}, {16, 16, 32}};
    std::mt19937 rng(20240616);
    std::uniform_real_distribution<float> unit(-1, 1);
    int cases = 0;
    for (int field = 0; field < 3; field++)  // the position, box_min or box_max
        for (int axis = 0; axis < 3; axis++)
            for (const float value : values) {
                std::array<float, 3> at = {10, -20, 30}, mins = {-8, -8, -8}, maxs = {8, 8, 8};
                (field == 0 ? at : field == 1 ? mins : maxs)[axis] = value;
                Edict* e = Box(SOLID_BOX, {10, -20, 30}, {-8, -8, -8}, {8, 8, 8});
                for (int i = 0; i < 3; i++) {
                    V(e)->position[i] = at[i];
                    V(e)->box_min[i] = mins[i];
                    V(e)->box_max[i] = maxs[i];
                }
                for (int n = 0; n < 200; n++) {
                    float start[3], end[3];
                    for (int i = 0; i < 3; i++) {
                        start[i] = unit(rng) * 80;
                        end[i] = n % 7 == 0 ? start[i] : unit(rng) * 80;
                    }
                    const trace got = SV_ClipToEntity(e, start, box[0], box[1], end);
                    const trace want = GeneralWalk(e, start, box[0], box[1], end);
                    ASSERT_TRUE(SameTrace(got, want)) << "field " << field << " axis " << axis << " value " << value
                                                      << " move " << n;
                    cases++;
                }
                ED_Release(e);
            }
    EXPECT_EQ(cases, 3 * 3 * 5 * 200);
}

// A move whose start, end or box holds a value that is not a finite number goes nowhere,
// whatever it would meet: stuck where it stands, in the world, without a walk.
TEST_F(WorldWalkTest, NonFiniteMovesGoNowhere)
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, -512}, {512, 512, 512});
    map.BrushEntity({{"classname", "func_door"}}, {{{-32, -32, -32}, {32, 32, 32}, kit::Contents::Solid, "door"}});
    UseWorld(map.Build());
    Edict* box = Box(SOLID_BOX, {100, 0, 0}, {-16, -16, -16}, {16, 16, 16});
    Edict* door = BrushEntity(1, {0, 0, 0}, {0, 30, 0});  // turned: its points are rotated first

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const float value : {nan, inf, -inf}) {
        for (int where = 0; where < 4; where++)  // start, end, mins, maxs
            for (int axis = 0; axis < 3; axis++) {
                float start[3] = {200, 0, 0}, end[3] = {-200, 0, 0}, mins[3] = {-4, -4, -4}, maxs[3] = {4, 4, 4};
                float* const slots[] = {start, end, mins, maxs};
                slots[where][axis] = value;
                SCOPED_TRACE(testing::Message() << value << " in " << where << " axis " << axis);
                const trace want = NonFinite(start);
                for (const int kind : {TRACE_NORMAL, TRACE_BSPONLY, TRACE_MISSILE})
                    EXPECT_TRUE(SameTrace(SV_TraceMove(start, mins, maxs, end, kind, nullptr), want));
                for (Edict* e : {World(), box, door})
                    EXPECT_TRUE(SameTrace(SV_ClipToEntity(e, start, mins, maxs, end), want));
            }
    }
    // The same move with finite values meets the box, as it would have.
    const float start[3] = {200, 0, 0}, end[3] = {-200, 0, 0}, mins[3] = {-4, -4, -4}, maxs[3] = {4, 4, 4};
    const trace t = SV_TraceMove(start, mins, maxs, end, TRACE_NORMAL, nullptr);
    EXPECT_EQ(t.ent, box);
    EXPECT_EQ(t.all_solid, 0);
    EXPECT_GT(t.fraction, 0);
}

// Links, unlinks and relinks in one node leave its entities in link order: of two entities
// hit at the same fraction the earlier linked wins, after any churn of the others.
TEST_F(WorldWalkTest, WalkOrderFollowsLinkOrderThroughChurn)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());

    std::mt19937 rng(7);
    std::vector<Edict*> all;
    for (int i = 0; i < 120; i++)
        all.push_back(Box(i % 3 ? SOLID_BOX : SOLID_SLIDE, {-200.0f + 3 * i, 0, 64}, {-4, -4, -4}, {4, 4, 4}));
    // Churn: relink, unlink and free entities in random order, many times over, so that the
    // arrays open holes and are packed.
    for (int round = 0; round < 2000; round++) {
        Edict* e = all[rng() % all.size()];
        switch (rng() % 4) {
        case 0: SV_AreaUnlink(e); break;
        case 1:
            V(e)->position[1] = static_cast<float>(static_cast<int>(rng() % 9) - 4);
            SV_AreaLink(e, 0);
            break;
        default: SV_AreaLink(e, 0); break;
        }
    }
    for (Edict* e : all)
        if (!e->area_link.prev)
            SV_AreaLink(e, 0);

    // The same trace as clipping each node's ring, in ring order.
    for (int n = 0; n < 400; n++) {
        const float start[3] = {-230.0f + n, -40, 64}, end[3] = {-230.0f + n, 40, 64};
        const float mins[3] = {-1, -1, -1}, maxs[3] = {1, 1, 1};
        const trace got = SV_TraceMove(start, mins, maxs, end, TRACE_NORMAL, nullptr);
        const trace want = Reference(WalkOrder(), start, mins, maxs, end);
        ASSERT_EQ(got.ent, want.ent) << n;
        ASSERT_TRUE(SameTrace(got, want)) << n;
    }
}

// A solid kind set on a filed entity without relinking is read where the walk meets it:
// none passes it by, a trigger's ends the frame.
TEST_F(WorldWalkTest, KindChangedWithoutRelinkIsSeen)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());
    Edict* e = Box(SOLID_BOX, {0, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    EXPECT_EQ(Line({-100, 0, 64}, {100, 0, 64}).ent, e);
    V(e)->solid_kind = SOLID_NONE;
    EXPECT_EQ(Line({-100, 0, 64}, {100, 0, 64}).ent, nullptr);
    V(e)->solid_kind = SOLID_TOUCH;
    EXPECT_EQ(HostErrorOf([] { Line({-100, 0, 64}, {100, 0, 64}); }), "Trigger in clipping list");
}

}  // namespace
