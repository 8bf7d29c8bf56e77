// Team play: chat text that fills itself in (the '%' codes, the '$' macros and the '$'
// escapes of the console font's special characters), location files naming the places of a
// level, message triggers that queue a command when a server print holds their text, the
// death and respawn aliases, the server's settings sent to its clients, and the setter of the
// timed command.
//
// Location files come from the game's directories and servers: their numbers are read with
// a bound, their names cut to fit, and a bad line takes the reader's error path.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/sys.h"
#include "render/render.h"
#include "server/server.h"

// Expands chat text, names places in a level, and turns server prints and health changes into
// queued commands or aliases. CL_ParseMacroString draws on CL_CodeValue, CL_EscapeByte and the
// macro list, and the place names among them come from the table CL_ParseLocations fills. Health
// changes pass through CL_HealthChanged into cl_death_watch, which the death codes read later.
// CL_InitTeamplay has to run before host_ready is set, because registering a macro afterwards is
// fatal. Value texts share static buffers, so each must be copied before the next is asked for.
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
CvarRecord cl_loadlocs = CVAR("cl_loadlocs", "0", 0, 0);
CvarRecord sv_triggers = CVAR("sv_triggers", "0", 0, 1);
CvarRecord cl_triggers = CVAR("cl_triggers", "0", 1, 0);
CvarRecord cl_autoswitch = CVAR("cl_autoswitch", "0", 0, 0);

MacroRecord* macro_list = nullptr;
MessageTrigger* message_triggers = nullptr;
// Nonzero while msg_trigger lists the triggers; CL_CheckMessageTriggers then matches nothing.
int message_triggers_printing = 0;
// Only the first cl_location_count entries are valid. Later ones may hold leftovers of an earlier
// file or of a rejected line.
LocationRecord cl_locations[CL_MAX_LOCATIONS];
int cl_location_count = 0;
DeathWatch cl_death_watch = {};

namespace {

char macro_text[CL_MACRO_TEXT_SIZE];  // the expansion
char macro_value[256];                // the number macros' shared buffer

// ---------------------------------------------------------------------------------------
// The values

const char* CL_NumberText(int value)
{
    snprintf(macro_value, sizeof macro_value, "%d", value);
    return macro_value;
}

// The first bit found decides the name. Without armour the text is empty rather than null, so the
// '%A' code still counts as known and vanishes from the line.
const char* CL_ArmourTypeText()
{
    if (cl.items & 0x2000)
        return "ga";
    if (cl.items & 0x4000)
        return "ya";
    if (cl.items & 0x8000)
        return "ra";
    return "";
}

// Takes a single item bit, not a mask of several: 32 gives "rl", while 33 matches no case and
// gives "something".
const char* CL_WeaponName(int weapon)
{
    switch (weapon) {
    case 1: return "sg";
    case 2: return "ssg";
    case 4: return "ng";
    case 8: return "sng";
    case 16: return "gl";
    case 32: return "rl";
    case 64: return "lg";
    case 4096: return "axe";
    default: return "something";
    }
}

// Builds the list in the shared buffer with a slash only between names, so the quad and ring bits
// together give "quad/ring". No powerup gives an empty text. The three names and two slashes stay
// far below the buffer's 256 bytes, which is why strcat needs no bound here.
const char* CL_PowerupsText()
{
    macro_value[0] = 0;
    const std::pair<int, const char*> powerups[3] = {{0x400000, "quad"}, {0x100000, "pent"}, {0x80000, "ring"}};
    for (const auto& [bit, name] : powerups) {
        if (!(cl.items & bit))
            continue;
        if (macro_value[0])
            strcat(macro_value, "/");
        strcat(macro_value, name);
    }
    return macro_value;
}

// The best weapon the player can fire, as its item bit (the axe when none).
int CL_BestWeapon()
{
    const int* s = cl.stats;
    const struct {
        int item;
        int stat;
        int need;
    } order[7] = {{32, STAT_ROCKETS, 1}, {64, STAT_CELLS, 1}, {16, STAT_ROCKETS, 1}, {8, STAT_NAILS, 2},
                  {4, STAT_NAILS, 1},    {2, STAT_SHELLS, 2}, {1, STAT_SHELLS, 1}};
    // The table is in order of preference and the first match wins. With items 1 and 2 and a
    // single shell, the entry for 2 needs two shells and fails, so the result is 1.
    for (const auto& w : order)
        if ((cl.items & w.item) && s[w.stat] >= w.need)
            return w.item;
    return 4096;
}

// Reports the ammunition of the weapon CL_BestWeapon picks, not of the one in hand. The axe falls
// to the default and gives "0".
const char* CL_BestAmmoText()
{
    switch (CL_BestWeapon()) {
    case 1:
    case 2: return CL_NumberText(cl.stats[STAT_SHELLS]);
    case 4:
    case 8: return CL_NumberText(cl.stats[STAT_NAILS]);
    case 16:
    case 32: return CL_NumberText(cl.stats[STAT_ROCKETS]);
    case 64: return CL_NumberText(cl.stats[STAT_CELLS]);
    default: return "0";
    }
}

// Points into the entity table at the entity the view is attached to, so the values follow that
// entity as it moves.
const float* CL_PlayerOrigin()
{
    return cl_entities[cl.view_entity].origin;
}

// Where the player aims: 2000 units along the view from the eye 22 above the origin, to the
// first wall of the client's world (the far end without a world).
const char* CL_AimedLocationText()
{
    float start[3], end[3], forward[3], right[3], up[3];
    const float angles[3] = {cl.view_angles[0], cl.view_angles[1], 0};
    Angle_Vectors(angles, forward, right, up);
    for (int i = 0; i < 3; i++) {
        start[i] = CL_PlayerOrigin()[i];
        end[i] = start[i] + 2000 * forward[i];
    }
    start[2] += 22;
    end[2] += 22;
    // Starts out as the far end, which is what gets looked up when no world is loaded to trace
    // against.
    float stop[3] = {end[0], end[1], end[2]};
    if (cl.world_model)
        CL_TraceSegment(start, end, stop, nullptr, 0);
    return CL_LocationOf(stop);
}

// Whole seconds of the host's real clock, not of cl.time. Both times in the death watch use it, so
// they can be subtracted from one another.
int CL_SecondsNow()
{
    return R_ClampToInt(host_real_clock);
}

// Respawning does not clear the died flag, so the last place of death stays available until
// CL_ResetHealthWatch runs.
const char* CL_DeathLocationText()
{
    return cl_death_watch.died ? cl_death_watch.death_location : "somewhere";
}

// The place of death is preferred for under 5 whole seconds. After a death at second 100, second
// 104 still gives it and second 105 gives the player's current place.
const char* CL_RecentDeathLocationText()
{
    if (cl_death_watch.died && CL_SecondsNow() - cl_death_watch.death_time < 5)
        return cl_death_watch.death_location;
    return CL_PlayerLocationText();
}

// The value of a '%' code, null for a letter that is none.
const char* CL_CodeValue(char code)
{
    switch (code) {
    case 'h': return CL_NumberText(cl.stats[STAT_HEALTH]);
    case 'a': return CL_NumberText(cl.stats[STAT_ARMOUR]);
    case 'A': return CL_ArmourTypeText();
    case 's': return CL_NumberText(cl.stats[STAT_SHELLS]);
    case 'n': return CL_NumberText(cl.stats[STAT_NAILS]);
    case 'r': return CL_NumberText(cl.stats[STAT_ROCKETS]);
    case 'c': return CL_NumberText(cl.stats[STAT_CELLS]);
    case 'W': return CL_NumberText(cl.stats[STAT_AMMO]);
    case 'w': return CL_WeaponName(cl.stats[STAT_ACTIVE_WEAPON]);
    case 'p':
    case 'P': return CL_PowerupsText();
    case 'l': return CL_PlayerLocationText();
    case 'L': return CL_RecentDeathLocationText();
    case 'd': return CL_DeathLocationText();
    case 'x': return "something";
    case 'y': return CL_AimedLocationText();
    default: return nullptr;
    }
}

// The console-font byte a '$' escape gives, 0 for a character that is none.
int CL_EscapeByte(char c)
{
    // Digits map to consecutive bytes from 0x12, so '3' gives 0x15.
    if (c >= '0' && c <= '9')
        return 0x12 + (c - '0');
    static const char from[] = "$(=)aWGRYBbcd.,<->[]:\\";
    static const unsigned char to[] = {'$',  0x80, 0x81, 0x82, 0x83, 0x84, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8C,
                                       0x8D, 0x9C, 0x1C, 0x1D, 0x1E, 0x1F, 0x10, 0x11, 0x0A, 0x0D};
    // The two tables are matched by position, so a character added to one needs its byte at the
    // same place in the other. The assertion catches a difference in length, not a wrong order.
    static_assert(sizeof from - 1 == sizeof to);
    for (size_t i = 0; i < sizeof to; i++)
        if (from[i] == c)
            return to[i];
    return 0;
}

// The macros go through the '%' codes where one exists, so "$health" and "%h" cannot drift apart.
// Only the best weapon, the best ammunition and the location call their sources directly.
const char* CL_MacroHealth() { return CL_CodeValue('h'); }
const char* CL_MacroArmourType() { return CL_CodeValue('A'); }
const char* CL_MacroArmour() { return CL_CodeValue('a'); }
const char* CL_MacroShells() { return CL_CodeValue('s'); }
const char* CL_MacroNails() { return CL_CodeValue('n'); }
const char* CL_MacroRockets() { return CL_CodeValue('r'); }
const char* CL_MacroCells() { return CL_CodeValue('c'); }
const char* CL_MacroWeapon() { return CL_CodeValue('w'); }
const char* CL_MacroAmmo() { return CL_CodeValue('W'); }
const char* CL_MacroBestWeapon() { return CL_WeaponName(CL_BestWeapon()); }
const char* CL_MacroBestAmmo() { return CL_BestAmmoText(); }
const char* CL_MacroPowerups() { return CL_CodeValue('p'); }
const char* CL_MacroLocation() { return CL_PlayerLocationText(); }

// ---------------------------------------------------------------------------------------
// Message trigger commands

MessageTrigger* CL_FindTrigger(const char* name)
{
    for (MessageTrigger* t = message_triggers; t; t = t->next)
        if (!strcmp(t->name, name))
            return t;
    return nullptr;
}

// The argument count picks the action: none lists all triggers, one shows a trigger, two create it
// or replace its text. An over-long name or text is refused instead of cut, so the copies further
// down always fit with their terminator.
void CL_MessageTrigger_f()
{
    const int count = Cmd_ArgCount();
    if (count == 1) {
        if (!message_triggers) {
            Con_Message("no triggers defined\n");
            return;
        }
        // The listed lines contain the very texts the triggers look for. The flag keeps them from
        // firing while the list is printed, and it must be lowered again before returning.
        message_triggers_printing = 1;
        for (const MessageTrigger* t = message_triggers; t; t = t->next)
            Con_Message("%s : \"%s\"\n", t->name, t->text);
        message_triggers_printing = 0;
        return;
    }
    if (count > 3) {
        Con_Message("msg_trigger <alias name> \"string\"\n");
        return;
    }
    const char* name = Cmd_Arg(1);
    if (strlen(name) >= CL_TRIGGER_NAME_SIZE) {
        Con_Message("trigger name too long\n");
        return;
    }
    MessageTrigger* trigger = CL_FindTrigger(name);
    if (count == 2) {
        if (trigger)
            Con_Message("%s: \"%s\"\n", trigger->name, trigger->text);
        else
            Con_Message("trigger \"%s\" not found\n", name);
        return;
    }
    const char* text = Cmd_Arg(2);
    if (strlen(text) >= CL_TRIGGER_TEXT_SIZE) {
        Con_Message("trigger string too long\n");
        return;
    }
    // A new trigger goes to the head of the list, so it is tested before older ones. Redefining a
    // trigger keeps its place and changes only its text. An empty text leaves it in the list but
    // never matching.
    if (!trigger) {
        trigger = static_cast<MessageTrigger*>(Z_Malloc(sizeof(MessageTrigger)));
        memset(trigger, 0, sizeof *trigger);
        snprintf(trigger->name, sizeof trigger->name, "%s", name);
        trigger->next = message_triggers;
        message_triggers = trigger;
    }
    snprintf(trigger->text, sizeof trigger->text, "%s", text);
}

void CL_LoadLoc_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("loadloc <filename> : load a loc file\n");
        return;
    }
    // CL_LoadLocFile returns silently while this variable is 0, so an explicit request switches it
    // on first.
    if (!cl_loadlocs.value)
        Cvar_Set("cl_loadlocs", "1");
    CL_LoadLocFile(Cmd_Arg(1), 0);
}

// ---------------------------------------------------------------------------------------
// Location files

// A number of a location line at p: an optional '-' and digits, held at CL_LOC_NUMBER_LIMIT
// so that no digit string overflows. Null when there is no number.
const char* CL_ReadLocNumber(const char* p, const char* end, int* value)
{
    // The sign is 0 or 1 and also serves as the step past the '-'. A lone '-' has no digit after
    // it and gives null.
    const int negative = p < end && *p == '-';
    p += negative;
    if (p >= end || *p < '0' || *p > '9')
        return nullptr;
    long long v = 0;
    // Once the limit is reached, further digits are passed over without being added. The returned
    // pointer thus still lands behind the whole number, and the value stays below ten times the
    // limit before it is clamped.
    for (; p < end && *p >= '0' && *p <= '9'; p++)
        if (v < CL_LOC_NUMBER_LIMIT)
            v = v * 10 + (*p - '0');
    if (v > CL_LOC_NUMBER_LIMIT)
        v = CL_LOC_NUMBER_LIMIT;
    *value = (int)(negative ? -v : v);
    return p;
}

int CL_IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line from p (the line's end excluded): 1 with the entry filled, 0 for a line without
// an entry, -1 for a bad line.
int CL_ParseLocLine(const char* p, const char* end, LocationRecord* entry)
{
    while (p < end && (CL_IsBlank(*p) || *p == '\r'))
        p++;
    if (p == end || (end - p >= 2 && p[0] == '/' && p[1] == '/'))
        return 0;
    int numbers[3];
    for (int& n : numbers) {
        p = CL_ReadLocNumber(p, end, &n);
        // Each number must be followed by a blank, the third one included. "10 20 30 base" is an
        // entry, while "10 20 30" ending right there is a bad line. The null test has to come
        // first, since the other two use p.
        if (!p || p == end || !CL_IsBlank(*p))
            return -1;
        while (p < end && CL_IsBlank(*p))
            p++;
    }
    // The entry is written only after all three numbers were read, so a bad line leaves the slot
    // untouched.
    entry->origin[0] = (float)numbers[0];
    entry->origin[1] = (float)numbers[1];
    entry->origin[2] = (float)numbers[2];
    int n = 0;
    // Carriage returns are dropped, which lets files with CR LF line ends give the same names.
    // What exceeds the field is cut, with one byte kept for the terminator.
    for (; p < end && n < CL_LOCATION_NAME_SIZE - 1; p++)
        if (*p != '\r')
            entry->name[n++] = *p;
    entry->name[n] = 0;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up

void CL_InitTeamplay()
{
    for (CvarRecord* var : {&cl_parsesay, &cl_loadlocs, &sv_triggers, &cl_triggers, &cl_autoswitch})
        Cvar_RegisterVariable(var);
    CL_RegisterMacros();
    Cmd_AddCommand("loadloc", CL_LoadLoc_f);
    Cmd_AddCommand("msg_trigger", CL_MessageTrigger_f);
    Cmd_AddCommand("sv2cl_settings", CL_SendSettings_f);
}

// The name pointer is stored, not copied, so it must stay valid as long as the macro does; the
// callers here pass literals. A name held by a variable with a non-empty value, or by an earlier
// macro, is refused with a message and the first definition stands.
void Cmd_AddMacro(const char* name, const char* (*value)())
{
    if (host_ready)
        Sys_FatalError("Cmd_AddMacro after host_initialized");
    const CvarRecord* var = Cvar_Find(name);
    if (var && var->string && var->string[0]) {
        Con_Message("Cmd_AddMacro: %s already defined as a var\n", name);
        return;
    }
    for (const MacroRecord* m = macro_list; m; m = m->next)
        if (!strcmp(m->name, name)) {
            Con_Message("Cmd_AddMacro: %s already defined\n", name);
            return;
        }
    auto* macro = static_cast<MacroRecord*>(Hunk_AllocName(sizeof(MacroRecord), "macro"));
    macro->name = name;
    macro->value = value;
    macro->next = macro_list;
    macro_list = macro;
}

void CL_RegisterMacros()
{
    Cmd_AddMacro("health", CL_MacroHealth);
    Cmd_AddMacro("armortype", CL_MacroArmourType);
    Cmd_AddMacro("armor", CL_MacroArmour);
    Cmd_AddMacro("shells", CL_MacroShells);
    Cmd_AddMacro("nails", CL_MacroNails);
    Cmd_AddMacro("rockets", CL_MacroRockets);
    Cmd_AddMacro("cells", CL_MacroCells);
    Cmd_AddMacro("weapon", CL_MacroWeapon);
    Cmd_AddMacro("ammo", CL_MacroAmmo);
    Cmd_AddMacro("bestweapon", CL_MacroBestWeapon);
    Cmd_AddMacro("bestammo", CL_MacroBestAmmo);
    Cmd_AddMacro("powerups", CL_MacroPowerups);
    Cmd_AddMacro("location", CL_MacroLocation);
}

// ---------------------------------------------------------------------------------------
// Expansion

const char* CL_ParseMacroString(const char* text)
{
    if (!cl_parsesay.value)
        return text;
    // One byte is held back for the terminator. The loop tests n against this at every turn, so
    // the single-byte writes below have room without a check of their own.
    const int room = CL_MACRO_TEXT_SIZE - 1;
    int n = 0;
    // What does not fit is cut: a server's stuffed say or a chat line of many codes gives
    // at most the buffer's text.
    auto put = [&](const char* value) {
        while (*value && n < room)
            macro_text[n++] = *value++;
    };
    const char* s = text;
    while (*s && n < room) {
        if (s[0] == '%' && s[1]) {
            if (const char* value = CL_CodeValue(s[1])) {
                put(value);
                s += 2;
                continue;
            }
        }
        if (s[0] == '$' && s[1]) {
            if (const int byte = CL_EscapeByte(s[1])) {
                macro_text[n++] = (char)byte;
                s += 2;
                continue;
            }
        }
        if (s[0] == '$') {
            const MacroRecord* found = nullptr;
            // A macro matches as a prefix of the text, so "$health5" gives the health followed by
            // "5". The list is searched from the newest macro, and the first match is taken.
            for (const MacroRecord* m = macro_list; m && !found; m = m->next)
                if (!strncmp(s + 1, m->name, strlen(m->name)))
                    found = m;
            s++;
            if (found) {
                put(found->value());
                s += strlen(found->name);
            } else {
                // An unknown name is removed together with its '$', so "$foo bar" leaves " bar".
                // It stops at the first character that is not a letter.
                while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z'))
                    s++;
            }
            continue;
        }
        macro_text[n++] = *s++;
    }
    macro_text[n] = 0;
    return macro_text;
}

// ---------------------------------------------------------------------------------------
// Locations

void CL_ClearLocations()
{
    cl_location_count = 0;
}

// Finds the nearest entry by squared distance, with no maximum range, so any point gets a name
// once a table is loaded. Without entries, or when the session state is not 2, it gives
// "somewhere". On a tie the earlier entry is kept. The result points into cl_locations, and a
// later load can change the text behind it.
const char* CL_LocationOf(const float* point)
{
    if (!cl_location_count || client_session.state != 2)
        return "somewhere";
    // Every entry can be the nearest, however far the numbers of its file put it.
    int best = 0;
    double best_distance = 0;
    for (int i = 0; i < cl_location_count; i++) {
        double d = 0;
        for (int k = 0; k < 3; k++) {
            // The table holds coordinates in eighths of a unit. A point at 100 is compared as 800,
            // so an entry at 720 is 80 away and beats one at 900, which is 100 away.
            const double delta = (double)point[k] * 8 - cl_locations[i].origin[k];
            d += delta * delta;
        }
        if (i == 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return cl_locations[best].name;
}

const char* CL_PlayerLocationText()
{
    return CL_LocationOf(CL_PlayerOrigin());
}

// Replaces the table from its first entry on. The text needs no terminator, since the length
// bounds every read. Reading stops when the table is full.
int CL_ParseLocations(const char* text, int length)
{
    const char* p = text;
    const char* end = text + length;
    int count = 0;
    for (int line = 1; p < end && count < CL_MAX_LOCATIONS; line++) {
        const char* stop = static_cast<const char*>(memchr(p, '\n', (size_t)(end - p)));
        const char* line_end = stop ? stop : end;
        // Each line is parsed straight into the next free slot. The count moves on only for a real
        // entry, so comments, empty lines and bad lines leave that slot to be used again.
        const int result = CL_ParseLocLine(p, line_end, &cl_locations[count]);
        if (result < 0)
            Con_Message("Error in loc file on line #%i\n", line);
        else if (result > 0)
            count++;
        p = stop ? stop + 1 : end;
    }
    cl_location_count = count;
    return count;
}

// A file that cannot be loaded leaves the current table as it was. The quiet flag suppresses only
// the message about that, not the one for a long name or the final count.
void CL_LoadLocFile(const char* name, int quiet)
{
    if (!name[0] || !cl_loadlocs.value)
        return;
    // Limits the name to 501 characters. With "locs/", ".loc" and the terminator that makes at
    // most 511 bytes, so the strcat below stays within path.
    if (strlen(name) + 5 + 6 > 512) {
        Con_Message("CL_LoadLocFile: path name > MAX_OSPATH\n");
        return;
    }
    char path[520];
    snprintf(path, sizeof path, "locs/%s", name);
    // The extension is added only when there is no dot anywhere: "e1m1" becomes "locs/e1m1.loc",
    // while "e1m1.txt" is kept.
    if (!strchr(path, '.'))
        strcat(path, ".loc");

    // The file is needed only while it is parsed, as the entries are copied into cl_locations.
    // Both ways out return to this mark, so loading keeps no hunk memory.
    const int mark = Hunk_LowMark();
    const unsigned char* data = COM_CheckGamePath(path) ? COM_LoadFileToHunk(path) : nullptr;
    if (!data) {
        if (!quiet)
            Con_Message("Could not load %s\n", path);
        Hunk_FreeToLowMark(mark);
        return;
    }
    const int count = CL_ParseLocations(reinterpret_cast<const char*>(data), com_loaded_length);
    Hunk_FreeToLowMark(mark);
    Con_Message("Loaded %s (%i locations)\n", path, count);
}

// ---------------------------------------------------------------------------------------
// Triggers and the death watch

void CL_CheckMessageTriggers(const char* text)
{
    if (!sv_triggers.value || !cl_triggers.value || message_triggers_printing)
        return;
    for (const MessageTrigger* t = message_triggers; t; t = t->next) {
        // strstr finds an empty string in any text, so a trigger without text has to be skipped
        // explicitly.
        if (t->text[0] && strstr(text, t->text)) {
            // Queued, not run: the message being parsed must not see its state torn down.
            Cbuf_AddText(COM_TempFormat("%s\n", t->name));
            return;
        }
    }
}

// The last health becomes 0, so the first positive health reported afterwards counts as a respawn
// and runs "f_respawn".
void CL_ResetHealthWatch()
{
    cl_death_watch = {};
}

// Acts only when health crosses zero. Going from 100 to -5 is a death, from -5 to -10 nothing, and
// from -5 to 100 a respawn.
void CL_HealthChanged(int health)
{
    DeathWatch& w = cl_death_watch;
    if (health <= 0 && w.last_health > 0) {
        w.died = 1;
        w.death_time = CL_SecondsNow();
        // The place is copied now, because the location table and the player's position may both
        // have changed by the time it is asked for.
        snprintf(w.death_location, sizeof w.death_location, "%s", CL_PlayerLocationText());
        CL_RunTrigger("f_death");
    } else if (health > 0 && w.last_health <= 0) {
        w.respawn_time = CL_SecondsNow();
        CL_RunTrigger("f_respawn");
    }
    w.last_health = health;
}

// ---------------------------------------------------------------------------------------
// The server's settings and the timed command

void CL_SendSettings_f()
{
    if (!server_state.active)
        return;
    for (int i = 0; i < server_session.maxclients; i++) {
        ClientSlot* slot = &server_session.clients[i];
        if (!slot->active || !slot->spawned)
            continue;
        for (const CvarRecord* var = cvar_list; var; var = var->next) {
            if (!var->server && !strstr(var->name, "sv_"))
                continue;
            // The line runs in the client's console: a value that would end its quotes and
            // add commands is not sent.
            const char* words[2] = {var->name, var->string};
            const std::string line = std::string(var->name) + " \"" + var->string + "\"";
            if (!Cmd_ReadsBackAs(line.c_str(), words, 2)) {
                Con_Message("sv2cl_settings: %s not sent: its text would not read back\n", var->name);
                continue;
            }
            // Counts the message byte, the line, its newline and the terminator. For sv_gravity at
            // 800 the line is 16 characters long, so 19 bytes are needed.
            const int need = 1 + (int)line.size() + 2;
            if (slot->message.cursize + need > slot->message.maxsize) {
                Con_Message("sv2cl_settings: no room for %s in %s's messages\n", var->name, slot->name);
                // Ends the list for this client only; the next client has its own buffer. Lines
                // already written stay there.
                break;
            }
            MSG_PutByte(&slot->message, svc_stufftext);
            MSG_PutString(&slot->message, (line + "\n").c_str());
        }
    }
}

// The count includes the command's own name, so 3 means delay and command without a repeat count,
// which stores an empty "crono". "cronotime" is set back to 0 each time, so nothing carries over
// from an earlier timed command.
void CL_SetCrono_f()
{
    const int count = Cmd_ArgCount();
    if (count != 3 && count != 4) {
        Con_Message("setcrono <delay> <command> <times>\n");
        Con_Message("times = -1, forever. %d\n", count);
        return;
    }
    Cvar_Set("cronostep", Cmd_Arg(1));
    Cvar_Set("cronocmd", Cmd_Arg(2));
    Cvar_Set("crono", count == 4 ? Cmd_Arg(3) : "");
    Cvar_Set("cronotime", "0");
    Con_Message("cmd:%s,times %f, step %f\n", Cmd_Arg(2), (double)Cvar_GetValue("crono"),
                (double)Cvar_GetValue("cronostep"));
}
