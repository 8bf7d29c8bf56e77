// The texture scripts: reading scripts/textures.txt, the lookup by name with the resolving
// of a script's images and models, the animation frame and texture-coordinate transforms,
// and the drawing of a 2D picture through its script's stages.
#include <GL/gl.h>

#include <bitset>
#include <cmath>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "models/image.h"
#include "models/model_load.h"
#include "models/script_reader.h"
#include "models/scripts.h"
#include "render/render.h"

TextureScript texture_scripts[MAX_TEXTURE_SCRIPTS];

namespace {

// Scripts whose grass models wait for the model load in progress to end.
bool grass_pending[MAX_TEXTURE_SCRIPTS];
int grass_pending_count = 0;
bool grass_loading = false;

// Where the entries of a file beyond the table are read, to be forgotten.
TextureScript discarded_script;

// The keywords of a texture script's body.
void ReadTextureKeyword(ScriptReader& in, TextureScript* e)
{
    if (in.Is("map")) {
        Script_CopyName(e->base_image, sizeof e->base_image, in.Word());
        e->map = 1;
    } else if (in.Is("anim")) {
        int n = Mod_ClampToInt(in.Number());
        e->frame_count = n < 0 ? 0 : n > SCRIPT_MAX_FRAMES ? SCRIPT_MAX_FRAMES : n;
        for (int i = 0; i < e->frame_count; i++)
            Script_CopyName(e->frame_images[i], sizeof e->frame_images[i], in.Word());
        e->anim = 1;
    } else if (in.Is("set")) {
        char property[16];
        Script_CopyName(property, sizeof property, in.Word());
        float value = in.Number();
        if (COM_Strcasecmp(property, "alpha") == 0)
            e->alpha = value;
        else if (COM_Strcasecmp(property, "blendfunc") == 0)
            e->blendfunc = Mod_ClampToInt(value);
        else if (COM_Strcasecmp(property, "texscale") == 0)
            e->texscale = value;
        else if (COM_Strcasecmp(property, "envmap") == 0)
            e->envmap = Mod_ClampToInt(value);
        else if (COM_Strcasecmp(property, "animtime") == 0)
            e->animtime = value;
    } else if (in.Is("scroll")) {
        e->scroll_speed[0] = in.Number();
        e->scroll_speed[1] = in.Number();
        e->scroll = 1;
    } else if (in.Is("turb")) {
        e->turb_params[0] = in.Number();
        e->turb_params[1] = in.Number();
        e->turb = 1;
    } else if (in.Is("turbvert")) {
        e->turbvert_param = in.Number();
        for (int i = 0; i < 3; i++)
            in.Number();
        e->turbvert = 1;
    } else if (in.Is("grass")) {
        Script_CopyName(e->grass_model_name, sizeof e->grass_model_name, in.Word());
        e->grass_density = in.Number();
        e->grass = 1;
    } else if (in.Is("grass2")) {
        Script_CopyName(e->grass2_model_name, sizeof e->grass2_model_name, in.Word());
        e->grass2_density = in.Number();
        e->grass2 = 1;
    } else if (in.Is("detail")) {
        e->detail = 1;
        Script_CopyName(e->detail_image, sizeof e->detail_image, in.Word());
        e->detail_scale = in.Number();
    } else if (in.Is("smokefire")) {
        e->smokefire = 1;
        e->smokefire_amount = Mod_ClampToInt(in.Number());
        e->smokefire_value = in.Number();
    } else if (in.Is("stage")) {
        Script_CopyName(e->stage_name, sizeof e->stage_name, in.Word());
    } else if (in.Is("water")) {
        e->water = 1;
    } else if (in.Is("nodraw")) {
        e->nodraw = 1;
    } else if (in.Is("fullbrights")) {
        e->fullbrights = 1;
    } else if (in.Is("istele")) {
        e->istele = 1;
    } else if (in.Is("issky")) {
        e->issky = 1;
    } else if (in.Is("islava") || in.Is("iswater")) {
        e->lava_or_water = 1;
    } else if (in.Is("fsnow")) {
        e->fsnow = 1;
    } else if (in.Is("frain")) {
        e->frain = 1;
    } else if (in.Is("flight")) {
        e->flight = 1;
    } else if (in.Is("ftele")) {
        e->ftele = 1;
    }
}

void ReadTextureScripts(ScriptReader& in)
{
    int index = 1;
    TextureScript* e = Script_TableEntry(texture_scripts, index, &discarded_script);
    Script_ReadEntries(
        in, [&](const char* name) { Script_CopyName(e->name, sizeof e->name, name); },
        [&] {
            e->alpha = 1;
            e->texscale = 1;
            e->animtime = 1;
        },
        [&] {
            if (index < MAX_TEXTURE_SCRIPTS)
                index++;
            e = Script_TableEntry(texture_scripts, index, &discarded_script);
        },
        [&] { ReadTextureKeyword(in, e); });
}

// The grass models of one script, with the flag of each model that cannot be had cleared.
void LoadGrassModels(TextureScript* e)
{
    if (e->grass) {
        e->grass_model = e->grass_model_name[0] ? Mod_GetModel(e->grass_model_name, 0) : nullptr;
        if (!e->grass_model)
            e->grass = 0;
    }
    if (e->grass2) {
        e->grass2_model = e->grass2_model_name[0] ? Mod_GetModel(e->grass2_model_name, 0) : nullptr;
        if (!e->grass2_model)
            e->grass2 = 0;
    }
}

// A script index as the transforms and the drawing take it: anything outside the table is
// no script.
int ValidIndex(int index)
{
    return index > 0 && index < MAX_TEXTURE_SCRIPTS ? index : 0;
}

float TexCoord(float x, int index, int axis)
{
    index = ValidIndex(index);
    if (!index)
        return x;
    const TextureScript* e = &texture_scripts[index];
    const double clock = host_real_clock;
    const double offset = e->scroll ? e->scroll_speed[axis] * clock : 0.0;
    double v = x;
    if (e->turb) {
        const double phase = v * 0.1 + clock;
        v = v + std::sin(phase) * std::sin(phase * (e->turb_params[0] * 0.05)) / e->turb_params[1];
    }
    return static_cast<float>((v + offset) * e->texscale);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading

void R_LoadRscripts()
{
    for (TextureScript& e : texture_scripts)
        e = TextureScript{};
    int length = 0;
    FILE* stream = Script_Open(COM_TempFormat("%s/scripts/textures.txt", com_mod_name),
                               "scripts/textures.txt", &length);
    if (!stream) {
        Con_Message(" &f9000 *Failed to load Rscript &r\n");
        return;
    }
    Con_Message(" *Loaded Rscript\n");
    ScriptReader in(stream, length);
    ReadTextureScripts(in);
}

// ---------------------------------------------------------------------------------------
// Lookup and resolving

int R_LookupTextureScript(const char* name)
{
    if (!name || !name[0])
        return 0;
    for (int i = 1; i < MAX_TEXTURE_SCRIPTS; i++) {
        if (!texture_scripts[i].name[0] || COM_Strcasecmp(texture_scripts[i].name, name) != 0)
            continue;
        R_LoadTextureScriptTextures(i);
        return i;
    }
    return 0;
}

void R_LoadTextureScriptTextures(int index)
{
    index = ValidIndex(index);
    TextureScript* e = &texture_scripts[index];
    if (!index || !e->name[0])
        return;

    // A stage chain that comes back to a script being resolved stops there.
    static std::bitset<MAX_TEXTURE_SCRIPTS> resolving;
    if (resolving[static_cast<size_t>(index)])
        return;
    resolving.set(static_cast<size_t>(index));
    try {
        e->stage_index = R_LookupTextureScript(e->stage_name);
    } catch (...) {
        resolving.reset(static_cast<size_t>(index));
        throw;
    }
    resolving.reset(static_cast<size_t>(index));

    if (!e->base_image[0])
        Script_CopyName(e->base_image, sizeof e->base_image, e->name);
    for (int i = 0; i < e->frame_count; i++)
        e->frame_textures[i] = GL_LoadTextureFile(e->frame_images[i], 0, 1);
    e->base_texture = GL_LoadTextureFile(e->base_image, 0, 1);

    // A grass model asked for in the middle of a model load (a map's textures) would run a
    // second loader over the one in progress; it is loaded when that load is over.
    if (e->grass || e->grass2) {
        if (mod_load_depth > 0) {
            if (!grass_pending[index]) {
                grass_pending[index] = true;
                grass_pending_count++;
            }
        } else {
            LoadGrassModels(e);
        }
    }

    if (e->detail) {
        e->detail_texture = GL_LoadTextureFile(e->detail_image, 0, 1);
        if (!e->detail_texture)
            e->detail = 0;
    }
}

void R_LoadPendingScriptModels()
{
    // The loads made here finish in here too: each one's own end leaves the list to this loop.
    if (grass_loading)
        return;
    grass_loading = true;
    try {
        while (grass_pending_count > 0) {
            for (int i = 1; i < MAX_TEXTURE_SCRIPTS; i++) {
                if (!grass_pending[i])
                    continue;
                grass_pending[i] = false;
                grass_pending_count--;
                LoadGrassModels(&texture_scripts[i]);
            }
        }
    } catch (...) {
        grass_loading = false;
        R_DropPendingScriptModels();
        throw;
    }
    grass_loading = false;
}

void R_DropPendingScriptModels()
{
    if (grass_loading)
        return;
    for (bool& pending : grass_pending)
        pending = false;
    grass_pending_count = 0;
}

// ---------------------------------------------------------------------------------------
// Animation and texture coordinates

int R_ScriptAnimTexture(int index)
{
    if (index < 0 || index >= MAX_TEXTURE_SCRIPTS)
        return 0;
    TextureScript* e = &texture_scripts[index];
    const int n = e->frame_count;
    if (n <= 0)
        return e->base_texture;

    if (host_game_clock < e->switch_time)
        e->switch_time = 0;
    const double d = host_game_clock - e->switch_time;
    const double period = e->animtime;
    // A period that is not above 0 never moves on from the frame it shows.
    if (period > 0 && period < d) {
        const double periods = std::floor(d / period);
        e->current_frame = static_cast<int>(std::fmod(e->current_frame + periods, n));
        e->switch_time += periods * period;
    }
    if (e->current_frame < 0 || e->current_frame >= n)
        e->current_frame = 0;
    return e->frame_textures[e->current_frame];
}

float R_ScriptTexCoordS(float coordinate, int index)
{
    return TexCoord(coordinate, index, 0);
}

float R_ScriptTexCoordT(float coordinate, int index)
{
    return TexCoord(coordinate, index, 1);
}

// ---------------------------------------------------------------------------------------
// A 2D picture through its stages

void Draw_PicWithScript(int x, int y, const Picture* pic)
{
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + pic->width), y1 = static_cast<float>(y + pic->height);
    // As a coordinate, s starts at 0: the field holds the script index.
    const float s0 = 0, s1 = pic->sh, t0 = pic->tl, t1 = pic->th;

    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    std::bitset<MAX_TEXTURE_SCRIPTS> drawn;
    // Index 0 is the empty script: the picture alone, once.
    int next = ValidIndex(Picture_ScriptIndex(pic));
    do {
        // Each stage draws with its own script's transforms.
        const int stage = next;
        drawn.set(static_cast<size_t>(stage));
        const TextureScript* e = &texture_scripts[stage];
        int texture = e->anim ? R_ScriptAnimTexture(stage) : e->base_texture;
        if (!texture)
            texture = pic->texture;
        next = ValidIndex(e->stage_index);
        // A stage without any texture (a picture that was never loaded) draws nothing rather
        // than a plain quad.
        if (!texture)
            continue;
        if (e->blendfunc)
            glColor4f(1, 1, 1, e->alpha);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glBegin(GL_QUADS);
        glTexCoord2f(R_ScriptTexCoordS(s0, stage), R_ScriptTexCoordT(t0, stage));
        glVertex2f(x0, y0);
        glTexCoord2f(R_ScriptTexCoordS(s1, stage), R_ScriptTexCoordT(t0, stage));
        glVertex2f(x1, y0);
        glTexCoord2f(R_ScriptTexCoordS(s1, stage), R_ScriptTexCoordT(t1, stage));
        glVertex2f(x1, y1);
        glTexCoord2f(R_ScriptTexCoordS(s0, stage), R_ScriptTexCoordT(t1, stage));
        glVertex2f(x0, y1);
        glEnd();
        if (e->blendfunc)
            glColor4f(1, 1, 1, 1);
    } while (next && !drawn[static_cast<size_t>(next)]);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
