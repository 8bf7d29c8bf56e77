// First-generation alias models: the header, skins (uploaded, with 8-bit copies for colour
// translation), texture vertices and triangles, frames and frame groups, and the strips and
// fans the renderer draws, all copied into one cache block.
//
// Every count, offset and index of the file is checked before it is used: a file that ends
// inside its data, or names a vertex, normal or pose that does not exist, ends the load with
// Host_Error.
#include "models/alias.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush_file.h"
#include "models/image.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/texture.h"

namespace {

// Texture position in skin pixels. A nonzero onseam makes a back-facing triangle take s from the
// right half of the skin.
struct AliasTexVertex {
    int onseam;
    int s, t;
};

struct AliasTriangle {
    int faces_front;
    int vertex[3];
};

// Working storage of one load.
AliasModelHeader* pheader;
// The caller's buffer, used only while the load runs. Skins are filled in place there, so its
// pixels change.
const uint8_t* alias_file;
int alias_file_length;
int alias_block_start;  // the hunk's low mark before the header

AliasTexVertex alias_texverts[MAX_ALIAS_VERTS];
AliasTriangle alias_triangles[MAX_ALIAS_TRIANGLES];
// Pointers into the file and not copies, so the file's data must outlive Mod_BuildAliasMesh, which
// reads through them.
const uint8_t* alias_poses[MAX_ALIAS_POSES];  // the vertices of each pose, in the file
int alias_posenum;
// Kept as int because the starting values, 255 and -255, have to hold the full range and a
// negative number.
int alias_bound_min[3], alias_bound_max[3];  // packed units

// Strips and fans. A strip or fan of n triangles has n + 2 vertices, and every triangle is
// emitted once, so the vertex order holds at most three entries per triangle.
uint8_t alias_used[MAX_ALIAS_TRIANGLES];
int alias_strip_verts[MAX_ALIAS_TRIANGLES + 2];
int alias_strip_tris[MAX_ALIAS_TRIANGLES];
int alias_strip_count;
int alias_best_verts[MAX_ALIAS_TRIANGLES + 2];
int alias_best_tris[MAX_ALIAS_TRIANGLES];
int alias_vertex_order[3 * MAX_ALIAS_TRIANGLES];
int alias_num_order;
// A list of n triangles takes 1 + 2 * (n + 2) words: a lone triangle costs seven, a strip of four
// costs thirteen. One closing zero follows the last list.
int alias_commands[MAX_ALIAS_COMMANDS];
int alias_num_commands;

// The flood fill's queue: every pixel enters it at most once.
std::vector<uint32_t> alias_fill_queue;

// The count bytes at p, which must lie inside the file.
const uint8_t* AliasBytes(const uint8_t* p, int64_t count, const char* function)
{
    if (!Mod_InFile(p - alias_file, count, alias_file_length))
        Host_Error("%s: %s is truncated", function, loadmodel->name);
    // Handing p back lets a read wrap its own check, as in ReadI32(AliasBytes(p, 4, ...)).
    return p;
}

// Offsets from the header are stored in place of pointers because the block is later copied to the
// cache, where pointers into the hunk would be stale.
int HeaderOffset(const void* p)
{
    return static_cast<int>(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(pheader));
}

// One of the header's limits: values from low up to (not including) high.
void CheckLimit(int value, int low, int high)
{
    if (value < low || value >= high)
        Host_Error("model %s has an invalid VALUE (%d exceeds %d - %d)\n", loadmodel->name, value,
                   low, high);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Skins
// ---------------------------------------------------------------------------------------

void Mod_FillSkinBackground(uint8_t* skin, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const uint8_t fill_index = 0;
    // The corner pixel stands for the background. A corner that is already the fill index needs no
    // work, and 255 cannot be filled because it serves as the visited mark.
    const uint8_t colour = skin[0];
    if (colour == fill_index || colour == 255)
        return;

    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (alias_fill_queue.size() < pixels)
        alias_fill_queue.resize(pixels);
    uint32_t* queue = alias_fill_queue.data();
    size_t in = 0, out = 0;
    // The corner is queued without the visited mark. It is overwritten with another colour before
    // any neighbour is taken from the queue, so it cannot enter twice.
    queue[in++] = 0;
    while (out != in) {
        uint32_t at = queue[out++];
        int x = static_cast<int>(at % static_cast<uint32_t>(width));
        int y = static_cast<int>(at / static_cast<uint32_t>(width));
        // Used when no neighbour offers a colour. Otherwise the last one looked at wins, in the
        // order left, right, up, down.
        uint8_t candidate = fill_index;
        auto step = [&](int dx, int dy) {
            uint32_t n = static_cast<uint32_t>((y + dy) * width + (x + dx));
            if (skin[n] == colour) {
                skin[n] = 255;  // visited
                queue[in++] = n;
            } else if (skin[n] != 255) {
                candidate = skin[n];
            }
        };
        if (x > 0)
            step(-1, 0);
        if (x < width - 1)
            step(1, 0);
        if (y > 0)
            step(0, -1);
        if (y < height - 1)
            step(0, 1);
        // Finished pixels offer their new colour to later ones, so the skin's edge colours spread
        // into the background. A 3 by 1 skin of 5, 5, 9 becomes 0, 9, 9: the corner finds only a
        // visited neighbour, and the middle pixel sees 0 on its left and then 9 on its right.
        skin[at] = candidate;
    }
}

// The pixels of a skin image kept on the hunk for skin slot i.
static void Mod_KeepSkinPixels(int i, const uint8_t* pixels, int size)
{
    uint8_t* copy = static_cast<uint8_t*>(Hunk_AllocName(size, mod_block_name));
    memcpy(copy, pixels, static_cast<size_t>(size));
    pheader->skin_pixels[i] = HeaderOffset(copy);
}

// Reads the skins in file order, fills four texture slots for each and returns the position after
// the last one. The lengths vary, so the texture vertices can be found only through this result.
static const uint8_t* Mod_ReadAliasSkins(int numskins, uint8_t* p)
{
    if (numskins < 1 || numskins > MAX_ALIAS_SKINS)
        Sys_FatalError("Mod_LoadAliasModel: Invalid # of skins: %d\n", numskins);

    const int width = pheader->skinwidth, height = pheader->skinheight;
    // The product is taken in 64 bits because the width has no upper limit before this point; in
    // an int it could wrap and pass the file check.
    const int64_t size64 = static_cast<int64_t>(width) * height;
    // One skin must fit in the file.
    AliasBytes(p, 4 + size64, "Mod_ReadAliasSkins");
    // The file's length is an int, so a size that passed the check fits in one.
    const int size = static_cast<int>(size64);

    char base[MAX_MODEL_NAME];
    COM_DropExtension(loadmodel->name, base, sizeof base);
    char identifier[MAX_MODEL_NAME + 32];

    // A first skin of type exactly 1 (a group) means no 8-bit copies are kept.
    const int keep_copies = ReadI32(p) != 1;

    for (int i = 0; i < numskins; i++) {
        int type = ReadI32(AliasBytes(p, 4, "Mod_ReadAliasSkins"));
        p += 4;
        int* slots = pheader->skin_textures[i];
        if (type == 0) {
            AliasBytes(p, size, "Mod_ReadAliasSkins");
            Mod_FillSkinBackground(p, width, height);
            if (keep_copies)
                Mod_KeepSkinPixels(i, p, size);
            snprintf(identifier, sizeof identifier, "%s_%i", base, i);
            // Each single skin sets the flag again, so with several of them the last decides: 1 if
            // its texture came from an external file, 0 if from the model's own pixels.
            pheader->external_skin = 1;
            int texnum = GL_LoadTextureFile(identifier, 0, 1);
            if (!texnum) {
                pheader->external_skin = 0;
                texnum = GL_LoadTexture(identifier, width, height, p, 1, 0, 1);
            }
            // A single skin takes all four slots, which gives it the same shape as a group.
            for (int j = 0; j < 4; j++)
                slots[j] = texnum;
            p += size;
            continue;
        }

        int count = ReadI32(AliasBytes(p, 4, "Mod_ReadAliasSkins"));
        if (count < 1)
            Host_Error("Mod_ReadAliasSkins: %s has a skin group of %d images", loadmodel->name, count);
        p += 4;
        AliasBytes(p, 4 * static_cast<int64_t>(count), "Mod_ReadAliasSkins");
        p += 4 * static_cast<size_t>(count);  // the intervals are not used
        // The interval check has already bounded count by the file's length, so this 64-bit
        // product cannot overflow.
        AliasBytes(p, size64 * count, "Mod_ReadAliasSkins");
        for (int j = 0; j < count; j++) {
            Mod_FillSkinBackground(p, width, height);
            if (j == 0 && keep_copies)
                Mod_KeepSkinPixels(i, p, size);
            snprintf(identifier, sizeof identifier, "%s_%i_%i", loadmodel->name, i, j);
            // A group of more than four images wraps round and the later ones replace the earlier:
            // with six, the slots end up holding images 4, 5, 2 and 3.
            slots[j & 3] = GL_LoadTexture(identifier, width, height, p, 1, 0, 1);
            p += size;
        }
        // A short group repeats until the slots are full: two images give 0, 1, 0, 1 and three
        // give 0, 1, 2, 0.
        for (int k = count; k < 4; k++)
            slots[k] = slots[k - count];
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------

static void Mod_CopyCorner(const uint8_t* in, AliasPackedVertex* out)
{
    out->v[0] = in[0];
    out->v[1] = in[1];
    out->v[2] = in[2];
    out->normal = 0;
}

// Takes the corners that the file states for a frame or a group; the vertices themselves are not
// measured.
static void Mod_WidenBounds(const AliasPackedVertex& min, const AliasPackedVertex& max)
{
    for (int j = 0; j < 3; j++) {
        if (min.v[j] < alias_bound_min[j])
            alias_bound_min[j] = min.v[j];
        if (max.v[j] > alias_bound_max[j])
            alias_bound_max[j] = max.v[j];
    }
}

// One pose of numverts packed vertices at p: recorded as the next pose.
static void Mod_AddAliasPose(const uint8_t* p, const char* function)
{
    if (alias_posenum >= MAX_ALIAS_POSES)
        Host_Error("model %s has an invalid VALUE (%d exceeds %d - %d)\n", loadmodel->name,
                   alias_posenum + 1, 1, MAX_ALIAS_POSES);
    const int numverts = pheader->numverts;
    AliasBytes(p, 4 * static_cast<int64_t>(numverts), function);
    // A packed vertex is three position bytes and a normal index. The index is checked here, once
    // for each pose, because the mesh builder copies all four bytes unchanged.
    for (int i = 0; i < numverts; i++)
        if (p[4 * i + 3] >= ALIAS_VERTEX_NORMALS)
            Host_Error("%s: %s has a vertex with normal %d of %d", function, loadmodel->name,
                       p[4 * i + 3], static_cast<int>(ALIAS_VERTEX_NORMALS));
    alias_poses[alias_posenum++] = p;
}

// A frame is 24 bytes, two 4-byte corners and a 16-byte name, followed by its packed vertices. The
// type word in front has been consumed by the caller.
static const uint8_t* Mod_ReadAliasFrame(const uint8_t* p, AliasFrameDesc* frame)
{
    AliasBytes(p, 24, "Mod_ReadAliasFrame");
    frame->first_pose = alias_posenum;
    frame->pose_count = 1;
    Mod_CopyCorner(p, &frame->bboxmin);
    Mod_CopyCorner(p + 4, &frame->bboxmax);
    memcpy(frame->name, p + 8, 16);
    // The file's name may fill all 16 bytes, so the last one is given up for the terminator.
    frame->name[15] = 0;
    Mod_WidenBounds(frame->bboxmin, frame->bboxmax);
    Mod_AddAliasPose(p + 24, "Mod_ReadAliasFrame");
    return p + 24 + 4 * static_cast<size_t>(pheader->numverts);
}

// A group is a count, two corners, one interval for each pose and then the poses, each with a
// 24-byte frame header of its own. Its poses get consecutive numbers, so first_pose and pose_count
// are enough to find them.
static const uint8_t* Mod_ReadAliasFrameGroup(const uint8_t* p, AliasFrameDesc* frame)
{
    int count = ReadI32(AliasBytes(p, 4, "Mod_ReadAliasFrameGroup"));
    if (count < 1)
        Host_Error("Mod_ReadAliasFrameGroup: %s has a frame group of %d frames", loadmodel->name, count);
    AliasBytes(p, 12 + 4 * static_cast<int64_t>(count), "Mod_ReadAliasFrameGroup");
    frame->first_pose = alias_posenum;
    frame->pose_count = count;
    Mod_CopyCorner(p + 4, &frame->bboxmin);
    Mod_CopyCorner(p + 8, &frame->bboxmax);
    Mod_WidenBounds(frame->bboxmin, frame->bboxmax);
    // Only the first interval is kept, and it serves the whole group.
    frame->interval = ReadF32(p + 12);
    // Three poses, for example, put the first frame header 24 bytes after the count.
    p += 12 + 4 * static_cast<size_t>(count);

    const size_t frame_size = 24 + 4 * static_cast<size_t>(pheader->numverts);
    for (int i = 0; i < count; i++) {
        AliasBytes(p, 24, "Mod_ReadAliasFrameGroup");
        // The header of a pose inside a group is stepped over: its corners and name are not used.
        Mod_AddAliasPose(p + 24, "Mod_ReadAliasFrameGroup");
        p += frame_size;
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Strips and fans
// ---------------------------------------------------------------------------------------

// Grows a strip (fan == 0) or a fan from triangle start, beginning at its vertex start_vertex.
// Returns the number of triangles; the vertices and triangles are in the strip buffers.
static int Mod_GrowAliasList(int start, int start_vertex, int fan)
{
    const int numtris = pheader->numtris;
    const AliasTriangle& first = alias_triangles[start];
    // 2 marks a triangle taken by this attempt only; 1, set by Mod_BuildAliasMesh, marks one that
    // has been emitted.
    alias_used[start] = 2;

    alias_strip_verts[0] = first.vertex[start_vertex % 3];
    alias_strip_verts[1] = first.vertex[(start_vertex + 1) % 3];
    alias_strip_verts[2] = first.vertex[(start_vertex + 2) % 3];
    alias_strip_tris[0] = start;
    alias_strip_count = 1;

    // The next triangle must contain m1 followed by m2, the shared edge in reverse direction.
    // After triangle 0, 1, 2 a fan looks for 0 then 2 and a strip for 2 then 1.
    int m1, m2;
    if (fan) {
        m1 = alias_strip_verts[0];
        m2 = alias_strip_verts[2];
    } else {
        m1 = alias_strip_verts[2];
        m2 = alias_strip_verts[1];
    }

    for (;;) {
        int found = -1, corner = 0;
        // Starting after start is enough, because the caller goes through the triangles in order
        // and has emitted all the earlier ones.
        for (int j = start + 1; j < numtris && found < 0; j++) {
            const AliasTriangle& check = alias_triangles[j];
            // A list must not mix facings: the seam shift is chosen once for the whole list from
            // its first triangle.
            if (check.faces_front != first.faces_front)
                continue;
            for (int k = 0; k < 3; k++) {
                if (check.vertex[k] == m1 && check.vertex[(k + 1) % 3] == m2) {
                    found = j;
                    corner = k;
                    break;
                }
            }
        }
        // The first triangle on the edge settles the matter. If it is already used the list ends,
        // even if a later triangle shares the same edge.
        if (found < 0 || alias_used[found])
            break;

        int next = alias_triangles[found].vertex[(corner + 2) % 3];
        // A fan keeps its hub in m1. A strip replaces the two ends in turn because its winding
        // alternates: from 0, 1, 2 the edge 2, 1 finds vertex 3, the next edge is 2, 3, and after
        // vertex 4 it is 4, 3.
        if (fan)
            m2 = next;
        else if (alias_strip_count & 1)
            m2 = next;
        else
            m1 = next;
        alias_strip_verts[alias_strip_count + 2] = next;
        alias_strip_tris[alias_strip_count] = found;
        alias_strip_count++;
        alias_used[found] = 2;
    }

    // Releases the attempt's triangles for the next one. The start keeps its 2, which does no harm
    // since searches begin after it and the caller then sets it to 1.
    for (int j = start + 1; j < numtris; j++)
        if (alias_used[j] == 2)
            alias_used[j] = 0;
    return alias_strip_count;
}

static int Mod_GrowStrip(int start, int start_vertex) { return Mod_GrowAliasList(start, start_vertex, 0); }
static int Mod_GrowFan(int start, int start_vertex) { return Mod_GrowAliasList(start, start_vertex, 1); }

static void Mod_EmitCommand(int word) { alias_commands[alias_num_commands++] = word; }
static void Mod_EmitCommandFloat(float value)
{
    // The command list is an int array, so the float's bits are copied and not converted.
    int word;
    memcpy(&word, &value, 4);
    Mod_EmitCommand(word);
}

// Covers the triangles greedily with strips and fans, writes the draw commands, then stores each
// pose's vertices in the order of those commands. It needs the skin size, texture vertices,
// triangles and numposes already in place.
static void Mod_BuildAliasMesh()
{
    const int numtris = pheader->numtris;
    const float width = static_cast<float>(pheader->skinwidth);
    const float height = static_cast<float>(pheader->skinheight);
    alias_num_order = 0;
    alias_num_commands = 0;
    memset(alias_used, 0, sizeof alias_used);

    for (int t = 0; t < numtris; t++) {
        if (alias_used[t])
            continue;
        int best_length = 0, best_fan = 0;
        // Six attempts, fans before strips. Only a longer list replaces the best, so a tie stays
        // with the earlier one, and a lone triangle comes out as a fan.
        for (int fan = 1; fan >= 0; fan--) {
            for (int start_vertex = 0; start_vertex < 3; start_vertex++) {
                int length = fan ? Mod_GrowFan(t, start_vertex) : Mod_GrowStrip(t, start_vertex);
                if (length > best_length) {
                    best_fan = fan;
                    best_length = length;
                    memcpy(alias_best_verts, alias_strip_verts, sizeof(int) * static_cast<size_t>(length + 2));
                    memcpy(alias_best_tris, alias_strip_tris, sizeof(int) * static_cast<size_t>(length));
                }
            }
        }

        for (int j = 0; j < best_length; j++)
            alias_used[alias_best_tris[j]] = 1;
        // The sign tells the kinds apart and the size is the vertex count: three triangles give -5
        // as a fan and 5 as a strip.
        Mod_EmitCommand(best_fan ? -(best_length + 2) : best_length + 2);

        const int back = !alias_triangles[alias_best_tris[0]].faces_front;
        for (int j = 0; j < best_length + 2; j++) {
            int k = alias_best_verts[j];
            alias_vertex_order[alias_num_order++] = k;
            float s = static_cast<float>(alias_texverts[k].s);
            float tc = static_cast<float>(alias_texverts[k].t);
            // On a skin 200 wide, a seam vertex at s = 10 moves to 110 for a back-facing list,
            // giving (110 + 0.5) / 200 = 0.5525 below.
            if (back && alias_texverts[k].onseam)
                s += width * 0.5f;
            // The added half addresses the middle of the pixel and not its edge.
            Mod_EmitCommandFloat((s + 0.5f) / width);
            Mod_EmitCommandFloat((tc + 0.5f) / height);
        }
    }
    // No list has a count of zero, so a zero word marks the end.
    Mod_EmitCommand(0);
    Con_DevMessage("%3i tri %3i vert %3i cmd\n", numtris, alias_num_order, alias_num_commands);

    // The mesh goes on the hunk, and then the whole block into the cache between the hunk's
    // ends: both must fit.
    int64_t pose_bytes = static_cast<int64_t>(pheader->numposes) * alias_num_order * 4;
    int64_t command_bytes = static_cast<int64_t>(alias_num_commands) * 4;
    // Room for both blocks, a hunk header for each and 32 bytes to spare. The sums are 64-bit
    // because the casts to int below come after the check.
    int64_t need = pose_bytes + command_bytes + 2 * static_cast<int64_t>(sizeof(HunkHeader)) + 32;
    if (Hunk_LowMark() - alias_block_start + 2 * need + 64 > Mod_HunkFree())
        Host_Error("Mod_BuildAliasMesh: %s is too large (%lld bytes of poses)", loadmodel->name,
                   static_cast<long long>(pose_bytes));

    int* commands = static_cast<int*>(Hunk_AllocUnnamed(static_cast<int>(command_bytes)));
    memcpy(commands, alias_commands, static_cast<size_t>(command_bytes));
    pheader->commands = HeaderOffset(commands);

    // Counts the emitted vertices, which repeat wherever lists share one, so it usually differs
    // from numverts.
    pheader->poseverts = alias_num_order;
    AliasPackedVertex* poses = static_cast<AliasPackedVertex*>(Hunk_AllocUnnamed(static_cast<int>(pose_bytes)));
    pheader->posedata = HeaderOffset(poses);
    // Poses lie one after another, poseverts entries of 4 bytes each: with 10 entries, pose 2
    // starts 80 bytes after posedata. The positions match the vertices in the command list one for
    // one.
    for (int p = 0; p < pheader->numposes; p++)
        for (int i = 0; i < alias_num_order; i++)
            memcpy(poses++, alias_poses[p] + 4 * alias_vertex_order[i], 4);
}

// ---------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------

void Mod_LoadAliasModel(Model* model, uint8_t* data, int length)
{
    Mod_ReleaseModelData(model);
    ModHunkMark mark;
    alias_file = data;
    alias_file_length = length;
    alias_block_start = mark.mark();

    // The fixed header must be complete before any field is read from it.
    if (length < ALIAS_HEADER_SIZE)
        Host_Error("Mod_LoadAliasModel: %s is truncated", model->name);
    int version = ReadI32(data + 4);
    if (version != ALIAS_VERSION)
        Host_Error("%s has wrong version number (%i should be %i)", model->name, version, ALIAS_VERSION);

    const int numskins = ReadI32(data + 48);
    const int skinwidth = ReadI32(data + 52);
    const int skinheight = ReadI32(data + 56);
    const int numverts = ReadI32(data + 60);
    const int numtris = ReadI32(data + 64);
    const int numframes = ReadI32(data + 68);

    // The limits come before anything is sized from them.
    CheckLimit(skinheight, 0, MAX_ALIAS_SKIN_HEIGHT);
    CheckLimit(numverts, 0, MAX_ALIAS_VERTS);
    // The upper limit is excluded, so the counts stay below the size of the static arrays filled
    // later.
    CheckLimit(numtris, 0, MAX_ALIAS_TRIANGLES);
    CheckLimit(numframes, 1, MAX_ALIAS_FRAMES);
    if (skinwidth < 1)
        Host_Error("Mod_LoadAliasModel: %s has a skin width of %d", model->name, skinwidth);

    // The header ends in an array of frame descriptions, so its size runs up to frames plus one
    // entry for each frame in this file.
    size_t header_size = offsetof(AliasModelHeader, frames) + sizeof(AliasFrameDesc) * static_cast<size_t>(numframes);
    pheader = static_cast<AliasModelHeader*>(Hunk_AllocName(static_cast<int>(header_size), mod_block_name));
    for (int i = 0; i < 3; i++) {
        pheader->scale[i] = ReadF32(data + 8 + 4 * i);
        pheader->scale_origin[i] = ReadF32(data + 20 + 4 * i);
        pheader->eye_position[i] = ReadF32(data + 36 + 4 * i);
    }
    pheader->bounding_radius = ReadF32(data + 32);
    pheader->numskins = numskins;
    pheader->skinwidth = skinwidth;
    pheader->skinheight = skinheight;
    pheader->numverts = numverts;
    pheader->numtris = numtris;
    pheader->numframes = numframes;
    pheader->size = ReadF32(data + 80) * 0.0909090909f;
    model->flags = ReadI32(data + 76);
    model->sync_type = ReadI32(data + 72);
    model->numframes = numframes;

    // Skins, texture vertices, triangles and frames follow one another without an index, so they
    // have to be read in this order, each from where the last ended.
    const uint8_t* p = Mod_ReadAliasSkins(numskins, data + ALIAS_HEADER_SIZE);

    AliasBytes(p, 12 * static_cast<int64_t>(numverts), "Mod_LoadAliasModel");
    for (int i = 0; i < numverts; i++, p += 12) {
        alias_texverts[i].onseam = ReadI32(p);
        alias_texverts[i].s = ReadI32(p + 4);
        alias_texverts[i].t = ReadI32(p + 8);
    }

    AliasBytes(p, 16 * static_cast<int64_t>(numtris), "Mod_LoadAliasModel");
    for (int i = 0; i < numtris; i++, p += 16) {
        alias_triangles[i].faces_front = ReadI32(p);
        for (int j = 0; j < 3; j++) {
            int v = ReadI32(p + 4 + 4 * j);
            if (v < 0 || v >= numverts)
                Host_Error("Mod_LoadAliasModel: %s has a triangle with vertex %d of %d", model->name, v, numverts);
            alias_triangles[i].vertex[j] = v;
        }
    }

    alias_posenum = 0;
    for (int j = 0; j < 3; j++) {
        // The bounds start inside out so that the first frame's corners replace them. At least one
        // frame exists, as numframes was checked from 1.
        alias_bound_min[j] = 255;
        alias_bound_max[j] = -255;
    }
    for (int i = 0; i < numframes; i++) {
        // Any type other than 0 is read as a group.
        int type = ReadI32(AliasBytes(p, 4, "Mod_LoadAliasModel"));
        p += 4;
        if (type == 0)
            p = Mod_ReadAliasFrame(p, &pheader->frames[i]);
        else
            p = Mod_ReadAliasFrameGroup(p, &pheader->frames[i]);
    }
    // Set only after the last frame, since a group adds several poses: one single frame and a
    // group of three make 4.
    pheader->numposes = alias_posenum;

    model->type = MOD_ALIAS;
    model->generation = 1;
    for (int j = 0; j < 3; j++) {
        // Turns packed units into model units: with scale 0.5 and origin -16, a packed 64 becomes
        // 16.
        model->mins[j] = static_cast<float>(alias_bound_min[j]) * pheader->scale[j] + pheader->scale_origin[j];
        model->maxs[j] = static_cast<float>(alias_bound_max[j]) * pheader->scale[j] + pheader->scale_origin[j];
    }

    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);

    Mod_BuildAliasMesh();

    // Everything from the header on moves into the cache block.
    int total = Hunk_LowMark() - mark.mark() - static_cast<int>(sizeof(HunkHeader));
    // The total leaves out the hunk header that stands in front of pheader, because the copy
    // starts at pheader itself.
    void* block = Cache_Alloc(&model->cache, total, mod_block_name);
    memcpy(block, pheader, static_cast<size_t>(total));
    // The hunk copy is given up only after the memcpy; from here on pheader no longer points at
    // live data.
    Hunk_FreeToLowMark(mark.mark());
    mark.Keep();
}
