// The status bar at the bottom of the screen (the main bar of armour, face, health and
// ammunition, the inventory bar above it, the frag strip, the score panel of a dead player
// and the deathmatch rankings), the low-health heartbeat, and the intermission and finale
// screens. Everything drawn is read from the client state; the pictures are gfx.wad's,
// loaded once at start-up, and the intermission's are loose pictures by path.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/sbar.h"

// Reads the client state at each call and turns it into pictures, characters and fills on the
// screen. Sbar_Init must run first, because the digits, icons and bars come from the table it
// fills. Sbar_DrawStatusArea is the normal entry and chooses between the main bar and the score
// panel, while the intermission and finale have entries of their own. The Sbar_Put helpers for
// pictures, numbers and text count y from 24 pixels above the screen bottom, so negative values
// reach the inventory bar; the rankings and end screens use screen positions. The frag displays
// share one order table, and each rebuilds it before reading.
SbarPictures sbar_pictures = {};
// Holds slots of cl.scores, best first. Only the first count entries mean anything, and only until
// the scores change.
SbarFragOrder sbar_frag_order = {};
// Client time after which the next heartbeat may sound; 0 makes it due as soon as the clock is
// above 0.
float sbar_next_beat = 0;
// Clock at the last beat handled. A smaller clock later shows that time went back.
float sbar_beat_clock = 0;
// Set and cleared by the two showscores commands; nonzero gives a living player the score panel.
int sbar_showscores = 0;

namespace {

// The order is that of item bits 0 to 6. The inventory bar uses one index for the bit, the picture
// and the column, so the names cannot be reordered alone.
const char* const kWeaponNames[7] = {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"};
// Sbar_DrawPackWeapons picks these by fixed position: 0 for bit 23, 1 for bit 7, and 2 to 4 for
// the slot shared by bits 4 and 16.
const char* const kPackWeaponNames[5] = {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"};

// The three name forms of a weapon row: owned, active, then the flash frames 1 .. 5.
void Sbar_LoadWeaponRows(Picture* (*rows)[7], const char* const* names, int count)
{
    char lump[32];
    for (int i = 0; i < count; i++) {
        snprintf(lump, sizeof lump, "inv_%s", names[i]);
        rows[0][i] = ui_draw.wad_pic(lump);
        snprintf(lump, sizeof lump, "inv2_%s", names[i]);
        rows[1][i] = ui_draw.wad_pic(lump);
        // Flash frame 1 goes to row 2 and frame 5 to row 6, the rows Sbar_WeaponRow returns while
        // a weapon flashes.
        for (int f = 1; f <= 5; f++) {
            snprintf(lump, sizeof lump, "inva%i_%s", f, names[i]);
            rows[f + 1][i] = ui_draw.wad_pic(lump);
        }
    }
}

void Sbar_ShowScoresDown_f()
{
    sbar_showscores = 1;
}

void Sbar_ShowScoresUp_f()
{
    sbar_showscores = 0;
}

// Shifts as unsigned, so bit 31, which the fourth sigil uses, is read as a plain bit and not as a
// sign.
int Sbar_Has(int bit)
{
    return ((uint32_t)cl.items >> bit) & 1;
}

// The bar's left edge: the screen's in deathmatch, else the 320 pixels centred.
int Sbar_Offset()
{
    return cl.game_type == 1 ? 0 : (vid_state.width - 320) / 2;
}

// The scoreboard entry of the viewer, null when the view entity is no player slot.
const ScoreboardEntry* Sbar_Viewer()
{
    // Entity 1 is slot 0. The tests below keep the slot inside both the game's client count and
    // the limit Sbar_OrderFrags works to.
    const int slot = cl.view_entity - 1;
    if (!cl.scores || slot < 0 || slot >= cl.maxclients || slot >= SBAR_MAX_SCORES)
        return nullptr;
    return &cl.scores[slot];
}

// The -1 for no viewer matches no slot in the frag order, so callers can compare without a
// separate test and simply mark no row.
int Sbar_ViewerIndex()
{
    return Sbar_Viewer() ? cl.view_entity - 1 : -1;
}

// Splits one colour value into two palette rows: the high four bits give the top, the low four the
// bottom. For 0x4D the top is 64 + 8 = 72 and the bottom 208 + 8 = 216.
void Sbar_EntryColours(const ScoreboardEntry& entry, int* top, int* bottom)
{
    *top = Sbar_RowColour(entry.colours & 0xF0);
    *bottom = Sbar_RowColour((entry.colours & 15) << 4);
}

// The three characters of "%3i": a number of more digits gives its first three.
void Sbar_Frags3(int frags, char out[4])
{
    char text[16];
    // The width of 3 guarantees three characters to copy: 7 gives two spaces and a 7, while 1234
    // is cut to 123.
    snprintf(text, sizeof text, "%3i", frags);
    memcpy(out, text, 3);
    out[3] = 0;
}

// The flash row of a held weapon: flashing for a second after the pick-up, else 1 while it
// is the active weapon and 0 otherwise. A clock before the pick-up (a demo played backwards)
// shows it steady.
int Sbar_WeaponRow(int bit, int active_value)
{
    // Tenths of a second since the pick-up. The five flash frames run twice in the second: at 0.32
    // s f is 3 and the row 5, at 0.74 s f is 7 and the row 4.
    const int f = R_ClampToInt((cl.time - cl.item_get_time[bit]) * 10);
    if (f >= 0 && f < 10)
        return f % 5 + 2;
    return cl.stats[STAT_ACTIVE_WEAPON] == active_value ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The heartbeat

void Sbar_Heartbeat()
{
    const float clock = (float)cl.time;
    // A clock that went back (a new level, a demo played backwards) forgets the due beat.
    if (clock < sbar_beat_clock)
        sbar_next_beat = 0;
    sfx_t* sfx = cl_tent_sounds.heart_beat;
    // The rewind test above has to come first, or an old due time would keep the beat silent after
    // the clock went back.
    if (!r_hearthbeat.value || !sfx || !(sbar_next_beat < clock))
        return;
    SoundCache* sc = ui_draw.sound_data(sfx);
    if (!sc)
        return;
    sc->loop_start = -1;

    // Negative health would index before the volume table below.
    int h = cl.stats[STAT_HEALTH];
    if (h < 0)
        h = 0;
    static const float volumes[7] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
    // Below 70 each ten points of health is one step, so 45 picks entry 4, volume 0.6. The test
    // keeps the index within 0 to 6.
    const float volume = h < 70 ? volumes[h / 10] : 0.3f;
    sbar_beat_clock = clock;
    if (h) {
        ui_draw.sound_at(-1, 0, sfx, view_origin, volume, 1.0f);
        // The gap grows with health: 50 gives 0.4 seconds, 100 gives 0.8.
        sbar_next_beat = clock + h * 0.8f / 100;
    } else {
        // At zero health nothing sounds, and the next test is put 90.5 seconds off.
        sbar_next_beat = clock + 90.5f;
    }
}

// ---------------------------------------------------------------------------------------
// The main bar

void Sbar_DrawArmour()
{
    const int armour = cl.stats[STAT_ARMOUR];
    // Bit 20 overrides the real armour value and the armour icons, whichever pack is loaded.
    if (Sbar_Has(20)) {
        Sbar_PutNumber(24, 0, 666, 3, 1);
        Sbar_PutPic(0, 0, sbar_pictures.disc);
        return;
    }
    if (com_talvo_pack) {
        // The last argument picks the digit set: 25 or less gives 1, the "anum" pictures.
        Sbar_PutNumber(24, 0, armour, 3, armour <= 25);
        // Goes from the highest armour bit down and stops at the first one held, so one icon is
        // drawn. This pack has its armour on bits 23 to 25; the loop at the end uses 13 to 15.
        for (int i = 2; i >= 0; i--)
            if (Sbar_Has(23 + i)) {
                Sbar_PutPic(0, 0, sbar_pictures.armour[i]);
                break;
            }
        return;
    }
    if (!mod_kiu.value)
        Sbar_PutNumber(24, 0, armour, 3, armour <= 25);
    for (int i = 2; i >= 0; i--)
        if (Sbar_Has(13 + i)) {
            Sbar_PutPic(0, 0, sbar_pictures.armour[i]);
            break;
        }
}

// Draws the icon of the first ammunition bit found and nothing when none is set.
void Sbar_DrawAmmunitionIcon()
{
    if (com_talvo_pack) {
        // Positions 0 to 3 use the standard icons and 4 to 6 the pack's own, so bit 27, at
        // position 5, draws talvo_ammo[1]. Without the pack the bits are 8 to 11.
        static const int bits[7] = {7, 8, 9, 10, 26, 27, 28};
        for (int i = 0; i < 7; i++)
            if (Sbar_Has(bits[i])) {
                Sbar_PutPic(224, 0, i < 4 ? sbar_pictures.ammo[i] : sbar_pictures.talvo_ammo[i - 4]);
                return;
            }
        return;
    }
    if (mod_kiu.value)
        return;
    for (int i = 0; i < 4; i++)
        if (Sbar_Has(8 + i)) {
            Sbar_PutPic(224, 0, sbar_pictures.ammo[i]);
            return;
        }
}

void Sbar_DrawMainBar()
{
    // The background goes first, since the rest is drawn over it.
    Sbar_PutPic(0, 0, sbar_pictures.sbar);
    // With this pack the two keys are drawn here, because Sbar_DrawInventoryBar then starts its
    // items at the third.
    if (com_merrasin_pack) {
        if (Sbar_Has(17))
            Sbar_PutPic(209, 3, sbar_pictures.items[0]);
        if (Sbar_Has(18))
            Sbar_PutPic(209, 12, sbar_pictures.items[1]);
    }
    Sbar_DrawArmour();
    if (!mod_kiu.value)
        Sbar_DrawFaceArea();
    const int health = cl.stats[STAT_HEALTH];
    // The digit count comes from a console variable; Sbar_NumberPictures bounds it before use.
    Sbar_PutNumber(136, 0, health, R_ClampToInt(mod_hdigits.value), health <= 25);
    Sbar_DrawAmmunitionIcon();
    if (!mod_kiu.value) {
        const int ammo = cl.stats[STAT_AMMO];
        Sbar_PutNumber(248, 0, ammo, 3, ammo <= 10);
    }
    if (mod_prydon.value) {
        Sbar_PutText(264, -8, "{ Mana }");
        Sbar_PutText(120, -8, "{ Life }");
        Sbar_PutText(8, -8, "{ Ammo }");
    }
}

// ---------------------------------------------------------------------------------------
// The inventory bar

void Sbar_DrawPackWeapons()
{
    // For these weapons the active-weapon stat is compared with the weapon's own item bit.
    auto row = [](int bit) { return Sbar_WeaponRow(bit, 1 << bit); };
    if (Sbar_Has(23))
        Sbar_PutPic(176, -16, sbar_pictures.merrasin_weapons[row(23)][0]);
    if (Sbar_Has(7))
        Sbar_PutPic(200, -16, sbar_pictures.merrasin_weapons[row(7)][1]);
    // Bits 4 and 16 share the slot at x 96. With both held, picture 2 shows if bit 4's weapon is
    // active or flashing, else picture 3; bit 16 alone shows picture 4. Bit 4 alone needs nothing
    // here, as the plain weapon loop has already drawn it at 24 * 4 = 96.
    int taken = 0;
    const int grenades = Sbar_Has(4), proximity = Sbar_Has(16);
    if (grenades && proximity && row(4) != 0) {
        Sbar_PutPic(96, -16, sbar_pictures.merrasin_weapons[row(4)][2]);
        taken = 1;
    }
    if (proximity) {
        if (grenades) {
            if (!taken)
                Sbar_PutPic(96, -16, sbar_pictures.merrasin_weapons[row(16)][3]);
        } else {
            Sbar_PutPic(96, -16, sbar_pictures.merrasin_weapons[row(16)][4]);
        }
    }
}

void Sbar_DrawAmmunitionCounts()
{
    // Relies on the four ammunition stats following STAT_SHELLS in order, one every 48 pixels.
    for (int i = 0; i < 4; i++) {
        char text[4];
        Sbar_Frags3(cl.stats[STAT_SHELLS + i], text);
        // Subtracting 30 moves the digits to another set in the character table, '0' from 48 to
        // 18. Spaces are skipped because the same shift would turn them into character 2.
        for (int k = 0; k < 3; k++)
            if (text[k] != ' ')
                Sbar_PutChar(48 * i + 6 + 8 * k, -24, (unsigned char)text[k] - 30);
    }
}

// ---------------------------------------------------------------------------------------
// The rankings

// The frags of a ranking row as three characters from x on, at y.
void Sbar_DrawFragCharacters(int x, int y, int frags)
{
    // Unlike the Sbar_Put helpers this adds no bar offset: x and y are screen positions.
    char text[4];
    Sbar_Frags3(frags, text);
    for (int k = 0; k < 3; k++)
        ui_draw.character(x + 8 * k, y, (unsigned char)text[k]);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up

void Sbar_Init()
{
    // A second call does nothing, so the pictures are looked up and the commands added once.
    if (sbar_pictures.loaded)
        return;
    SbarPictures& p = sbar_pictures;
    char lump[32];
    // Row 0 holds the "num" digits and row 1 the "anum" ones. Entry 10 of each is the minus sign,
    // where Sbar_NumberPictures looks for it.
    for (int colour = 0; colour < 2; colour++) {
        const char* prefix = colour ? "anum" : "num";
        for (int i = 0; i < 10; i++) {
            snprintf(lump, sizeof lump, "%s_%i", prefix, i);
            p.digits[colour][i] = ui_draw.wad_pic(lump);
        }
        snprintf(lump, sizeof lump, "%s_minus", prefix);
        p.digits[colour][10] = ui_draw.wad_pic(lump);
    }
    p.colon = ui_draw.wad_pic("num_colon");
    p.slash = ui_draw.wad_pic("num_slash");
    Sbar_LoadWeaponRows(p.weapons, kWeaponNames, 7);

    static const char* const ammo[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
    static const char* const armour[3] = {"sb_armor1", "sb_armor2", "sb_armor3"};
    static const char* const items[6] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
    for (int i = 0; i < 4; i++)
        p.ammo[i] = ui_draw.wad_pic(ammo[i]);
    for (int i = 0; i < 3; i++)
        p.armour[i] = ui_draw.wad_pic(armour[i]);
    for (int i = 0; i < 6; i++)
        p.items[i] = ui_draw.wad_pic(items[i]);
    for (int i = 0; i < 4; i++) {
        snprintf(lump, sizeof lump, "sb_sigil%i", i + 1);
        p.sigils[i] = ui_draw.wad_pic(lump);
    }
    // Health level 4 (full) is face1, level 0 face5.
    for (int level = 0; level < 5; level++) {
        snprintf(lump, sizeof lump, "face%i", 5 - level);
        p.faces[level][0] = ui_draw.wad_pic(lump);
        snprintf(lump, sizeof lump, "face_p%i", 5 - level);
        p.faces[level][1] = ui_draw.wad_pic(lump);
    }
    p.face_invis = ui_draw.wad_pic("face_invis");
    p.face_invuln = ui_draw.wad_pic("face_invul2");
    p.face_invis_invuln = ui_draw.wad_pic("face_inv2");
    p.face_quad = ui_draw.wad_pic("face_quad");
    p.sbar = ui_draw.wad_pic("sbar");
    p.ibar = ui_draw.wad_pic("ibar");
    p.scorebar = ui_draw.wad_pic("scorebar");
    p.disc = ui_draw.wad_pic("disc");

    // The pack flags are read here for loading and again at each draw, so they must be settled
    // before this call or the pack's pictures stay null.
    if (com_merrasin_pack) {
        // Sbar_LoadWeaponRows takes rows seven wide, so the five names are loaded into a scratch
        // table and copied over.
        Picture* rows[7][7] = {};
        Sbar_LoadWeaponRows(rows, kPackWeaponNames, 5);
        for (int r = 0; r < 7; r++)
            for (int i = 0; i < 5; i++)
                p.merrasin_weapons[r][i] = rows[r][i];
        p.merrasin_items[0] = ui_draw.wad_pic("sb_wsuit");
        p.merrasin_items[1] = ui_draw.wad_pic("sb_eshld");
    }
    if (com_talvo_pack) {
        p.talvo_invbar[0] = ui_draw.wad_pic("t_invbar1");
        p.talvo_invbar[1] = ui_draw.wad_pic("t_invbar2");
        static const char* const weapons[5] = {"t_lava", "t_superlava", "t_gren", "t_multirock", "t_plasma"};
        for (int i = 0; i < 5; i++)
            p.talvo_weapons[i] = ui_draw.wad_pic(weapons[i]);
        p.talvo_items[0] = ui_draw.wad_pic("t_shield1");
        p.talvo_items[1] = ui_draw.wad_pic("t_agrav1");
        p.talvo_teambord = ui_draw.wad_pic("t_teambord");
        static const char* const talvo_ammo[3] = {"t_ammolava", "t_ammomulti", "t_ammoplasma"};
        for (int i = 0; i < 3; i++)
            p.talvo_ammo[i] = ui_draw.wad_pic(talvo_ammo[i]);
    }
    p.loaded = 1;

    // The scoreboard while the key is held: the score panel a dead player sees.
    Cmd_AddCommand("+showscores", Sbar_ShowScoresDown_f);
    // Letting go of a key bound to the plus command runs this one, which clears the flag.
    Cmd_AddCommand("-showscores", Sbar_ShowScoresUp_f);
}

// ---------------------------------------------------------------------------------------
// Placement

void Sbar_PutPic(int x, int y, const Picture* pic)
{
    Sbar_PutPicAlpha(x, y, pic, sbar_alpha.value);
}

void Sbar_PutPicAlpha(int x, int y, const Picture* pic, float alpha)
{
    if (pic)
        ui_draw.alpha_pic(x + Sbar_Offset(), y + vid_state.height - 24, pic, alpha);
}

// Adds 4 pixels to x that Sbar_PutText does not, so the same x gives different columns in the two.
void Sbar_PutChar(int x, int y, int character)
{
    ui_draw.character(x + 4 + Sbar_Offset(), y + vid_state.height - 24, character);
}

void Sbar_PutText(int x, int y, const char* text)
{
    ui_draw.string(x + Sbar_Offset(), y + vid_state.height - 24, text, 0);
}

// Writes the decimal text of value and returns its length without the terminator. The buffer needs
// 12 bytes for the longest case: a sign, ten digits and the zero.
int Sbar_FormatInt(int value, char* out)
{
    // The magnitude as unsigned: the stats are the server's longs, INT_MIN among them.
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    char digits[12];
    int n = 0;
    // The digits come out lowest first and are reversed below. Testing at the end makes 0 give one
    // digit instead of an empty text.
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int length = 0;
    if (value < 0)
        out[length++] = '-';
    while (n)
        out[length++] = digits[--n];
    out[length] = 0;
    return length;
}

// The characters of a number, each 24 pixels on from x: the last `digits` of them, or moved
// right by the missing ones. The digit count is held to what a number can have.
static void Sbar_NumberPictures(int x, int y, int value, int digits, int colour,
                                void (*put)(int x, int y, const Picture* pic))
{
    if (digits < 0)
        digits = 0;
    if (digits > SBAR_NUMBER_TEXT - 1)
        digits = SBAR_NUMBER_TEXT - 1;
    // The picture table has two rows, so any nonzero colour becomes 1.
    colour = colour ? 1 : 0;
    char text[SBAR_NUMBER_TEXT];
    const int length = Sbar_FormatInt(value, text);
    const char* p = text;
    // With three digits, 1234 skips one character and shows 234, the opposite end from
    // Sbar_Frags3. A lone 7 is moved right by 48 pixels, which keeps numbers aligned on the right.
    if (length > digits)
        p += length - digits;
    else
        x += 24 * (digits - length);
    for (; *p; p++, x += 24)
        put(x, y, sbar_pictures.digits[colour][*p == '-' ? 10 : *p - '0']);
}

void Sbar_PutNumber(int x, int y, int value, int digits, int colour)
{
    Sbar_NumberPictures(x, y, value, digits, colour, Sbar_PutPic);
}

// Lays the digits out as Sbar_PutNumber does, but at screen positions and without the bar's
// transparency.
void Sbar_PutBigNumber(int x, int y, int value, int digits, int colour)
{
    Sbar_NumberPictures(x, y, value, digits, colour, [](int px, int py, const Picture* pic) {
        if (pic)
            ui_draw.pic(px, py, pic);
    });
}

// Moves from the first colour of a 16-colour palette row to one near its middle.
int Sbar_RowColour(int base)
{
    return base + 8;
}

void Sbar_OrderFrags()
{
    SbarFragOrder& order = sbar_frag_order;
    order.count = 0;
    // No scoreboard gives an empty order, and the count is capped to what the index table is used
    // for.
    const int slots = cl.scores ? (cl.maxclients < SBAR_MAX_SCORES ? cl.maxclients : SBAR_MAX_SCORES) : 0;
    for (int i = 0; i < slots; i++)
        if (cl.scores[i].name[0])
            order.index[order.count++] = i;
    // Each pass carries the lowest remaining score to the end. Only a strictly smaller score
    // moves, so ties stay in slot order: frags 5, 9, 5 in slots 0, 1, 2 give 1, 0, 2.
    for (int i = 0; i < order.count; i++)
        for (int j = 0; j < order.count - 1 - i; j++)
            if (cl.scores[order.index[j]].frags < cl.scores[order.index[j + 1]].frags) {
                const int k = order.index[j];
                order.index[j] = order.index[j + 1];
                order.index[j + 1] = k;
            }
}

// ---------------------------------------------------------------------------------------
// The pieces of the bar

void Sbar_DrawFaceArea()
{
    const ScoreboardEntry* viewer = Sbar_Viewer();
    // In this pack's team modes, with teamplay strictly between 3 and 7, a board with the viewer's
    // colours and frags replaces the face.
    if (com_talvo_pack && cl.maxclients != 1 && teamplay.value > 3 && teamplay.value < 7 && viewer) {
        int top, bottom;
        Sbar_EntryColours(*viewer, &top, &bottom);
        const int x0 = Sbar_Offset(), h = vid_state.height;
        Sbar_PutPic(112, 0, sbar_pictures.talvo_teambord);
        ui_draw.fill(x0 + 113, h - 21, 22, 9, top);
        ui_draw.fill(x0 + 113, h - 12, 22, 9, bottom);
        char text[4];
        Sbar_Frags3(viewer->frags, text);
        for (int k = 0; k < 3; k++) {
            int c = (unsigned char)text[k];
            // A top of 8 comes from colour row 0; the digits then switch to the other character
            // set, and spaces are left as they are.
            if (top == 8 && c != ' ')
                c -= 30;
            Sbar_PutChar(109 + 7 * k, 3, c);
        }
        return;
    }

    const Picture* face;
    // The pair must be tested before its single bits, or one of those would match first. Bit 22 in
    // turn hides either of them alone.
    if (Sbar_Has(19) && Sbar_Has(20)) {
        face = sbar_pictures.face_invis_invuln;
    } else if (Sbar_Has(22)) {
        face = sbar_pictures.face_quad;
    } else if (Sbar_Has(19)) {
        face = sbar_pictures.face_invis;
    } else if (Sbar_Has(20)) {
        face = sbar_pictures.face_invuln;
    } else {
        const int health = cl.stats[STAT_HEALTH];
        // One level for each 20 points: 45 gives 2, which is the picture face3, and 85 gives 4.
        // From 100 up the level stays at 4, and below zero it is held to 0.
        int level = health >= 100 ? 4 : R_ClampToInt(health * 0.05);
        if (level < 0)
            level = 0;
        // Column 1, the "face_p" pictures, shows until the clock passes face_anim_time.
        face = sbar_pictures.faces[level][cl.face_anim_time >= cl.time ? 1 : 0];
    }
    Sbar_PutPic(112, 0, face);
}

void Sbar_DrawInventoryBar()
{
    const int active = cl.stats[STAT_ACTIVE_WEAPON];
    // An active value of 4096 or more is one of this pack's weapons and picks the first of the two
    // backgrounds.
    if (com_talvo_pack)
        Sbar_PutPic(0, -24, sbar_pictures.talvo_invbar[active < 4096 ? 1 : 0]);
    else
        Sbar_PutPic(0, -24, sbar_pictures.ibar);

    for (int i = 0; i < 7; i++)
        if (Sbar_Has(i))
            Sbar_PutPicAlpha(24 * i, -16, sbar_pictures.weapons[Sbar_WeaponRow(i, 1 << i)][i],
                             sbar_weaponsalpha.value);
    if (com_merrasin_pack)
        Sbar_DrawPackWeapons();
    // The active value names the picture by its bit: 16384 is 4096 << 2, so picture 2 goes to x
    // 96, over the plain weapon already drawn there.
    if (com_talvo_pack && active >= 4096)
        for (int i = 0; i < 5; i++)
            if (active == 4096 << i)
                Sbar_PutPic(24 * (i + 2), -16, sbar_pictures.talvo_weapons[i]);

    if (!mod_kiu.value) {
        Sbar_DrawAmmunitionCounts();
        // Item i is bit 17 + i. Starting at 2 leaves out the keys that Sbar_DrawMainBar shows with
        // this pack; the others keep their places, the third at x 224.
        for (int i = com_merrasin_pack ? 2 : 0; i < 6; i++)
            if (Sbar_Has(17 + i))
                Sbar_PutPic(192 + 16 * i, -16, sbar_pictures.items[i]);
    }
    if (com_merrasin_pack) {
        if (Sbar_Has(24))
            Sbar_PutPic(288, -16, sbar_pictures.merrasin_items[0]);
        if (Sbar_Has(25))
            Sbar_PutPic(304, -16, sbar_pictures.merrasin_items[1]);
    }
    // This pack uses bits 29 and 30 for its own items. The sigil loop reads the same bits and
    // places, hence the either-or.
    if (com_talvo_pack) {
        if (Sbar_Has(29))
            Sbar_PutPic(288, -16, sbar_pictures.talvo_items[0]);
        if (Sbar_Has(30))
            Sbar_PutPic(304, -16, sbar_pictures.talvo_items[1]);
    } else if (!mod_kiu.value) {
        for (int i = 0; i < 4; i++)
            if (Sbar_Has(28 + i))
                Sbar_PutPic(288 + 8 * i, -16, sbar_pictures.sigils[i]);
    }
}

void Sbar_DrawFragStrip()
{
    Sbar_OrderFrags();
    // The strip has room for the four best scores.
    const int shown = sbar_frag_order.count < 4 ? sbar_frag_order.count : 4;
    const int x0 = Sbar_Offset(), y = vid_state.height - 47;
    const int viewer = Sbar_ViewerIndex();
    // c counts columns of 8 pixels. The first entry is at 8 * 23 = 184, and each further one is 4
    // columns, or 32 pixels, to the right.
    int c = 23;
    for (int i = 0; i < shown; i++, c += 4) {
        const ScoreboardEntry& entry = cl.scores[sbar_frag_order.index[i]];
        int top, bottom;
        Sbar_EntryColours(entry, &top, &bottom);
        ui_draw.fill(x0 + 8 * c + 10, y, 28, 4, top);
        ui_draw.fill(x0 + 8 * c + 10, y + 4, 28, 3, bottom);
        char text[4];
        Sbar_Frags3(entry.frags, text);
        for (int k = 0; k < 3; k++)
            Sbar_PutChar(8 * c + 8 + 8 * k, -24, (unsigned char)text[k]);
        // Characters 16 and 17 mark the viewer's own entry.
        if (sbar_frag_order.index[i] == viewer) {
            Sbar_PutChar(8 * c + 2, -24, 16);
            Sbar_PutChar(8 * c + 28, -24, 17);
        }
    }
}

void Sbar_DrawLevelStats()
{
    char text[64];
    snprintf(text, sizeof text, "Monsters:%3i /%3i", cl.stats[STAT_MONSTERS], cl.stats[STAT_TOTAL_MONSTERS]);
    Sbar_PutText(8, 4, text);
    snprintf(text, sizeof text, "Secrets :%3i /%3i", cl.stats[STAT_SECRETS], cl.stats[STAT_TOTAL_SECRETS]);
    Sbar_PutText(8, 12, text);
    // The clock is made whole seconds, and printing tens and units apart keeps the leading zero:
    // 125 seconds reads 2:05.
    const int clock = R_ClampToInt(cl.time);
    const int minutes = clock / 60;
    const int seconds = clock - 60 * minutes;
    snprintf(text, sizeof text, "Time :%3i:%i%i", minutes, seconds / 10, seconds % 10);
    Sbar_PutText(184, 4, text);
    const int length = (int)strlen(cl.level_name);
    // Characters are 8 pixels wide, so 4 for each centres the name on x 232: ten letters start at
    // 192.
    Sbar_PutText(232 - 4 * length, 12, cl.level_name);
}

void Sbar_DrawScorePanel()
{
    Sbar_DrawLevelStats();
    if (cl.game_type == 1)
        Sbar_DrawRanking();
}

void Sbar_DrawRanking()
{
    if (Picture* pic = ui_draw.menu_pic("gfx/ranking.lmp"))
        Menu_PutPic((320 - pic->width) / 2, 8, pic);
    Sbar_OrderFrags();
    // Centres on the 320-pixel layout directly, since Sbar_Offset is 0 in deathmatch. A width of
    // 640 gives 160 + 80 = 240.
    const int x = (vid_state.width - 320) / 2 + 80;
    const int viewer = Sbar_ViewerIndex();
    int y = 40;
    for (int i = 0; i < sbar_frag_order.count; i++, y += 10) {
        const ScoreboardEntry& entry = cl.scores[sbar_frag_order.index[i]];
        int top, bottom;
        Sbar_EntryColours(entry, &top, &bottom);
        ui_draw.fill(x, y, 40, 4, top);
        ui_draw.fill(x, y + 4, 40, 4, bottom);
        Sbar_DrawFragCharacters(x + 8, y, entry.frags);
        if (sbar_frag_order.index[i] == viewer)
            ui_draw.character(x - 8, y, 12);
        ui_draw.string(x + 64, y, entry.name, 0);
    }
}

void Sbar_DrawSideRanking()
{
    // The list starts at x 324, right of the 320-pixel bar, so it needs a wide screen and a
    // visible bar.
    if (vid_state.width < 512 || !status_bar_lines)
        return;
    Sbar_OrderFrags();
    const int h = vid_state.height;
    int y = h - status_bar_lines;
    const int lines = status_bar_lines / 8;
    if (lines < 3)
        return;

    const int viewer = Sbar_ViewerIndex();
    const SbarFragOrder& order = sbar_frag_order;
    // Picks the first row so that the viewer is near the middle. With 6 lines, 10 players and the
    // viewer at position 8, 8 - 3 = 5 is pulled back to 10 - 6 = 4.
    int first = 0;
    for (int i = 0; i < order.count; i++)
        if (order.index[i] == viewer)
            first = i - lines / 2;
    if (first > order.count - lines)
        first = order.count - lines;
    // Has to follow the limit above, which goes negative when there are fewer players than lines.
    if (first < 0)
        first = 0;

    const int x = 324;
    for (int i = first; i < order.count && y < h - 8; i++, y += 8) {
        const ScoreboardEntry& entry = cl.scores[order.index[i]];
        int top, bottom;
        Sbar_EntryColours(entry, &top, &bottom);
        ui_draw.fill(x, y + 1, 40, 3, top);
        ui_draw.fill(x, y + 4, 40, 4, bottom);
        Sbar_DrawFragCharacters(x + 8, y, entry.frags);
        if (order.index[i] == viewer) {
            ui_draw.character(x, y, 16);
            ui_draw.character(x + 32, y, 17);
        }
        ui_draw.string(x + 48, y, entry.name, 0);
    }
}

// ---------------------------------------------------------------------------------------
// The entry points of the screen update

void Sbar_DrawStatusArea()
{
    // A console as tall as the screen hides the bar, so neither drawing nor the heartbeat runs.
    if (scr_con_current == vid_state.height)
        return;
    Sbar_Heartbeat();
    // The main bar takes 24 lines; the inventory bar and frag strip need the space above them.
    if (status_bar_lines > 24) {
        Sbar_DrawInventoryBar();
        if (cl.maxclients != 1)
            Sbar_DrawFragStrip();
    }
    // The panel takes the main bar's place, and is drawn even when status_bar_lines is 0.
    if (cl.stats[STAT_HEALTH] <= 0 || sbar_showscores) {
        Sbar_PutPic(0, 0, sbar_pictures.scorebar);
        Sbar_DrawScorePanel();
    } else if (status_bar_lines) {
        Sbar_DrawMainBar();
    }
    if (vid_state.width > 320 && cl.game_type == 1)
        Sbar_DrawSideRanking();
}

void Sbar_DrawIntermission()
{
    if (cl.game_type == 1) {
        Sbar_DrawRanking();
        return;
    }
    // The offsets below are taken from the screen's centre, so the layout stays centred at any
    // size.
    const int cx = vid_state.width / 2, cy = vid_state.height / 2;
    auto put = [](int x, int y, const Picture* pic) {
        if (pic)
            ui_draw.pic(x, y, pic);
    };
    put(cx - 94, cy - 96, ui_draw.menu_pic("gfx/complete.lmp"));
    put(cx - 160, cy - 64, ui_draw.menu_pic("gfx/inter.lmp"));

    // A clock before the level began (a demo played backwards) shows no negative digits.
    const int completed = cl.completed_time > 0 ? cl.completed_time : 0;
    // For example, 125 seconds gives 2 minutes and 5 seconds, drawn as the digits 0 and 5 after
    // the colon.
    const int minutes = completed / 60, seconds = completed - 60 * minutes;
    Sbar_PutBigNumber(cx, cy - 56, minutes, 3, 0);
    put(cx + 74, cy - 56, sbar_pictures.colon);
    put(cx + 86, cy - 56, sbar_pictures.digits[0][seconds / 10]);
    put(cx + 106, cy - 56, sbar_pictures.digits[0][seconds % 10]);

    Sbar_PutBigNumber(cx, cy - 16, cl.stats[STAT_SECRETS], 3, 0);
    // Three digits of 24 pixels fill 72, so the slash follows directly and the total starts 8
    // pixels after it.
    put(cx + 72, cy - 16, sbar_pictures.slash);
    Sbar_PutBigNumber(cx + 80, cy - 16, cl.stats[STAT_TOTAL_SECRETS], 3, 0);
    Sbar_PutBigNumber(cx, cy + 24, cl.stats[STAT_MONSTERS], 3, 0);
    put(cx + 72, cy + 24, sbar_pictures.slash);
    Sbar_PutBigNumber(cx + 80, cy + 24, cl.stats[STAT_TOTAL_MONSTERS], 3, 0);
}

void Sbar_DrawFinale()
{
    // Without the picture nothing is drawn; its own width is what centres it.
    if (Picture* pic = ui_draw.menu_pic("gfx/finale.lmp"))
        ui_draw.pic((vid_state.width - pic->width) / 2, 16, pic);
}
