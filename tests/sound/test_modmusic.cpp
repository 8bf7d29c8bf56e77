// Module music with libmikmod's wav driver in place of our device: the kit's module heard in
// the file the driver writes (its notes in order), the music starting again when it ends or
// is silenced, the fallback to smodname, the music commands, names that are refused, a
// module that cannot play and one whose header asks for more memory than its size allows.
#include <gtest/gtest.h>
#include <mikmod.h>

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "kit/module.h"
#include "kit/sample_music.h"
#include "sound/sound_fixture.h"
#include "support/console_capture.h"
#include "support/tempdir.h"

namespace {

constexpr int kRate = 44100;

class ModMusicTest : public SoundTest {
protected:
    TempDir out;
    std::string wav_path;
    std::string params;

    void SetUp() override
    {
        SoundTest::SetUp();
        wav_path = out / "music.wav";
        params = "file=" + wav_path;
        ASSERT_EQ(S_StartModLibrary(&drv_wav, params.c_str()), 1);
        Cvar_Set("smodname", "riduduzo.uni");
        Cvar_Set("smodvolume", "1");
        snd_mod_request[0] = 0;
        ASSERT_TRUE(WriteModule("theme.mod", kit::SampleMusic()));
    }
    void TearDown() override
    {
        S_StopModLibrary();
        SoundTest::TearDown();
    }

    static std::string Soundtrack(const std::string& name) { return std::string(com_game_dir) + "/soundtrack/" + name; }
    static bool WriteModule(const std::string& name, const kit::Bytes& file)
    {
        return kit::WriteFile(Soundtrack(name), file);
    }
    static std::string Run(const std::string& line)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    }
    // The music's turn of a sound update.
    static std::string Update()
    {
        return CaptureConsole([] { S_UpdateModMusic(); });
    }
    static std::string Started(const std::string& path, const std::string& title)
    {
        return "name is " + path + "\n" + title + "\n";
    }

    // Left and right summed, from the file the wav driver wrote (after the library stopped).
    std::vector<double> Heard() const
    {
        const kit::Bytes wav = kit::ReadFile(wav_path);
        std::vector<double> out;
        for (size_t i = 44; i + 4 <= wav.size(); i += 4)
            out.push_back((int16_t)(wav[i] | wav[i + 1] << 8) + (int16_t)(wav[i + 2] | wav[i + 3] << 8));
        return out;
    }
};

// The amplitude of one frequency in a stretch of the signal (Goertzel).
double Amplitude(const std::vector<double>& x, double from_seconds, double seconds, double frequency)
{
    const size_t from = (size_t)(from_seconds * kRate), n = (size_t)(seconds * kRate);
    const double k = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n && i < x.size(); i++) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / (double)n;
}

// The tone the kit's 32-byte square cycle makes at a period.
double Tone(int period)
{
    return kit::ModPeriodRate(period) / 32;
}

}  // namespace

// The sample's module renders through the wav driver, one update a sound update, until the
// player is no longer active: about 7.7 s of music (64 rows at speed 6), not silent, with its
// notes in order (C for its first two rows, E for the next two).
TEST_F(ModMusicTest, TheKitModuleRendersToAFileThatIsNotSilentAndEnds)
{
    EXPECT_EQ(Run("playmod theme.mod"), Started(Soundtrack("theme.mod"), "Kovra sample theme"));
    ASSERT_NE(snd_module, nullptr);
    ASSERT_TRUE(Player_Active());
    EXPECT_EQ(md_volume, 128);
    int updates = 1;  // playmod's own
    while (Player_Active() && updates < 200) {
        S_UpdateModMusic();
        updates++;
    }
    // The wav driver writes 8192 sample frames (32 KB) an update.
    const double seconds = kit::kSampleMusicRows * kit::kSampleMusicSpeed / 50.0;
    EXPECT_NEAR(updates, seconds * kRate / 8192, 2.5);
    S_StopModLibrary();

    const std::vector<double> heard = Heard();
    ASSERT_GE(heard.size(), (size_t)(seconds * kRate));
    double energy = 0;
    for (double v : heard)
        energy += v * v;
    EXPECT_GT(std::sqrt(energy / (double)heard.size()), 1000);
    const double row = kit::kSampleMusicSpeed / 50.0;
    const double c = Tone(kit::kModPeriodC2), e = Tone(kit::kModPeriodE2);
    EXPECT_GT(Amplitude(heard, 0.02, 2 * row - 0.04, c), 4 * Amplitude(heard, 0.02, 2 * row - 0.04, e));
    EXPECT_GT(Amplitude(heard, 2 * row + 0.02, 2 * row - 0.04, e), 4 * Amplitude(heard, 2 * row + 0.02, 2 * row - 0.04, c));
}

// A module that has ended is loaded and started again at the next update, and so is one that
// a silence stopped: the module playmod asked for, not the first word of the last command.
TEST_F(ModMusicTest, TheMusicStartsAgainWhenItEndsOrIsSilenced)
{
    ASSERT_TRUE(WriteModule("other.mod", kit::BuildModule(kit::Module{.title = "other", .sample = kit::SquareCycle(32, 50),
                                                                    .notes = {{0, 0, kit::kModPeriodA2}}})));
    Run("playmod theme.mod");
    while (Player_Active())
        MikMod_Update();
    EXPECT_EQ(Update(), Started(Soundtrack("theme.mod"), "Kovra sample theme"));
    EXPECT_TRUE(Player_Active());

    Run("echo other.mod");
    S_SilenceAll(0);
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(Update(), Started(Soundtrack("theme.mod"), "Kovra sample theme"));
    EXPECT_TRUE(Player_Active());
    EXPECT_EQ(Update(), "");  // playing: one turn of the mixer, nothing said
}

// A module that does not load gives smodname's; when that does not load either, no module is
// current and nothing more is said.
TEST_F(ModMusicTest, AModuleThatDoesNotLoadFallsBackToSmodname)
{
    Cvar_Set("smodname", "theme.mod");
    EXPECT_EQ(Run("playmod missing.mod"), "name is " + Soundtrack("missing.mod") + "\nKovra sample theme\n");
    EXPECT_NE(snd_module, nullptr);
    Cvar_Set("smodname", "riduduzo.uni");
    EXPECT_EQ(Run("playmod missing.mod"), "name is " + Soundtrack("missing.mod") + "\n");
    EXPECT_EQ(snd_module, nullptr);
    EXPECT_EQ(Update(), "");
}

// setmodvolume stores its value clamped to 0..1 (a value that is not a number as 0) and sets
// the library's volume to that times 128; a stored smodvolume above 1 does not wrap the
// library's 8-bit volume when a module starts.
TEST_F(ModMusicTest, SetmodvolumeClampsAndTheLibraryVolumeNeverWraps)
{
    Run("playmod theme.mod");
    struct Case {
        const char* given;
        float stored;
        int library;
    };
    for (const Case& c : {Case{"2", 1, 128}, Case{"-1", 0, 0}, Case{"0.5", 0.5f, 64}, Case{"nan", 0, 0},
                          Case{"1.99", 1, 128}}) {
        Run(std::string("setmodvolume ") + c.given);
        EXPECT_EQ(smodvolume.value, c.stored) << c.given;
        EXPECT_EQ(md_volume, c.library) << c.given;
    }
    Cvar_Set("smodvolume", "2.5");
    Run("playmod theme.mod");
    EXPECT_EQ(md_volume, 128);
}

// stopmod clears smodname and stops the music, which stays off; resetmod starts it again at
// the next update with the module smodname names.
TEST_F(ModMusicTest, StopmodEndsTheMusicAndResetmodRestartsItWithSmodname)
{
    ASSERT_TRUE(WriteModule("other.mod", kit::BuildModule(kit::Module{.title = "other", .sample = kit::SquareCycle(32, 50),
                                                                    .notes = {{0, 0, kit::kModPeriodA2}}})));
    Run("playmod theme.mod");
    Run("stopmod");
    EXPECT_STREQ(smodname.string, "");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Update(), "");
    EXPECT_EQ(snd_module, nullptr);

    Cvar_Set("smodname", "other.mod");
    Run("playmod theme.mod");
    Run("resetmod");
    EXPECT_FALSE(Player_Active());
    EXPECT_EQ(Update(), "other\n");  // smodname's module: no "name is" for the fallback
    EXPECT_TRUE(Player_Active());
}

// A name from a server's stuffed text is a game path under the soundtrack folder: absolute
// names and ".." are refused with a line and the music that plays goes on; a name that does
// not fit the path is refused; a FIFO or a folder in the soundtrack folder is no module (and
// a FIFO does not hold the frame up).
TEST_F(ModMusicTest, NamesOutsideTheSoundtrackFolderAndFilesThatAreNoModulesAreRefused)
{
    Run("playmod theme.mod");
    ASSERT_NE(snd_module, nullptr);
    MODULE* playing = snd_module;
    for (const std::string name : {"../config.cfg", "/etc/passwd", "a/../../x.mod"}) {
        EXPECT_EQ(Run("playmod " + name), "playmod: refused " + name + "\n");
        EXPECT_EQ(snd_module, playing) << name;
        EXPECT_TRUE(Player_Active()) << name;
    }
    const std::string long_name(240, 'm');
    EXPECT_EQ(Run("playmod " + long_name), "playmod: name too long: " + long_name + "\n");

    ASSERT_EQ(mkfifo(Soundtrack("pipe.mod").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Soundtrack("folder.mod").c_str(), 0700), 0);
    for (const std::string name : {"pipe.mod", "folder.mod"}) {
        EXPECT_EQ(Run("playmod " + name), "name is " + Soundtrack(name) + "\n") << name;
        EXPECT_EQ(snd_module, nullptr) << name;
    }
}

// A module shorter than one turn of the mixer (one row at speed 1: 0.02 s) has ended by the
// end of the turn playmod gives it: it is dropped, not loaded and reported again every frame.
TEST_F(ModMusicTest, AModuleThatEndsInItsFirstUpdateIsNotReloadedEveryFrame)
{
    kit::Module blip = kit::SampleMusicModule();
    blip.notes = {{0, 0, kit::kModPeriodC2, 1, kit::kModEffectSpeed, 1}, {0, 1, 0, 0, kit::kModEffectBreak, 0}};
    ASSERT_TRUE(WriteModule("blip.mod", kit::BuildModule(blip)));
    EXPECT_EQ(Run("playmod blip.mod"), Started(Soundtrack("blip.mod"), "Kovra sample theme"));
    EXPECT_EQ(snd_module, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Update(), "");
}

// While a module is read, what the library allocates is bounded (by the file's size: 16
// times it and 4 MB, at most 256 MB). An allocation past the bound is refused and the load
// fails cleanly; within it the same module loads. (The kit module's 128 KB sample takes
// about 270 KB once converted.)
TEST_F(ModMusicTest, AModuleThatWouldAllocateMoreThanItsBoundDoesNotLoad)
{
    kit::Module big = kit::SampleMusicModule();
    big.sample.assign(131070, 20);  // the largest sample a header can give (65535 words)
    const kit::Bytes file = kit::BuildModule(big);
    char* title = nullptr;
    MODULE* loaded = S_LoadModuleBytes(file.data(), file.size(), &title);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(title, "Kovra sample theme");
    Player_Free(loaded);
    MikMod_free(title);

    snd_mod_budget = [](size_t) -> size_t { return 64 << 10; };
    loaded = S_LoadModuleBytes(file.data(), file.size(), &title);
    snd_mod_budget = S_ModuleAllocBudget;
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(title, nullptr);
    // Outside a load nothing is bounded: the module loads again.
    loaded = S_LoadModuleBytes(file.data(), file.size(), nullptr);
    ASSERT_NE(loaded, nullptr);
    Player_Free(loaded);
}
