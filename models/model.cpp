// The model registry, visibility rows and the effect presets.
#include "models/model.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/scripts.h"
#include "render/render.h"

// The first mod_numknown slots are registered. Slots are neither moved nor released here, so a
// pointer to one stays good.
constinit Model mod_slots[MAX_MOD_KNOWN]{};
int mod_numknown = 0;
// The model being loaded. Mod_LoadModel sets it, together with mod_block_name, just before the
// loader runs, and a nested load overwrites both.
Model* loadmodel = nullptr;
// Number of loaders now running, one inside another. Work that must wait for the outermost load
// tests it for zero.
int mod_load_depth = 0;
char mod_block_name[32];
// Shared result buffer of Mod_ExpandVisibilityRow; the next expansion overwrites it.
uint8_t mod_vis_row[MOD_VIS_ROW_SIZE];
uint8_t mod_all_visible_row[MOD_VIS_ROW_SIZE];

constinit CvarRecord gl_subdivide_size = CVAR("gl_subdivide_size", "128", 1, 0);

// Handed out for an empty name once every slot is registered: it reads as a loaded map
// model without data, like the unclaimed slot behind the last registered one.
constinit static Model mod_spare_slot{};

// The row count must agree with MOD_EFFECT_SWITCH_KEYWORDS: extra rows do not compile, while
// missing ones would leave zeroed entries at the end. Different keywords may give the same effect,
// as "effects" and "flags" do.
const EffectSwitchKeyword mod_effect_switch_keywords[MOD_EFFECT_SWITCH_KEYWORDS] = {
    {"use_FIRE2", FX_FIRE_TRAIL, 1},
    {"use_MISSILE", FX_FIRE_TRAIL, 1},
    {"use_FIRELAMP", FX_FIRE_LAMP, 2},
    {"use_BLUEFIRE2", FX_BLUE_FIRE2, 7},
    {"use_BLUEFIRE", FX_BLUE_FIRE, 6},
    {"use_DOWFIRE", FX_DOW_FIRE, 8},
    {"use_ENGINEFIRE2", FX_ENGINE_FIRE2, 9},
    {"use_BIGFIRE", FX_BIG_FIRE, 10},
    {"use_FOGMAKER", FX_FOG_MAKER, 11},
    {"use_FOGMAKERLITE", FX_FOG_MAKER_LITE, 12},
    {"use_WATERFALL", FX_WATERFALL, 13},
    {"use_SPARKSHOWER", FX_SPARK_SHOWER, 14},
    {"use_ALIENBLOOD", FX_ALIEN_BLOOD, 16},
    {"use_BOLTFX", FX_BOLT, 17},
    {"use_SUN", FX_SUN, 18},
    {"use_LASER", FX_LASER, 19},
    {"use_SPIKE", FX_SPIKE, 20},
    {"glow", FX_GLOW, 21},
    {"use_LUX", FX_LUX, 0},
    {"use_GIB", FX_GIB, 23},
    {"use_GRASS", FX_GRASS, 24},
    {"use_LUX2", FX_LUX2, 25},
    {"use_LASERBEAM", FX_LASER_BEAM, 26},
    {"use_FOOTSOUND", FX_FOOTSTEPS, 27},
    {"use_VORE", FX_VORE, 33},
    {"use_LIGHT", FX_LIGHT, 34},
    {"effects", FX_SCRIPT_EFFECTS, 35},
    {"flags", FX_SCRIPT_EFFECTS, 35},
    {"use_WALLSMOKE", FX_WALL_SMOKE, 36},
};

// ---------------------------------------------------------------------------------------
// The placeholder model
// ---------------------------------------------------------------------------------------

namespace {

// Appends values to a fixed array at a running position. There is no bounds test at run time; the
// writer runs during constant evaluation, where a write past the array stops the build.
struct ModelImageWriter {
    std::array<uint8_t, MOD_PLACEHOLDER_MODEL_SIZE> bytes{};
    size_t at = 0;

    constexpr void U8(uint8_t v) { bytes[at++] = v; }
    // Writes the low byte first whatever the host's byte order: I32(6) becomes 06 00 00 00.
    constexpr void I32(int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++)
            U8(static_cast<uint8_t>(u >> (8 * i)));
    }
    constexpr void F32(float v) { I32(std::bit_cast<int32_t>(v)); }
    // Writes exactly width bytes, padding with zeros: "skin" in 16 gives four letters and twelve
    // zeros. Text as long as the width, like the four-letter magic, gets no terminator.
    constexpr void Text(const char* text, size_t width)
    {
        size_t i = 0;
        for (; text[i] && i < width; i++)
            U8(static_cast<uint8_t>(text[i]));
        for (; i < width; i++)
            U8(0);
    }
};

// Builds a one-triangle alias model file in memory. The writes add up to 244 bytes: 84 of header,
// 68 of skin, 36 of texture vertices, 16 of triangle and 40 of frame. MOD_PLACEHOLDER_MODEL_SIZE
// has to cover them; a larger value would leave zeros at the end. The counts in the header must
// match the data written after it.
constexpr std::array<uint8_t, MOD_PLACEHOLDER_MODEL_SIZE> BuildPlaceholderModel()
{
    ModelImageWriter w;
    w.Text("VYPO", 4);
    w.I32(6);
    // With byte * scale + origin, the packed coordinates 0 to 255 span -0.5 to 0.1 in x, -0.2 to
    // 0.2 in y and about 0.198 to 0.3 in z.
    w.F32(0.0023529413f);  // scale
    w.F32(0.0015686275f);
    w.F32(0.00040138394f);
    w.F32(-0.5f);  // scale origin
    w.F32(-0.2f);
    w.F32(0.19764711f);
    w.F32(0.61644143f);  // bounding radius
    w.F32(0);            // eye position
    w.F32(0);
    w.F32(0);
    w.I32(1);  // skins
    w.I32(8);  // skin width
    w.I32(8);  // skin height
    w.I32(3);  // vertices
    w.I32(1);  // triangles
    w.I32(1);  // frames
    w.I32(0);  // sync type
    w.I32(0);  // flags
    w.F32(0);  // size
    w.I32(0);  // one single skin of palette index 0
    // 64 is the 8 by 8 skin declared above; change the two together.
    for (int i = 0; i < 64; i++)
        w.U8(0);
    // The last two numbers of each row are the skin position; 7 is the last texel of a side of 8.
    const int texture_vertices[3][3] = {{0, 0, 0}, {0, 7, 0}, {0, 0, 7}};
    for (const auto& tv : texture_vertices)
        for (int v : tv)
            w.I32(v);
    w.I32(1);  // faces front
    w.I32(0);
    w.I32(1);
    w.I32(2);
    w.I32(0);  // one single frame
    // The frame's packed bounds, lowest corner and then highest. They enclose the three vertices
    // below, whose coordinates are all 0 or 255.
    const uint8_t box[2][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (const auto& corner : box)
        for (uint8_t b : corner)
            w.U8(b);
    w.Text("skin", 16);
    const uint8_t vertices[3][4] = {{0, 0, 0, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}};
    for (const auto& v : vertices)
        for (uint8_t b : v)
            w.U8(b);
    return w.bytes;
}

}  // namespace

// constinit forces the bytes to be made at compile time, so they are ready before any start-up
// code runs.
constinit const std::array<uint8_t, MOD_PLACEHOLDER_MODEL_SIZE> mod_placeholder_model = BuildPlaceholderModel();

// ---------------------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------------------

void Mod_InitRegistry()
{
    Cvar_RegisterVariable(&gl_subdivide_size);
    // Until this has run the row is all zeros, which reads as nothing visible, so it must come
    // before the first Mod_LeafVisibility call.
    memset(mod_all_visible_row, 0xFF, MOD_VIS_ROW_SIZE - 1);
    mod_all_visible_row[MOD_VIS_ROW_SIZE - 1] = 0;
}

// Finds a name by exact, case-sensitive comparison, or registers it in the next free slot. It
// loads nothing: a new slot is marked needs_load and Mod_LoadModel does the rest.
Model* Mod_FindSlot(const char* name)
{
    if (!name[0]) {
        // Registration never makes a slot without a name: the unclaimed slot stands in.
        if (mod_numknown < MAX_MOD_KNOWN)
            return &mod_slots[mod_numknown];
        return &mod_spare_slot;
    }

    for (int i = 0; i < mod_numknown; i++)
        if (strcmp(mod_slots[i].name, name) == 0)
            return &mod_slots[i];

    // The strcpy below relies on this test. The longest name accepted has MAX_MODEL_NAME - 1
    // characters, which leaves room for the terminator.
    if (strlen(name) >= MAX_MODEL_NAME)
        Host_Error("Mod_FindSlot: model name too long: %.64s...", name);
    if (mod_numknown == MAX_MOD_KNOWN)
        Sys_FatalError("mod_numknown == MAX_MOD_KNOWN");
    Model* model = &mod_slots[mod_numknown];
    strcpy(model->name, name);
    model->needs_load = 1;
    mod_numknown++;
    return model;
}

// Builds the path to open. A leading '*' is replaced by the decal folder: with the folder
// "decals", "*blood" becomes "decals/blood". Returns 0 if the path does not fit.
int Mod_FileName(const Model* model, char* out, int size)
{
    int written;
    if (model->name[0] == '*')
        written = snprintf(out, static_cast<size_t>(size), "%s/%s", gl_decalfolder.string, model->name + 1);
    else
        written = snprintf(out, static_cast<size_t>(size), "%s", model->name);
    // snprintf returns the length the full text would need, so a value of size or more means it
    // was cut.
    return written >= 0 && written < size;
}

// The array size of 5 admits just four letters and the terminator. The first letter goes into the
// low byte, as in Mod_RunLoader's reading of the file, so "VYPO" is 0x4F505956 in both.
static constexpr uint32_t MagicOf(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// Hands the file to the loader the name or the file's magic word picks.
static void Mod_RunLoader(Model* model, uint8_t* data, int length)
{
    // Pictures are chosen by folder before the magic word is looked at.
    if (strncmp(model->name, "pics/", 5) == 0) {
        Mod_LoadPictureModel(model, data, length);
        return;
    }
    // A file of fewer than four bytes keeps magic 0, matches none of the words and goes to the
    // brush loader, as does a file with an unknown word.
    uint32_t magic = 0;
    if (length >= 4)
        magic = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (magic == MagicOf("VYPO"))
        Mod_LoadAliasModel(model, data, length);
    else if (magic == MagicOf("VYP2"))
        Mod_LoadAliasModelGen2(model, data, length);
    else if (magic == MagicOf("VYSP"))
        Mod_LoadSpriteModel(model, data, length);
    else if (magic == MagicOf("VYP3"))
        Mod_LoadAliasModelGen3(model, data, length);
    else
        Mod_LoadBrushModel(model, data, length);
}

// Returns the model ready for use, loading it if needed. If no data is found the result is null,
// or a fatal error when fatal is set. An exception from a loader passes through to the caller
// after the bookkeeping is undone.
Model* Mod_LoadModel(Model* model, int fatal)
{
    if (!model) {
        Con_Message("Model is null in Mod_LoadModel\n");
        return nullptr;
    }
    // Cleared on every request, and set again only when this call loads the built-in bytes.
    model->placeholder = 0;

    if (!model->needs_load) {
        // Alias data lives in the cache and can be gone although needs_load is 0. Cache_Get tells;
        // if it returns null, control falls through to a fresh load. Other types are taken as
        // loaded on the flag alone.
        if (model->type != MOD_ALIAS && model->type != MOD_ALIAS3)
            return model;
        if (Cache_Get(&model->cache))
            return model;
    }

    // The load and what it names (textures, light files, scripts) look for many files that
    // are not there, often in the same missing directories: each is asked of the disk once.
    COM_LookupMemoScope lookups;

    char filename[512];
    int named = Mod_FileName(model, filename, sizeof filename);

    // Lives only as long as this call. For a placeholder data points straight into it, so a loader
    // must copy whatever it keeps.
    uint8_t buffer[1024];
    uint8_t* data = nullptr;
    int length = 0;
    // Names starting with "progs/fx_" never reach the disk: they get the built-in model, and
    // Mod_ApplyEffectPresets turns off the drawing of its mesh.
    if (strncmp(model->name, "progs/fx_", 9) == 0) {
        memcpy(buffer, mod_placeholder_model.data(), MOD_PLACEHOLDER_MODEL_SIZE);
        data = buffer;
        length = MOD_PLACEHOLDER_MODEL_SIZE;
        model->placeholder = 1;
    } else if (named) {
        data = COM_LoadFileToBuffer(filename, buffer, sizeof buffer);
        length = com_loaded_length;
    }
    // Also reached when the path did not fit filename. needs_load is not touched before this
    // point, so a slot that was waiting for its load is tried again next time.
    if (!data) {
        if (fatal)
            Sys_FatalError("Mod_NumForName: %s not found", model->name);
        return nullptr;
    }

    // The loaders take their context from these two globals, so both must be set before
    // Mod_RunLoader.
    COM_BaseName(model->name, mod_block_name, sizeof mod_block_name);
    loadmodel = model;
    model->needs_load = 0;

    // A loader that gives up leaves the slot to be loaded again on the next request.
    mod_load_depth++;
    // The catch keeps the depth count balanced. When loads are nested each level passes through
    // its own catch, and the pending script models are dropped only once the outermost load has
    // failed.
    try {
        Mod_RunLoader(model, data, length);
    } catch (...) {
        mod_load_depth--;
        model->needs_load = 1;
        if (mod_load_depth == 0)
            R_DropPendingScriptModels();
        throw;
    }
    mod_load_depth--;

    // The grass models the map's texture scripts named: their loads use the loader state and
    // the scratch block this load has just let go of.
    if (mod_load_depth == 0) {
        // The pending models are loaded through the same globals. Saving and restoring them leaves
        // loadmodel and the block name describing the model that was asked for, not the last grass
        // model.
        Model* const loaded = loadmodel;
        char block_name[sizeof mod_block_name];
        memcpy(block_name, mod_block_name, sizeof block_name);
        R_LoadPendingScriptModels();
        memcpy(mod_block_name, block_name, sizeof block_name);
        loadmodel = loaded;
    }
    return model;
}

// A name whose file is missing stays registered, so a later call finds the same slot and looks for
// the file again.
Model* Mod_GetModel(const char* name, int fatal)
{
    return Mod_LoadModel(Mod_FindSlot(name), fatal);
}

// Cache_Get is called for its effect on the cache, and its result is dropped. Nothing is loaded
// here, though an unknown name does get a slot.
void Mod_KeepCached(const char* name)
{
    Model* model = Mod_FindSlot(name);
    if (!model->needs_load && model->type == MOD_ALIAS)
        Cache_Get(&model->cache);
}

// Returns the model's data, reloading it if the cache has let it go. A sprite skips the cache
// query; Mod_LoadModel returns at once if it is loaded, and its data pointer is handed out as it
// stands. A missing file is fatal.
void* Mod_Extradata(Model* model)
{
    // A sprite's cache user points at its data on the level's hunk, which is no cache block.
    if (model->type != MOD_SPRITE)
        if (void* data = Cache_Get(&model->cache))
            return data;
    Mod_LoadModel(model, 1);
    if (!model->cache.data)
        Sys_FatalError("Mod_Extradata: caching failed");
    return model->cache.data;
}

// Makes the next request for these models read the file again. MOD_ALIAS models are left out,
// since Mod_LoadModel checks by itself whether their cached data is still there.
void Mod_MarkAllForReload()
{
    for (int i = 0; i < mod_numknown; i++)
        if (mod_slots[i].type != MOD_ALIAS)
            mod_slots[i].needs_load = 1;
}

void Mod_PrintCached()
{
    Con_Message("Cached models:\n");
    for (int i = 0; i < mod_numknown; i++)
        Con_Message("%8p : %s\n", mod_slots[i].cache.data, mod_slots[i].name);
}

// Tells whether any pixel uses palette entries 224 to 255, the last 32. A count of zero gives 0.
int Mod_HasFullbrightPixels(const uint8_t* pixels, int count)
{
    for (int i = 0; i < count; i++)
        if (pixels[i] > 223)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Leaves and visibility
// ---------------------------------------------------------------------------------------

BrushLeaf* Mod_PointInLeaf(const float* point, Model* model)
{
    // Walks the node tree from the model's head node down to the leaf that holds the point. A null
    // model is fatal, but one without usable nodes gives null, so callers must be ready for that.
    if (!model)
        Sys_FatalError("Mod_PointInLeaf: bad model");
    if (!model->nodes || model->numnodes <= 0)
        return nullptr;
    // The head node need not be node 0, so the index is checked against the node count before use.
    int head = model->hulls[0].first_clipnode;
    if (head < 0 || head >= model->numnodes)
        return nullptr;

    const BrushTreeItem* item = &model->nodes[head];
    // contents is 0 for an inner node and non-zero for a leaf, and that alone decides which of the
    // two casts is valid.
    while (item->contents == 0) {
        const BrushNode* node = static_cast<const BrushNode*>(item);
        const BrushPlane* plane = node->plane;
        // Plane types 0 to 2 are perpendicular to an axis, so the distance is simply that
        // coordinate. A point exactly on the plane goes to child 0: with type 2 and dist 64, z =
        // 64 takes child 0 and z = 63 child 1.
        float d = plane->type < 3 ? point[plane->type]
                                  : point[0] * plane->normal[0] + point[1] * plane->normal[1] +
                                        point[2] * plane->normal[2];
        item = node->children[d >= plane->dist ? 0 : 1];
    }
    return const_cast<BrushLeaf*>(static_cast<const BrushLeaf*>(item));
}

// Unpacks a row with one bit per leaf. A non-zero byte is copied; a zero is followed by the number
// of zero bytes it stands for. With 40 leaves the row has 5 bytes, and 05 00 03 80 becomes 05 00
// 00 00 80. The result is the shared mod_vis_row, so a caller that needs two rows at once must
// copy the first.
uint8_t* Mod_ExpandVisibilityRow(const uint8_t* compressed, Model* model)
{
    // Rounded up to whole bytes, so 17 leaves take 3. The clamps below keep the size within
    // mod_vis_row.
    int row = (model->numleafs + 7) / 8;
    if (row < 0)
        row = 0;
    if (row > MOD_VIS_ROW_SIZE)
        row = MOD_VIS_ROW_SIZE;

    // No compressed data means that everything is visible.
    if (!compressed) {
        memset(mod_vis_row, 0xFF, static_cast<size_t>(row));
        return mod_vis_row;
    }

    // The compressed bytes end with the model's visibility data.
    const uint8_t* in = compressed;
    // With end equal to the start, a pointer outside the model's visibility data reads nothing and
    // gives a row of zeros. The range test uses integers because ordering pointers into different
    // arrays is not defined by the language.
    const uint8_t* end = compressed;
    uintptr_t at = reinterpret_cast<uintptr_t>(compressed);
    uintptr_t start = reinterpret_cast<uintptr_t>(model->visdata);
    if (model->visdata && at >= start && at - start < static_cast<uintptr_t>(model->visdata_size))
        end = model->visdata + model->visdata_size;

    int out = 0;
    while (out < row && in < end) {
        uint8_t b = *in++;
        if (b) {
            mod_vis_row[out++] = b;
            continue;
        }
        // A zero as the very last byte has no run length after it.
        if (in == end)
            break;
        int run = *in++;
        // Keeps a run from writing past the row. A run of 0 writes nothing, but the input has
        // still moved on, so the loop ends.
        if (run > row - out)
            run = row - out;
        memset(mod_vis_row + out, 0, static_cast<size_t>(run));
        out += run;
    }
    // A row cut short by the end of the data sees nothing more.
    if (out < row)
        memset(mod_vis_row + out, 0, static_cast<size_t>(row - out));
    return mod_vis_row;
}

uint8_t* Mod_LeafVisibility(BrushLeaf* leaf, Model* model)
{
    // The first leaf gets the prepared all-visible row, whatever its own visibility pointer says.
    // That row is shared as well, so callers must not write to it.
    if (leaf == model->leafs)
        return mod_all_visible_row;
    return Mod_ExpandVisibilityRow(leaf->visibility, model);
}

// ---------------------------------------------------------------------------------------
// Effect presets
// ---------------------------------------------------------------------------------------

namespace {

// A name pattern: the whole name, or with a trailing '*' its first characters.
bool NameMatches(const char* name, const char* pattern)
{
    // "progs/bolt*" compares the first ten characters and so matches both "progs/bolt.mdl" and
    // "progs/bolt2.mdl". The test of n keeps an empty pattern from reading before its start.
    size_t n = strlen(pattern);
    if (n && pattern[n - 1] == '*')
        return strncmp(name, pattern, n - 1) == 0;
    return strcmp(name, pattern) == 0;
}

constexpr int kUnset = -1;

// One line of a preset table: the names it matches and the fields it sets (kUnset, or a
// negative glow value, leaves a field as it is).
struct PresetLine {
    // Up to four patterns; entries not given are null and are skipped.
    const char* names[4];
    int kind = kUnset;
    int flare = kUnset;
    // Negative means unset, so that 0 remains a value a line can set. For the colour the first
    // component decides for all three.
    float glow_radius = -1;
    float glow_colour[3] = {-1, -1, -1};
    int monster = kUnset;
};

// Applies the first line with a matching pattern and stops, so the order of lines within a table
// matters. Fields the line leaves unset keep what an earlier table gave them.
template <size_t N>
void ApplyFirstMatch(Model* model, const PresetLine (&table)[N])
{
    for (const PresetLine& line : table) {
        bool matched = false;
        for (const char* pattern : line.names)
            if (pattern && NameMatches(model->name, pattern))
                matched = true;
        if (!matched)
            continue;
        if (line.kind != kUnset)
            model->effect = static_cast<EffectKind>(line.kind);
        if (line.flare != kUnset)
            model->flare_size = line.flare;
        if (line.glow_radius >= 0)
            model->glow_radius = line.glow_radius;
        if (line.glow_colour[0] >= 0)
            for (int i = 0; i < 3; i++)
                model->glow_colour[i] = line.glow_colour[i];
        if (line.monster != kUnset)
            model->monster = static_cast<MonsterKind>(line.monster);
        return;
    }
}

// The list must end with a null pointer, which is the loop's only stop besides a match.
bool AnyMatches(const char* name, const char* const* patterns)
{
    for (; *patterns; patterns++)
        if (NameMatches(name, *patterns))
            return true;
    return false;
}

const PresetLine kGlowRadius[] = {
    {{"progs/missile.mdl", "progs/multimisil.mdl", "progs/plasma.mdl"}, kUnset, kUnset, 6},
    {{"progs/glow_*", "progs/bolt*", "progs/laser.mdl"}, kUnset, kUnset, 24},
    {{"progs/floater.mdl"}, kUnset, kUnset, 94},
    {{"progs/fx_enginefire.mdl", "progs/fx_ffire.mdl"}, kUnset, kUnset, 30},
    {{"progs/star2.mdl"}, kUnset, kUnset, 10},
};

// Applied after kGlowRadius, so a radius given here, as for gexp.mdl, replaces one from that
// table.
const PresetLine kGlowColour[] = {
    {{"progs/missile.mdl"}, kUnset, kUnset, -1, {0.7f, 0.49f, 0.28f}},
    {{"progs/plasma.mdl"}, kUnset, kUnset, -1, {0, 0.7f, 0}},
    {{"progs/bolt.mdl", "progs/fx_enginefire.mdl", "progs/fx_ffire.mdl", "progs/laser.mdl"},
     kUnset, kUnset, -1, {0.2f, 0.06f, 0.06f}},
    {{"progs/bolt2.mdl", "progs/floater.mdl", "progs/star2.mdl", "progs/bolt3.mdl"},
     kUnset, kUnset, -1, {0.06f, 0.06f, 0.2f}},
    {{"progs/gexp.mdl"}, kUnset, kUnset, 20, {0.7f, 0.49f, 0.28f}},
};

// The fire2 and flame2 patterns must stay above fire and flame: "progs/flame2.mdl" matches both
// lines, and in the other order it would get effect 2 instead of 4.
const PresetLine kKindAndFlare[] = {
    {{"progs/missile.mdl"}, 1},
    {{"progs/fire2*", "progs/flame2*"}, 4, 90},
    {{"progs/fire*", "progs/flame*"}, 2, 90},
    {{"progs/quaddama.mdl"}, kUnset, 90},
    {{"progs/lavaball.mdl"}, 9, 220},
    {{"progs/bolt.mdl"}, 3, 10},
    {{"progs/k_spike.mdl"}, 3, 40},
    {{"progs/floater.mdl", "progs/star2.mdl"}, 6},
    {{"progs/bolt2.mdl"}, 17},
    {{"progs/s_spike.mdl", "progs/spike.mdl"}, 20},
    {{"progs/laser.mdl"}, 19},
    {{"progs/s_light.spr"}, 42, 100, 20, {0.8f, 0.8f, 0.8f}},
    {{"progs/glow_*"}, 15},
};

// Consulted for names outside "progs/fx_", after kKindAndFlare, so a match here overrides the
// effect set there.
const PresetLine kKindOthers[] = {
    {{"progs/gib*"}, 23},
    {{"progs/grx_*"}, 24},
    {{"progs/candle*", "progs/lantern*"}, 25},
    {{"progs/player.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_PLAYER},
    {{"progs/soldier.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_SOLDIER},
    {{"progs/enforcer.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_ENFORCER},
    {{"progs/demon.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_DEMON},
    {{"progs/ogre.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_OGRE},
    {{"progs/knight.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_KNIGHT},
    {{"progs/shambler.mdl"}, 27, kUnset, -1, {-1, -1, -1}, MONSTER_SHAMBLER},
    {{"progs/cursor.spr"}, 43},
    {{"progs/v_spike.mdl"}, 6, kUnset, 10, {0.8f, 0.2f, 0.8f}},
};

// Used for "progs/fx_" names alone. Its patterns are whole names, so an fx_ model not listed keeps
// the effect it already had.
const PresetLine kKindEffectsOnly[] = {
    {{"progs/fx_enginefire.mdl", "progs/fx_ffire.mdl"}, 8},
    {{"progs/fx_enginefire2.mdl", "progs/fx_fflux.mdl"}, 9},
    {{"progs/fx_bigfire.mdl", "progs/fx_bfire.mdl"}, 10},
    {{"progs/fx_fireblue.mdl", "progs/fx_fblue.mdl"}, 6},
    {{"progs/fx_fogmaker.mdl", "progs/fx_fm.mdl"}, 11},
    {{"progs/fx_sparkshower.mdl", "progs/fx_sprks.mdl"}, 14},
    {{"progs/fx_fogmakerlite.mdl", "progs/fx_fmlit.mdl"}, 12},
    {{"progs/fx_waterfall.mdl", "progs/fx_wfall.mdl"}, 13},
    {{"progs/fx_alien.mdl"}, 16},
    {{"progs/fx_sun.mdl"}, 18},
    {{"progs/fx_lux.mdl"}, 21},
    {{"progs/fx_xlux.mdl"}, 41},
    {{"progs/fx_laserbeam.mdl"}, 26},
    {{"progs/fx_glare.mdl"}, 39},
    {{"progs/fx_glare2.mdl"}, 42},
    {{"progs/fx_glow.mdl"}, 22},
    {{"progs/fx_vore.mdl"}, 33},
    {{"progs/fx_light.mdl"}, 34},
};

const PresetLine kFlares[] = {
    {{"progs/flare.spr", "progs/bigflare.spr"}, kUnset, kUnset, 40, {0.7f, 0.7f, 0.7f}},
};

const char* const kNoShadow[] = {
    "progs/lavaball.mdl", "progs/laser.mdl", "progs/boss.mdl",    "progs/oldone.mdl",
    "progs/missile.mdl",  "progs/grenade.mdl", "progs/spike.mdl", "progs/s_spike.mdl",
    "progs/zom_gib.mdl",  "progs/star2.mdl",  "progs/v_*",        "progs/bolt*",
    "progs/gib*",         "progs/h_*",        "progs/fx_*",       "progs/flame*",
    nullptr,
};

const char* const kFullbright[] = {
    "progs/laser.mdl", "progs/lavaball.mdl", "progs/gexp.mdl", "progs/bolt*", "progs/flame*", nullptr,
};

}  // namespace

// Derives the drawing settings from the model's name by running the tables in a fixed order, later
// ones overriding earlier ones. Glow, mesh_drawn, noshadow and fullbright are set afresh here;
// effect, flare_size and monster change only when a line sets them, so values from before the call
// can remain.
void Mod_ApplyEffectPresets(Model* model)
{
    const char* name = model->name;
    model->mesh_drawn = 1;
    model->glow_radius = 0;
    model->glow_colour[0] = model->glow_colour[1] = model->glow_colour[2] = 0;

    ApplyFirstMatch(model, kGlowRadius);
    ApplyFirstMatch(model, kGlowColour);
    ApplyFirstMatch(model, kKindAndFlare);

    if (strcmp(name, "progs/multimisil.mdl") == 0) {
        model->effect = static_cast<EffectKind>(7);
    } else if (strncmp(name, "progs/fx_", 9) != 0) {
        ApplyFirstMatch(model, kKindOthers);
    } else {
        ApplyFirstMatch(model, kKindEffectsOnly);
        // The mesh of an fx_ model is just the placeholder triangle; the name serves to choose an
        // effect.
        model->mesh_drawn = 0;
    }

    ApplyFirstMatch(model, kFlares);
    model->noshadow = AnyMatches(name, kNoShadow) ? 1 : 0;
    model->fullbright = AnyMatches(name, kFullbright) ? 1 : 0;
    // Must come before flare_size is cleared below. "progs/fire.mdl" gets effect 2 and flare 90
    // and is not in kNoShadow; the flare turns its shadow off here, and only then is the flare
    // itself removed.
    if (model->flare_size || model->fullbright)
        model->noshadow = 1;
    if (model->effect == 2)
        model->flare_size = 0;
}
