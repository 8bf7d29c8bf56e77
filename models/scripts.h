// The texture scripts (Rscript, scripts/textures.txt) and the model scripts (mscript,
// scripts/models.txt): extra behaviour attached to textures and models by name. Both files
// are read once, when 2D drawing starts on a client; a dedicated server reads neither, so
// its tables stay empty and no script is ever found there.
//
// Both tables hold 512 entries filled from index 1; index 0 is never filled and means no
// script. Further entries of a file are ignored.
#pragma once

#include <cstdint>

#include "models/model.h"
#include "models/models.h"

struct Picture;

enum {
    MAX_TEXTURE_SCRIPTS = 512,
    MAX_MODEL_SCRIPTS = 512,
    SCRIPT_NAME_SIZE = 56,
    SCRIPT_MODEL_NAME_SIZE = 255,
    SCRIPT_DETAIL_NAME_SIZE = 256,
    SCRIPT_STAGE_NAME_SIZE = 60,
    SCRIPT_MAX_FRAMES = 20,
};

struct TextureScript {
    char name[SCRIPT_NAME_SIZE];
    char base_image[SCRIPT_NAME_SIZE];  // "map"; the entry's own name when none is given
    int base_texture;
    float texscale;  // coordinate scale; 1 after "{"
    int map;         // the flags of the keywords of the same names
    int turb;
    int scroll;
    int turbvert;
    int anim;
    int grass;
    int grass2;
    char grass_model_name[SCRIPT_MODEL_NAME_SIZE];
    char grass2_model_name[SCRIPT_MODEL_NAME_SIZE];
    float grass_density;
    float grass2_density;
    Model* grass_model;
    Model* grass2_model;
    int detail;
    char detail_image[SCRIPT_DETAIL_NAME_SIZE];
    int detail_texture;
    float detail_scale;
    int smokefire;
    int smokefire_amount;
    float smokefire_value;
    // Surface kinds.
    int water;
    int flight;
    int frain;
    int fsnow;
    int ftele;
    int fullbrights;
    int lava_or_water;  // "islava" and "iswater"
    int issky;
    int istele;
    int nodraw;
    float turb_params[2];
    float turbvert_param;
    float scroll_speed[2];  // s and t, per second of host_real_clock
    float alpha;            // 1 after "{"; applied only with blendfunc
    int blendfunc;
    int envmap;
    float animtime;  // seconds a frame shows; 1 after "{"
    int frame_count;
    char frame_images[SCRIPT_MAX_FRAMES][SCRIPT_NAME_SIZE];
    int frame_textures[SCRIPT_MAX_FRAMES];
    int current_frame;
    double switch_time;  // host_game_clock of the last frame switch
    int stage_index;     // the next stage, 0 for none
    char stage_name[SCRIPT_STAGE_NAME_SIZE];
};

struct ModelScript {
    char name[SCRIPT_NAME_SIZE];  // compared ignoring case with the model's name
    Model* model;                 // the model it was last applied to
    int corona;
    // The switches of the use_* keywords and "glow", indexed like the model's (the
    // script-effects slot unused: that flag is the one below).
    int effect_switch[FX_SWITCH_COUNT];
    int use_grass2;
    int script_effects;  // "effects" or "flags" was given
    int use_flies1;
    float effect_words[2];  // each the bitwise OR of integer parts
    float effect_value3;
    int flags;  // the bitwise OR of integer parts
    int fullbright;
    float glow_colour[3];
    int glow_size;
    int noshadow;
    int corona_size;
};

extern TextureScript texture_scripts[MAX_TEXTURE_SCRIPTS];
extern ModelScript model_scripts[MAX_MODEL_SCRIPTS];

// Read the two files (Draw_Init, in that order). Each read starts from an empty table.
void R_LoadRscripts();
void R_LoadMscripts();

// R_LookupTextureScript (models/models.h) gives the index of the script of a name, with its
// images and models resolved again at every lookup.
// Resolves a script's stage, images, grass models and detail image. A grass model asked for
// while a model is being loaded is loaded once that load is done (R_LoadPendingScriptModels).
void R_LoadTextureScriptTextures(int index);

// Grass models of texture scripts looked up while a model loader ran: the model registry
// loads them when its outermost load is over, or forgets them when that load failed.
void R_LoadPendingScriptModels();
void R_DropPendingScriptModels();

// The texture number of the script's current animation frame (host_game_clock); the base
// texture for a script without frames.
int R_ScriptAnimTexture(int index);
// A texture coordinate through the script's scroll, turbulence and scale (host_real_clock).
float R_ScriptTexCoordS(float coordinate, int index);
float R_ScriptTexCoordT(float coordinate, int index);

// Draws a 2D picture through its script's stages; the script index is in the bits of the
// picture's s-start field.
void Draw_PicWithScript(int x, int y, const Picture* pic);

// Mod_ApplyModelScript (models/model.h) applies the script of a model's name; this copies
// entry index into the model.
void Mod_SetupModelScript(int index, Model* model);
