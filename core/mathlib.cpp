// Vector and plane math.
#include "core/mathlib.h"

#include <cmath>

#include "core/common.h"
#include "core/sys.h"
#include "models/brush.h"

enum { PITCH = 0, YAW = 1, ROLL = 2 };

// Set by Vec_InitConstants; they start with the same values so that nothing depends on
// the order of start-up.
static float deg_to_rad = 0.017453292f;
// A full turn is 65536 steps, so one degree is about 182 steps and 90 degrees are 16384.
static double angle_steps_per_degree = 65536.0 / 360.0;
static double degrees_per_angle_step = 360.0 / 65536.0;

void Vec_InitConstants()
{
    deg_to_rad = 0.017453292f;
    angle_steps_per_degree = 65536.0 / 360.0;
    degrees_per_angle_step = 360.0 / 65536.0;
}

static inline float Dot(const vec3_t a, const vec3_t b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Vec_Length(const vec3_t v)
{
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Scales v in place and returns the length it had before. A zero vector stays as it is and returns
// 0, which avoids dividing by zero.
float Vec_Normalize(vec3_t v)
{
    float length = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (length == 0)
        return 0;
    length = sqrtf(length);
    float ilength = 1.0f / length;
    v[0] *= ilength;
    v[1] *= ilength;
    v[2] *= ilength;
    return length;
}

// Yaw turns about the z axis and a positive pitch tips forward down: pitch 90 gives forward (0, 0,
// -1). With all angles 0 the result is forward (1, 0, 0), right (0, -1, 0), up (0, 0, 1). Either
// right or up may be null, but forward is written unconditionally.
void Angle_Vectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up)
{
    float angle = angles[YAW] * deg_to_rad;
    float sy = (float)sin((double)angle);
    float cy = (float)cos((double)angle);
    angle = angles[PITCH] * deg_to_rad;
    float sp = (float)sin((double)angle);
    float cp = (float)cos((double)angle);

    forward[0] = cp * cy;
    forward[1] = cp * sy;
    forward[2] = -sp;
    // Roll turns the frame about forward and leaves forward itself alone, so its sine and cosine
    // are needed only for the other two.
    if (!right && !up)
        return;

    angle = angles[ROLL] * deg_to_rad;
    float sr = (float)sin((double)angle);
    float cr = (float)cos((double)angle);
    if (right) {
        right[0] = -sr * sp * cy + cr * sy;
        right[1] = -sr * sp * sy - cr * cy;
        right[2] = -sr * cp;
    }
    if (up) {
        up[0] = cr * sp * cy + sr * sy;
        up[1] = cr * sp * sy - sr * cy;
        up[2] = cr * cp;
    }
}

// The same formulas as Angle_Vectors, kept in double until each result is stored. Here forward may
// be null too.
void Angle_VectorsPrecise(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up)
{
    const double factor = 0.017453292519943295;
    double sy = sin(angles[YAW] * factor);
    double cy = cos(angles[YAW] * factor);
    double sp = sin(angles[PITCH] * factor);
    double cp = cos(angles[PITCH] * factor);
    double sr = sin(angles[ROLL] * factor);
    double cr = cos(angles[ROLL] * factor);

    if (forward) {
        forward[0] = (float)(cp * cy);
        forward[1] = (float)(cp * sy);
        forward[2] = (float)-sp;
    }
    if (right) {
        right[0] = (float)(-sr * sp * cy + cr * sy);
        right[1] = (float)(-sr * sp * sy - cr * cy);
        right[2] = (float)(-sr * cp);
    }
    if (up) {
        up[0] = (float)(cr * sp * cy + sr * sy);
        up[1] = (float)(cr * sp * sy - sr * cy);
        up[2] = (float)(cr * cp);
    }
}

// Expects a unit forward, because d is not divided by its squared length. Forward (1, 0, 0) gives
// right (0, -1, 0) and up (0, 0, 1), as in Angle_Vectors. A zero forward leaves both results zero.
void Vec_MakeNormals(const vec3_t forward, vec3_t right, vec3_t up)
{
    // A vector that is never forward itself, except along (1, 1, -1).
    right[0] = forward[2];
    right[1] = -forward[0];
    right[2] = forward[1];
    float d = Dot(right, forward);
    right[0] -= d * forward[0];
    right[1] -= d * forward[1];
    right[2] -= d * forward[2];

    // Along (1, 1, -1), or so near it that what is left is rounding noise, the frame
    // starts from a horizontal vector square to forward instead.
    float rest = Dot(right, right);
    float whole = Dot(forward, forward);
    if (rest < whole * 1e-6f && whole > 0) {
        right[0] = -forward[1];
        right[1] = forward[0];
        right[2] = 0;
        d = Dot(right, forward);
        right[0] -= d * forward[0];
        right[1] -= d * forward[1];
        right[2] -= d * forward[2];
    }
    // Taking out the part along forward shortens right: for forward (0.6, 0.8, 0) its length is
    // about 0.88 here. Once it is 1, the cross product below has unit length without a step of its
    // own.
    Vec_Normalize(right);

    up[0] = right[1] * forward[2] - right[2] * forward[1];
    up[1] = right[2] * forward[0] - right[0] * forward[2];
    up[2] = right[0] * forward[1] - right[1] * forward[0];
}

// Expresses point in a frame built on axis, turns it there and converts back. The axis must have
// unit length, since only then is the transpose of m its inverse. Turning (1, 0, 0) by 90 degrees
// about (0, 0, 1) gives (0, 1, 0).
void Vec_RotateAroundAxis(vec3_t out, const vec3_t axis, const vec3_t point, float degrees)
{
    vec3_t vr, vup;
    Vec_MakeNormals(axis, vr, vup);

    // m: columns right, up, axis; im its transpose; z the turn about the third axis.
    float m[3][3], im[3][3], z[3][3], t[3][3], rot[3][3];
    for (int i = 0; i < 3; i++) {
        m[i][0] = vr[i];
        m[i][1] = vup[i];
        m[i][2] = axis[i];
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            im[i][j] = m[j][i];

    float rad = degrees * deg_to_rad;
    float c = (float)cos((double)rad);
    float s = (float)sin((double)rad);
    z[0][0] = c;
    z[0][1] = s;
    z[0][2] = 0;
    z[1][0] = -s;
    z[1][1] = c;
    z[1][2] = 0;
    z[2][0] = 0;
    z[2][1] = 0;
    z[2][2] = 1;

    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            t[i][j] = m[i][0] * z[0][j] + m[i][1] * z[1][j] + m[i][2] * z[2][j];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[i][j] = t[i][0] * im[0][j] + t[i][1] * im[1][j] + t[i][2] * im[2][j];
    // out must not be the same array as point, as later rows still read point after out[0] is
    // written.
    for (int i = 0; i < 3; i++)
        out[i] = rot[i][0] * point[0] + rot[i][1] * point[1] + rot[i][2] * point[2];
}

// Brings an angle into the range from 0 to just under 360, in steps of 360/65536 degree: -90 is
// -16384 steps, which the mask turns into 49152, or 270.
float Angle_Mod(float degrees)
{
    // Wrapping modulo 2^32 first keeps the low 16 bits of the step count.
    int step = COM_WrapToInt(degrees * angle_steps_per_degree) & 65535;
    return (float)(degrees_per_angle_step * step);
}

// Returns 1 when the box is in front of the plane, 2 when it is behind and 3 when the plane
// crosses it.
int BoxOnPlaneSide(const vec3_t mins, const vec3_t maxs, const BrushPlane* plane)
{
    // For types 0 to 2 the type is the index of the axis, and the normal is taken to point along
    // its positive direction, so comparing one coordinate is enough. A box whose maximum just
    // touches the plane returns 2 here, but 3 from the general path below.
    if (plane->type < 3) {
        int k = plane->type;
        if (plane->dist <= mins[k])
            return 1;
        if (plane->dist >= maxs[k])
            return 2;
        return 3;
    }
    // One bit per axis, so 7 is the highest valid value.
    if (plane->signbits > 7)
        Sys_FatalError("BoxOnPlaneSide:  Bad signbits");

    // far: the corner furthest along the normal; near: the opposite corner.
    vec3_t far_corner, near_corner;
    for (int j = 0; j < 3; j++) {
        // A set bit stands for a negative normal component, for which the smaller coordinate lies
        // further along the normal.
        if (plane->signbits & (1 << j)) {
            near_corner[j] = maxs[j];
            far_corner[j] = mins[j];
        } else {
            near_corner[j] = mins[j];
            far_corner[j] = maxs[j];
        }
    }
    // These are the largest and smallest distances of the box along the normal. For normal (0.6,
    // 0.8, 0), dist 1 and a box from 0 to 2 on each axis they are 2.8 and 0, so both tests below
    // hold and the result is 3.
    float dist1 = Dot(plane->normal, far_corner);
    float dist2 = Dot(plane->normal, near_corner);

    int sides = 0;
    if (dist1 >= plane->dist)
        sides = 1;
    if (dist2 < plane->dist)
        sides |= 2;
    return sides;
}
