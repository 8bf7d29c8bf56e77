// The crosshair script (scripts/crosshair.txt: up to ten crosshairs, each an image with a
// size, a colour and an alpha) and the rotating-skybox script (scripts/skybox.txt: six-face
// skyboxes with a tint and a display time each, which the sky drawer steps through). Both
// are read on a client when 2D drawing starts, after the texture and model scripts.
// Without a crosshair script the built-in crosshair is drawn; without a skybox script the
// sky is not rotated.
#pragma once

enum {
    CROSSHAIR_ENTRIES = 10,
    RSKYBOX_ENTRIES = 100,
    RSKYBOX_FACES = 6,
    SCRIPT_IMAGE_BASE_NAME = 80,
    CROSSHAIR_BUILTIN_SIZE = 32,
};

// One entry of either script.
struct ScriptImageEntry {
    float xsize;  // 2D screen pixels
    float ysize;
    float alpha;
    float red, green, blue;
    float delay;                              // seconds (skybox only)
    char base_name[SCRIPT_IMAGE_BASE_NAME];  // (skybox only)
};

extern ScriptImageEntry crosshair_entries[CROSSHAIR_ENTRIES];
// Texture slot n belongs to crosshair n; slot 1 holds the built-in crosshair until the script
// replaces it.
extern int crosshair_textures[CROSSHAIR_ENTRIES];
extern int crosshair_script_loaded;  // cleared when no crosshair script is found

extern ScriptImageEntry rskybox_entries[RSKYBOX_ENTRIES];
// Six faces per entry: rt, bk, lf, ft, up, dn.
extern int rskybox_faces[RSKYBOX_ENTRIES][RSKYBOX_FACES];
extern int rskybox_count;  // the "file" keywords read, at most the table's size
extern int rskybox_loaded;
extern int rskybox_index;  // the entry shown now
extern float rskybox_switch_time;  // client time of the next switch

// Draw_LoadCrosshairScript and Draw_LoadRSkyboxScript are declared with the other script
// readers (models/models.h), as is Draw_ScriptCrosshair (n, 0 to 9).

// The rotating skybox: back to entry 0 at once (a new map, the start of the script reading).
void R_RSkyboxReset();
// The sky drawer's step at each sky-box drawing; the second form takes the client time.
void R_RSkyboxAdvance();
void R_RSkyboxAdvanceAt(double client_time);
// The current entry's tint as the OpenGL colour.
void R_RSkyboxColor();

// The upper left corner of crosshair n on the 2D screen, its size, colour and texture as
// Draw_ScriptCrosshair draws it; false for a number outside 0 to 9.
struct CrosshairQuad {
    int x, y;
    float width, height;
    float red, green, blue, alpha;
    int texture;
};
bool Draw_CrosshairQuad(int n, CrosshairQuad* quad);
