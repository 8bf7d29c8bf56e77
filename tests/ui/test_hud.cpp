// HUD picture slots on a 640 x 480 screen: where the server's messages and this side's
// commands and one-frame adders put a picture, how a tag finds its slot, what a full table
// refuses, and what each slot draws.
#include <cmath>

#include "core/memory.h"
#include "core/msg.h"
#include "models/model.h"
#include "net/net.h"
#include "ui_fixture.h"

namespace {

class Hud : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SZ_AllocStorage(&NetReceiveBuffer, NET_MAX_MESSAGE);
        AddPicture("gfx/badge.lmp", 32, 16);
        AddPicture("pics/badge.tga", 32, 16);
        AddPicture("gfx/menudot1.lmp", 16, 16);
    }

    // A message's fields after its number (and the parser's placement byte) as the reader
    // finds them.
    struct Fields {
        Fields() { SZ_Empty(&NetReceiveBuffer); }
        Fields& S(const char* text)
        {
            MSG_PutString(&NetReceiveBuffer, text);
            return *this;
        }
        Fields& H(int value)
        {
            MSG_PutShort(&NetReceiveBuffer, value);
            return *this;
        }
        Fields& B(int value)
        {
            MSG_PutByte(&NetReceiveBuffer, value);
            return *this;
        }
        // Starts reading what was written, cut to its first `keep` bytes when given.
        void Read(int keep = -1)
        {
            if (keep >= 0)
                NetReceiveBuffer.cursize = keep;
            MSG_StartReading();
        }
    };
    static void Show(const char* tag, const char* picture, int x, int y, int code = 0)
    {
        Fields().S(tag).S(picture).H(x).H(y).Read();
        CL_ShowLmp(code);
    }
    static int Used()
    {
        int n = 0;
        for (const LmpSlot& slot : lmp_slots)
            n += slot.in_use;
        return n;
    }
    static std::vector<DrawCall> Drawn()
    {
        calls.clear();
        SCR_DrawLmps();
        return calls;
    }
};

struct Placement {
    int code;
    int x, y;
    int expect_x, expect_y;
};

TEST_F(Hud, TheServersPlacementCodes)
{
    const Placement cases[] = {
        {0, 10, 10, 10, 10},          {1, 10, 10, 630, 10},          {2, 10, 10, 10, 470},
        {3, 10, 10, 630, 470},        {4, 8000, 8000, 320, 240},     {4, 7980, 8010, 300, 250},
        {5, 7980, 10, 300, 10},       {6, 7980, 10, 300, 470},       {7, 10, 8010, 10, 250},
        {8, 10, 8010, 630, 250},      {9, 10, 10, 10, 10},           {255, -5, -7, -5, -7},
    };
    for (const Placement& c : cases) {
        int x = 0, y = 0;
        SCR_PlaceServerLmp(c.code, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.expect_x) << c.code;
        EXPECT_EQ(y, c.expect_y) << c.code;
    }
}

TEST_F(Hud, ThisSidesPlacementCodesTakeThePictureSizeIntoAccount)
{
    // A 32 x 16 picture; code 3 puts its far corner 10 pixels in from the bottom right, code
    // 4 with (2000, 2000) centres it.
    const Placement cases[] = {
        {0, 10, 10, 10, 10},     {1, 10, 10, 598, 10},     {2, 10, 10, 10, 454},
        {3, 10, 10, 598, 454},   {4, 2000, 2000, 304, 232}, {5, 1990, 10, 294, 10},
        {6, 2000, 10, 304, 454}, {7, 10, 2005, 10, 237},   {8, 10, 2000, 598, 232},
        {12, 3, 4, 3, 4},
    };
    for (const Placement& c : cases) {
        int x = 0, y = 0;
        SCR_PlaceLocalLmp(c.code, c.x, c.y, 32, 16, &x, &y);
        EXPECT_EQ(x, c.expect_x) << c.code;
        EXPECT_EQ(y, c.expect_y) << c.code;
    }
    // Halves of an odd size are not rounded before the result is truncated.
    int x = 0, y = 0;
    SCR_PlaceLocalLmp(4, 2000, 2000, 33, 15, &x, &y);
    EXPECT_EQ(x, 303);
    EXPECT_EQ(y, 232);
    // Numbers from commands and game logic are held to a million pixels, NaN giving 0.
    SCR_PlaceLocalLmp(0, 1e30, -1e30, 0, 0, &x, &y);
    EXPECT_EQ(x, 1000000);
    EXPECT_EQ(y, -1000000);
    SCR_PlaceLocalLmp(3, NAN, 10, 0, 0, &x, &y);
    EXPECT_EQ(x, 0);
}

TEST_F(Hud, AShowMessageReplacesItsTagInPlaceAndTheOthersFindTheFirstFreeSlot)
{
    Show("a", "gfx/badge.lmp", 1, 1);
    Show("b", "gfx/badge.lmp", 2, 2);
    Show("c", "gfx/badge.lmp", 3, 3);
    Fields().S("a").Read();
    CL_HideLmp();
    EXPECT_FALSE(lmp_slots[0].in_use);

    // "c" stays in slot 2 although slot 0 is free; a new tag takes slot 0.
    Show("c", "gfx/other.lmp", 10, 470, 3);
    EXPECT_EQ(lmp_slots[2].x, 630);
    EXPECT_EQ(lmp_slots[2].y, 10);
    EXPECT_STREQ(lmp_slots[2].picture, "gfx/other.lmp");
    Show("d", "gfx/badge.lmp", 4, 4);
    EXPECT_STREQ(lmp_slots[0].tag, "d");
    EXPECT_EQ(Used(), 3);

    // Move and update find the tag; an unknown tag changes nothing.
    Fields().S("d").B(4).H(8000).H(8000).Read();
    CL_MoveLmp();
    EXPECT_EQ(lmp_slots[0].x, 320);
    EXPECT_EQ(lmp_slots[0].y, 240);
    Fields().S("d").S("gfx/new.lmp").Read();
    CL_UpdateLmp();
    EXPECT_STREQ(lmp_slots[0].picture, "gfx/new.lmp");
    Fields().S("zz").S("gfx/x.lmp").Read();
    CL_UpdateLmp();
    Fields().S("zz").Read();
    CL_HideLmp();
    EXPECT_EQ(Used(), 3);

    // Long tags and pictures are cut to their fields.
    Show(std::string(40, 't').c_str(), std::string(200, 'p').c_str(), 0, 0);
    EXPECT_EQ(std::string(lmp_slots[3].tag), std::string(31, 't'));
    EXPECT_EQ(std::string(lmp_slots[3].picture), std::string(127, 'p'));
    Show(std::string(31, 't').c_str(), "gfx/badge.lmp", 5, 5);
    EXPECT_EQ(lmp_slots[3].x, 5);
}

TEST_F(Hud, TheHideMessageFreesOneSlotAndUnloadhudEverySlotOfTheTag)
{
    for (int i = 0; i < 3; i++) {
        LmpSlot& slot = lmp_slots[i];
        slot.in_use = 1;
        strcpy(slot.tag, "same");
    }
    Fields().S("same").Read();
    CL_HideLmp();
    EXPECT_EQ(Used(), 2);
    EXPECT_FALSE(lmp_slots[0].in_use);
    Run("unloadhud same");
    EXPECT_EQ(Used(), 0);
    EXPECT_EQ(CaptureConsole([] { Run("unloadhud"); }), "usage: unloadhud <tag>\n");
    EXPECT_EQ(CaptureConsole([] { Run("unloadhud a b"); }), "usage: unloadhud <tag>\n");
}

TEST_F(Hud, ACutMessageChangesNothing)
{
    // Each reader reads its whole message before it acts: cut anywhere, nothing changes and
    // the parser's bad-read check ends the game.
    Fields f;
    f.S("tag").S("gfx/badge.lmp").H(1).H(2);
    const int whole = NetReceiveBuffer.cursize;
    for (int keep = 0; keep < whole; keep++) {
        Fields().S("tag").S("gfx/badge.lmp").H(1).H(2).Read(keep);
        CL_ShowLmp(0);
        EXPECT_TRUE(msg_bad_read) << keep;
    }
    Fields().S("t").S("p").H(1).H(2).B(1).H(3).H(4).Read(12);
    const std::string printed = CaptureConsole([] { CL_ShowLmpEx(0); });
    EXPECT_EQ(printed, "");
    Fields().S("t").B(1).H(1).Read(4);
    CL_MoveLmp();
    EXPECT_EQ(Used(), 0);
}

TEST_F(Hud, TheExtendedShowAndWhatEachDrawTypeDraws)
{
    Fields().S("row").S("gfx/badge.lmp").H(10).H(20).B(LMP_REPEATED).H(3).H(40).H(-2).Read();
    EXPECT_EQ(CaptureConsole([] { CL_ShowLmpEx(0); }), " x: 10, y: 20 \n");
    Fields().S("faded").S("gfx/badge.lmp").H(8000).H(8000).B(LMP_PERCENT_ALPHA).H(50).H(0).H(0).Read();
    EXPECT_EQ(CaptureConsole([] { CL_ShowLmpEx(4); }), " x: 320, y: 240 \n");
    Fields().S("other").S("gfx/badge.lmp").H(5).H(6).B(77).H(0).H(0).H(0).Read();
    CaptureConsole([] { CL_ShowLmpEx(0); });
    const float at[3] = {50, 50, 0};
    SCR_AddFrameText(at, 255, "speed: 12.5");

    std::vector<DrawCall> d = Drawn();
    ASSERT_EQ(d.size(), 3u + 1 + 1 + 1);
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(d[(size_t)j].kind, "pic");
        EXPECT_EQ(d[(size_t)j].x, 10 + 40 * j);
        EXPECT_EQ(d[(size_t)j].y, 20 - 2 * j);
        EXPECT_EQ(d[(size_t)j].text, "gfx/badge.lmp");
    }
    EXPECT_EQ(d[3].kind, "alpha");
    EXPECT_FLOAT_EQ(d[3].alpha, 0.5f);
    EXPECT_EQ(d[4].kind, "pic");  // an unknown type draws the picture
    EXPECT_EQ(d[5].kind, "string");
    EXPECT_EQ(d[5].text, "speed: 12.5");
    EXPECT_EQ(d[5].x, 50);
    EXPECT_EQ(Used(), 3);  // the text lasted one frame

    // The copies' count comes from the server: it is bounded.
    Fields().S("row").S("gfx/badge.lmp").H(0).H(0).B(LMP_REPEATED).H(32767).H(1).H(0).Read();
    CaptureConsole([] { CL_ShowLmpEx(0); });
    int copies = 0;
    for (const DrawCall& c : Drawn())
        copies += c.kind == "pic" && c.text == "gfx/badge.lmp" && c.y == 0;
    EXPECT_EQ(copies, LMP_MAX_COPIES);
    Fields().S("row").S("gfx/badge.lmp").H(0).H(0).B(LMP_REPEATED).H(-5).H(1).H(0).Read();
    CaptureConsole([] { CL_ShowLmpEx(0); });
    EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(Hud, OneFrameSlotsGoOnceDrawnOrAtTheNextFrameAndCarryNoTag)
{
    ClientEntity entity = {};
    Model model = {};
    strcpy(model.name, "pics/badge.tga");
    entity.model = &model;
    entity.origin[0] = 2000;
    entity.origin[1] = 2000;
    entity.origin[2] = 4;  // centred
    entity.alpha = 0.5f;
    R_DrawPicEntity(&entity);
    const float at[3] = {2000, 2000, 4};
    SCR_AddFrameText(at, 255, "text");
    ASSERT_EQ(Used(), 2);
    EXPECT_EQ(lmp_slots[0].draw_type, LMP_ALPHA);
    EXPECT_EQ(lmp_slots[0].x, 304);
    EXPECT_EQ(lmp_slots[0].y, 232);
    EXPECT_STREQ(lmp_slots[0].tag, "");
    EXPECT_EQ(lmp_slots[1].draw_type, LMP_TEXT);
    EXPECT_EQ(lmp_slots[1].x, 312);  // placed by the size of the menu dot
    EXPECT_EQ(lmp_slots[1].y, 232);

    // A show message with an empty tag does not meet them.
    Show("", "gfx/badge.lmp", 1, 1);
    EXPECT_TRUE(lmp_slots[2].in_use);
    EXPECT_EQ(lmp_slots[0].draw_type, LMP_ALPHA);

    std::vector<DrawCall> d = Drawn();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].kind, "alpha");
    EXPECT_FLOAT_EQ(d[0].alpha, 0.5f);
    EXPECT_EQ(Used(), 1);

    // Not drawn (an intermission's layer draws no slots): the next frame frees them all the
    // same, so picture entities cannot fill the table.
    SCR_ClearLmps();
    for (int frame = 0; frame < 3; frame++) {
        SCR_FreeFrameLmps();
        for (int i = 0; i < 300; i++)
            R_DrawPicEntity(&entity);
        EXPECT_EQ(Used(), LMP_SLOTS);
    }
    SCR_FreeFrameLmps();
    EXPECT_EQ(Used(), 0);
    Show("after", "gfx/badge.lmp", 1, 1);
    EXPECT_EQ(Used(), 1);
}

TEST_F(Hud, AFullTableRefusesEveryNewSlot)
{
    ASSERT_TRUE(kit::WriteFile(base.path + "/vy1/gfx/badge.lmp", std::string("picture")));
    for (int i = 0; i < LMP_SLOTS; i++)
        Show(("t" + std::to_string(i)).c_str(), "gfx/badge.lmp", i, 0);
    ASSERT_EQ(Used(), LMP_SLOTS);
    const std::vector<LmpSlot> before(lmp_slots, lmp_slots + LMP_SLOTS);
    auto unchanged = [&] {
        for (int i = 0; i < LMP_SLOTS; i++)
            if (memcmp(&before[(size_t)i], &lmp_slots[i], sizeof(LmpSlot)))
                return false;
        return true;
    };
    Show("new", "gfx/badge.lmp", 1, 1);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/badge.lmp 0 1 1"); }), "");
    EXPECT_TRUE(unchanged());
    const float at[3] = {1, 1, 0};
    SCR_AddFrameText(at, 255, "x");
    SCR_AddFramePicture(at, 1, "gfx/badge.lmp");
    EXPECT_TRUE(unchanged());
    // A tag on screen is still replaced.
    Show("t7", "gfx/badge.lmp", 99, 0);
    EXPECT_EQ(lmp_slots[7].x, 99);
}

TEST_F(Hud, LoadhudPlacesAPictureOfTheSearchPath)
{
    const std::string usage =
        "usage: loadhud <hudfile> <org> <px> <py> <tag>\n"
        "       loadhud <hudfile> <org> <px> <py>\n"
        " Default tag is 'hud'\n";
    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/badge.lmp 3 10"); }), usage);
    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/badge.lmp 3 10 10 tag more"); }), usage);
    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/badge.lmp 3 10 10"); }), "Pic not found\n");

    ASSERT_TRUE(kit::WriteFile(base.path + "/vy1/gfx/badge.lmp", std::string("picture")));
    ASSERT_TRUE(kit::WriteFile(base.path + "/vy1/gfx/broken.lmp", std::string("broken")));
    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/broken.lmp 0 1 1"); }), "Pic not load\n");
    EXPECT_EQ(Used(), 0);

    EXPECT_EQ(CaptureConsole([] { Run("loadhud gfx/badge.lmp 3 10 10"); }),
              "pic gfx/badge.lmp, hudx 598, hudy 454\n");
    const LmpSlot& slot = lmp_slots[0];
    EXPECT_TRUE(slot.in_use);
    EXPECT_STREQ(slot.tag, "hud");
    EXPECT_STREQ(slot.picture, "gfx/badge.lmp");
    EXPECT_EQ(slot.draw_type, LMP_PICTURE);
    EXPECT_EQ(slot.alpha, 255);
    EXPECT_EQ(slot.one_frame, 0);

    Run("loadhud gfx/badge.lmp 4 2000 2000 centre");
    EXPECT_STREQ(lmp_slots[1].tag, "centre");
    EXPECT_EQ(lmp_slots[1].x, 304);
    // Numbers past the int range are held, not overflowed.
    Run("loadhud gfx/badge.lmp 3 99999999999999 -99999999999999 far");
    EXPECT_EQ(lmp_slots[2].x, -1000000);
    EXPECT_EQ(lmp_slots[2].y, 1000000);

    EXPECT_EQ(CaptureConsole([] { Run("listhud"); }),
              "hudfile:'hud', x:'598' y:'454'\n"
              "hudfile:'centre', x:'304' y:'232'\n"
              "hudfile:'far', x:'-1000000' y:'1000000'\n");
}

TEST_F(Hud, OnlyPlainGamePathsAreLookedUp)
{
    for (const char* name : {"gfx//badge.lmp", "./gfx/badge.lmp", "gfx/./badge.lmp", "/gfx/badge.lmp",
                             "gfx/../badge.lmp", "gfx\\badge.lmp", "gfx/", ""}) {
        cache_requests.clear();
        Show("t", name, 0, 0);
        Drawn();
        EXPECT_TRUE(cache_requests.empty()) << name;
    }
    cache_requests.clear();
    Show("t", "gfx/badge.lmp", 0, 0);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(cache_requests, std::vector<std::string>{"gfx/badge.lmp"});
}

// The picture cache itself: names the HUD asks for leave the last entries to the engine's
// own pictures, and a failed entry can always be taken over.
TEST_F(Hud, HudPicturesLeaveTheLastCacheEntriesFree)
{
    ui_draw = ui_draw_renderer;  // the real cache; the paths below fail before any upload
    const int kept = MAX_CACHED_PICS - (int)LMP_CACHE_KEEP_FREE;
    for (int i = 0; i < kept; i++) {
        PicCacheEntry& entry = pic_cache[i];
        snprintf(entry.path, sizeof entry.path, "gfx/loaded%d.lmp", i);
        entry.pic = Picture{8, 8, 1000 + i, 0, 0, 1, 1};
    }
    pic_cache_count = kept;

    EXPECT_EQ(SCR_LmpPicture("gfx/server1.lmp"), nullptr);
    EXPECT_EQ(pic_cache_count, kept);
    EXPECT_EQ(SCR_LmpPicture("gfx/loaded3.lmp"), &pic_cache[3].pic);  // cached ones still resolve
    CaptureConsole([] { EXPECT_EQ(Draw_CachePic("gfx/engine.lmp"), nullptr); });
    EXPECT_EQ(pic_cache_count, kept + 1);

    // The engine's failed entry is the one a HUD name may take over.
    CaptureConsole([] { SCR_LmpPicture("gfx/server2.lmp"); });
    EXPECT_STREQ(pic_cache[pic_cache_count - 1].path, "gfx/server2.lmp");
    EXPECT_EQ(pic_cache_count, kept + 1);

    memset(pic_cache, 0, sizeof pic_cache);
    pic_cache_count = 0;
}

}  // namespace
