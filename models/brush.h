// In-memory records of brush maps, and the map loader's entry points.
//
// Every table hangs from the Model (models/model.h) and lies on the hunk under the model's
// block name; pointers between records point into other tables of the same model.
#pragma once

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
    uint16_t v[2];  // vertex numbers
    uint32_t cached_edge;  // left 0 by the loader
};

// A map texture. Built by the texture lump reader; the renderer keeps working fields of its
// own behind these.
struct BrushTexture {
    char name[16];  // lowered to a-z, at most 15 characters
    int width, height;
    int gl_texturenum;  // 0 when none was made
    int anim_total;     // tenths of a second within the cycle
    int anim_min, anim_max;
    BrushTexture* anim_next;       // next animation frame, null when not animated
    BrushTexture* alternate_anims; // first frame of the other cycle, null when none
    int offsets[4];                // mip offsets; 0 for map textures
    int fullbright_texturenum;     // -1 for none
    int alpha;                     // the texture has transparent pixels
    int rscript;                   // texture-script index, 0 for none
    int water_fx, lava_fx, tele_fx, sky_light, sky_rain, sky_snow, no_draw;
    int fluid_colour[3];
};

// Texture projection flag: the faces are exempt from the surface size limit.
enum { TEX_SPECIAL = 1 };

struct BrushTexinfo {
    float vecs[2][4];  // s and t: x, y, z, offset
    float mipadjust;   // 1, 2, 3 or 4
    BrushTexture* texture;
    int flags;
};

// Surface flags.
enum {
    SURF_PLANEBACK = 0x2,
    SURF_DRAWSKY = 0x4,
    SURF_DRAWTURB = 0x10,
    SURF_DRAWTILED = 0x20,
    SURF_UNDERWATER = 0x80,  // listed by a leaf whose contents are not empty
    SURF_GRASS = 0x100,      // texture name begins "grx_"
    SURF_MIRROR = 0x8000,
};

// One face.
struct BrushSurface {
    BrushPlane* plane;
    int flags;
    int firstedge;  // into the surface-edge table
    int numedges;
    int16_t texturemins[2];
    int16_t extents[2];
    BrushTexinfo* texinfo;
    uint8_t styles[4];  // light styles; 255 ends the list
    uint8_t* samples;   // three bytes a sample into the model's light data; null for none
    // The renderer's working fields follow.
};

// Contents values of leaves and clip-hull children.
enum {
    CONTENTS_EMPTY = -1,
    CONTENTS_SOLID = -2,
    CONTENTS_WATER = -3,
    CONTENTS_SLIME = -4,
    CONTENTS_LAVA = -5,
    CONTENTS_SKY = -6,
};

struct BrushNode;

// What nodes and leaves begin with: contents (0 for a node, negative for a leaf) tells
// which one a child pointer reaches.
struct BrushTreeItem {
    int contents;
    int visframe;       // the renderer's visit mark
    float minmaxs[6];   // box minimum and maximum
    BrushNode* parent;  // null for the root
};

struct BrushNode : BrushTreeItem {
    BrushPlane* plane;
    BrushTreeItem* children[2];  // a BrushNode (contents 0) or a BrushLeaf (contents < 0)
    uint16_t firstsurface;
    uint16_t numsurfaces;
};

struct BrushLeaf : BrushTreeItem {
    uint8_t* compressed_vis;  // into the model's visibility data; null: everything visible
    efrag* efrags;            // the renderer's, null at load
    BrushSurface** firstmarksurface;
    int nummarksurfaces;
    int key;  // not set by the loader
    uint8_t ambient_sound_level[4];
};

struct BrushClipnode {
    int planenum;
    int16_t children[2];  // zero or positive: a clip node; negative: a contents value
};

struct BrushHull {
    BrushClipnode* clipnodes;
    BrushPlane* planes;
    int firstclipnode;
    int lastclipnode;
    float clip_mins[3];
    float clip_maxs[3];
    float clip_size[3];  // version-30 maps only; 0 otherwise
};

enum { MAX_MAP_HULLS = 4 };

struct BrushSubmodel {
    float mins[3], maxs[3];  // the file's box widened by 1 on every side
    float origin[3];
    int headnode[MAX_MAP_HULLS];
    int visleafs;  // leaves of the visibility rows, leaf 0 not counted
    int firstface, numfaces;
};

// Map file layout.
enum {
    BSP_VERSION_29 = 29,
    BSP_VERSION_30 = 30,
    BSP_HEADER_SIZE = 124,  // version and fifteen lumps
    BSP_NUM_LUMPS = 15,
};

enum {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXTURES = 2,
    LUMP_VERTICES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXINFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_CLIPNODES = 9,
    LUMP_LEAFS = 10,
    LUMP_MARKSURFACES = 11,
    LUMP_EDGES = 12,
    LUMP_SURFEDGES = 13,
    LUMP_MODELS = 14,
};

// Record sizes in the file.
enum {
    BSP_PLANE_SIZE = 20,
    BSP_VERTEX_SIZE = 12,
    BSP_NODE_SIZE = 24,
    BSP_TEXINFO_SIZE = 40,
    BSP_FACE_SIZE = 20,
    BSP_CLIPNODE_SIZE = 8,
    BSP_LEAF_SIZE = 28,
    BSP_MARKSURFACE_SIZE = 2,
    BSP_EDGE_SIZE = 4,
    BSP_SURFEDGE_SIZE = 4,
    BSP_MODEL_SIZE = 64,
    BSP_MIPTEX_HEADER_SIZE = 40,  // name, width, height, four mip offsets
};

// The most submodels a map may have: the server's and client's model tables hold 256
// entries.
enum { MAX_MAP_SUBMODELS = 255 };

// The most leaves a visibility row can describe (a row is at most 4096 bytes).
enum { MAX_MAP_VISLEAFS = 4096 * 8 };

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

// Texture extents of a face from its vertices (texturemins, extents).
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
