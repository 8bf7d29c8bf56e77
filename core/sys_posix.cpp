// The Linux system layer: the entry point and frame loop, the clock, fatal errors and exit,
// window events and waits, random numbers, text-mode files.
#include "core/sys.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/sysinfo.h>
#include <unistd.h>

#include "client/client.h"
#include "core/common.h"
#include "core/conproc.h"
#include "core/console.h"
#include "core/dedicated.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "render/render.h"

void (*sys_fatal_hook)(const char* text) = nullptr;
int sys_dedicated_mode = 0;
int sys_exit_in_progress = 0;

static void* sys_heap_base = nullptr;

// ---------------------------------------------------------------------------------------
// The command line and the heap

int Sys_SplitCommandLine(char* text, const char* table[SYS_MAX_ARGS])
{
    auto separates = [](unsigned char c) { return c < 0x21 || c > 0x7E; };
    table[0] = "";
    int count = 1;
    unsigned char* p = (unsigned char*)text;
    while (*p && count < SYS_MAX_ARGS) {
        while (*p && separates(*p))
            p++;
        if (!*p)
            break;
        table[count++] = (const char*)p;
        while (*p && !separates(*p))
            p++;
        if (*p)
            *p++ = 0;
    }
    return count;
}

int Sys_ComputeHeapSize(uint64_t available, uint64_t total, const char* heapsize_arg)
{
    int64_t size;
    if (heapsize_arg) {
        size = (int64_t)COM_Atoi(heapsize_arg) * 1024;
    } else {
        size = available > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)available;
        if (size < 0x880000)
            size = 0x880000;
        if ((uint64_t)size < total / 2)
            size = (int64_t)(total / 2);
        if (size > 0x3000000)
            size = 0x3000000;
    }
    if (size < 0)
        size = 0;
    if (size > SYS_MAX_HEAP)
        size = SYS_MAX_HEAP;
    return (int)size;
}

// The number after a descriptor option of the console proxy, 0 when absent.
static int ProxyOption(const char* name)
{
    int p = COM_FindArg(name);
    return p && p < com_arg_count ? COM_Atoi(com_arg_list[p + 1]) : 0;
}

int Sys_Main(int argc, char** argv)
{
    struct sysinfo info;
    uint64_t available = 0, total = 0;
    if (sysinfo(&info) == 0) {
        available = (uint64_t)info.freeram * info.mem_unit;
        total = (uint64_t)info.totalram * info.mem_unit;
    }

    static char base_dir[1024];
    if (!getcwd(base_dir, sizeof base_dir))
        Sys_FatalError("Couldn't determine current directory");
    size_t length = strlen(base_dir);
    if (length && base_dir[length - 1] == '/')
        base_dir[length - 1] = 0;

    // The arguments joined with single blanks form the command line, which is split again
    // by the engine's own rule.
    size_t size = 1;
    for (int i = 1; i < argc; i++)
        size += strlen(argv[i]) + 1;
    char* command_line = (char*)malloc(size);
    if (!command_line)
        Sys_FatalError("Not enough memory free; check disk space\n");
    char* end = command_line;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            *end++ = ' ';
        size_t n = strlen(argv[i]);
        memcpy(end, argv[i], n);
        end += n;
    }
    *end = 0;
    static const char* arg_table[SYS_MAX_ARGS];
    int count = Sys_SplitCommandLine(command_line, arg_table);
    COM_InitArgs(count, arg_table);

    sys_dedicated_mode = COM_FindArg("-dedicated") ? 1 : 0;

    int p = COM_FindArg("-heapsize");
    int heap_size = Sys_ComputeHeapSize(
        available, total, p && p < com_arg_count - 1 ? com_arg_list[p + 1] : nullptr);
    sys_heap_base = malloc(heap_size ? (size_t)heap_size : 16);
    if (!sys_heap_base)
        Sys_FatalError("Not enough memory free; check disk space\n");

    if (sys_dedicated_mode) {
        Sys_InitDedicatedConsole();
        ConProc_Init(ProxyOption("-HFILE"), ProxyOption("-HPARENT"), ProxyOption("-HCHILD"));
    }

#if defined(__GLIBC__)
    // Memory freed at the top of the process heap stays with the process (up to 64 MB) and
    // the heap grows 16 MB at a time: a frame's drawing allocates and frees the same large
    // blocks every frame, which would otherwise go back to the system and fault in afresh.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
    Sys_PlatformInit();
    Sys_DedicatedPrint("Host_Init\n");

    HostParams params;
    params.base_dir = base_dir;
    params.cache_dir = nullptr;
    params.arg_count = com_arg_count;
    params.arg_list = com_arg_list;
    params.heap_base = sys_heap_base;
    params.heap_size = heap_size;
    Host_Init(&params);

    double old = Sys_GetTime();
    for (;;)
        Sys_MainLoopPass(&old);
}

void Sys_MainLoopPass(double* old)
{
    double now;
    if (sys_dedicated_mode) {
        // A dedicated server runs a frame per tick and sleeps in between.
        now = Sys_GetTime();
        while (now - *old < sys_ticrate.value) {
            Sys_WaitUntilDue(sys_ticrate.value - (now - *old));
            now = Sys_GetTime();
        }
    } else {
        if ((cl.paused && !app_active) || app_minimised) {
            Sys_WaitForInput(50);
            vid_skip_swap = 1;
        } else if (!app_active) {
            Sys_WaitForInput(20);
        }
        // A frame that the throttle would skip does nothing but count its time and draw its
        // random number: the client waits until its next frame is due instead, then makes the
        // draws of the calls the wait stands for, one per 10 microseconds, so that the random
        // sequence goes on moving with the real time between frames.
        now = Sys_GetTime();
        const double wait_start = now;
        for (double left; (left = Host_SecondsUntilFrame((float)(now - *old))) > 0; now = Sys_GetTime())
            Sys_WaitUntilDue(left);
        for (long draws = (long)((now - wait_start) * 1e5); draws > 0; draws--)
            Sys_Random();
    }
    Host_RunFrame((float)(now - *old));
    *old = now;
}

// ---------------------------------------------------------------------------------------
// The clock

static uint64_t MonotonicNanoseconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static uint64_t NanosecondFrequency()
{
    return 1000000000u;
}

uint64_t (*sys_read_counter)() = MonotonicNanoseconds;
uint64_t (*sys_counter_frequency)() = NanosecondFrequency;

int sys_timer_shift = 0;
double sys_timer_scale = 1e-9;
uint32_t sys_last_counter = 0;
int sys_first_read = 1;
double sys_clock = 0;
double sys_last_clock = 0;
int sys_same_clock_count = 0;

void Sys_PlatformInit()
{
    uint64_t frequency = sys_counter_frequency();
    if (!frequency)
        Sys_FatalError("No hardware timer available");
    sys_timer_shift = 0;
    while ((frequency >> 32) || (uint32_t)frequency > 2000000u) {
        frequency >>= 1;
        sys_timer_shift++;
    }
    sys_timer_scale = 1.0 / (uint32_t)frequency;
    Sys_InitClock();
    Vec_InitConstants();
}

void Sys_InitClock()
{
    sys_first_read = 1;
    Sys_GetTime();
    int p = COM_FindArg("-starttime");
    sys_clock = p ? COM_Atof(com_arg_list[p + 1]) : 0.0;
    sys_last_clock = sys_clock;
}

double Sys_GetTime()
{
    uint32_t value = (uint32_t)(sys_read_counter() >> sys_timer_shift);
    if (sys_first_read) {
        sys_last_counter = value;
        sys_first_read = 0;
        return sys_clock;
    }
    if (value <= sys_last_counter && sys_last_counter - value < 0x10000000u) {
        // Not moved, or moved back a little: the clock stands still.
        sys_last_counter = value;
        return sys_clock;
    }
    sys_clock += (double)(uint32_t)(value - sys_last_counter) * sys_timer_scale;
    sys_last_counter = value;

    // A clock that has not moved for a long run of readings is pushed on by a second.
    if (sys_clock == sys_last_clock) {
        if (++sys_same_clock_count > 100000) {
            sys_clock += 1.0;
            sys_same_clock_count = 0;
        }
    } else {
        sys_same_clock_count = 0;
    }
    sys_last_clock = sys_clock;
    return sys_clock;
}

// ---------------------------------------------------------------------------------------
// Fatal errors and exit

static int DisplayExists()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

static void ShowErrorBox(const char* caption, const char* text)
{
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (DisplayExists())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

void Sys_FatalError(const char* fmt, ...)
{
    static int box_shown = 0, host_shut_down = 0, proxy_stopped = 0;

    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    if (sys_fatal_hook)
        sys_fatal_hook(text);
    sys_exit_in_progress = 1;

    Con_AppendLog(text);

    if (sys_dedicated_mode) {
        static const char stars[] = "***********************************\n";
        char line[1024];
        Sys_ConsoleWrite("\n", 1);
        Sys_ConsoleWrite(stars, (int)sizeof stars - 1);
        int n = snprintf(line, sizeof line, "ERROR: %s\n", text);
        Sys_ConsoleWrite(line, n < (int)sizeof line ? n : (int)sizeof line - 1);
        Sys_ConsoleWrite("Press Enter to exit\n", 20);
        Sys_ConsoleWrite(stars, (int)sizeof stars - 1);
        Sys_WaitForConsoleLine(60);
    } else if (!box_shown) {
        box_shown = 1;
        VID_ReleaseMouse();
        ShowErrorBox("Kovra Error", text);
    } else {
        ShowErrorBox("Double Kovra Error", text);
    }

    if (!host_shut_down) {
        host_shut_down = 1;
        Host_ShutdownSubsystems();
    }
    if (!proxy_stopped) {
        proxy_stopped = 1;
        ConProc_Shutdown();
    }
    exit(1);
}

void Sys_ExitProgram()
{
    sys_exit_in_progress = 1;
    Host_ShutdownSubsystems();
    if (sys_dedicated_mode)
        Sys_ReleaseDedicatedConsole();
    ConProc_Shutdown();
    free(sys_heap_base);
    sys_heap_base = nullptr;
    exit(0);
}

// ---------------------------------------------------------------------------------------
// Events and waits

void Sys_PumpMessages()
{
    if (!vid_main_window)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        vid_skip_swap = 0;
        if (event.type == SDL_QUIT)
            Sys_ExitProgram();
        VID_WindowProc(&event);
    }
}

static void SleepMilliseconds(int milliseconds)
{
    struct timespec ts = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void Sys_SleepTick()
{
    SleepMilliseconds(1);
}

void Sys_WaitForInput(int milliseconds)
{
    if (vid_main_window)
        SDL_WaitEventTimeout(nullptr, milliseconds);
    else
        SleepMilliseconds(milliseconds);
}

void Sys_WaitUntilDue(double seconds)
{
    if (!(seconds > 0))
        return;
    // The window's events are waited on for the whole milliseconds of the time but one
    // (their wait may run over by about that much); the rest, and the whole wait while an
    // event is already pending (it stays queued until a frame takes it, and would end every
    // wait at once), is slept.
    if (vid_main_window && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        const int milliseconds = seconds < 1 ? (int)(seconds * 1000) - 1 : 1000;
        if (milliseconds >= 1) {
            SDL_WaitEventTimeout(nullptr, milliseconds);
            return;
        }
    }
    if (seconds > 1)
        seconds = 1;
    struct timespec ts = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------------------------------
// Random numbers: a linear congruential sequence of 15-bit values.

static uint32_t sys_random_state = 1;

int Sys_Random()
{
    sys_random_state = sys_random_state * 214013u + 2531011u;
    return (int)(sys_random_state >> 16 & SYS_RANDOM_MAX);
}

void Sys_SeedRandom(uint32_t seed)
{
    sys_random_state = seed;
}

// ---------------------------------------------------------------------------------------
// Text-mode files

static ssize_t TextWrite(void* cookie, const char* data, size_t size)
{
    int fd = (int)(intptr_t)cookie;
    char out[1024];
    size_t used = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || used > sizeof out - 2) {
            for (size_t done = 0; done < used;) {
                ssize_t n = write(fd, out + done, used - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return -1;
                done += (size_t)n;
            }
            used = 0;
            if (i == size)
                break;
        }
        if (data[i] == '\n')
            out[used++] = '\r';
        out[used++] = data[i];
    }
    return (ssize_t)size;
}

static int TextClose(void* cookie)
{
    return close((int)(intptr_t)cookie);
}

FILE* Sys_OpenTextFile(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    cookie_io_functions_t io = {nullptr, TextWrite, nullptr, TextClose};
    FILE* file = fopencookie((void*)(intptr_t)fd, "w", io);
    if (!file)
        close(fd);
    return file;
}

// ---------------------------------------------------------------------------------------
// The file table: stdio streams by small integer handle. Handle 0 is never given out.
// ---------------------------------------------------------------------------------------
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static FILE* sys_file_table[256];

static int Sys_FindFreeHandle()
{
    for (int i = 1; i < 256; i++)
        if (!sys_file_table[i])
            return i;
    Sys_FatalError("out of handles");
}

static FILE* Sys_FileOf(int handle)
{
    if (handle < 1 || handle > 255)
        return nullptr;
    return sys_file_table[handle];
}

// fopen succeeds on a directory on Linux; only regular files count as files here.
static int Sys_IsRegularFile(FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

int Sys_OpenForRead(const char* path, int* handle)
{
    int i = Sys_FindFreeHandle();
    FILE* f = fopen(path, "rbe");
    if (f && !Sys_IsRegularFile(f)) {
        fclose(f);
        f = nullptr;
    }
    long length = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) {
        length = ftell(f);
        fseek(f, 0, SEEK_SET);
    }
    // A file whose length an int cannot hold is refused like a missing one.
    if (!f || length < 0 || length > INT_MAX) {
        if (f)
            fclose(f);
        *handle = -1;
        return -1;
    }
    sys_file_table[i] = f;
    *handle = i;
    return static_cast<int>(length);
}

int Sys_OpenForWrite(const char* path)
{
    int i = Sys_FindFreeHandle();
    FILE* f = fopen(path, "wbe");
    if (!f)
        Sys_FatalError("Error opening %s: %s", path, strerror(errno));
    sys_file_table[i] = f;
    return i;
}

void Sys_CloseFile(int handle)
{
    FILE* f = Sys_FileOf(handle);
    if (!f)
        return;
    fclose(f);
    sys_file_table[handle] = nullptr;
}

void Sys_SeekFile(int handle, int position)
{
    if (FILE* f = Sys_FileOf(handle))
        fseek(f, position, SEEK_SET);
}

int Sys_ReadBytes(int handle, void* dest, int count)
{
    FILE* f = Sys_FileOf(handle);
    if (!f || count <= 0)
        return 0;
    return static_cast<int>(fread(dest, 1, static_cast<size_t>(count), f));
}

int Sys_WriteBytes(int handle, const void* source, int count)
{
    FILE* f = Sys_FileOf(handle);
    if (!f || count <= 0)
        return 0;
    return static_cast<int>(fwrite(source, 1, static_cast<size_t>(count), f));
}

// Asked once per directory of the search path on every lookup: no stream is opened.
int Sys_FileExists(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return access(path, R_OK) == 0 ? 1 : -1;
}

int Sys_DirectoryState(const char* path)
{
    struct stat st;
    if (stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? 1 : 0;
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

int Sys_MakeDir(const char* path)
{
    return mkdir(path, 0777);
}
// --------------------------- end of the file table ------------------------------------
