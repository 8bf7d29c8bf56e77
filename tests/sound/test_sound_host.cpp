// Sound as the host starts it: without a device, with -nosound, and a client whose server
// names more sounds than the registry holds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/client_fixture.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "sound/snd_local.h"
#include "support/console_capture.h"
#include "support/fatal.h"

namespace {

class SoundHostTest : public ClientTest {};

}  // namespace

// No audio driver at all: one line says so, and the game runs on without sound.
TEST_F(SoundHostTest, WithoutADeviceTheGameRunsOnSilentlyWithOneLine)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    bool started = false;
    const std::string printed = CaptureConsole([&] { started = StartClient(); });
    if (!started)
        GTEST_SKIP() << "no display";
    const size_t from = printed.find("\nSound Initialization\n");
    ASSERT_NE(from, std::string::npos) << printed;
    const std::string after = printed.substr(from + 22, 28);
    EXPECT_EQ(after, "No sound device initialized\n") << printed.substr(from, 200);
    EXPECT_EQ(sound_started, 0);
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("soundinfo", 1); }), "sound system not started\n");
    for (int i = 0; i < 5; i++)
        Host_RunFrame(0.02);
    S_LocalSound("misc/talk.wav");
}

// -nosound (which -safe adds) starts no sound and offers none of its commands, but keeps
// the sound settings: config.cfg is written from the registered cvars.
TEST_F(SoundHostTest, NoSoundKeepsThePlayersSoundSettings)
{
    if (!StartClient({"-safe"}))
        GTEST_SKIP() << "no display";
    EXPECT_EQ(sound_started, 0);
    EXPECT_FALSE(Cmd_IsCommand("play"));
    EXPECT_FALSE(Cmd_IsCommand("soundlist"));
    for (const char* name : {"volume", "bgmvolume", "_snd_mixahead", "ambient_level", "nosound", "smodvolume"})
        EXPECT_NE(Cvar_Find(name), nullptr) << name;
    Cmd_ExecuteLine("volume 0.25", 1);
    Cmd_ExecuteLine("bgmvolume 0", 1);
    Host_SaveConfig();
    const std::string config = kit::ReadTextFile(std::string(com_game_dir) + "/config.cfg");
    EXPECT_NE(config.find("volume \"0.25\""), std::string::npos) << config;
    EXPECT_NE(config.find("bgmvolume \"0\""), std::string::npos) << config;
    EXPECT_NE(config.find("_snd_mixahead \"0.1\""), std::string::npos) << config;
}

// Each server information message names up to 255 sounds; seventeen with fresh names are more
// than the registry's 4096. The names past the end are refused and the client plays on.
TEST_F(SoundHostTest, SeventeenServerInformationsWithFreshSoundsLeaveTheClientRunning)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!StartClient())
        GTEST_SKIP() << "no display";
    ASSERT_EQ(sound_started, 1);
    ConnectScripted();
    FatalTrap fatal;
    std::string printed;
    for (int level = 0; level < 17; level++) {
        std::vector<std::string> sounds;
        for (int i = 0; i < 255; i++)
            sounds.push_back("level" + std::to_string(level) + "/s" + std::to_string(i) + ".wav");
        printed = CaptureConsole([&] { Parse(ServerInfo(1, sounds).bytes); });
        ASSERT_EQ(cl.world_model != nullptr, true) << level;
    }
    EXPECT_NE(printed.find("S_FindName: out of sfx_t\n"), std::string::npos);
    EXPECT_EQ(snd_num_sfx, MAX_SFX);
    EXPECT_NE(S_FindName("level0/s0.wav"), nullptr);  // the first levels' names are kept
    EXPECT_EQ(cl.sound_precache[255], nullptr);      // the registry was full for this one
    for (int i = 0; i < 5; i++)
        Host_RunFrame(0.02);
}
