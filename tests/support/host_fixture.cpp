/*
 * Builds a tiny game directory, parses an argument list and runs Host_Init on both. Start fixes
 * the order: files first, then arguments, then the window options of a client, then the heap. The
 * argument strings live in args, argv holds pointers into them, and the heap belongs to the
 * fixture until TearDown.
 */
#include "support/host_fixture.h"

#include <cstdlib>
#include <sys/stat.h>

#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "kit/sample_models.h"
#include "kit/wad.h"

void HostFixture::TearDown()
{
    // Freeing null does nothing, so a test that never reached the allocation ends here without
    // trouble.
    free(heap);
    heap = nullptr;
}

void HostFixture::WriteBase(const std::string& script)
{
    kit::Bytes font(128 * 128, 1);
    std::vector<kit::WadLump> lumps = {{"conchars", kit::kWadMiptex, font}};
    // The pictures the 2D drawing and the screen load at start-up.
    for (const char* name : {"disc", "backtile", "ram", "net", "turtle"})
        lumps.push_back({name, kit::kWadPicture, kit::PictureLump(4, 4, kit::Bytes(16, 3))});
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/gfx.wad", kit::BuildWad("WAD2", lumps)));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/kovra.rc", script));
    // The beam models a client loads at start-up.
    ASSERT_TRUE(kit::WriteSampleBeamModels(dir / "vy1"));
    ASSERT_EQ(mkdir((dir / "corvalen").c_str(), 0777), 0);
}

void HostFixture::SetArgs(std::vector<std::string> list)
{
    args = std::move(list);
    args.insert(args.begin(), "");
    argv.clear();
    // Pointers are taken only once args is complete, since the insert above moves the strings and
    // would leave earlier pointers stale.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    COM_InitArgs((int)argv.size(), argv.data());
    sys_dedicated_mode = COM_FindArg("-dedicated") ? 1 : 0;
}

bool HostFixture::Start(std::vector<std::string> list, int heap_size, const std::string& script)
{
    WriteBase(script);
    SetArgs(std::move(list));
    if (!sys_dedicated_mode) {
        // A client opens its window: a small one, on the virtual display of the tests.
        if (!getenv("DISPLAY"))
            return false;
        // The copy skips argument 0, because SetArgs puts a new one in front.
        std::vector<std::string> with_window(args.begin() + 1, args.end());
        for (const char* a : {"-window", "-width", "320", "-height", "240"})
            with_window.push_back(a);
        SetArgs(std::move(with_window));
    }
    heap = malloc((size_t)heap_size);
    HostParams params = {dir.path().c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
    Host_Init(&params);
    return true;
}

void HostFixture::AddCommand(const char* name, CommandHandler handler)
{
    // Cmd_AddCommand runs with host_ready at 0, and the earlier value is then put back.
    const int ready = host_ready;
    host_ready = 0;
    Cmd_AddCommand(name, handler);
    host_ready = ready;
}
