// What the spawn tests start from: a started host on a temporary base directory (vy1 with a
// gfx.wad, the sample's player and monster models and whatever map and game logic the test
// writes), connections of the test's own in the client slots, and a builtin that calls back
// into the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/dedicated.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/bsp.h"
#include "kit/kit.h"
#include "kit/progs.h"
#include "kit/sample_models.h"
#include "kit/sample_progs.h"
#include "kit/wad.h"
#include "models/model.h"
#include "net/net.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"
#include "support/console_capture.h"
#include "support/fatal.h"
#include "support/host_fixture.h"
#include "support/host_error.h"
#include "support/protocol_decoder.h"
#include "support/wire.h"


inline kit::Bytes Bytes(const sizebuf& buffer)
{
    return kit::Bytes(buffer.data, buffer.data + buffer.cursize);
}

// The builtin number the test programs call back through ("hook").
constexpr int kHookBuiltin = 200;

// Game logic for the spawn tests: worldspawn registers the player's model (every slot's
// baseline needs it) and then runs what the test adds to it; the test adds further
// functions of its own.
using WorldBody = std::function<void(kit::ProgramBuilder&, kit::ProgramBuilder::Func&)>;
using MoreLogic = std::function<void(kit::ProgramBuilder&)>;
inline kit::Bytes GameProgram(const WorldBody& world = {}, const MoreLogic& more = {})
{
    kit::ProgramBuilder p;
    const int precache_model = p.Builtin("precache_model", 20, {kit::Type::String});
    p.Builtin("hook", kHookBuiltin);
    auto worldspawn = p.Function("worldspawn");
    worldspawn.Call(precache_model, {p.String("progs/player.mdl")});
    if (world)
        world(p, worldspawn);
    worldspawn.Done();
    if (more)
        more(p);
    p.CompleteEntryPoints();
    return p.Build();
}

// A room with one brush entity (submodel 1) and the entities given.
inline kit::Bytes RoomMap(const std::vector<kit::KeyValues>& entities = {},
                          const kit::KeyValues& world_keys = {},
                          const kit::KeyValues& brush_keys = {{"classname", "func_wall"}})
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    if (!world_keys.empty())
        map.WorldKeys(world_keys);
    map.BrushEntity(brush_keys, {{{-32, -32, 0}, {32, 32, 64}, kit::Contents::Solid, ""}});
    for (const kit::KeyValues& e : entities)
        map.Entity(e);
    return map.Build();
}

class SpawnTest : public HostFixture {
protected:
    std::vector<std::unique_ptr<ksocket>> sockets;
    BuiltinFunction table[BuiltinCount];
    static inline std::function<void()> hook;

    void SetUp() override
    {
        hook = nullptr;
        ASSERT_TRUE(kit::WriteFile(dir / "vy1/progs/player.mdl", kit::SamplePlayerModel()));
        ASSERT_TRUE(kit::WriteFile(dir / "vy1/progs/monster.mdl", kit::SampleMonsterModel()));
        ASSERT_TRUE(kit::WriteFile(dir / "vy1/progs/rocket.mdl", kit::SampleRocketModel()));
    }
    void TearDown() override
    {
        hook = nullptr;
        host_abort_point = 0;
        pr_builtin_table = BuiltinTable;
        HostFixture::TearDown();
    }

    void WriteMap(const std::string& path, const kit::Bytes& map)
    {
        ASSERT_TRUE(kit::WriteFile(dir / ("vy1/" + path), map));
    }
    void WriteProgs(const kit::Bytes& program, const std::string& name = "progs.dat")
    {
        ASSERT_TRUE(kit::WriteFile(dir / ("vy1/" + name), program));
    }

    // Starts the host with these command-line options (-dedicated N for N slots) on a heap
    // that holds the edicts. Host_Error then unwinds to the test as it would to a frame, and
    // the builtin "hook" calls the test's hook.
    // False when the test cannot run here (a client start without a display).
    bool Start(std::vector<std::string> options = {})
    {
        if (!HostFixture::Start(std::move(options), 64 << 20))
            return false;
        host_abort_point = 1;
        memcpy(table, BuiltinTable, sizeof table);
        table[kHookBuiltin] = [] {
            if (hook)
                hook();
        };
        pr_builtin_table = table;
        return true;
    }

    // A command registered after start-up; its record stays below the level memory that
    // every spawn releases.
    static void AddCommand(const char* name, CommandHandler handler)
    {
        HostFixture::AddCommand(name, handler);
        if (!server_state.active)
            host_hunk_mark = Hunk_LowMark();
    }

    // Puts the test's own handler in place of a registered command's, to see it run.
    static void ReplaceHandler(const char* name, CommandHandler handler)
    {
        CommandRecord* command = Cmd_FindCommand(name);
        ASSERT_NE(command, nullptr) << name;
        command->handler = handler;
    }

    // A connection of our own taken into slot index.
    ClientSlot* Connect(int index, const char* address = "test:1")
    {
        sockets.push_back(std::make_unique<ksocket>());
        ksocket* sock = sockets.back().get();
        snprintf(sock->address_text, sizeof sock->address_text, "%s", address);
        ClientSlot* slot = &server_session.clients[index];
        slot->connection = sock;
        SV_InitClientSlot(index);
        return slot;
    }

    static EntityFields* V(int n) { return ED_Vars(EDICT_NUM(n)); }
    static std::string Text(int32_t offset)
    {
        const char* s = PR_TryString(offset);
        return s ? s : "<bad>";
    }
    // The first edict in use after the slots whose class is the name; null for none.
    static Edict* Find(const char* classname)
    {
        for (int e = server_session.maxclients + 1; e < server_state.edict_count; e++) {
            Edict* ed = EDICT_NUM(e);
            if (!ed->is_free && Text(ED_Vars(ed)->classname) == classname)
                return ed;
        }
        return nullptr;
    }
};
