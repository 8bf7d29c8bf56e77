// The console proxy thread and its requests.
#include "core/conproc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/console.h"
#include "core/dedicated.h"

int conproc_mapping = 0;
int conproc_request_event = 0;
int conproc_answer_event = 0;
int conproc_done_event = -1;
int conproc_input = -1;

enum { REQUEST_TYPE_TEXT = 2, REQUEST_READ_LINES = 3, REQUEST_GET_HEIGHT = 4, REQUEST_SET_HEIGHT = 5 };

static int32_t GetWord(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

static void PutWord(uint8_t* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

int ConProc_TypeText(char* text, size_t room)
{
    size_t length = 0;
    while (length < room && text[length]) {
        if (text[length] == '\n')
            text[length] = '\r';
        length++;
    }
    for (size_t done = 0; done < length;) {
        ssize_t n = write(conproc_input, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return 1;
}

int ConProc_ReadLines(char* dest, size_t room, int first, int last)
{
    if (room < 1)
        return 0;
    int64_t want = ((int64_t)last - first + 1) * CONSOLE_COLUMNS;
    if (want < 0)
        want = 0;
    if (want > (int64_t)room - 1)
        want = (int64_t)room - 1;  // the terminator must fit too
    if (want > (int64_t)CONSOLE_COLUMNS * CONSOLE_MAX_LINES)
        want = (int64_t)CONSOLE_COLUMNS * CONSOLE_MAX_LINES;
    int n = Sys_ScreenRead(first, dest, (int)want);
    if (n < 0)
        return 0;
    dest[n] = 0;
    return 1;
}

int ConProc_GetHeight(int* lines)
{
    *lines = Sys_ScreenHeight();
    return 1;
}

int ConProc_SetConsoleSize(int columns, int lines)
{
    return Sys_ScreenSetSize(columns, lines);
}

int ConProc_SetHeight(int lines)
{
    return ConProc_SetConsoleSize(CONSOLE_COLUMNS, lines);
}

void ConProc_ServeRequest(uint8_t* view, size_t size)
{
    if (size < 4)
        return;
    int lines;
    switch (GetWord(view)) {
    case REQUEST_TYPE_TEXT:
        PutWord(view, ConProc_TypeText((char*)view + 4, size - 4));
        break;
    case REQUEST_READ_LINES:
        if (size < 12) {
            PutWord(view, 0);
            break;
        }
        PutWord(view, ConProc_ReadLines((char*)view + 4, size - 4, GetWord(view + 4),
                                        GetWord(view + 8)));
        break;
    case REQUEST_GET_HEIGHT:
        if (size < 8) {
            PutWord(view, 0);
            break;
        }
        if (ConProc_GetHeight(&lines)) {
            PutWord(view + 4, lines);
            PutWord(view, 1);
        } else {
            PutWord(view, 0);
        }
        break;
    case REQUEST_SET_HEIGHT:
        PutWord(view, size < 8 ? 0 : ConProc_SetHeight(GetWord(view + 4)));
        break;
    default:
        break;  // answered with the memory unchanged
    }
}

// The thread prints only to the console output: the engine's console belongs to the main
// thread.
static void ProxyMessage(const char* text)
{
    Sys_ConsoleWrite(text, (int)strlen(text));
}

static void ConProc_Thread()
{
    for (;;) {
        struct pollfd fds[2] = {{conproc_request_event, POLLIN, 0}, {conproc_done_event, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLNVAL | POLLERR | POLLHUP))
            return;  // the parent's event is not usable
        if (!(fds[0].revents & POLLIN))
            continue;
        uint64_t count;
        if (read(conproc_request_event, &count, sizeof count) < 0 && errno != EAGAIN)
            return;

        struct stat st;
        void* view = MAP_FAILED;
        size_t size = 0;
        if (fstat(conproc_mapping, &st) == 0 && st.st_size >= 4) {
            size = (size_t)st.st_size;
            view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, conproc_mapping, 0);
        }
        if (view == MAP_FAILED) {
            ProxyMessage("Invalid hfileBuffer\n");
            return;
        }
        ConProc_ServeRequest((uint8_t*)view, size);
        munmap(view, size);

        uint64_t one = 1;
        if (write(conproc_answer_event, &one, sizeof one) < 0 && errno != EAGAIN)
            return;
    }
}

void ConProc_Init(int mapping, int request_event, int answer_event)
{
    if (!mapping || !request_event || !answer_event)
        return;
    conproc_mapping = mapping;
    conproc_request_event = request_event;
    conproc_answer_event = answer_event;

    int done = eventfd(0, EFD_CLOEXEC);
    int typed[2] = {-1, -1};
    if (done < 0 || pipe2(typed, O_CLOEXEC) != 0) {
        if (done >= 0)
            close(done);
        Con_MessageNoRedraw("Couldn't create heventDone\n");
        return;
    }
    fcntl(typed[0], F_SETFL, fcntl(typed[0], F_GETFL) | O_NONBLOCK);
    conproc_done_event = done;
    conproc_input = typed[1];
    ConProc_SetConsoleSize(CONSOLE_COLUMNS, 25);

    try {
        std::thread(ConProc_Thread).detach();
    } catch (...) {
        close(done);
        close(typed[0]);
        close(typed[1]);
        conproc_done_event = -1;
        conproc_input = -1;
        Con_MessageNoRedraw("Couldn't create KHOST thread\n");
        return;
    }
    sys_console_typed = typed[0];
}

void ConProc_Shutdown()
{
    if (conproc_done_event >= 0) {
        uint64_t one = 1;
        if (write(conproc_done_event, &one, sizeof one) < 0) {
            // The thread ends with the process in any case.
        }
    }
}
