// Image files for tests: TGA and PCX written here, PNG and JPEG through libpng and libjpeg.
#pragma once

#include "kit/kit.h"

namespace kit {

struct TgaOptions {
    int type = 2;           // 2 uncompressed, 10 run-length; anything else is written as given
    int bits = 32;          // 24 or 32
    int colormap_type = 0;
    int descriptor = -1;    // -1: 8 for 32 bits, 0 for 24
    std::string id;         // identification field
    bool top_first = false; // store the rows top first instead of bottom first
};

// The 18-byte header (and identification field) alone, for hand-made bodies.
Bytes TgaHeader(int width, int height, const TgaOptions& options = {});
// A whole TGA file of width x height RGBA pixels (rows from the top).
Bytes MakeTga(int width, int height, const Bytes& rgba, const TgaOptions& options = {});

// An 8-bit run-length PCX of width x height palette indices with a 768-byte palette.
// bytes_per_line 0 means the width rounded up to even; the pad bytes are 0.
Bytes MakePcx(int width, int height, const Bytes& indices, const Bytes& palette,
              int bytes_per_line = 0);

// A true-colour PCX as image editors write pictures of more than 256 colours: 8 bits in 3
// planes (R, G, B) or 4 (with alpha), each row holding one run-length line per plane, and no
// palette at the end. The pixels are width x height RGBA (rows from the top).
Bytes MakeTrueColourPcx(int width, int height, const Bytes& rgba, int planes);

// A PNG of already packed rows (libpng's layout for the colour type and depth).
Bytes MakePng(int width, int height, int color_type, int bit_depth, const Bytes& rows,
              const Bytes& palette = {}, const Bytes& trns = {});

// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK) components per pixel.
Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality = 100);

}  // namespace kit
