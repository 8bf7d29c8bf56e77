// Quick-menu files: the input is vy1/fuzz.menu.txt, loaded by the menu command and run
// through the command buffer with the quick-menu, HUD and cvar-scripting commands; the menu
// it leaves is drawn and driven with every key the quick menu takes (the commands its items
// queue run too), and the HUD slots it filled are drawn. The drawing goes to calls that read
// every text they are given. Each input starts on a fresh heap.
// An input reaches the reader when the menu command loads it and its menu draws text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/cvarscript.h"
#include "core/host.h"
#include "fuzz/fuzz.h"
#include "kit/engine_start.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

constexpr int kHeapSize = 8 << 20;
constexpr int kRuns = 8;  // buffer runs after each step: waits hold text over

int drawn_text = 0;
volatile size_t touched = 0;  // what the drawing calls read, so that nothing is optimised out

void Touch(const char* text, int count)
{
    touched += count ? strnlen(text, (size_t)count) : strlen(text);
}

// Every picture name a slot gives is found: a picture of 24 x 8.
Picture* FakeCachePic(const char* path, int)
{
    static Picture pic = {24, 8, 1, 0, 0, 1, 1};
    touched += strlen(path);
    return &pic;
}
void FakePic(int x, int y, const Picture* pic)
{
    touched += (size_t)(x + y) + (pic ? (size_t)pic->width : 0);
}
void FakeAlphaPic(int x, int y, const Picture* pic, float)
{
    FakePic(x, y, pic);
}
void FakeString(int, int, const char* text, int count)
{
    Touch(text, count);
}
void FakeTinted(int, int, const char* text, int count, int, const float*)
{
    Touch(text, count);
    drawn_text += text[0] != 0;
}
void FakeFade() {}
Picture* FakeMenuPic(const char* path)
{
    return FakeCachePic(path, 0);
}
void FakeCharacter(int x, int y, int num)
{
    touched = touched + (size_t)(x + y + num);
}
void FakePlayerPic(int x, int y, const Picture* pic, const uint8_t*)
{
    FakePic(x, y, pic);
}
void FakeInt(int) {}
void FakeColour(float, float, float) {}
void FakeSound(const char* name)
{
    touched = touched + strlen(name);
}
void FakeMix() {}

void RunBuffer()
{
    for (int i = 0; i < kRuns && command_buffer.cursize; i++)
        Cbuf_Run();
}

void StartCommands(unsigned char* heap)
{
    kit::StartModelRegistry(heap, kHeapSize, fuzz::BaseDir().c_str());
    alias_list = nullptr;
    command_buffer = {};
    cbuf_wait_pending = cbuf_wait_count = 0;
    host_ready = 0;
    Cbuf_Setup();
    Cmd_RegisterBaseCommands();
    Cvar_RegisterScriptCommands();
    // The static records' texts lived on the earlier heap.
    menu_mode = CVAR("menu_mode", "0", 0, 0);
    menu_select = CVAR("menu_select", "0", 0, 0);
    menu_items = CVAR("menu_items", "0", 0, 0);
    menu_scale = CVAR("menu_scale", "2", 0, 0);
    menu_image = CVAR("menu_image", "gfx/menu.tga", 0, 0);
    QuickMenu_Init();
    SCR_ClearLmps();
    vid_state.width = 640;
    vid_state.height = 480;
    ui_draw = {FakeCachePic,  FakePic,    FakeAlphaPic, FakeString,    FakeTinted,
               FakeFade,      FakeMenuPic, FakeCharacter, FakeString,  FakePlayerPic,
               FakeInt,       FakeInt,    FakeColour,   FakeSound,     FakeMix};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    static unsigned char* heap = static_cast<unsigned char*>(aligned_alloc(16, kHeapSize));
    if (!heap)
        abort();
    fuzz::WriteGameFile("fuzz.menu.txt", data, size);

    int loaded = 0, reached = 0;
    drawn_text = 0;
    fuzz::Guarded([&] {
        StartCommands(heap);
        Cmd_ExecuteLine("menu fuzz", 1);
        loaded = menu_mode.value != 0;
        RunBuffer();
        key_dest = 5;
        QuickMenu_Draw();
        reached = loaded && drawn_text;
        static const int keys[] = {129, 129, 128, 131, 130, 'x', 13, 32, 13};
        for (int key : keys) {
            QuickMenu_Key(key);
            RunBuffer();
            QuickMenu_Draw();
        }
        SCR_DrawLmps();
        SCR_FreeFrameLmps();
    });
    key_dest = 0;

    if (reached)
        fuzz::Reached("QuickMenu_Draw");
    return 0;
}
