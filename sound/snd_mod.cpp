// Module music: tracker modules from "<game directory>/soundtrack/" played by libmikmod, which
// mixes them itself at 44100 Hz and sends them to an output of its own (snd_mod_sdl.cpp: a
// second SDL device), beside the sound effects. The engine loads, starts, stops and frees
// modules, sets the music volume and lets the library mix once per sound update.
//
// Module files are outside input. They are read here, never opened by the library: the name
// is a game path, the file must be a regular file (a FIFO would block the frame) of bounded
// size, and whatever the library allocates while it reads one is bounded too (the library's
// allocator is replaced below for that). The library reports errors through MikMod_errno and
// its callbacks; nothing here throws, so no exception crosses its frames.
#include <mikmod.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "sound/mod_driver.h"
#include "sound/snd_local.h"

// ---------------------------------------------------------------------------------------
// The library's allocator, bounded while a module loads

// Bytes the module being read may still have the library allocate; unbounded outside loads.
static size_t mod_alloc_left = SIZE_MAX;
static int mod_alloc_refused = 0;

static bool S_TakeModAlloc(size_t size)
{
    if (size > mod_alloc_left) {
        mod_alloc_refused = 1;
        return false;
    }
    if (mod_alloc_left != SIZE_MAX)
        mod_alloc_left -= size;
    return true;
}

// These replace the library's own (it calls them through its procedure table): the same
// contract, on the C heap, so that its frees and reallocations of what it allocated match.
extern "C" {

void* MikMod_malloc(size_t size)
{
    return S_TakeModAlloc(size) ? calloc(1, size ? size : 1) : nullptr;
}

void* MikMod_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) || !S_TakeModAlloc(bytes))
        return nullptr;
    return calloc(1, bytes ? bytes : 1);
}

void* MikMod_realloc(void* data, size_t size)
{
    if (!S_TakeModAlloc(size))
        return nullptr;
    return data ? realloc(data, size ? size : 1) : calloc(1, size ? size : 1);
}

CHAR* MikMod_strdup(const CHAR* text)
{
    if (!text)
        return nullptr;
    const size_t size = strlen(text) + 1;
    CHAR* copy = static_cast<CHAR*>(MikMod_malloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

void MikMod_free(void* data)
{
    free(data);
}

}  // extern "C"

size_t S_ModuleAllocBudget(size_t file_size)
{
    // Samples take at most a few times their packed size once converted, patterns a few
    // times theirs once unpacked; the library's own records for a module are small.
    const size_t budget = (file_size > SND_MOD_MAX_FILE ? SND_MOD_MAX_FILE : file_size) * 16 + (4u << 20);
    return budget < SND_MOD_MAX_ALLOC ? budget : SND_MOD_MAX_ALLOC;
}

size_t (*snd_mod_budget)(size_t file_size) = S_ModuleAllocBudget;

MODULE* S_LoadModuleBytes(const uint8_t* data, size_t size, char** title)
{
    if (title)
        *title = nullptr;
    if (!snd_mod_running || !data || size == 0 || size > SND_MOD_MAX_FILE)
        return nullptr;
    mod_alloc_left = snd_mod_budget(size);
    mod_alloc_refused = 0;
    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(data), (int)size, SND_MOD_MAX_CHANNELS, 0);
    if (module && title)
        *title = Player_LoadTitleMem(reinterpret_cast<const char*>(data), (int)size);
    mod_alloc_left = SIZE_MAX;
    return module;
}

// The whole file when it is a regular file of at most SND_MOD_MAX_FILE bytes, on the C heap
// (the caller frees it); null otherwise.
static uint8_t* S_ReadModuleFile(const char* path, size_t* size)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    uint8_t* data = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && (uint64_t)st.st_size <= SND_MOD_MAX_FILE) {
        *size = (size_t)st.st_size;
        data = static_cast<uint8_t*>(malloc(*size));
        size_t got = 0;
        while (data && got < *size) {
            const ssize_t n = read(fd, data + got, *size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                free(data);
                data = nullptr;
                break;
            }
            got += (size_t)n;
        }
    }
    close(fd);
    return data;
}

MODULE* S_LoadModuleFile(const char* path, char** title)
{
    if (title)
        *title = nullptr;
    if (!snd_mod_running)
        return nullptr;
    size_t size = 0;
    uint8_t* data = S_ReadModuleFile(path, &size);
    if (!data)
        return nullptr;
    MODULE* module = S_LoadModuleBytes(data, size, title);
    free(data);
    return module;
}

// ---------------------------------------------------------------------------------------
// Output drivers of ours

static void S_ModCommandLine(const CHAR*) {}

static BOOL S_ModIsPresent()
{
    return 1;
}

// While the player is held (its forbid flag) nothing is mixed.
static void S_ModPause() {}

MDRIVER S_SoftwareMixDriver(const ModOutput& output)
{
    // libmikmod 3.3's record.
    return MDRIVER{
        .next = nullptr,
        .Name = output.name,
        .Version = output.version,
        .HardVoiceLimit = 0,
        .SoftVoiceLimit = 255,
        .Alias = output.alias,
        .CmdLineHelp = nullptr,
        .CommandLine = S_ModCommandLine,
        .IsPresent = S_ModIsPresent,
        .SampleLoad = VC_SampleLoad,
        .SampleUnload = VC_SampleUnload,
        .FreeSampleSpace = VC_SampleSpace,
        .RealSampleLength = VC_SampleLength,
        .Init = output.init,
        .Exit = output.exit,
        .Reset = output.reset,
        .SetNumVoices = VC_SetNumVoices,
        .PlayStart = output.play_start,
        .PlayStop = output.play_stop,
        .Update = output.update,
        .Pause = S_ModPause,
        .VoiceSetVolume = VC_VoiceSetVolume,
        .VoiceGetVolume = VC_VoiceGetVolume,
        .VoiceSetFrequency = VC_VoiceSetFrequency,
        .VoiceGetFrequency = VC_VoiceGetFrequency,
        .VoiceSetPanning = VC_VoiceSetPanning,
        .VoiceGetPanning = VC_VoiceGetPanning,
        .VoicePlay = VC_VoicePlay,
        .VoiceStop = VC_VoiceStop,
        .VoiceStopped = VC_VoiceStopped,
        .VoiceGetPosition = VC_VoiceGetPosition,
        .VoiceRealVolume = VC_VoiceRealVolume,
    };
}

// ---------------------------------------------------------------------------------------
// The library's start-up

MDRIVER* snd_mod_driver = nullptr;
const char* snd_mod_params = nullptr;
int snd_mod_running = 0;
MODULE* snd_module = nullptr;
char snd_mod_request[SND_MOD_PATH_SIZE];

// A driver of the library's own that the environment asks for in place of ours (tests run
// without a second device, or write the music to a file): KOVRA_MUSIC_DRIVER=nosound, wav or
// raw. The file drivers write music.wav or music.raw in the current directory.
static MDRIVER* S_ModDriverFromEnvironment()
{
    const char* name = getenv("KOVRA_MUSIC_DRIVER");
    if (!name)
        return nullptr;
    if (!strcmp(name, "nosound"))
        return &drv_nos;
    if (!strcmp(name, "wav"))
        return &drv_wav;
    if (!strcmp(name, "raw"))
        return &drv_raw;
    return nullptr;
}

int S_StartModLibrary(MDRIVER* driver, const char* params)
{
    static int loaders_registered = 0;
    if (snd_mod_running)
        S_StopModLibrary();
    // Registering a driver twice is harmless; a loader twice would link the list to itself.
    MikMod_RegisterDriver(driver);
    if (!loaders_registered) {
        MikMod_RegisterAllLoaders();
        loaders_registered = 1;
    }
    md_mixfreq = 44100;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;  // 0x20B
    // The driver by its place in the library's list: with 0 the library would take the
    // first one present and drop the parameters.
    md_device = (UWORD)MikMod_DriverFromAlias(driver->Alias);
    CHAR* info = params ? nullptr : MikMod_InfoDriver();
    const int failed = MikMod_Init(params ? params : info ? info : "");
    MikMod_free(info);
    if (failed) {
        Con_Message("Could not initialize mikmod, reason: %s\n", MikMod_strerror(MikMod_errno));
        return 0;
    }
    snd_mod_running = 1;
    return 1;
}

void S_StopModLibrary()
{
    if (!snd_mod_running)
        return;
    S_FreeModule();
    MikMod_Exit();
    snd_mod_running = 0;
}

void S_InitModMusic()
{
    snd_mod_request[0] = 0;
    MDRIVER* driver = snd_mod_driver;
    if (!driver)
        driver = S_ModDriverFromEnvironment();
    if (!driver)
        driver = &drv_kovra_sdl;
    S_StartModLibrary(driver, snd_mod_params);
}

void S_ShutdownModMusic()
{
    S_StopModMusic();
    S_StopModLibrary();
}

// ---------------------------------------------------------------------------------------
// Playing

void S_FreeModule()
{
    if (!snd_module)
        return;
    Player_Stop();
    Player_Free(snd_module);
    snd_module = nullptr;
}

void S_StopModMusic()
{
    if (snd_module)
        Player_Stop();
}

// The library's volume for a music volume: 0..128, whatever the value (NaN gives 0).
static void S_ApplyModVolume(float value)
{
    md_volume = (UBYTE)S_ClampToInt(value * 128.0, 0, 128);
}

// "<game directory>/soundtrack/<name>" for a name that is a game path and fits; false (with
// the reason printed) otherwise.
static bool S_ModulePath(const char* name, char* path, size_t size)
{
    if (!COM_CheckGamePath(name)) {
        Con_Message("playmod: refused %s\n", name);
        return false;
    }
    const int n = snprintf(path, size, "%s/soundtrack/%s", com_game_dir, name);
    if (n < 0 || (size_t)n >= size) {
        Con_Message("playmod: name too long: %s\n", name);
        return false;
    }
    return true;
}

void S_StartModule(const char* name)
{
    if (!sound_started)
        return;
    S_FreeModule();

    char path[SND_MOD_PATH_SIZE];
    char* title = nullptr;
    MODULE* module = nullptr;
    // An empty name asks for the fallback only (as after stopmod and resetmod).
    if (name[0] && S_ModulePath(name, path, sizeof path)) {
        Con_Message("name is %s\n", path);
        module = S_LoadModuleFile(path, &title);
    }
    const char* fallback = smodname.string ? smodname.string : "";
    if (!module && fallback[0] && S_ModulePath(fallback, path, sizeof path))
        module = S_LoadModuleFile(path, &title);
    if (!module) {
        MikMod_free(title);
        return;
    }

    if (title && title[0])
        Con_Message("%s\n", title);
    MikMod_free(title);
    Player_Start(module);
    snd_module = module;
    S_ApplyModVolume(smodvolume.value);
    MikMod_Update();
    // A module that has ended by the end of its first turn of the mixer (nothing to play, or
    // less than one turn's worth) would be loaded and reported again every frame: it is
    // dropped, and the music stays off.
    if (!Player_Active())
        S_FreeModule();
}

void S_UpdateModMusic()
{
    if (!snd_module)
        return;
    // One turn of the library's mixer per sound update: it fills its output's queue.
    if (Player_Active())
        MikMod_Update();
    else
        S_StartModule(snd_mod_request);  // ended or stopped: the music starts again
}

// ---------------------------------------------------------------------------------------
// Commands

void S_PlayMod_f()
{
    if (!sound_started)
        return;
    const char* name = Cmd_ArgCount() > 1 ? Cmd_Arg(1) : "";
    if (name[0] && !COM_CheckGamePath(name)) {
        Con_Message("playmod: refused %s\n", name);
        return;  // the music that plays goes on
    }
    // Kept for the restarts: the module repeats when it ends or the sound is silenced.
    snprintf(snd_mod_request, sizeof snd_mod_request, "%s", name);
    S_StartModule(snd_mod_request);
}

void S_SetModVolume_f()
{
    float value = COM_Atof(Cmd_Arg(1));
    if (!(value >= 0))  // NaN too
        value = 0;
    if (value > 1)
        value = 1;
    Cvar_SetFloat("smodvolume", value);
    if (snd_module)
        S_ApplyModVolume(value);
}

void S_ResetMod_f()
{
    // The next sound update starts the music again with the module smodname names.
    snd_mod_request[0] = 0;
    S_StopModMusic();
}

void S_StopMod_f()
{
    Cvar_Set("smodname", "");
    S_ResetMod_f();
}
