// The texture cache and upload.
#include "models/texture.h"

#include <GL/gl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"

// Turns images into GL textures and remembers them in a table, so that the same image under the
// same identifier is uploaded once. GL_LoadTexture checks a request, searches the table by name,
// CRC and size, and either returns the number of a known texture or adds a record and uploads.
// Eight-bit pixels are first expanded through the palette; from there both pixel depths share one
// path that fits the size, resamples where needed and builds the mipmaps. The static work areas
// are shared by all uploads, so one has to finish before the next begins. The current filters
// apply at upload, and the console commands put them on textures already in the table.
GLTexture gl_texture_table[MAX_GL_TEXTURES];
int gl_texture_count = 0;
// Texture numbers are counted up here instead of being requested from GL. Counting starts at 1
// because GL_LoadTexture returns 0 for failure.
int gl_next_texture_number = 1;
int gl_unnamed_texture_count = 0;
int gl_texture_rename_count = 0;

int gl_current_min_filter = GL_LINEAR_MIPMAP_LINEAR;
int gl_current_mag_filter = GL_LINEAR;

// Each row is name, minifying filter, magnifying filter. Mipmaps play no part in magnification, so
// the last column is only GL_NEAREST or GL_LINEAR.
const TextureFilterMode texture_filter_modes[6] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

CvarRecord gl_max_size = CVAR("gl_max_size", "0", 0, 0);

enum {
    MAX_UPLOAD_SIZE = 1024,
    EXPANSION_PIXELS = 262144,
    STATIC_ROW_WIDTH = 256,
};

// Work areas: the level being mipmapped (halved in place), resampled single-level images,
// expanded 8-bit images, and the two resampling rows of narrow outputs.
static uint8_t gl_mipmap_area[MAX_UPLOAD_SIZE * MAX_UPLOAD_SIZE * 4];
// Four bytes per pixel at the largest upload size. It cannot overflow because GL_CapUploadSize
// limits both sides to MAX_UPLOAD_SIZE.
static uint8_t gl_single_area[MAX_UPLOAD_SIZE * MAX_UPLOAD_SIZE * 4];
static uint8_t gl_expansion_area[EXPANSION_PIXELS * 4];
static uint8_t gl_resample_rows[2][STATIC_ROW_WIDTH * 4];

void GL_RegisterTextureCvars()
{
    Cvar_RegisterVariable(&gl_max_size);
}

void GL_RegisterTextureCommands()
{
    Cmd_AddCommand("gl_texturemode", GL_TextureFilter_f);
    Cmd_AddCommand("resetTextures", GL_ResetTextures_f);
}

// ---------------------------------------------------------------------------------------
// Sizes, resampling and mipmaps

static int GL_CapUploadSize(int size, int given)
{
    // Smallest power of two at least the given size, never below 2.
    while (size < given && size < (1 << 30))
        size <<= 1;
    // The cvar caps the rounded size, not the given one: a width of 300 doubles from 2 up to 512,
    // and a gl_max_size of 256 then brings it to 256. The cap itself is not rounded, so only a
    // power of two in the cvar keeps the result one.
    if (static_cast<float>(size) > gl_max_size.value) {
        // The cvar is taken as it is; a value below 1 still leaves one pixel to upload.
        size = gl_max_size.value >= 1.0f ? static_cast<int>(gl_max_size.value) : 1;
    }
    // This limit holds whatever the cvar says, since the static work areas are dimensioned by it.
    if (size > MAX_UPLOAD_SIZE)
        size = MAX_UPLOAD_SIZE;
    return size;
}

// Each side is fitted on its own, so proportions may change: with a cap of 1024, 300 x 40 becomes
// 512 x 64.
void GL_UploadSize(int width, int height, int* upload_width, int* upload_height)
{
    *upload_width = GL_CapUploadSize(2, width);
    *upload_height = GL_CapUploadSize(2, height);
}

// One row, horizontally: positions in 16.16 fixed point, step per output column.
// The shifts of negative products are arithmetic (floor), as C++20 defines them.
static void GL_ResampleRow(const uint8_t* in, int in_width, uint8_t* out, int out_width,
                           int64_t step)
{
    // Held in 64 bits because a 16.16 position in 32 signed bits would overflow from source column
    // 32768 on.
    int64_t pos = 0;
    for (int x = 0; x < out_width; x++, pos += step, out += 4) {
        int c = static_cast<int>(pos >> 16);
        int f = static_cast<int>(pos & 0xFFFF);
        const uint8_t* s = in + 4 * c;
        // The last source column has no right neighbour, so it is copied rather than blended with
        // bytes beyond the row. Widening 2 pixels to 4 gives a step of 32768 and positions 0, 0.5,
        // 1 and 1.5: the second output is the mean of both pixels, the last two are the second
        // pixel.
        if (c < in_width - 1) {
            for (int k = 0; k < 4; k++)
                out[k] = static_cast<uint8_t>(s[k] + (((s[k + 4] - s[k]) * f) >> 16));
        } else {
            std::memcpy(out, s, 4);
        }
    }
}

// Bilinear resampling of RGBA pixels: the two source rows around each output row are stretched to
// the output width, then blended by the fraction of the vertical position. The input and output
// must not overlap, since source rows are still read after output rows are written.
void GL_ResampleTexture(const uint8_t* in, int in_width, int in_height, uint8_t* out,
                        int out_width, int out_height)
{
    if (in_width <= 0 || in_height <= 0 || out_width <= 0 || out_height <= 0)
        return;

    // Source pixels per output pixel in 16.16; 64 columns to 256 gives 16384, a quarter pixel.
    // Truncation keeps the last position below the source size, so the row and column indices stay
    // in range.
    int64_t xstep = static_cast<int64_t>(static_cast<double>(in_width) * 65536.0 / out_width);
    int64_t ystep = static_cast<int64_t>(static_cast<double>(in_height) * 65536.0 / out_height);
    size_t in_row = static_cast<size_t>(in_width) * 4;
    size_t out_row = static_cast<size_t>(out_width) * 4;

    uint8_t* upper;
    uint8_t* lower;
    uint8_t* heap_rows = nullptr;
    if (out_width < STATIC_ROW_WIDTH) {
        upper = gl_resample_rows[0];
        lower = gl_resample_rows[1];
    } else {
        heap_rows = static_cast<uint8_t*>(Mem_AllocOrDie(static_cast<int>(out_row * 2)));
        upper = heap_rows;
        lower = heap_rows + out_row;
    }

    int upper_row = -1;  // source row now resampled into upper (lower then holds the next)
    int64_t pos = 0;
    for (int y = 0; y < out_height; y++, pos += ystep) {
        int r = static_cast<int>(pos >> 16);
        int f = static_cast<int>(pos & 0xFFFF);
        int two_rows = r < in_height - 1;

        if (r != upper_row) {
            // Moving down by one source row makes the old lower row the new upper one, so swapping
            // the pointers saves resampling it. It was filled, because the previous row had this
            // one after it.
            if (upper_row >= 0 && r == upper_row + 1) {
                uint8_t* t = upper;
                upper = lower;
                lower = t;
            } else {
                GL_ResampleRow(in + in_row * r, in_width, upper, out_width, xstep);
            }
            // On the last source row lower keeps stale data; two_rows is 0 then, and the output
            // copies upper alone.
            if (two_rows)
                GL_ResampleRow(in + in_row * (r + 1), in_width, lower, out_width, xstep);
            upper_row = r;
        }

        uint8_t* dst = out + out_row * y;
        if (two_rows) {
            for (size_t i = 0; i < out_row; i++)
                dst[i] = static_cast<uint8_t>(upper[i] + (((lower[i] - upper[i]) * f) >> 16));
        } else {
            std::memcpy(dst, upper, out_row);
        }
    }

    // Null when the static rows were used, which free ignores. The pointer is kept apart from
    // upper and lower because those may have been swapped.
    free(heap_rows);
}

// Averages each 2 x 2 block of RGBA pixels into one, in place. The write position never passes the
// pixels still to be read, so no second buffer is needed. An odd last column or row is dropped: a
// width of 5 becomes 2.
void GL_MipHalve(uint8_t* data, int width, int height)
{
    int out_width = width > 1 ? width / 2 : 1;
    int out_height = height > 1 ? height / 2 : 1;
    // A level one pixel wide or high has no second column or row: its own pixel stands in.
    size_t dx = width > 1 ? 4 : 0;
    size_t dy = height > 1 ? static_cast<size_t>(width) * 4 : 0;

    uint8_t* out = data;
    for (int y = 0; y < out_height; y++) {
        const uint8_t* row = data + static_cast<size_t>(2 * y) * width * 4;
        for (int x = 0; x < out_width; x++, out += 4) {
            const uint8_t* p = row + 8 * x;
            // With dx or dy at 0 pixels are counted twice, so dividing by four stays right: a
            // one-pixel-wide level with 10 above 20 gives (10 + 10 + 20 + 20) >> 2 = 15.
            for (int k = 0; k < 4; k++)
                out[k] = static_cast<uint8_t>((p[k] + p[k + dx] + p[k + dy] + p[k + dx + dy]) >> 2);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Upload

static void GL_UploadRGBA(const uint8_t* data, int width, int height, int mipmap, int alpha)
{
    int w, h;
    GL_UploadSize(width, height, &w, &h);
    // The component count GL is asked to store; with 3 the alpha bytes of the source are ignored.
    int format = alpha ? 4 : 3;
    int same = w == width && h == height;

    // The image is brought into the work area even when its size already fits, because halving
    // overwrites it and the caller's pixels are const.
    if (mipmap) {
        if (same)
            std::memcpy(gl_mipmap_area, data, static_cast<size_t>(w) * h * 4);
        else
            GL_ResampleTexture(data, width, height, gl_mipmap_area, w, h);

        int level = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl_mipmap_area);
        // GL needs every level down to 1 x 1 for a mipmap filter to work: 8 x 2 is followed by 4 x
        // 1, 2 x 1 and 1 x 1. Each level must be uploaded before the next halving destroys it.
        while (w > 1 || h > 1) {
            GL_MipHalve(gl_mipmap_area, w, h);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            level++;
            glTexImage2D(GL_TEXTURE_2D, level, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         gl_mipmap_area);
        }
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<float>(gl_current_min_filter));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<float>(gl_current_mag_filter));
        return;
    }

    if (same) {
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    } else {
        GL_ResampleTexture(data, width, height, gl_single_area, w, h);
        glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl_single_area);
    }
    // Without mipmaps a texture never uses a mipmap filter.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<float>(gl_current_mag_filter));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<float>(gl_current_mag_filter));
}

static void GL_Upload8(const uint8_t* data, int width, int height, int mipmap, int alpha)
{
    size_t count = static_cast<size_t>(width) * height;
    uint8_t* area = gl_expansion_area;
    uint8_t* heap_area = nullptr;
    if (count > EXPANSION_PIXELS) {
        // Larger than the static area: expanded on the heap for this upload only.
        heap_area = static_cast<uint8_t*>(Mem_AllocOrDie(static_cast<int>(count * 4)));
        area = heap_area;
    }

    int transparent = 0;
    for (size_t i = 0; i < count; i++) {
        // Index 255 is the transparent colour. An image without it is stored without alpha even
        // when the caller asked for alpha.
        if (data[i] == 255)
            transparent = 1;
        // The table entry is copied as it lies in memory, so its bytes must be in the R, G, B, A
        // order the upload declares.
        std::memcpy(area + 4 * i, &palette_rgba_table[data[i]], 4);
    }
    GL_UploadRGBA(area, width, height, mipmap, alpha && transparent);
    free(heap_area);
}

// ---------------------------------------------------------------------------------------
// The table

// "<base>_<n>", the base cut so that the number still fits the record.
static void GL_RenameIdentifier(char* identifier, int number)
{
    char suffix[16];
    int n = snprintf(suffix, sizeof suffix, "_%i", number);
    int keep = COM_Strlen(identifier);
    // A record holds 63 characters and a terminator. For a 63-character name and number 12 the
    // suffix "_12" takes 3, so 60 characters of the name are kept.
    if (keep > 63 - n)
        keep = 63 - n;
    snprintf(identifier + keep, 64 - keep, "%s", suffix);
}

// Whether a record's identifier is a clash rename of the given one ("<identifier>_<digits>",
// or its cut form when the rename had to shorten it).
static int GL_IsRenameOf(const char* record, const char* identifier)
{
    // The last underscore is the one that counts, since the base name may contain others.
    const char* underscore = COM_Strrchr(record, '_');
    if (!underscore || !underscore[1])
        return 0;
    for (const char* d = underscore + 1; *d; d++)
        if (*d < '0' || *d > '9')
            return 0;
    int base = static_cast<int>(underscore - record);
    if (std::strncmp(record, identifier, base) != 0)
        return 0;
    // "sky_3" belongs to "sky" because the identifier ends where the base does. A longer
    // identifier is accepted only if the record is full at 63 characters, the sign of a cut name;
    // otherwise "sky_3" would also pass for "skyline".
    return identifier[base] == 0 || COM_Strlen(record) == 63;
}

static int GL_SameImage(const GLTexture* t, uint16_t crc, int width, int height)
{
    // Mipmap and alpha flags are not compared, so a later request that differs only in those gets
    // the texture as it was first uploaded.
    return t->crc == crc && t->width == width && t->height == height;
}

// Returns the texture number, or 0 when the request is refused or the table is full. The
// identifier may be rewritten to the name the record really has, so a non-null one must be a
// writable buffer with room for 64 bytes.
int GL_LoadTexture(char* identifier, int width, int height, const uint8_t* pixels, int mipmap,
                   int alpha, int bytesperpixel)
{
    if (width <= 0 || height <= 0 || !pixels)
        return 0;

    // The record holds 63 characters; a longer identifier is known by those.
    char key[64];
    snprintf(key, sizeof key, "%s", identifier ? identifier : "");
    int rewritten = 0;

    // Keeps width * height * 4 within an int, which the CRC length and the heap size in GL_Upload8
    // rely on.
    if (static_cast<int64_t>(width) * height > INT_MAX / 4) {
        Con_Message("GL_LoadTexture: %s is too large\n", key);
        return 0;
    }

    if (!key[0]) {
        Con_Message("GL_LoadTexture: no identifier\n");
        snprintf(key, sizeof key, "%s_%i", "argh", gl_unnamed_texture_count);
        gl_unnamed_texture_count++;
        rewritten = 1;
    }

    int length = 0;
    if (bytesperpixel > 0 && bytesperpixel <= 4)
        length = width * height * bytesperpixel;
    uint16_t crc = CRC_OfBlock(pixels, length);

    const GLTexture* found = nullptr;
    int clash = 0;
    for (int i = 0; i < gl_texture_count; i++) {
        // The first record of that name decides: the same image is a hit, another one a clash.
        if (COM_Strcmp(gl_texture_table[i].identifier, key) == 0) {
            if (GL_SameImage(&gl_texture_table[i], crc, width, height))
                found = &gl_texture_table[i];
            else
                clash = 1;
            break;
        }
    }
    // The same other image loaded under this identifier before took a renamed record:
    // hand that one out again instead of renaming once more.
    if (clash) {
        for (int i = 0; i < gl_texture_count && !found; i++) {
            if (GL_SameImage(&gl_texture_table[i], crc, width, height) &&
                GL_IsRenameOf(gl_texture_table[i].identifier, key)) {
                found = &gl_texture_table[i];
                COM_Strcpy(key, found->identifier);
                rewritten = 1;
            }
        }
    }

    if (!found && gl_texture_count == MAX_GL_TEXTURES)
        Con_Message("GL_LoadTexture: too many textures, %s not loaded\n", key);

    if (!found && gl_texture_count < MAX_GL_TEXTURES && clash) {
        Con_DevMessage("GL_LoadTexture: cache mismatch\n");
        // The counter is shared by all names: if "sky" clashes first and "wall" next, they become
        // "sky_0" and "wall_1".
        GL_RenameIdentifier(key, gl_texture_rename_count);
        gl_texture_rename_count++;
        rewritten = 1;
    }

    // Done ahead of the returns below, so the caller also learns the name when an earlier renamed
    // record is reused.
    if (rewritten && identifier)
        COM_Strcpy(identifier, key);
    if (found)
        return found->texnum;
    if (gl_texture_count == MAX_GL_TEXTURES)
        return 0;

    GLTexture* t = &gl_texture_table[gl_texture_count++];
    COM_Strcpy(t->identifier, key);
    t->texnum = gl_next_texture_number++;
    t->crc = crc;
    t->width = width;
    t->height = height;
    t->mipmap = mipmap;
    t->bytesperpixel = bytesperpixel;

    // A dedicated server still fills the table and hands out numbers, but makes no GL calls.
    if (!sys_dedicated_mode) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->texnum));
        if (bytesperpixel == 1)
            GL_Upload8(pixels, width, height, mipmap, alpha);
        else if (bytesperpixel == 4)
            GL_UploadRGBA(pixels, width, height, mipmap, alpha);
        else
            Sys_FatalError("GL_LoadTexture: unknown bytesperpixel\n");
    }
    return t->texnum;
}

// ---------------------------------------------------------------------------------------
// Commands

static void GL_ApplyFilters(int only_bind_mipmapped)
{
    for (int i = 0; i < gl_texture_count; i++) {
        const GLTexture* t = &gl_texture_table[i];
        // With the flag at 0 textures without mipmaps are bound too, but their filters are left
        // alone. The last texture visited stays bound afterwards.
        if (only_bind_mipmapped && !t->mipmap)
            continue;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->texnum));
        if (t->mipmap) {
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<float>(gl_current_min_filter));
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<float>(gl_current_mag_filter));
        }
    }
}

void GL_TextureFilter_f()
{
    if (Cmd_ArgCount() < 2) {
        for (const TextureFilterMode& mode : texture_filter_modes) {
            // The minifying filter alone identifies the mode, as it differs in all six rows.
            if (mode.minimize == gl_current_min_filter) {
                Con_Message("%s\n", mode.name);
                return;
            }
        }
        Con_Message("current filter is unknown???\n");
        return;
    }

    for (const TextureFilterMode& mode : texture_filter_modes) {
        if (COM_Strcasecmp(mode.name, Cmd_Arg(1)) == 0) {
            gl_current_min_filter = mode.minimize;
            gl_current_mag_filter = mode.maximize;
            // Covers mipmapped textures already loaded; later uploads read the two globals
            // themselves.
            GL_ApplyFilters(1);
            return;
        }
    }
    Con_Message("bad filter name\n");
}

// Sets the current filters again on the mipmapped textures; no image is loaded or uploaded anew.
void GL_ResetTextures_f()
{
    GL_ApplyFilters(0);
}
