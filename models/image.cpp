// The image search and the TGA and PCX decoders. JPEG and PNG are in image_codecs.cpp.
#include "models/image.h"

#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/texture.h"
#include "server/server.h"

CvarRecord gl_themefolder = CVAR("gl_themefolder", "textures", 0, 0);
CvarRecord r_texfix = CVAR("r_texfix", "0", 0, 0);

// Name limits: a cleaned search name, a joined one (folder, "/progs/" and name), and a
// name with its extension, each without its terminator.
enum { MAX_SEARCH_NAME = 127, MAX_JOINED_NAME = 263, MAX_FILE_NAME = 1023 };

void Image_RegisterRendererCvars()
{
    Cvar_RegisterVariable(&gl_themefolder);
}

void Image_RegisterServerCvars()
{
    Cvar_RegisterVariable(&r_texfix);
}

// ---------------------------------------------------------------------------------------
// The search

using ImageDecoder = uint8_t* (*)(FILE* stream, int length, const char* filename);

struct ImageFormat {
    const char* extension;
    ImageDecoder decode;
};

static const ImageFormat image_formats[4] = {
    {"tga", LoadTGA},
    {"jpg", LoadJPEGImage},
    {"pcx", LoadPCXImage},
    {"png", LoadPNGImage},
};

uint8_t* LoadIMAGE(const char* base)
{
    if (debug_textures_open.value == 3)
        Con_Message("LoadIMAGE?: '%s'\n", base);

    // "<base>.tga", "<base>.jpg", "<base>.pcx", "<base>.png": the first file found is decoded
    // and its result stands, even when the decoder refuses it.
    char path[MAX_FILE_NAME + 1];
    for (const ImageFormat& format : image_formats) {
        int n = snprintf(path, sizeof path, "%s.%s", base, format.extension);
        if (n < 0 || n > MAX_FILE_NAME)
            continue;
        FILE* stream = nullptr;
        int length = COM_FindFileStream(path, &stream);
        if (stream)
            return format.decode(stream, length, path);
    }

    if (debug_textures_fail.value == 3)
        Con_Message("LoadIMAGE: '%s' failed open\n", base);
    return nullptr;
}

// Joins the parts into the buffer; false when the result would be longer than the limit.
static bool Image_Join(char* out, const char* fmt, const char* folder, const char* name)
{
    int n = snprintf(out, MAX_JOINED_NAME + 1, fmt, folder, name);
    return n >= 0 && n <= MAX_JOINED_NAME;
}

uint8_t* SearchIMAGE(const char* folder, const char* name)
{
    if (debug_textures_open.value == 2)
        Con_Message("SearchIMAGE: '%s/%s'\n", folder, name);

    // "<folder>/progs/<name>", "<folder>/<name>", "<name>"; a try too long to name is skipped.
    char path[MAX_JOINED_NAME + 1];
    uint8_t* image = nullptr;
    if (Image_Join(path, "%s/progs/%s", folder, name))
        image = LoadIMAGE(path);
    if (!image && Image_Join(path, "%s/%s", folder, name))
        image = LoadIMAGE(path);
    if (!image && COM_Strlen(name) <= MAX_JOINED_NAME)
        image = LoadIMAGE(name);
    if (image)
        return image;

    if (debug_textures_fail.value == 2)
        Con_Message("SearchIMAGE: '%s/%s' not found has corvalen_ , classic_ , etc..\n", folder, name);
    return nullptr;
}

uint8_t* loadimage(const char* name, int report)
{
    if (sys_dedicated_mode) {
        Con_DevMessage("Dedicated mode avoid to load %s image\n", name);
        return nullptr;
    }
    if (debug_textures_open.value == 1)
        Con_Message("loadimage: '%s'\n", name);

    // Cleaned: up to the first dot ("progs/player.mdl" is sought as "progs/player", which
    // also keeps ".." out of every path), "*" read as "#".
    char cleaned[MAX_SEARCH_NAME + 1] = "";
    int fits = std::strcspn(name, ".") <= MAX_SEARCH_NAME;
    uint8_t* image = nullptr;

    if (fits) {
        COM_DropExtension(name, cleaned, sizeof cleaned);
        for (char* c = cleaned; *c; c++)
            if (*c == '*')
                *c = '#';

        const char* theme = gl_themefolder.string;
        const char* tail = COM_PathTail(cleaned);
        if (COM_Strcmp(tail, cleaned) != 0)
            image = SearchIMAGE(theme, tail);

        // "<gl_themefolder>/<local server map name>", just "<gl_themefolder>/" with no map.
        char folder[MAX_JOINED_NAME + 1];
        if (!image && Image_Join(folder, "%s/%s", theme, SV_LocalMapName()))
            image = SearchIMAGE(folder, cleaned);
        if (!image)
            image = SearchIMAGE(theme, cleaned);
        // "<gl_themefolder>/models/": the joined names hold "//", which finds loose files
        // but no pack entry.
        if (!image && Image_Join(folder, "%s/%s", theme, "models/"))
            image = SearchIMAGE(folder, cleaned);
    }
    if (image)
        return image;

    if (report || debug_textures_fail.value == 1)
        Con_Message("'%s' external texture not found\n", cleaned);
    return nullptr;
}

int GL_LoadTextureFile(const char* path, int report, int mipmap)
{
    if (sys_dedicated_mode)
        return 0;

    uint8_t* pixels = loadimage(path, report);
    if (!pixels)
        return 0;

    int count = loaded_image_width * loaded_image_height;
    int alpha = 0;
    for (int i = 0; i < count && !alpha; i++)
        if (pixels[4 * i + 3] != 255)
            alpha = 1;

    // The path is the identifier; a clash rename lands in this copy, not in the caller's text.
    char identifier[64];
    snprintf(identifier, sizeof identifier, "%s", path);
    int texnum = GL_LoadTexture(identifier, loaded_image_width, loaded_image_height, pixels,
                                mipmap, alpha, 4);
    free(pixels);
    return texnum;
}

// ---------------------------------------------------------------------------------------
// Reading a file's bytes: never past its length, which ends inside a pack archive.

struct ImageReader {
    FILE* stream;
    long remaining;
};

static int Image_ReadByte(ImageReader* r)
{
    if (r->remaining <= 0)
        return -1;
    int c = getc(r->stream);
    if (c == EOF) {
        r->remaining = 0;
        return -1;
    }
    r->remaining--;
    return c;
}

static bool Image_Read(ImageReader* r, uint8_t* out, long count)
{
    if (count > r->remaining)
        return false;
    size_t got = fread(out, 1, static_cast<size_t>(count), r->stream);
    r->remaining -= static_cast<long>(got);
    return got == static_cast<size_t>(count);
}

static bool Image_Skip(ImageReader* r, long count)
{
    if (count > r->remaining || fseek(r->stream, count, SEEK_CUR) != 0)
        return false;
    r->remaining -= count;
    return true;
}

// ---------------------------------------------------------------------------------------
// TGA: true colour, uncompressed (type 2) or run-length (type 10), 24 or 32 bits

uint8_t* LoadTGA(FILE* stream, int length, const char* filename)
{
    ImageReader r = {stream, length};
    uint8_t header[18];
    if (!Image_Read(&r, header, sizeof header)) {
        Con_DevMessage("LoadTGA: %s is truncated\n", filename);
        fclose(stream);
        return nullptr;
    }

    int id_length = header[0];
    int colormap_type = header[1];
    int image_type = header[2];
    int width = header[12] | header[13] << 8;
    int height = header[14] | header[15] << 8;
    int pixel_size = header[16];
    int descriptor = header[17];

    if (image_type != 2 && image_type != 10) {
        Con_DevMessage("LoadTGA: %s Only type 2 and 10 targa RGB images supported\n", filename);
        fclose(stream);
        return nullptr;
    }
    if (colormap_type != 0 || (pixel_size != 24 && pixel_size != 32)) {
        Con_DevMessage("LoadTGA: %s Only 32 or 24 bit images supported (no colormaps)\n", filename);
        fclose(stream);
        return nullptr;
    }

    if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) {
        Con_DevMessage("LoadTGA: %s is %ix%i, larger than %ix%i\n", filename, width, height, IMAGE_MAX_SIDE,
                       IMAGE_MAX_SIDE);
        fclose(stream);
        return nullptr;
    }

    int bytes = pixel_size / 8;
    size_t count = static_cast<size_t>(width) * height;
    // The fewest bytes the pixels can take: all of them raw, or one full run per 128.
    size_t least = image_type == 2 ? count * bytes : (count + 127) / 128 * (1 + bytes);
    if (count == 0 || static_cast<size_t>(r.remaining) < id_length + least) {
        Con_DevMessage("LoadTGA: %s is truncated\n", filename);
        fclose(stream);
        return nullptr;
    }

    uint8_t* image = static_cast<uint8_t*>(malloc(count * 4));
    if (!image) {
        Con_DevMessage("Not enough ram for textures warning\n");
        fclose(stream);
        return nullptr;
    }
    Image_Skip(&r, id_length);

    // File rows run bottom first: the first one fills the last output row.
    size_t row_bytes = static_cast<size_t>(width) * 4;
    int row = height - 1;
    int column = 0;
    size_t done = 0;
    uint8_t px[4];
    bool complete = true;

    auto put = [&]() {
        uint8_t* out = image + row_bytes * row + 4 * column;
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
        out[3] = bytes == 4 ? px[3] : 255;
        done++;
        if (++column == width) {
            column = 0;
            row--;
        }
    };

    while (done < count && complete) {
        if (image_type == 2) {
            complete = Image_Read(&r, px, bytes);
            if (complete)
                put();
            continue;
        }
        int packet = Image_ReadByte(&r);
        if (packet < 0) {
            complete = false;
            break;
        }
        int run = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            complete = Image_Read(&r, px, bytes);
            for (; complete && run > 0 && done < count; run--)
                put();
        } else {
            // Pixels of a packet that runs past the top row are dropped.
            for (; run > 0 && done < count; run--) {
                complete = Image_Read(&r, px, bytes);
                if (!complete)
                    break;
                put();
            }
        }
    }

    if (!complete) {
        Con_DevMessage("LoadTGA: %s is truncated\n", filename);
        free(image);
        fclose(stream);
        return nullptr;
    }

    if (r_texfix.value != 0 && descriptor == 32) {
        Con_Message("%s is inverted!\n", filename);
        for (int i = 0; i < height / 2; i++) {
            uint8_t* a = image + row_bytes * i;
            uint8_t* b = image + row_bytes * (height - 1 - i);
            for (size_t k = 0; k < row_bytes; k++) {
                uint8_t t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
    }

    loaded_image_width = width;
    loaded_image_height = height;
    fclose(stream);
    return image;
}

// ---------------------------------------------------------------------------------------
// PCX: 8-bit run-length, palette in the file's last 768 bytes

uint8_t* LoadPCXImage(FILE* stream, int length, const char* filename)
{
    long start = ftell(stream);
    uint8_t header[128];
    uint8_t palette[768];

    // A file too short for its header and palette is refused like a bad header; the palette
    // is never looked for before the file's start.
    bool good = length >= static_cast<int>(sizeof header + sizeof palette) && start >= 0 &&
                fread(header, 1, sizeof header, stream) == sizeof header;
    int xmax = good ? header[8] | header[9] << 8 : 0;
    int ymax = good ? header[10] | header[11] << 8 : 0;
    // One plane of palette indices only: true-colour files (3 or 4 planes) are refused.
    if (!good || header[0] != 10 || header[1] != 5 || header[2] != 1 || header[3] != 8 ||
        header[65] != 1 || xmax > 1024 || ymax > 1024 ||
        fseek(stream, start + length - static_cast<long>(sizeof palette), SEEK_SET) != 0 ||
        fread(palette, 1, sizeof palette, stream) != sizeof palette ||
        fseek(stream, start + static_cast<long>(sizeof header), SEEK_SET) != 0) {
        Con_Message("%s Bad pcx file\n", filename);
        fclose(stream);
        return nullptr;
    }

    int width = xmax + 1;
    int height = ymax + 1;
    // Each encoded row holds bytes-per-line bytes (even, so odd widths carry a pad byte);
    // the bytes past the width are read and dropped.
    int bytes_per_line = header[66] | header[67] << 8;
    int line = bytes_per_line > width ? bytes_per_line : width;

    uint8_t* image = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * 4));
    if (!image) {
        Con_Message("Not ram for pcx file\n");
        fclose(stream);
        return nullptr;
    }

    ImageReader r = {stream, length - static_cast<long>(sizeof header + sizeof palette)};
    bool complete = true;
    for (int y = 0; y < height && complete; y++) {
        uint8_t* out = image + static_cast<size_t>(y) * width * 4;
        int x = 0;
        while (x < line) {
            int b = Image_ReadByte(&r);
            int run = 1;
            if (b >= 0 && (b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                b = Image_ReadByte(&r);
            }
            if (b < 0) {
                complete = false;
                break;
            }
            // A run is cut at the end of its row.
            for (; run > 0 && x < line; run--, x++) {
                if (x < width) {
                    std::memcpy(out, palette + 3 * b, 3);
                    out[3] = 255;
                    out += 4;
                }
            }
        }
    }

    if (!complete) {
        Con_Message("%s Bad pcx file\n", filename);
        free(image);
        fclose(stream);
        return nullptr;
    }

    loaded_image_width = width;
    loaded_image_height = height;
    fclose(stream);
    return image;
}
