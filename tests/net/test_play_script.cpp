// The dedicated server as a new user starts it: scripts/play -dedicated (on the build this
// test belongs to, set up already), with the settings a windowed game saved beside it. It
// comes up on the sample's first level, says how clients join, runs of the saved settings
// what a server has, takes a client over UDP without anything typed at its console, and
// lists the sample's levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "support/datagram_client.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace {

// scripts/play with the arguments, on this build, generating the sample into the directory.
bool Play(Program& program, const std::string& sample, std::vector<std::string> arguments)
{
    setenv("KOVRA_PLAY_BUILT", "1", 1);
    setenv("KOVRA_PLAY_BUILD", BuildDir().c_str(), 1);
    setenv("KOVRA_PLAY_SAMPLE", sample.c_str(), 1);
    arguments.insert(arguments.begin(), {"/bin/bash", SourceDir() + "/scripts/play"});
    return program.Start(arguments, SourceDir());
}

TEST(PlayScript, TheDedicatedServerStartsOnTheFirstLevelAndTakesAUdpClient)
{
    TempDir dir;
    const std::string sample = dir / "sample";
    // What a windowed game saved: a binding, two settings of the client and one of the server.
    ASSERT_TRUE(kit::WriteFile(sample + "/corvalen/config.cfg",
                               "bind UPARROW \"+forward\"\ncl_forwardspeed \"200\"\n"
                               "sensitivity \"3\"\nsv_maxspeed \"300\"\n"));
    const int port = FreeUdpPort();
    Program server;
    ASSERT_TRUE(Play(server, sample, {"-dedicated", "-port", std::to_string(port)}));
    ASSERT_TRUE(server.ReadUntil("========Kovra Initialized=========\n", 60)) << server.output;
    const std::string& out = server.output;
    EXPECT_NE(out.find("\nA client joins this server with the console command: connect <address>:<port> \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nmap:     start\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\"port\" is \"" + std::to_string(port) + "\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nconfig.cfg: 2 settings of a client left out\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;

    proto::DatagramClient client;
    client.name = "visitor";
    ASSERT_TRUE(client.Connect(port)) << server.output;
    ASSERT_TRUE(client.ReadUntil([&] { return client.signon == SIGNON_INGAME; }, 30)) << server.output;
    ASSERT_FALSE(client.models.empty());
    EXPECT_EQ(client.models[0], "maps/start.bsp");
    // Standing at the first start, until its moves say otherwise.
    ASSERT_TRUE(client.ReadUntil([&] { return client.Origin()[2] != 0; }, 10));
    EXPECT_NEAR(client.Origin()[0], 0, 0.125);
    EXPECT_NEAR(client.Origin()[1], 0, 0.125);
    EXPECT_NEAR(client.Origin()[2], 24, 0.125);

    // The sample's two levels are listed.
    server.Type("maps\n");
    EXPECT_TRUE(server.ReadUntil("\n hall" + std::string(15, ' ') + "start\nFound 2 extra maps\n")) << server.output;

    // The saved server setting took; the server lists the player.
    server.Type("sv_maxspeed\nstatus\n");
    EXPECT_TRUE(server.ReadUntil("\"sv_maxspeed\" is \"300\"\n")) << server.output;
    EXPECT_TRUE(server.ReadUntil("players: 1 active (8 max)\n")) << server.output;
    EXPECT_TRUE(server.ReadUntil("visitor")) << server.output;
    server.Type("quit\n");
    EXPECT_TRUE(client.ReadUntil([&] { return client.disconnected; }, 20)) << server.output;
    EXPECT_EQ(server.Wait(), 0) << server.output;
}

// The client in a window joins that server the way the README says, with connect and the
// address and port in double quotes. Skipped without a display.
TEST(PlayScript, AWindowedClientJoinsWithConnect)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "a client needs a display";
    TempDir dir;
    const std::string sample = dir / "sample";
    const int port = FreeUdpPort();
    Program server;
    ASSERT_TRUE(Play(server, sample, {"-dedicated", "-port", std::to_string(port)}));
    ASSERT_TRUE(server.ReadUntil("========Kovra Initialized=========\n", 60)) << server.output;

    Program client;
    ASSERT_TRUE(client.Start({BuildDir() + "/kovra", "-window", "-width", "320", "-height", "240",
                              "+connect", "\"127.0.0.1:" + std::to_string(port) + "\""},
                             sample));
    bool joined = false;
    for (int i = 0; i < 60 && !joined; i++) {
        server.Type("status\n");
        joined = server.ReadUntil("players: 1 active", 1);
    }
    EXPECT_TRUE(joined) << server.output << "\nthe client:\n" << client.output;
    server.Type("quit\n");
    EXPECT_EQ(server.Wait(), 0) << server.output;
}

}  // namespace
