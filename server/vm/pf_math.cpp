// Builtins of vector and number arithmetic: directions from angles and back, lengths, unit
// vectors, rounding, random numbers and angle wrapping.
#include "server/vm/builtins.h"

#include <cmath>

#include "core/common.h"
#include "core/mathlib.h"
#include "core/sys.h"
#include "server/server.h"

static constexpr double kDegreesPerRadian = 57.29577951308232;

float VectorToYaw(const float* v)
{
    if (v[0] == 0 && v[1] == 0)
        return 0;
    // atan2 lies within +-pi (NaN for a NaN component, which gives 0).
    int yaw = COM_WrapToInt(std::atan2((double)v[1], (double)v[0]) * kDegreesPerRadian);
    if (yaw < 0)
        yaw += 360;
    return (float)yaw;
}

void VectorToAngles(const float* v, float* angles)
{
    float yaw, pitch;
    if (v[0] == 0 && v[1] == 0) {
        yaw = 0;
        pitch = v[2] > 0 ? 90.0f : 270.0f;
    } else {
        yaw = VectorToYaw(v);
        const float forward = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        int p = COM_WrapToInt(std::atan2((double)v[2], (double)forward) * kDegreesPerRadian);
        if (p < 0)
            p += 360;
        pitch = (float)p;
    }
    angles[0] = pitch;
    angles[1] = yaw;
    angles[2] = 0;
}

// The vector divided by its length; the zero vector for length 0.
static void PF_Unit(const float* v, float* out)
{
    const float length = Vec_Length(v);
    for (int i = 0; i < 3; i++)
        out[i] = length == 0 ? 0.0f : v[i] / length;
}

// (r AND 32767) / 32767: 0 .. 1 inclusive.
float PF_Random()
{
    return (float)(Sys_Random() & 32767) / 32767.0f;
}

void PF_AngleDirections()
{
    float angles[3];
    PR_ParamVector(0, angles);
    GameGlobals* g = pr_engine_globals;
    Angle_Vectors(angles, g->dir_forward, g->dir_right, g->dir_up);
}

void PF_RandomFraction()
{
    PR_ReturnFloat(PF_Random());
}

void PF_UnitVector()
{
    float v[3], unit[3];
    PR_ParamVector(0, v);
    PF_Unit(v, unit);
    PR_ReturnVector(unit);
}

void PF_VectorLength()
{
    float v[3];
    PR_ParamVector(0, v);
    PR_ReturnFloat(Vec_Length(v));
}

void PF_VectorYaw()
{
    float v[3];
    PR_ParamVector(0, v);
    PR_ReturnFloat(VectorToYaw(v));
}

void PF_RoundNearest()
{
    // Halves go away from zero; the else branch takes 0 as well (0 - 0.5 truncates to 0).
    const double x = PR_ParamFloat(0);
    PR_ReturnFloat((float)std::trunc(x > 0 ? x + 0.5 : x - 0.5));
}

void PF_RoundDown()
{
    PR_ReturnFloat(std::floor(PR_ParamFloat(0)));
}

void PF_RoundUp()
{
    PR_ReturnFloat(std::ceil(PR_ParamFloat(0)));
}

void PF_AbsoluteValue()
{
    PR_ReturnFloat(std::fabs(PR_ParamFloat(0)));
}

void PF_VectorAngles()
{
    float v[3], angles[3];
    PR_ParamVector(0, v);
    VectorToAngles(v, angles);
    PR_ReturnVector(angles);
}

void PF_RandomVector()
{
    float v[3];
    for (float& c : v)
        c = 2.0f * PF_Random() - 1.0f;
    PR_ReturnVector(v);
}

void PF_WrapAngle()
{
    PR_ReturnFloat(Angle_Mod(PR_ParamFloat(0)));
}

// The angle brought into (-180, 180] by whole turns. Far outside that range a float no longer
// changes by 360, so such angles (and infinities) are reduced by the remainder first.
static float PF_HalfTurn(float a)
{
    if (!(std::fabs(a) <= 1e6f))
        a = std::fmod(a, 360.0f);
    while (a > 180)
        a -= 360;
    while (a <= -180)
        a += 360;
    return a;
}

void PF_AngleDifference()
{
    const float d = PF_HalfTurn(PR_ParamFloat(0)) - PF_HalfTurn(PR_ParamFloat(1));
    PR_ReturnFloat(std::fabs(d) > 180 ? 360 - std::fabs(d) : d);
}

void PF_DirectionVectors()
{
    float v[3];
    PR_ParamVector(0, v);
    GameGlobals* g = pr_engine_globals;
    PF_Unit(v, g->dir_forward);
    Vec_MakeNormals(g->dir_forward, g->dir_right, g->dir_up);
}
