// Vector math (placeholder: replaced by the real routines).
#include "core/mathlib.h"

void Vec_InitConstants() {}
float Vec_Length(const vec3_t) { return 0; }
float Vec_Normalize(vec3_t) { return 0; }
void Angle_Vectors(const vec3_t, vec3_t, vec3_t, vec3_t) {}
void Angle_VectorsPrecise(const vec3_t, vec3_t, vec3_t, vec3_t) {}
void Vec_MakeNormals(const vec3_t, vec3_t, vec3_t) {}
void Vec_RotateAroundAxis(vec3_t, const vec3_t, const vec3_t, float) {}
float Angle_Mod(float) { return 0; }
int BoxOnPlaneSide(const vec3_t, const vec3_t, const BrushPlane*) { return 3; }
