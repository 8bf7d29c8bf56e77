// In-memory records of brush maps, and the map loader's entry points.
//
// Every table hangs from the Model (models/model.h) and lies on the hunk under the model's
// block name; pointers between records point into other tables of the same model.
#pragma once

#include <cstddef>
#include <cstdint>

struct Model;
struct efrag;  // the client's entity fragments (renderer)

struct BrushPlane {
    float normal[3];
    float dist;
    uint8_t type;      // 0, 1, 2: perpendicular to the x, y, z axis; larger: any other plane
    uint8_t signbits;  // bit j set when normal[j] is negative
    uint8_t pad[2];
};

struct BrushVertex {
    float position[3];
};

struct BrushEdge {
    uint16_t v[2];   // vertex numbers
    uint32_t spare;  // left 0 by the loader
};

// A map texture. Built by the texture lump reader; the renderer keeps working fields of its
// own behind these.
struct BrushTexture {
    char name[16];  // lowered to a-z, at most 15 characters
    int width, height;
    int texture_number;  // 0 when none was made
    int anim_total;      // tenths of a second within the cycle
    int anim_min, anim_max;
    BrushTexture* anim_next;       // next animation frame, null when not animated
    BrushTexture* anim_alternate;  // first frame of the other cycle, null when none
    int mip_offsets[4];            // 0 for map textures
    int fullbright_texture;        // -1 for none
    int alpha;                     // the texture has transparent pixels
    int script_index;              // texture-script index, 0 for none
    int water_fx, lava_fx, tele_fx, sky_light, sky_rain, sky_snow, no_draw;
    int fluid_colour[3];
};

// Texture projection flag: the faces are exempt from the surface size limit.
enum { TEXINFO_ANY_SIZE = 1 };

struct BrushTexinfo {
    float vecs[2][4];  // s and t: x, y, z, offset
    float mip_adjust;  // 1, 2, 3 or 4
    BrushTexture* texture;
    int flags;
};

// Surface flags.
enum {
    SURFACE_BACK_SIDE = 0x2,
    SURFACE_SKY = 0x4,
    SURFACE_LIQUID = 0x10,
    SURFACE_TILED = 0x20,
    SURFACE_NON_EMPTY_LEAF = 0x80,  // listed by a leaf whose contents are not empty
    SURFACE_GRASS = 0x100,          // texture name begins "grx_"
    SURFACE_STEAM = 0x200,          // the renderer's steam layer (no map sets it yet)
    SURFACE_MIRROR = 0x8000,
};

// One face.
struct BrushSurface {
    BrushPlane* plane;
    int flags;
    int firstedge;  // into the surface-edge table
    int numedges;
    int16_t texture_min[2];
    int16_t extents[2];
    BrushTexinfo* texinfo;
    uint8_t styles[4];  // light styles; 255 ends the list
    uint8_t* light;     // three bytes a sample, into the model's light data; null for none

    // The renderer's working fields, zero at load.
    int visit_frame;       // frame counter of the pass whose walk reached the face's leaf
    int dlight_frame;      // frame counter of the pass that last marked a dynamic light on it
    int dlight_bits;       // 1 << (light slot mod 32) of the lights marked then
    int light_walk;        // the light-walk counter of the last light that examined it
    int cached_dlight;     // its lightmap was built with dynamic light
    int cached_styles[4];  // the style values its lightmap was built with
    int lightmap_page;
    int lightmap_s, lightmap_t;  // texel position of its lightmap in the page
    BrushSurface* chain;         // link of the sky, water and mirror chains
    struct BrushPoly* polys;     // the drawing polygons
};

// A drawing polygon of a face: x, y, z, texture s and t, lightmap s and t per vertex.
enum { BRUSH_POLY_VERTEX_FLOATS = 7 };
struct BrushPoly {
    BrushPoly* next;
    int numverts;
    int flags;
    float verts[1][BRUSH_POLY_VERTEX_FLOATS];  // numverts of them
};
// The bytes of a polygon of that many vertices: its head and the vertices.
constexpr int BrushPolySize(int vertices)
{
    return static_cast<int>(offsetof(BrushPoly, verts)) + vertices * BRUSH_POLY_VERTEX_FLOATS * 4;
}

// Contents values of leaves and clip-hull children.
enum {
    LEAF_EMPTY = -1,
    LEAF_SOLID = -2,
    LEAF_WATER = -3,
    LEAF_SLIME = -4,
    LEAF_LAVA = -5,
    LEAF_SKY = -6,
};

struct BrushNode;

// What nodes and leaves begin with: contents (0 for a node, negative for a leaf) tells
// which one a child pointer reaches.
struct BrushTreeItem {
    int contents;
    int visit_mark;     // the renderer's
    float box[6];       // minimum and maximum
    BrushNode* parent;  // null for the root
};

struct BrushNode : BrushTreeItem {
    BrushPlane* plane;
    BrushTreeItem* children[2];  // a BrushNode (contents 0) or a BrushLeaf (contents < 0)
    uint16_t firstsurface;
    uint16_t numsurfaces;
};

struct BrushLeaf : BrushTreeItem {
    uint8_t* visibility;  // into the model's visibility data; null: everything visible
    efrag* efrags;        // the renderer's, null at load
    BrushSurface** first_mark_surface;
    int mark_surface_count;
    int spare_word;  // not set by the loader
    uint8_t ambient_levels[4];
};

struct BrushClipnode {
    int plane_number;
    int16_t children[2];  // zero or positive: a clip node; negative: a contents value
};

struct BrushHull {
    BrushClipnode* clipnodes;
    BrushPlane* planes;
    int first_clipnode;
    int last_clipnode;
    float clip_mins[3];
    float clip_maxs[3];
    float clip_size[3];  // version-30 maps only; 0 otherwise
};

enum { MAP_HULLS = 4 };

struct BrushSubmodel {
    float mins[3], maxs[3];  // the file's box widened by 1 on every side
    float origin[3];
    int head_node[MAP_HULLS];
    int visible_leaves;  // leaves of the visibility rows, leaf 0 not counted
    int first_face, face_count;
};

// Map file layout.
enum {
    MAP_VERSION_29 = 29,
    MAP_VERSION_30 = 30,
    MAP_HEADER_SIZE = 124,  // version and fifteen lumps
    MAP_LUMP_COUNT = 15,
};

enum {
    MAP_LUMP_ENTITIES = 0,
    MAP_LUMP_PLANES = 1,
    MAP_LUMP_TEXTURES = 2,
    MAP_LUMP_VERTICES = 3,
    MAP_LUMP_VISIBILITY = 4,
    MAP_LUMP_NODES = 5,
    MAP_LUMP_TEXINFO = 6,
    MAP_LUMP_FACES = 7,
    MAP_LUMP_LIGHTING = 8,
    MAP_LUMP_CLIPNODES = 9,
    MAP_LUMP_LEAFS = 10,
    MAP_LUMP_MARKSURFACES = 11,
    MAP_LUMP_EDGES = 12,
    MAP_LUMP_SURFEDGES = 13,
    MAP_LUMP_MODELS = 14,
};

// Record sizes in the file.
enum {
    MAP_PLANE_SIZE = 20,
    MAP_VERTEX_SIZE = 12,
    MAP_NODE_SIZE = 24,
    MAP_TEXINFO_SIZE = 40,
    MAP_FACE_SIZE = 20,
    MAP_CLIPNODE_SIZE = 8,
    MAP_LEAF_SIZE = 28,
    MAP_MARKSURFACE_SIZE = 2,
    MAP_EDGE_SIZE = 4,
    MAP_SURFEDGE_SIZE = 4,
    MAP_MODEL_SIZE = 64,
    MAP_MIPTEX_HEADER_SIZE = 40,  // name, width, height, four mip offsets
};

// The most submodels a map may have: the server's and client's model tables hold 256
// entries.
enum { MAP_MAX_SUBMODELS = 255 };

// The deepest a node tree or clip hull may be: the hull walks recurse once per level. Maps
// made by compilers stay far below it.
enum { MAP_MAX_TREE_DEPTH = 1024 };

// The most leaves a visibility row can describe (a row is at most 4096 bytes).
enum { MAP_MAX_VISIBLE_LEAVES = 4096 * 8 };

// Reads a whole map file into loadmodel and its "*n" submodel slots. Called by
// Mod_LoadModel with loadmodel and mod_block_name set.
void Mod_LoadBrushModel(Model* model, uint8_t* data, int length);

// The lump readers, in the order Mod_LoadBrushModel runs them. Each takes the lump's bytes
// (already checked to lie inside the file) and fills loadmodel.
void Mod_ReadEntityLump(const uint8_t* lump, int length);
void Mod_ReadVertexLump(const uint8_t* lump, int length);
void Mod_ReadEdgeLump(const uint8_t* lump, int length);
void Mod_ReadSurfaceEdgeLump(const uint8_t* lump, int length);
void Mod_ReadPlaneLump(const uint8_t* lump, int length);
void Mod_ReadProjectionLump(const uint8_t* lump, int length);
void Mod_ReadFaceLump(const uint8_t* lump, int length);
void Mod_ParseMarksurfaces(const uint8_t* lump, int length);
void Mod_ReadVisibilityLump(const uint8_t* lump, int length);
void Mod_ReadLeafLump(const uint8_t* lump, int length);
void Mod_ReadNodeLump(const uint8_t* lump, int length);
void Mod_ReadClipNodeLump(const uint8_t* lump, int length);
void Mod_ReadSubmodelLump(const uint8_t* lump, int length);
void Mod_BuildHull0();

// Texture extents of a face from its vertices (texture_min, extents).
void Mod_FaceExtents(BrushSurface* surface);
// Length of the vector of each axis' larger absolute bound.
float Mod_BoundsRadius(const float* mins, const float* maxs);

// The texture and light lumps (models/brush_maptex.cpp). The texture readers fill
// numtextures and the texture pointer table (null entries for textures the file left out;
// a null table for an empty lump). The light readers set the light data, three bytes
// (red, green, blue) a sample, and its size; null for none.
void Mod_ReadTextureLump29(uint8_t* lump, int length);
void Mod_ReadTextureLump30(uint8_t* lump, int length);
void Mod_ReadLightLump29(const uint8_t* lump, int length);
void Mod_ReadLightLump30(const uint8_t* lump, int length);
