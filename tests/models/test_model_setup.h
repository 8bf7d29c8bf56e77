// What the registry and map-loader tests start from: program arguments, memory, the file
// system mounted on a temporary base directory, and an empty model registry.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "models/model.h"
#include "models/texture.h"
#include "support/fatal.h"
#include "support/host_error.h"
#include "support/tempdir.h"
#include "kit/engine_start.h"

class ModelTest : public testing::Test {
protected:
    TempDir base;
    std::vector<std::string> arg_text;
    std::vector<const char*> arg_ptrs;
    std::vector<unsigned char> heap;

    void SetUp() override { Start({}); }

    // Program arguments, memory, the mount and the registry, as start-up does them.
    void Start(const std::vector<std::string>& args, int heap_size = 48 << 20)
    {
        SetArgs(args);
        heap.assign(static_cast<size_t>(heap_size), 0);
        kit::StartModelRegistry(heap.data(), heap_size, base.path().c_str());
    }

    void SetArgs(const std::vector<std::string>& args)
    {
        arg_text = {""};
        arg_text.insert(arg_text.end(), args.begin(), args.end());
        arg_ptrs.clear();
        for (const std::string& a : arg_text)
            arg_ptrs.push_back(a.c_str());
        COM_InitArgs(static_cast<int>(arg_ptrs.size()), arg_ptrs.data());
    }

    // The texture cache as at start-up, making records without uploading (as on a dedicated
    // server) unless a test turns uploads back on.
    static void ResetTextureCache()
    {
        gl_texture_count = 0;
        gl_next_texture_number = 1;
        gl_unnamed_texture_count = 0;
        gl_texture_rename_count = 0;
        gl_max_size.value = 2048;
        sys_dedicated_mode = 1;
        developer.value = 0;
    }

    // A file of the base game directory.
    void Put(const std::string& path, const kit::Bytes& data) { kit::WriteFile(base / ("vy1/" + path), data); }

};
