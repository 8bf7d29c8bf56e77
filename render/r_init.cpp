// The renderer's start-up with its console variables and commands, the fog zones and their
// definition files, the colour translation of player skins, and the preparation for a new map.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/memory.h"
#include "models/alias.h"
#include "models/image.h"
#include "models/model.h"
#include "models/texture.h"
#include "particles/particles.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/ui.h"

// Registers the renderer's variables and commands once at start-up, and afterwards serves the
// console, player colour changes and map changes. The fog zone commands share the zone variables:
// they are filled by running a zone file as console text or by copying the plain fog settings, and
// are written out in the same form. Start-up also reserves a block of texture names, which must
// exist before a player skin is recoloured into one of them. The new-map step resets state that
// would otherwise still refer to the previous world, then has the lightmaps built.
BrushTexture* r_checker_texture = nullptr;
// First of 16 consecutive texture names reserved by R_InitRenderer; player n's recoloured skin
// goes into this number plus n.
int player_skin_base_texture = 0;

// The renderer's variables, in the order start-up registers them.
CvarRecord r_norefresh = CVAR("r_norefresh", "0", 0, 0);
CvarRecord r_drawviewmodel = CVAR("r_drawviewmodel", "1", 0, 0);
CvarRecord r_shadows = CVAR("r_shadows", "1", 1, 0);
CvarRecord r_wateralpha = CVAR("r_wateralpha", "1", 1, 0);
CvarRecord r_dynamic = CVAR("r_dynamic", "1", 0, 0);
CvarRecord r_drawflares = CVAR("r_drawflares", "1", 0, 0);
CvarRecord r_mirroralpha = CVAR("r_mirroralpha", "1", 1, 0);
CvarRecord r_novis = CVAR("r_novis", "0", 0, 0);
CvarRecord r_speeds = CVAR("r_speeds", "0", 0, 0);
CvarRecord gl_finish = CVAR("gl_finish", "0", 1, 0);
CvarRecord gl_far = CVAR("gl_far", "4096", 1, 0);
CvarRecord gl_stencilshadows = CVAR("gl_stencilshadows", "0", 1, 0);
CvarRecord gl_clear = CVAR("gl_clear", "1", 1, 0);
CvarRecord gl_nocolors = CVAR("gl_nocolors", "0", 0, 0);
CvarRecord gl_keeptjunctions = CVAR("gl_keeptjunctions", "1", 0, 0);
CvarRecord gl_doubleeys = CVAR("gl_doubleeys", "1", 0, 0);
// The fog start, end and colour variables after this one are the source that auto2zone copies into
// the zone variables.
CvarRecord gl_fogenable = CVAR("gl_fogenable", "0", 1, 0);
CvarRecord gl_fogstart = CVAR("gl_fogstart", "50.0", 1, 0);
CvarRecord gl_fogend = CVAR("gl_fogend", "800.0", 1, 0);
CvarRecord gl_fogred = CVAR("gl_fogred", "0.6", 1, 0);
CvarRecord gl_foggreen = CVAR("gl_foggreen", "0.5", 1, 0);
CvarRecord gl_fogblue = CVAR("gl_fogblue", "0.4", 1, 0);
CvarRecord gl_fogsky = CVAR("gl_fogsky", "0", 1, 0);
CvarRecord centerfade = CVAR("centerfade", "0", 1, 0);
CvarRecord sbar_alpha = CVAR("sbar_alpha", "0", 1, 0);
CvarRecord sbar_weaponsalpha = CVAR("sbar_weaponsalpha", "0.5", 1, 0);
CvarRecord sbar_aux_alpha = CVAR("sbar_aux_alpha", "1", 1, 0);
CvarRecord centeryoffset = CVAR("centeryoffset", "0", 1, 0);
CvarRecord con_alpha = CVAR("con_alpha", "0.5", 1, 0);
CvarRecord con_3dfont = CVAR("con_3dfont", "0.5", 1, 0);
CvarRecord r_wave = CVAR("r_wave", "8", 1, 0);
CvarRecord gl_glows = CVAR("gl_glows", "1", 1, 0);
CvarRecord r_bobbing = CVAR("r_bobbing", "1", 1, 0);
CvarRecord gl_envmap = CVAR("gl_envmap", "0", 1, 0);
CvarRecord gl_caustics = CVAR("gl_caustics", "1", 1, 0);
CvarRecord gl_nodrawrscript = CVAR("gl_nodrawrscript", "0", 1, 0);
CvarRecord gl_fbr = CVAR("gl_fbr", "1", 1, 0);
CvarRecord skybox_spin = CVAR("skybox_spin", "0", 1, 0);
CvarRecord mapshots = CVAR("mapshots", "0", 1, 0);
CvarRecord gl_showpolys = CVAR("gl_showpolys", "0", 0, 0);
CvarRecord gl_wireframe = CVAR("gl_wireframe", "0", 0, 0);
CvarRecord gl_wireonly = CVAR("gl_wireonly", "0", 0, 0);
CvarRecord gl_particles = CVAR("gl_particles", "1", 1, 0);
CvarRecord print_center_to_console = CVAR("print_center_to_console", "0", 1, 0);
CvarRecord gl_particle_fire = CVAR("gl_particle_fire", "1", 1, 0);
CvarRecord gl_bounceparticles = CVAR("gl_bounceparticles", "1", 1, 0);
CvarRecord r_staticfx = CVAR("r_staticfx", "1", 0, 0);
CvarRecord r_dosky = CVAR("r_dosky", "1", 0, 0);
CvarRecord watermap = CVAR("watermap", "0", 0, 0);
CvarRecord fpscroak = CVAR("fpscroak", "0", 0, 0);
CvarRecord gl_cull = CVAR("gl_cull", "0", 1, 0);
CvarRecord gl_sun_x = CVAR("gl_sun_x", "140", 1, 0);
CvarRecord gl_sun_y = CVAR("gl_sun_y", "200", 1, 0);
CvarRecord gl_sun_z = CVAR("gl_sun_z", "4000", 1, 0);
CvarRecord gl_sun = CVAR("gl_sun", "2", 1, 0);
CvarRecord r_ambient = CVAR("r_ambient", "32", 1, 0);
CvarRecord r_ambient2 = CVAR("r_ambient2", "33", 1, 0);
CvarRecord r_baselight = CVAR("r_baselight", "3", 1, 0);
CvarRecord gl_xrayblast = CVAR("gl_xrayblast", "1", 0, 0);
CvarRecord gl_emulatesoftwaremode = CVAR("gl_emulatesoftwaremode", "0", 0, 0);
CvarRecord gl_smallparticles = CVAR("gl_smallparticles", "1", 0, 0);
// gl_themefolder belongs to the image search (models/image.cpp); it is registered here.
CvarRecord gl_decalfolder = CVAR("gl_decalfolder", "mapmodel", 0, 0);
CvarRecord gl_detail = CVAR("gl_detail", "0", 1, 0);
CvarRecord gl_fontalt = CVAR("gl_fontalt", "0", 0, 0);
CvarRecord gl_dither = CVAR("gl_dither", "0", 1, 0);
CvarRecord gl_detailscale = CVAR("gl_detailscale", "4", 1, 0);
CvarRecord gl_rocketStyle = CVAR("gl_rocketStyle", "1", 1, 0);
// These seven variables make up a zone. R_FormatZoneFile writes their names out as text and
// loading runs those lines as commands, so a renamed variable must be renamed there too.
CvarRecord zone_fogred = CVAR("zone_fogred", "0", 1, 0);
CvarRecord zone_foggreen = CVAR("zone_foggreen", "0", 1, 0);
CvarRecord zone_fogblue = CVAR("zone_fogblue", "0", 1, 0);
CvarRecord zone_speed = CVAR("zone_speed", "0", 1, 0);
CvarRecord zone_enable = CVAR("zone_enable", "0", 1, 0);
CvarRecord zone_start = CVAR("zone_start", "1", 1, 0);
CvarRecord zone_end = CVAR("zone_end", "2048", 1, 0);
CvarRecord extra_fx = CVAR("extra_fx", "1", 1, 0);
CvarRecord softshadow = CVAR("softshadow", "1", 1, 0);
CvarRecord sound_block = CVAR("sound_block", "1", 1, 0);
CvarRecord sound_eco = CVAR("sound_eco", "0", 1, 0);
CvarRecord sound_ecovol = CVAR("sound_ecovol", "0.5", 1, 0);
CvarRecord mod_zwater = CVAR("mod_zwater", "0", 1, 0);
CvarRecord gl_geocaustics = CVAR("gl_geocaustics", "0", 1, 0);

// ---------------------------------------------------------------------------------------
// Fog zones

// The zone definition file of the current zone variables: eight lines, each name followed by
// two tabs and its value. Returns the length (as snprintf).
int R_FormatZoneFile(char* out, int size)
{
    // zone_enable is written as a constant 1, so loading a saved zone switches zones on even if
    // they were off when it was saved. The values have six decimals, so 0.5 becomes 0.500000. A
    // result of size or more means the text was cut, which the caller has to check.
    return snprintf(out, (size_t)size,
                    "// Zone Def File\n"
                    "zone_fogred\t\t%f\n"
                    "zone_foggreen\t\t%f\n"
                    "zone_fogblue\t\t%f\n"
                    "zone_speed\t\t%f\n"
                    "zone_enable\t\t1\n"
                    "zone_start\t\t%f\n"
                    "zone_end\t\t%f\n",
                    zone_fogred.value, zone_foggreen.value, zone_fogblue.value, zone_speed.value,
                    zone_start.value, zone_end.value);
}

// "zones/<zone>.cfg" into out; 0 when the name would lead outside the game tree.
static int R_ZonePath(const char* zone, char* out, size_t size)
{
    // The length test comes first, so a name too long for the buffer is refused before its cut-off
    // path is checked. Even on refusal out holds the text, which R_LoadZone_f prints in its
    // message.
    const int n = snprintf(out, size, "zones/%s.cfg", zone);
    return n > 0 && (size_t)n < size && COM_CheckGamePath(out);
}

static void R_LoadZone_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("loadzone <zone> : load a zone definition file\n");
        return;
    }
    char path[512];
    const int named = R_ZonePath(Cmd_Arg(1), path, sizeof path);
    // Taken before the load, so that freeing back to this mark releases the file's text along with
    // anything else the load put on the low hunk.
    const int mark = Hunk_LowMark();
    // The file runs as console commands, with the trust of any other script of the game.
    char* text = named ? reinterpret_cast<char*>(COM_LoadFileToHunk(path)) : nullptr;
    // A refused name and a file that could not be loaded both arrive here as null and share one
    // message.
    if (!text) {
        Con_Message("couldn load zonefile %s\n", path);
        return;
    }
    Con_DevMessage("execing %s\n", Cmd_Arg(1));
    Cbuf_PrependText(text);
    Hunk_FreeToLowMark(mark);
}

static void R_SaveZone_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("savezone <zone> : save a zone definition file\n");
        return;
    }
    char game_path[512];
    // The name is checked as a path relative to the game, before the game directory is put in
    // front of it for fopen.
    if (!R_ZonePath(Cmd_Arg(1), game_path, sizeof game_path)) {
        Con_Message("savezone: %s is not a zone name\n", Cmd_Arg(1));
        return;
    }
    char path[1100];
    snprintf(path, sizeof path, "%s/%s", com_game_dir, game_path);
    // Tested before fopen, since opening with "wb" would already have emptied an existing zone
    // file.
    if (!SV_IsActive()) {
        Con_Message("No map loaded.\n");
        return;
    }
    Con_Message("%s--\n", path);
    FILE* file = fopen(path, "wb");
    if (!file) {
        Con_Message("\nCouldn't save zonefile settings.\n");
        return;
    }
    char text[1024];
    const int length = R_FormatZoneFile(text, sizeof text);
    // A cut-off text is not written at all, and a short write counts as failure.
    const bool written = length > 0 && length < (int)sizeof text &&
                         fwrite(text, 1, (size_t)length, file) == (size_t)length;
    // fclose stands first in the condition so that the file is closed even when the write failed.
    // Its own result matters as well, because buffered data may reach the disk only at this point.
    if (fclose(file) != 0 || !written) {
        Con_Message("\nCouldn't save zonefile settings.\n");
        return;
    }
    Con_Message("\nSaved zonefile settings.\n");
}

// Shows the present values, including the real zone_enable, where a saved file has a fixed 1. It
// serves both as the zone command and as the closing report of auto2zone.
static void R_PrintZone()
{
    Con_Message("// Zone Def \n");
    Con_Message("zone_fogred\t\t%f\n", zone_fogred.value);
    Con_Message("zone_foggreen\t\t%f\n", zone_foggreen.value);
    Con_Message("zone_fogblue\t\t%f\n", zone_fogblue.value);
    Con_Message("zone_speed\t\t%f\n", zone_speed.value);
    Con_Message("zone_enable\t\t%f\n", zone_enable.value);
    Con_Message("zone_start\t\t%f\n", zone_start.value);
    Con_Message("zone_end\t\t\t%f\n", zone_end.value);
}

// Takes over colour, start and end only; zone_speed and zone_enable keep their values, so this
// does not switch zones on by itself.
static void R_Auto2Zone_f()
{
    Cvar_SetFloat("zone_fogred", gl_fogred.value);
    Cvar_SetFloat("zone_foggreen", gl_foggreen.value);
    Cvar_SetFloat("zone_fogblue", gl_fogblue.value);
    Cvar_SetFloat("zone_start", gl_fogstart.value);
    Cvar_SetFloat("zone_end", gl_fogend.value);
    R_PrintZone();
}

// ---------------------------------------------------------------------------------------
// Start-up

void R_InitRenderer()
{
    Cmd_AddCommand("timerefresh", R_Timerefresh_f);
    Cmd_AddCommand("matrix_effect", R_MatrixEffect_f);
    Cmd_AddCommand("pointfile", R_PointFileCommand);

    for (CvarRecord* var :
         {&r_norefresh, &r_drawviewmodel, &r_shadows, &r_wateralpha, &r_dynamic, &r_drawflares,
          &r_mirroralpha, &r_novis, &r_speeds, &gl_finish, &gl_far, &gl_stencilshadows, &gl_clear,
          &gl_nocolors, &gl_keeptjunctions, &gl_doubleeys, &gl_fogenable, &gl_fogstart, &gl_fogend,
          &gl_fogred, &gl_foggreen, &gl_fogblue, &gl_fogsky, &centerfade, &sbar_alpha,
          &sbar_weaponsalpha, &sbar_aux_alpha, &centeryoffset, &con_alpha, &con_3dfont, &r_wave,
          &gl_glows, &r_bobbing, &gl_envmap, &gl_caustics, &gl_nodrawrscript, &gl_fbr,
          &skybox_spin, &mapshots, &gl_showpolys, &gl_wireframe, &gl_wireonly, &gl_particles,
          &print_center_to_console, &gl_particle_fire, &gl_bounceparticles, &r_staticfx, &r_dosky,
          &watermap, &fpscroak, &gl_cull, &gl_sun_x, &gl_sun_y, &gl_sun_z, &gl_sun, &r_ambient,
          &r_ambient2, &r_baselight, &gl_xrayblast, &gl_emulatesoftwaremode, &gl_smallparticles})
        Cvar_RegisterVariable(var);
    // Called between the two lists so that gl_themefolder keeps its place in the registration
    // order.
    Image_RegisterRendererCvars();  // gl_themefolder
    for (CvarRecord* var : {&gl_decalfolder, &gl_detail, &gl_fontalt, &gl_dither, &gl_detailscale,
                            &gl_rocketStyle, &zone_fogred, &zone_foggreen, &zone_fogblue,
                            &zone_speed, &zone_enable, &zone_start, &zone_end})
        Cvar_RegisterVariable(var);

    Cmd_AddCommand("loadzone", R_LoadZone_f);
    Cmd_AddCommand("savezone", R_SaveZone_f);
    Cmd_AddCommand("zone", R_PrintZone);
    Cmd_AddCommand("auto2zone", R_Auto2Zone_f);

    for (CvarRecord* var : {&extra_fx, &softshadow, &sound_block, &sound_eco, &sound_ecovol,
                            &mod_zwater, &gl_geocaustics})
        Cvar_RegisterVariable(var);

    R_InitCrono();
    R_InitGlowParticles();
    R_InitParticlePool();

    // Claims the names by moving the shared counter past them: if it stood at 100, the skins get
    // 100 to 115 and the next texture gets 116. MAX_PLAYER_SKINS must not exceed 16, or later
    // skins would overwrite other textures.
    player_skin_base_texture = gl_next_texture_number;
    gl_next_texture_number += 16;
}

// ---------------------------------------------------------------------------------------
// Player skins

enum { SKIN_MAX_WIDTH = 512, SKIN_MAX_HEIGHT = 256 };

// Builds a recoloured copy of the player's current skin: the two colour ranges are remapped in a
// table of palette indices, the table is turned into RGBA, and the 8-bit pixels are resampled
// through it into the player's own texture. On success that texture is left bound.
void R_TranslateSkin(int player)
{
    if (player < 0 || player >= MAX_PLAYER_SKINS || player >= cl.maxclients || !cl.scores)
        return;
    // Entity 0 is the world, so player 0 is entity 1.
    ClientEntity* entity = &cl_entities[player + 1];
    Model* model = entity->model;
    // This also guards the cast of the model's extra data below, which holds an AliasModelHeader
    // only for an alias model.
    if (!model || model->type != MOD_ALIAS || model->generation != 1)
        return;

    const int colours = cl.scores[player].colours;
    // Each half of the colour byte becomes the first index of a palette row of 16. For 0x4D, top
    // is 64 and bottom is 208.
    const int top = colours & 0xF0, bottom = (colours & 0x0F) << 4;
    uint8_t translation[256];
    for (int i = 0; i < 256; i++)
        translation[i] = (uint8_t)i;
    // Indices 16 to 31 take the top colour and 96 to 111 the bottom one; all others map to
    // themselves. Rows from 128 up are used in reverse: with bottom 208, index 96 becomes 223 and
    // index 111 becomes 208, while with top 64, index 16 becomes 64.
    for (int i = 0; i < 16; i++) {
        translation[16 + i] = (uint8_t)(top < 128 ? top + i : top + 15 - i);
        translation[96 + i] = (uint8_t)(bottom < 128 ? bottom + i : bottom + 15 - i);
    }

    const AliasModelHeader* header = static_cast<const AliasModelHeader*>(Mod_Extradata(model));
    const int w = header->skinwidth, h = header->skinheight;
    int skin = entity->skin;
    // An invalid skin number falls back to skin 0, so the player still gets the new colours.
    if (skin < 0 || skin >= header->numskins) {
        Con_DevMessage("(%d): Invalid player skin #%d\n", player, skin);
        skin = 0;
    }
    // The size the skin's pixels were read with; a skin whose size is not a multiple of four
    // is refused and keeps the texture it had.
    if (((int64_t)w * h) & 3) {
        Con_Message("R_TranslateSkin: s&3\n");
        return;
    }
    if (skin >= MAX_ALIAS_SKINS || header->skin_pixels[skin] == 0 || w < 1 || h < 1)
        return;  // no 8-bit copy of the skin was kept: nothing to translate
    // skin_pixels holds byte offsets from the start of the header, which is why 0 can mean that
    // there are no pixels.
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(header) + header->skin_pixels[skin];

    glBindTexture(GL_TEXTURE_2D, (GLuint)(player_skin_base_texture + player));

    int max_size = R_ClampToInt(gl_max_size.value);
    // Keeps sw and sh at 1 or more, as both are divisors below. The upper limits keep the image
    // within the static buffer.
    if (max_size < 1)
        max_size = 1;
    const int sw = max_size < SKIN_MAX_WIDTH ? max_size : SKIN_MAX_WIDTH;
    const int sh = max_size < SKIN_MAX_HEIGHT ? max_size : SKIN_MAX_HEIGHT;

    uint32_t colour_table[256];
    // Joins the translation and the palette into one table, so each output pixel needs a single
    // lookup.
    for (int i = 0; i < 256; i++)
        colour_table[i] = palette_rgba_table[translation[i]];

    // Static because it takes 512 KB, a lot for a stack. Its contents are rewritten on each call,
    // so two calls must not overlap.
    static uint32_t translated[SKIN_MAX_WIDTH * SKIN_MAX_HEIGHT];
    // Source columns per output column in 16.16 fixed point. For w 296 and sw 512 the step is
    // 37888; sampling starts half a step in, at 18944, and the last position, 19379712, shifts
    // down to column 295, the last of the row.
    const int64_t step = (int64_t)w * 65536 / sw;
    uint32_t* out = translated;
    for (int r = 0; r < sh; r++) {
        // Nearest row by integer division: with h 194 and sh 256, output row 255 reads source row
        // 193, so the result stays below h.
        const uint8_t* row = pixels + (int64_t)(r * (int64_t)h / sh) * w;
        int64_t position = step / 2;
        for (int x = 0; x < sw; x++, position += step)
            *out++ = colour_table[row[position >> 16]];
    }
    // Rows are packed sw pixels wide, not SKIN_MAX_WIDTH, as the upload expects. The internal
    // format 3 keeps red, green and blue and drops alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, 3, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, translated);
    // Only level 0 is uploaded, and OpenGL's default minifying filter needs mipmaps, so without
    // this line the texture would be incomplete.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// ---------------------------------------------------------------------------------------
// New map

void R_PrepareNewMap()
{
    for (int& value : r_light_style_values)
        value = 264;

    memset(r_world_entity, 0, sizeof *r_world_entity);
    // Set after the memset, which would otherwise wipe it. With no world loaded the model stays
    // null.
    r_world_entity->model = cl.world_model;

    // The loop includes index numleafs because the count leaves out leaf 0, the shared solid leaf.
    // Only the leaves' chain heads are cleared; no efrag is returned to cl.free_efrags here.
    if (Model* world = cl.world_model)
        if (world->leafs)
            for (int i = 0; i <= world->numleafs; i++)
                world->leafs[i].efrags = nullptr;
    // A map whose texture animations break off is refused before a frame draws it.
    for (int i = 1; i < CL_MAX_MODEL_PRECACHE && cl.model_precache[i]; i++) {
        const Model* model = cl.model_precache[i];
        // Names starting with '*' are the world's own submodels, which share its textures, so
        // checking the world covers them. The list starts at slot 1 and ends at the first empty
        // slot.
        if (model->type == MOD_BRUSH && model->name[0] != '*')
            R_CheckTextureAnimations(model);
    }
    // Both pointers refer to leaves of the previous map, so they are dropped before a new frame
    // could compare them with leaves of this one.
    r_frame.view_leaf = nullptr;
    r_frame.old_view_leaf = nullptr;

    R_ResetParticlePool();
    R_ResetGlowParticles();
    r_light_walk_count = 0;
    R_BuildMapLightmaps();
    SCR_ClearLmps();
}
