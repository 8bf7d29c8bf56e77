// Set-up shared by the quick-menu and HUD tests: a fresh heap with the file system on a base
// directory of the test's own, the command buffer, the base and key commands, the quick
// menus started, a 640 x 480 2D screen, and the menus' drawing recorded instead of drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/cvarscript.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/engine_start.h"
#include "kit/kit.h"
#include "render/render.h"
#include "support/console_capture.h"
#include "ui/menu.h"
#include "ui/ui.h"

// One drawing call the menus or the HUD made.
struct DrawCall {
    // "fade", "text" (tinted), "string", "pic", "alpha"; the classic menus' "char", "alt"
    // (alternate-font text), "player" (the translated player picture), "console" (the console
    // background), "modulate" and "colour".
    std::string kind;
    int x = 0, y = 0;
    // The characters drawn (cut to the count), or the picture's path; a character's number
    // is in size.
    std::string text;
    int size = 0;  // tinted text: the character size; modulate: on or off; console: lines
    float colour[3] = {0, 0, 0};
    float alpha = 0;
    uint8_t translation[256] = {};
};

class UiTest : public testing::Test {
public:
    static inline std::vector<DrawCall> calls;
    // Pictures the recorder's cache knows by path (width, height); others are not found.
    static inline std::map<std::string, Picture> pictures;
    static inline std::vector<std::string> cache_requests;
    // The menu sounds played, and the mixer's turns.
    static inline std::vector<std::string> sounds;
    static inline int mixes = 0;

protected:
    kit::TempBaseDir base;

    void SetUp() override
    {
        alignas(16) static unsigned char heap[24 << 20];
        static const char* args[] = {""};
        COM_InitArgs(1, args);
        kit::WriteFile(base.path + "/vy1/.keep", std::string());
        kit::StartModelRegistry(heap, sizeof heap, base.path.c_str());
        alias_list = nullptr;
        command_buffer = {};
        cbuf_wait_pending = cbuf_wait_count = 0;
        host_ready = 0;
        sys_dedicated_mode = 1;
        Cbuf_Setup();
        Cmd_RegisterBaseCommands();
        Cvar_RegisterScriptCommands();
        memset(key_bindings, 0, sizeof key_bindings);
        Key_ReleaseAll();
        key_shift_held = 0;
        key_capture_count = 0;
        con_forced_up = 0;
        Key_Init();
        // The static records' texts lived on the earlier heap.
        menu_mode = CVAR("menu_mode", "0", 0, 0);
        menu_select = CVAR("menu_select", "0", 0, 0);
        menu_items = CVAR("menu_items", "0", 0, 0);
        menu_scale = CVAR("menu_scale", "2", 0, 0);
        menu_image = CVAR("menu_image", "gfx/menu.tga", 0, 0);
        QuickMenu_Init();
        Menu_Init();
        ResetClassicMenus();
        key_dest = 0;
        client_session = {};
        client_session.state = 1;
        vid_state.width = 640;
        vid_state.height = 480;
        SCR_ClearLmps();
        calls.clear();
        pictures.clear();
        cache_requests.clear();
        sounds.clear();
        mixes = 0;
        ui_draw = {RecordCachePic, RecordPic,       RecordAlphaPic, RecordString,     RecordTinted,
                   RecordFade,     RecordMenuPic,   RecordChar,     RecordAltString,  RecordPlayerPic,
                   RecordConsole,  RecordModulate,  RecordColour,   RecordSound,      RecordMix};
    }
    void TearDown() override
    {
        ui_draw = ui_draw_renderer;
        key_dest = 0;
        client_session = {};
        SCR_ClearLmps();
    }

    // The classic menus as the program starts with them.
    static void ResetClassicMenus()
    {
        menu_state = MENU_NONE;
        menu_return = {};
        menu_entry_sound = menu_recursive_draw = menu_help_page = 0;
        menu_quit_previous = menu_quit_over_screen = menu_quit_message = 0;
        menu_options_cursor = menu_controls_cursor = menu_keys_cursor = menu_sound_cursor = 0;
        menu_video_cursor = menu_misc_cursor = menu_class_cursor = menu_slot_cursor = 0;
        menu_keys_waiting = 0;
        menu_multiplayer_cursor = 0;
        menu_setup = {};
        menu_net_cursor = 0;
        menu_net_items = 4;
        menu_lan = {-1, 0, "", "", 0};
        menu_game = {};
        menu_search_complete = 0;
        menu_search_time = 0;
        menu_list_cursor = menu_list_sorted = 0;
        menu_editor = {};
        scr_con_current = 0;
    }

    // The command text queued so far, taken out of the buffer.
    static std::string Queued()
    {
        std::string text(reinterpret_cast<const char*>(command_buffer.data), command_buffer.cursize);
        SZ_Empty(&command_buffer);
        return text;
    }
    // Runs a command line as the console would, with what it queues.
    static void Run(const std::string& line)
    {
        Cbuf_AddText((line + "\n").c_str());
        for (int i = 0; i < 8 && command_buffer.cursize; i++)
            Cbuf_Run();
    }
    static std::string Text(const char* cvar) { return Cvar_GetString(cvar); }
    static void Press(int key)
    {
        Key_HandleEvent(key, 1);
        Key_HandleEvent(key, 0);
    }
    static void AddPicture(const std::string& path, int width, int height)
    {
        Picture pic = {};
        pic.width = width;
        pic.height = height;
        pic.texture = 1;
        pictures[path] = pic;
    }

    static Picture* RecordCachePic(const char* path, int keep_free)
    {
        EXPECT_EQ(keep_free, LMP_CACHE_KEEP_FREE);
        cache_requests.push_back(path);
        auto found = pictures.find(path);
        return found == pictures.end() ? nullptr : &found->second;
    }
    static std::string PathOf(const Picture* pic)
    {
        for (auto& [path, p] : pictures)
            if (&p == pic)
                return path;
        return pic ? "?" : "";
    }
    static void RecordPic(int x, int y, const Picture* pic)
    {
        DrawCall c;
        c.kind = "pic";
        c.x = x;
        c.y = y;
        c.text = PathOf(pic);
        calls.push_back(c);
    }
    static void RecordAlphaPic(int x, int y, const Picture* pic, float alpha)
    {
        DrawCall c;
        c.kind = "alpha";
        c.x = x;
        c.y = y;
        c.text = PathOf(pic);
        c.alpha = alpha;
        calls.push_back(c);
    }
    static void RecordString(int x, int y, const char* text, int count)
    {
        DrawCall c;
        c.kind = "string";
        c.x = x;
        c.y = y;
        c.text = count ? std::string(text, strnlen(text, (size_t)count)) : std::string(text);
        calls.push_back(c);
    }
    static void RecordTinted(int x, int y, const char* text, int count, int size, const float colour[3])
    {
        DrawCall c;
        c.kind = "text";
        c.x = x;
        c.y = y;
        c.text = std::string(text, strnlen(text, (size_t)count));
        c.size = size;
        memcpy(c.colour, colour, sizeof c.colour);
        calls.push_back(c);
    }
    static void RecordFade()
    {
        DrawCall c;
        c.kind = "fade";
        calls.push_back(c);
    }
    static Picture* RecordMenuPic(const char* path)
    {
        cache_requests.push_back(path);
        auto found = pictures.find(path);
        return found == pictures.end() ? nullptr : &found->second;
    }
    static void RecordChar(int x, int y, int num)
    {
        DrawCall c;
        c.kind = "char";
        c.x = x;
        c.y = y;
        c.size = num;
        calls.push_back(c);
    }
    static void RecordAltString(int x, int y, const char* text, int count)
    {
        RecordString(x, y, text, count);
        calls.back().kind = "alt";
    }
    static void RecordPlayerPic(int x, int y, const Picture* header, const uint8_t translation[256])
    {
        DrawCall c;
        c.kind = "player";
        c.x = x;
        c.y = y;
        c.text = PathOf(header);
        memcpy(c.translation, translation, sizeof c.translation);
        calls.push_back(c);
    }
    static void RecordConsole(int lines)
    {
        DrawCall c;
        c.kind = "console";
        c.size = lines;
        calls.push_back(c);
    }
    static void RecordModulate(int on)
    {
        DrawCall c;
        c.kind = "modulate";
        c.size = on;
        calls.push_back(c);
    }
    static void RecordColour(float r, float g, float b)
    {
        DrawCall c;
        c.kind = "colour";
        c.colour[0] = r;
        c.colour[1] = g;
        c.colour[2] = b;
        calls.push_back(c);
    }
    static void RecordSound(const char* name) { sounds.push_back(name); }
    static void RecordMix() { mixes++; }
};
