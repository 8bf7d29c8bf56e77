#include "core/common.h"
#include "core/dedicated.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "support/fatal.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

TEST(Sys, FatalErrorFormatsAndExitsWithOne)
{
    EXPECT_EXIT((NoDisplay(), Sys_FatalError("broken %d", 7)), testing::ExitedWithCode(1), "broken 7");
}

TEST(Sys, FatalTrapTurnsFatalErrorIntoException)
{
    EXPECT_FATAL(Sys_FatalError("Z_Malloc: failed on allocation of %i bytes", 12),
                 "Z_Malloc: failed on allocation of 12 bytes");
}

// A dedicated server frames the text with asterisk lines on its console and waits for
// Enter; with its input at end of file nothing can be typed, so it exits at once.
TEST(Sys, DedicatedFatalErrorFramesTextAndDoesNotWaitOnClosedInput)
{
    EXPECT_EXIT(
        {
            sys_dedicated_mode = 1;
            sys_console_input = open("/dev/null", O_RDONLY);
            sys_console_output = 2;
            Sys_FatalError("W_LoadWadFile: couldn't load %s", "gfx.wad");
        },
        testing::ExitedWithCode(1),
        "\n\\*{35}\nERROR: W_LoadWadFile: couldn't load gfx.wad\nPress Enter to exit\n\\*{35}\n");
}

// ---------------------------------------------------------------------------------------
// The command line

static std::vector<std::string> Split(std::string line)
{
    const char* table[SYS_MAX_ARGS];
    int count = Sys_SplitCommandLine(line.data(), table);
    std::vector<std::string> out(table, table + count);
    return out;
}

TEST(SysCommandLine, SplitsByTheEngineRule)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        V args;
    } cases[] = {
        {"", {""}},
        {"   ", {""}},
        {"-dedicated 4 +map start", {"", "-dedicated", "4", "+map", "start"}},
        // Quotes mean nothing: they stay in the words they touch.
        {"+name \"big bad\"", {"", "+name", "\"big", "bad\""}},
        // Tabs, control bytes, DEL and bytes above 0x7E separate like blanks.
        {"a\tb\x01" "c\x7f" "d\xe9" "e", {"", "a", "b", "c", "d", "e"}},
        {"  lead  trail  ", {"", "lead", "trail"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.line), c.args) << "line: " << c.line;
}

TEST(SysCommandLine, KeepsArgumentZeroAndTheFirst49Words)
{
    std::string line;
    for (int i = 1; i <= 60; i++)
        line += "w" + std::to_string(i) + " ";
    std::vector<std::string> args = Split(line);
    ASSERT_EQ(args.size(), 50u);
    EXPECT_EQ(args[0], "");
    EXPECT_EQ(args[1], "w1");
    EXPECT_EQ(args[49], "w49");
}

// ---------------------------------------------------------------------------------------
// The heap size

TEST(SysHeap, SizeFromMemoryAndArguments)
{
    const uint64_t MB = 1024 * 1024;
    struct Case {
        uint64_t available, total;
        const char* heapsize;
        int expected;
    } cases[] = {
        {4 * MB, 64 * MB, nullptr, 32 * 1024 * 1024},   // half the total
        {200 * MB, 256 * MB, nullptr, 0x3000000},       // capped at 48 MB
        {1 * MB, 2 * MB, nullptr, 0x880000},            // at least 8.5 MB
        {40 * MB, 64 * MB, nullptr, 40 * 1024 * 1024},  // what is available
        // Memory sizes far beyond 32 bits (compared in 64 bits, not as signed 32-bit).
        {6ull * 1024 * MB, 16ull * 1024 * MB, nullptr, 0x3000000},
        {3ull * 1024 * MB, 5ull * 1024 * MB, nullptr, 0x3000000},
        {4 * MB, 64 * MB, "65536", 64 * 1024 * 1024},  // kilobytes, on any machine
        {4 * MB, 64 * MB, "100", 100 * 1024},           // no lower bound
        {4 * MB, 64 * MB, "4000000", SYS_MAX_HEAP},     // would overflow 32 bits
        {4 * MB, 64 * MB, "-5", 0},
        {4 * MB, 64 * MB, "lots", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sys_ComputeHeapSize(c.available, c.total, c.heapsize), c.expected)
            << c.available << " " << c.total << " " << (c.heapsize ? c.heapsize : "-");
}

// ---------------------------------------------------------------------------------------
// The clock

static uint64_t (*const default_read_counter)() = sys_read_counter;
static uint64_t (*const default_counter_frequency)() = sys_counter_frequency;
static uint64_t fake_counter = 0;
static uint64_t fake_frequency = 0;
static uint64_t FakeCounter() { return fake_counter; }
static uint64_t FakeFrequency() { return fake_frequency; }

class SysClock : public testing::Test {
protected:
    void SetUp() override
    {
        sys_read_counter = FakeCounter;
        sys_counter_frequency = FakeFrequency;
        const char* args[] = {""};
        COM_InitArgs(1, args);
    }
    void Start(uint64_t frequency, uint64_t counter)
    {
        fake_frequency = frequency;
        fake_counter = counter;
        Sys_PlatformInit();
    }
};

TEST_F(SysClock, FrequencyIsReducedToAtMostTwoMillionTicks)
{
    struct Case {
        uint64_t frequency;
        int shift;
    } cases[] = {
        {3579545, 1}, {1193182, 0}, {2000000, 0}, {2000001, 1}, {1000000000, 9},
        {1ull << 40, 20},  // the high 32 bits alone force shifts
    };
    for (const Case& c : cases) {
        Start(c.frequency, 0);
        EXPECT_EQ(sys_timer_shift, c.shift) << c.frequency;
        EXPECT_DOUBLE_EQ(sys_timer_scale, 1.0 / (double)(c.frequency >> c.shift)) << c.frequency;
    }
}

TEST_F(SysClock, NoTimerIsFatal)
{
    fake_frequency = 0;
    EXPECT_FATAL(Sys_PlatformInit(), "No hardware timer available");
}

TEST_F(SysClock, ReadingsFollowTheShiftedThirtyTwoBitCounter)
{
    // 2 MHz: one tick is half a microsecond; no shift.
    Start(2000000, 1000);
    EXPECT_EQ(Sys_GetTime(), 0.0);  // nothing moved since the start

    struct Step {
        uint64_t counter;
        double clock;
    } steps[] = {
        {1000 + 2000000, 1.0},        // one second on
        {1000 + 2000000, 1.0},        // not moved: exactly the previous value
        {1000 + 1999000, 1.0},        // moved back a little: held
        {1000 + 2000000, 1.0005},     // forward again from the lower reading
        {0xFFFFFFF0ull, 2147.483640}, // up to the top of 32 bits
        {0x100000010ull, 2147.483656},// wrapped around 32 bits: still forward
    };
    for (const Step& s : steps) {
        fake_counter = s.counter;
        EXPECT_NEAR(Sys_GetTime(), s.clock, 1e-9) << s.counter;
    }
    // A jump back of 0x10000000 ticks or more counts as a wrap: forward by the difference.
    double before = Sys_GetTime();
    fake_counter -= 0x10000000;
    EXPECT_NEAR(Sys_GetTime() - before, (double)(0x100000000ull - 0x10000000) / 2000000, 1e-6);
}

TEST_F(SysClock, StuckClockIsPushedOnByASecond)
{
    Start(2000000, 0);
    fake_counter = 2000000;
    EXPECT_EQ(Sys_GetTime(), 1.0);
    // A counter step too small to change the clock leaves it where it is; after
    // more than 100,000 such readings the clock jumps one second.
    sys_clock = 8589934592.0;  // 2^33: half a microsecond is below half its resolution
    sys_last_clock = sys_clock;
    double value = 0;
    for (int i = 0; i < 100001; i++) {
        fake_counter++;
        value = Sys_GetTime();
    }
    EXPECT_EQ(value, 8589934593.0);
    EXPECT_EQ(sys_same_clock_count, 0);
}

TEST_F(SysClock, StartTimeOption)
{
    const char* args[] = {"", "-starttime", "100"};
    COM_InitArgs(3, args);
    Start(1000000000, 5000000000ull);
    EXPECT_EQ(Sys_GetTime(), 100.0);
    fake_counter += 512000000;  // 0.512 s at the shifted rate of 1953125 ticks a second
    EXPECT_NEAR(Sys_GetTime(), 100.512, 1e-9);
}

TEST_F(SysClock, TheMonotonicClockNeverGoesBack)
{
    sys_read_counter = default_read_counter;
    sys_counter_frequency = default_counter_frequency;
    Sys_PlatformInit();
    EXPECT_EQ(sys_timer_shift, 9);  // nanoseconds, reduced to 1953125 ticks a second
    double last = Sys_GetTime();
    for (int i = 0; i < 1000; i++) {
        double now = Sys_GetTime();
        EXPECT_GE(now, last);
        last = now;
    }
}

// ---------------------------------------------------------------------------------------
// Random numbers and text files

TEST(SysRandom, FifteenBitSequenceRepeatsForASeed)
{
    Sys_SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected)
        EXPECT_EQ(Sys_Random(), v);
    Sys_SeedRandom(12345);
    int a = Sys_Random(), b = Sys_Random();
    Sys_SeedRandom(12345);
    EXPECT_EQ(Sys_Random(), a);
    EXPECT_EQ(Sys_Random(), b);
    for (int i = 0; i < 1000; i++) {
        int v = Sys_Random();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, SYS_RANDOM_MAX);
    }
}

TEST(SysTextFile, NewlinesBecomeCarriageReturnLineFeed)
{
    TempDir dir;
    std::string path = dir / "t.cfg";
    FILE* f = Sys_OpenTextFile(path.c_str());
    ASSERT_NE(f, nullptr);
    fprintf(f, "bind a \"+jump\"\n");
    std::string big(3000, 'x');
    fprintf(f, "%s\n\n", big.c_str());
    fclose(f);
    kit::Bytes data = kit::ReadFile(path);
    EXPECT_EQ(std::string(data.begin(), data.end()),
              "bind a \"+jump\"\r\n" + big + "\r\n\r\n");
    EXPECT_EQ(Sys_OpenTextFile((dir / "missing/t.cfg").c_str()), nullptr);
}
