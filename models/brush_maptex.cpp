// The texture and light lumps of a map.
//
// Textures: one record per texture the lump names, with its OpenGL textures. An image file of
// the texture's name wins over the map's pixels. Version-29 maps carry palette pixels (sky
// textures become the two sky layers, fullbright colours get a mask of their own, some names
// carry effects); version-30 maps carry pixels with their own palette, or none, and then the
// texture comes from the WAD3 files the world entity names. Names beginning "+" are linked
// into animation cycles once every texture is read.
//
// Light: version 29 takes a coloured .lit file beside the map when there is one, else its
// one-byte samples as grey; version 30 is already red, green and blue.
//
// Every offset and size of the lump is checked before it is followed. The map's bytes may
// sit in the hunk's scratch block, which the rest of the map loader reads after this: nothing
// here asks for scratch memory (images and converted pixels come from the general heap, the
// .lit file from the hunk's low end).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "core/wad.h"
#include "models/brush.h"
#include "models/brush_file.h"
#include "models/image.h"
#include "models/model.h"
#include "models/models.h"
#include "models/texture.h"
#include "render/render.h"

namespace {

// An image, mask or converted texture on the general heap, freed when it goes out of scope.
struct HeapFree {
    void operator()(uint8_t* p) const { free(p); }
};
using HeapPixels = std::unique_ptr<uint8_t, HeapFree>;

// One texture of the lump, its header already in host order.
struct LumpTexture {
    uint8_t* at;          // the texture's header in the file buffer
    int64_t available;    // bytes from the header to the end of the lump
    uint32_t width, height;
    uint32_t mip_offset;  // level 0, from the header; 0 when the map holds no pixels
    char file_name[17];   // the name as the file has it
    const char* function; // the lump reader, for its messages
};

// A texture's name as the map file gives it, lowered and cut to 15 characters.
struct MapTextureName {
    char text[16];
};

constexpr int LUMA_DARK = 32;
constexpr uint8_t FULLBRIGHT_FIRST = 224, MASK_TRANSPARENT = 255;

// The identifier buffer GL_LoadTexture may rewrite: the record's name goes in and the
// (possibly renamed) identifier comes back into the record, cut to 15 characters.
int Mod_UploadNamed(BrushTexture* t, int width, int height, const uint8_t* pixels, int alpha,
                    int bytesperpixel)
{
    char identifier[64];
    snprintf(identifier, sizeof identifier, "%s", t->name);
    int texnum = GL_LoadTexture(identifier, width, height, pixels, 1, alpha, bytesperpixel);
    memset(t->name, 0, sizeof t->name);
    memcpy(t->name, identifier, strnlen(identifier, sizeof t->name - 1));
    return texnum;
}

// Uploads under an identifier made from the record's name ("fbrm_%s").
int Mod_UploadAs(const char* fmt, const BrushTexture* t, int width, int height,
                 const uint8_t* pixels, int alpha, int bytesperpixel)
{
    char identifier[64];
    snprintf(identifier, sizeof identifier, fmt, t->name);
    return GL_LoadTexture(identifier, width, height, pixels, 1, alpha, bytesperpixel);
}

int Mod_HasAlpha(const uint8_t* rgba, int64_t count)
{
    for (int64_t i = 0; i < count; i++)
        if (rgba[4 * i + 3] < 255)
            return 1;
    return 0;
}

// The checkerboard, under the identifier "notexture", with the checkerboard's size.
void Mod_UseCheckerboard(BrushTexture* t)
{
    t->width = 16;
    t->height = 16;
    if (!r_checker_texture)  // the renderer has not made it: no texture to upload
        return;
    t->width = r_checker_texture->width;
    t->height = r_checker_texture->height;
    const uint8_t* pixels =
        reinterpret_cast<const uint8_t*>(r_checker_texture) + r_checker_texture->mip_offsets[0];
    char identifier[64] = "notexture";
    t->texture_number = GL_LoadTexture(identifier, t->width, t->height, pixels, 1, 0, 1);
}

// Level 0 of the map's pixels; the texture's pixels must lie inside the lump.
uint8_t* Mod_LevelZero(const LumpTexture& tex)
{
    uint64_t end = static_cast<uint64_t>(tex.mip_offset) +
                   static_cast<uint64_t>(tex.width) * tex.height;
    if (end > static_cast<uint64_t>(tex.available))
        Host_Error("%s: the pixels of texture %s lie outside the lump of %s", tex.function,
                   tex.file_name, loadmodel->name);
    return tex.at + tex.mip_offset;
}

void Mod_SetSkyKind(BrushTexture* t)
{
    if (strncmp(t->name, "skyrain", 7) == 0)
        t->sky_rain = 1;
    else if (strncmp(t->name, "skylight", 8) == 0)
        t->sky_light = 1;
    else if (strncmp(t->name, "skysnow", 7) == 0)
        t->sky_snow = 1;
}

bool Mod_IsDigit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------
// Version 29

void Mod_LoadImageTexture29(BrushTexture* t, const uint8_t* image)
{
    int width = loaded_image_width, height = loaded_image_height;
    if (strncmp(t->name, "sky", 3) == 0 && width == 256 && height == 128) {
        t->width = 256;
        t->height = 128;
        R_BuildSkyLayers(image, 4);
        Mod_SetSkyKind(t);
        return;
    }
    t->alpha = Mod_HasAlpha(image, static_cast<int64_t>(width) * height);
    t->texture_number = Mod_UploadNamed(t, width, height, image, t->alpha, 4);
}

// The "<name>_luma" image as the fullbright texture: its dark pixels become transparent.
void Mod_LoadLumaImage(BrushTexture* t)
{
    char name[64];
    snprintf(name, sizeof name, "%s_luma", t->name);
    HeapPixels luma(loadimage(name, 0));
    if (!luma)
        return;
    int width = loaded_image_width, height = loaded_image_height;
    uint8_t* p = luma.get();
    for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; i++, p += 4)
        if (p[0] + p[1] + p[2] <= LUMA_DARK)
            p[3] = 0;
    t->fullbright_texture = Mod_UploadAs("fbrm_%s", t, width, height, luma.get(), 1, 4);
}

// A shot1sid texture known to have a broken first row gets its last row there instead.
void Mod_FixShot1sid(const LumpTexture& tex, uint8_t* pixels)
{
    if (tex.width != 32 || tex.height != 32 || tex.available < MAP_MIPTEX_HEADER_SIZE + 1024)
        return;
    if (CRC_OfBlock(tex.at + MAP_MIPTEX_HEADER_SIZE, 1024) == 0xFF71)
        memcpy(pixels, pixels + 992, 32);
}

void Mod_LoadMapTexture29(BrushTexture* t, const LumpTexture& tex)
{
    if (strncmp(t->name, "sky", 3) == 0 && tex.width == 256 && tex.height == 128 && tex.mip_offset) {
        R_BuildSkyLayers(Mod_LevelZero(tex), 1);
        Mod_SetSkyKind(t);
        return;
    }
    if (!tex.mip_offset) {
        Mod_UseCheckerboard(t);
        return;
    }

    if (strncmp(t->name, "*lava_fx", 8) == 0)
        t->lava_fx = 1;
    else if (strncmp(t->name, "*tele_fx", 8) == 0)
        t->tele_fx = 1;
    else if (strncmp(t->name, "*waterfx", 8) == 0)
        t->water_fx = 1;
    else if (strncmp(t->name, "*no_draw", 8) == 0)
        t->no_draw = 1;

    uint8_t* pixels = Mod_LevelZero(tex);
    int count = static_cast<int>(tex.width * tex.height);  // inside the lump, so below 2^31
    if (strcmp(t->name, "shot1sid") == 0)
        Mod_FixShot1sid(tex, pixels);

    int fullbrights = strncmp(t->name, "nofbr_", 4) != 0 && Mod_HasFullbrightPixels(pixels, count);
    int width = static_cast<int>(tex.width), height = static_cast<int>(tex.height);
    t->texture_number = Mod_UploadNamed(t, width, height, pixels, 0, 1);
    if (fullbrights) {
        HeapPixels mask(static_cast<uint8_t*>(Mem_AllocOrDie(count)));
        uint8_t* m = mask.get();
        for (int i = 0; i < count; i++)
            m[i] = pixels[i] >= FULLBRIGHT_FIRST ? pixels[i] : MASK_TRANSPARENT;
        t->fullbright_texture = Mod_UploadAs("fbrm_%s", t, width, height, m, 1, 1);
    }
}

void Mod_LoadTexture29(BrushTexture* t, const LumpTexture& tex, HeapPixels image)
{
    if (image) {
        Mod_LoadImageTexture29(t, image.get());
        image.reset();
        Mod_LoadLumaImage(t);
    } else {
        Mod_LoadMapTexture29(t, tex);
    }

    // "*waterfx948": the fluid colour from the three digits behind the effect name.
    if ((t->water_fx || t->lava_fx || t->tele_fx || t->no_draw) && Mod_IsDigit(t->name[8]) &&
        Mod_IsDigit(t->name[9]) && Mod_IsDigit(t->name[10]))
        for (int c = 0; c < 3; c++)
            t->fluid_colour[c] = (t->name[8 + c] - '0') * 25;
    if (strncmp(t->name, "snow", 4) == 0)
        t->fullbright_texture = -1;
}

// ---------------------------------------------------------------------------------------
// Version 30

void Mod_LoadTexture30(BrushTexture* t, const LumpTexture& tex, HeapPixels image)
{
    if (image) {
        int width = loaded_image_width, height = loaded_image_height;
        t->alpha = Mod_HasAlpha(image.get(), static_cast<int64_t>(width) * height);
        t->texture_number = Mod_UploadNamed(t, width, height, image.get(), t->alpha, 4);
        return;
    }

    if (t->name[0] == '{')
        t->alpha = 1;
    HeapPixels pixels;
    if (tex.mip_offset) {
        // Reads level 0 and the palette behind the levels, within the bytes the lump has left.
        pixels.reset(W_MiptexToRGBA(tex.at, static_cast<int>(tex.available)));
        if (pixels)
            t->texture_number = Mod_UploadNamed(t, static_cast<int>(tex.width),
                                                static_cast<int>(tex.height), pixels.get(), t->alpha, 4);
    }
    if (!pixels) {
        pixels.reset(W_GetTexture(tex.file_name));
        if (pixels) {
            t->width = loaded_image_width;
            t->height = loaded_image_height;
            t->texture_number = Mod_UploadNamed(t, t->width, t->height, pixels.get(), t->alpha, 4);
        }
    }
    if (!pixels)
        Mod_UseCheckerboard(t);
}

// ---------------------------------------------------------------------------------------
// Animation cycles

// Puts a frame (its name as the map has it) into the main ("0" to "9") or the alternate
// ("a" to "j") cycle.
void Mod_PlaceFrame(BrushTexture* t, const char* name, const char* first_name, BrushTexture* main[10],
                    int* main_count, BrushTexture* alternate[10], int* alternate_count)
{
    char c = name[1];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') {
        int n = c - '0';
        main[n] = t;
        if (*main_count < n + 1)
            *main_count = n + 1;
    } else if (c >= 'A' && c <= 'J') {
        int n = c - 'A';
        alternate[n] = t;
        if (*alternate_count < n + 1)
            *alternate_count = n + 1;
    } else {
        Sys_FatalError("Bad animating texture %s", first_name);
    }
}

void Mod_LinkCycle(BrushTexture* frames[10], int count, BrushTexture* other)
{
    for (int k = 0; k < count; k++) {
        BrushTexture* t = frames[k];
        if (!t)
            continue;
        t->anim_total = count * 2;
        t->anim_min = k * 2;
        t->anim_max = k * 2 + 2;
        t->anim_next = frames[(k + 1) % count];
        if (other)
            t->anim_alternate = other;
    }
}

// Frames are linked by the names the map gives them (names[i] for table[i]), not by the
// records' names: the texture cache may have renamed a record whose name an earlier map's
// texture of other pixels already had, and a map's cycles must not depend on the maps
// before it.
void Mod_LinkAnimations(BrushTexture** table, const MapTextureName* names, int count)
{
    for (int i = 0; i < count; i++) {
        BrushTexture* first = table[i];
        const char* first_name = names[i].text;
        if (!first || first_name[0] != '+' || first->anim_next)
            continue;

        BrushTexture* main[10] = {};
        BrushTexture* alternate[10] = {};
        int main_count = 0, alternate_count = 0;
        Mod_PlaceFrame(first, first_name, first_name, main, &main_count, alternate, &alternate_count);
        for (int j = i + 1; j < count; j++) {
            BrushTexture* t = table[j];
            const char* name = names[j].text;
            if (!t || name[0] != '+' || strcmp(name + 2, first_name + 2) != 0)
                continue;
            Mod_PlaceFrame(t, name, first_name, main, &main_count, alternate, &alternate_count);
        }

        Mod_LinkCycle(main, main_count, alternate_count ? alternate[0] : nullptr);
        Mod_LinkCycle(alternate, alternate_count, main_count ? main[0] : nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// The texture lump

void Mod_ReadTextures(uint8_t* lump, int length, bool bsp30, const char* function)
{
    loadmodel->textures = nullptr;
    loadmodel->numtextures = 0;
    if (!length)
        return;
    int count = length >= 4 ? ReadI32(lump) : -1;
    if (count < 0 || count > (length - 4) / 4)
        Host_Error("%s: %s has a bad texture count", function, loadmodel->name);

    int64_t table_size = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(BrushTexture*));
    if (table_size > INT32_MAX)
        Host_Error("%s: %s has a bad texture count", function, loadmodel->name);
    BrushTexture** table =
        static_cast<BrushTexture**>(Hunk_AllocName(static_cast<int>(table_size), mod_block_name));
    loadmodel->textures = table;
    loadmodel->numtextures = count;

    // Entries of a name read before (the same header named twice, or two headers of one
    // name) share the first one's record: each name is searched for and uploaded once.
    std::unordered_map<std::string, BrushTexture*> by_name;
    std::vector<MapTextureName> names(static_cast<size_t>(count), MapTextureName{});

    for (int i = 0; i < count; i++) {
        int at = ReadI32(lump + 4 + 4 * i);
        if (at == -1)
            continue;
        if (at < 0 || at > length - MAP_MIPTEX_HEADER_SIZE)
            Host_Error("%s: texture %i of %s lies outside its lump", function, i, loadmodel->name);

        char lowered[16] = {};
        for (int j = 0; j < 15 && lump[at + j]; j++) {
            char c = static_cast<char>(lump[at + j]);
            lowered[j] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (ReadI32(lump + at + 16) % 16 || ReadI32(lump + at + 20) % 16)
            Host_Error("Texture %.16s is not 16 aligned", reinterpret_cast<const char*>(lump + at));
        memcpy(names[static_cast<size_t>(i)].text, lowered, sizeof lowered);
        auto known = by_name.find(lowered);
        if (known != by_name.end()) {
            table[i] = known->second;
            continue;
        }

        // The header to host order, in the file buffer.
        LumpTexture tex{};
        tex.at = lump + at;
        tex.available = length - at;
        tex.function = function;
        for (int f = 16; f < MAP_MIPTEX_HEADER_SIZE; f += 4) {
            int32_t v = ReadI32(tex.at + f);
            memcpy(tex.at + f, &v, 4);
        }
        memcpy(&tex.width, tex.at + 16, 4);
        memcpy(&tex.height, tex.at + 20, 4);
        memcpy(&tex.mip_offset, tex.at + 24, 4);
        memcpy(tex.file_name, tex.at, 16);
        tex.file_name[16] = 0;

        BrushTexture* t = static_cast<BrushTexture*>(Hunk_AllocName(sizeof(BrushTexture), mod_block_name));
        table[i] = t;
        by_name.emplace(lowered, t);
        memcpy(t->name, lowered, sizeof t->name);
        t->width = static_cast<int>(tex.width);
        t->height = static_cast<int>(tex.height);
        t->script_index = R_LookupTextureScript(tex.file_name);
        t->fullbright_texture = -1;

        if (debug_textures_open.value != 0) {
            const char* path = COM_TempFormat("%s/%s", gl_themefolder.string, t->name);
            if (bsp30)
                Con_Message("%s\n", path);
            else
                Con_Message("Loading %s for K1\n", path);
        }

        HeapPixels image(loadimage(t->name, 0));
        if (bsp30)
            Mod_LoadTexture30(t, tex, std::move(image));
        else
            Mod_LoadTexture29(t, tex, std::move(image));
    }

    Mod_LinkAnimations(table, names.data(), count);
}

// ---------------------------------------------------------------------------------------
// The light lump

void Mod_SetLight(uint8_t* data, int size)
{
    loadmodel->lightdata = data;
    loadmodel->lightdata_size = size;
}

// The coloured light of "<map up to its first dot>.lit"; false when there is none to use.
bool Mod_ReadLitFile(int samples, char* path, size_t path_size)
{
    COM_DropExtension(loadmodel->name, path, path_size - 4);
    COM_Strcat(path, ".lit");

    uint8_t* data = COM_LoadFileToHunk(path);
    if (!data)
        return false;
    int size = com_loaded_length;
    if (size < 8 || memcmp(data, "KLIT", 4) != 0) {
        Con_Message("Corrupt .lit file (old version?), ignoring\n");
        return false;
    }
    int version = ReadI32(data + 4);
    if (version != 1) {
        Con_Message("Unknown .lit file version (%d)\n", version);
        return false;
    }
    // Every sample of the map's lump needs its three bytes; a shorter file is not read.
    if ((static_cast<int64_t>(size) - 8) < static_cast<int64_t>(samples) * 3) {
        Con_Message("Mod_ReadLightLump29: %s holds %i samples, the map %i; ignoring\n", path,
                    (size - 8) / 3, samples);
        return false;
    }
    Con_DevMessage("%s loaded", path);
    Mod_SetLight(data + 8, size - 8);
    return true;
}

// Each byte of in three times over into out (3 * count bytes): grey samples to red, green
// and blue.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) void TripleBytesShuffled(uint8_t* out, const uint8_t* in, size_t count)
{
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    size_t i = 0;
    for (; i + 16 <= count; i += 16, out += 48) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(v, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(v, third));
    }
    for (; i < count; i++, out += 3)
        out[0] = out[1] = out[2] = in[i];
}
#endif

void Mod_TripleBytes(uint8_t* out, const uint8_t* in, size_t count)
{
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        TripleBytesShuffled(out, in, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; i++)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}

}  // namespace

void Mod_ReadTextureLump29(uint8_t* lump, int length)
{
    Mod_ReadTextures(lump, length, false, "Mod_ReadTextureLump29");
}

void Mod_ReadTextureLump30(uint8_t* lump, int length)
{
    Mod_ReadTextures(lump, length, true, "Mod_ReadTextureLump30");
}

void Mod_ReadLightLump29(const uint8_t* lump, int length)
{
    Mod_SetLight(nullptr, 0);
    char path[MAX_MODEL_NAME + 8];
    if (Mod_ReadLitFile(length, path, sizeof path))
        return;
    if (!length)
        return;
    if (length > INT32_MAX / 3)
        Host_Error("Mod_ReadLightLump29: %s has too much light data", loadmodel->name);
    uint8_t* out = static_cast<uint8_t*>(Hunk_AllocNameNoZero(length * 3, path));
    Mod_TripleBytes(out, lump, static_cast<size_t>(length));
    Mod_SetLight(out, length * 3);
}

void Mod_ReadLightLump30(const uint8_t* lump, int length)
{
    Mod_SetLight(nullptr, 0);
    if (!length)
        return;
    uint8_t* out =
        static_cast<uint8_t*>(Hunk_AllocNameNoZero(length, COM_TempFormat("%s lightmaps", mod_block_name)));
    memcpy(out, lump, static_cast<size_t>(length));
    Mod_SetLight(out, length);
}
