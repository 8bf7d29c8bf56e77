// Menu configuration files: the input is vy1/fuzzmenu.txt, run by exec as a file written by
// savemenucfg is, with the quick-menu, menu, HUD and cvar-scripting commands; the menu editor
// then draws the quick menu it left, edits its rows with every key the editor takes, and
// saves it; the saved file is run again on a session without the input's aliases. The saved
// file must give every item back as it was (or leave out an item whose text no line can
// carry) and run nothing but its assignments. The drawing goes to calls that read every text
// they are given. Each input starts on a fresh heap.
// An input reaches the reader when it leaves one of the editor's item rows (the title, the
// nine items and their commands) a text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/cvarscript.h"
#include "core/filesys.h"
#include "core/host.h"
#include "fuzz/fuzz.h"
#include "kit/engine_start.h"
#include "render/render.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

constexpr int kHeapSize = 8 << 20;
constexpr int kRuns = 8;  // buffer runs after each step: waits hold text over
constexpr int kItems = 200;  // savemenucfg writes menu_0 .. menu_199 and their commands

int canary_ran = 0;
volatile size_t touched = 0;  // what the drawing calls read, so that nothing is optimised out

void Touch(const char* text, int count)
{
    touched = touched + (count ? strnlen(text, (size_t)count) : strlen(text));
}

Picture* FakeCachePic(const char* path, int)
{
    static Picture pic = {24, 8, 1, 0, 0, 1, 1};
    touched = touched + strlen(path);
    return &pic;
}
Picture* FakeMenuPic(const char* path)
{
    return FakeCachePic(path, 0);
}
void FakePic(int x, int y, const Picture* pic)
{
    touched = touched + (size_t)(x + y) + (pic ? (size_t)pic->width : 0);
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
}
void FakeCharacter(int x, int y, int num)
{
    touched = touched + (size_t)(x + y + num);
}
void FakePlayerPic(int x, int y, const Picture* pic, const uint8_t*)
{
    FakePic(x, y, pic);
}
void FakeVoid() {}
void FakeInt(int) {}
void FakeColour(float, float, float) {}
void FakeSound(const char* name)
{
    touched = touched + strlen(name);
}

void Canary_f()
{
    canary_ran = 1;
}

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
    Menu_Init();
    Cmd_AddCommand("fuzz_canary", Canary_f);
    menu_state = MENU_NONE;
    menu_editor = {};
    key_dest = 0;
    SCR_ClearLmps();
    vid_state.width = 640;
    vid_state.height = 480;
    ui_draw = {FakeCachePic,  FakePic,     FakeAlphaPic,  FakeString,    FakeTinted,
               FakeVoid,      FakeMenuPic, FakeCharacter, FakeString, FakePlayerPic,
               FakeInt,       FakeInt,     FakeColour,    FakeSound,     FakeVoid};
}

std::string ItemName(const char* format, int n)
{
    char name[32];
    snprintf(name, sizeof name, format, n);
    return name;
}

// The items and the three settings as they stand; an item that does not exist is absent.
struct Item {
    std::string name, text;
    bool exists;
};
std::vector<Item> Snapshot()
{
    std::vector<Item> items;
    for (int n = 0; n < kItems; n++)
        for (const char* format : {"menu_%d", "xmenu_%d"}) {
            const std::string name = ItemName(format, n);
            const CvarRecord* var = Cvar_Find(name.c_str());
            items.push_back({name, var ? var->string : "", var != nullptr});
        }
    for (const CvarRecord* var : {&menu_items, &menu_select, &menu_image})
        items.push_back({var->name, var->string, true});
    return items;
}

// Whether a line can carry the text back (what the writer keeps).
bool Writable(const std::string& name, const std::string& text)
{
    static FILE* sink = fopen("/dev/null", "w");
    return sink && Cmd_WriteReadableLine(sink, nullptr, name.c_str(), text.c_str());
}

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "fuzz_menucfg: %s\n", what.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    static unsigned char* heap = static_cast<unsigned char*>(aligned_alloc(16, kHeapSize));
    if (!heap)
        abort();
    fuzz::WriteGameFile("fuzzmenu.txt", data, size);

    int reached = 0;
    canary_ran = 0;
    std::vector<Item> saved;
    const bool ran = fuzz::Guarded([&] {
        StartCommands(heap);
        Cmd_ExecuteLine("exec fuzzmenu.txt", 1);
        RunBuffer();

        // The editor over the menu the file left: drawn, every row entered, typed into,
        // shortened and left, then saved through its last row.
        for (int n = 0; n <= 9; n++)
            for (const char* format : {"menu_%d", "xmenu_%d"})
                if (n > 0 || format[0] == 'm')  // the editor has no row for xmenu_0
                    reached |= Cvar_GetString(ItemName(format, n).c_str())[0] != 0;
        Menu_Emenus_f();
        Menu_Draw();
        QuickMenu_Draw();
        // Every third row gets a double quote typed into it.
        static const int keys[] = {13, 'a', ';', 130, 131, 127, 13, 129, 13, 127, 13, 128};
        static const int quoted[] = {13, 'b', '"', 'c', 13};
        for (int row = 0; row < MENU_EDITOR_ROWS - 2; row++) {
            for (int key : keys) {
                Menu_EditorKey(key);
                RunBuffer();
            }
            if (row % 3 == 2)
                for (int key : quoted) {
                    Menu_EditorKey(key);
                    RunBuffer();
                }
            Menu_EditorKey(129);
            Menu_Draw();
        }
        while (menu_editor.row != MENU_EDITOR_ROWS - 1)
            Menu_EditorKey(129);
        menu_editor.editing = 0;
        saved = Snapshot();
        const std::string path = std::string(com_game_dir) + "/.txt";
        std::filesystem::create_directories(com_game_dir);
        remove(path.c_str());
        Menu_EditorKey(13);  // savemenucfg, then closed
        if (FILE* file = fopen(path.c_str(), "r"))
            fclose(file);
        else
            Fail("savemenucfg wrote no file");
    });
    key_dest = 0;

    if (ran && !saved.empty()) {
        // The saved file in a session of its own: without the input's aliases, every item set
        // to a mark first, so that what the file sets shows.
        bool reran = fuzz::Guarded([&] {
            alias_list = nullptr;
            canary_ran = 0;
            for (const Item& item : saved)
                if (item.exists)
                    Cvar_Set(item.name.c_str(), "\x01mark");
            Cmd_ExecuteLine("exec .txt", 1);
            RunBuffer();
        });
        if (!reran)
            Fail("the saved file did not run through");
        if (canary_ran)
            Fail("the saved file ran a command of its texts");
        for (size_t i = 0; i < saved.size(); i++) {
            const Item& item = saved[i];
            if (!item.exists)
                continue;
            const std::string now = Cvar_GetString(item.name.c_str());
            if (Writable(item.name, item.text)) {
                if (now != item.text)
                    Fail(item.name + " came back as \"" + now + "\", not \"" + item.text + "\"");
            } else {
                // Left out: cleared by the file's menu_clear (items 0 .. 49), else untouched.
                const bool cleared = i < 100 ? now.empty() : now == "\x01mark";
                if (!cleared)
                    Fail(item.name + " was left out but came back as \"" + now + "\"");
            }
        }
    }

    if (reached)
        fuzz::Reached("Menu_SaveMenuCfg_f");
    return 0;
}
