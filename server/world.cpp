// World collision: box hulls, the area tree, linking and trigger touches, the hull walks and
// the traces against one entity and against everything.
#include "server/world.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "models/model.h"
#include "models/models.h"
#include "server/server.h"
#include "server/vm/vm.h"

// Distance kept from a plane that stops a move.
constexpr float DIST_EPSILON = 0.03125f;

EntityBoxHull sv_box_hull;
AreaTreeNode sv_areanodes[AREA_NODES];
int sv_numareanodes;

// The area list each edict is filed in (by edict number), null while it is in none: the
// trigger walk tells from it whether a trigger noted before a touch function ran is still
// in the list it walks.
static RingLink* sv_area_list_of[MAX_EDICTS];

// Beside each node's solid ring, the same entities in the same order as an array of
// pointers, so that the clip walk reads them one after another instead of following each
// record's link to the next. A null entry is the place of an entity unlinked since the
// array was last packed. A node whose array cannot take an entity (full while a walk runs)
// is walked by its ring until the tree is built again.
//
// Beside the pointers, each array keeps an index of where its entries lie: the node's area
// cut into kGrid x kGrid cells on x and y, and for each cell the set of places (a bit a
// place) whose absolute box reaches into it, beside the places the walk must look at
// whatever its sweep (a trigger, or a box that is not a number). The clip walk goes through
// the places of the cells its sweep reaches, in order of place, and reads the fields of
// those entities alone; every entity the sweep can meet is among them. Linking indexes an
// entry; anything else that may write the absolute box or the solid kind of a linked entity
// (game logic, a builtin, a command, the few places of physics that set a kind for a while)
// sets sv_area_fields_written, and each array is indexed again from its entities' fields
// before the next walk uses it.
constexpr int kGrid = 8;
constexpr int kCells = kGrid * kGrid;
constexpr int kWords = MAX_EDICTS / 64;
constexpr uint32_t kNoCells = 0xFFFFFFFFu;
constexpr uint16_t kNoNumber = 0xFFFF;
// An array is indexed once it has this many places (and until a pack leaves it with fewer
// than half as many); a shorter one is walked whole, its cells would cost more than they save.
constexpr int kIndexedWalk = 48;
struct SolidArray {
    // The counts first, in the cache line of the first entries the walk reads after them.
    int used;   // entries taken, holes included
    int holes;  // null entries below used
    bool by_ring;
    bool indexed;            // whether the index is kept: from kIndexedWalk places on
    uint32_t indexed_epoch;  // sv_area_epoch when the index was last made from the fields; 0: never
    Edict* order[MAX_EDICTS];
    uint16_t number[MAX_EDICTS];    // each place's edict number; kNoNumber for a hole
    uint32_t cells_of[MAX_EDICTS];  // the cells a place is in: x0, x1, y0, y1 a byte each; kNoCells
    uint64_t open[kWords];
    uint64_t cell_places[kWords][kCells];  // word by word, each cell's 64 places of it
    // Which words of each cell's places, and of the open set, have any place in them.
    uint32_t cell_words[kCells];
    uint32_t open_words;
    // Each indexed place's absolute box as it was indexed, minimum then maximum, four floats
    // each (the fourth unused): the walk tells from it, without reading the entity, whether
    // a sweep stays clear of an entity in the cells. It is the entity's box whenever the
    // index is, being written with it.
    float boxes[MAX_EDICTS][8];
};
static_assert(kWords <= 32, "a cell's words are told by the bits of one word");
// The solid lists' arrays, node by node, then the trigger lists': list n is node n's solid
// list, list AREA_NODES + n its trigger list.
static SolidArray sv_solid_arrays[2 * AREA_NODES];
static uint32_t sv_area_epoch = 1;
bool sv_area_fields_written = false;
// Where an edict's entry is, by edict number: its list, or none.
enum { SOLID_ENTRY_NONE = -1 };
static int16_t sv_solid_node_of[MAX_EDICTS];
static int16_t sv_solid_place_of[MAX_EDICTS];
static int sv_clip_walks;  // clip walks running: the arrays keep their places meanwhile

// The entity whose neighbours (AreaNeighbours) are in use, null for none; the links and
// unlinks of every other entity, counted.
static const Edict* sv_neighbours_of;
static uint32_t sv_area_links;

static inline Edict* EdictOfAreaLink(RingLink* link)
{
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(link) - offsetof(Edict, area_link));
}

// The edict's number, -1 for a pointer outside the array.
static inline int EdictIndex(const Edict* ent)
{
    const ptrdiff_t bytes = reinterpret_cast<const uint8_t*>(ent) - reinterpret_cast<const uint8_t*>(server_state.edicts);
    if (server_edict_size <= 0 || bytes < 0 || bytes / server_edict_size >= MAX_EDICTS)
        return -1;
    return static_cast<int>(bytes / server_edict_size);
}

// The cells of each node: where they start, and cells per unit, on x and y.
struct AreaGrid {
    float origin[2], scale[2];
};
static AreaGrid sv_area_grids[AREA_NODES];

// The cell of a coordinate along one axis, as a number is: from the node's start, kGrid to
// its extent; anything below the first cell is in it, anything beyond the last in that one
// (so the cells of two ranges that meet meet too). Not for a value that is not a number.
static inline int GridCell(float v, float origin, float scale)
{
    const float t = (v - origin) * scale;
    if (!(t >= 1))
        return 0;
    if (t >= kGrid - 1)
        return kGrid - 1;
    return static_cast<int>(t);
}

// The cells a box reaches on the node's grid, kNoCells when a bound on x or y is not a
// number. The lesser and greater cell of each pair of bounds, for a box whose minimum lies
// above its maximum can still meet a sweep.
static inline uint32_t GridCells(int node, const float* mins, const float* maxs)
{
    const AreaGrid& g = sv_area_grids[node];
    uint32_t cells = 0;
    for (int k = 0; k < 2; k++) {
        if (mins[k] != mins[k] || maxs[k] != maxs[k])
            return kNoCells;
        const int a = GridCell(mins[k], g.origin[k], g.scale[k]), b = GridCell(maxs[k], g.origin[k], g.scale[k]);
        cells |= static_cast<uint32_t>(a < b ? a : b) << (16 * k);
        cells |= static_cast<uint32_t>(a < b ? b : a) << (16 * k + 8);
    }
    return cells;
}

static void SolidArray_Reset(int list)
{
    SolidArray* a = &sv_solid_arrays[list];
    a->used = 0;
    a->holes = 0;
    a->by_ring = false;
    a->indexed = false;
    a->indexed_epoch = 0;
    memset(a->cells_of, 0xFF, sizeof a->cells_of);
    memset(a->open, 0, sizeof a->open);
    memset(a->cell_places, 0, sizeof a->cell_places);
    memset(a->cell_words, 0, sizeof a->cell_words);
    a->open_words = 0;
}

// Sets or clears a place's bit in the cells it is in, or in the open set.
static inline void SolidArray_Mark(SolidArray* a, int place, uint32_t cells, bool set)
{
    const int w = place / 64;
    const uint64_t bit = static_cast<uint64_t>(1) << (place % 64);
    auto mark = [&](uint64_t* word, uint32_t* words) {
        *word = set ? *word | bit : *word & ~bit;
        *words = *word ? *words | 1u << w : *words & ~(1u << w);
    };
    if (cells == kNoCells) {
        mark(&a->open[w], &a->open_words);
        return;
    }
    const int x0 = cells & 0xFF, x1 = cells >> 8 & 0xFF, y0 = cells >> 16 & 0xFF, y1 = cells >> 24;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            mark(&a->cell_places[w][y * kGrid + x], &a->cell_words[y * kGrid + x]);
}

// Indexes a place as its entity's fields are now (null: a hole, in no cell). A trigger in a
// solid list is open (the walk stops at it wherever it lies); in a trigger list only the box
// counts.
static inline void SolidArray_Index(int list, int place, Edict* ent)
{
    SolidArray* a = &sv_solid_arrays[list];
    if (!a->indexed)
        return;
    uint32_t cells = kNoCells;
    bool indexed = false;
    if (ent) {
        const EntityFields* v = ED_Vars(ent);
        const bool trigger_here = list < AREA_NODES && v->solid_kind == SOLID_TOUCH;
        cells = trigger_here ? kNoCells : GridCells(list % AREA_NODES, v->abs_box_min, v->abs_box_max);
        indexed = true;
        memcpy(a->boxes[place], v->abs_box_min, sizeof v->abs_box_min);
        memcpy(a->boxes[place] + 4, v->abs_box_max, sizeof v->abs_box_max);
    }
    const uint32_t was = a->cells_of[place];
    const bool was_open = a->open[place / 64] >> (place % 64) & 1;
    if (indexed && was == cells && (cells != kNoCells || was_open))
        return;
    if (was != kNoCells || was_open)
        SolidArray_Mark(a, place, was, false);
    a->cells_of[place] = cells;
    if (indexed)
        SolidArray_Mark(a, place, cells, true);
}

// The epoch of the entities' fields: it moves on once they may have been written.
static inline uint32_t SV_AreaEpoch()
{
    if (sv_area_fields_written) {
        sv_area_fields_written = false;
        if (++sv_area_epoch == 0)
            sv_area_epoch = 1;
    }
    return sv_area_epoch;
}

// Indexes an indexed list's array again from its entities' fields when anything may have
// written them since it was last indexed.
static inline void SolidArray_Refresh(int list)
{
    SolidArray* a = &sv_solid_arrays[list];
    if (!a->indexed || a->indexed_epoch == SV_AreaEpoch())
        return;
    for (int i = 0; i < a->used; i++)
        SolidArray_Index(list, i, a->order[i]);
    a->indexed_epoch = sv_area_epoch;
}

static void SolidArray_Append(int list, Edict* ent, int index)
{
    SolidArray* a = &sv_solid_arrays[list];
    if (a->by_ring)
        return;
    if ((a->used == MAX_EDICTS || (a->holes > 8 && 2 * a->holes > a->used)) && sv_clip_walks == 0) {
        // Pack: drop the holes, keeping the order, and index the entries at their new places
        // as they were indexed before (an array left short is indexed no more).
        const int words = (a->used + 63) / 64;
        int kept = 0;
        for (int i = 0; i < a->used; i++)
            if (Edict* e = a->order[i]) {
                a->order[kept] = e;
                a->number[kept] = a->number[i];
                a->cells_of[kept] = a->cells_of[i];
                memcpy(a->boxes[kept], a->boxes[i], sizeof a->boxes[i]);
                const int n = a->number[i];
                if (n != kNoNumber && sv_solid_node_of[n] == list)
                    sv_solid_place_of[n] = static_cast<int16_t>(kept);
                kept++;
            }
        if (a->indexed) {
            memset(a->open, 0, sizeof a->open[0] * static_cast<size_t>(words));
            memset(a->cell_places, 0, sizeof a->cell_places[0] * static_cast<size_t>(words));
            memset(a->cell_words, 0, sizeof a->cell_words);
            a->open_words = 0;
            a->indexed = kept >= kIndexedWalk / 2;
            // A live entry in no cell is an open one.
            if (a->indexed)
                for (int i = 0; i < kept; i++)
                    SolidArray_Mark(a, i, a->cells_of[i], true);
            for (int i = a->indexed ? kept : 0; i < a->used; i++)
                a->cells_of[i] = kNoCells;
        }
        a->used = kept;
        a->holes = 0;
    }
    if (a->used == MAX_EDICTS) {
        a->by_ring = true;
        return;
    }
    if (index >= 0) {
        sv_solid_node_of[index] = static_cast<int16_t>(list);
        sv_solid_place_of[index] = static_cast<int16_t>(a->used);
    }
    SolidArray_Index(list, a->used, ent);
    a->number[a->used] = index >= 0 ? static_cast<uint16_t>(index) : kNoNumber;
    a->order[a->used++] = ent;
    if (!a->indexed && a->used >= kIndexedWalk) {
        // Long enough to be indexed: every entry as its fields are now.
        a->indexed = true;
        for (int i = 0; i < a->used; i++)
            SolidArray_Index(list, i, a->order[i]);
        a->indexed_epoch = SV_AreaEpoch();
    }
}

static void SolidArray_Clear(SolidArray* a, int place)
{
    a->order[place] = nullptr;
    a->number[place] = kNoNumber;
    SolidArray_Index(static_cast<int>(a - sv_solid_arrays), place, nullptr);
    a->holes++;
    if (sv_clip_walks == 0)
        while (a->used > 0 && !a->order[a->used - 1]) {
            a->used--;
            a->holes--;
        }
}

// Takes a linked entity out of the array that holds it.
static void SolidArray_Remove(Edict* ent, int index)
{
    if (index >= 0) {
        const int list = sv_solid_node_of[index];
        sv_solid_node_of[index] = SOLID_ENTRY_NONE;
        if (list >= 0) {
            SolidArray* a = &sv_solid_arrays[list];
            const int place = sv_solid_place_of[index];
            if (place < a->used && a->order[place] == ent) {
                SolidArray_Clear(a, place);
                return;
            }
        }
    }
    // No record of its place (an entity outside the edict array, or an array that moved
    // under its links): look for it.
    for (SolidArray& a : sv_solid_arrays)
        for (int i = 0; i < a.used; i++)
            if (a.order[i] == ent) {
                SolidArray_Clear(&a, i);
                return;
            }
}

static inline bool HasAngles(const EntityFields* v)
{
    return v->angles[0] != 0 || v->angles[1] != 0 || v->angles[2] != 0;
}

// A point in the frame of a rotated brush entity: (p·f, -(p·r), p·u).
static inline void RotatePoint(float* p, const float* forward, const float* right, const float* up)
{
    const float t[3] = {p[0], p[1], p[2]};
    p[0] = t[0] * forward[0] + t[1] * forward[1] + t[2] * forward[2];
    p[1] = -(t[0] * right[0] + t[1] * right[1] + t[2] * right[2]);
    p[2] = t[0] * up[0] + t[1] * up[1] + t[2] * up[2];
}

bool SV_TerrainClipping()
{
    return env_engine.value != 0 && server_state.world_model && server_state.world_model->terrain;
}

// ---------------------------------------------------------------------------------------
// Box hulls

void Hull_BuildBox(EntityBoxHull* box)
{
    box->hull.clipnodes = box->clipnodes;
    box->hull.planes = box->planes;
    box->hull.first_clipnode = 0;
    box->hull.last_clipnode = 5;
    for (int i = 0; i < 6; i++) {
        BrushClipnode* node = &box->clipnodes[i];
        node->plane_number = i;
        const int side = i & 1;
        node->children[side] = LEAF_EMPTY;
        node->children[side ^ 1] = i != 5 ? static_cast<int16_t>(i + 1) : static_cast<int16_t>(LEAF_SOLID);

        BrushPlane* plane = &box->planes[i];
        memset(plane, 0, sizeof *plane);
        plane->type = static_cast<uint8_t>(i >> 1);
        plane->normal[i >> 1] = 1;
    }
}

void SV_BuildBoxHull()
{
    Hull_BuildBox(&sv_box_hull);
}

BrushHull* Hull_SizeBox(EntityBoxHull* box, const float* mins, const float* maxs)
{
    BrushPlane* planes = box->planes;
    planes[0].dist = maxs[0];
    planes[1].dist = mins[0];
    planes[2].dist = maxs[1];
    planes[3].dist = mins[1];
    planes[4].dist = maxs[2];
    planes[5].dist = mins[2];
    return &box->hull;
}

BrushHull* SV_SizeBoxHull(const float* mins, const float* maxs)
{
    return Hull_SizeBox(&sv_box_hull, mins, maxs);
}

// ---------------------------------------------------------------------------------------
// The area tree

AreaTreeNode* SV_BuildAreaNode(int depth, const float* mins, const float* maxs)
{
    AreaTreeNode* anode = &sv_areanodes[sv_numareanodes++];
    Link_Clear(&anode->trigger_edicts);
    Link_Clear(&anode->solid_edicts);
    const int number = static_cast<int>(anode - sv_areanodes);
    SolidArray_Reset(number);
    SolidArray_Reset(AREA_NODES + number);
    // The index's cells cut the node's area on x and y; an area that is no size (or not a
    // number) is one cell.
    for (int k = 0; k < 2; k++) {
        const float extent = maxs[k] - mins[k];
        sv_area_grids[number].origin[k] = mins[k];
        sv_area_grids[number].scale[k] = extent > 0 && extent < 1e30f ? kGrid / extent : 0;
    }

    if (depth == AREA_DEPTH) {
        anode->axis = -1;
        anode->children[0] = anode->children[1] = nullptr;
        return anode;
    }

    const float size[3] = {maxs[0] - mins[0], maxs[1] - mins[1], maxs[2] - mins[2]};
    anode->axis = size[0] > size[1] ? 0 : 1;
    anode->dist = 0.5f * (maxs[anode->axis] + mins[anode->axis]);

    float upper_mins[3] = {mins[0], mins[1], mins[2]};
    float lower_maxs[3] = {maxs[0], maxs[1], maxs[2]};
    upper_mins[anode->axis] = anode->dist;
    lower_maxs[anode->axis] = anode->dist;
    anode->children[0] = SV_BuildAreaNode(depth + 1, upper_mins, maxs);
    anode->children[1] = SV_BuildAreaNode(depth + 1, mins, lower_maxs);
    return anode;
}

void SV_ResetWorld()
{
    SV_BuildBoxHull();
    CL_SetupTraceBox();

    memset(sv_areanodes, 0, sizeof sv_areanodes);
    memset(sv_area_list_of, 0, sizeof sv_area_list_of);
    memset(sv_solid_node_of, -1, sizeof sv_solid_node_of);
    for (int i = 0; i < 2 * AREA_NODES; i++)
        SolidArray_Reset(i);
    sv_numareanodes = 0;
    static const float none[3] = {0, 0, 0};
    SV_BuildAreaNode(0, server_state.world_model ? server_state.world_model->mins : none,
                     server_state.world_model ? server_state.world_model->maxs : none);
}

static void AreaUnlinkEntry(Edict* ent);

void SV_AreaUnlink(Edict* ent)
{
    if (ent->area_link.prev)
        sv_area_links++;
    AreaUnlinkEntry(ent);
}

static void AreaUnlinkEntry(Edict* ent)
{
    if (!ent->area_link.prev)
        return;
    Link_Remove(&ent->area_link);
    ent->area_link.prev = ent->area_link.next = nullptr;
    const int index = EdictIndex(ent);
    if (index >= 0)
        sv_area_list_of[index] = nullptr;
    SolidArray_Remove(ent, index);
}

void SV_MarkEntityLeafs(Edict* ent, BrushTreeItem* item)
{
    const EntityFields* v = ED_Vars(ent);
    for (;;) {
        if (item->contents == LEAF_SOLID)
            return;
        if (item->contents < 0) {
            if (ent->leaf_count == 256)
                return;
            const BrushLeaf* leaf = static_cast<BrushLeaf*>(item);
            ent->leaf_numbers[ent->leaf_count++] = static_cast<uint16_t>(leaf - server_state.world_model->leafs - 1);
            return;
        }

        BrushNode* node = static_cast<BrushNode*>(item);
        const BrushPlane* plane = node->plane;
        int sides;
        if (plane->type < 3) {
            if (plane->dist <= v->abs_box_min[plane->type])
                sides = 1;
            else if (plane->dist >= v->abs_box_max[plane->type])
                sides = 2;
            else
                sides = 3;
        } else {
            sides = BoxOnPlaneSide(v->abs_box_min, v->abs_box_max, plane);
        }
        if (sides == 3) {
            SV_MarkEntityLeafs(ent, node->children[0]);
            item = node->children[1];
        } else {
            item = node->children[sides == 1 ? 0 : 1];
        }
    }
}

// The places of one word of an array (64 places from 64 w on) whose entities lie in one of
// the cells, or are open.
static inline uint64_t SolidArray_PlacesIn(const SolidArray* a, uint32_t cells, int w)
{
    const int x0 = cells & 0xFF, x1 = cells >> 8 & 0xFF, y0 = cells >> 16 & 0xFF, y1 = cells >> 24;
    uint64_t met = a->open[w];
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            met |= a->cell_places[w][y * kGrid + x];
    return met;
}

// The words of an array with a place in one of the cells (or an open one).
static inline uint32_t SolidArray_WordsIn(const SolidArray* a, uint32_t cells)
{
    const int x0 = cells & 0xFF, x1 = cells >> 8 & 0xFF, y0 = cells >> 16 & 0xFF, y1 = cells >> 24;
    uint32_t words = a->open_words;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            words |= a->cell_words[y * kGrid + x];
    return words;
}

// The trigger of that number when it is still in the node's list and its touch function is
// to run for the toucher; null otherwise.
// Whether a toucher's absolute box stays clear of a trigger's box.
static inline bool ToucherClearOf(const EntityFields* v, const float* mins, const float* maxs)
{
    return v->abs_box_min[0] > maxs[0] || v->abs_box_min[1] > maxs[1] || v->abs_box_min[2] > maxs[2] ||
           v->abs_box_max[0] < mins[0] || v->abs_box_max[1] < mins[1] || v->abs_box_max[2] < mins[2];
}

static inline Edict* SV_TriggerMet(Edict* ent, AreaTreeNode* node, uint16_t number)
{
    if (number == kNoNumber || sv_area_list_of[number] != &node->trigger_edicts)
        return nullptr;
    Edict* touch = EDICT_NUM(number);
    if (touch == ent)
        return nullptr;
    const EntityFields* tv = ED_Vars(touch);
    if (!tv->touch || tv->solid_kind != SOLID_TOUCH)
        return nullptr;
    const EntityFields* v = ED_Vars(ent);
    if (ToucherClearOf(v, tv->abs_box_min, tv->abs_box_max))
        return nullptr;
    return touch;
}

// Runs the trigger's touch function for the toucher; false once it has removed the toucher.
static bool SV_RunTouch(Edict* ent, Edict* touch)
{
    const int32_t old_this = pr_engine_globals->this_entity;
    const int32_t old_other = pr_engine_globals->other_entity;
    pr_engine_globals->this_entity = ED_Ref(touch);
    pr_engine_globals->other_entity = ED_Ref(ent);
    pr_engine_globals->game_time = static_cast<float>(server_state.time);
    PR_ExecuteProgram(ED_Vars(touch)->touch);
    pr_engine_globals->this_entity = old_this;
    pr_engine_globals->other_entity = old_other;

    // A toucher that its trigger removed touches nothing more, here or below.
    return !ent->is_free;
}

// The trigger walk of one node and the nodes below it; false once a touch function has
// removed the toucher, which ends the whole walk.
static bool SV_TouchNode(Edict* ent, AreaTreeNode* node)
{
    for (;;) {
        // The triggers filed here as the walk begins, in list order; a touch function may
        // change the list, so each is looked at only while it is still in it.
        const int list = AREA_NODES + static_cast<int>(node - sv_areanodes);
        SolidArray* a = &sv_solid_arrays[list];
        uint16_t noted[MAX_EDICTS];
        int count = 0, from = 0;
        if (a->by_ring) {
            for (RingLink* link = node->trigger_edicts.next; link != &node->trigger_edicts && count < MAX_EDICTS;
                 link = link->next) {
                const int index = EdictIndex(EdictOfAreaLink(link));
                noted[count++] = index >= 0 ? static_cast<uint16_t>(index) : kNoNumber;
            }
        } else {
            // Until a touch function runs, nothing changes: the walk reads the array itself,
            // going (when it is indexed) to the triggers of the cells the toucher's box
            // reaches. Once one is to run, the rest of the list as it was is noted, to be
            // looked at whole.
            SolidArray_Refresh(list);
            count = a->used;
            from = count;
            auto run_first = [&](int place, Edict* touch) {
                memcpy(noted + place + 1, a->number + place + 1, sizeof *noted * static_cast<size_t>(count - place - 1));
                from = place + 1;
                return SV_RunTouch(ent, touch);
            };
            const EntityFields* v = ED_Vars(ent);
            const uint32_t cells = a->indexed ? GridCells(list - AREA_NODES, v->abs_box_min, v->abs_box_max) : kNoCells;
            if (cells != kNoCells) {
                for (uint32_t words = SolidArray_WordsIn(a, cells); words && from == count; words &= words - 1) {
                    const int w = __builtin_ctz(words);
                    for (uint64_t met = SolidArray_PlacesIn(a, cells, w); met; met &= met - 1) {
                        const int place = w * 64 + __builtin_ctzll(met);
                        if (place >= count)
                            break;
                        // A trigger in the cells whose box the toucher's stays clear of is
                        // not met, as SV_TriggerMet would tell from the trigger's fields.
                        if (a->cells_of[place] != kNoCells && ToucherClearOf(v, a->boxes[place], a->boxes[place] + 4))
                            continue;
                        if (Edict* touch = SV_TriggerMet(ent, node, a->number[place])) {
                            if (!run_first(place, touch))
                                return false;
                            break;
                        }
                    }
                }
            } else {
                for (int place = 0; place < count; place++)
                    if (Edict* touch = SV_TriggerMet(ent, node, a->number[place])) {
                        if (!run_first(place, touch))
                            return false;
                        break;
                    }
            }
        }

        for (int i = from; i < count; i++)
            if (Edict* touch = SV_TriggerMet(ent, node, noted[i]); touch && !SV_RunTouch(ent, touch))
                return false;

        if (node->axis == -1)
            return true;
        const EntityFields* v = ED_Vars(ent);
        if (v->abs_box_max[node->axis] > node->dist && !SV_TouchNode(ent, node->children[0]))
            return false;
        if (!(v->abs_box_min[node->axis] < node->dist))
            return true;
        node = node->children[1];
    }
}

void SV_TouchTriggers(Edict* ent, AreaTreeNode* node)
{
    SV_TouchNode(ent, node);
}

void SV_AreaLink(Edict* ent, int touch_triggers)
{
    // The entity whose neighbours are in use moves among them; they stay as they are.
    if (ent != sv_neighbours_of)
        sv_area_links++;
    if (ent->area_link.prev)
        AreaUnlinkEntry(ent);
    if (ent == server_state.edicts || ent->is_free)
        return;

    EntityFields* v = ED_Vars(ent);

    // The absolute box: a turned brush entity is covered by the sphere around its origin.
    if (v->solid_kind == SOLID_BSP && HasAngles(v)) {
        // The model table holds 256 entries, 0 to 255.
        if (v->model_number < 0 || v->model_number >= SV_MAX_MODELS)
            Host_Error("SOLID_BSP with invalid modelindex!\n");
        const float min2 = v->box_min[0] * v->box_min[0] + v->box_min[1] * v->box_min[1] + v->box_min[2] * v->box_min[2];
        const float max2 = v->box_max[0] * v->box_max[0] + v->box_max[1] * v->box_max[1] + v->box_max[2] * v->box_max[2];
        const float radius = sqrtf(min2 > max2 ? min2 : max2);
        for (int i = 0; i < 3; i++) {
            v->abs_box_min[i] = v->position[i] - radius;
            v->abs_box_max[i] = v->position[i] + radius;
        }
    } else {
        for (int i = 0; i < 3; i++) {
            v->abs_box_min[i] = v->position[i] + v->box_min[i];
            v->abs_box_max[i] = v->position[i] + v->box_max[i];
        }
    }

    // Items are picked up from a little further away; everything else touches what its box
    // only reaches.
    if (PR_FloatToInt(v->flag_bits) & FLAG_ITEM) {
        v->abs_box_min[0] -= 15;
        v->abs_box_min[1] -= 15;
        v->abs_box_max[0] += 15;
        v->abs_box_max[1] += 15;
    } else {
        for (int i = 0; i < 3; i++) {
            v->abs_box_min[i] -= 1;
            v->abs_box_max[i] += 1;
        }
    }

    ent->leaf_count = 0;
    if (v->model_number != 0 && server_state.world_model && server_state.world_model->nodes)
        SV_MarkEntityLeafs(ent, server_state.world_model->nodes);

    if (v->solid_kind == SOLID_NONE)
        return;

    AreaTreeNode* node = sv_areanodes;
    while (node->axis != -1) {
        if (v->abs_box_min[node->axis] > node->dist)
            node = node->children[0];
        else if (v->abs_box_max[node->axis] < node->dist)
            node = node->children[1];
        else
            break;
    }

    RingLink* list = v->solid_kind == SOLID_TOUCH ? &node->trigger_edicts : &node->solid_edicts;
    Link_InsertBefore(&ent->area_link, list);
    const int index = EdictIndex(ent);
    if (index >= 0)
        sv_area_list_of[index] = list;
    const int number = static_cast<int>(node - sv_areanodes);
    SolidArray_Append(list == &node->solid_edicts ? number : AREA_NODES + number, ent, index);

    if (touch_triggers)
        SV_TouchTriggers(ent, sv_areanodes);
}

// ---------------------------------------------------------------------------------------
// Hull walks

int SV_HullPointContents(const BrushHull* hull, int num, const float* point)
{
    return Hull_PointContentsAt(hull, num, point, "SV_HullPointContents: bad node number");
}

void Trace_Reset(trace* tr, const float* end)
{
    memset(tr, 0, sizeof *tr);
    tr->fraction = 1;
    tr->all_solid = 1;
    tr->end[0] = end[0];
    tr->end[1] = end[1];
    tr->end[2] = end[2];
}

// The crossing of a plane by the part of the move from start to p2, whose ends lie at
// distances t1 and t2 on either side of it, kept a little on the near side: its fraction of
// the part (frac), of the whole move (the result) and its point (mid).
static inline float HullCrossing(float t1, float t2, float p1f, float p2f, const float* start, const float* p2,
                                 float* frac, float* mid)
{
    float f = t1 < 0 ? (t1 + DIST_EPSILON) / (t1 - t2) : (t1 - DIST_EPSILON) / (t1 - t2);
    if (f < 0)
        f = 0;
    if (f > 1)
        f = 1;
    for (int i = 0; i < 3; i++)
        mid[i] = start[i] + f * (p2[i] - start[i]);
    *frac = f;
    return p1f + (p2f - p1f) * f;
}

// Where a move that meets solid beyond a crossing stops: backed off from the crossing until
// the point is out of solid (solid_at tells); when that takes it behind the start, the
// unadjusted point stands.
template <class SolidAt>
static inline void HullStop(float frac, float midf, float p1f, float p2f, const float* start, const float* p2,
                            float* mid, trace* tr, SolidAt solid_at)
{
    while (solid_at(mid)) {
        frac -= 0.1f;
        if (!(frac >= 0))
            break;
        midf = p1f + (p2f - p1f) * frac;
        for (int i = 0; i < 3; i++)
            mid[i] = start[i] + frac * (p2[i] - start[i]);
    }
    tr->fraction = midf;
    tr->end[0] = mid[0];
    tr->end[1] = mid[1];
    tr->end[2] = mid[2];
}

int SV_RecursiveHullCheck(const BrushHull* hull, int num, float p1f, float p2f, const float* p1,
                          const float* p2, trace* tr)
{
    // The far side of a crossing is walked in this loop (p1 becomes the crossing point);
    // only the near side recurses.
    float start[3] = {p1[0], p1[1], p1[2]};
    const BrushClipnode* const clipnodes = hull->clipnodes;
    const BrushPlane* const planes = hull->planes;
    const int first = hull->first_clipnode, last = hull->last_clipnode;
    for (;;) {
        if (num < 0) {
            if (num != LEAF_SOLID) {
                tr->all_solid = 0;
                if (num == LEAF_EMPTY)
                    tr->in_open = 1;
                else
                    tr->in_water = 1;
            } else {
                tr->start_solid = 1;
            }
            return 1;
        }
        if (num < first || num > last || !clipnodes) [[unlikely]]
            Host_Error("SV_RecursiveHullCheck: bad node number");

        const BrushClipnode* node = &clipnodes[num];
        const BrushPlane* plane = &planes[node->plane_number];
        float t1, t2;
        if (plane->type < 3) {
            t1 = start[plane->type] - plane->dist;
            t2 = p2[plane->type] - plane->dist;
        } else {
            t1 = plane->normal[0] * start[0] + plane->normal[1] * start[1] + plane->normal[2] * start[2] - plane->dist;
            t2 = plane->normal[0] * p2[0] + plane->normal[1] * p2[1] + plane->normal[2] * p2[2] - plane->dist;
        }

        // Both ends on one side. (A distance that is not a number counts as in front, as in
        // the point-contents walk, so that such a move follows one path.)
        if (!(t1 < 0) && !(t2 < 0)) {
            num = node->children[0];
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            num = node->children[1];
            continue;
        }

        // The crossing, kept a little on the near side of the plane.
        float frac, mid[3];
        const float midf = HullCrossing(t1, t2, p1f, p2f, start, p2, &frac, mid);

        const int side = t1 < 0 ? 1 : 0;
        if (!SV_RecursiveHullCheck(hull, node->children[side], p1f, midf, start, mid, tr))
            return 0;

        if (SV_HullPointContents(hull, node->children[side ^ 1], mid) != LEAF_SOLID) {
            num = node->children[side ^ 1];
            p1f = midf;
            start[0] = mid[0];
            start[1] = mid[1];
            start[2] = mid[2];
            continue;
        }

        // The far side is solid.
        if (tr->all_solid)
            return 0;  // the move never got out

        if (!side) {
            tr->normal[0] = plane->normal[0];
            tr->normal[1] = plane->normal[1];
            tr->normal[2] = plane->normal[2];
            tr->plane_distance = plane->dist;
        } else {
            tr->normal[0] = 0 - plane->normal[0];
            tr->normal[1] = 0 - plane->normal[1];
            tr->normal[2] = 0 - plane->normal[2];
            tr->plane_distance = -plane->dist;
        }

        HullStop(frac, midf, p1f, p2f, start, p2, mid, tr, [hull](const float* point) {
            return SV_HullPointContents(hull, hull->first_clipnode, point) == LEAF_SOLID;
        });
        return 0;
    }
}

// The same walk through a box hull as Hull_BuildBox lays it out, with the hull's layout
// written into the code: clip node n lies on the axial plane n (axis n / 2, distance dist[n],
// the box hull's plane distances in order); its child on side n & 1 is the open leaf, the
// other child clip node n + 1, or the solid leaf after node 5. Every value is worked out as
// SV_RecursiveHullCheck and SV_HullPointContents work it out on that hull.
static inline int BoxHullChild(int num, int side)
{
    return side == (num & 1) ? LEAF_EMPTY : num < 5 ? num + 1 : LEAF_SOLID;
}

// Bit n set when p lies on the side of plane n toward the next node, the solid side: behind
// it (d < 0) for an even n, not behind it for an odd one.
static inline unsigned BoxHullSolidSides(const float* dist, const float* p)
{
#if defined(__SSE2__)
    const __m128 low = _mm_sub_ps(_mm_setr_ps(p[0], p[0], p[1], p[1]), _mm_loadu_ps(dist));
    const __m128 high = _mm_sub_ps(_mm_setr_ps(p[2], p[2], 0, 0), _mm_setr_ps(dist[4], dist[5], 0, 0));
    const unsigned behind = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(low, _mm_setzero_ps()))) |
                            static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(high, _mm_setzero_ps()))) << 4;
#else
    unsigned behind = 0;
    for (int n = 0; n < 6; n++)
        behind |= static_cast<unsigned>(p[n >> 1] - dist[n] < 0) << n;
#endif
    return (behind ^ 0x2Au) & 0x3Fu;
}

// The walk from node num meets the open leaf at the first node whose open side holds the
// point, and the solid leaf past node 5 when there is none: worked out for every node at once.
static inline int BoxHullPointContents(const float* dist, int num, const float* p)
{
    if (num < 0)
        return num;
    const unsigned from_num = 0x3Fu & ~((1u << num) - 1);
    return (BoxHullSolidSides(dist, p) & from_num) == from_num ? LEAF_SOLID : LEAF_EMPTY;
}

static int BoxHullCheck(const float* dist, int num, float p1f, float p2f, const float* p1, const float* p2,
                        trace* tr)
{
    float start[3] = {p1[0], p1[1], p1[2]};
    for (;;) {
        if (num < 0) {
            if (num != LEAF_SOLID) {
                tr->all_solid = 0;
                tr->in_open = 1;  // the box hull's only other leaf is the open one
            } else {
                tr->start_solid = 1;
            }
            return 1;
        }

        const int axis = num >> 1;
        const float t1 = start[axis] - dist[num];
        const float t2 = p2[axis] - dist[num];
        if (!(t1 < 0) && !(t2 < 0)) {
            num = BoxHullChild(num, 0);
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            num = BoxHullChild(num, 1);
            continue;
        }

        float frac, mid[3];
        const float midf = HullCrossing(t1, t2, p1f, p2f, start, p2, &frac, mid);

        const int side = t1 < 0 ? 1 : 0;
        const int near = BoxHullChild(num, side);
        if (near < 0) {
            // The near part ends in a leaf: what the walk of it would note.
            if (near != LEAF_SOLID) {
                tr->all_solid = 0;
                tr->in_open = 1;
            } else {
                tr->start_solid = 1;
            }
        } else if (!BoxHullCheck(dist, near, p1f, midf, start, mid, tr)) {
            return 0;
        }

        if (BoxHullPointContents(dist, BoxHullChild(num, side ^ 1), mid) != LEAF_SOLID) {
            num = BoxHullChild(num, side ^ 1);
            p1f = midf;
            start[0] = mid[0];
            start[1] = mid[1];
            start[2] = mid[2];
            continue;
        }

        if (tr->all_solid)
            return 0;

        // The plane's normal is the axis; turned round, its other components are 0 - 0.
        tr->normal[0] = tr->normal[1] = tr->normal[2] = 0;
        tr->normal[axis] = side ? -1.0f : 1.0f;
        tr->plane_distance = side ? -dist[num] : dist[num];

        HullStop(frac, midf, p1f, p2f, start, p2, mid, tr,
                 [dist](const float* point) { return BoxHullPointContents(dist, 0, point) == LEAF_SOLID; });
        return 0;
    }
}

// The walk for a hull: the box hull's own once it is built, else the general one.
static void HullCheck(const BrushHull* hull, const float* p1, const float* p2, trace* tr)
{
    if (hull == &sv_box_hull.hull && hull->clipnodes == sv_box_hull.clipnodes) {
        const BrushPlane* planes = sv_box_hull.planes;
        const float dist[6] = {planes[0].dist, planes[1].dist, planes[2].dist,
                               planes[3].dist, planes[4].dist, planes[5].dist};
        BoxHullCheck(dist, 0, 0, 1, p1, p2, tr);
        return;
    }
    SV_RecursiveHullCheck(hull, hull->first_clipnode, 0, 1, p1, p2, tr);
}

// ---------------------------------------------------------------------------------------
// Clipping against entities

static inline __attribute__((always_inline)) BrushHull* EntityHull(Edict* ent, const float* mins,
                                                                    const float* maxs, float* offset)
{
    EntityFields* v = ED_Vars(ent);

    if (v->solid_kind != SOLID_BSP) {
        float hull_mins[3], hull_maxs[3];
        for (int i = 0; i < 3; i++) {
            hull_mins[i] = v->box_min[i] - maxs[i];
            hull_maxs[i] = v->box_max[i] - mins[i];
            offset[i] = v->position[i];
        }
        return SV_SizeBoxHull(hull_mins, hull_maxs);
    }

    if (v->motion_kind != MOTION_PUSH) {
        v->motion_kind = MOTION_PUSH;
        Con_Message("movetype hackerd to push error\n");
    }

    // A model number outside the table names no model.
    const int index = PR_FloatToInt(v->model_number);
    Model* model = index >= 0 && index < SV_MAX_MODELS ? server_state.models[index] : nullptr;
    if (!model || model->type != MOD_BRUSH)
        Sys_FatalError("SOLID_BSP with a non bsp model");

    const float size[3] = {maxs[0] - mins[0], maxs[1] - mins[1], maxs[2] - mins[2]};
    int h;
    if (size[0] < 3)
        h = 0;
    else if (size[0] <= 32)
        h = size[2] < 33 ? 3 : 1;
    else
        h = 2;
    // A version-29 map has no hull of its own for small boxes: its hull 3 is hull 1 (same
    // box), and the file's head node for it is 0, the first clip node of the whole map, not
    // the submodel's.
    if (h == 3 && !model->bsp30)
        h = 1;

    BrushHull* hull = &model->hulls[h];
    // A map of a version the loader could not read has no hulls.
    if (!hull->clipnodes)
        Sys_FatalError("SOLID_BSP with a non bsp model");
    for (int i = 0; i < 3; i++)
        offset[i] = hull->clip_mins[i] - mins[i] + v->position[i];
    return hull;
}

BrushHull* SV_EntityHull(Edict* ent, const float* mins, const float* maxs, float* offset)
{
    return EntityHull(ent, mins, maxs, offset);
}

// The clip itself, inlined into the walk.
static inline __attribute__((always_inline)) trace ClipToEntity(Edict* ent, const float* start, const float* mins,
                                                                const float* maxs, const float* end)
{
    trace tr;
    Trace_Reset(&tr, end);

    float offset[3];
    BrushHull* hull = EntityHull(ent, mins, maxs, offset);

    float start_local[3], end_local[3];
    for (int i = 0; i < 3; i++) {
        start_local[i] = start[i] - offset[i];
        end_local[i] = end[i] - offset[i];
    }

    const EntityFields* v = ED_Vars(ent);
    const bool rotated = v->solid_kind == SOLID_BSP && HasAngles(v);
    if (rotated) {
        float forward[3], right[3], up[3];
        Angle_Vectors(v->angles, forward, right, up);
        RotatePoint(start_local, forward, right, up);
        RotatePoint(end_local, forward, right, up);
    }

    HullCheck(hull, start_local, end_local, &tr);

    if (rotated && tr.fraction != 1) {
        const float back[3] = {-v->angles[0], -v->angles[1], -v->angles[2]};
        float forward[3], right[3], up[3];
        Angle_Vectors(back, forward, right, up);
        RotatePoint(tr.end, forward, right, up);
        RotatePoint(tr.normal, forward, right, up);
    }

    if (tr.fraction != 1) {
        tr.end[0] += offset[0];
        tr.end[1] += offset[1];
        tr.end[2] += offset[2];
    }

    if (tr.fraction < 1 || tr.start_solid)
        tr.ent = ent;

    if (SV_TerrainClipping()) {
        trace land = tr;
        land.fraction = 1;
        Env_ClipMove(ent, start, mins, maxs, end, &land);
        if (land.fraction < tr.fraction) {
            tr.normal[0] = land.normal[0];
            tr.normal[1] = land.normal[1];
            tr.normal[2] = land.normal[2];
            tr.fraction = land.fraction;
            tr.end[0] = land.end[0];
            tr.end[1] = land.end[1];
            tr.end[2] = land.end[2];
            tr.ent = server_state.edicts;
        }
    }
    return tr;
}

// A move whose points or box hold a value that is not a finite number (game logic can give
// one: a position or velocity of infinity, 0/0) is not walked: it goes nowhere. Its trace is
// that of a box stuck where it stands, in the world: all_solid and start_solid, fraction 0,
// end = start. Movers then stay where they were (the fly move stops a box that is all in
// solid), and no walk meets a point whose sides it cannot tell.
static bool MoveIsFinite(const float* start, const float* mins, const float* maxs, const float* end)
{
    bool finite = true;
    for (int i = 0; i < 3; i++)
        finite = finite & std::isfinite(start[i]) & std::isfinite(end[i]) & std::isfinite(mins[i]) &
                 std::isfinite(maxs[i]);
    return finite;
}

static trace NonFiniteMove(const float* start)
{
    trace tr;
    Trace_Reset(&tr, start);
    tr.fraction = 0;
    tr.start_solid = 1;
    tr.ent = server_state.edicts;
    return tr;
}

trace SV_ClipToEntity(Edict* ent, const float* start, const float* mins, const float* maxs,
                      const float* end)
{
    if (!MoveIsFinite(start, mins, maxs, end)) [[unlikely]]
        return NonFiniteMove(start);
    return ClipToEntity(ent, start, mins, maxs, end);
}

void SV_SweepBounds(ClipQuery* clip)
{
    for (int i = 0; i < 3; i++) {
        if (clip->end[i] > clip->start[i]) {
            clip->sweep_mins[i] = clip->start[i] + clip->missile_mins[i] - 1;
            clip->sweep_maxs[i] = clip->end[i] + clip->missile_maxs[i] + 1;
        } else {
            clip->sweep_mins[i] = clip->end[i] + clip->missile_mins[i] - 1;
            clip->sweep_maxs[i] = clip->start[i] + clip->missile_maxs[i] + 1;
        }
    }
}

// Whether a move that ignores one entity passes through another without clipping: the
// ignored entity's own missiles and owner, and corpses and slides through each other.
static bool PassesThrough(const EntityFields* ignored, int32_t ignored_ref, const EntityFields* other,
                          int32_t other_ref)
{
    if (ignored->box_size[0] != 0 && other->box_size[0] == 0)
        return true;
    if (other->owner_entity == ignored_ref || ignored->owner_entity == other_ref)
        return true;
    if (ignored->solid_kind == SOLID_CORPSE && (other->solid_kind == SOLID_SLIDE || other->solid_kind == SOLID_CORPSE))
        return true;
    if (ignored->solid_kind == SOLID_SLIDE && other->solid_kind == SOLID_CORPSE)
        return true;
    return false;
}

// The clear-box test: whether the move stays more than kClearMargin away from a box
// entity's hull all the way. Then the hull walk cannot reach its solid leaf, and the trace it
// gives (fraction 1, neither flag set) changes no result. The walk's points are the ends and
// the crossings it computes in single precision, each within a few units in the last place
// of the segment, and at most six steps of 1/32 off a plane; with the move, the entity and
// both boxes below kClearLimit in size that stays far inside the margin. Anything larger, or
// not a number, takes the walk.
constexpr double kClearMargin = 2;
constexpr float kClearLimit = 32768;

static void PrepareClearTest(ClipQuery* clip)
{
    bool small = true;
    for (int i = 0; i < 3; i++) {
        small = small && std::fabs(clip->start[i]) < kClearLimit && std::fabs(clip->end[i]) < kClearLimit &&
                std::fabs(clip->mins[i]) < kClearLimit / 4 && std::fabs(clip->maxs[i]) < kClearLimit / 4 &&
                std::fabs(clip->missile_mins[i]) < kClearLimit / 4 && std::fabs(clip->missile_maxs[i]) < kClearLimit / 4;
        const double delta = static_cast<double>(clip->end[i]) - clip->start[i];
        clip->move_from[i] = clip->start[i];
        clip->move_still[i] = delta == 0;
        clip->move_inverse[i] = delta == 0 ? 0 : 1 / delta;
    }
    clip->clear_test = small && !SV_TerrainClipping();
}

// x < y ? x : y and x > y ? x : y, as selects (the minimum and maximum instructions give
// exactly these, a value that is not a number included); a branch on the direction of the
// move would be guessed wrong half the time.
static inline double Lesser(double x, double y)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x < y ? x : y;
#endif
}
static inline double Greater(double x, double y)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x > y ? x : y;
#endif
}

// Where the move first comes within kClearMargin of a box entity's hull, as a fraction of the
// move in [0, 1]; above 1 when it never does; below 0 when the test cannot tell (the move,
// the entity or a box beyond kClearLimit).
static double BoxMoveEnters(const EntityFields* tv, const ClipQuery* clip, const float* mins, const float* maxs)
{
    double enter = 0, leave = 1;
    bool inside_limits = true, clear = false;
    for (int i = 0; i < 3; i++) {
        inside_limits = inside_limits & (std::fabs(tv->position[i]) < kClearLimit) &
                        (std::fabs(tv->box_min[i]) < kClearLimit / 4) & (std::fabs(tv->box_max[i]) < kClearLimit / 4);
        // The hull's planes as the walk places them, in the entity's frame.
        const float hull_min = tv->box_min[i] - maxs[i];
        const float hull_max = tv->box_max[i] - mins[i];
        const double from = clip->move_from[i] - tv->position[i];
        const double low = hull_min - kClearMargin, high = hull_max + kClearMargin;
        if (clip->move_still[i]) {
            clear = clear | (from < low) | (from > high);
        } else {
            const double a = (low - from) * clip->move_inverse[i], b = (high - from) * clip->move_inverse[i];
            enter = Greater(Lesser(a, b), enter);
            leave = Lesser(Greater(b, a), leave);
        }
    }
    if (!inside_limits)
        return -1;
    return clear || enter > leave ? 2 : enter;
}

// How far below the fraction where a move first comes within kClearMargin of a box entity's
// hull the trace of that entity can stop. Up to there the move keeps away from the hull, so
// its walk starts in the open and sets neither flag; it meets solid only at a point within a
// few units of the hull (the clear-box test's reasoning), and so at a fraction no less than
// that one. Backing off from solid then steps a tenth of the part walked at a time, and only
// from a point that was in solid: it ends at most a tenth of the move (and a rounding) below.
// A trace that starts nearer than this above the best hit so far is walked; one further up
// cannot beat it.
constexpr double kBackOffReach = 0.1 + 1e-4;

// What the walk does with an entity of a solid list, from the entity's fields alone.
enum ClipStep : uint8_t { STEP_PASS, STEP_TRIGGER, STEP_CLIP };

// The sweep box as the walk's box test reads it: four lanes of which the first three are the
// axes; the fourth holds a value that no comparison holds for.
struct SweepBox {
#if defined(__SSE2__)
    __m128 mins, maxs;
#else
    const float* mins;
    const float* maxs;
#endif
};

static inline SweepBox SweepBoxOf(const ClipQuery* clip)
{
#if defined(__SSE2__)
    const float none = std::numeric_limits<float>::quiet_NaN();
    return {_mm_setr_ps(clip->sweep_mins[0], clip->sweep_mins[1], clip->sweep_mins[2], none),
            _mm_setr_ps(clip->sweep_maxs[0], clip->sweep_maxs[1], clip->sweep_maxs[2], none)};
#else
    return {clip->sweep_mins, clip->sweep_maxs};
#endif
}

// Whether the sweep passes the entity's absolute box by on some axis. The four-lane reads
// take the word after each box too (abs_box_max[0] and mover_time), which the fourth lane
// leaves out.
static inline bool SweepApart(const EntityFields* tv, const SweepBox& box)
{
#if defined(__SSE2__)
    const __m128 abs_min = _mm_loadu_ps(tv->abs_box_min);
    const __m128 abs_max = _mm_loadu_ps(tv->abs_box_max);
    return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(box.mins, abs_max), _mm_cmplt_ps(box.maxs, abs_min))) != 0;
#else
    return (box.mins[0] > tv->abs_box_max[0]) | (box.mins[1] > tv->abs_box_max[1]) |
           (box.mins[2] > tv->abs_box_max[2]) | (box.maxs[0] < tv->abs_box_min[0]) |
           (box.maxs[1] < tv->abs_box_min[1]) | (box.maxs[2] < tv->abs_box_min[2]);
#endif
}

// SweepApart of a box kept as four floats of minimum and four of maximum.
static inline bool BoxApart(const float* kept, const SweepBox& box)
{
#if defined(__SSE2__)
    const __m128 abs_min = _mm_loadu_ps(kept);
    const __m128 abs_max = _mm_loadu_ps(kept + 4);
    return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(box.mins, abs_max), _mm_cmplt_ps(box.maxs, abs_min))) != 0;
#else
    return (box.mins[0] > kept[4]) | (box.mins[1] > kept[5]) | (box.mins[2] > kept[6]) | (box.maxs[0] < kept[0]) |
           (box.maxs[1] < kept[1]) | (box.maxs[2] < kept[2]);
#endif
}

// The solid kinds the walk tells apart, compared as floats by their bits: the kind equals
// 0 when it is either zero, and 1 or 4 when it is that one bit pattern.
static inline bool KindIsNone(uint32_t bits) { return (bits << 1) == 0; }
static inline bool KindIs(uint32_t bits, float kind)
{
    uint32_t want;
    memcpy(&want, &kind, 4);
    return bits == want;
}

static inline ClipStep StepFor(const Edict* touch, const ClipQuery* clip, const SweepBox& box, bool bsp_only)
{
    const EntityFields* tv = ED_Vars(const_cast<Edict*>(touch));
    // Every test is read in full and combined without a branch; the order of the rules (a
    // skipped entity before a trigger, a trigger before the filter and the box) is kept in
    // how they combine.
    const bool apart = SweepApart(tv, box);
    uint32_t kind;
    memcpy(&kind, &tv->solid_kind, 4);
    const bool skipped = KindIsNone(kind) | (touch == clip->ignored);
    const bool trigger = KindIs(kind, SOLID_TOUCH);
    const bool filtered = bsp_only & !KindIs(kind, SOLID_BSP);
    const bool clipped = !skipped & !trigger & !filtered & !apart;
    return static_cast<ClipStep>((!skipped & trigger) * STEP_TRIGGER | clipped * STEP_CLIP);
}

#if defined(__SSE2__)
// The sweep box one axis bound to a register, for four entities at a time.
struct SweepAxes {
    __m128 mins[3], maxs[3];
};

static inline SweepAxes SweepAxesOf(const ClipQuery* clip)
{
    SweepAxes s;
    for (int i = 0; i < 3; i++) {
        s.mins[i] = _mm_set1_ps(clip->sweep_mins[i]);
        s.maxs[i] = _mm_set1_ps(clip->sweep_maxs[i]);
    }
    return s;
}

// The fields of a hole in an entity array: solid kind 0, which the walk passes.
static const EntityFields kNoFields{};

// StepFor of four entities of a run at once (a null entry passes): bit j of *triggers and
// *clips tells the step of entity j. Each entity's words 1-8 and its solid kind are read
// in three pieces and turned into one register per field.
static inline void StepsOfFour(Edict* const* run, const ClipQuery* clip, const SweepAxes& s, bool bsp_only,
                               unsigned* triggers, unsigned* clips)
{
    const EntityFields* f[4];
    unsigned ignored = 0;
    for (int j = 0; j < 4; j++) {
        f[j] = run[j] ? ED_Vars(run[j]) : &kNoFields;
        ignored |= static_cast<unsigned>(run[j] == clip->ignored) << j;
    }
    __m128 min0 = _mm_loadu_ps(&f[0]->abs_box_min[0]);  // min 0-2, max 0
    __m128 min1 = _mm_loadu_ps(&f[1]->abs_box_min[0]);
    __m128 min2 = _mm_loadu_ps(&f[2]->abs_box_min[0]);
    __m128 max0 = _mm_loadu_ps(&f[3]->abs_box_min[0]);
    _MM_TRANSPOSE4_PS(min0, min1, min2, max0);
    __m128 max1 = _mm_loadu_ps(&f[0]->abs_box_max[1]);  // max 1-2, mover_time, motion_kind
    __m128 max2 = _mm_loadu_ps(&f[1]->abs_box_max[1]);
    __m128 rest0 = _mm_loadu_ps(&f[2]->abs_box_max[1]);
    __m128 rest1 = _mm_loadu_ps(&f[3]->abs_box_max[1]);
    _MM_TRANSPOSE4_PS(max1, max2, rest0, rest1);
    const __m128 kinds = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(&f[0]->solid_kind), _mm_load_ss(&f[1]->solid_kind)),
                                       _mm_unpacklo_ps(_mm_load_ss(&f[2]->solid_kind), _mm_load_ss(&f[3]->solid_kind)));

    const __m128 apart = _mm_or_ps(
        _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(s.mins[0], max0), _mm_cmpgt_ps(s.mins[1], max1)),
                  _mm_or_ps(_mm_cmpgt_ps(s.mins[2], max2), _mm_cmplt_ps(s.maxs[0], min0))),
        _mm_or_ps(_mm_cmplt_ps(s.maxs[1], min1), _mm_cmplt_ps(s.maxs[2], min2)));
    const __m128i bits = _mm_castps_si128(kinds);
    uint32_t touch_bits, bsp_bits;
    memcpy(&touch_bits, &SOLID_TOUCH, 4);
    memcpy(&bsp_bits, &SOLID_BSP, 4);
    const unsigned none = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128())));
    const unsigned touch = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, _mm_set1_epi32(static_cast<int>(touch_bits)))));
    const unsigned bsp = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, _mm_set1_epi32(static_cast<int>(bsp_bits)))));

    const unsigned skipped = none | ignored;
    const unsigned filtered = bsp_only ? ~bsp : 0u;
    *triggers = touch & ~skipped;
    *clips = ~(skipped | touch | filtered | static_cast<unsigned>(_mm_movemask_ps(apart))) & 15u;
}
#endif

// What the clip of an entity of a solid list takes from the entity's fields alone, worked
// out before any clip of its run: which box it is clipped with, and where the move first
// comes near its hull (-1 when that is not tested, above 1 when it never does).
struct ClipPlan {
    double enters;
    bool missile_box;
};

// Whether the move's missile box is not the caller's box (a missile's move): only then does a
// monster's clip differ from another entity's.
static inline bool BoxesDiffer(const ClipQuery* clip)
{
    return memcmp(clip->missile_mins, clip->mins, sizeof clip->missile_mins) != 0 ||
           memcmp(clip->missile_maxs, clip->maxs, sizeof clip->missile_maxs) != 0;
}

// The plan for an entity whose box the sweep meets (boxes_differ: BoxesDiffer); false when the
// move passes through it (PassesThrough).
static inline bool PlanClip(Edict* touch, const ClipQuery* clip, bool boxes_differ, ClipPlan* plan)
{
    const EntityFields* tv = ED_Vars(touch);
    if (clip->ignored && PassesThrough(ED_Vars(clip->ignored), ED_Ref(clip->ignored), tv, ED_Ref(touch)))
        return false;

    // Monsters are clipped with the missile box; its flag is read only where that box is not
    // the caller's, as the clip is the same either way otherwise.
    plan->missile_box = boxes_differ && (PR_FloatToInt(tv->flag_bits) & FLAG_MONSTER);
    plan->enters = -1;
    if (clip->clear_test && tv->solid_kind != SOLID_BSP)
        plan->enters = BoxMoveEnters(tv, clip, plan->missile_box ? clip->missile_mins : clip->mins,
                                     plan->missile_box ? clip->missile_maxs : clip->maxs);
    return true;
}

// Clips the move against an entity by its plan; true when the walk ends (the result is all
// solid). A move that stays clear of the hull changes nothing, nor does one that comes near it
// only beyond where the best hit so far stops it.
static bool ClipByPlan(Edict* touch, ClipQuery* clip, const ClipPlan& plan)
{
    if (plan.enters > 1 || plan.enters > clip->result.fraction + kBackOffReach)
        return false;
    const float* mins = plan.missile_box ? clip->missile_mins : clip->mins;
    const float* maxs = plan.missile_box ? clip->missile_maxs : clip->maxs;
    trace t = ClipToEntity(touch, clip->start, mins, maxs, clip->end);

    if (t.all_solid) {
        clip->result = t;
        return true;
    }
    if (t.start_solid || t.fraction < clip->result.fraction) {
        const int was_start_solid = clip->result.start_solid;
        clip->result = t;
        if (was_start_solid)
            clip->result.start_solid = 1;
    }
    return false;
}

// One step of the walk for an entity; true when the walk ends.
static inline bool WalkStep(Edict* touch, ClipStep step, ClipQuery* clip)
{
    if (step == STEP_TRIGGER)
        Host_Error("Trigger in clipping list");
    ClipPlan plan;
    return step == STEP_CLIP && PlanClip(touch, clip, BoxesDiffer(clip), &plan) && ClipByPlan(touch, clip, plan);
}

// The children of a node that a walk with the sweep mins..maxs goes on to: the one it
// continues with (null for none), and in *lower the lower one when the sweep straddles the
// split, whose subtree is walked first (null otherwise).
static inline AreaTreeNode* SweepChildren(AreaTreeNode* node, const float* mins, const float* maxs,
                                          AreaTreeNode** lower)
{
    *lower = nullptr;
    if (node->axis == -1)
        return nullptr;
    if (maxs[node->axis] > node->dist) {
        if (mins[node->axis] < node->dist)
            *lower = node->children[1];
        return node->children[0];
    }
    return mins[node->axis] < node->dist ? node->children[1] : nullptr;
}

namespace {
struct ClipWalk {
    ClipWalk() { sv_clip_walks++; }
    ~ClipWalk() { sv_clip_walks--; }
};
}  // namespace

void SV_ClipToAreaNode(AreaTreeNode* node, ClipQuery* clip)
{
    ClipWalk walking;
    const SweepBox box = SweepBoxOf(clip);
#if defined(__SSE2__)
    const SweepAxes axes = SweepAxesOf(clip);
#endif
    const bool bsp_only = clip->kind == TRACE_BSPONLY;
    const bool boxes_differ = BoxesDiffer(clip);
    for (;;) {
        if (clip->result.all_solid)
            return;

        const SolidArray* a = &sv_solid_arrays[node - sv_areanodes];
#if defined(__SSE2__)
        // The arrays of the nodes below that the walk goes on to, asked for while this one's
        // list is walked.
        if (node->axis != -1) {
            if (clip->sweep_maxs[node->axis] > node->dist)
                _mm_prefetch(reinterpret_cast<const char*>(&sv_solid_arrays[node->children[0] - sv_areanodes]), _MM_HINT_T0);
            if (clip->sweep_mins[node->axis] < node->dist)
                _mm_prefetch(reinterpret_cast<const char*>(&sv_solid_arrays[node->children[1] - sv_areanodes]), _MM_HINT_T0);
        }
#endif
        if (a->by_ring) {
            for (RingLink* link = node->solid_edicts.next; link != &node->solid_edicts; link = link->next) {
                Edict* touch = EdictOfAreaLink(link);
                if (WalkStep(touch, StepFor(touch, clip, box, bsp_only), clip))
                    return;
            }
        } else {
            // In ring order, a run of entities at a time: first what each one's fields say
            // (the ones the walk stops at marked by their places in the run, without a
            // branch), then the clips in turn. Clipping changes no entity's kind or box, and
            // links nothing; an entity linked meanwhile would be appended and met too, as on
            // the ring.
            constexpr int kRun = 64;
            // The steps of a run found (clips and triggers, by place in the run): what each
            // clip takes from its entity's fields, for all of them at once (the ones the move
            // passes through or stays clear of taken off without a branch); then the steps in
            // order. True when the walk ends.
            auto finish_run = [&](Edict* const* run, uint64_t clips, uint64_t triggers) {
                ClipPlan plans[kRun];
                for (uint64_t rest = clips; rest; rest &= rest - 1) {
                    const int place = __builtin_ctzll(rest);
                    const bool planned = PlanClip(run[place], clip, boxes_differ, &plans[place]);
                    clips &= ~(static_cast<uint64_t>(!planned || plans[place].enters > 1) << place);
                }
                for (uint64_t met = clips | triggers; met; met &= met - 1) {
                    const int place = __builtin_ctzll(met);
                    if (triggers >> place & 1)
                        Host_Error("Trigger in clipping list");
                    if (ClipByPlan(run[place], clip, plans[place]))
                        return true;
                }
                return false;
            };
            const int node_number = static_cast<int>(node - sv_areanodes);
            SolidArray_Refresh(node_number);
            // The cells the sweep reaches; a sweep with a bound that is not a number meets
            // every box it is not apart from, and looks at every entry.
            const uint32_t sweep_cells =
                a->indexed ? GridCells(node_number, clip->sweep_mins, clip->sweep_maxs) : kNoCells;
            if (sweep_cells != kNoCells) {
                // The runs with a place in a cell the sweep reaches (or an open one), and in
                // them those places alone.
                for (uint32_t words = SolidArray_WordsIn(a, sweep_cells); words; words &= words - 1) {
                    const int w = __builtin_ctz(words);
                    const int first = w * kRun;
                    if (first >= a->used)
                        break;
                    Edict* const* run = a->order + first;
                    uint64_t clips = 0, triggers = 0;
                    for (uint64_t met = SolidArray_PlacesIn(a, sweep_cells, w); met; met &= met - 1) {
                        const int place = __builtin_ctzll(met);
                        // An entity in the cells (neither a trigger nor a hole) whose box the
                        // sweep stays clear of is passed, as StepFor would pass it.
                        if (a->cells_of[first + place] != kNoCells && BoxApart(a->boxes[first + place], box))
                            continue;
                        const ClipStep step = run[place] ? StepFor(run[place], clip, box, bsp_only) : STEP_PASS;
                        clips |= static_cast<uint64_t>(step == STEP_CLIP) << place;
                        triggers |= static_cast<uint64_t>(step == STEP_TRIGGER) << place;
                    }
                    if (finish_run(run, clips, triggers))
                        return;
                }
            } else {
                for (int first = 0; first < a->used; first += kRun) {
                    const int count = a->used - first < kRun ? a->used - first : kRun;
                    Edict* const* run = a->order + first;
                    uint64_t clips = 0, triggers = 0;
                    int i = 0;
#if defined(__SSE2__)
                    for (; i + 4 <= count; i += 4) {
                        unsigned four_triggers, four_clips;
                        StepsOfFour(run + i, clip, axes, bsp_only, &four_triggers, &four_clips);
                        clips |= static_cast<uint64_t>(four_clips) << i;
                        triggers |= static_cast<uint64_t>(four_triggers) << i;
                    }
#endif
                    for (; i < count; i++) {
                        const ClipStep step = run[i] ? StepFor(run[i], clip, box, bsp_only) : STEP_PASS;
                        clips |= static_cast<uint64_t>(step == STEP_CLIP) << i;
                        triggers |= static_cast<uint64_t>(step == STEP_TRIGGER) << i;
                    }
                    if (finish_run(run, clips, triggers))
                        return;
                }
            }
        }

        AreaTreeNode* lower;
        node = SweepChildren(node, clip->sweep_mins, clip->sweep_maxs, &lower);
        if (lower)
            SV_ClipToAreaNode(lower, clip);
        if (!node)
            return;
    }
}

static void BeginMove(ClipQuery* query, const float* start, const float* mins, const float* maxs, const float* end,
                      int kind, Edict* ignored);
static bool NeighboursServe(const ClipQuery* clip);
static void ClipToNeighbours(ClipQuery* clip);

trace SV_TraceMove(const float* start, const float* mins, const float* maxs, const float* end,
                   int kind, Edict* ignored)
{
    if (!MoveIsFinite(start, mins, maxs, end)) [[unlikely]]
        return NonFiniteMove(start);
    ClipQuery clip;
    BeginMove(&clip, start, mins, maxs, end, kind, ignored);
    if (NeighboursServe(&clip))
        ClipToNeighbours(&clip);
    else
        SV_ClipToAreaNode(sv_areanodes, &clip);
    return clip.result;
}

// The work record of a move of finite numbers: the trace against the world, the boxes, the
// sweep and the clear-box test.
static void BeginMove(ClipQuery* query, const float* start, const float* mins, const float* maxs, const float* end,
                      int kind, Edict* ignored)
{
    ClipQuery& clip = *query;
    memset(&clip, 0, sizeof clip);

    clip.result = SV_ClipToEntity(server_state.edicts, start, mins, maxs, end);
    clip.start = start;
    clip.end = end;
    clip.mins = mins;
    clip.maxs = maxs;
    clip.kind = kind;
    clip.ignored = ignored;

    for (int i = 0; i < 3; i++) {
        if (kind == TRACE_MISSILE) {
            clip.missile_mins[i] = mins[i] - 15;
            clip.missile_maxs[i] = maxs[i] + 15;
        } else {
            clip.missile_mins[i] = mins[i];
            clip.missile_maxs[i] = maxs[i];
        }
    }

    SV_SweepBounds(&clip);
    PrepareClearTest(&clip);
}

Edict* SV_TestEntityPos(Edict* ent)
{
    const EntityFields* v = ED_Vars(ent);
    const float position[3] = {v->position[0], v->position[1], v->position[2]};
    const float mins[3] = {v->box_min[0], v->box_min[1], v->box_min[2]};
    const float maxs[3] = {v->box_max[0], v->box_max[1], v->box_max[2]};

    trace t = SV_TraceMove(position, mins, maxs, position, TRACE_NORMAL, ent);
    if (t.start_solid)
        return server_state.edicts;

    if (SV_TerrainClipping()) {
        Env_ClipMove(ent, position, mins, maxs, position, &t);
        if (t.start_solid)
            return server_state.edicts;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Neighbours

// The neighbours in use: their entity, the sweep every move they serve lies in, what they were
// gathered from (the links and the fields' epoch) and the entities, with the node of each.
namespace {
struct Neighbours {
    Edict* ent;
    float sweep_mins[3], sweep_maxs[3];
    uint32_t links, epoch;
    int count;
    Edict* near[MAX_EDICTS];
    uint8_t node_of[MAX_EDICTS];
};
}  // namespace
static Neighbours sv_neighbours;

// The entities of a node and the nodes below it that a walk with the sweep may clip against,
// in the walk's order; false at a trigger in a solid list.
static bool GatherNear(AreaTreeNode* node, Neighbours* n, const ClipQuery* clip, const SweepBox& box)
{
    for (;;) {
        const int number = static_cast<int>(node - sv_areanodes);
        // False at a trigger.
        auto take = [&](Edict* touch) {
            const EntityFields* tv = ED_Vars(touch);
            if (tv->solid_kind == SOLID_TOUCH || n->count == MAX_EDICTS)
                return false;
            if (!SweepApart(tv, box)) {
                n->node_of[n->count] = static_cast<uint8_t>(number);
                n->near[n->count++] = touch;
            }
            return true;
        };
        const SolidArray* a = &sv_solid_arrays[number];
        SolidArray_Refresh(number);
        const uint32_t cells = a->by_ring || !a->indexed ? kNoCells : GridCells(number, clip->sweep_mins, clip->sweep_maxs);
        if (a->by_ring) {
            for (RingLink* link = node->solid_edicts.next; link != &node->solid_edicts; link = link->next)
                if (!take(EdictOfAreaLink(link)))
                    return false;
        } else if (cells == kNoCells) {
            for (int i = 0; i < a->used; i++)
                if (a->order[i] && !take(a->order[i]))
                    return false;
        } else {
            // The places of the cells the sweep reaches (and the open ones: triggers among
            // them), in order, as the clip walk reads them.
            for (uint32_t words = SolidArray_WordsIn(a, cells); words; words &= words - 1) {
                const int w = __builtin_ctz(words);
                for (uint64_t met = SolidArray_PlacesIn(a, cells, w); met; met &= met - 1) {
                    const int place = w * 64 + __builtin_ctzll(met);
                    if (place >= a->used)
                        break;
                    if (a->order[place] && !take(a->order[place]))
                        return false;
                }
            }
        }
        AreaTreeNode* lower;
        node = SweepChildren(node, clip->sweep_mins, clip->sweep_maxs, &lower);
        if (lower && !GatherNear(lower, n, clip, box))
            return false;
        if (!node)
            return true;
    }
}

AreaNeighbours::AreaNeighbours(Edict* ent, const float* low, const float* high)
{
    if (sv_neighbours_of || SV_TerrainClipping())
        return;
    Neighbours* n = &sv_neighbours;
    const EntityFields* v = ED_Vars(ent);
    n->ent = ent;
    n->count = 0;
    ClipQuery clip;
    memset(&clip, 0, sizeof clip);
    bool plain = true;
    for (int i = 0; i < 3; i++) {
        // The sweep of a box at p reaches p + mins - 1 .. p + maxs + 1: these, with a unit
        // more than any rounding of those sums.
        const double from = static_cast<double>(low[i]) + v->box_min[i] - 2;
        const double to = static_cast<double>(high[i]) + v->box_max[i] + 2;
        plain = plain && std::fabs(from) < kClearLimit && std::fabs(to) < kClearLimit && from <= to;
        clip.sweep_mins[i] = n->sweep_mins[i] = static_cast<float>(from);
        clip.sweep_maxs[i] = n->sweep_maxs[i] = static_cast<float>(to);
    }
    if (!plain || !GatherNear(sv_areanodes, n, &clip, SweepBoxOf(&clip)))
        return;
    n->links = sv_area_links;
    n->epoch = SV_AreaEpoch();
    sv_neighbours_of = ent;
    active = true;
}

AreaNeighbours::~AreaNeighbours()
{
    if (active)
        sv_neighbours_of = nullptr;
}

// The nodes (a bit a node) that the walk with this sweep visits.
static uint32_t NodesVisited(AreaTreeNode* node, const ClipQuery* clip)
{
    uint32_t nodes = 0;
    while (node) {
        nodes |= 1u << (node - sv_areanodes);
        AreaTreeNode* lower;
        node = SweepChildren(node, clip->sweep_mins, clip->sweep_maxs, &lower);
        if (lower)
            nodes |= NodesVisited(lower, clip);
    }
    return nodes;
}

// Whether the neighbours in use serve the move: it ignores their entity, its sweep lies in
// theirs, and nothing was linked, unlinked or written since they were gathered.
static bool NeighboursServe(const ClipQuery* clip)
{
    const Neighbours* n = &sv_neighbours;
    if (!sv_neighbours_of || clip->ignored != n->ent || n->links != sv_area_links || n->epoch != SV_AreaEpoch())
        return false;
    bool inside = true;
    for (int i = 0; i < 3; i++)
        inside = inside && clip->sweep_mins[i] >= n->sweep_mins[i] && clip->sweep_maxs[i] <= n->sweep_maxs[i];
    return inside;
}

// The walk through the neighbours: those of the nodes the walk visits, in its order; each
// entity of a node it does not visit lies apart from its sweep, unless it was moved without a
// relink, and then the walk does not meet it either.
static void ClipToNeighbours(ClipQuery* clip)
{
    if (clip->result.all_solid)
        return;
    const Neighbours* n = &sv_neighbours;
    const uint32_t visited = NodesVisited(sv_areanodes, clip);
    const SweepBox box = SweepBoxOf(clip);
    const bool bsp_only = clip->kind == TRACE_BSPONLY;
    for (int i = 0; i < n->count; i++) {
        Edict* touch = n->near[i];
        if ((visited >> n->node_of[i] & 1) && WalkStep(touch, StepFor(touch, clip, box, bsp_only), clip))
            return;
    }
}
