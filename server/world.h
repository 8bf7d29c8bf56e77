// World collision: the trace record, clip hulls for entities (a brush model's own hulls or
// the six-plane box hull), the area tree that files every linked entity by its absolute box,
// linking with leaf marking and trigger touches, the point-contents walk and the recursive
// hull check, the clip of a box move against one entity and against everything, and the
// stuck test.
//
// Nothing here allocates: the box hull and the 32 area nodes are static, traces and the
// work record of a move live on the caller's stack.
#pragma once

#include <cstdint>

#include "core/common.h"
#include "core/host.h"
#include "models/brush.h"
#include "server/vm/edict.h"

struct Edict;
struct Model;

// The result of moving a box through the world (passed and returned by value).
struct trace {
    int all_solid;    // no part of the move left solid
    int start_solid;  // the move began inside solid
    int in_open;      // the move crossed an empty leaf
    int in_water;     // the move crossed a leaf that is neither empty nor solid
    float fraction;   // part of the move completed; 1: unobstructed
    float end[3];     // where the box stops
    float normal[3];  // of the plane hit, facing the side the move came from
    float plane_distance;  // of that plane, in the hull's own frame
    Edict* ent;            // the entity hit, null for none
    int start_contents;    // written only by the terrain clip
    int end_contents;
};

// Solid kinds (the solid_kind field, compared as floats).
constexpr float SOLID_NONE = 0;    // never filed; its leaves are still marked
constexpr float SOLID_TOUCH = 1;   // trigger: touched by movers, never clipped against
constexpr float SOLID_BOX = 2;     // solid box
constexpr float SOLID_SLIDE = 3;   // solid box; passes through corpses
constexpr float SOLID_BSP = 4;     // brush model with its own hulls, may be rotated
constexpr float SOLID_CORPSE = 5;  // solid box; passes through slides and other corpses

// Trace kinds of SV_TraceMove.
enum {
    TRACE_NORMAL = 0,   // the world and every solid entity
    TRACE_BSPONLY = 1,  // the world and SOLID_BSP entities only
    TRACE_MISSILE = 2,  // as 0, monsters clipped with the box grown by 15 on every side
};

// Bits of flag_bits.
constexpr int FLAG_FLYING = 0x1;
constexpr int FLAG_SWIMMING = 0x2;
constexpr int FLAG_CLIENT = 0x8;
constexpr int FLAG_IN_LIQUID = 0x10;
constexpr int FLAG_MONSTER = 0x20;
constexpr int FLAG_NOTARGET = 0x80;
constexpr int FLAG_ITEM = 0x100;
constexpr int FLAG_ON_GROUND = 0x200;
constexpr int FLAG_PART_GROUND = 0x400;
constexpr int FLAG_WATER_JUMP = 0x800;

// The motion kind of brush entities that move (pushers).
constexpr float MOTION_PUSH = 7;

// The hull that stands for any entity that is not a brush model: six axial planes around a
// box, re-sized for every query.
struct EntityBoxHull {
    BrushHull hull;
    BrushClipnode clipnodes[6];
    BrushPlane planes[6];
};
extern EntityBoxHull sv_box_hull;

// Fills a box hull's clip nodes and planes; only the six distances change afterwards.
void Hull_BuildBox(EntityBoxHull* box);
// Places a box hull's planes around mins..maxs.
BrushHull* Hull_SizeBox(EntityBoxHull* box, const float* mins, const float* maxs);
// The server's box hull, built once per map.
void SV_BuildBoxHull();
// The box hull with its planes around mins..maxs.
BrushHull* SV_SizeBoxHull(const float* mins, const float* maxs);

// One node of the area tree. Child 0 covers the half at and above the split, child 1 the
// half at and below it; a leaf node has split axis -1.
struct AreaTreeNode {
    int axis;
    float dist;
    AreaTreeNode* children[2];
    RingLink trigger_edicts;  // SOLID_TOUCH entities filed here
    RingLink solid_edicts;    // every other filed entity
};
enum { AREA_DEPTH = 4, AREA_NODES = 32 };
// The area walk keeps a copy of the absolute boxes and solid kinds of the entities it files.
// Whatever writes those fields of a linked entity other than by linking it (game logic, a
// builtin, a command, a loader, the few places of physics that set a kind for a while) sets
// this, and the walk takes its copy again before it reads it.
extern bool sv_area_fields_written;
inline void SV_AreaFieldsMayHaveChanged()
{
    sv_area_fields_written = true;
}
extern AreaTreeNode sv_areanodes[AREA_NODES];
extern int sv_numareanodes;

// The work record of one SV_TraceMove.
struct ClipQuery {
    float sweep_mins[3], sweep_maxs[3];  // the box the whole move covers
    const float* mins;                   // the caller's box
    const float* maxs;
    float missile_mins[3], missile_maxs[3];  // the box monsters are clipped with
    const float* start;
    const float* end;
    trace result;
    int kind;
    Edict* ignored;  // never hit; null for none
    // Set by SV_TraceMove for the clear-box test of the walk: the move in double precision
    // (1 / delta for axes it moves along), with clear_test 0 when the test is not to be used.
    int clear_test;
    double move_from[3], move_inverse[3];
    uint8_t move_still[3];
};

// At every map spawn, before the first entity is linked: the box hulls (the client's too) and
// an empty area tree over the server's world model.
void SV_ResetWorld();
AreaTreeNode* SV_BuildAreaNode(int depth, const float* mins, const float* maxs);

// (Re)files an entity after its position, box, solid kind or model changed; with the touch
// flag the triggers it meets run their touch functions.
void SV_AreaLink(Edict* ent, int touch_triggers);
void SV_AreaUnlink(Edict* ent);
void SV_MarkEntityLeafs(Edict* ent, BrushTreeItem* node);
void SV_TouchTriggers(Edict* ent, AreaTreeNode* node);

// The contents (negative) of the hull's leaf that holds the point.
int SV_HullPointContents(const BrushHull* hull, int num, const float* point);
// Walks the hull between two points: 1 when this part of the move crossed no solid, 0 when
// it stopped (the trace then holds the fraction, end and plane).
int SV_RecursiveHullCheck(const BrushHull* hull, int num, float p1f, float p2f, const float* p1,
                          const float* p2, trace* tr);

// Zeroes the record; fraction 1, all_solid 1, end = end.
void Trace_Reset(trace* tr, const float* end);

// The hull to trace a box of that size against the entity, and the offset to subtract from
// points first.
BrushHull* SV_EntityHull(Edict* ent, const float* mins, const float* maxs, float* offset);
// A move whose start, end or box holds a value that is not a finite number is not walked by
// these two: it goes nowhere (all_solid and start_solid, fraction 0, end = start, the world).
trace SV_ClipToEntity(Edict* ent, const float* start, const float* mins, const float* maxs,
                      const float* end);
void SV_SweepBounds(ClipQuery* clip);
void SV_ClipToAreaNode(AreaTreeNode* node, ClipQuery* clip);
trace SV_TraceMove(const float* start, const float* mins, const float* maxs, const float* end,
                   int kind, Edict* ignored);
// The world entity when the entity's box at its position is stuck in something solid, else
// null.
Edict* SV_TestEntityPos(Edict* ent);

// The entities near one entity, looked up in the area tree once for the many moves of its box
// that a step of physics tries from where it stands (the places of the stuck recovery, the
// nudges of a blocked walk). While it lives, a move that ignores that entity and whose sweep
// lies inside the region given (the box's positions from low to high) reads those entities,
// in the order the walk meets them, instead of walking the tree; each is clipped by the
// walk's own rules. Linking or unlinking any other entity, or a write of boxes or kinds
// (SV_AreaFieldsMayHaveChanged), ends that; so does a trigger in a solid list on the way,
// which the walk reports. One is in use at a time: a second one made meanwhile does nothing.
class AreaNeighbours {
public:
    AreaNeighbours(Edict* ent, const float* low, const float* high);
    ~AreaNeighbours();
    AreaNeighbours(const AreaNeighbours&) = delete;
    AreaNeighbours& operator=(const AreaNeighbours&) = delete;

private:
    bool active = false;
};
// Moves are clipped against the terrain too: env_engine is on and the server's world model
// carries one.
bool SV_TerrainClipping();

// The contents walk shared by the server's single-precision and the client's
// double-precision traces. Numbers outside the hull's first..last clip node end the game with
// the caller's message.
template <class T>
inline int Hull_PointContentsAt(const BrushHull* hull, int num, const T* p, const char* bad_node)
{
    const BrushClipnode* const clipnodes = hull->clipnodes;
    const BrushPlane* const planes = hull->planes;
    const int first = hull->first_clipnode, last = hull->last_clipnode;
    while (num >= 0) {
        if (num < first || num > last || !clipnodes) [[unlikely]]
            Host_Error("%s", bad_node);
        const BrushClipnode* node = &clipnodes[num];
        const BrushPlane* plane = &planes[node->plane_number];
        T d;
        if (plane->type < 3)
            d = p[plane->type] - (T)plane->dist;
        else
            d = (T)plane->normal[0] * p[0] + (T)plane->normal[1] * p[1] + (T)plane->normal[2] * p[2] -
                (T)plane->dist;
        num = d < 0 ? node->children[1] : node->children[0];
    }
    return num;
}
