// What the screen and the centre print compute before anything is drawn: the view rectangle
// and fields of view, the console's slide, the centre message's layouts, typing and fading
// budget, tile coordinates, the console banner and the checkerboard texture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/command_env.h"
#include "core/console.h"
#include "models/brush.h"
#include "models/model.h"
#include "render/render.h"
#include "support/fatal.h"

namespace {

class ScreenLayout : public testing::Test {
protected:
    void SetUp() override
    {
        StartCommandSystem();
        for (CvarRecord* var : {&fov, &viewsize, &scr_conspeed, &scr_printspeed, &scr_centertime,
                                &centeryoffset, &center_newfont, &print_center_to_console})
            Cvar_RegisterVariable(var);
        vid_state.width = 320;
        vid_state.height = 240;
        cl = {};
        client_session.signon = 0;
        key_dest = 0;
        newchar_texture = 0;
        scr_con_current = 0;
    }
    static std::vector<CenterGlyph> Layout(const char* text, double elapsed = 0)
    {
        SCR_CenterPrint(text);
        scr_center_start = 0;
        cl.time = elapsed;
        std::vector<CenterGlyph> glyphs(CENTER_TEXT_SIZE);
        glyphs.resize((size_t)SCR_LayoutCenterPrint(glyphs.data(), CENTER_TEXT_SIZE));
        return glyphs;
    }
    static std::string Codes(const std::vector<CenterGlyph>& glyphs)
    {
        std::string s;
        for (const CenterGlyph& g : glyphs)
            s += (char)g.code;
        return s;
    }
};

TEST_F(ScreenLayout, ViewRectangleForEachViewSize)
{
    struct Case {
        const char* viewsize;
        int x, y, w, h, lines;
    };
    const Case cases[] = {
        {"100", 0, 0, 320, 240, 48}, {"120", 0, 0, 320, 240, 0}, {"110", 0, 0, 320, 240, 24},
        {"90", 16, 12, 288, 216, 48}, {"30", 112, 84, 96, 72, 48},
        {"10", 112, 84, 96, 72, 48},  // set back to 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewsize);
        Cvar_Set("viewsize", c.viewsize);
        SCR_ComputeViewRect();
        EXPECT_EQ(view_def.vrect_x, c.x);
        EXPECT_EQ(view_def.vrect_y, c.y);
        EXPECT_EQ(view_def.vrect_width, c.w);
        EXPECT_EQ(view_def.vrect_height, c.h);
        EXPECT_EQ(status_bar_lines, c.lines);
        EXPECT_EQ(vid_state.recalculate_view, 0);
    }
    EXPECT_STREQ(viewsize.string, "30");
    // An intermission shows the whole screen without a status bar.
    Cvar_Set("viewsize", "50");
    cl.intermission = 1;
    SCR_ComputeViewRect();
    EXPECT_EQ(view_def.vrect_width, 320);
    EXPECT_EQ(status_bar_lines, 0);
}

TEST_F(ScreenLayout, FieldOfView)
{
    Cvar_Set("fov", "200");
    SCR_ComputeViewRect();
    EXPECT_STREQ(fov.string, "170");
    Cvar_Set("fov", "5");
    SCR_ComputeViewRect();
    EXPECT_STREQ(fov.string, "10");
    Cvar_Set("fov", "90");
    SCR_ComputeViewRect();
    EXPECT_FLOAT_EQ(view_def.fov_x, 90);
    EXPECT_NEAR(view_def.fov_y, atan(240.0 / 320) * 360 / M_PI, 1e-4);
    EXPECT_FATAL(SCR_VerticalFov(0.5f, 320, 240), "Bad fov: 0.500000");
    EXPECT_FATAL(SCR_VerticalFov(180, 320, 240), "Bad fov: 180.000000");
}

TEST_F(ScreenLayout, ConsoleSlidesByItsSpeedPerFrame)
{
    // No world: the console covers the screen at once.
    SCR_UpdateConsolePosition();
    EXPECT_EQ(con_forced_up, 1);
    EXPECT_EQ(scr_con_current, 240);

    static Model world;
    cl.world_model = &world;
    client_session.signon = 4;
    Cvar_Set("scr_conspeed", "100");
    SCR_UpdateConsolePosition();
    EXPECT_EQ(con_forced_up, 0);
    EXPECT_EQ(scr_con_current, 140);
    SCR_UpdateConsolePosition();
    EXPECT_EQ(scr_con_current, 40);
    SCR_UpdateConsolePosition();
    EXPECT_EQ(scr_con_current, 0);
    key_dest = 1;  // the console open: half the screen
    SCR_UpdateConsolePosition();
    EXPECT_EQ(scr_con_current, 100);
    SCR_UpdateConsolePosition();
    EXPECT_EQ(scr_con_current, 120);
    cl.world_model = nullptr;
}

TEST_F(ScreenLayout, CentreLinesAndTheirPlaces)
{
    // Four lines start at 35% of the height, five at 48; lines step 8 down.
    auto four = Layout("a\nb\nc\nd");
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].y, 84);
    EXPECT_EQ(four[1].y, 92);
    EXPECT_EQ(four[0].x, 156);  // (320 - 8) / 2
    auto five = Layout("a\nb\nc\nd\ne");
    EXPECT_EQ(five[0].y, 48);
    EXPECT_EQ(scr_center_lines, 5);

    Cvar_Set("centeryoffset", "10");
    EXPECT_EQ(Layout("a")[0].y, 94);
    Cvar_Set("centeryoffset", "0");

    // A line of 41 characters shows its first 40, centred as 40.
    std::string wide(41, 'x');
    wide[40] = 'y';
    auto cut = Layout(wide.c_str());
    EXPECT_EQ(cut.size(), 40u);
    EXPECT_EQ(Codes(cut).find('y'), std::string::npos);
    EXPECT_EQ(cut[0].x, 0);
}

TEST_F(ScreenLayout, LayoutCodes)
{
    auto n = Layout("/N55hello");
    ASSERT_EQ(Codes(n), "hello");
    EXPECT_EQ(n[0].x, 160 + 32);
    EXPECT_EQ(n[0].y, 120);

    auto a = Layout("/Aab\ncd");
    // The code stands only at the start of the text: the second line keeps its characters.
    EXPECT_EQ(Codes(a), "abcd");
    EXPECT_EQ(a[0].x, 20 + 16);
    EXPECT_EQ(a[0].y, 84 + 96);
    EXPECT_EQ(a[2].x, 20);
    EXPECT_EQ(a[2].y, 92 + 96);

    auto y = Layout("/Yab");
    EXPECT_EQ(y[0].x, 84);  // x and y exchanged
    EXPECT_EQ(y[0].y, (320 - 8 * 4) / 2 + 16);

    auto d = Layout("/Dab");
    EXPECT_EQ(d[0].sized, 1);
    EXPECT_EQ(d[0].width, 16);
    EXPECT_EQ(d[0].height, 8);
    EXPECT_EQ(d[0].x, 20 + 32);

    // "/" and another character: everything drawn, the code too.
    EXPECT_EQ(Codes(Layout("/Qab")), "/Qab");
    EXPECT_EQ(Codes(Layout("/N5x")), "/N5x");  // not two digits: no layout
}

TEST_F(ScreenLayout, TypedOutAndLargeFont)
{
    Cvar_Set("scr_printspeed", "8");
    // After one second: a budget of 8, nine positions, seven visible characters.
    EXPECT_EQ(Codes(Layout("/Tabcdefghijk", 1.0)), "abcdefg");
    // An intermission types out any message.
    cl.intermission = 1;
    EXPECT_EQ(Codes(Layout("abcdefghijk", 0.5)), "abcde");
    cl.intermission = 0;
    EXPECT_EQ(Codes(Layout("abcdefghijk", 0.5)), "abcdefghijk");

    newchar_texture = 5;
    auto big = Layout("ab");
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].sized, 1);
    EXPECT_EQ(big[0].width, 16);
    EXPECT_EQ(big[0].x, (320 - 32) / 2 / 2);
    EXPECT_EQ(big[0].y, 84 / 2);
    Cvar_Set("center_newfont", "0");
    EXPECT_EQ(Layout("ab")[0].sized, 0);
}

TEST_F(ScreenLayout, CentrePrintCopiesAndCounts)
{
    std::string text(1500, 'q');
    text[1200] = '\n';
    SCR_CenterPrint(text.c_str());
    EXPECT_EQ(strlen(scr_center_text), 1023u);
    EXPECT_EQ(scr_center_lines, 2);  // the whole text is counted
    EXPECT_EQ(scr_center_left, 2);
    EXPECT_EQ(ConsoleOutput([] { SCR_CenterPrint("hidden"); }), "");
    Cvar_Set("print_center_to_console", "1");
    EXPECT_EQ(ConsoleOutput([] { SCR_CenterPrint("shown"); }), "shown\n");
}

TEST_F(ScreenLayout, TilesBannerAndCheckerboard)
{
    float st[4];
    Draw_TileCoords(10, 20, 30, 40, st);
    EXPECT_FLOAT_EQ(st[0], 10 / 64.0f);
    EXPECT_FLOAT_EQ(st[1], 20 / 64.0f);
    EXPECT_FLOAT_EQ(st[2], 40 / 64.0f);
    EXPECT_FLOAT_EQ(st[3], 60 / 64.0f);

    std::string banner = Draw_BannerText();
    ASSERT_EQ(banner.size(), 30u);  // "Tarnquill " and "hh:mm:ss Mmm dd yyyy"
    std::string plain;
    for (char c : banner) {
        EXPECT_NE((unsigned char)c & 0x80, 0);
        plain += (char)((unsigned char)c & 0x7F);
    }
    EXPECT_EQ(plain.substr(0, 10), "Tarnquill ");
    EXPECT_EQ(plain[12], ':');

    R_CreateNoTexture();
    ASSERT_NE(r_checker_texture, nullptr);
    EXPECT_STREQ(r_checker_texture->name, "notexture");
    EXPECT_EQ(r_checker_texture->width, 16);
    for (int level = 0; level < 4; level++) {
        const int size = 16 >> level;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(r_checker_texture) +
                           r_checker_texture->mip_offsets[level];
        EXPECT_EQ(p[0], 255) << level;                          // top left
        EXPECT_EQ(p[size - 1], 0) << level;                     // top right
        EXPECT_EQ(p[(size - 1) * size], 0) << level;            // bottom left
        EXPECT_EQ(p[size * size - 1], 255) << level;            // bottom right
    }
    r_checker_texture = nullptr;
}

}  // namespace
