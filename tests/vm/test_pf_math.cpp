// The arithmetic builtins: yaws and angles of vectors, rounding, angle wrapping and
// differences, lengths and unit vectors, directions, random numbers.
#include <cmath>

#include "builtin_call.h"
#include "core/sys.h"

namespace {

class MathBuiltinsTest : public BuiltinCallTest {};

// One input vector and its result. The yaw cases fill just the first expected number; the others
// are then zero and are not read.
struct VectorCase {
    float v[3];
    float expected[3];
};

}  // namespace

TEST_F(MathBuiltinsTest, YawsOfVectors)
{
    const VectorCase cases[] = {
        {{-1, -0.0001f, 0}, {181}},  // -179.994 truncates toward zero to -179, then + 360
        {{-1, 0.0001f, 0}, {179}},
        {{0, 0, 5}, {0}},
        {{0, 0, 0}, {0}},
        {{1, 0, 0}, {0}},
        {{0, 1, 0}, {90}},
        {{0, -1, 0}, {270}},
        {{-1, 0, 0}, {180}},
        {{1, 1, 0}, {45}},
        {{1, -0.0001f, 0}, {0}},  // -0.0057 truncates to 0: no 360 added
        {{NAN, 1, 0}, {0}},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
        Call(13, {AV(c.v[0], c.v[1], c.v[2])});
        EXPECT_EQ(Float(), c.expected[0]);
        // The engine's own function must agree with the builtin on the same input, including the
        // zero vector and NaN, which both give 0.
        EXPECT_EQ(VectorToYaw(c.v), c.expected[0]);
    }
}

TEST_F(MathBuiltinsTest, AnglesOfVectors)
{
    // Pitch counts upward from 0 and is kept positive: (1, 0, 1) gives 45, while (1, 0, -1) gives
    // -45 + 360 = 315. A vector without x and y has yaw 0 and pitch 90 if z is above zero,
    // otherwise 270, so the zero vector counts as pointing down.
    const VectorCase cases[] = {
        {{0, 0, 5}, {90, 0, 0}},
        {{0, 0, 0}, {270, 0, 0}},
        {{0, 0, -5}, {270, 0, 0}},
        {{1, 0, 1}, {45, 0, 0}},
        {{1, 0, -1}, {315, 0, 0}},
        {{0, -2, 0}, {0, 270, 0}},
        {{-1, -0.0001f, 0}, {0, 181, 0}},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
        // A leftover value in the third return word shows whether the builtin writes the roll
        // itself; it has to come back as 0.
        SetF(OFS_RETURN + 2, 99);
        Call(51, {AV(c.v[0], c.v[1], c.v[2])});
        EXPECT_EQ(Vector(), (std::array<float, 3>{c.expected[0], c.expected[1], c.expected[2]}));
    }
}

TEST_F(MathBuiltinsTest, Rounding)
{
    // Builtin 36 rounds halves away from zero, 37 rounds down, 38 rounds up and 43 drops the sign.
    // The rows with 1e30 lie far outside the integers and must come back unchanged, so a plain
    // conversion to int and back would not do.
    struct Case {
        int builtin;
        float x, expected;
    } cases[] = {
        {36, 2.5f, 3},   {36, -2.5f, -3}, {36, 0, 0},      {36, 2.4f, 2},   {36, -2.4f, -2},
        {36, 0.49999997f, 0},  // the half is added without rounding the sum to a float
        {36, 1e30f, 1e30f},    {36, -1e30f, -1e30f},
        {37, 2.7f, 2},   {37, -2.2f, -3}, {38, 2.2f, 3},   {38, -2.7f, -2},
        {43, -4.5f, 4.5f}, {43, 4.5f, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.builtin << " " << c.x);
        Call(c.builtin, {AF(c.x)});
        EXPECT_EQ(Float(), c.expected);
    }
    // NaN never compares equal to itself, so it cannot be a row of the table above.
    Call(36, {AF(NAN)});
    EXPECT_TRUE(std::isnan(Float()));
}

TEST_F(MathBuiltinsTest, AngleDifferences)
{
    // The result is a minus b, brought into range by whole turns: 725 - 720 = 5, and -540 + 720 =
    // 180. The sign tells the direction, so 10 against 30 gives -20 and 30 against 10 gives 20.
    struct Case {
        float a, b, expected;
    } cases[] = {
        {170, -170, 20}, {-170, 170, 20}, {10, 30, -20}, {30, 10, 20},
        {-179.5f, 0, -179.5f},  // stays: the range is (-180, 180]
        {-180, 0, 180},         // becomes 180
        {540, 0, 180},          {-540, 0, 180}, {725, 0, 5}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        Call(179, {AF(c.a), AF(c.b)});
        EXPECT_EQ(Float(), c.expected);
    }
    // Angles that no turn of 360 changes any more end the call all the same.
    Call(179, {AF(INFINITY), AF(0)});
    EXPECT_TRUE(std::isnan(Float()));
    // The plain difference is 6e38, beyond the largest float of about 3.4e38. Were it to become
    // infinite, the result would be NaN and the comparison below would fail.
    Call(179, {AF(3e38f), AF(-3e38f)});
    EXPECT_LE(std::fabs(Float()), 180);
}

TEST_F(MathBuiltinsTest, WrappedAngles)
{
    // Angles are cut to 65536 steps per turn. For -1 that is -182.04 steps, truncated to -182,
    // which wraps to 65354; 65354 * 360 / 65536 = 359.000244140625. -0.001 is less than one step
    // and becomes 0.
    struct Case {
        float a, expected;
    } cases[] = {
        {360, 0}, {-1, 359.000244140625f}, {90, 90}, {-0.001f, 0}, {1e30f, 0},
    };
    for (const Case& c : cases) {
        Call(102, {AF(c.a)});
        EXPECT_EQ(Float(), c.expected) << c.a;
    }
    Call(102, {AF(720.5f)});
    // 720.5 degrees are 131163 whole steps, 91 after two full turns, or about 0.49988. The
    // tolerance is therefore one step.
    EXPECT_NEAR(Float(), 0.5f, 360.0f / 65536);
}

TEST_F(MathBuiltinsTest, LengthsAndUnitVectors)
{
    Call(12, {AV(3, 4, 12)});
    EXPECT_EQ(Float(), 13);
    Call(9, {AV(3, 4, 0)});
    EXPECT_EQ(Vector(), (std::array<float, 3>{0.6f, 0.8f, 0}));
    // A vector of length zero has no direction; it stays zero instead of being divided by its
    // length.
    Call(9, {AV(0, 0, 0)});
    EXPECT_EQ(Vector(), (std::array<float, 3>{0, 0, 0}));
    Call(9, {AV(0, 0, -7)});
    EXPECT_EQ(Vector(), (std::array<float, 3>{0, 0, -1}));
}

TEST_F(MathBuiltinsTest, DirectionsFromAnglesAndFromAVector)
{
    GameGlobals* g = pr_engine_globals;
    Call(1, {AV(0, 0, 0)});
    EXPECT_EQ(Vec(g->dir_forward), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(Vec(g->dir_right), (std::array<float, 3>{0, -1, 0}));
    EXPECT_EQ(Vec(g->dir_up), (std::array<float, 3>{0, 0, 1}));
    Call(1, {AV(0, 90, 0)});
    // The sine and cosine of 90 degrees are not exact in floating point, hence a tolerance here
    // and exact values for the zero angles above.
    EXPECT_NEAR(g->dir_forward[0], 0, 1e-6);
    EXPECT_NEAR(g->dir_forward[1], 1, 1e-6);

    // From a vector: forward is the unit vector, right and up a frame around it.
    Call(432, {AV(0, 3, 4)});
    EXPECT_EQ(Vec(g->dir_forward), (std::array<float, 3>{0, 0.6f, 0.8f}));
    // A dot product of 0 means a right angle, and a vector's product with itself is its squared
    // length. Together they check the frame without fixing which way right and up point.
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(g->dir_forward, g->dir_right), 0, 1e-6);
    EXPECT_NEAR(dot(g->dir_forward, g->dir_up), 0, 1e-6);
    EXPECT_NEAR(dot(g->dir_right, g->dir_up), 0, 1e-6);
    EXPECT_NEAR(dot(g->dir_right, g->dir_right), 1, 1e-6);
    Call(432, {AV(0, 0, 0)});
    EXPECT_EQ(Vec(g->dir_forward), (std::array<float, 3>{0, 0, 0}));
}

TEST_F(MathBuiltinsTest, RandomNumbersReachBothEnds)
{
    Sys_SeedRandom(7);
    // Both start outside the possible range, so the first draw replaces them. The loop ends as
    // soon as 0 and 1 have both been drawn; the fixed seed makes the number of draws the same on
    // each run.
    float lowest = 2, highest = -2;
    for (int i = 0; i < 400000 && (lowest > 0 || highest < 1); i++) {
        Call(7);
        lowest = std::min(lowest, Float());
        highest = std::max(highest, Float());
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 1);

    Sys_SeedRandom(7);
    lowest = 2, highest = -2;
    for (int i = 0; i < 400000 && (lowest > -1 || highest < 1); i++) {
        Call(90);
        // Each of the three components counts as a draw of its own, and both ends of -1 to 1 have
        // to turn up.
        for (float c : Vector()) {
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
    }
    EXPECT_EQ(lowest, -1);
    EXPECT_EQ(highest, 1);

    // The same seed, the same numbers.
    Sys_SeedRandom(3);
    Call(7);
    const float first = Float();
    Sys_SeedRandom(3);
    Call(7);
    EXPECT_EQ(Float(), first);
}
