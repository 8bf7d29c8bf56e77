// Image files: the search through the themed texture folders, and the TGA, PCX, JPEG and
// PNG decoders. Every decoded image is width * height pixels of R, G, B, A bytes, rows from
// the top, on the general heap; the caller frees it with free().
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/cvar.h"

// Size of the image the last successful decoder (or WAD3 texture read) produced; defined
// with the WAD3 reader (core/wad.cpp).
extern int loaded_image_width;
extern int loaded_image_height;

extern CvarRecord gl_themefolder;       // root folder of the search, "textures"
// debug_textures_open and debug_textures_fail (1, 2, 3: trace the search, report failures at
// that depth) are host cvars (core/host.h).
#include "core/host.h"
extern CvarRecord r_texfix;             // non-zero: flip top-first 32-bit TGA files

// Finds and decodes the image of a name (with or without an extension); null when none.
// A set report flag prints the not-found message.
uint8_t* loadimage(const char* name, int report);
// The three tries of one folder.
uint8_t* SearchIMAGE(const char* folder, const char* name);
// The four formats of one base name; the first file found decides.
uint8_t* LoadIMAGE(const char* base);

// The largest image side any decoder accepts, checked against the file's header before a
// buffer is made or a row decoded. The texture cache uploads at most 1024 texels on a side
// (larger images are resampled down to that), so a bigger image adds nothing but memory: at
// this size an image takes 64 MB. PCX files keep their own, smaller limit (1025).
enum { IMAGE_MAX_SIDE = 4096 };

// Decoders. The stream is positioned at the start of the file, which may lie inside a pack
// archive, and holds length bytes of it; the name is used in messages. Each decoder closes
// the stream on every path.
uint8_t* LoadTGA(FILE* stream, int length, const char* filename);
uint8_t* LoadPCXImage(FILE* stream, int length, const char* filename);
uint8_t* LoadJPEGImage(FILE* stream, int length, const char* filename);
uint8_t* LoadPNGImage(FILE* stream, int length, const char* filename);

// Loads the image of a path as a 32-bit texture identified by the path (cut to 63
// characters); 0 when no image loads, and always on a dedicated server.
int GL_LoadTextureFile(const char* path, int report, int mipmap);

// Start-up registration of the cvars above:
void Image_RegisterRendererCvars();  // gl_themefolder: R_InitRenderer
void Image_RegisterServerCvars();    // r_texfix: SV_RegisterServerCvars
