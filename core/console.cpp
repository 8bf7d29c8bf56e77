// The console text, notify lines, the log file and console dumps.
#include "core/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/dedicated.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/ui.h"

char* con_buffer = nullptr;
int con_line_width = 0;
int con_line_count = 0;
int con_last_line = 0;
int con_column = 0;
int con_pending_return = 0;
int con_scroll_back = 0;
float con_line_times[CON_NOTIFY_LINES];
int con_visible_height = 0;
int con_notify_height = 0;
int con_ready = 0;
int con_log_enabled = 0;
int con_forced_up = 0;

CvarRecord con_notifytime = CVAR("con_notifytime", "3", 0, 0);

constexpr int CON_FALLBACK_WIDTH = 78;

// Row of line n in the ring.
static char* Con_Row(int n)
{
    int row = n % con_line_count;
    if (row < 0)
        row += con_line_count;
    return con_buffer + row * con_line_width;
}

static int Con_Connected()
{
    return client_session.state == 2;
}

static int Con_CursorBlinkOn()
{
    return (long long)(host_real_clock * 4) & 1;
}

void Con_ResetNotifyTimes()
{
    for (float& t : con_line_times)
        t = 0;
}

void Con_Resize()
{
    static char old_text[CON_TEXT_SIZE];

    int width = vid_state.width / 8 - 2;
    if (width < 1) {
        // Without a screen the console keeps a fixed width; the text is blanked only when
        // the width actually changes to it.
        if (con_line_width == CON_FALLBACK_WIDTH)
            return;
        con_line_width = CON_FALLBACK_WIDTH;
        con_line_count = CON_TEXT_SIZE / CON_FALLBACK_WIDTH;
        if (con_buffer)
            memset(con_buffer, ' ', CON_TEXT_SIZE);
    } else {
        if (width == con_line_width)
            return;
        int old_width = con_line_width;
        int old_count = con_line_count;
        con_line_width = width;
        con_line_count = CON_TEXT_SIZE / width;
        if (con_buffer) {
            memcpy(old_text, con_buffer, CON_TEXT_SIZE);
            memset(con_buffer, ' ', CON_TEXT_SIZE);
            if (old_width > 0 && old_count > 0) {
                int lines = old_count < con_line_count ? old_count : con_line_count;
                int columns = old_width < con_line_width ? old_width : con_line_width;
                for (int i = 0; i < lines; i++) {
                    int old_row = ((con_last_line - i) % old_count + old_count) % old_count;
                    memcpy(con_buffer + (con_line_count - 1 - i) * con_line_width,
                           old_text + old_row * old_width, columns);
                }
            }
        }
        Con_ResetNotifyTimes();
    }
    con_scroll_back = 0;
    con_last_line = con_line_count - 1;
    // A line cut to a narrower width goes on at the start of the next line.
    if (con_column >= con_line_width)
        con_column = 0;
}

static void Con_NewLine()
{
    if (con_scroll_back)
        con_scroll_back++;
    con_column = 0;
    con_last_line++;
    memset(Con_Row(con_last_line), ' ', con_line_width);
}

void Con_PrintText(const char* text)
{
    if (!con_buffer)
        return;

    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int mask = 0;
    int talk = 0;
    if (p[0] == 1) {
        mask = 128;
        talk = 1;
        p++;
    } else if (p[0] == 2) {
        mask = 128;
        p++;
    }

    for (int c; (c = *p) != 0; p++) {
        // Word wrap: a word that does not fit in the rest of the line starts the next one;
        // a word as long as the line or longer is split where the line ends.
        int word = 0;
        while (word < con_line_width && p[word] > ' ' && p[word] < 127)
            word++;
        if (word < con_line_width && con_column + word > con_line_width)
            con_column = 0;

        if (con_pending_return) {
            con_pending_return = 0;
            if (c == '\n') {
                // A carriage return and line feed end the line and keep it.
                con_column = 0;
                continue;
            }
            con_last_line--;  // the next new line reuses the current row
        }

        if (con_column == 0) {
            Con_NewLine();
            if (con_last_line >= 0)
                con_line_times[con_last_line % CON_NOTIFY_LINES] = (float)host_real_clock;
        }

        switch (c) {
        case '\n':
            con_column = 0;
            break;
        case '\r':
            con_column = 0;
            con_pending_return = 1;
            break;
        default:
            Con_Row(con_last_line)[con_column] = (char)(c | mask);
            if (++con_column >= con_line_width)
                con_column = 0;
            break;
        }
    }

    // After the text is stored, so that anything the sound code prints follows it.
    if (talk)
        S_LocalSound("misc/talk.wav");
}

void Con_AppendLog(const char* text)
{
    const char* name = (SV_IsActive() || sys_dedicated_mode) ? "corvalen_server.log"
                                                             : "corvalen_client.log";
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;

    // Text mode: every newline is written as carriage return and line feed. A log that
    // cannot be written is not reported.
    char out[4096];
    int used = 0;
    for (const char* p = text;; p++) {
        if (!*p || used > (int)sizeof out - 2) {
            if (used && write(fd, out, used) != used)
                break;
            used = 0;
            if (!*p)
                break;
        }
        if (*p == '\n')
            out[used++] = '\r';
        out[used++] = *p;
    }
    close(fd);
}

static char con_message_text[65536];
static char con_dev_text[65536];
static char con_noredraw_text[1024];

void (*con_print_hook)(const char* text) = nullptr;

static void Con_Deliver(const char* text)
{
    if (con_print_hook)
        con_print_hook(text);
    Sys_DedicatedPrint("%s", text);
    if (con_log_enabled)
        Con_AppendLog(text);
    if (con_ready && !sys_dedicated_mode)
        Con_PrintText(text);
}

void Con_Message(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(con_message_text, sizeof con_message_text, fmt, ap);
    va_end(ap);
    Con_Deliver(con_message_text);
}

void Con_DevMessage(const char* fmt, ...)
{
    if (!developer.value)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(con_dev_text, sizeof con_dev_text, fmt, ap);
    va_end(ap);
    Con_Message("%s", con_dev_text);
}

void Con_MessageNoRedraw(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(con_noredraw_text, sizeof con_noredraw_text, fmt, ap);
    va_end(ap);
    int held = screen_updates_disabled;
    screen_updates_disabled = 1;
    Con_Message("%s", con_noredraw_text);
    screen_updates_disabled = held;
}

// Commands

void Con_ToggleConsole_f()
{
    if (!gl_state_ready)
        return;
    if (key_dest == 1) {
        if (Con_Connected()) {
            key_dest = 0;
            char* line = key_lines[key_edit_line & 31];
            line[1] = 0;
            key_edit_pos = 1;
        } else {
            Menu_Main_f();
        }
    } else {
        key_dest = 1;
    }
    SCR_HideLoadingPlaque();
    Con_ResetNotifyTimes();
}

void Con_ChatMode_f()
{
    if (!Con_Connected())
        return;
    key_dest = 2;
    chat_to_team = 0;
}

void Con_TeamChatMode_f()
{
    if (!Con_Connected())
        return;
    key_dest = 2;
    chat_to_team = 1;
}

void Con_ChatConsoleMode_f()
{
    key_dest = 4;
    chat_to_team = 1;
}

void Con_ClearText_f()
{
    if (con_buffer)
        memset(con_buffer, ' ', CON_TEXT_SIZE);
}

void Con_Dump_f()
{
    char name[1024];
    for (int n = 0; n < 9999; n++) {
        snprintf(name, sizeof name, "%s/condump%5.5d.txt", com_game_dir, n);
        if (Sys_FileExists(name) == -1)
            break;
    }

    COM_CreateDirs(name);
    FILE* file = fopen(name, "wb");
    if (!file) {
        Con_Message("ERROR: couldn't open file.\n");
        return;
    }

    if (con_buffer) {
        int first = con_last_line - con_line_count + 1;
        for (; first <= con_last_line; first++) {
            const char* row = Con_Row(first);
            int x = 0;
            while (x < con_line_width && row[x] == ' ')
                x++;
            if (x != con_line_width)
                break;
        }

        char line[1023 + 2];
        for (int n = first; n <= con_last_line; n++) {
            int length = con_line_width < 1023 ? con_line_width : 1023;
            memcpy(line, Con_Row(n), length);
            while (length > 0 && line[length - 1] == ' ')
                length--;
            for (int x = 0; x < length; x++)
                line[x] &= 0x7f;
            line[length++] = '\r';
            line[length++] = '\n';
            fwrite(line, 1, length, file);
        }
    }

    fclose(file);
    Con_Message("Dumped console text to %s.\n", name);
}

void Con_DebugLogToggle_f()
{
    if (con_log_enabled) {
        con_log_enabled = 0;
        Con_Message("Debug log off.\n");
    } else {
        con_log_enabled = 1;
        Con_Message("Debug log on.\n");
    }
}

void Con_Setup()
{
    con_log_enabled = COM_FindArg("-condebug") ? 1 : 0;

    con_buffer = static_cast<char*>(Hunk_AllocName(CON_TEXT_SIZE, "context"));
    memset(con_buffer, ' ', CON_TEXT_SIZE);

    con_line_width = -1;
    Con_Resize();

    Con_Message("Console initialized.\n");

    Cvar_RegisterVariable(&con_notifytime);
    Cmd_AddCommand("toggleconsole", Con_ToggleConsole_f);
    Cmd_AddCommand("messagemode", Con_ChatMode_f);
    Cmd_AddCommand("messagemode2", Con_TeamChatMode_f);
    Cmd_AddCommand("messagemode3", Con_ChatConsoleMode_f);
    Cmd_AddCommand("clear", Con_ClearText_f);
    Cmd_AddCommand("condump", Con_Dump_f);
    Cmd_AddCommand("condebug", Con_DebugLogToggle_f);

    con_ready = 1;
}

// Drawing

void Con_StartText(ConTextCursor* cursor, const char* text, int length)
{
    cursor->text = reinterpret_cast<const unsigned char*>(text);
    cursor->length = length;
    cursor->pos = 0;
    cursor->colour_changed = 0;
    cursor->colour[0] = cursor->colour[1] = cursor->colour[2] = 1;
}

int Con_NextGlyph(ConTextCursor* cursor)
{
    const unsigned char* t = cursor->text;
    int i = cursor->pos;
    int n = cursor->length;
    cursor->colour_changed = 0;
    while (i < n && t[i] == '&' && i + 1 < n && (t[i + 1] == 'f' || t[i + 1] == 'r')) {
        if (t[i + 1] == 'f') {
            // "&f", red, green, blue, two more; the character after them is drawn now.
            if (i + 7 >= n) {
                cursor->pos = n;
                return -1;
            }
            for (int k = 0; k < 3; k++)
                cursor->colour[k] = (t[i + 2 + k] - 48) / 9.0f;
            cursor->colour_changed = 1;
            cursor->pos = i + 8;
            return t[i + 7];
        }
        // "&r" and one more character.
        if (i + 2 >= n) {
            cursor->pos = n;
            return -1;
        }
        cursor->colour[0] = cursor->colour[1] = cursor->colour[2] = 1;
        cursor->colour_changed = 1;
        i += 3;
    }
    if (i >= n) {
        cursor->pos = n;
        return -1;
    }
    cursor->pos = i + 1;
    return t[i];
}

void Con_DrawText(int x, int y, const char* text, int length)
{
    ConTextCursor cursor;
    Con_StartText(&cursor, text, length);
    Draw_SetTextModulate(1);
    int column = 0;
    for (int c; (c = Con_NextGlyph(&cursor)) >= 0; column++) {
        if (cursor.colour_changed)
            Draw_SetTextColour(cursor.colour[0], cursor.colour[1], cursor.colour[2]);
        Draw_Character(x + 8 * column, y, c);
    }
    Draw_SetTextColour(1, 1, 1);
    Draw_SetTextModulate(0);
}

int Con_NotifyLines(int lines[CON_NOTIFY_LINES])
{
    int count = 0;
    if (!con_buffer)
        return 0;
    for (int n = con_last_line - (CON_NOTIFY_LINES - 1); n <= con_last_line; n++) {
        if (n < 0)
            continue;
        float time = con_line_times[n % CON_NOTIFY_LINES];
        if (time == 0)
            continue;
        if (host_real_clock - time > con_notifytime.value)
            continue;
        lines[count++] = n;
    }
    return count;
}

void Con_DrawNotifyLines()
{
    int y = 0;
    int lines[CON_NOTIFY_LINES];
    int count = Con_NotifyLines(lines);
    for (int i = 0; i < count; i++, y += 8)
        Con_DrawText(8, y, Con_Row(lines[i]), con_line_width);

    if (key_dest == 2 || key_dest == 4) {
        const char* prompt = key_dest == 4 ? "] " : chat_to_team ? "say_team:" : "say:";
        int prompt_length = (int)strlen(prompt);
        for (int i = 0; i < prompt_length; i++)
            Draw_Character(8 + 8 * i, y, (unsigned char)prompt[i]);
        int x = 16 + 8 * prompt_length;
        for (int i = 0; i < (int)sizeof chat_line && chat_line[i]; i++, x += 8)
            Draw_Character(x, y, (unsigned char)chat_line[i]);
        Draw_Character(x, y, Con_CursorBlinkOn() ? 11 : 10);
        y += 8;
    }

    if (y > con_notify_height)
        con_notify_height = y;
}

void Con_LayoutConsole(int height, ConsoleLayout* layout)
{
    int space = height - 16;
    int rows = space >= 0 ? space / 8 : -((-space + 7) / 8);  // rounded down
    int reserve = con_scroll_back ? 2 : 0;
    layout->top_y = space - 8 * rows;
    layout->first_line = con_last_line - rows + 1;
    layout->last_line = con_last_line - reserve;
    layout->arrows_y = -1;
    if (con_scroll_back) {
        int drawn = layout->last_line - layout->first_line + 1;
        if (drawn < 0)
            drawn = 0;
        layout->arrows_y = layout->top_y + 8 * drawn + 8;
    }
}

int Con_LayoutEditLine(char out[CON_EDIT_LINE_SIZE + 1], int* count)
{
    const char* line = key_lines[key_edit_line & 31];
    int length = (int)strnlen(line, CON_EDIT_LINE_SIZE);
    memcpy(out, line, length);
    memset(out + length, ' ', CON_EDIT_LINE_SIZE - length);
    out[CON_EDIT_LINE_SIZE] = 0;

    int pos = key_edit_pos;
    if (pos < 0)
        pos = 0;
    if (pos > CON_EDIT_LINE_SIZE - 1)
        pos = CON_EDIT_LINE_SIZE - 1;
    if (Con_CursorBlinkOn())
        out[pos] = (char)(key_insert_mode ? 141 : 11);

    int start = 0;
    if (pos >= con_line_width)
        start = pos + 1 - con_line_width;
    // Only what the copy holds is drawn, however wide the line.
    int n = CON_EDIT_LINE_SIZE - start;
    *count = con_line_width < n ? con_line_width : n;
    return start;
}

void Con_DrawConsoleText(int height, int draw_edit_line)
{
    if (height <= 0)
        return;
    Draw_ConsoleBack(height);
    con_visible_height = height;
    if (!con_buffer)
        return;

    ConsoleLayout layout;
    Con_LayoutConsole(height, &layout);
    int y = layout.top_y;
    for (int n = layout.first_line; n <= layout.last_line; n++, y += 8) {
        int line = n - con_scroll_back;
        if (line < 0)
            line = 0;
        Con_DrawText(8, y, Con_Row(line), con_line_width);
    }
    if (con_scroll_back) {
        for (int column = 0; column < con_line_width; column += 4)
            Draw_Character(8 + 8 * column, layout.arrows_y, '^');
    }

    if (draw_edit_line && (key_dest == 1 || con_forced_up)) {
        char text[CON_EDIT_LINE_SIZE + 1];
        int count;
        int start = Con_LayoutEditLine(text, &count);
        Draw_String(8, con_visible_height - 16, text + start, count);
    }
}
