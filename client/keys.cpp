// Keys and bindings: the key dispatcher, the 256 bindings with their commands, the console's
// edit line with its history, completion and paste, and the chat line.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "ui/ui.h"

// Routes key events: Key_HandleEvent records the key's state, then either queues the key's binding
// as command text or passes the key to the console line, the chat line or a menu. The choice hangs
// on key_dest: 0 runs bindings, 1 edits the console line, 2 the chat line, 3 feeds the menu, 4
// feeds chat and console together, 5 the quick menu. Bindings and typed lines are only added to
// the command buffer here, not run on the spot. Key_Init has to run before the first event,
// because it fills the tables that sort and shift the keys.
int key_dest = 0;
// Null means nothing was ever stored for the key; an unbound key holds an empty string instead.
// The strings are owned here and replaced through Key_StoreBinding.
KeyBindings key_bindings;
int key_down[256];
// Presses counted since the last release, so that a value above 1 marks an auto-repeat.
int key_repeats[256];
int key_shift_held = 0;
int key_last_key = 0;
// A negative value makes Key_HandleEvent swallow that many events, presses and releases alike.
// From -1 the next event raises it to 0 and is dropped, and the one after raises it to 1 and is
// handled; there it stays.
int key_capture_count = 0;

// A ring of lines indexed modulo 32: the slot at key_edit_line is being typed, the others are the
// history. Character 0 of a line is the prompt, so the text starts at 1.
ConsoleEditLines key_lines;
int key_edit_line = 0;
int key_history_line = 0;
// Index of the cursor in the edit line, the prompt counted: 1 is the place just after the prompt.
int key_edit_pos = 1;
// 0 overwrites the character at the cursor, 1 pushes it to the right.
int key_insert_mode = 0;

int chat_to_team = 0;
char chat_line[256];

namespace {

constexpr int KEY_LINE_MAX = 255;  // characters of an edit or chat line, the prompt included

int key_is_console_key[256];  // keys that edit the console line
int key_is_menu_bound[256];   // keys that keep their bindings inside the classic menu
int key_shift_map[256];       // the character a key gives with Shift

struct KeyName {
    const char* name;
    int number;
};

// For a number the first name in this order is its name.
const KeyName key_names[] = {
    {"TAB", 9}, {"ENTER", 13}, {"ESCAPE", 27}, {"SPACE", 32}, {"BACKSPACE", 127},
    {"UPARROW", 128}, {"DOWNARROW", 129}, {"LEFTARROW", 130}, {"RIGHTARROW", 131},
    {"ALT", 132}, {"CTRL", 133}, {"SHIFT", 134},
    {"F1", 135}, {"F2", 136}, {"F3", 137}, {"F4", 138}, {"F5", 139}, {"F6", 140},
    {"F7", 141}, {"F8", 142}, {"F9", 143}, {"F10", 144}, {"F11", 145}, {"F12", 146},
    {"INS", 147}, {"DEL", 148}, {"PGDN", 149}, {"PGUP", 150}, {"HOME", 151}, {"END", 152},
    {"MOUSE1", 200}, {"MOUSE2", 201}, {"MOUSE3", 202}, {"MOUSE4", 244}, {"MOUSE5", 245},
    {"MOUSE6", 246}, {"MOUSE7", 247}, {"MOUSE8", 248}, {"MOUSE9", 249}, {"MOUSE10", 250},
    {"JOY1", 203}, {"JOY2", 204}, {"JOY3", 205}, {"JOY4", 206},
    {"AUX1", 207}, {"AUX2", 208}, {"AUX3", 209}, {"AUX4", 210}, {"AUX5", 211},
    {"AUX6", 212}, {"AUX7", 213}, {"AUX8", 214}, {"AUX9", 215}, {"AUX10", 216},
    {"AUX11", 217}, {"AUX12", 218}, {"AUX13", 219}, {"AUX14", 220}, {"AUX15", 221},
    {"AUX16", 222}, {"AUX17", 223}, {"AUX18", 224}, {"AUX19", 225}, {"AUX20", 226},
    {"AUX21", 227}, {"AUX22", 228}, {"AUX23", 229}, {"AUX24", 230}, {"AUX25", 231},
    {"AUX26", 232}, {"AUX27", 233}, {"AUX28", 234}, {"AUX29", 235}, {"AUX30", 236},
    {"AUX31", 237}, {"AUX32", 238},
    {"NUMLOCK", 153}, {"KP_NUMLCK", 153}, {"KP_NUMLOCK", 153},
    {"KP_SLASH", 154}, {"KP_DIVIDE", 154}, {"KP_STAR", 155}, {"KP_MULTIPLY", 155},
    {"KP_MINUS", 156}, {"KP_HOME", 157}, {"KP_7", 157}, {"KP_UPARROW", 158}, {"KP_8", 158},
    {"KP_PGUP", 159}, {"KP_9", 159}, {"KP_PLUS", 160}, {"KP_LEFTARROW", 161}, {"KP_4", 161},
    {"KP_5", 162}, {"KP_RIGHTARROW", 163}, {"KP_6", 163}, {"KP_END", 164}, {"KP_1", 164},
    {"KP_DOWNARROW", 165}, {"KP_2", 165}, {"KP_PGDN", 166}, {"KP_3", 166},
    {"KP_INS", 168}, {"KP_0", 168}, {"KP_DEL", 169}, {"KP_DOT", 169}, {"KP_ENTER", 167},
    {"PRINTSCR", 253}, {"PAUSE", 255}, {"MWHEELUP", 239}, {"MWHEELDOWN", 240},
    {"SEMICOLON", 59},
};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(sizeof key_names / sizeof key_names[0] == 112);

[[noreturn]] void Key_BadDestination()
{
    Sys_FatalError("Bad key_dest");
}

const char* Key_BindingOf(int key)
{
    return key >= 0 && key < 256 ? key_bindings[key] : nullptr;
}

// A binding's text with the key number after its first command: the button commands learn
// which key holds them, and the commands after the first keep their own arguments. A press
// queues "+cmd N;rest", a release "-cmd N" (the first command only, its '+' turned to '-').
void Key_QueueBinding(const char* binding, int key, int release)
{
    char text[2 * CON_EDIT_LINE_SIZE + 2048];
    // With "+attack;echo hi" on key 200 the first command is 7 characters long: the press queues
    // "+attack 200;echo hi" and the release "-attack 200".
    const int first = Cbuf_FirstLineLength(binding);
    int n;
    if (release)
        n = snprintf(text, sizeof text, "-%.*s %i\n", first - 1, binding + 1, key);
    else
        n = snprintf(text, sizeof text, "%.*s %i%s\n", first, binding, key, binding + first);
    // snprintf returns the length the whole text would need, so a binding that was cut is reported
    // and dropped rather than queued as half a command.
    if (n > 0 && (size_t)n < sizeof text)
        Cbuf_AddText(text);
    else
        Con_Message("Key_HandleEvent: the binding of %s is too long\n", Key_NameForNumber(key));
}

void Key_RunBinding(int key)
{
    const char* binding = key_bindings[key];
    if (!binding || !*binding)
        return;
    // Only button commands get the key number. Other bindings are queued as they stand, with a
    // newline to end the last command.
    if (binding[0] == '+') {
        Key_QueueBinding(binding, key, 0);
    } else {
        Cbuf_AddText(binding);
        Cbuf_AddText("\n");
    }
}

// Queues the "-" command of the key's own binding and also that of its shifted character:
// releasing 'a' (97) looks at the bindings of 97 and of 'A' (65). Both carry the number of the key
// itself, 97. Nothing checks that a press was queued before, so a key typed into the console also
// sends its release.
void Key_ReleaseBinding(int key)
{
    const char* binding = key_bindings[key];
    if (binding && binding[0] == '+')
        Key_QueueBinding(binding, key, 1);
    const int shifted = key_shift_map[key];
    if (shifted != key) {
        binding = Key_BindingOf(shifted);
        if (binding && binding[0] == '+')
            Key_QueueBinding(binding, key, 1);
    }
}

// Escape goes to whatever has the keys, never to a binding.
void Key_Escape()
{
    switch (key_dest) {
    case 0:
    case 1:
        Menu_Toggle();
        break;
    case 2:
    case 4:
        Key_ChatInput(K_ESCAPE);
        break;
    case 3:
        Menu_Keydown(K_ESCAPE);
        break;
    case 5:
        QuickMenu_Qmodal_f();
        break;
    default:
        Key_BadDestination();
    }
}

// ---------------------------------------------------------------------------------------
// The console's edit line

// The scroll-back limit: the console's text less what one screen shows, never below 0 (a
// console taller than its text has nothing to scroll back to).
int Key_ScrollBackMaximum()
{
    // Text rows are 8 pixels high: with 1024 lines and a height of 480 the limit is 1024 - 60 - 1
    // = 963.
    const int maximum = con_line_count - vid_state.height / 8 - 1;
    return maximum > 0 ? maximum : 0;
}

int Key_ScrollStep()
{
    // Half the rows the console shows at its current height: 240 pixels are 30 rows and give a
    // step of 15.
    return R_ClampToInt(scr_con_current) / 16;
}

void Key_ScrollBack(int lines)
{
    // The sum is formed in 64 bits so that a large step cannot overflow before it is clamped.
    long long scroll = (long long)con_scroll_back + lines;
    const int maximum = Key_ScrollBackMaximum();
    if (scroll > maximum)
        scroll = maximum;
    if (scroll < 0)
        scroll = 0;
    con_scroll_back = (int)scroll;
}

// Writes the prompt, the text and a blank into the edit line, cut to the line's length.
void Key_SetEditLine(char* line, const char* text)
{
    int length = 0;
    line[length++] = ']';
    // "god" becomes "]god " with the cursor at 5. A text of 254 characters or more fills the line
    // to 255 and leaves no place for the blank. The closing zero may land at index 255, so the
    // line needs 256 bytes.
    for (const char* p = text; *p && length < KEY_LINE_MAX; p++)
        line[length++] = *p;
    if (length < KEY_LINE_MAX)
        line[length++] = ' ';
    line[length] = 0;
    key_edit_pos = length;
}

// The plural text is used as a format and must take exactly one int; nothing is printed for a
// count of 0.
void Key_PrintCompletions(int count, const char* one, const char* many, void (*list)(const char*),
                          const char* prefix)
{
    if (!count)
        return;
    if (count == 1)
        Con_Message("%s", one);
    else
        Con_Message(many, count);
    list(prefix);
}

void Key_CompleteCommand(char* line)
{
    // Everything after the prompt is the prefix, not just the word at the cursor.
    const char* prefix = line + 1;
    const int commands = Cmd_CountCompletions(prefix);
    const int variables = Cvar_CountCompletions(prefix);
    const int aliases = Cmd_CountAliasCompletions(prefix);
    if (!commands && !variables && !aliases)
        return;

    if (commands + variables > 1) {
        char rule[40];
        rule[0] = 29;
        memset(rule + 1, 30, 35);
        rule[36] = 31;
        rule[37] = 0;
        Con_Message("\n%s\n", rule);
        Key_PrintCompletions(commands, "1 possible command:\n", "%i possible commands:\n",
                             Cmd_ListCompletions, prefix);
        Key_PrintCompletions(variables, "1 possible variable:\n", "%i possible variables:\n",
                             Cvar_ListCompletions, prefix);
        Key_PrintCompletions(aliases, "1 possible alias:\n", "%i possible aliases:\n",
                             Cmd_ListAliasCompletions, prefix);
        return;
    }

    // At most one command or variable matches at this point; an alias that matches takes its
    // place.
    const char* candidate = Cmd_FirstCompletion(prefix);
    if (const char* variable = Cvar_FirstCompletion(prefix))
        candidate = variable;
    if (const char* alias = Cmd_FirstAliasCompletion(prefix))
        candidate = alias;
    if (!candidate)
        return;
    Key_SetEditLine(line, candidate);
}

// The history keys step through the ring to the nearest line with text after its prompt.
int Key_StepHistory(int line, int step)
{
    // The mask wraps both ways, so -1 becomes 31. Stopping at the edit line as well as at a line
    // with text ends the loop when the whole history is empty.
    do
        line = (line + step) & 31;
    while (line != key_edit_line && !key_lines[line][1]);
    return line;
}

void Key_HistoryBack(char* line)
{
    key_history_line = Key_StepHistory(key_history_line, -1);
    // Arriving at the edit line means there is nothing further back, so the index is put on the
    // slot after it, the oldest in the ring. This also keeps source and destination of the copy
    // below apart.
    if (key_history_line == key_edit_line)
        key_history_line = (key_edit_line + 1) & 31;
    memcpy(line, key_lines[key_history_line], sizeof key_lines[0]);
    key_edit_pos = (int)strlen(line);
}

void Key_HistoryForward(char* line)
{
    // When no history line is being shown there is nothing newer, and the text being typed is left
    // alone.
    if (key_history_line == key_edit_line)
        return;
    key_history_line = Key_StepHistory(key_history_line, 1);
    if (key_history_line == key_edit_line) {
        line[0] = ']';
        key_edit_pos = 1;
        return;
    }
    memcpy(line, key_lines[key_history_line], sizeof key_lines[0]);
    key_edit_pos = (int)strlen(line);
}

void Key_Paste(char* line)
{
    char text[CON_EDIT_LINE_SIZE];
    const int length = (int)strlen(line);
    // Pasted text goes after the end of the line, wherever the cursor stands. A line of 200
    // characters leaves room for 55, and one more byte is asked for to hold a closing zero.
    const int room = KEY_LINE_MAX - length;
    if (room <= 0)
        return;
    const int got = vid_clipboard_text(text, room + 1);
    if (got <= 0)
        return;
    memcpy(line + length, text, got);
    line[length + got] = 0;
    key_edit_pos += got;
}

// Expects the cursor between 1 and the line's length, which Key_ConsoleInput sees to before it
// calls this.
void Key_TypeCharacter(char* line, int key)
{
    int pos = key_edit_pos;
    if (pos >= KEY_LINE_MAX)
        return;
    const int length = (int)strlen(line);
    if (key_insert_mode) {
        // The characters from the cursor move one place right; a full line drops its last.
        const int end = length < KEY_LINE_MAX ? length : KEY_LINE_MAX - 1;
        memmove(line + pos + 1, line + pos, end - pos);
        line[end + 1] = 0;
        line[pos] = (char)key;
    } else {
        // At the end of the line the new character replaces the closing zero, so another is
        // written after it first.
        if (pos >= length)
            line[pos + 1] = 0;
        line[pos] = (char)key;
    }
    key_edit_pos = pos + 1;
}

// Queues the text without its prompt and echoes it with the prompt. The line stays in its slot and
// so becomes history, while editing moves on to the next slot, whose old text, the oldest in the
// ring, is wiped.
void Key_EnterLine(char* line)
{
    Cbuf_AddText(line + 1);
    Cbuf_AddText("\n");
    Con_Message("%s\n", line);
    key_edit_line = (key_edit_line + 1) & 31;
    key_history_line = key_edit_line;
    key_lines[key_edit_line][0] = ']';
    key_lines[key_edit_line][1] = 0;
    key_edit_pos = 1;
    if (client_session.state == 1)
        SCR_RefreshScreen();
}

// ---------------------------------------------------------------------------------------
// Commands

void Key_Bind_f()
{
    const int count = Cmd_ArgCount();
    // The count includes the command's own name. A binding of several words must arrive as one
    // argument, otherwise the usage text is shown.
    if (count != 2 && count != 3) {
        Con_Message("bind <key> [command] : attach a command to a key\n");
        return;
    }
    // The number is -1 or lies within 0 to 255, so once -1 is ruled out it can index the bindings
    // directly.
    const int key = Key_NumberForName(Cmd_Arg(1));
    if (key == -1) {
        Con_Message("\"%s\" isn't a valid key\n", Cmd_Arg(1));
        return;
    }
    if (count == 2) {
        if (key_bindings[key] && *key_bindings[key])
            Con_Message("\"%s\" = \"%s\"\n", Cmd_Arg(1), key_bindings[key]);
        else
            Con_Message("\"%s\" is not bound\n", Cmd_Arg(1));
        return;
    }
    Key_StoreBinding(key, Cmd_Arg(2));
}

void Key_Unbind_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("unbind <key> : remove commands from a key\n");
        return;
    }
    const int key = Key_NumberForName(Cmd_Arg(1));
    if (key == -1) {
        Con_Message("\"%s\" isn't a valid key\n", Cmd_Arg(1));
        return;
    }
    // An empty string rather than null: the "is unbound" hint in Key_HandleEvent tests for null
    // and so stays quiet for a key unbound on purpose.
    Key_StoreBinding(key, "");
}

void Key_Unbindall_f()
{
    for (int key = 0; key < 256; key++)
        if (key_bindings[key])
            Key_StoreBinding(key, "");
}

void Key_Bindlist_f()
{
    for (int key = 0; key < 256; key++)
        if (key_bindings[key] && *key_bindings[key])
            Con_Message("%s \"%s\"\n", Key_NameForNumber(key), key_bindings[key]);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void Key_Init()
{
    for (int i = 0; i < 32; i++) {
        key_lines[i][0] = ']';
        key_lines[i][1] = 0;
    }
    key_edit_pos = 1;

    memset(key_is_console_key, 0, sizeof key_is_console_key);
    // The backquote is left out, and '~' (126) lies beyond the range, so both still run their
    // bindings while the console is open.
    for (int k = 32; k <= 125; k++)
        key_is_console_key[k] = k != '`';
    for (int k : {K_TAB, K_ENTER, K_SHIFT, K_MWHEELUP, K_MWHEELDOWN})
        key_is_console_key[k] = 1;
    // This loop, the next one and the function keys below rely on the key numbers of each group
    // being consecutive.
    for (int k = K_BACKSPACE; k <= K_RIGHTARROW; k++)
        key_is_console_key[k] = 1;
    for (int k = K_INS; k <= K_END; k++)
        key_is_console_key[k] = 1;

    memset(key_is_menu_bound, 0, sizeof key_is_menu_bound);
    key_is_menu_bound[K_ESCAPE] = 1;
    for (int k = K_F1; k <= K_F12; k++)
        key_is_menu_bound[k] = 1;

    // Keys with no shifted form map to themselves, which Key_ReleaseBinding takes as "no second
    // binding to release".
    for (int k = 0; k < 256; k++)
        key_shift_map[k] = k;
    for (int k = 'a'; k <= 'z'; k++)
        key_shift_map[k] = k - 'a' + 'A';
    static const char shifted_pairs[] = "1!2@3#4$5%6^7&8*9(0)-_=+,<.>/?;:'\"[{]}`~\\|";
    // Characters are read two at a time, the plain one and then the shifted one: '1' gives '!',
    // '2' gives '@'.
    for (const char* p = shifted_pairs; p[0] && p[1]; p += 2)
        key_shift_map[(unsigned char)p[0]] = (unsigned char)p[1];

    Cmd_AddCommand("bind", Key_Bind_f);
    Cmd_AddCommand("unbind", Key_Unbind_f);
    Cmd_AddCommand("bindlist", Key_Bindlist_f);
    Cmd_AddCommand("unbindall", Key_Unbindall_f);
}

int Key_NumberForName(const char* name)
{
    if (!name || !name[0])
        return -1;
    // A single character is its own number and case counts: "a" is 97 and "A" is 65. Longer names
    // are compared without regard to case.
    if (!name[1])
        return (unsigned char)name[0];
    for (const KeyName& entry : key_names)
        if (!COM_Strcasecmp(name, entry.name))
            return entry.number;
    return -1;
}

// For a printable key the result is a static buffer that the next such call overwrites, so use or
// copy it before asking for another name.
const char* Key_NameForNumber(int key)
{
    static char one_character[2];
    if (key == -1)
        return "<KEY NOT FOUND>";
    // Space (32) and Backspace (127) fall outside this range and get their names from the table.
    // Key 59 falls inside it and is named ";", so the table's SEMICOLON serves only to read the
    // name.
    if (key > 32 && key < 127) {
        one_character[0] = (char)key;
        one_character[1] = 0;
        return one_character;
    }
    for (const KeyName& entry : key_names)
        if (entry.number == key)
            return entry.name;
    return "<UNKNOWN KEYNUM>";
}

void Key_StoreBinding(int key, const char* text)
{
    if (key < 0 || key > 255)
        return;
    // The old string is freed before the new one is copied, so the text passed in must not point
    // into the key's present binding.
    if (key_bindings[key])
        Z_Free(key_bindings[key]);
    key_bindings[key] = Z_StrDup(text);
}

void Key_SaveBindings(FILE* file)
{
    for (int key = 0; key < 256; key++) {
        const char* binding = key_bindings[key];
        // Unbound keys leave no line in the file, whether their entry is null or empty.
        if (!binding || !*binding)
            continue;
        // Key 59 is named ";", which splits a bare line: the quoted form of the name is the
        // one that reads back.
        if (!Cmd_WriteReadableLine(file, "bind", Key_NameForNumber(key), binding))
            Con_Message("Key_SaveBindings: %s not saved: its binding cannot be read back\n",
                        Key_NameForNumber(key));
    }
}

// Clears the recorded state only: no "-" commands are queued. With the counts at 0 the next press
// of a key still held is taken as a fresh one.
void Key_ReleaseAll()
{
    memset(key_down, 0, sizeof key_down);
    memset(key_repeats, 0, sizeof key_repeats);
}

void Key_HandleEvent(int key, int down)
{
    if (key < 0 || key > 255)
        return;
    down = down ? 1 : 0;

    key_down[key] = down;
    // The print-screen key only ever arrives pressed: each press is a fresh one.
    if (!down || key == K_PRINTSCR)
        key_repeats[key] = 0;
    key_last_key = key;

    // The key's state and key_last_key are already recorded here, so code that captures a key can
    // read which one it was even though the event goes no further.
    if (key_capture_count < 1)
        key_capture_count++;
    if (key_capture_count <= 0)
        return;

    if (down) {
        key_repeats[key]++;
        // Auto-repeat is dropped for the other keys, so holding a key queues its binding once and
        // types its character once.
        if (key_repeats[key] > 1 && key != K_BACKSPACE && key != K_PAUSE)
            return;
        if (key >= 200 && !key_bindings[key])
            Con_DevMessage("%s is unbound, hit F4 to set.\n", Key_NameForNumber(key));
    }

    // Noted before the key is routed, so both the press and the release count whatever has the
    // keys.
    if (key == K_SHIFT)
        key_shift_held = down;

    // Handled before the bindings; the release is dropped because the press never ran one.
    if (key == K_ESCAPE) {
        if (down)
            Key_Escape();
        return;
    }

    // Releases always reach the bindings, wherever the keys go.
    if (!down) {
        Key_ReleaseBinding(key);
        return;
    }

    // While a recording plays, a key that would type in the console brings up the menu; function
    // and mouse keys go on to their bindings.
    if (client_session.playing_back && key_dest == 0 && key_is_console_key[key]) {
        Menu_Toggle();
        return;
    }

    // A press runs its binding in the menu for the function keys, in the console for keys that do
    // not edit its line, and in the game for all keys unless the console is forced up and the key
    // edits its line. In the chat and the quick menu presses run no bindings.
    if ((key_dest == 3 && key_is_menu_bound[key]) || (key_dest == 1 && !key_is_console_key[key]) ||
        (key_dest == 0 && !(con_forced_up && key_is_console_key[key]))) {
        Key_RunBinding(key);
        return;
    }

    // Applied only after the bindings had their turn, so they see the plain key: Shift with 'a'
    // runs the binding of 97 but types 'A'.
    if (key_shift_held)
        key = key_shift_map[key];

    switch (key_dest) {
    // Destination 0 gets this far only when the console is forced up.
    case 0:
    case 1:
        Key_ConsoleInput(key);
        break;
    case 2:
        Key_ChatInput(key);
        break;
    case 3:
        Menu_Keydown(key);
        break;
    case 4:
        // The chat line and the console line see the same keys, but Enter only sends the
        // chat: the console line is not run as a command as well.
        Key_ChatInput(key);
        if (key != K_ENTER)
            Key_ConsoleInput(key);
        break;
    case 5:
        if (menu_mode.value)
            QuickMenu_Key(key);
        else
            QuickMenu_Qmodal_f();
        break;
    default:
        Key_BadDestination();
    }
}

void Key_ConsoleInput(int key)
{
    key_edit_line &= 31;
    char* line = key_lines[key_edit_line];
    const int length = (int)strlen(line);
    // The cursor is shared with other code and the line may have changed since the last key, so it
    // is brought back between the prompt and the end before it is used as an index.
    if (key_edit_pos < 1)
        key_edit_pos = 1;
    if (key_edit_pos > length)
        key_edit_pos = length;

    switch (key) {
    case K_ENTER:
        Key_EnterLine(line);
        return;
    case K_TAB:
        Key_CompleteCommand(line);
        return;
    case K_LEFTARROW:
        if (key_edit_pos > 1)
            key_edit_pos--;
        return;
    case K_RIGHTARROW:
        if (key_edit_pos < length) {
            key_edit_pos++;
        } else {
            // At the end: the previous command is retyped one character at a time.
            const char* previous = key_lines[(key_edit_line - 1) & 31];
            // The character is taken by position, not by matching text: with "]map e1" before and
            // "]ma" typed, the cursor at 3 fetches the 'p'. Nothing is added once the line is as
            // long as the previous one.
            if ((int)strlen(previous) > key_edit_pos) {
                line[key_edit_pos] = previous[key_edit_pos];
                key_edit_pos++;
                line[key_edit_pos] = 0;
            }
        }
        return;
    case K_BACKSPACE:
        // Position 1 is the lowest the cursor goes, so the prompt cannot be erased. The move takes
        // the closing zero along, hence the + 1.
        if (key_edit_pos > 1) {
            memmove(line + key_edit_pos - 1, line + key_edit_pos, length - key_edit_pos + 1);
            key_edit_pos--;
        }
        return;
    case K_DEL:
        // Moves the characters after the cursor together with the closing zero: in "]abc" with the
        // cursor at 2, the 2 bytes "c" and zero move down and leave "]ac".
        if (key_edit_pos < length)
            memmove(line + key_edit_pos, line + key_edit_pos + 1, length - key_edit_pos);
        return;
    case K_INS:
        key_insert_mode ^= 1;
        return;
    case K_UPARROW:
        Key_HistoryBack(line);
        return;
    case K_DOWNARROW:
        Key_HistoryForward(line);
        return;
    case K_PGUP:
    case K_MWHEELUP:
        Key_ScrollBack(Key_ScrollStep());
        return;
    case K_PGDN:
    case K_MWHEELDOWN:
        Key_ScrollBack(-Key_ScrollStep());
        return;
    // Home and End move the view to the oldest and the newest text; they do not move the cursor.
    case K_HOME:
        con_scroll_back = Key_ScrollBackMaximum();
        return;
    case K_END:
        con_scroll_back = 0;
        return;
    default:
        break;
    }

    // Tested before the printable range, or Ctrl+V would type a 'v'. Both cases are accepted
    // because Shift has already been applied to the key.
    if ((key == 'v' || key == 'V') && key_down[K_CTRL]) {
        Key_Paste(line);
        return;
    }
    if (key >= 32 && key <= 126)
        Key_TypeCharacter(line, key);
}

void Key_ChatInput(int key)
{
    // The search stops at 255 and a zero is written there, so the line is always terminated before
    // it is queued or extended.
    int length = (int)strnlen(chat_line, sizeof chat_line - 1);
    chat_line[length] = 0;
    switch (key) {
    case K_ENTER:
        // An empty line is sent too, as an empty quoted text. Enter then shares the Escape path,
        // which clears the line and gives the keys back to the game.
        Cbuf_AddText(chat_to_team ? "say_team \"" : "say \"");
        Cbuf_AddText(chat_line);
        Cbuf_AddText("\"\n");
        [[fallthrough]];
    case K_ESCAPE:
        key_dest = 0;
        chat_line[0] = 0;
        return;
    case K_BACKSPACE:
        if (length)
            chat_line[length - 1] = 0;
        return;
    default:
        // The last character goes to index 254 at most, which leaves index 255 of the 256 bytes
        // for the zero.
        if (key >= 32 && key <= 126 && length < KEY_LINE_MAX) {
            chat_line[length] = (char)key;
            chat_line[length + 1] = 0;
        }
    }
}
