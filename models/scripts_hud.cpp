// The crosshair and rotating-skybox scripts: the built-in crosshair, reading both files,
// drawing a crosshair, and advancing, resetting and tinting the rotating skybox.
#include "models/scripts_hud.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "models/image.h"
#include "models/model_load.h"
#include "models/models.h"
#include "models/script_reader.h"
#include "models/texture.h"
#include "render/render.h"

ScriptImageEntry crosshair_entries[CROSSHAIR_ENTRIES];
int crosshair_textures[CROSSHAIR_ENTRIES];
int crosshair_script_loaded = 1;

ScriptImageEntry rskybox_entries[RSKYBOX_ENTRIES];
int rskybox_faces[RSKYBOX_ENTRIES][RSKYBOX_FACES];
int rskybox_count = 0;
int rskybox_loaded = 0;
int rskybox_index = 0;
float rskybox_switch_time = 0;

namespace {

const char* const kFaceSuffixes[RSKYBOX_FACES] = {"rt", "bk", "lf", "ft", "up", "dn"};

// The table index an entry name stands for: the whole name read as a decimal number below
// the table's size, or -1 (such an entry is read and forgotten).
int EntryIndex(const char* name, int entries)
{
    int value = 0;
    if (!name[0])
        return -1;
    for (const char* c = name; *c; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
        // Stopping at the first value out of range also keeps the product from overflowing. With
        // 10 entries, "007" gives 7 and "12" gives -1.
        if (value >= entries)
            return -1;
    }
    return value;
}

// "set <property> <value>" of either script.
void SetProperty(ScriptReader& in, ScriptImageEntry* e)
{
    char property[16];
    Script_CopyName(property, sizeof property, in.Word());
    // Both arguments are read before the null test, or those of a forgotten entry would be taken
    // for keywords. When the value is missing, as in "set red }", this gives 0 and the brace is
    // left to close the body.
    const float value = in.Number();
    if (!e)
        return;
    if (COM_Strcasecmp(property, "xsize") == 0)
        e->xsize = value;
    else if (COM_Strcasecmp(property, "ysize") == 0)
        e->ysize = value;
    else if (COM_Strcasecmp(property, "alpha") == 0)
        e->alpha = value;
    else if (COM_Strcasecmp(property, "red") == 0)
        e->red = value;
    else if (COM_Strcasecmp(property, "green") == 0)
        e->green = value;
    else if (COM_Strcasecmp(property, "blue") == 0)
        e->blue = value;
}

// Reads the entries of either script; the keyword handler gets the current entry's index
// (-1 for an entry that is forgotten).
template <class Keyword>
void ReadEntries(ScriptReader& in, int entries, Keyword keyword)
{
    // Kept across bodies: a body without a name of its own goes to the entry named last, and one
    // before any name is forgotten.
    int index = -1;
    Script_ReadEntries(
        in, [&](const char* name) { index = EntryIndex(name, entries); }, [] {}, [] {},
        [&] { keyword(index); });
}

// The built-in crosshair: a white plus sign of alpha 214, 36 pixels in all.
int BuildBuiltinCrosshair()
{
    static uint8_t pixels[CROSSHAIR_BUILTIN_SIZE * CROSSHAIR_BUILTIN_SIZE * 4];
    for (int row = 0; row < CROSSHAIR_BUILTIN_SIZE; row++)
        for (int column = 0; column < CROSSHAIR_BUILTIN_SIZE; column++) {
            uint8_t* p = pixels + 4 * (row * CROSSHAIR_BUILTIN_SIZE + column);
            // Each bar covers 2 by 10 pixels and they share the 2 by 2 centre, which makes 20 + 20
            // - 4 = 36.
            const bool upright = (column == 15 || column == 16) && row >= 11 && row <= 20;
            const bool across = (row == 15 || row == 16) && column >= 11 && column <= 20;
            p[0] = p[1] = p[2] = 255;
            p[3] = upright || across ? 214 : 0;
        }
    char identifier[64] = "crosshair1";
    return GL_LoadTexture(identifier, CROSSHAIR_BUILTIN_SIZE, CROSSHAIR_BUILTIN_SIZE, pixels, 1, 1, 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Crosshairs

void Draw_LoadCrosshairScript()
{
    memset(crosshair_entries, 0, sizeof crosshair_entries);
    memset(crosshair_textures, 0, sizeof crosshair_textures);
    crosshair_script_loaded = 1;
    // Made before the file search because Draw_CrosshairQuad falls back to slot 1 when there is no
    // script.
    crosshair_textures[1] = BuildBuiltinCrosshair();

    int length = 0;
    FILE* stream = Script_Open(COM_TempFormat("%s/scripts/crosshair.txt", com_mod_name),
                               "scripts/crosshair.txt", &length);
    if (!stream) {
        Con_Message(" &f9000 *Failed to load crosshair script &r\n");
        crosshair_script_loaded = 0;
        return;
    }
    Con_Message(" *Loaded crosshair script\n");
    ScriptReader in(stream, length);
    ReadEntries(in, CROSSHAIR_ENTRIES, [&](int n) {
        ScriptImageEntry* e = n >= 0 ? &crosshair_entries[n] : nullptr;
        if (in.Is("file")) {
            char image[SCRIPT_TOKEN_MAX + 1];
            Script_CopyName(image, sizeof image, in.Word());
            if (e)
                crosshair_textures[n] = GL_LoadTextureFile(image, 0, 1);
        } else if (in.Is("set")) {
            SetProperty(in, e);
        }
    });
}

bool Draw_CrosshairQuad(int n, CrosshairQuad* quad)
{
    if (n < 0 || n >= CROSSHAIR_ENTRIES)
        return false;
    if (crosshair_script_loaded) {
        // The entry is taken as it stands: a size, colour or alpha the script did not set is 0.
        const ScriptImageEntry& e = crosshair_entries[n];
        *quad = {0, 0, e.xsize, e.ysize, e.red, e.green, e.blue, e.alpha, 0};
    } else {
        // Without a script every valid number shows the built-in crosshair. Its colour and alpha
        // are 1 here because the pixels themselves carry the alpha of 214.
        n = 1;
        *quad = {0, 0, CROSSHAIR_BUILTIN_SIZE, CROSSHAIR_BUILTIN_SIZE, 1, 1, 1, 1, 0};
    }
    quad->texture = crosshair_textures[n];
    // Centres the quad: on a 640 by 480 screen a 32 by 32 crosshair starts at 320 - 16 = 304 and
    // 240 - 16 = 224.
    quad->x = Mod_ClampToInt(static_cast<float>(vid_state.width / 2) - quad->width / 2);
    quad->y = Mod_ClampToInt(static_cast<float>(vid_state.height / 2) - quad->height / 2);
    return true;
}

void Draw_ScriptCrosshair(int n)
{
    CrosshairQuad q;
    if (!Draw_CrosshairQuad(n, &q))
        return;
    glColor4f(q.red, q.green, q.blue, q.alpha);
    // Modulation lets the entry's colour and alpha act on the texture. Replace mode and white are
    // set again at the end for later drawing; blending stays as the caller left it.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(q.texture));
    const float x0 = static_cast<float>(q.x), y0 = static_cast<float>(q.y);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x0 + q.width, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x0 + q.width, y0 + q.height);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0 + q.height);
    glEnd();
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
}

// ---------------------------------------------------------------------------------------
// The rotating skybox

void Draw_LoadRSkyboxScript()
{
    R_RSkyboxReset();
    // Stays 0 until a file is found. While it is 0, R_RSkyboxAdvanceAt returns at once, so a
    // failed search leaves the sky textures alone.
    rskybox_loaded = 0;
    rskybox_count = 0;
    memset(rskybox_entries, 0, sizeof rskybox_entries);
    memset(rskybox_faces, 0, sizeof rskybox_faces);

    int length = 0;
    FILE* stream = Script_Open(COM_TempFormat("%s/scripts/%s/skybox.txt", com_mod_name, ""),
                               "scripts/skybox.txt", &length);
    if (!stream) {
        Con_Message(" &f9000 *Failed to load rskybox script.&r\n");
        return;
    }
    rskybox_loaded = 1;
    Con_Message(" *Loaded skybox script\n");
    ScriptReader in(stream, length);
    ReadEntries(in, RSKYBOX_ENTRIES, [&](int n) {
        ScriptImageEntry* e = n >= 0 ? &rskybox_entries[n] : nullptr;
        if (in.Is("file")) {
            char base[SCRIPT_TOKEN_MAX + 1];
            Script_CopyName(base, sizeof base, in.Word());
            if (!e)
                return;
            for (int f = 0; f < RSKYBOX_FACES; f++) {
                // Holds the longest path: 8 characters of folder, 255 of name, 2 of suffix and the
                // terminator take 266 of the 271 bytes.
                char path[SCRIPT_TOKEN_MAX + 16];
                snprintf(path, sizeof path, "gfx/env/%s%s", base, kFaceSuffixes[f]);
                rskybox_faces[n][f] = GL_LoadTextureFile(path, 0, 1);
            }
            // A second "file" in one body counts again. The rotation takes this as its highest
            // index, which fits entries numbered from 1; with entries 0 to 2 the count is 3, and
            // the unused entry 3 ends the cycle by its zero delay.
            if (rskybox_count < RSKYBOX_ENTRIES)
                rskybox_count++;
            // These defaults overwrite earlier values, so a colour or delay lasts only when it is
            // given after "file". Without the white default an entry with no colours would be
            // tinted black.
            e->red = e->green = e->blue = 1;
            e->delay = 0;
            Script_CopyName(e->base_name, sizeof e->base_name, base);
        } else if (in.Is("delay")) {
            const float delay = in.Number();
            if (e)
                e->delay = delay;
        } else if (in.Is("set")) {
            SetProperty(in, e);
        }
    });
}

void R_RSkyboxReset()
{
    rskybox_index = 0;
    // A switch time of 0 makes the next step with a positive client time switch at once, to entry
    // 1 when the cycle reaches that far.
    rskybox_switch_time = 0;
}

void R_RSkyboxAdvance()
{
    R_RSkyboxAdvanceAt(CL_Time());
}

// Moves at most one entry per call, however far the client time has run ahead. With only entries 0
// and 1, each with a delay of 10, and a first call at time 5, entry 1 shows until 15; the next
// call after that reaches entry 2, finds no delay and goes back to entry 0.
void R_RSkyboxAdvanceAt(double client_time)
{
    if (!rskybox_loaded)
        return;
    if (rskybox_index < 0 || rskybox_index >= RSKYBOX_ENTRIES) {
        Con_Message("Debug: bad rskybox number\n");
        rskybox_index = 0;
    }
    if (!(rskybox_switch_time < client_time))
        return;

    rskybox_index++;
    // The cycle restarts after the last entry read, at an entry without a delay, and at the
    // end of the table.
    if (rskybox_index > rskybox_count || rskybox_index >= RSKYBOX_ENTRIES ||
        rskybox_entries[rskybox_index].delay == 0)
        rskybox_index = 0;
    memcpy(sky_face_textures, rskybox_faces[rskybox_index], sizeof sky_face_textures);
    // Counted from now, not from the time the switch was due, so a late call shifts the rest of
    // the cycle.
    rskybox_switch_time = static_cast<float>(rskybox_entries[rskybox_index].delay + client_time);
}

void R_RSkyboxColor()
{
    const int i = rskybox_index >= 0 && rskybox_index < RSKYBOX_ENTRIES ? rskybox_index : 0;
    const ScriptImageEntry& e = rskybox_entries[i];
    glColor3f(e.red, e.green, e.blue);
}
