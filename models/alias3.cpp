// Third-generation alias models: surfaces with their own shader names and 16-bit fixed-point
// vertices for every frame, and skin files beside the model that retexture the surfaces by
// name. The cache block holds the file itself, then each surface's texture numbers and its
// vertices as floats.
//
// The file is walked once before anything is allocated: the frames, every surface and every
// part of a surface must lie inside the file at aligned offsets, and the triangles must name
// vertices of their surface. A file that fails is refused with a fatal error, as a surface
// with other than one shader is.
#include "models/alias.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "core/sys.h"
#include "models/brush_file.h"
#include "models/image.h"
#include "models/model.h"
#include "models/model_load.h"
#include "particles/particles.h"

// ---------------------------------------------------------------------------------------
// File listing
// ---------------------------------------------------------------------------------------

// Whether a name matches a pattern in which "*" stands for any run of characters.
static bool Mod_WildcardMatch(const char* pattern, const char* name)
{
    const char* star = nullptr;  // the last "*" met, and where its run ends so far
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == *name) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == 0;
}

int COM_ListMatchingFiles(const char* pattern, char** names, int maximum)
{
    if (maximum <= 0 || !COM_CheckGamePath(pattern))
        return 0;
    const char* tail = strrchr(pattern, '/');
    const std::string directory = tail ? std::string(pattern, static_cast<size_t>(tail + 1 - pattern)) : "";
    const char* file_pattern = tail ? tail + 1 : pattern;

    int count = 0;
    std::vector<std::string> found;
    for (SearchPath* search = com_search_list; search && count < maximum; search = search->next) {
        if (search->pack)
            continue;
        DIR* dir = opendir((std::string(search->filename) + "/" + directory).c_str());
        if (!dir)
            continue;
        found.clear();
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' && Mod_WildcardMatch(file_pattern, entry->d_name))
                found.emplace_back(entry->d_name);
        closedir(dir);
        // The order a directory gives its entries in is the file system's: by name instead.
        std::sort(found.begin(), found.end());
        for (const std::string& name : found) {
            if (count == maximum)
                break;
            std::string path = directory + name;
            if (path.size() > MAX_GAME_PATH)
                continue;
            char* copy = static_cast<char*>(Z_Malloc(static_cast<int>(path.size()) + 1));
            memcpy(copy, path.c_str(), path.size() + 1);
            names[count++] = copy;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------

namespace {

// What the walk over the file found of one surface.
struct K3SurfaceInfo {
    int offset;  // of the surface in the file
    char name[65];
    int numverts;
    int numframes;
    int ofs_shaders;  // from the surface's start; 0: no shader
    int ofs_verts;
    int textures;  // offset in the block of its texture numbers
};

std::vector<K3SurfaceInfo> k3_surfaces;

// The names a skin listing handed out, released with Z_Free however the load ends.
struct K3SkinFiles {
    char* names[K3_MAX_SKIN_FILES];
    int count = 0;
    ~K3SkinFiles()
    {
        for (int i = 0; i < count; i++)
            Z_Free(names[i]);
    }
};

[[noreturn]] void K3Refuse(const Model* model, const char* what)
{
    Sys_FatalError("Mod_LoadAliasModelGen3: %s has %s outside the file", model->name, what);
}

// Count records of size bytes at an offset: inside the file, at an offset aligned to align.
void K3CheckPart(const Model* model, const char* what, int64_t offset, int64_t count, int64_t size,
                 int align, int length)
{
    if (!Mod_InFile(offset, count * size, length))
        K3Refuse(model, what);
    if (offset % align)
        Sys_FatalError("Mod_LoadAliasModelGen3: %s has %s at an unaligned offset", model->name, what);
}

// Walks the header, frames and surfaces; returns the bytes of float vertices they need.
int64_t K3CheckFile(const Model* model, const uint8_t* data, int length)
{
    if (length < K3_HEADER_SIZE)
        K3Refuse(model, "its header");
    const int numframes = ReadI32(data + 76);
    const int numsurfaces = ReadI32(data + 84);
    if (numframes < 1)
        Sys_FatalError("Mod_LoadAliasModelGen3: %s has %i frames", model->name, numframes);
    if (numsurfaces < 0)
        Sys_FatalError("Mod_LoadAliasModelGen3: %s has %i surfaces", model->name, numsurfaces);
    K3CheckPart(model, "its frames", ReadI32(data + 92), numframes, K3_FRAME_SIZE, 4, length);

    k3_surfaces.clear();
    int64_t vertex_area = 0;
    int64_t at = ReadI32(data + 100);
    for (int i = 0; i < numsurfaces; i++) {
        K3CheckPart(model, "a surface", at, 1, K3_SURFACE_HEADER_SIZE, 4, length);
        const uint8_t* s = data + at;
        K3SurfaceInfo info = {};
        info.offset = static_cast<int>(at);
        memcpy(info.name, s + 4, 64);
        info.name[64] = 0;
        int numshaders = ReadI32(s + 76);
        if (numshaders != 1)
            Sys_FatalError("Unexpected number of skins (%i) in %s", numshaders, info.name);
        info.numframes = ReadI32(s + 72);
        info.numverts = ReadI32(s + 80);
        int numtris = ReadI32(s + 84);
        int ofs_tris = ReadI32(s + 88);
        info.ofs_shaders = ReadI32(s + 92);
        int ofs_st = ReadI32(s + 96);
        info.ofs_verts = ReadI32(s + 100);
        int ofs_end = ReadI32(s + 104);
        if (info.numverts < 0 || numtris < 0)
            Sys_FatalError("Mod_LoadAliasModelGen3: surface %s of %s has %i vertices and %i triangles",
                           info.name, model->name, info.numverts, numtris);
        // The renderer draws every frame of the model from every surface.
        if (info.numframes < numframes)
            Sys_FatalError("Mod_LoadAliasModelGen3: surface %s of %s has %i of its %i frames",
                           info.name, model->name, info.numframes, numframes);
        if (ofs_end < K3_SURFACE_HEADER_SIZE)
            K3Refuse(model, "a surface ending");
        K3CheckPart(model, "a surface", at, 1, ofs_end, 4, length);
        K3CheckPart(model, "a surface's triangles", at + ofs_tris, numtris, K3_TRIANGLE_SIZE, 4, length);
        K3CheckPart(model, "a surface's texture coordinates", at + ofs_st, info.numverts, K3_ST_SIZE, 4, length);
        K3CheckPart(model, "a surface's vertices", at + info.ofs_verts,
                    static_cast<int64_t>(info.numverts) * info.numframes, K3_VERTEX_SIZE, 2, length);
        if (info.ofs_shaders)
            K3CheckPart(model, "a surface's shader", at + info.ofs_shaders, 1, K3_SHADER_SIZE, 4, length);
        for (int64_t t = 0; t < 3 * static_cast<int64_t>(numtris); t++) {
            int index = ReadI32(s + ofs_tris + 4 * t);
            if (index < 0 || index >= info.numverts)
                Sys_FatalError("Mod_LoadAliasModelGen3: surface %s of %s has a triangle with vertex %i of %i",
                               info.name, model->name, index, info.numverts);
        }
        vertex_area += static_cast<int64_t>(info.numverts) * info.numframes * 12;
        k3_surfaces.push_back(info);
        at += ofs_end;
    }
    return vertex_area;
}

// The texture of a shader name: its last path component, the whole name, then the last
// component under progs/.
int K3ShaderTexture(const char* name)
{
    int texnum = GL_LoadTextureFile(COM_PathTail(name), 0, 1);
    if (!texnum)
        texnum = GL_LoadTextureFile(name, 0, 1);
    if (!texnum) {
        char path[96];
        snprintf(path, sizeof path, "progs/%s", COM_PathTail(name));
        texnum = GL_LoadTextureFile(path, 0, 1);
    }
    return texnum;
}

// Reads one skin file's "surface,texture path" lines into skin slot `slot`.
void K3ReadSkinFile(const char* text, int length, uint8_t* block, int slot)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
        if (!comma)
            break;
        const char* path = comma + 1;
        const char* newline = static_cast<const char*>(memchr(path, '\n', static_cast<size_t>(end - path)));
        const char* line_end = newline ? newline : end;
        // The byte before the line end is a CR LF's carriage return; an empty path stays empty.
        ptrdiff_t path_length = line_end - path - 1;
        if (path_length < 0)
            path_length = 0;
        const char* surface_name = p;
        size_t surface_length = static_cast<size_t>(comma - p);
        p = newline ? newline + 1 : end;

        if (path_length == 0 || path_length > MAX_GAME_PATH)
            continue;
        for (const K3SurfaceInfo& surface : k3_surfaces) {
            if (strlen(surface.name) != surface_length || memcmp(surface.name, surface_name, surface_length) != 0)
                continue;
            char texture_path[MAX_GAME_PATH + 1];
            memcpy(texture_path, path, static_cast<size_t>(path_length));
            texture_path[path_length] = 0;
            int texnum = GL_LoadTextureFile(texture_path, 0, 1);
            memcpy(block + surface.textures + 4 * slot, &texnum, 4);
            break;
        }
    }
}

}  // namespace

void Mod_LoadAliasModelGen3(Model* model, uint8_t* data, int length)
{
    const int64_t vertex_area = K3CheckFile(model, data, length);

    // The skin files beside the model: <directory><base name>*.skin, of this model only
    // (<base>.skin or <base>_<anything>.skin, not the skins of a longer name).
    char base[MAX_MODEL_NAME + 32];
    char name_part[MAX_MODEL_NAME];
    COM_BaseName(model->name, name_part, sizeof name_part);
    const char* tail = strrchr(model->name, '/');
    int directory_length = tail ? static_cast<int>(tail + 1 - model->name) : 0;
    snprintf(base, sizeof base, "%.*s%s", directory_length, model->name, name_part);
    char pattern[sizeof base + 8];
    snprintf(pattern, sizeof pattern, "%s*.skin", base);

    K3SkinFiles skins;
    char* listed[K3_MAX_SKIN_FILES];
    int listed_count = COM_ListMatchingFiles(pattern, listed, K3_MAX_SKIN_FILES);
    const size_t base_length = strlen(base);
    for (int i = 0; i < listed_count; i++) {
        const char* rest = listed[i] + base_length;
        if (rest[0] == '_' || strcmp(rest, ".skin") == 0)
            skins.names[skins.count++] = listed[i];
        else
            Z_Free(listed[i]);
    }
    Con_DevMessage("Found %d skins files...\n", skins.count);
    const int slots = skins.count ? skins.count : 1;

    if (model->type == MOD_ALIAS3 && Cache_Get(&model->cache))
        return;  // still loaded
    Mod_ReleaseModelData(model);

    const int64_t file_area = (static_cast<int64_t>(length) + 3) & ~static_cast<int64_t>(3);
    const int64_t block_size = file_area + static_cast<int64_t>(slots) * 4 * static_cast<int64_t>(k3_surfaces.size()) + vertex_area;
    if (block_size > INT32_MAX - 64)
        Sys_FatalError("Mod_LoadAliasModelGen3: %s is too large", model->name);
    uint8_t* block = static_cast<uint8_t*>(Cache_Alloc(&model->cache, static_cast<int>(block_size), mod_block_name));
    memcpy(block, data, static_cast<size_t>(length));
    memset(block + length, 0, static_cast<size_t>(file_area - length));

    const K3AliasModelData* header = reinterpret_cast<const K3AliasModelData*>(block);
    model->type = MOD_ALIAS3;
    model->gen3_version = header->version;
    model->numframes = header->numframes;
    const K3Frame* frame0 = reinterpret_cast<const K3Frame*>(block + header->ofs_frames);
    for (int j = 0; j < 3; j++) {
        model->mins[j] = frame0->mins[j];
        model->maxs[j] = frame0->maxs[j];
    }

    Con_DevMessage("Procesing  %d meshes...\n", header->numsurfaces);
    Mod_ApplyEffectPresets(model);
    Mod_ApplyModelScript(model->name, model);

    // Each surface's texture numbers and float vertices, in surface order after the file.
    // A surface without a shader record shows the placeholder skin; one whose shader has no
    // name shows nothing; otherwise the shader's texture.
    int64_t write = file_area;
    for (K3SurfaceInfo& info : k3_surfaces) {
        K3Surface* surface = reinterpret_cast<K3Surface*>(block + info.offset);
        surface->numshaders = slots;

        int texnum = 0;
        if (!info.ofs_shaders) {
            texnum = particle_textures.particle ? particle_textures.particle : particle_textures.detail;
        } else {
            char shader[65];
            memcpy(shader, data + info.offset + info.ofs_shaders, 64);
            shader[64] = 0;
            if (shader[0]) {
                Con_DevMessage("Loading %s skin...\n", shader);
                texnum = K3ShaderTexture(shader);
                Con_DevMessage(texnum ? "Load texture OK!\n" : "Load texture failed!\n");
            }
        }
        info.textures = static_cast<int>(write);
        for (int s = 0; s < slots; s++)
            memcpy(block + write + 4 * s, &texnum, 4);
        surface->ofs_shaders = static_cast<int>(write);
        write += 4 * static_cast<int64_t>(slots);

        surface->ofs_verts = static_cast<int>(write);
        float* out = reinterpret_cast<float*>(block + write);
        const uint8_t* in = data + info.offset + info.ofs_verts;
        const int64_t count = static_cast<int64_t>(info.numverts) * info.numframes;
        for (int64_t v = 0; v < count; v++, in += K3_VERTEX_SIZE)
            for (int j = 0; j < 3; j++)
                *out++ = static_cast<float>(ReadI16(in + 2 * j)) / 64.0f;
        write += count * 12;
    }

    // Skin files: slot 0 from <base>_default.skin (else the first listed), the others in
    // listing order.
    char default_name[sizeof base + 16];
    snprintf(default_name, sizeof default_name, "%s_default.skin", base);
    int first = 0;
    for (int i = 0; i < skins.count; i++)
        if (strcmp(skins.names[i], default_name) == 0) {
            first = i;
            break;
        }
    for (int slot = 0, i = -1; slot < skins.count; slot++) {
        int file;
        if (slot == 0) {
            file = first;
        } else {
            do
                i++;
            while (i == first);
            file = i;
        }
        Con_DevMessage("Loading new skin...\n");
        char* text = reinterpret_cast<char*>(COM_LoadFile(skins.names[file], LOAD_ZONE));
        if (!text)
            continue;
        K3ReadSkinFile(text, com_loaded_length, block, slot);
        Z_Free(text);
    }
}
