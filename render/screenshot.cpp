// Screenshots in TGA, JPEG and PNG: the next free "corvalen_NNN" name, the pixels read back
// from the frame buffer, and the three writers. A failure is a console line; nothing here
// ends the program. The libraries report errors through their own callbacks and a longjmp
// back to the writer, so the writers hold no object with a destructor.
#include <GL/gl.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "core/console.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "render/render.h"

// Directory of TGA screenshots: capture_dir under the game directory. The variable may have
// come from a server's stuffed text, so it is a game path: no "..", no way out of the tree.
static int SCR_CaptureDirectory(char* out, size_t size)
{
    const char* dir = capture_dir.string ? capture_dir.string : "";
    while (*dir == '/')
        dir++;
    if (!*dir) {
        snprintf(out, size, "%s", com_game_dir);
        return 1;
    }
    if (!COM_CheckGamePath(dir)) {
        Con_Message("SCR_ScreenShot_f: refused capture_dir %s\n", capture_dir.string);
        return 0;
    }
    int n = snprintf(out, size, "%s/%s", com_game_dir, dir);
    return n > 0 && (size_t)n < size;
}

// The first free "corvalen_NNN.<ext>" in the directory: the path and the file name.
static int SCR_FreeName(const char* dir, const char* ext, char* path, size_t size, char* name)
{
    for (int i = 0; i <= 999; i++) {
        snprintf(name, 32, "corvalen_%03d.%s", i, ext);
        int n = snprintf(path, size, "%s/%s", dir, name);
        if (n < 0 || (size_t)n >= size)
            return 0;
        if (Sys_FileExists(path) != 1)
            return 1;
    }
    return 0;
}

// A new file for a JPEG or PNG screenshot in "<game directory>/shots": the name, the open
// file, null when none (the message given has been printed). The file is tried twice.
static FILE* SCR_OpenShotFile(const char* ext, const char* no_name, const char* no_file, char* path,
                              size_t size, char* name)
{
    char dir[1024];
    snprintf(dir, sizeof dir, "%s/shots", com_game_dir);
    Sys_MakeDir(dir);
    if (!SCR_FreeName(dir, ext, path, size, name)) {
        Con_Message("%s", no_name);
        return nullptr;
    }
    FILE* file = fopen(path, "wb");
    if (!file)
        file = fopen(path, "wb");
    if (!file)
        Con_Message(no_file, path);
    return file;
}

// The window's whole render rectangle now: a shot taken before the first frame has been
// drawn (a +screenshot of the command line) still has the window's size.
static RenderRect SCR_ShotRect()
{
    RenderRect r = {};
    GL_GetRenderRect(&r.x, &r.y, &r.width, &r.height);
    return r;
}

// RGB bytes of a rectangle of the frame buffer, rows from the bottom, on the general heap.
static uint8_t* SCR_ReadPixels(int x, int y, int width, int height, size_t extra)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(malloc(extra + (size_t)width * (size_t)height * 3));
    if (!buffer)
        return nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // rows of width * 3 bytes, however wide
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, buffer + extra);
    return buffer;
}

// ---------------------------------------------------------------------------------------
// TGA

void SCR_ScreenShot_f()
{
    if (!gl_state_ready)
        return;
    char dir[1024];
    if (!SCR_CaptureDirectory(dir, sizeof dir))
        return;
    Sys_MakeDir(dir);
    char path[1100], name[32];
    if (!SCR_FreeName(dir, "tga", path, sizeof path, name)) {
        Con_Message("SCR_ScreenShot_f: Couldn't create a TGA file\n");
        return;
    }
    const RenderRect r = SCR_ShotRect();
    uint8_t* buffer = SCR_ReadPixels(r.x, r.y, r.width, r.height, 18);
    if (!buffer) {
        Con_Message("Not enough ram for screnshot\n");
        return;
    }
    memset(buffer, 0, 18);
    buffer[2] = 2;
    buffer[12] = (uint8_t)(r.width & 255);
    buffer[13] = (uint8_t)(r.width >> 8);
    buffer[14] = (uint8_t)(r.height & 255);
    buffer[15] = (uint8_t)(r.height >> 8);
    buffer[16] = 24;
    // The rows are stored from the top with the top-left origin bit (0x20) set: readers
    // that keep a bottom-left file's rows as they come (ImageMagick among them) would
    // otherwise show the picture upside down.
    buffer[17] = 0x20;
    const size_t stride = (size_t)r.width * 3;
    const size_t size = 18 + stride * (size_t)r.height;
    uint8_t* pixels = buffer + 18;
    for (int top = 0, bottom = r.height - 1; top <= bottom; top++, bottom--) {
        uint8_t* a = pixels + (size_t)top * stride;
        uint8_t* b = pixels + (size_t)bottom * stride;
        for (size_t i = 0; i < stride; i += 3) {
            // BGR order, and the two rows exchanged (the middle row of an odd height with
            // itself).
            uint8_t ar = a[i], ag = a[i + 1], ab = a[i + 2];
            uint8_t br = b[i], bg = b[i + 1], bb = b[i + 2];
            a[i] = bb;
            a[i + 1] = bg;
            a[i + 2] = br;
            b[i] = ab;
            b[i + 1] = ag;
            b[i + 2] = ar;
        }
    }
    FILE* file = fopen(path, "wb");
    int ok = file && fwrite(buffer, 1, size, file) == size;
    if (file && fclose(file) != 0)
        ok = 0;
    free(buffer);
    if (!ok) {
        Con_Message("SCR_ScreenShot_f: Couldn't write %s\n", name);
        return;
    }
    Con_Message("Wrote %s\n", name);
}

// ---------------------------------------------------------------------------------------
// JPEG

struct JpegErrorState {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

static void SCR_JpegError(j_common_ptr cinfo)
{
    JpegErrorState* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, state->message);
    longjmp(state->jump, 1);
}

// Encodes width x height RGB pixels (rows from the bottom) into the file; 0 with the
// library's message on failure.
static int SCR_WriteJpeg(FILE* file, const uint8_t* pixels, int width, int height, char* message)
{
    jpeg_compress_struct cinfo;
    JpegErrorState error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = SCR_JpegError;
    error.message[0] = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = (size_t)width * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + (size_t)(height - 1 - (int)cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 1;
}

void SCR_JPGScreenShot_f()
{
    if (!gl_state_ready)
        return;
    char path[1100], name[32];
    FILE* file = SCR_OpenShotFile("jpg", "SCR_ScreenShot_f: Couldn't create a JPG file\n",
                                  "SCR_JPGScreenShot_f: Couldn't create a file\n", path, sizeof path,
                                  name);
    if (!file)
        return;
    // The 2D screen's size from the window's origin.
    const int width = vid_state.width, height = vid_state.height;
    uint8_t* pixels = SCR_ReadPixels(0, 0, width, height, 0);
    if (!pixels) {
        fclose(file);
        remove(path);
        Con_Message("Not enough ram for screnshot\n");
        return;
    }
    char message[JMSG_LENGTH_MAX];
    int ok = SCR_WriteJpeg(file, pixels, width, height, message);
    free(pixels);
    if (fclose(file) != 0 && ok) {
        ok = 0;
        snprintf(message, sizeof message, "write error");
    }
    if (!ok) {
        remove(path);
        Con_Message("SCR_JPGScreenShot_f: %s: %s\n", name, message);
        return;
    }
    Con_Message("Wrote %s\n", name);
}

// ---------------------------------------------------------------------------------------
// PNG

struct PngWriteState {
    jmp_buf jump;
    char message[256];
};

static void SCR_PngError(png_structp png, png_const_charp text)
{
    PngWriteState* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    snprintf(state->message, sizeof state->message, "%s", text);
    longjmp(state->jump, 1);
}

static void SCR_PngWarning(png_structp, png_const_charp) {}

// 1 written; 0 failed with a message; -1 when the library could not start (nothing said).
static int SCR_WritePng(FILE* file, const uint8_t* pixels, int width, int height, png_bytep* rows,
                        char* message, size_t message_size)
{
    PngWriteState state;
    state.message[0] = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, SCR_PngError,
                                              SCR_PngWarning);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        snprintf(message, message_size, "%s", state.message);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = (size_t)width * 3;
    for (int y = 0; y < height; y++)  // the top image row first: the last row read
        rows[y] = const_cast<png_bytep>(pixels + (size_t)(height - 1 - y) * stride);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

void SCR_ScreenShotPNG_f()
{
    if (!gl_state_ready)
        return;
    char path[1100], name[32];
    FILE* file = SCR_OpenShotFile("png", "SCR_ScreenShotPNG_f: Couldn't create a PNG file\n",
                                  "Error opening %s\n", path, sizeof path, name);
    if (!file)
        return;
    const RenderRect r = SCR_ShotRect();
    uint8_t* pixels = SCR_ReadPixels(r.x, r.y, r.width, r.height, 0);
    png_bytep* rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * (size_t)(r.height > 0 ? r.height : 1)));
    if (!pixels || !rows) {
        free(pixels);
        free(rows);
        fclose(file);
        remove(path);
        Con_Message("Not enough ram for screnshot\n");
        return;
    }
    char message[256];
    int result = SCR_WritePng(file, pixels, r.width, r.height, rows, message, sizeof message);
    free(rows);
    free(pixels);
    if (fclose(file) != 0 && result == 1) {
        result = 0;
        snprintf(message, sizeof message, "write error");
    }
    if (result <= 0)
        remove(path);
    if (result < 0)
        return;
    if (!result) {
        Con_Message("SCR_ScreenShotPNG_f: %s: %s\n", name, message);
        return;
    }
    Con_Message("Wrote %s\n", name);
}
