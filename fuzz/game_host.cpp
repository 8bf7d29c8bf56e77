#include "fuzz/game_host.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "fuzz/fuzz.h"
#include "fuzz/net_harness.h"
#include "kit/bsp.h"
#include "kit/fake_lan.h"
#include "kit/image.h"
#include "kit/sample_models.h"
#include "kit/sample_progs.h"
#include "kit/wad.h"
#include "kit/wav.h"
#include "net/net.h"
#include "net/net_dgrm.h"
#include "net/net_loop.h"
#include "render/render.h"
#include "server/server.h"

namespace fuzz {

const char* const kGameLevel = "hall";

namespace {

constexpr int kHeapSize = 48 << 20;

void Write(const std::string& game_path, const kit::Bytes& bytes)
{
    WriteGameFile(game_path, bytes.data(), bytes.size());
}

kit::Bytes HallMap()
{
    using kit::Contents;
    kit::MapBuilder map(29);
    map.WorldKeys({{"message_text", "The fuzzing hall"}, {"sky", "night"}, {"fog", "0.05 0.2 0.3 0.4"}});
    // The first room: the start, a lift, a pool under the sky, the static models.
    map.Room({-256, -256, 0}, {256, 256, 192});
    map.Box({-256, -256, 160}, {256, 256, 192}, Contents::Sky, "sky1");
    map.Box({96, 96, 0}, {224, 224, 24}, Contents::Water, "*water");
    map.BrushEntity({{"classname", "func_lift"}}, {{{-224, 96, 0}, {-96, 224, 8}, Contents::Solid, "door"}});
    map.BrushEntity({{"classname", "func_illusionary"}}, {{{-200, -200, 0}, {-168, -168, 64}, Contents::Solid, "glass"}});
    map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}, {"angles", "0 90 0"}});
    map.Entity({{"classname", "misc_model"}, {"position", "-64 200 64"}, {"model_path", "progs/s_light.spr"}});
    map.Entity({{"classname", "misc_model"}, {"position", "64 -200 24"}, {"angles", "0 45 0"},
                {"model_path", "progs/monster.mdl"}});
    map.Entity({{"classname", "play_ambient"}, {"position", "0 -128 64"}, {"noise_path", "ambience/hum.wav"}});
    // The door, and the hall behind it with the monster.
    map.Room({256, -64, 0}, {512, 64, 128});
    map.BrushEntity({{"classname", "func_door"}}, {{{376, -64, 0}, {392, 64, 128}, Contents::Solid, "door"}});
    map.Room({512, -256, 0}, {1024, 256, 256});
    map.Entity({{"classname", "monster_wanderer"}, {"position", "960 -192 40"}, {"angles", "0 180 0"}});
    return map.Build();
}

void WriteGame()
{
    kit::Bytes font(128 * 128, 1);
    Write("gfx.wad", kit::BuildWad("WAD2", {{"conchars", kit::kWadMiptex, font}}));
    Write("kovra.rc", kit::Bytes());
    Write("progs.dat", kit::SampleProgs());
    Write("progs/player.mdl", kit::SamplePlayerModel());
    Write("progs/monster.mdl", kit::SampleMonsterModel());
    Write("progs/rocket.mdl", kit::SampleRocketModel());
    Write("progs/s_light.spr", kit::SampleLightSprite());
    const kit::Bytes beam = kit::SampleBeamModel();
    for (const char* name : kit::kSampleBeamModelNames)
        Write(name, beam);
    kit::Wav hum;
    hum.samples = kit::ToneSamples(hum.rate, 0.5f, 110, 8000);
    Write("ambience/hum.wav", kit::BuildWav(hum));
    Write(std::string("maps/") + kGameLevel + ".bsp", HallMap());
    // The faces of the level's sky box, where the image search looks first.
    for (const char* face : {"rt", "bk", "lf", "ft", "up", "dn"})
        Write(std::string("textures/progs/night") + face + ".tga", kit::MakeTga(8, 8, kit::Bytes(8 * 8 * 4, 90)));
}

int NoLan()
{
    return -1;
}

// The clock the host reads: it moves with the frames the harness runs (RunFrame), and a
// millisecond at every reading besides, so that the engine's waits for time end.
uint64_t clock_micros = 0;
uint64_t ReadClock()
{
    clock_micros += 1000;
    return clock_micros;
}
uint64_t ClockFrequency()
{
    return 1000000;
}

uint8_t palette[HOST_PALETTE_SIZE];
uint8_t colour_map[HOST_COLOUR_MAP_SIZE];

// Every cvar as the start-up left it: what an input sets (a server's stuffed text, a saved
// game's skill) is put back before the next one, so that each input starts the same game.
struct SavedCvar {
    CvarRecord* record;
    std::string text;
    float value;
    CvarRecord* link;
};
std::vector<SavedCvar> saved_cvars;

void Harmless() {}

}  // namespace

void StartGameHost()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartEngine(4 << 20);  // the base directory and the fatal hook; the host has its own heap
    SetUp("starting the game host", [] {
        WriteGame();
        // The program's own directory, where saved games and demos are written.
        std::filesystem::create_directories(BaseDir() + "/corvalen");
        static const char* args[] = {"", "-dedicated", "8"};
        COM_InitArgs(3, args);
        command_list = nullptr;
        alias_list = nullptr;
        cvar_list = nullptr;
        com_search_list = nullptr;
        sys_read_counter = ReadClock;
        sys_counter_frequency = ClockFrequency;
        Sys_PlatformInit();
        sys_dedicated_mode = 0;  // images load as a client's do; nothing is printed on standard output
        net_landrivers[0] = kit::fake_lan::Driver();
        for (int i = 1; i < NET_LANDRIVER_COUNT; i++)
            net_landrivers[i].Init = NoLan;
        kit::fake_lan::Reset();
        kit::fake_lan::record_wire = false;

        static unsigned char* heap = static_cast<unsigned char*>(aligned_alloc(16, kHeapSize));
        HostParams params = {BaseDir().c_str(), nullptr, com_arg_count, com_arg_list, heap, kHeapSize};
        Host_Init(&params);

        // The client half a listen server has beside its server, without the window, the 2D
        // drawing, the status bar and the devices: the renderer's and the client's start-up
        // register their commands and cvars, which only the start-up may do.
        client_session.state = 1;
        Host_MakeBuiltinPalette(palette);
        Host_MakeBuiltinColourMap(palette, colour_map);
        host_palette = palette;
        host_colour_map = colour_map;
        vid_state.colour_map = colour_map;
        host_ready = 0;
        R_InitRenderer();
        CL_Startup();
        host_ready = 1;
        host_hunk_mark = Hunk_LowMark();  // what the client's start-up took stays for the run
        net_drivers[NET_LOOPBACK_DRIVER].initialized = 1;
        host_abort_point = 1;

        // What a server may stuff into its client's console and would end the run or write
        // the console's files.
        for (const char* name : {"quit", "condump", "condebug"})
            if (CommandRecord* c = Cmd_FindCommand(name))
                c->handler = Harmless;
        for (CvarRecord* v = cvar_list; v; v = v->next)
            saved_cvars.push_back({v, v->string ? v->string : "", v->value, v->link});
    });
}

void ResetGame()
{
    SetUp("resetting the game", [] {
        client_session.start_demo_index = -1;
        CL_DropConnection();
        if (client_session.recording)
            CL_StopRecording();
        Host_ShutdownServer(1);
        for (int i = 0; i < server_session.maxclientslimit; i++) {
            host_client = &server_session.clients[i];
            if (host_client->active)
                Host_DropClient(1);
        }
        memset(server_session.clients, 0, (size_t)server_session.maxclientslimit * sizeof(ClientSlot));
        for (ksocket* s = net_active_sockets; s;) {
            ksocket* next = s->next;
            NET_CloseKSocket(s);
            s = next;
        }
        loop_client = nullptr;
        loop_server = nullptr;
        loop_connect_pending = 0;
        net_live_connections = 0;
        net_active_count = 0;
        kit::fake_lan::ClearTraffic();
        for (int i = 0; i < 100000 && (dgram_test_running || dgram_test2_running); i++)
            NET_RunPollQueue();
        net_poll_queue = nullptr;
        host_cache_used = 0;
        search_running = 0;
        SZ_Empty(&command_buffer);
        cbuf_wait_pending = 0;
        cbuf_wait_count = 0;
        Cmd_ExecuteLine("unaliasall", 1);
        for (const SavedCvar& v : saved_cvars) {
            if (!v.record->string || v.text != v.record->string || v.record->value != v.value)
                Cvar_Set(v.record->name, v.text.c_str());
            v.record->link = v.link;
        }
        key_dest = 0;
        host_error_active = 0;
        Sys_SeedRandom(1);
    });
}

void StartLocalGame(int players, int stage)
{
    ResetGame();
    SetUp("starting the level and signing the local client on", [&] {
        Cmd_ExecuteLine(COM_TempFormat("maxplayers %d", players), 1);
        // Without a client half the map command connects no local client.
        if (stage == 0)
            client_session.state = 0;
        Cmd_ExecuteLine(COM_TempFormat("map %s", kGameLevel), 1);
        if (stage == 0)
            client_session.state = 1;
        if (!server_state.active)
            throw std::runtime_error(std::string("the level did not start: ") + RecentConsoleText());
        if (stage > 0 && !RunFramesUntilStage(stage))
            throw std::runtime_error("the local client stopped at sign-on stage " +
                                     std::to_string(client_session.signon));
    });
}

void RunFrame(double seconds)
{
    clock_micros += (uint64_t)(seconds * 1e6);
    Host_FrameBody((float)seconds);
    if (client_session.state != 2 || client_session.signon != SIGNON_INGAME || !cl.world_model)
        return;
    // The view the screen update computes before it draws.
    if (cl.intermission)
        V_IntermissionView();
    else if (!cl.paused)
        V_ComputeView();
    V_DrawWorldView();
    V_UpdateBlend();
}

bool RunFramesUntilStage(int stage, int frames)
{
    for (int i = 0; i < frames && client_session.signon < stage; i++) {
        if (client_session.state != 2)
            return false;
        RunFrame();
    }
    return client_session.signon >= stage;
}

void SendRecords(ksocket* const* end, const uint8_t* data, size_t size, std::vector<kit::Bytes>* taken,
                 int frames)
{
    for (const InputPacket& record : Packets(data, size)) {
        if (!*end || record.bytes.size() > NET_MAX_MESSAGE - LOOP_RECORD_HEADER)
            break;
        static uint8_t bytes[NET_MAX_MESSAGE];
        if (!record.bytes.empty())
            memcpy(bytes, record.bytes.data(), record.bytes.size());
        sizebuf message = {0, 0, bytes, (int)sizeof bytes, (int)record.bytes.size()};
        const int sent = record.sender & 1 ? NET_SendUnreliable(*end, &message) : NET_SendMessage(*end, &message);
        if (sent == 1)
            taken->push_back(record.bytes);
        if (!(record.sender & 2))
            RunFrame();
    }
    for (int i = 0; i < frames; i++)
        RunFrame();
}

}  // namespace fuzz
