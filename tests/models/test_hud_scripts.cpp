// Crosshair and rotating-skybox scripts: the entries read, where a crosshair lands on the
// screen, and the skybox stepping through its entries over time.
#include "test_scripts_setup.h"

#include <cstdio>

#include "render/render.h"

namespace {

class HudScriptTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        vid_state.width = 640;
        vid_state.height = 480;
        memset(sky_face_textures, 0, sizeof sky_face_textures);
    }

    // Numbers the faces of every entry (no image is read on a dedicated server): entry n,
    // face f gets 100 n + f + 1.
    static void NumberFaces()
    {
        for (int n = 0; n < RSKYBOX_ENTRIES; n++)
            for (int f = 0; f < RSKYBOX_FACES; f++)
                rskybox_faces[n][f] = 100 * n + f + 1;
    }

    // The entry the sky shows after advancing at each of the times.
    static std::vector<int> Shown(const std::vector<double>& times)
    {
        std::vector<int> shown;
        for (double t : times) {
            R_RSkyboxAdvanceAt(t);
            shown.push_back(rskybox_index);
            EXPECT_EQ(sky_face_textures[0], 100 * rskybox_index + 1) << t;
            EXPECT_EQ(sky_face_textures[5], 100 * rskybox_index + 6) << t;
        }
        return shown;
    }
};

}  // namespace

TEST_F(HudScriptTest, WithoutACrosshairFileEveryNumberDrawsTheBuiltInOne)
{
    EXPECT_EQ(ReadCrosshairs(""), " *Loaded crosshair script\n");  // an empty file is a script
    std::remove((base / "vy1/scripts/crosshair.txt").c_str());
    EXPECT_EQ(CaptureConsole([] { Draw_LoadCrosshairScript(); }), " &f9000 *Failed to load crosshair script &r\n");
    EXPECT_EQ(crosshair_script_loaded, 0);
    ASSERT_NE(crosshair_textures[1], 0);
    const GLTexture* builtin = Cached(crosshair_textures[1]);
    ASSERT_NE(builtin, nullptr);
    EXPECT_STREQ(builtin->identifier, "crosshair1");
    EXPECT_EQ(builtin->width, 32);
    EXPECT_EQ(builtin->height, 32);
    EXPECT_EQ(builtin->bytesperpixel, 4);
    EXPECT_EQ(builtin->mipmap, 1);

    for (int n = 0; n < CROSSHAIR_ENTRIES; n++) {
        CrosshairQuad q;
        ASSERT_TRUE(Draw_CrosshairQuad(n, &q));
        EXPECT_EQ(q.x, 304);  // 640 x 480, 32 x 32: the upper left corner
        EXPECT_EQ(q.y, 224);
        EXPECT_EQ(q.width, 32);
        EXPECT_EQ(q.height, 32);
        EXPECT_EQ(q.alpha, 1);
        EXPECT_EQ(q.red, 1);
        EXPECT_EQ(q.texture, crosshair_textures[1]);
    }
    CrosshairQuad q;
    EXPECT_FALSE(Draw_CrosshairQuad(10, &q));
    EXPECT_FALSE(Draw_CrosshairQuad(-1, &q));
}

TEST_F(HudScriptTest, CrosshairEntries)
{
    ReadCrosshairs(
        "3 { file gfx/cross3 set xsize 16 set ysize 16 set alpha 0.5 }\n"
        "1 { set xsize 24 set ysize 8 set red 0.25 set green 0.5 set blue 0.75 set alpha 1 set other 5 }\n");
    EXPECT_EQ(crosshair_script_loaded, 1);
    CrosshairQuad q;
    ASSERT_TRUE(Draw_CrosshairQuad(3, &q));
    EXPECT_EQ(q.x, 312);
    EXPECT_EQ(q.y, 232);
    EXPECT_EQ(q.width, 16);
    EXPECT_EQ(q.height, 16);
    EXPECT_FLOAT_EQ(q.alpha, 0.5f);
    EXPECT_EQ(q.texture, 0);  // the image is missing

    // Entry 1 without "file" draws the built-in image with its own size and colour.
    ASSERT_TRUE(Draw_CrosshairQuad(1, &q));
    EXPECT_EQ(q.texture, crosshair_textures[1]);
    EXPECT_NE(q.texture, 0);
    EXPECT_EQ(q.x, 320 - 12);
    EXPECT_EQ(q.y, 240 - 4);
    EXPECT_FLOAT_EQ(q.red, 0.25f);
    EXPECT_FLOAT_EQ(q.green, 0.5f);
    EXPECT_FLOAT_EQ(q.blue, 0.75f);

    // A crosshair never defined has size 0.
    ASSERT_TRUE(Draw_CrosshairQuad(7, &q));
    EXPECT_EQ(q.width, 0);
    EXPECT_EQ(q.x, 320);
}

TEST_F(HudScriptTest, EntryNamesThatAreNoIndexAreIgnored)
{
    ReadCrosshairs(
        "10 { set xsize 10 }\n"
        "x { set xsize 11 }\n"
        "-1 { set xsize 12 }\n"
        "2a { set xsize 13 }\n"
        "{ set xsize 14 }\n"
        "9 { set xsize 9 }\n");
    for (int n = 0; n < 9; n++)
        EXPECT_EQ(crosshair_entries[n].xsize, 0) << n;
    EXPECT_EQ(crosshair_entries[9].xsize, 9);

    // Skybox names run to 99: "10" is entry 10, not entry 1.
    ReadSkyboxes("10 { file ten delay 3 }\n100 { file big delay 4 }\n1 { file one delay 2 }\n");
    EXPECT_STREQ(rskybox_entries[10].base_name, "ten");
    EXPECT_EQ(rskybox_entries[10].delay, 3);
    EXPECT_STREQ(rskybox_entries[1].base_name, "one");
    EXPECT_EQ(rskybox_count, 2);
}

TEST_F(HudScriptTest, SkyboxEntriesAndTheirFaces)
{
    EXPECT_EQ(ReadSkyboxes("0 { delay 5 file night set red 0.5 }\n1 { file day delay 20 set blue 0.25 }\n"),
              " *Loaded skybox script\n");
    EXPECT_EQ(rskybox_loaded, 1);
    EXPECT_EQ(rskybox_count, 2);
    // A delay before "file" is set back to 0 by it.
    EXPECT_EQ(rskybox_entries[0].delay, 0);
    EXPECT_FLOAT_EQ(rskybox_entries[0].red, 0.5f);
    EXPECT_EQ(rskybox_entries[0].green, 1);
    EXPECT_STREQ(rskybox_entries[0].base_name, "night");
    EXPECT_EQ(rskybox_entries[1].delay, 20);
    EXPECT_FLOAT_EQ(rskybox_entries[1].blue, 0.25f);

    const std::string longname(200, 'b');
    ReadSkyboxes("0 { file " + longname + " }");
    EXPECT_EQ(std::string(rskybox_entries[0].base_name), std::string(79, 'b'));
}

TEST_F(HudScriptTest, SkyboxAdvanceOverTime)
{
    ReadSkyboxes("0 { file a delay 10 }\n1 { file b delay 20 }\n2 { file c delay 30 }\n");
    NumberFaces();
    // Entry 1 for 20 seconds, entry 2 for 30, entry 0 for 10, then from entry 1 again.
    EXPECT_EQ(Shown({0.5, 10, 20.4, 20.6, 50.5, 50.7, 60.6, 60.8}), (std::vector<int>{1, 1, 1, 2, 2, 0, 0, 1}));
    EXPECT_FLOAT_EQ(rskybox_switch_time, 80.8f);

    // Nothing happens before the switch time, nor without a script.
    R_RSkyboxReset();
    EXPECT_EQ(rskybox_index, 0);
    EXPECT_EQ(rskybox_switch_time, 0);
    memset(sky_face_textures, 0, sizeof sky_face_textures);
    R_RSkyboxAdvanceAt(0);
    EXPECT_EQ(sky_face_textures[0], 0);
    rskybox_loaded = 0;
    R_RSkyboxAdvanceAt(100);
    EXPECT_EQ(rskybox_index, 0);
    EXPECT_EQ(sky_face_textures[0], 0);
}

TEST_F(HudScriptTest, AnEntryWithoutDelayRestartsTheCycle)
{
    ReadSkyboxes("0 { file a delay 10 }\n1 { file b }\n2 { file c delay 30 }\n");
    NumberFaces();
    // Entry 1 is never shown: the cycle starts at entry 0 at once.
    EXPECT_EQ(Shown({1, 5, 11.5, 22}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(HudScriptTest, TheSkyboxCountStopsAtTheTable)
{
    std::string text;
    for (int n = 0; n < 100; n++)
        text += std::to_string(n) + " { file s" + std::to_string(n) + " file again delay 1 }\n";
    ReadSkyboxes(text);
    EXPECT_EQ(rskybox_count, 100);
    NumberFaces();
    // Every entry has a delay: the index runs to 99 and comes back to 0, never past the table.
    std::vector<double> times;
    for (int i = 0; i < 102; i++)
        times.push_back(1.5 + 1.01 * i);
    std::vector<int> shown = Shown(times);
    EXPECT_EQ(shown[98], 99);
    EXPECT_EQ(shown[99], 0);
    EXPECT_EQ(shown[100], 1);

    rskybox_index = 100;
    EXPECT_EQ(CaptureConsole([] { R_RSkyboxAdvanceAt(1e6); }), "Debug: bad rskybox number\n");
    EXPECT_EQ(rskybox_index, 1);
}

TEST_F(HudScriptTest, MissingSkyboxFile)
{
    rskybox_loaded = 1;
    rskybox_count = 5;
    EXPECT_EQ(CaptureConsole([] { Draw_LoadRSkyboxScript(); }), " &f9000 *Failed to load rskybox script.&r\n");
    EXPECT_EQ(rskybox_loaded, 0);
    EXPECT_EQ(rskybox_count, 0);
    R_RSkyboxAdvanceAt(10);
    EXPECT_EQ(sky_face_textures[0], 0);
}
