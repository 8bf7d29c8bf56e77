// CD audio: music from an audio CD, played by the drive itself. The program tells the drive
// which track to play, pauses, resumes and stops it; the server names a track for each level,
// the `cd` command gives the user direct control, and bgmvolume switches the music off and on.
// A track plays once to its end: the looping flag is only recorded (and shown by `cd info`).
#include <cstring>
#include <strings.h>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "sound/cd_device.h"
#include "sound/snd_local.h"

// Keeps a small record of what the drive was told to do, and turns play, stop, pause and resume
// requests into calls on one CDDevice. CDAudio_Init has to succeed first: it obtains and opens the
// device, which CDAudio_Shutdown closes and deletes. A requested track goes through the remap
// table and is checked against the disc before the drive is started. The direct calls, the `cd`
// command and the volume follower share the same flags, and the playback functions test these
// first, so the order in which they are changed matters.
constexpr int CD_REMAP_SIZE = 100;

// The index is the track asked for, the value the disc track played; 0 means no track and stops
// the music.
uint8_t cd_remap[CD_REMAP_SIZE];

// Owned here once the factory has made it.
static CDDevice* cd_device = nullptr;
static int cd_initialised = 0;
static int cd_enabled = 0;
static int cd_disc_valid = 0;
// Follows the calls made here; it is not read back from the drive.
static int cd_playing = 0;
// Set by a pause and left set by a resume; CDAudio_ResumePlay does nothing without it.
static int cd_was_playing = 0;
static int cd_looping = 0;
static uint8_t cd_track = 0;
static uint8_t cd_last_track = 0;
// The bgmvolume last acted on. While it is 0, a new track is paused as soon as it starts.
static float cd_volume = 0;

static void CDAudio_IdentityRemap()
{
    for (int i = 0; i < CD_REMAP_SIZE; i++)
        cd_remap[i] = (uint8_t)i;
}

// Refreshes cd_disc_valid and cd_last_track; 0 means a usable disc, -1 none. The device must be
// open. The flag is cleared first, so that each early return leaves the disc marked as not valid.
int CDAudio_CheckDisc()
{
    cd_disc_valid = 0;
    int ready = 0;
    if (cd_device->GetReady(&ready)) {
        Con_DevMessage("CDAudio: drive ready test - get status failed\n");
        return -1;
    }
    if (!ready) {
        Con_DevMessage("CDAudio: drive not ready\n");
        return -1;
    }
    int tracks = 0;
    if (cd_device->GetTrackCount(&tracks)) {
        Con_DevMessage("CDAudio: get tracks - status failed\n");
        return -1;
    }
    if (tracks < 1) {
        Con_DevMessage("CDAudio: no music tracks\n");
        return -1;
    }
    cd_disc_valid = 1;
    // The number is kept in a byte: without the cap, 300 tracks would wrap to 44.
    cd_last_track = (uint8_t)(tracks > 255 ? 255 : tracks);
    return 0;
}

void CDAudio_StopPlay()
{
    if (!cd_enabled || !cd_playing)
        return;
    if (int error = cd_device->Stop())
        Con_DevMessage("MCI_STOP failed (%i)", error);
    // The flags change even when the drive reported an error.
    cd_was_playing = 0;
    cd_playing = 0;
}

void CDAudio_PausePlay()
{
    if (!cd_enabled || !cd_playing)
        return;
    if (int error = cd_device->Pause())
        Con_DevMessage("MCI_PAUSE failed (%i)", error);
    cd_was_playing = 1;
    cd_playing = 0;
}

// A failed resume leaves the flags as they were, so it can be tried again.
void CDAudio_ResumePlay()
{
    if (!cd_enabled || !cd_disc_valid || !cd_was_playing)
        return;
    // On to the end of the paused track, the last track's too.
    if (int error = cd_device->ResumeTrack(cd_track)) {
        Con_DevMessage("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cd_playing = 1;
}

// The new track passes all its checks before the old one is stopped, so asking for a data track
// leaves the current music playing. After `cd remap 5 6`, for example, track 2 plays disc track 6,
// while track 3 still plays itself.
void CDAudio_PlayTrack(int track, int looping)
{
    if (!cd_enabled)
        return;
    if (!cd_disc_valid) {
        CDAudio_CheckDisc();
        if (!cd_disc_valid)
            return;
    }
    // A server may name any byte and a demo header any number: a track the remap table does
    // not hold is no track, as 0 is.
    const int t = track >= 0 && track < CD_REMAP_SIZE ? cd_remap[track] : 0;
    if (t == 0 || t > cd_last_track) {
        CDAudio_StopPlay();
        return;
    }
    int audio = 0;
    if (int error = cd_device->GetTrackIsAudio(t, &audio)) {
        Con_DevMessage("MCI_STATUS failed (%i)\n", error);
        return;
    }
    if (!audio) {
        Con_Message("CDAudio: track %i is not audio\n", t);
        return;
    }
    int length = 0;
    if (int error = cd_device->GetTrackLength(t, &length)) {
        Con_DevMessage("MCI_STATUS failed (%i)\n", error);
        return;
    }
    if (cd_playing) {
        // The track already playing runs on and is not started over.
        if (cd_track == t)
            return;
        CDAudio_StopPlay();
    }
    if (int error = cd_device->PlayTrack(t)) {
        Con_DevMessage("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cd_looping = looping;
    cd_track = (uint8_t)t;
    cd_playing = 1;
    // Started and then paused, the track can be resumed once the volume is raised. cd_playing must
    // be set by now, or the pause would do nothing.
    if (cd_volume == 0)
        CDAudio_PausePlay();
}

// Treats bgmvolume as a switch: a change from the recorded value flips between 0 and 1, whatever
// number was entered. From 1, setting 0.5 gives 0 and a pause; from 0, setting 0.3 gives 1 and a
// resume. Recording the result makes the next call return at once.
void CDAudio_FollowVolume()
{
    if (!cd_enabled || bgmvolume.value == cd_volume)
        return;
    if (cd_volume == 0) {
        Cvar_SetFloat("bgmvolume", 1);
        cd_volume = bgmvolume.value;
        CDAudio_ResumePlay();
    } else {
        Cvar_SetFloat("bgmvolume", 0);
        cd_volume = bgmvolume.value;
        CDAudio_PausePlay();
    }
}

void CDAudio_OpenDoor()
{
    if (int error = cd_device->OpenDoor())
        Con_DevMessage("MCI_SET_DOOR_OPEN failed (%i)\n", error);
}

void CDAudio_ShutDoor()
{
    if (int error = cd_device->CloseDoor())
        Con_DevMessage("MCI_SET_DOOR_CLOSED failed (%i)\n", error);
}

void CDAudio_Cd_f()
{
    if (Cmd_ArgCount() < 2) {
        Con_Message("Usage: %s <on|off|reset|remap|close|play|loop|stop|pause|resume|eject|info>\n", Cmd_Arg(0));
        return;
    }
    const char* command = Cmd_Arg(1);
    if (!strcasecmp(command, "on")) {
        cd_enabled = 1;
        return;
    }
    if (!strcasecmp(command, "off")) {
        // The stop must come before cd_enabled is cleared, since CDAudio_StopPlay ignores calls
        // while disabled.
        if (cd_playing)
            CDAudio_StopPlay();
        cd_enabled = 0;
        return;
    }
    if (!strcasecmp(command, "reset")) {
        cd_enabled = 1;
        if (cd_playing)
            CDAudio_StopPlay();
        CDAudio_IdentityRemap();
        CDAudio_CheckDisc();
        return;
    }
    if (!strcasecmp(command, "remap")) {
        // `cd remap 3 4` has four arguments, so two numbers are given: entry 1 becomes 3 and entry
        // 2 becomes 4.
        const int given = Cmd_ArgCount() - 2;
        if (given <= 0) {
            for (int n = 1; n < CD_REMAP_SIZE; n++)
                if (cd_remap[n] != n)
                    Con_Message("  %u -> %u\n", (unsigned)n, (unsigned)cd_remap[n]);
            return;
        }
        // Entries 1 to 99 take the numbers in order; any more have no entry.
        for (int n = 1; n <= given && n < CD_REMAP_SIZE; n++)
            cd_remap[n] = (uint8_t)COM_Atoi(Cmd_Arg((unsigned)n + 1));
        return;
    }
    if (!strcasecmp(command, "close")) {
        CDAudio_ShutDoor();
        return;
    }
    // The subcommands above work without a disc; those below need one, so the drive is asked again
    // if none is known.
    if (!cd_disc_valid) {
        CDAudio_CheckDisc();
        if (!cd_disc_valid) {
            Con_Message("No CD in player.\n");
            return;
        }
    }
    if (!strcasecmp(command, "play")) {
        CDAudio_PlayTrack(COM_Atoi(Cmd_Arg(2)), 0);
    } else if (!strcasecmp(command, "loop")) {
        CDAudio_PlayTrack(COM_Atoi(Cmd_Arg(2)), 1);
    } else if (!strcasecmp(command, "stop")) {
        CDAudio_StopPlay();
    } else if (!strcasecmp(command, "pause")) {
        CDAudio_PausePlay();
    } else if (!strcasecmp(command, "resume")) {
        CDAudio_ResumePlay();
    } else if (!strcasecmp(command, "eject")) {
        if (cd_playing)
            CDAudio_StopPlay();
        CDAudio_OpenDoor();
        // The disc may be changed while the door is open, so the next use has to check it again.
        cd_disc_valid = 0;
    } else if (!strcasecmp(command, "info")) {
        Con_Message("%u tracks\n", (unsigned)cd_last_track);
        const char* how = cd_looping ? "looping" : "playing";
        // cd_playing is tested first because cd_was_playing stays set after a resume.
        if (cd_playing)
            Con_Message("Currently %s track %u\n", how, (unsigned)cd_track);
        else if (cd_was_playing)
            Con_Message("Paused %s track %u\n", how, (unsigned)cd_track);
        Con_Message("Volume is %f\n", cd_volume);
    }
}

// Returns 0 once the drive is open, even with no disc in it.
int CDAudio_Init()
{
    if (sys_dedicated_mode || client_session.state == 0 || COM_FindArg("-nocdaudio"))
        return -1;
    if (!cd_device)
        cd_device = cd_device_factory();
    if (int error = cd_device->Open()) {
        Con_Message("CDAudio_Init: MCI_OPEN failed (%i)\n", error);
        // Dropping the device makes a later start ask the factory for a new one.
        delete cd_device;
        cd_device = nullptr;
        return -1;
    }
    CDAudio_IdentityRemap();
    cd_initialised = 1;
    cd_enabled = 1;
    cd_playing = cd_was_playing = cd_looping = 0;
    cd_track = cd_last_track = 0;
    cd_volume = 0;
    if (CDAudio_CheckDisc()) {
        Con_Message("CDAudio_Init: No CD in player.\n");
        cd_disc_valid = 0;
        // Playback stays off until `cd on` or `cd reset` enables it.
        cd_enabled = 0;
    }
    if (!Cmd_IsCommand("cd"))
        Cmd_AddCommand("cd", CDAudio_Cd_f);
    Con_DevMessage("CD Audio Initialized\n");
    return 0;
}

void CDAudio_Shutdown()
{
    if (!cd_initialised)
        return;
    // Needs cd_enabled and the open device, so it comes before both are given up.
    CDAudio_StopPlay();
    if (cd_device->Close())
        Con_DevMessage("CDAudio_Shutdown: MCI_CLOSE failed\n");
    delete cd_device;
    cd_device = nullptr;
    cd_initialised = 0;
    cd_enabled = 0;
    cd_disc_valid = 0;
    cd_playing = cd_was_playing = 0;
}
