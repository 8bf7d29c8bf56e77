// The status bar through the drawing recorder: numbers as pictures (their digit count held
// in range, the largest magnitudes), the frag order, a viewer outside the scoreboard, the
// weapon flash under a clock that ran back, the heartbeat's due time, pictures gfx.wad lacks,
// and the intermission's numbers.
#include <climits>
#include <string>
#include <vector>

#include "client/protocol.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/sbar.h"
#include "ui_fixture.h"

namespace {

class StatusBarTest : public UiTest {
protected:
    ScoreboardEntry scores[SBAR_MAX_SCORES] = {};
    sfx_t heart = {};
    alignas(8) unsigned char sound_block[sizeof(SoundCache) + 16] = {};

    void SetUp() override
    {
        UiTest::SetUp();
        // The bar's pictures as gfx.wad names them; a name left out is a lump the file lacks.
        for (const char* prefix : {"num_", "anum_"}) {
            for (int i = 0; i < 10; i++)
                AddWad(prefix + std::to_string(i));
            AddWad(std::string(prefix) + "minus");
        }
        for (const char* name : {"num_colon", "num_slash", "sbar", "ibar", "scorebar", "face1", "face_p1", "face5",
                                 "inv_shotgun", "inv2_shotgun", "inva1_shotgun", "inva2_shotgun", "sb_shells"})
            AddWad(name);
        sbar_pictures = {};
        Sbar_Init();
        memset(&cl, 0, sizeof cl);
        cl.scores = scores;
        cl.maxclients = 1;
        cl.view_entity = 1;
        status_bar_lines = 24;
        scr_con_current = 0;
        sbar_alpha.value = 1;
        mod_hdigits.value = 3;
        mod_kiu.value = 0;
        sbar_next_beat = sbar_beat_clock = 0;
        sbar_showscores = 0;
    }
    void TearDown() override
    {
        memset(&cl, 0, sizeof cl);
        r_hearthbeat.value = 0;
        cl_tent_sounds.heart_beat = nullptr;
        sbar_pictures = {};
        UiTest::TearDown();
    }
    static void AddWad(const std::string& name) { pictures["wad:" + name] = Picture{24, 24, 1, 0, 0, 1, 1}; }

    // The pictures drawn, as "name@x,y" (the wad: prefix dropped).
    static std::vector<std::string> Drawn()
    {
        std::vector<std::string> out;
        for (const DrawCall& c : calls)
            if ((c.kind == "alpha" || c.kind == "pic") && c.text.rfind("wad:", 0) == 0)
                out.push_back(c.text.substr(4) + "@" + std::to_string(c.x) + "," + std::to_string(c.y));
        return out;
    }
    static bool DrewPicture(const std::string& name)
    {
        for (const DrawCall& c : calls)
            if (c.text == "wad:" + name)
                return true;
        return false;
    }
};

// The bar is centred on the 640-wide screen (x 160) and its row is the screen's bottom 24.
constexpr int kBarX = 160, kBarY = 480 - 24;

TEST_F(StatusBarTest, NumbersAreDigitPicturesRightAlignedAndCutToTheirLastDigits)
{
    struct Case {
        int value, digits, colour;
        std::vector<std::string> drawn;  // at x 0 of the bar
    };
    auto at = [](const char* name, int x) { return std::string(name) + "@" + std::to_string(kBarX + x) + "," + std::to_string(kBarY); };
    const Case cases[] = {
        {100, 3, 0, {at("num_1", 0), at("num_0", 24), at("num_0", 48)}},
        {5, 3, 0, {at("num_5", 48)}},
        {-7, 3, 1, {at("anum_minus", 24), at("anum_7", 48)}},
        {12345, 3, 0, {at("num_3", 0), at("num_4", 24), at("num_5", 48)}},
        // The largest magnitude of a server's long: no overflow, its last digits.
        {INT_MIN, 3, 0, {at("num_6", 0), at("num_4", 24), at("num_8", 48)}},
        {42, 0, 0, {}},
        {42, -5, 0, {}},
        // A digit count past what a number can have is held at eleven places.
        {42, 1000000, 0, {at("num_4", 24 * 9), at("num_2", 24 * 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.digits));
        calls.clear();
        Sbar_PutNumber(0, 0, c.value, c.digits, c.colour);
        EXPECT_EQ(Drawn(), c.drawn);
    }
    char text[SBAR_NUMBER_TEXT];
    EXPECT_EQ(Sbar_FormatInt(INT_MIN, text), 11);
    EXPECT_STREQ(text, "-2147483648");
}

TEST_F(StatusBarTest, TheHealthDigitCountIsHeldInRange)
{
    cl.stats[STAT_HEALTH] = 100;
    for (float digits : {0.0f, -3.0f, 1e12f, -1e12f}) {
        SCOPED_TRACE(digits);
        mod_hdigits.value = digits;
        calls.clear();
        Sbar_DrawStatusArea();
        for (const std::string& d : Drawn())
            if (d.rfind("num_", 0) == 0) {
                const int x = std::stoi(d.substr(d.find('@') + 1));
                EXPECT_GE(x, kBarX + 136) << d;
                EXPECT_LT(x, kBarX + 136 + 24 * 11) << d;
            }
    }
}

TEST_F(StatusBarTest, TheFragOrderIsMostFragsFirstAndEqualFragsInSlotOrder)
{
    const int frags[] = {3, 5, 3, 5, 0, 9};
    for (int i = 0; i < 6; i++) {
        snprintf(scores[i].name, sizeof scores[i].name, "p%d", i);
        scores[i].frags = frags[i];
    }
    scores[5].name[0] = 0;  // an empty slot is not listed
    cl.maxclients = 6;
    Sbar_OrderFrags();
    ASSERT_EQ(sbar_frag_order.count, 5);
    EXPECT_EQ(std::vector<int>(sbar_frag_order.index, sbar_frag_order.index + 5), (std::vector<int>{1, 3, 0, 2, 4}));

    // More slots than the scoreboard holds: only its 16 are read.
    cl.maxclients = 64;
    for (ScoreboardEntry& e : scores)
        snprintf(e.name, sizeof e.name, "x");
    Sbar_OrderFrags();
    EXPECT_EQ(sbar_frag_order.count, SBAR_MAX_SCORES);
}

TEST_F(StatusBarTest, AViewerOutsideTheScoreboardIsMarkedNowhere)
{
    cl.maxclients = 4;
    cl.game_type = 1;
    status_bar_lines = 48;
    for (int i = 0; i < 4; i++)
        snprintf(scores[i].name, sizeof scores[i].name, "p%d", i);
    for (int view : {0, -3, 5, 17, 1000}) {
        SCOPED_TRACE(view);
        cl.view_entity = view;
        calls.clear();
        Sbar_DrawStatusArea();
        Sbar_DrawRanking();
        for (const DrawCall& c : calls) {
            if (c.kind == "char") {
                EXPECT_TRUE(c.size != 16 && c.size != 17 && c.size != 12) << c.size;
            }
        }
    }
    // The viewer in slot 2 is marked.
    cl.view_entity = 3;
    calls.clear();
    Sbar_DrawRanking();
    int marks = 0;
    for (const DrawCall& c : calls)
        marks += c.kind == "char" && c.size == 12;
    EXPECT_EQ(marks, 1);
}

TEST_F(StatusBarTest, AWeaponFlashesForASecondAfterThePickUpAndAClockThatRanBackShowsItSteady)
{
    status_bar_lines = 48;
    cl.items = 1;  // the shotgun
    cl.stats[STAT_HEALTH] = 100;
    cl.stats[STAT_ACTIVE_WEAPON] = 1;
    cl.item_get_time[0] = 10;
    struct Case {
        double time;
        const char* picture;
    };
    for (const Case& c : {Case{10.05, "inva1_shotgun"}, Case{10.15, "inva2_shotgun"}, Case{11.5, "inv2_shotgun"},
                          Case{4.0, "inv2_shotgun"}, Case{-1e30, "inv2_shotgun"}}) {
        SCOPED_TRACE(c.time);
        cl.time = c.time;
        calls.clear();
        Sbar_DrawStatusArea();
        EXPECT_TRUE(DrewPicture(c.picture));
    }
    cl.stats[STAT_ACTIVE_WEAPON] = 2;
    calls.clear();
    Sbar_DrawStatusArea();
    EXPECT_TRUE(DrewPicture("inv_shotgun"));
}

TEST_F(StatusBarTest, TheHeartbeatIsDueOnceAndStartsAgainOnlyWhenTheClockWentBack)
{
    r_hearthbeat.value = 1;
    cl_tent_sounds.heart_beat = &heart;
    sound_data = reinterpret_cast<SoundCache*>(sound_block);
    struct Step {
        double time;
        int health;
        size_t beats;  // beats heard so far
    };
    // Above health 625 the next beat is more than 5 s away: it stays due, frame after frame.
    const Step steps[] = {
        {1.0, 700, 1}, {1.1, 700, 1}, {3.0, 700, 1}, {6.5, 700, 1}, {6.7, 700, 2},
        // A new level: the clock starts again and so does the beat.
        {0.5, 700, 3}, {0.6, 700, 3},
        // Low health beats faster and louder.
        {6.2, 10, 4}, {6.25, 10, 4}, {6.31, 10, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        cl.time = s.time;
        cl.stats[STAT_HEALTH] = s.health;
        Sbar_DrawStatusArea();
        EXPECT_EQ(placed_sounds.size(), s.beats);
    }
    EXPECT_EQ(placed_sounds.back(), "-1 0 sound 0.90 1.00");
    EXPECT_EQ(sound_data->loop_start, -1);
}

TEST_F(StatusBarTest, PicturesGfxWadLacksDrawNothing)
{
    pictures.clear();  // a gfx.wad without any of the bar's lumps
    sbar_pictures = {};
    Sbar_Init();
    EXPECT_EQ(sbar_pictures.loaded, 1);
    cl.stats[STAT_HEALTH] = 100;
    cl.items = 0x7F;
    status_bar_lines = 48;
    calls.clear();
    Sbar_DrawStatusArea();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(StatusBarTest, TheIntermissionShowsTheTimeTheSecretsAndTheKills)
{
    cl.completed_time = 125;  // 2:05
    cl.stats[STAT_SECRETS] = 1;
    cl.stats[STAT_TOTAL_SECRETS] = 3;
    cl.stats[STAT_MONSTERS] = 4;
    cl.stats[STAT_TOTAL_MONSTERS] = 12;
    calls.clear();
    Sbar_DrawIntermission();
    const int cx = 320, cy = 240;
    auto at = [](const char* name, int x, int y) { return std::string(name) + "@" + std::to_string(x) + "," + std::to_string(y); };
    EXPECT_EQ(Drawn(), (std::vector<std::string>{
                           at("num_2", cx + 48, cy - 56), at("num_colon", cx + 74, cy - 56),
                           at("num_0", cx + 86, cy - 56), at("num_5", cx + 106, cy - 56),
                           at("num_1", cx + 48, cy - 16), at("num_slash", cx + 72, cy - 16),
                           at("num_3", cx + 128, cy - 16),
                           at("num_4", cx + 48, cy + 24), at("num_slash", cx + 72, cy + 24),
                           at("num_1", cx + 104, cy + 24), at("num_2", cx + 128, cy + 24)}));
    // A clock before the level began (a demo played backwards) shows no time below zero.
    cl.completed_time = -70;
    calls.clear();
    Sbar_DrawIntermission();
    EXPECT_EQ(Drawn().at(0), at("num_0", cx + 48, cy - 56));
}

}  // namespace
