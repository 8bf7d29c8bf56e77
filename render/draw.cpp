// 2D drawing and pictures: pictures from gfx.wad and by path, the console background with
// the build banner, tiled and filled rectangles, the screen fade, the disc icon, the map-shot
// loading screen, the 2D projection, the drawing start-up and the checkerboard texture.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "core/wad.h"
#include "models/brush.h"
#include "models/image.h"
#include "models/models.h"
#include "models/texture.h"
#include "render/render.h"

// Draw_CachePicKeeping fills these entries from the front and hands out pointers into the table,
// so entries must not be moved. An entry whose texture is 0 may be taken over by another path, and
// a pointer to it then shows the new picture.
PicCacheEntry pic_cache[MAX_CACHED_PICS];
int pic_cache_count = 0;

Picture draw_console_back = {};
Picture* draw_disc = nullptr;
Picture* draw_backtile = nullptr;
int mapshot_texture = 0, mapname_texture = 0;
int shiny_texture = 0;
int player_picture_texture = 0;

CvarRecord pr_checkextension = CVAR("pr_checkextension", "1", 0, 0);
CvarRecord gl_particle_limiter = CVAR("gl_particle_limiter", "5", 0, 0);

// The setup menu's player picture: the pixels of gfx/menuplyr.lmp, kept when it is cached.
enum { PLAYER_PICTURE_PIXELS = 4096 };
// Filled by Draw_CachePicKeeping and read by Draw_TranslatedPlayerPic, which needs the palette
// indices because the uploaded texture can no longer be recoloured.
static uint8_t player_pixels[PLAYER_PICTURE_PIXELS];
static int player_width = 0, player_height = 0;  // 0: no pixels kept

// The pictures made from gfx.wad lumps. They are records of their own: a lump's first pixel
// bytes are not overwritten (a small picture has fewer pixel bytes than a record).
enum { MAX_WAD_PICTURES = 256 };
static Picture wad_pictures[MAX_WAD_PICTURES];
// Entry i is the lump that wad_pictures[i] was made from. The key is an address inside the loaded
// WAD, so it holds only as long as wad_base stays where it is.
static const void* wad_picture_lumps[MAX_WAD_PICTURES];
static int wad_picture_count = 0;

// A texture identifier copy of a path: the cache's identifiers hold 63 characters.
static void Draw_Identifier(char out[64], const char* text)
{
    snprintf(out, 64, "%s", text);
}

static void Draw_FullCoords(Picture* pic)
{
    pic->sl = 0;
    pic->tl = 0;
    pic->sh = 1;
    pic->th = 1;
}

// 1 when a file of that game path exists along the search path.
static int Draw_FileExists(const char* path)
{
    int handle;
    if (COM_FindFileHandle(path, &handle) < 0)
        return 0;
    // The handle was opened only to test for the file; it is closed at once so that repeated
    // lookups do not use up handles.
    Sys_CloseFile(handle);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Pictures

Picture* Draw_WadPic(const char* name)
{
    const WadLumpInfo* info = W_GetLumpinfo(name);  // a missing lump is fatal there
    if (info->type != WAD_TYPE_PICTURE) {
        Con_Message("Draw_WadPic: %s is not a picture\n", name);
        return nullptr;
    }
    const uint8_t* lump = wad_base + info->filepos;
    // A repeated request gets the same record and loads no texture again. The search must come
    // before the full-table test, so that known pictures are still found when no slot is left.
    for (int i = 0; i < wad_picture_count; i++)
        if (wad_picture_lumps[i] == lump)
            return &wad_pictures[i];
    if (wad_picture_count == MAX_WAD_PICTURES) {
        Con_Message("Draw_WadPic: too many pictures, %s not loaded\n", name);
        return nullptr;
    }

    // The WAD reader has put the header in host order and checked that the pixels lie in
    // the file.
    Picture* pic = &wad_pictures[wad_picture_count];
    // The slot is claimed before the texture is loaded. If no texture can be made, the record
    // stays with texture 0, later calls return it as it is, and Draw_Pic skips it.
    wad_picture_lumps[wad_picture_count++] = lump;
    memset(pic, 0, sizeof *pic);
    int32_t width, height;
    // The lump holds width, height and then the pixels from byte 8. The sizes are copied out byte
    // by byte because a lump need not be aligned for an int32_t.
    memcpy(&width, lump, 4);
    memcpy(&height, lump + 4, 4);
    // The drawn size comes from the lump even when an image file supplies the texture: a 256 x 256
    // replacement for a 24 x 24 lump is still drawn 24 x 24.
    pic->width = width;
    pic->height = height;

    char path[128];
    snprintf(path, sizeof path, "gfx/wad/%s.tga", name);
    int found = Draw_FileExists(path);
    if (!found) {
        snprintf(path, sizeof path, "gfx/wad/%s.pcx", name);
        found = Draw_FileExists(path);
    }
    if (found) {
        // The two tests above only settle which directory to use; the loader is given the path
        // without an extension. Files in gfx/wad come before those in gfx, and the lump's own
        // pixels come last.
        snprintf(path, sizeof path, "gfx/wad/%s", name);
        pic->texture = GL_LoadTextureFile(path, 0, 0);
    } else {
        snprintf(path, sizeof path, "gfx/%s", name);
        pic->texture = GL_LoadTextureFile(path, 0, 0);
        if (!pic->texture) {
            char identifier[64];
            Draw_Identifier(identifier, name);
            pic->texture = GL_LoadTexture(identifier, width, height, lump + 8, 0, 1, 1);
        }
    }
    Draw_FullCoords(pic);
    return pic;
}

// 1 for a path the cache loads as an image file first.
static int Draw_IsImagePath(const char* path, size_t length)
{
    if (!strncmp(path, "pics/", 5))
        return 1;
    // Only the last letter is looked at: 'a' takes in .tga, 'x' .pcx, 'g' .jpg and .png. A .lmp
    // path ends in 'p' and goes the lump way. An empty path gives 0 and matches none.
    char last = length ? path[length - 1] : 0;
    return last == 'a' || last == 'x' || last == 'g';
}

Picture* Draw_CachePic(const char* path)
{
    return Draw_CachePicKeeping(path, 0);
}

// Looks the path up, then claims an entry, then tries the sources in turn: an image file for image
// paths, otherwise the file's data with an image of the same path preferred over its pixels.
// keep_free holds back that many entries at the end of the table, so that one kind of caller
// cannot fill it; paths already cached are found whatever its value.
Picture* Draw_CachePicKeeping(const char* path, int keep_free)
{
    if (!path)
        return nullptr;
    const size_t length = strlen(path);
    if (length >= PIC_PATH_SIZE) {
        // The entry could not hold the path to find it again.
        Con_Message("Draw_CachePic: failed to load '%s'\n", path);
        return nullptr;
    }
    // A path whose load failed is found here too while its entry lasts. The caller then gets the
    // record with texture 0, which Draw_Pic skips, and the file is not tried again.
    for (int i = 0; i < pic_cache_count; i++)
        if (!strcmp(pic_cache[i].path, path))
            return &pic_cache[i].pic;

    PicCacheEntry* entry = nullptr;
    // A negative count would raise the limit above the table's size and let the append below write
    // past its end.
    if (keep_free < 0)
        keep_free = 0;
    if (pic_cache_count >= MAX_CACHED_PICS - keep_free) {
        // A full table takes over an entry whose path failed, so that failures cannot use up
        // the table for good.
        for (int i = 0; i < pic_cache_count && !entry; i++)
            if (!pic_cache[i].pic.texture)
                entry = &pic_cache[i];
        if (!entry) {
            if (pic_cache_count == MAX_CACHED_PICS)
                Con_Message("menu_numcachepics == MAX_CACHED_PICS\n");
            else
                Con_DevMessage("Draw_CachePic: '%s' refused, the last %d entries are kept\n", path, keep_free);
            return nullptr;
        }
    } else {
        // The entry counts as used from here on, even if the load fails; its texture then stays 0,
        // which is the mark the search above looks for.
        entry = &pic_cache[pic_cache_count++];
    }
    // The length was checked against PIC_PATH_SIZE above, so the path fits together with its
    // terminator.
    memcpy(entry->path, path, length + 1);
    Picture* pic = &entry->pic;
    memset(pic, 0, sizeof *pic);

    if (Draw_IsImagePath(path, length)) {
        int texture = GL_LoadTextureFile(path, 0, 0);
        if (texture) {
            pic->texture = texture;
            // The loader leaves the image's size in these globals, so they must be read before
            // another image is loaded.
            pic->width = loaded_image_width;
            pic->height = loaded_image_height;
            Draw_FullCoords(pic);
            return pic;
        }
        Con_Message("ARGG!\n");
        Con_Message("TGA not loaded %s\n", path);
    }

    const uint8_t* data = COM_LoadFileToTemp(path);
    if (!data) {
        Con_Message("Draw_CachePic: failed to load '%s'\n", path);
        return nullptr;
    }
    const int data_length = com_loaded_length;
    loaded_image_width = 0;
    loaded_image_height = 0;

    const int picture_lump = path[length - 1] == 'p';
    int32_t width = 0, height = 0;
    if (picture_lump) {
        if (data_length < 8) {
            Con_Message("Draw_CachePic: failed to load '%s'\n", path);
            return nullptr;
        }
        uint8_t header[8];
        // The header is swapped in a copy, which leaves the file's bytes as they were read.
        memcpy(header, data, 8);
        W_SwapPicHeader(header);
        memcpy(&width, header, 4);
        memcpy(&height, header + 4, 4);
        // The header's size must fit the file.
        if (width < 0 || height < 0 || (int64_t)width * height > data_length - 8) {
            Con_Message("Draw_CachePic: failed to load '%s'\n", path);
            return nullptr;
        }
        // The pixels are kept here because Draw_TranslatedPlayerPic recolours them long after this
        // load; a picture of up to 64 x 64 pixels fits.
        if (!strcmp(path, "gfx/menuplyr.lmp")) {
            if ((int64_t)width * height <= PLAYER_PICTURE_PIXELS) {
                memcpy(player_pixels, data + 8, (size_t)width * (size_t)height);
                player_width = width;
                player_height = height;
            } else {
                // Zero sizes make Draw_TranslatedPlayerPic draw nothing, so a picture that is too
                // large does not leave an earlier one's pixels in use.
                player_width = player_height = 0;
            }
        }
        pic->width = width;
        pic->height = height;
    }

    // An image file of the same path wins over the lump's pixels, which are uploaded further down
    // only when there is none. The size stays that of the lump's header.
    const int image = GL_LoadTextureFile(path, 0, 0);
    if (picture_lump)
        pic->texture = image;

    if (!strncmp(path, "pics/", 5) && !image) {
        Con_Message("Cant load the image you request...\n");
        return nullptr;
    }
    if (picture_lump && !image) {
        char identifier[64];
        Draw_Identifier(identifier, path);
        pic->texture = GL_LoadTexture(identifier, width, height, data + 8, 0, 1, 1);
    }

    if (!(picture_lump ? pic->texture : image))
        return nullptr;
    Draw_FullCoords(pic);
    return pic;
}

// ---------------------------------------------------------------------------------------
// Drawing

static void Draw_Quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                      float t1)
{
    // Uses whatever texture and colour are current, so callers bind and set the colour first. (s0,
    // t0) belongs to the corner (x0, y0), which is the top left under the projection of
    // Draw_Begin2D.
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
}

void Draw_Pic(int x, int y, const Picture* pic)
{
    // A picture that failed to load is passed over quietly, so callers need not check the pointers
    // they got from the cache or the WAD.
    if (!pic || !pic->texture)
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)pic->texture);
    Draw_Quad((float)x, (float)y, (float)(x + pic->width), (float)(y + pic->height), pic->sl,
              pic->tl, pic->sh, pic->th);
}

void Draw_AlphaPic(int x, int y, const Picture* pic, float alpha)
{
    if (!pic || !pic->texture)
        return;
    glColor4f(1, 1, 1, alpha);
    Draw_Pic(x, y, pic);
    // Draw_Pic sets no colour of its own, so the alpha must be put back or it would carry over to
    // the pictures drawn next.
    glColor4f(1, 1, 1, 1);
}

// Rebuilds and uploads the 64 x 64 texture on each call, so a changed translation shows at once.
// Nothing is drawn until gfx/menuplyr.lmp has gone through the picture cache, which is what fills
// player_pixels.
void Draw_TranslatedPlayerPic(int x, int y, const Picture* header, const uint8_t translation[256])
{
    static uint32_t image[64 * 64];
    if (!header || !player_width || !player_height)
        return;
    // The kept pixels are scaled by their own size: the header only says how large to draw.
    for (int i = 0; i < 64; i++) {
        // Scaling by i * height / 64 stays inside the picture: with a height of 56, the last row i
        // = 63 reads 3528 >> 6 = 55. The columns work the same way.
        const uint8_t* row = player_pixels + ((i * player_height) >> 6) * player_width;
        for (int j = 0; j < 64; j++) {
            uint8_t p = row[(j * player_width) >> 6];
            // Index 255 bypasses the translation. Its value 255u has a zero alpha byte on a
            // little-endian machine, which makes it the see-through colour.
            image[i * 64 + j] = p == 255 ? 255u : palette_rgba_table[translation[p]];
        }
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)player_picture_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    // Only level 0 is uploaded, and OpenGL's default minifying filter wants mip levels; without
    // this setting the texture would be incomplete and not be applied.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    Draw_Quad((float)x, (float)y, (float)(x + header->width), (float)(y + header->height), 0, 0,
              1, 1);
}

// The time and date are those of this file's compilation, so they change only when it is compiled
// again. The text lives in one static buffer that each call writes anew.
const char* Draw_BannerText()
{
    static char text[64];
    snprintf(text, sizeof text, "Tarnquill %s", __TIME__ " " __DATE__);
    // Sets the top bit of each character, 'A' going from 0x41 to 0xC1. The loop stops at the
    // terminator and leaves it 0, so strlen still works on the result.
    for (char* c = text; *c; c++)
        *c = (char)((unsigned char)*c | 0x80);
    return text;
}

void Draw_ConsoleBack(int lines)
{
    // The picture is as high as the screen and slides down with the console: 240 lines on a 480
    // high screen give y = -240, so its lower half shows.
    const int y = lines - vid_state.height;
    if (con_alpha.value && client_session.state == 2)
        Draw_AlphaPic(0, y, &draw_console_back, con_alpha.value);
    else
        Draw_PicWithScript(0, y, &draw_console_back);

    const char* banner = Draw_BannerText();
    const int length = (int)strlen(banner);
    // Characters are 8 wide, and the text ends 8 short of the right edge: 30 characters on a width
    // of 640 start at 640 - 240 - 8 = 392.
    Draw_String(vid_state.width - 8 * length - 8, lines - 8, banner, 0);
}

void Draw_TileCoords(int x, int y, int w, int h, float out[4])
{
    out[0] = x / 64.0f;
    out[1] = y / 64.0f;
    out[2] = (x + w) / 64.0f;
    out[3] = (y + h) / 64.0f;
}

void Draw_TileRect(int x, int y, int w, int h)
{
    if (!draw_backtile || !draw_backtile->texture)
        return;
    float st[4];
    Draw_TileCoords(x, y, w, h, st);
    glBindTexture(GL_TEXTURE_2D, (GLuint)draw_backtile->texture);
    Draw_Quad((float)x, (float)y, (float)(x + w), (float)(y + h), st[0], st[1], st[2], st[3]);
}

void Draw_Fill(int x, int y, int w, int h, int colour)
{
    // The palette holds three bytes per colour. The AND keeps the index within its 256 entries:
    // 257 reads entry 1, at byte 3.
    const uint8_t* c = host_palette + (colour & 255) * 3;
    // With texturing left on, the fill would be mixed with whichever texture was bound last.
    // Texturing and white are both restored below, since the picture routines rely on them.
    glDisable(GL_TEXTURE_2D);
    glColor3f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
    glBegin(GL_QUADS);
    glVertex2f((float)x, (float)y);
    glVertex2f((float)(x + w), (float)y);
    glVertex2f((float)(x + w), (float)(y + h));
    glVertex2f((float)x, (float)(y + h));
    glEnd();
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Draw_FadeScreen()
{
    glDisable(GL_TEXTURE_2D);
    // Black at alpha 0.75: with ordinary alpha blending on, a quarter of the picture beneath stays
    // visible.
    glColor4f(0, 0, 0, 0.75f);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f((float)vid_state.width, 0);
    glVertex2f((float)vid_state.width, (float)vid_state.height);
    glVertex2f(0, (float)vid_state.height);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Draw_DiscIcon()
{
    // Called by every file read: before the context exists, and on a dedicated server, there
    // is nothing to draw into.
    if (!draw_disc || !gl_state_ready)
        return;
    // Drawing to the front buffer shows the icon at once, without waiting for a buffer swap that
    // may not come during a long load. The back buffer must be selected again, or the next frame
    // would be drawn in plain sight.
    glDrawBuffer(GL_FRONT);
    Draw_Pic(vid_state.width - 24, 0, draw_disc);
    glDrawBuffer(GL_BACK);
}

void Draw_MapShotScreen()
{
    if (!mapshots.value || !mapshot_texture)
        return;
    const int cx = (int)(vid_state.width * 0.5);
    const int cy = (int)(vid_state.height * 0.5);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, (GLuint)mapname_texture);
    // The name is 256 x 128 and centred 128 above the middle: on 640 x 480 it spans x 192 to 448
    // and y 48 to 176.
    Draw_Quad((float)(cx - 128), (float)(cy - 192), (float)(cx + 128), (float)(cy - 64), 0, 0, 1, 1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)mapshot_texture);
    Draw_Quad(0, 0, (float)vid_state.width, (float)vid_state.height, 0, 0, 1, 1);
}

// Must run before the 2D routines: their coordinates are in vid_state units with y growing
// downwards from the top left, which glViewport stretches over the render rectangle. With the
// depth test off, later pictures cover earlier ones. Both matrices are replaced, so a 3D view has
// to set up its own again.
void Draw_Begin2D()
{
    glViewport(scr_render_rect.x, scr_render_rect.y, scr_render_rect.width, scr_render_rect.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, vid_state.width, vid_state.height, 0, -99999, 99999);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}

// ---------------------------------------------------------------------------------------
// Start-up

// Loads a picture lump (header to host order) whose pixels fit the file; null otherwise.
static const uint8_t* Draw_LoadLump(const char* path, int32_t* width, int32_t* height)
{
    uint8_t* data = COM_LoadFileToTemp(path);
    if (!data || com_loaded_length < 8)
        return nullptr;
    W_SwapPicHeader(data);
    memcpy(width, data, 4);
    memcpy(height, data + 4, 4);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. The
    // subtraction cannot go below 0, as files under 8 bytes were turned away above.
    if (*width < 0 || *height < 0 || (int64_t)*width * *height > com_loaded_length - 8) {
        Con_Message("Draw_Init: %s is not a picture\n", path);
        return nullptr;
    }
    return data + 8;
}

// Needs a current OpenGL context, as it queries the texture limit and uploads textures. The
// scripts are loaded first because the console background and the font look theirs up further
// down.
void Draw_Init()
{
    GL_RegisterTextureCvars();
    Cvar_RegisterVariable(&pr_checkextension);
    Cvar_RegisterVariable(&gl_particle_limiter);

    Con_Message("Loading Scripts\n");
    R_LoadRscripts();
    R_LoadMscripts();

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    Cvar_SetFloat("gl_max_size", (float)max_size);

    GL_RegisterTextureCommands();
    Cmd_AddCommand("loadsky", R_LoadSky_f);

    Draw_LoadCharset();
    Draw_LoadCrosshairScript();
    Draw_LoadRSkyboxScript();

    // Low hunk memory taken from here on is given back at the matching Hunk_FreeToLowMark, once
    // the textures are uploaded. Nothing that must outlive the start-up may be allocated on the
    // low hunk in between.
    const int mark = Hunk_LowMark();

    // The console background.
    int32_t width, height;
    memset(&draw_console_back, 0, sizeof draw_console_back);
    // The lump's pixels serve only when no gfx/conback image loads. Without a usable lump the
    // image is still tried, in the other branch.
    if (const uint8_t* pixels = Draw_LoadLump("gfx/conback.lmp", &width, &height)) {
        draw_console_back.texture = GL_LoadTextureFile("gfx/conback", 0, 0);
        if (!draw_console_back.texture) {
            char identifier[64] = "conback";
            draw_console_back.texture = GL_LoadTexture(identifier, width, height, pixels, 0, 0, 1);
        }
    } else {
        draw_console_back.texture = GL_LoadTextureFile("gfx/conback", 0, 0);
        Con_Message("Couldn't load gfx/conback.lmp\n");
    }
    Draw_FullCoords(&draw_console_back);
    Picture_SetScriptIndex(&draw_console_back, R_LookupTextureScript("conback"));
    // The size is the screen's and not the image's, so the background is stretched to cover it
    // all.
    draw_console_back.width = vid_state.width;
    draw_console_back.height = vid_state.height;

    // A font of the game's own.
    if (const uint8_t* pixels = Draw_LoadLump("gfx/conchars.lmp", &width, &height)) {
        int texture = GL_LoadTextureFile("gfx/conchars", 0, 0);
        if (!texture) {
            char identifier[64] = "conchars";
            texture = GL_LoadTexture(identifier, width, height, pixels, 0, 0, 1);
        }
        Con_Message("Draw_Init: conchars.lmp loaded\n");
        // char_texture is replaced only when conchars.lmp is usable; otherwise it keeps the value
        // it had.
        char_texture = texture;
    } else {
        Con_Message("Draw_Init: Couldn't load gfx/conchars.lmp\n");
    }
    R_LookupTextureScript("conchars");

    Hunk_FreeToLowMark(mark);

    // Takes a number from the shared texture counter, so that no later texture gets the same one.
    // It has no image until Draw_TranslatedPlayerPic uploads one.
    player_picture_texture = gl_next_texture_number++;

    // Until this is set Draw_DiscIcon returns at once, so the file reads before it draw no icon.
    // Either picture may be null when its lump is of another type, which the drawing routines
    // check.
    draw_disc = Draw_WadPic("disc");
    draw_backtile = Draw_WadPic("backtile");
    mapshot_texture = GL_LoadTextureFile("gfx/mapshots/blankpic", 0, 0);
    mapname_texture = GL_LoadTextureFile("gfx/mapshots/blankname", 0, 0);
    shiny_texture = GL_LoadTextureFile("textures/shiny", 0, 1);
}

// ---------------------------------------------------------------------------------------
// The checkerboard for map textures that cannot be found: 16 x 16 with four mip levels, the
// top-left and bottom-right quarters of each level index 255, the other two index 0.

void R_CreateNoTexture()
{
    const int level_bytes = 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2;
    // One block holds the record and then the pixels of the four levels, 256 + 64 + 16 + 4 = 340
    // bytes.
    auto* texture = static_cast<BrushTexture*>(
        Hunk_AllocName((int)sizeof(BrushTexture) + level_bytes, "notexture"));
    strcpy(texture->name, "notexture");
    texture->width = 16;
    texture->height = 16;
    texture->fullbright_texture = -1;
    int offset = (int)sizeof(BrushTexture);
    for (int level = 0; level < 4; level++) {
        const int size = 16 >> level;
        // Offsets count from the start of the record, not from the pixels: the levels begin 0,
        // 256, 320 and 336 bytes after its end.
        texture->mip_offsets[level] = offset;
        uint8_t* pixels = reinterpret_cast<uint8_t*>(texture) + offset;
        // A pixel is 255 when x and y lie in the same half of their ranges; the 2 x 2 level comes
        // out as 255, 0, 0, 255.
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                pixels[y * size + x] = (x < size / 2) == (y < size / 2) ? 255 : 0;
        offset += size * size;
    }
    r_checker_texture = texture;
}
