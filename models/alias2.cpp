// Second-generation alias models: per-frame scaled byte vertices, skins named in the file and
// a ready-made list of strips and fans, copied into a block of the engine's layout.
//
// Every failure is fatal. Besides the header's own limits, each part must lie inside the
// file and before its end offset, the frames must be of the size the vertex count gives, and
// every index of the triangles and commands must name a vertex that exists.
#include "models/alias.h"

#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush_file.h"
#include "models/image.h"
#include "models/model.h"
#include "models/model_load.h"

namespace {

// Where the parts sit in the block: behind the header words and the skin table, so that no
// part copied from a low file offset can overwrite the skin texture numbers.
constexpr int kPartShift = static_cast<int>(sizeof(K2AliasModelData));

[[noreturn]] void NotValid(const Model* model)
{
    Sys_FatalError("%s is not a valid model", model->name);
}

// A part of count records of size bytes at a file offset: inside the file and before the
// end offset, at an offset aligned for its fields.
void CheckPart(const Model* model, const char* what, int offset, int64_t count, int64_t size,
               int align, int end, int length)
{
    int64_t bytes = count * size;
    if (!Mod_InFile(offset, bytes, end) || !Mod_InFile(offset, bytes, length))
        Sys_FatalError("Mod_LoadAliasModelGen2: %s has its %s outside the file", model->name, what);
    if (offset % align)
        Sys_FatalError("Mod_LoadAliasModelGen2: %s has its %s at an unaligned offset", model->name, what);
}

}  // namespace

void Mod_LoadAliasModelGen2(Model* model, uint8_t* data, int length)
{
    Mod_ReleaseModelData(model);
    ModHunkMark mark;

    if (length < K2_HEADER_SIZE)
        NotValid(model);
    int header[17];
    for (int i = 0; i < 17; i++)
        header[i] = ReadI32(data + 4 * i);
    if (header[1] != K2_VERSION)
        Sys_FatalError("%s has wrong version number (%i should be %i)", model->name, header[1], K2_VERSION);

    model->type = MOD_ALIAS;
    model->generation = 2;

    const int end = header[16];
    const int64_t block_size = static_cast<int64_t>(end) + K2_BLOCK_EXTRA;
    if (block_size < 1 || block_size > K2_MAX_BLOCK)
        NotValid(model);

    K2AliasModelData* k2 = static_cast<K2AliasModelData*>(Hunk_AllocName(static_cast<int>(block_size), mod_block_name));
    uint8_t* block = reinterpret_cast<uint8_t*>(k2);
    model->flags = 0;
    memcpy(k2, header, sizeof header);
    model->numframes = k2->numframes;
    model->sync_type = 1;

    for (int offset : {k2->ofs_skins, k2->ofs_st, k2->ofs_tris, k2->ofs_frames, k2->ofs_cmds})
        if (offset <= 0 || offset >= end)
            NotValid(model);

    if (k2->numtris < 1 || k2->numtris > K2_MAX_TRIANGLES)
        Sys_FatalError("%s has invalid number of triangles: %i", model->name, k2->numtris);
    if (k2->numverts < 1 || k2->numverts > K2_MAX_VERTS)
        Sys_FatalError("%s has invalid number of vertices: %i", model->name, k2->numverts);
    if (k2->numframes < 1 || k2->numframes > K2_MAX_FRAMES)
        Sys_FatalError("%s has invalid number of frames: %i", model->name, k2->numframes);
    if (k2->numskins < 0 || k2->numskins > K2_MAX_SKINS)
        Sys_FatalError("%s has invalid number of skins: %i", model->name, k2->numskins);

    const int frame_size = K2_FRAME_HEADER_SIZE + 4 * k2->numverts;
    if (k2->framesize != frame_size)
        Sys_FatalError("Mod_LoadAliasModelGen2: %s has frames of %i bytes (%i for %i vertices)",
                       model->name, k2->framesize, frame_size, k2->numverts);
    CheckPart(model, "skins", k2->ofs_skins, k2->numskins, K2_SKIN_NAME_SIZE, 1, end, length);
    CheckPart(model, "triangles", k2->ofs_tris, k2->numtris, K2_TRIANGLE_SIZE, 2, end, length);
    CheckPart(model, "frames", k2->ofs_frames, k2->numframes, frame_size, 4, end, length);
    CheckPart(model, "commands", k2->ofs_cmds, k2->numcmds, 4, 4, end, length);

    const int skins_at = k2->ofs_skins, tris_at = k2->ofs_tris, frames_at = k2->ofs_frames,
              cmds_at = k2->ofs_cmds;
    for (int* offset : {&k2->ofs_skins, &k2->ofs_st, &k2->ofs_tris, &k2->ofs_frames, &k2->ofs_cmds, &k2->ofs_end})
        *offset += kPartShift;

    // Skins: the file's path, then the model's name with ".pcx", then without its extension.
    char base[MAX_MODEL_NAME];
    COM_DropExtension(model->name, base, sizeof base);
    char pcx[MAX_MODEL_NAME + 8];
    snprintf(pcx, sizeof pcx, "%s.pcx", model->name);
    for (int i = 0; i < k2->numskins; i++) {
        char path[K2_SKIN_NAME_SIZE + 1];
        memcpy(path, data + skins_at + K2_SKIN_NAME_SIZE * i, K2_SKIN_NAME_SIZE);
        path[K2_SKIN_NAME_SIZE] = 0;
        int texnum = GL_LoadTextureFile(path, 1, 1);
        if (!texnum)
            texnum = GL_LoadTextureFile(pcx, 1, 1);
        if (!texnum)
            texnum = GL_LoadTextureFile(base, 1, 1);
        k2->skin_textures[i] = texnum;
    }

    // Triangles.
    K2Triangle* tris = reinterpret_cast<K2Triangle*>(block + k2->ofs_tris);
    for (int i = 0; i < k2->numtris; i++) {
        const uint8_t* in = data + tris_at + K2_TRIANGLE_SIZE * i;
        for (int j = 0; j < 3; j++) {
            int vertex = ReadI16(in + 2 * j);
            int st = ReadI16(in + 6 + 2 * j);
            if (vertex < 0 || vertex >= k2->numverts || st < 0 || st >= k2->numst)
                Sys_FatalError("%s has invalid vertex indices", model->name);
            tris[i].vertex[j] = static_cast<int16_t>(vertex);
            tris[i].st[j] = static_cast<int16_t>(st);
        }
    }

    // Frames, and the bounds of their vertices. The bounds always hold the model's origin.
    int bound_min[3] = {0, 0, 0}, bound_max[3] = {0, 0, 0};
    for (int i = 0; i < k2->numframes; i++) {
        const uint8_t* in = data + frames_at + static_cast<size_t>(frame_size) * i;
        K2Frame* out = reinterpret_cast<K2Frame*>(block + k2->ofs_frames + static_cast<size_t>(frame_size) * i);
        for (int j = 0; j < 3; j++) {
            out->scale[j] = ReadF32(in + 4 * j);
            out->translate[j] = ReadF32(in + 12 + 4 * j);
        }
        memcpy(out->name, in + 24, 16);
        out->name[15] = 0;
        memcpy(out->verts, in + K2_FRAME_HEADER_SIZE, 4 * static_cast<size_t>(k2->numverts));
        for (int v = 0; v < k2->numverts; v++) {
            const AliasPackedVertex& vertex = out->verts[v];
            if (vertex.normal >= ALIAS_VERTEX_NORMALS)
                Sys_FatalError("Mod_LoadAliasModelGen2: %s has a vertex with normal %i of %i",
                               model->name, vertex.normal, static_cast<int>(ALIAS_VERTEX_NORMALS));
            for (int j = 0; j < 3; j++) {
                int world = Mod_ClampToInt(static_cast<float>(vertex.v[j]) * out->scale[j] + out->translate[j]);
                if (world < bound_min[j])
                    bound_min[j] = world;
                if (world > bound_max[j])
                    bound_max[j] = world;
            }
        }
    }
    for (int j = 0; j < 3; j++) {
        model->mins[j] = static_cast<float>(bound_min[j]);
        model->maxs[j] = static_cast<float>(bound_max[j]);
    }

    // Commands: copied, and walked once so that the renderer can trust them.
    int* cmds = reinterpret_cast<int*>(block + k2->ofs_cmds);
    for (int i = 0; i < k2->numcmds; i++)
        cmds[i] = ReadI32(data + cmds_at + 4 * i);
    int at = 0;
    for (;;) {
        if (at >= k2->numcmds)
            Sys_FatalError("Mod_LoadAliasModelGen2: %s has a command list without its end", model->name);
        int64_t count = cmds[at++];
        if (count == 0)
            break;
        if (count < 0)
            count = -count;
        if (count > (k2->numcmds - at) / 3)
            Sys_FatalError("Mod_LoadAliasModelGen2: %s has a command list without its end", model->name);
        for (int64_t v = 0; v < count; v++, at += 3)
            if (cmds[at + 2] < 0 || cmds[at + 2] >= k2->numverts)
                Sys_FatalError("%s has invalid vertex indices", model->name);
    }

    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);

    void* cached = Cache_Alloc(&model->cache, static_cast<int>(block_size), mod_block_name);
    memcpy(cached, k2, static_cast<size_t>(block_size));
    Hunk_FreeToLowMark(mark.mark());
    mark.Keep();
}
