// The clip walk's entity arrays and its clear-box test: the same traces as clipping every
// entity the sweep meets, in list order, whatever links and unlinks came before.
#include "test_world_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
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

// The entities of the nodes a walk with this move's sweep visits, in the order it reads
// them (the boxes of entities moved without a relink may meet sweeps of other nodes).
std::vector<Edict*> VisitedOrder(const float* start, const float* mins, const float* maxs, const float* end)
{
    float lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = (end[i] > start[i] ? start[i] : end[i]) + mins[i] - 1;
        hi[i] = (end[i] > start[i] ? end[i] : start[i]) + maxs[i] + 1;
    }
    std::vector<Edict*> order;
    std::function<void(AreaTreeNode*)> visit = [&](AreaTreeNode* node) {
        for (RingLink* l = node->solid_edicts.next; l != &node->solid_edicts; l = l->next)
            order.push_back(reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(l) - offsetof(Edict, area_link)));
        if (node->axis == -1)
            return;
        if (hi[node->axis] > node->dist) {
            if (lo[node->axis] < node->dist)
                visit(node->children[1]);
            visit(node->children[0]);
        } else if (lo[node->axis] < node->dist) {
            visit(node->children[1]);
        }
    };
    visit(sv_areanodes);
    return order;
}

// The walk finds the entities its sweep may meet from where they lay when last linked, or
// last written by whatever says it writes them: entities moved, box and all, and kinds
// changed without a relink (by the engine, which says so), boxes reaching beyond the world
// either way, boxes whose minimum lies above their maximum and boxes that are not numbers
// are all met as the walk's rules meet them, over random sweeps, after each random write.
TEST_F(WorldWalkTest, BoxesAndKindsWrittenWithoutRelinkAreMet)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-300, 300);
    // A crowd across the root's split too: a list long enough to be walked by its cells.
    std::vector<Edict*> all;
    for (int i = 0; i < 400; i++)
        all.push_back(Box(i % 2 ? SOLID_BOX : SOLID_SLIDE,
                          {at(rng), i < 100 ? at(rng) / 60 : at(rng), 32 + static_cast<float>(i % 5) * 16},
                          {-8, -8, -8}, {8, 8, 8}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    int hits = 0;
    for (int round = 0; round < 300; round++) {
        Edict* e = all[rng() % all.size()];
        EntityFields* v = V(e);
        switch (rng() % 7) {
        case 0: SV_AreaLink(e, 0); break;  // linked again, as it now is
        case 1:
            // Moved on x and y, box and all, in the nodes of the walks that read its list.
            for (int i = 0; i < 2; i++) {
                const float to = v->position[i] + at(rng) / 2;
                v->position[i] = to;
                v->abs_box_min[i] = to - 9;
                v->abs_box_max[i] = to + 9;
            }
            break;
        case 2: v->solid_kind = rng() % 2 ? SOLID_NONE : SOLID_CORPSE; break;
        case 3: v->solid_kind = SOLID_BOX; break;
        case 4: v->abs_box_min[rng() % 2] = -5000, v->abs_box_max[rng() % 2] = 5000; break;
        case 5: std::swap(v->abs_box_min[rng() % 2], v->abs_box_max[rng() % 2]); break;
        case 6: v->abs_box_max[rng() % 2] = nan; break;
        }
        SV_AreaFieldsMayHaveChanged();
        for (int n = 0; n < 20; n++) {
            const float start[3] = {at(rng), at(rng), 48}, end[3] = {at(rng), at(rng), 48 + at(rng) / 8};
            const trace got = SV_TraceMove(start, mins, maxs, end, TRACE_NORMAL, nullptr);
            const trace want = Reference(VisitedOrder(start, mins, maxs, end), start, mins, maxs, end);
            ASSERT_EQ(got.ent, want.ent) << round << " " << n;
            ASSERT_TRUE(SameTrace(got, want)) << round << " " << n;
            hits += got.ent && got.ent != World();
        }
    }
    EXPECT_GT(hits, 500);

    // A kind set to a trigger's, far from the sweep but in a list the walk reads (across the
    // root's split), ends the frame as the walk's rules say.
    for (Edict* ed : all)
        SV_AreaUnlink(ed);
    Edict* far = Box(SOLID_BOX, {-200, 0, 64}, {-4, -4, -4}, {4, 4, 4});
    V(far)->solid_kind = SOLID_TOUCH;
    SV_AreaFieldsMayHaveChanged();
    EXPECT_EQ(HostErrorOf([] { Line({200, 100, 64}, {200, 101, 64}); }), "Trigger in clipping list");
}

// What game logic stores into an entity's box or kind, and what a builtin writes there, is
// met by the next walk without a relink.
TEST_F(WorldWalkTest, BoxAndKindStoredByGameLogicAreMet)
{
    // A program that moves the entity in "target" without a relink by storing into its
    // position and absolute box (one store right after the address it goes through, one
    // after another statement), one that sets its kind, and one that calls the builtin.
    kit::ProgramBuilder p;
    const int target = p.Global("target", kit::Type::Entity);
    const int spare = p.GlobalFloat("spare", 0);
    const int hook_builtin = p.Builtin("hook", 1);
    auto move = p.Function("move_box", {}, {{"ptr", kit::Type::Pointer}});
    const int ptr = move.Local(0);
    move.Op(kit::OP_ADDRESS, target, p.FieldOf("position"), ptr);
    move.Op(kit::OP_STOREP_V, p.Vector(-100, 0, 64), ptr);
    move.Op(kit::OP_ADDRESS, target, p.FieldOf("abs_box_min"), ptr);
    move.Op(kit::OP_STORE_F, p.Float(1), spare);
    move.Op(kit::OP_STOREP_V, p.Vector(-109, -9, 55), ptr);
    move.Op(kit::OP_ADDRESS, target, p.FieldOf("abs_box_max"), ptr);
    move.Op(kit::OP_STOREP_V, p.Vector(-91, 9, 73), ptr);
    move.Done();
    auto drop = p.Function("drop_kind", {}, {{"ptr", kit::Type::Pointer}});
    drop.Op(kit::OP_ADDRESS, target, p.FieldOf("solid_kind"), drop.Local(0));
    drop.Op(kit::OP_STOREP_F, p.Float(SOLID_NONE), drop.Local(0));
    drop.Done();
    auto call = p.Function("call_hook");
    call.Call(hook_builtin);
    call.Done();
    p.CompleteEntryPoints();
    const kit::Bytes program = p.Build();
    const int size =
        PR_LoadProgsetFromMemory("progs.dat", program.data(), static_cast<int>(program.size()), &progset_progs, 5927);
    ASSERT_GT(size, 0);
    progset_progs.edict_size = size;
    server_edict_size = size;
    server_state.edicts = static_cast<Edict*>(Hunk_AllocName(MAX_EDICTS * size, "edicts"));
    server_state.edict_count = server_session.maxclients + 1;
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());

    // Across the root's split: in the list every walk reads, long enough to be walked by its
    // cells (the others stand out of the lines' way).
    Edict* e = Box(SOLID_BOX, {100, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    ASSERT_EQ(sv_areanodes[0].solid_edicts.next, &e->area_link);
    for (int i = 0; i < 60; i++)
        Box(SOLID_BOX, {-60 + 2.0f * i, 0, 200}, {-1, -1, -1}, {1, 1, 1});
    pr_globals[PR_GlobalDefByName("target")->def_offset].i = ED_Ref(e);
    auto run = [](const char* name) { PR_ExecuteProgram(PR_FunctionNumber(PR_FunctionByName(name))); };
    EXPECT_EQ(Line({-100, -50, 64}, {-100, 50, 64}).ent, nullptr);
    run("move_box");
    EXPECT_EQ(Line({-100, -50, 64}, {-100, 50, 64}).ent, e);
    run("drop_kind");
    EXPECT_EQ(Line({-100, -50, 64}, {-100, 50, 64}).ent, nullptr);

    // A builtin moves it back, box and all, and gives it its kind again.
    hook = [e] {
        V(e)->solid_kind = SOLID_BOX;
        V(e)->position[0] = 100;
        V(e)->abs_box_min[0] = 91;
        V(e)->abs_box_max[0] = 109;
    };
    run("call_hook");
    EXPECT_EQ(Line({-100, -50, 64}, {-100, 50, 64}).ent, nullptr);
    EXPECT_EQ(Line({100, -50, 64}, {100, 50, 64}).ent, e);
}

// The triggers a toucher's link runs, in the order the trigger walk meets them: each
// node's list in list order, then the nodes above its split, then those below, of those
// whose box meets the toucher's.
std::vector<Edict*> TouchOrder(Edict* toucher)
{
    const EntityFields* v = ED_Vars(toucher);
    std::vector<Edict*> order;
    std::function<void(AreaTreeNode*)> visit = [&](AreaTreeNode* node) {
        for (RingLink* l = node->trigger_edicts.next; l != &node->trigger_edicts; l = l->next) {
            Edict* t = reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(l) - offsetof(Edict, area_link));
            const EntityFields* tv = ED_Vars(t);
            bool meets = t != toucher && tv->touch && tv->solid_kind == SOLID_TOUCH;
            for (int i = 0; i < 3; i++)
                meets = meets && v->abs_box_min[i] <= tv->abs_box_max[i] && v->abs_box_max[i] >= tv->abs_box_min[i];
            if (meets)
                order.push_back(t);
        }
        if (node->axis == -1)
            return;
        if (v->abs_box_max[node->axis] > node->dist)
            visit(node->children[0]);
        if (v->abs_box_min[node->axis] < node->dist)
            visit(node->children[1]);
    };
    visit(sv_areanodes);
    return order;
}

// The trigger walk runs every trigger its toucher's box meets, in list order, whatever links,
// unlinks and moves came before; and a trigger that a touch function moves into the
// toucher's box from elsewhere in the list is run in its turn.
TEST_F(WorldWalkTest, TriggerWalkRunsWhatTheToucherMeetsInListOrder)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    UseWorld(map.Build());

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-240, 240), half(2, 48);
    // A crowd across the root's split too: a list long enough to be walked by its cells.
    std::vector<Edict*> triggers;
    for (int i = 0; i < 400; i++) {
        const float h = half(rng);
        triggers.push_back(Trigger({at(rng), i < 100 ? at(rng) / 60 : at(rng), 64}, {-h, -h, -16}, {h, h, 16}));
    }
    std::vector<Edict*> ran;
    hook = [&] { ran.push_back(TouchedTrigger()); };
    int runs = 0;
    for (int round = 0; round < 300; round++) {
        Edict* t = triggers[rng() % triggers.size()];
        if (rng() % 3 == 0) {
            SV_AreaUnlink(t);
        } else {
            V(t)->position[0] = at(rng);
            V(t)->position[1] = at(rng);
            SV_AreaLink(t, 0);
        }
        const float h = half(rng);
        Edict* toucher = Box(SOLID_SLIDE, {at(rng), at(rng), 64}, {-h, -h, -8}, {h, h, 8}, false);
        SV_AreaLink(toucher, 0);
        const std::vector<Edict*> expected = TouchOrder(toucher);
        ran.clear();
        SV_AreaLink(toucher, 1);
        ASSERT_EQ(ran, expected) << round;
        runs += static_cast<int>(ran.size());
        ED_Release(toucher);
    }
    EXPECT_GT(runs, 300);

    // Two triggers of one long list, the first over the toucher, the second far off; the
    // first's touch brings the second over the toucher.
    for (Edict* t : triggers)
        SV_AreaUnlink(t);
    Edict* first = Trigger({-200, 0, 64}, {-8, -8, -8}, {8, 8, 8});   // across the root's split
    Edict* second = Trigger({200, 0, 64}, {-8, -8, -8}, {8, 8, 8});
    for (int i = 0; i < 60; i++)
        Trigger({-100 + 3.0f * i, 0, 200}, {-1, -1, -1}, {1, 1, 1});  // out of the toucher's way
    ASSERT_EQ(sv_areanodes[0].trigger_edicts.next, &first->area_link);
    ASSERT_EQ(sv_areanodes[0].trigger_edicts.next->next, &second->area_link);
    hook = [&] {
        ran.push_back(TouchedTrigger());
        if (TouchedTrigger() == first) {
            for (int i = 0; i < 2; i++) {
                V(second)->abs_box_min[i] = V(first)->abs_box_min[i];
                V(second)->abs_box_max[i] = V(first)->abs_box_max[i];
            }
        }
    };
    ran.clear();
    Edict* toucher = Box(SOLID_SLIDE, {-200, 0, 64}, {-4, -4, -4}, {4, 4, 4}, false);
    SV_AreaLink(toucher, 1);
    EXPECT_EQ(ran, (std::vector<Edict*>{first, second}));
}

}  // namespace

// With an entity's neighbours in use, its stuck tests and its moves give what the walk gives:
// in a crowd of every solid kind with owners, points, boxes moved without a relink, a box that
// is not a number, walls and the floor; at places inside and outside their region; while the
// entity itself is linked again among them; after another entity is linked, and after a box is
// written.
TEST_F(WorldWalkTest, NeighboursGiveTheWalksTraces)
{
    kit::MapBuilder map(29);
    AddBoxRoom(map);
    const kit::Bytes world = map.Build();

    // The same crowd, afresh.
    std::vector<Edict*> all;
    auto build = [&] {
        UseWorld(world);
        memset(static_cast<void*>(EDICT_NUM(1)), 0, static_cast<size_t>(MAX_EDICTS - 1) * server_edict_size);
        server_state.edict_count = server_session.maxclients + 1;
        all.clear();
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> across(-250, 250), up(0, 200), half(0, 20);
        static const float kinds[3] = {SOLID_BOX, SOLID_SLIDE, SOLID_CORPSE};
        for (int i = 0; i < 300; i++) {
            // Most in a crowd around the middle, across the root's split, the rest anywhere.
            const float x = i % 4 ? across(rng) / 4 : across(rng), y = i % 4 ? across(rng) / 4 : across(rng);
            const float h = i % 7 ? half(rng) : 0;
            all.push_back(Box(kinds[i % 3], {x, y, up(rng)}, {-h, -h, -h}, {h, h, h + 16}));
        }
        for (int i = 0; i < 300; i += 11)
            V(all[i])->owner_entity = ED_Ref(all[(i + 5) % all.size()]);
        // Boxes moved or written without a relink, and one that is not a number.
        for (int i = 3; i < 300; i += 17) {
            EntityFields* v = V(all[i]);
            for (int k = 0; k < 2; k++) {
                v->position[k] += across(rng) / 3;
                v->abs_box_min[k] = v->position[k] - 15;
                v->abs_box_max[k] = v->position[k] + 15;
            }
        }
        V(all[10])->abs_box_max[2] = std::numeric_limits<float>::quiet_NaN();
        SV_AreaFieldsMayHaveChanged();
    };
    // Every trace of the same tests, with the neighbours in use or not.
    auto run = [&](bool neighbours) {
        build();
        std::vector<trace> got;
        auto note = [&](const trace& t) {
            got.push_back(t);
            got.back().ent = reinterpret_cast<Edict*>(static_cast<intptr_t>(t.ent ? NUM_FOR_EDICT(t.ent) : -1));
        };
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> aside(-24, 24);
        for (int n = 0; n < 300; n += 9) {
            Edict* e = all[n];
            EntityFields* v = V(e);
            const float origin[3] = {v->position[0], v->position[1], v->position[2]};
            {
                // The stuck recovery's places, and a few beyond them.
                const float low[3] = {origin[0] - 1, origin[1] - 1, origin[2] - 32};
                const float high[3] = {origin[0] + 1, origin[1] + 1, origin[2] + 63};
                std::optional<AreaNeighbours> near;
                if (neighbours)
                    near.emplace(e, low, high);
                for (int z = -34; z <= 65; z += 3)
                    for (int x = -2; x <= 2; x++)
                        for (int y = -1; y <= 1; y++) {
                            const float at[3] = {origin[0] + static_cast<float>(x), origin[1] + static_cast<float>(y),
                                                 origin[2] + static_cast<float>(z)};
                            note(SV_TraceMove(at, v->box_min, v->box_max, at, TRACE_NORMAL, e));
                        }
            }
            {
                // The nudges: the entity linked again at each of eight places beside where it
                // stood, and moves from there, inside the region and out of it.
                const float low[3] = {origin[0] - 23, origin[1] - 23, origin[2] - 21};
                const float high[3] = {origin[0] + 23, origin[1] + 23, origin[2] + 21};
                // Two boxes filed in the root's list (across its split), far from the region.
                const int a = sv_areanodes[0].axis;
                std::array<float, 3> far = {origin[0], origin[1], origin[2]};
                far[a] = sv_areanodes[0].dist;
                far[1 - a] += origin[1 - a] > 0 ? -100 : 100;
                Edict* relinked = Box(SOLID_BOX, far, {-4, -4, -4}, {4, 4, 4});
                EntityFields* written = V(Box(SOLID_BOX, far, {-4, -4, -4}, {4, 4, 4}));
                std::optional<AreaNeighbours> near;
                if (neighbours)
                    near.emplace(e, low, high);
                for (int nudge = 0; nudge < 12; nudge++) {
                    v->position[0] = origin[0] + static_cast<float>(nudge % 3 - 1) * 2;
                    v->position[1] = origin[1] + static_cast<float>(nudge / 3 % 3 - 1) * 2;
                    SV_AreaLink(e, 0);
                    for (int m = 0; m < 6; m++) {
                        const float to[3] = {v->position[0] + aside(rng), v->position[1] + aside(rng),
                                             v->position[2] + aside(rng) / 2};
                        note(SV_TraceMove(v->position, v->box_min, v->box_max, to, m % 3, e));
                        note(SV_TraceMove(v->position, v->box_min, v->box_max, to, TRACE_NORMAL, nullptr));
                    }
                    // An entity moved next to them, box and all, without a relink, and another
                    // one linked again there, one after the other (either first): each met by a
                    // move toward it.
                    const int relink_at = n % 2 ? 6 : 9, write_at = n % 2 ? 9 : 6;
                    if (nudge == relink_at) {
                        for (int k = 0; k < 3; k++)
                            V(relinked)->position[k] = v->position[k] + (k == 0 ? 10 : 0);
                        SV_AreaLink(relinked, 0);
                        const float to[3] = {v->position[0] + 20, v->position[1], v->position[2]};
                        note(SV_TraceMove(v->position, v->box_min, v->box_max, to, TRACE_NORMAL, e));
                        EXPECT_TRUE(got.back().fraction < 1 || got.back().start_solid) << n;
                    } else if (nudge == write_at) {
                        for (int k = 0; k < 3; k++) {
                            written->position[k] = v->position[k] - (k == 0 ? 12 : 0);
                            written->abs_box_min[k] = written->position[k] + written->box_min[k] - 1;
                            written->abs_box_max[k] = written->position[k] + written->box_max[k] + 1;
                        }
                        SV_AreaFieldsMayHaveChanged();
                        const float to[3] = {v->position[0] - 20, v->position[1], v->position[2]};
                        note(SV_TraceMove(v->position, v->box_min, v->box_max, to, TRACE_NORMAL, e));
                        EXPECT_TRUE(got.back().fraction < 1 || got.back().start_solid) << n;
                    }
                }
            }
            v->position[0] = origin[0];
            v->position[1] = origin[1];
            SV_AreaLink(e, 0);
        }
        return got;
    };
    const std::vector<trace> want = run(false), got = run(true);
    ASSERT_EQ(got.size(), want.size());
    int stuck = 0, hit = 0;
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_TRUE(SameTrace(got[i], want[i])) << i;
        stuck += want[i].start_solid;
        hit += want[i].fraction < 1;
    }
    EXPECT_GT(stuck, 3000);
    EXPECT_GT(hit, 200);
    for (Edict* ed : all)
        SV_AreaUnlink(ed);
    static const float reach_low[3] = {-1, -1, -32}, reach_high[3] = {1, 1, 63};
    auto region = [](const float* at, float* low, float* high) {
        for (int k = 0; k < 3; k++) {
            low[k] = at[k] + reach_low[k];
            high[k] = at[k] + reach_high[k];
        }
    };

    // A box moved into the tested one without a relink, filed on the far side of the root's
    // split: the walk does not go there from a box whose sweep ends below the split, and
    // passes it by; from one whose sweep crosses it, it meets it.
    {
        const int a = sv_areanodes[0].axis;
        const float d = sv_areanodes[0].dist;
        // Filed in the root's upper child itself: across that child's own split.
        const AreaTreeNode* upper = sv_areanodes[0].children[0];
        std::array<float, 3> at = {100, 100, 100}, far = {100, 100, 100};
        at[a] = d - 17.5f;
        far[a] = d + 10;
        far[upper->axis] = upper->dist;
        Edict* e = Box(SOLID_SLIDE, at, {-16, -16, -16}, {16, 16, 16});
        Edict* stale = Box(SOLID_BOX, far, {-4, -4, -4}, {4, 4, 4});
        // Moved, box and all, next to the tested box.
        for (int k = 0; k < 3; k++) {
            V(stale)->position[k] = k == a ? d - 20 : at[k];
            V(stale)->abs_box_min[k] = V(stale)->position[k] - 5;
            V(stale)->abs_box_max[k] = V(stale)->position[k] + 5;
        }
        SV_AreaFieldsMayHaveChanged();
        float low[3], high[3];
        region(at.data(), low, high);
        const AreaNeighbours near(e, low, high);
        for (float offset : {-1.0f, 0.0f, 1.0f}) {
            V(e)->position[a] = at[a] + offset;
            EXPECT_EQ(SV_TestEntityPos(e), offset < 1 ? nullptr : World()) << offset;
        }
        SV_AreaUnlink(e);
        SV_AreaUnlink(stale);
    }

    // A trigger's kind on an entity of a solid list that the walk reads ends the frame as the
    // walk does; where the world holds the box first, the walk does not get to it.
    Edict* e = Box(SOLID_SLIDE, {100, 100, 20}, {-16, -16, -16}, {16, 16, 16});
    // Across the root's split, far from the box: in the root's list, which every walk reads.
    V(Box(SOLID_BOX, {-200, 0, 20}, {-4, -4, -4}, {4, 4, 4}))->solid_kind = SOLID_TOUCH;
    SV_AreaFieldsMayHaveChanged();
    const float origin[3] = {100, 100, 20};
    float low[3], high[3];
    region(origin, low, high);
    const AreaNeighbours near(e, low, high);
    for (float z : {-32.0f, 0.0f, 63.0f}) {
        V(e)->position[2] = origin[2] + z;
        EXPECT_EQ(HostErrorOf([&] { SV_TestEntityPos(e); }), z < 0 ? "<none>" : "Trigger in clipping list") << z;
    }
}
