// The dedicated server as a program: kovra started on the generated sample base, driven
// through its standard input and the console proxy, checked by what it prints and how it
// ends. The executables are found beside the test program (the build directory).
#include "kit/bsp.h"
#include "kit/kit.h"
#include "kit/sample_map.h"
#include "support/sample_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class DedicatedServer : public SampleServer {
protected:
    // A whole session: types the lines into a started server, reads until the text shows,
    // quits; returns everything the server printed.
    std::string Session(const std::string& typed, const std::string& until)
    {
        Program server;
        if (!Started(server)) {
            ADD_FAILURE() << "no start: " << server.output;
            return server.output;
        }
        server.Type(typed);
        EXPECT_TRUE(server.ReadUntil(until)) << server.output;
        server.Type("quit\n");
        EXPECT_EQ(server.Wait(), 0) << server.output;
        return server.output;
    }
};

}  // namespace

TEST_F(DedicatedServer, RunsConsoleCommandsAndQuits)
{
    Program server;
    ASSERT_TRUE(Started(server)) << server.output;
    // Two lines arrive in one go: they run as two commands.
    server.Type("echo hello\necho second line\n");
    server.Type("path\n");
    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0) << server.output;

    const std::string& out = server.output;
    EXPECT_EQ(out.find("Host_Init\n"), 0u) << out;
    EXPECT_NE(out.find("megabyte heap\n"), std::string::npos) << out;
    // The typed lines are echoed; each runs as a command of its own.
    EXPECT_NE(out.find("echo hello\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nhello \n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsecond line \n"), std::string::npos) << out;
    EXPECT_NE(out.find(base + "/vy1"), std::string::npos) << out;  // the search path
    // A dedicated server writes no config.cfg.
    struct stat st;
    EXPECT_NE(stat((base + "/corvalen/config.cfg").c_str(), &st), 0);
}

// The cvar scripting commands are there from the start: a cvar made with set shows up in
// cvarlist, newest first, beside the declared ones with their flags.
TEST_F(DedicatedServer, CvarlistListsTheCvars)
{
    const std::string out = Session("set e2e_var \"two words\"\ncvarlist\n", " cvars\n");
    const size_t list = out.find("cvarlist\r\n");
    ASSERT_NE(list, std::string::npos) << out;
    const size_t mine = out.find("\n  U e2e_var \"two words\"\n", list);
    const size_t frags = out.find("\n S  fraglimit \"0\"\n", list);
    const size_t temp = out.find("\n    temp2 \"0\"\n", list);
    const size_t archived = out.find("\n*   max_fps \"800\"\n", list);
    EXPECT_NE(mine, std::string::npos) << out;
    EXPECT_NE(frags, std::string::npos) << out;
    EXPECT_NE(archived, std::string::npos) << out;
    ASSERT_NE(temp, std::string::npos) << out;
    EXPECT_LT(mine, temp) << out;  // the newest first
    EXPECT_LT(temp, frags) << out;  // temp2 was registered after fraglimit

    // The count line closes the listing and counts every line of it.
    const size_t count_at = out.find(" cvars\n", list);
    const size_t count_line = out.rfind('\n', count_at) + 1;
    const int count = std::stoi(out.substr(count_line, count_at - count_line));
    const size_t first = list + strlen("cvarlist\r\n");
    EXPECT_EQ(std::count(out.begin() + (long)first, out.begin() + (long)count_line, '\n'), count)
        << out;
}

TEST_F(DedicatedServer, FatalErrorAtStartExitsWithOneWithoutWaitingOnClosedInput)
{
    unlink((base + "/vy1/gfx.wad").c_str());
    Program server;
    ASSERT_TRUE(server.Start({kovra, "-dedicated"}, base));
    server.CloseInput();
    const double start = Now();
    EXPECT_EQ(server.Wait(), 1) << server.output;
    EXPECT_LT(Now() - start, 20.0);
    EXPECT_NE(server.output.find("***********************************\nERROR: W_LoadWadFile"),
              std::string::npos)
        << server.output;
    EXPECT_NE(server.output.find("Press Enter to exit\n"), std::string::npos) << server.output;
}

TEST_F(DedicatedServer, FatalWaitEndsWithEnter)
{
    unlink((base + "/vy1/gfx.wad").c_str());
    Program server;
    ASSERT_TRUE(server.Start({kovra, "-dedicated"}, base));
    ASSERT_TRUE(server.ReadUntil("Press Enter to exit\n")) << server.output;
    server.Type("\n");
    EXPECT_EQ(server.Wait(), 1) << server.output;
}

// The controlling process's side of the console proxy: a shared memory file and two events
// handed down as descriptors.
TEST_F(DedicatedServer, ConsoleProxyTypesAndReadsTheScreen)
{
    const size_t size = 8192;
    int memory = memfd_create("conproc", 0);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(ftruncate(memory, (off_t)size), 0);
    int request = eventfd(0, 0);
    int answer = eventfd(0, 0);
    ASSERT_GE(request, 0);
    ASSERT_GE(answer, 0);
    auto* view = (uint8_t*)mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    ASSERT_NE(view, MAP_FAILED);

    auto word = [&](size_t at) {
        int32_t v;
        memcpy(&v, view + at, 4);
        return v;
    };
    auto set_word = [&](size_t at, int32_t v) { memcpy(view + at, &v, 4); };
    // Sends the request in the view and waits for the answer event.
    auto ask = [&]() {
        uint64_t one = 1;
        EXPECT_EQ(write(request, &one, 8), 8);
        struct pollfd p = {answer, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 30000), 1);
        uint64_t got;
        EXPECT_EQ(read(answer, &got, 8), 8);
    };

    Program server;
    ASSERT_TRUE(Started(server, {"-HFILE", std::to_string(memory), "-HPARENT", std::to_string(request), "-HCHILD",
                                 std::to_string(answer)}))
        << server.output;

    set_word(0, 4);
    ask();
    EXPECT_EQ(word(0), 1);
    EXPECT_EQ(word(4), 25);  // the proxy sets up 80 x 25

    set_word(0, 2);
    strcpy((char*)view + 4, "echo through the proxy\n");
    ask();
    EXPECT_EQ(word(0), 1);
    EXPECT_STREQ((const char*)view + 4, "echo through the proxy\r");
    ASSERT_TRUE(server.ReadUntil("through the proxy \n")) << server.output;

    set_word(0, 3);
    set_word(4, 0);
    set_word(8, 24);
    ask();
    EXPECT_EQ(word(0), 1);
    std::string screen((const char*)view + 4);
    EXPECT_EQ(screen.size(), 25u * 80);
    std::vector<std::string> lines;
    for (size_t i = 0; i < screen.size(); i += 80) {
        std::string line = screen.substr(i, 80);
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "echo through the proxy"), lines.end())
        << screen;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "through the proxy"), lines.end()) << screen;

    // A range far beyond the view is cut to it.
    set_word(0, 3);
    set_word(4, 0);
    set_word(8, 1 << 30);
    ask();
    EXPECT_EQ(word(0), 1);
    EXPECT_EQ(strnlen((const char*)view + 4, size - 4), 25u * 80);

    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0) << server.output;
    munmap(view, size);
    close(memory);
    close(request);
    close(answer);
}

// ---------------------------------------------------------------------------------------
// Maps

// The sample map spawns with its entities: the world, the eight slots' edicts, the door, the
// lift, the monster, the exit, the four spawn points, the spark fountain and the rain.
TEST_F(DedicatedServer, MapStartSpawnsTheSample)
{
    const std::string out = Session("map start\nedictcount\nedicts\n", "\nEDICT 18:\n");
    EXPECT_NE(out.find("num_edicts: 19\nactive    : 19\nview      :  4\ntouch     :  5\nstep      :  1\n"),
              std::string::npos)
        << out;
    const size_t list = out.find("\n19 entities\n");
    ASSERT_NE(list, std::string::npos) << out;
    const size_t world = out.find("\nEDICT 0:\n", list);
    const size_t door = out.find("\nEDICT 9:\n", list);
    const size_t lift = out.find("\nEDICT 10:\n", list);
    const size_t monster = out.find("\nEDICT 11:\n", list);
    const size_t exit = out.find("\nEDICT 12:\n", list);
    const size_t spot = out.find("\nEDICT 13:\n", list);
    ASSERT_NE(world, std::string::npos) << out;
    ASSERT_NE(door, std::string::npos) << out;
    ASSERT_NE(lift, std::string::npos) << out;
    ASSERT_NE(monster, std::string::npos) << out;
    ASSERT_NE(exit, std::string::npos) << out;
    ASSERT_NE(spot, std::string::npos) << out;
    const std::string world_text = out.substr(world, door - world);
    EXPECT_NE(world_text.find("classname      worldspawn\n"), std::string::npos) << world_text;
    EXPECT_NE(world_text.find("model_path     maps/start.bsp\n"), std::string::npos) << world_text;
    EXPECT_NE(world_text.find("message_text   The sample rooms\n"), std::string::npos) << world_text;
    const std::string door_text = out.substr(door, lift - door);
    EXPECT_NE(door_text.find("classname      func_door\n"), std::string::npos) << door_text;
    EXPECT_NE(door_text.find("model_path     *1\n"), std::string::npos) << door_text;
    EXPECT_NE(door_text.find("solid_kind       4.0\n"), std::string::npos) << door_text;
    const std::string lift_text = out.substr(lift, monster - lift);
    EXPECT_NE(lift_text.find("classname      func_lift\n"), std::string::npos) << lift_text;
    EXPECT_NE(lift_text.find("model_path     *2\n"), std::string::npos) << lift_text;
    const std::string monster_text = out.substr(monster, exit - monster);
    EXPECT_NE(monster_text.find("classname      monster_wanderer\n"), std::string::npos) << monster_text;
    EXPECT_NE(monster_text.find("model_path     progs/monster.mdl\n"), std::string::npos) << monster_text;
    // The exit is a trigger with nothing to draw.
    const std::string exit_text = out.substr(exit, spot - exit);
    EXPECT_NE(exit_text.find("classname      trigger_changelevel\n"), std::string::npos) << exit_text;
    EXPECT_NE(exit_text.find("solid_kind       1.0\n"), std::string::npos) << exit_text;
    EXPECT_NE(exit_text.find("map            hall\n"), std::string::npos) << exit_text;
    EXPECT_EQ(exit_text.find("model_path"), std::string::npos) << exit_text;
    EXPECT_NE(out.find("position       '  0.0   0.0  24.0'\n", spot), std::string::npos) << out;
}

// The slot count set before the spawn decides the edicts the slots take.
TEST_F(DedicatedServer, MaxPlayersThenMapStartGivesFourSlots)
{
    const std::string out = Session("maxplayers 4\nmap start\nedictcount\n", "step      :");
    if (out.find("Unknown command \"maxplayers\"") != std::string::npos)
        GTEST_SKIP() << "the maxplayers command comes with the networking layer";
    EXPECT_NE(out.find("num_edicts: 15\n"), std::string::npos) << out;  // 4 slots and 10 entities
}

// A map that is not there, or a name outside the game tree, spawns nothing; the console
// goes on answering.
TEST_F(DedicatedServer, MapThatCannotSpawnLeavesTheConsoleAnswering)
{
    const std::string out = Session("map nosuch\nmap ../vy1/maps/start\necho still here\n", "\nstill here \n");
    EXPECT_NE(out.find("Couldn't spawn server nosuch.bsp\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SpawnServer: refused map name ../vy1/maps/start\n"), std::string::npos) << out;
}

// Entity text that is not a list of blocks is a fatal error of the map: the server shows
// it and ends when Enter is pressed.
TEST_F(DedicatedServer, MalformedEntityTextEndsTheServerWithItsError)
{
    kit::Bytes map = kit::SampleMap();
    const std::string junk = "junk {";
    kit::ReplaceLump(map, kit::kLumpEntities, kit::Bytes(junk.begin(), junk.end() + 1));
    ASSERT_TRUE(kit::WriteFile(base + "/vy1/maps/broken.bsp", map));

    Program server;
    ASSERT_TRUE(Started(server)) << server.output;
    server.Type("map broken\n");
    ASSERT_TRUE(server.ReadUntil("Press Enter to exit\n")) << server.output;
    server.Type("\n");
    EXPECT_EQ(server.Wait(), 1) << server.output;
    EXPECT_NE(server.output.find("ERROR: ED_LoadFromFile: found junk when expecting {\n"), std::string::npos)
        << server.output;
}
