// The console: the program's log and its command window. Every message goes through
// Con_Message (or Con_DevMessage, Con_MessageNoRedraw): it is echoed to a dedicated
// server's console, appended to the log file while logging is on and, on a program with a
// screen, added to the console text, a ring of fixed-width lines on the hunk.
#pragma once

struct CvarRecord;

// Always prints (and echoes to a dedicated server's console).
void Con_Message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints only while the cvar "developer" is non-zero.
void Con_DevMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints while screen updates are held off.
void Con_MessageNoRedraw(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The text ring: con_line_count rows of con_line_width characters, blank-filled.
// A byte's bit 7 selects the alternate (coloured) half of the font.
constexpr int CON_TEXT_SIZE = 65535;
constexpr int CON_NOTIFY_LINES = 8;
extern char* con_buffer;
extern int con_line_width;
extern int con_line_count;
extern int con_last_line;       // line being written; line n is row n mod con_line_count
extern int con_column;          // column of the next character
extern int con_pending_return;  // a carriage return: the next character restarts the line
extern int con_scroll_back;     // lines scrolled back from the newest
extern float con_line_times[CON_NOTIFY_LINES];  // host_real_clock when line n began, at n mod 8
extern int con_visible_height;  // console height at the last console draw
extern int con_notify_height;   // lowest pixel row reached by notify lines
extern int con_ready;
extern int con_log_enabled;
extern int con_forced_up;  // the console fills the screen
extern CvarRecord con_notifytime;

// Test hook: when set, receives every text the console prints (after the developer filter).
extern void (*con_print_hook)(const char* text);

void Con_Setup();
void Con_Resize();
void Con_PrintText(const char* text);
void Con_AppendLog(const char* text);
void Con_ResetNotifyTimes();
void Con_DrawNotifyLines();
void Con_DrawConsoleText(int height, int draw_edit_line);

// Commands
void Con_ToggleConsole_f();
void Con_ChatMode_f();
void Con_TeamChatMode_f();
void Con_ChatConsoleMode_f();
void Con_ClearText_f();
void Con_Dump_f();
void Con_DebugLogToggle_f();

// Layout of what the drawing functions show, apart from the drawing itself.

// Walks a line of console text through its colour escapes: "&f" with three colour
// characters and two more sets the colour, "&r" and one more character sets white.
// An escape whose characters run past the end of the line ends the line.
struct ConTextCursor {
    const unsigned char* text;
    int length;
    int pos;
    int colour_changed;  // set by Con_NextGlyph when the glyph it returns has a new colour
    float colour[3];
};
void Con_StartText(ConTextCursor* cursor, const char* text, int length);
// The next character to draw (0-255), or -1 at the end of the line.
int Con_NextGlyph(ConTextCursor* cursor);
// Draws a line of text at (x, y), 8 pixels per drawn character, with its colour escapes.
void Con_DrawText(int x, int y, const char* text, int length);

// The lines shown as notify lines, oldest first; returns how many (at most 8).
int Con_NotifyLines(int lines[CON_NOTIFY_LINES]);

// The lines of the pulled-down console for a height: lines first_line to last_line are
// drawn from y = top_y down, line n showing row (max(n - con_scroll_back, 0)) mod
// con_line_count; arrows_y is the row of the scroll-back arrows, -1 when not scrolled back.
struct ConsoleLayout {
    int first_line;
    int last_line;
    int top_y;
    int arrows_y;
};
void Con_LayoutConsole(int height, ConsoleLayout* layout);

// The edit line as drawn: fills out (256 characters, then a zero) with the current edit line
// padded with blanks and the blinking cursor; returns the offset of the first character drawn
// and sets *count to the number of characters drawn from there.
constexpr int CON_EDIT_LINE_SIZE = 256;
int Con_LayoutEditLine(char out[CON_EDIT_LINE_SIZE + 1], int* count);
