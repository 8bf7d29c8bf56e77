// kovra itself run as a dedicated server on the sample game that make_sample generates into
// a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program.h"
#include "support/tempdir.h"

struct SampleGame {
    TempDir dir;
    std::string base;   // the sample's base directory
    std::string kovra;  // the program
    int port = 0;       // the UDP port of the last server started

    // Generates the sample game into base.
    void WriteSample();
    // Starts kovra -dedicated with the options on the sample and waits until it is up. Each
    // server listens on a port of its own, so that servers of tests that run at the same
    // time do not meet.
    bool Started(Program& server, const std::vector<std::string>& options = {});
};

class SampleServer : public testing::Test, public SampleGame {
protected:
    void SetUp() override { WriteSample(); }
};
