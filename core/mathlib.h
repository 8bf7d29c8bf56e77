// Vector and plane math. Vectors are three floats; angles are pitch, yaw, roll in degrees.
#pragma once

#include <cstdint>

using vec3_t = float[3];

struct BrushPlane;  // models/brush.h

void Vec_InitConstants();

float Vec_Length(const vec3_t v);
float Vec_Normalize(vec3_t v);
void Angle_Vectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
void Angle_VectorsPrecise(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
void Vec_MakeNormals(const vec3_t forward, vec3_t right, vec3_t up);
void Vec_RotateAroundAxis(vec3_t out, const vec3_t axis, const vec3_t point, float degrees);
float Angle_Mod(float degrees);
int BoxOnPlaneSide(const vec3_t mins, const vec3_t maxs, const BrushPlane* plane);
