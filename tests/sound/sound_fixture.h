// What the sound tests start from: the sound system started once per test program with the
// simulated output (-simsound) over a heap and a base directory of its own, and for every
// test a clean channel table and registry, the clock at 0, the listener at the origin
// facing +x, and a ring of the test's own as the output: 11025 Hz, 16-bit stereo, 16384
// frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/wav.h"
#include "sound/snd_local.h"
#include "support/cvar_values.h"

class SoundTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static const std::string& GameDir();  // <base>/vy1

    // A sound made straight in the cache under the name: 8-bit (signed) or 16-bit samples.
    static sfx_t* MakeSound(const char* name, int width, const std::vector<int>& samples, int loop_start = -1);
    // A file written as sound/<name> and loaded through the registry; null when it does not load.
    static SoundCache* LoadFile(const std::string& name, const kit::Bytes& file);
    static sfx_t* WriteSound(const std::string& name, const kit::Wav& wav);

    // Starts the sound on a channel of the view entity (full volume on both sides); the
    // channel it took, null when none.
    static SoundChannel* PlayUnplaced(sfx_t* sfx, int entity_channel = 0);
    // The output ring: frame f's left and right values.
    int Left(int frame) const { return ring[(size_t)frame * 2]; }
    int Right(int frame) const { return ring[(size_t)frame * 2 + 1]; }

    DmaDescriptor descriptor = {};
    std::vector<int16_t> ring;  // 32768 samples
    CvarValues cvars;
};
