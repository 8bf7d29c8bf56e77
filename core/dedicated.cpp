// The dedicated console on standard input and output, and its screen.
#include "core/dedicated.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "core/sys.h"

// Runs a small line editor over raw descriptors and keeps a copy of the console output as an
// in-memory screen. Sys_InitDedicatedConsole switches the terminal to single keys; from then on
// Sys_ConsoleInput pulls bytes through NextInputByte, edits sys_console_line and echoes through
// Sys_ConsoleWrite, which feeds both the output descriptor and the screen. The screen state is
// shared between threads under screen_lock, while the input bytes and the line have no lock and
// must stay on one thread. Sys_WaitForConsoleLine drives the same input path but sleeps in poll
// between attempts.
int sys_console_input = 0;
int sys_console_output = 1;
int sys_console_typed = -1;
char sys_console_line[SYS_CONSOLE_LINE + 1];
int sys_console_length = 0;
int sys_return_on_enter = 0;

// ---------------------------------------------------------------------------------------
// The screen

static std::mutex screen_lock;
static char screen_rows[CONSOLE_MAX_LINES][CONSOLE_COLUMNS];
static int screen_ready = 0;  // rows blanked
static int screen_width = CONSOLE_COLUMNS;
static int screen_height = 25;
static int screen_top = 0;  // storage row of screen line 0
static int cursor_row = 0;
static int cursor_column = 0;

static char* ScreenRow(int line)
{
    return screen_rows[(screen_top + line) % CONSOLE_MAX_LINES];
}

static void ScreenPrepare()
{
    // Static storage starts as zero bytes, not spaces, so the rows are blanked on first use.
    if (!screen_ready) {
        memset(screen_rows, ' ', sizeof screen_rows);
        screen_ready = 1;
    }
}

static void ScreenNewLine()
{
    cursor_column = 0;
    if (++cursor_row < screen_height)
        return;
    // Scroll: line 0 goes, a blank line comes in at the bottom.
    screen_top = (screen_top + 1) % CONSOLE_MAX_LINES;
    cursor_row = screen_height - 1;
    // Scrolling moves only screen_top, so the row that becomes the bottom line may still hold text
    // from an earlier trip round the ring.
    memset(ScreenRow(cursor_row), ' ', CONSOLE_COLUMNS);
}

static void ScreenWrite(const char* text, int length)
{
    // Held for the whole text, so a reader on another thread never sees it half written.
    std::lock_guard<std::mutex> hold(screen_lock);
    ScreenPrepare();
    for (int i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        switch (c) {
        case '\n':
            ScreenNewLine();
            break;
        case '\r':
            cursor_column = 0;
            break;
        case '\b':
            // Only the cursor moves, and never to the line above; erasing a character takes the
            // sequence "\b \b".
            if (cursor_column > 0)
                cursor_column--;
            break;
        case '\a':
            break;
        case '\t':
            // Blanks at least one cell, up to the next multiple of 8: from column 5 it fills 5, 6
            // and 7 and stops at 8. Reaching the width starts a new line instead.
            do {
                ScreenRow(cursor_row)[cursor_column] = ' ';
                if (++cursor_column >= screen_width) {
                    ScreenNewLine();
                    break;
                }
            } while (cursor_column % 8);
            break;
        default:
            ScreenRow(cursor_row)[cursor_column] = (char)c;
            if (++cursor_column >= screen_width)
                ScreenNewLine();
            break;
        }
    }
}

int Sys_ScreenHeight()
{
    std::lock_guard<std::mutex> hold(screen_lock);
    return screen_height;
}

int Sys_ScreenRead(int first, char* dest, int count)
{
    std::lock_guard<std::mutex> hold(screen_lock);
    ScreenPrepare();
    if (first < 0 || first >= screen_height)
        return -1;
    int copied = 0;
    for (int line = first; line < screen_height && copied < count; line++) {
        // Lines are packed screen_width apart with no separator or terminator: at width 80, a
        // count of 100 gives one whole line and 20 characters of the next.
        int n = count - copied < screen_width ? count - copied : screen_width;
        memcpy(dest + copied, ScreenRow(line), (size_t)n);
        copied += n;
    }
    return copied;
}

int Sys_ScreenSetSize(int columns, int lines)
{
    if (columns < 1 || lines < 1)
        return 0;
    if (columns > CONSOLE_COLUMNS)
        columns = CONSOLE_COLUMNS;
    if (lines > CONSOLE_MAX_LINES)
        lines = CONSOLE_MAX_LINES;

    std::lock_guard<std::mutex> hold(screen_lock);
    ScreenPrepare();
    // Lines that come into view start blank; columns beyond the width are blanked too.
    for (int line = screen_height; line < lines; line++)
        memset(ScreenRow(line), ' ', CONSOLE_COLUMNS);
    for (int line = 0; line < lines; line++)
        memset(ScreenRow(line) + columns, ' ', (size_t)(CONSOLE_COLUMNS - columns));
    screen_width = columns;
    screen_height = lines;
    // ScreenWrite stores at the cursor before it checks the limits, so the cursor must lie inside
    // the new size: shrinking to 10 lines moves a cursor on row 20 to row 9.
    if (cursor_row >= lines)
        cursor_row = lines - 1;
    if (cursor_column >= columns)
        cursor_column = columns - 1;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Output

void Sys_ConsoleWrite(const char* text, int length)
{
    // write may take only part of the text, so each round continues at the first unwritten byte. A
    // result of 0 ends the loop too, or it could spin.
    for (int done = 0; done < length;) {
        ssize_t n = write(sys_console_output, text + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // output gone: the screen still gets the text
        done += (int)n;
    }
    ScreenWrite(text, length);
}

void Sys_DedicatedPrint(const char* fmt, ...)
{
    if (!sys_dedicated_mode)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had; 1500 must become 1023 or the
    // write would run past the buffer.
    if (n > (int)sizeof text - 1)
        n = (int)sizeof text - 1;
    Sys_ConsoleWrite(text, n);
}

// ---------------------------------------------------------------------------------------
// The terminal

static struct termios terminal_saved;
// Set only once the switch has succeeded, so terminal_saved is valid whenever this is nonzero. The
// signal handler reads and clears it, hence the type.
static volatile sig_atomic_t terminal_changed = 0;

static void RestoreTerminal()
{
    if (terminal_changed) {
        tcsetattr(sys_console_input, TCSANOW, &terminal_saved);
        terminal_changed = 0;
    }
}

// A signal that ends the process gives the terminal back first.
static void RestoreTerminalAndDie(int sig)
{
    RestoreTerminal();
    // With the default action back, the raised signal ends the process, and its parent sees the
    // real cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

void Sys_InitDedicatedConsole()
{
    if (fcntl(sys_console_output, F_GETFL) < 0)
        Sys_FatalError("Couldn't create dedicated server console");

    // Only a terminal we own in the foreground is switched (a server started in the
    // background would be stopped by the attempt).
    if (!isatty(sys_console_input) || tcgetpgrp(sys_console_input) != getpgrp() ||
        tcgetattr(sys_console_input, &terminal_saved) != 0)
        return;
    // Keys arrive one by one, unechoed: the console echoes and edits the line itself.
    struct termios keys = terminal_saved;
    // Signal keys stay enabled, so Ctrl+C still raises SIGINT; that is why the handlers below are
    // needed.
    keys.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(sys_console_input, TCSANOW, &keys) != 0)
        return;
    terminal_changed = 1;
    atexit(RestoreTerminal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(sig, RestoreTerminalAndDie);
}

void Sys_ReleaseDedicatedConsole()
{
    RestoreTerminal();
}

// ---------------------------------------------------------------------------------------
// Input

static unsigned char input_pending[512];
// Both sources share this buffer, and it is refilled only after its last byte is used.
static int input_pos = 0;
static int input_count = 0;
static int input_eof = 0;         // standard input reached its end
static int input_last_return = 0; // the last byte was a carriage return

// Reads what one source has ready into the pending bytes; 0 when it had nothing.
static int FillFrom(int fd, int* eof)
{
    ssize_t n = read(fd, input_pending, sizeof input_pending);
    if (n > 0) {
        input_pos = 0;
        input_count = (int)n;
        return 1;
    }
    // Only standard input passes eof; an end on the proxy's descriptor just counts as nothing
    // read.
    if (n == 0 && eof)
        *eof = 1;
    if (n < 0 && errno != EINTR && errno != EAGAIN)
        Sys_FatalError("Error reading console input");
    return 0;
}

// The next typed byte, or -1 when none is waiting.
static int NextInputByte()
{
    if (input_pos < input_count)
        return input_pending[input_pos++];

    struct pollfd fds[2];
    int n = 0;
    // Either source may be absent, so each remembers its place in fds; with standard input ended,
    // the typed text takes slot 0.
    int stdin_slot = -1, typed_slot = -1;
    if (!input_eof) {
        stdin_slot = n;
        fds[n++] = {sys_console_input, POLLIN, 0};
    }
    if (sys_console_typed >= 0) {
        typed_slot = n;
        fds[n++] = {sys_console_typed, POLLIN, 0};
    }
    if (!n)
        return -1;
    int ready = poll(fds, (nfds_t)n, 0);
    if (ready < 0 && errno != EINTR)
        Sys_FatalError("Error getting # of console events");
    if (ready <= 0)
        return -1;

    if (stdin_slot >= 0) {
        // A hang-up can arrive with data still unread, so reading is tried first and the end is
        // recorded only when it yields nothing.
        short ev = fds[stdin_slot].revents;
        if (ev & POLLNVAL)
            input_eof = 1;
        else if ((ev & (POLLIN | POLLHUP | POLLERR)) && FillFrom(sys_console_input, &input_eof))
            return input_pending[input_pos++];
        else if (ev & (POLLHUP | POLLERR))
            input_eof = 1;
    }
    if (typed_slot >= 0 && (fds[typed_slot].revents & POLLIN) &&
        FillFrom(sys_console_typed, nullptr))
        return input_pending[input_pos++];
    return -1;
}

const char* Sys_ConsoleInput()
{
    if (!sys_dedicated_mode)
        return nullptr;

    for (int c; (c = NextInputByte()) >= 0;) {
        // A line feed right after a carriage return belongs to the same Enter.
        int after_return = input_last_return;
        // Kept across calls, because the carriage return may complete a line in one call and its
        // line feed arrive in the next.
        input_last_return = c == '\r';
        if (c == '\n' && after_return)
            continue;

        if (c == '\r' || c == '\n') {
            Sys_ConsoleWrite("\r\n", 2);
            if (sys_console_length) {
                sys_console_line[sys_console_length] = 0;
                sys_console_length = 0;
                return sys_console_line;
            }
            // An empty Enter is normally swallowed; during a wait it comes back as "\r" so that
            // the caller gets a non-null result.
            if (sys_return_on_enter) {
                sys_console_line[0] = '\r';
                sys_console_line[1] = 0;
                sys_console_length = 0;
                return sys_console_line;
            }
            continue;
        }
        // Backspace; a terminal's backspace key sends DEL.
        if (c == '\b' || c == 0x7F) {
            Sys_ConsoleWrite("\b \b", 3);
            if (sys_console_length > 0)
                sys_console_length--;
            continue;
        }
        if (c >= 32 && c < 127) {
            char ch = (char)c;
            Sys_ConsoleWrite(&ch, 1);
            // Checking before the store keeps the index within 0 to 255 and leaves element 256 for
            // the terminator; the 257th character becomes the first of a new line.
            if (sys_console_length == SYS_CONSOLE_LINE)
                sys_console_length = 0;  // a line longer than 256 characters starts over
            sys_console_line[sys_console_length++] = ch;
        }
        // Control codes and bytes 128-255 are ignored.
    }
    return nullptr;
}

// Unaffected by changes to the wall clock, which would otherwise stretch or cut short a wait.
static double MonotonicSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

void Sys_WaitForConsoleLine(double seconds)
{
    if (!sys_dedicated_mode)
        return;
    sys_return_on_enter = 1;
    const double deadline = MonotonicSeconds() + seconds;
    for (;;) {
        // Input is tried before the deadline, so a line already waiting is taken even when seconds
        // is 0.
        if (Sys_ConsoleInput())
            break;
        if (input_eof && sys_console_typed < 0)
            break;  // nothing can be typed any more
        double left = deadline - MonotonicSeconds();
        if (left <= 0)
            break;
        struct pollfd fds[2];
        int n = 0;
        if (!input_eof)
            fds[n++] = {sys_console_input, POLLIN, 0};
        if (sys_console_typed >= 0)
            fds[n++] = {sys_console_typed, POLLIN, 0};
        // The cast drops fractions, so without the extra millisecond the last 0.0004 s would poll
        // with 0 and spin. The result is not needed: input, a timeout or an interruption all lead
        // back to the checks above.
        poll(fds, (nfds_t)n, (int)(left * 1000) + 1);
    }
    sys_return_on_enter = 0;
}
