// Alias models of three generations as they sit in their cache blocks (Mod_Extradata), for
// the renderer and the host commands. Every offset is in bytes from the start of the block.
//
// First generation ("VYPO"): an AliasModelHeader followed by the skin pixel copies, the
// command list and the pose data. Second generation ("VYP2"): a K2AliasModelData followed by
// the triangles, frames and commands. Third generation ("VYP3"): the file itself with the
// texture numbers and float vertices of its surfaces after it.
#pragma once

#include <cstdint>

// The loaders themselves are declared with the registry (models/model.h).

// ---------------------------------------------------------------------------------------
// First generation
// ---------------------------------------------------------------------------------------

enum {
    ALIAS_VERSION = 6,
    ALIAS_HEADER_SIZE = 84,
    MAX_ALIAS_SKINS = 1024,
    MAX_ALIAS_SKIN_HEIGHT = 1024,  // heights below it
    MAX_ALIAS_VERTS = 4096,        // vertex counts below it
    MAX_ALIAS_TRIANGLES = 8192,    // triangle counts below it
    MAX_ALIAS_FRAMES = 2048,       // frame counts below it
    MAX_ALIAS_POSES = 2048,        // poses of all frames together, at most
    ALIAS_VERTEX_NORMALS = 162,    // entries of the renderer's table of vertex normals
    MAX_ALIAS_COMMANDS = 65536,
};

// x, y, z in the model's packed units (times the scale, plus the scale origin), and an
// index into the table of vertex normals.
struct AliasPackedVertex {
    uint8_t v[3];
    uint8_t normal;
};

struct AliasFrameDesc {
    int first_pose;
    int pose_count;
    float interval;  // a group's first interval; 0 for a single frame
    AliasPackedVertex bboxmin, bboxmax;  // coordinate bytes only
    char name[16];
};

struct AliasModelHeader {
    int external_skin;  // 1: the last single skin came from an image file
    float scale[3];
    float scale_origin[3];
    float bounding_radius;
    float eye_position[3];
    int numskins;
    int skinwidth;
    int skinheight;
    int numverts;
    int numtris;
    int numframes;
    float size;  // the file's value times 0.0909090909
    int numposes;
    int poseverts;  // vertices per pose: the length of the command list's vertex order
    int posedata;   // offset of numposes x poseverts AliasPackedVertex, in vertex order
    int commands;   // offset of the command list
    int skin_textures[MAX_ALIAS_SKINS][4];        // four animation frames per skin
    int fullbright_textures[MAX_ALIAS_SKINS][4];  // 0: no fullbright pass
    int skin_pixels[MAX_ALIAS_SKINS];  // offsets of the 8-bit skin copies; 0 where none was kept
    AliasFrameDesc frames[];           // numframes of them
};

// The command list: words, either a vertex count c or 0 at the end. c > 0 is a triangle
// strip of c vertices, c < 0 a fan of -c; each vertex is then two floats s and t (skin
// coordinates over the skin size). The n-th vertex of the list is the n-th vertex of every
// pose.

// ---------------------------------------------------------------------------------------
// Second generation
// ---------------------------------------------------------------------------------------

enum {
    K2_VERSION = 8,
    K2_HEADER_SIZE = 68,
    K2_MAX_SKINS = 32,
    K2_MAX_VERTS = 2048,
    K2_MAX_TRIANGLES = 4096,
    K2_MAX_FRAMES = 1024,
    K2_SKIN_NAME_SIZE = 64,
    K2_TRIANGLE_SIZE = 12,
    K2_FRAME_HEADER_SIZE = 40,
    K2_BLOCK_EXTRA = 4164,       // the block holds the end offset plus this
    K2_MAX_BLOCK = 4300799,
};

struct K2Triangle {
    int16_t vertex[3];
    int16_t st[3];
};

struct K2Frame {
    float scale[3];
    float translate[3];
    char name[16];
    AliasPackedVertex verts[];  // numverts
};

// The 17 header words of the file, then the skin texture numbers. The six offsets are the
// file's offsets plus sizeof(K2AliasModelData): the triangles, frames and commands sit behind
// the skin table at those offsets. Skin names and texture coordinates are not kept.
struct K2AliasModelData {
    int ident;
    int version;
    int skinwidth;
    int skinheight;
    int framesize;  // 40 + 4 x numverts
    int numskins;
    int numverts;
    int numst;
    int numtris;
    int numcmds;
    int numframes;
    int ofs_skins;
    int ofs_st;
    int ofs_tris;
    int ofs_frames;
    int ofs_cmds;
    int ofs_end;
    int skin_textures[K2_MAX_SKINS];  // 0 for a slot without a skin
};

// The commands: words as a list of strips and fans. A word c: 0 ends the list; c > 0 a strip
// of c vertices, c < 0 a fan of -c; each vertex then has s (float), t (float) and a vertex
// index (below numverts).

// ---------------------------------------------------------------------------------------
// Third generation
// ---------------------------------------------------------------------------------------

enum {
    K3_HEADER_SIZE = 108,
    K3_FRAME_SIZE = 56,
    K3_SURFACE_HEADER_SIZE = 108,
    K3_SHADER_SIZE = 68,
    K3_TRIANGLE_SIZE = 12,
    K3_ST_SIZE = 8,
    K3_VERTEX_SIZE = 8,
    K3_MAX_SKIN_FILES = 16,
};

struct K3Frame {
    float mins[3];
    float maxs[3];
    float origin[3];
    float radius;
    char name[16];
};

// A surface as the block holds it: numshaders is the skin slot count, ofs_shaders the offset
// from the block start of its skin texture numbers, ofs_verts the offset from the block
// start of its numverts x numframes float vertices (x, y, z), frame after frame. The other
// offsets are from the surface's start, as in the file.
struct K3Surface {
    int ident;
    char name[64];
    int flags;
    int numframes;
    int numshaders;
    int numverts;
    int numtris;
    int ofs_tris;     // numtris x 3 vertex indices (below numverts)
    int ofs_shaders;
    int ofs_st;       // numverts x (s, t) floats
    int ofs_verts;
    int ofs_end;      // the next surface
};

// The file's header at the start of the block.
struct K3AliasModelData {
    int ident;
    int version;
    char name[64];
    int flags;
    int numframes;
    int numtags;
    int numsurfaces;
    int numskins;
    int ofs_frames;
    int ofs_tags;
    int ofs_surfaces;
    int ofs_end;
};

static_assert(sizeof(AliasPackedVertex) == 4);
static_assert(sizeof(K2Triangle) == K2_TRIANGLE_SIZE);
static_assert(sizeof(K2Frame) == K2_FRAME_HEADER_SIZE);
static_assert(sizeof(K3Frame) == K3_FRAME_SIZE);
static_assert(sizeof(K3Surface) == K3_SURFACE_HEADER_SIZE);
static_assert(sizeof(K3AliasModelData) == K3_HEADER_SIZE);

// Lists the game files of the directories on the search path (pack archives contribute
// nothing) whose entries match "<directory>/<pattern>", where "*" stands for any run of
// characters: in search-path order and by name within a directory, at most maximum of them,
// names beginning with "." left out. Fills the table with the names as
// "<pattern's directory><file name>", each allocated in the zone (the caller frees each with
// Z_Free), and returns the count.
int COM_ListMatchingFiles(const char* pattern, char** names, int maximum);

// The first generation's skin background fill: the 4-connected region of the top-left
// pixel's colour becomes the colour bordering it (index 0 when none does), so that texture
// filtering does not bleed the background into the skin.
void Mod_FillSkinBackground(uint8_t* skin, int width, int height);
