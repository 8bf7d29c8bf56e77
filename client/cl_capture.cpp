// Video capture: what the player sees and hears into an AVI file (avi_writer.cpp), one frame
// per rendered frame and the mixed sound in step with it. While capturing, the host runs at
// a fixed frame time of 1 / capture_fps seconds and the sound clock advances by exactly one
// frame's worth of sample frames per frame (the fraction carried on), so the file plays at
// true speed however slowly the machine renders. Nothing is captured while the console is
// down or the loading plaque is up; the sound clock then follows the device again.
#include <GL/gl.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "client/avi_writer.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "render/render.h"
#include "sound/snd_local.h"

CvarRecord capture_codec = CVAR("capture_codec", "0", 1, 0);
CvarRecord capture_fps = CVAR("capture_fps", "30.0", 1, 0);

int capture_demo_active = 0;

// The sound of the current frame, written as one chunk when the next frame's sound update
// begins (or whenever the buffer fills).
constexpr int CAPTURE_AUDIO_FRAMES = 11025;
static int16_t capture_audio[CAPTURE_AUDIO_FRAMES * 2];
static int capture_audio_held = 0;
// Sample frames a video frame lasts (rate / fps) and the fraction not yet given to the clock.
static double capture_frame_samples = 0;
static double capture_clock_fraction = 0;
// The frame read back: the first frame's size, kept for the capture.
static uint8_t* capture_pixels = nullptr;
static size_t capture_pixels_size = 0;

bool Capture_Active()
{
    return avi_writer && scr_con_current == 0 && !drawing_loading_plaque && !screen_updates_disabled;
}

// A write the writer refused: at the file's size limit the capture ends there (the file
// finished without what has no room); any other failure is reported and the capture goes on.
static void Capture_WriteFailed(const char* problem)
{
    if (!avi_writer)
        return;
    if (avi_writer->full) {
        capture_audio_held = 0;
        AviWriter_Destroy();
        Cvar_SetFloat("host_framerate", 0);
        Con_Message("Capture stopped: the file reached the 2 GB limit of an AVI file\n");
        return;
    }
    Con_Message("%s", problem);
}

static void Capture_FlushAudio()
{
    if (!capture_audio_held)
        return;
    const int held = capture_audio_held;
    capture_audio_held = 0;
    if (!AviWriter_WriteAudio(held, capture_audio))
        Capture_WriteFailed("Problem capturing audio!\n");
}

// Ends the capture with the file finished, whatever the console and the plaque do.
static void Capture_Finish()
{
    if (!avi_writer)
        return;
    Capture_FlushAudio();
    AviWriter_Destroy();
    Cvar_SetFloat("host_framerate", 0);
}

void Capture_VideoFrame()
{
    if (!Capture_Active() || !gl_state_ready)
        return;
    int x, y, width, height;
    GL_GetRenderRect(&x, &y, &width, &height);
    const size_t size = width > 0 && height > 0 ? (size_t)width * (size_t)height * 3 : 0;
    // A frame of another size than the first fails; it is not read.
    if (!size || (avi_writer->frame_size && size != (size_t)avi_writer->frame_size)) {
        Con_Message("Problem capturing video frame!\n");
        return;
    }
    if (size > capture_pixels_size) {
        free(capture_pixels);
        capture_pixels = static_cast<uint8_t*>(malloc(size));
        capture_pixels_size = capture_pixels ? size : 0;
        if (!capture_pixels) {
            Con_Message("Problem capturing video frame!\n");
            return;
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // rows of width x 3 bytes, however wide
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, capture_pixels);
    for (size_t i = 0; i < size; i += 3) {
        const uint8_t red = capture_pixels[i];
        capture_pixels[i] = capture_pixels[i + 2];
        capture_pixels[i + 2] = red;
    }
    if (!AviWriter_WriteFrame(width, height, capture_pixels))
        Capture_WriteFailed("Problem capturing video frame!\n");
}

void Capture_AudioSamples(const int16_t* frames, int count)
{
    while (avi_writer && count > 0) {
        int take = CAPTURE_AUDIO_FRAMES - capture_audio_held;
        if (take > count)
            take = count;
        memcpy(capture_audio + (size_t)capture_audio_held * 2, frames, (size_t)take * 4);
        capture_audio_held += take;
        frames += (size_t)take * 2;
        count -= take;
        if (capture_audio_held == CAPTURE_AUDIO_FRAMES)
            Capture_FlushAudio();
    }
}

bool Capture_AdvanceSoundTime()
{
    if (!Capture_Active())
        return false;
    // What the last update mixed is the last frame's sound.
    Capture_FlushAudio();
    capture_clock_fraction += capture_frame_samples;
    const int frames = (int)capture_clock_fraction;
    capture_clock_fraction -= frames;
    snd_play_time += frames;
    return true;
}

// The capture's file: "<game directory>/capture/<name>", ".avi" added to a name without an
// extension. False (with the reason printed) for a name that is not a game path or does not fit.
static bool Capture_Path(const char* name, char* path, size_t size)
{
    if (!COM_CheckGamePath(name)) {
        Con_Message("capture_start: refused %s\n", name);
        return false;
    }
    const int n = snprintf(path, size, "%s/capture/%s", com_game_dir, name);
    if (n < 0 || (size_t)n + 4 >= size) {
        Con_Message("capture_start: name too long: %s\n", name);
        return false;
    }
    COM_AddExtensionIfMissing(path, size, ".avi");
    return true;
}

// Starts a capture to the named file: true when the file was created.
static bool Capture_Start(const char* name)
{
    char path[1024];
    if (!Capture_Path(name, path, sizeof path))
        return false;
    // A rate of frames that is not a positive number would make the frame time infinite
    // (or not a number); the video rate (in hundredths) must fit its field.
    const double fps = capture_fps.value;
    if (!(fps * 100 + 0.5 >= 1) || !(fps * 100 + 0.5 < 2147483647.0)) {
        Con_Message("capture_start: capture_fps %s is out of range\n", capture_fps.string);
        return false;
    }
    // A capture already running is finished first.
    Capture_Finish();

    Con_Message("Output to: %s\n", path);
    const int rate = sound_started && shm ? shm->rate : 0;
    if (!AviWriter_Create(path, capture_codec.string, (float)fps, rate)) {
        COM_CreateDirs(path);
        if (!AviWriter_Create(path, capture_codec.string, (float)fps, rate)) {
            // A stuffed name can be one that cannot be created: the capture is refused.
            Con_Message("Error opening %s: %s\n", path, strerror(errno));
            return false;
        }
    }
    Cvar_SetFloat("host_framerate", (float)(1.0 / fps));
    capture_audio_held = 0;
    capture_frame_samples = rate / fps;
    capture_clock_fraction = 0;
    return true;
}

static void Capture_Start_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("capture_start <filename>: Start capturing to named file.\n");
        return;
    }
    Capture_Start(Cmd_Arg(1));
}

static void Capture_Stop_f()
{
    if (!Capture_Active()) {
        Con_Message("Not capturing\n");
        return;
    }
    Capture_Finish();
    Con_Message("Stopped capturing\n");
}

static void Capture_Demo_f()
{
    if (cmd_origin != 1)
        return;
    if (Cmd_ArgCount() != 2) {
        Con_Message("capturedemo <demoname> : capture <demoname>.dem then exit\n");
        return;
    }
    Con_Message("Capturing %s.dem\n", Cmd_Arg(1));
    CL_PlayDemo_f();  // its argument is this command's
    if (!client_session.playing_back)
        return;
    if (Capture_Start(Cmd_Arg(1)))
        capture_demo_active = 1;
}

void Capture_EndDemo()
{
    if (!capture_demo_active)
        return;
    capture_demo_active = 0;
    // Finished here: capture_stop does nothing while the plaque or the console is up.
    Capture_Finish();
    CL_DropConnection();
    Host_ShutdownServer(0);
    Sys_ExitProgram();
}

void Capture_Shutdown()
{
    Capture_Finish();
    free(capture_pixels);
    capture_pixels = nullptr;
    capture_pixels_size = 0;
}

void Capture_Init()
{
    capture_audio_held = 0;
    Cmd_AddCommand("capture_start", Capture_Start_f);
    Cmd_AddCommand("capture_stop", Capture_Stop_f);
    Cmd_AddCommand("capturedemo", Capture_Demo_f);
    Cvar_RegisterVariable(&capture_codec);
    Cvar_RegisterVariable(&capture_fps);
}
