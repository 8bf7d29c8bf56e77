/*
 * Sets up the arguments, windowed mode, random seed and heap that Host_Init starts from, and
 * settles the focus once it has returned.
 */
#include "support/windowed_host.h"

#include <cstdlib>

#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"
#include "support/window_focus.h"

void* StartWindowedHost(const std::string& base, const std::vector<std::string>& args,
                        std::vector<const char*>* argv, int heap_size)
{
    argv->clear();
    for (const std::string& a : args)
        argv->push_back(a.c_str());
    COM_InitArgs((int)argv->size(), argv->data());
    sys_dedicated_mode = 0;
    Sys_SeedRandom(1);
    void* heap = malloc((size_t)heap_size);
    // Takes com_arg_count and com_arg_list as they are now, so COM_InitArgs has to come first.
    HostParams params = {base.c_str(), nullptr, com_arg_count, com_arg_list, heap, heap_size};
    Host_Init(&params);
    KeepWindowFocus();
    return heap;
}
