// What the collision tests start from. MapTest: memory, the file system on a temporary base
// directory and the model registry, with maps from the kit's builder loaded through it
// (the client's tracer tests use this much). WorldTest adds the game-logic machine with a
// small program, the server's edict array with the world entity, and a fresh area tree.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "kit/bsp.h"
#include "kit/kit.h"
#include "kit/progs.h"
#include "models/model.h"
#include "models/models.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"
#include "support/fatal.h"
#include "support/host_error.h"
#include "support/tempdir.h"
#include "support/vm_reset.h"
#include "kit/engine_start.h"

// A map of the kit's builder, read back.
inline int32_t MapI32(const kit::Bytes& b, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
                                static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24);
}
// Where head node h of submodel n lies in the file.
inline size_t SubmodelHeadAt(const kit::Bytes& map, int n, int h)
{
    return static_cast<size_t>(kit::GetLump(map, kit::kLumpSubmodels).offset) +
           static_cast<size_t>(n) * kit::kBspRecordSize[kit::kLumpSubmodels] + 36 + 4 * static_cast<size_t>(h);
}

class MapTest : public testing::Test {
protected:
    TempDir base;
    std::vector<unsigned char> heap;
    const char* args[1] = {""};

    void SetUp() override
    {
        COM_InitArgs(1, args);
        heap.assign(48u << 20, 0);
        kit::StartModelRegistry(heap.data(), static_cast<int>(heap.size()), base.path().c_str());

        cl = ClientState{};
        memset(cl_entities, 0, sizeof cl_entities);
        cl_brush_entity_count = 0;
        server_state = ServerState{};
        env_engine.value = 0;
    }

    // The search path lived on this test's heap.
    void TearDown() override { com_search_list = nullptr; }

    // Writes the map as maps/<name>.bsp and loads it.
    Model* LoadMap(const kit::Bytes& map, const std::string& name = "test")
    {
        const std::string path = "maps/" + name + ".bsp";
        kit::WriteFile(base / ("vy1/" + path), map);
        Model* m = Mod_FindSlot(path.c_str());
        m->needs_load = 1;
        return Mod_LoadModel(m, 1);
    }
    static Model* Submodel(int n) { return Mod_FindSlot(("*" + std::to_string(n)).c_str()); }

};

// A box room 512 units wide and 256 tall around the origin, floor at z 0.
inline void AddBoxRoom(kit::MapBuilder& map)
{
    map.Room({-256, -256, 0}, {256, 256, 256});
}

class WorldTest : public MapTest {
protected:
    BuiltinFunction table[BuiltinCount];
    static inline std::function<void()> hook;  // what the program's builtin "hook" does
    int touched_global = 0, toucher_global = 0, trigger_global = 0, time_global = 0;
    int touch_function = 0;

    void SetUp() override
    {
        MapTest::SetUp();
        ResetGameLogicMachine();
        PR_RegisterCommands();
        memcpy(table, BuiltinTable, sizeof table);
        table[1] = [] {
            if (hook)
                hook();
        };
        pr_builtin_table = table;
        hook = nullptr;
        server_session.maxclients = 1;
        server_state.load_state = 1;
        server_state.time = 7.5;

        // A touch function that counts its calls, notes the trigger, the toucher and the time,
        // and calls the test's hook.
        kit::ProgramBuilder p;
        touched_global = p.GlobalFloat("touched", 0);
        toucher_global = p.Global("toucher", kit::Type::Entity);
        trigger_global = p.Global("trigger", kit::Type::Entity);
        time_global = p.GlobalFloat("touch_time", 0);
        const int hook_builtin = p.Builtin("hook", 1);
        auto fn = p.Function("count_touch");
        fn.Op(kit::OP_ADD_F, touched_global, p.Float(1), touched_global);
        fn.Op(kit::OP_STORE_ENT, kit::G_OTHER_ENTITY, toucher_global);
        fn.Op(kit::OP_STORE_ENT, kit::G_THIS_ENTITY, trigger_global);
        fn.Op(kit::OP_STORE_F, kit::G_GAME_TIME, time_global);
        fn.Call(hook_builtin);
        fn.Done();
        touch_function = fn.Index();
        p.CompleteEntryPoints();
        const kit::Bytes program = p.Build();
        const int size = PR_LoadProgsetFromMemory("progs.dat", program.data(), static_cast<int>(program.size()),
                                                  &progset_progs, 5927);
        ASSERT_GT(size, 0);
        progset_progs.edict_size = size;
        server_edict_size = size;
        server_state.edicts = static_cast<Edict*>(Hunk_AllocName(MAX_EDICTS * size, "edicts"));
        server_state.edict_count = server_session.maxclients + 1;
    }

    void TearDown() override
    {
        pr_builtin_table = BuiltinTable;
        hook = nullptr;
        server_state.edicts = nullptr;
        server_state.world_model = nullptr;
    }

    // Makes the map the server's world: model list, the world entity, the area tree.
    Model* UseWorld(const kit::Bytes& map)
    {
        Model* world = LoadMap(map);
        server_state.world_model = world;
        server_state.models[1] = world;
        for (int n = 1; n < world->numsubmodels; n++)
            server_state.models[1 + n] = Submodel(n);
        EntityFields* w = ED_Vars(server_state.edicts);
        w->solid_kind = SOLID_BSP;
        w->motion_kind = MOTION_PUSH;
        w->model_number = 1;
        SV_ResetWorld();
        return world;
    }

    static EntityFields* V(Edict* ed) { return ED_Vars(ed); }
    static Edict* World() { return server_state.edicts; }

    // A new entity with a box, linked without touches.
    Edict* Box(float solid, std::array<float, 3> at, std::array<float, 3> mins, std::array<float, 3> maxs,
               bool link = true)
    {
        Edict* ed = ED_Alloc();
        EntityFields* v = ED_Vars(ed);
        v->solid_kind = solid;
        v->motion_kind = 0;
        for (int i = 0; i < 3; i++) {
            v->position[i] = at[i];
            v->box_min[i] = mins[i];
            v->box_max[i] = maxs[i];
            v->box_size[i] = maxs[i] - mins[i];
        }
        if (link)
            SV_AreaLink(ed, 0);
        return ed;
    }

    // A brush entity of submodel n at a position, with the model's box.
    Edict* BrushEntity(int n, std::array<float, 3> at, std::array<float, 3> angles = {0, 0, 0})
    {
        Model* m = Submodel(n);
        Edict* ed = Box(SOLID_BSP, at, {m->mins[0], m->mins[1], m->mins[2]}, {m->maxs[0], m->maxs[1], m->maxs[2]},
                        false);
        EntityFields* v = ED_Vars(ed);
        v->motion_kind = MOTION_PUSH;
        v->model_number = static_cast<float>(1 + n);
        for (int i = 0; i < 3; i++)
            v->angles[i] = angles[i];
        SV_AreaLink(ed, 0);
        return ed;
    }

    // A trigger running the counting touch function.
    Edict* Trigger(std::array<float, 3> at, std::array<float, 3> mins, std::array<float, 3> maxs)
    {
        Edict* ed = Box(SOLID_TOUCH, at, mins, maxs, false);
        ED_Vars(ed)->touch = touch_function;
        SV_AreaLink(ed, 0);
        return ed;
    }

    float Touched() const { return pr_globals[touched_global].f; }
    Edict* Toucher() const { return ED_TryRef(pr_globals[toucher_global].i); }
    Edict* TouchedTrigger() const { return ED_TryRef(pr_globals[trigger_global].i); }
    float TouchTime() const { return pr_globals[time_global].f; }

    static trace Move(std::array<float, 3> start, std::array<float, 3> mins, std::array<float, 3> maxs,
                      std::array<float, 3> end, int kind = TRACE_NORMAL, Edict* ignored = nullptr)
    {
        return SV_TraceMove(start.data(), mins.data(), maxs.data(), end.data(), kind, ignored);
    }
    static trace Line(std::array<float, 3> start, std::array<float, 3> end, int kind = TRACE_NORMAL,
                      Edict* ignored = nullptr)
    {
        return Move(start, {0, 0, 0}, {0, 0, 0}, end, kind, ignored);
    }
};
