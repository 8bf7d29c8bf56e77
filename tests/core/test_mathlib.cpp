/*
 * Checks the vector, angle and box-against-plane routines of core/mathlib.h. Inputs with a simple
 * answer are compared with hand-worked values. Elsewhere the tests check what has to hold whatever
 * the exact result: a frame stays orthonormal, a rotation keeps length, a wrapped angle stays
 * below 360. Much of the weight lies on edges such as zero vectors, NaN, overflow, degenerate
 * directions and boxes that just touch a plane. The helpers at the top state the vector checks
 * that the tests share.
 */
#include "core/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/brush.h"
#include "support/fatal.h"

namespace {

float Dot(const vec3_t a, const vec3_t b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A tolerance of 0 asks for exact equality, though -0 still passes for 0.
void ExpectNear(const vec3_t got, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// Handedness and the length of f are not tested: a mirrored frame passes too. The tests with fixed
// expected vectors pin the direction of right and up.
void ExpectOrthonormalFrame(const vec3_t f, const vec3_t r, const vec3_t u)
{
    EXPECT_NEAR(Dot(r, r), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(u, u), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(r, f), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(u, f), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(r, u), 0.0f, 1e-5f);
}

}  // namespace

TEST(Mathlib, AngleVectors)
{
    Vec_InitConstants();
    // Angles are degrees in the order pitch, yaw, roll. Unturned, forward is +x, right is -y and
    // up is +z; a pitch of -90 looks straight up, and a roll of 90 swings right down to -z.
    struct Case {
        vec3_t angles;
        vec3_t forward, right, up;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{-90, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, 180, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        vec3_t f, r, u;
        Angle_Vectors(c.angles, f, r, u);
        ExpectNear(f, c.forward[0], c.forward[1], c.forward[2]);
        ExpectNear(r, c.right[0], c.right[1], c.right[2]);
        ExpectNear(u, c.up[0], c.up[1], c.up[2]);

        vec3_t pf, pr, pu;
        Angle_VectorsPrecise(c.angles, pf, pr, pu);
        ExpectNear(pf, c.forward[0], c.forward[1], c.forward[2]);
        ExpectNear(pr, c.right[0], c.right[1], c.right[2]);
        ExpectNear(pu, c.up[0], c.up[1], c.up[2]);
    }
}

TEST(Mathlib, AngleVectorsWritesOnlyWhatIsGiven)
{
    // No angle is a multiple of 90, so no sine or cosine drops out as 0 and hides a wrong term.
    const vec3_t angles = {30, 45, 60};
    vec3_t f, r, u;
    Angle_Vectors(angles, f, r, u);

    vec3_t f_only;
    Angle_Vectors(angles, f_only, nullptr, nullptr);
    EXPECT_EQ(f_only[0], f[0]);
    EXPECT_EQ(f_only[2], f[2]);

    vec3_t up_only;
    Angle_Vectors(angles, f_only, nullptr, up_only);
    EXPECT_EQ(up_only[1], u[1]);

    vec3_t pr;
    Angle_VectorsPrecise(angles, nullptr, pr, nullptr);
    ExpectNear(pr, r[0], r[1], r[2], 1e-6f);
    ExpectOrthonormalFrame(f, r, u);
}

TEST(Mathlib, LengthAndNormalize)
{
    vec3_t v = {3, 4, 0};
    EXPECT_EQ(Vec_Length(v), 5.0f);
    EXPECT_EQ(Vec_Normalize(v), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
    EXPECT_EQ(v[2], 0.0f);

    // A zero vector has no direction: it must come back unchanged with length 0, not as NaN from a
    // division by its length.
    vec3_t zero = {0, 0, 0};
    EXPECT_EQ(Vec_Normalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(Vec_Length(zero), 0.0f);
}

// Tolerance 0 demands the exact axis vectors. In both cases up is the cross product right x
// forward.
TEST(Mathlib, MakeNormalsExactOnOrdinaryDirections)
{
    vec3_t r, u;
    const vec3_t x = {1, 0, 0};
    Vec_MakeNormals(x, r, u);
    ExpectNear(r, 0, -1, 0, 0);
    ExpectNear(u, 0, 0, 1, 0);

    const vec3_t z = {0, 0, 1};
    Vec_MakeNormals(z, r, u);
    ExpectNear(r, 1, 0, 0, 0);
    ExpectNear(u, 0, -1, 0, 0);
}

TEST(Mathlib, MakeNormalsGivesAFrameEverywhere)
{
    const float s = 1.0f / std::sqrt(3.0f);
    // (1, 1, -1) and its opposite are where the first guess at right is forward itself.
    const vec3_t directions[] = {
        {s, s, -s},     {-s, -s, s},  {1, 0, 0},     {0, 1, 0},  {0, 0, -1},
        {0.6f, 0, 0.8f}, {s, s, s},   {-s, s, -s},
    };
    for (const auto& d : directions) {
        vec3_t f = {d[0], d[1], d[2]};
        vec3_t r, u;
        Vec_MakeNormals(f, r, u);
        ExpectOrthonormalFrame(f, r, u);
    }
    // Close to the degenerate direction, with only rounding noise left.
    vec3_t near = {s, s, -s + 1e-7f};
    // The nudge of 1e-7 is about two float steps at 0.577; normalizing again keeps forward at unit
    // length, which the frame checks take for granted.
    Vec_Normalize(near);
    vec3_t r, u;
    Vec_MakeNormals(near, r, u);
    ExpectOrthonormalFrame(near, r, u);
}

TEST(Mathlib, RotateAroundAxis)
{
    const vec3_t z = {0, 0, 1};
    const vec3_t px = {1, 0, 0};
    vec3_t out;
    Vec_RotateAroundAxis(out, z, px, 90);
    ExpectNear(out, 0, 1, 0);
    Vec_RotateAroundAxis(out, z, px, -90);
    ExpectNear(out, 0, -1, 0);

    const vec3_t x = {1, 0, 0};
    // Length 2 rather than 1 shows that the point's length is kept and not normalized away.
    const vec3_t py = {0, 2, 0};
    Vec_RotateAroundAxis(out, x, py, 180);
    ExpectNear(out, 0, -2, 0, 1e-5f);

    // About the axis where the frame once collapsed: length and the part along the axis
    // stay, and a point on the axis does not move.
    const float s = 1.0f / std::sqrt(3.0f);
    const vec3_t axis = {s, s, -s};
    // Its part along the axis is (1 + 2 - 3) * s = 0, so p turns in the plane through the origin
    // square to the axis; its squared length is 14.
    const vec3_t p = {1, 2, 3};
    Vec_RotateAroundAxis(out, axis, p, 120);
    EXPECT_NEAR(Dot(out, out), Dot(p, p), 1e-4f);
    EXPECT_NEAR(Dot(out, axis), Dot(p, axis), 1e-5f);
    const vec3_t on_axis = {2 * s, 2 * s, -2 * s};
    Vec_RotateAroundAxis(out, axis, on_axis, 77);
    ExpectNear(out, on_axis[0], on_axis[1], on_axis[2], 1e-5f);
}

TEST(Mathlib, AngleMod)
{
    // Results are whole steps of 1/65536 turn, cut toward zero and wrapped. For example, -1 degree
    // is -182.04 steps, cut to -182, which wraps to 65536 - 182 = 65354.
    const double step = 360.0 / 65536.0;
    struct Case {
        float degrees;
        float expect;
    } cases[] = {
        {0, 0},
        {360, 0},
        {-1, (float)(65354 * step)},  // 359.000244
        {-0.001f, 0},                 // toward zero before the wrap
        {90, 90},
        {-360, 0},
        {1e-4f, 0},
        // Past what an int holds: 11796481 degrees is 2^31 + 182 steps.
        {11796481.0f, (float)(182 * step)},
        {-11796481.0f, (float)((65536 - 182) * step)},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Angle_Mod(c.degrees), c.expect) << c.degrees;

    // 720.5 degrees is cut to 131163 steps, which wraps to 91, or about 0.49988; the cut loses
    // less than one step, hence the tolerance.
    EXPECT_NEAR(Angle_Mod(720.5f), 0.5f, step);
    // A result fed back in gives itself, so repeated wrapping does not drift.
    EXPECT_EQ(Angle_Mod(359.000244f), (float)(65354 * step));
    // Only the range is checked here, since floats this large lie further apart than a full turn.
    for (float huge : {1e20f, -3e38f, 1e10f}) {
        float a = Angle_Mod(huge);
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
}

// Side 1 is in front, 2 behind and 3 across. Touching counts as clear on both ends: on x, dist -1
// equals mins and gives 1, dist 1 equals maxs and gives 2.
TEST(Mathlib, BoxOnPlaneSideAxial)
{
    const vec3_t mins = {-1, -2, -3};
    const vec3_t maxs = {1, 2, 3};
    struct Case {
        uint8_t type;
        float dist;
        int side;
    } cases[] = {
        {0, -1, 1}, {0, -5, 1}, {0, 1, 2}, {0, 9, 2}, {0, 0, 3},
        {1, -2, 1}, {1, 2, 2},  {1, 1.9f, 3},
        {2, -3, 1}, {2, 3, 2},  {2, -2.9f, 3},
    };
    for (const Case& c : cases) {
        BrushPlane plane{};
        plane.normal[c.type] = 1;
        plane.dist = c.dist;
        plane.type = c.type;
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), c.side) << int(c.type) << " " << c.dist;
    }

    // A flat box exactly on the plane counts as in front.
    const vec3_t flat = {0, -2, -3};
    // With dist left at 0 the plane meets both mins and maxs on x, so the rules for 1 and 2 both
    // apply; this fixes which one wins.
    BrushPlane plane{};
    plane.normal[0] = 1;
    EXPECT_EQ(BoxOnPlaneSide(flat, flat, &plane), 1);
}

TEST(Mathlib, BoxOnPlaneSideGeneral)
{
    const vec3_t mins = {0, 0, 0};
    const vec3_t maxs = {1, 1, 1};
    // Every sign combination: a diagonal plane through the box, then moved clear of it.
    for (int bits = 0; bits < 8; bits++) {
        BrushPlane plane{};
        float lo = 0, hi = 0;  // normal . corner over the box
        for (int j = 0; j < 3; j++) {
            // The shift binds before the &, so bit j of bits makes component j negative, the same
            // layout signbits needs below.
            plane.normal[j] = (bits & 1 << j) ? -0.5f : 0.5f;
            lo += plane.normal[j] < 0 ? plane.normal[j] : 0;
            hi += plane.normal[j] > 0 ? plane.normal[j] : 0;
        }
        plane.type = 3;
        plane.signbits = (uint8_t)bits;

        // With bits = 1 the normal is (-0.5, 0.5, 0.5), so lo = -0.5, hi = 1 and the middle is
        // 0.25. These values are exact in binary, so the touching cases below compare without
        // rounding.
        plane.dist = (lo + hi) / 2;
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 3) << bits;
        plane.dist = lo - 0.25f;
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 1) << bits;
        plane.dist = lo;  // the near corner on the plane: still in front
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 1) << bits;
        plane.dist = hi + 0.25f;
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 2) << bits;
        // Unlike an axial plane, where dist equal to maxs gives 2.
        plane.dist = hi;  // the far corner touching the plane counts as in front
        EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 3) << bits;
    }

    // A point touched by the plane is in front only.
    const vec3_t point = {1, 1, 1};
    BrushPlane plane{};
    plane.normal[0] = plane.normal[1] = plane.normal[2] = 0.5f;
    plane.type = 3;
    plane.dist = 1.5f;
    EXPECT_EQ(BoxOnPlaneSide(point, point, &plane), 1);
}

TEST(Mathlib, BoxOnPlaneSideBadSignbitsIsFatal)
{
    const vec3_t mins = {0, 0, 0};
    const vec3_t maxs = {1, 1, 1};
    BrushPlane plane{};
    plane.normal[0] = 1;
    plane.type = 4;
    // Three signs fill only 0 to 7, so 8 is the first value that names no corner pair; type 4
    // keeps the plane from being taken as axial.
    plane.signbits = 8;
    EXPECT_FATAL(BoxOnPlaneSide(mins, maxs, &plane), "BoxOnPlaneSide:  Bad signbits");
}
