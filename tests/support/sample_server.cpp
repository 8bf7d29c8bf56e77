/*
 * WriteSample sets base and kovra, from which Started builds its command line, so it has to run
 * first.
 */
#include "support/sample_server.h"

void SampleGame::WriteSample()
{
    base = dir / "base";
    kovra = BuildDir() + "/kovra";
    Program sample;
    // A failed ASSERT returns from this function alone; a caller has to check for fatal failures
    // itself.
    ASSERT_TRUE(sample.Start({BuildDir() + "/make_sample", base}, dir.path()));
    ASSERT_EQ(sample.Wait(), 0) << sample.output;
}

bool SampleGame::Started(Program& server, const std::vector<std::string>& options)
{
    port = FreeUdpPort();
    std::vector<std::string> command = {kovra, "-dedicated", "-port", std::to_string(port)};
    command.insert(command.end(), options.begin(), options.end());
    // A launch that fails is not waited for.
    return server.Start(command, base) && server.ReadUntil("========Kovra Initialized=========\n");
}
