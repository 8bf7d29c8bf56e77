// The registry of sound names and the sound console commands.
#include "sound/sound_fixture.h"

#include "client/client.h"
#include "core/cmd.h"
#include "support/console_capture.h"
#include "support/fatal.h"

using RegistryTest = SoundTest;

// Names come from servers, demos and commands: one the record cannot hold, or one more than
// the registry holds, is refused with a line and the program goes on.
TEST_F(RegistryTest, NamesTooLongOrTooManyAreRefusedWithALine)
{
    EXPECT_FATAL(S_FindName(nullptr), "S_FindName: NULL\n");

    const std::string longest(254, 'a');
    sfx_t* kept = S_FindName(longest.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(S_FindName(longest.c_str()), kept);
    const std::string too_long(255, 'b');
    sfx_t* refused = kept;
    EXPECT_EQ(CaptureConsole([&] { refused = S_FindName(too_long.c_str()); }), "Sound name too long: " + too_long + "\n");
    EXPECT_EQ(refused, nullptr);

    for (int i = snd_num_sfx; i < MAX_SFX; i++) {
        char name[16];
        snprintf(name, sizeof name, "s%d", i);
        ASSERT_NE(S_FindName(name), nullptr) << i;
    }
    EXPECT_EQ(S_FindName("s100"), &snd_known_sfx[100]);  // names are found again, not added
    EXPECT_EQ(S_FindName("S100"), nullptr);               // exactly: case counts
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(S_PrepareSound("one.more.wav"), nullptr); }),
              "S_FindName: out of sfx_t\n");
    EXPECT_EQ(snd_num_sfx, MAX_SFX);
    S_KeepSoundCached("yet.another.wav");  // refused quietly for the cache
}

TEST_F(RegistryTest, ThePlayCommands)
{
    ASSERT_TRUE(kit::WriteFile(GameDir() + "/sound/misc/talk.wav", kit::BuildWav(kit::Wav{11025, 8, 1, -1, -1, 1,
                                                                                        std::vector<int16_t>(500, 8000)})));
    ASSERT_TRUE(kit::WriteFile(GameDir() + "/sound/x.wav", kit::BuildWav(kit::Wav{11025, 16, 1, -1, -1, 1,
                                                                                  std::vector<int16_t>(500, 8000)})));
    snd_listener_origin[0] = 40;

    // ".wav" goes on a name without a dot; one with a dot is looked for as it stands.
    std::string printed = CaptureConsole([] { Cmd_ExecuteLine("play misc/talk a.b", 1); });
    EXPECT_EQ(printed, "Couldn't load sound/a.b\n");
    const SoundChannel& talk = snd_channels[NUM_AMBIENTS];
    ASSERT_NE(talk.sfx, nullptr);
    EXPECT_STREQ(talk.sfx->name, "misc/talk.wav");
    EXPECT_EQ(talk.entity, 345);
    EXPECT_EQ(talk.entity_channel, 0);
    EXPECT_EQ(talk.origin[0], 40);
    EXPECT_EQ(talk.master_volume, 255);
    EXPECT_NE(S_FindName("a.b"), nullptr);

    // playvol takes pairs: a missing volume reads as 0, and a sound at 0 takes no channel.
    S_SilenceAll(0);
    Cmd_ExecuteLine("playvol x 0.5 misc/talk", 1);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].master_volume, 127);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].entity, 543);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].distance_factor, 1 / 1500.0f);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS + 1].sfx, nullptr);

    // play2 is heard everywhere.
    S_SilenceAll(0);
    Cmd_ExecuteLine("play2 x", 1);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].distance_factor, 0);

    // A name of 252 characters passes the command's copy but, with ".wav", not the registry;
    // one of 256 does not pass the copy. Neither ends the program.
    const std::string name252(252, 'n'), name256(256, 'm');
    printed = CaptureConsole([&] { Cmd_ExecuteLine(("play " + name252).c_str(), 1); });
    EXPECT_EQ(printed, "Sound name too long: " + name252 + ".wav\n");
    printed = CaptureConsole([&] { Cmd_ExecuteLine(("play " + name256).c_str(), 1); });
    EXPECT_EQ(printed, "Sound name too long: " + name256 + "\n");

    S_SilenceAll(0);
    Cmd_ExecuteLine("play x", 1);
    EXPECT_NE(snd_channels[NUM_AMBIENTS].sfx, nullptr);
    Cmd_ExecuteLine("stopsound", 1);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].sfx, nullptr);
}

TEST_F(RegistryTest, SoundListAndSoundInfo)
{
    MakeSound("loop.wav", 1, std::vector<int>(300, 1), 0);
    MakeSound("shot.wav", 2, std::vector<int>(200, 1));
    S_FindName("absent.wav");
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("soundlist", 1); }),
              "L( 8b)    300 : loop.wav\n"
              " (16b)    400 : shot.wav\n"
              "Total resident: 700\n");

    const std::string info = CaptureConsole([] { Cmd_ExecuteLine("soundinfo", 1); });
    EXPECT_EQ(info.substr(0, info.find("0x")),
              "    1 stereo\n"
              "32768 samples\n"
              "    0 samplepos\n"
              "   16 samplebits\n"
              "    1 submission_chunk\n"
              "11025 speed\n");
    EXPECT_NE(info.find(" dma buffer\n  132 total_channels\n"), std::string::npos) << info;

    sound_started = 0;
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("soundinfo", 1); }), "sound system not started\n");
    sound_started = 1;
}

TEST_F(RegistryTest, TheLocalSoundPlaysUnplacedOnTheViewEntity)
{
    MakeSound("misc/menu1.wav", 1, std::vector<int>(300, 1));
    snd_listener_origin[1] = 5000;  // far away: the view entity's sounds are not placed
    S_LocalSound("misc/menu1.wav");
    const SoundChannel& ch = snd_channels[NUM_AMBIENTS];
    ASSERT_NE(ch.sfx, nullptr);
    EXPECT_EQ(ch.entity, cl.view_entity);
    EXPECT_EQ(ch.entity_channel, -1);
    EXPECT_EQ(ch.left_volume, 255);
    EXPECT_EQ(ch.right_volume, 255);

    const std::string too_long(300, 'z');
    EXPECT_EQ(CaptureConsole([&] { S_LocalSound(too_long.c_str()); }),
              "Sound name too long: " + too_long + "\nS_LocalSound: can't cache " + too_long + "\n");
}
