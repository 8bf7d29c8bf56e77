// Script tests: the four script files written into the base game directory and read, with the
// tables and the texture cache starting empty (records made without uploading, as on a
// dedicated server, unless a test runs under an OpenGL context).
#pragma once

#include "test_maptex_setup.h"

#include <string>

#include "core/console.h"
#include "models/scripts.h"
#include "models/scripts_hud.h"
#include "support/console_capture.h"

class ScriptTest : public MapTexTest {
protected:
    void SetUp() override
    {
        MapTexTest::SetUp();
        ClearTables();
        host_game_clock = 1;
        host_real_clock = 0;
    }

    void TearDown() override
    {
        ClearTables();
        MapTexTest::TearDown();
    }

    static void ClearTables()
    {
        for (TextureScript& e : texture_scripts)
            e = TextureScript{};
        for (ModelScript& e : model_scripts)
            e = ModelScript{};
        R_DropPendingScriptModels();
    }

    void PutText(const std::string& path, const std::string& text) { kit::WriteFile(base / ("vy1/" + path), text); }

    // Writes scripts/textures.txt and reads it; returns what the reading printed.
    std::string ReadTextures(const std::string& text)
    {
        PutText("scripts/textures.txt", text);
        return CaptureConsole([] { R_LoadRscripts(); });
    }
    std::string ReadModels(const std::string& text)
    {
        PutText("scripts/models.txt", text);
        return CaptureConsole([] { R_LoadMscripts(); });
    }
    std::string ReadCrosshairs(const std::string& text)
    {
        PutText("scripts/crosshair.txt", text);
        return CaptureConsole([] { Draw_LoadCrosshairScript(); });
    }
    std::string ReadSkyboxes(const std::string& text)
    {
        PutText("scripts/skybox.txt", text);
        return CaptureConsole([] { Draw_LoadRSkyboxScript(); });
    }

    static const TextureScript& Entry(int i) { return texture_scripts[i]; }
};
