// Builtin 183: the game logic puts a picture of pics/ into the first free HUD picture slot.
#include <cmath>
#include <map>
#include <string>

#include "builtin_call.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// The picture cache as the builtin sees it: a path gives its picture once it has been asked
// for `fails` times.
std::map<std::string, int> lookups;
// Number of lookups of one path that must fail before the picture appears; 0 lets the first one
// succeed.
int fails = 0;
Picture badge = {32, 16, 1, 0, 0, 1, 1};
// Counts each lookup, including those of unknown paths, so a test can tell how often the builtin
// asked. With fails = 1 the first call has n = 1 and gives null, the second has n = 2 and gives
// the badge.
Picture* FakeCachePic(const char* path, int)
{
    const int n = ++lookups[path];
    return std::string(path) == "pics/badge.tga" && n > fails ? &badge : nullptr;
}

class HudBuiltinTest : public BuiltinCallTest {
protected:
    void SetUp() override
    {
        BuiltinCallTest::SetUp();
        ui_draw.cache_pic = FakeCachePic;
        lookups.clear();
        fails = 0;
        vid_state.width = 640;
        vid_state.height = 480;
        SCR_ClearLmps();
    }
    void TearDown() override
    {
        ui_draw = ui_draw_renderer;
        SCR_ClearLmps();
        BuiltinCallTest::TearDown();
    }
    // Runs the builtin and returns what it printed. The builtin takes the tag as its second
    // argument; here it comes last so that it can be left out.
    std::string Load(const std::string& name, float code, float x, float y, const std::string& tag = "t")
    {
        ConsoleCapture capture;
        Call(183, {AS(name), AS(tag), AF(code), AF(x), AF(y)});
        return capture.Text();
    }
};

TEST_F(HudBuiltinTest, PlacesThePictureByItsSizeInTheFirstFreeSlot)
{
    lmp_slots[0].in_use = 1;
    // Code 3 measures from the right and bottom edges: 640 - 32 - 10 = 598 and 480 - 16 - 10 =
    // 454. Slot 0 is taken, so the picture goes to slot 1.
    EXPECT_EQ(Load("badge.tga", 3, 10, 10, "mine"),
              "hello from loadhud\npic pics/badge.tga, hudx 598, hudy 454\n");
    const LmpSlot& slot = lmp_slots[1];
    EXPECT_TRUE(slot.in_use);
    EXPECT_STREQ(slot.picture, "pics/badge.tga");
    EXPECT_STREQ(slot.tag, "mine");
    EXPECT_EQ(slot.draw_type, LMP_PICTURE);
    EXPECT_EQ(slot.alpha, 255);
    EXPECT_EQ(slot.one_frame, 0);
    // Fractions are truncated.
    Load("badge.tga", 4.9f, 2000.7f, 2000.2f);
    // 4.9 becomes code 4, which centres the picture and ignores x and y: 320 - 16 = 304 and 240 -
    // 8 = 232.
    EXPECT_EQ(lmp_slots[2].x, 304);
    EXPECT_EQ(lmp_slots[2].y, 232);
}

TEST_F(HudBuiltinTest, AskedOnceMoreWhenTheFirstLookupFails)
{
    fails = 1;
    EXPECT_EQ(Load("badge.tga", 0, 5, 6),
              "hello from loadhud\nRetry loading sucesfull..\npic pics/badge.tga, hudx 5, hudy 6\n");
    fails = 2;
    // The counter must start again: it already stands at 2, so the next lookup would be the third
    // and would succeed.
    lookups.clear();
    EXPECT_EQ(Load("badge.tga", 0, 5, 6), "hello from loadhud\nPic not load\n");
    EXPECT_EQ(Load("missing.tga", 0, 5, 6), "hello from loadhud\nPic not load\n");
    EXPECT_EQ(lookups["pics/missing.tga"], 2);
    EXPECT_FALSE(lmp_slots[1].in_use);
}

TEST_F(HudBuiltinTest, TheGameLogicsFloatsAreClampedBeforeTheyAreIntegers)
{
    struct Case {
        float code, x, y;
        int expect_x, expect_y;
    } cases[] = {
        {NAN, 7, 8, 7, 8},                        // NaN: code 0
        {3, 1e30f, -1e30f, -1000000, 1000000},    // far past the int range
        {1e30f, 7, 8, 7, 8},                      // no such code: as given
        {0, NAN, INFINITY, 0, 1000000},
    };
    // The limit of 1000000 holds for the final position too: in the second row 640 - 32 - 1000000
    // would be -999392, yet -1000000 is expected.
    for (const Case& c : cases) {
        SCR_ClearLmps();
        Load("badge.tga", c.code, c.x, c.y);
        EXPECT_EQ(lmp_slots[0].x, c.expect_x) << c.code << " " << c.x;
        EXPECT_EQ(lmp_slots[0].y, c.expect_y) << c.code << " " << c.y;
    }
}

TEST_F(HudBuiltinTest, AFullTableTakesNothing)
{
    for (LmpSlot& slot : lmp_slots)
        slot.in_use = 1;
    EXPECT_EQ(Load("badge.tga", 0, 1, 1), "hello from loadhud\n");
    // The free slot is sought before the picture, so a full table causes no lookup.
    EXPECT_TRUE(lookups.empty());
}

}  // namespace
