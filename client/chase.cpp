// The chase camera: the eye moved behind the player, to a fixed overhead pitch or to the
// nearest camera point of the level that sees the player; the camera points themselves, the
// command that cycles the view modes, and the world line traces the whole program uses.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/mathlib.h"
#include "models/model.h"
#include "server/server.h"
#include "server/world.h"

CvarRecord chase_back = CVAR("chase_back", "100", 0, 0);
CvarRecord chase_up = CVAR("chase_up", "16", 0, 0);
CvarRecord chase_right = CVAR("chase_right", "0", 0, 0);
CvarRecord chase_active = CVAR("chase_active", "0", 0, 0);
CvarRecord firstperson = CVAR("firstperson", "0", 0, 0);
CvarRecord chase_angle = CVAR("chase_angle", "70", 0, 0);
CvarRecord r_dustspeed = CVAR("r_dustspeed", "1", 0, 0);

CameraPoint camera_points[CHASE_MAX_CAMERA_POINTS];
float chase_destination[3];

// ---------------------------------------------------------------------------------------
// World line traces

float Chase_TraceLine(const float* start, const float* end, float* end_out, float* normal_out)
{
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    tr.end[0] = end[0];
    tr.end[1] = end[1];
    tr.end[2] = end[2];

    // A local server's world is the one that counts while it runs; without it the client's.
    // With neither there is nothing to hit: the line is clear.
    Model* world = SV_IsActive() && server_state.world_model ? server_state.world_model : cl.world_model;
    if (world)
        SV_RecursiveHullCheck(&world->hulls[0], 0, 0, 1, start, end, &tr);

    CL_CopyTraceResult(tr, end_out, normal_out);
    return tr.fraction;
}

float Chase_TraceWithEntities(const float* start, const float* end, float* end_out, float* normal_out)
{
    return CL_TraceSegment(start, end, end_out, normal_out, 1);
}

// ---------------------------------------------------------------------------------------
// Camera points

int Chase_AddCameraPoint(const float* origin, const float* angles)
{
    for (int i = 1; i < CHASE_MAX_CAMERA_POINTS; i++) {
        CameraPoint& p = camera_points[i];
        if (p.used)
            continue;
        for (int k = 0; k < 3; k++) {
            p.origin[k] = origin[k];
            p.angles[k] = angles[k];
        }
        p.used = 1;
        return i;
    }
    return 0;
}

void Chase_ClearCameraPoints()
{
    memset(camera_points, 0, sizeof camera_points);
}

int Chase_CameraPointFor(const float* position, float* origin)
{
    int best = 9999999;
    int found = 0;
    for (int i = 0; i < CHASE_MAX_CAMERA_POINTS; i++) {
        const CameraPoint& p = camera_points[i];
        if (!p.used)
            continue;
        float d[3];
        for (int k = 0; k < 3; k++)
            d[k] = p.origin[k] - position[k];
        const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (distance < best) {
            float stop[3], normal[3];
            if (Chase_TraceLine(position, p.origin, stop, normal) == 1) {
                found = i;
                best = (int)distance;  // below best, so inside the int range
            }
        }
    }
    const float* from = found ? camera_points[found].origin : position;
    for (int k = 0; k < 3; k++)
        origin[k] = from[k];
    return found;
}

// ---------------------------------------------------------------------------------------
// Camera placement

void Chase_PlaceCamera()
{
    const int mode = chase_active.value == 1 ? 1 : chase_active.value == 2 ? 2 : 3;
    float eye[3];
    for (int i = 0; i < 3; i++)
        eye[i] = view_def.origin[i];

    float forward[3], right[3], up[3];
    int point = 0;
    if (mode == 1) {
        Angle_Vectors(cl.view_angles, forward, right, up);
    } else if (mode == 2) {
        const float overhead[3] = {0, 0, -1};
        Angle_Vectors(overhead, forward, right, up);
    } else {
        float at[3];
        point = Chase_CameraPointFor(eye, at);
        if (point) {
            for (int i = 0; i < 3; i++)
                view_def.origin[i] = at[i];
            Angle_Vectors(camera_points[point].angles, forward, right, up);
        } else {
            Angle_Vectors(cl.view_angles, forward, right, up);
        }
    }

    for (int i = 0; i < 3; i++)
        chase_destination[i] = eye[i] - chase_back.value * forward[i] - chase_right.value * right[i];
    chase_destination[2] = eye[2] + chase_up.value;

    float stop[3], normal[3];
    if (point) {
        // The camera looks from its point at the player's eye.
        float towards[3];
        for (int i = 0; i < 3; i++)
            towards[i] = eye[i] - camera_points[point].origin[i];
        VectorToAngles(towards, view_def.angles);
        view_def.angles[0] = -view_def.angles[0];
        return;
    }
    if (mode == 2) {
        view_def.angles[0] = chase_angle.value;
    } else {
        // The camera looks at the point the player looks at.
        float far_point[3];
        for (int i = 0; i < 3; i++)
            far_point[i] = eye[i] + 4096 * forward[i];
        Chase_TraceLine(eye, far_point, stop, normal);
        float s[3];
        for (int i = 0; i < 3; i++)
            s[i] = stop[i] - eye[i];
        float d = s[0] * forward[0] + s[1] * forward[1] + s[2] * forward[2];
        if (d < 1)
            d = 1;
        view_def.angles[0] = (float)(-std::atan(s[2] / d) * 180 / M_PI);
    }

    // The camera stays in front of the walls behind the player.
    Chase_TraceLine(eye, chase_destination, stop, normal);
    if (stop[0] != 0 || stop[1] != 0 || stop[2] != 0) {
        for (int i = 0; i < 3; i++)
            chase_destination[i] = stop[i];
    }
    for (int i = 0; i < 3; i++)
        view_def.origin[i] = chase_destination[i];
}

// Cycles first-person, the offset first-person view and the chase view.
static void Chase_ToggleViewMode_f()
{
    if (firstperson.value) {
        Cvar_Set("firstperson", "0");
        Cvar_Set("scr_ofsx", "0");
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "1");
    } else if (!chase_active.value) {
        Cvar_Set("firstperson", "1");
        Cvar_Set("scr_ofsx", "9");
        Cvar_Set("r_drawviewmodel", "0");
    } else {
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "0");
    }
}

void Chase_Init()
{
    for (CvarRecord* var : {&chase_back, &chase_up, &chase_right, &chase_active, &firstperson, &chase_angle,
                            &r_dustspeed})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("toggleviewmode", Chase_ToggleViewMode_f);
}
