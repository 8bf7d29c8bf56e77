/*
 * Builds pictures in memory as complete file bytes. TGA and PCX are laid out by hand: a header
 * function first, then pixels, with both PCX builders sharing one line encoder. PNG and JPEG rows
 * go to libpng and libjpeg, whose output is gathered in memory instead of a file.
 */
#include "kit/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace kit {

Bytes TgaHeader(int width, int height, const TgaOptions& options)
{
    Bytes out;
    // The length takes one byte, so an id may have at most 255 characters.
    PutU8(out, static_cast<uint8_t>(options.id.size()));
    PutU8(out, static_cast<uint8_t>(options.colormap_type));
    PutU8(out, static_cast<uint8_t>(options.type));
    PutI16(out, 0);  // colour-map first index
    PutI16(out, 0);  // colour-map length
    PutU8(out, 0);   // colour-map entry size
    PutI16(out, 0);  // x origin
    PutI16(out, 0);  // y origin
    PutI16(out, static_cast<int16_t>(width));
    PutI16(out, static_cast<int16_t>(height));
    PutU8(out, static_cast<uint8_t>(options.bits));
    // The descriptor does not follow top_first, which only changes the order of the stored rows. A
    // caller who wants the header to announce top-first rows passes a descriptor with bit 0x20
    // set.
    int descriptor = options.descriptor >= 0 ? options.descriptor : (options.bits == 32 ? 8 : 0);
    PutU8(out, static_cast<uint8_t>(descriptor));
    PutBytes(out, options.id.data(), options.id.size());
    return out;
}

Bytes MakeTga(int width, int height, const Bytes& rgba, const TgaOptions& options)
{
    Bytes out = TgaHeader(width, height, options);
    int bytes = options.bits / 8;

    // Pixels in file order, B G R (A).
    std::vector<Bytes> pixels;
    // With height 4 and bottom-first storage, i = 0 takes source row 3 and i = 3 takes row 0.
    for (int i = 0; i < height; i++) {
        int y = options.top_first ? i : height - 1 - i;
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &rgba.at((static_cast<size_t>(y) * width + x) * 4);
            Bytes px = {p[2], p[1], p[0]};
            if (bytes == 4)
                px.push_back(p[3]);
            pixels.push_back(px);
        }
    }

    // Types other than 10 get plain pixels too, so a file with an odd type still has a full body.
    if (options.type != 10) {
        for (const Bytes& px : pixels)
            PutBytes(out, px.data(), px.size());
        return out;
    }

    size_t n = pixels.size();
    // Each turn writes one packet. The low 7 bits of its first byte hold the pixel count minus
    // one, hence the limit of 128. Five equal pixels become 0x84 and one pixel. The pixel list is
    // flat, so a packet may run on from one row into the next.
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 128 && pixels[i + run] == pixels[i])
            run++;
        if (run >= 2) {
            PutU8(out, static_cast<uint8_t>(0x80 | (run - 1)));
            PutBytes(out, pixels[i].data(), pixels[i].size());
            i += run;
            continue;
        }
        size_t k = i + 1;
        // A literal packet stops before two equal pixels, leaving them to start a run. A B C C C
        // gives 0x01 A B, then 0x82 C.
        while (k < n && k - i < 128 && !(k + 1 < n && pixels[k] == pixels[k + 1]))
            k++;
        PutU8(out, static_cast<uint8_t>(k - i - 1));
        for (size_t j = i; j < k; j++)
            PutBytes(out, pixels[j].data(), pixels[j].size());
        i = k;
    }
    return out;
}

// The 128-byte header of an 8-bit run-length PCX.
static Bytes PcxHeader(int width, int height, int planes, int bytes_per_line)
{
    Bytes out;
    PutU8(out, 10);  // manufacturer
    PutU8(out, 5);   // version
    PutU8(out, 1);   // run-length encoding
    PutU8(out, 8);   // bits per pixel
    PutI16(out, 0);
    PutI16(out, 0);
    // The bounds are inclusive, so a width of 320 is stored as 319.
    PutI16(out, static_cast<int16_t>(width - 1));
    PutI16(out, static_cast<int16_t>(height - 1));
    PutI16(out, 72);
    PutI16(out, 72);
    out.resize(out.size() + 48, 0);  // 16-colour map
    PutU8(out, 0);                   // reserved
    PutU8(out, static_cast<uint8_t>(planes));
    PutI16(out, static_cast<int16_t>(bytes_per_line));
    PutI16(out, 1);  // palette information
    // 70 bytes are written by now; zeros fill the header to its fixed size, where the pixel data
    // must begin.
    out.resize(128, 0);
    return out;
}

// One encoded line: runs of up to 63 equal bytes, and single bytes that look like a run marked.
static void PutPcxLine(Bytes& out, const Bytes& line)
{
    for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == line[i])
            run++;
        // A byte with both top bits set is read as a run count, which leaves 6 bits for the count
        // and a limit of 63. A single 0xC5 must therefore be written as 0xC1 0xC5, while a single
        // 0x05 stands alone.
        if (run > 1 || (line[i] & 0xC0) == 0xC0)
            PutU8(out, static_cast<uint8_t>(0xC0 | run));
        PutU8(out, line[i]);
        i += run;
    }
}

Bytes MakePcx(int width, int height, const Bytes& indices, const Bytes& palette, int bytes_per_line)
{
    // A width of 5 gives lines of 6 bytes.
    if (bytes_per_line <= 0)
        bytes_per_line = (width + 1) & ~1;

    Bytes out = PcxHeader(width, height, 1, bytes_per_line);
    for (int y = 0; y < height; y++) {
        // A bytes_per_line below the width cuts the row's right end, though the header still
        // states the full width; a larger one leaves zero padding.
        Bytes line(static_cast<size_t>(bytes_per_line), 0);
        for (int x = 0; x < width && x < bytes_per_line; x++)
            line[x] = indices.at(static_cast<size_t>(y) * width + x);
        PutPcxLine(out, line);
    }

    // Readers look for this marker 769 bytes before the end of the file, so the palette is padded
    // or cut to exactly 768 bytes and nothing may follow it.
    PutU8(out, 12);
    Bytes pal = palette;
    pal.resize(768, 0);
    PutBytes(out, pal.data(), pal.size());
    return out;
}

Bytes MakeTrueColourPcx(int width, int height, const Bytes& rgba, int planes)
{
    const int bytes_per_line = (width + 1) & ~1;
    Bytes out = PcxHeader(width, height, planes, bytes_per_line);
    for (int y = 0; y < height; y++)
        for (int plane = 0; plane < planes; plane++) {
            Bytes line(static_cast<size_t>(bytes_per_line), 0);
            // The plane number doubles as the channel's offset inside an RGBA pixel, so planes
            // must not exceed 4.
            for (int x = 0; x < width; x++)
                line[x] = rgba.at((static_cast<size_t>(y) * width + x) * 4 + plane);
            PutPcxLine(out, line);
        }
    return out;
}

// libpng calls this for each piece of output; the io pointer is the Bytes given to
// png_set_write_fn.
static void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing needs flushing, but passing a null pointer instead would select libpng's default flush,
// which treats the io pointer as a FILE.
static void PngFlush(png_structp) {}

Bytes MakePng(int width, int height, int color_type, int bit_depth, const Bytes& rows,
              const Bytes& palette, const Bytes& trns)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency must be set before png_write_info, which writes their chunks ahead
    // of the image data.
    if (!palette.empty()) {
        std::vector<png_color> colors(palette.size() / 3);
        for (size_t i = 0; i < colors.size(); i++)
            colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    }
    if (!trns.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(trns.data()), static_cast<int>(trns.size()),
                     nullptr);
    png_write_info(png, info);
    // Rows are packed to whole bytes: 10 pixels at 1 bit take 2 bytes.
    size_t rowbytes = png_get_rowbytes(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(&rows.at(static_cast<size_t>(y) * rowbytes)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager exits the process on a fatal error, so no failure is reported to
    // the caller.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and may replace it as it grows. The
    // pointer and size are final only after jpeg_finish_compress, and the caller must free the
    // buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space and also set the sampling factors, so the colour space
    // goes before this call and the loop below after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int i = 0; i < cinfo.num_components; i++) {  // no chroma subsampling
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            &samples.at(static_cast<size_t>(cinfo.next_scanline) * width * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

}  // namespace kit
