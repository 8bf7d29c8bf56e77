// The JPEG (libjpeg, 6b interface) and PNG (libpng) decoders.
//
// Both libraries report errors by jumping out of their own frames: each decoder sets its
// jump point, and an error anywhere in the library ends that decode only, releasing the
// library state, the copy and any partial image. No C++ exception and no object with a
// destructor lives across these frames.
#include "models/image.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "core/console.h"

// ---------------------------------------------------------------------------------------
// JPEG

struct JpegErrorTrap {
    // Must stay the first member: libjpeg hands the callbacks a jpeg_error_mgr pointer, and they
    // cast it back to the whole trap to reach jump and filename.
    jpeg_error_mgr pub;
    jmp_buf jump;
    const char* filename;
};

// The file's bytes from the stream, never past its length: a file in a pack archive ends
// where its entry ends. A file that ends before its image does is refused.
struct JpegSource {
    // First member for the same reason as in JpegErrorTrap: cinfo->src is cast back to JpegSource.
    jpeg_source_mgr pub;
    FILE* stream;
    // Bytes of the file not yet read from the stream. It starts at the file's length and falls by
    // what fread delivers, so bytes waiting in buffer are already taken off.
    long remaining;
    JOCTET buffer[4096];
};

// Formats the library's current message with the file name. It serves as output_message for
// warnings and is also called by JPEG_ErrorExit before the jump.
static void JPEG_ReportMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    Con_DevMessage("LoadJPEGImage: %s: %s\n", reinterpret_cast<JpegErrorTrap*>(cinfo->err)->filename,
                   text);
}

// libjpeg requires that error_exit never return. The jump lands in the setjmp branch of
// LoadJPEGImage, which does the cleanup.
static void JPEG_ErrorExit(j_common_ptr cinfo)
{
    JPEG_ReportMessage(cinfo);
    longjmp(reinterpret_cast<JpegErrorTrap*>(cinfo->err)->jump, 1);
}

// Both hooks are empty because LoadJPEGImage fills in the source fields itself and closes the
// stream itself, but the library calls them and needs valid pointers.
static void JPEG_InitSource(j_decompress_ptr) {}
static void JPEG_TermSource(j_decompress_ptr) {}

// Refills the buffer with at most 4096 bytes, or with what is left of the file. A file of 10000
// bytes arrives as 4096, 4096 and 1808; a fourth call finds nothing and raises an error.
static boolean JPEG_FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t want = sizeof src->buffer;
    if (static_cast<long>(want) > src->remaining)
        want = static_cast<size_t>(src->remaining);
    size_t got = want ? fread(src->buffer, 1, want, src->stream) : 0;
    src->remaining -= static_cast<long>(got);
    // ERREXIT does not return, so the lines below run with at least one byte. Returning FALSE
    // instead would mean "suspended" to libjpeg, not "failed".
    if (got == 0)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

// Drops whole buffers until the rest of the skip lies inside the current one. Skipping 5000 with
// 1000 buffered leaves 4000; the refill brings 4096, the pointer moves on 4000 and 96 remain. A
// skip past the end of the file ends in the refill's error, and a count of zero or less does
// nothing.
static void JPEG_SkipInputData(j_decompress_ptr cinfo, long count)
{
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        JPEG_FillInputBuffer(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

uint8_t* LoadJPEGImage(FILE* stream, int length, const char* filename)
{
    jpeg_decompress_struct cinfo;
    JpegErrorTrap trap;
    JpegSource source;
    // Assigned after setjmp and read again after a longjmp. Without volatile its value there would
    // be indeterminate, and the error branch could free a wrong pointer.
    uint8_t* volatile image = nullptr;

    // Leaves cinfo.mem null, so the destroy call in the error branch has nothing to release if
    // creating the decompressor is what fails.
    std::memset(&cinfo, 0, sizeof cinfo);
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors. jpeg_std_error fills in all the handlers, so the two replacements must follow it.
    cinfo.err = jpeg_std_error(&trap.pub);
    trap.pub.error_exit = JPEG_ErrorExit;
    trap.pub.output_message = JPEG_ReportMessage;
    trap.filename = filename;

    // Reached a second time through JPEG_ErrorExit. image is still null if the error came before
    // the allocation, which free() accepts.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        free(image);
        fclose(stream);
        return nullptr;
    }

    jpeg_create_decompress(&cinfo);
    source.pub.init_source = JPEG_InitSource;
    source.pub.fill_input_buffer = JPEG_FillInputBuffer;
    source.pub.skip_input_data = JPEG_SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = JPEG_TermSource;
    // An empty buffer makes the library's first read call JPEG_FillInputBuffer.
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.stream = stream;
    source.remaining = length;
    cinfo.src = &source.pub;

    jpeg_read_header(&cinfo, TRUE);
    // Tested on the header's size, before jpeg_start_decompress sets up its working memory. A side
    // of exactly 4096 passes.
    if (cinfo.image_width > IMAGE_MAX_SIDE || cinfo.image_height > IMAGE_MAX_SIDE) {
        Con_DevMessage("LoadJPEGImage: %s is %ux%u, larger than %ix%i\n", filename, cinfo.image_width,
                       cinfo.image_height, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
        jpeg_destroy_decompress(&cinfo);
        fclose(stream);
        return nullptr;
    }
    // Must come after jpeg_read_header, which sets a default, and before the start of
    // decompression. Greyscale files are expanded to three components; a colour space the library
    // cannot convert to RGB ends in the error branch.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);

    // The row belongs to the library's image pool and is released with cinfo, so no path frees it
    // by hand.
    JSAMPARRAY row = cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             cinfo.output_width * cinfo.output_components, 1);
    if (cinfo.output_components != 3) {
        Con_DevMessage("Invalid JPEG Format file %s\n", filename);
        jpeg_destroy_decompress(&cinfo);
        fclose(stream);
        return nullptr;
    }

    image = static_cast<uint8_t*>(malloc(static_cast<size_t>(cinfo.output_width) *
                                         cinfo.output_height * 4));
    if (!image) {
        Con_DevMessage("Not enough ram for jpg file\n");
        jpeg_destroy_decompress(&cinfo);
        fclose(stream);
        return nullptr;
    }

    uint8_t* out = image;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The source never suspends, so a call that yields no row is treated as an error.
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            ERREXIT(&cinfo, JERR_INPUT_EMPTY);
        const uint8_t* in = row[0];
        // Widens three bytes to four; JPEG has no alpha, so each pixel is made opaque.
        for (JDIMENSION x = 0; x < cinfo.output_width; x++, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }

    loaded_image_width = static_cast<int>(cinfo.output_width);
    loaded_image_height = static_cast<int>(cinfo.output_height);
    // Reads on to the end marker, so a file cut off after its last row can still fail here; the
    // error branch then frees the finished image.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(stream);
    return image;
}

// ---------------------------------------------------------------------------------------
// PNG

// One PNG decode: the in-memory copy of the file with its read position, the header, the
// row layout after the transformations, and the image with its row table.
struct PngDecodeState {
    // Points into the copy that LoadPNGImage owns and frees; the state does not own it.
    const uint8_t* data;
    size_t length;
    // Never exceeds length: PNG_ReadData checks before it advances. That keeps the subtraction
    // there from wrapping.
    size_t position;
    const char* filename;
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int color_type;
    int interlace_method;
    int compression_method;
    int filter_method;
    size_t rowbytes;
    int channels;
    uint8_t* image;
    png_bytep* rows;
};

static void PNG_ReadData(png_structp png, png_bytep out, png_size_t count)
{
    PngDecodeState* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    if (count > state->length - state->position)
        png_error(png, "read past the end of the file");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

// libpng does not allow an error handler to return. The jump goes to the setjmp in LoadPNGImage.
static void PNG_Error(png_structp png, png_const_charp message)
{
    PngDecodeState* state = static_cast<PngDecodeState*>(png_get_error_ptr(png));
    Con_DevMessage("LoadPNGImage: %s: %s\n", state ? state->filename : "?", message);
    png_longjmp(png, 1);
}

// Unlike PNG_Error this returns, and the decode goes on.
static void PNG_Warning(png_structp png, png_const_charp message)
{
    PngDecodeState* state = static_cast<PngDecodeState*>(png_get_error_ptr(png));
    Con_DevMessage("LoadPNGImage: %s: %s\n", state ? state->filename : "?", message);
}

uint8_t* LoadPNGImage(FILE* stream, int length, const char* filename)
{
    // Asks for at least one byte, since malloc(0) may return null and would then be reported as
    // lack of memory.
    uint8_t* copy = static_cast<uint8_t*>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (!copy) {
        Con_Message("Not enough ram for png textures\n");
        fclose(stream);
        return nullptr;
    }
    // Too short for the signature, or not a PNG: no image, no message.
    if (length < 4 || fread(copy, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length) ||
        png_sig_cmp(copy, 0, 4) != 0) {
        free(copy);
        fclose(stream);
        return nullptr;
    }

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        free(copy);
        fclose(stream);
        return nullptr;
    }
    // The signature was only compared in the copy, not consumed. Reading starts at position 0, so
    // libpng is told that none of its bytes have been taken.
    png_set_sig_bytes(png, 0);

    // Kept on the heap so that fields written after setjmp still hold after a longjmp. calloc
    // makes image and rows null, so the error branch can free them at any stage.
    PngDecodeState* state = static_cast<PngDecodeState*>(calloc(1, sizeof(PngDecodeState)));
    if (!state) {
        Con_Message("Not enough ram for png textures\n");
        png_destroy_read_struct(&png, &info, nullptr);
        free(copy);
        fclose(stream);
        return nullptr;
    }
    state->data = copy;
    state->length = static_cast<size_t>(length);
    state->filename = filename;
    png_set_read_fn(png, state, PNG_ReadData);
    png_set_error_fn(png, state, PNG_Error, PNG_Warning);
    // The header's size is refused by the library itself, before any row is decoded.
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(state->image);
        free(state->rows);
        free(state);
        free(copy);
        fclose(stream);
        return nullptr;
    }

    png_read_info(png, info);
    png_get_IHDR(png, info, &state->width, &state->height, &state->bit_depth, &state->color_type,
                 &state->interlace_method, &state->compression_method, &state->filter_method);

    int grey = state->color_type == PNG_COLOR_TYPE_GRAY || state->color_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    // The calls from here to png_read_update_info only request conversions towards 8-bit R, G, B,
    // A. bit_depth and color_type keep the header's values throughout.
    if (state->color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (grey) {
        png_set_gray_to_rgb(png);
        if (state->bit_depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Adds an opaque alpha byte. Where a tRNS chunk has already produced alpha, libpng skips the
    // filler.
    if (state->bit_depth == 8 && !(state->color_type & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 255, PNG_FILLER_AFTER);
    if (grey)
        png_set_gray_to_rgb(png);
    if (state->bit_depth < 8)
        png_set_expand(png);
    png_set_interlace_handling(png);

    // Applies the requested conversions to info, so the row size and channel count must be read
    // after it. An 8-bit RGB image 100 pixels wide goes from 300 to 400 bytes a row.
    png_read_update_info(png, info);
    state->rowbytes = png_get_rowbytes(png, info);
    state->channels = png_get_channels(png, info);

    state->image = static_cast<uint8_t*>(malloc(state->height * state->rowbytes));
    state->rows = static_cast<png_bytep*>(malloc(state->height * sizeof(png_bytep)));
    if (!state->image || !state->rows) {
        Con_DevMessage("Not enough ram for PNG textures.\n");
        // Shares the setjmp cleanup, which frees whichever of the two blocks was obtained.
        png_longjmp(png, 1);
    }
    // The rows lie back to back in one block, top row first, which is the layout the caller
    // expects.
    for (png_uint_32 y = 0; y < state->height; y++)
        state->rows[y] = state->image + y * state->rowbytes;
    png_read_image(png, state->rows);
    png_read_end(png, nullptr);
    // From here on no libpng call is made, so the jump point is no longer used and the rest is
    // freed directly.
    png_destroy_read_struct(&png, &info, nullptr);

    uint8_t* image = nullptr;
    // This is still the depth from the header, so 16-bit files and those below 8 bits are refused
    // here, after decoding.
    if (state->bit_depth != 8) {
        Con_Message("Bad png color depth: %s\n", filename);
        free(state->image);
    } else if (state->channels != 4 || state->rowbytes != state->width * 4) {
        free(state->image);
    } else {
        // The block passes to the caller; below, only the row table, the state and the file copy
        // are freed.
        image = state->image;
        loaded_image_width = static_cast<int>(state->width);
        loaded_image_height = static_cast<int>(state->height);
    }

    free(state->rows);
    free(state);
    free(copy);
    fclose(stream);
    return image;
}
