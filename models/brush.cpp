// The brush map loader: maps of versions 29 and 30 with their submodels, clip hulls and an
// optional pack archive behind the header.
//
// Every count, offset and index of the file is checked before it is followed; a map that
// points outside its file or its tables, or whose trees loop, is refused with Host_Error.
#include "models/brush.h"
#include "models/brush_file.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/model.h"
#include "render/render.h"

// The map being read is of version 30.
static int mod_bsp30;

// ---------------------------------------------------------------------------------------
// Reading the file
// ---------------------------------------------------------------------------------------

// The number of records in a lump.
static int Mod_LumpCount(int length, int record_size)
{
    if (length % record_size)
        Sys_FatalError("MOD_LoadBmodel: funny lump size in %s", loadmodel->name);
    return length / record_size;
}

// Whether a new table is zero-filled, or left to a reader that writes every byte of it.
enum TableFill { TABLE_CLEARED, TABLE_WRITTEN_WHOLE };

// A zero-filled table of count records on the hunk under the model's block name.
template <class T>
static T* Mod_AllocTable(int64_t count, TableFill fill = TABLE_CLEARED)
{
    int64_t size = count * static_cast<int64_t>(sizeof(T));
    if (size > INT_MAX)
        Host_Error("Mod_LoadBrushModel: %s is too large", loadmodel->name);
    void* table = fill == TABLE_CLEARED ? Hunk_AllocName(static_cast<int>(size), mod_block_name)
                                        : Hunk_AllocNameNoZero(static_cast<int>(size), mod_block_name);
    return static_cast<T*>(table);
}

// Clears a record with plain 16-byte stores: a record of a hundred bytes or so costs less
// that way than by the library's string store.
template <class T>
static inline void Mod_ClearRecord(T* record)
{
    static_assert(sizeof(T) >= 16, "a record of 16 bytes or more");
#if defined(__SSE2__)
    uint8_t* const p = reinterpret_cast<uint8_t*>(record);
    const __m128i zero = _mm_setzero_si128();
    for (size_t at = 0; at + 16 <= sizeof(T); at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), zero);
    if (sizeof(T) % 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + sizeof(T) - 16), zero);
#else
    memset(record, 0, sizeof(T));
#endif
}

// The records of a lump: a table of count * factor + extra records (the first count read
// from the file) stored with its count in the model.
template <class T>
static T* Mod_NewTable(int length, int record_size, T** table, int* count, int factor = 1, int extra = 0,
                       TableFill fill = TABLE_CLEARED)
{
    int n = Mod_LumpCount(length, record_size);
    T* out = Mod_AllocTable<T>(static_cast<int64_t>(n) * factor + extra, fill);
    *table = out;
    *count = n;
    return out;
}

// Work space of the tree checks, kept from one map to the next (the loader runs on the main
// thread only).
static std::vector<int> mod_tree_counts;
static std::vector<int> mod_tree_depths;
static std::vector<int> mod_tree_stack;

// Refuses a tree table whose child links loop (a walk from any record must end), where a
// record is the child of more than one other record (a walk would take that subtree once per
// path to it, exponentially often), or where a walk goes deeper than MAP_MAX_TREE_DEPTH
// records (the walks recurse). The node tree and the clip hulls follow this one rule.
template <class ChildOf>
static void Mod_CheckTree(int count, ChildOf child_of, const char* function)
{
    // The layout map tools write: every child after its parent. No walk can loop then, as
    // each step goes to a later record, and one pass in order finds each record's depth
    // from its parent's. Anything else, and every fault, takes the full check below, which
    // names the fault.
    {
        std::vector<int>& depth = mod_tree_depths;
        depth.assign(static_cast<size_t>(count), 0);  // 0: no parent met yet
        int* const depth_of = depth.data();
        bool ordered = true;
        for (int i = 0; i < count && ordered; i++) {
            const int d = depth_of[i] ? depth_of[i] : 1;
            for (int j = 0; j < 2; j++) {
                const int c = child_of(i, j);
                if (c < 0)
                    continue;
                if (c <= i || depth_of[c] != 0 || d >= MAP_MAX_TREE_DEPTH) {
                    ordered = false;
                    break;
                }
                depth_of[c] = d + 1;
            }
        }
        if (ordered)
            return;
    }

    std::vector<int>& parents = mod_tree_counts;
    parents.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; i++)
        for (int j = 0; j < 2; j++) {
            int c = child_of(i, j);
            if (c < 0)
                continue;
            if (++parents[c] > 1)
                Host_Error("%s: node %i of %s has two parents", function, c, loadmodel->name);
        }
    // Take away records without a parent, then the children they leave without one; what
    // remains lies on a loop. A child is one deeper than its only parent; each record is
    // stacked at most once.
    std::vector<int>& depth = mod_tree_depths;
    depth.assign(static_cast<size_t>(count), 1);
    mod_tree_stack.resize(static_cast<size_t>(count));
    int* const ready = mod_tree_stack.data();
    int top = 0;
    for (int i = 0; i < count; i++)
        if (!parents[i])
            ready[top++] = i;
    int removed = 0;
    while (top > 0) {
        int n = ready[--top];
        removed++;
        if (depth[n] > MAP_MAX_TREE_DEPTH)
            Host_Error("%s: the nodes of %s are more than %i deep", function, loadmodel->name,
                       MAP_MAX_TREE_DEPTH);
        for (int j = 0; j < 2; j++) {
            int c = child_of(n, j);
            if (c >= 0 && --parents[c] == 0) {
                depth[c] = depth[n] + 1;
                ready[top++] = c;
            }
        }
    }
    if (removed != count)
        Host_Error("%s: the nodes of %s form a loop", function, loadmodel->name);
}

// ---------------------------------------------------------------------------------------
// The lumps
// ---------------------------------------------------------------------------------------

void Mod_ReadEntityLump(const uint8_t* lump, int length)
{
    loadmodel->entities = nullptr;
    if (length) {
        // Zero-terminated for the entity parsers, whatever the file holds.
        char* text = Mod_AllocTable<char>(static_cast<int64_t>(length) + 1, TABLE_WRITTEN_WHOLE);
        memcpy(text, lump, static_cast<size_t>(length));
        text[length] = 0;
        loadmodel->entities = text;
    }
    CL_ParseWorldspawnKeys(loadmodel->entities);
}

void Mod_ReadVertexLump(const uint8_t* lump, int length)
{
    static_assert(sizeof(BrushVertex) == 12, "every byte of a vertex is read from the file");
    BrushVertex* out = Mod_NewTable(length, MAP_VERTEX_SIZE, &loadmodel->vertices, &loadmodel->numvertices, 1, 0,
                                    TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numvertices;
    for (int i = 0; i < count; i++, lump += MAP_VERTEX_SIZE)
        for (int j = 0; j < 3; j++)
            out[i].position[j] = ReadF32(lump + 4 * j);
}

void Mod_ReadEdgeLump(const uint8_t* lump, int length)
{
    // One spare edge, all zero, behind the file's.
    static_assert(sizeof(BrushEdge) == 8, "every byte of an edge is written");
    BrushEdge* out = Mod_NewTable(length, MAP_EDGE_SIZE, &loadmodel->edges, &loadmodel->numedges, 1, 1,
                                  TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numedges;
    for (int i = 0; i < count; i++, lump += MAP_EDGE_SIZE)
        out[i] = {{ReadU16(lump), ReadU16(lump + 2)}, 0};
    out[count] = {};
}

void Mod_ReadSurfaceEdgeLump(const uint8_t* lump, int length)
{
    int* out = Mod_NewTable(length, MAP_SURFEDGE_SIZE, &loadmodel->surfedges, &loadmodel->numsurfedges, 1, 0,
                            TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numsurfedges;
    for (int i = 0; i < count; i++)
        out[i] = ReadI32(lump + 4 * i);
}

void Mod_ReadPlaneLump(const uint8_t* lump, int length)
{
    // Room for twice the file's planes; only the first half is filled, the second is zero.
    BrushPlane* out = Mod_NewTable(length, MAP_PLANE_SIZE, &loadmodel->planes, &loadmodel->numplanes, 2, 0,
                                   TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numplanes;
    memset(out + count, 0, sizeof *out * static_cast<size_t>(count));
    for (int i = 0; i < count; i++, lump += MAP_PLANE_SIZE) {
        memset(&out[i], 0, sizeof out[i]);
        int bits = 0;
        for (int j = 0; j < 3; j++) {
            out[i].normal[j] = ReadF32(lump + 4 * j);
            if (out[i].normal[j] < 0)
                bits |= 1 << j;
        }
        out[i].dist = ReadF32(lump + 12);
        out[i].type = static_cast<uint8_t>(ReadI32(lump + 16));
        out[i].signbits = static_cast<uint8_t>(bits);
    }
}

void Mod_ReadProjectionLump(const uint8_t* lump, int length)
{
    BrushTexinfo* out = Mod_NewTable(length, MAP_TEXINFO_SIZE, &loadmodel->texinfo, &loadmodel->numtexinfo);
    int count = loadmodel->numtexinfo;
    for (int i = 0; i < count; i++, lump += MAP_TEXINFO_SIZE) {
        BrushTexinfo* t = &out[i];
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 4; k++)
                t->vecs[j][k] = ReadF32(lump + 16 * j + 4 * k);

        float len = (Vec_Length(t->vecs[0]) + Vec_Length(t->vecs[1])) / 2;
        if (len < 0.32f)
            t->mip_adjust = 4;
        else if (len < 0.49f)
            t->mip_adjust = 3;
        else if (len < 0.99f)
            t->mip_adjust = 2;
        else
            t->mip_adjust = 1;

        int miptex = ReadI32(lump + 32);
        t->flags = ReadI32(lump + 36);
        if (!loadmodel->textures) {
            t->texture = r_checker_texture;
            t->flags = 0;
            continue;
        }
        if (miptex >= loadmodel->numtextures)
            Sys_FatalError("miptex >= loadmodel->numtextures");
        if (miptex < 0)
            Host_Error("Mod_ReadProjectionLump: bad texture number %i in %s", miptex, loadmodel->name);
        t->texture = loadmodel->textures[miptex];
        if (!t->texture) {
            t->texture = r_checker_texture;
            t->flags = 0;
        }
    }
}

// Two doubles handled as one: the s and t texture coordinates of a vertex.
typedef double CoordPair __attribute__((vector_size(16)));
typedef int32_t Int32Pair __attribute__((vector_size(8)));

// The vertex surface edge e starts from: edge e's first vertex, edge -e's second (the side
// is a select, as a face's edges run either way about equally often); -1 for an edge number
// outside the edge table, -2 for a vertex number outside the vertex table.
static inline int Mod_SurfaceEdgeVertex(int e, const BrushEdge* edges, int numedges, int numvertices)
{
    const uint32_t number = e >= 0 ? static_cast<uint32_t>(e) : 0u - static_cast<uint32_t>(e);
    if (number >= static_cast<uint32_t>(numedges))
        return -1;
    const int vertex = edges[number].v[e < 0];
    return vertex < numvertices ? vertex : -2;
}

[[noreturn]] static void Mod_BadSurfaceEdge(int e, int why)
{
    if (why == -1)
        Host_Error("Mod_FaceExtents: bad edge number %i in %s", e, loadmodel->name);
    const uint32_t number = e >= 0 ? static_cast<uint32_t>(e) : 0u - static_cast<uint32_t>(e);
    Host_Error("Mod_FaceExtents: bad vertex number %i in %s", loadmodel->edges[number].v[e < 0], loadmodel->name);
}

// A projection as the extents read it: each of its four numbers (along x, y and z, and the
// offset) for s in lane 0 and for t in lane 1, in double precision.
struct ProjectionLanes {
    CoordPair along_x, along_y, along_z, offset;
};

static inline ProjectionLanes Mod_ProjectionLanes(const BrushTexinfo* tex)
{
    ProjectionLanes p;
    p.along_x = CoordPair{tex->vecs[0][0], tex->vecs[1][0]};
    p.along_y = CoordPair{tex->vecs[0][1], tex->vecs[1][1]};
    p.along_z = CoordPair{tex->vecs[0][2], tex->vecs[1][2]};
    p.offset = CoordPair{tex->vecs[0][3], tex->vecs[1][3]};
    return p;
}

// The least and greatest texture coordinates of a face's vertices, s in lane 0, t in lane 1.
struct FaceBounds {
    CoordPair mins, maxs;
};

// The bounds of a face of count vertices, vertex i being vertex_of(i): -1, or the first i
// whose vertex is bad (Mod_SurfaceEdgeVertex), where the bounds are left unfinished.
template <class VertexOf>
static inline int Mod_FaceBounds(const ProjectionLanes& p, int count, VertexOf vertex_of, FaceBounds* bounds)
{
    // Texture coordinates in double precision, so that vertices lying on a texel boundary
    // do not round across it. Each lane computes x * v[0] + y * v[1] + z * v[2] + v[3] in
    // that order.
    CoordPair mins = {999999, 999999};
    CoordPair maxs = {-99999, -99999};
    const BrushVertex* const vertices = loadmodel->vertices;
    for (int i = 0; i < count; i++) {
        const int vertex = vertex_of(i);
        if (vertex < 0) [[unlikely]]
            return i;
        const float* v = vertices[vertex].position;
        const double x = v[0], y = v[1], z = v[2];
        const CoordPair value =
            CoordPair{x, x} * p.along_x + CoordPair{y, y} * p.along_y + CoordPair{z, z} * p.along_z + p.offset;
        // The selects keep the comparisons as written (a value that is not a number moves
        // neither bound) and leave nothing to predict.
        mins = value < mins ? value : mins;
        maxs = value > maxs ? value : maxs;
    }
    bounds->mins = mins;
    bounds->maxs = maxs;
    return -1;
}

// The extents of a face from its bounds; false when they are bad.
static inline bool Mod_BoundsExtents(const FaceBounds& bounds, int any_size, int16_t texture_min[2], int16_t extents[2])
{
    // A face without vertices, or with coordinates beyond any map, has no extents.
    const CoordPair mins = bounds.mins, maxs = bounds.maxs;
    const CoordPair limit = {1e9, 1e9};
    const auto bad = ~((mins < limit) & (mins > -limit) & (maxs < limit) & (maxs > -limit) & ~(mins > maxs));

    // Whole texels of 16: floor of the minimum, ceiling of the maximum. Below 1e9 / 16 in
    // size, the values convert to 32 bits and back exactly (a bad lane converts 0).
    const CoordPair sixteenth = {1.0 / 16, 1.0 / 16};
    const CoordPair low_at = bad ? CoordPair{} : mins * sixteenth, high_at = bad ? CoordPair{} : maxs * sixteenth;
    Int32Pair low = __builtin_convertvector(low_at, Int32Pair);
    Int32Pair high = __builtin_convertvector(high_at, Int32Pair);
    low += __builtin_convertvector(__builtin_convertvector(low, CoordPair) > low_at, Int32Pair);
    high -= __builtin_convertvector(__builtin_convertvector(high, CoordPair) < high_at, Int32Pair);
    const Int32Pair texture_min_of = low * 16, extents_of = (high - low) * 16;
    for (int j = 0; j < 2; j++) {
        texture_min[j] = static_cast<int16_t>(texture_min_of[j]);
        extents[j] = static_cast<int16_t>(extents_of[j]);
    }
    // Above 4095 texels only for a projection that allows any size.
    return !(bad[0] | bad[1]) && (any_size || (extents[0] <= 4095 && extents[1] <= 4095));
}

void Mod_FaceExtents(BrushSurface* surface)
{
    const BrushEdge* const edges = loadmodel->edges;
    const int* const surfedges = loadmodel->surfedges + surface->firstedge;
    const int numedges = loadmodel->numedges, numvertices = loadmodel->numvertices;
    auto vertex_of = [=](int i) { return Mod_SurfaceEdgeVertex(surfedges[i], edges, numedges, numvertices); };
    FaceBounds bounds;
    const int bad = Mod_FaceBounds(Mod_ProjectionLanes(surface->texinfo), surface->numedges, vertex_of, &bounds);
    if (bad >= 0)
        Mod_BadSurfaceEdge(surfedges[bad], vertex_of(bad));
    if (!Mod_BoundsExtents(bounds, surface->texinfo->flags & TEXINFO_ANY_SIZE, surface->texture_min, surface->extents))
        Host_Error("Bad surface extents");
}

// What a face's texture name makes of it.
enum FaceKind : uint8_t { FACE_PLAIN, FACE_SKY, FACE_MIRROR, FACE_GRASS, FACE_LIQUID };

static FaceKind Mod_FaceKindOf(const BrushTexture* texture)
{
    const char* name = texture ? texture->name : "";
    if (strncmp(name, "sky", 3) == 0)
        return FACE_SKY;
    if (strncmp(name, "window02_1", 10) == 0 || strncmp(name, "mirror", 6) == 0)
        return FACE_MIRROR;
    if (strncmp(name, "grx_", 4) == 0)
        return FACE_GRASS;
    if (name[0] == '*' || name[0] == '!')
        return FACE_LIQUID;
    return FACE_PLAIN;
}

// What a projection gives each face that uses it.
struct FaceProjection {
    ProjectionLanes lanes;
    int any_size;   // TEXINFO_ANY_SIZE
    FaceKind kind;  // from the name of the projection's texture
};

// Work space of the face lump, kept from one map to the next (the loader runs on the main
// thread only): the vertex each surface edge starts from, found for every surface edge in
// one pass so that the faces read their vertices with one lookup each; and what each
// projection gives its faces.
static std::vector<int> mod_edge_vertices;
static std::vector<FaceProjection> mod_face_projections;

// The number of light styles a face uses: those before the first 255.
static inline int Mod_StyleCount(const uint8_t* styles)
{
    if constexpr (!COM_BUILT_LITTLE) {
        int count = 0;
        while (count < 4 && styles[count] != 255)
            count++;
        return count;
    }
    uint32_t word;
    memcpy(&word, styles, 4);
    // A byte of `open` is 0 where the style is 255; the lowest such byte is found exactly.
    const uint32_t open = ~word;
    const uint32_t ended = (open - 0x01010101u) & ~open & 0x80808080u;
    return ended ? __builtin_ctz(ended) >> 3 : 4;
}

void Mod_ReadFaceLump(const uint8_t* lump, int length)
{
    // Each record is cleared as it is read (one pass over the table).
    BrushSurface* out = Mod_NewTable(length, MAP_FACE_SIZE, &loadmodel->surfaces, &loadmodel->numsurfaces, 1, 0,
                                     TABLE_WRITTEN_WHOLE);
    const int count = loadmodel->numsurfaces;
    const int numplanes = loadmodel->numplanes, numtexinfo = loadmodel->numtexinfo;
    const int64_t numsurfedges = loadmodel->numsurfedges;

    mod_face_projections.resize(static_cast<size_t>(numtexinfo));
    FaceProjection* const projections = mod_face_projections.data();
    for (int i = 0; i < numtexinfo; i++) {
        const BrushTexinfo* tex = &loadmodel->texinfo[i];
        projections[i] = {Mod_ProjectionLanes(tex), tex->flags & TEXINFO_ANY_SIZE, Mod_FaceKindOf(tex->texture)};
    }

    mod_edge_vertices.resize(static_cast<size_t>(numsurfedges));
    int* const edge_vertices = mod_edge_vertices.data();
    {
        const BrushEdge* const edges = loadmodel->edges;
        const int* const surfedges = loadmodel->surfedges;
        const int numedges = loadmodel->numedges, numvertices = loadmodel->numvertices;
        for (int64_t i = 0; i < numsurfedges; i++)
            edge_vertices[i] = Mod_SurfaceEdgeVertex(surfedges[i], edges, numedges, numvertices);
    }

    BrushPlane* const planes = loadmodel->planes;
    BrushTexinfo* const texinfos = loadmodel->texinfo;
    uint8_t* const lightdata = loadmodel->lightdata;
    const int64_t lightdata_size = loadmodel->lightdata_size;

    constexpr int kBlock = 32;
    FaceBounds block_bounds[kBlock];
    for (int block = 0; block < count; block += kBlock) {
        const int n = count - block < kBlock ? count - block : kBlock;
        // The bounds of a block of faces first, so that the arithmetic of one face overlaps
        // that of the next; then the rest of each face's reading in turn. Nothing is refused
        // here: a face whose numbers or vertices are bad ends this pass, and the one below
        // refuses it in its turn, after everything that comes before it.
        int bounded = 0;
        for (; bounded < n; bounded++) {
            const uint8_t* in = lump + static_cast<size_t>(block + bounded) * MAP_FACE_SIZE;
            const int firstedge = ReadI32(in + 4), numedges = ReadI16(in + 8), texinfo = ReadI16(in + 10);
            if (texinfo < 0 || texinfo >= numtexinfo || firstedge < 0 || numedges < 0 ||
                static_cast<int64_t>(firstedge) + numedges > numsurfedges)
                break;
            const int* const vertex_at = edge_vertices + firstedge;
            if (Mod_FaceBounds(projections[texinfo].lanes, numedges, [vertex_at](int e) { return vertex_at[e]; },
                               &block_bounds[bounded]) >= 0)
                break;
        }

        for (int k = 0; k < n; k++) {
            const int i = block + k;
            const uint8_t* in = lump + static_cast<size_t>(i) * MAP_FACE_SIZE;
            BrushSurface* s = &out[i];
            Mod_ClearRecord(s);
            int plane_number = ReadI16(in);
            int side = ReadI16(in + 2);
            int firstedge = ReadI32(in + 4);
            int numedges = ReadI16(in + 8);
            int texinfo = ReadI16(in + 10);
            int lightofs = ReadI32(in + 16);

            if (plane_number < 0 || plane_number >= numplanes)
                Host_Error("Mod_ReadFaceLump: face %i of %s has a bad plane number", i, loadmodel->name);
            // The pass above checked the rest of the faces it bounded.
            FaceBounds own;
            const FaceBounds* bounds = &block_bounds[k];
            if (k >= bounded) [[unlikely]] {
                if (texinfo < 0 || texinfo >= numtexinfo)
                    Host_Error("Mod_ReadFaceLump: face %i of %s has a bad texture projection", i,
                               loadmodel->name);
                if (firstedge < 0 || numedges < 0 || static_cast<int64_t>(firstedge) + numedges > numsurfedges)
                    Host_Error("Mod_ReadFaceLump: face %i of %s has bad surface edges", i, loadmodel->name);
                const int* const vertex_at = edge_vertices + firstedge;
                const int bad =
                    Mod_FaceBounds(projections[texinfo].lanes, numedges, [vertex_at](int e) { return vertex_at[e]; }, &own);
                if (bad >= 0)
                    Mod_BadSurfaceEdge(loadmodel->surfedges[firstedge + bad], vertex_at[bad]);
                bounds = &own;
            }

            s->firstedge = firstedge;
            s->numedges = numedges;
            s->flags = side ? SURFACE_BACK_SIDE : 0;
            s->plane = &planes[plane_number];
            s->texinfo = &texinfos[texinfo];

            const FaceProjection& projection = projections[texinfo];
            if (!Mod_BoundsExtents(*bounds, projection.any_size, s->texture_min, s->extents))
                Host_Error("Bad surface extents");

            memcpy(s->styles, in + 12, 4);

            // Version-29 light is kept as three bytes a sample.
            const int64_t light_at = mod_bsp30 ? lightofs : static_cast<int64_t>(lightofs) * 3;
            if (lightofs == -1) {
                s->light = nullptr;
            } else if (lightofs < 0 || !lightdata || light_at >= lightdata_size) {
                Host_Error("Mod_ReadFaceLump: face %i of %s has a bad light offset", i, loadmodel->name);
            } else {
                s->light = lightdata + light_at;
            }

            const FaceKind kind = projection.kind;
            if (kind != FACE_PLAIN) [[unlikely]] {
                if (kind == FACE_SKY) {
                    s->flags |= SURFACE_SKY | SURFACE_TILED;
                    R_SubdivideWarpSurface(s);
                } else if (kind == FACE_MIRROR) {
                    s->flags |= SURFACE_MIRROR;
                } else if (kind == FACE_GRASS) {
                    s->flags |= SURFACE_GRASS;
                } else {
                    s->flags |= SURFACE_LIQUID | SURFACE_TILED;
                    for (int j = 0; j < 2; j++) {
                        s->texture_min[j] = -8192;
                        s->extents[j] = 16384;
                    }
                    R_SubdivideWarpSurface(s);
                }
            }

            // A face with a lightmap: its light block, one per style, must lie in the light data.
            if (!(s->flags & SURFACE_TILED)) {
                if (s->extents[0] < 0 || s->extents[1] < 0)
                    Host_Error("Bad surface extents");
                if (s->light) {
                    const int64_t block_size = static_cast<int64_t>((s->extents[0] >> 4) + 1) *
                                               ((s->extents[1] >> 4) + 1) * Mod_StyleCount(in + 12) * 3;
                    if (light_at + block_size > lightdata_size)
                        Host_Error("Mod_ReadFaceLump: the light of face %i of %s runs past its lump", i,
                                   loadmodel->name);
                }
            }
        }
    }
}

void Mod_ParseMarksurfaces(const uint8_t* lump, int length)
{
    BrushSurface** out = Mod_NewTable(length, MAP_MARKSURFACE_SIZE, &loadmodel->marksurfaces,
                                      &loadmodel->nummarksurfaces, 1, 0, TABLE_WRITTEN_WHOLE);
    int count = loadmodel->nummarksurfaces;
    for (int i = 0; i < count; i++) {
        int face = ReadI16(lump + 2 * i);
        if (face >= loadmodel->numsurfaces)
            Sys_FatalError("Mod_ParseMarksurfaces: bad surface number");
        if (face < 0)
            Host_Error("Mod_ParseMarksurfaces: negative surface number in %s", loadmodel->name);
        out[i] = &loadmodel->surfaces[face];
    }
}

void Mod_ReadVisibilityLump(const uint8_t* lump, int length)
{
    loadmodel->visdata = nullptr;
    loadmodel->visdata_size = 0;
    if (!length)
        return;
    loadmodel->visdata = Mod_AllocTable<uint8_t>(length, TABLE_WRITTEN_WHOLE);
    memcpy(loadmodel->visdata, lump, static_cast<size_t>(length));
    loadmodel->visdata_size = length;
}

void Mod_ReadLeafLump(const uint8_t* lump, int length)
{
    // Each record is cleared as it is read.
    BrushLeaf* out = Mod_NewTable(length, MAP_LEAF_SIZE, &loadmodel->leafs, &loadmodel->numleafs, 1, 0,
                                  TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numleafs;

    for (int i = 0; i < count; i++, lump += MAP_LEAF_SIZE) {
        BrushLeaf* leaf = &out[i];
        Mod_ClearRecord(leaf);
        for (int j = 0; j < 3; j++) {
            leaf->box[j] = ReadI16(lump + 8 + 2 * j);
            leaf->box[3 + j] = ReadI16(lump + 14 + 2 * j);
        }

        // Leaves are told from nodes by negative contents, and hull 0 keeps them in 16 bits.
        int contents = ReadI32(lump);
        if (contents >= 0 || contents < INT16_MIN)
            Host_Error("Mod_ReadLeafLump: leaf %i of %s has bad contents %i", i, loadmodel->name,
                       contents);
        leaf->contents = contents;

        int first = ReadI16(lump + 20);
        int number = ReadI16(lump + 22);
        if (first < 0 || number < 0 || first + number > loadmodel->nummarksurfaces)
            Host_Error("Mod_ReadLeafLump: leaf %i of %s has bad mark surfaces", i, loadmodel->name);
        leaf->first_mark_surface = loadmodel->marksurfaces + first;
        leaf->mark_surface_count = number;

        int visofs = ReadI32(lump + 4);
        if (visofs == -1)
            leaf->visibility = nullptr;
        else if (visofs < 0 || visofs >= loadmodel->visdata_size)
            Host_Error("Mod_ReadLeafLump: leaf %i of %s has a bad visibility offset", i,
                       loadmodel->name);
        else
            leaf->visibility = loadmodel->visdata + visofs;
        leaf->efrags = nullptr;
        memcpy(leaf->ambient_levels, lump + 24, 4);

        if (contents != LEAF_EMPTY)
            for (int j = 0; j < number; j++)
                leaf->first_mark_surface[j]->flags |= SURFACE_NON_EMPTY_LEAF;
    }
}

void Mod_ReadNodeLump(const uint8_t* lump, int length)
{
    // Each record is cleared as it is read.
    BrushNode* out = Mod_NewTable(length, MAP_NODE_SIZE, &loadmodel->nodes, &loadmodel->numnodes, 1, 0,
                                  TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numnodes;

    for (int i = 0; i < count; i++) {
        const uint8_t* in = lump + MAP_NODE_SIZE * i;
        BrushNode* node = &out[i];
        Mod_ClearRecord(node);
        for (int j = 0; j < 3; j++) {
            node->box[j] = ReadI16(in + 8 + 2 * j);
            node->box[3 + j] = ReadI16(in + 14 + 2 * j);
        }
        int plane_number = ReadI32(in);
        if (plane_number < 0 || plane_number >= loadmodel->numplanes)
            Host_Error("Mod_ReadNodeLump: node %i of %s has a bad plane number", i, loadmodel->name);
        node->plane = &loadmodel->planes[plane_number];

        node->firstsurface = ReadU16(in + 20);
        node->numsurfaces = ReadU16(in + 22);
        if (node->firstsurface + node->numsurfaces > loadmodel->numsurfaces)
            Host_Error("Mod_ReadNodeLump: node %i of %s has bad surfaces", i, loadmodel->name);

        for (int j = 0; j < 2; j++) {
            int child = ReadI16(in + 4 + 2 * j);
            if (child >= 0 && child < count)
                node->children[j] = &out[child];
            else if (child < 0 && -1 - child < loadmodel->numleafs)
                node->children[j] = &loadmodel->leafs[-1 - child];
            else
                Host_Error("Mod_ReadNodeLump: node %i of %s has a bad child", i, loadmodel->name);
        }
    }

    Mod_CheckTree(
        count,
        [lump](int i, int j) {
            int child = ReadI16(lump + MAP_NODE_SIZE * i + 4 + 2 * j);
            return child >= 0 ? child : -1;
        },
        "Mod_ReadNodeLump");

    // Parents of the world's tree, from node 0 down. The tree check lets each node in once,
    // so the stack holds at most every node.
    if (count > 0) {
        mod_tree_stack.resize(static_cast<size_t>(count));
        int* const pending = mod_tree_stack.data();
        int top = 0;
        pending[top++] = 0;
        out[0].parent = nullptr;
        while (top > 0) {
            BrushNode* node = &out[pending[--top]];
            for (BrushTreeItem* child : node->children) {
                child->parent = node;
                if (child->contents == 0)
                    pending[top++] = static_cast<int>(static_cast<BrushNode*>(child) - out);
            }
        }
    }
}

// Clip boxes of hulls 1 to 3: minimum, maximum, size.
static const float kHullBoxes[2][3][3][3] = {
    {// version 29
     {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}},
     {{-32, -32, -24}, {32, 32, 64}, {0, 0, 0}},
     {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}}},
    {// version 30
     {{-16, -16, -36}, {16, 16, 36}, {32, 32, 72}},
     {{-32, -32, -32}, {32, 32, 32}, {64, 64, 64}},
     {{-16, -16, -18}, {16, 16, 18}, {32, 32, 36}}},
};

void Mod_ReadClipNodeLump(const uint8_t* lump, int length)
{
    static_assert(sizeof(BrushClipnode) == 8, "every byte of a clip node is written");
    BrushClipnode* out = Mod_NewTable(length, MAP_CLIPNODE_SIZE, &loadmodel->clipnodes, &loadmodel->numclipnodes, 1,
                                      0, TABLE_WRITTEN_WHOLE);
    int count = loadmodel->numclipnodes;

    for (int i = 0; i < count; i++, lump += MAP_CLIPNODE_SIZE) {
        out[i].plane_number = ReadI32(lump);
        if (out[i].plane_number < 0 || out[i].plane_number >= loadmodel->numplanes)
            Host_Error("Mod_ReadClipNodeLump: clip node %i of %s has a bad plane number", i,
                       loadmodel->name);
        for (int j = 0; j < 2; j++) {
            out[i].children[j] = ReadI16(lump + 4 + 2 * j);
            if (out[i].children[j] >= count)
                Host_Error("Mod_ReadClipNodeLump: clip node %i of %s has a bad child", i,
                           loadmodel->name);
        }
    }
    Mod_CheckTree(count, [out](int i, int j) { return out[i].children[j] >= 0 ? out[i].children[j] : -1; },
                  "Mod_ReadClipNodeLump");

    for (int h = 1; h < MAP_HULLS; h++) {
        BrushHull* hull = &loadmodel->hulls[h];
        hull->clipnodes = out;
        hull->planes = loadmodel->planes;
        hull->first_clipnode = 0;
        hull->last_clipnode = count - 1;
        const float (*box)[3] = kHullBoxes[mod_bsp30 ? 1 : 0][h - 1];
        for (int j = 0; j < 3; j++) {
            hull->clip_mins[j] = box[0][j];
            hull->clip_maxs[j] = box[1][j];
            hull->clip_size[j] = box[2][j];
        }
    }
}

void Mod_ReadSubmodelLump(const uint8_t* lump, int length)
{
    if (Mod_LumpCount(length, MAP_MODEL_SIZE) > MAP_MAX_SUBMODELS)
        Host_Error("Mod_ReadSubmodelLump: %s has %i submodels (at most %i)", loadmodel->name,
                   length / MAP_MODEL_SIZE, MAP_MAX_SUBMODELS);
    BrushSubmodel* out = Mod_NewTable(length, MAP_MODEL_SIZE, &loadmodel->submodels, &loadmodel->numsubmodels);
    int count = loadmodel->numsubmodels;

    // The leaves a row describes: every leaf but leaf 0, and at most what a row can hold.
    int max_visleafs = loadmodel->numleafs > 0 ? loadmodel->numleafs - 1 : 0;
    if (max_visleafs > MAP_MAX_VISIBLE_LEAVES)
        max_visleafs = MAP_MAX_VISIBLE_LEAVES;

    for (int i = 0; i < count; i++, lump += MAP_MODEL_SIZE) {
        BrushSubmodel* m = &out[i];
        for (int j = 0; j < 3; j++) {
            m->mins[j] = ReadF32(lump + 4 * j) - 1;
            m->maxs[j] = ReadF32(lump + 12 + 4 * j) + 1;
            m->origin[j] = ReadF32(lump + 24 + 4 * j);
        }
        for (int j = 0; j < MAP_HULLS; j++)
            m->head_node[j] = ReadI32(lump + 36 + 4 * j);
        m->visible_leaves = ReadI32(lump + 52);
        m->first_face = ReadI32(lump + 56);
        m->face_count = ReadI32(lump + 60);

        // Hull 0 starts at a node; hulls 1 to 3 at a clip node or at a contents value.
        if (m->head_node[0] < 0 || m->head_node[0] >= loadmodel->numnodes)
            Host_Error("Mod_ReadSubmodelLump: submodel %i of %s has a bad head node", i,
                       loadmodel->name);
        for (int j = 1; j < MAP_HULLS; j++)
            if (m->head_node[j] > 0 && m->head_node[j] >= loadmodel->numclipnodes)
                Host_Error("Mod_ReadSubmodelLump: submodel %i of %s has a bad head node", i,
                           loadmodel->name);
        if (m->visible_leaves < 0 || m->visible_leaves > max_visleafs)
            Host_Error("Mod_ReadSubmodelLump: submodel %i of %s has a bad leaf count %i", i,
                       loadmodel->name, m->visible_leaves);
        if (m->first_face < 0 || m->face_count < 0 ||
            static_cast<int64_t>(m->first_face) + m->face_count > loadmodel->numsurfaces)
            Host_Error("Mod_ReadSubmodelLump: submodel %i of %s has bad faces", i, loadmodel->name);
    }
}

void Mod_BuildHull0()
{
    int count = loadmodel->numnodes;
    BrushClipnode* out = Mod_AllocTable<BrushClipnode>(count, TABLE_WRITTEN_WHOLE);
    bool maphack = COM_FindArg("-maphack") != 0;

    for (int i = 0; i < count; i++) {
        const BrushNode* node = &loadmodel->nodes[i];
        out[i].plane_number = static_cast<int>(node->plane - loadmodel->planes);

        // -maphack: leaves under a node drawn with a sky texture read as sky.
        bool sky = false;
        if (maphack && node->firstsurface < loadmodel->numsurfaces) {
            const BrushTexture* texture = loadmodel->surfaces[node->firstsurface].texinfo->texture;
            sky = texture && strncmp(texture->name, "sky", 3) == 0;
        }
        for (int j = 0; j < 2; j++) {
            const BrushTreeItem* child = node->children[j];
            if (child->contents == 0)
                out[i].children[j] = static_cast<int16_t>(static_cast<const BrushNode*>(child) - loadmodel->nodes);
            else
                out[i].children[j] = static_cast<int16_t>(sky ? LEAF_SKY : child->contents);
        }
    }

    BrushHull* hull = &loadmodel->hulls[0];
    hull->clipnodes = out;
    hull->planes = loadmodel->planes;
    hull->first_clipnode = 0;
    hull->last_clipnode = count - 1;
    for (int j = 0; j < 3; j++)
        hull->clip_mins[j] = hull->clip_maxs[j] = hull->clip_size[j] = 0;
}

float Mod_BoundsRadius(const float* mins, const float* maxs)
{
    vec3_t corner;
    for (int i = 0; i < 3; i++)
        corner[i] = std::fabs(mins[i]) > std::fabs(maxs[i]) ? std::fabs(mins[i]) : std::fabs(maxs[i]);
    return Vec_Length(corner);
}

// ---------------------------------------------------------------------------------------
// The pack behind the header
// ---------------------------------------------------------------------------------------

enum { MAP_PACK_AT = MAP_HEADER_SIZE, MAP_PACK_HEADER_SIZE = 12 };

// Puts the pack whose header follows the lump table at the head of the search path; its
// files are read from a copy of the map in level memory.
static SearchPath* Mod_AddEmbeddedPack(const uint8_t* data, int length, const char* filename)
{
    if (length < MAP_PACK_AT + MAP_PACK_HEADER_SIZE)
        Host_Error("Mod_LoadBrushModel: the pack header of %s is cut off", loadmodel->name);
    int dirofs = ReadI32(data + MAP_PACK_AT + 4);
    int dirlen = ReadI32(data + MAP_PACK_AT + 8);
    if (dirofs < 0 || dirlen < 0 || dirofs > length || (dirlen >> 6) > (length - dirofs) / PACK_ENTRY_SIZE)
        Host_Error("Mod_LoadBrushModel: %s has a bad pack directory", loadmodel->name);
    int count = dirlen >> 6;

    PackEntry* files = static_cast<PackEntry*>(
        Hunk_AllocName(count * static_cast<int>(sizeof(PackEntry)), "packfile"));
    for (int i = 0; i < count; i++) {
        const uint8_t* entry = data + dirofs + PACK_ENTRY_SIZE * i;
        PackEntry* e = &files[i];
        memcpy(e->name, entry, strnlen(reinterpret_cast<const char*>(entry), PACK_NAME_SIZE));
        e->filepos = ReadI32(entry + 56);
        e->filelen = ReadI32(entry + 60);
        Con_Message("adding %s (%i)\n", e->name, e->filelen);
    }

    const unsigned char* copy = COM_LoadFileToHunk(filename);
    return COM_AddMemoryPack(loadmodel->name, files, count, copy, copy ? com_loaded_length : 0);
}

// ---------------------------------------------------------------------------------------
// The map
// ---------------------------------------------------------------------------------------

void Mod_LoadBrushModel(Model* model, uint8_t* data, int length)
{
    model->type = MOD_BRUSH;

    int version = length >= 4 ? ReadI32(data) : 0;
    if (version != MAP_VERSION_29 && version != MAP_VERSION_30) {
        Con_Message("Mod_LoadBrushModel: %s has wrong version number (%i should be %i (K1) or %i (HL))",
                    model->name, version, MAP_VERSION_29, MAP_VERSION_30);
        model->numvertices = -1;
        return;
    }
    mod_bsp30 = version == MAP_VERSION_30;
    model->bsp30 = mod_bsp30;

    if (length < MAP_HEADER_SIZE)
        Host_Error("Mod_LoadBrushModel: %s is too short for a map", model->name);
    int lump_at[MAP_LUMP_COUNT], lump_length[MAP_LUMP_COUNT];
    for (int i = 0; i < MAP_LUMP_COUNT; i++) {
        lump_at[i] = ReadI32(data + 4 + 8 * i);
        lump_length[i] = ReadI32(data + 8 + 8 * i);
        if (lump_at[i] < 0 || lump_length[i] < 0 ||
            static_cast<int64_t>(lump_at[i]) + lump_length[i] > length)
            Host_Error("Mod_LoadBrushModel: lump %i of %s lies outside the file", i, model->name);
    }
    auto lump = [&](int i) { return data + lump_at[i]; };

    // The file the data came from, for the pack's copy of it.
    char filename[512];
    Mod_FileName(model, filename, sizeof filename);

    SearchPath* pack = nullptr;
    try {
        if (length >= MAP_PACK_AT + 4 && memcmp(data + MAP_PACK_AT, "PACK", 4) == 0)
            pack = Mod_AddEmbeddedPack(data, length, filename);

        Mod_ReadEntityLump(lump(MAP_LUMP_ENTITIES), lump_length[MAP_LUMP_ENTITIES]);
        Mod_ReadVertexLump(lump(MAP_LUMP_VERTICES), lump_length[MAP_LUMP_VERTICES]);
        Mod_ReadEdgeLump(lump(MAP_LUMP_EDGES), lump_length[MAP_LUMP_EDGES]);
        Mod_ReadSurfaceEdgeLump(lump(MAP_LUMP_SURFEDGES), lump_length[MAP_LUMP_SURFEDGES]);
        if (mod_bsp30) {
            Mod_ReadTextureLump30(lump(MAP_LUMP_TEXTURES), lump_length[MAP_LUMP_TEXTURES]);
            Mod_ReadLightLump30(lump(MAP_LUMP_LIGHTING), lump_length[MAP_LUMP_LIGHTING]);
        } else {
            Mod_ReadTextureLump29(lump(MAP_LUMP_TEXTURES), lump_length[MAP_LUMP_TEXTURES]);
            Mod_ReadLightLump29(lump(MAP_LUMP_LIGHTING), lump_length[MAP_LUMP_LIGHTING]);
        }
        Mod_ReadPlaneLump(lump(MAP_LUMP_PLANES), lump_length[MAP_LUMP_PLANES]);
        Mod_ReadProjectionLump(lump(MAP_LUMP_TEXINFO), lump_length[MAP_LUMP_TEXINFO]);
        Mod_ReadFaceLump(lump(MAP_LUMP_FACES), lump_length[MAP_LUMP_FACES]);
        Mod_ParseMarksurfaces(lump(MAP_LUMP_MARKSURFACES), lump_length[MAP_LUMP_MARKSURFACES]);
        Mod_ReadVisibilityLump(lump(MAP_LUMP_VISIBILITY), lump_length[MAP_LUMP_VISIBILITY]);
        Mod_ReadLeafLump(lump(MAP_LUMP_LEAFS), lump_length[MAP_LUMP_LEAFS]);
        Mod_ReadNodeLump(lump(MAP_LUMP_NODES), lump_length[MAP_LUMP_NODES]);
        Mod_ReadClipNodeLump(lump(MAP_LUMP_CLIPNODES), lump_length[MAP_LUMP_CLIPNODES]);
        Mod_ReadSubmodelLump(lump(MAP_LUMP_MODELS), lump_length[MAP_LUMP_MODELS]);
        Mod_BuildHull0();
    } catch (...) {
        // A map that is refused takes its pack out of the search path again.
        if (pack)
            COM_RemoveSearchPath(pack);
        throw;
    }

    model->numframes = 2;
    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);

    // The map's own slot describes submodel 0, the world; each further submodel n gets the
    // slot "*n", a copy of the record sharing every table.
    Model* current = model;
    for (int i = 0; i < current->numsubmodels; i++) {
        const BrushSubmodel* bm = &current->submodels[i];
        current->hulls[0].first_clipnode = bm->head_node[0];
        for (int j = 1; j < MAP_HULLS; j++) {
            current->hulls[j].first_clipnode = bm->head_node[j];
            current->hulls[j].last_clipnode = current->numclipnodes - 1;
        }
        current->first_model_surface = bm->first_face;
        current->model_surface_count = bm->face_count;
        for (int j = 0; j < 3; j++) {
            current->maxs[j] = bm->maxs[j];
            current->mins[j] = bm->mins[j];
        }
        current->radius = Mod_BoundsRadius(current->mins, current->maxs);
        current->numleafs = bm->visible_leaves;

        if (i < current->numsubmodels - 1) {
            char name[16];
            snprintf(name, sizeof name, "*%i", i + 1);
            Model* slot = Mod_FindSlot(name);
            *slot = *current;
            strcpy(slot->name, name);
            current = slot;
            loadmodel = slot;
        }
    }
}
