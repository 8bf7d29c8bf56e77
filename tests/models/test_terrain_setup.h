// Terrain tests: the model registry on a temporary base directory with the texture cache
// making records without uploading, the terrain's cvars and commands registered on a fresh
// heap, and a world model (a one-room map of the kit) that
// the client and the server share, as in a single-player game.
#pragma once

#include "test_maptex_setup.h"

#include <cstring>
#include <string>

#include "client/client.h"
#include "core/console.h"
#include "kit/terrain.h"
#include "models/terrain.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/world.h"
#include "support/console_capture.h"

class TerrainTest : public MapTexTest {
protected:
    Model* world = nullptr;

    void SetUp() override
    {
        MapTexTest::SetUp();
        ResetCvarTexts();
        Env_Init();
        env_engine.value = 1;
        memset(&env_terrain, 0, sizeof env_terrain);
        env_list_compiled = 0;
        cl = ClientState{};
        server_state = ServerState{};
    }

    void TearDown() override
    {
        cl = ClientState{};
        server_state = ServerState{};
        MapTexTest::TearDown();
    }

    // The cvars' texts lived on an earlier heap: back to their defaults before registering.
    static void ResetCvarTexts()
    {
        const struct {
            CvarRecord* cvar;
            const char* text;
        } defaults[] = {
            {&env_engine, "0"},      {&env_dist, "8"},     {&env_detaildist, "1"}, {&env_x, "-4096"},
            {&env_y, "-500"},        {&env_z, "-4096"},    {&env_sx, "20"},        {&env_sy, "20"},
            {&env_sz, "4"},          {&env_sdetail, "40"}, {&env_stex, "1"},       {&env_hiddenworld, "0"},
            {&env_compiled, "1"},
        };
        for (const auto& d : defaults)
            d.cvar->string = const_cast<char*>(d.text);
    }

    // A one-room map as the world of both the client and the server.
    Model* LoadWorld(const std::string& name = "start")
    {
        kit::MapBuilder map(29);
        map.Room({-256, -256, 0}, {256, 256, 256});
        world = LoadMap(map.Build(), name);
        cl.world_model = world;
        server_state.world_model = world;
        return world;
    }

    // Terrain heights attached to the world, under the given origin and scale (as the cvars
    // would give them at the next drawing).
    void Attach(const kit::Heightmap& heights, const float origin[3], const float scale[3])
    {
        if (!world)
            LoadWorld();
        const kit::Bytes file = heights.Build();
        Env_Apply(world, file.data(), static_cast<int>(file.size()));
        ASSERT_EQ(world->terrain, &env_terrain);
        for (int i = 0; i < 3; i++) {
            env_terrain.origin[i] = origin[i];
            env_terrain.scale[i] = scale[i];
        }
    }

    static std::string Run(const std::string& line)
    {
        return CaptureConsole([&] { Cmd_ExecuteLine(line.c_str(), 1); });
    }
};

// An entity of the engine's fields only, enough for the terrain clip: its box and flags.
struct TestEdict {
    alignas(8) unsigned char bytes[ED_ENGINE_SIZE + 4 * ED_ENGINE_FIELDS] = {};
    Edict* ed() { return reinterpret_cast<Edict*>(bytes); }
    EntityFields* v() { return ED_Vars(ed()); }
};
