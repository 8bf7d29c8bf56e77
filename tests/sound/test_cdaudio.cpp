// CD audio on a fake drive: the disc's tracks, what the drive is told to play, pause, resume
// and stop, the remap table, the cd command, bgmvolume as the on/off switch, and track numbers
// from servers and demo headers that the remap table does not hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "sound/cd_device.h"
#include "sound/sound_fixture.h"
#include "support/console_capture.h"

namespace {

// The drive: a disc of audio tracks (some may be data), and what it was told, one word a call.
struct FakeDrive {
    bool present = true, disc = true, ready_fails = false;
    int tracks = 8;
    std::vector<int> data_tracks;
    std::vector<std::string> calls;
    int playing = 0;  // the track it plays, 0 none
    bool paused = false, door_open = false;
};
FakeDrive drive;

class FakeDevice : public CDDevice {
public:
    int Open() override { return drive.present ? 0 : 2; }
    int Close() override { return 0; }
    int GetReady(int* ready) override
    {
        if (drive.ready_fails)
            return 5;
        *ready = drive.disc && !drive.door_open;
        return 0;
    }
    int GetTrackCount(int* count) override
    {
        *count = drive.disc ? drive.tracks : 0;
        return 0;
    }
    int GetTrackIsAudio(int track, int* audio) override
    {
        if (track < 1 || track > drive.tracks)
            return 22;
        *audio = 1;
        for (int t : drive.data_tracks)
            if (t == track)
                *audio = 0;
        return 0;
    }
    int GetTrackLength(int track, int* frames) override
    {
        *frames = 75 * 60 * track;
        return track >= 1 && track <= drive.tracks ? 0 : 22;
    }
    int PlayTrack(int track) override
    {
        drive.calls.push_back("play " + std::to_string(track));
        if (track < 1 || track > drive.tracks)
            return 22;
        drive.playing = track;
        drive.paused = false;
        return 0;
    }
    int ResumeTrack(int track) override
    {
        drive.calls.push_back("resume " + std::to_string(track));
        if (track < 1 || track > drive.tracks || track != drive.playing)
            return 22;  // no such track (or not the one paused)
        drive.paused = false;
        return 0;
    }
    int Stop() override
    {
        drive.calls.push_back("stop");
        drive.playing = 0;
        return 0;
    }
    int Pause() override
    {
        drive.calls.push_back("pause");
        drive.paused = true;
        return 0;
    }
    int OpenDoor() override
    {
        drive.calls.push_back("eject");
        drive.door_open = true;
        return 0;
    }
    int CloseDoor() override
    {
        drive.calls.push_back("close");
        drive.door_open = false;
        return 0;
    }
};

class CDAudioTest : public SoundTest {
protected:
    int saved_state = 0;
    void SetUp() override
    {
        SoundTest::SetUp();
        drive = FakeDrive{};
        cd_device_factory = [] { return static_cast<CDDevice*>(new FakeDevice); };
        saved_state = client_session.state;
        client_session.state = 1;  // a client
        Cvar_Set("bgmvolume", "1");
    }
    void TearDown() override
    {
        CDAudio_Shutdown();
        cd_device_factory = CD_NewLinuxDevice;
        client_session.state = saved_state;
        SoundTest::TearDown();
    }
    // Started as the host starts it, and one frame's volume check (the CD volume starts at 0).
    static std::string Start()
    {
        std::string said = CaptureConsole([] { EXPECT_EQ(CDAudio_Init(), 0); });
        CDAudio_FollowVolume();
        drive.calls.clear();
        return said;
    }
    static std::string Cd(const std::string& words)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(("cd " + words).c_str(), 1); });
    }
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> c = drive.calls;
        drive.calls.clear();
        return c;
    }
    using Said = std::vector<std::string>;
};

}  // namespace

// No drive: the open fails and CD audio stays off; no disc: CD audio is disabled until a disc
// is in and the cd command's reset is given.
TEST_F(CDAudioTest, NoDriveAndNoDiscLeaveTheMusicOff)
{
    drive.present = false;
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(CDAudio_Init(), -1); }), "CDAudio_Init: MCI_OPEN failed (2)\n");
    CDAudio_PlayTrack(2, 1);
    EXPECT_TRUE(Calls().empty());
    CDAudio_Shutdown();

    drive = FakeDrive{};
    drive.disc = false;
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(CDAudio_Init(), 0); }), "CDAudio_Init: No CD in player.\n");
    CDAudio_PlayTrack(2, 1);
    EXPECT_EQ(Cd("play 2"), "No CD in player.\n");
    EXPECT_TRUE(Calls().empty());
    drive.disc = true;
    Cd("reset");
    CDAudio_FollowVolume();  // the next frame's
    Cd("play 2");
    EXPECT_EQ(Calls(), (Said{"play 2"}));
}

// cd remap 5 4 3 makes track numbers 1, 2 and 3 play disc tracks 5, 4 and 3; cd remap alone
// lists the entries that are not their own number; reset makes the table the identity again.
TEST_F(CDAudioTest, TheRemapTableChoosesTheDiscTrack)
{
    Start();
    EXPECT_EQ(Cd("remap 5 4 3"), "");
    for (int n = 1; n <= 3; n++)
        Cd("play " + std::to_string(n));
    EXPECT_EQ(Calls(), (Said{"play 5", "stop", "play 4", "stop", "play 3"}));
    EXPECT_EQ(Cd("remap"), "  1 -> 5\n  2 -> 4\n");
    Cd("reset");
    EXPECT_EQ(Cd("remap"), "");
}

// Track 0, a track past the disc's last, and numbers the 100-entry table does not hold (a
// server's byte of 100 or more, a demo header of -5) stop the music; a data track is refused.
TEST_F(CDAudioTest, TracksOutsideTheDiscOrTheTableStopTheMusic)
{
    Start();
    drive.data_tracks = {7};
    struct Case {
        int track;
        Said calls;
        std::string said;
    };
    const Case cases[] = {
        {0, {"stop"}, ""},
        {9, {"stop"}, ""},
        {100, {"stop"}, ""},
        {255, {"stop"}, ""},
        {-5, {"stop"}, ""},
        {7, {}, "CDAudio: track 7 is not audio\n"},
    };
    for (const Case& c : cases) {
        CDAudio_PlayTrack(3, 0);
        Calls();
        EXPECT_EQ(CaptureConsole([&] { CDAudio_PlayTrack(c.track, 1); }), c.said) << c.track;
        EXPECT_EQ(Calls(), c.calls) << c.track;
    }
    // A demo whose header forces track -5: the server's track message reaches the player
    // with it.
    client_session.playing_back = 1;
    client_session.forced_cd_track = -5;
    CDAudio_PlayTrack(client_session.forced_cd_track, 1);
    client_session.playing_back = 0;
    EXPECT_EQ(drive.playing, 0);
}

// A track asked for while it plays keeps playing from where it is; stop, pause and resume
// reach the drive; resuming the last track plays on to the end of that track (there is no
// track after it to play to); off stops the music and disables the rest until on.
TEST_F(CDAudioTest, PlayPauseResumeAndStop)
{
    Start();
    Cd("play 8");
    Cd("play 8");
    Cd("pause");
    Cd("resume");
    EXPECT_EQ(Calls(), (Said{"play 8", "pause", "resume 8"}));
    EXPECT_FALSE(drive.paused);
    EXPECT_EQ(Cd("info"), "8 tracks\nCurrently playing track 8\nVolume is 1.000000\n");
    Cd("loop 2");
    Cd("pause");
    EXPECT_EQ(Cd("info"), "8 tracks\nPaused looping track 2\nVolume is 1.000000\n");
    Cd("stop");    // only a playing track is stopped: the paused one stays paused
    Cd("resume");
    EXPECT_EQ(Calls(), (Said{"stop", "play 2", "pause", "resume 2"}));
    Cd("off");
    Cd("play 3");
    EXPECT_EQ(Calls(), (Said{"stop"}));
    Cd("on");
    Cd("play 3");
    EXPECT_EQ(Calls(), (Said{"play 3"}));
}

// bgmvolume is an on/off switch: any change while the music plays pauses it and sets
// bgmvolume to 0, any change while it is off resumes it and sets bgmvolume to 1.
TEST_F(CDAudioTest, BgmvolumeSwitchesTheMusicOffAndOn)
{
    Start();
    EXPECT_EQ(bgmvolume.value, 1);
    Cd("play 4");
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_FollowVolume();
    EXPECT_EQ(bgmvolume.value, 0);
    EXPECT_TRUE(drive.paused);
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_FollowVolume();
    EXPECT_EQ(bgmvolume.value, 1);
    EXPECT_FALSE(drive.paused);
    CDAudio_FollowVolume();  // no change: nothing
    EXPECT_EQ(Calls(), (Said{"play 4", "pause", "resume 4"}));
}

// Eject stops the music and forgets the disc, which is looked for again by the next command
// that needs one; close shuts the door. Without a subcommand the usage is printed.
TEST_F(CDAudioTest, EjectCloseAndUsage)
{
    Start();
    Cd("play 1");
    Cd("eject");
    EXPECT_EQ(Cd("play 1"), "No CD in player.\n");
    Cd("close");
    Cd("play 1");
    EXPECT_EQ(Calls(), (Said{"play 1", "stop", "eject", "close", "play 1"}));
    EXPECT_EQ(Cd(""), "Usage: cd <on|off|reset|remap|close|play|loop|stop|pause|resume|eject|info>\n");
    EXPECT_EQ(Cd("PLAY 2"), "");  // subcommands in any case
    EXPECT_EQ(drive.playing, 2);
}

// The machine's own drive through the Linux backend: without one (as on this machine and
// in CI) the open fails and CD audio takes the no-drive path.
TEST_F(CDAudioTest, WithoutADriveTheMachinesDeviceTakesTheNoDrivePath)
{
    if (access("/dev/cdrom", F_OK) == 0)
        GTEST_SKIP() << "this machine has a CD drive";
    cd_device_factory = CD_NewLinuxDevice;
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(CDAudio_Init(), -1); }),
              "CDAudio_Init: MCI_OPEN failed (" + std::to_string(ENOENT) + ")\n");
    CDAudio_PlayTrack(1, 0);
    CDAudio_FollowVolume();
    EXPECT_EQ(bgmvolume.value, 1);  // disabled: the switch is left alone
}
