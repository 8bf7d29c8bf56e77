#include "support/host_fixture.h"

#include <cstdlib>
#include <sys/stat.h>

#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "kit/wad.h"

void HostFixture::TearDown()
{
    free(heap);
    heap = nullptr;
}

void HostFixture::WriteBase(const std::string& script)
{
    kit::Bytes font(128 * 128, 1);
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/gfx.wad", kit::BuildWad("WAD2", {{"conchars", kit::kWadMiptex, font}})));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/kovra.rc", script));
    ASSERT_EQ(mkdir((dir / "corvalen").c_str(), 0777), 0);
}

void HostFixture::SetArgs(std::vector<std::string> list)
{
    args = std::move(list);
    args.insert(args.begin(), "");
    argv.clear();
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    COM_InitArgs((int)argv.size(), argv.data());
    sys_dedicated_mode = COM_FindArg("-dedicated") ? 1 : 0;
}

void HostFixture::Start(std::vector<std::string> list, int heap_size, const std::string& script)
{
    WriteBase(script);
    SetArgs(std::move(list));
    heap = malloc((size_t)heap_size);
    HostParams params = {dir.path().c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
    Host_Init(&params);
}

void HostFixture::AddCommand(const char* name, CommandHandler handler)
{
    const int ready = host_ready;
    host_ready = 0;
    Cmd_AddCommand(name, handler);
    host_ready = ready;
}
