// The classic screens of single-player use and of the settings: load and save, the options
// list with its four settings screens (controls, sound, video, misc), the key bindings and
// the class choice. Every change they make is a cvar set, a queued command or a binding.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/menu.h"

// Each screen is a pair of functions, one that draws and one that handles a key, and the two share
// a cursor declared here, so a row keeps its place for as long as the program runs. The four
// settings screens are tables of rows: one drawing function and one key function walk whichever
// table they are given, and the row's kind decides how it is shown and changed. Rows read their
// cvars afresh on every draw and keep no copy, so a change made elsewhere shows at once. The key
// bindings, class choice and save slots have key handlers of their own, which store bindings or
// put commands in the command buffer.
int menu_options_cursor = 0, menu_controls_cursor = 0, menu_keys_cursor = 0, menu_sound_cursor = 0,
    menu_video_cursor = 0, menu_misc_cursor = 0, menu_class_cursor = 0, menu_slot_cursor = 0;
// Nonzero between ENTER on the keys screen and the next key press, which is then taken as the key
// to bind instead of as a menu command.
int menu_keys_waiting = 0;

namespace {

// A cursor moved by one with the menu's move sound, wrapping within 0 .. count - 1.
void Menu_MoveCursor(int* cursor, int step, int count)
{
    // The second "+ count" and "%" are needed because C++ gives a negative remainder for a
    // negative number: from row 0 of 4, step -1 gives -1, then 3. The count must not be zero.
    Menu_Sound("misc/menu1.wav");
    *cursor = ((*cursor + step) % count + count) % count;
}

// The label of a list screen's row: its words right-aligned in 22 columns.
void Menu_PutLabel(int row, const char* words)
{
    // At 8 pixels a character, 22 columns from x 16 end at x 192, just left of the list cursor at
    // 200 and the values at 220. Shorter labels are padded on the left; one over 22 characters
    // would run into the cursor.
    char label[32];
    snprintf(label, sizeof label, "%22s", words);
    Menu_PutAltText(16, 32 + 8 * row, label);
}

// The cursor's row must use the same 32 + 8 x row spacing as Menu_PutLabel, or it would point
// between the labels.
void Menu_PutListCursor(int cursor)
{
    Menu_PutChar(200, 32 + 8 * cursor, Menu_BlinkCursor());
}

// ---------------------------------------------------------------------------------------
// The settings rows

enum SettingKind { SETTING_ACTION, SETTING_STEP, SETTING_TOGGLE, SETTING_SPECIAL };

// One row of a settings screen. The kind says which of the other fields count: a toggle uses only
// its cvar, a step uses the cvar, the numbers, the tint and perhaps the after hook, and action and
// special rows have no cvar and work through their function pointers. The builders below fill the
// fields by position, so a field added or moved here must be added or moved in all three.
struct Setting {
    const char* label;
    SettingKind kind;
    const char* cvar;
    // A step row: the step upward, the range; its slider shows (value + offset) x scale.
    float step, low, high;
    // For Mouse Speed the range is 1 .. 11, the offset -1 and the scale 0.1, so a sensitivity of 6
    // shows as (6 - 1) x 0.1 = 0.5, the middle of the slider.
    float offset, scale;
    // A slider drawn tinted, when one of these is not 1.
    float tint[3];
    // An action or special row's adjustment (direction +1 or -1), and a special row's on/off.
    void (*adjust)(int direction);
    // Called on each draw of a special row, so it should only read state and change nothing.
    int (*shown_on)();
    // What a step row holds after its step, or null.
    void (*after)();
};

// The default tint. Menu_DrawSettings compares against these ones and leaves the drawing colour
// alone when they match.
constexpr float kWhite[3] = {1, 1, 1};

// The tint is taken as a reference to an array of exactly three floats, so a shorter array does
// not compile. Its values are copied into the row.
Setting Step(const char* label, const char* cvar, float step, float low, float high, float offset, float scale,
             const float (&tint)[3] = kWhite, void (*after)() = nullptr)
{
    return {label, SETTING_STEP, cvar, step, low, high, offset, scale, {tint[0], tint[1], tint[2]},
            nullptr, nullptr, after};
}

Setting Toggle(const char* label, const char* cvar)
{
    return {label, SETTING_TOGGLE, cvar, 0, 0, 0, 0, 0, {1, 1, 1}, nullptr, nullptr, nullptr};
}

// Leaving out shown_on makes the row a plain action, drawn with its label alone; giving it makes a
// special row with an on/off word. Menu_DrawSettings calls shown_on unchecked on the strength of
// this choice.
Setting Special(const char* label, void (*adjust)(int), int (*shown_on)() = nullptr)
{
    return {label, shown_on ? SETTING_SPECIAL : SETTING_ACTION, nullptr, 0, 0, 0, 0, 0, {1, 1, 1},
            adjust, shown_on, nullptr};
}

float Value(const char* cvar)
{
    return Cvar_GetValue(cvar);
}

// The direction is ignored, so LEFT and RIGHT open the key bindings just as ENTER does.
void Menu_BindKeysRow(int)
{
    Menu_Keys_f();
}

// Flips between 200 and 400 by the forward speed alone and writes both speeds, so a differing back
// speed is brought into line. A custom forward speed of 300 counts as running and goes to 200.
void Menu_AlwaysRun(int)
{
    const float speed = Value("cl_forwardspeed") > 200 ? 200 : 400;
    Cvar_SetFloat("cl_forwardspeed", speed);
    Cvar_SetFloat("cl_backspeed", speed);
}

int Menu_AlwaysRunOn()
{
    return Value("cl_forwardspeed") > 200;
}

// Only the sign changes, so a pitch speed the player has tuned, say 0.03, becomes -0.03 and comes
// back unchanged on the next press.
void Menu_InvertMouse(int)
{
    Cvar_SetFloat("m_pitch", -Value("m_pitch"));
}

int Menu_InvertMouseOn()
{
    return Value("m_pitch") < 0;
}

// The fog's start stays at least 500 units before its end, each within its own range
// (start 0 .. 4096, end 500 .. 4096): the value not moved gives way when the one moved
// cannot keep the gap inside its range.
void Menu_FogStartHeld()
{
    // Both values are read back from the cvars, so this must run after Menu_Adjust has stored the
    // clamped step.
    float start = Value("gl_fogstart");
    const float end = Value("gl_fogend");
    // With start 1000 and end 1500, a step up makes start 1050 and the gap 450; start is then put
    // back to 1000. Start thus stops at the limit and does not push the end along.
    if (end - start < 500) {
        start = end - 500;
        // Reached only when the end itself is below 500, for instance 300 set outside this menu:
        // start would be -200, so it becomes 0 and the end is raised to 500.
        if (start < 0) {
            start = 0;
            Cvar_SetFloat("gl_fogend", 500);
        }
        Cvar_SetFloat("gl_fogstart", start);
    }
}

void Menu_FogEndHeld()
{
    const float start = Value("gl_fogstart");
    float end = Value("gl_fogend");
    // The mirror case: with start 800 and end 1300, a step down to 1250 is put back to 1300.
    if (end - start < 500) {
        end = start + 500;
        // With start at 3800 the end would have to be 4300, beyond its range. It stops at 4096 and
        // start is drawn back to 3596, which keeps the gap at exactly 500.
        if (end > 4096) {
            end = 4096;
            Cvar_SetFloat("gl_fogstart", 4096 - 500);
        }
        Cvar_SetFloat("gl_fogend", end);
    }
}

constexpr float kRed[3] = {1, 0, 0}, kGreen[3] = {0, 1, 0}, kBlue[3] = {0, 0, 1};

// The order of the entries is the order on the screen, and the cursor is an index into the table.
// Rows can be added or moved here without touching the drawing or key code.
const Setting controls_rows[] = {
    Special("Bind Keys", Menu_BindKeysRow),
    Step("Mouse Speed", "sensitivity", 0.5f, 1, 11, -1, 0.1f),
    Special("Always Run", Menu_AlwaysRun, Menu_AlwaysRunOn),
    Special("Invert Mouse", Menu_InvertMouse, Menu_InvertMouseOn),
    Toggle("Lookspring", "lookspring"),
    Toggle("Lookstrafe", "lookstrafe"),
};

const Setting sound_rows[] = {
    Step("CD Music Volume", "bgmvolume", 0.05f, 0, 1, 0, 1),
    Step("Sound Volume", "volume", 0.05f, 0, 1, 0, 1),
};

const Setting video_rows[] = {
    Step("Screen size", "viewsize", 10, 30, 120, -30, 1 / 90.0f),
    Step("Brightness", "brightness", -0.05f, 0.5f, 1, -1, -2),
    Toggle("Shadows", "r_shadows"),
    Step("Water Alpha", "r_wateralpha", 0.05f, 0, 1, 0, 1),
    Step("Console Alpha", "con_alpha", 0.05f, 0, 1, 0, 1),
    Step("Status Bar Alpha", "sbar_alpha", 0.05f, 0, 1, 0, 1),
    Toggle("Glows", "gl_glows"),
    Toggle("Fullbrights", "gl_fbr"),
    Toggle("Enviroment Mapping", "gl_envmap"),
    Toggle("Underwater Caustics", "gl_caustics"),
    Toggle("Fading CenterPrints", "centerfade"),
    Toggle("Fog", "gl_fogenable"),
    Step("Fog Start", "gl_fogstart", 50, 0, 4096, 0, 1 / 4096.0f, kWhite, Menu_FogStartHeld),
    Step("Fog End", "gl_fogend", 50, 500, 4096, 0, 1 / 4096.0f, kWhite, Menu_FogEndHeld),
    Step("Red Fog", "gl_fogred", 0.05f, 0, 1, 0, 1, kRed),
    Step("Green Fog", "gl_foggreen", 0.05f, 0, 1, 0, 1, kGreen),
    Step("Blue Fog", "gl_fogblue", 0.05f, 0, 1, 0, 1, kBlue),
    Step("Crosshair", "crosshair", 1, 0, 10, 0, 0.1f),
    Toggle("GeoCaustic", "gl_geocaustics"),
    Toggle("AutoLavaFire", "r_autolava"),
    Toggle("AutoTeleport", "r_autotele"),
    Toggle("AutoFogwater", "r_autofogwater"),
    Step("ExtraFX Level", "extra_fx", 1, 0, 10, 0, 0.1f),
    Step("Particle Near Limit", "gl_particle_limiter", 0.5f, 0, 20, 0, 1 / 20.0f),
    Step("Weapon Bobing Style", "cl_bobk2", 0.5f, 0, 4, 0, 1 / 4.0f),
    Step("Sky Flat", "sv_skyflattern", 0.5f, 0, 64, 0, 1 / 64.0f),
    Step("Sky Speed", "sv_skyspeedscale", 0.5f, 0, 64, 0, 1 / 64.0f),
    Step("Sky Size", "sv_skydim", 0.5f, 0, 64, 0, 1 / 64.0f),
    Step("Sky Slow", "sv_skyvalue", 0.5f, 0, 64, 0, 1 / 64.0f),
};

const Setting misc_rows[] = {
    Toggle("Improved Aiming", "impaim"),
    Toggle("Chase Camera", "chase_active"),
    Toggle("Clear Clip Area", "gl_clear"),
    Toggle("Show Weapon", "r_drawviewmodel"),
    Toggle("Mouse Look", "in_mlook"),
    Toggle("Fps Counter", "show_fps"),
    Toggle("Boobing Items", "r_bobbing"),
    Step("Wave Size", "r_wave", 1, 0, 20, 0, 0.05f),
    Toggle("MapShots", "mapshots"),
};

// Takes the row count from the array's type, so the screens follow their tables when rows are
// added. A plain pointer would not match and fails to compile.
template <int N>
constexpr int Rows(const Setting (&)[N])
{
    return N;
}

// Applies one key press to a row. Direction matters only to step rows and to those adjust
// functions that heed it; a toggle flips either way.
void Menu_Adjust(const Setting& row, int direction)
{
    Menu_Sound("misc/menu3.wav");
    switch (row.kind) {
    case SETTING_ACTION:
    case SETTING_SPECIAL:
        row.adjust(direction);
        break;
    case SETTING_TOGGLE:
        // Any nonzero value counts as on and becomes 0, so a cvar holding 2 goes to 0 and then to
        // 1, not back to 2.
        Cvar_SetFloat(row.cvar, Value(row.cvar) == 0 ? 1 : 0);
        break;
    case SETTING_STEP: {
        // A negative step reverses the direction, but low and high remain the true ends of the
        // range. A value set outside the range elsewhere is pulled inside by the first press: a
        // viewsize of 200 plus 10 is clamped to 120.
        float value = Value(row.cvar) + row.step * (float)direction;
        if (!(value >= row.low))  // NaN too
            value = row.low;
        if (value > row.high)
            value = row.high;
        Cvar_SetFloat(row.cvar, value);
        // The hook runs after the cvar is stored because it reads the new value from there.
        if (row.after)
            row.after();
        break;
    }
    }
}

// Draws every row from the cvars' current values, then the cursor. It has no scrolling: row r sits
// at 32 + 8 x r, so a longer table simply reaches further down.
void Menu_DrawSettings(const Setting* rows, int count, int cursor)
{
    for (int r = 0; r < count; r++) {
        const Setting& row = rows[r];
        const int y = 32 + 8 * r;
        Menu_PutLabel(r, row.label);
        switch (row.kind) {
        case SETTING_ACTION:
            break;
        case SETTING_SPECIAL:
            Menu_DrawOnOff(220, y, row.shown_on());
            break;
        case SETTING_TOGGLE:
            Menu_DrawOnOff(220, y, Menu_CvarInt(row.cvar) != 0);
            break;
        case SETTING_STEP: {
            // The fraction is not clamped here, so a cvar set outside its range elsewhere can give
            // less than 0 or more than 1.
            const float fraction = (Value(row.cvar) + row.offset) * row.scale;
            const bool tinted = row.tint[0] != 1 || row.tint[1] != 1 || row.tint[2] != 1;
            if (tinted) {
                ui_draw.modulate(1);
                ui_draw.colour(row.tint[0], row.tint[1], row.tint[2]);
            }
            Menu_DrawSlider(220, y, fraction);
            // The colour and modulate settings outlast the slider, so they are put back here;
            // otherwise the labels and sliders drawn next would take on the tint.
            if (tinted) {
                ui_draw.colour(1, 1, 1);
                ui_draw.modulate(0);
            }
            break;
        }
        }
    }
    Menu_PutListCursor(cursor);
}

// The key handling shared by the four settings screens. The caller passes its own cursor and the
// count of the same table, which keeps rows[*cursor] within bounds.
void Menu_SettingsKey(const Setting* rows, int count, int* cursor, int key)
{
    switch (key) {
    // ENTER steps a slider upward just like RIGHT, and flips or runs the other kinds of row.
    case K_ENTER:
        menu_entry_sound = 1;
        Menu_Adjust(rows[*cursor], 1);
        break;
    case K_RIGHTARROW:
        Menu_Adjust(rows[*cursor], 1);
        break;
    case K_LEFTARROW:
        Menu_Adjust(rows[*cursor], -1);
        break;
    case K_ESCAPE:
        Menu_Main_f();
        break;
    case K_UPARROW:
        Menu_MoveCursor(cursor, -1, count);
        break;
    case K_DOWNARROW:
        Menu_MoveCursor(cursor, 1, count);
        break;
    default:
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Options (state 8) and the settings screens (9, 11, 12, 13)

void Menu_Options_f()
{
    Menu_Open(MENU_OPTIONS);
}

void Menu_Controls_f()
{
    Menu_Open(MENU_CONTROLS);
}

void Menu_Sound_f()
{
    Menu_Open(MENU_SOUND);
}

void Menu_Video_f()
{
    Menu_Open(MENU_VIDEO);
}

void Menu_Misc_f()
{
    Menu_Open(MENU_MISC);
}

void Menu_DrawOptions()
{
    static const char* const rows[] = {"Controls", "Sound", "Video", "Misc"};
    Menu_PutPic(16, 4, Menu_CachePic("gfx/kplaque.lmp"));
    Menu_PutCentredPic(4, "gfx/p_option.lmp");
    for (int r = 0; r < 4; r++)
        Menu_PutLabel(r, rows[r]);
    Menu_PutListCursor(menu_options_cursor);
}

void Menu_OptionsKey(int key)
{
    // In the same order as the labels in Menu_DrawOptions, since the cursor indexes both. A fifth
    // screen would need both lists, the counts of 4 and the mask of 3 changed together.
    static const int screens[] = {MENU_CONTROLS, MENU_SOUND, MENU_VIDEO, MENU_MISC};
    switch (key) {
    case K_ENTER:
        Menu_Open(screens[menu_options_cursor & 3]);
        break;
    case K_ESCAPE:
        Menu_Main_f();
        break;
    case K_UPARROW:
        Menu_MoveCursor(&menu_options_cursor, -1, 4);
        break;
    case K_DOWNARROW:
        Menu_MoveCursor(&menu_options_cursor, 1, 4);
        break;
    default:
        break;
    }
}

void Menu_DrawControls()
{
    Menu_DrawSettings(controls_rows, Rows(controls_rows), menu_controls_cursor);
}

void Menu_ControlsKey(int key)
{
    Menu_SettingsKey(controls_rows, Rows(controls_rows), &menu_controls_cursor, key);
}

void Menu_DrawSound()
{
    Menu_DrawSettings(sound_rows, Rows(sound_rows), menu_sound_cursor);
}

void Menu_SoundKey(int key)
{
    Menu_SettingsKey(sound_rows, Rows(sound_rows), &menu_sound_cursor, key);
}

void Menu_DrawVideo()
{
    Menu_DrawSettings(video_rows, Rows(video_rows), menu_video_cursor);
}

void Menu_VideoKey(int key)
{
    Menu_SettingsKey(video_rows, Rows(video_rows), &menu_video_cursor, key);
}

void Menu_DrawMisc()
{
    Menu_DrawSettings(misc_rows, Rows(misc_rows), menu_misc_cursor);
}

void Menu_MiscKey(int key)
{
    Menu_SettingsKey(misc_rows, Rows(misc_rows), &menu_misc_cursor, key);
}

// ---------------------------------------------------------------------------------------
// Keys (state 10)

const MenuKeyRow menu_key_rows[MENU_KEY_ROWS] = {
    {"+attack", "attack"},
    {"impulse 10", "change weapon"},
    {"+jump", "jump / swim up"},
    {"+forward", "walk forward"},
    {"+back", "backpedal"},
    {"+moveleft", "step left"},
    {"+moveright", "step right"},
    {"+left", " turn left"},
    {"+right", " turn right"},
    {"+speed", " run"},
    {"+strafe", " sidestep"},
    {"+lookup", " look up"},
    {"+lookdown", " look down"},
    {"centerview", " center view"},
    {"+mlook", " mouse look"},
    {"+klook", " keyboard look"},
    {"+moveup", "swim up"},
    {"+movedown", "swim down"},
    {"toggle mod_focus", " flashlight"},
    {"messagemode3", " fast command"},
    {"toggleviewmode", " toggleviewmodes"},
    {"i 100", "*add wendbot"},
    {"i 102", "*del wendbot"},
    {"menu main", "*main localmenu"},
    {"menu_up", "*menu up"},
    {"menu_down", "*menu down"},
    {"menu_exec", "*menu exec"},
    {"screenshot", " screenshot"},
};

namespace {

// A key counts as bound to a command when its binding begins with the command's text.
bool Menu_BoundTo(int key, const char* command)
{
    // A key with no binding may hold a null pointer, which must be ruled out before strncmp.
    const char* binding = key_bindings[key];
    return binding && !strncmp(binding, command, strlen(command));
}

// Goes through all 256 keys, not just the two the screen shows, so a third or fourth key bound to
// the command is cleared as well. Bindings that merely begin with the command go too.
void Menu_UnbindCommand(const char* command)
{
    for (int key = 0; key < 256; key++)
        if (Menu_BoundTo(key, command))
            Key_StoreBinding(key, "");
}

}  // namespace

// Gives the two lowest-numbered keys bound to the command, with -1 for a place not filled. The
// places fill in order, so keys[0] == -1 means there is no key at all.
void Menu_FindKeys(const char* command, int keys[2])
{
    keys[0] = keys[1] = -1;
    int found = 0;
    for (int key = 0; key < 256 && found < 2; key++)
        if (Menu_BoundTo(key, command))
            keys[found++] = key;
}

void Menu_Keys_f()
{
    Menu_Open(MENU_KEYS);
}

void Menu_DrawKeys()
{
    Menu_PutCentredPic(4, "gfx/ttl_cstm.lmp");
    // The hint and the cursor's '=' both follow the waiting flag, so the player can see that the
    // next key will be bound.
    if (menu_keys_waiting)
        Menu_PutAltText(12, 32, "Press a key or button for this action");
    else
        Menu_PutAltText(18, 32, "Enter to change, backspace to clear");
    for (int r = 0; r < MENU_KEY_ROWS; r++) {
        const int y = 48 + 8 * r;
        Menu_PutAltText(16, y, menu_key_rows[r].label);
        int keys[2];
        Menu_FindKeys(menu_key_rows[r].command, keys);
        if (keys[0] == -1) {
            Menu_PutAltText(156, y, "???");
            continue;
        }
        // The name of the first key is copied: the next name may reuse its buffer.
        char first[32];
        snprintf(first, sizeof first, "%s", Key_NameForNumber(keys[0]));
        Menu_PutAltText(156, y, first);
        if (keys[1] != -1) {
            // Measured on the copy, so a name cut to 31 characters still lines up. For a
            // five-letter name at x 156, "or" goes to 204 and the second name to 228, each one
            // blank column after the word before it.
            const int length = (int)strlen(first);
            Menu_PutAltText(164 + 8 * length, y, "or");
            Menu_PutAltText(188 + 8 * length, y, Key_NameForNumber(keys[1]));
        }
    }
    Menu_PutChar(146, 48 + 8 * menu_keys_cursor, menu_keys_waiting ? '=' : Menu_BlinkCursor());
}

void Menu_KeysKey(int key)
{
    const char* command = menu_key_rows[menu_keys_cursor].command;
    // This comes before the switch so that arrows, ENTER and BACKSPACE can be bound themselves
    // while a key is awaited. ESCAPE and the backquote end the wait without binding anything.
    if (menu_keys_waiting) {
        Menu_Sound("misc/menu1.wav");
        // The binding is stored as it stands: no command line is made of the key's name, so
        // a key named '"' or ';' binds like any other.
        if (key != K_ESCAPE && key != '`')
            Key_StoreBinding(key, command);
        menu_keys_waiting = 0;
        return;
    }
    switch (key) {
    case K_ENTER: {
        int keys[2];
        Menu_FindKeys(command, keys);
        Menu_Sound("misc/menu2.wav");
        // The screen has room for two keys. With none or one bound, the new key joins what is
        // there; with two, all are cleared first and the new key becomes the only one. The
        // clearing happens now, so ESCAPE during the wait does not bring the old keys back.
        if (keys[1] != -1)
            Menu_UnbindCommand(command);
        menu_keys_waiting = 1;
        break;
    }
    case K_ESCAPE:
        Menu_Main_f();
        break;
    case K_BACKSPACE:
    case K_DEL:
        Menu_Sound("misc/menu2.wav");
        Menu_UnbindCommand(command);
        break;
    case K_UPARROW:
    case K_LEFTARROW:
        Menu_MoveCursor(&menu_keys_cursor, -1, MENU_KEY_ROWS);
        break;
    case K_DOWNARROW:
    case K_RIGHTARROW:
        Menu_MoveCursor(&menu_keys_cursor, 1, MENU_KEY_ROWS);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Class select (state 14)

namespace {

// A class's picture and the console command that picks it. The command has no newline;
// Menu_ClassKey adds it.
struct MenuClass {
    const char* picture;
    const char* command;
};

// The cursor is masked with 7 and wraps at 8 in Menu_ClassKey, so the table must keep eight
// entries unless those numbers change with it.
const MenuClass menu_classes[8] = {
    {"gfx/mech/mech3.lmp", "impulse 33"},   {"gfx/mech/spider3.lmp", "impulse 34"},
    {"gfx/mech/fallen3.lmp", "impulse 35"}, {"gfx/mech/harv3.lmp", "impulse 36"},
    {"gfx/mech/zepe3.lmp", "impulse 37"},   {"gfx/mech/herc3.lmp", "impulse 38"},
    {"gfx/mech/mamu3.lmp", "impulse 39"},   {"gfx/mech/heav3.lmp", "impulse 40"},
};

}  // namespace

void Menu_Misc2_f()
{
    Menu_Open(MENU_CLASS);
}

void Menu_DrawClass()
{
    Menu_PutText(16, 22, ".:: Select your Class ::.");
    // One class is shown at a time, so UP and DOWN change the whole picture and no list cursor is
    // drawn.
    Menu_PutCentredPic(60, menu_classes[menu_class_cursor & 7].picture);
}

void Menu_ClassKey(int key)
{
    switch (key) {
    case K_ENTER:
        menu_entry_sound = 1;
        Menu_Close();
        Cbuf_AddText(menu_classes[menu_class_cursor & 7].command);
        // The newline ends the command in the buffer; without it, text queued next would be joined
        // to the impulse number.
        Cbuf_AddText("\n");
        break;
    case K_ESCAPE:
        Menu_Close();
        break;
    case K_UPARROW:
        Menu_MoveCursor(&menu_class_cursor, -1, 8);
        break;
    case K_DOWNARROW:
        Menu_MoveCursor(&menu_class_cursor, 1, 8);
        break;
    case K_LEFTARROW:
    case K_RIGHTARROW:
        Menu_Sound("misc/menu3.wav");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Load (state 3) and save (state 4)

void Menu_Load_f()
{
    Menu_Open(MENU_LOAD);
    // The slots are scanned on opening the screen and not on each draw, so the list stays as it
    // was found until the screen is opened again.
    Menu_ScanSaves();
}

void Menu_Save_f()
{
    // Only a game of one's own: a local server with one slot, not at its intermission.
    if (!server_state.active || cl.intermission || server_session.maxclients != 1)
        return;
    Menu_Open(MENU_SAVE);
    Menu_ScanSaves();
}

namespace {

// Load and save use the same slot cursor, so a slot picked on one screen is still picked on the
// other.
void Menu_DrawSlots(const char* title)
{
    Menu_PutCentredPic(4, title);
    for (int i = 0; i < MENU_SAVE_SLOTS; i++)
        Menu_PutText(16, 32 + 8 * i, menu_save_comments[i]);
    Menu_PutChar(8, 32 + 8 * menu_slot_cursor, Menu_BlinkCursor());
}

// The keys the load and save screens share; ENTER is each one's own.
void Menu_SlotKey(int key)
{
    switch (key) {
    case K_ESCAPE:
        Menu_SinglePlayer_f();
        break;
    case K_UPARROW:
    case K_LEFTARROW:
        Menu_MoveCursor(&menu_slot_cursor, -1, MENU_SAVE_SLOTS);
        break;
    case K_DOWNARROW:
    case K_RIGHTARROW:
        Menu_MoveCursor(&menu_slot_cursor, 1, MENU_SAVE_SLOTS);
        break;
    default:
        break;
    }
}

}  // namespace

void Menu_DrawLoad()
{
    Menu_DrawSlots("gfx/p_load.lmp");
}

void Menu_DrawSave()
{
    Menu_DrawSlots("gfx/p_save.lmp");
}

void Menu_LoadKey(int key)
{
    if (key != K_ENTER) {
        Menu_SlotKey(key);
        return;
    }
    Menu_Sound("misc/menu2.wav");
    // A slot that cannot be loaded leaves the menu open after the sound, so the player can choose
    // another.
    if (!menu_save_loadable[menu_slot_cursor])
        return;
    Menu_Close();
    // The plaque goes up before the load command is queued, so it is already showing when the
    // command runs.
    SCR_ShowLoadingPlaque();
    char line[32];
    // The slot number is the cursor itself, counted from 0: the fourth row gives "load s3".
    // Menu_SaveKey builds its name the same way, and the two must stay alike for a slot to load
    // what was saved in it. The 32 bytes hold the text for any int.
    snprintf(line, sizeof line, "load s%i\n", menu_slot_cursor);
    Cbuf_AddText(line);
}

void Menu_SaveKey(int key)
{
    if (key != K_ENTER) {
        Menu_SlotKey(key);
        return;
    }
    // Unlike loading, saving has no test of the slot, so a filled slot is accepted as readily as
    // an unused one and no question is asked.
    Menu_Close();
    char line[32];
    snprintf(line, sizeof line, "save s%i\n", menu_slot_cursor);
    Cbuf_AddText(line);
}
