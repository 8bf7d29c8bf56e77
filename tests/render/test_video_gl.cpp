// The client started for real in a window of odd width (323 x 242) on the test display:
// what video start-up reports, pixels read back from 2D drawing and coloured text, the
// picture cache, screenshots decoded by ImageMagick, the saved mode, the yes/no prompt, the
// close box, the frame-rate counters and the loading plaque. Skipped without a display.
#include <SDL.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "core/wad.h"
#include "kit/image.h"
#include "kit/kit.h"
#include "kit/sample_models.h"
#include "kit/wad.h"
#include "models/texture.h"
#include "render/render.h"
#include "support/console_capture.h"
#include "support/window_focus.h"
#include "support/tempdir.h"

namespace {

constexpr int kWindowWidth = 323, kWindowHeight = 242;  // an odd width: rows of 969 bytes

class Video : public testing::Test {
protected:
    static TempDir* dir;
    static std::string startup_output;
    static std::vector<std::string> texts;
    static std::vector<const char*> argv;

    static void StartOnce()
    {
        if (dir)
            return;
        dir = new TempDir();  // for the life of the process
        kit::Bytes font(128 * 128, 15);  // every cell solid white
        std::vector<kit::WadLump> lumps = {{"conchars", kit::kWadMiptex, font}};
        for (const char* name : {"disc", "backtile", "ram", "net", "turtle"})
            lumps.push_back({name, kit::kWadPicture, kit::PictureLump(4, 4, kit::Bytes(16, 3))});
        lumps.push_back({"pic8", kit::kWadPicture, kit::PictureLump(8, 8, kit::Bytes(64, 15))});
        // A replacing image of another size for pic8.
        kit::Bytes rgba;
        for (int i = 0; i < 16 * 16; i++)
            rgba.insert(rgba.end(), {0, 0, 255, 255});
        ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx/wad/pic8.tga", kit::MakeTga(16, 16, rgba)));
        ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx.wad", kit::BuildWad("WAD2", lumps)));
        ASSERT_TRUE(kit::WriteFile(*dir / "vy1/kovra.rc", std::string()));
        ASSERT_TRUE(kit::WriteSampleBeamModels(*dir / "vy1"));
        ASSERT_EQ(mkdir((*dir / "corvalen").c_str(), 0777), 0);

        texts = {"", "-window", "-width", std::to_string(kWindowWidth), "-height",
                 std::to_string(kWindowHeight)};
        for (const std::string& t : texts)
            argv.push_back(t.c_str());
        COM_InitArgs((int)argv.size(), argv.data());
        sys_dedicated_mode = 0;
        const int heap_size = 32 << 20;
        HostParams params = {dir->path().c_str(), nullptr, com_arg_count, com_arg_list,
                             malloc(heap_size), heap_size};
        startup_output = CaptureConsole([&] { Host_Init(&params); });
        KeepWindowFocus();
    }

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        StartOnce();
        ASSERT_EQ(gl_state_ready, 1) << startup_output;
        Cvar_Set("con_3dfont", "0");
        GL_GetRenderRect(&scr_render_rect.x, &scr_render_rect.y, &scr_render_rect.width,
                         &scr_render_rect.height);
        Draw_Begin2D();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // RGB of the window pixel under a 2D point (the 2D screen of 320 x 240 is stretched over
    // the window).
    static std::vector<int> Pixel2D(float x, float y)
    {
        glFinish();
        int px = (int)(x * kWindowWidth / vid_state.width);
        int py = kWindowHeight - 1 - (int)(y * kWindowHeight / vid_state.height);
        uint8_t rgb[3];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
    // The centre of the character cell whose top left is (x, y).
    static std::vector<int> Cell(int x, int y) { return Pixel2D(x + 4.0f, y + 4.0f); }

    static std::string File(const std::string& path)
    {
        kit::Bytes bytes = kit::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static bool HaveImageMagick()
    {
        return std::system("command -v convert-im6.q16 >/dev/null 2>&1 && "
                           "command -v identify-im6.q16 >/dev/null 2>&1") == 0;
    }
    // The picture as ImageMagick decodes it: width, height and RGB rows from the top.
    static bool Decode(const std::string& path, int* width, int* height, std::string* rgb)
    {
        const std::string size = path + ".size", raw = path + ".rgb";
        if (std::system(("identify-im6.q16 -format '%w %h' '" + path + "' > '" + size + "'").c_str()))
            return false;
        std::istringstream(File(size)) >> *width >> *height;
        if (std::system(("convert-im6.q16 '" + path + "' -depth 8 'rgb:" + raw + "'").c_str()))
            return false;
        *rgb = File(raw);
        return rgb->size() == (size_t)*width * *height * 3;
    }
};
TempDir* Video::dir = nullptr;
std::string Video::startup_output;
std::vector<std::string> Video::texts;
std::vector<const char*> Video::argv;

bool Near(const std::vector<int>& got, int r, int g, int b, int tolerance = 2)
{
    return abs(got[0] - r) <= tolerance && abs(got[1] - g) <= tolerance && abs(got[2] - b) <= tolerance;
}

TEST_F(Video, StartsACompatibilityContextAndReportsIt)
{
    const char* version = (const char*)glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_NE(startup_output.find(std::string("GL_VERSION: ") + version + "\n\n"), std::string::npos)
        << startup_output;
    EXPECT_NE(startup_output.find("GL_EXTENSIONS:\n"), std::string::npos);
    EXPECT_NE(startup_output.find("\nKSG extensions: "), std::string::npos);
    EXPECT_NE(startup_output.find("Video mode 323x242 initialized.\n"), std::string::npos);
    EXPECT_NE(startup_output.find("Forcing glFinish\n"), std::string::npos);
    EXPECT_NE(startup_output.find("Conchars loaded\n"), std::string::npos);
    EXPECT_NE(startup_output.find("Couldn't load gfx/conback.lmp"), std::string::npos);

    int w = 0, h = 0;
    SDL_GetWindowSize(vid_main_window, &w, &h);
    EXPECT_EQ(w, kWindowWidth);
    EXPECT_EQ(h, kWindowHeight);
    EXPECT_STREQ(SDL_GetWindowTitle(vid_main_window), "Corvalen");
    EXPECT_EQ(vid_state.width, 320);  // the console size, a multiple of 8
    EXPECT_EQ(vid_state.height, 240);
    EXPECT_EQ(display_state, DISPLAY_WINDOWED);
    EXPECT_EQ(vid_current_mode, 0);
    EXPECT_EQ(vid_mode.value, 0);

    int profile = 0, depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    EXPECT_NE(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_GT(depth, 0);
    EXPECT_GT(stencil, 0);
    // The start-up state.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    EXPECT_EQ(gl_max_size.value, (float)max);
}

TEST_F(Video, FilledRectangleHasItsPaletteColour)
{
    for (int colour : {15, 79, 200, 251}) {
        Draw_Fill(100, 100, 50, 50, colour);
        const uint8_t* c = host_palette + colour * 3;
        EXPECT_TRUE(Near(Pixel2D(125, 125), c[0], c[1], c[2])) << colour;
        EXPECT_TRUE(Near(Pixel2D(90, 90), 0, 0, 0)) << colour;  // outside it
    }
    Draw_FadeScreen();  // three quarters darker
    const uint8_t* c = host_palette + 251 * 3;
    EXPECT_TRUE(Near(Pixel2D(125, 125), c[0] / 4, c[1] / 4, c[2] / 4, 3));
}

TEST_F(Video, TextColourCodes)
{
    Draw_String(8, 8, "&f9001 R&f0901 G&f5551 Q&rxW", 0);
    EXPECT_TRUE(Near(Cell(8, 8), 255, 0, 0));
    EXPECT_TRUE(Near(Cell(16, 8), 0, 255, 0));
    EXPECT_TRUE(Near(Cell(24, 8), 142, 142, 142, 3));  // 5/9
    // "&r" and the next character: white again.
    EXPECT_TRUE(Near(Cell(32, 8), 255, 255, 255));
    EXPECT_TRUE(Near(Cell(40, 8), 255, 255, 255));
    EXPECT_TRUE(Near(Cell(48, 8), 0, 0, 0));

    // A plain '&' is drawn; a blank is not; a count of 3 with "&r" shows only the first letter.
    Draw_String(8, 24, "a & b", 0);
    EXPECT_TRUE(Near(Cell(8, 24), 255, 255, 255));
    EXPECT_TRUE(Near(Cell(16, 24), 0, 0, 0));
    EXPECT_TRUE(Near(Cell(24, 24), 255, 255, 255));
    Draw_String(8, 40, "&rabc", 3);
    EXPECT_TRUE(Near(Cell(8, 40), 255, 255, 255));
    EXPECT_TRUE(Near(Cell(16, 40), 0, 0, 0));
    // A text that ends inside a code stops there.
    Draw_String(8, 56, "ab&f90", 0);
    EXPECT_TRUE(Near(Cell(16, 56), 255, 255, 255));
    EXPECT_TRUE(Near(Cell(24, 56), 0, 0, 0));

    // The console's escapes tint single characters, with and without the shadow.
    Draw_SetTextModulate(1);
    Draw_SetTextColour(0, 0, 1);
    Draw_Character(8, 72, 'x');
    Cvar_Set("con_3dfont", "0.5");
    Draw_Character(24, 72, 'x');
    Draw_SetTextColour(1, 1, 1);
    Draw_SetTextModulate(0);
    EXPECT_TRUE(Near(Cell(8, 72), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel2D(27, 75), 0, 0, 255));
    Draw_Character(8, 88, -200);  // codes are bytes: no crash, some cell
    Draw_Character(8, -8, 'x');       // above the screen: nothing
}

TEST_F(Video, PictureCache)
{
    kit::Bytes lump;
    kit::PutI32(lump, 8);
    kit::PutI32(lump, 8);
    lump.insert(lump.end(), 64, 15);
    ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx/pause.lmp", lump));
    kit::Bytes big;
    kit::PutI32(big, 100);
    kit::PutI32(big, 100);
    big.insert(big.end(), 10, 1);
    ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx/big.lmp", big));

    Picture* pause = Draw_CachePic("gfx/pause.lmp");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->width, 8);
    EXPECT_NE(pause->texture, 0);
    std::string again = CaptureConsole([&] { EXPECT_EQ(Draw_CachePic("gfx/pause.lmp"), pause); });
    EXPECT_EQ(again, "");
    Draw_Pic(100, 100, pause);
    EXPECT_TRUE(Near(Pixel2D(104, 104), 255, 255, 255));

    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(Draw_CachePic("gfx/missing.lmp"), nullptr); }),
              "Draw_CachePic: failed to load 'gfx/missing.lmp'\n");
    EXPECT_EQ(CaptureConsole([] {
                  Picture* p = Draw_CachePic("gfx/missing.lmp");
                  ASSERT_NE(p, nullptr);
                  EXPECT_EQ(p->texture, 0);
              }),
              "");
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(Draw_CachePic("pics/none.tga"), nullptr); }),
              "ARGG!\nTGA not loaded pics/none.tga\nDraw_CachePic: failed to load 'pics/none.tga'\n");
    // A header larger than the file is refused.
    EXPECT_EQ(CaptureConsole([] { EXPECT_EQ(Draw_CachePic("gfx/big.lmp"), nullptr); }),
              "Draw_CachePic: failed to load 'gfx/big.lmp'\n");
    EXPECT_EQ(Draw_CachePic(std::string(300, 'a').c_str()), nullptr);

    // Failed paths do not use the table up: once it is full, a new path takes a failed entry.
    while (pic_cache_count < MAX_CACHED_PICS)
        CaptureConsole([] { Draw_CachePic(("gfx/none" + std::to_string(pic_cache_count)).c_str()); });
    ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx/late.lmp", lump));
    Picture* late = Draw_CachePic("gfx/late.lmp");
    ASSERT_NE(late, nullptr);
    EXPECT_NE(late->texture, 0);
    EXPECT_EQ(Draw_CachePic("gfx/pause.lmp"), pause);  // earlier paths still resolve
    EXPECT_EQ(Draw_CachePic("gfx/late.lmp"), late);
}

TEST_F(Video, WadPicturesLeaveTheirLumpsAlone)
{
    Picture* ram = Draw_WadPic("ram");
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(Draw_WadPic("ram"), ram);
    EXPECT_EQ(ram->width, 4);
    EXPECT_EQ(ram->height, 4);
    EXPECT_NE(ram->texture, 0);
    const uint8_t* lump = static_cast<const uint8_t*>(W_LumpByName("ram"));
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(lump[8 + i], 3) << i;
}

TEST_F(Video, ReplacingImageKeepsTheLumpsSize)
{
    Picture* pic = Draw_WadPic("pic8");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->width, 8);
    EXPECT_EQ(pic->height, 8);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)pic->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 16);
    Draw_Pic(200, 100, pic);
    EXPECT_TRUE(Near(Pixel2D(204, 104), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel2D(212, 104), 0, 0, 0));  // drawn at the lump's 8 x 8
}

TEST_F(Video, TranslatedPlayerPicture)
{
    // Left half see-through (index 255), right half index 1.
    kit::Bytes lump;
    kit::PutI32(lump, 16);
    kit::PutI32(lump, 16);
    for (int i = 0; i < 256; i++)
        lump.push_back(i % 16 < 8 ? 255 : 1);
    ASSERT_TRUE(kit::WriteFile(*dir / "vy1/gfx/menuplyr.lmp", lump));
    Picture* header = Draw_CachePic("gfx/menuplyr.lmp");
    ASSERT_NE(header, nullptr);
    uint8_t translation[256];
    for (int i = 0; i < 256; i++)
        translation[i] = (uint8_t)i;
    translation[1] = 79;
    Draw_Fill(100, 100, 64, 64, 15);  // a white background
    Draw_TranslatedPlayerPic(100, 100, header, translation);
    const uint8_t* c = host_palette + 79 * 3;
    EXPECT_TRUE(Near(Pixel2D(112, 108), c[0], c[1], c[2], 3));
    EXPECT_TRUE(Near(Pixel2D(104, 108), 255, 255, 255));  // see-through: the background shows
}

TEST_F(Video, SmallerViewHasTiledBorders)
{
    Cvar_Set("viewsize", "50");
    SCR_ComputeViewRect();
    Draw_Begin2D();
    glClear(GL_COLOR_BUFFER_BIT);
    SCR_TileBorders();
    const uint8_t* tile = host_palette + 3 * 3;  // the backtile's colour
    EXPECT_TRUE(Near(Pixel2D(20, 120), tile[0], tile[1], tile[2], 3));   // left
    EXPECT_TRUE(Near(Pixel2D(300, 120), tile[0], tile[1], tile[2], 3));  // right
    EXPECT_TRUE(Near(Pixel2D(160, 20), tile[0], tile[1], tile[2], 3));   // top
    EXPECT_TRUE(Near(Pixel2D(160, 220), tile[0], tile[1], tile[2], 3));  // bottom
    EXPECT_TRUE(Near(Pixel2D(160, 120), 0, 0, 0));                       // the view
    Cvar_Set("viewsize", "100");
    SCR_ComputeViewRect();
}

TEST_F(Video, ScreenshotsDecodeToTheFrame)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick (convert-im6.q16, identify-im6.q16) is not installed";
    // A frame that shows which way is up: regions of four colours and a gradient.
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glEnable(GL_SCISSOR_TEST);
    auto fill = [](int x, int y, int w, int h, float r, float g, float b) {
        glScissor(x, y, w, h);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    fill(0, 0, kWindowWidth, kWindowHeight, 0, 0, 0);
    fill(0, 0, 100, 60, 1, 0, 0);                          // bottom left
    fill(kWindowWidth - 90, kWindowHeight - 50, 90, 50, 0, 1, 0);  // top right
    fill(0, kWindowHeight - 1, kWindowWidth, 1, 0, 0, 1);  // the top row
    for (int x = 0; x < 64; x++)
        fill(150 + x, 100, 1, 40, x / 63.0f, 0.5f, 1 - x / 63.0f);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    std::string frame((size_t)kWindowWidth * kWindowHeight * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    auto at = [&](int x, int y_from_top, int c) {
        return (uint8_t)frame[((size_t)(kWindowHeight - 1 - y_from_top) * kWindowWidth + x) * 3 + c];
    };

    const std::string shots = std::string(com_game_dir) + "/shots";
    std::string out = CaptureConsole([] {
        SCR_ScreenShot_f();
        SCR_ScreenShotPNG_f();
        SCR_JPGScreenShot_f();
    });
    EXPECT_EQ(out, "Wrote corvalen_000.tga\nWrote corvalen_000.png\nWrote corvalen_000.jpg\n");

    for (const char* name : {"corvalen_000.tga", "corvalen_000.png"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        std::string rgb;
        ASSERT_TRUE(Decode(shots + "/" + name, &w, &h, &rgb));
        ASSERT_EQ(w, kWindowWidth);
        ASSERT_EQ(h, kWindowHeight);
        size_t differences = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++)
                    differences += (uint8_t)rgb[((size_t)y * w + x) * 3 + c] != at(x, y, c);
        EXPECT_EQ(differences, 0u);
        EXPECT_EQ((uint8_t)rgb[2], 255);  // the top row is blue
    }

    // The JPEG holds the 2D screen's size from the window's lower left corner.
    int w = 0, h = 0;
    std::string rgb;
    ASSERT_TRUE(Decode(shots + "/corvalen_000.jpg", &w, &h, &rgb));
    ASSERT_EQ(w, vid_state.width);
    ASSERT_EQ(h, vid_state.height);
    double total = 0;
    const int top = kWindowHeight - h;  // rows of the window above the picture
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                total += abs((int)(uint8_t)rgb[((size_t)y * w + x) * 3 + c] - at(x, y + top, c));
    EXPECT_LT(total / (w * h * 3), 4.0);
    EXPECT_GT((uint8_t)rgb[((size_t)(h - 10) * w + 10) * 3], 200);  // red at the bottom left
}

TEST_F(Video, ScreenshotNamesAndRefusedDirectory)
{
    const std::string shots = std::string(com_game_dir) + "/shots";
    mkdir(shots.c_str(), 0777);
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(kit::WriteFile(shots + "/corvalen_00" + std::to_string(i) + ".tga", std::string("x")));
    EXPECT_EQ(CaptureConsole([] { SCR_ScreenShot_f(); }), "Wrote corvalen_005.tga\n");
    struct stat st;
    ASSERT_EQ(stat((shots + "/corvalen_005.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 18 + kWindowWidth * kWindowHeight * 3);

    // capture_dir is a folder of the game directory: a way out of it is refused.
    Cvar_Set("capture_dir", "../outside");
    EXPECT_EQ(CaptureConsole([] { SCR_ScreenShot_f(); }),
              "SCR_ScreenShot_f: refused capture_dir ../outside\n");
    EXPECT_NE(stat((std::string(com_game_dir) + "/../outside").c_str(), &st), 0);
    Cvar_Set("capture_dir", "pictures");
    EXPECT_EQ(CaptureConsole([] { SCR_ScreenShot_f(); }), "Wrote corvalen_000.tga\n");
    EXPECT_EQ(stat((std::string(com_game_dir) + "/pictures/corvalen_000.tga").c_str(), &st), 0);
    Cvar_Set("capture_dir", "/shots");
}

TEST_F(Video, CubeScreenshotTurnsAFullCircle)
{
    SZ_Empty(&command_buffer);
    Cmd_ExecuteLine("cube_screenshot", 1);
    std::string queued((const char*)command_buffer.data, (size_t)command_buffer.cursize);
    SZ_Empty(&command_buffer);
    size_t turns = 0, shots = 0;
    for (size_t at = 0; (at = queued.find("rotate90", at)) != std::string::npos; at++)
        turns++;
    for (size_t at = 0; (at = queued.find("screenshot;", at)) != std::string::npos; at++)
        shots++;
    EXPECT_EQ(turns, 4u) << queued;
    EXPECT_EQ(shots, 4u) << queued;
    EXPECT_EQ(queued.find("r_drawviewmodel 0;"), 0u);
    EXPECT_EQ(queued.back(), '\n');
}

TEST_F(Video, SavedModeRoundTrip)
{
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("vid_savecurrentmode", 1); }), "");
    EXPECT_EQ(File(std::string(com_game_dir) + "/scripts/startup.txt"),
              "323\n0\n// file generated by Kovra, do not modify");
    int width = -1, bpp = -1;
    EXPECT_EQ(VID_ReadStartupFile(&width, &bpp), 1);
    EXPECT_EQ(width, 323);
    EXPECT_EQ(bpp, 0);

    ASSERT_TRUE(kit::WriteFile(std::string(com_game_dir) + "/scripts/startup.txt", std::string("0x280 junk")));
    EXPECT_EQ(VID_ReadStartupFile(&width, &bpp), 1);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(bpp, 0);  // not read: 0

    // A file that cannot be written is a console line, not the end of the program.
    char saved[sizeof com_game_dir];
    memcpy(saved, com_game_dir, sizeof saved);
    std::string missing = std::string(saved) + "/no/such/dir";
    snprintf(com_game_dir, sizeof com_game_dir, "%s", missing.c_str());
    EXPECT_EQ(CaptureConsole([] { Cmd_ExecuteLine("vid_savecurrentmode", 1); }),
              "Could not write startup-resolution file, check diskspace or user-rights\n");
    memcpy(com_game_dir, saved, sizeof saved);
}

// Pushes a key press of the window.
void PressKey(SDL_Scancode code)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(vid_main_window);
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(Video, YesNoPromptWaitsForAnAnswer)
{
    struct Case {
        std::vector<SDL_Scancode> keys;
        int answer;
    };
    const Case cases[] = {
        {{SDL_SCANCODE_Y}, 1},
        {{SDL_SCANCODE_N}, 0},
        {{SDL_SCANCODE_ESCAPE}, 0},
        {{SDL_SCANCODE_X, SDL_SCANCODE_RETURN, SDL_SCANCODE_Y}, 1},  // other keys: it waits on
    };
    for (const Case& c : cases) {
        key_last_key = 'y';  // a key from before the question does not answer it
        // The window's own events of its start (focus, which releases every key) are gone.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Scancode k : c.keys)
            PressKey(k);
        EXPECT_EQ(SCR_AskYesNo("Really?\n\nyes or no"), c.answer);
        EXPECT_EQ(scr_prompt_active, 0);
    }
}

int confirm_calls = 0;
std::string confirm_text;
int DeclineToQuit(const char* title, const char* text)
{
    confirm_calls++;
    confirm_text = std::string(title) + "|" + text;
    return 0;
}

TEST_F(Video, CloseBoxAsksAndNoKeepsRunning)
{
    vid_confirm_box = DeclineToQuit;
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    VID_WindowProc(&event);
    EXPECT_EQ(confirm_calls, 1);
    EXPECT_EQ(confirm_text, "Confirm Exit|Are you sure you want to quit?");

    // Keys and the wheel reach the key system (after the window's own events of its start).
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    PressKey(SDL_SCANCODE_G);
    Sys_PumpMessages();
    EXPECT_EQ(key_last_key, 'g');
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;
    VID_WindowProc(&event);
    EXPECT_EQ(key_last_key, 240);
}

uint64_t fake_ticks = 0;
uint64_t FakeCounter() { return fake_ticks; }
uint64_t FakeFrequency() { return 1000000; }

TEST_F(Video, FrameRateCounters)
{
    uint64_t (*saved_counter)() = sys_read_counter;
    uint64_t (*saved_frequency)() = sys_counter_frequency;
    sys_read_counter = FakeCounter;
    sys_counter_frequency = FakeFrequency;
    Sys_PlatformInit();
    scr_fps = {"", 0, Sys_GetTime(), 1, 0, 1000, 0, 0};
    cl.time = 10;
    Cvar_Set("show_fps", "1");

    auto frame = [](uint64_t ticks) {
        fake_ticks += ticks;
        cl.time += 0.02;
        SCR_DrawFpsCounters();
    };
    frame(20000);
    EXPECT_EQ(scr_fps.fps, 50);
    EXPECT_STREQ(scr_fps.text, " 50 FPS");
    frame(0);  // no time since the last refresh: the last reading stands
    EXPECT_EQ(scr_fps.fps, 50);
    EXPECT_EQ(scr_fps.low, 1000);  // the low and high wait for 200 frames
    for (int i = 0; i < 200; i++)
        frame(i % 2 ? 10000 : 40000);
    EXPECT_EQ(scr_fps.high, 100);
    EXPECT_EQ(scr_fps.low, 25);

    Cvar_Set("show_fps", "0");
    Cvar_Set("fpscroak", "60");
    scr_fps.next_update = 0;
    std::string croaks = CaptureConsole([&] {
        for (int i = 0; i < 10; i++)
            frame(20000);  // 0.2 s of client time: two texts
    });
    EXPECT_EQ(croaks, " 50 FPS, 60 Croak\n 50 FPS, 60 Croak\n");
    Cvar_Set("fpscroak", "0");

    sys_read_counter = saved_counter;
    sys_counter_frequency = saved_frequency;
    Sys_PlatformInit();
}

TEST_F(Video, LoadingPlaqueFreezesTheScreen)
{
    client_session.state = 1;
    SCR_ShowLoadingPlaque();
    EXPECT_EQ(screen_updates_disabled, 0);  // not signed on: only the sound is silenced

    client_session.state = 2;
    client_session.signon = 4;
    scr_center_left = 5;
    SCR_ShowLoadingPlaque();
    EXPECT_EQ(screen_updates_disabled, 1);
    EXPECT_EQ(scr_center_left, 0);
    EXPECT_EQ(CaptureConsole([] { SCR_RefreshScreen(); }), "");
    host_real_clock += 61;
    EXPECT_EQ(CaptureConsole([] { SCR_RefreshScreen(); }), "load failed.\n");
    EXPECT_EQ(screen_updates_disabled, 0);

    SCR_ShowLoadingPlaque();
    SCR_HideLoadingPlaque();
    EXPECT_EQ(screen_updates_disabled, 0);
    client_session.state = 1;
    client_session.signon = 0;
}

TEST_F(Video, ScreenRefreshDrawsTheConsole)
{
    Con_Message("&f9001 red line\n");
    Cvar_Set("show_fps", "1");
    SCR_RefreshScreen();  // console forced up: no world
    EXPECT_EQ(con_forced_up, 1);
    EXPECT_EQ(scr_con_current, vid_state.height);
    Cvar_Set("show_fps", "0");
    // An out-of-range crosshair is reset and that frame is not presented.
    cl.world_model = nullptr;
    Cvar_Set("crosshair", "12");
    SCR_RefreshScreen();
    EXPECT_EQ(crosshair.value, 0);
}

}  // namespace
