// Which channel a new sound takes, where a channel's sound is placed around the listener,
// static sounds merged by kind and the ambient sounds of the listener's leaf.
#include "sound/sound_fixture.h"

#include <cmath>
#include <limits>

#include "client/client.h"
#include "core/host.h"
#include "kit/bsp.h"
#include "models/model.h"
#include "render/render.h"
#include "support/console_capture.h"

namespace {

const float kOrigin[3] = {0, 0, 0};

Model* LoadWorld(const std::string& game_dir, const kit::Bytes& map, const char* name)
{
    const std::string path = std::string("maps/") + name + ".bsp";
    if (!kit::WriteFile(game_dir + "/" + path, map))
        return nullptr;
    Model* m = Mod_FindSlot(path.c_str());
    m->needs_load = 1;
    return Mod_LoadModel(m, 1);
}

}  // namespace

using ChannelTest = SoundTest;

TEST_F(ChannelTest, ANewSoundTakesItsEntitysChannelOrTheOneClosestToItsEnd)
{
    sfx_t* a = MakeSound("a.wav", 1, std::vector<int>(5000, 1));
    sfx_t* b = MakeSound("b.wav", 1, std::vector<int>(3000, 1));
    const float there[3] = {100, 0, 0};
    struct Start {
        int entity, entity_channel;
        sfx_t* sfx;
    };
    struct Case {
        const char* what;
        std::vector<Start> starts;
        std::vector<int> expected;  // the sound on each started channel afterwards: 0 a, 1 b, -1 free
    } cases[] = {
        {"the same entity channel is replaced", {{5, 1, a}, {5, 1, b}}, {1}},
        {"another entity channel plays beside it", {{5, 1, a}, {5, 2, b}}, {0, 1}},
        {"channel 0 never matches", {{5, 0, a}, {5, 0, b}}, {0, 1}},
        {"-1 replaces whatever the entity plays", {{5, 3, a}, {5, -1, b}}, {1}},
        {"another entity does not replace it", {{5, 1, a}, {6, 1, b}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S_SilenceAll(0);
        for (const Start& s : c.starts)
            S_PlaySoundAt(s.entity, s.entity_channel, s.sfx, there, 1, 1);
        std::vector<int> playing;
        for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++)
            if (snd_channels[i].sfx)
                playing.push_back(snd_channels[i].sfx == a ? 0 : 1);
        EXPECT_EQ(playing, c.expected);
    }

    // All 128 dynamic channels busy: the one closest to its end goes, but never one of the
    // player's own sounds to another entity's.
    S_SilenceAll(0);
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* ch = &snd_channels[i];
        ch->sfx = a;
        ch->entity = 100 + i;
        ch->entity_channel = 1;
        ch->end_time = 10000 + i;
    }
    snd_channels[20].end_time = 500;
    snd_channels[20].entity = cl.view_entity;
    snd_channels[30].end_time = 600;
    EXPECT_EQ(S_ChooseChannel(7, 1), &snd_channels[30]);
    EXPECT_EQ(S_ChooseChannel(cl.view_entity, 0), &snd_channels[20]);
    EXPECT_EQ(snd_channels[20].sfx, nullptr);  // the chosen channel is cleared

    // Everything playing is the player's: another entity gets no channel.
    for (int i = NUM_AMBIENTS; i < FIRST_STATIC_CHANNEL; i++) {
        snd_channels[i].sfx = a;
        snd_channels[i].entity = cl.view_entity;
    }
    EXPECT_EQ(S_ChooseChannel(7, 0), nullptr);

    S_StopEntitySound(cl.view_entity, 1);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].sfx, nullptr);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS].end_time, 0);
    EXPECT_EQ(snd_channels[NUM_AMBIENTS + 1].sfx, a);
}

TEST_F(ChannelTest, PlacementAroundTheListener)
{
    struct Case {
        const char* what;
        float x, y, z, attenuation;
        int left, right;  // -1: the channel stays free; within 1 (float rounding)
    } cases[] = {
        {"at the listener", 0, 0, 0, 1, 255, 255},
        {"straight ahead, 750 away", 750, 0, 0, 1, 127, 127},
        {"to the right", 0, -150, 0, 1, 0, 459},   // 255 x 0.9 x 2
        {"to the left", 0, 150, 0, 1, 459, 0},
        {"ahead and right", 300, -300, 0, 1, 53, 312},  // 255 x 0.717 x (1 -+ 0.707)
        {"1500 away at attenuation 1", 1500, 0, 0, 1, -1, -1},
        {"750 away at attenuation 2", 0, 750, 0, 2, -1, -1},
        {"far away at attenuation 0", 100000, 0, 0, 0, 255, 255},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, -1, -1},
        {"infinitely far", std::numeric_limits<float>::infinity(), 0, 0, 1, -1, -1},
        {"an attenuation that is not a number", 10, 0, 0, std::numeric_limits<float>::quiet_NaN(), -1, -1},
    };
    sfx_t* sfx = MakeSound("a.wav", 1, std::vector<int>(5000, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S_SilenceAll(0);
        const float origin[3] = {c.x, c.y, c.z};
        S_PlaySoundAt(9, 1, sfx, origin, 1, c.attenuation);
        const SoundChannel& ch = snd_channels[NUM_AMBIENTS];
        if (c.left < 0) {
            EXPECT_EQ(ch.sfx, nullptr);
            continue;
        }
        EXPECT_EQ(ch.sfx, sfx);
        EXPECT_NEAR(ch.left_volume, c.left, 1);
        EXPECT_NEAR(ch.right_volume, c.right, 1);
    }
}

// With sound_block a wall between sound and listener doubles the distance: 500 units behind
// the wall sound as loud as 1000 in the open.
TEST_F(ChannelTest, AWallBetweenDampsASoundAsTwiceTheDistance)
{
    kit::MapBuilder map;
    map.Room({-1200, -256, 0}, {1200, 256, 256});
    map.Box({240, -256, 0}, {260, 256, 256});
    cl.world_model = LoadWorld(GameDir(), map.Build(), "wall");
    ASSERT_NE(cl.world_model, nullptr);
    cvars.Set(sound_block, 1);
    snd_listener_origin[2] = 64;

    sfx_t* sfx = MakeSound("a.wav", 1, std::vector<int>(5000, 1));
    const float behind[3] = {500, 0, 64}, open[3] = {-1000, 0, 64};
    S_PlaySoundAt(9, 1, sfx, behind, 1, 1);
    S_PlaySoundAt(10, 1, sfx, open, 1, 1);
    const SoundChannel& a = snd_channels[NUM_AMBIENTS];
    const SoundChannel& b = snd_channels[NUM_AMBIENTS + 1];
    EXPECT_NEAR(a.left_volume, 85, 1);  // 255 x (1 - 1000 / 1500)
    EXPECT_EQ(a.left_volume, b.left_volume);
    EXPECT_EQ(a.right_volume, b.right_volume);

    cvars.Set(sound_block, 0);
    S_SilenceAll(0);
    S_PlaySoundAt(9, 1, sfx, behind, 1, 1);
    EXPECT_NEAR(snd_channels[NUM_AMBIENTS].left_volume, 170, 1);
    cl.world_model = nullptr;
}

TEST_F(ChannelTest, TwoCopiesStartedInOneMixPlayUpToATenthOfASecondApart)
{
    sfx_t* sfx = MakeSound("a.wav", 1, std::vector<int>(5000, 1));
    for (int seed = 0; seed < 20; seed++) {
        S_SilenceAll(0);
        SoundChannel* first = PlayUnplaced(sfx);
        SoundChannel* second = PlayUnplaced(sfx);
        ASSERT_NE(first, second);
        EXPECT_EQ(first->position, 0);
        EXPECT_GE(second->position, 0);
        EXPECT_LT(second->position, 1102);
        EXPECT_EQ(second->end_time, 5000 - second->position);
    }
}

// Ten torches of one sound: the first carries the summed volume, the other nine are silent.
// The frame update's mix clamps a summed volume above 255 for 8-bit samples and keeps it for
// 16-bit ones.
TEST_F(ChannelTest, StaticSoundsOfOneKindAreMergedIntoTheFirst)
{
    sfx_t* torch = MakeSound("torch.wav", 2, std::vector<int>(2000, 1), 0);
    sfx_t* ember = MakeSound("ember.wav", 1, std::vector<int>(2000, 1), 0);
    sfx_t* other = MakeSound("other.wav", 2, std::vector<int>(2000, 1), 0);
    sfx_t* once = MakeSound("once.wav", 1, std::vector<int>(2000, 1));
    const float ahead[3] = {100, 0, 0};
    for (int i = 0; i < 10; i++)
        S_AddStaticSound(torch, ahead, 200, 64);
    for (int i = 0; i < 3; i++)
        S_AddStaticSound(ember, ahead, 200, 64);
    S_AddStaticSound(other, ahead, 200, 64);
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL + 14);
    // Not looped: its slot is used all the same.
    EXPECT_EQ(CaptureConsole([&] { S_AddStaticSound(once, ahead, 200, 64); }), "Sound once.wav not looped\n");
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL + 15);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL + 14].sfx, nullptr);

    const float zero[3] = {0, 0, 0}, forward[3] = {1, 0, 0}, right[3] = {0, -1, 0}, up[3] = {0, 0, 1};
    S_FrameUpdate(zero, forward, right, up);
    const int one = snd_channels[FIRST_STATIC_CHANNEL + 13].left_volume;  // the other kind, alone
    EXPECT_NEAR(one, 186, 1);  // 200 x (1 - 100 / 1500)
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL].left_volume, one * 10);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL].right_volume, one * 10);
    for (int i = 1; i < 10; i++)
        EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL + i].left_volume, 0) << i;
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL + 10].left_volume, 255);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL + 11].left_volume, 0);
    EXPECT_EQ(snd_channels[FIRST_STATIC_CHANNEL + 12].left_volume, 0);
}

TEST_F(ChannelTest, TheStaticChannelsRunOut)
{
    sfx_t* torch = MakeSound("torch.wav", 1, std::vector<int>(200, 1), 0);
    for (int i = FIRST_STATIC_CHANNEL; i < MAX_CHANNELS; i++)
        S_AddStaticSound(torch, kOrigin, 100, 64);
    EXPECT_EQ(total_channels, MAX_CHANNELS);
    EXPECT_EQ(CaptureConsole([&] { S_AddStaticSound(torch, kOrigin, 100, 64); }),
              "total_channels == MAX_CHANNELS\n");
}

TEST_F(ChannelTest, TheAmbientSoundsFollowTheListenersLeaf)
{
    kit::MapBuilder map;
    map.Room({-512, -256, 0}, {512, 256, 256});
    map.Box({-64, -256, 0}, {64, 256, 256});  // two rooms: the east one by water
    kit::Bytes bsp = map.Build();
    const uint8_t levels[4] = {200, 40, 0, 0};
    kit::SetLeafAmbience(bsp, {64, -256, 0}, {512, 256, 256}, levels);
    cl.world_model = LoadWorld(GameDir(), bsp, "ambient");
    ASSERT_NE(cl.world_model, nullptr);
    sfx_t* water = MakeSound("water.wav", 1, std::vector<int>(2000, 1), 0);
    sfx_t* wind = MakeSound("wind.wav", 1, std::vector<int>(2000, 1), 0);
    sfx_t* saved[NUM_AMBIENTS];
    for (int i = 0; i < NUM_AMBIENTS; i++)
        saved[i] = snd_ambient_sfx[i];
    snd_ambient_sfx[0] = water;
    snd_ambient_sfx[1] = wind;
    snd_ambient_sfx[2] = snd_ambient_sfx[3] = nullptr;

    const double saved_interval = host_frame_interval;
    const float forward[3] = {1, 0, 0}, right[3] = {0, -1, 0}, up[3] = {0, 0, 1};
    auto frame = [&](float x, double seconds) {
        host_frame_interval = seconds;
        const float at[3] = {x, 0, 64};
        S_FrameUpdate(at, forward, right, up);
    };
    // Level 200 x 0.3 = 60 for water; 40 x 0.3 = 12 for wind; fading at 100 a second.
    frame(300, 0.1);
    EXPECT_EQ(snd_channels[0].sfx, water);
    EXPECT_EQ(snd_channels[0].master_volume, 10);
    EXPECT_EQ(snd_channels[1].master_volume, 10);
    frame(300, 0.1);
    EXPECT_EQ(snd_channels[0].master_volume, 20);
    EXPECT_EQ(snd_channels[1].master_volume, 12);
    EXPECT_EQ(snd_channels[1].left_volume, 12);
    // Frames shorter than 1 / ambient_fade do not move a rising volume at all.
    frame(300, 0.005);
    EXPECT_EQ(snd_channels[0].master_volume, 20);
    // In the west room: no ambient levels; the volume falls toward 0.
    frame(-300, 0.05);
    EXPECT_EQ(snd_channels[0].master_volume, 15);

    // Outside values of the cvars keep every volume inside 0..255.
    cvars.Set(ambient_level, 1e30f);
    frame(300, 0.1);
    cvars.Set(ambient_fade, 1e30f);
    frame(300, 0.1);
    EXPECT_EQ(snd_channels[0].master_volume, 255);
    cvars.Set(ambient_fade, -1e30f);
    cvars.Set(ambient_level, 0.01f);
    frame(300, 0.1);
    EXPECT_GE(snd_channels[0].master_volume, 0);
    EXPECT_LE(snd_channels[0].master_volume, 255);
    cvars.Set(ambient_level, std::numeric_limits<float>::quiet_NaN());
    cvars.Set(ambient_fade, 100);
    frame(300, 0.1);
    EXPECT_GE(snd_channels[0].master_volume, 0);
    cvars.Set(ambient_level, 0);
    frame(300, 0.1);
    EXPECT_EQ(snd_channels[0].sfx, nullptr);

    host_frame_interval = saved_interval;
    for (int i = 0; i < NUM_AMBIENTS; i++)
        snd_ambient_sfx[i] = saved[i];
    cl.world_model = nullptr;
}
